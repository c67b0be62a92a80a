/*
 * Keeps the layers of the current document and everything that depends on a layer's number.
 * Operations reach the document through layerSeams, which yields its table and its work layer, and
 * those given a name look up its number first. Being hidden is recorded twice, as a bit in the
 * layer's attribute word and as a flag on the objects, and hiding or moving objects must keep the
 * two in step. In files an object's layer number passes through numberIO: on writing it is counted
 * for the layer segment, on reading it is translated by the map that the segment left in the
 * stream, so the segment has to be read before the objects.
 */
#include "model/layer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/translate.h"
#include "fe/class.h"
#include "model/damage.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/viewseams.h"

// A layer is an entry of the document's named table and its number is the
// entry number, which never changes while the table lives: objects hold only
// the number. Freeing a layer empties its name and keeps its attribute word,
// so a layer made later in that entry starts with the old attributes.
//
// Streams carry a map of layer numbers (IOStream::layerMap): written, the
// objects counted per layer; read, each stored number's layer in the
// document being read.

namespace {

// Defaults until a document and a view are connected: with no document, lookups end in errNoTable
// instead of reaching for a table.
bool noDoc(LayerDocRef*) { return false; }
void noDraw(int32_t, int32_t, bool) {}
void noDeselect(Group*) {}
constexpr LayerSeams kLeastSeams = {.curDoc = noDoc};
constexpr LayerViewSeams kLeastViewSeams = {.drawLayer = noDraw, .deselect = noDeselect};

// Stream layer state bits (IOStream::layerState).
constexpr uint8_t kMapMade = 0x01;
constexpr uint8_t kZombieLogged = 0x02;
constexpr char kZombieName[] = "unassigned";

// One setting for the whole program, not per document; aLayerHide hands it to drawLayer.
bool clumpFlag = false;

bool curDoc(LayerDocRef* ref) {
  *ref = {};
  // True means that both pointers can be followed. The table they lead to may still be null, so
  // callers test it separately.
  return layerSeams.curDoc(ref) && ref->table && ref->workLayer;
}

// A missing entry and a freed one both give an empty name, so callers need one test for the two.
std::string_view nameOf(const LayerEntry* e) { return e && e->head.name ? e->head.name : ""; }
// A leading '.' marks an internal layer, such as ".temp".
bool listed(std::string_view name) { return !name.empty() && name[0] != '.'; }
bool hiddenEntry(const LayerEntry* e) { return e && (layerAttrFlags(e->attrs) & kLayerHidden); }
int32_t len(std::string_view s) { return static_cast<int32_t>(s.size()); }

// The number of a layer of the current table; 0 or the lookup's error.
int find(const char* name, int32_t length, int32_t create, int32_t* out) {
  NamedTbl* t = layerCurTable();
  if (!t) return errNoTable;
  return tblName2Num(t, name, length, create, out);
}

// Matches gobjectClass itself and no other class; layerNoSet refuses to hide such an object.
bool isDefaultStyleObject(const GObj* obj) { return obj->head.cls == gobjectClass(); }

void setHiddenFlag(GObj* obj, bool hidden) {
  obj->flags = static_cast<uint16_t>(hidden ? obj->flags | kGobjHidden : obj->flags & ~kGobjHidden);
}

}  // namespace

LayerSeams layerSeams = kLeastSeams;
void layerSeamsReset() { layerSeams = kLeastSeams; }
LayerViewSeams layerViewSeams = kLeastViewSeams;
void layerViewSeamsReset() { layerViewSeams = kLeastViewSeams; }

// ---- Tables --------------------------------------------------------------------

NamedTbl* layerTblNew(int32_t seed) {
  NamedTbl* t = tblNew(kLayerMax, sizeof(LayerEntry));
  tblSetKeyFn(t, objLayerNo, nullptr);
  // Copying and reading start from an empty table, because seeded names would take entries before
  // the ones being brought in.
  if (!seed) return t;
  for (const char* text : {"Layer^0", ".temp", "Construction", "Dimension", "Constraints"}) {
    const char* local = text;
    translate(0, text, &local);
    char* name = nullptr;
    int32_t length = 0;
    // The generated name is an allocated string, freed below whether or not the entry was added.
    if (tblGenName(t, local, static_cast<int32_t>(std::strlen(local)), &name, &length) == 0)
      tblAdd(t, name, length);
    uFree(&name);
  }
  return t;
}

