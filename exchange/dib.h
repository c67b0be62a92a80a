// Device-independent bitmaps: packed DIBs in global blocks (a 40-byte
// information header, the colour table, the bits; little-endian), BMP files,
// and the conversions to and from device bitmaps the pictures and the
// picture import and export use.
#pragma once

#include <cstdint>
#include <span>

#include "platform/win/gdi.h"
#include "platform/win/kernel.h"

inline constexpr uint16_t kBmpFileKey = 19778;  // "BM"
inline constexpr int32_t kBmpFileHeader = 14;
inline constexpr int32_t kDibInfoHeader = 40;
inline constexpr int32_t kDibCoreHeader = 12;

// The information header's fields, decoded.
struct DibHeader {
  uint32_t size = kDibInfoHeader;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bits = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};

// Decodes the 40-byte form or the 12-byte core form (16-bit width and
// height, no further fields) at the front of the bytes; false when they are
// too short or the size field names another form.
bool dibHeaderDecode(std::span<const uint8_t> bytes, DibHeader* out);
void dibHeaderEncode(const DibHeader& h, uint8_t out[kDibInfoHeader]);

// Bytes of one row: ((bits × width + 31) / 32) × 4.
int64_t dibRowBytes(int64_t width, int32_t bits);

// The colour-table entries of the header at dib: its used-colours field when
// not 0, else 2, 16, 256 for 1, 4, 8 bits, 3 for 16 bits, 0 otherwise.
int32_t dibColors(const uint8_t* dib);
// Bytes of the colour table: 4 a colour, 3 for the core header.
int32_t dibPaletteSize(const uint8_t* dib);
// Behind the header and the colour table.
const uint8_t* dibBits(const uint8_t* dib);
uint8_t* dibBits(uint8_t* dib);

// A packed DIB of the bitmap in a new movable block, fetched on the palette
// context: 1 bit when bits is 1 (monochrome), 24 when it is 24; else the
// bitmap's own format, where 16 bits give 24 when force24, else 16 bits with
// bit-field masks, and 32 bits give 24.
// Null when the bitmap or the memory cannot be had.
HGLOBAL dibFromBitmap(HBITMAP bitmap, int32_t bits, bool force24);

// What dibReadFile answers.
enum class DibRead : int32_t { kOk = 0, kCantOpen, kNotDib, kNoMemory };
// The message the picture import shows for a failed read ("^0" is the path).
const char* dibReadMessage(DibRead result);

// Reads a BMP file (with or without its 14-byte file header) into a new
// block holding the whole DIB in the 40-byte form. Every size the file gives
// is checked against the file before anything is read: the header size (12
// or 40), the width (above 0), the height (above 0: top-down files are
// refused), bits per pixel, compression (none, or bit fields at 16 and 32
// bits), the colour count, the bits offset and the image size.
DibRead dibReadFile(const char* path, HGLOBAL* out);
// The same over bytes in memory (the file's whole contents).
DibRead dibReadBytes(std::span<const uint8_t> file, HGLOBAL* out);
// Writes the DIB as a BMP file (file header, then the block); the target is
// replaced only once the whole file is written. False on any failure.
bool dibWriteFile(const char* path, HGLOBAL dib);
// Writes the parts one after another into a sibling of the path created
// exclusively, then renames it over the path; false, the target untouched,
// on any failure.
bool fileReplaceAtomic(const char* path, std::span<const std::span<const uint8_t>> parts);

// A device bitmap of the DIB: monochrome through a monochrome bitmap, others
// compatible with the context. Null when the DIB or the bitmap is bad.
HBITMAP dibToBitmap(HDC dc, HGLOBAL dib);
// Stretches the DIB over the rectangle of the context; StretchDIBits's
// answer, 0 for a damaged block.
int dibStretch(HDC dc, const RECT& to, HGLOBAL dib, DWORD rop);
// A new bitmap of the same size, planes, bits and contents; null on failure.
HBITMAP bitmapCopy(HBITMAP bitmap);

// The context for these conversions: the output window's when it is a
// document window ("pmwdoc"), else the main window's, with the program's
// palette selected and realised. Give it back with paletteDCRelease.
HDC paletteDC();
void paletteDCRelease(HDC dc);
