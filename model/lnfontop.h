// The line-font built-ins, and the line-font editor's picture of a dash
// pattern.
#pragma once

#include <cstdint>
#include <span>

// Registers the line-font built-ins (the table's own start-up step).
void linefontOpsInit();
// Registers "aLnEditPic".
void lnfontPicInit();

// The editor's picture: one bit per pixel, rows of (width + 7) / 8 bytes,
// the leftmost pixel in the top bit, as a PBM raster holds it. A frame
// round the picture, the pattern drawn as a bar at the bottom (barHeight
// rows) with a tick at each dash end, and a square handle of side `handle`
// for each dash on a line falling towards the bar; the selected dash's
// handle filled, -1 for none. The buffer holds width x height bits.
void lnfontEditPic(int32_t barHeight, int32_t handle, int32_t selected, std::span<const double> dashes, double scale,
                   int32_t width, int32_t height, uint8_t* buffer);
