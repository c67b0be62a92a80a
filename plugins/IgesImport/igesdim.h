// Dimensions of the IGES reader: the dimension's note, leaders and witness
// lines gathered, then one editable dimension made through the program's
// DXF dimension entry. A dimension whose parts cannot all be fetched is not
// made.
#pragma once

#include <cstdint>

int32_t linearDim(char* line);    // 216
int32_t angularDim(char* line);   // 202
int32_t diameterDim(char* line);  // 206
int32_t radiusDim(char* line);    // 222

// Dimension kinds of buildDimension.
enum : int32_t { kIgesDimLinear = 1, kIgesDimAngular = 2, kIgesDimDiameter = 3, kIgesDimRadius = 4 };

// Makes and places one dimension of the kind from its points (the text
// point last); strings 0 keeps the template, 1 shows text, 2 shows the two
// strings of text (joined by a line feed) stacked. Placed with the current
// entry's colour and line font; false when nothing was made.
bool buildDimension(int32_t strings, int32_t kind, double height, const char* text, const double (*points)[3],
                     int32_t arrowForm);
