// Plug-in libraries. Each successful "aLoadDLL" adds one entry to the list,
// so a library loaded twice is listed twice and holds two loads; freeing an
// entry gives back one load. The list grows 8 entries at a time, and its
// first growth hands uiUnloadAll to the interpreter's exit hooks; unloading
// all gives the list's room back.
#include "ui/plugin.h"

#include <vector>

#include "base/log.h"
#include "fe/exec.h"

namespace {

void unloadingNothing(HMODULE) {}

constexpr UiPluginSeams kLeastDefaults{.unloading = unloadingNothing};

std::vector<HMODULE>& plugins() {
  static std::vector<HMODULE> list;
  return list;
}

void append(HMODULE library) {
  std::vector<HMODULE>& list = plugins();
  if (list.size() == list.capacity()) {
    if (list.capacity() == 0) feAddExitHook(uiUnloadAll);
    list.reserve(list.capacity() + 8);
  }
  list.push_back(library);
}

void release(HMODULE library) {
  uiPluginSeams.unloading(library);
  FreeLibrary(library);
}

}  // namespace

UiPluginSeams uiPluginSeams = kLeastDefaults;
void uiPluginSeamsReset() { uiPluginSeams = kLeastDefaults; }

int aLoadDLL(const char* name) {
  HMODULE library = LoadLibraryA(name);
  if (!library) {
    print("aLoadDLL: cannot load %s (error %u)\n", name, GetLastError());
    return 0;
  }
  append(library);
  // The entry registers the plug-in's services; its result means nothing.
  if (FARPROC init = GetProcAddress(library, MAKEINTRESOURCEA(1))) init();
  return 0;
}

int aUnloadDLL(const char* name) {
  std::vector<HMODULE>& list = plugins();
  if (list.empty()) return -1;
  // Loading it once more tells its handle.
  HMODULE library = LoadLibraryA(name);
  if (!library) return -1;
  for (size_t k = 0; k < list.size();) {
    if (list[k] != library) {
      ++k;
      continue;
    }
    release(library);
    list[k] = list.back();
    list.pop_back();
  }
  FreeLibrary(library);
  return 0;
}

void uiUnloadAll() {
  std::vector<HMODULE>& list = plugins();
  while (!list.empty()) {
    HMODULE library = list.back();
    list.pop_back();
    release(library);
  }
  // The interpreter's close runs this hook and forgets it: the list grows
  // from nothing again, so that a next start's first load hands it back.
  std::vector<HMODULE>().swap(list);
}

std::span<const HMODULE> uiPluginList() { return plugins(); }
