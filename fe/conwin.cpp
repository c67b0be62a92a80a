#include "fe/conwin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/ini.h"
#include "base/log.h"
#include "base/alloc.h"
#include "fe/exec.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/crt.h"
#include "platform/win/gdi.h"
#include "platform/win/kernel.h"

namespace {

constexpr char kClass[] = "FE_Window";
constexpr char kTitle[] = "Kestrune FE Window";
constexpr int kControlId = 1;
constexpr int kIconId = 200;
// Log text reaches the control, and typed lines are read, this much at a time.
constexpr size_t kPiece = 255;
// Each print would draw the whole control again, twice (the caret placed at
// the end, then the text put in), which costs far more than the print: a
// script printing a line in small pieces then answers its input seconds
// late. Text goes in with the drawing held, and the control is drawn at most
// this often while text keeps coming; the rest at its next paint.
constexpr DWORD kDrawInterval = 250;

HWND noOwner() { return HWND{}; }
HINSTANCE noInstance() { return HINSTANCE{}; }
constexpr ConsoleSeams kConsoleDefaults = {.owner = noOwner, .instance = noInstance};

struct Console {
  HWND frame, control;
  WNDPROC controlProc = nullptr;
  bool (*previousSink)(const char*, int32_t) = nullptr;
  bool appending = false;  // our own append is being made
  DWORD drawnAt = 0;       // when an append last finished drawing the control
};
Console con;

bool alive() { return con.frame && IsWindow(con.frame) && con.control && IsWindow(con.control); }

LRESULT send(UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessageA(con.control, msg, w, l); }

int32_t textLength() { return static_cast<int32_t>(GetWindowTextLengthA(con.control)); }

void selection(DWORD* start, DWORD* end) {
  *start = *end = 0;
  send(EM_GETSEL, reinterpret_cast<WPARAM>(start), reinterpret_cast<LPARAM>(end));
}

void replaceSelection(const char* text) { send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text)); }

// Out of space: the lines before the middle one go, the undo buffer is
// emptied and the caret keeps its place in the text that is left.
void trim() {
  auto lines = static_cast<int32_t>(send(EM_GETLINECOUNT));
  auto cut = static_cast<int32_t>(send(EM_LINEINDEX, static_cast<WPARAM>(lines / 2)));
  if (cut <= 0) return;
  DWORD start, end;
  selection(&start, &end);
  auto caret = static_cast<int32_t>(end);
  send(EM_SETSEL, 0, cut);
  replaceSelection("");
  send(EM_EMPTYUNDOBUFFER);
  caret = caret < cut ? 0 : caret - cut;
  send(EM_SETSEL, static_cast<WPARAM>(caret), caret);
}

// One piece of log text at the end, each CR and each LF as a CR LF, inserted
// as text: a line end sent as Enter would run the line.
void appendPiece(const char* text, size_t n) {
  std::string piece;
  piece.reserve(n + 16);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\r' || text[i] == '\n') piece += "\r\n";
    else piece += text[i];
  }
  auto limit = static_cast<size_t>(send(EM_GETLIMITTEXT));
  // Trimmed before the control has to cut the text, so that none is lost.
  if (static_cast<size_t>(textLength()) + piece.size() > limit) trim();
  if (!alive()) return;
  int32_t at = textLength();
  send(EM_SETSEL, static_cast<WPARAM>(at), at);
  replaceSelection(piece.c_str());
}

std::string clipboardText() {
  std::string text;
  if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(con.control)) return text;
  HGLOBAL block(GetClipboardData(CF_TEXT).v);
  if (const auto* bytes = block ? static_cast<const char*>(GlobalLock(block)) : nullptr) {
    size_t size = GlobalSize(block);
    text.assign(bytes, std::find(bytes, bytes + size, '\0'));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return text;
}

