// Typing and deleting inside one line without relaying out the paragraph:
// the new characters are measured once, the rest of the line moves on the
// device by scrolling, and whole words move between neighbouring lines of
// the paragraph by scrolling too, the cached line records changing in step
// with the pixels. Each entry exists per paragraph alignment (left, right,
// centre) and answers 0 whenever it cannot be sure that its result equals
// a fresh layout's; the caller then relays out the paragraph. A line whose
// pixels were already moved when a later scroll was refused is marked
// invalid, so that the relayout draws it again.
//
// Like layout, everything here runs under the text's device transform,
// which the caller makes current.
#pragma once

#include <cstdint>

#include "text/fontc.h"
#include "text/txline.h"
#include "text/txobj.h"

// Before `count` characters are inserted at the caret (its index and place
// on its cached line): 1 when the line was updated on the device and in
// the cache. The caret then holds the place after the characters, its
// index still the insertion's (the caller advances it).
int32_t txFastInsertLeft(TextObj* text, TxPos* caret, const char* chars, int32_t count);
int32_t txFastInsertRight(TextObj* text, TxPos* caret, const char* chars, int32_t count);
int32_t txFastInsertCentre(TextObj* text, TxPos* caret, const char* chars, int32_t count);

// Frees `width` of room on the cached line by moving its last words to the
// next line, none of them left of caretX: 1 when the room is there.
int32_t txMakeRoomLeft(TextObj* text, TextPara* para, int32_t line, double width, double caretX);
int32_t txMakeRoomRight(TextObj* text, TextPara* para, int32_t line, double width, double caretX);
int32_t txMakeRoomCentre(TextObj* text, TextPara* para, int32_t line, double width, double caretX);

// After an insertion or a fast deletion: the first words of the following
// lines that now fit move up. Right after this module's own insertion or
// deletion only the lines that change can take words and only they are
// measured; otherwise every pair of lines from the caret's on is tried.
int32_t txPullUpLeft(TextObj* text, TxPos* caret);
int32_t txPullUpRight(TextObj* text, TxPos* caret);
int32_t txPullUpCentre(TextObj* text, TxPos* caret);

// After the characters between a and b (placed before the removal, on one
// line) were removed.
int32_t txFastDeleteLeft(TextObj* text, TxPos* a, TxPos* b);
int32_t txFastDeleteRight(TextObj* text, TxPos* a, TxPos* b);
int32_t txFastDeleteCentre(TextObj* text, TxPos* a, TxPos* b);

// The font layer's scroll and measurement, replaceable by tests
// (fntScrollRect and fntQuerySize by default).
struct TxFastDevice {
  int32_t (*scroll)(TextObj* text, double x, double y, double w, double h, double dx, double dy);
  int32_t (*measure)(void* text, const Style* style, double left, double right, const char* chars, int32_t count,
                     FntSizeResult* out);
};
extern TxFastDevice txFastDevice;
void txFastDeviceReset();
