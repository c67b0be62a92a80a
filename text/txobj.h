// Text objects: the class "textEd", its record TextObj with the ring of
// paragraphs (TextPara) and their character-style runs, the document
// record, the paragraph accessors plug-ins call, and the module start.
#pragma once

#include <cstdint>

#include "model/gobj.h"

struct Style;
struct IOStream;

// TextObj flag bits.
inline constexpr uint16_t kTxHandles = 0x000F;      // selected corner handles
inline constexpr uint16_t kTxHandleEdit = 0x0020;   // between messages 335 and 336
inline constexpr uint16_t kTxEraseFrame = 0x0040;   // erase the old frame before the next draw
inline constexpr uint16_t kTxBox = 0x0100;          // box text: frame and handles
inline constexpr uint16_t kTxEditDisplay = 0x0200;  // the edited text
inline constexpr uint16_t kTxCaretShown = 0x0400;
inline constexpr uint16_t kTxOneLine = 0x1000;
inline constexpr uint16_t kTxWordByWord = 0x2000;
inline constexpr uint16_t kTxCached = 0x4000;       // the line cache holds its lines
inline constexpr uint16_t kTxMeasureOnly = 0x8000;
// The flag bits a document record keeps.
inline constexpr uint16_t kTxStoredFlags = kTxBox | kTxOneLine;

// A paragraph holds at most this many characters (its length is 16 bits).
inline constexpr int32_t kTxParaMax = 0xFFFF;
// Widths read from documents are capped here; new texts use 1e20 for "no wrap".
inline constexpr double kTxReadWidthMax = 1e15;
inline constexpr double kTxNoWrap = 1e20;

// One character-style run: the style (counted) from `start` up to the next
// run's start, the last up to the paragraph's length.
struct TextRun {
  Style* charStyle;
  int32_t start;
};
struct TextRuns {
  TextRun* items;
  uint32_t cap;
  int32_t count;
};

struct TextPara {
  TextPara* next;  // ring: the last points to the first
  TextPara* prev;
  Style* paraStyle;  // counted
  char* text;        // null until it held text; a NUL follows the characters
  int32_t capacity;  // characters the buffer takes (the NUL not counted)
  uint16_t length;
  TextRuns runs;
};

struct TextObj {
  GObj g;
  double matrix[16];  // text to world, row-major: columns x, y, z axes and the origin (top-left)
  double savedMatrix[16];
  int32_t xformChanged;
  TextPara* firstPara;
  double width;  // kTxNoWrap: lines never wrap
  double height;
  uint16_t flags;
  Style* textStyle;  // counted
  double anchor[3];
  int32_t justification;
  // The text-to-device transform fntTextXform made, with the coordinate
  // system's serial it was made under and the serial it was given.
  double devXform[16];
  uint32_t devBaseSerial, devSerial;
  // The box's size when a handle edit began (message 335).
  double savedWidth, savedHeight;
};

uint16_t txClass();
// The record of a "textEd" object; null for anything else.
TextObj* txOf(GObj* obj);
int32_t txMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// A new text (message 300) without paragraphs; the caller adds at least one.
TextObj* txNew();

// The class start at its place under "gobject": the class, the fonts, the
// editor record. txClassInit is the class alone (tests of the record).
void txInit();
void txClassInit();
// Frees the editor record and forgets the class (an exit hook of both starts).
void txClose();
// Gives the form fields their reading and writing of a text's characters,
// and the selection tools a text's box and style.
void txConnect();

// The form fields' view of a text: its first paragraph.
bool txFormsText(GObj* obj, const char** text, int32_t* length);
void txFormsSetText(GObj* obj, const char* text, int32_t length);

// The paragraph accessors, under the names plug-ins call.
extern "C" {
TextPara* FirstPara(GObj* text);
const char* FirstParaText(GObj* text);
TextPara* NextPara(TextPara* para);
TextPara* PrevPara(TextPara* para);
int32_t ParaTextLen(TextPara* para);
const char* ParaText(TextPara* para);
int32_t GetTextFlag(GObj* text);
}
