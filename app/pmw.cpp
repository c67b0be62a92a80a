/*
 * Runs the program's frame window, from start-up through the message loops to the close. appInit
 * sets up the INI and memory reserve and creates the frame, whose WM_CREATE handler makes the MDI
 * client; appMessageLoop then feeds DLFrameWndProc until WM_QUIT, and appClose takes the windows
 * down. The interpreter, menus, boot window and file opening are reached through the appSeams
 * table, so they can be replaced. Three static records hold the shared state: app for handles and
 * start-up data, busy for the wait cursor, and attn for the interrupt that long work polls. File
 * names handed over before the program is ready wait in a queue until appSendPending replays them.
 */
#include "app/pmw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "app/sysops.h"
#include "app/tarvin.h"
#include "app/uistart.h"
#include "base/alloc.h"
#include "base/ini.h"
#include "base/log.h"
#include "base/message.h"
#include "fe/exec.h"
#include "fe/newbio.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "platform/win/clipboard.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"
#include "platform/win/mdi.h"
#include "platform/win/resource.h"
#include "ui/cursor.h"
#include "ui/event.h"
#include "ui/help.h"
#include "ui/menucmd.h"
#include "ui/splash.h"
#include "ui/windproc.h"
#include "gx/gx.h"
#include "view/doc.h"
#include "view/vwioop.h"