NamedTbl* layerTblCopy(NamedTbl* table) {
  NamedTbl* t = layerTblNew(0);
  if (!table) return t;
  // Freed entries are held by stand-in names until every entry is in place,
  // so that no later name reuses them and every number keeps its name.
  const int32_t n = std::min(table->count, kLayerMax);
  std::vector<std::string> standIns;
  for (int32_t i = 0; i < n; ++i) {
    const LayerEntry* from = layerEntry(table, i);
    std::string name(nameOf(from));
    if (name.empty()) {
      name = "\x01" + std::to_string(i);
      standIns.push_back(name);
    }
    int32_t number = -1;
    // Stops at the first entry that cannot be placed, since the ones after it would no longer get
    // their own numbers.
    if (tblName2Num(t, name.data(), len(name), 1, &number) != 0) break;
    // Freed entries hand over their attribute word too, as the copy must behave like the original
    // when they are used again.
    layerEntry(t, number)->attrs = from->attrs;
  }
  // Renaming to the empty name turns the held entries back into freed ones.
  for (const std::string& name : standIns) tblReName(t, name.data(), len(name), "", 0);
  return t;
}

void layerTblFree(NamedTbl* table) { tblFree(&table); }

NamedTbl* layerCurTable() {
  LayerDocRef ref;
  return curDoc(&ref) ? static_cast<NamedTbl*>(*ref.table) : nullptr;
}

namespace {
NamedTbl* standInLayers = nullptr;
}  // namespace

NamedTbl* dxLayerTbl() {
  // Without a document table a seeded one is made on first use and kept until layerStandInFree.
  if (NamedTbl* t = layerCurTable()) return t;
  if (!standInLayers) standInLayers = layerTblNew(1);
  return standInLayers;
}

void layerStandInFree() {
  layerTblFree(standInLayers);
  standInLayers = nullptr;
}

LayerEntry* layerEntry(NamedTbl* table, int32_t layer) {
  // A null table means the current document's; the result may be null and has to be tested.
  return static_cast<LayerEntry*>(tblEntry(table ? table : layerCurTable(), layer));
}

// Gives for each number in a the number of the layer with the same name in b, adding it there when
// absent. Freed entries, a null b and names that cannot be added map to 0. The array has at least
// one element, comes from new[] and passes to the caller.
int layerTblMap(NamedTbl* a, NamedTbl* b, int32_t** map, int32_t* count) {
  *count = a ? a->count : 0;
  *map = new int32_t[static_cast<size_t>(std::max(*count, 1))]();
  for (int32_t i = 0; i < *count; ++i) {
    const std::string name(nameOf(layerEntry(a, i)));
    int32_t number = 0;
    if (!name.empty() && b && tblName2Num(b, name.data(), len(name), 1, &number) == 0) (*map)[i] = number;
  }
  return 0;
}

// ---- Objects and layers ------------------------------------------------------

int32_t objLayerNo(const void* obj) { return static_cast<const GObj*>(obj)->layer; }

int32_t layerNoSet(void* object, int32_t layer, int32_t redraw) {
  if (!object) return 0;
  const bool hidden = hiddenEntry(layerEntry(nullptr, layer));
  // Objects hold their layer in one byte.
  const auto number = static_cast<uint8_t>(layer);
  // A group and a single object both arrive as void, and the class in the header tells them apart
  // before the cast.
  if (static_cast<ObjHeader*>(object)->cls == grpClass()) {
    auto* g = static_cast<Group*>(object);
    // Damage is recorded before the members are flagged hidden, and drawing waits until the flags
    // are cleared, so both find the members visible.
    if (redraw && hidden) grpDamage(g);
    if (int rc = grpForEach(g, [&](GObj* m) {
          // A non-zero result stops the walk; members passed before this one keep their new layer.
          if (hidden && isDefaultStyleObject(m)) return static_cast<int>(errCannotHideWorkLayer);
          m->layer = number;
          setHiddenFlag(m, hidden);
          return 0;
        }))
      return rc;
    if (redraw && !hidden) grpForEach(g, [](GObj* m) { return viewSeams.objDrawDeferred(m), 0; });
    return 0;
  }
  auto* obj = static_cast<GObj*>(object);
  if (hidden && isDefaultStyleObject(obj)) return errCannotHideWorkLayer;
  obj->layer = number;
  // A single object is redrawn when its visibility changes, not when just its layer number does.
  if (((obj->flags & kGobjHidden) != 0) != hidden) {
    if (redraw && hidden) objDamage(obj);
    setHiddenFlag(obj, hidden);
    if (redraw && !hidden) viewSeams.objDrawDeferred(obj);
  }
  return 0;
}