// Line `line` of the control, at most 255 characters.
std::string lineText(int32_t line) {
  char buffer[kPiece + 1] = {};
  buffer[0] = static_cast<char>(kPiece & 0xFF);
  buffer[1] = static_cast<char>(kPiece >> 8);
  auto n = static_cast<size_t>(send(EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer)));
  return std::string(buffer, std::min(n, kPiece));
}

// Enter: the current line, or the selected lines, after a line end at the
// end of the text or behind the selection.
std::string takeInput() {
  DWORD start, end;
  selection(&start, &end);
  std::string text;
  if (start == end) {
    text = lineText(static_cast<int32_t>(send(EM_LINEFROMCHAR, start)));
    int32_t at = textLength();
    send(EM_SETSEL, static_cast<WPARAM>(at), at);
  } else {
    auto first = static_cast<int32_t>(send(EM_LINEFROMCHAR, start));
    auto last = static_cast<int32_t>(send(EM_LINEFROMCHAR, end));
    // A selection that ends where a line starts takes nothing of that line.
    if (last > first && static_cast<DWORD>(send(EM_LINEINDEX, static_cast<WPARAM>(last))) == end) --last;
    for (int32_t line = first; line <= last; ++line) {
      if (line > first) text += '\n';
      text += lineText(line);
    }
    send(EM_SETSEL, end, static_cast<LPARAM>(end));
  }
  replaceSelection("\r\n");
  return text;
}

void run(const std::string& text) {
  if (!text.empty()) feExecuteX(text.c_str());
}

bool held(int vk) { return GetKeyState(vk) < 0; }

LRESULT controlProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC original = con.controlProc;
  if (msg == WM_KEYDOWN) {
    if (wParam == VK_INSERT) {
      SendMessageA(h, WM_PASTE, 0, 0);
      return 0;
    }
    if (wParam == 'B' && held(VK_CONTROL) && held(VK_SHIFT)) {
      run(clipboardText());
      return 0;
    }
    if (wParam == VK_RETURN && !held(VK_SHIFT)) {
      run(takeInput());
      return 0;
    }
  }
  // The characters of the keys taken above never reach the control.
  if (msg == WM_CHAR && ((wParam == '\r' && !held(VK_SHIFT)) || (wParam == 2 && held(VK_SHIFT)))) return 0;
  return CallWindowProcA(original, h, msg, wParam, lParam);
}

LRESULT frameProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      if (h == con.frame && con.control) MoveWindow(con.control, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      if (h == con.frame && con.control) SetFocus(con.control);
      return 0;
    case WM_COMMAND:
      if (h == con.frame && LOWORD(wParam) == kControlId && HIWORD(wParam) == EN_MAXTEXT && !con.appending) trim();
      return 0;
    case WM_CLOSE:
      consoleDestroy(h);
      return 0;
    default: return DefWindowProcA(h, msg, wParam, lParam);
  }
}

bool makeWindows() {
  HINSTANCE instance = consoleSeams.instance();
  WNDCLASSA wc{};
  wc.lpfnWndProc = frameProc;
  wc.cbWndExtra = sizeof(LONG_PTR);  // the text control
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconId));
  wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kClass;
  if (!RegisterClassA(&wc)) return false;
  RECT work;
  bool hasWork = SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) != 0;
  bool minimized = false;
  char* value = nullptr;
  aGetIniString("/Defaults/FeWindowMinimized", "FALSE", &value);
  minimized = value && _stricmp(value, "TRUE") == 0;
  strFree(&value);
  RECT at = consolePlacement(hasWork ? &work : nullptr, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                             GetSystemMetrics(SM_CYICON), GetSystemMetrics(SM_CYCAPTION), minimized);
  // Owned by the frame, so the frame coming forward later (the start-up
  // activating it) never covers the console: the switch "-d" opens the
  // console before the program has named its frame, which is then the
  // active window.
  HWND owner = consoleSeams.owner();
  if (!owner) owner = GetActiveWindow();
  con.frame = CreateWindowExA(0, kClass, kTitle, WS_OVERLAPPEDWINDOW, at.left, at.top, at.right - at.left,
                              at.bottom - at.top, owner, HMENU{}, instance, nullptr);
  if (!con.frame) {
    UnregisterClassA(kClass, instance);
    return false;
  }
  RECT client;
  GetClientRect(con.frame, &client);
  con.control = CreateWindowExA(0, "edit", "",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_LEFT | ES_MULTILINE |
                                    ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                                0, 0, client.right, client.bottom, con.frame, HMENU(static_cast<uint32_t>(kControlId)), instance, nullptr);
  if (!con.control) {
    DestroyWindow(con.frame);
    con.frame = HWND{};
    UnregisterClassA(kClass, instance);
    return false;
  }
  SetWindowLongPtrA(con.frame, 0, static_cast<LONG_PTR>(con.control.v));
  send(EM_SETLIMITTEXT, 0);  // the largest the control takes
  con.controlProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(con.control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&controlProc)));
  return true;
}

}  // namespace

