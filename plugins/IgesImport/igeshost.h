// What the IGES reader calls in the program comes from the plug-in interface
// header; the reader's own records stay in igesstate.h.
#pragma once

#include "hostlink/hostlink.h"
