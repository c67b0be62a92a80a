/*
 * Holds one shared set of eight pen widths in inches and what follows from them: the largest
 * width, the device widths in sixteenths of a pixel and a formatted text list. The device widths
 * are brought up to date when a pen is selected, the text list when it is asked for. A second
 * shared table stores each distinct arrowhead style once and hands out its index. penInit or
 * penReset has to run before the widths are used, since they start as zeros.
 */
#include "model/pen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/alloc.h"
#include "base/ini.h"
#include "base/log.h"
#include "base/strutil.h"
#include "fe/newbio.h"
#include "model/ctm.h"
#include "model/gobj.h"
#include "model/strlist.h"
#include "model/units.h"
#include "model/viewseams.h"
#include "platform/win/gdi.h"
#include "platform/win/user.h"

namespace {

constexpr double kDefaultWidths[kPenCount] = {0.002, 0.005, 0.01, 0.016, 0.02, 0.032, 0.04, 0.05};
constexpr int32_t kUnitLength = 1;
// Differs from both states penSelect compares with (0 screen, 1 printing), so the first selection
// after a reset computes the device widths.
constexpr int32_t kNotComputed = -1;
// The widths as eight little-endian doubles: on this machine their own
// layout, so the writer reads them in place.
constexpr char kPenBlock[] = "penwidth";
constexpr int32_t kPenBlockSize = kPenCount * sizeof(double);
static_assert(std::endian::native == std::endian::little, "image blocks are little-endian");

// The null window stands for the whole screen; its device context must be released after the
// query. An answer of zero or less becomes 96.
double screenPixelsPerInch() {
  HDC screen = GetDC(HWND{});
  const int ppi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(HWND{}, screen);
  return ppi > 0 ? ppi : 96;
}
// Until the view layer answers these itself, the view services' own.
bool viewPrinting() { return viewSeams.vwIsPrinting(); }
void noPenWidth(int32_t) {}
double* noDocWidths() { return nullptr; }
double viewZoomOverScale() { return viewSeams.viewScale(4); }
void upright(double normal[3]) {
  normal[0] = normal[1] = 0;
  normal[2] = 1;
}

constexpr PenViewSeams kLeastSeams = {
    .screenRes = screenPixelsPerInch,
    .isPrinting = viewPrinting,
    .zoomOverScale = viewZoomOverScale,
    .workPlaneNormal = upright,
    .gxPenWidth16 = noPenWidth,
    .curDocPenWeights = noDocWidths,
};

struct Pens {
  double widths[kPenCount];
  double maxWidth = 0;
  int16_t device[kPenCount] = {};
  int32_t printing = kNotComputed;
  uint32_t serial = 0;
  bool serialKnown = false;
  bool varWidths = false;
  // Owned here and freed with strFree; null means the text must be built again before use.
  char* list = nullptr;
  uint32_t listCapacity = 0;
  bool listMm = false;
};
Pens pens;

// The list is freed first because the assignment below overwrites its pointer with null and would
// leak the buffer.
void freshPens() {
  strFree(&pens.list);
  pens = Pens{};
  std::copy(std::begin(kDefaultWidths), std::end(kDefaultWidths), pens.widths);
}

void computeMax() { pens.maxWidth = *std::max_element(std::begin(pens.widths), std::end(pens.widths)); }

// Cuts v to the 16-bit range, then drops the fraction. Zero becomes 1, so no device width is ever
// 0; negative values keep their sign, which marks a fixed width.
int16_t clampDevice(double v) {
  const double c = std::clamp(v, double{std::numeric_limits<int16_t>::min()},
                              double{std::numeric_limits<int16_t>::max()});
  const auto r = static_cast<int16_t>(c);
  return r == 0 ? int16_t{1} : r;
}

// At 96 pixels per inch r is 1536, so a width of 0.01 inch gives w = 15.36. Printing rounds that
// to 15, fixed screen widths give -16, and variable widths at zoom 2 give 31, the ceiling of
// 30.72.
void computeDevice(bool printing) {
  const double r = penViewSeams.screenRes() * 16;
  const double z = pens.varWidths && !printing ? penViewSeams.zoomOverScale() : 1.0;
  for (int32_t i = 0; i < kPenCount; ++i) {
    const double w = r * pens.widths[i];
    double v;
    if (printing) v = std::nearbyint(w);
    else if (!pens.varWidths) v = -std::ceil(w);
    else v = std::ceil(w * z);
    // A NaN passes through the clamp, and converting it to an integer is undefined, so it is
    // replaced by 1 beforehand.
    pens.device[i] = clampDevice(std::isnan(v) ? 1 : v);
  }
}

void enumerateWidths(void*, StrListItemFn item, void* sink) {
  for (int32_t i = 0; i < kPenCount; ++i) {
    char text[64];
    const int32_t flags = (pens.listMm ? 24 : 16) | (i == 0 ? 4 : 0);
    unitValueToStr(pens.widths[i], kUnitLength, text, sizeof text, 255, pens.listMm ? "mm" : "inch", flags);
    item(sink, text, static_cast<int32_t>(std::strlen(text)));
  }
}

struct Styles {
  std::vector<LnStyle> entries;
};
Styles styles;

// Comparing bits makes a NaN equal to the same NaN, so such a style is found again instead of
// being added at each request. The price is that 0.0 and -0.0 count as different.
bool sameBits(const LnStyle& a, const LnStyle& b) {
  auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  auto bits64 = [](double d) { return std::bit_cast<uint64_t>(d); };
  if (a.kind != b.kind || a.spare != b.spare) return false;
  if (bits(a.pointSize) != bits(b.pointSize) || bits(a.width) != bits(b.width) || bits(a.height) != bits(b.height))
    return false;
  for (int i = 0; i < 3; ++i)
    if (bits64(a.normal[i]) != bits64(b.normal[i])) return false;
  return true;
}

}  // namespace

