// Model values are stored in the document's internal unit (the inch, or the
// millimetre when the module flag says so); a display unit is only a way of
// writing them. The current settings are those of the current document,
// else the module's default record. A listed unit's size "in the internal
// system" is its inch size or its millimetre size by that flag, and the
// factor F of a dimension-d value is the last listed unit's size to the d.
#include "model/units.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "base/strutil.h"
#include "base/translate.h"
#include "base/util.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/newbio.h"
#include "fe/op.h"
#include "fe/string.h"
#include "model/achkl.h"
#include "model/vect.h"

namespace {

constexpr int32_t kTextBuffer = 256;
constexpr int32_t kPrefUnitsMax = 256;
constexpr char kBlockName[] = "units";
// A 4-byte name offset and two 8-byte doubles, packed without padding: 4 + 8 + 8 = 20.
constexpr int32_t kBlockRecord = 20;
constexpr int32_t kWordMax = 31;

// Names are separated by blanks and the last one is the abbreviation, as in "inch inches" followed
// by the inch mark. Both sizes are kept, so changing the internal unit only changes which one
// sizeOf picks.
struct Unit {
  std::string names;
  double inches;
  double millimetres;
};

// A unit is known elsewhere by its index here. Units are replaced in place or appended, never
// removed one by one, so the indices stored in Units records stay good until unitClose.
std::vector<Unit> table;
// The settings in force when no document's are. The count 255 keeps unitDocRelease from deleting
// it; unit 0 is the first one defined.
Units defaultRec = {.cls = 0, .ref = 255, .pad = 0, .flags = 0, .digits = 3, .precision = 0.001,
                    .units = {0, -1, -1, -1}};
Units* cur = nullptr;
int32_t metric = 0;
// Angles are held in turns, and angleFactor is the number of display units in one turn. The offset
// is only stored and handed back by the built-ins.
double angleOffset = 0, angleFactor = 360, anglePrecision = 0.1;
// Half below the smallest count of a larger unit that formatValue writes: with 0.5, counts from 1
// up are shown.
float threshold = 0.5f;
uint16_t unitsClass = 0;
AChklEntry* unitsChkl = nullptr;     // the class's keys
AChklEntry* unitsArgChkl = nullptr;  // and "value" and "string" for the built-ins
std::vector<uint8_t> blockOut;
std::vector<Units*> docRecords;  // made by unitDocNew, not yet freed

enum UnitsKey : int16_t {
  kKeyPrecision = 1, kKeyFormat = 2, kKeyFraction = 3, kKeyAbrv = 4, kKeyLead0 = 5, kKeyTrail0 = 6,
  kKeyValue = 7, kKeyDimension = 8, kKeyPrecflag = 9, kKeyInternal = 10, kKeyString = 11,
};
constexpr AChklDef kUnitsChklDef[] = {
    {kKeyPrecision, "precision", "R"}, {kKeyPrecflag, "precflag", "I"}, {kKeyFormat, "format", "C"},
    {kKeyFraction, "fraction", "B"},   {kKeyAbrv, "abrv", "B"},         {kKeyLead0, "lead0", "B"},
    {kKeyTrail0, "trail0", "B"},       {kKeyInternal, "internal", "I"}, {kKeyDimension, "dimension", "I"},
    {0, nullptr, nullptr}};
constexpr AChklDef kUnitsValueDef[] = {{kKeyValue, "value", "R"}, {kKeyString, "string", "S"}, {0, nullptr, nullptr}};

Units* current() { return cur ? cur : &defaultRec; }

double pow10Int(int32_t n) {
  double p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

int32_t lastListed(const int32_t* units) {
  int32_t last = -1;
  for (int k = 0; k <= kUnitMaxListed && units[k] >= 0; ++k) last = units[k];
  return last;
}
// An unknown index counts as size 1, which makes an empty unit list mean plain internal units.
double sizeOf(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(table.size())) return 1;
  return metric ? table[index].millimetres : table[index].inches;
}
double factorOf(const int32_t* units) { return sizeOf(lastListed(units)); }

const char* abbrevOf(const std::string& names) {
  const size_t at = names.rfind(' ');
  return names.c_str() + (at == std::string::npos ? 0 : at + 1);
}
// "" for no unit (an empty list, or an index the table no longer holds).
const char* abbrevAt(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(table.size()) ? abbrevOf(table[index].names) : "";
}

// The separator formatValue puts between the parts of a length counts as blank, so written text
// can be read back.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) || static_cast<uint8_t>(c) == kUnitSeparator; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
void skipBlanks(const char*& p, const char* end) {
  while (p < end && isBlank(*p)) ++p;
}

// The unit one of whose names is the word (case-insensitive, digit runs by
// value), then one whose names but the last translate to it; -1 for none.
int32_t lookupWord(const char* word, int32_t length) {
  // The stored names are tried for all units first, so a unit's own name wins over another unit's
  // translation even when that unit comes earlier in the table.
  const std::string_view w(word, static_cast<size_t>(length));
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string& names = table[i].names;
    for (size_t start = 0; start <= names.size();) {
      size_t stop = names.find(' ', start);
      if (stop == std::string::npos) stop = names.size();
      if (stop > start && alphaEq(w, std::string_view(names).substr(start, stop - start))) return static_cast<int32_t>(i);
      start = stop + 1;
    }
  }
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string& names = table[i].names;
    const size_t last = names.rfind(' ');
    if (last == std::string::npos) continue;
    for (size_t start = 0; start < last;) {
      size_t stop = names.find(' ', start);
      std::string name = names.substr(start, stop - start);
      const char* translated;
      if (!name.empty() && translate(0, name.c_str(), &translated) == 0 && alphaEq(w, translated))
        return static_cast<int32_t>(i);
      start = stop + 1;
    }
  }
  return -1;
}

// ---- Writing --------------------------------------------------------------

