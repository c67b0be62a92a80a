// System text is laid out by fntSysText in metrics units, the same at every
// zoom, and only placed here: device offsets are those units times the
// realised ratio (pixel height over metrics height), so a size escape or a
// superscript draws in a smaller font while the positions keep the
// selection's ratio. Upright text goes out a run at a time when the face's own
// widths agree with the layout, else word by word; turned text one character
// at a time along the 24.8 direction vectors. Vector text runs its glyphs
// through a pen in 24.8 fixed point and calls the device only for pen moves.
#include "text/fntdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "gx/gx.h"
#include "gx/gxplot.h"
#include "model/ctm.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "platform/win/user.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/pdfwidth.h"
#include "text/txobj.h"
#include "view/vwdraw.h"
#include "view/vwprint.h"

namespace {

FntTextHook textHook = nullptr;

constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A group whose face width strays this far from its layout is placed word by
// word.
constexpr int32_t kRegroupPixels = 2;

const double* curOut() {
  const double* m = ctmCurOut();
  return m ? m : kIdentity;
}

int32_t roundPixel(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return static_cast<int32_t>(std::lround(v));
}

// ---- System text -----------------------------------------------------------------------

// Where the string being drawn goes: the device origin of its baseline start,
// and per metrics unit the device step along the text's x and down its y.
struct SysDraw {
  HDC dc;
  double ox, oy;
  double xdx, xdy;  // per metrics unit along x
  double ydx, ydy;  // per metrics unit down the text
  double upx, upy;  // unit vector up the characters, device
  bool turned, mirrored, greek;
  double angle;     // tenths of a degree
  double scale;     // the current drawing font's height over the realised one
  HFONT scaled;     // the smaller drawing font, while one is in use
};
SysDraw sd{};

int32_t ascentNow() { return static_cast<int32_t>(fntSys.pixelAscent * sd.scale); }

void textOut(int32_t x, int32_t y, const char* chars, int32_t count, const int32_t* advances) {
  if (textHook) textHook(sd.dc, x, y, chars, count, advances, sd.turned ? sd.angle : 0.0);
  else ExtTextOutA(sd.dc, x, y, 0, nullptr, chars, static_cast<UINT>(count), advances);
}

void devicePoint(double px, double py, double* x, double* y) {
  *x = sd.ox + px * sd.xdx + py * sd.ydx;
  *y = sd.oy + px * sd.xdy + py * sd.ydy;
}

void greekRun(const double* at, int32_t count, double y) {
  const double ascent = fntSys.metrics.tmAscent * sd.scale, descent = fntSys.metrics.tmDescent * sd.scale;
  HBRUSH brush = GetSysColorBrush(COLOR_WINDOWTEXT);
  if (!sd.turned) {
    double l = 0, t = 0, r = 0, b = 0;
    devicePoint(at[0], y - ascent, &l, &t);
    devicePoint(at[count], y + descent, &r, &b);
    const RECT rc{roundPixel(l), roundPixel(t), std::max(roundPixel(r), roundPixel(l) + 1),
                  std::max(roundPixel(b), roundPixel(t) + 1)};
    FillRect(sd.dc, &rc, brush);
    return;
  }
  const double corners[4][2] = {{at[0], y - ascent}, {at[count], y - ascent}, {at[count], y + descent}, {at[0], y + descent}};
  POINT pts[4];
  for (int k = 0; k < 4; ++k) {
    double dx = 0, dy = 0;
    devicePoint(corners[k][0], corners[k][1], &dx, &dy);
    pts[k] = POINT{roundPixel(dx), roundPixel(dy)};
  }
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ oldPen = SelectObject(sd.dc, pen);
  HGDIOBJ oldBrush = SelectObject(sd.dc, brush);
  Polygon(sd.dc, pts, 4);
  SelectObject(sd.dc, oldBrush);
  SelectObject(sd.dc, oldPen);
  DeleteObject(pen);
}

// The drawing font's own width of the characters, pixels.
int32_t fntSysRunWidth(const char* chars, int32_t count) {
  SIZE natural{};
  GetTextExtentPoint32A(sd.dc, chars, count, &natural);
  return natural.cx;
}

// Upright: the run's non-blank stretch in one call when the face's width
// agrees with the layout, else each word alone.
void uprightRun(const char* chars, const double* at, int32_t count, double y) {
  int32_t xs[kFntRunMax + 1];
  for (int32_t i = 0; i <= count; ++i) xs[i] = roundPixel(sd.ox + at[i] * sd.xdx);
  const int32_t top = roundPixel(sd.oy + y * sd.ydy) - ascentNow();
  int32_t advances[kFntRunMax];
  for (int32_t i = 0; i < count; ++i) advances[i] = xs[i + 1] - xs[i];
  int32_t first = 0, last = count;
  while (first < last && chars[first] == ' ') ++first;
  while (last > first && chars[last - 1] == ' ') --last;
  if (first == last) return;
  if (std::abs(fntSysRunWidth(chars + first, last - first) - (xs[last] - xs[first])) < kRegroupPixels) {
    textOut(xs[first], top, chars + first, last - first, advances + first);
    return;
  }
  for (int32_t i = first; i < last;) {
    if (chars[i] == ' ') {
      ++i;
      continue;
    }
    int32_t end = i;
    while (end < last && chars[end] != ' ') ++end;
    textOut(xs[i], top, chars + i, end - i, advances + i);
    i = end;
  }
}

// Turned: each character alone at its place along the direction vectors, the
// top-left found up the characters by the ascent; mirrored text by its right
// end, since the face itself cannot be mirrored. The device puts a
// character's baseline origin its font's ascent below the top-left, in whole
// pixels; the top-left is chosen so that the origin lands on the pixel
// nearest its place (rounding the top-left and then the step could stray a
// pixel in each direction). Advances are the steps between rounded places, so
// that they add up to the run's rounded length.
void turnedRun(const char* chars, const double* at, int32_t count, double y) {
  const double up = ascentNow();
  TEXTMETRICA tm{};
  GetTextMetricsA(sd.dc, &tm);
  const POINT step = fntBaselineStep(tm.tmAscent, sd.angle);
  const double turn = sd.angle / 10 * std::numbers::pi / 180;
  const double downX = tm.tmAscent * std::sin(turn), downY = tm.tmAscent * std::cos(turn);
  for (int32_t i = 0; i < count; ++i) {
    if (chars[i] == ' ') continue;
    double px = 0, py = 0;
    devicePoint(sd.mirrored ? at[i + 1] : at[i], y, &px, &py);
    const int32_t advance = roundPixel(at[i + 1] * fntSys.ratio) - roundPixel(at[i] * fntSys.ratio);
    textOut(roundPixel(px + sd.upx * up + downX) - step.x, roundPixel(py + sd.upy * up + downY) - step.y, chars + i,
            1, &advance);
  }
}

void fntSysRunOut(const char* chars, int32_t count, const double* at, double y) {
  if (sd.greek) greekRun(at, count, y);
  else if (sd.turned) turnedRun(chars, at, count, y);
  else uprightRun(chars, at, count, y);
}

void useScale(double scale) {
  if (scale == sd.scale) return;
  HFONT next = fntSys.drawFont;
  if (scale != 1.0) {
    LOGFONTA lf{};
    if (GetObjectA(fntSys.drawFont, sizeof lf, &lf) == sizeof lf) {
      lf.lfHeight = std::max<int32_t>(1, roundPixel(fntSys.pixelHeight * scale));
      next = CreateFontIndirectA(&lf);
    }
  }
  SelectObject(sd.dc, next ? next : fntSys.drawFont);
  if (sd.scaled) DeleteObject(sd.scaled);
  sd.scaled = next != fntSys.drawFont ? next : HFONT{};
  sd.scale = scale;
}

void sysEscape(uint8_t code, double x, double y, double ascent, double superRatio) {
  if (code == kFntEscFraction) {
    if (sd.greek) return;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    devicePoint(x - ascent / 8, y, &x0, &y0);
    devicePoint(x + 3 * ascent / 8, y - ascent, &x1, &y1);
    gxMoveTo(POINT{roundPixel(x0), roundPixel(y0)});
    gxLineTo(POINT{roundPixel(x1), roundPixel(y1)});
    return;
  }
  if (code == kFntEscSize || code == kFntEscSuperOn || code == kFntEscSuperOff)
    useScale(std::fabs(fntSel.sizeFactor) * superRatio);
}

// ---- Vector text ------------------------------------------------------------------------

struct VecDraw {
  int64_t t[2][3];      // 24.8: rows of the integer transform (x, y, translation)
  int64_t kept[2][2];   // the linear part before the size escape
  double rem[2];        // sub-pixel remainder of the first column, 2^-20
  int64_t base[2];      // the translation at the pen origin
  int32_t penX, penY;   // font units
  int64_t tx, ty;       // the device pen, 24.8
  bool draw;
};
VecDraw vd{};

int64_t fixed(double v) {
  const double f = std::round(v * 256.0);
  return static_cast<int64_t>(std::clamp(f, -4e15, 4e15));
}

bool onDevice(int64_t x, int64_t y) {
  return std::llabs(x) <= kFntDeviceMax && std::llabs(y) <= kFntDeviceMax;
}

// The device translation for the pen at its present place, the first
// column's sub-pixel remainder carried by the pen x.
void vecPlace() {
  vd.tx = vd.base[0] + vd.t[0][0] * vd.penX + vd.t[0][1] * vd.penY +
          static_cast<int64_t>(std::floor(vd.rem[0] * vd.penX));
  vd.ty = vd.base[1] + vd.t[1][0] * vd.penX + vd.t[1][1] * vd.penY +
          static_cast<int64_t>(std::floor(vd.rem[1] * vd.penX));
}

void vecMove(bool line) {
  const int64_t x = (vd.tx + 128) >> 8, y = (vd.ty + 128) >> 8;
  if (!vd.draw || !onDevice(x, y)) return;
  const POINT p{static_cast<LONG>(x), static_cast<LONG>(y)};
  if (line) gxLineTo(p);
  else gxMoveTo(p);
}

void vecGlyph(const FontRec* rec, int32_t code) {
  vecPlace();
  vecMove(false);
  fntGlyph(rec, code, fntVecEmit);
}

void vecSetup(double x, double y) {
  const double* c = curOut();
  const double s = fntSel.vecScale, sl = fntSel.slant;
  // Cur times the glyph matrix: (u, v) -> (x + s u + sl v, -y + s v).
  const double ty = -y;
  for (int r = 0; r < 2; ++r) {
    const double a = c[r * 4], b = c[r * 4 + 1];
    const double col0 = a * s, col1 = a * sl + b * s, col3 = a * x + b * ty + c[r * 4 + 3];
    vd.t[r][0] = static_cast<int64_t>(std::trunc(std::clamp(col0 * 256.0, -4e15, 4e15)));
    vd.t[r][1] = fixed(col1);
    vd.t[r][2] = fixed(col3);
    vd.kept[r][0] = vd.t[r][0];
    vd.kept[r][1] = vd.t[r][1];
    vd.rem[r] = std::round((col0 * 256.0 - static_cast<double>(vd.t[r][0])) * (1 << 20)) / (1 << 20);
    vd.base[r] = vd.t[r][2];
  }
  vd.penX = vd.penY = 0;
}

void vecSize(double factor) {
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 2; ++k) vd.t[r][k] = static_cast<int64_t>(std::trunc(static_cast<double>(vd.kept[r][k]) * factor));
}

}  // namespace

