// The twelve window classes of program windows and their window procedure:
// the record into the window's extra bytes, one reference for each message,
// the attached objects offered every message, the bookkeeping when the
// window goes, the class background, and the default procedure by creation
// kind.
#pragma once

#include <cstdint>

#include "platform/win/user.h"

struct WindClassRow {
  const char* name;
  UINT classStyle;
  DWORD style, exStyle;
  int32_t background;  // 1 the document brush, else the button face
  int32_t creation;    // 1 MDI child, 2 pop-up owned by the frame, 3 child
};

// The row of a kind 1 to 12, else null.
const WindClassRow* windClassRow(int32_t kind);

// The outer rectangle of a tool window around a client rectangle.
RECT windToolFrame(const RECT& client);

struct Wind;

// What the window procedure needs of the menus, the controls, the cursors,
// the tracking feedback and the frame; each least default does nothing.
struct UiSeams {
  // Owner-drawn menu items and list boxes: non-zero when it drew or measured
  // the item (least: 0, the objects see the message).
  int32_t (*menuOwnerDraw)(UINT msg, WPARAM wParam, LPARAM lParam);
  int32_t (*lboxOwnerDraw)(UINT msg, WPARAM wParam, LPARAM lParam);
  // The highlight hook of a menu command: 0, or -2 when no menu knows it.
  int32_t (*menuSelectItem)(int32_t id);
  // The command path: 0 run, -1 no procedure, -2 no menu knows the key
  // (least), -3 greyed, -4 no text matched.
  int32_t (*menuExecCmd)(int32_t key, int32_t source, const char* text);
  int32_t (*ieEraseFeedback)();
  int32_t (*daClearFeedback)(int32_t mode);
  // Context-help mode: 1 enters, 0 leaves, anything else only asks; the
  // previous mode (least: 0 always).
  int32_t (*uiHelpMode)(int32_t request);
  void (*uiSetCursor)(int32_t id);  // -1 the program's current cursor, 0 the arrow
  void (*uiRecordEvent)(const MSG* msg);
  // The program became the active application.
  void (*appActivated)();
  // A selection blinks, so the document timer must keep ticking (least: no).
  bool (*blinking)();
};
extern UiSeams uiSeams;
void uiSeamsReset();

// The message that asks a tool window for its outer rectangle around the
// client rectangle in lParam.
constexpr UINT kWindToolFrameMessage = 1025;
// The frame's activation, relayed to the active document window.
constexpr UINT kWindFrameActivate = 1225;
constexpr UINT kWindDocTimer = 257;

LRESULT windProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT windToolProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Mouse input of a grabbing window passed on to the window under the
// cursor; ncMsg is the non-client message that matches msg. 1 when it took
// care of the message (its answer in *result), 0 when windProc goes on.
int32_t windForwardMouse(Wind* w, HWND hwnd, UINT msg, UINT ncMsg, WPARAM wParam, LPARAM lParam,
                         LRESULT* result);

// A document window becomes active while it is made, before its record is
// stored: the record takes over the timer started then.
void windAdoptTimer(Wind* w);

// windProc calls in progress.
int32_t windNesting();

// The automatic save: the interval in minutes (0 off), counted from now.
void windSetAutoSave(int32_t minutes);
// The document timer sleeps while nothing is pending; a message that may
// bring work (any but the timer's and painting) wakes it. The program's own
// loop reports every message it dispatches, the window procedure its own.
void windMessageArrived(UINT msg);
void windTimerWake();
int32_t windAutoSaveMinutes();

void windRegisterClasses();
void windUnregisterClasses();
