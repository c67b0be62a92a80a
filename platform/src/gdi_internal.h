// Objects and device contexts of the GDI module, shared by its source files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/src/gdi_entry.h"
#include "platform/src/raster.h"
#include "platform/src/region.h"
#include "platform/src/surface.h"
#include "platform/win/gdi.h"

namespace platform::gdi {

// Common to every drawing object: stock objects ignore deletion, and an
// object deleted while selected (or held by a saved state) goes when the
// last reference is dropped.
struct ObjHeader {
  bool stock = false;
  int refs = 0;
  bool deletePending = false;
};

struct PenObj {
  ObjHeader h;
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct BrushObj {
  ObjHeader h;
  UINT style = BS_SOLID;
  COLORREF color = 0;
  // BS_PATTERN: 8x8 of the pattern bitmap; mono marks 0-bits as text colour
  // and 1-bits as background colour at drawing time.
  bool monoPattern = false;
  std::array<uint32_t, 64> pattern{};
};

struct BitmapObj {
  ObjHeader h;
  Surface surf;
  int bitsPixel = 1;  // as created: 1, 24 or 32
  uint32_t selectedIn = 0;  // HDC, 0 when free
};

struct PaletteObj {
  ObjHeader h;
  std::vector<PALETTEENTRY> entries;
};

struct RegionObj {
  Region rgn;
};

enum class DcKind { Memory, Window, Page, Info, Meta };

struct DcState {
  HPEN pen;
  HBRUSH brush;
  HFONT font;  // null: the stock system font, realised only when asked for
  HPALETTE palette;
  HBITMAP bitmap;  // memory DCs
  int rop2 = R2_COPYPEN;
  int bkMode = OPAQUE;
  int polyFill = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  COLORREF text = 0;
  COLORREF bk = 0x00FFFFFF;
  POINT cur;
  POINT brushOrg;
  bool hasClip = false;
  Region clip;  // DC coordinates
  // Logical -> DC pixels: (l - winOrg) * vpExt / winExt + vpOrg, per axis.
  int mapMode = MM_TEXT;
  POINT winOrg{0, 0}, winExt{1, 1}, vpOrg{0, 0}, vpExt{1, 1};
};

struct Dc {
  DcKind kind = DcKind::Memory;
  uint32_t self = 0;
  Surface* surface = nullptr;  // null for info and metafile DCs
  Surface ownSurface;          // page DCs
  POINT origin;                // DC (0,0) in surface coordinates
  Region visible;              // surface coordinates
  Region effClip;              // visible ∩ program clip, surface coordinates
  DcState st;
  std::vector<DcState> saved;
  CallSink sink = nullptr;
  void* sinkCtx = nullptr;
  bool sinkOnly = false;  // metafile DCs record without drawing
  struct MetaRecorder* meta = nullptr;  // CreateMetaFileA's DCs write records here
};

Dc* dcGet(HDC h);
PenObj* penGet(HGDIOBJ h);
BrushObj* brushGet(HGDIOBJ h);
BitmapObj* bitmapGet(HGDIOBJ h);
PaletteObj* paletteGet(HGDIOBJ h);
RegionObj* regionGet(HGDIOBJ h);

// Reference counting of objects held by DCs and their saved states.
void objRef(HGDIOBJ h);
void objUnref(HGDIOBJ h);

// A colour reference as a pixel of the DC's surface (palette indices read the
// selected palette; 1-bpp surfaces take black or white by luminance).
uint32_t dcPixel(const Dc& dc, COLORREF c);
bool dcMono(const Dc& dc);
void dcUpdateClip(Dc& dc);
// The DC's pixels for drawing. A window DC's store learns it was drawn
// where the clip allows, cut to `bounds` (store coordinates) when the caller
// knows them.
Target dcTarget(Dc& dc, const RECT* bounds = nullptr);
// The bounding box of where the DC can draw, in store coordinates.
RECT dcClipBox(const Dc& dc);
// Counts a change of a window's store, so the display shows it.
void noteWindowDrawn();
// Adds the area (store coordinates) to where the store was drawn.
void noteStoreDrawn(Surface& s, const Region& area);
void noteStoreDrawn(Surface& s, const RECT& r);
// The brush's paint (solid or pattern) under the DC's ROP2; false for hollow.
bool dcBrushPaint(Dc& dc, HBRUSH brush, Paint& out, std::array<uint32_t, 64>& patternStore);
void dcRecord(Dc& dc, const char* name, std::initializer_list<int64_t> args);
bool dcDraws(const Dc& dc);

// Converts a source pixel to the destination's kind: mono -> colour takes the
// destination's text (0-bits) and background (1-bits) colours; colour -> mono
// makes the source's background colour white; decoded images go by luminance.
struct SrcMap {
  bool monoToColour = false, colourToMono = false, lumaToMono = false;
  uint32_t fg = 0, bg = 0;
  uint32_t srcBk = 0;
  uint32_t operator()(uint32_t v) const {
    if (monoToColour) return v ? bg : fg;
    if (colourToMono) return v == srcBk ? 0x00FFFFFFu : 0u;
    if (lumaToMono) return monoPixel(v);
    return v;
  }
};
// Stretches a surface into the DC (destination in DC coordinates, source in
// the surface's) under a ternary ROP code and the DC's stretch mode.
bool stretchInto(Dc& dst, int64_t x, int64_t y, int64_t w, int64_t h, const Surface& src, int64_t sx, int64_t sy,
                 int64_t sw, int64_t sh, uint8_t rop, const SrcMap& map);

// The DC's mapping: logical coordinates to DC pixels (before the DC's
// origin is added) and back. Scaled points round to nearest, halves away
// from zero; lengths (pen widths, font heights) scale by the axis' factor.
bool mapScales(const DcState& s);  // false when the mapping only moves
int64_t mapX(const DcState& s, int64_t x);
int64_t mapY(const DcState& s, int64_t y);
int64_t unmapX(const DcState& s, int64_t x);
int64_t unmapY(const DcState& s, int64_t y);
int64_t mapLenX(const DcState& s, int64_t len);
int64_t mapLenY(const DcState& s, int64_t len);
// A logical rectangle in DC pixels, ordered so left <= right and top <= bottom.
RECT mapRect(const DcState& s, const RECT& rc);
// A logical region (FillRgn and friends) in DC pixels.
Region mapRegion(const DcState& s, const Region& r);

void mapBlock(const DcState& s, int64_t& x, int64_t& y, int64_t& w, int64_t& h);

// A packed DIB from outside bytes (metafile records, BMP files): the header
// rebuilt in memory field by field with the colour table behind it, and the
// bits checked to hold every line (at most maxLines) inside the bytes. The
// bits follow the table unless bitsAt gives their offset.
struct PackedDib {
  std::vector<uint32_t> info;  // BITMAPINFO storage, 4-byte aligned
  const uint8_t* bits = nullptr;
  int32_t height = 0;
  const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};
bool readPackedDib(std::span<const uint8_t> bytes, UINT usage, PackedDib& out, size_t bitsAt = SIZE_MAX,
                   uint32_t maxLines = UINT32_MAX);

HBITMAP stockBitmap();
// Paints a rectangle given in DC coordinates, clipped.
void fillDcRect(Dc& dc, const RECT& rc, const Paint& p);
std::array<PALETTEENTRY, 20> defaultPaletteEntries();

}  // namespace platform::gdi