int32_t layerNameSet(GObj* obj, const char* name, int32_t length, int32_t redraw) {
  int32_t layer = 0;
  if (int rc = find(name, length, 0, &layer)) return rc;
  return layerNoSet(obj, layer, redraw);
}

int32_t layerNoSetStyle(GObj* obj, int32_t layer) {
  const LayerEntry* e = layerEntry(nullptr, layer);
  if (!e) return errBadLayer;
  layerNoSet(obj, layer, 0);
  obj->color = layerAttrColor(e->attrs);
  // The pen sits above the low five bits and the font within them: pen 2 and font 3 give 2 * 32 +
  // 3 = 67.
  obj->style = static_cast<uint8_t>(layerAttrPen(e->attrs) * 32 + (layerAttrFont(e->attrs) & 31));
  return 0;
}

int32_t layerNoQuery(int32_t what, int32_t layer) {
  const LayerEntry* e = layerEntry(nullptr, layer);
  if (!e) return -1;
  // Yes is 0 and no is -1: 1 asks for a visible layer, 2 for a hidden one, 4 for one with a name.
  // 3 returns the number itself.
  switch (what) {
    case 1: return hiddenEntry(e) ? -1 : 0;
    case 2: return hiddenEntry(e) ? 0 : -1;
    case 3: return layer;
    case 4: return nameOf(e).empty() ? -1 : 0;
    default: return -1;
  }
}

int32_t layerQuery(int32_t what, const char* name, int32_t length) {
  int32_t layer = 0;
  if (int rc = find(name, length, 0, &layer)) return rc;
  return layerNoQuery(what, layer);
}

int32_t objLayerVisible(const GObj* obj, int32_t* visible) {
  LayerDocRef ref;
  // The failures have separate codes: no document, -2 for no table, -1 for no such entry. In those
  // cases visible is not written.
  if (!curDoc(&ref)) return errNoDoc;
  auto* t = static_cast<NamedTbl*>(*ref.table);
  if (!t) return -2;
  const LayerEntry* e = layerEntry(t, obj->layer);
  if (!e) return -1;
  *visible = hiddenEntry(e) ? 0 : 1;
  return 0;
}

int32_t layerClumpHideOn() { return clumpFlag ? 1 : 0; }
void layerSetClump(bool on) { clumpFlag = on; }

int32_t layerWork() {
  LayerDocRef ref;
  // Without a document the answer is 0, which is also a possible layer number.
  return curDoc(&ref) ? *ref.workLayer : 0;
}

void layerSetWork(int32_t layer) {
  LayerDocRef ref;
  if (curDoc(&ref)) *ref.workLayer = static_cast<uint8_t>(layer);
}

// ---- Operations --------------------------------------------------------------------

int32_t layerObjects(int32_t layer, Group** out) {
  // The callback cannot capture, since it is passed as a plain function with a data pointer; the
  // layer therefore travels by address. The callers here hold a reference on the resulting group
  // while they use it.
  grpBegin();
  sieveEnumDoc(
      [](GObj* obj, void* data) {
        if (objLayerNo(obj) == *static_cast<int32_t*>(data)) grpAdd(obj);
        return 0;
      },
      &layer);
  *out = grpEnd();
  return 0;
}

