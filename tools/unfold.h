// Unfolding: a fold line tracked across a view makes a copy of the view
// turned a quarter turn about it, placed beside the original on its sheet.
// The view floor's "aUnfoldTrack" and "aGetUnfoldInfo" reach these through
// vwToolOps.
#pragma once

#include <cstdint>

// Tracks two points from the start pixel and makes the unfolded view; done
// is 0 when fewer than two points were tracked or both lie on one pixel
// (nothing is made then). Result 0.
int unfoldTrack(const int32_t start[2], int32_t* done);
// The two tracked world points and the fold normal of the last unfold;
// zeros before any.
int unfoldInfo(double first[3], double second[3], double normal[3]);
// Forgets the last unfold (tests).
void unfoldReset();