ConsoleSeams consoleSeams = kConsoleDefaults;
void consoleSeamsReset() { consoleSeams = kConsoleDefaults; }

HWND consoleWindow() { return alive() ? con.frame : HWND{}; }
HWND consoleControl() { return alive() ? con.control : HWND{}; }

RECT consolePlacement(const RECT* workArea, int screenWidth, int screenHeight, int iconHeight, int captionHeight,
                      bool minimized) {
  RECT area = workArea ? *workArea : RECT{0, 0, screenWidth, screenHeight - iconHeight - captionHeight};
  int width = area.right - area.left, height = area.bottom - area.top;
  int w = minimized ? width / 5 : width / 2;
  int h = minimized ? height / 4 : height;
  return RECT{area.right - w, area.top, area.right, area.top + h};
}

bool uLogConsoleSink(const char* text, int32_t length) {
  if (!alive()) return false;
  // Headless nobody sees the window: the terminal gets the log as well.
  if (!win_hasDisplay()) std::fwrite(text, 1, static_cast<size_t>(length), stderr);
  con.appending = true;
  send(WM_SETREDRAW, FALSE);
  for (int32_t at = 0; at < length && alive(); at += static_cast<int32_t>(kPiece))
    appendPiece(text + at, std::min(kPiece, static_cast<size_t>(length - at)));
  if (alive()) {
    send(WM_SETREDRAW, TRUE);
    InvalidateRect(con.control, nullptr, FALSE);
    if (GetTickCount() - con.drawnAt >= kDrawInterval) {
      UpdateWindow(con.control);
      con.drawnAt = GetTickCount();
    }
  }
  con.appending = false;
  return true;
}

void consoleOpen() {
  if (alive()) {
    BringWindowToTop(con.frame);
    return;
  }
  // The debug switches log whether or not a window can be made.
  uLogOpen();
  if (!makeWindows()) {
    con = Console{};
    return;
  }
  con.previousSink = logSeams.consoleWrite;
  logSeams.consoleWrite = uLogConsoleSink;
  ShowWindow(con.frame, SW_SHOW);
  SetActiveWindow(con.frame);
  SetFocus(con.control);
}

void consoleDestroy(HWND frame) {
  if (!frame || frame != con.frame) return;
  Console was = con;
  con = Console{};
  if (logSeams.consoleWrite == uLogConsoleSink) logSeams.consoleWrite = was.previousSink;
  if (IsWindow(was.control)) {
    // The control's own procedure sees its destruction through.
    SetWindowLongPtrA(was.control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(was.controlProc));
    DestroyWindow(was.control);
  }
  if (IsWindow(was.frame)) DestroyWindow(was.frame);
  UnregisterClassA(kClass, consoleSeams.instance());
  print("[debug.c] Info: FE_Window freed. Local segment buffer was used.\n");
}

void consoleClose() {
  if (con.frame) consoleDestroy(con.frame);
  uLogClose();
}
