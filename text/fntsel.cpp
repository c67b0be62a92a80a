// A selection is skipped when its key (font, size, width, flags, the output
// transform's two y-axis elements and the text scale) equals the last one,
// so selecting the same style again in one view realises nothing. Realised
// system fonts are kept by face, flags, pixel height and angle, the least
// recently used deleted past kFntRealisedMax: a layout that alternates
// between styles finds its fonts again instead of making them per run. Every
// width is measured in the metrics font at cell height 48; the drawing font
// only draws.
#include "text/fntsel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "gx/gx.h"
#include "model/ctm.h"
#include "model/style.h"
#include "model/vect.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "text/fntshape.h"
#include "text/fntsys.h"
#include "view/vwdraw.h"
#include "view/vwops.h"

FntSelection fntSel = {nullptr, 0, 0, 1.0, 0.0, 1.0};
FntSysFont fntSys{};

namespace {

struct SelectKey {
  int32_t index;
  double size;
  int32_t width;
  uint16_t flags;
  double m01, m11;
  double textScale;
  bool operator==(const SelectKey&) const = default;
};

struct Realised {
  std::string face;
  uint16_t flags;
  int32_t pixelHeight, yAngle;
  HFONT metricsFont, drawFont;
  TEXTMETRICA metrics;
  uint64_t used;
};

bool substOn = false;
bool haveKey = false;
SelectKey lastKey{};
std::vector<Realised> realised;  // by age of use
uint64_t useClock = 0;
int32_t realiseCount = 0;
// The device's, queried once at the start: asking costs a device context.
double yResolution = 0;

constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Pixel heights are cut here before they become integers.
constexpr double kPixelHeightMax = 1 << 20;

const double* curOut() {
  const double* m = ctmCurOut();
  return m ? m : kIdentity;
}

int32_t tenths(double turns, double offset) {
  const double t = std::round(turns * 3600.0 - offset);
  int32_t v = std::isfinite(t) ? static_cast<int32_t>(std::fmod(t, 3600.0)) : 0;
  return v < 0 ? v + 3600 : v;
}

// Truncation that takes a value within rounding noise of an integer as that
// integer: a transform turned by 30 degrees gives 11.999999 where 12 is meant,
// and a right angle's sine a hair below 1.
double truncNear(double v) {
  const double r = std::round(v);
  return std::fabs(v - r) < 1e-6 ? r : std::trunc(v);
}

double cutPixels(double v) {
  if (!(v >= 0)) return 0;
  return std::trunc(std::min(v, kPixelHeightMax));
}

void deleteRealised(Realised& r) {
  HDC dc = fntMetricsDc();
  if (dc && r.metricsFont == fntSys.metricsFont) SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(r.metricsFont);
  DeleteObject(r.drawFont);
}

// The faces every system has, which documents name most. Our families list
// them under the names of their metric twins, which the platform answers to.
constexpr struct {
  const char* face;
  uint8_t pitchAndFamily;
} kCoreFaces[] = {
    {"Arial", VARIABLE_PITCH | FF_SWISS},
    {"Times New Roman", VARIABLE_PITCH | FF_ROMAN},
    {"Courier New", FIXED_PITCH | FF_MODERN},
};

// The face as the family table has it: the name itself (or a core face),
// else the first family, else the built-in default.
void resolveFace(const char* face, int32_t length, LOGFONTA* lf) {
  const size_t n = face && length > 0 ? strnlen(face, std::min<size_t>(static_cast<size_t>(length), LF_FACESIZE - 1)) : 0;
  if (n > 0) std::memcpy(lf->lfFaceName, face, n);
  lf->lfFaceName[n] = '\0';
  if (const int32_t at = fntSysFind(lf->lfFaceName); at >= 0) {
    const SysFontEntry e = fntSysEntry(at);
    lf->lfCharSet = e.charSet;
    lf->lfPitchAndFamily = e.pitchAndFamily;
    return;
  }
  for (const auto& core : kCoreFaces) {
    if (std::strcmp(core.face, lf->lfFaceName) != 0) continue;
    lf->lfCharSet = ANSI_CHARSET;
    lf->lfPitchAndFamily = core.pitchAndFamily;
    return;
  }
  const SysFontEntry first = fntSysCount() > 0 ? fntSysEntry(0) : SysFontEntry{kFntDefaultFace, ANSI_CHARSET, 0, 0};
  std::strncpy(lf->lfFaceName, first.face.c_str(), LF_FACESIZE - 1);
  lf->lfCharSet = first.charSet;
  lf->lfPitchAndFamily = first.pitchAndFamily;
}

Realised* findRealised(const std::string& face, uint16_t flags) {
  for (Realised& r : realised)
    if (r.face == face && r.flags == flags && r.pixelHeight == fntSys.pixelHeight && r.yAngle == fntSys.yAngle)
      return &r;
  return nullptr;
}

Realised* makeRealised(LOGFONTA lf, uint16_t flags) {
  if (realised.size() >= static_cast<size_t>(kFntRealisedMax)) {
    auto oldest = std::min_element(realised.begin(), realised.end(),
                                   [](const Realised& a, const Realised& b) { return a.used < b.used; });
    deleteRealised(*oldest);
    realised.erase(oldest);
  }
  Realised r{lf.lfFaceName, flags, fntSys.pixelHeight, fntSys.yAngle, {}, {}, {}, 0};
  lf.lfHeight = kFntMetricsHeight;
  lf.lfEscapement = lf.lfOrientation = 0;
  r.metricsFont = CreateFontIndirectA(&lf);
  lf.lfHeight = fntSys.pixelHeight;
  lf.lfEscapement = lf.lfOrientation = fntSys.yAngle;
  r.drawFont = CreateFontIndirectA(&lf);
  HDC dc = fntMetricsDc();
  if (dc) {
    HGDIOBJ old = SelectObject(dc, r.metricsFont);
    GetTextMetricsA(dc, &r.metrics);
    SelectObject(dc, old);
  }
  ++realiseCount;
  realised.push_back(r);
  return &realised.back();
}

// The face's fonts at the pixel height and angle of fntSys, found again or
// made, become the current ones.
void realiseFace(const char* face, int32_t length, int32_t flags) {
  LOGFONTA lf{};
  lf.lfWeight = flags & kFntBold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (flags & kFntItalic) != 0;
  lf.lfUnderline = (flags & kFntUnderline) != 0;
  lf.lfStrikeOut = (flags & kFntStrikeOut) != 0;
  resolveFace(face, length, &lf);
  if (fntSys.pixelHeight < 1) fntSys.pixelHeight = 1;
  const auto f = static_cast<uint16_t>(flags);
  Realised* r = findRealised(lf.lfFaceName, f);
  if (!r) r = makeRealised(lf, f);
  r->used = ++useClock;
  fntSys.metricsFont = r->metricsFont;
  fntSys.drawFont = r->drawFont;
  fntSys.metrics = r->metrics;
  if (HDC dc = fntMetricsDc()) SelectObject(dc, r->metricsFont);
  const int32_t metricsHeight = fntSys.metrics.tmHeight;
  fntSys.ratio = metricsHeight > 0 ? static_cast<double>(fntSys.pixelHeight) / metricsHeight : 0.0;
  fntSys.pixelAscent = static_cast<int32_t>(fntSys.metrics.tmAscent * fntSys.ratio);
  fntSys.pixelDescent = fntSys.pixelHeight - fntSys.pixelAscent;
  if (fntSel.font && fntSel.font->isSystem) {
    fntSel.font->above = static_cast<int16_t>(std::min<int32_t>(fntSys.pixelAscent, INT16_MAX));
    fntSel.font->below = static_cast<int16_t>(std::min<int32_t>(fntSys.pixelDescent, INT16_MAX));
  }
}

}  // namespace

