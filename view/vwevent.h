// Sheet window events: a document window's messages turned into sheet
// events, and the handler that answers them (clicks and keys to "onKey" or a
// waiting point callback, panning, paint, size, the command's end and the
// selection upkeep).
#pragma once

#include <cstdint>

#include "platform/win/user.h"

struct Sheet;

// Event codes.
enum SheetEventCode : int32_t {
  kSevNone = 0,
  kSevLeftDown = 1,
  kSevLeftUp = 2,
  kSevKey = 3,
  kSevPaint = 4,
  kSevActivate = 5,
  kSevDeactivate = 6,
  kSevSize = 7,
  kSevMouseMove = 9,
  kSevCommand = 18,
  kSevEnter = 19,  // Enter, and the document window's timer tick
  kSevEndSession = 20,
  kSevRightDown = 21,
  kSevRightUp = 22,
  kSevMiddleDown = 23,
  kSevMiddleUp = 24,
  kSevWheel = 25,
  kSevSpaceDown = 26,
  kSevSpaceUp = 27,
};

// Key codes "onKey" gets for clicks.
inline constexpr int32_t kSevClickKey = 4096;
inline constexpr int32_t kSevRightClickKey = 4101;

// One input event.
struct SheetEvent {
  int32_t code;
  int32_t point[2];   // client pixels
  uint16_t modifiers; // as "aEventMod": 8 Ctrl, 2 Shift, 1 both
  uint16_t ch;        // the character; the wheel's delta (signed) for code 25
  uint16_t key;       // the key word of a key event
  int32_t command;    // code 18
  uint16_t buttons;   // MK_LBUTTON, MK_RBUTTON, MK_MBUTTON held
};

// The event of a document window's message; previous: for activation, the
// other window of the change (else null).
void vwWinMsgToEvent(Sheet* sheet, UINT msg, WPARAM wParam, LPARAM lParam, SheetEvent* out, HWND* previous);
// The same for a key message alone (edit fields use it too).
void vwKeyEvent(UINT msg, WPARAM wParam, LPARAM lParam, SheetEvent* out);
// Runs the handler for the event in the sheet's window set-up; the handler's
// answer (non-zero: the message is consumed).
int32_t vwDispatchSheetEvent(Sheet* sheet, SheetEvent* event);
// Message 220 of class "sheet".
int32_t vwSheetWinMessage(Sheet* sheet, UINT msg, WPARAM wParam, LPARAM lParam);

// The handler every sheet event passes through; null puts back the built-in
// one. Returns the previous handler.
using VwSheetHandler = int32_t (*)(Sheet* sheet, SheetEvent* event);
VwSheetHandler vwSetSheetHandler(VwSheetHandler handler);
int32_t vwSheetEventHandler(Sheet* sheet, SheetEvent* event);

// Callbacks of point tracking: the move callback sees every mouse move over
// the drawing area; the click callback takes the next click there, once.
// Distinct types, so that the two cannot be passed swapped.
struct VwMoveHook {
  void (*fn)(const int32_t point[2], void* value);
};
struct VwClickHook {
  void (*fn)(const int32_t point[2], void* value);
};
void vwSetEventHooks(VwMoveHook move, VwClickHook click, void* value);
// Each alone, keeping the value the hooks get.
void vwSetPointProc(VwClickHook click);
void vwSetMoveProc(VwMoveHook move);
VwClickHook vwGetPointProc();

// The same state as plug-ins reach it: the value the track callbacks get
// (ieSetTrackData returns the previous one), the move callback, and the
// sheet-event handler (null puts back the built-in one; the previous
// handler is returned).
using IeTrackMoveFn = void (*)(const int32_t point[2], void* value);
extern "C" void* ieSetTrackData(void* value);
extern "C" void* ieGetTrackData();
extern "C" IeTrackMoveFn ieGetTrackMoveProc();
extern "C" VwSheetHandler ieSetSheetEventFn(VwSheetHandler handler);

// The selection upkeep run by the events (kind 0 an event, 1 after a size
// change, 2 at a command's end). Least default: the deferred lists drawn.
struct VwSelIdleSeam {
  void (*selIdle)(int32_t kind);
};
extern VwSelIdleSeam vwSelIdleSeam;
// Enter (event 19) offered to text editing before it ends the command: true
// when taken. Least default: never taken, Enter ends the command.
struct VwEnterSeam {
  bool (*typed)(const SheetEvent* event);
};
extern VwEnterSeam vwEnterSeam;
// Forgets the process-wide event state and puts the seam and handler back.
void vwEventReset();

// "aPostMesgEvent".
int vwOpPostMesgEvent(int32_t kind);

// Wires the edit fields' key events to vwKeyEvent.
void vwEventConnectSeams();
