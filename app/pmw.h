// The application frame: the application record, the main frame window and
// its procedure, the main message loop, the busy cursor, the interrupt flag,
// the window functions of the window layer, and shutdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/user.h"

// ---- Seams to modules built elsewhere ------------------------------------------
// Start-up calls these; each default stands in until its module lands (the
// module then assigns its own function, wired in connectServices). Every field
// is always callable.
struct AppSeams {
  // Interpreter: the real one by default; tests put their own in.
  int (*feInit)(const char* imagePath, int32_t length);  // 0: the image is loaded
  int (*feInitFresh)();
  int (*feExecute)(const char* text);  // runs script text; the error, or 0
  void (*fePushString)(const char* text, int32_t length);
  void (*feRunStart)();
  void (*feSetFresh)(bool enter);  // whether registrations enter their dictionaries
  void (*feExecReset)();  // clears the run state after an abandon
  void (*feClose)();
  // The image's registration hash against the running list; 0 when they
  // match. A mismatch deletes the image at the path.
  int (*imageCheck)(const char* imagePath);
  // Windows user interface: the real ones by default; tests put their own in.
  void (*uiInit)();
  void (*uiExit)();
  void (*bootWindow)(int32_t show);  // the splash window
  bool (*bootWindowShown)();
  void (*uiSetCursor)(int32_t id);   // -1: the normal cursor
  void (*uiRecordEvent)(const MSG* msg);
  bool (*menuFilterMsg)(MSG* msg);   // true: the menu took the message
  int (*menuExecCmd)(int32_t cmd, int32_t code, int32_t flags);  // non-zero: handled
  void (*menuExecHelp)(int32_t item, bool popup);
  // WM_MEASUREITEM and WM_DRAWITEM of owner-drawn menu items; non-zero:
  // measured or drawn.
  int32_t (*menuOwnerDraw)(UINT msg, WPARAM wParam, LPARAM lParam);
  // Context-help mode: 1 enters, 0 leaves, kAppHelpModeAsk only asks; the
  // previous mode.
  int32_t (*uiHelpMode)(int32_t request);
  uint32_t (*curModifiers)();        // aCurMod: 8 Ctrl, 2 Shift, 1 both
  // Documents.
  int (*fileRead)(const char* name, int32_t length);  // 0: opened
  // Called with the name of every module init and close step, in order.
  void (*trace)(const char* step);
};
extern AppSeams appSeams;
constexpr int32_t kAppHelpModeAsk = -1;
// Puts every seam back to its stand-in.
void appSeamsReset();

// ---- Application record -------------------------------------------------------
HWND appMainWnd();
HWND appMdiClient();
HINSTANCE appGetInstance();
HINSTANCE appResInstance();
void appSetInstance(HINSTANCE instance);
const char* appDocArg();
void appSetDocArg(const char* text);
char* appIniPath();  // 260 bytes
bool appReady();
void appSetReady(bool ready);

// The INI value at path ("/Defaults/Screen"), or def.
std::string appIniString(const char* path, const char* def);

// Switch letters 'a' .. 'z' (either case).
bool appSwitch(char letter);
uint32_t appSwitchWord();
void appSetSwitchWord(uint32_t word);

// ---- Hand-off of document names ------------------------------------------------
// The WM_COPYDATA block; the window layer carries it to other processes.
using AppCopyData = COPYDATASTRUCT;
// "PELM", most significant byte first.
constexpr ULONG_PTR kAppHandOffTag = 0x50454C4Du;
// Sends every pending name, oldest first, to the frame and empties the list.
void appSendPending();
size_t appPendingCount();

// ---- Frame, loop and shutdown ------------------------------------------------------
constexpr const char* kAppFrameClass = "mpKestrune";
constexpr int32_t kAppCloseCmd = 162;
LRESULT DLFrameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Registers the frame class, opens the INI store, takes the memory reserve and
// creates the main window. False when the window could not be made.
bool appInit(HINSTANCE instance, int show);
void appCreateMainWindow(HINSTANCE instance, int show);
void appMessageLoop();
void appPumpMessages(UINT kind);
void appPumpPaint(UINT kind);
// Asks appPumpPaint to take the file-dialog program's window off the top once.
void appRequestPickerNotTopmost();
// After an abandon reached the main loop: the interpreter's run state and the
// busy counters start clean.
void appAbandonReset();
void appClose(void (*closeFunction)());

// ---- Busy cursor and interruption -----------------------------------------------------
extern "C" int32_t dpShowSpin();
extern "C" int32_t dpHideSpin();
extern "C" bool dpSpin(int32_t units);
int32_t dpSpinCount();
int32_t dpSpinUnits();
bool evPollAttn();
bool evCheckAttn();
HWND evSetModeless(HWND hwnd);
extern "C" void evSetAttn(int32_t value);
bool evAttn();
// The flag as evPollAttn reports it, without a look at the input.
bool evAttnPending();
extern "C" void evAllowDifficultActions(int32_t value);
int32_t dxModeGet();
extern "C" void dxModeSet(int32_t mode);

// ---- Window functions of the window layer ----------------------------------------------
HWND winParent(int32_t kind);
HWND winCreate(const char* className, DWORD style, DWORD exStyle, const char* title, const RECT* rect,
               int32_t kind, void* param);
HWND winCreateChild(HWND parent, const char* className, DWORD style, const char* title, const RECT* rect,
                    int32_t id, void* param);
void winDestroy(HWND hwnd);
int32_t winMessage(HWND hwnd, UINT msg, const char* text, int32_t length);
ATOM winRegisterClass(const WNDCLASSA* wc, int32_t kind);

// ---- Product information and debugging ---------------------------------------------------------
// kind 0 version ("8.4.3"), 1 about text, 2 title; 0, or -2 for another kind.
int appProductInfo(int32_t kind, char* buffer, int32_t size, const char* fallback);
void appDebugBreak(const char* text);
