// Views: the view table of the first drawing, the views-visible lists, and
// the selection of each entity with the view placement it gets.
#pragma once

#include <cstdint>

// Reads the views of the drawing whose first Directory Entry line is at
// igesState.drawingOffset into the view table.
void igesReadViews();
// The view list of a views-visible entity (402 form 3 or 4) at the
// Directory Entry pointer; false when it is none.
bool igesReadViewList(int32_t pointer);
// From a first Directory Entry line: false when the entity is skipped, else
// viewState (and viewIndex) set.
bool igesSelectEntry(const char* line);
// Frees the view table and the views-visible list.
void igesViewsFree();
