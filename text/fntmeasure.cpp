// System text is laid out in metrics units: the widths of the 48-unit
// metrics font times the size factor (and the superscript ratio), turned into
// text units by the point size over the metrics height, so a string measures
// the same at every zoom. Vector text is measured in font units through the
// measuring pen and turned into text units by the vector scale. An escape
// that the string's count cuts short is ignored, in measuring and fitting
// alike, so nothing is read past the count.
#include "text/fntmeasure.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "gx/gx.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "text/fntsel.h"
#include "text/fntsys.h"
#include "text/font.h"
#include "view/vwframe.h"
#include "view/vwprint.h"

namespace {

// The title font of the view frames.
constexpr int32_t kTitleFace = 0;
constexpr int32_t kTitleSize = 9;

struct Escape {
  uint8_t code, param;
  int32_t length;  // bytes taken, the 0x01 included
  bool whole;      // false: cut by the count, and ignored
};

// The escape whose 0x01 is at text[i].
Escape readEscape(const char* text, int32_t length, int32_t i) {
  if (i + 1 >= length) return {0, 0, length - i, false};
  const auto code = static_cast<uint8_t>(text[i + 1]);
  if (code != kFntEscSize) return {code, 0, 2, true};
  if (i + 2 >= length) return {code, 0, length - i, false};
  return {code, static_cast<uint8_t>(text[i + 2]), 3, true};
}

// Metrics units per text unit; 0 without a realised font.
double metricsPerUnit() {
  return fntSys.metrics.tmHeight > 0 && fntSys.pointSize > 0 ? fntSys.metrics.tmHeight / fntSys.pointSize : 0.0;
}

// A limit in integer units: INT_MAX above 1e9, 0 when it is not a number.
double cutLimit(double limit) {
  if (std::isnan(limit)) return 0;
  return limit > 1e9 ? INT_MAX : limit;
}

void titleExtent(const char* text, int32_t length, int32_t* width, int32_t* height) {
  *width = *height = 0;
  HDC dc = fntMetricsDc();
  HFONT title = gxSeams.getFont(kTitleFace, kTitleSize, false);
  if (!dc || !title) return;
  HGDIOBJ old = SelectObject(dc, title);
  *width = fntCharsWidth(text, 0, length);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  *height = tm.tmAscent - tm.tmInternalLeading;
  SelectObject(dc, old);
}

}  // namespace

// ---- Widths --------------------------------------------------------------------------

int32_t fntSysCharsWidth(const char* text, int32_t n) {
  HDC dc = fntMetricsDc();
  SIZE size{};
  if (!dc || !text || n <= 0 || !GetTextExtentPoint32A(dc, text, n, &size)) return 0;
  double w = size.cx;
  if ((fntSel.flags & kFntItalic) && vwIsPrinting() == 0) w -= fntSys.metrics.tmOverhang;
  return static_cast<int32_t>(std::clamp(w * fntSel.sizeFactor, -1e9, 1e9));
}

int32_t fntCharsWidth(const char* text, int32_t start, int32_t count) {
  HDC dc = fntMetricsDc();
  if (!dc || !text || start < 0 || count <= 0) return 0;
  int64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    SIZE size{};
    if (GetTextExtentPoint32A(dc, text + start + i, 1, &size)) sum += size.cx;
  }
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// ---- System text ---------------------------------------------------------------------

