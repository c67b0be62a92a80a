// The program's own error codes and the names the interpreter raises them by.
#pragma once

#include <cstdint>

#include "base/errcodes.h"

// Names every code of base/errcodes.h for the interpreter (the first name of
// a code wins).
void errNamesInit();
