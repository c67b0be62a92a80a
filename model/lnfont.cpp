/*
 * Cuts world-coordinate lines into drawn and skipped pieces by a repeating dash pattern, and keeps
 * the numbered table of named patterns. linefontSelect hands a font's record to lnfontSet, which
 * puts the shared static engine at the pattern's start; lnfontMoveTo and lnfontLineTo then advance
 * that state and send device points through lnfontViewSeams. Scaled lengths are cached in the
 * record and refreshed when its stamp no longer matches the engine's spacing. The table is filled
 * from the image's block and can be packed back into the same layout.
 */
#include "model/lnfont.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/translate.h"
#include "base/util.h"
#include "fe/newbio.h"
#include "model/ctm.h"
#include "model/lnfontop.h"
#include "model/tbl.h"
#include "model/vect.h"

namespace {

double unitSheetScale() { return 1.0; }
double noAdjust() { return 1.0; }
void noPen(int32_t, int32_t) {}
void noStyle(int32_t) {}
int64_t noLimit() { return std::numeric_limits<int32_t>::max(); }

constexpr LnfontViewSeams kLeastSeams = {
    .sheetScale = unitSheetScale,
    .viewAdjust = noAdjust,
    .gxMoveTo = noPen,
    .gxLineTo = noPen,
    .gxLineStyle = noStyle,
    .deviceLimit = noLimit,
};

// head stays first, because lnfontop.cpp casts the same table entries to TblEntryHead. The entry
// owns dash; null means no pattern, which the engine draws solid.
struct LineFontEntry {
  TblEntryHead head;
  LnfontDash* dash;
};

struct Engine {
  LnfontDash* cur = nullptr;
  // Dashes left in the current repeat, the one in progress included: it runs from count down to 1,
  // and the dash index is count - n. As count is even, an even n means a drawn dash: with count 4,
  // n = 4 is dash 0 and n = 3 is the gap after it.
  int32_t n = 0;
  float phase = 0;
  float spacing = 1;
  double point[3] = {0, 0, 0};
};
Engine engine;
NamedTbl* fonts = nullptr;

constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const double* curOut() {
  const double* out = ctmCurOut();
  return out ? out : kIdentity;
}

void devicePoint(const double p[3], int32_t pixel[2]) { vectXformToInt(0x302, p, curOut(), pixel); }

void pen(const double p[3], bool down) {
  int32_t pixel[2];
  devicePoint(p, pixel);
  (down ? lnfontViewSeams.gxLineTo : lnfontViewSeams.gxMoveTo)(pixel[0], pixel[1]);
}

float sheetScale() { return static_cast<float>(lnfontViewSeams.sheetScale()); }

// Compares bits, not values, so that kLnfontNeverScaled works as a mark: read as a float it is a
// NaN, which equals no ordinary spacing.
bool stale(const LnfontDash* dash, float spacing) { return dash->stamp != std::bit_cast<uint32_t>(spacing); }

// The distances along a line, from its start a in direction u, between which
// its device image lies inside +-limit in x and y; empty when lo > hi.
void visibleSpan(const double a[3], const double u[3], double length, double* lo, double* hi) {
  const double* out = curOut();
  double da[3], du[3];
  vectXform3(a, out, da);
  vectXform0(u, out, du);
  const double k = static_cast<double>(lnfontViewSeams.deviceLimit());
  *lo = 0;
  *hi = length;
  // Each device coordinate is da + t * du, so each axis gives an interval of t, and the result is
  // their overlap with 0 to length. With limit 100, da = -300 and du = 2, the line is inside from
  // t = 100 to t = 200.
  for (int axis = 0; axis < 2; ++axis) {
    // This coordinate stays constant along the line, so it is inside or outside throughout;
    // outside, an infinite lo makes the span empty.
    if (du[axis] == 0) {
      if (std::fabs(da[axis]) > k) *lo = std::numeric_limits<double>::infinity();
      continue;
    }
    double t0 = (-k - da[axis]) / du[axis], t1 = (k - da[axis]) / du[axis];
    if (t0 > t1) std::swap(t0, t1);
    *lo = std::max(*lo, t0);
    *hi = std::min(*hi, t1);
  }
}

}  // namespace

