// The loaded-font table holds pointers; a slot's index is the font's number
// for as long as the font is loaded, so a font never moves and an unloaded
// one leaves its slot empty (null) for the next load. Loaded names compare
// case-sensitively, the catalogue's display names case-blind: a file can load
// twice under two spellings, which scripts may rely on.
#include "text/font.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/mifile.h"
#include "base/strutil.h"
#include "model/style.h"
#include "text/fntmeasure.h"
#include "text/fntshape.h"
#include "text/pdfwidth.h"

namespace {

std::vector<FontCatEntry> catalogue;
// Owns its records: fntRelease and fntClose are where they are freed, and a null marks a slot that
// can be used again.
std::vector<FontRec*> loaded;

constexpr size_t kCatalogueStep = 4;

// The length is tested first, so the pointer to the tail cannot fall before the start of a short
// string.
bool endsWithCaseBlind(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

void freeFont(FontRec* rec) {
  // The shape field is a void pointer, so it has to go through fntFreeShape; the kind tells that
  // it really is a shape table.
  if (rec->kind == kFntKindShape && rec->shape) fntFreeShape(rec);
  delete rec->stroke;
  delete rec;
}

// With systemOnly a file font of the same name is passed over, so both can be loaded side by side.
// Without it the lowest slot with the name wins.
int32_t findLoaded(const std::string& name, bool systemOnly = false) {
  for (size_t i = 0; i < loaded.size(); ++i)
    if (loaded[i] && loaded[i]->name == name && (!systemOnly || loaded[i]->isSystem)) return static_cast<int32_t>(i);
  return -1;
}

// The first empty slot, or the end when the table may still grow; null
// (logged) when it is full.
bool freeSlotFor(const std::string& name, std::vector<FontRec*>::iterator* at) {
  *at = std::find(loaded.begin(), loaded.end(), nullptr);
  // An empty slot is accepted even in a table of full length. The limit of 65535 slots makes 65534
  // the highest index, which keeps 0xFFFF free to mean "no font".
  if (*at == loaded.end() && loaded.size() >= static_cast<size_t>(kFntTableMax)) {
    print("[font] too many fonts for '%s'\n", name.c_str());
    return false;
  }
  return true;
}

int32_t placeFont(FontRec* rec, std::vector<FontRec*>::iterator at) {
  // Inserting can move the vector's storage, so the iterator is taken anew from insert before the
  // index is worked out from it.
  if (at == loaded.end()) at = loaded.insert(loaded.end(), rec);
  else *at = rec;
  return static_cast<int32_t>(at - loaded.begin());
}

// Tries each catalogue file listed under the name; the first that loads wins.
bool loadFromCatalogue(const std::string& name, FontRec* rec) {
  for (const FontCatEntry& e : catalogue) {
    if (alphancmp(e.displayName.c_str(), name.c_str(), static_cast<int32_t>(name.size())) != 0) continue;
    if (e.kind == kFntKindShape) {
      if (fntLoadShapeFile(e.path.c_str(), rec) != 0) continue;
      rec->kind = kFntKindShape;
      rec->isSystem = 0;
      // The advances go under the one name "Plotter", whatever the font itself is called.
      for (int32_t code = 31; code < 256; ++code) pdfWidthSet("Plotter", code, rec->advance[code]);
      return true;
    }
    // The stroke reader sets kind and isSystem itself, so nothing is left to fill in here.
    if (fntLoadStrokeFile(e.path.c_str(), rec) == 0) return true;
  }
  return false;
}

FontRec* slotFont(int32_t index) {
  if (index < 0 || index >= fntTableCount()) return nullptr;
  return loaded[static_cast<size_t>(index)];
}

// ---- The least defaults of the seams ----

void noSelection(const FontRec*) {}
// The default does nothing, so fntRelease and fntClose can call unselect without testing for null.
constexpr FontSeams kLeastFontSeams = {.unselect = noSelection};

}  // namespace

FontSeams fontSeams = kLeastFontSeams;
void fontSeamsReset() { fontSeams = kLeastFontSeams; }

// ---- Catalogue ----------------------------------------------------------------

int fntCatalogAdd(int32_t kind, const char* path, const char* displayName) {
  if (!path) return -1;
  std::string name;
  if (displayName && *displayName) {
    name = displayName;
  } else {
    const char* cut = std::max(std::strrchr(path, '\\'), std::strrchr(path, '/'));
    name = cut ? cut + 1 : path;
  }
  // The cut applies to a given display name as well as to a file name: "ROMAN.V2.FNT" is listed as
  // "ROMAN". Without a dot, find gives npos and the whole name stays.
  name = name.substr(0, name.find('.'));
  for (const FontCatEntry& e : catalogue)
    if (strcasecmp(e.displayName.c_str(), name.c_str()) == 0) return -1;
  // Capacity grows four entries at a time. Growing moves the entries, so a pointer from
  // fntCatalogAt does not outlive a later add.
  if (catalogue.size() == catalogue.capacity()) catalogue.reserve(catalogue.size() + kCatalogueStep);
  catalogue.push_back({name, path, kind});
  return 0;
}

std::string fntShapeTableName(std::FILE* file) {
  uint8_t header[kShapeHeaderSize];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) return {};
  // The count is little-endian and each index entry takes 4 bytes. Bytes 0x2C, 0x01 mean 300
  // entries, so 1200 bytes are skipped from the end of the header to the first shape.
  const long skip = 4L * (header[28] | header[29] << 8);
  if (std::fseek(file, skip, SEEK_CUR) != 0) return {};
  char raw[kShapeDescriptionMax];
  const size_t got = std::fread(raw, 1, sizeof raw, file);
  if (got == 0) return {};
  // At most 24 bytes whether or not a NUL ends them.
  std::string name(raw, strnlen(raw, got));
  // The name ends at the first space that no letter follows: "ROMAN S 1.0" becomes "ROMAN S". A
  // trailing space goes too, since the character after it counts as 0.
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ' ') {
      const unsigned char next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
      const bool letter = (next | 0x20) >= 'a' && (next | 0x20) <= 'z';
      if (!letter) {
        name.resize(i);
        break;
      }
    }
  }
  // Done after the cut, so a space made from an underscore does not end the name: "TXT_2" becomes
  // "TXT 2".
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

