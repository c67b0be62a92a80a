// The preview block saved documents end with: a zlib-compressed BMP picture
// of the current sheet and a fixed 56-byte trailer (little-endian, found by
// its magic, checked by a CRC-16/ARC), appended to the file being written
// before it replaces the target.
#pragma once

#include <cstdint>

#include "base/previewlink.h"
#include "platform/win/types.h"

struct IOStream;

// Writes the bitmap as a 24-bit bottom-up BMP file, rows padded to 4 bytes:
// 0, or the C error number (EINVAL for a bitmap the platform cannot give).
int previewWriteBmp(const char* path, HBITMAP bitmap);

// Deflates one file into another as a zlib stream at the default level, in
// chunks; false (with "zpipe: " and the reason on stderr) when it fails.
bool previewDeflate(const char* from, const char* to);

// The picture the preview shows. Least default: a bitmap of the current
// sheet's window rectangle (its stored one without a window) plus one pixel,
// in the window colour with the window's present pixels copied in; 0, or
// non-zero for no picture (no current sheet).
struct PreviewSeams {
  int (*picture)(const char* bmpPath);
};
extern PreviewSeams previewSeams;
void previewSeamsReset();

// The stream engine's preview start (ioSeams.previewStart): when the target
// is no file of the per-user folder and its name says "kx6" or "trv", takes
// the picture and compresses it on a thread of its own while the document
// is written.
void previewStart(IOStream* s);

// The stream engine's preview step (ioSeams.preview): appends the block to
// a saved document when the save went well and its start made one (or, when
// none was started, makes it now under the same rules). The result is
// passed on.
int32_t previewStep(IOStream* s, int32_t result);
