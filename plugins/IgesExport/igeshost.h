// What the IGES writer calls in the program comes from the plug-in
// interface header, and only from there.
#pragma once

#include "hostlink/hostlink.h"
