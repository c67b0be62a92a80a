// The general built-ins that belong to no module of their own, the matrix
// built-ins the tools' scripts build transforms with, and the "program"
// dictionary.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

// Registers the general built-ins in their fixed order. Those whose modules
// do not exist yet answer FE_UNIMPLEMENTED and log their name.
void miscOpsInit();

// Defines "program" (name: the product title, id: "PELM") in the current
// scope; 0 or the interpreter's error.
int programDictInit();