int fntVFontInit(const char* path, int32_t length) {
  if (!path || length < 0) return -1;
  // The path need not be terminated; it ends at length or at an earlier NUL.
  const std::string p(path, strnlen(path, static_cast<size_t>(length)));
  if (endsWithCaseBlind(p, ".FNT")) return fntCatalogAdd(kFntKindStroke, p.c_str(), nullptr);
  if (!endsWithCaseBlind(p, ".QVX")) return -1;
  std::FILE* f = mi_fopen(p.data(), static_cast<int32_t>(p.size()), "rb");
  if (!f) return -1;
  const std::string name = fntShapeTableName(f);
  std::fclose(f);
  // An empty name must stop here, because fntCatalogAdd would take it as a request to use the file
  // name.
  if (name.empty()) return -1;
  return fntCatalogAdd(kFntKindShape, p.c_str(), name.c_str());
}

int32_t fntCatalogCount() { return static_cast<int32_t>(catalogue.size()); }

const FontCatEntry* fntCatalogAt(int32_t index) {
  if (index < 0 || index >= fntCatalogCount()) return nullptr;
  return &catalogue[static_cast<size_t>(index)];
}

// ---- Loaded fonts ---------------------------------------------------------------

int fntLoad(const char* name, int32_t length, int32_t* index) {
  if (!name || length < 0) length = 0;
  std::string want(name ? name : "", static_cast<size_t>(length));
  int32_t at = findLoaded(want);
  // Tried only after the full name was not found. A name that is just ".fnt" is left whole, as
  // cutting it would leave nothing.
  if (at < 0 && want.size() > 4 && endsWithCaseBlind(want, ".fnt")) {
    want.resize(want.size() - 4);
    at = findLoaded(want);
  }
  if (at >= 0) {
    *index = at;
    return 0;
  }
  std::vector<FontRec*>::iterator freeSlot;
  // The slot is secured before any file is read, so a full table fails without loading a font.
  if (!freeSlotFor(want, &freeSlot)) {
    *index = -1;
    return -1;
  }
  auto* rec = new FontRec{};
  if (!loadFromCatalogue(want, rec)) {
    // A failed stroke load can leave advances behind in the record, so it is reset completely
    // before it becomes a system entry.
    delete rec->stroke;
    *rec = FontRec{};
    rec->isSystem = 1;
  }
  rec->name = want;
  // Loading takes no reference, whether the font is new or was found. A caller that keeps the
  // index calls fntAddRef.
  rec->refCount = 0;
  *index = placeFont(rec, freeSlot);
  return 0;
}