namespace {

constexpr UINT kMsgfMenu = 2;
constexpr UINT kMfPopup = 0x10;
constexpr UINT kMsgActivateDoc = 1225;
// This and kMsgSetTitle are carried out inside winMessage itself and are never sent to a window.
constexpr UINT kMsgShowNoActivate = 1125;
constexpr UINT kMsgSetTitle = 1127;
constexpr int kMdiClientId = 3244;
// MDI numbers its child windows upward from here, and DefFrameProcA takes such command numbers as
// a choice of document, so menu commands must stay clear of the range.
constexpr UINT kMdiFirstChild = 4100;

struct AppRecord {
  HINSTANCE instance;
  HWND frame;
  HWND client;
  std::string docArg;
  char iniPath[260] = "Kestrune.ini";
  bool ready = false;
  // One bit per command line letter, bit 0 for 'a' to bit 25 for 'z'; 'i' is bit 8.
  uint32_t switches = 0;
  std::deque<std::string> pending;
  // The MDI client's own procedure, which clientSubclass must call for whatever it does not
  // handle.
  WNDPROC clientProc = nullptr;
  int clientDepth = 0;
  // A command number, or the sub menu's handle when menuFlags has kMfPopup; WM_MENUSELECT writes
  // both and the F1 check in WM_ENTERIDLE reads them.
  UINT menuItem = 0;
  UINT menuFlags = 0;
  bool pickerRequest = false;
  // Used by winCreate when no document is active to copy the state from.
  bool lastMaximised = true;
};
AppRecord app;

// The count is the nesting depth of busy sections; the units are work done since the wait cursor
// was last due, kept within 0 to 32 by dpSpin.
struct BusyState {
  int32_t count = 0;
  int32_t units = 0;
};
BusyState busy;

// The flag is the interrupt itself. While difficult is set the flag is kept but not reported, and
// modeless names a window whose messages evPollAttn delivers during long work.
struct AttnState {
  bool flag = false;
  bool difficult = false;
  HWND modeless;
};
AttnState attn;
int32_t dxMode = 0;

// ---- Interpreter ----------------------------------------------------------------
// The frame may be asked to run script before start-up has started the
// interpreter, or after it closed: such calls do nothing.
bool interpUp() { return feIs(&feUserDict, FeType::Dict); }
int interpExecute(const char* text) {
  if (!interpUp()) {
    print("[start] interpreter not running; skipped: %s\n", text);
    return FE_UNDEFINED;
  }
  return feExecute(text);
}
void interpRunStart() {
  if (interpUp()) feRunStart();
}
void interpClose() {
  if (interpUp()) feClose();
}
void interpPushString(const char* text, int32_t length) {
  if (!interpUp()) return;
  FeObj v;
  if (feMakeString(&v, text, length) != 0) return;
  // A failed push leaves the string with this function, so it is freed here.
  if (fePushFree(&feOperandStack, &v) != 0) feFree(&v);
}
void interpSetFresh(bool enter) { feEnterOps = enter; }

// ---- Least defaults ---------------------------------------------------------------
void setCursor(int32_t slot) { uiSetCursor(slot); }
void recordEvent(const MSG* msg) { uiRecordEvent(msg->message, msg->lParam); }
bool filterMessage(MSG* msg) { return menuFilterMsg(msg) != 0; }
// The frame passes on to the default procedure only what no menu knows.
int execCommand(int32_t cmd, int32_t code, int32_t) {
  return menuExecCmd(cmd, code, nullptr) != kMenuCmdUnknown ? 1 : 0;
}
void execHelp(int32_t item, bool popup) { menuExecHelp(item, popup); }
uint32_t curModifiers() { return static_cast<uint32_t>(uiCurModifiers()); }
int32_t menuOwnerDrawNotBuilt(UINT, WPARAM, LPARAM) { return 0; }
// A name a second start hands over opens as "aEdit" opens it, and the
// document's window comes forward.
int openHandedOver(const char* name, int32_t length) {
  int rc = fileRead(FeText{name, length});
  if (rc == 0) vwDocMakeActive(vwGetCurDoc());
  return rc;
}
void traceNothing(const char*) {}

// The calls that can come before the interpreter starts or after it closes (execute, push, run
// start, close) go through the guarded wrappers above; feInit, feInitFresh and feExecReset are
// entered directly.
constexpr AppSeams kAppDefaults = {
    .feInit = feInit,
    .feInitFresh = feInitFresh,
    .feExecute = interpExecute,
    .fePushString = interpPushString,
    .feRunStart = interpRunStart,
    .feSetFresh = interpSetFresh,
    .feExecReset = feExecReset,
    .feClose = interpClose,
    .imageCheck = feImageCheckRegistration,
    .uiInit = uiInit,
    .uiExit = uiExit,
    .bootWindow = uiBootWindow,
    .bootWindowShown = uiBootWindowShown,
    .uiSetCursor = setCursor,
    .uiRecordEvent = recordEvent,
    .menuFilterMsg = filterMessage,
    .menuExecCmd = execCommand,
    .menuExecHelp = execHelp,
    .menuOwnerDraw = menuOwnerDrawNotBuilt,
    .uiHelpMode = uiHelpMode,
    .curModifiers = curModifiers,
    .fileRead = openHandedOver,
    .trace = traceNothing,
};

// Null without a client or without an active child, so callers must test the result.
HWND activeDocument() {
  if (!app.client) return {};
  return HWND{static_cast<uint32_t>(SendMessageA(app.client, WM_MDIGETACTIVE, 0, 0))};
}

// The loops record the message alone; the window procedure records it again
// with its lParam.
void recordLoopMessage(const MSG* msg) {
  // Work on a copy: the caller still dispatches the message and needs its real lParam.
  MSG event = *msg;
  event.lParam = 0;
  appSeams.uiRecordEvent(&event);
}

// A message the menu filter takes goes no further, so it neither clears the interrupt nor lowers
// the busy count. For the others the old interrupt is cleared before dispatch; otherwise an Esc
// meant for the previous command would stop the one this message starts.
void dispatchLoopMessage(MSG* msg) {
  if (appSeams.menuFilterMsg(msg)) return;
  TranslateMessage(msg);
  evSetAttn(0);
  recordLoopMessage(msg);
  dpHideSpin();
  windMessageArrived(msg->message);
  DispatchMessageA(msg);
}

// The received name, or empty when the block holds no NUL-terminated text.
std::string copyDataName(const AppCopyData* cd) {
  if (!cd || !cd->lpData || cd->cbData == 0) return {};
  const char* bytes = static_cast<const char*>(cd->lpData);
  const void* nul = std::memchr(bytes, 0, cd->cbData);
  if (!nul) return {};
  // The text ends at the first NUL, not at cbData, so bytes after it are ignored.
  return std::string(bytes, static_cast<const char*>(nul));
}

// Answers 0 only when the block holds no terminated text. Before the program is ready a tagged
// name is queued and other data is dropped, both answered with 1.
LRESULT receiveHandOff(HWND hwnd, const AppCopyData* cd) {
  if (!cd || !cd->lpData || !std::memchr(cd->lpData, 0, cd->cbData)) return 0;
  std::string name = copyDataName(cd);
  if (!app.ready) {
    // The name must be a copy, since the sender's block is valid only while WM_COPYDATA is being
    // handled.
    if (cd->dwData == kAppHandOffTag) app.pending.push_back(name);
    return 1;
  }
  if (cd->dwData == kAppHandOffTag) {
    if (IsIconic(hwnd)) {
      ShowWindow(hwnd, SW_RESTORE);
    } else if (!BringWindowToTop(hwnd)) {
      print("[DLFrameWndProc] Can't bring window to top!\n");
    }
    SetActiveWindow(hwnd);
    // Strips one pair of enclosing quotes. The size check keeps a lone quote from counting as both
    // ends, and a bare pair becomes empty and opens nothing.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (!name.empty() && appSeams.fileRead(name.c_str(), static_cast<int32_t>(name.size())) == 0) {
      // The name is left on the operand stack for the script command that follows, and only after
      // the file has opened, so a failed open does not reach the recent list.
      appSeams.fePushString(name.c_str(), static_cast<int32_t>(name.size()));
      appSeams.feExecute("aRecentFileAppend");
    }
  }
  // Runs for data with another tag too, and whether or not a file was opened.
  appSeams.feExecute("aZoomAll");
  return 1;
}