// ---- Selection ----------------------------------------------------------------------

void fntSelectInit() {
  double x = 0, mean = 0;
  gxGetResolution(&x, &yResolution, &mean);
}

double fntTextScale() {
  double scale = 0;
  vwGetZoomScale(&scale);
  if (scale != 0) return scale;
  double y = yResolution;
  if (y == 0) {
    double x = 0, mean = 0;
    gxGetResolution(&x, &y, &mean);
  }
  return y != 0 ? std::fabs(curOut()[0] / y) : 0;
}

int fntSelect(const Style* style) {
  if (!style) return -1;
  StyleFontSpec spec{};
  styleFontSpec(style, &spec);
  int32_t index = spec.font;
  double size = spec.size;
  FontRec* rec = nullptr;
  if (fntGet(index, &rec) != 0) return -1;
  if (!rec->isSystem && substOn) {
    // Taken as a system entry even where a catalogue font bears the name.
    if (fntLoadSystem(kFntSubstFace, static_cast<int32_t>(std::strlen(kFntSubstFace)), &index) != 0 ||
        fntGet(index, &rec) != 0)
      return -1;
    size *= kFntSubstScale;
  }
  fntSel.font = rec;
  fntSel.isSystem = rec->isSystem;
  fntSel.flags = spec.flag;
  fntShapeUnderline = (spec.flag & kFntUnderline) != 0;
  const double* m = curOut();
  const SelectKey key{index, size, spec.width, spec.flag, m[1], m[5], fntTextScale()};
  if (haveKey && key == lastKey) return 0;
  lastKey = key;
  haveKey = true;
  const double unit = rec->digitHeight > 0 ? rec->digitHeight : rec->above > 0 ? rec->above : 1;
  fntSel.vecScale = size / unit;
  fntSel.slant = !rec->isSystem && (spec.flag & kFntItalic) ? 0.5 * fntSel.vecScale : 0.0;
  if (rec->isSystem) fntSysRealise(index, size, spec.width, spec.flag);
  return 0;
}

