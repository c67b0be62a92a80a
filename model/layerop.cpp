/*
 * Scripts reach the current document's layers through the built-ins registered here, most of which
 * are thin wrappers that pass a name to the layer or table operations. Two of them return a small
 * handle object holding only a layer number, and reading or writing a handle's attributes goes
 * through its class method to the live table entry, so a handle never caches colour or name.
 * Listing and searching share a text format in which two marker bytes come before the name.
 * layerInit must run before any handle is made, because it assigns the class number and builds the
 * key list, and layerClose releases what was built.
 */
#include "model/layerop.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/strutil.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/op.h"
#include "fe/string.h"
#include "model/achkl.h"
#include "model/ctabop.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/tblop.h"

namespace {

// Longest listed entry in bytes, markers included, so a decorated entry keeps at most 78 bytes of
// the name.
constexpr int32_t kListCut = 80;
constexpr char kHiddenMark = static_cast<char>(0xCA);
constexpr char kVisibleMark = '\x12';
constexpr char kWorkMark = static_cast<char>(0xA5);
constexpr char kOtherMark = static_cast<char>(0xCA);

// Both stay 0 until layerInit registers the classes; newHandle stamps layerCls into each handle.
uint16_t layerCls, layrtblCls;

// ---- The layer handle --------------------------------------------------------

enum LayerKey : int16_t { kKeyColor = 1, kKeyPen = 2, kKeyFont = 3, kKeyVisible = 4, kKeyName = 5 };
// "layer" and "name" are two spellings of one key. Ids start at 1 because handlePut treats a
// result of 0 as a failed check, and the zero entry ends the list.
constexpr AChklDef kLayerChkl[] = {
    {kKeyColor, "colorno", "I"}, {kKeyPen, "linewidth", "I"}, {kKeyFont, "linefontno", "I"},
    {kKeyVisible, "visible", "B"}, {kKeyName, "layer", "S"},   {kKeyName, "name", "S"},
    {0, nullptr, nullptr}};
AChklEntry* layerChkl;

// A handle is shaped like an object header; only its class and layer count.
GObj* newHandle(int32_t layer) {
  // Value-initialised, so every field other than class and layer is zero. The handle lives until
  // layerMethod receives objmFree, which deletes it. Layer numbers run 0..255, so the byte holds
  // them all.
  auto* h = new GObj{};
  h->head.cls = layerCls;
  h->layer = static_cast<uint8_t>(layer);
  return h;
}

int handleGet(const GObj* h, const FeObj* key, FeObj* out) {
  int32_t visible = 0;
  // This call screens out a missing document or layer before the entry is used, and also supplies
  // the answer for the visible key.
  const int32_t rc = objLayerVisible(h, &visible);
  if (rc != 0) return rc;
  const LayerEntry* e = layerEntry(nullptr, h->layer);
  AChklValue rec;
  switch (uiAIdl(layerChkl, key, &rec)) {
    case kKeyColor: feMakeInt(out, layerAttrColor(e->attrs)); return 0;
    case kKeyPen: feMakeInt(out, layerAttrPen(e->attrs)); return 0;
    case kKeyFont: feMakeInt(out, layerAttrFont(e->attrs)); return 0;
    case kKeyVisible: feMakeBool(out, visible); return 0;
    case kKeyName: {
      const char* name = e->head.name ? e->head.name : "";
      return feMakeString(out, name, static_cast<int32_t>(std::strlen(name)));
    }
    default: return FE_UNKNOWNKEY;
  }
}

// Replaces one byte of the attribute word and leaves the other three alone. With word 0x04030201,
// shift 8 and value 0x105, only the low byte 0x05 is kept and the word becomes 0x04030501.
void setByte(uint32_t* word, int shift, int32_t value) {
  *word = (*word & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) & 0xFFu) << shift;
}