// A bounded text: what does not fit is dropped, the text stays terminated.
struct Out {
  char* buffer;
  int32_t size;
  int32_t n = 0;
  Out(char* b, int32_t s) : buffer(b), size(s) {
    if (size > 0) buffer[0] = '\0';
  }
  void put(char c) {
    if (n + 1 >= size) return;
    buffer[n++] = c;
    buffer[n] = '\0';
  }
  void puts(const char* s) {
    while (*s) put(*s++);
  }
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char piece[64];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(piece, sizeof piece, format, ap);
    va_end(ap);
    puts(piece);
  }
};

// Cuts the value off after the last digit rather than rounding; formatValue and unitAngleToStr add
// half a step beforehand. With two digits and neither zero flag, 0.5 comes out as ".5" and 2 as
// "2"; trail0 makes the first ".50".
void writeDecimal(Out& out, double value, int32_t digits, bool lead0, bool trail0) {
  digits = digits < 0 ? 0 : digits > 9 ? 9 : digits;
  if (digits == 0) trail0 = false;
  if (value < 0) {
    out.put('-');
    value = -value;
  }
  if (!(value <= 1e9)) {  // a NaN too: no integer conversion of it
    out.printf("%.4g", value);
    return;
  }
  const double whole = std::trunc(value);
  const int64_t w = static_cast<int64_t>(whole);
  const int64_t scale = static_cast<int64_t>(pow10Int(digits));
  const int64_t n = static_cast<int64_t>(std::floor((value - whole) * static_cast<double>(scale)));
  // A zero whole part is left out unless lead0 asks for it or nothing else would be written.
  if (w != 0 || lead0 || digits == 0 || (n == 0 && !trail0)) out.printf("%ld", static_cast<long>(w));
  if (n == 0 && !trail0) return;
  char decimals[10];
  int64_t rest = n;
  for (int32_t k = digits - 1; k >= 0; --k, rest /= 10) decimals[k] = static_cast<char>('0' + rest % 10);
  int32_t keep = digits;
  if (!trail0)
    while (keep > 0 && decimals[keep - 1] == '0') --keep;
  if (keep == 0) return;
  out.put(exprDecimalChar());
  for (int32_t k = 0; k < keep; ++k) out.put(decimals[k]);
}

