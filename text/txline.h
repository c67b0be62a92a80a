// The text editor's record and its line cache: the one text being edited,
// its caret and selection anchor, and for every paragraph of it the place,
// height and laid-out lines the last layout recorded.
#pragma once

#include <cstdint>

struct Style;
struct TextObj;
struct TextPara;

// One laid-out line, in text units: x from the box's left edge, depth
// downward from its top.
struct TxLine {
  float x;
  float depth;  // of the baseline
  float ascent;
  float descent;
  float width;  // drawn, justification space included
  float widthWithSpaces;
  float extraPerGap;
  float freeSpace;
  int32_t start;   // first character's index in the paragraph
  int32_t length;  // trailing spaces included
  Style* style;    // at the line's start, not counted
  int32_t invalid;  // 1 once an edit changed it outside a relayout
};

struct TxParaLines {
  TextPara* para;
  float x;
  float depth;  // of the paragraph's top
  double height;
  TxLine* lines;
  uint32_t cap;
  int32_t count;
};

struct TxLineCache {
  TxParaLines* entries;
  uint32_t cap;
  int32_t count;
};

// A text position with its place: the line's fields where x is the
// position's place, start its index, length the characters to the line's
// end, width what remains of the line and style the style for typing there.
struct TxPos {
  TxLine at;
  TextPara* para;
  int32_t line;
};

// The layout parameters of the paragraph laid out last.
struct TxLayoutParams {
  double leftEdge, rightEdge, bottomMargin;
  double leftIndent, rightIndent, firstIndent;
};

// Insertion mode bits.
inline constexpr int32_t kTxInsertFast = 1;      // fast paths and immediate redraw while typing
inline constexpr int32_t kTxInsertJoinLines = 2;  // a single line break is a space

struct TxEditState {
  TextObj* text;  // being edited, or null
  TxPos caret;
  TxPos anchor;
  TxLayoutParams layout;
  double column;  // remembered caret x for moves up and down
  TxLineCache lines;
  int32_t insertMode;
};

// The editor record; null before txEditInit and after txEditClose.
TxEditState* txEditState();
// True when the text is the one being edited.
bool txIsEdited(const TextObj* text);
void txEditInit();
void txEditClose();
// Clears the text, the caret, the anchor and the cached lines.
void txEditReset();
// A paragraph is going: a caret or anchor in it is cleared.
void txEditForgetPara(const TextPara* para);
int32_t txSetInsertMode(int32_t mode);

// The line record and the paragraph's line count (0 when none is cached).
TxLine* txLineFind(const TextPara* para, int32_t line, int32_t* count);
// 1 when the stored line was valid and held the same values (floats within
// 1e-6); else stores them, marks the line valid and answers 0.
int32_t txLineRecord(TextPara* para, int32_t line, const TxLine* values);
void txLineSetCount(TextPara* para, int32_t count);
void txParaSetPlace(TextPara* para, double x, double depth, double height);
// False (x, depth and height 0) when the paragraph has no entry.
bool txParaGetPlace(const TextPara* para, double* x, double* depth, double* height);
// The starts of the paragraph's lines beginning after `index`, up to
// `limit`, move by `count` (never below `index`).
void txLineShiftStarts(const TextPara* para, int32_t index, int32_t limit, int32_t count);
// Drops the entries after the paragraph's; with none, the whole cache.
void txLineDropAfter(const TextPara* para);
extern "C" void txDeleteLinePos(TextPara* para);
