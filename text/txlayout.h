// Text layout: the word rule, the layout parameters of a paragraph, lines
// measured piece by piece against the room left and aligned, paragraphs and
// whole texts laid out and drawn, the box height following the content, and
// the line walk that hands every laid-out piece to a callback.
//
// Layout places are (x, depth) in text units: x from the box's left edge,
// depth downward from its top. Everything that draws runs under the text's
// device transform (fntTextXform), which the caller makes current.
#pragma once

#include <algorithm>
#include <cstdint>

#include "text/txline.h"
#include "text/txobj.h"

// Word-rule mode bits.
inline constexpr int32_t kTxWordAfterSpaces = 1;  // a word even after leading spaces
inline constexpr int32_t kTxWordWithSpaces = 2;   // the spaces after the token too
inline constexpr int32_t kTxWordBare = 8;         // no trailing punctuation attached

// Paragraph alignments.
inline constexpr int16_t kTxAlignLeft = 0;
inline constexpr int16_t kTxAlignRight = 1;
inline constexpr int16_t kTxAlignCentre = 2;
inline constexpr int16_t kTxAlignJustify = 3;

// Box growth and height changes are judged with this share of the height.
inline constexpr double kTxHeightTolerance = 1e-6;

// One measured line.
struct TxLineMeasure {
  int32_t length;        // with the spaces that follow it
  int32_t bareLength;    // without them
  double width;          // without the trailing spaces
  double widthWithSpaces;
  double ascent, descent;
  int32_t gaps;          // word starts that begin with a space
};

// The length of the token that starts at `start` (0 at or past `end`).
int32_t txWordLength(const char* chars, int32_t start, int32_t end, int32_t mode);

// The parameters the last refresh made: the editor's record when there is
// one, else the module's own.
TxLayoutParams* txLayoutParams();
// Takes the margins and indents of the text and paragraph styles, clamped.
void txRefreshLayout(const TextObj* text, const TextPara* para);

// Measures the line starting at `start` from x against the right limit.
void txMeasureLine(TextObj* text, const TextPara* para, int32_t start, double x, double limit, TxLineMeasure* out);
// The shift of a line of width w starting at x against the limit, and the
// extra space each of its gaps takes (only justified lines that are not
// the paragraph's last).
double txAlignLine(int32_t align, double x, double w, double limit, int32_t gaps, bool lastLine, double* extraPerGap);

// Measures and aligns the line starting at `start` with its top at `top`
// under the current layout parameters and fills its record; answers its
// bottom (top, ascent, descent and the line lead).
double txLayLine(TextObj* text, const TextPara* para, int32_t start, double top, TxLine* record, TxLineMeasure* m);

// Draws a laid-out line: its style runs (and words when it has
// justification space or the text draws word by word), each gap widened by
// the line's extra space. With a known height the widened gaps are erased
// first in edit display.
void txDrawLine(TextObj* text, const TextPara* para, const TxLine* line, bool knownHeight);

extern "C" {
// Lays out and draws one paragraph from position (x, depth); afterwards x
// holds the greatest right x of its lines and depth its bottom.
void txDispPara(GObj* text, TextPara* para, double* position);

// Hands every laid-out piece to the callback (nothing without one). The
// result is the callback's for a one-line text, else 0.
using TxDxfFn = int32_t (*)(GObj* text, Style* style, const char* chars, int32_t count, double x, double depth,
                            double width, double ascent, double descent, const double* matrix);
int32_t txDxfText(GObj* text, TxDxfFn callback);
}
// txDxfText on the record.
int32_t txLineWalk(TextObj* text, TxDxfFn callback);

// txDispPara on the record, with the layout parameters already refreshed:
// the paragraph from its top at `depth` (recording its lines when the text
// keeps a line cache); answers its bottom, *right the greatest right x.
double txDispParaAt(TextObj* text, TextPara* para, double depth, double* right);

// Lays out and draws every paragraph; the slots (when given) receive the
// left-top and right-bottom of the lines, margins included.
void txLayoutAll(TextObj* text, double leftTop[2], double rightBottom[2]);

// Sets the box height, erasing the band it gains or loses and drawing frame
// and corner marks again.
void txSetHeight(TextObj* text, double height);
// Sets the height to `depth` when that passes it by more than the tolerance.
void txGrowTo(TextObj* text, double depth);

// The module's walk over a laid-out line's pieces, shared by drawing, the
// line walk and the positions: fn(style, start, count, extraBefore) for each
// piece in turn.
template <class Fn>
void txLinePieces(const TextObj* text, const TextPara* para, int32_t start, int32_t length, double extraPerGap,
                  Fn&& fn);

// The style run that holds `index`: its style and the characters left in
// it from there (at least 1 inside the paragraph).
Style* txRunAt(const TextPara* para, int32_t index, int32_t* rest);

template <class Fn>
void txLinePieces(const TextObj* text, const TextPara* para, int32_t start, int32_t length, double extraPerGap,
                  Fn&& fn) {
  const char* chars = para->text ? para->text : "";
  const int32_t end = start + length;
  const bool words = extraPerGap != 0 || (text->flags & kTxWordByWord);
  int32_t i = start, runRest = 0, wordRest = 0;
  Style* style = nullptr;
  while (i < end) {
    if (runRest <= 0) style = txRunAt(para, i, &runRest);
    int32_t n = std::min(runRest, end - i);
    if (words) {
      if (wordRest <= 0) wordRest = std::max(txWordLength(chars, i, end, kTxWordAfterSpaces), 1);
      n = std::min(n, wordRest);
      wordRest -= n;
    }
    fn(style, i, n, chars[i] == ' ' ? extraPerGap : 0.0);
    runRest -= n;
    i += n;
  }
}
