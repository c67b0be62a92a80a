// Readers of the IGES surface entities: rational B-spline surfaces (128)
// and trimmed surfaces (144) with their boundaries, curves on the surface
// (142) read into the surface's parameter square.
#pragma once

#include <cstdint>

// 128: -1 (logged) for a degree above 3, 1 for counts out of bounds, else 0.
int32_t ratBSplineSurf(char* line);
// 142 (only inside 144): 0; 4 without a parameter-space curve; 3 for a type
// not read there; 2 when its reader failed.
int32_t curveOnSurf(char* line);
// 102 inside 142: 0; 3 for a member type not read there; 2 when a member's
// reader failed.
int32_t compositeEntityIn142(char* line);
// 144: GTrimmedNurbSurf144's code, or 1 to 6 (logged; 4 becomes -6) when
// the entity could not be read.
int32_t trimmedSurf(char* line);