LnfontViewSeams lnfontViewSeams = kLeastSeams;
void lnfontViewSeamsReset() { lnfontViewSeams = kLeastSeams; }

// ---- Dash records --------------------------------------------------------------

LnfontDash* lnfontAlloc(int32_t count) {
  if (count < 0 || count > (1 << 24)) return nullptr;
  // Rounding up keeps dashes and gaps paired, which the parity test on n relies on. A count of 3
  // becomes 4 with a zero-length last gap, in 40 + 2 * 4 * 4 = 72 bytes.
  count += count & 1;
  const size_t bytes = sizeof(LnfontDash) + 2 * sizeof(float) * static_cast<size_t>(count);
  auto* dash = static_cast<LnfontDash*>(std::calloc(1, bytes));
  if (!dash) return nullptr;
  dash->count = count;
  dash->dashes = reinterpret_cast<float*>(dash + 1);
  dash->scaled = dash->dashes + count;
  dash->total = 1.0f;
  dash->stamp = kLnfontNeverScaled;
  return dash;
}

void lnfontFree(LnfontDash* dash) {
  // The engine lets go of the record first, or the next line would read freed memory; lines are
  // then solid until another record is set.
  if (engine.cur == dash) engine.cur = nullptr;
  std::free(dash);
}

LnfontDash* lnfontSum(LnfontDash* dash) {
  if (!dash) return nullptr;
  float total = 0;
  // Leaves the stamp alone, so sum before the first rescale, which derives scaledTotal from total.
  for (int32_t i = dash->count - 1; i >= 0; --i) total += dash->dashes[i];
  dash->total = total;
  return dash;
}

// ---- Engine state --------------------------------------------------------------

void lnfontSet(LnfontDash* dash) {
  engine.cur = dash;
  engine.n = dash ? dash->count : 0;
  engine.phase = 0;
  // Overwrites any earlier spacing, so lnfontSetSpacing and lnfontSetScale belong after lnfontSet.
  engine.spacing = 1.0f / sheetScale();
  if (dash && (dash->count & 1)) panic("lnfontSet: ndash must be even");
}

void lnfontSetSpacing(float x) { engine.spacing = x; }

// old receives the previous value in the same terms as x, so passing it back restores the spacing.
// At sheet scale 2, x = 3 stores 1.5, and the next call reports 1.5 * 2 = 3.
void lnfontSetScale(float x, float* old) {
  const float scale = sheetScale();
  if (old) *old = engine.spacing * scale;
  engine.spacing = x / scale;
}

void GetCurPhase(float* phase) { *phase = engine.phase; }
void GetCurDush(int32_t* n) { *n = engine.n; }
void SetCurDush(int32_t n) { engine.n = n; }

void lnfontRescale(LnfontDash* dash) {
  if (!dash || !stale(dash, engine.spacing)) return;
  // lnfontRescaleCur works on the current record, so this one takes its place for the call; n and
  // phase stay as they are.
  LnfontDash* keep = engine.cur;
  engine.cur = dash;
  lnfontRescaleCur();
  engine.cur = keep;
}

void lnfontRescaleCur() {
  LnfontDash* dash = engine.cur;
  if (!dash) return;
  for (int32_t i = 0; i < dash->count; ++i) dash->scaled[i] = engine.spacing * dash->dashes[i];
  dash->scaledTotal = engine.spacing * dash->total;
  dash->stamp = std::bit_cast<uint32_t>(engine.spacing);
}