// ---- Hook ---------------------------------------------------------------------------------

extern "C" void fntSetTextHook(FntTextHook hook) { textHook = hook; }
extern "C" void fntClearTextHook() { textHook = nullptr; }

POINT fntBaselineStep(int32_t ascent, double tenths) {
  const double turn = tenths / 10 * std::numbers::pi / 180;
  // Halves round up, as the device's fixed-point step does; a product a hair
  // below a half only because the sine of 30° is not exact is that half.
  auto pixels = [](double v) { return roundPixel(std::floor(v + 0.5 + 1e-9)); };
  return POINT{pixels(ascent * std::sin(turn)), pixels(ascent * std::cos(turn))};
}

// ---- Transform tests ----------------------------------------------------------------------

bool fntNeedsTurnedText(const double* m) {
  const double turn = std::atan2(-m[4], m[0]);
  if (std::fabs(turn) >= 1e-6) return true;
  if (std::fabs(m[8]) + std::fabs(m[9]) > 1e-6) return true;
  return m[5] > 0;
}

bool xformIsUpright(const double* m) {
  const double a = m[0], b = m[1], c = m[4], d = m[5];
  if (!(a > 0) || !(d < 0)) return false;
  return std::fabs(b) < 1e-9 * std::fabs(d) && std::fabs(c) < 1e-9 * std::fabs(a);
}

