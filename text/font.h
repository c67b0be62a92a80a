// Fonts: the catalogue of vector font files, the loaded-font table whose
// index is a character style's font number, loading by name, reference
// counts, and glyphs run through a pen callback.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline constexpr int32_t kFntBadIndex = -502;   // fntGet: beyond the table
inline constexpr int32_t kFntEmptySlot = -501;  // fntGet: no font in the slot
inline constexpr int32_t kFntKindStroke = 1;    // ".FNT"
inline constexpr int32_t kFntKindShape = 2;     // ".QVX"
inline constexpr uint16_t kFntNoGlyph = 0xFFFF;
// Stroke data offsets are 16 bits and 0xFFFF means no glyph.
inline constexpr uint32_t kFntStrokeDataMax = 0xFFFE;
inline constexpr int32_t kFntStrokeRecordMax = 250;
// Font numbers are 16 bits in character styles and 0xFFFF is "no font".
inline constexpr int32_t kFntTableMax = 0xFFFF;

// Relative pen motion in font units, y upwards: pen 1 draws, 0 moves.
using FntPen = void (*)(int32_t pen, int32_t dx, int32_t dy);

struct StrokeGlyphs {
  uint16_t offset[256];   // of the glyph's length byte in data; kFntNoGlyph: none
  int8_t extent[256][4];  // least x, least y, greatest x, greatest y
  std::vector<uint8_t> data;  // per glyph: a length byte, then that many command bytes
};

struct FontRec {
  std::string name;  // as requested, without a trailing ".fnt"
  uint8_t isSystem;
  uint8_t kind;       // kFntKindStroke, kFntKindShape, 0 for a system entry
  uint32_t refCount;  // 32 bits: a byte wrapped and unloaded fonts still in use
  int16_t above, below, digitHeight;
  int16_t advance[256];
  StrokeGlyphs* stroke;
  void* shape;  // the shape table's own fields, owned by its loader
};

struct FontCatEntry {
  std::string displayName;
  std::string path;
  int32_t kind;
};

// What the font selection adds later.
struct FontSeams {
  // The font is being unloaded: a selection of it is cleared.
  void (*unselect)(const FontRec* rec);
};
extern FontSeams fontSeams;
void fontSeamsReset();

// ---- Catalogue ----------------------------------------------------------------

// Adds a vector font file under its display name (none or empty: the path
// behind its last "\" or "/"), cut at the first "."; a name already listed
// (case-blind) adds nothing. 0 when added, -1 otherwise.
int fntCatalogAdd(int32_t kind, const char* path, const char* displayName);
// What "aVFontInit" does with a path: a ".FNT" or ".QVX" (case-blind) is
// listed, a shape table under the name of its first shape. 0 when added.
int fntVFontInit(const char* path, int32_t length);
// The name a shape table's first shape gives (empty when it cannot be read).
std::string fntShapeTableName(std::FILE* file);
int32_t fntCatalogCount();
const FontCatEntry* fntCatalogAt(int32_t index);

// ---- Loaded fonts ---------------------------------------------------------------

// Finds or loads the font of that name and gives its index; an unknown name
// becomes a system-font entry. 0, or -1 when the table is full.
int fntLoad(const char* name, int32_t length, int32_t* index);
// The system-font entry of that name, never a catalogue font: found among
// the loaded system entries or made. 0, or -1 when the table is full.
int fntLoadSystem(const char* name, int32_t length, int32_t* index);
int fntAddRef(int32_t index);   // -1 for a bad index or an empty slot, else 0
int fntRelease(int32_t index);  // the same; the font is unloaded at zero
int fntGet(int32_t index, FontRec** out);  // kFntBadIndex, kFntEmptySlot or 0
int32_t fntTableCount();  // slots, empty ones included

// ---- Glyphs ----------------------------------------------------------------------

// Draws one glyph through the pen; a code without a glyph does nothing.
void fntGlyph(const FontRec* rec, int32_t code, FntPen pen);

// The measuring pen's state: the current point and the box of what was
// drawn. The text measuring code measures strings with it (fntMeasureEmit,
// which scales by the size factor); fntMeasurePen collects the box of a
// glyph as stored, for the loaders.
struct FntMeasure {
  int32_t x, y;
  int32_t box[4];  // least x, least y, greatest x, greatest y
};
extern FntMeasure fntMeasureState;
void fntMeasurePen(int32_t pen, int32_t dx, int32_t dy);
// One step of the measuring pen on a state: a drawn step adds both its ends
// to the box, which starts as the origin.
inline void fntMeasureStep(FntMeasure& m, int32_t pen, int32_t dx, int32_t dy) {
  auto add = [&m] {
    m.box[0] = m.x < m.box[0] ? m.x : m.box[0];
    m.box[1] = m.y < m.box[1] ? m.y : m.box[1];
    m.box[2] = m.x > m.box[2] ? m.x : m.box[2];
    m.box[3] = m.y > m.box[3] ? m.y : m.box[3];
  };
  if (pen) add();
  m.x += dx;
  m.y += dy;
  if (pen) add();
}
// The box as four bytes, each cut to 8 bits.
inline void fntExtentBytes(const FntMeasure& m, int8_t extent[4]) {
  for (int k = 0; k < 4; ++k) extent[k] = static_cast<int8_t>(static_cast<uint8_t>(m.box[k] & 0xFF));
}
// Runs the glyph through the measuring pen (fntMeasureEmit) from the origin: the advance (the
// final x) and, when asked, the box cut to 8 bits each. The measuring state
// is kept across the call.
int32_t fntGlyphExtent(const FontRec* rec, int32_t code, int8_t extent[4]);

// ---- Stroke fonts (fntstroke.cpp) ---------------------------------------------

// Reads a ".FNT" file into the record (kind, above, below, advances, glyphs,
// digit height). 0, or -1 with the reason logged; a failed record is left
// without stroke data.
int fntLoadStrokeFile(const char* path, FontRec* rec);
int fntReadStroke(std::FILE* file, const char* path, FontRec* rec);
// The glyph's commands, drawn from the origin, then the advance.
void fntStrokeRun(const FontRec* rec, int32_t code, FntPen pen);

// ---- Start and end --------------------------------------------------------------

// The module start (fontop.cpp): resolution, system fonts, the built-ins
// "aListSysFonts", "aListSysFontSize", "aVFontInit", "aVFontList".
void fntInit();
// Frees the catalogue and every loaded font (an exit hook).
void fntClose();
// The character styles' font numbers come from this module.
void fntConnectStyles();
