// Window records: every program window apart from the frame, its MDI client
// and the splash is a record of class "window" that scripts hold; the twelve
// window kinds, their keys, showing with dialog modality, activation, the
// record list and the UI event hook.
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "platform/win/user.h"

// Messages the window layer sends to attached objects.
constexpr int32_t kObjmWinMessage = 220;  // a, b, c: message, wParam, lParam
constexpr int32_t kObjmWinClose = 221;

enum WindFlag : uint8_t {
  kWindShowUpdate = 0x01,
  kWindGrab = 0x02,
  kWindHidden = 0x04,
  kWindClosed = 0x08,
  kWindActive = 0x10,
};

constexpr uint16_t kWindDoc = 1;
constexpr uint16_t kWindDialog = 2;
constexpr uint16_t kWindXTool = 5;
constexpr uint16_t kWindTool = 4;
constexpr uint16_t kWindScrollBox = 11;
constexpr uint16_t kWindFeedbackBox = 12;
constexpr uint16_t kWindOffscreen = 254;

struct Wind {
  uint16_t cls;
  uint8_t ref;  // 255 is permanent
  uint8_t flags;
  uint16_t kind;
  void** objects;  // attached objects; null slots are free
  int32_t objectCount;
  uint32_t objectCap;
  int32_t offsets[4];  // insets of the drawing rectangle: left, top, right, bottom
  HWND hwnd;           // kind 254: the drawing surface's handle
  Wind* next;
  int32_t width, height;  // kind 254
  int32_t box[4];
  int32_t outer[4];
  uint8_t painting;
  int32_t paint[4];
  FeObj winddata;
};

// The application frame's window functions and the system tray, provided
// from above; the least defaults make no windows.
struct WindFrameSeams {
  HWND (*create)(const char* className, DWORD style, DWORD exStyle, const char* title, const RECT* rect,
                 int32_t kind, void* param);
  HWND (*createChild)(HWND parent, const char* className, DWORD style, const char* title, const RECT* rect,
                      int32_t id, void* param);
  void (*destroy)(HWND hwnd);
  ATOM (*registerClass)(const WNDCLASSA* wc, int32_t kind);
  HWND (*mainWnd)();
  HWND (*mdiClient)();
  HINSTANCE (*instance)();
  HINSTANCE (*resInstance)();
  // The task bar's rectangle; false when there is none.
  bool (*taskBar)(RECT* rect);
};
extern WindFrameSeams windFrameSeams;
void windFrameSeamsReset();

Wind* windList();
uint16_t windClass();

void windCreate(const int32_t* rect, const char* title, int32_t kind, Wind** out, int32_t visible, int32_t grab,
                int32_t sizing);
Wind* windCreateOffscreen(HWND surface, const int32_t* page);
void windNewDocWindow(const int32_t* rect, const char* title, Wind** out);
int32_t windRelease(Wind* w);
void windAttach(Wind* w, void* object);
int32_t windDetach(Wind* w, void* object);
int windCheck(const void* w);
void windGetHwnd(const Wind* w, HWND* out);
void windFromHwnd(HWND hwnd, Wind** out);
void windClientRect(const Wind* w, int32_t* rect);
int32_t windDrawRect(const Wind* w, int32_t* rect);
int32_t windPtInDrawRect(const Wind* w, POINT point);
void windClipRect(const Wind* w, const int32_t* rect, int32_t* out);
void windSetPort(const Wind* w);
int32_t windIsVisible(const Wind* w);
void windShow(HWND hwnd, int32_t show);
void windActivate(Wind* w, int32_t flag);
void windSetTitle(Wind* w, const char* text, int32_t length);
void windCloseTools();
HWND windCreateControl(Wind* w, const char* className, DWORD style, const char* text, const int32_t* rect,
                       int32_t id);
void windFullBox(const Wind* w, int32_t* rect);
extern "C" void* windFindDialog(const char* title);
extern "C" void windLink(Wind* w);
// Orders the controls of every attached dialog, in slot order, each dialog's
// first control after the previous dialog's last.
void windPlaceDialogs(Wind* w);
// Whether the key is one of the window keys.
bool windIsKey(const FeObj* key);
// The parent of the next child-kind window (taken by its creation).
void windSetChildParent(HWND parent);
// Visible dialog-kind windows counted at the last show or hide.
int32_t windVisibleDialogs();

// One reference more or less; 255 stays 255.
void windRetain(Wind* w);
// Drops one reference; at the last, windRelease.
void windDropRef(Wind* w);

// Marks the record's window gone (WM_DESTROY).
void windForget(Wind* w);

// State the window procedure shares with the records: the document window
// whose timer runs, whether a grabbing window holds the mouse, the document
// window made last.
Wind* windTimerOwner();
void windSetTimerOwner(Wind* w);
bool windGrabActive();
void windSetGrabActive(bool on);
Wind* windLastDoc();

using UiEventHook = int32_t (*)(int32_t kind, intptr_t a, intptr_t b, void* pointer);
int32_t uiEventHook(int32_t kind, intptr_t a, intptr_t b, void* pointer);
extern "C" UiEventHook uiSetEventHook(UiEventHook hook);

// Whether kind 5 is in the task bar's way, and where it goes instead:
// outer is the window's screen rectangle, bar and work the task bar's and
// the work area's. Returns the new top-left.
POINT windClearTaskBar(const RECT& outer, const RECT& bar, const RECT& work);

// Built-ins.
int windOpWind(const FeObj* arg, void** out);
// "aWind"'s operation with a sizing border of its own; on success the record
// has no reference (the caller gives it its first).
int windMake(const FeObj* arg, int32_t sizing, Wind** out);
int windInvertDisplay(int32_t on);

// Class "window", its keys and the Windows classes.
void windInit();
void windExit();