// Writes straight into the table entry, so the change belongs to the layer and shows through every
// handle with that number. The visible key can be read but not set: it falls to the default case,
// which logs it and returns 0.
int handlePut(const GObj* h, const FeObj* key, const FeObj* value) {
  int32_t visible = 0;
  if (objLayerVisible(h, &visible) == errNoDoc) return errNoDoc;
  LayerEntry* e = layerEntry(nullptr, h->layer);
  if (!e) return -1;
  AChklValue rec;
  const int id = uiAChkl(layerChkl, key, value, &rec);
  switch (id) {
    case kKeyColor: setByte(&e->attrs, 8, rec.number); break;
    case kKeyPen: setByte(&e->attrs, 16, rec.number); break;
    case kKeyFont: setByte(&e->attrs, 24, rec.number); break;
    case kKeyName: {
      const auto* name = static_cast<const char*>(rec.ptr);
      int32_t other = 0;
      // Looks the name up without creating it; anything but "not found" refuses the rename. That
      // includes the layer's own present name, which is found and so gives errNameExists.
      if (tblName2Num(layerCurTable(), name, rec.number, 0, &other) != errNotFound) return errNameExists;
      // A copy, so that the old name passed to the rename does not depend on the entry's text
      // while that entry is being renamed.
      const std::string old(e->head.name ? e->head.name : "");
      if (int rc = tblReName(layerCurTable(), old.data(), static_cast<int32_t>(old.size()), name, rec.number))
        return rc;
      break;
    }
    default:
      // A check that failed for a reason other than an undefined key is reported to the caller; an
      // undefined key is only logged and counts as success.
      if (id == 0 && rec.error != FE_UNDEFINED) return rec.error;
      print("[layer.c] layerPut: bad key\n");
      return 0;
  }
  // New objects start from the default object, so when the work layer was edited its style is
  // applied again to pick up the new values.
  if (h->layer == getCurLayerNo())
    if (GObj* def = objSeams.defaultObject()) layerNoSetStyle(def, h->layer);
  return 0;
}

int32_t layerMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  auto* h = static_cast<GObj*>(rec);
  switch (msg) {
    case objmFree: delete h; return 0;
    case objmAttrGet: return handleGet(h, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return handlePut(h, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    default: return OBJ_NO_ANSWER;
  }
}

int32_t layrtblMethod(void*, int32_t, intptr_t, intptr_t, intptr_t) { return OBJ_NO_ANSWER; }

// ---- Built-ins -----------------------------------------------------------------

int opLayer(intptr_t, FeText name, void** out) {
  int32_t layer = 0;
  if (int rc = tblName2Num(layerCurTable(), name.text, name.length, 0, &layer)) return rc;
  Group* g = nullptr;
  layerObjects(layer, &g);
  *out = g;
  return 0;
}

// Decorated entries begin with two markers, which the sort passes over.
const char* sortKey(const std::string& entry) {
  return !entry.empty() && (entry[0] == kVisibleMark || entry[0] == kHiddenMark) && entry.size() >= 2
             ? entry.c_str() + 2
             : entry.c_str();
}

int opListLayers(int32_t decorate, int32_t visibleOnly) {
  NamedTbl* t = layerCurTable();
  if (!t) return FE_UNDEFINED;
  const int32_t work = getCurLayerNo();
  std::vector<std::string> entries;
  for (int32_t n = 0; n < t->count; ++n) {
    const LayerEntry* e = layerEntry(t, n);
    const std::string name(e->head.name ? e->head.name : "");
    const bool hidden = layerAttrFlags(e->attrs) & kLayerHidden;
    // Freed entries have no name and drop out here, along with names starting with a dot.
    if (name.empty() || name[0] == '.' || (visibleOnly && hidden)) continue;
    std::string entry = name;
    // The first byte tells hidden from visible, the second marks the work layer. The hidden and
    // "other" marks share one value, so position alone tells them apart.
    if (decorate) entry = std::string{hidden ? kHiddenMark : kVisibleMark, n == work ? kWorkMark : kOtherMark} + name;
    entry.resize(std::min<size_t>(entry.size(), kListCut));
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const std::string& a, const std::string& b) { return alphacmp(sortKey(a), sortKey(b)) < 0; });
  // Pushed in sorted order, which leaves the last name on top of the stack.
  for (const std::string& entry : entries)
    if (int rc = feStrPush(entry.data(), static_cast<int32_t>(entry.size()))) return rc;
  return 0;
}

// Drops all leading markers, however many there are; a name made only of markers gives length 0.
int opStripName(FeText name, FeTextOut* out) {
  const char* s = name.text;
  int32_t n = name.length;
  while (n > 0 && tblIsMarker(*s)) ++s, --n;
  out->text = strMake(s, n, nullptr);
  out->length = n;
  return 0;
}

