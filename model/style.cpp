/*
 * Makes, changes, shares, copies and stores the text, paragraph, character and hatch styles of a
 * drawing. A style starts in styleNew or as a record read from a stream, gets its fields through
 * the numeric codes or the attribute keys, and then goes to styleIntern, which may swap it for an
 * equal one. From there on holders share one record, so a change to it shows for all of them.
 * styleRef and styleUnref count the holders, and the last unref ends in freeStyle, which also
 * clears the table slot. styleClassInit has to run first, since it sets the class number and key
 * lists used by the rest.
 */
#include "model/style.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/message.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/string.h"
#include "model/achkl.h"
#include "model/gobj.h"
#include "model/stream.h"

// Styles are shared by value: styleIntern hands out the one table entry
// equal to a new style, so holders compare styles by pointer. The table holds
// no references; a style leaves its slot when its last holder lets go, and
// the next registration takes the first empty slot.
//
// Within one stream each style is written once: the stream's list numbers
// the styles met from 1, and every later mention writes only the number. The
// list holds a reference to each entry until the outermost styleIOEnd.

namespace {

// Zero until styleClassInit has run; styleIs takes zero to mean that no record can be a style yet.
uint16_t styleCls = 0;
AChklEntry* nameChkl = nullptr;   // text and paragraph styles
AChklEntry* charChkl = nullptr;
AChklEntry* hatchChkl = nullptr;

struct Table {
  // An entry is null while its slot is empty, so a walk over the slots has to test for null. The
  // kind lists below name filled slots.
  Style** slots = nullptr;
  uint32_t cap = 0;
  int32_t len = 0;  // slots handed out, empty ones included
  // The slots of each kind's styles in slot order: a search meets only the
  // styles that can be equal, in the order of a walk of the whole table.
  // A drawing holds one text style per text, while its texts share a few
  // character and paragraph styles that every rebuilt text interns.
  std::vector<int32_t> ofKind[4];
  // The empty slots below len, lowest first.
  std::priority_queue<int32_t, std::vector<int32_t>, std::greater<>> empty;
};
Table table;

// The kind's list; null for a kind no search can match.
std::vector<int32_t>* kindSlots(uint16_t kind) {
  switch (kind) {
    case kStyleText: return &table.ofKind[0];
    case kStylePara: return &table.ofKind[1];
    case kStyleChar: return &table.ofKind[2];
    case kStyleHatch: return &table.ofKind[3];
    default: return nullptr;
  }
}

// A style keeps its slot number past a close of the table (styleClose).
bool inTable(const Style* s) {
  // tableSlot is the slot plus one, so 0 stands for no slot.
  const int32_t slot = s->tableSlot - 1;
  // The slot must still point back at this very style. A number left over from before styleClose,
  // or one whose slot now belongs to another style, fails here.
  return slot >= 0 && slot < table.len && table.slots[slot] == s;
}

// Undoes what styleRegister did, in all three places: the slot, the heap of empty slots and the
// kind's list. The list is found by looking in all four, so the style's kind is not consulted. The
// binary search depends on the lists being in ascending order.
void leaveTable(Style* s) {
  if (!inTable(s)) return;
  const int32_t slot = s->tableSlot - 1;
  s->tableSlot = 0;
  table.slots[slot] = nullptr;
  table.empty.push(slot);
  for (std::vector<int32_t>& list : table.ofKind) {
    const auto at = std::lower_bound(list.begin(), list.end(), slot);
    if (at != list.end() && *at == slot) {
      list.erase(at);
      return;
    }
  }
}

// Growth step of the style table and of the per-stream lists alike.
constexpr int32_t kTableStep = 8;
constexpr uint8_t kByteRefs = 128;

// Each default that is set holds one reference to its style, which is dropped when it is replaced
// or in styleClose.
Style* defText = nullptr;
Style* defPara = nullptr;
Style* defChar = nullptr;
// The character style of a document made without one: an eighth of an inch,
// the drafting text height, in the face the vector fonts fall back to.
constexpr float kProgramCharSize = 0.125f;
constexpr char kProgramCharFace[] = "Arial";

// A negative number means no font: putFontName then reports errNoFont, and ioChar falls back to
// the font of the default character style.
int32_t loadNothing(const char*, int32_t) { return -1; }
void noFontRef(uint16_t) {}
constexpr StyleFontSeams kFontDefaults = {.load = loadNothing, .addRef = noFontRef, .release = noFontRef};

// ---- Query codes ---------------------------------------------------------------

enum class QKind : char { Real = 'R', Int = 'I', Str = 'S' };
// The high byte of a code tells which kind of style it belongs to, the low byte which field. Code
// 769 is 3 * 256 + 1, the first field of character styles; code 1 has a zero high byte and fits
// every kind.
struct QueryCode {
  int16_t code;
  const char* name;  // null: reachable by code only
  QKind kind;
};
constexpr QueryCode kCodes[] = {
    {1, nullptr, QKind::Str},
    {257, "topMargin", QKind::Real},       {258, "bottomMargin", QKind::Real}, {259, "leftMargin", QKind::Real},
    {260, "rightMargin", QKind::Real},     {261, "xScale", QKind::Real},
    {513, "align", QKind::Int},            {514, "beforeLead", QKind::Real},   {515, "lineLead", QKind::Real},
    {516, "firstLineIndent", QKind::Real}, {517, "leftIndent", QKind::Real},   {518, "rightIndent", QKind::Real},
    {769, "size", QKind::Real},            {770, "slant", QKind::Real},        {771, "flag", QKind::Int},
    {772, "color", QKind::Int},            {773, nullptr, QKind::Int},         {774, "fontName", QKind::Str},
    {775, "width", QKind::Int},
    {1025, nullptr, QKind::Int},           {1026, nullptr, QKind::Real},       {1027, nullptr, QKind::Real},
    {1028, nullptr, QKind::Real},          {1029, nullptr, QKind::Real},
};

uint32_t packName(const char* name, int32_t length) {
  uint32_t packed = 0;
  // Shorter names are filled up with zero bytes. "size" packs to 0x73697A65. The cast to an
  // unsigned byte keeps a character above 127 from spreading its sign over the bytes already
  // packed.
  for (int32_t i = 0; i < 4; ++i) packed = packed << 8 | (i < length ? static_cast<uint8_t>(name[i]) : 0u);
  return packed;
}

// Names are compared by their first four characters packed into one word,
// then whole.
const QueryCode* codeByName(const char* name, int32_t length) {
  // Filled on the first call. Entries without a name keep 0 and are passed over by the null test
  // in the search.
  static uint32_t packed[std::size(kCodes)];
  static bool ready = false;
  if (!ready) {
    for (size_t i = 0; i < std::size(kCodes); ++i)
      if (kCodes[i].name) packed[i] = packName(kCodes[i].name, static_cast<int32_t>(std::strlen(kCodes[i].name)));
    ready = true;
  }
  const uint32_t key = packName(name, length);
  for (size_t i = 0; i < std::size(kCodes); ++i) {
    const char* n = kCodes[i].name;
    // The packed word is a quick filter: "leftMargin" and "leftIndent" both pack as "left", so the
    // whole name decides. The lengths are compared first so that memcmp stays inside both texts.
    if (n && packed[i] == key && std::strlen(n) == static_cast<size_t>(length) &&
        std::memcmp(n, name, static_cast<size_t>(length)) == 0)
      return &kCodes[i];
  }
  return nullptr;
}

const QueryCode* codeOf(int32_t code) {
  for (const QueryCode& q : kCodes)
    if (q.code == code) return &q;
  return nullptr;
}

// -1 when the code's kind is another style's, -2 when the code is unknown or
// of another value kind, else 0.
int32_t checkCode(const Style* s, int32_t code, QKind kind) {
  // A code of 0x301 gives 3, which must equal the style's kind shifted down by eight. Higher bits
  // are cut off here but not in codeOf, so 65536 + 769 passes this test and then ends as unknown,
  // -2.
  const int32_t high = (code >> 8) & 0xFF;
  if (high != 0 && high != s->kind >> 8) return -1;
  const QueryCode* q = codeOf(code);
  return q && q->kind == kind ? 0 : -2;
}

// The real field of a real code (float or double).
struct RealField {
  // For a known real code exactly one of the two pointers is set. For other codes both are null,
  // and the callers follow a pointer without testing it, so checkCode has to pass first.
  double* d = nullptr;
  float* f = nullptr;
};
RealField realField(Style* s, int32_t code) {
  switch (code) {
    case 257: return {&s->text.topMargin};
    case 258: return {&s->text.bottomMargin};
    case 259: return {&s->text.leftMargin};
    case 260: return {&s->text.rightMargin};
    case 261: return {nullptr, &s->text.xScale};
    case 514: return {&s->para.beforeLead};
    case 515: return {&s->para.lineLead};
    case 516: return {&s->para.firstLineIndent};
    case 517: return {&s->para.leftIndent};
    case 518: return {&s->para.rightIndent};
    case 769: return {nullptr, &s->chr.size};
    case 770: return {nullptr, &s->chr.slant};
    case 1026: return {nullptr, &s->hatch.rotation};
    case 1027: return {nullptr, &s->hatch.scale};
    case 1028: return {nullptr, &s->hatch.tolerance};
    case 1029: return {nullptr, &s->hatch.offset};
    default: return {};
  }
}

// The default branch answers for the hatch count, so a code must have passed checkCode as an Int
// before it comes here; an unknown one would read the hatch fields of some other kind.
int32_t longField(const Style* s, int32_t code) {
  switch (code) {
    case 513: return s->para.align;
    case 771: return s->chr.flag;
    case 772: return s->chr.color;
    case 773: return s->chr.font;
    case 775: return s->chr.width;
    default: return s->hatch.count;  // 1025
  }
}

// The codes whose sign has a meaning: first line indent, slant, and the hatch rotation, tolerance
// and offset. stSetReal turns a negative value of the other real codes into 0, so a left indent of
// -2 is stored as 0 while a first line indent of -2 stays.
bool keepsNegative(int32_t code) {
  return code == 516 || code == 770 || code == 1026 || code == 1028 || code == 1029;
}

// ---- Records --------------------------------------------------------------------

void setName(char** slot, uint16_t* len, const char* text, int32_t length) {
  // The old text goes before the new one is copied, so `text` must not point into the slot's own
  // string. With a length of zero or less the slot ends up empty.
  strFree(slot);
  *len = 0;
  if (length <= 0) return;
  // The length field has 16 bits, so longer text is cut to 65535 bytes. The stored length is
  // measured again on the copy, which means that a NUL inside the given text ends the name there.
  length = std::min(length, 0xFFFF);
  strMake(text, length, slot);
  *len = static_cast<uint16_t>(std::strlen(*slot));
}

// The kind's fields as creation leaves them.
void initKind(Style* s, uint16_t kind) {
  s->kind = kind;
  // Stream records of text styles carry just the four margins, so a style read from a file has
  // this value of xScale.
  if (kind == kStyleText) s->text.xScale = 1.0f;
  // Must be set before the style can be changed or freed, because the code that releases fonts
  // takes any other number for a reference it holds.
  if (kind == kStyleChar) s->chr.font = kStyleNoFont;
}

// Adds a reference for the new font but does not release the one before it; callers that replace a
// font release the old number first.
void takeFont(Style* s, uint16_t font) {
  s->chr.font = font;
  if (font != kStyleNoFont) styleFontSeams.addRef(font);
}

void freeStyle(Style* s) {
  // Comes first, so that no later search in the table can compare against a record that is being
  // freed.
  leaveTable(s);
  strFree(&s->name);
  // The kind decides which fields own memory: a character style has a face name and a font
  // reference, a hatch style its array of line sets. The other two kinds own nothing but the name.
  if (s->kind == kStyleChar) {
    if (s->chr.font != kStyleNoFont) styleFontSeams.release(s->chr.font);
    strFree(&s->chr.fontName);
  }
  if (s->kind == kStyleHatch) uFree(&s->hatch.sets);
  uFree(&s);
}

// Grows (or shrinks) a hatch style to n line sets; new ones are zero.
void setLineSets(Style* s, int32_t n) {
  // The count doubles as the capacity handed to the allocator, so a hatch style needs no capacity
  // field of its own.
  uint32_t cap = s->hatch.count;
  if (n > 0) {
    uAllocT(&s->hatch.sets, &cap, n);
    // hatch.count is still the old number here and must stay so until the last line. Growing from
    // 2 to 5 clears sets 2, 3 and 4 and leaves 0 and 1 as they are.
    if (n > s->hatch.count)
      std::memset(s->hatch.sets + s->hatch.count, 0, sizeof(HatchLineSet) * static_cast<size_t>(n - s->hatch.count));
  } else {
    uFree(&s->hatch.sets);
  }
  // The count has 16 bits, so callers must bring n within range: stSetLong checks it against
  // kStyleMaxLineSets, and ioHatch passes a 16-bit number from the record.
  s->hatch.count = static_cast<uint16_t>(n);
}

// ---- Attributes ------------------------------------------------------------------

enum : int16_t {
  kKeyName = 1,
  kKeySize = 10, kKeySlant = 11, kKeyFontName = 12, kKeyColor = 13, kKeyFlag = 14, kKeyWidth = 15,
  // Hatch keys use the same numbers as character keys from 10 on: 10 is the tolerance here and the
  // size there. A key number therefore has a meaning only together with the list it was looked up
  // in.
  kKeyTolerance = 10, kKeyOffset = 11, kKeyRotation = 12, kKeyScale = 13, kKeySpacing = 14,
  kKeyInterLineSpace = 15, kKeyInset = 16, kKeyLines = 17, kKeyLineType = 18, kKeyPhase = 19,
  kKeyPhaseAngle = 20, kKeyPatternlen = 21, kKeyPattern = 22, kKeyLinephase = 23, kKeyLockpoint = 24,
};

constexpr AChklDef kNameChkl[] = {{kKeyName, "name", "S"}, {0, nullptr, nullptr}};
constexpr AChklDef kCharChkl[] = {{kKeyName, "name", "S"},       {kKeySize, "size", "R"},   {kKeySlant, "slant", "R"},
                                  {kKeyFontName, "fontName", "S"}, {kKeyColor, "color", "I"}, {kKeyFlag, "flag", "I"},
                                  {kKeyWidth, "width", "I"},     {0, nullptr, nullptr}};
// The six values of "pattern" must agree with kHlsPatternMax, since putLineSetField copies that
// many doubles from the checked value, and with the "6f" in ioLineSet.
constexpr AChklDef kHatchChkl[] = {
    {kKeyName, "name", "S"},           {kKeyTolerance, "tolerance", "R"},   {kKeyOffset, "offset", "R"},
    {kKeyRotation, "rotation", "R"},   {kKeyScale, "scale", "R"},           {kKeySpacing, "spacing", "R"},
    {kKeyInterLineSpace, "interLineSpace", "R"}, {kKeyInset, "inset", "R"}, {kKeyLines, "lines", "I"},
    {kKeyLineType, "lineType", "I"},   {kKeyPhase, "phase", "R"},           {kKeyPhaseAngle, "phaseAngle", "R"},
    {kKeyPatternlen, "patternlen", "I"}, {kKeyPattern, "pattern", "6D"},    {kKeyLinephase, "linephase", "R"},
    {kKeyLockpoint, "lockpoint", "I"}, {0, nullptr, nullptr}};

const AChklEntry* listOf(const Style* s) {
  return s->kind == kStyleChar ? charChkl : s->kind == kStyleHatch ? hatchChkl : nameChkl;
}

// Line-set fields by key: the float offset, or the short offset.
struct SetField {
  int16_t key;
  int16_t offset;
  bool isShort;
};
// Tolerance and scale are missing because they belong to the style as a whole. The pattern is
// missing because it is an array, which the put and get functions handle before they search here.
constexpr SetField kSetFields[] = {
    {kKeyOffset, kHlsOffset, false},       {kKeyRotation, kHlsAngle, false},   {kKeySpacing, kHlsSpacing, false},
    {kKeyInterLineSpace, kHlsInterLineSpace, false}, {kKeyInset, kHlsInset, false}, {kKeyLines, kHlsLines, true},
    {kKeyLineType, kHlsLineType, true},    {kKeyPhase, kHlsPhase, false},      {kKeyPhaseAngle, kHlsPhaseAngle, false},
    {kKeyPatternlen, kHlsPatternlen, true}, {kKeyLinephase, kHlsLinephase, false}, {kKeyLockpoint, kHlsLockpoint, true},
};
const SetField* setFieldOf(int32_t key) {
  for (const SetField& f : kSetFields)
    if (f.key == key) return &f;
  return nullptr;
}

// A null result marks a key that exists in line sets alone, which the callers report as not
// applicable.
float* hatchStyleField(Style* s, int32_t key) {
  switch (key) {
    case kKeyTolerance: return &s->hatch.tolerance;
    case kKeyOffset: return &s->hatch.offset;
    case kKeyRotation: return &s->hatch.rotation;
    case kKeyScale: return &s->hatch.scale;
    default: return nullptr;
  }
}

int putLineSetField(HatchLineSet& set, int32_t id, const AChklValue& rec) {
  if (id == kKeyPattern) {
    const auto* d = static_cast<const double*>(rec.ptr);
    // The pattern is stored as floats four bytes apart, so the doubles from the interpreter lose
    // precision here, and getLineSetField returns the rounded values.
    for (int32_t i = 0; i < kHlsPatternMax; ++i) hlsSetFloat(set, kHlsPattern + 4 * i, static_cast<float>(d[i]));
    return 0;
  }
  const SetField* f = setFieldOf(id);
  if (!f) return OBJ_NOT_APPLICABLE;
  if (f->isShort) {
    int32_t v = rec.number;
    // Keeps the length within the pattern array: a negative length becomes 0 and one that is too
    // large becomes kHlsPatternMax.
    if (id == kKeyPatternlen) v = std::clamp(v, 0, static_cast<int32_t>(kHlsPatternMax));
    hlsSetShort(set, f->offset, static_cast<uint16_t>(v));
  } else {
    hlsSetFloat(set, f->offset, static_cast<float>(rec.real));
  }
  return 0;
}

int getLineSetField(const HatchLineSet& set, int32_t id, FeObj* out) {
  if (id == kKeyPattern) {
    double d[kHlsPatternMax];
    for (int32_t i = 0; i < kHlsPatternMax; ++i) d[i] = hlsFloat(set, kHlsPattern + 4 * i);
    return feMakeRealArray(out, d, kHlsPatternMax);
  }
  const SetField* f = setFieldOf(id);
  if (!f) return OBJ_NOT_APPLICABLE;
  if (f->isShort) feMakeInt(out, hlsShort(set, f->offset));
  else feMakeReal(out, hlsFloat(set, f->offset));
  return 0;
}

// A hatch key with a line set: keys 10 and 13 stay the style's own.
int putHatchKey(Style* s, int32_t id, const AChklValue& rec, HatchLineSet* set) {
  // Offset and rotation exist on both levels. With a line set, key 12 changes the angle of that
  // set; without one it changes the rotation of the whole style.
  if (set && id != kKeyTolerance && id != kKeyScale) return putLineSetField(*set, id, rec);
  if (float* f = hatchStyleField(s, id)) {
    *f = static_cast<float>(rec.real);
    return 0;
  }
  return OBJ_NOT_APPLICABLE;  // a line-set key needs a line set
}

int getHatchKey(const Style* s, int32_t id, const HatchLineSet* set, FeObj* out) {
  if (set && id != kKeyTolerance && id != kKeyScale) return getLineSetField(*set, id, out);
  // The cast lets reading and writing share one table of fields; the field is only read here.
  if (float* f = hatchStyleField(const_cast<Style*>(s), id)) {
    feMakeReal(out, *f);
    return 0;
  }
  return OBJ_NOT_APPLICABLE;
}

int putLineSetPairs(Style* s, int32_t index, const FeObj* pairs) {
  if (index > kStyleMaxLineSets - 1) return FE_RANGECHECK;
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(pairs);
  if (n % 2) return FE_LENGTHCHECK;
  // Giving pairs for line set 3 of a hatch that has one set makes four sets, and sets 1 and 2 stay
  // zero until they get values of their own. The growth comes before the pairs are looked at, so
  // it remains even if one of them fails or the array is empty.
  if (index >= s->hatch.count) setLineSets(s, index + 1);
  for (int32_t i = 0; i < n; i += 2) {
    AChklValue rec;
    const int id = uiAChkl(hatchChkl, feArrayAt(pairs, i), feArrayAt(pairs, i + 1), &rec);
    if (id == 0) continue;  // keys outside the list are ignored
    if (int rc = putHatchKey(s, id, rec, &s->hatch.sets[index])) return rc;
  }
  return 0;
}

int putFontName(Style* s, const char* text, int32_t length) {
  // The new font is loaded before anything is changed, so a face that cannot be found leaves the
  // style with its old font and name.
  const int32_t font = styleFontSeams.load(text, length);
  if (font < 0 || font == kStyleNoFont) return errNoFont;
  // Past this line the two fonts differ, so releasing the old one cannot drop the font that is
  // about to be taken. The stored face name is also left alone when another name leads to the same
  // font.
  if (font == s->chr.font) return 0;
  if (s->chr.font != kStyleNoFont) styleFontSeams.release(s->chr.font);
  setName(&s->chr.fontName, &s->chr.fontNameLen, text, length);
  takeFont(s, static_cast<uint16_t>(font));
  return 0;
}

// Goes through the code setters, so a negative size given by key becomes 0 just as it does when
// given by code. The font name is the exception: it has to be loaded as well as stored.
int putChar(Style* s, int32_t id, const AChklValue& rec) {
  switch (id) {
    case kKeySize: return stSetReal(s, 769, rec.real);
    case kKeySlant: return stSetReal(s, 770, rec.real);
    case kKeyColor: return stSetLong(s, 772, rec.number);
    case kKeyFlag: return stSetLong(s, 771, rec.number);
    case kKeyWidth: return stSetLong(s, 775, rec.number);
    case kKeyFontName: return putFontName(s, static_cast<const char*>(rec.ptr), rec.number);
    default: return OBJ_NOT_APPLICABLE;
  }
}

// Step 1 of a put: a query-code name with a value of its kind.
bool putByCode(Style* s, const FeObj* key, const FeObj* value, int* rc) {
  const char* text;
  int32_t length;
  if (feValText(key, &text, &length) != 0) return false;
  const QueryCode* q = codeByName(text, length);
  if (!q) return false;
  // A whole number is accepted for a real field, but not a real number for a whole one. Strings
  // such as "fontName" are left to the key lists too, as putFontName has to load the font.
  if (q->kind == QKind::Real && (feIs(value, FeType::Real) || feIs(value, FeType::Int))) {
    double d = 0;
    feValNum(value, &d);
    *rc = stSetReal(s, q->code, d);
  } else if (q->kind == QKind::Int && feIs(value, FeType::Int)) {
    *rc = stSetLong(s, q->code, value->i);
  } else {
    return false;
  }
  // A setter that refuses, for instance "topMargin" on a character style, counts as not handled,
  // so styleAttrPut goes on to its other ways of reading the key.
  return *rc == 0;
}

// True once the code has answered, even if making the string object failed; that error comes back
// in rc. False means the name is no code, or belongs to another kind, and the caller should try
// other keys.
bool getByCode(const Style* s, const FeObj* key, FeObj* out, int* rc) {
  const char* text;
  int32_t length;
  if (feValText(key, &text, &length) != 0) return false;
  const QueryCode* q = codeByName(text, length);
  if (!q) return false;
  int32_t status = 0;
  if (q->kind == QKind::Real) {
    const double d = *stQueryExtendedP(s, q->code, 0, 0, &status);
    if (status == 0) feMakeReal(out, d);
  } else if (q->kind == QKind::Int) {
    const int32_t v = stQueryLong(s, q->code, 0, &status);
    if (status == 0) feMakeInt(out, v);
  } else {
    const char* t = stQueryStr(s, q->code, "", &status);
    if (status == 0) *rc = feMakeString(out, t, static_cast<int32_t>(std::strlen(t)));
  }
  return status == 0;
}

// Needed because code 1, the style's name, has no name of its own in kCodes and so is not found by
// codeByName.
bool isNameKey(const FeObj* key) {
  const char* text;
  int32_t length;
  return feValText(key, &text, &length) == 0 && length == 4 && std::memcmp(text, "name", 4) == 0;
}

// ---- Per-stream lists --------------------------------------------------------------

struct StreamStyles {
  Style** list = nullptr;  // list[0] is number 1
  uint32_t cap = 0;
  int32_t count = 0;
  // Number of open styleIOBegin calls. The numbering starts afresh at the outermost begin, and
  // nested brackets carry on with the same list.
  int32_t nesting = 0;
  bool unbalanced = false;
};

// Made at the first use, so a stream that meets no style has nothing to clear up in styleIOClose.
StreamStyles* stateOf(IOStream* s) {
  if (!s->styleState) {
    StreamStyles* st = nullptr;
    uAllocT(&st, nullptr, 1);
    s->styleState = st;
  }
  return static_cast<StreamStyles*>(s->styleState);
}

void append(StreamStyles* st, Style* style) {
  if (st->count >= static_cast<int32_t>(st->cap)) uAllocT(&st->list, &st->cap, st->count + kTableStep);
  // Catches an allocation that did not make room; the style is then left out of the list and gets
  // no number.
  if (st->count >= static_cast<int32_t>(st->cap)) {
    panic("mergeTblLen is bad %d, %d", static_cast<int>(st->count), static_cast<int>(st->cap));
    return;
  }
  st->list[st->count++] = style;
  // The reference keeps the style alive while its number is in use. Without it the record could be
  // freed and its address taken by a new style, which styleWrite would mistake for the old one.
  styleRef(style);
}

// Drops the list's references, the last first; 1 when a null entry was met.
int32_t emptyList(StreamStyles* st) {
  int32_t result = 0;
  for (int32_t i = st->count - 1; i >= 0; --i) {
    if (st->list[i]) styleUnref(st->list[i]);
    else result = 1;
  }
  // The array itself stays with its capacity for the next bracket; styleIOClose frees it.
  st->count = 0;
  return result;
}

// ---- The record --------------------------------------------------------------------

constexpr int32_t kRecordVersion = 4;
constexpr int32_t kOldRecordVersion = 2;  // for streams writing format versions below 2

int32_t kindCode(uint16_t kind) {
  switch (kind) {
    case kStyleChar: return 0;
    case kStyleText: return 1;
    case kStylePara: return 2;
    default: return 3;
  }
}
// The position is the code stored in files, so this order must match kindCode and cannot change
// without making existing records unreadable.
constexpr uint16_t kKindOfCode[] = {kStyleChar, kStyleText, kStylePara, kStyleHatch};

void badData(IOStream* s) { ioAbort(s, errBadData, "SBad data in file", nullptr); }

// Reads a stored text of at most kStyleNameMax bytes into the slot; the
// stored length, read before, only decides whether there is one.
int32_t readText(IOStream* s, uint16_t stored, char** slot, uint16_t* len) {
  char buffer[kStyleNameMax + 1];
  // One byte below the size of the buffer, which leaves room for a terminator. Whatever cap holds
  // after the read is the length that setName stores.
  uint16_t cap = std::min<uint16_t>(stored, kStyleNameMax);
  const int32_t n = ioFormat(s, "C", &cap, buffer);
  if (n < 0) return n;
  setName(slot, len, buffer, cap);
  return n;
}

int32_t ioChar(Style* st, IOStream* s, int32_t version) {
  StyleChar& c = st->chr;
  // The length of the face name goes out twice, as a number by itself and as the length of the
  // text. The width is written without a version test because both versions used for writing are
  // at least 2.
  if (!ioReading(s)) return ioFormat(s, "ffsssCc", &c.size, &c.slant, &c.flag, &c.color, &c.fontNameLen,
                                     &c.fontNameLen, c.fontName ? c.fontName : "", &c.width);
  uint16_t stored = 0;
  int32_t n = ioFormat(s, "ffsss", &c.size, &c.slant, &c.flag, &c.color, &stored);
  if (n < 0) return n;
  // Read even when the stored length is 0, because the writer puts out the text item in that case
  // as well. Skipping it would shift every later field.
  const int32_t t = readText(s, stored, &c.fontName, &c.fontNameLen);
  if (t < 0) return t;
  n += t;
  if (version >= 2) {
    const int32_t w = ioFormat(s, "c", &c.width);
    if (w < 0) return w;
    n += w;
  }
  // Font numbers are not stored, so the face name is loaded again. When that fails the style takes
  // the font number of the default character style, if there is one, but keeps the name it was
  // stored with.
  int32_t font = c.fontName ? styleFontSeams.load(c.fontName, c.fontNameLen) : -1;
  if (font < 0 || font == kStyleNoFont) font = defChar ? defChar->chr.font : kStyleNoFont;
  takeFont(st, static_cast<uint16_t>(font));
  return n;
}

int32_t ioText(Style* st, IOStream* s, int32_t version) {
  StyleText& t = st->text;
  // Only the format letters depend on the record version; the fields and their order are the same.
  // Streams of format versions below 2 are written with record version 2 and so use the older
  // letters.
  return ioFormat(s, version >= 3 ? "xxxx" : "DDDD", &t.topMargin, &t.bottomMargin, &t.leftMargin, &t.rightMargin);
}

int32_t ioPara(Style* st, IOStream* s, int32_t version) {
  StylePara& p = st->para;
  return ioFormat(s, version >= 3 ? "sxxxxx" : "sDDDDD", &p.align, &p.beforeLead, &p.lineLead, &p.firstLineIndent,
                  &p.leftIndent, &p.rightIndent);
}

int32_t ioLineSet(HatchLineSet& set, IOStream* s, int32_t version) {
  float f[7];
  uint16_t sh[3];
  float linephase = 0;
  float pattern[kHlsPatternMax] = {};
  int16_t patternlen = 0;
  const bool reading = ioReading(s);
  if (!reading) {
    // The first seven floats lie at offsets 0, 4 and so on up to 24. The values pass through local
    // variables because ioFormat wants typed addresses, and a line set is plain bytes.
    for (int32_t i = 0; i < 7; ++i) f[i] = hlsFloat(set, 4 * i);
    sh[0] = hlsShort(set, kHlsLines);
    sh[1] = hlsShort(set, kHlsLineType);
    // Records before version 4 get line types up to 6: type 6 is written as it is, type 7 as 0.
    // The line set in memory keeps its own type.
    if (version < 4 && sh[1] > 6) sh[1] = 0;
    sh[2] = hlsShort(set, kHlsLockpoint);
    linephase = hlsFloat(set, kHlsLinephase);
    patternlen = static_cast<int16_t>(hlsShort(set, kHlsPatternlen));
    for (int32_t i = 0; i < kHlsPatternMax; ++i) pattern[i] = hlsFloat(set, kHlsPattern + 4 * i);
  }
  // The stream order differs from the order in memory: the two short values come between the fifth
  // and the sixth float.
  int32_t n = ioFormat(s, "fffffssff", &f[0], &f[1], &f[2], &f[3], &f[4], &sh[0], &sh[1], &f[5], &f[6]);
  if (n < 0) return n;
  if (version >= 4) {
    const int32_t m = ioFormat(s, "sfs6f", &sh[2], &linephase, &patternlen, pattern);
    if (m < 0) return m;
    n += m;
  }
  // The line set is filled after all reads have succeeded, so a failed read leaves it as
  // setLineSets made it.
  if (reading) {
    for (int32_t i = 0; i < 7; ++i) hlsSetFloat(set, 4 * i, f[i]);
    hlsSetShort(set, kHlsLines, sh[0]);
    hlsSetShort(set, kHlsLineType, sh[1]);
    // Older records lack these fields, and the zeros from setLineSets stand for them.
    if (version >= 4) {
      hlsSetShort(set, kHlsLockpoint, sh[2]);
      hlsSetFloat(set, kHlsLinephase, linephase);
      hlsSetShort(set, kHlsPatternlen,
                  static_cast<uint16_t>(std::clamp<int32_t>(patternlen, 0, kHlsPatternMax)));
      for (int32_t i = 0; i < kHlsPatternMax; ++i) hlsSetFloat(set, kHlsPattern + 4 * i, pattern[i]);
    }
  }
  return n;
}

// Every line set takes at least one byte for each of its nine fields.
constexpr int32_t kLineSetLeast = 9;

int32_t ioHatch(Style* st, IOStream* s, int32_t version) {
  StyleHatch& h = st->hatch;
  // Read into a local, because setLineSets needs h.count to be the number of sets that are there
  // now, not the number it is asked to make.
  uint16_t count = h.count;
  int32_t n = ioFormat(s, "sffff", &count, &h.rotation, &h.tolerance, &h.offset, &h.scale);
  if (n < 0) return n;
  if (ioReading(s)) {
    // Tests the count against the bytes left before memory is taken for it. With 100 bytes left 11
    // sets may follow, since they need at least 99; a count of 12 would need 108 and is refused.
    if (static_cast<int64_t>(count) * kLineSetLeast > s->size - s->pos) {
      badData(s);
      return errBadData;
    }
    if (version >= 5) {
      const int32_t m = ioFormat(s, "2f", h.extra);
      if (m < 0) return m;
      n += m;
    }
    setLineSets(st, count);
  }
  // Serves both directions: when reading, setLineSets has just set h.count to the number from the
  // record.
  for (int32_t i = 0; i < h.count; ++i) {
    const int32_t m = ioLineSet(h.sets[i], s, version);
    if (m < 0) return m;
    n += m;
  }
  return n;
}

// Writes or reads one record: the kind code and the name length, the name if there is one, then
// the fields of the kind. Results add up along the way, and the first negative one ends the record
// and is returned.
int32_t styleIO(Style* st, IOStream* s) {
  const bool reading = ioReading(s);
  const int32_t version =
      ioClassVersion(s, styleCls, static_cast<uint16_t>(s->version < 2 ? kOldRecordVersion : kRecordVersion));
  int16_t code = static_cast<int16_t>(kindCode(st->kind));
  uint16_t nameLen = st->nameLen;
  int32_t n = ioFormat(s, "ss", &code, &nameLen);
  if (n < 0) return n;
  if (reading) {
    // Must come before the code is used as an index into kKindOfCode, which has four entries.
    if (code < 0 || code > 3) {
      badData(s);
      return errBadData;
    }
    // Has to precede the fields: the switch below chooses by this kind, and a character style must
    // have its no-font mark in place in case the read breaks off and the style is freed.
    initKind(st, kKindOfCode[code]);
    if (nameLen != 0) {
      const int32_t t = readText(s, nameLen, &st->name, &st->nameLen);
      if (t < 0) return t;
      n += t;
    }
  } else if (nameLen != 0) {
    const int32_t t = ioFormat(s, "C", &nameLen, static_cast<const char*>(st->name));
    if (t < 0) return t;
    n += t;
  }
  int32_t m = 0;
  switch (st->kind) {
    case kStyleChar: m = ioChar(st, s, version); break;
    case kStyleText: m = ioText(st, s, version); break;
    case kStylePara: m = ioPara(st, s, version); break;
    default: m = ioHatch(st, s, version); break;
  }
  return m < 0 ? m : n + m;
}

// ---- The class -----------------------------------------------------------------------

int32_t styleMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  auto* s = static_cast<Style*>(rec);
  switch (msg) {
    case objmFree: freeStyle(s); return 0;
    case objmAttrGet: return styleAttrGet(s, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return styleAttrPut(s, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmFeAGet: return styleAttrGetIndexed(s, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmFeAPut:
      return styleAttrPutIndexed(s, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    // A record made here has no kind yet; styleIO gives it one from the stored code. A slot that
    // already holds a record is left alone.
    case objmNew: {
      auto** slot = reinterpret_cast<void**>(a);
      if (!*slot) {
        Style* made = nullptr;
        uAllocT(&made, nullptr, 1);
        made->h.cls = styleCls;
        *slot = made;
      }
      return 0;
    }
    case objmIO: return styleIO(s, reinterpret_cast<IOStream*>(a));
    default: return 0;
  }
}

}  // namespace

// Loading, referencing and releasing fonts in this code goes through these functions. Until they
// are replaced no font can be loaded, and fonts are counted by nobody.
StyleFontSeams styleFontSeams = kFontDefaults;
void styleFontSeamsReset() { styleFontSeams = kFontDefaults; }

// ---- Line sets ---------------------------------------------------------------------------

float hlsFloat(const HatchLineSet& s, int32_t offset) {
  float v;
  // Copied byte by byte because the set is an untyped array: reading it through a float pointer
  // would break the aliasing and alignment rules of the language. The offset must leave four bytes
  // inside the array.
  std::memcpy(&v, s.bytes + offset, sizeof v);
  return v;
}
void hlsSetFloat(HatchLineSet& s, int32_t offset, float value) { std::memcpy(s.bytes + offset, &value, sizeof value); }
uint16_t hlsShort(const HatchLineSet& s, int32_t offset) {
  uint16_t v;
  std::memcpy(&v, s.bytes + offset, sizeof v);
  return v;
}
void hlsSetShort(HatchLineSet& s, int32_t offset, uint16_t value) {
  std::memcpy(s.bytes + offset, &value, sizeof value);
}

// ---- Records and sharing -------------------------------------------------------------------

uint16_t styleClass() { return styleCls; }
bool styleIs(const void* rec) { return rec && styleCls != 0 && static_cast<const ObjHeader*>(rec)->cls == styleCls; }

// No reference is taken for the caller, who adds one with styleRef to hold the style or frees it
// while nobody does.
Style* styleNew(uint16_t kind) {
  Style* s = nullptr;
  uAllocT(&s, nullptr, 1);
  s->h.cls = styleCls;
  initKind(s, kind);
  return s;
}

// The header counts in a byte and takes 255 for permanent, but one interned
// style can have more holders than that (every text of a drawing may share
// its character style): past kByteRefs the holders count in moreRefs, and
// the byte keeps room for the interpreter's own references.
int32_t styleRef(Style* s) {
  if (s->h.ref == kRefPermanent) return s->h.ref;
  if (s->h.ref < kByteRefs) {
    ++s->h.ref;
  } else {
    ++s->moreRefs;
  }
  // The true number of holders. Counting up from zero, the 130th call leaves 128 in the byte and 2
  // in moreRefs and returns 130. A permanent style returns its fixed mark instead.
  return s->h.ref + static_cast<int32_t>(s->moreRefs);
}

void styleUnref(Style* s) {
  if (!s || s->h.ref == kRefPermanent) return;
  // The overflow count is used up first, so the byte cannot reach zero while holders are still
  // counted in moreRefs.
  if (s->moreRefs > 0) {
    --s->moreRefs;
    return;
  }
  // A style that was never referenced is at 0 already and is freed as well.
  if (s->h.ref > 0) --s->h.ref;
  if (s->h.ref == 0) freeStyle(s);
}

// Enters the style without comparing it, so equal styles can stand side by side when this is
// called directly. The caller's reference is left as it is, and the kind must not change while the
// style is in the table.
Style* styleRegister(Style* s) {
  if (inTable(s)) return s;  // a style holds one slot
  int32_t i = table.len;
  if (!table.empty.empty()) {
    i = table.empty.top();
    table.empty.pop();
  } else {
    if (table.len >= static_cast<int32_t>(table.cap)) uAllocT(&table.slots, &table.cap, table.len + kTableStep);
    ++table.len;
  }
  table.slots[i] = s;
  s->tableSlot = i + 1;
  // Inserting in order keeps the list ascending, which the binary search in leaveTable requires:
  // slot 5 put into 0, 3, 7 gives 0, 3, 5, 7. A kind without a list still gets its slot but is
  // never found by a search.
  if (std::vector<int32_t>* list = kindSlots(s->kind)) list->insert(std::upper_bound(list->begin(), list->end(), i), i);
  return s;
}

Style* styleIntern(Style* s) {
  if (const std::vector<int32_t>* list = kindSlots(s->kind)) {
    // Goes from the highest slot down, so of several equal entries the one in the highest slot is
    // chosen.
    for (auto i = list->rbegin(); i != list->rend(); ++i) {
      Style* t = table.slots[*i];
      if (t == s) return s;  // its own reference stands for the one it would gain
      if (t && styleEqual(t, s)) {
        styleRef(t);
        // The caller's reference moves from s to t. If it was the last one, s is gone after this
        // line, so callers must go on with the returned pointer alone.
        styleUnref(s);
        return t;
      }
    }
  }
  return styleRegister(s);
}

int styleEqual(const Style* a, const Style* b) {
  if (a->kind != b->kind || a->nameLen != b->nameLen) return 0;
  if (a->nameLen && std::memcmp(a->name, b->name, a->nameLen) != 0) return 0;
  // Numbers are compared by their bytes, not by value: 0.0 and -0.0 count as different, and a NaN
  // equals another with the same bits.
  auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  switch (a->kind) {
    case kStyleText:
      return same(a->text.topMargin, b->text.topMargin) && same(a->text.bottomMargin, b->text.bottomMargin) &&
             same(a->text.leftMargin, b->text.leftMargin) && same(a->text.rightMargin, b->text.rightMargin) &&
             same(a->text.xScale, b->text.xScale);
    case kStylePara:
      return same(a->para.align, b->para.align) && same(a->para.beforeLead, b->para.beforeLead) &&
             same(a->para.lineLead, b->para.lineLead) && same(a->para.firstLineIndent, b->para.firstLineIndent) &&
             same(a->para.leftIndent, b->para.leftIndent) && same(a->para.rightIndent, b->para.rightIndent);
    case kStyleChar:
      // The font number decides and the face name is not looked at, so two names that lead to the
      // same font do not keep styles apart.
      return same(a->chr.size, b->chr.size) && same(a->chr.slant, b->chr.slant) && a->chr.flag == b->chr.flag &&
             a->chr.color == b->chr.color && a->chr.font == b->chr.font && a->chr.width == b->chr.width;
    case kStyleHatch: {
      const StyleHatch& x = a->hatch;
      const StyleHatch& y = b->hatch;
      return x.count == y.count && same(x.rotation, y.rotation) && same(x.scale, y.scale) &&
             same(x.tolerance, y.tolerance) && same(x.offset, y.offset) && same(x.extra, y.extra) &&
             (x.count == 0 || std::memcmp(x.sets, y.sets, sizeof(HatchLineSet) * x.count) == 0);
    }
    default: return 0;
  }
}

int32_t styleTableUsed() {
  return static_cast<int32_t>(std::count_if(table.slots, table.slots + table.len, [](Style* s) { return s; }));
}
// Does not shrink when styles leave, since empty slots stay counted until styleClose;
// styleTableUsed gives the filled ones.
int32_t styleTableSize() { return table.len; }

// ---- Copies and defaults ----------------------------------------------------------------------

namespace {

int copyOfKind(const Style* s, Style** out, uint16_t kind) {
  *out = nullptr;
  if (!s) return 0;
  if (s->kind != kind) return FE_TYPECHECK;
  Style* c = styleNew(kind);
  c->flags = s->flags;
  c->text = {};
  // Copies the fields of whichever kind in one block, pointers included. Each owned pointer is
  // then set to null before setName or setLineSets sees it; otherwise they would free or resize
  // memory that still belongs to the source.
  std::memcpy(&c->text, &s->text, sizeof(Style) - offsetof(Style, text));
  c->name = nullptr;
  c->nameLen = 0;
  setName(&c->name, &c->nameLen, s->name, s->nameLen);
  if (kind == kStyleChar) {
    c->chr.fontName = nullptr;
    c->chr.fontNameLen = 0;
    setName(&c->chr.fontName, &c->chr.fontNameLen, s->chr.fontName, s->chr.fontNameLen);
    // The block copy brought the font number but no reference. The copy needs its own, because
    // freeStyle releases the font once for each style.
    takeFont(c, s->chr.font);
  }
  if (kind == kStyleHatch) {
    c->hatch.sets = nullptr;
    c->hatch.count = 0;
    setLineSets(c, s->hatch.count);
    if (s->hatch.count) std::memcpy(c->hatch.sets, s->hatch.sets, sizeof(HatchLineSet) * s->hatch.count);
  }
  *out = c;
  return 0;
}

// The slot takes a referenced copy and lets go of what it held.
int setDefault(Style** slot, const Style* s) {
  Style* copy = nullptr;
  // The copy is made before the old default is let go, so a caller may pass the current default
  // itself. A null style clears the slot.
  if (s) styleCopy(s, &copy);
  if (copy) styleRef(copy);
  Style* old = *slot;
  *slot = copy;
  styleUnref(old);
  return 0;
}

}  // namespace

int styleCopyText(const Style* s, Style** out) { return copyOfKind(s, out, kStyleText); }
int styleCopyPara(const Style* s, Style** out) { return copyOfKind(s, out, kStylePara); }
int styleCopyChar(const Style* s, Style** out) { return copyOfKind(s, out, kStyleChar); }
int styleCopyHatch(const Style* s, Style** out) { return copyOfKind(s, out, kStyleHatch); }

int styleCopy(const Style* s, Style** out) {
  *out = nullptr;
  if (!s) return 0;
  switch (s->kind) {
    case kStyleText: case kStylePara: case kStyleChar: case kStyleHatch: return copyOfKind(s, out, s->kind);
    default: panic("unknown case"); return 0;
  }
}

Style* styleDefText() { return defText; }
Style* styleDefPara() { return defPara; }
Style* styleDefChar() { return defChar; }
int styleSetDefText(const Style* s) { return setDefault(&defText, s); }
int styleSetDefPara(const Style* s) { return setDefault(&defPara, s); }
int styleSetDefChar(const Style* s) { return setDefault(&defChar, s); }

Style* styleDocCharMake() {
  Style* own = nullptr;
  if (defChar) {
    styleCopyChar(defChar, &own);
  } else {
    // No preferences document gave one: without a size and a face every
    // text a new document makes (a dimension's among them) is invisible.
    own = styleNew(kStyleChar);
    own->chr.size = kProgramCharSize;
    putFontName(own, kProgramCharFace, static_cast<int32_t>(std::strlen(kProgramCharFace)));
  }
  // The caller owns this one reference and gives it back through styleDocCharRelease. Having its
  // own copy, a document can change its character style without touching the default it came from.
  styleRef(own);
  return own;
}

// Shares the given style instead of copying it as styleSetDefChar does, so later changes to the
// document's style show in the default too. The new reference is taken before the old one is
// dropped, and null leaves no default.
void styleDocCharCurrent(Style* own) {
  if (own == defChar) return;
  if (own) styleRef(own);
  Style* old = defChar;
  defChar = own;
  styleUnref(old);
}

void styleDocCharRelease(Style** slot) {
  Style* s = *slot;
  *slot = nullptr;
  // If this style is also the current default it lives on, since defChar holds a reference of its
  // own.
  styleUnref(s);
}

int32_t styleDocBracket(IOStream* s, int32_t begin) {
  if (begin) {
    styleIOBegin(s);
    return 0;
  }
  return styleIOEnd(s);
}

// ---- Queries ----------------------------------------------------------------------------------

extern "C" const double* stQueryExtendedP(const Style* s, int32_t code, uint32_t low, uint32_t high,
                                          int32_t* status) {
  // One cell serves all calls, so the value must be copied out before the next query overwrites
  // it.
  static double cell;
  int32_t rc = checkCode(s, code, QKind::Real);
  if (rc == 0) {
    RealField f = realField(const_cast<Style*>(s), code);
    cell = f.d ? *f.d : static_cast<double>(*f.f);
  } else {
    // On failure the caller's fallback is returned, passed as the two halves of a double. A high
    // half of 0x3FF00000 with a low half of 0 makes 1.0.
    const uint64_t bits = static_cast<uint64_t>(high) << 32 | low;
    std::memcpy(&cell, &bits, sizeof cell);
  }
  if (status) *status = rc;
  return &cell;
}

extern "C" int32_t stQueryLong(const Style* s, int32_t code, int32_t fallback, int32_t* status) {
  const int32_t rc = checkCode(s, code, QKind::Int);
  if (status) *status = rc;
  return rc == 0 ? longField(s, code) : fallback;
}

extern "C" const char* stQueryStr(const Style* s, int32_t code, const char* fallback, int32_t* status) {
  const int32_t rc = checkCode(s, code, QKind::Str);
  if (status) *status = rc;
  if (rc != 0) return fallback;
  // checkCode has left the two string codes, 1 and 774. A style without that text gives an empty
  // string with status 0, not the fallback, which is kept for codes that do not fit.
  const char* text = code == 1 ? s->name : s->chr.fontName;
  return text ? text : "";
}

extern "C" void stQueryHatchLineSet(const Style* s, int32_t index, HatchLineSet* out) {
  // With a wrong kind or index `out` is left untouched and no status is given, so callers should
  // fill it beforehand or check the count.
  if (s->kind != kStyleHatch || index < 0 || index >= s->hatch.count) return;
  std::memcpy(out->bytes, s->hatch.sets[index].bytes, sizeof out->bytes);
}

void styleFontSpec(const Style* s, StyleFontSpec* out) {
  // The kind is not tested, so s must be a character style.
  const StyleChar& c = s->chr;
  *out = StyleFontSpec{c.size, c.slant, c.flag, c.color, c.font, c.width, c.fontName, c.fontNameLen};
}

int32_t stSetReal(Style* s, int32_t code, double value) {
  if (int32_t rc = checkCode(s, code, QKind::Real)) return rc;
  if (value < 0 && !keepsNegative(code)) value = 0;
  RealField f = realField(s, code);
  if (f.d) *f.d = value;
  else *f.f = static_cast<float>(value);
  return 0;
}

int32_t stSetLong(Style* s, int32_t code, int32_t value) {
  if (int32_t rc = checkCode(s, code, QKind::Int)) return rc;
  switch (code) {
    case 513: s->para.align = static_cast<int16_t>(value); break;
    case 771: s->chr.flag = static_cast<uint16_t>(value); break;
    case 772: s->chr.color = static_cast<uint16_t>(value); break;
    case 773:
      if (s->chr.font != kStyleNoFont) styleFontSeams.release(s->chr.font);
      takeFont(s, static_cast<uint16_t>(value));
      break;
    // Stored in one byte, so 300 becomes 44; the 16-bit fields above are cut in the same way.
    case 775: s->chr.width = static_cast<uint8_t>(value); break;
    default:  // 1025
      // Tested before any change, so a refused count leaves the line sets as they were.
      if (value < 0 || value > kStyleMaxLineSets) return FE_RANGECHECK;
      setLineSets(s, value);
      break;
  }
  return 0;
}

// ---- Attributes ---------------------------------------------------------------------------------

int styleAttrPut(Style* s, const FeObj* key, const FeObj* value) {
  int rc = 0;
  // The key is tried in turn as a code name, as "name", as the number of a line set and last in
  // the key list of the kind. A failure here is no error yet, so rc is dropped.
  if (putByCode(s, key, value, &rc)) return 0;
  if (isNameKey(key)) {
    const char* text;
    int32_t length;
    if (feValText(value, &text, &length) != 0) return FE_TYPECHECK;
    setName(&s->name, &s->nameLen, text, length);
    return 0;
  }
  if (s->kind == kStyleHatch && feIs(key, FeType::Int)) return putLineSetPairs(s, key->i, value);
  // Text and paragraph styles have no further keys, and an unknown one is accepted without effect.
  if (s->kind != kStyleChar && s->kind != kStyleHatch) return 0;
  AChklValue rec;
  const int id = uiAChkl(listOf(s), key, value, &rec);
  if (s->kind == kStyleChar) return id == 0 ? OBJ_NOT_APPLICABLE : putChar(s, id, rec);
  // For a hatch an unknown key is ignored, while a known key with an unsuitable value reports its
  // error. Character styles report both as not applicable.
  if (id == 0) return rec.error == FE_UNDEFINED ? 0 : rec.error;
  return putHatchKey(s, id, rec, nullptr);
}

int styleAttrGet(const Style* s, const FeObj* key, FeObj* out) {
  int rc = 0;
  if (getByCode(s, key, out, &rc)) return rc;
  if (isNameKey(key)) return feMakeString(out, s->name ? s->name : "", s->nameLen);
  // The fields of the other kinds have code names and were answered above. The hatch fields have
  // none in kCodes, so they are looked up by key.
  if (s->kind != kStyleHatch) return OBJ_NOT_APPLICABLE;
  AChklValue rec;
  const int id = uiAIdl(hatchChkl, key, &rec);
  return id == 0 ? OBJ_NOT_APPLICABLE : getHatchKey(s, id, nullptr, out);
}

namespace {

// The line set and key of a two-element index: 0, 269 or 267.
int indexedLineSet(const Style* s, const FeObj* index, int32_t* set, int* id) {
  if (s->kind != kStyleHatch) return FE_TYPECHECK;
  const FeObj* n = feArrayAt(index, 0);
  if (!feIs(n, FeType::Int)) return FE_TYPECHECK;
  // The line set must exist already: unlike a whole number as key in styleAttrPut, an indexed
  // access does not add sets.
  if (n->i < 0 || n->i >= s->hatch.count) return FE_RANGECHECK;
  *set = n->i;
  AChklValue rec;
  *id = uiAIdl(hatchChkl, feArrayAt(index, 1), &rec);
  return *id == 0 ? OBJ_NOT_APPLICABLE : 0;
}

int indexShape(const FeObj* index) {
  if (!feIs(index, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(index);
  // One element is a plain key of the style; two are the number of a line set and a key within it.
  return n == 1 || n == 2 ? 0 : FE_LENGTHCHECK;
}

}  // namespace

int styleAttrPutIndexed(Style* s, const FeObj* index, const FeObj* value) {
  if (int rc = indexShape(index)) return rc;
  if (feArrayLength(index) == 1) return styleAttrPut(s, feArrayAt(index, 0), value);
  int32_t set = 0;
  int id = 0;
  if (int rc = indexedLineSet(s, index, &set, &id)) return rc;
  AChklValue rec;
  // The key was found without a value before; this second lookup checks the value against the
  // key's type and converts it.
  if (uiAChkl(hatchChkl, feArrayAt(index, 1), value, &rec) == 0) return rec.error;
  return putHatchKey(s, id, rec, &s->hatch.sets[set]);
}

int styleAttrGetIndexed(const Style* s, const FeObj* index, FeObj* out) {
  if (int rc = indexShape(index)) return rc;
  if (feArrayLength(index) == 1) return styleAttrGet(s, feArrayAt(index, 0), out);
  int32_t set = 0;
  int id = 0;
  if (int rc = indexedLineSet(s, index, &set, &id)) return rc;
  return getHatchKey(s, id, &s->hatch.sets[set], out);
}

int stylePutPairs(Style* s, const FeObj* pairs) {
  if (!pairs || feIs(pairs, FeType::Null)) return 0;
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(pairs);
  if (n % 2) return FE_LENGTHCHECK;
  // Pairs take effect in order, so a repeated key ends with its last value. The first error stops
  // the run, and the pairs before it stay applied.
  for (int32_t i = 0; i < n; i += 2)
    if (int rc = styleAttrPut(s, feArrayAt(pairs, i), feArrayAt(pairs, i + 1))) return rc;
  return 0;
}

extern "C" int styleMakeHatch(const void* pairs, Style** out) {
  *out = nullptr;
  Style* s = styleNew(kStyleHatch);
  if (int rc = stylePutPairs(s, static_cast<const FeObj*>(pairs))) {
    // Freed directly because nobody holds the new style yet; `out` stays null. On success the
    // style is handed over without a reference and outside the table.
    freeStyle(s);
    return rc;
  }
  *out = s;
  return 0;
}

// ---- Streams ------------------------------------------------------------------------------------

void styleIOBegin(IOStream* s) {
  StreamStyles* st = stateOf(s);
  // Also drops what was listed by styles written or read outside a bracket, so numbering in the
  // outermost bracket starts at 1.
  if (st->nesting++ == 0) emptyList(st);
}

int32_t styleIOEnd(IOStream* s) {
  StreamStyles* st = stateOf(s);
  if (st->nesting == 0) {
    // An end without a begin does not push the nesting below zero; it is remembered and reported
    // by styleIOClose.
    st->unbalanced = true;
    return 0;
  }
  if (--st->nesting == 0) return emptyList(st);
  return 0;
}

void styleIOClose(IOStream* s) {
  auto* st = static_cast<StreamStyles*>(s->styleState);
  if (!st) return;
  // Reported before the cleanup, which would wipe out the counts that show the imbalance.
  if (st->nesting != 0 || st->count != 0 || st->unbalanced) uError(0, "Tunbalanced styleIO calls", nullptr);
  // What an unbalanced stream still lists is released, not leaked.
  emptyList(st);
  uFree(&st->list);
  uFree(&st);
  s->styleState = nullptr;
}

int32_t styleWrite(Style* style, IOStream* s) {
  if (!styleIs(style)) {
    print("styleWrite, invalid style: %lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(style)));
    uError(0, "Tbad styleWrite", nullptr);
    return -1;
  }
  StreamStyles* st = stateOf(s);
  // Compares pointers, not contents, so equal styles are written once only if they have been
  // interned. A first style goes out as 0 and its record, and the next mention of it as 1.
  for (int32_t i = 0; i < st->count; ++i) {
    if (st->list[i] == style) {
      int32_t number = i + 1;
      return ioFormat(s, "l", &number);
    }
  }
  // The number is given before the record is written, while styleRead gives it afterwards. Both
  // sides still agree, because a style record contains no other style.
  append(st, style);
  int32_t zero = 0;
  const int32_t n = ioFormat(s, "l", &zero);
  if (n < 0) return n;
  const int32_t r = objWrite(style, s);
  return r < 0 ? r : n + r;
}

int32_t styleRead(Style** out, IOStream* s) {
  if (out) *out = nullptr;
  StreamStyles* st = stateOf(s);
  int32_t number = 0;
  const int32_t n = ioFormat(s, "l", &number);
  if (n < 0) return -1;
  if (number != 0) {
    // Numbers run from 1 to count; anything else refers to a style that this stream has not met.
    if (number < 0 || number > st->count) {
      print("style read error stId = %ld, tblLen = %d\n", static_cast<long>(number), static_cast<int>(st->count));
      uError(0, "Tbad styleRead", nullptr);
      return -1;
    }
    // The reference belongs to the stream's list. A caller who keeps the style has to take its own
    // before the outermost styleIOEnd.
    if (out) *out = st->list[number - 1];
    return n;
  }
  int32_t end = 0;
  void* obj = nullptr;
  const int32_t r = objRead(s, &end, &obj);
  if (!obj) return -1;
  if (!styleIs(obj)) {
    // A record of another class read where a style stands: nobody holds it.
    if (static_cast<ObjHeader*>(obj)->ref == 0) objFree(obj);
    else objDeRef(&obj);
    print("style read error stId = %ld, tblLen = %d\n", 0L, static_cast<int>(st->count));
    uError(0, "Tbad styleRead", nullptr);
    return -1;
  }
  auto* style = static_cast<Style*>(obj);
  // Listed even when the caller passed no `out` or when r is negative: later numbers count on the
  // entry, and the list's reference is what frees the style in the end.
  append(st, style);
  if (out) *out = style;
  return r < 0 ? r : n + r;
}

// ---- Start and close ------------------------------------------------------------------------------

void styleClassInit() {
  // A new start of the interpreter interns the keys afresh.
  styleCls = objClassDefD("style", 0, styleMethod);
  // Lists left from an earlier start are dropped before new ones are made.
  uiAChklFree(&nameChkl);
  uiAChklFree(&charChkl);
  uiAChklFree(&hatchChkl);
  uiDefAChkl(&nameChkl, kNameChkl);
  uiDefAChkl(&charChkl, kCharChkl);
  uiDefAChkl(&hatchChkl, kHatchChkl);
}

void styleClose() {
  // The defaults go while the table still exists, because freeing a style clears its slot there.
  styleUnref(defText);
  styleUnref(defPara);
  styleUnref(defChar);
  defText = defPara = defChar = nullptr;
  uFree(&table.slots);
  // Slots are a plain array that Table does not free itself, hence the line before. Styles that
  // others still hold live on; with len at 0 their old slot numbers fail inTable, so they can be
  // freed or registered again later.
  table = Table{};
  uiAChklFree(&nameChkl);
  uiAChklFree(&charChkl);
  uiAChklFree(&hatchChkl);
}
