// Colour tables: colour IDs to 16-bit RGB and names through the current
// document's table, its ID map and logical palette, the inverted background,
// the monochrome map, the colour-cube table and the nearest standard colour.
#pragma once

#include <cstdint>

#include "fe/class.h"
#include "model/ctabc.h"
#include "platform/win/gdi.h"

struct IOStream;

inline constexpr int32_t kCtabEntries = 256;
inline constexpr int32_t kCtabStandard = 64;
inline constexpr int32_t kCtabPaletteMax = 276;
inline constexpr int32_t kCtabSystemColors = 10;  // PC_EXPLICIT entries first in every palette
// The first 254 IDs are the ones menus and name lookups offer.
inline constexpr int32_t kCtabMenuIds = 254;

// An instance of class "colorTable".
struct ColorTable {
  ObjHeader head;
  uint8_t flags;
  int32_t count;        // entries in use, 0..256
  ColorEntry* entries;  // always 256
  int32_t* idMap;       // count + 1 entry indices by ID, -1 none; null until built
  int32_t spare;
  int32_t selected;     // -1 none
  LOGPALETTE* paletteRec;  // room for kCtabPaletteMax entries
  HPALETTE palette;        // made from paletteRec on demand
};

// Services of later floors. Least default: no default document, so no table.
struct CtabSeams {
  // The default document's colour table, for names asked with no current one.
  ColorTable* (*defaultDocTable)();
};
extern CtabSeams ctabSeams;
void ctabSeamsReset();

// A new table of the standard colours with its map and palette record,
// reference count 1.
ColorTable* ctabNew();
// Frees outright (message 100); ctabRelease drops one reference (345).
void ctabFree(ColorTable* table);
void ctabRelease(ColorTable* table);
void ctabSetCur(ColorTable* table);  // null leaves the current table
ColorTable* ctabCur();
int32_t ctabTableCount();

int32_t ctabIdToIndex(const ColorTable* table, int32_t id);
ColorEntry* ctabEntry(ColorTable* table, int32_t n, bool byIndex);
// Rebuilds the ID map and the palette record (not the palette itself).
void ctabRebuild(ColorTable* table);
// Copies whole entries into *dst, made when null, and rebuilds it.
int ctabCopy(const ColorTable* src, ColorTable** dst);

HPALETTE ctabPalette();
HPALETTE ctabCubePalette();
ColorTable* ctabCubeTable();
// Deletes the current table's palette, rebuilds map and record, remakes it.
void ctabRemakePalette();
int32_t ctabLastCubeBase();
int32_t ctabLastCubeSize();
void ctabSetCube(bool on);

bool ctabInverted();
void ctabSetInverted(bool on);
void ctabMonochrome(int32_t on);

int32_t ctabIdToMenuIndex(int32_t id);
const char* ctabIdName(int32_t id);
const char* ctabIndexName(int32_t index);
int colorNameToIndex(void* ignored, const char* text, int32_t length, int32_t* id);

// Reads or writes the table as the document data's last record: a count,
// then per entry flags, ID, RGB and 16 name characters.
int32_t ctabIO(ColorTable* table, IOStream* s);

// Integer vectors of n elements; each returns its output.
int32_t* ivectCopy(int32_t n, const int32_t* source, int32_t* destination);
int32_t* ivectSub(int32_t n, const int32_t* a, const int32_t* b, int32_t* out);
int32_t* ivectAbs(int32_t n, const int32_t* a, int32_t* out);
int32_t* ivectAbsDiff(int32_t n, const int32_t* a, const int32_t* b, int32_t* out);
int32_t* ivectMinMax(int32_t n, int32_t* low, int32_t* high);

uint16_t ctabClass();
// The class "colorTable", its check list and the translated standard names.
void ctabClassInit();
// The current table is forgotten and the cube table freed (shutdown, tests).
void ctabClose();