// Expects entries in the decorated form of opListLayers, while the wanted name is given without
// markers. The comparison is exact, and the first match wins.
int opLayerFind(FeText name, const FeObj* array, int32_t* found) {
  *found = 0;
  if (!feIs(array, FeType::Array)) return FE_TYPECHECK;
  const std::string_view wanted(name.text, static_cast<size_t>(std::max(name.length, 0)));
  for (int32_t i = 0; i < feArrayLength(array); ++i) {
    const char* text = nullptr;
    int32_t length = 0;
    if (!feIs(feArrayAt(array, i), FeType::String) || feValText(feArrayAt(array, i), &text, &length) != 0)
      return FE_TYPECHECK;
    std::string_view item(text, static_cast<size_t>(length));
    // Two bytes go without checking that they are markers, so an undecorated "Wall" would be
    // compared as "ll".
    if (item.size() > 1) item.remove_prefix(2);
    if (item == wanted) {
      *found = 1;
      // The index is pushed by hand because it exists only on a match; without one, found = 0 is
      // the sole result.
      return feLongPush(i);
    }
  }
  return 0;
}

int opLayerHide(FeText name, int32_t mode) { return aLayerHide(name.text, name.length, mode); }
int opLayerDelete(FeText name) { return layerDelete(name.text, name.length); }
int opLayerRename(FeText oldName, FeText newName) {
  return layerRename(oldName.text, oldName.length, newName.text, newName.length);
}
int opLayerDefine(FeText name) { return aLayerDefine(name.text, name.length); }

int opLayerMatch(void* a, void* b) {
  // The operands arrive as untyped pointers, so both classes must be confirmed before the casts to
  // Group.
  if (!a || !b || static_cast<ObjHeader*>(a)->cls != grpClass() || static_cast<ObjHeader*>(b)->cls != grpClass())
    return FE_TYPECHECK;
  layerMatch(static_cast<Group*>(a), static_cast<Group*>(b));
  return 0;
}

int opSetWorkLayer(FeText name) { return layerSetWorkByName(name.text, name.length); }

int opCurLayer(void** out) {
  int32_t layer = 0;
  const int32_t rc = layerCurrent(&layer);
  *out = newHandle(layer);
  return rc;
}

int opFindNamedLayer(FeText name, void** out) {
  int32_t layer = 0;
  // The 1 creates the layer when the name is missing, unlike opLayer, which passes 0 and returns
  // the lookup error.
  if (int rc = tblName2Num(layerCurTable(), name.text, name.length, 1, &layer)) return rc;
  *out = newHandle(layer);
  return 0;
}

template <bool On>
int opClump() {
  layerSetClump(On);
  return 0;
}

}  // namespace

uint16_t layerHandleClass() { return layerCls; }

void layerInit() {
  feInstallOpDS<opLayer>("aLayer", "PS#Q");
  // Both list built-ins run the same function; the value in angle brackets fixes visibleOnly.
  feInstallOpDS<opListLayers>("aListLayers", "BB<false>");
  feInstallOpDS<opListLayers>("aListVisLayers", "BB<true>");
  feInstallOpDS<opStripName>("aStripName", "!S#S");
  feInstallOpDS<opLayerFind>("aLayerFind", "!SO#B");
  feInstallOpDS<opLayerHide>("aLayerHide", "SI");
  feInstallOpDS<opLayerDelete>("aLayerDelete", "S");
  feInstallOpDS<opLayerRename>("aLayerRename", "SS");
  feInstallOpDS<opLayerDefine>("aLayerDefine", "S");
  feInstallOpDS<tblOpNumber>("aLayerNumber", "PSI<0>#I");
  feInstallOpDS<tblOpGenName>("aLayerGenName", "PS#S");
  feInstallOpDS<opLayerMatch>("aLayerMatch", "!QQ");
  feInstallOpDS<opSetWorkLayer>("aSetWorkLayer2", "S");
  feInstallOpDS<opCurLayer>("aCurLayer", "!#Q");
  feInstallOpDS<opFindNamedLayer>("aFindNamedLayer", "S#Q");
  feInstallOpDS<opClump<true>>("aStartClumpElementLayerHide", "!");
  feInstallOpDS<opClump<false>>("aEndClumpElementLayerHide", "!");
  layerCls = objClassDefD("layer", 0, layerMethod);
  layrtblCls = objClassDefD("layrtbl", 0, layrtblMethod);
  // Built once, so a repeated layerInit keeps the existing list.
  if (!layerChkl) uiDefAChkl(&layerChkl, kLayerChkl);
  ctabNameClassesInit();
  layerIoInit();
}

void layerClose() {
  uiAChklFree(&layerChkl);
  // Turns the flag off in case a script started clump hiding and never ended it.
  layerSetClump(false);
  layerStandInFree();
}