int32_t aLayerHide(const char* name, int32_t length, int32_t mode) {
  int32_t layer = 0;
  if (int rc = find(name, length, 0, &layer)) return rc;
  LayerEntry* e = layerEntry(nullptr, layer);
  const bool wasHidden = hiddenEntry(e);
  // Mode 0 shows, 1 hides, and another value toggles. A layer already in the wanted state returns
  // at once, without redrawing or an event.
  if ((mode == 0 && !wasHidden) || (mode == 1 && wasHidden)) return 0;
  // Covers toggling as well, so the work layer cannot become hidden from here.
  if (mode != 0 && layer == layerWork()) return errCannotHideWorkLayer;
  e->attrs ^= kLayerHidden;
  const bool hidden = !wasHidden;
  Group* objects = nullptr;
  layerObjects(layer, &objects);
  // The reference holds the list while the view's functions run on it.
  objRef(objects);
  // When hiding, the layer is drawn before its objects are flagged; when showing, after the flags
  // are cleared. In both directions drawLayer meets objects without the hidden flag.
  if (hidden) layerViewSeams.drawLayer(layer, 1, clumpFlag);
  grpForEach(objects, [hidden](GObj* m) { return setHiddenFlag(m, hidden), 0; });
  if (hidden) layerViewSeams.deselect(objects);
  else layerViewSeams.drawLayer(layer, 0, clumpFlag);
  objDeRef(&objects);
  eventBroadcast(kEvLayerChanged, nullptr);
  return 0;
}

int32_t layerDelete(const char* name, int32_t length) {
  int32_t layer = 0;
  if (int rc = find(name, length, 0, &layer)) return rc;
  // Objects are placed on the work layer, and files fall back on it, so its entry has to stay.
  if (layer == layerWork()) return errCannotDeleteWorkLayer;
  Group* objects = nullptr;
  layerObjects(layer, &objects);
  objRef(objects);
  // A locked object refuses and stays on its (now freed) layer.
  grpForEach(objects, [](GObj* m) { return objDelete(m, 1), 0; });
  objDeRef(&objects);
  // Copied, because nameOf looks into the very entry that the rename is about to empty.
  const std::string stored(nameOf(layerEntry(nullptr, layer)));
  const int rc = tblReName(layerCurTable(), stored.data(), len(stored), "", 0);
  eventBroadcast(kEvLayerDeleted, nullptr);
  return rc;
}

namespace {
// A leading '.' is refused because listed leaves such names out of the user's choices.
bool definable(const char* name, int32_t length) { return name && length > 0 && name[0] != '.'; }
}  // namespace

int32_t layerRename(const char* oldName, int32_t oldLength, const char* newName, int32_t newLength) {
  if (!definable(newName, newLength)) return errBadName;
  NamedTbl* t = layerCurTable();
  if (!t) return errNoTable;
  const int rc = tblReName(t, oldName, oldLength, newName, newLength);
  if (rc == 0) eventBroadcast(kEvLayerChanged, nullptr);
  return rc;
}

int32_t aLayerDefine(const char* name, int32_t length) {
  if (!definable(name, length)) return errBadName;
  int32_t layer = 0;
  // Looked up without creating first, so that an existing name can be reported; an error other
  // than errNotFound is passed on unchanged.
  const int found = find(name, length, 0, &layer);
  if (found == 0) return errNameExists;
  if (found != errNotFound) return found;
  if (int rc = find(name, length, 1, &layer)) return rc;
  int32_t result = -1;
  // The new layer takes the work layer's attributes, replacing what a freed entry may have kept.
  // Without both entries the result stays -1, though the event is still sent.
  LayerEntry* e = layerEntry(nullptr, layer);
  if (const LayerEntry* work = layerEntry(nullptr, layerWork()); e && work) {
    e->attrs = work->attrs;
    result = 0;
  }
  eventBroadcast(kEvLayerDefined, nullptr);
  return result;
}

int32_t layerSetWorkByName(const char* name, int32_t length) {
  int32_t layer = 0;
  if (int rc = find(name, length, 0, &layer)) return rc;
  const LayerEntry* e = layerEntry(nullptr, layer);
  if (!e) return -1;
  // The counterpart of aLayerHide's refusal to hide the work layer.
  if (hiddenEntry(e)) return errCannotSetWorkLayer;
  layerSetWork(layer);
  // The default object follows with the layer's number, colour, pen and font.
  if (GObj* def = objSeams.defaultObject()) layerNoSetStyle(def, layer);
  return 0;
}