// Reduces x to one repeat, then takes off dash after dash until the rest fits. With scaled dashes
// 3 and 1, x = -0.5 becomes 3.5, passes dash 0 and leaves n = 1 with phase 0.5, half way through
// the gap.
void lnfontSetPhase(float x) {
  LnfontDash* dash = engine.cur;
  if (!dash || dash->count <= 0) return;
  lnfontRescale(dash);
  float r = std::fmod(x, dash->scaledTotal);
  if (r < 0) r += dash->scaledTotal;
  int32_t n = dash->count;
  // A pattern of no positive length has no dash to stop in.
  for (int32_t steps = 0; r > dash->scaled[dash->count - n] && steps < dash->count; ++steps) {
    r -= dash->scaled[dash->count - n];
    n = n == 1 ? dash->count : n - 1;
  }
  engine.n = n;
  engine.phase = r;
}

// The low four bits of packed are sixteenths of a dash and the bits above them its index: 24 is
// dash 1 at 8/16, its middle.
void lnfontSetPhaseIndex(int32_t packed) {
  LnfontDash* dash = engine.cur;
  // Without dashes there is no index to take the remainder of.
  if (!dash || dash->count <= 0) return;
  lnfontRescale(dash);
  const int32_t i = static_cast<int32_t>(static_cast<uint32_t>(packed) / 16 % static_cast<uint32_t>(dash->count));
  engine.n = dash->count - i;
  engine.phase = static_cast<float>(packed & 15) * dash->scaled[i] / 16;
}

LnfontDash* lnfontCurrent() { return engine.cur; }
const double* lnfontCurPoint() { return engine.point; }

void lnfontReset() { engine = Engine{}; }

// ---- Drawing -------------------------------------------------------------------

void lnfontMoveTo(const double p[3]) {
  // The pattern position is left alone, so dashes carry on across a move; lnfontSetPhase or
  // lnfontSet repositions them.
  vectCopy3(p, engine.point);
  pen(p, false);
}

// Finishes the dash in progress, then takes whole dashes, then a last part whose length becomes
// the new phase. With scaled dashes 3 and 1, a fully visible line of 10 from the pattern's start
// draws 3, skips 1, draws 3, skips 1 and draws 2. It ends at n = 2 with phase 2, so the next line
// first draws the remaining 1.
void lnfontLineTo(const double p[3]) {
  LnfontDash* dash = engine.cur;
  if (!dash || dash->count <= 0) {
    vectCopy3(p, engine.point);
    pen(p, true);
    return;
  }
  if (stale(dash, engine.spacing)) lnfontRescaleCur();
  double d[3];
  vectSub3(p, engine.point, d);
  double length = vectMag3(d), inverse;
  // Without a usable length there is no direction; the point, the pen and the pattern stay as they
  // were.
  if (safediv(1.0, length, &inverse) != 0) return;

  // The view adjustment works on this line's own values, so the record's
  // scaled lengths never drift.
  const double adjust = lnfontViewSeams.viewAdjust();
  const bool adjusted = adjust != 1.0 && adjust != 0.0 && std::isfinite(adjust);
  const int32_t count = dash->count;
  auto dashAt = [&](int32_t n) {
    const float s = dash->scaled[count - n];
    return adjusted ? static_cast<float>(s / adjust) : s;
  };
  const float total = adjusted ? static_cast<float>(dash->scaledTotal / adjust) : dash->scaledTotal;

  double u[3];
  vectScale3(inverse, d, u);
  int32_t n = engine.n;
  if (n < 1 || n > count) n = count;
  float phase = engine.phase;
  double* cur = engine.point;

  if (phase + length < dashAt(n)) {
    vectCopy3(p, cur);
    pen(cur, n % 2 == 0);
    engine.phase = static_cast<float>(phase + length);
    engine.n = n;
    return;
  }

  // Too fine to show, or no positive length to step by: a solid line.
  double v[3], dv[3];
  // One repeat is carried to device space for the test: under 2 units in both x and y is too fine.
  // n and phase do not change on this path.
  vectScale3(total, u, v);
  vectXform0(v, curOut(), dv);
  if (!(total > 0) || (std::fabs(dv[0]) < 2 && std::fabs(dv[1]) < 2)) {
    vectCopy3(p, cur);
    pen(cur, true);
    return;
  }

  // Whole repeats wholly outside the device limit are stepped over with a
  // move, so a long line costs work by its visible pieces.
  const double start[3] = {cur[0], cur[1], cur[2]};
  double visibleLo, visibleHi;
  visibleSpan(start, u, length, &visibleLo, &visibleHi);
  double travelled = 0;
  auto advance = [&](double by) {
    for (int i = 0; i < 3; ++i) cur[i] += by * u[i];
    length -= by;
    travelled += by;
  };
  // Whole repeats leave n unchanged, so they can be jumped. One is held back to stop short of the
  // visible edge: with total 10, travelled 5 and visibleLo 100, room is 95 and floor(9.5) - 1 = 8
  // repeats lead on to 85.
  auto skipRepeats = [&] {
    double room = travelled < visibleLo ? std::min(visibleLo - travelled, length) : travelled > visibleHi ? length : 0;
    const double repeats = std::floor(room / total) - 1;
    if (!(repeats >= 1)) return;
    double by = repeats * total;
    for (int i = 0; i < 3; ++i) cur[i] = start[i] + (travelled + by) * u[i];
    length -= by;
    travelled += by;
    // The pen has to follow the jump, or the next drawn dash would start from the old place.
    pen(cur, false);
  };

  advance(dashAt(n) - phase);
  for (;;) {
    pen(cur, n % 2 == 0);
    n = n == 1 ? count : n - 1;
    skipRepeats();
    if (length <= dashAt(n)) break;
    advance(dashAt(n));
  }
  engine.phase = static_cast<float>(length);
  advance(length);
  pen(cur, n % 2 == 0);
  engine.n = n;
}

