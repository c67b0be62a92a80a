/*
 * Turns a dimension's record into the marked-up string its text object shows, and converts between
 * typed tolerances or precisions and the fields that hold them. The composer walks the template
 * and expands each "#" by tolerance style, with separate formatters for value and tolerance; the
 * builder hands the result to the text object. Tolerance input ends either as a number or as an
 * override text, and the expansion relies on that split. A precision code carries decimals in its
 * low seven bits, or a power of two when 0x80 is set.
 */
#include "dimension/dimtext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/alloc.h"
#include "model/units.h"
#include "model/vect.h"
#include "text/txapic.h"

namespace {

constexpr int32_t kFieldSize = 64;
constexpr int32_t kErrRange = 267;
constexpr int32_t kErrUndefined = 265;

struct Formatter {
  DimFormatFn fn;
  int32_t code;
  int32_t flags;
  std::string operator()(double x) const {
    char buf[kFieldSize] = {};
    fn(x, buf, kFieldSize, code, flags);
    buf[kFieldSize - 1] = 0;
    return buf;
  }
};

void code(std::string& s, char c) {
  s += kDimCode;
  s += c;
}

// An empty string counts as blank too.
bool blank(const char* text) {
  for (const char* p = text; *p; ++p)
    if (*p != ' ' && *p != '\t') return false;
  return true;
}

bool parses(const char* text, int32_t length, bool angular, double* out) {
  return (angular ? aStringToAngle(text, length, out) : aStringToLength(text, length, out)) == 0;
}

const char* overrideOf(const char* text, bool angular) { return dimIsOverride(text, angular) ? text : nullptr; }

// '+' and the magnitude, or the override as typed.
void deviation(std::string& s, const char* over, double tol, const Formatter& tfmt) {
  if (over) {
    s += over;
    return;
  }
  // The sign is written apart from the magnitude; a tolerance of exactly zero takes the minus.
  s += tol > 0 ? '+' : '-';
  s += tfmt(std::fabs(tol));
}

void expand(std::string& s, const DimRec& d, const Formatter& fmt, const Formatter& tfmt, bool angular) {
  const double v = d.value, up = d.tolUpper, low = d.tolLower;
  switch (d.tolStyle) {
    case kDimTolSymmetric:
      s += fmt(v);
      s += ' ';
      // The override replaces the plus-minus sign as well as the number; only the upper tolerance
      // is read in this style.
      if (const char* over = overrideOf(d.tolUpperText, angular)) s += over;
      else s += static_cast<char>(kDimPlusMinus), s += tfmt(up);
      return;
    case kDimTolDeviation:
      s += fmt(v);
      code(s, kDimStackOpen);
      code(s, kDimSize);
      // The percentage goes in as one raw byte, not as digits; the byte 100 after the second
      // tolerance restores full size for the rest of the template.
      s += static_cast<char>(d.tolTextPercent);
      deviation(s, overrideOf(d.tolUpperText, angular), up, tfmt);
      code(s, kDimStackNext);
      deviation(s, overrideOf(d.tolLowerText, angular), low, tfmt);
      code(s, kDimSize);
      s += static_cast<char>(100);
      code(s, kDimStackClose);
      return;
    case kDimTolLimitsStacked:
      code(s, kDimStackOpen);
      // The lower tolerance is signed and added: value 2 with +0.01 and -0.02 gives 2.01 over
      // 1.98. A tolerance with an override is stored as 0, so its limit equals the value.
      s += fmt(v + up);
      code(s, kDimStackNext);
      s += fmt(v + low);
      code(s, kDimStackClose);
      return;
    case kDimTolLimits:
      s += fmt(v + up);
      s += " - ";
      s += fmt(v + low);
      return;
    case kDimTolDual: {
      char buf[kFieldSize] = {};
      code(s, kDimStackOpen);
      unitValueToStr(v, 1, buf, kFieldSize, d.precision, "inch", -1);
      s += buf;
      code(s, kDimStackNext);
      std::memset(buf, 0, sizeof buf);
      unitValueToStr(v, 1, buf, kFieldSize, d.precision, "mm", -1);
      s += buf;
      code(s, kDimStackClose);
      return;
    }
    // Plain, box and underline styles end here, the only case that marks up fractions.
    default: {
      std::string one = fmt(v);
      dimFractionMarkup(one);
      s += one;
      return;
    }
  }
}

}  // namespace

int32_t dimFormatFlags(const DimRec& d, bool tolerance, int32_t unitFlags) {
  const uint8_t precision = tolerance ? d.tolPrecision : d.precision;
  const uint8_t lead = tolerance ? kDimTolLeadZero : kDimLeadZero;
  const uint8_t trail = tolerance ? kDimTolTrailZero : kDimTrailZero;
  // The three bits the record decides are cleared first; the other unit flags pass through.
  int32_t flags = unitFlags & ~(kUnitFraction | kUnitLeadZero | kUnitTrailZero);
  if (precision & 0x80) flags |= kUnitFraction;
  if (d.zeroFlags & lead) flags |= kUnitLeadZero;
  if (d.zeroFlags & trail) flags |= kUnitTrailZero;
  return flags;
}

void dimFractionMarkup(std::string& s) {
  const size_t slash = s.find('/');
  if (slash == std::string::npos) return;
  size_t end = slash + 1;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
  // Edits run from right to left so that the earlier indexes stay valid: "1 3/4" gets its close
  // code after the 4, then the bar for the slash, then the open code for the space. Without a
  // space the open code goes to the front.
  s.insert(end, std::string{kDimCode, kDimFracClose});
  s.replace(slash, 1, std::string{kDimCode, kDimFracBar});
  const size_t space = s.rfind(' ', slash);
  if (space != std::string::npos) s.replace(space, 1, std::string{kDimCode, kDimFracOpen});
  else s.insert(0, std::string{kDimCode, kDimFracOpen});
}