int32_t layerCurrent(int32_t* layer) {
  LayerDocRef ref;
  *layer = 0;
  if (!curDoc(&ref)) return errNoDoc;
  auto* t = static_cast<NamedTbl*>(*ref.table);
  const LayerEntry* work = layerEntry(t, *ref.workLayer);
  // A missing or hidden work layer is replaced in the document itself by the first listed, visible
  // layer that is not barred from substituting. If none qualifies, the old number stays and is
  // returned.
  if (!work || hiddenEntry(work)) {
    for (int32_t n = 0; t && n < t->count; ++n) {
      const LayerEntry* e = layerEntry(t, n);
      if (listed(nameOf(e)) && !(layerAttrFlags(e->attrs) & (kLayerHidden | kLayerNotSubstitute))) {
        *ref.workLayer = static_cast<uint8_t>(n);
        break;
      }
    }
  }
  *layer = *ref.workLayer;
  return 0;
}

void layerMatch(Group* a, Group* b) {
  struct Seen {
    uint32_t signature;
    uint8_t layer;
  };
  // The low byte of the signature picks the bucket and the full value is compared later: 0x105 and
  // 0x205 share bucket 5 but do not match.
  std::vector<Seen> buckets[256];
  grpForEach(a, [&](GObj* m) {
    uint32_t signature = 0;
    objSignature(m, &signature);
    buckets[signature & 255].push_back(Seen{signature, m->layer});
    return 0;
  });
  long hits = 0, total = 0;
  grpForEach(b, [&](GObj* m) {
    uint32_t signature = 0;
    objSignature(m, &signature);
    ++total;
    // A member starts over on layer 0 and gets a layer back when exactly one object in a has its
    // signature. Two equal signatures in a leave it undecided and count as a miss.
    m->layer = 0;
    const Seen* match = nullptr;
    int32_t matches = 0;
    for (const Seen& s : buckets[signature & 255])
      if (s.signature == signature) match = &s, ++matches;
    if (matches == 1) {
      m->layer = match->layer;
      ++hits;
    }
    return 0;
  });
  print("[layerMatch] %ld hits, %ld misses\n", hits, total - hits);
}

// ---- Plug-in services ------------------------------------------------------------

int32_t LayerDataGet(int32_t layer, int32_t* flags, int32_t* color, int32_t* pen, int32_t* font) {
  const LayerEntry* e = layerEntry(nullptr, layer);
  if (!e) return -1;
  *flags = layerAttrFlags(e->attrs);
  *color = layerAttrColor(e->attrs);
  *pen = layerAttrPen(e->attrs);
  *font = layerAttrFont(e->attrs);
  return 0;
}

int32_t LayersCount() {
  const NamedTbl* t = layerCurTable();
  // Freed and internal entries are counted, so this is the upper bound for walking the numbers
  // with aLayerGet.
  return t ? t->count : 0;
}

int32_t LayerNameToId(const char* name, int32_t length) {
  int32_t layer = 0;
  const int rc = find(name, length, 0, &layer);
  return rc ? rc : layer;
}

int32_t LayerIdToName(int32_t layer, const char** text, int32_t* length) {
  return tblNum2Name(layerCurTable(), layer, text, length);
}

int32_t aLayerGet(int32_t layer, const char** name, int32_t* visible) {
  const LayerEntry* e = layerEntry(nullptr, layer);
  if (!e) return 0;
  // 1 with a null name means an entry to skip, freed or internal, with visible not written; 0
  // above means that no such entry exists.
  if (!listed(nameOf(e))) {
    *name = nullptr;
    return 1;
  }
  *name = e->head.name;
  *visible = hiddenEntry(e) ? 0 : 1;
  return 1;
}

int32_t getCurLayerNo() { return layerWork(); }

int32_t layerLookup(const char* name, int32_t flags) {
  if (!name) return errBadName;
  // Bit 1 translates the name before the lookup, bit 0 creates a missing layer. The result is the
  // number or, on failure, the lookup's error.
  if (flags & 2) translate(0, name, &name);
  int32_t layer = 0;
  const int rc = find(name, static_cast<int32_t>(std::strlen(name)), flags & 1, &layer);
  return rc ? rc : layer;
}

// ---- Document files ------------------------------------------------------------