PenViewSeams penViewSeams = kLeastSeams;
void penViewSeamsReset() { penViewSeams = kLeastSeams; }

// The device widths are left at zero here; penSelect fills them, as the printing state is back to
// not computed.
void penReset() {
  freshPens();
  computeMax();
}

void penInit() {
  penReset();
  char* value = nullptr;
  aGetIniString("/Defaults/VarWidths", "OFF", &value);
  // A missing value counts as OFF, which keeps the screen widths independent of the zoom.
  pens.varWidths = value && alphacmp(value, "OFF") != 0;
  strFree(&value);
  void* data = nullptr;
  int32_t size = 0;
  // The defaults from penReset stay in force when the image has no such block or one of another
  // size.
  if (feBGetBlock(kPenBlock, &data, &size) == 0) {
    if (size == kPenBlockSize) std::memcpy(pens.widths, data, kPenBlockSize);
    else print("[penInit] the image's pen-width block holds %d bytes, not %d; ignored\n", size, kPenBlockSize);
    uFree(&data);
  }
  // The writer reads the widths when it writes, so the next image keeps
  // whatever widths are current then.
  feBSetBlock(kPenBlock, pens.widths, kPenBlockSize);
  // The block may have replaced the default widths from which penReset took the maximum.
  computeMax();
}

double PenWidth(int32_t number) { return number >= 0 && number < kPenCount ? pens.widths[number] : 0.0; }
double penMaxWidth() { return pens.maxWidth; }
const int16_t* penDeviceWidths() { return pens.device; }

// Fixed widths do not depend on the zoom, so a new transform serial forces a recomputation only
// with variable widths. The shift leaves 0 to 7, within the table: style 0xA3 selects pen 5.
void penSelect(uint8_t style) {
  const int32_t printing = penViewSeams.isPrinting() ? 1 : 0;
  const uint32_t serial = ctmGetSerial();
  if (printing != pens.printing || (pens.varWidths && (!pens.serialKnown || serial != pens.serial))) {
    pens.printing = printing;
    pens.serial = serial;
    pens.serialKnown = true;
    computeDevice(printing != 0);
  }
  penViewSeams.gxPenWidth16(pens.device[style >> 5]);
}