std::string dimComposeText(const DimRec& d, DimFormatFn fn, bool angular) {
  const int32_t unitFlags = unitGetFlags();
  const Formatter fmt{fn, d.precision, dimFormatFlags(d, false, unitFlags)};
  const Formatter tfmt{fn, d.tolPrecision, dimFormatFlags(d, true, unitFlags)};
  const char* templ = d.templ ? d.templ : "";
  std::string s;
  // The limit is tested before each template character, so one expansion can still carry the
  // string past it.
  for (const char* p = templ; *p && s.size() <= kDimTextLimit; ++p) {
    if (*p == '#') expand(s, d, fmt, tfmt, angular);
    else s += *p;
  }
  // A deviation template without "#" gets its tolerances appended, from the numbers alone; a zero
  // upper shows plus and a zero lower minus.
  if (std::strchr(templ, '#') || d.tolStyle != kDimTolDeviation) return s;
  const double up = d.tolUpper, low = d.tolLower;
  code(s, kDimStackOpen);
  s += up < 0 ? '-' : '+';
  s += tfmt(std::fabs(up));
  code(s, kDimStackNext);
  s += low <= 0 ? '-' : '+';
  s += tfmt(std::fabs(low));
  code(s, kDimStackClose);
  return s;
}

void dimBuildText(DimObj* dim, DimFormatFn fmt) {
  if (!dim || !dim->d.text) return;
  const std::string s = dimComposeText(dim->d, fmt, dimIsAngular(dim));
  textSetAttr(dim->d.text, kTxAttrText, s.data(), static_cast<int32_t>(s.size()), kTxAttrEnd);
}

double dimTextHeight(DimObj* dim, double factor) {
  double h = 0;
  if (dim->d.text) {
    double c[12];
    textCorners(dim->d.text, c, nullptr);
    // Left and right edges of the frame; the longer one counts.
    h = std::max(vectDist(3, c, c + 9), vectDist(3, c + 3, c + 6));
  }
  h *= factor;
  // Added after the scaling, so the factor doesn't affect this margin, and it applies even without
  // a text.
  if (dim->d.tolStyle == kDimTolBox || dim->d.tolStyle == kDimTolUnderline) h += dim->d.textSize / 2;
  return h;
}

// Blank text is an override, which lets a user show no tolerance; text that parses as a number is
// not.
bool dimIsOverride(const char* text, bool angular) {
  if (!text) return false;
  if (blank(text)) return true;
  double v;
  return !parses(text, static_cast<int32_t>(std::strlen(text)), angular, &v);
}

void dimSetTolerance(DimRec& d, bool upper, const char* text, int32_t length, bool angular) {
  char*& over = upper ? d.tolUpperText : d.tolLowerText;
  float& tol = upper ? d.tolUpper : d.tolLower;
  // The text is stored first because the checks below need a terminated string. If it parses, the
  // copy is freed and the number kept; otherwise the text stays and the number becomes 0.
  strMake(text, length, &over);
  double v = 0;
  if (!blank(over) && parses(over, static_cast<int32_t>(std::strlen(over)), angular, &v)) {
    strFree(&over);
    tol = static_cast<float>(v);
    return;
  }
  tol = 0;
}

int32_t dimPrecisionFromStep(double step, uint8_t* code) {
  double a = std::fabs(step);
  // Written as a negated comparison so that NaN is refused too; the code is left untouched on
  // failure.
  if (!(a >= kUnitMinPrecision)) return kErrRange;
  const double l10 = std::log10(a), l2 = std::log2(a);
  const double d10 = std::fabs(l10 - std::round(l10)), d2 = std::fabs(l2 - std::round(l2));
  int n = 0;
  // The base whose logarithm lies nearer a whole number wins, ties going to decimals. For 0.25 the
  // distances are about 0.40 and 0, so it doubles twice to 1 and yields 0x82.
  if (d10 <= d2) {
    // Stopping at 0.5 rather than 1 keeps a product just under 1 from costing an extra decimal;
    // the cap of 127 keeps n clear of the 0x80 bit.
    for (; a < 0.5 && n < 127; ++n) a *= 10;
    *code = static_cast<uint8_t>(n);
  } else {
    for (; a < 1 && n < 127; ++n) a *= 2;
    *code = static_cast<uint8_t>(0x80 | n);
  }
  return 0;
}

int32_t dimPrecisionFromText(const char* text, int32_t length, uint8_t* code) {
  double v;
  if (!text || aCS2V(text, length, 0, &v) != 0) return kErrUndefined;
  return dimPrecisionFromStep(v, code);
}

// The way back from a code: 3 gives 0.001, 0x83 gives 0.125.
double dimPrecisionStep(uint8_t code) {
  const int n = code & 0x7f;
  return code & 0x80 ? std::ldexp(1.0, -n) : std::pow(0.1, n);
}

std::string dimPrecisionText(uint8_t code) {
  char buf[kFieldSize] = {};
  // The step is formatted at its own precision, with the fraction flag for binary codes.
  unitValueToStr(dimPrecisionStep(code), 0, buf, kFieldSize, code, nullptr, code & 0x80 ? kUnitFraction : 0);
  buf[kFieldSize - 1] = 0;
  return buf;
}