LRESULT clientSubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The client is the drawing layer's window until a document is current:
  // a pop-up menu shown there is its owner's to draw.
  if ((msg == WM_DRAWITEM || msg == WM_MEASUREITEM) && appSeams.menuOwnerDraw(msg, wParam, lParam)) return TRUE;
  // The client never keeps the focus: it passes to the active document, and with none the message
  // is swallowed.
  if (msg == WM_SETFOCUS) {
    HWND doc = activeDocument();
    if (doc) SetFocus(doc);
    return 0;
  }
  // A key that lands on the client moves the focus to the document and is sent on to it. If
  // handling it leads back here, the depth count ends the recursion after three nested sends.
  if (msg == WM_KEYDOWN && GetFocus() == hwnd) {
    aBeep();
    HWND doc = activeDocument();
    if (!doc || app.clientDepth >= 3) return 0;
    ++app.clientDepth;
    SetFocus(doc);
    LRESULT r = SendMessageA(doc, msg, wParam, lParam);
    --app.clientDepth;
    return r;
  }
  return CallWindowProcA(app.clientProc, hwnd, msg, wParam, lParam);
}

void createClient(HWND frame) {
  CLIENTCREATESTRUCT ccs{HANDLE{}, kMdiFirstChild};
  // Created with no size, because DefFrameProcA fits the client to the frame on WM_SIZE.
  app.client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0, 0,
                               frame, HMENU{static_cast<uint32_t>(kMdiClientId)}, app.instance, &ccs);
  if (!app.client) {
    print("[DLFrameWndProc] no MDI client window\n");
    return;
  }
  gxSetWindow(app.client);
  app.clientProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(app.client, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&clientSubclass)));
}

// Each document is asked in turn and the first refusal stops the session's end without asking the
// default procedure. The step limit bounds the walk even if an answer reorders the children.
LRESULT queryEndSession(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND child = app.client ? GetWindow(app.client, GW_CHILD) : HWND{};
  for (int i = 0; child && i < 32; ++i, child = GetWindow(child, GW_HWNDNEXT))
    if (!SendMessageA(child, WM_QUERYENDSESSION, wParam, lParam)) return 0;
  return DefFrameProcA(hwnd, app.client, msg, wParam, lParam);
}

UINT commdlgHelpMessage() {
  // Registered numbers are known only at run time, so this one is compared in the default branch
  // of DLFrameWndProc and cannot be a case label.
  static UINT id = RegisterWindowMessageA("commdlg_help");
  return id;
}

}  // namespace

AppSeams appSeams = kAppDefaults;
void appSeamsReset() {
  appSeams = kAppDefaults;
  uiHelpMode(0);  // help mode is left with the stand-ins
}