int32_t MakeZombieLayer(IOStream* s, NamedTbl* table) {
  // Logged once per stream, however many objects need the layer; without a stream nothing is
  // logged.
  if (s && !(s->layerState & kZombieLogged)) {
    print("[layer.c:MakeZombieLayer] Creating layer ZOMBIE_LAYER\n");
    s->layerState |= kZombieLogged;
  }
  table = table ? table : layerCurTable();
  int32_t layer = 0;
  // A full table has no room for it: such objects go on the work layer.
  if (!table || tblName2Num(table, kZombieName, len(kZombieName), 1, &layer) != 0) return layerWork();
  return layer;
}

namespace {

// The layer in the document being read of a stored layer number.
int32_t layerFromFile(IOStream* s, uint16_t stored) {
  // Raw streams keep the stored number, just as they neither count layers nor carry a layer
  // segment.
  if (s->flags & kIoRaw) return stored;
  int32_t layer;
  const auto size = static_cast<int32_t>(s->layerMap.size());
  if (s->flags & kLayerOntoWork) {
    layer = layerWork();
  } else if (stored < size) {
    // A stored layer without a counterpart is resolved when the first object needs it. The
    // reference writes the answer into the map, so later objects with the same number find it
    // there.
    uint16_t& mapped = s->layerMap[stored];
    if (mapped == kLayerNoMap) mapped = static_cast<uint16_t>(MakeZombieLayer(s, nullptr));
    layer = mapped;
  } else {
    print("[HO] layer.c:bad layer: layerno=%d, layersiz=%d\n", stored, size);
    print((s->layerState & kMapMade) ? "[HO] layer.c:bad layer: ioPtr->io_layertbl is OK!\n"
                                     : "[HO] layer.c:bad layer: ioPtr->io_layertbl is NOT ok!\n");
    layer = kLayerNoMap;
  }
  // Applies to whichever branch chose the number: an object must not point at an entry that the
  // current table lacks.
  if (!layerEntry(nullptr, layer)) {
    print("[HO] layer.c:bad layer VALUE layerno=%d\n", layer);
    layer = MakeZombieLayer(s, nullptr);
  }
  return layer;
}

void countWritten(IOStream* s, int32_t layer) {
  if (s->flags & kIoRaw) return;
  // The first number written sizes the map to the table, with all counts at zero.
  if (!(s->layerState & kMapMade)) {
    const NamedTbl* t = layerCurTable();
    s->layerMap.assign(static_cast<size_t>(t ? t->count : 0), 0);
    s->layerState |= kMapMade;
  }
  // Such a number is reported and left uncounted, but numberIO still writes it.
  if (layer < 0 || layer >= static_cast<int32_t>(s->layerMap.size())) {
    print("Bad layer in saved data\n");
    return;
  }
  uint16_t& count = s->layerMap[static_cast<size_t>(layer)];
  // The count stops at its maximum instead of wrapping round to a small number.
  if (count != kLayerCountMax) ++count;
}

// One 's' field, coded as ioFormat would without reading a format: every
// object's layer reference passes here.
int32_t shortIO(IOStream* s, int16_t* v) {
  IoRun r;
  if (!ioRunBegin(s, &r)) return -1;
  ioRunInt(r, v);
  return ioRunEnd(r);
}

int32_t numberIO(IOStream* s, int16_t* value) {
  if (!ioReading(s)) {
    // Numbers go out unchanged, because writeSegment stores the layers in table order. The
    // unsigned cast keeps a number above 32767 from turning negative.
    countWritten(s, static_cast<uint16_t>(*value));
    return shortIO(s, value);
  }
  int16_t stored = 0;
  const int32_t n = shortIO(s, &stored);
  // A failed read leaves the caller's value as it was.
  if (n < 0) return n;
  *value = static_cast<int16_t>(layerFromFile(s, static_cast<uint16_t>(stored)));
  return n;
}

int32_t formatLayer(IOStream* s, int32_t count, IoArgs& args) {
  // Signed and unsigned shorts are both accepted, as they have the same size and go through the
  // same code.
  const IoArg* a = args.take(IoArg::Kind::I16);
  if (!a) a = args.take(IoArg::Kind::U16);
  if (!a) return -1;
  int32_t bytes = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t n = numberIO(s, static_cast<int16_t*>(a->p) + i);
    if (n < 0) return n;
    bytes += n;
  }
  return bytes;
}