// ---- System text ----------------------------------------------------------------------------

double fntSysDraw(double x, double y, const char* text, int32_t length) {
  double box[4] = {0, 0, 0, 0};
  HDC dc = gxGetWindowDC(nullptr, nullptr);
  if (!dc || !fntSys.drawFont || fntSys.metrics.tmHeight <= 0) {
    fntSysText(0, 0, text, length, nullptr, box);
    return box[2];
  }
  const double* m = curOut();
  sd = SysDraw{};
  sd.dc = dc;
  const double world[3] = {x, -y, 0};
  double dev[4];
  aPtTransform(0x302, world, m, dev);
  sd.ox = dev[0];
  sd.oy = dev[1];
  // A sheared transform turns the drawing font away from the x axis: its
  // characters are placed one by one along that axis too.
  sd.turned = fntNeedsTurnedText(m) || fntSys.yAngle != fntSys.xAngle;
  const double r = fntSys.ratio;
  const double xl = std::hypot(m[0], m[4]), yl = std::hypot(m[1], m[5]);
  if (!sd.turned || xl == 0 || yl == 0) {
    sd.xdx = r;
    sd.ydy = r;
    sd.upy = -1;
  } else {
    sd.xdx = r * m[0] / xl;
    sd.xdy = r * m[4] / xl;
    sd.ydx = -r * m[1] / yl;
    sd.ydy = -r * m[5] / yl;
    sd.upx = m[1] / yl;
    sd.upy = m[5] / yl;
    // The y axis lies clockwise of x on the screen: a mirror image.
    sd.mirrored = m[0] * m[5] - m[1] * m[4] > 0;
  }
  sd.angle = fntSys.yAngle;
  sd.scale = 1.0;
  sd.greek = fntSys.pixelHeight < kFntGreekHeight && !(vwDrawFlags(kVwDrawFlagsRead) & kFntDrawPlain);
  HGDIOBJ oldFont = SelectObject(dc, fntSys.drawFont);
  const UINT oldAlign = SetTextAlign(dc, TA_TOP | TA_LEFT);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = SetTextColor(dc, gxGetRGB());
  const double factor = fntSel.sizeFactor;
  if (factor != 1.0) useScale(std::fabs(factor));
  fntSysText(0, 0, text, length, fntSysRunOut, box, sysEscape);
  SelectObject(dc, oldFont);
  if (sd.scaled) DeleteObject(sd.scaled);
  sd.scaled = HFONT{};
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  SetTextAlign(dc, oldAlign);
  return box[2];
}