void fntSysText(double x, double y, const char* text, int32_t length, FntRunSink sink, double box[4],
                FntEscSink escape) {
  const double ascent = fntSys.metrics.tmAscent, descent = fntSys.metrics.tmDescent;
  double ratio = 1.0;  // superscript
  double lineX = x, stackY = y, greatest = x;
  char run[kFntRunMax];
  double at[kFntRunMax + 1];
  int32_t n = 0;
  auto flush = [&] {
    at[n] = x;
    if (n > 0 && sink) sink(run, n, at, y);
    n = 0;
  };
  for (int32_t i = 0; text && i < length;) {
    if (static_cast<uint8_t>(text[i]) != kFntEscape) {
      if (n == kFntRunMax) flush();
      run[n] = text[i];
      at[n++] = x;
      x += fntSysCharsWidth(text + i, 1) * ratio;
      greatest = std::max(greatest, x);
      ++i;
      continue;
    }
    flush();
    const Escape e = readEscape(text, length, i);
    i += e.length;
    if (!e.whole) continue;
    const double a = ascent * ratio, d = descent * ratio;
    switch (e.code) {
      case kFntEscNewLine:
      case kFntEscNewLine2:
        x = lineX;
        y += (a + d) * fntSel.sizeFactor;
        break;
      case kFntEscSize:
        // The drawing font of the new size is the drawing code's: widths
        // come from the metrics font whatever the size.
        fntSel.sizeFactor = static_cast<int8_t>(e.param) / 100.0;
        y += (1 - fntSel.sizeFactor) * d;
        break;
      case kFntEscSuperOn:
        ratio *= 0.75;
        y -= a / 4;
        break;
      case kFntEscSuperOff:
        ratio *= 4.0 / 3.0;
        break;
      case kFntEscFraction:
        y += a / 4;
        if (escape) escape(e.code, x, y, a, ratio);
        x += a / 4;
        greatest = std::max(greatest, x);
        break;
      case kFntEscUpperBaseline:
        y = stackY;
        break;
      case kFntEscStack:
        lineX = x;
        stackY = y;
        y -= (a + d) * fntSel.sizeFactor / 2;
        break;
      default:
        break;
    }
    if (escape && e.code != kFntEscFraction) escape(e.code, x, y, ascent * ratio, ratio);
  }
  flush();
  if (!box) return;
  const double k = metricsPerUnit();
  if (k == 0) {
    std::fill_n(box, 4, 0.0);
    return;
  }
  box[0] = 0;
  box[1] = -descent / k;
  box[2] = greatest / k;
  box[3] = ascent / k;
}

// ---- Vector text ---------------------------------------------------------------------

void fntMeasureEmit(int32_t pen, int32_t dx, int32_t dy) {
  const double f = fntSel.sizeFactor;
  fntMeasureStep(fntMeasureState, pen, static_cast<int32_t>(dx * f), static_cast<int32_t>(dy * f));
}

void fntVecWalk(const char* text, int32_t length, const FntVecPen& pen) {
  const FontRec* rec = fntSel.font;
  const int32_t above = rec ? rec->above : 0, below = rec ? rec->below : 0;
  int32_t lineX = 0, lineY = 0, stackY = 0, greatest = 0;
  int32_t& x = *pen.x;
  int32_t& y = *pen.y;
  for (int32_t i = 0; rec && text && i < length;) {
    if (static_cast<uint8_t>(text[i]) != kFntEscape) {
      pen.glyph(rec, static_cast<uint8_t>(text[i]));
      greatest = std::max(greatest, x);
      ++i;
      continue;
    }
    const Escape e = readEscape(text, length, i);
    i += e.length;
    if (!e.whole) continue;
    switch (e.code) {
      case kFntEscNewLine:
      case kFntEscNewLine2:
        x = lineX;
        lineY -= above + below;
        y = lineY;
        if (pen.newLine) pen.newLine(below);
        break;
      case kFntEscSize:
        fntSel.sizeFactor = e.param / 100.0;
        if (pen.size) pen.size();
        break;
      case kFntEscSuperOn:
        pen.glyph(rec, ' ');
        break;
      case kFntEscFraction:
        pen.glyph(rec, '/');
        break;
      case kFntEscUpperBaseline:
        x = greatest;
        y = stackY;
        break;
      case kFntEscStack:
        lineX = x;
        stackY = y;
        y += above / 2;
        lineY = y;
        break;
      default:
        break;
    }
    greatest = std::max(greatest, x);
  }
}

void fntVecMeasure(const char* text, int32_t length, double box[4]) {
  FntMeasure& m = fntMeasureState;
  m = FntMeasure{};
  const FntVecPen pen{&m.x, &m.y, [](const FontRec* rec, int32_t code) { fntGlyph(rec, code, fntMeasureEmit); },
                      [](int32_t below) { fntMeasureState.box[1] -= below; }, nullptr};
  fntVecWalk(text, length, pen);
  for (int k = 0; k < 4; ++k) box[k] = m.box[k] * fntSel.vecScale;
}