uint16_t segmentVersion(IOStream* s, uint16_t revision) {
  const uint16_t cls = objFindClass("layrtbl");
  // If the class "layrtbl" is not registered, the revision passed in stands: the current one when
  // writing, 0 when reading.
  return cls ? ioClassVersion(s, cls, revision) : revision;
}

void writeSegment(IOStream* s) {
  // The version goes first, the count next and then the layers; readSegment takes them in this
  // order.
  segmentVersion(s, kLayerSegmentVersion);
  NamedTbl* t = layerCurTable();
  int32_t n = t ? t->count : 0;
  ioFormat(s, "i", &n);
  // Counts made so far stay, and layers added since the map was sized get 0.
  s->layerMap.resize(static_cast<size_t>(n), 0);
  // Freed entries are written with an empty name, so that a layer's position in the file remains
  // its number.
  for (int32_t i = 0; i < n; ++i) {
    LayerEntry* e = layerEntry(t, i);
    std::string name(nameOf(e));
    char* text = name.data();
    uint32_t attrs = e->attrs;
    uint16_t count = s->layerMap[static_cast<size_t>(i)];
    ioFormat(s, "Sls", &text, &attrs, &count);
  }
}

// The stored layer's number in the table being read into, or kLayerNoMap.
uint16_t readLayer(NamedTbl* t, const char* name, uint32_t attrs, uint16_t version) {
  // An unnamed layer stays unmapped; layerFromFile gives it a place if an object turns out to use
  // it.
  if (!t || !name || !*name) return kLayerNoMap;
  const auto length = static_cast<int32_t>(std::strlen(name));
  int32_t layer = 0;
  // A layer the table already has keeps its own attributes; the stored ones serve for newly
  // created layers. For version 0 just the flags are taken from the stored word, while colour, pen
  // and font come from the default object: a style of 67 splits into pen 2 and font 3.
  if (tblName2Num(t, name, length, 0, &layer) == 0) return static_cast<uint16_t>(layer);
  if (tblName2Num(t, name, length, 1, &layer) != 0) return kLayerNoMap;
  // Files before the attribute word stored nothing useful there.
  if (GObj* def = objSeams.defaultObject(); version == 0 && def)
    attrs = layerAttrWord(layerAttrFlags(attrs), def->color, static_cast<uint8_t>(def->style >> 5),
                          static_cast<uint8_t>(def->style & 31));
  layerEntry(t, layer)->attrs = attrs;
  return static_cast<uint16_t>(layer);
}

// Every stored layer is read before the document changes, so a damaged
// segment leaves the document's layers as they were.
void readSegment(IOStream* s) {
  const uint16_t version = segmentVersion(s, 0);
  int32_t n = 0;
  ioFormat(s, "i", &n);
  // A layer takes up at least one byte, so a count above the bytes left cannot be right: with 100
  // left, 101 is refused before the loop starts.
  if (n < 0 || n > s->size - s->pos) {
    ioAbort(s, errBadData, "SBad data in file", nullptr);
    return;
  }
  struct Stored {
    std::string name;
    uint32_t attrs;
  };
  std::vector<Stored> stored;
  for (int32_t i = 0; i < n; ++i) {
    char* name = nullptr;
    uint32_t attrs = 0;
    uint16_t count = 0;
    const int32_t rc = ioFormat(s, "Sls", &name, &attrs, &count);
    // The name is copied and its buffer freed before the result is tested, so a failed read leaves
    // nothing allocated.
    stored.push_back(Stored{name ? name : "", attrs});
    uFree(&name);
    if (rc < 0) return;
  }
  // Cut off: the engine reports it when the segment returns.
  if (ioAtEnd(s)) return;
  s->layerMap.assign(static_cast<size_t>(n), kLayerNoMap);
  s->layerState |= kMapMade;
  LayerDocRef ref;
  const bool doc = curDoc(&ref);
  // A plain read replaces the document's layers by an empty, unseeded table. Merging keeps the
  // table and adds to it, and a segment without layers leaves it alone.
  if (n > 0 && doc && !(s->flags & (kLayerMerge | kLayerOntoWork))) {
    layerTblFree(static_cast<NamedTbl*>(*ref.table));
    *ref.table = layerTblNew(0);
  }
  // Fetched only now, since the branch above may have freed the earlier table.
  NamedTbl* t = doc ? static_cast<NamedTbl*>(*ref.table) : nullptr;
  // When everything goes onto the work layer the 0 is a filler, because layerFromFile then does
  // not consult the map.
  for (int32_t i = 0; i < n; ++i)
    s->layerMap[static_cast<size_t>(i)] =
        (s->flags & kLayerOntoWork) ? 0 : readLayer(t, stored[static_cast<size_t>(i)].name.c_str(),
                                                    stored[static_cast<size_t>(i)].attrs, version);
}

}  // namespace

