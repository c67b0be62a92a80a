// PNG files for snapshots and the golden-image harness: 8-bit RGB, written
// through zlib; the reader takes what the writer makes (any filter).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/src/surface.h"

namespace platform {

// Writes the surface as an RGB PNG; false (and no file) on failure.
bool writePng(const std::string& path, const gdi::Surface& s);
// Reads an 8-bit RGB or RGBA PNG, not interlaced, into a 32-bit surface.
bool readPng(const std::string& path, gdi::Surface& out);

// Compares a surface with the reference image at `reference` exactly. On a
// mismatch writes `diffPath` (differing pixels red over a dimmed copy of the
// reference, others as they are) and `actualPath`, and returns a message;
// with `update` set a missing or different reference is (re)written instead
// and the message says so.
std::string goldenCompare(const gdi::Surface& s, const std::string& reference, const std::string& actualPath,
                          const std::string& diffPath, bool update);

// The same within a tolerance, for pictures that are not bit-exact across
// drivers (OpenGL's): a pixel differs when one of its channels is off by
// more than `channel`, and the images match while at most `pixels` differ.
// The diff image marks only the pixels that differ so.
struct GoldenTolerance {
  int channel = 0;
  int64_t pixels = 0;
};
std::string goldenCompareNear(const gdi::Surface& s, const std::string& reference, const std::string& actualPath,
                              const std::string& diffPath, bool update, GoldenTolerance tolerance);

}  // namespace platform