int64_t gcd(int64_t a, int64_t b) {
  while (b) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// The step and digits of a precision code's low byte, and the flags it
// implies when the caller gives none.
void codeSettings(int32_t code, bool ownFlags, uint16_t* flags, double* step, int32_t* digits) {
  // Codes 0 to 16 mean that many decimals, 128 to 137 a binary fraction: 2 gives a step of 0.01,
  // 131 gives 1/8. Other values, such as 255 or the low byte of -1, take the current record's
  // precision and leave the flags alone.
  const int32_t c = code & 0xFF;
  const Units* u = current();
  if (c <= 16) {
    *step = 1 / pow10Int(c);
    *digits = c;
    if (!ownFlags) *flags = static_cast<uint16_t>((*flags & ~kUnitFraction) | kUnitTrailZero);
  } else if (c >= 128 && c <= 137) {
    *step = 1.0 / static_cast<double>(1 << (c - 128));
    *digits = u->digits;
    if (!ownFlags) *flags = static_cast<uint16_t>((*flags | kUnitFraction) & ~kUnitTrailZero);
  } else {
    *step = u->precision;
    *digits = u->digits;
  }
}

// Turns an internal value into text by scaling it to the listed units in turn. For lengths each
// unit but the last takes its whole count and passes the rest on: with units of size 12 and 1 and
// a step of 0.01, 30 becomes 30.005, gives 2 of the first and leaves 6.005 for the last, written
// as 6 when trailing zeros are off. Other dimensions use the last unit alone, raised to the
// dimension, and get no abbreviation.
void formatValue(Out& out, double value, int32_t dimension, int32_t code, const int32_t* units, int32_t flagsIn) {
  uint16_t flags = flagsIn == -1 ? current()->flags : static_cast<uint16_t>(flagsIn);
  double step;
  int32_t digits;
  codeSettings(code, flagsIn != -1, &flags, &step, &digits);
  const double f = std::pow(factorOf(units), dimension);
  if (value < 0 || std::isnan(value)) {
    out.put('-');
    value = std::fabs(value);
  }
  if (std::isinf(value)) return out.puts("INF");
  if (std::isnan(value)) return out.puts("NAN");
  // Half a step of the last unit is added before the split, so that rounding carries into the
  // larger units: 11.999 with a step of 0.01 becomes 12.004 and fills a unit of 12 instead of
  // showing 12 of the smaller one.
  double v = (value / f + step / 2) * f;
  bool wrote = false;
  bool abbrev = (flags & kUnitAbbrev) != 0;
  const int32_t last = lastListed(units);
  for (int k = 0; k <= kUnitMaxListed && units[k] >= 0; ++k) {
    const int32_t u = units[k];
    const bool isLast = k == kUnitMaxListed || units[k + 1] < 0;
    if (dimension != 1 && !isLast) continue;
    const double g = dimension != 1 ? std::pow(sizeOf(u), dimension) : sizeOf(u);
    v /= g;
    if (isLast) break;
    const double w = std::floor(v);
    double kept = v;
    // A count at or below the threshold is not written; the value is then passed on whole, so
    // nothing is lost.
    if (w > threshold) {
      out.printf("%s%g%s", wrote ? " " : "", w, abbrevAt(u));
      wrote = true;
      // With one unit already named, the last part needs its name too, whatever the flags say.
      abbrev = true;
      kept = v - w;
    }
    v = kept * g;
  }
  if ((flags & kUnitFraction) && v <= 2147483647.0) {
    const int64_t w = static_cast<int64_t>(std::floor(v));
    const int64_t n = static_cast<int64_t>(std::floor((v - static_cast<double>(w)) / step));
    bool whole = false;
    // 2.25 in eighths is 2.3125 after the half step: whole part 2 and n = 2, reduced from 2/8 to
    // give "2 1/4". For 0.25 the zero is left out and only "1/4" is written.
    if (w != 0 || n == 0) {
      if (wrote) out.put(static_cast<char>(kUnitSeparator));
      out.printf("%ld", static_cast<long>(w));
      whole = true;
    }
    if (n != 0) {
      const int64_t d = static_cast<int64_t>(std::llround(1 / step));
      const int64_t g = gcd(n, d);
      if (whole) out.put(' ');
      else if (wrote) out.put(static_cast<char>(kUnitSeparator));
      out.printf("%ld/%ld", static_cast<long>(n / g), static_cast<long>(d / g));
    }
  } else {
    if (wrote) out.put(static_cast<char>(kUnitSeparator));
    writeDecimal(out, v, digits, flags & kUnitLeadZero, flags & kUnitTrailZero);
  }
  if (abbrev && dimension == 1) out.puts(abbrevAt(last));
}

// *text is cleared first because strMake replaces the string it finds there, and the caller's
// pointer may hold anything. The new text is the caller's.
int newText(const char* buffer, char** text, int32_t* length) {
  *length = static_cast<int32_t>(std::strlen(buffer));
  *text = nullptr;
  strMake(buffer, *length, text);
  return 0;
}
int textOut(const char* buffer, FeTextOut* out) { return newText(buffer, &out->text, &out->length); }

// ---- Reading --------------------------------------------------------------

// A number with an optional "/denominator".
int readFraction(const char*& p, const char* end, double* out) {
  int32_t remaining = static_cast<int32_t>(end - p);
  int32_t dim = 0;
  exprScanNumber(&p, &remaining, out, &dim);
  if (p < end && *p == '/') {
    // The slash must be followed at once by a digit, so "3/4" gives 0.75 while "3/ 4" is refused;
    // so is a denominator safediv cannot divide by.
    if (end - p < 2 || !isDigit(p[1])) return kUnitBadNumber;
    ++p;
    double denominator;
    remaining = static_cast<int32_t>(end - p);
    exprScanNumber(&p, &remaining, &denominator, &dim);
    if (safediv(*out, denominator, out) != 0) return kUnitBadNumber;
  }
  return 0;
}

bool startsNumber(const char* p, const char* end) { return p < end && (isDigit(*p) || exprIsDecimal(*p)); }
// strchr also finds the terminating NUL of its list, so a NUL character is excluded by hand.
bool isWordStop(char c) { return isBlank(c) || (c != '\0' && std::strchr("*/+-()0123456789", c)); }

// The count is reduced before the cursor moves, since the difference of the two pointers gives the
// characters used.
int finishScan(const char** cursor, int32_t* remaining, const char* p) {
  *remaining -= static_cast<int32_t>(p - *cursor);
  *cursor = p;
  return 0;
}

// Reads a value of one dimension as another by powers of the last current unit: with a unit of
// size 12, a plain 2 wanted as a length becomes 24, and a length of 24 wanted as a scalar becomes
// 2.
void rescale(double* v, int32_t from, int32_t to) {
  if (from != to) *v *= unitDefault(to - from);
}

// Records of the "units" block: offset of the name, inch size, millimetre size.
uint32_t readLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
double readLEDouble(const uint8_t* p) {
  const uint64_t bits = static_cast<uint64_t>(readLE32(p)) | static_cast<uint64_t>(readLE32(p + 4)) << 32;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
void writeLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void writeLEDouble(std::vector<uint8_t>& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  writeLE32(out, static_cast<uint32_t>(bits));
  writeLE32(out, static_cast<uint32_t>(bits >> 32));
}

// Lays the table out as a count, one record per unit and then the NUL-terminated names, with name
// offsets counted from the start of the block. With two units the first name lies at 4 + 2 * 20 =
// 44; if it has 13 characters the second follows at 58. unitReadBlock reads the same layout.
void writeBlock() {
  blockOut.clear();
  writeLE32(blockOut, static_cast<uint32_t>(table.size()));
  uint32_t offset = static_cast<uint32_t>(4 + kBlockRecord * table.size());
  for (const Unit& u : table) {
    writeLE32(blockOut, offset);
    writeLEDouble(blockOut, u.inches);
    writeLEDouble(blockOut, u.millimetres);
    offset += static_cast<uint32_t>(u.names.size() + 1);
  }
  for (const Unit& u : table) blockOut.insert(blockOut.end(), u.names.c_str(), u.names.c_str() + u.names.size() + 1);
  feBSetBlock(kBlockName, blockOut.data(), static_cast<int32_t>(blockOut.size()));
}

// ---- Attributes -------------------------------------------------------------

std::string joinedAbbrevs(const Units* u) {
  std::string s;
  for (int k = 0; k <= kUnitMaxListed && u->units[k] >= 0; ++k) {
    if (!s.empty()) s += ' ';
    s += abbrevAt(u->units[k]);
  }
  return s;
}

void setFlag(Units* u, uint16_t flag, bool on) {
  u->flags = static_cast<uint16_t>(on ? u->flags | flag : u->flags & ~flag);
}
uint16_t flagOfKey(int32_t id) {
  switch (id) {
    case kKeyFraction: return kUnitFraction;
    case kKeyAbrv: return kUnitAbbrev;
    case kKeyLead0: return kUnitLeadZero;
    case kKeyTrail0: return kUnitTrailZero;
    default: return 0;
  }
}

int keyError(const AChklValue& rec) { return rec.error == FE_UNDEFINED ? FE_UNKNOWNKEY : rec.error; }

// The key list also holds keys that cannot be set, such as "internal" and "dimension"; they pass
// the check and then end as an unknown key.
int putAttr(Units* u, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  const int id = uiAChkl(unitsChkl, key, value, &rec);
  if (id == 0) return keyError(rec);
  if (id == kKeyPrecision) return unitPutPrecision(u, rec.real);
  if (id == kKeyFormat) {
    unitParseNames(static_cast<const char*>(rec.ptr), rec.number, u->units);
    return 0;
  }
  if (uint16_t flag = flagOfKey(id)) {
    setFlag(u, flag, rec.number != 0);
    return 0;
  }
  return FE_UNKNOWNKEY;
}

int getAttr(const Units* u, const FeObj* key, FeObj* out) {
  AChklValue rec;
  const int id = uiAIdl(unitsChkl, key, &rec);
  if (id == 0) return FE_UNKNOWNKEY;
  if (id == kKeyPrecision) {
    feMakeReal(out, u->precision);
  } else if (id == kKeyFormat) {
    const std::string s = joinedAbbrevs(u);
    return feMakeString(out, s.data(), static_cast<int32_t>(s.size()));
  } else if (uint16_t flag = flagOfKey(id)) {
    feMakeBool(out, (u->flags & flag) != 0);
  } else if (id == kKeyInternal) {
    feMakeInt(out, metric);
  } else {
    return FE_UNKNOWNKEY;
  }
  return 0;
}

int32_t unitsMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  switch (msg) {
    case objmAttrGet: return getAttr(static_cast<Units*>(rec), reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return putAttr(static_cast<Units*>(rec), reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmFeBPrepare: writeBlock(); return 0;
    case objmFree: {
      // Only documents' records are counted; others are permanent.
      auto* u = static_cast<Units*>(rec);
      // Membership of docRecords decides whether the record was allocated by unitDocNew and may be
      // deleted.
      if (std::erase(docRecords, u) == 0) return OBJ_NOT_APPLICABLE;
      if (cur == u) cur = &defaultRec;
      delete u;
      return 0;
    }
    default: return OBJ_NOT_APPLICABLE;
  }
}

// Walks an array of key/value pairs through the list: 269 for a non-array,
// 280 for an odd length, 281 for a key the list does not hold.
template <class Fn>
int forPairs(const AChklEntry* list, const FeObj* pairs, Fn fn) {
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(pairs);
  if (n % 2) return FE_LENGTHCHECK;
  // Pairs are handled in order and the first error ends the walk, with earlier pairs already
  // passed to fn. The callers here collect into locals, so a bad pair then changes nothing outside
  // them.
  for (int32_t i = 0; i < n; i += 2) {
    AChklValue rec;
    const int id = uiAChkl(list, feArrayAt(pairs, i), feArrayAt(pairs, i + 1), &rec);
    if (id == 0) return keyError(rec);
    if (int rc = fn(id, rec)) return rc;
  }
  return 0;
}

// ---- Built-ins --------------------------------------------------------------

int opSetMM(int32_t flag) { return unitSetMM(flag); }
int opGetMM(int32_t* out) {
  *out = metric;
  return 0;
}
int opAngleSetParams(double offset, double factor, double precision) {
  angleOffset = offset;
  angleFactor = factor;
  anglePrecision = precision < kUnitMinPrecision ? kUnitMinPrecision : precision;
  return 0;
}
int opAngleGetParams(double* offset, double* factor, double* precision) {
  *offset = angleOffset;
  *factor = angleFactor;
  *precision = anglePrecision;
  return 0;
}
// Pairs take effect one after another, and those before a failing one stay set. Order matters too:
// "precision" also sets the fraction flag, so a "fraction" meant to hold must come after it.
int opLengthSetParams(const FeObj* pairs) {
  Units* u = current();
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(pairs);
  if (n % 2) return FE_LENGTHCHECK;
  for (int32_t i = 0; i < n; i += 2)
    if (int rc = putAttr(u, feArrayAt(pairs, i), feArrayAt(pairs, i + 1))) return rc;
  return 0;
}
int opLengthToString(double value, FeTextOut* out) {
  char buffer[kTextBuffer];
  unitLengthToStr(value, buffer, sizeof buffer, 255);
  return textOut(buffer, out);
}
int opScaleToString(double scale, FeTextOut* out) {
  char buffer[kTextBuffer];
  if (scale >= 1) std::snprintf(buffer, sizeof buffer, "%g:1", scale);
  else std::snprintf(buffer, sizeof buffer, "1:%g", 1 / scale);
  return textOut(buffer, out);
}
int opCS2V(FeText text, int32_t dimension, double* out) { return aCS2V(text.text, text.length, dimension, out); }
int opCV2S(double value, int32_t dimension, FeTextOut* out) { return aCV2S(value, dimension, &out->text, &out->length); }
int opScalar2S(double value, FeTextOut* out) {
  char buffer[kTextBuffer];
  unitValueToStr(value, 0, buffer, sizeof buffer, 255, nullptr, -1);
  return textOut(buffer, out);
}
int opStringToLength(FeText text, double* out) { return aStringToLength(text.text, text.length, out); }
int opStringToAngle(FeText text, double* out) { return aStringToAngle(text.text, text.length, out); }
int opAngleToString(double turns, FeTextOut* out) { return aAngleToString(turns, &out->text, &out->length); }

// Starts from the current settings and lets the pairs override local copies, so the current record
// is not changed. Without "precflag" the code stays -1, whose low byte 255 selects the current
// precision. The flags are passed explicitly, so a precision code does not alter them.
int opValueToString(const FeObj* pairs, FeTextOut* out) {
  uint16_t flags = current()->flags;
  double value = 0;
  int32_t dimension = 0, code = -1;
  int32_t units[kUnitMaxListed + 1];
  std::memcpy(units, current()->units, sizeof units);
  int rc = forPairs(unitsArgChkl, pairs, [&](int id, const AChklValue& rec) {
    if (uint16_t flag = flagOfKey(id)) flags = static_cast<uint16_t>(rec.number ? flags | flag : flags & ~flag);
    else if (id == kKeyFormat) unitParseNames(static_cast<const char*>(rec.ptr), rec.number, units);
    else if (id == kKeyValue) value = rec.real;
    else if (id == kKeyDimension) dimension = rec.number;
    else if (id == kKeyPrecflag) code = rec.number;
    return 0;
  });
  if (rc) return rc;
  char buffer[kTextBuffer];
  Out o(buffer, sizeof buffer);
  formatValue(o, value, dimension, code, units, flags);
  return textOut(buffer, out);
}

// The text is evaluated after the whole walk, because "format", "dimension" and "string" may come
// in any order. A result of another dimension than wanted is rescaled by the last listed unit: "3"
// with a unit of size 12 and dimension 1 gives 36.
int opStringToValue(const FeObj* pairs, double* out) {
  double factor = unitDefault(1);
  int32_t wanted = 0;
  std::string text;
  int rc = forPairs(unitsArgChkl, pairs, [&](int id, const AChklValue& rec) {
    if (id == kKeyFormat) {
      int32_t units[kUnitMaxListed + 1];
      unitParseNames(static_cast<const char*>(rec.ptr), rec.number, units);
      factor = factorOf(units);
    } else if (id == kKeyDimension) {
      wanted = rec.number;
    } else if (id == kKeyString) {
      text.assign(static_cast<const char*>(rec.ptr), static_cast<size_t>(rec.number));
    }
    return 0;
  });
  if (rc) return rc;
  double v;
  int32_t found;
  rc = exprEval(text.data(), static_cast<int32_t>(text.size()), unitScanLength, exprScanName, &v, &found);
  if (rc) return rc;
  if (wanted != found) v *= std::pow(factor, wanted - found);
  *out = v;
  return 0;
}

int opDefUnit(FeText names, double value) {
  if (metric) return unitDefine(names.text, names.length, value / 25.4, value);
  return unitDefine(names.text, names.length, value, value * 25.4);
}
int opCnvtInternal(double value, double* out) {
  *out = metric ? value / 25.4 : value;
  return 0;
}
int opPrUnits() {
  for (const Unit& u : table) print("%-20s: %2s: %g %g\n", u.names.c_str(), abbrevOf(u.names), u.inches, u.millimetres);
  return 0;
}
int opUnits(void** out) {
  *out = unitDocObject(current());
  return 0;
}
// Counts are whole numbers, so comparing them with half less than a whole value means at least
// that value: 2 stores 1.5, and counts from 2 up are written.
int opUnitThreshold(double value) {
  threshold = static_cast<float>(value - 0.5);
  return 0;
}

// The inch comes first because defaultRec lists unit 0. The translated names are stored, while the
// first letter of the untranslated text decides the sizes.
void defaultUnits() {
  for (const char* names : {"inch inches \"", "millimeter millimeters mm"}) {
    const char* text;
    translate(0, names, &text);
    const bool inch = names[0] == 'i';
    unitDefine(text, static_cast<int32_t>(std::strlen(text)), inch ? 1.0 : 0.03937007874015748, inch ? 25.4 : 1.0);
  }
}

void prefVarsNone(std::span<const char* const>) {}
void docSetMetricNone(int32_t) {}
constexpr UnitsSeams kUnitsDefaults = {.prefVarsDefine = prefVarsNone, .docSetMetric = docSetMetricNone};

constexpr const char* kPrefVars[] = {"$UNITS", "$TRAIL0", "$LEAD0", "$UFRAC", "$UABRV", "$UPREC", "$INTUNITS"};

}  // namespace

UnitsSeams unitsSeams = kUnitsDefaults;
void unitsSeamsReset() { unitsSeams = kUnitsDefaults; }

// ---- Formatting ---------------------------------------------------------------

int unitValueToStr(double value, int32_t dimension, char* buffer, int32_t size, int32_t code, const char* names,
                   int32_t flags) {
  int32_t units[kUnitMaxListed + 1];
  if (names) unitParseNames(names, static_cast<int32_t>(std::strlen(names)), units);
  else std::memcpy(units, current()->units, sizeof units);
  Out out(buffer, size);
  formatValue(out, value, dimension, code, units, flags);
  return 0;
}

int unitLengthToStr(double value, char* buffer, int32_t size, int32_t code) {
  return unitValueToStr(value, 1, buffer, size, code, nullptr, -1);
}
int unitLengthToStrF(double value, char* buffer, int32_t size, int32_t code, int32_t flags) {
  return unitValueToStr(value, 1, buffer, size, code, nullptr, flags);
}
int unitScalarToStr(double value, char* buffer, int32_t size, int32_t digits) {
  const Units* u = current();
  Out out(buffer, size);
  writeDecimal(out, value, digits < 0 ? u->digits : digits, u->flags & kUnitLeadZero, u->flags & kUnitTrailZero);
  return 0;
}

int unitAngleToStr(double turns, char* buffer, int32_t size, int32_t type) {
  static constexpr double kSteps[] = {1, 1.0 / 60, 1.0 / 3600, 0.1, 0.01, 0.001, 0.0001};
  const double step = type >= 0 && type <= 6 ? kSteps[type] : 1.0 / 3600;
  anglePrecision = step;
  Out out(buffer, size);
  double a = angleFactor * turns;
  if (a < 0) {
    out.put('-');
    a = -a;
  }
  // Half a step turns the floors below into rounding to the nearest.
  const double b = a + step / 2;
  if (type >= 3) {
    writeDecimal(out, b, type - 2, current()->flags & kUnitLeadZero, true);
    out.put(static_cast<char>(kUnitDegree));
    return 0;
  }
  double degrees = std::floor(b);
  const double m = (b - degrees) * 60;
  double minutes = std::floor(m);
  double seconds = std::floor((m - minutes) * 60);
  if (seconds > 60) seconds -= 60, minutes += 1;
  if (minutes >= 60) minutes -= 60, degrees += 1;
  if (type < 0) type = seconds / (step * 3600) > 0.5 ? 2 : minutes >= 0.5 ? 1 : 0;
  const char deg = static_cast<char>(kUnitDegree);
  if (type == 0) out.printf("%g%c", degrees, deg);
  else if (type == 1) out.printf("%g%c %g'", degrees, deg, minutes);
  else out.printf("%g%c %g' %g\"", degrees, deg, minutes, seconds);
  return 0;
}
int unitAngleToStr2(double turns, char* buffer, int32_t size, int32_t type) {
  return unitAngleToStr(turns, buffer, size, type);
}

// ---- Conversions -------------------------------------------------------------

double unitDefault(int32_t dimension) { return std::pow(factorOf(current()->units), dimension); }
double unitCorrection() { return metric ? 25.4 : 1; }
// Converts the array to inches in place. Null means that it was in inches already and nothing was
// touched.
double* unitCnvtInternalV(int32_t n, double* v) {
  if (!metric) return nullptr;
  for (int32_t k = 0; k < n; ++k) v[k] /= 25.4;
  return v;
}
int32_t unitGetMetric() { return metric; }
// Calls a unit metric when its millimetre size is a power of ten: 10 has the logarithm 1, while
// 25.4 gives about 1.405. Without a listed unit the internal unit answers.
bool unitShownMetric() {
  const int32_t first = current()->units[0];
  if (first < 0 || first >= static_cast<int32_t>(table.size())) return metric;
  const double exponent = std::log10(table[first].millimetres);
  return std::isfinite(exponent) && std::fabs(exponent - std::round(exponent)) < 1e-9;
}
extern "C" double aCnvtInternal(double value, double* result) {
  *result = metric ? value / 25.4 : value;
  return *result;
}
extern "C" int32_t aGetMM(int32_t* flag) {
  *flag = metric;
  return 1;
}
void unitSetMetric(int32_t flag) { metric = flag != 0; }
// A negative flag only asks for the setting. Otherwise the document is told through docSetMetric,
// which unitSetMetric does not do. Neither converts values already stored.
int unitSetMM(int32_t flag) {
  if (flag >= 0) {
    metric = flag != 0;
    unitsSeams.docSetMetric(metric);
  }
  return metric;
}
int32_t unitGetFlags() { return current()->flags & 0xFFFF; }

// Gives the 4 by 4 matrix that takes stored coordinates to the present internal unit, and returns
// 1 when it is the identity. Going from inches to millimetres puts 25.4 on the first three
// diagonal places, 0, 5 and 10; the fourth stays 1.
int unitConvXform(int32_t storedMetric, double* out) {
  xformIdentN(4, out);
  if ((storedMetric != 0) == (metric != 0)) return 1;
  const double s = metric ? 25.4 : 1 / 25.4;
  for (int k = 0; k < 3; ++k) out[k * 4 + k] = s;
  return 0;
}

// Keeps cur in step with the documents. Operation 1 fills a record from the current settings, 2
// drops the record if it is the current one, 4 and 11 make it current, and 3 and 10 return to the
// defaults.
void unitsDocHook(int32_t operation, Units* record) {
  switch (operation) {
    case 1: {
      if (!cur) cur = &defaultRec;
      // The assignment would also copy the class and the reference count, which belong to the
      // record itself.
      const uint16_t cls = record->cls;
      const uint8_t ref = record->ref;
      *record = *cur;
      record->cls = cls;
      record->ref = ref;
      break;
    }
    case 2:
      if (cur == record) cur = &defaultRec;
      break;
    case 3:
    case 10: cur = &defaultRec; break;
    case 4:
    case 11: cur = record; break;
    default: break;
  }
}

// Makes the record fit to be handed to the interpreter as an object. A zero count becomes 255,
// which unitDocRelease leaves alone; a count from unitDocNew is kept.
Units* unitDocObject(Units* record) {
  record->cls = unitsClass;
  if (record->ref == 0) record->ref = 255;  // owned by its document
  return record;
}
// Starts from the module defaults, not the current settings, with one reference that the caller
// gives back through unitDocRelease.
Units* unitDocNew() {
  auto* u = new Units(defaultRec);
  u->cls = unitsClass;
  u->ref = 1;
  docRecords.push_back(u);
  return u;
}

// The slot is cleared in every case. Counts 0 and 255 mark records that are not counted, and these
// are not deleted here. The last reference takes the record out of docRecords and cur before the
// memory goes.
void unitDocRelease(Units** slot) {
  Units* u = *slot;
  *slot = nullptr;
  if (!u || u->ref == 255 || u->ref == 0) return;
  if (--u->ref > 0) return;
  std::erase(docRecords, u);
  if (cur == u) cur = &defaultRec;
  delete u;
}

Units* unitCurrent() { return current(); }

// ---- Parsing -------------------------------------------------------------------

int unitScanAngle(const char** cursor, int32_t* remaining, double* value, int32_t* dimension) {
  // Adds up number and mark pairs into degrees: 12 degrees 30 minutes 36 seconds is 12 + 0.5 +
  // 0.01 = 12.51. A number without a mark counts as degrees. The result has dimension 0, and the
  // caller's cursor moves only on success.
  const char* p = *cursor;
  const char* end = p + *remaining;
  auto starts = [&] { return p < end && (isDigit(*p) || (exprIsDecimal(*p) && end - p > 1 && isDigit(p[1]))); };
  if (!starts()) return kUnitBadNumber;
  double sum = 0;
  do {
    double v;
    if (int rc = readFraction(p, end, &v)) return rc;
    skipBlanks(p, end);
    if (p < end && static_cast<uint8_t>(*p) == kUnitDegree) ++p;
    else if (p < end && *p == '\'') v /= 60, ++p;
    else if (p < end && *p == '"') v /= 3600, ++p;
    sum += v;
    skipBlanks(p, end);
  } while (starts());
  *value = sum;
  *dimension = 0;
  return finishScan(cursor, remaining, p);
}

int unitScanLength(const char** cursor, int32_t* remaining, double* value, int32_t* dimension) {
  // Numbers gather in pending until a unit word turns them into a length, so 5 3/4 before an inch
  // mark is read as 5.75 inches. Numbers after the last unit word are taken in the last current
  // unit: with that unit at size 1 and ft defined as size 12, "2ft 6" gives 24 + 6 = 30. Without a
  // unit word the result stays a plain number of dimension 0.
  const char* p = *cursor;
  const char* end = p + *remaining;
  if (!startsNumber(p, end)) return kUnitBadNumber;
  double total = 0, pending = 0;
  bool length = false;
  do {
    double v;
    if (int rc = readFraction(p, end, &v)) return rc;
    pending += v;
    skipBlanks(p, end);
    const char* word = p;
    while (p < end && p - word < kWordMax && !isWordStop(*p)) ++p;
    // A degree mark means the text is an angle; it is scanned again from the start, which works
    // because the caller's cursor has not moved yet.
    if (p > word && static_cast<uint8_t>(*word) == kUnitDegree) return unitScanAngle(cursor, remaining, value, dimension);
    int32_t n = static_cast<int32_t>(p - word);
    int32_t unit = -1;
    // The word is shortened from the end until the table knows it, so "mmx" yields mm and leaves
    // the x. If nothing matches, n is 0 and the word is left for the expression evaluator.
    for (; n > 0 && (unit = lookupWord(word, n)) < 0; --n) {
    }
    p = word + n;
    if (unit >= 0) {
      total += pending * sizeOf(unit);
      pending = 0;
      length = true;
    }
    skipBlanks(p, end);
  } while (startsNumber(p, end));
  if (length) {
    *value = total + pending * unitDefault(1);
    *dimension = 1;
  } else {
    *value = pending;
    *dimension = 0;
  }
  return finishScan(cursor, remaining, p);
}

// A plain number is taken in the last current unit; areas and other dimensions are refused. *out
// is 0 after a failure.
int aStringToLength(const char* text, int32_t length, double* out) {
  *out = 0;
  double v;
  int32_t d;
  if (int rc = exprEval(text, length, unitScanLength, exprScanName, &v, &d)) return rc;
  if (d == 0) v *= unitDefault(1);
  else if (d != 1) return kExprBadLength;
  *out = v;
  return 0;
}

// The scanner works in degrees, hence the division at the end: "90" gives 0.25 turns.
int aStringToAngle(const char* text, int32_t length, double* out) {
  *out = 0;
  double v;
  int32_t d;
  if (int rc = exprEval(text, length, unitScanAngle, exprScanName, &v, &d)) return rc;
  rescale(&v, d, 0);
  *out = v / 360;
  return 0;
}

// Dimension 10 asks for a strict length: aStringToLength refuses an area, while the path below
// would rescale it to the wanted dimension.
int aCS2V(const char* text, int32_t length, int32_t dimension, double* out) {
  if (dimension == 10) return aStringToLength(text, length, out);
  *out = 0;
  double v;
  int32_t d;
  if (int rc = exprEval(text, length, unitScanLength, exprScanName, &v, &d)) return rc;
  rescale(&v, d, dimension);
  *out = v;
  return 0;
}

// Scalars ignore the current settings: code 6 with flags 0 gives up to six decimals without
// needless zeros, so 0.5 becomes ".5". Other dimensions follow the current record.
int aCV2S(double value, int32_t dimension, char** text, int32_t* length) {
  char buffer[kTextBuffer];
  if (dimension == 0) unitValueToStr(value, 0, buffer, sizeof buffer, 6, nullptr, 0);
  else unitValueToStr(value, dimension, buffer, sizeof buffer, 255, nullptr, -1);
  return newText(buffer, text, length);
}

int aAngleToString(double turns, char** text, int32_t* length) {
  char buffer[kTextBuffer];
  unitAngleToStr(turns, buffer, sizeof buffer, -1);
  return newText(buffer, text, length);
}

// ---- The unit table ---------------------------------------------------------------

int32_t unitCount() { return static_cast<int32_t>(table.size()); }

// The whole name list has to match, ignoring case, for a unit to be redefined; it then keeps its
// index. Any other list is appended, and as lookups go from the front, a name both share still
// finds the earlier unit.
int unitDefine(const char* names, int32_t length, double inches, double millimetres) {
  if (!names || length <= 0) return FE_RANGECHECK;
  std::string copy(names, static_cast<size_t>(length));
  for (Unit& u : table) {
    if (alphaEq(u.names, copy)) {
      u = Unit{std::move(copy), inches, millimetres};
      return 0;
    }
  }
  table.push_back(Unit{std::move(copy), inches, millimetres});
  return 0;
}

const char* unitNames(int32_t index) {
  return index >= 0 && index < unitCount() ? table[index].names.c_str() : nullptr;
}
const char* unitAbbrev(int32_t index) { return index >= 0 && index < unitCount() ? abbrevOf(table[index].names) : nullptr; }
double unitSize(int32_t index) { return sizeOf(index); }

// Keeps the first two words that name a unit and skips unknown ones; the rest of the array is set
// to -1, so text without a known unit gives an empty list. out may be a live record's own list, as
// in putAttr.
void unitParseNames(const char* text, int32_t length, int32_t out[kUnitMaxListed + 1]) {
  int32_t n = 0;
  const char* p = text;
  const char* end = text + length;
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (p < end && n < 2) {
    while (p < end && blank(*p)) ++p;
    const char* word = p;
    while (p < end && !blank(*p)) ++p;
    if (p == word) break;
    const int32_t unit = lookupWord(word, static_cast<int32_t>(p - word));
    if (unit >= 0) out[n++] = unit;
  }
  for (int32_t k = n; k <= kUnitMaxListed; ++k) out[k] = -1;
}

// Digits count the steps of ten that bring the precision up to 0.5 or more: 0.001 gives 3. The
// fraction flag is set when the precision lies nearer a power of two than of ten: 0.125 is exactly
// 2 to the -3, while 0.01 is 10 to the -2 and stays decimal.
int unitPutPrecision(Units* u, double precision) {
  // Written with a negation so that a NaN is raised to the minimum too.
  if (!(precision >= kUnitMinPrecision)) precision = kUnitMinPrecision;
  u->precision = precision;
  int32_t digits = 0;
  for (double x = precision; x < 0.5 && digits < 9; x *= 10) ++digits;
  u->digits = static_cast<uint16_t>(digits);
  const double l2 = std::log2(precision), l10 = std::log10(precision);
  setFlag(u, kUnitFraction, std::fabs(l2 - std::round(l2)) < std::fabs(l10 - std::round(l10)));
  return 0;
}

// Checks every record before defining the first unit, so a block that does not fit leaves the
// table as it was and unitInit can use the default units.
bool unitReadBlock(std::span<const uint8_t> block) {
  const uint64_t size = block.size();
  if (size < 4) return false;
  // 64-bit arithmetic keeps a huge count from wrapping past the size test.
  const uint64_t count = readLE32(block.data());
  if (4 + kBlockRecord * count > size) return false;
  for (uint64_t k = 0; k < count; ++k) {
    const uint64_t offset = readLE32(block.data() + 4 + kBlockRecord * k);
    // Each name must end with a NUL inside the block, since strlen reads it below.
    if (offset >= size || !std::memchr(block.data() + offset, '\0', size - offset)) return false;
  }
  for (uint64_t k = 0; k < count; ++k) {
    const uint8_t* r = block.data() + 4 + kBlockRecord * k;
    const char* names = reinterpret_cast<const char*>(block.data() + readLE32(r));
    unitDefine(names, static_cast<int32_t>(std::strlen(names)), readLEDouble(r + 4), readLEDouble(r + 12));
  }
  return true;
}

// ---- Preference variables ---------------------------------------------------------

namespace {

struct PrefFlag {
  const char* name;
  uint16_t flag;
};
constexpr PrefFlag kPrefFlags[] = {
    {"$TRAIL0", kUnitTrailZero}, {"$LEAD0", kUnitLeadZero}, {"$UFRAC", kUnitFraction}, {"$UABRV", kUnitAbbrev}};

const PrefFlag* prefFlag(const char* name) {
  for (const PrefFlag& f : kPrefFlags)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

}  // namespace

int unitPrefGet(const char* name, UnitPrefValue* out) {
  const Units* u = current();
  if (std::strcmp(name, "$UNITS") == 0) out->text = joinedAbbrevs(u);
  else if (const PrefFlag* f = prefFlag(name)) out->number = (u->flags & f->flag) != 0;
  else if (std::strcmp(name, "$UPREC") == 0) out->number = u->precision;
  else if (std::strcmp(name, "$INTUNITS") == 0) out->number = metric;
  else return -1;
  return 0;
}

int unitPrefApply(const char* name, const UnitPrefValue& value) {
  Units* u = current();
  if (std::strcmp(name, "$UNITS") == 0) {
    const size_t n = value.text.size() < kPrefUnitsMax ? value.text.size() : kPrefUnitsMax;
    unitParseNames(value.text.data(), static_cast<int32_t>(n), u->units);
  } else if (const PrefFlag* f = prefFlag(name)) {
    setFlag(u, f->flag, value.number != 0);
  } else if (std::strcmp(name, "$UPREC") == 0) {
    // Only the digits follow the precision here: the fraction flag has its
    // own variable.
    const uint16_t flags = u->flags;
    unitPutPrecision(u, value.number);
    u->flags = flags;
  } else if (std::strcmp(name, "$INTUNITS") == 0) {
    metric = value.number != 0;
  } else {
    return -1;
  }
  return 0;
}

// ---- Start-up ---------------------------------------------------------------------

void unitInit() {
  void* data = nullptr;
  int32_t size = 0;
  bool fromImage = false;
  if (feBGetBlock(kBlockName, &data, &size) == 0) {
    fromImage = unitReadBlock({static_cast<const uint8_t*>(data), static_cast<size_t>(size)});
    if (!fromImage) print("[units] the image's units block does not fit its size; default units\n");
    uFree(&data);
  }
  if (!fromImage) defaultUnits();
  cur = &defaultRec;
  feInstallOpDS<opSetMM>("aSetMM", "!B");
  feInstallOpDS<opGetMM>("aGetMM", "!#B");
  feInstallOpDS<opAngleSetParams>("aAngleSetParams", "!RRR/offset factor prec # -/");
  feInstallOpDS<opAngleGetParams>("aAngleGetParams", "!#RRR/- # offset factor prec/");
  feInstallOpDS<opLengthSetParams>("aLengthSetParams", "O");
  feInstallOpDS<opLengthToString>("aLengthToString", "!R#S/real # string/");
  feInstallOpDS<opScaleToString>("aScaleToString", "!R#S/real # string/");
  feInstallOpDS<opCS2V>("aCS2V", "Si#R/string dimension # value/");
  feInstallOpDS<opCV2S>("aCV2S", "!Ri#S/real dimension # string/");
  feInstallOpDS<opScalar2S>("aScalar2S", "!R#S/real # string/");
  feInstallOpDS<opStringToLength>("aStringToLength", "S#R/string # real/");
  feInstallOpDS<opStringToAngle>("aStringToAngle", "!S#R/string # real/");
  feInstallOpDS<opAngleToString>("aAngleToString", "!R#S/real # string/");
  feInstallOpDS<opValueToString>("aValueToString", "O#S");
  feInstallOpDS<opStringToValue>("aStringToValue", "O#R");
  feInstallOpDS<opDefUnit>("aDefUnit", "!SR/string value # -/");
  feInstallOpDS<opCnvtInternal>("aCnvtInternal", "!R#R");
  feInstallOpDS<opPrUnits>("aPrUnits", "!");
  feInstallOpDS<opUnits>("aUnits", "!#Q");
  feInstallOpDS<opUnitThreshold>("aUnitThreshold", "R");
  unitsClass = objClassDefD("units", 0, unitsMethod);
  defaultRec.cls = unitsClass;
  uiDefAChkl(&unitsChkl, kUnitsChklDef);
  uiDefAChkl(&unitsArgChkl, kUnitsChklDef);
  uiDefAChkl(&unitsArgChkl, kUnitsValueDef);
  unitsSeams.prefVarsDefine(std::span<const char* const>(kPrefVars));
  // Start-up ends with inches as the internal unit, whatever was set during the steps above.
  metric = 0;
  feApiSeams.stringToLength = aStringToLength;
  feApiSeams.stringToAngle = aStringToAngle;
  feApiSeams.cs2v = aCS2V;
  feApiSeams.lengthToStr = unitLengthToStr;
  feApiSeams.angleToStr = unitAngleToStr;
  feApiSeams.scalarToStr = unitScalarToStr;
  feApiSeams.cv2s = aCV2S;
  feApiSeams.angleToString = aAngleToString;
}

// Puts the settings back to their initial values, so that unitInit can start again from an empty
// table.
void unitClose() {
  table.clear();
  table.shrink_to_fit();
  blockOut.clear();
  blockOut.shrink_to_fit();
  uiAChklFree(&unitsChkl);
  uiAChklFree(&unitsArgChkl);
  defaultRec = {.cls = 0, .ref = 255, .pad = 0, .flags = 0, .digits = 3, .precision = 0.001, .units = {0, -1, -1, -1}};
  cur = nullptr;
  metric = 0;
  angleOffset = 0, angleFactor = 360, anglePrecision = 0.1;
  threshold = 0.5f;
}