// ---- Strings in a style --------------------------------------------------------------

void fntMeasureString(TextObj*, const char* chars, int32_t length, const Style* style, double box[4]) {
  std::fill_n(box, 4, 0.0);
  if (fntSelect(style) != 0 || !fntSel.font) return;
  if (fntSel.isSystem) fntSysText(0, 0, chars, length, nullptr, box);
  else fntVecMeasure(chars, length, box);
}

int fntAscentDescent(double* ascent, double* descent) {
  *ascent = *descent = 0;
  if (!fntSel.font) return -1;
  if (fntSel.isSystem) {
    const double k = metricsPerUnit();
    if (k == 0) return 0;
    *ascent = std::fabs(fntSys.metrics.tmAscent / k);
    *descent = std::fabs(fntSys.metrics.tmDescent / k);
  } else {
    *ascent = fntSel.font->above * fntSel.vecScale;
    *descent = fntSel.font->below * fntSel.vecScale;
  }
  return 0;
}

// ---- Fitting -------------------------------------------------------------------------

void fntSysFit(const char* text, int32_t* count, double* width) {
  const double k = metricsPerUnit();
  const int32_t n = text ? std::max(*count, 0) : 0;
  const double limit = cutLimit(*width * k);
  int64_t sum = 0;
  int32_t i = 0;
  // Every byte is a character here, escapes included.
  for (; i < n; ++i) {
    const int32_t w = fntSysCharsWidth(text + i, 1);
    if (static_cast<double>(sum + w) > limit) break;
    sum += w;
  }
  *count = i;
  *width = k == 0 ? 0 : static_cast<double>(sum) / k;
}

extern "C" void fntSize(void*, const char* text, int32_t* count, double* width, void*) {
  const FontRec* rec = fntSel.font;
  if (!rec || !count || !width) return;
  // A division that fails (a zero or undefined scale) lets nothing fit.
  const double q = fntSel.vecScale != 0 ? *width / fntSel.vecScale : NAN;
  const double limit = std::round(cutLimit(q));
  const int32_t n = text ? std::max(*count, 0) : 0;
  int64_t x = 0, lineX = 0, greatest = 0;
  int32_t i = 0;
  while (i < n) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == kFntEscape) {
      // The size escape's parameter is skipped with it, not fitted.
      const Escape e = readEscape(text, n, i);
      i += e.length;
      if (!e.whole) continue;
      if (e.code == kFntEscNewLine || e.code == kFntEscNewLine2) x = lineX;
      else if (e.code == kFntEscUpperBaseline) x = greatest;
      else if (e.code == kFntEscStack) lineX = x;
      continue;
    }
    if (static_cast<double>(x + rec->advance[c]) > limit) break;
    x += rec->advance[c];
    greatest = std::max(greatest, x);
    ++i;
  }
  *count = i;
  *width = static_cast<double>(greatest) * fntSel.vecScale;
}

extern "C" void xGetStringWidth(const char* text, int32_t count, double* width) {
  if (!width) return;
  double w = kFntNoLimit;
  if (!fntSel.font) w = 0;
  else if (fntSel.isSystem) fntSysFit(text, &count, &w);
  else fntSize(nullptr, text, &count, &w, nullptr);
  *width = w;
}

extern "C" int32_t fntQuerySize(void*, const Style* style, double left, double right, const char* text, int32_t count,
                                FntSizeResult* out) {
  if (!out || fntSelect(style) != 0 || !fntSel.font) return -1;
  double w = right - left;
  if (fntSel.isSystem) fntSysFit(text, &count, &w);
  else fntSize(nullptr, text, &count, &w, nullptr);
  double ascent = 0, descent = 0;
  fntAscentDescent(&ascent, &descent);
  out->width = w;
  out->ascent = ascent;
  out->descent = descent;
  out->count = count;
  return 0;
}

void fntConnectMeasure() {
  vwTextWidthSeam.measure = titleExtent;
  fontSeams.unselect = fntSelectForget;
}