// ---- The line-font table ------------------------------------------------------

namespace {

LineFontEntry* fontEntry(int32_t number) { return static_cast<LineFontEntry*>(tblEntry(fonts, number)); }

const char* translated(const char* text) {
  const char* out = text;
  translate(0, text, &out);
  return out;
}

}  // namespace

void linefontTableInit() {
  linefontClose();
  fonts = tblNew(kLnfontMax, sizeof(LineFontEntry));
  // These names take numbers 0 to 3, the device styles, so they go in before the image's fonts,
  // which are numbered from 4.
  for (const char* name : {translated("Solid"), translated("Dotted"), ".reserve1", ".reserve2"})
    tblAdd(fonts, name, static_cast<int32_t>(std::strlen(name)));
  void* data = nullptr;
  int32_t size = 0;
  if (feBGetBlock(kLinefontBlock, &data, &size) == 0) {
    if (!linefontReadBlock({static_cast<const uint8_t*>(data), static_cast<size_t>(size)}))
      print("[linefont] the image's line-font block does not fit its size; ignored\n");
    uFree(&data);
  }
  linefontWriteBlock();
}

void linefontInit() {
  linefontTableInit();
  linefontOpsInit();
}

void linefontClose() {
  if (!fonts) return;
  for (int32_t i = 0; i < fonts->count; ++i) {
    LineFontEntry* entry = fontEntry(i);
    lnfontFree(entry->dash);
    entry->dash = nullptr;
  }
  tblFree(&fonts);
}

NamedTbl* linefontTable() { return fonts; }

void linefontSelect(int32_t number) {
  LineFontEntry* entry = fontEntry(number);
  if (!entry) return;
  // A font without a record gives null here and so solid lines; the device style is set for dashed
  // fonts too.
  lnfontSet(entry->dash);
  lnfontViewSeams.gxLineStyle(number);
}

// The record stays the table's: linefontDefine frees it when the font gets new dashes, so do not
// keep the pointer across a definition.
LnfontDash* linefontGet(int32_t number, LnfontDash** out) {
  LineFontEntry* entry = fontEntry(number);
  LnfontDash* dash = entry ? entry->dash : nullptr;
  if (out) *out = dash;
  return dash;
}

int linefontNumToName(int32_t number, const char** text, int32_t* length) {
  return tblNum2Name(fonts, number, text, length);
}

int32_t linefontNameToNum(const char* name, int32_t length) {
  int32_t number = 0;
  const int result = tblName2Num(fonts, name, length, 0, &number);
  return result < 0 ? result : number;
}