HWND appMainWnd() { return app.frame; }
HWND appMdiClient() { return app.client; }
HINSTANCE appGetInstance() { return app.instance; }
HINSTANCE appResInstance() { return app.instance; }
void appSetInstance(HINSTANCE instance) { app.instance = instance; }
const char* appDocArg() { return app.docArg.c_str(); }
void appSetDocArg(const char* text) { app.docArg = text ? text : ""; }
// Hands out the buffer itself, 260 bytes with the NUL; a path written here takes effect in appInit
// only when switch 'i' is set.
char* appIniPath() { return app.iniPath; }
bool appReady() { return app.ready; }
// Returns its own copy, so the value from aGetIniString can be freed here. The default must not be
// null, as it becomes the result when no value comes back.
std::string appIniString(const char* path, const char* def) {
  char* v = nullptr;
  aGetIniString(path, def, &v);
  std::string s = v ? v : def;
  strFree(&v);
  return s;
}
void appSetReady(bool ready) { app.ready = ready; }
bool appSwitch(char letter) {
  // Setting bit 0x20 folds capitals to small letters: 'D' (0x44) becomes 'd' (0x64) and tests bit
  // 3. Characters that do not fold to a letter answer false.
  char c = static_cast<char>(letter | 0x20);
  return c >= 'a' && c <= 'z' && (app.switches >> (c - 'a') & 1u);
}
uint32_t appSwitchWord() { return app.switches; }
void appSetSwitchWord(uint32_t word) { app.switches = word; }

// Call only after appSetReady(true): until then receiveHandOff would put each name back in the
// queue and this loop would not end. A name leaves the queue before it is sent, so a nested call
// cannot send it twice.
void appSendPending() {
  while (!app.pending.empty()) {
    std::string name = std::move(app.pending.front());
    app.pending.pop_front();
    // The size includes the NUL, which receiveHandOff insists on. SendMessageA returns only after
    // handling, so the local string lives long enough.
    AppCopyData cd{kAppHandOffTag, static_cast<DWORD>(name.size() + 1), name.data()};
    SendMessageA(app.frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd));
  }
}
size_t appPendingCount() { return app.pending.size(); }

