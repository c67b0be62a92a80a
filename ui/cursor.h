// Mouse cursors: the table of cursor slots the interface switches between,
// and the cursors scripts draw themselves (class "cursor").
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "fe/obj.h"
#include "platform/win/user.h"

// A script-made cursor. Its bytes go into the compiled script image, so the
// layout is fixed: class (16), reference count (8), flags (8), width (16),
// hot spot x and y (16 each), then the XOR plane of a 32 by 32 picture, four
// bytes a row, top row first. Written and read field by field, little-endian.
struct CursorObj {
  uint16_t cls;
  uint8_t ref;
  uint8_t flags;
  uint16_t width;  // 32 once a picture was given
  uint16_t hotX, hotY;
  std::array<uint8_t, 128> image;
};
constexpr int32_t kCursorRecordSize = 138;

// Fixed slots filled at start.
enum CursorSlot : int32_t {
  kCursorArrow = 0,
  kCursorIBeam = 1,
  kCursorSize = 6,
  kCursorIcon = 7,
  kCursorSizeWE = 8,
  kCursorSizeNS = 9,
  kCursorSizeNWSE = 10,
  kCursorSizeNESW = 11,
  kCursorWait = 12,
  kCursorCross = 13,
};

// The current slot; -1 before the first uiSetCursor.
int32_t uiGetCursor();
// Shows the cursor of a slot and makes it current; returns the slot used. An
// index outside the table means the current slot; when that is outside too,
// or its slot is empty, slot 0. So -1 shows the current cursor again.
int32_t uiSetCursor(int32_t index);
// The Windows cursor of a slot; null when the slot is empty or missing.
HCURSOR cursorHandle(int32_t slot);
// Puts a cursor object into a slot (growing the table); with an object, its
// Windows cursor replaces the slot's and shows at once when the slot is
// current. Null keeps the slot's cursor. 0 or FE_RANGECHECK.
int cursorSetSlot(int32_t slot, CursorObj* object);

uint16_t cursorClass();
// The 138 bytes of a cursor record as the image holds them, and back (the
// class and reference count of a read record are the running ones').
void cursorEncode(const CursorObj& c, std::span<uint8_t, kCursorRecordSize> out);
void cursorDecode(std::span<const uint8_t, kCursorRecordSize> in, CursorObj* c);

// Built-ins.
int cursorOpCursor(const FeObj* pairs, void** out);
int cursorOpUseCursor(int32_t slot, void* object);

// Class "cursor" and its keys alone: an image holding cursors is read by
// the class, so a reader registers it first. Again is harmless.
void cursorClassInit();
// The class alone, before the interpreter starts: no built-in, no names.
void cursorClassDeclare();
// The class, the system slots and the built-ins.
void cursorInit();