int linefontDefine(int32_t number, const char* name, int32_t length, int32_t count, const double* values) {
  if (!fonts) return errNoTable;
  count = std::max(count, 0);
  // From 4 up, number picks an existing font, which is renamed. Below 4 its value is ignored: the
  // font is found by name or created, and number receives its place.
  if (number >= kLnfontFirstDashed) {
    const char* old = nullptr;
    int32_t oldLength = 0;
    int result = tblNum2Name(fonts, number, &old, &oldLength);
    if (result < 0) return result;
    const std::string oldName(old, static_cast<size_t>(oldLength));
    result = tblReName(fonts, oldName.c_str(), oldLength, name, length);
    if (result < 0) return result;
  } else {
    const int result = tblName2Num(fonts, name, length, 1, &number);
    if (result < 0) return result;
  }
  if (count == 0) return 0;
  LnfontDash* dash = lnfontAlloc(count);
  if (!dash) return errNoMem;
  // A negative length would make the cut loop run backwards for ever.
  for (int32_t i = 0; i < count; ++i) dash->dashes[i] = static_cast<float>(std::fabs(values[i]));
  lnfontSum(dash);
  LineFontEntry* entry = fontEntry(number);
  // The old record goes only once the new one is complete, so a failed allocation leaves the old
  // pattern in place. If it was current, the engine falls back to solid.
  lnfontFree(entry->dash);
  entry->dash = dash;
  return 0;
}

// Finds the factor that lets a line begin at pattern position start and finish at end after m
// whole repeats. With dashes 3 and 1, start 0, end 8 (the middle of dash 0, at 1.5), extent 10 and
// m = 2, it is 10 / (2 * 4 + 1.5), about 1.05.
void linefontFitScale(int32_t font, double length, uint8_t start, uint8_t end, float* factor) {
  *factor = 1.0f;
  const LnfontDash* dash = font >= kLnfontFirstDashed ? linefontGet(font, nullptr) : nullptr;
  if (!dash || dash->count < 2) return;
  const double total = dash->total;
  const double extent = sheetScale() * length;
  if (total / 2 > extent) return;
  auto position = [&](uint8_t packed) {
    int32_t index = packed >> 4;
    if (index >= dash->count) index %= dash->count;
    double before = 0;
    for (int32_t i = 0; i < index; ++i) before += dash->dashes[i];
    return before + (packed & 15) * static_cast<double>(dash->dashes[index]) / 16;
  };
  const double span = position(end) - position(start);
  double m = static_cast<double>(uRound16(0, (extent - span) / total));
  m = std::clamp(m, 1.0, 99.0);
  *factor = static_cast<float>(extent / (m * total + span));
}

// ---- The image block ------------------------------------------------------------

namespace {

constexpr size_t kBlockHead = 16;
constexpr size_t kBlockPair = 8;
// Fonts a block can hold: every number above the device styles.
constexpr int64_t kBlockMaxFonts = kLnfontMax - kLnfontFirstDashed;

// Outlives linefontWriteBlock, so the bytes handed to feBSetBlock stay in place until the next
// write.
std::vector<uint8_t> blockOut;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void put32At(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}
uint32_t get32(std::span<const uint8_t> b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | b[at + static_cast<size_t>(k)];
  return v;
}
int32_t getInt(std::span<const uint8_t> b, size_t at) { return static_cast<int32_t>(get32(b, at)); }
double getDouble(std::span<const uint8_t> b, size_t at) {
  const uint64_t bits = uint64_t{get32(b, at + 4)} << 32 | get32(b, at);
  return std::bit_cast<double>(bits);
}

}  // namespace