void fntSubstVector(int32_t on) {
  if ((on != 0) != substOn) haveKey = false;
  substOn = on != 0;
}

void fntSelectForget(const FontRec* rec) {
  if (!rec || fntSel.font != rec) return;
  fntSel.font = nullptr;
  fntSel.isSystem = 0;
  haveKey = false;
}

void fntSelectReset() {
  fntSel = FntSelection{nullptr, 0, 0, 1.0, 0.0, 1.0};
  haveKey = false;
  substOn = false;
  for (Realised& r : realised) deleteRealised(r);
  realised.clear();
  fntSys = FntSysFont{};
  realiseCount = 0;
}

int32_t fntSysRealiseCount() { return realiseCount; }

// ---- Realisation -------------------------------------------------------------------

void fntSysRealise(int32_t index, double size, int32_t, int32_t flags) {
  FontRec* rec = nullptr;
  if (fntGet(index, &rec) != 0) return;
  fntSys.pointSize = size >= 0.01 ? size : 0.01;
  const double* m = curOut();
  const double s = vwGetCurOutScale();
  double height = cutPixels(std::fabs(s * fntSys.pointSize) + 0.5);
  // The length of the transformed height vector, taken whole: cutting its
  // two parts to pixels first made a font turned off the axes a pixel or two
  // lower than the same font upright, and its text as much shorter.
  if (std::fabs(s) > 1e-8) height = cutPixels(truncNear(height * std::hypot(m[1], m[5]) / std::fabs(s)));
  double yTurns = 0, xTurns = 0;
  uATan2(-m[5], m[1], &yTurns);
  uATan2(-m[4], m[0], &xTurns);
  // Sheared axes make the text lower.
  height = cutPixels(truncNear(height * std::fabs(std::sin(std::fabs(yTurns - xTurns) * 2 * std::numbers::pi))));
  fntSys.pixelHeight = std::max<int32_t>(1, static_cast<int32_t>(height));
  fntSys.yAngle = tenths(yTurns, 900);
  fntSys.xAngle = tenths(xTurns, 0);
  realiseFace(rec->name.c_str(), static_cast<int32_t>(rec->name.size()), flags);
}

// A plug-in's face replaces the selection's, which the next selection must
// then realise again even with an unchanged key.
extern "C" int32_t CreateSysFont(HDC, const char* face, int32_t length, int32_t flags) {
  haveKey = false;
  realiseFace(face, length, flags);
  return 0;
}

extern "C" HFONT CurFont() { return fntSys.drawFont; }
