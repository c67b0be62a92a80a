// The view-definition built-ins of the view table.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

// "aVDefToView" and "aViewDirSet" (centre false): the current view looks
// along the definition; 1 without a current view.
int vdefOpToView(void* def, int32_t centre);
// "aViewDirFind": pushes the current document's definition of that title
// and gives true, else gives false.
int vdefOpDirFind(FeText name, int32_t* found);
