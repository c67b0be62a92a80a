// The thumbnail written as an 8-bit RGB PNG file, through zlib.
#pragma once

#include "preview/thumb.h"

// Writes the picture to path through a temporary sibling renamed over it;
// false, and no file at path, when anything fails.
bool previewWritePng(const char* path, const ThumbImage& image);