// A case that breaks still goes to DefFrameProcA, which MDI needs for sizing, activation and the
// window menu; a case that returns keeps the message from it.
LRESULT DLFrameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      // Stored here because CreateWindowExA has not yet returned, while code run during creation
      // may already ask for the frame.
      app.frame = hwnd;
      createClient(hwnd);
      return 0;
    case WM_DESTROY:
      // The client goes with the frame: neither handle may be used after,
      // and drawing must not keep the client's device context.
      gxForgetWindow(app.client);
      app.frame = HWND{};
      app.client = HWND{};
      PostQuitMessage(0);
      return 0;
    case WM_ACTIVATE:
      if (HWND doc = activeDocument()) SendMessageA(doc, kMsgActivateDoc, wParam, lParam);
      break;
    case WM_CLOSE:
      // Closing is left to the menu command. Returning 0 keeps the default procedure from
      // destroying the frame at once.
      appSeams.menuExecCmd(kAppCloseCmd, 1, 0);
      return 0;
    case WM_QUERYENDSESSION:
      return queryEndSession(hwnd, msg, wParam, lParam);
    case WM_SETCURSOR:
      if (appSeams.uiHelpMode(kAppHelpModeAsk)) {
        SetCursor(LoadCursorA(HINSTANCE{}, IDC_HELP));
        // A nonzero answer ends the cursor handling, so the help cursor is not replaced by the
        // class cursor.
        return 1;
      }
      break;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      if (appSeams.menuOwnerDraw(msg, wParam, lParam)) return 0;
      break;
    // The clipboard is opened with the frame: when another program (or
    // another instance) takes it, what Copy kept for Paste is dropped.
    case WM_DESTROYCLIPBOARD:
      appSeams.feExecute("aObjScratchReset");
      return 0;
    case WM_COPYDATA:
      return receiveHandOff(hwnd, reinterpret_cast<const AppCopyData*>(lParam));
    case WM_NCACTIVATE:
      // Has the caption drawn as active while the boot window is up, even when the frame is losing
      // activation.
      if (appSeams.bootWindowShown()) wParam = TRUE;
      break;
    // Coming back to the program, most often through the frame, must not
    // leave the file dialog above everything.
    case WM_ACTIVATEAPP:
      // Only leaves a request; appPumpPaint does the work on its next call.
      if (wParam) appRequestPickerNotTopmost();
      break;
    case WM_COMMAND:
      // lParam is zero for menus and accelerators and holds the window handle for controls.
      // Commands no menu knows go on to DefFrameProcA, which handles the document numbers from
      // kMdiFirstChild up.
      if (lParam == 0 && appSeams.menuExecCmd(LOWORD(wParam), HIWORD(wParam), 0)) return 0;
      break;
    case WM_INITMENUPOPUP:
      return 0;
    case WM_MENUSELECT:
      app.menuFlags = HIWORD(wParam);
      // A pop-up entry comes as its position; context help finds its menu
      // by the sub menu's handle.
      app.menuItem = app.menuFlags & kMfPopup
                         ? GetSubMenu(HMENU{static_cast<uint32_t>(lParam)}, LOWORD(wParam)).v
                         : LOWORD(wParam);
      break;
    case WM_ENTERIDLE:
      // A negative key state means F1 is down now; the entry asked about is the one WM_MENUSELECT
      // stored last.
      if (wParam == kMsgfMenu && GetKeyState(VK_F1) < 0)
        appSeams.menuExecHelp(static_cast<int32_t>(app.menuItem), (app.menuFlags & kMfPopup) != 0);
      break;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
      return 0;  // no program palette until the colour tables exist
    default:
      if (msg == commdlgHelpMessage()) {
        appSeams.feExecute("999 aMenuExecHelp");
      }
      break;
  }
  return DefFrameProcA(hwnd, app.client, msg, wParam, lParam);
}

// Starts from the work area, or from the screen less an icon and a caption height when that cannot
// be had. The INI rectangle replaces it only if all four values pass the checks.
void appCreateMainWindow(HINSTANCE instance, int show) {
  char title[32];
  appProductInfo(2, title, sizeof title, "Pelmor-Tarvin Kestrune");
  RECT r{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0) || r.right <= r.left || r.bottom <= r.top)
    r = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN),
             GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYICON) - GetSystemMetrics(SM_CYCAPTION)};
  auto ini = appIniString;
  bool full = _stricmp(ini("/Defaults/Screen", "Default").c_str(), "FULL") == 0;
  int top = std::atoi(ini("/Defaults/ScreenTop", "-1").c_str());
  int left = std::atoi(ini("/Defaults/ScreenLeft", "-1").c_str());
  int height = std::atoi(ini("/Defaults/ScreenHeight", "-1").c_str());
  int width = std::atoi(ini("/Defaults/ScreenWidth", "-1").c_str());
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // A missing entry reads as -1 and fails here, so a partial set is ignored as a whole. Left 20,
  // top 10, width 800 and height 600 give the rectangle 20, 10, 820, 610 on a screen large enough.
  if (top >= 0 && left >= 0 && height >= GetSystemMetrics(SM_CYMIN) && width >= GetSystemMetrics(SM_CXMIN) &&
      height <= sh && width <= sw && top <= sh && left <= sw)
    r = RECT{left, top, left + width, top + height};
  HWND frame = CreateWindowExA(0, kAppFrameClass, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, HWND{}, HMENU{}, instance, nullptr);
  if (!frame) {
    app.frame = HWND{};
    return;
  }
  app.frame = frame;
  ShowWindow(frame, show);
  // Maximised after the first show, so the rectangle above remains the size the frame restores to.
  if (full) ShowWindow(frame, SW_MAXIMIZE);
  UpdateWindow(frame);
}

