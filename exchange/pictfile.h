// Picture files: placeable metafiles (".wmf") and BMP files read into
// pictures and written from groups, the preview bitmap of saved documents,
// and pictures brought in through outside graphics import filters.
#pragma once

#include <cstdint>
#include <span>

#include "platform/win/gdi.h"

struct Group;

inline constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr int32_t kPlaceableHeader = 22;
inline constexpr int32_t kMetaHeader = 18;
// Export option bits of the bitmap writers.
inline constexpr int32_t kBmpMonochrome = 0x10000;
inline constexpr int32_t kBmpWholeSheet = 0x100000;
inline constexpr int32_t kBmpMostSide = 16384;  // "aBmpExportWH"'s largest width and height
// The block that names the filter's file, and where the picture path goes in it.
inline constexpr int32_t kFilterSpecBytes = 134;
inline constexpr int32_t kFilterPathAt = 6;
// The picture-information block a filter fills, little-endian: the
// metafile handle (32 bits), left, top, right, bottom (32 bits each), units
// per inch (16 bits).
inline constexpr int32_t kFilterInfoBytes = 22;

// The placeable header's fields.
struct PlaceableHeader {
  int16_t box[4];  // left, top, right, bottom
  uint16_t unitsPerInch;
};
// The 22 header bytes with the key, handle 0, reserved 0 and the checksum.
void placeableEncode(const PlaceableHeader& h, uint8_t out[kPlaceableHeader]);
// False without the key.
bool placeableDecode(std::span<const uint8_t> bytes, PlaceableHeader* out);
// The exclusive or of the first ten 16-bit words.
uint16_t placeableChecksum(const uint8_t header[kPlaceableHeader]);

// The display's pixels per inch (96 when it has none), and the current
// sheet's plot scale (1 without a sheet): what picture sizes are measured by.
int pictScreenPpi();
double pictPlotScale();

// Where the next pasted or imported picture goes: the current view's centre
// moved 5n pixels right and 4n down onto the work plane; n then counts up.
void pictPlacementPoint(double out[3]);
void pictImportCounterReset();
int32_t pictImportCounter();

// The group's box on the screen (left, top, right, bottom): the corners of
// its envelope in the current view, rounded outward, grown by 4 pixels.
// False for an empty group.
bool pictScreenBox(const Group* g, int32_t box[4]);

// The group as the current view shows it scaled by k, recorded in memory
// with the box (scaled screen pixels) as window origin and extent; null when
// it cannot be recorded.
HMETAFILE pictRecordGroup(const Group* g, const int32_t box[4], double k);
// The group drawn into a new bitmap of the screen box on the window colour
// (monochrome: one bit a pixel); null when none could be made.
HBITMAP pictGroupBitmap(const Group* g, const int32_t box[4], bool mono);

// The metafile of a ".wmf" file's bytes (placeable or not) and its size in
// inches: the placeable box over its units, else 4 x 4. 273 for bytes that
// hold none, the size field reaching past them included.
int pictReadMeta(std::span<const uint8_t> file, HMETAFILE* meta, double inches[2]);

// What the built-ins and translators do; 0 or the script error.
int pictImport(const char* path, Group** out);
int pictExport(const char* path, const Group* g);
int bmpImport(const char* path, Group** out);
int bmpExport(const char* path, int32_t option, const Group* g);
int bmpExportWH(const char* path, int32_t option, const Group* g, int32_t width, int32_t height);
int saveBitmap(const char* path, HBITMAP bitmap);
int bmpHandle(const char* path, int32_t* handle, int32_t* width, int32_t* height);
int dimDiagBmpHandle(int32_t* handle, int32_t* width, int32_t* height);
int metaFilter(const char* library, const char* path, Group** out);

// True while a metafile export draws: the drawing does not poll for a
// user break.
bool pictExporting();

// The bitmap given out by "aBmpHandle" or "aDimDiagBmpHandle" with these
// low 16 bits; null when none is.
HBITMAP pictHandedBitmap(int32_t low);

// Sets the preview picture (the reduced sheet) and the break polling's
// suspension during a metafile export.
void pictFileSeams();
// Frees the bitmaps given out and starts the import counter again.
void pictFileExit();
