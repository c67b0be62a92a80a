// What the Claris CAD reader calls in the program (the log and the memory
// functions) comes from the plug-in interface header.
#pragma once

#include "hostlink/hostlink.h"