std::vector<uint8_t> linefontBlock() {
  std::vector<uint8_t> out;
  int32_t k = 0;
  while (fonts && fontEntry(kLnfontFirstDashed + k)) ++k;
  // The header is left blank until the offsets are known. One font "ab" with two dashes puts the
  // dashes at 16 + 8 = 24 and the names at 24 + 16 = 40, and the closing mark makes the total 43.
  out.resize(kBlockHead);
  std::vector<uint8_t> names;
  for (int32_t i = 0; i < k; ++i) {
    const LineFontEntry* e = fontEntry(kLnfontFirstDashed + i);
    const char* name = e->head.name ? e->head.name : "";
    const size_t length = std::strlen(name);
    names.insert(names.end(), name, name + length);
    put32(out, static_cast<uint32_t>(length));
    put32(out, static_cast<uint32_t>(e->dash ? e->dash->count : 0));
  }
  for (int32_t i = 0; i < k; ++i) {
    const LnfontDash* dash = fontEntry(kLnfontFirstDashed + i)->dash;
    for (int32_t j = 0; dash && j < dash->count; ++j) {
      const uint64_t bits = std::bit_cast<uint64_t>(static_cast<double>(dash->dashes[j]));
      put32(out, static_cast<uint32_t>(bits));
      put32(out, static_cast<uint32_t>(bits >> 32));
    }
  }
  const size_t nameOffset = out.size();
  out.insert(out.end(), names.begin(), names.end());
  out.push_back('*');
  put32At(out, 0, static_cast<uint32_t>(k));
  put32At(out, 4, static_cast<uint32_t>(nameOffset));
  put32At(out, 8, static_cast<uint32_t>(kBlockHead + kBlockPair * static_cast<size_t>(k)));
  put32At(out, 12, static_cast<uint32_t>(out.size()));
  return out;
}

bool linefontReadBlock(std::span<const uint8_t> block) {
  if (!fonts || block.size() < kBlockHead) return false;
  const int64_t k = getInt(block, 0);
  const int64_t nameOffset = getInt(block, 4), dashOffset = getInt(block, 8), total = getInt(block, 12);
  const auto size = static_cast<int64_t>(block.size());
  if (k < 0 || k > kBlockMaxFonts || total != size) return false;
  if (dashOffset != static_cast<int64_t>(kBlockHead + kBlockPair * static_cast<size_t>(k)) || dashOffset > size)
    return false;
  int64_t dashes = 0, nameBytes = 0;
  // The whole layout is checked before the first definition. Holding each length and count to the
  // block's size also keeps the 64-bit sums from overflowing.
  for (int64_t i = 0; i < k; ++i) {
    const int64_t length = getInt(block, kBlockHead + kBlockPair * static_cast<size_t>(i));
    const int64_t count = getInt(block, kBlockHead + kBlockPair * static_cast<size_t>(i) + 4);
    if (length < 0 || length > size || count < 0 || count > size) return false;
    nameBytes += length;
    dashes += count;
  }
  if (nameOffset != dashOffset + 8 * dashes || nameOffset + nameBytes + 1 != size) return false;
  if (block[static_cast<size_t>(size - 1)] != '*') return false;

  size_t dashAt = static_cast<size_t>(dashOffset), nameAt = static_cast<size_t>(nameOffset);
  std::vector<double> values;
  for (int64_t i = 0; i < k; ++i) {
    const auto length = static_cast<size_t>(getInt(block, kBlockHead + kBlockPair * static_cast<size_t>(i)));
    const auto count = static_cast<size_t>(getInt(block, kBlockHead + kBlockPair * static_cast<size_t>(i) + 4));
    values.resize(count);
    for (size_t j = 0; j < count; ++j, dashAt += 8) values[j] = getDouble(block, dashAt);
    const std::string name(reinterpret_cast<const char*>(block.data() + nameAt), length);
    nameAt += length;
    // Number 0 makes linefontDefine go by name, so an existing font gets the stored dashes. One
    // failure is printed and the rest still load.
    const int result = linefontDefine(0, name.c_str(), static_cast<int32_t>(length), static_cast<int32_t>(count),
                                      values.data());
    if (result < 0) print("[linefont] stored font \"%s\" not defined (%d)\n", name.c_str(), result);
  }
  return true;
}

void linefontWriteBlock() {
  blockOut = linefontBlock();
  feBSetBlock(kLinefontBlock, blockOut.data(), static_cast<int32_t>(blockOut.size()));
}
