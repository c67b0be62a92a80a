/*
 * Opens the colour tables to scripts, objects and stored preferences. ctabInit registers the
 * operators, which mostly work on the current table. ctabNameClassesInit defines two classes: a
 * stateless one that converts between colour names and IDs, and one whose instances hold just a
 * number into 16 shared names. Those names, the menu size and the cached texts live in one
 * OpState, which the preference variable for names reads and fills as well. ctabConnectObjSeams
 * passes the name and position lookups on to the object code.
 */
#include "model/ctabop.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/strutil.h"
#include "base/translate.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/op.h"
#include "fe/string.h"
#include "model/achkl.h"
#include "model/ctab.h"
#include "model/docvar.h"
#include "model/gobj.h"
#include "model/stream.h"

namespace {

constexpr int32_t kColorentNames = 16;
constexpr const char* kColorentDefaults[kColorentNames] = {
    "black", "red", "yellow", "green", "cyan", "blue", "magenta", ".white", "", "", "", "", "", "Selection",
    "Grid", "Background"};
// The escapes keep two plain question marks from standing side by side, which is how a trigraph
// begins.
constexpr char kUnknownName[] = "?\?\?";

struct OpState {
  int32_t maxMenu = 7;
  std::string more = "More...";
  std::string names[kColorentNames];
  // Set by a put to a colorent or by names read from the preferences; until then colorNamesVar
  // stores no names.
  bool namesChanged = false;
  // Backs the pointer that ctabNameList returns, so it has to outlive the call; the next call
  // rewrites it.
  std::string nameList;
};
OpState ops;
uint16_t colortblCls, colorentCls;

struct Colorent {
  ObjHeader head;
  uint8_t number;
};

std::string translated(const char* text) {
  const char* out = text;
  translate(0, text, &out);
  return out ? out : "";
}

int textOut(const char* text, FeTextOut* out) {
  const auto n = static_cast<int32_t>(std::strlen(text));
  out->text = strMake(text, n, nullptr);
  out->length = n;
  return 0;
}

// A new instance for the operand stack, whose value holds its only reference.
void giveTo(FeObj* out, void* rec) {
  feFobMake(out, rec);
  --static_cast<ObjHeader*>(rec)->ref;
}

int32_t definedCount(const ColorTable* t) {
  int32_t n = 0;
  for (int32_t i = 0; t && i < t->count; ++i) n += (t->entries[i].flags & kColorDefined) ? 1 : 0;
  return n;
}

// The n-th defined entry of the current table.
const ColorEntry* definedEntry(int32_t n) {
  // n goes down at defined entries only, because the flag test comes first. With entry 1
  // undefined, n = 1 finds entry 2. A negative n finds nothing.
  ColorTable* t = ctabCur();
  for (int32_t i = 0; t && i < t->count; ++i)
    if ((t->entries[i].flags & kColorDefined) && n-- == 0) return &t->entries[i];
  return nullptr;
}

// Offers the first 254 entries at most. The first push that fails ends the loop and its error is
// returned; names pushed before it are not taken back here.
int pushDefinedNames(ColorTable* t) {
  for (int32_t i = 0; t && i < t->count && i < kCtabMenuIds; ++i) {
    const ColorEntry& e = t->entries[i];
    if (!(e.flags & kColorDefined)) continue;
    if (int rc = feStrPush(e.name, static_cast<int32_t>(std::strlen(e.name)))) return rc;
  }
  return 0;
}

// ---- Built-ins -------------------------------------------------------------

int opTableMake(FeObj* out) {
  ColorTable* t = ctabNew();
  // Being current is not a reference, so giveTo can still leave the script's value as the one
  // owner.
  ctabSetCur(t);
  giveTo(out, t);
  return 0;
}
int opTableGet(FeObj* out) {
  // No reference is dropped here, unlike for a new table, because this one already has its owner.
  feFobMake(out, ctabCur());
  return 0;
}
int opAvailCount(FeObj* out) {
  feMakeInt(out, definedCount(ctabCur()));
  return 0;
}
int opIdToIndex(int32_t id, FeObj* out) {
  feMakeInt(out, ctabIdToIndex(ctabCur(), id));
  return 0;
}
int opIndexToId(int32_t index, FeObj* out) {
  const ColorEntry* e = ctabEntry(ctabCur(), index, true);
  feMakeInt(out, e && (e->flags & kColorDefined) ? e->id : -1);
  return 0;
}
int opIdToMenuIndex(int32_t id, FeObj* out) {
  feMakeInt(out, ctabIdToMenuIndex(id));
  return 0;
}
int opMenuIndexToId(int32_t n, FeObj* out) {
  const ColorEntry* e = definedEntry(n);
  feMakeInt(out, e ? e->id : -1);
  return 0;
}
int opIdToName(int32_t id, FeTextOut* out) {
  const char* name = ctabIdName(id);
  return textOut(name ? name : kUnknownName, out);
}
int opIndexToName(int32_t index, FeTextOut* out) {
  const char* name = ctabIndexName(index);
  return textOut(name ? name : kUnknownName, out);
}
int opMenuIndexToName(int32_t n, FeTextOut* out) {
  const ColorEntry* e = definedEntry(n);
  return textOut(e ? e->name : kUnknownName, out);
}
int opTruncateName(FeText name, FeTextOut* out) {
  // Cuts to what an entry can hold: a name of 20 characters comes back as its first 15.
  const int32_t n = std::clamp(name.length, 0, static_cast<int32_t>(kColorNameMax));
  out->text = strMake(name.text, n, nullptr);
  out->length = n;
  return 0;
}
int opSetInvert(int32_t on) {
  ctabSetInverted(on != 0);
  return 0;
}
int opGetInvert(int32_t* out) {
  *out = ctabInverted();
  return 0;
}
template <bool On>
int opCube(FeObj* out) {
  // Applies to palette records built from now on, so the palette has to be remade before the
  // change shows.
  ctabSetCube(On);
  feMakeBool(out, On);
  return 0;
}
int opCubeBase(FeObj* out) {
  feMakeInt(out, ctabLastCubeBase());
  return 0;
}
int opCubeSize(FeObj* out) {
  feMakeInt(out, ctabLastCubeSize());
  return 0;
}
int opRemakePalette() {
  ctabRemakePalette();
  return 0;
}
int opGetMaxMenu(FeObj* out) {
  feMakeInt(out, ops.maxMenu);
  return 0;
}
int opSetMaxMenu(int32_t n) {
  // Accepts 1 to 253. Another number is ignored without an error and the old size stays.
  if (n >= 1 && n <= kCtabMenuIds - 1) ops.maxMenu = n;
  return 0;
}
int opMoreString(FeObj* out) {
  return feMakeString(out, ops.more.data(), static_cast<int32_t>(ops.more.size()));
}
int opListColors() {
  ColorTable* t = ctabCur();
  return pushDefinedNames(t ? t : ctabSeams.defaultDocTable());
}
int opListColorsForMask(int32_t) {
  // There is no fallback to the default document here, so without a current table COLOR_NONE is
  // the one name pushed.
  if (int rc = pushDefinedNames(ctabCur())) return rc;
  return feStrPush("COLOR_NONE", 10);
}

// ---- colorent ----------------------------------------------------------------

enum ColorentKey : int16_t { kEntName = 1, kEntNumber = 2, kEntRgb = 3 };
constexpr AChklDef kColorentChkl[] = {
    {kEntName, "name", "S"}, {kEntNumber, "number", "I"}, {kEntRgb, "rgb", "3s"}, {0, nullptr, nullptr}};
AChklEntry* colorentChkl;

Colorent* newColorent(int32_t number) {
  auto* c = new Colorent{};
  c->head.cls = colorentCls;
  // Kept in 8 bits, so 300 would become 44. The reference count starts at 0, unlike that of a new
  // table.
  c->number = static_cast<uint8_t>(number);
  return c;
}

int colorentGet(const Colorent* c, const FeObj* key, FeObj* out) {
  AChklValue rec;
  switch (uiAIdl(colorentChkl, key, &rec)) {
    case kEntName: {
      // Looked up by number at each call, so a new name shows in every instance with that number.
      // A number of 16 or more has no name and fails.
      const char* name = ctabColorentName(c->number);
      if (!name) return -1;
      return feMakeString(out, name, static_cast<int32_t>(std::strlen(name)));
    }
    case kEntNumber: feMakeInt(out, c->number); return 0;
    // The entry keeps no colour of its own.
    default: return FE_UNKNOWNKEY;
  }
}

int colorentPut(const Colorent* c, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  const int id = uiAChkl(colorentChkl, key, value, &rec);
  // The value is checked for its form and then not kept; the put just marks the names as changed.
  if (id == kEntRgb) {
    ops.namesChanged = true;
    return 0;
  }
  if (id != kEntName) return id == 0 && rec.error != FE_UNDEFINED ? rec.error : FE_UNKNOWNKEY;
  if (c->number >= kColorentNames) return -1;
  const std::string_view name(static_cast<const char*>(rec.ptr), static_cast<size_t>(rec.number));
  // Refuses a name that another slot has. The entry's own slot is skipped, so putting its present
  // name again succeeds.
  for (int32_t i = 0; i < kColorentNames; ++i)
    if (i != c->number && alphaEq(ops.names[i], name)) return errNameExists;
  ops.names[c->number] = name;
  ops.namesChanged = true;
  return 0;
}

int32_t colorentMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  auto* c = static_cast<Colorent*>(rec);
  switch (msg) {
    case objmFree: delete c; return 0;
    case objmAttrGet: return colorentGet(c, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return colorentPut(c, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    default: return -1;
  }
}

// Searches by the first pair only, though the array must have an even length. A match pushes the
// instance and reports 1; an empty array or an unknown name reports 0 and pushes nothing.
int opColorFind(const FeObj* pairs, int32_t* found) {
  *found = 0;
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(pairs);
  if (n % 2) return FE_LENGTHCHECK;
  if (n == 0) return 0;
  AChklValue rec;
  int32_t number = -1;
  // The key is identified before the value is converted, so that "rgb" is turned away as a search
  // key.
  const int id = uiAIdl(colorentChkl, feArrayAt(pairs, 0), &rec);
  if (id != kEntName && id != kEntNumber) return FE_UNKNOWNKEY;
  if (!uiAChkl(colorentChkl, feArrayAt(pairs, 0), feArrayAt(pairs, 1), &rec)) return rec.error;
  switch (id) {
    case kEntName:
      // This searches the colour table's names, not the 16 colorent names; the ID found becomes
      // the number of the instance.
      if (colorNameToIndex(nullptr, static_cast<const char*>(rec.ptr), rec.number, &number) != 0) return 0;
      break;
    default: number = rec.number; break;
  }
  Colorent* c = newColorent(number);
  const int rc = feFobPush(c);
  if (rc) {
    delete c;
    return rc;
  }
  *found = 1;
  return 0;
}

// ---- colortbl --------------------------------------------------------------------

int32_t colortblMethod(void*, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  switch (msg) {
    case objmNameToNum:
      return colorNameToIndex(nullptr, reinterpret_cast<const char*>(a), static_cast<int32_t>(b),
                              reinterpret_cast<int32_t*>(c));
    case objmNumToName: {
      // The caller gets a pointer to the name inside the table entry, not a copy, so it is good
      // only while that entry stands.
      const char* name = ctabIdName(static_cast<int32_t>(a));
      if (!name) return -1;
      *reinterpret_cast<const char**>(b) = name;
      *reinterpret_cast<int32_t*>(c) = static_cast<int32_t>(std::strlen(name));
      return 0;
    }
    case objmNameList: *reinterpret_cast<const char**>(a) = ctabNameList(); return 0;
    default: return -1;
  }
}

// ---- Preference variables -------------------------------------------------------

constexpr uint32_t kPrefsDocument = kIoSaveCopy;

int32_t invertVar(const char*, void*, IOStream* s) {
  int32_t on = ctabInverted();
  const int32_t rc = ioFormat(s, "l", &on);
  // The value has been read either way, which moves the stream past it; whether it is applied
  // depends on the stream.
  if (ioReading(s) && docVarGlobalsApply(s)) ctabSetInverted(on != 0);
  return rc;
}

int32_t colorNamesVar(const char*, void*, IOStream* s) {
  const bool prefs = (s->flags & kPrefsDocument) != 0;
  if (!ioReading(s)) {
    // Other documents, and preferences with unchanged names, store a bare count of 0. Otherwise 16
    // records go out, each with its number, its name and a zero colour.
    int32_t count = prefs && ops.namesChanged ? kColorentNames : 0;
    int32_t bytes = ioFormat(s, "i", &count);
    for (int32_t i = 0; i < count; ++i) {
      int32_t number = i;
      char* name = ops.names[i].data();
      int16_t rgb[3] = {};
      bytes += ioFormat(s, "iS3s", &number, &name, rgb);
    }
    return bytes;
  }
  int32_t count = 0;
  int32_t bytes = ioFormat(s, "i", &count);
  // Each record takes more than one byte: a count beyond what is left is damage.
  if (count < 0 || count > s->size - s->pos) {
    ioAbort(s, errBadData, "SBad data in file", nullptr);
    return errBadData;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t number = 0;
    char* name = nullptr;
    int16_t rgb[3] = {};
    bytes += ioFormat(s, "iS3s", &number, &name, rgb);
    if (prefs) {
      // The low 4 bits of the stored number pick the slot, which keeps it in 0..15: 17 goes to
      // slot 1. Outside the preferences the record is read and dropped.
      ops.names[number & (kColorentNames - 1)] = name ? name : "";
      ops.namesChanged = true;
    }
    uFree(&name);
  }
  return bytes;
}

}  // namespace

// Puts a semicolon after each name, the last one included: "Black;Red;Yellow;". Undefined entries
// are left out, so a name's place in the list agrees with ctabIdToMenuIndex.
const char* ctabNameList() {
  ops.nameList.clear();
  for (int32_t id = 0; id < kCtabMenuIds; ++id) {
    const ColorTable* t = ctabCur();
    const ColorEntry* e = t && id < t->count ? &t->entries[id] : nullptr;
    if (!e || !(e->flags & kColorDefined)) continue;
    ops.nameList += e->name;
    ops.nameList += ';';
  }
  return ops.nameList.c_str();
}

const char* ctabColorentName(int32_t number) {
  return number >= 0 && number < kColorentNames ? ops.names[number].c_str() : nullptr;
}
bool ctabColorentChanged() { return ops.namesChanged; }
int32_t ctabMaxMenuSize() { return ops.maxMenu; }

void ctabInit() {
  // Runs first, so that the table class and the translated names exist before an operator can be
  // called.
  ctabClassInit();
  docVarDef(invertVar, {"$INVERTBKGRND"});
  ops.more = translated("More...");
  // The format has to fit the function's parameters: "!i#O" goes with an int32_t and an FeObj*.
  // The same function serves this name and the next.
  feInstallOpDS<opTableMake>("aColorTableMake", "!#O");
  feInstallOpDS<opTableMake>("aNewColorTable", "!#O");
  feInstallOpDS<opTableGet>("aColorTableGet", "!#O");
  feInstallOpDS<opAvailCount>("aAvailColorCount", "!#O");
  feInstallOpDS<opIdToIndex>("aColorTranslateIDToIndex", "!i#O");
  feInstallOpDS<opIndexToId>("aColorTranslateIndexToID", "!i#O");
  feInstallOpDS<opIdToMenuIndex>("aColorTranslateIDToAIndex", "!i#O");
  feInstallOpDS<opMenuIndexToId>("aColorTranslateAIndexToID", "!i#O");
  feInstallOpDS<opIdToName>("aColorTranslateIDToName", "!i#S");
  feInstallOpDS<opIndexToName>("aColorTranslateIndexToName", "!i#S");
  feInstallOpDS<opMenuIndexToName>("aColorTranslateAIndexToName", "!i#S");
  feInstallOpDS<opTruncateName>("aColorTruncateName", "!S#S");
  feInstallOpDS<opSetInvert>("aColorSetInvert", "!B");
  feInstallOpDS<opGetInvert>("aInvertGetState", "!#B");
  feInstallOpDS<opCube<true>>("aCTabColorCubeOn", "!#O");
  feInstallOpDS<opCube<false>>("aCTabColorCubeOff", "!#O");
  feInstallOpDS<opCubeBase>("aCTabGetLastCubeBase", "!#O");
  feInstallOpDS<opCubeSize>("aCTabGetLastCubeSize", "!#O");
  feInstallOpDS<opRemakePalette>("aCTabRemakePalette", "!");
  feInstallOpDS<opGetMaxMenu>("aCTabGetMaxMenuSize", "!#O");
  feInstallOpDS<opSetMaxMenu>("aCTabSetMaxMenuSize", "!i");
  feInstallOpDS<opMoreString>("aCTabGetMoreString", "!#O");
  feInstallOpDS<opListColors>("aListColors", "!");
  feInstallOpDS<opListColorsForMask>("aListColorsForMask", "!i<0>");
  feInstallOpDS<opColorFind>("aColorFind", "O#B");
}

void ctabNameClassesInit() {
  colortblCls = objClassDefD("colortbl", 0, colortblMethod);
  colorentCls = objClassDefD("colorent", 0, colorentMethod);
  if (!colorentChkl) uiDefAChkl(&colorentChkl, kColorentChkl);
  for (int32_t i = 0; i < kColorentNames; ++i) ops.names[i] = *kColorentDefaults[i] ? translated(kColorentDefaults[i]) : "";
  // Defaults do not count as a change, so they are not written to the preferences.
  ops.namesChanged = false;
  docVarDef(colorNamesVar, {"$COLORTBL"});
}

void ctabOpClose() {
  uiAChklFree(&colorentChkl);
  // The names are empty from here until ctabNameClassesInit fills them again, and the menu size is
  // back at 7.
  ops = OpState{};
}

void ctabConnectObjSeams() {
  objSeams.colorNames = ctabNameList;
  objSeams.colorPosition = ctabIdToMenuIndex;
  // Adapts the call to one that returns the ID itself, with -1 for no match, in place of a status
  // and an output.
  objSeams.colorNameToIndex = [](const char* name, int32_t length) {
    int32_t id = -1;
    colorNameToIndex(nullptr, name, length, &id);
    return id;
  };
  objSeams.colorIndexToName = ctabIdName;
}