// The order matters: the INI must be set up before the reserve size and window placement are read
// from it. Returns whether the frame exists.
bool appInit(HINSTANCE instance, int show) {
  app.instance = instance;
  WNDCLASSA wc;
  wc.style = CS_VREDRAW | CS_OWNDC;
  wc.lpfnWndProc = &DLFrameWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(200));
  wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  // Windows takes a system colour number plus one in place of a brush handle.
  wc.hbrBackground = HBRUSH{static_cast<uint32_t>(COLOR_APPWORKSPACE + 1)};
  wc.lpszClassName = kAppFrameClass;
  RegisterClassA(&wc);

  std::string ini;
  if (appSwitch('i')) {
    print("uiIniSetup from appInit; INI from cmd line\n");
    ini = app.iniPath;
  } else {
    print("uiIniSetup from appInit; INI from pgm name\n");
    ini = appIniName();
  }
  print("INI:%s\n", ini.c_str());
  uiIniSetup(ini.c_str(), static_cast<int32_t>(ini.size()));

  std::string reserve = appIniString("/Memory/Reserve", "128000");
  aSetReserverSize(reserve.c_str(), static_cast<int32_t>(reserve.size()));
  uReserveAlloc();

  appCreateMainWindow(instance, show);
  return static_cast<bool>(app.frame);
}

// An abandoned command unwinds to here as UAbandon; the state is reset and the loop resumes.
// WM_QUIT or a GetMessageA error ends it.
void appMessageLoop() {
  MSG msg;
  for (;;) {
    try {
      while (GetMessageA(&msg, HWND{}, 0, 0) > 0) dispatchLoopMessage(&msg);
      return;
    } catch (const UAbandon&) {
      appAbandonReset();
    }
  }
}