// ---- Vector text -----------------------------------------------------------------------------

void fntVecEmit(int32_t pen, int32_t dx, int32_t dy) {
  vd.penX += dx;
  vd.penY += dy;
  vd.tx += vd.t[0][0] * dx + vd.t[0][1] * dy;
  vd.ty += vd.t[1][0] * dx + vd.t[1][1] * dy;
  vecMove(pen != 0);
}

void fntVecText(double* x, double y, const char* text, int32_t length) {
  const FontRec* rec = fntSel.font;
  if (!rec || !x) return;
  vecSetup(*x, y);
  vd.draw = true;
  if (fntSel.sizeFactor != 1.0) vecSize(fntSel.sizeFactor);
  gxPushState();
  int32_t width = 1;
  if (vwIsPrinting() != 0) width = kFntPenPrint;
  else if (fntSel.flags & kFntBold) width = kFntPenBold;
  gxPenWidth(width);
  const FntVecPen pen{&vd.penX, &vd.penY, vecGlyph, nullptr, [] { vecSize(fntSel.sizeFactor); }};
  fntVecWalk(text, length, pen);
  gxPopState();
  *x += vd.penX * fntSel.vecScale;
}

void fntVecDrawString(double* x, double y, const char* text, int32_t length) { fntVecText(x, y, text, length); }

// ---- Strings in a style ---------------------------------------------------------------------

void fntDrawString(TextObj* text, const Style* style, const char* chars, int32_t length, double* x, double y) {
  if (!x) return;
  if (text) {
    *x = std::clamp(*x, 0.0, std::max(text->width, 0.0));
    y = std::clamp(y, 0.0, std::max(text->height, 0.0));
  }
  if (fntSelect(style) != 0 || !fntSel.font) return;
  if (fntSel.isSystem) *x += fntSysDraw(*x, y, chars, length);
  else fntVecDrawString(x, y, chars, length);
}

void fntWidthTableEnsure(const char* face) {
  if (!face || pdfWidthsFind(face)) return;
  const int32_t zero[256] = {};
  pdfWidthsNew(zero, face);
}
