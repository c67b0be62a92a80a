// Wall joins and openings: a wall's outline recomputed from the walls around
// it (L, T and X meetings on its layer, openings cut by walls placed inside
// symbol instances along it). Changes mark the walls near them; the marked
// ones are recomputed at the next idle pass. The neighbours are those in the
// wall's box on the current view's screen, so a recomputation needs a view.
#pragma once

#include <cstdint>

struct WallObj;

// Marks every wall of the current spatial index on the layer whose box
// meets the box (two corners, grown a little about its centre, each half
// at least 1) and sets the walls-changed flag.
void wallMarkInBox(const double box[6], int32_t layer);
// Recomputes the marked walls of the current spatial index when any change
// was seen since the last pass.
void wallUpdateOpenings();
// The outline of the wall from its neighbours, with joins and openings.
void wallRecompute(WallObj* w);
// Sets the walls-changed flag (a read or a change marked a wall).
void wallSetChanged();
bool wallChanged();
