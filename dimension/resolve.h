// The resolve module's start-up: the constraint solver's built-ins, its
// record classes and rule tables.
#pragma once

#include <cstdint>

// Registers "aResolve", "aResolveWithMask", "aGetVars", "aSetMovieFlag", the
// solver's diagnostics, "parSetRefPoint" and "aParCleanup", in that order, so
// that every run registers them at the same place; then makes the record
// classes and the rule tables and resets the store.
void resolveInit();

// "aParCleanup": empties the solver's store.
int aParCleanup();