int32_t layerNumIO(IOStream* s, GObj* obj) {
  int16_t layer = obj->layer;
  const int32_t n = numberIO(s, &layer);
  // The field in the file is a short and the object's is a byte, hence the detour through a local;
  // the object changes only after a successful read.
  if (ioReading(s) && n >= 0) obj->layer = static_cast<uint8_t>(layer);
  return n;
}

int32_t layerSegment(IOStream* s, int32_t op) {
  switch (op) {
    case kIoSegRead:
      if (!(s->flags & kIoRaw)) readSegment(s);
      return 0;
    case kIoSegWrite:
      if (!(s->flags & kIoRaw)) writeSegment(s);
      return 0;
    case kIoSegCloseRead:
    case kIoSegCloseWrite:
      // The map and its state bits belong to one pass over a stream; clearing them lets the next
      // pass size or read its own.
      s->layerMap = {};
      s->layerState = 0;
      return 0;
    default: return 0;
  }
}

void layerIoInit() {
  // Must have run before documents with 'L' fields or segment 2 are read or written.
  ioDefFormat('L', formatLayer);
  ioDefSegment(2, layerSegment);
}

// ---- The object model's services ------------------------------------------------

void layerConnectObjSeams() {
  tblSeams.curLayerTbl = layerCurTable;
  objSeams.layerLookup = [](const char* name, int32_t create) {
    const int32_t layer = layerLookup(name, create ? 1 : 0);
    // The object store gets -1 for a failure of whatever kind, not the separate error codes.
    return layer < 0 ? -1 : layer;
  };
  // The choices offered to the user: internal layers (".temp") and freed
  // entries are left out; callers take a layer by name, never by position.
  objSeams.layerNames = [] {
    NamedTbl* t = layerCurTable();
    if (!t) return static_cast<const char*>(nullptr);
    // Static, so that the returned text outlives the call; the next call overwrites it.
    static std::string shown;
    shown.clear();
    std::string_view all = tblNameList(t);
    // Takes the list apart at the semicolons and joins the listed names again:
    // "Layer^0;.temp;Construction" becomes "Layer^0;Construction". The last name has no semicolon
    // after it, which ends the loop.
    while (true) {
      const size_t semi = all.find(';');
      const std::string_view name = all.substr(0, semi);
      if (listed(name)) shown.append(shown.empty() ? "" : ";").append(name);
      if (semi == std::string_view::npos) break;
      all.remove_prefix(semi + 1);
    }
    return shown.c_str();
  };
  objSeams.layerIdToName = [](int32_t layer) {
    const LayerEntry* e = layerEntry(nullptr, layer);
    return e && e->head.name && *e->head.name ? static_cast<const char*>(e->head.name) : nullptr;
  };
  // Changes made through these two services do not redraw.
  objSeams.layerNoSet = [](GObj* obj, int32_t layer) { layerNoSet(obj, layer, 0); };
  objSeams.layerNameSet = [](GObj* obj, const char* name, int32_t length) {
    return layerNameSet(obj, name, length, 0);
  };
  // The object store asks what 4 as "exists and has a name".
  objSeams.layerNoQuery = [](int32_t layer, int32_t what) {
    // The two arguments arrive in the opposite order from layerNoQuery's. For 4 its 0 or -1
    // becomes 1 or 0; the other answers pass unchanged.
    const int32_t answer = layerNoQuery(what, layer);
    return what == 4 ? (answer == 0 ? 1 : 0) : answer;
  };
  objSeams.workLayer = layerWork;
  objSeams.setWorkLayer = layerSetWork;
}
