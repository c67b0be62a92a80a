/*
 * Resolves colour IDs to RGB values, names and menu positions through one current table, and
 * builds, copies and streams such tables. ctabNew has the class method allocate a record, fills in
 * the standard colours and derives the ID map and palette record. Lookups then go from ID through
 * the map to an entry and test its defined bit. The shared State borrows the current table without
 * counting a reference, so destroying a table also clears it there. The nearest-colour search
 * stands apart and uses the constant list of standard colours. ctabClassInit has to run before
 * attributes are read or put.
 */
#include "model/ctab.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/errcodes.h"
#include "base/translate.h"
#include "fe/obj.h"
#include "model/achkl.h"
#include "model/stream.h"

// A table always owns 256 entries; its count says how many are in use. The
// ID map (257 slots, the last count + 1 meaningful) and the palette record
// are derived from the entries and rebuilt together; attribute puts touch
// neither, so a script edits several entries and then remakes the palette
// once. The palette handle is made from the record only when a window asks.

namespace {

constexpr uint16_t kBlack[3] = {0, 0, 0};
constexpr uint16_t kWhite[3] = {65535, 65535, 65535};
// For an entry that exists but lacks the defined bit; kSelection answers for an ID that leads to
// no entry.
constexpr uint16_t kUndefined[3] = {65535, 32767, 32767};
constexpr uint16_t kSelection[3] = {65535, 0, 0};
constexpr uint16_t kUserGray = 32767;
constexpr uint8_t kPermanent = 255;

struct StandardColor {
  const char* name;
  double red, green, blue;
};
// The position in this list becomes both entry index and colour ID in a new table, and FindColor
// returns it as well, so reordering would change what stored IDs mean.
constexpr StandardColor kStandard[kCtabStandard] = {
    {"Black", 0, 0, 0},
    {"Red", 1, 0, 0},
    {"Yellow", 1, 1, 0},
    {"Green", 0, 1, 0},
    {"Cyan", 0, 1, 1},
    {"Blue", 0, 0, 1},
    {"Magenta", 1, 0, 0.61},
    {"White", 1, 1, 1},
    {"Apricot", 1, 0.76, 0.65},
    {"Aquamarine", 0, 0.95, 0.84},
    {"Bittersweet", 0.81, 0.04, 0},
    {"Blue Green", 0, 0.71, 0.66},
    {"Blue Gray", 0.16, 0.46, 0.65},
    {"Blue Violet", 0.1, 0, 0.25},
    {"Brick Red", 0.64, 0.01, 0},
    {"Burnt Orange", 0.71, 0.31, 0},
    {"Burnt Sienna", 0.56, 0.1, 0.05},
    {"Cadet Blue", 0.31, 0.31, 0.56},
    {"Carnation Pink", 1, 0.35, 0.52},
    {"Corn Flower", 0.42, 0.42, 1},
    {"Forest Green", 0, 0.36, 0.09},
    {"Gold", 0.68, 0.37, 0},
    {"Goldenrod", 1, 0.36, 0},
    {"Gray", 0.5, 0.5, 0.5},
    {"Green Blue", 0, 0.58, 0.8},
    {"Green Yellow", 0.9, 1, 0},
    {"Indian Red", 0.5, 0, 0},
    {"Lavender", 1, 0.56, 0.78},
    {"Lemon Yellow", 1, 0.86, 0.04},
    {"Maize", 1, 0.67, 0},
    {"Maroon", 0.5, 0, 0.23},
    {"Melon", 0.96, 0.37, 0.3},
    {"Midnight Blue", 0, 0, 0.36},
    {"Brown", 0.2, 0.032, 0},
    {"Mulberry", 0.76, 0, 0.47},
    {"Navy Blue", 0, 0, 0.48},
    {"Olive Green", 0.49, 0.49, 0},
    {"Orange Red", 0.75, 0.03, 0},
    {"Orange Yellow", 1, 0.5, 0},
    {"Orange", 1, 0.12, 0},
    {"Orchid", 0.95, 0.22, 0.81},
    {"Peach", 1, 0.64, 0.49},
    {"Periwinkle", 0.68, 0.75, 1},
    {"Pine Green", 0, 0.36, 0.27},
    {"Raw Sienna", 0.58, 0.22, 0.01},
    {"Raw Umber", 0.32, 0.15, 0},
    {"Red Orange", 1, 0.04, 0},
    {"Red Violet", 0.62, 0, 0.55},
    {"Salmon", 1, 0.49, 0.37},
    {"Sea Green", 0.16, 1, 0.16},
    {"Sepia", 0.16, 0.032, 0},
    {"Silver", 0.72, 0.72, 0.72},
    {"Sky Blue", 0.44, 0.85, 1},
    {"Spring Green", 0.74, 1, 0.26},
    {"Tan", 0.71, 0.16, 0},
    {"Thistle", 0.82, 0.04, 0.66},
    {"Turquoise Blue", 0, 0.56, 0.64},
    {"Violet Blue", 0.04, 0, 0.16},
    {"Violet Red", 0.64, 0, 0.25},
    {"Violet", 0.09, 0, 0.12},
    {"Yellow Green", 0.49, 1, 0},
    {"Yellow Orange", 1, 0.23, 0},
    {"Wild Strawberry", 0.8, 0, 0.2},
    {"Vivid Tangerine", 1, 0.4, 0},
};

// The palette record with room for every entry the build can add.
struct PaletteBlock {
  // Must stay first: tables point at head, and destroy casts that pointer back to the block.
  // LOGPALETTE holds one entry itself, so 275 more make 276.
  LOGPALETTE head;
  PALETTEENTRY more[kCtabPaletteMax - 1];
};

struct State {
  ColorTable* cur = nullptr;
  bool inverted = false;
  bool cube = true;
  // Start and edge length of the cube in the last palette record built, whichever table that was
  // for; both are 0 if the cube was off.
  int32_t cubeBase = 0;
  int32_t cubeSize = 0;
  int32_t tables = 0;
  ColorTable* cubeTable = nullptr;
  char names[kCtabStandard][kColorNameMax + 1] = {};
  bool namesMade = false;
};
State st;
uint16_t tableCls;

ColorTable* noDefaultTable() { return nullptr; }
constexpr CtabSeams kLeastSeams = {.defaultDocTable = noDefaultTable};

void copyName(char (&to)[kColorNameMax + 1], const char* from) {
  std::snprintf(to, sizeof to, "%s", from ? from : "");
}

void makeStandardNames(bool translated) {
  for (int32_t i = 0; i < kCtabStandard; ++i) {
    const char* name = kStandard[i].name;
    if (translated) translate(0, name, &name);
    copyName(st.names[i], name);
  }
  st.namesMade = true;
}

// Scales 0..1 to 0..65535 and drops the fraction: 0.5 gives 32767.
uint16_t component(double fraction) { return static_cast<uint16_t>(fraction * 65535); }

void setEntry(ColorEntry* e, uint32_t flags, int32_t id, uint16_t r, uint16_t g, uint16_t b, const char* name) {
  e->flags = flags;
  e->id = id;
  e->rgb[0] = r;
  e->rgb[1] = g;
  e->rgb[2] = b;
  // The whole array is cleared because ctabIO writes all 16 bytes; otherwise the tail of a former
  // name would reach the document.
  std::memset(e->name, 0, sizeof e->name);
  std::snprintf(e->name, sizeof e->name, "%s", name);
}

void numberedName(char (&to)[kColorNameMax + 1], const char* word, int32_t number) {
  std::snprintf(to, sizeof to, "%s %d", word, number);
}

void fillStandard(ColorTable* t) {
  if (!st.namesMade) makeStandardNames(false);
  char name[kColorNameMax + 1];
  for (int32_t i = 0; i < kCtabEntries; ++i) {
    // Each slot first gets a placeholder. Those past the standard colours keep it, gray and
    // undefined: entry 64 is "User 65" with ID 64.
    numberedName(name, "User", i + 1);
    setEntry(&t->entries[i], i < kCtabStandard ? kColorDefined : 0, i, kUserGray, kUserGray, kUserGray, name);
  }
  for (int32_t i = 0; i < kCtabStandard; ++i) {
    const StandardColor& c = kStandard[i];
    setEntry(&t->entries[i], kColorDefined, i, component(c.red), component(c.green), component(c.blue),
             st.names[i]);
  }
}

// GDI takes 8 bits per component, so the high byte is used: 32767 becomes 127. PC_NOCOLLAPSE asks
// for a slot of its own instead of a match with an existing system colour.
PALETTEENTRY paletteColor(const uint16_t* rgb) {
  return PALETTEENTRY{static_cast<BYTE>(rgb[0] >> 8), static_cast<BYTE>(rgb[1] >> 8),
                      static_cast<BYTE>(rgb[2] >> 8), PC_NOCOLLAPSE};
}

// Resetting all 257 slots first means that an ID no longer in use, or one above a lowered count,
// keeps no old index. When two entries share an ID, the later one wins.
void buildMap(ColorTable* t, bool monochrome) {
  if (!t->idMap) t->idMap = new int32_t[kCtabEntries + 1];
  std::fill_n(t->idMap, kCtabEntries + 1, -1);
  // IDs come from files and scripts: one outside the map has no slot.
  for (int32_t i = 0; i < t->count; ++i) {
    const int32_t id = t->entries[i].id;
    // An ID equal to the count still has a slot, hence one slot more than entries: with 4 entries
    // in use ID 4 can be mapped, while ID 5 is left out.
    if (id >= 0 && id <= t->count) t->idMap[id] = i;
  }
  // Sends each ID below the count except 7 to the entry of ID 0. IDs that had no entry of their
  // own now lead there too.
  if (monochrome)
    for (int32_t slot = 0; slot < t->count; ++slot)
      if (slot != 7) t->idMap[slot] = t->idMap[0];
}

// Lays the record out in a fixed order: system slots, undefined and selection colours, the table's
// defined entries, then the cube in the space left. A palette already made from the record does
// not change with it.
void buildPaletteRecord(ColorTable* t) {
  PALETTEENTRY* p = t->paletteRec->palPalEntry;
  int32_t n = 0;
  // With PC_EXPLICIT an entry names a hardware palette index instead of a colour, so the red byte
  // carries n.
  for (; n < kCtabSystemColors; ++n) p[n] = PALETTEENTRY{static_cast<BYTE>(n), 0, 0, PC_EXPLICIT};
  p[n++] = paletteColor(kUndefined);
  p[n++] = paletteColor(kSelection);
  for (int32_t i = 0; i < t->count && n < kCtabPaletteMax; ++i)
    if (t->entries[i].flags & kColorDefined) p[n++] = paletteColor(t->entries[i].rgb);
  st.cubeBase = st.cubeSize = 0;
  if (st.cube) {
    // Finds the largest cube that fits. The 64 standard colours end at slot 76 and leave 200: 5
    // cubed is 125 and fits, 6 cubed is 216 and does not, so base is 76 and edge 5. With 256
    // defined entries 8 slots remain, and an edge of 2 fills them exactly.
    int32_t edge = 0;
    while ((edge + 1) * (edge + 1) * (edge + 1) <= kCtabPaletteMax - n) ++edge;
    st.cubeBase = n;
    st.cubeSize = edge;
    // Spreads the steps evenly over the range; edge 5 gives 0, 16383, 32767, 49151 and 65535. A
    // single level is 0, which also avoids dividing by zero.
    auto level = [edge](int32_t k) {
      return static_cast<uint16_t>(edge > 1 ? 65535 * k / (edge - 1) : 0);
    };
    for (int32_t r = 0; r < edge; ++r)
      for (int32_t g = 0; g < edge; ++g)
        for (int32_t b = 0; b < edge; ++b) {
          const uint16_t rgb[3] = {level(r), level(g), level(b)};
          p[n++] = paletteColor(rgb);
        }
  }
  t->paletteRec->palNumEntries = static_cast<WORD>(n);
}

void deletePalette(ColorTable* t) {
  if (t->palette) DeleteObject(t->palette);
  t->palette = HPALETTE{};
}

// Makes the palette at the first request and returns the same handle afterwards, even if the
// record has been rebuilt since; deletePalette must run before a new record can show.
HPALETTE paletteOf(ColorTable* t) {
  if (t && !t->palette && t->paletteRec->palNumEntries > 0) t->palette = CreatePalette(t->paletteRec);
  return t ? t->palette : HPALETTE{};
}

void initRecord(ColorTable* t) {
  t->head.cls = tableCls;
  t->head.ref = 1;
  t->flags = 0;
  t->count = kCtabEntries;
  t->entries = new ColorEntry[kCtabEntries]();
  t->idMap = nullptr;
  t->spare = 0;
  t->selected = -1;
  auto* block = new PaletteBlock{};
  block->head.palVersion = 0x300;
  t->paletteRec = &block->head;
  t->palette = HPALETTE{};
  ++st.tables;
}

// Takes no notice of the reference count; ctabRelease tests it before coming here. The shared
// pointers are cleared so that neither is left pointing at freed memory.
void destroy(ColorTable* t) {
  if (st.cur == t) st.cur = nullptr;
  if (st.cubeTable == t) st.cubeTable = nullptr;
  deletePalette(t);
  delete[] t->entries;
  delete[] t->idMap;
  delete reinterpret_cast<PaletteBlock*>(t->paletteRec);
  delete t;
  --st.tables;
}

// The range is tested at each use because aCTab_E_Select stores whatever index it is given.
ColorEntry* selectedEntry(ColorTable* t) {
  return t->selected >= 0 && t->selected < t->count ? &t->entries[t->selected] : nullptr;
}

// ---- Attributes ----------------------------------------------------------

enum TableKey : int16_t {
  kKeySelect = 1000,
  kKeyNum,
  kKeyCur,
  kKeyId,
  kKeyFlag,
  kKeyRgb,
  kKeyName,
  kKeyIterFirst,
  kKeyIterLast = 1014,
  kKeyPalette,
};
constexpr AChklDef kTableChkl[] = {
    {kKeySelect, "select", "B"},     {kKeyNum, "num", "I"},          {kKeyCur, "cur", "I"},
    {kKeyId, "id", "I"},             {kKeyFlag, "flag", "I"},        {kKeyRgb, "rgb", "3i"},
    {kKeyName, "name", "S"},         {1007, "itr", "I"},             {1008, "flag-itr", "I"},
    {1009, "rgb-itr", "I"},          {1010, "name-itr", "I"},        {1011, "match", "I"},
    {1012, "flag-ref", "I"},         {1013, "rgb-ref", "I"},         {1014, "name-ref", "I"},
    {kKeyPalette, "palette", "I"},   {0, nullptr, nullptr},
};
AChklEntry* tableChkl;

int rgbOut(const uint16_t* rgb, FeObj* out) {
  int32_t values[3] = {rgb[0], rgb[1], rgb[2]};
  AChklValue rec;
  rec.ptr = values;
  return uiASetl(tableChkl, kKeyRgb, out, &rec) ? 0 : FE_UNDEFINED;
}

int scalarOut(int16_t id, int32_t number, FeObj* out, const char* text = nullptr) {
  AChklValue rec;
  rec.number = number;
  rec.ptr = const_cast<char*>(text);
  return uiASetl(tableChkl, id, out, &rec) ? 0 : FE_UNDEFINED;
}

// An integer key reads the RGB of that entry directly, in any of the 256 slots, even past the
// count. Other keys go through the check list; those about an entry describe the selected one.
int attrGet(ColorTable* t, const FeObj* key, FeObj* out) {
  if (feIs(key, FeType::Int)) {
    const int32_t index = feValInt(key);
    if (index < 0 || index >= kCtabEntries) return FE_RANGECHECK;
    return rgbOut(t->entries[index].rgb, out);
  }
  AChklValue rec;
  const int id = uiAIdl(tableChkl, key, &rec);
  if (id == 0) return FE_UNKNOWNKEY;
  switch (id) {
    case kKeySelect: return scalarOut(kKeySelect, st.cur == t, out);
    case kKeyNum: return scalarOut(kKeyNum, t->count, out);
    case kKeyCur: return scalarOut(kKeyCur, t->selected, out);
    case kKeyPalette: {
      const HPALETTE p = st.cur == t ? paletteOf(t) : HPALETTE{};
      return scalarOut(kKeyPalette, static_cast<int32_t>(p.v), out);
    }
    default: break;
  }
  if (id >= kKeyIterFirst && id <= kKeyIterLast) return OBJ_NO_ANSWER;
  // Nothing selected: there is no entry to describe.
  ColorEntry* e = selectedEntry(t);
  if (!e) return FE_RANGECHECK;
  switch (id) {
    case kKeyId: return scalarOut(kKeyId, e->id, out);
    case kKeyFlag: return scalarOut(kKeyFlag, static_cast<int32_t>(e->flags), out);
    case kKeyRgb: return rgbOut(e->rgb, out);
    case kKeyName: return scalarOut(kKeyName, static_cast<int32_t>(std::strlen(e->name)), out, e->name);
    default: return FE_UNKNOWNKEY;
  }
}

void setRgb(ColorEntry* e, const int32_t* values) {
  for (int i = 0; i < 3; ++i) e->rgb[i] = static_cast<uint16_t>(values[i]);
}

int attrPut(ColorTable* t, const FeObj* key, const FeObj* value) {
  if (feIs(key, FeType::Int)) {
    const int32_t index = feValInt(key);
    if (index < 0 || index >= kCtabEntries) return FE_RANGECHECK;
    const AChklEntry* row = nullptr;
    // An integer key names no row, so the "rgb" row is searched out here to convert the value by
    // the same rules. The list ends at ID 0.
    for (const AChklEntry* r = tableChkl; r->id; ++r)
      if (r->id == kKeyRgb) row = r;
    AChklValue rec;
    if (!uiAChklConvert(row, value, &rec)) return rec.error;
    setRgb(&t->entries[index], static_cast<const int32_t*>(rec.ptr));
    return 0;
  }
  AChklValue rec;
  const int id = uiAChkl(tableChkl, key, value, &rec);
  if (id == 0) return rec.error == FE_UNDEFINED ? FE_UNKNOWNKEY : rec.error;
  switch (id) {
    case kKeyNum:
      // Past 256 the entries would overrun.
      t->count = std::clamp(rec.number, 0, kCtabEntries);
      // A selection that no longer fits is dropped: lowering the count to 10 with entry 12
      // selected leaves none.
      if (t->selected >= t->count) t->selected = -1;
      return 0;
    case kKeyCur:
      if (rec.number < -1 || rec.number >= t->count) return FE_RANGECHECK;
      t->selected = rec.number;
      return 0;
    // Putting an ID selects the entry the map gives for it and does not renumber anything. An ID
    // without an entry leaves the selection alone and still succeeds.
    case kKeyId: {
      const int32_t index = ctabIdToIndex(t, rec.number);
      if (index >= 0 && index < t->count) t->selected = index;
      return 0;
    }
    default: break;
  }
  if (id == kKeySelect || id == kKeyPalette || (id >= kKeyIterFirst && id <= kKeyIterLast)) return OBJ_NO_ANSWER;
  ColorEntry* e = selectedEntry(t);
  // A put with nothing selected is ignored and succeeds, while attrGet reports a range error.
  if (!e) return 0;
  switch (id) {
    case kKeyFlag: e->flags = static_cast<uint32_t>(rec.number) & 255; return 0;
    case kKeyRgb: setRgb(e, static_cast<const int32_t*>(rec.ptr)); return 0;
    case kKeyName: {
      // The number is the text's length. Cutting it at 15 leaves the last of the 16 cleared bytes
      // as terminator.
      const int32_t n = std::clamp(rec.number, 0, static_cast<int32_t>(kColorNameMax));
      std::memset(e->name, 0, sizeof e->name);
      std::memcpy(e->name, rec.ptr, static_cast<size_t>(n));
      return 0;
    }
    default: return FE_UNKNOWNKEY;
  }
}

int32_t tableMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  auto* t = static_cast<ColorTable*>(rec);
  switch (msg) {
    // Frees the table whatever its reference count; objmDelete below gives up just one reference.
    case objmFree: destroy(t); return 0;
    case objmAttrGet: return attrGet(t, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return attrPut(t, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmNew: {
      auto** slot = reinterpret_cast<ColorTable**>(a);
      // A record the caller already has is left as it is. A new one gets empty entries here, and
      // ctabNew fills in the colours afterwards.
      if (!*slot) {
        *slot = new ColorTable{};
        initRecord(*slot);
      }
      return 0;
    }
    case objmIO: return ctabIO(t, reinterpret_cast<IOStream*>(a));
    case objmCopy: return ctabCopy(t, reinterpret_cast<ColorTable**>(a));
    case objmDelete: ctabRelease(t); return 0;
    default: return OBJ_NO_ANSWER;
  }
}

// ---- Nearest standard colour -----------------------------------------------

// A k-d tree over the standard colours' high bytes, split on green, then
// red, then blue at every deeper level; equal components go to the upper
// side.
struct ColorTree {
  uint8_t rgb[kCtabEntries][3] = {};
  int16_t lower[kCtabEntries];
  int16_t upper[kCtabEntries];
  // The level of each node, from which the search learns the axis that split it. Stopping at 255
  // does no harm, since each level from 2 on splits on blue.
  uint8_t depth[kCtabEntries] = {};
  int16_t root = -1;

  static int axis(int32_t depth) { return depth == 0 ? 1 : depth == 1 ? 0 : 2; }

  void insert(int16_t entry) {
    lower[entry] = upper[entry] = -1;
    if (root < 0) {
      root = entry;
      return;
    }
    int16_t node = root;
    for (int32_t d = 0;; ++d) {
      const int c = axis(d);
      int16_t& child = rgb[entry][c] < rgb[node][c] ? lower[node] : upper[node];
      if (child < 0) {
        child = entry;
        depth[entry] = static_cast<uint8_t>(std::min(d + 1, 255));
        return;
      }
      node = child;
    }
  }

  // Entries past the 64 standard ones keep bytes 0, 0, 0 and are inserted too. They follow the
  // path of entry 0 and land below it, so Black is met before them and keeps the place on equal
  // distance.
  ColorTree() {
    for (int32_t i = 0; i < kCtabStandard; ++i) {
      const StandardColor& c = kStandard[i];
      rgb[i][0] = static_cast<uint8_t>(component(c.red) >> 8);
      rgb[i][1] = static_cast<uint8_t>(component(c.green) >> 8);
      rgb[i][2] = static_cast<uint8_t>(component(c.blue) >> 8);
    }
    // A dark gray first keeps the tree shallow where most colours lie.
    int16_t first = 0;
    // Black is 3267 away from 33, 33, 33 and does not qualify. Entry 13, with bytes 25, 0, 63, is
    // 2053 away and the first that does, so it becomes the root.
    for (int16_t i = 0; i < kCtabEntries; ++i)
      if (distance(i, 33, 33, 33) < 2883) {
        first = i;
        break;
      }
    insert(first);
    for (int16_t i = static_cast<int16_t>(first - 1); i >= 0; --i) insert(i);
    for (int16_t i = static_cast<int16_t>(first + 1); i < kCtabEntries; ++i) insert(i);
  }

  int32_t distance(int32_t entry, int32_t r, int32_t g, int32_t b) const {
    const int32_t dr = rgb[entry][0] - r, dg = rgb[entry][1] - g, db = rgb[entry][2] - b;
    return dr * dr + dg * dg + db * db;
  }

  // Walks down with a stack of postponed upper branches. A node whose split component lies 50 or
  // more below the query's, or more than 50 above, is not measured, and just the side towards the
  // query is followed. Otherwise the node is measured and both sides are searched. The result is
  // -1 if no node was measured.
  int32_t nearest(const uint8_t* q) const {
    constexpr int32_t kRadius = 50;
    int16_t pending[kCtabEntries];
    int32_t top = 0;
    int32_t best = -1, bestDistance = 0;
    int16_t node = root;
    for (;;) {
      if (node < 0) {
        if (top == 0) break;
        node = pending[--top];
        continue;
      }
      const int c = axis(depth[node]);
      const int32_t v = rgb[node][c], qc = q[c];
      // With 120 asked, a node at 70 sends the search up and one at 171 sends it down; 71 to 170
      // are measured.
      if (v <= qc - kRadius) {
        node = upper[node];
      } else if (v > qc + kRadius) {
        node = lower[node];
      } else {
        const int32_t d = distance(node, q[0], q[1], q[2]);
        if (best < 0 || d < bestDistance) {
          best = node;
          bestDistance = d;
          if (d == 0) break;
        }
        if (upper[node] >= 0) pending[top++] = upper[node];
        node = lower[node];
      }
    }
    return best;
  }
};

// Built at the first lookup and then kept. It depends on the constant list and not on a table, so
// edits to tables never make it stale.
const ColorTree& colorTree() {
  static const ColorTree tree;
  return tree;
}

}  // namespace

CtabSeams ctabSeams = kLeastSeams;
void ctabSeamsReset() { ctabSeams = kLeastSeams; }

uint16_t ctabClass() { return tableCls; }

// ---- Tables --------------------------------------------------------------------

ColorTable* ctabNew() {
  // Sets up the class on demand, which also prepares the translated names before fillStandard
  // copies them.
  if (!tableCls) ctabClassInit();
  ColorTable* t = nullptr;
  objMeth(tableCls, objmNew, nullptr, reinterpret_cast<intptr_t>(&t));
  fillStandard(t);
  ctabRebuild(t);
  return t;
}

void ctabFree(ColorTable* table) {
  if (table) objMeth(tableCls, objmFree, table);
}

void ctabRelease(ColorTable* table) {
  if (!table || table->head.ref == kPermanent) return;
  if (table->head.ref <= 1) destroy(table);
  else --table->head.ref;
}

void ctabSetCur(ColorTable* table) {
  if (table) st.cur = table;
}
ColorTable* ctabCur() { return st.cur; }
int32_t ctabTableCount() { return st.tables; }

void ctabRebuild(ColorTable* table) {
  // This is the full colour map, so a monochrome map set by ctabMonochrome lasts until the next
  // rebuild.
  buildMap(table, false);
  buildPaletteRecord(table);
}

int ctabCopy(const ColorTable* src, ColorTable** dst) {
  if (!src || !dst) return -1;
  if (!*dst) *dst = ctabNew();
  ColorTable* d = *dst;
  // The destination keeps its own count: 256 entries copied into a table of 100 give the first
  // 100, and 100 copied into 256 leave the last 156 as they were.
  const int32_t n = std::min(src->count, d->count);
  std::copy_n(src->entries, n, d->entries);
  ctabRebuild(d);
  return 0;
}

// Negative results are codes. IDs -1 and -2 pass through and other negative IDs give -3; -1 also
// stands for no table, an ID above the count or one without an entry. Without a map the ID serves
// as index. The test against the count keeps the read inside the 257 slots.
int32_t ctabIdToIndex(const ColorTable* table, int32_t id) {
  if (id == -2 || id == -1) return id;
  if (id < 0) return -3;
  if (!table) return -1;
  if (!table->idMap) return id;
  return id > table->count ? -1 : table->idMap[id];
}

ColorEntry* ctabEntry(ColorTable* table, int32_t n, bool byIndex) {
  if (!table) return nullptr;
  const int32_t index = byIndex ? n : ctabIdToIndex(table, n);
  // Tested again because a map built before the count was lowered can still name an entry beyond
  // it.
  return index >= 0 && index < table->count ? &table->entries[index] : nullptr;
}

// ---- Palettes ------------------------------------------------------------------

HPALETTE ctabPalette() { return paletteOf(st.cur); }

// Made once and kept: 216 entries form a cube of 6 levels per component, and the other 40 are
// undefined black. Making it builds a palette record, so the last cube base and size then belong
// to this table.
ColorTable* ctabCubeTable() {
  if (st.cubeTable) return st.cubeTable;
  ColorTable* t = ctabNew();
  char name[kColorNameMax + 1];
  for (int32_t i = 0; i < kCtabEntries; ++i) {
    numberedName(name, "General", i + 1);
    const bool inCube = i < 216;
    // The index in base 6 gives red, green and blue: entry 47 is 1, 1, 5, so its colour is 13107,
    // 13107, 65535.
    const auto level = [](int32_t k) { return static_cast<uint16_t>(65535 * k / 5); };
    setEntry(&t->entries[i], inCube ? kColorDefined : 0, i, inCube ? level(i / 36) : 0,
             inCube ? level(i / 6 % 6) : 0, inCube ? level(i % 6) : 0, name);
  }
  ctabRebuild(t);
  st.cubeTable = t;
  return t;
}

HPALETTE ctabCubePalette() { return paletteOf(ctabCubeTable()); }

void ctabRemakePalette() {
  ColorTable* t = st.cur;
  if (!t) return;
  deletePalette(t);
  ctabRebuild(t);
  paletteOf(t);
}

int32_t ctabLastCubeBase() { return st.cubeBase; }
int32_t ctabLastCubeSize() { return st.cubeSize; }
// Counts from the next palette record built; the present one stays as it is.
void ctabSetCube(bool on) { st.cube = on; }

bool ctabInverted() { return st.inverted; }
void ctabSetInverted(bool on) { st.inverted = on; }

void ctabMonochrome(int32_t on) {
  if (st.cur) buildMap(st.cur, on != 0);
}

// ---- Lookups -------------------------------------------------------------------

const uint16_t* GetIDColor(int32_t id) {
  // 0 and 7 are settled before the table is looked at, so their entries there have no effect on
  // the result.
  if (id == 0) return st.inverted ? kWhite : kBlack;
  if (id == 7 || id == -7) return st.inverted ? kBlack : kWhite;
  ColorTable* t = st.cur;
  if (!t) return kBlack;
  const int32_t index = ctabIdToIndex(t, id);
  if (index < 0) return kSelection;
  ColorEntry* e = ctabEntry(t, index, true);
  if (!e) return nullptr;
  return (e->flags & kColorDefined) ? e->rgb : kUndefined;
}

int32_t aGetIDColorInCurCTab(int32_t id, uint16_t* rgb) {
  // IDs 0 and 7 are read from their entries like the others, so inverting the background changes
  // nothing here.
  const ColorEntry* e = ctabEntry(st.cur, id, false);
  const bool defined = e && (e->flags & kColorDefined);
  if (rgb) std::copy_n(defined ? e->rgb : kUndefined, 3, rgb);
  return defined ? 1 : 0;
}

void aCTab_E_Select(int32_t index) {
  if (st.cur) st.cur->selected = index;
}

ColorEntry* aCTabGetEntryPtr() { return st.cur ? selectedEntry(st.cur) : nullptr; }

// Counts the defined entries before the one for this ID: if 2 of entries 0 to 9 are undefined, the
// ID of entry 10 gives 8.
int32_t ctabIdToMenuIndex(int32_t id) {
  const int32_t index = ctabIdToIndex(st.cur, id);
  // Covers the case of no current table too, as the index is then negative; the loop below relies
  // on that.
  if (index < 0) return index;
  const ColorEntry* e = ctabEntry(st.cur, index, true);
  if (!e || !(e->flags & kColorDefined)) return -1;
  int32_t position = 0;
  for (int32_t i = 0; i < index; ++i) position += (st.cur->entries[i].flags & kColorDefined) ? 1 : 0;
  return position;
}

const char* ctabIdName(int32_t id) {
  ColorTable* t = st.cur ? st.cur : ctabSeams.defaultDocTable();
  const ColorEntry* e = ctabEntry(t, id, false);
  return e && (e->flags & kColorDefined) ? e->name : nullptr;
}

const char* ctabIndexName(int32_t index) {
  const ColorEntry* e = ctabEntry(st.cur, index, true);
  return e && (e->flags & kColorDefined) ? e->name : nullptr;
}

// Gives the lowest ID whose name has exactly this length and these bytes, case included, so text
// needs no terminator. No match, or a negative length, gives -1 in both places.
int colorNameToIndex(void*, const char* text, int32_t length, int32_t* id) {
  for (int32_t i = 0; i < kCtabMenuIds; ++i) {
    const char* name = ctabIdName(i);
    if (name && length >= 0 && std::strlen(name) == static_cast<size_t>(length) &&
        std::memcmp(name, text, static_cast<size_t>(length)) == 0) {
      *id = i;
      return 0;
    }
  }
  *id = -1;
  return -1;
}

int32_t FindColor(const uint8_t* rgb) { return rgb ? colorTree().nearest(rgb) : -1; }

// ---- The document record ----------------------------------------------------

int32_t ctabIO(ColorTable* table, IOStream* s) {
  if (!table || !s) return -1;
  const bool reading = ioReading(s);
  int32_t count = table->count;
  int32_t bytes = ioFormat(s, "l", &count);
  if (bytes < 0) return bytes;
  // Every stored entry takes at least its 16 name bytes.
  if (reading && (count < 0 || static_cast<int64_t>(count) * 16 > s->size - s->pos)) {
    ioAbort(s, errBadData, "SBad data in file", nullptr);
    return errBadData;
  }
  if (reading && table->count == 0) table->count = kCtabEntries;
  for (int32_t i = 0; i < count; ++i) {
    // Entries beyond the table's count are read and dropped, which keeps the stream in step: 300
    // stored entries lose the last 44 in a table of 256. The table does not take over the stored
    // count.
    ColorEntry* e = i < table->count ? &table->entries[i] : nullptr;
    // Entries are packed to 2 bytes, so the stream works on aligned locals and not on addresses
    // inside the entry.
    uint32_t flags = e ? e->flags : 0;
    int32_t id = e ? e->id : 0;
    uint16_t rgb[3] = {};
    uint8_t name[16] = {};
    if (e) {
      std::copy_n(e->rgb, 3, rgb);
      std::memcpy(name, e->name, sizeof name);
    }
    const int32_t n = ioFormat(s, "ll3s16c", &flags, &id, rgb, name);
    if (n < 0) return n;
    bytes += n;
    if (!reading || !e) continue;
    e->flags = flags;
    e->id = id;
    std::copy_n(rgb, 3, e->rgb);
    std::memcpy(e->name, name, sizeof name);
    // The 16 stored bytes may hold no terminator, so the last one is given up for it.
    e->name[kColorNameMax] = '\0';
  }
  if (reading) ctabRebuild(table);
  return bytes;
}

// ---- Integer vectors ---------------------------------------------------------

int32_t* ivectCopy(int32_t n, const int32_t* source, int32_t* destination) {
  for (int32_t i = 0; i < n; ++i) destination[i] = source[i];
  return destination;
}

int32_t* ivectSub(int32_t n, const int32_t* a, const int32_t* b, int32_t* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = a[i] - b[i];
  return out;
}

// INT32_MIN has no positive counterpart in 32 bits, so elements must be greater than that.
int32_t* ivectAbs(int32_t n, const int32_t* a, int32_t* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = a[i] < 0 ? -a[i] : a[i];
  return out;
}

int32_t* ivectAbsDiff(int32_t n, const int32_t* a, const int32_t* b, int32_t* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
  return out;
}

// Orders each pair across the two arrays in place: low 9 with high 4 becomes 4 and 9. Both arrays
// change, though just low is returned.
int32_t* ivectMinMax(int32_t n, int32_t* low, int32_t* high) {
  for (int32_t i = 0; i < n; ++i)
    if (low[i] > high[i]) std::swap(low[i], high[i]);
  return low;
}

// ---- Start-up ----------------------------------------------------------------

// The parent is looked up as "object", which no one defines: no parent.
void ctabClassInit() {
  tableCls = objClassDefD("colorTable", objFindClass("object"), tableMethod);
  if (!tableChkl) uiDefAChkl(&tableChkl, kTableChkl);
  makeStandardNames(true);
}

void ctabClose() {
  if (st.cubeTable) destroy(st.cubeTable);
  // Carried over the reset because tables held elsewhere live on and will lower the count when
  // they are destroyed.
  const int32_t tables = st.tables;
  st = State{};
  st.tables = tables;
  uiAChklFree(&tableChkl);
  // Zero makes the next ctabNew define the class again.
  tableCls = 0;
}
