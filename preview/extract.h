// One thumbnail request, start to end: the document read and checked, its
// preview inflated and decoded, and scaled to the width asked for with the
// picture's aspect. Nothing outlives the call but the thumbnail.
#pragma once

#include <cstdint>
#include <span>

#include "preview/thumb.h"

enum class PreviewFailure {
  kNone = 0,
  kFile,     // cannot be opened or read
  kTrailer,  // no sound trailer (short, magic, CRC, lengths)
  kInflate,  // the preview does not inflate
  kPicture,  // the inflated bytes are no picture we read
  kScale,    // no thumbnail of that size
};

// The thumbnail of the document at path, cx pixels wide.
PreviewFailure previewExtract(const char* path, int32_t cx, ThumbImage* out);
// The same for a document in memory.
PreviewFailure previewExtractBytes(std::span<const uint8_t> file, int32_t cx, ThumbImage* out);