int fntLoadSystem(const char* name, int32_t length, int32_t* index) {
  if (!name || length < 0) length = 0;
  const std::string want(name ? name : "", static_cast<size_t>(length));
  *index = findLoaded(want, true);
  if (*index >= 0) return 0;
  std::vector<FontRec*>::iterator freeSlot;
  // On failure the index is already -1 from the search above.
  if (!freeSlotFor(want, &freeSlot)) return -1;
  auto* rec = new FontRec{};
  rec->isSystem = 1;
  rec->name = want;
  *index = placeFont(rec, freeSlot);
  return 0;
}

int fntAddRef(int32_t index) {
  FontRec* rec = slotFont(index);
  if (!rec) return -1;
  // The count stops at its maximum, since wrapping to 0 would let the next release unload a font
  // in use.
  if (rec->refCount < UINT32_MAX) ++rec->refCount;
  return 0;
}

// A release of a font nobody referenced (count 0) unloads it as the last
// release would, rather than wrapping the count.
int fntRelease(int32_t index) {
  FontRec* rec = slotFont(index);
  if (!rec) return -1;
  if (rec->refCount > 0) --rec->refCount;
  if (rec->refCount == 0) {
    // The selection is cleared while the record still exists. The slot is then set to null rather
    // than erased, so the other fonts keep their numbers.
    fontSeams.unselect(rec);
    loaded[static_cast<size_t>(index)] = nullptr;
    freeFont(rec);
  }
  return 0;
}

int fntGet(int32_t index, FontRec** out) {
  // Tells apart the two cases that slotFont merges into null. On either error the output pointer
  // is left untouched.
  if (index < 0 || index >= fntTableCount()) return kFntBadIndex;
  FontRec* rec = loaded[static_cast<size_t>(index)];
  if (!rec) return kFntEmptySlot;
  *out = rec;
  return 0;
}

int32_t fntTableCount() { return static_cast<int32_t>(loaded.size()); }

void fntClose() {
  // Reference counts are ignored here. Once the table is cleared, a late fntRelease finds its
  // index out of range and returns -1.
  for (FontRec*& rec : loaded) {
    if (!rec) continue;
    fontSeams.unselect(rec);
    freeFont(rec);
    rec = nullptr;
  }
  loaded.clear();
  loaded.shrink_to_fit();
  catalogue.clear();
  catalogue.shrink_to_fit();
}

// ---- Glyphs ----------------------------------------------------------------------

void fntGlyph(const FontRec* rec, int32_t code, FntPen pen) {
  if (!rec || rec->isSystem) return;
  if (rec->kind == kFntKindShape) fntACRender(rec, code, pen);
  else if (rec->kind == kFntKindStroke) fntStrokeRun(rec, code, pen);
}

FntMeasure fntMeasureState;

void fntMeasurePen(int32_t pen, int32_t dx, int32_t dy) { fntMeasureStep(fntMeasureState, pen, dx, dy); }

int32_t fntGlyphExtent(const FontRec* rec, int32_t code, int8_t extent[4]) {
  // A pen callback has no context argument, so measuring runs through the global state. Saving it
  // lets a caller measure a glyph in the middle of a string without losing its own position and
  // box.
  const FntMeasure saved = fntMeasureState;
  fntMeasureState = FntMeasure{};
  fntGlyph(rec, code, fntMeasureEmit);
  const FntMeasure m = fntMeasureState;
  fntMeasureState = saved;
  if (extent) fntExtentBytes(m, extent);
  return m.x;
}

// ---- Character styles --------------------------------------------------------------

namespace {

// Every name gets a font; only an empty one is "no font" to the styles.
int32_t styleLoad(const char* name, int32_t length) {
  if (!name || length <= 0) return -1;
  int32_t index = -1;
  if (fntLoad(name, length, &index) != 0) return -1;
  return index;
}
// The result is dropped, so a style whose font number is out of range or names an empty slot is
// passed over silently.
void styleAddRef(uint16_t font) { fntAddRef(font); }
void styleRelease(uint16_t font) { fntRelease(font); }

}  // namespace

void fntConnectStyles() {
  styleFontSeams.load = styleLoad;
  styleFontSeams.addRef = styleAddRef;
  styleFontSeams.release = styleRelease;
}
