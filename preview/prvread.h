// The thumbnail reader's first half: a saved document's preview block found
// by its trailer, checked by its CRC and inflated into the BMP it holds. All
// of a request's state is in one PreviewReader, so requests on several
// threads never share anything.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/previewlink.h"

// Inflate results: zlib's own codes.
inline constexpr int kPreviewDataError = -3;    // bad or truncated stream, or one needing a dictionary
inline constexpr int kPreviewMemError = -4;     // out of memory
inline constexpr int kPreviewCannotStore = -1;  // more output than the picture may have
// The check's result for a file without a sound trailer.
inline constexpr int kPreviewBadTrailer = 1;

// No preview inflates to more than this, whatever its BMP header says.
inline constexpr uint64_t kPreviewMaxInflated = uint64_t{64} << 20;
// Nor is a compressed preview longer than its picture could be stored in.
inline constexpr uint64_t kPreviewMaxPacked = kPreviewMaxInflated + (kPreviewMaxInflated >> 4);

struct PreviewReader {
  uint64_t size = 0;                               // the file's size
  uint8_t tail[kPreviewTrailerSize] = {};          // its last 56 bytes, when it has them
  bool framed = false;                             // the trailer places a preview inside the file
  uint16_t crc = 0;                                // of every byte before the trailer, when framed
  uint64_t start = 0;                              // where the sections start, when framed
  uint32_t length = 0;                             // of the compressed preview, when framed
  std::vector<uint8_t> packed;                     // the compressed preview, when framed
  std::vector<uint8_t> out;                        // the inflated bytes
};

// Reads a document: only its trailer and, when the trailer places one, its
// compressed preview are kept, the CRC being computed as the file streams
// by. 0, or 1 when the file cannot be opened or nothing could be read.
int previewRead(PreviewReader* r, const char* path);
// The same from a document in memory; the answers are the file's.
int previewTake(PreviewReader* r, std::span<const uint8_t> file);

// 0 when the trailer is sound and the preview inflated; kPreviewBadTrailer,
// or the inflate's result.
int previewCheck(PreviewReader* r);

// Inflates the kept preview into r->out: 0 only when the stream's end was
// reached; kPreviewDataError, kPreviewMemError or kPreviewCannotStore.
int previewInflate(PreviewReader* r);