// With the default widths 0.03 gives pen 5 (0.032). A NaN compares false throughout and gives pen
// 0.
int32_t penNearest(double width) {
  int32_t best = 0;
  for (int32_t i = 1; i < kPenCount; ++i)
    if (std::fabs(pens.widths[i] - width) < std::fabs(pens.widths[best] - width)) best = i;
  return best;
}

// The low five bits of the style byte are kept: 0x23 with pen 5 becomes 0xA3.
void penSizeSet(GObj* obj, double width) {
  if (obj) obj->style = static_cast<uint8_t>((obj->style & 0x1F) | penNearest(width) << 5);
}

void penSizeGet(const GObj* obj, double* width) {
  if (obj && width) *width = PenWidth(obj->style >> 5);
}

// The old widths are copied out before the new ones are read, so old and widths must be different
// buffers. Everything derived from the widths is then refreshed or, like the list, dropped.
int32_t penWidthsSwap(int32_t count, const double* widths, double* old) {
  count = std::clamp(count, 0, kPenCount);
  if (old) std::copy_n(pens.widths, count, old);
  if (widths) {
    std::copy_n(widths, count, pens.widths);
    computeMax();
    // A state not computed yet counts as the screen here; the next penSelect still recomputes.
    computeDevice(pens.printing == 1);
    strFree(&pens.list);
    pens.listCapacity = 0;
  }
  return count;
}

void penSizeListBuild(bool millimetres) {
  pens.listMm = millimetres;
  strListMake(&pens.list, &pens.listCapacity, enumerateWidths, nullptr);
}

// An existing list is returned in whatever unit it was last built. The text belongs to this module
// and must not be kept across a rebuild or a change of widths.
const char* penSizeList() {
  if (!pens.list) penSizeListBuild(false);
  return pens.list;
}

const char* penSizeListShown() {
  penSizeListBuild(unitShownMetric());
  return pens.list;
}

// ---- Line styles -----------------------------------------------------------------

int32_t lnstyleFind(uint8_t kind, float pointSize, float width, float height, const double* normal) {
  // Returns the index of an equal style or appends a new one. Real styles start at 1, so 0 tells
  // the caller that the table is full.
  LnStyle wanted{kind, 0, pointSize, width, height, {0, 0, 1}};
  if (normal) std::copy_n(normal, 3, wanted.normal);
  if (styles.entries.empty()) styles.entries.push_back(LnStyle{});  // index 0: no style
  for (size_t i = 1; i < styles.entries.size(); ++i)
    if (sameBits(styles.entries[i], wanted)) return static_cast<int32_t>(i);
  if (styles.entries.size() >= kLnstyleMax) {
    print("[lnstyleFind] No more room in lnstyleTbl.\n");
    return 0;
  }
  if (styles.entries.size() == styles.entries.capacity()) styles.entries.reserve(styles.entries.size() + kLnstyleGrowBy);
  styles.entries.push_back(wanted);
  return static_cast<int32_t>(styles.entries.size() - 1);
}

int32_t lnstyleCount() { return static_cast<int32_t>(styles.entries.size()); }

// The pointer into the table may dangle once a later lnstyleFind makes the vector grow.
const LnStyle* lnstyleGet(int32_t index) {
  static const LnStyle kNone{};
  if (styles.entries.empty()) return &kNone;
  if (index < 0 || index >= lnstyleCount()) index = 0;
  return &styles.entries[static_cast<size_t>(index)];
}

void lnstyleReset() { styles.entries = {}; }

int32_t GetLineStyleData(int32_t index, uint8_t* kind, double* pointSize, double normal[3]) {
  // Unlike lnstyleGet, a bad index is refused and the outputs stay untouched. Index 0 is accepted
  // once the table has entries and gives the zero-filled placeholder.
  if (styles.entries.empty() || index < 0 || index >= lnstyleCount()) return 0;
  const LnStyle& s = styles.entries[static_cast<size_t>(index)];
  if (kind) *kind = s.kind;
  if (pointSize) *pointSize = s.pointSize;
  if (normal) std::copy_n(s.normal, 3, normal);
  return 1;
}