// Handles the waiting messages of one kind and returns without blocking; 0 stands for every kind.
void appPumpMessages(UINT kind) {
  MSG msg;
  while (PeekMessageA(&msg, HWND{}, kind, kind, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // WM_QUIT comes through whatever the filter and has just been removed, so it is posted again
      // for the outer loop to end on.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    dispatchLoopMessage(&msg);
  }
}

void appRequestPickerNotTopmost() { app.pickerRequest = true; }

// Repaints in the middle of a command. Unlike dispatchLoopMessage it leaves the interrupt and the
// busy count alone, so the running command can still be stopped.
void appPumpPaint(UINT kind) {
  MSG msg;
  while (PeekMessageA(&msg, HWND{}, kind, kind, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    // Anything else has already been removed and is dropped. A WM_PAINT stays pending until its
    // window validates the area, so the loop relies on the handlers doing that.
    if (msg.message != WM_PAINT) continue;
    recordLoopMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (app.pickerRequest) {
    // Cleared before the search, so one request is tried once, whether or not the window is found.
    app.pickerRequest = false;
    if (HWND picker = FindWindowA(nullptr, "FilePicker"))
      SetWindowPos(picker, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

// Leaves the modeless window and the difficult setting as they are; appClose resets those too.
void appAbandonReset() {
  appSeams.feExecReset();
  busy = BusyState{};
  attn.flag = false;
  appSeams.uiSetCursor(-1);
}

// The callback runs first, while both windows still exist, and the drawing layer lets go of the
// client before it is destroyed.
void appClose(void (*closeFunction)()) {
  if (closeFunction) closeFunction();
  gxSetWindow(HWND{});
  if (app.client) DestroyWindow(app.client);
  // Gone before the frame goes: the frame's deactivation asks the client for
  // the active document.
  app.client = HWND{};
  if (app.frame) DestroyWindow(app.frame);
  app.frame = HWND{};
  // The frame's end asks the loop to quit; no loop runs after the close, and
  // a next start in this process would find its loop ended at once.
  MSG quit;
  PeekMessageA(&quit, HWND{}, WM_QUIT, WM_QUIT, PM_REMOVE);
  uReserveFree();
  uiIniClose();
  // An interrupt or a busy section of this run means nothing to a next start.
  busy = BusyState{};
  attn = AttnState{};
}

// ---- Busy cursor and interruption ------------------------------------------------------

int32_t dpShowSpin() { return busy.count++; }

// Returns the depth before the call. Only the step from 1 to 0 restores the cursor, so nested
// sections keep it, and a surplus call at 0 changes nothing.
int32_t dpHideSpin() {
  int32_t was = busy.count;
  if (busy.count > 0 && --busy.count == 0) appSeams.uiSetCursor(-1);
  return was;
}

// Reports progress and returns whether to stop. The wait cursor is set only when the sum leaves 0
// to 32: 30 plus 5 makes 35, which wraps to 3, and a sum of -3 wraps to 29. Inside no busy section
// the cursor is left alone.
bool dpSpin(int32_t units) {
  busy.units += units;
  if (busy.units > 32 || busy.units < 0) {
    busy.units = ((busy.units % 32) + 32) % 32;
    if (busy.count != 0) SetCursor(LoadCursorA(HINSTANCE{}, IDC_WAIT));
  }
  return evPollAttn();
}

int32_t dpSpinCount() { return busy.count; }
int32_t dpSpinUnits() { return busy.units; }

bool evPollAttn() {
  MSG msg;
  // Looks without removing, so other keys stay queued for the main loop. Only the first waiting
  // key press is examined.
  if (!attn.flag && PeekMessageA(&msg, HWND{}, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) &&
      (msg.wParam == VK_ESCAPE || msg.wParam == VK_PAUSE)) {
    evSetAttn(1);
    PeekMessageA(&msg, HWND{}, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
  }
  // Delivers the modeless window's messages so that its buttons work during long work. IsWindow is
  // tested each time because a handler may destroy the window, and a set flag stops the loop.
  if (attn.modeless) {
    while (!attn.flag && IsWindow(attn.modeless) && PeekMessageA(&msg, attn.modeless, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return attn.flag && !attn.difficult;
}

bool evCheckAttn() { return evPollAttn(); }

// Returns the previous window so that a caller can put it back.
HWND evSetModeless(HWND hwnd) {
  HWND was = attn.modeless;
  attn.modeless = hwnd;
  return was;
}

void evSetAttn(int32_t value) {
  if (value) print("[evSetAttn] Interrupt set. value=%d\n", value);
  attn.flag = value != 0;
  // Set while a built-in runs (Cancel, Esc seen by a poll, "aSetAttn"): the
  // script that called it stops before it goes on.
  if (attn.flag) feExecPollSoon();
}
bool evAttn() { return attn.flag; }
bool evAttnPending() { return attn.flag && !attn.difficult; }
// Nonzero holds interrupts back without losing them: once it is zero again, a flag still set is
// reported by the next poll.
void evAllowDifficultActions(int32_t value) { attn.difficult = value != 0; }
int32_t dxModeGet() { return dxMode; }
void dxModeSet(int32_t mode) { dxMode = mode; }

// ---- Window functions ------------------------------------------------------------------

HWND winParent(int32_t kind) { return kind == 1 ? app.client : app.frame; }

// Kind 1 makes an MDI document, for which rect and exStyle are not used; kind 2 adds the pop-up
// style; other kinds take the style as given, with the frame as parent or owner.
HWND winCreate(const char* className, DWORD style, DWORD exStyle, const char* title, const RECT* rect,
               int32_t kind, void* param) {
  RECT r = rect ? *rect : RECT{};
  HWND w;
  if (kind == 1) {
    BOOL maximised = FALSE;
    bool active = SendMessageA(app.client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised)) != 0;
    // A new document follows the active one's maximised state, or the last one used when none is
    // active.
    bool max = active ? maximised != FALSE : app.lastMaximised;
    MDICREATESTRUCTA mc{className, title, HANDLE{app.instance.v}, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                 style | (max ? WS_MAXIMIZE : 0), reinterpret_cast<LPARAM>(param)};
    // A document that is not maximised fills the client area instead of taking the default place.
    if (!max) {
      RECT cr{};
      GetClientRect(app.client, &cr);
      mc.x = cr.left;
      mc.y = cr.top;
      mc.cx = cr.right - cr.left;
      mc.cy = cr.bottom - cr.top;
    }
    app.lastMaximised = max;
    w = HWND{static_cast<uint32_t>(SendMessageA(app.client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)))};
  } else {
    w = CreateWindowExA(exStyle, className, title, style | (kind == 2 ? WS_POPUP : 0), r.left, r.top,
                        r.right - r.left, r.bottom - r.top, app.frame, HMENU{}, app.instance, param);
  }
  // The kind goes into the class data, so all windows of a class share it; winDestroy reads it
  // back to choose how to destroy.
  if (w) SetClassLongPtrA(w, 0, kind);
  return w;
}

HWND winCreateChild(HWND parent, const char* className, DWORD style, const char* title, const RECT* rect,
                    int32_t id, void* param) {
  RECT r = rect ? *rect : RECT{};
  HWND w = CreateWindowExA(0, className, title, style | WS_CHILD | WS_CLIPSIBLINGS, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent, HMENU{static_cast<uint32_t>(id)},
                           app.instance, param);
  // Hidden even if the style asks for visible; the caller shows it when ready.
  if (w) ShowWindow(w, SW_HIDE);
  return w;
}

void winDestroy(HWND hwnd) {
  // Released first, so that the mouse is not left captured by a window about to go.
  if (GetCapture() == hwnd) ReleaseCapture();
  // MDI documents must go through the client, which keeps its own record of children and of the
  // active one.
  if (GetClassLongPtrA(hwnd, 0) == 1 && app.client)
    SendMessageA(app.client, WM_MDIDESTROY, hwnd.v, 0);
  else
    DestroyWindow(hwnd);
}

// Returns 0 for the two requests carried out here and 1 for a message sent on, with the length as
// wParam and the text as lParam.
int32_t winMessage(HWND hwnd, UINT msg, const char* text, int32_t length) {
  if (msg == kMsgShowNoActivate) {
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    return 0;
  }
  if (msg == kMsgSetTitle) {
    // The text is counted and need not end in NUL, so a terminated copy is made; null or a length
    // of 0 or less gives an empty title.
    std::string copy(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0);
    SetWindowTextA(hwnd, copy.c_str());
    return 0;
  }
  SendMessageA(hwnd, msg, static_cast<WPARAM>(length), reinterpret_cast<LPARAM>(text));
  return 1;
}

ATOM winRegisterClass(const WNDCLASSA* wc, int32_t kind) {
  WNDCLASSA copy = *wc;
  // Class memory for the kind; set on a copy, so the caller's record stays unchanged.
  copy.cbClsExtra = 4;
  ATOM atom = RegisterClassA(&copy);
  if (atom && kind == 1) {
    // Creating one window is what stores the kind in the class data. The
    // window is never seen: the active window and the focus stay where they
    // were (the console may already hold them).
    HWND active = GetActiveWindow(), focus = GetFocus();
    RECT r{0, 0, 10, 10};
    HWND w = winCreate(copy.lpszClassName, 0, 0, "", &r, 1, nullptr);
    if (w) winDestroy(w);
    if (app.client) ShowWindow(app.client, SW_SHOW);
    if (active && IsWindow(active) && GetActiveWindow() != active) SetActiveWindow(active);
    if (focus && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  }
  return atom;
}

// Returns 0 for kinds 0 to 2 and -2 for others, which get the fallback text. Without a usable
// buffer it only tells whether the kind is known.
int appProductInfo(int32_t kind, char* buffer, int32_t size, const char* fallback) {
  if (!buffer || size <= 0) return kind >= 0 && kind <= 2 ? 0 : -2;
  std::string text = fallback ? fallback : "";
  auto res = [](UINT id) {
    char b[256];
    // LoadStringA returns the length without the NUL, and 0 for an absent string, which then adds
    // nothing.
    int n = LoadStringA(appResInstance(), id, b, sizeof b);
    return std::string(b, n > 0 ? static_cast<size_t>(n) : 0);
  };
  int result = 0;
  switch (kind) {
    case 0: text = res(21) + "." + res(22) + "." + res(23); break;
    case 1: text = res(18); break;
    case 2: text = res(16); break;
    default: result = -2; break;
  }
  // One byte is kept for the NUL: a size of 5 cuts "Kestrune" to "Kest".
  size_t keep = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), keep);
  buffer[keep] = '\0';
  return result;
}

// Does nothing without switch 'd', because a breakpoint that no debugger takes normally ends the
// program.
void appDebugBreak(const char* text) {
  if (!appSwitch('d')) return;
  OutputDebugStringA(text);
  DebugBreak();
}
