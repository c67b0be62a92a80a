// Plug-in libraries loaded by the scripts: the list of loaded libraries in
// load order, their ordinal-1 entries, and unloading.
#pragma once

#include <span>

#include "platform/win/kernel.h"

// Seams to modules built later.
struct UiPluginSeams {
  // Called with a listed library just before it is freed, so that the
  // translator registry can drop the translators it registered.
  void (*unloading)(HMODULE library);
};
extern UiPluginSeams uiPluginSeams;
// Puts every seam back to its least default.
void uiPluginSeamsReset();

// "aLoadDLL": loads the library (a relative name from the program folder
// only), lists it and calls its export of ordinal 1 with no arguments. A
// library that does not load is logged and otherwise ignored: always 0.
int aLoadDLL(const char* name);
// "aUnloadDLL": frees every list entry of that library; -1 when the list is
// empty or the library does not load.
int aUnloadDLL(const char* name);
// Frees every listed library, newest first, and empties the list.
void uiUnloadAll();
// The list, in load order (the same library once per load).
std::span<const HMODULE> uiPluginList();
