/* A plug-in written in C: it finds the colour and layer functions among the
   program's symbols, as plug-ins do, and reports what they answer. */
#include <dlfcn.h>
#include <string.h>

#include "model/ctabc.h"
#include "model/layerc.h"

typedef const uint16_t* (*IdColorFn)(int32_t);
typedef int32_t (*FindFn)(const uint8_t*);
typedef void (*SelectFn)(int32_t);
typedef ColorEntry* (*EntryFn)(void);
typedef int32_t (*DataFn)(int32_t, int32_t*, int32_t*, int32_t*, int32_t*);
typedef int32_t (*NameToIdFn)(const char*, int32_t);

/* results: green of ID 63, the ID nearest mid gray, the selected entry's ID
   and the length of its name, layer 3's colour, the number of "Dimension".
   Returns 0, or the number of the symbol that was missing. */
int kxColourPluginRun(int32_t* results) {
  void* self = dlopen(NULL, RTLD_NOW);
  if (!self) return 1;
  IdColorFn idColor = (IdColorFn)dlsym(self, "GetIDColor");
  FindFn find = (FindFn)dlsym(self, "FindColor");
  SelectFn select = (SelectFn)dlsym(self, "aCTab_E_Select");
  EntryFn entry = (EntryFn)dlsym(self, "aCTabGetEntryPtr");
  DataFn data = (DataFn)dlsym(self, "LayerDataGet");
  NameToIdFn nameToId = (NameToIdFn)dlsym(self, "LayerNameToId");
  dlclose(self);
  if (!idColor) return 2;
  if (!find) return 3;
  if (!select) return 4;
  if (!entry) return 5;
  if (!data) return 6;
  if (!nameToId) return 7;
  const uint8_t gray[3] = {128, 128, 128};
  int32_t flags, color, pen, font;
  results[0] = idColor(63)[1];
  results[1] = find(gray);
  select(40);
  results[2] = entry()->id;
  results[3] = (int32_t)strlen(entry()->name);
  results[4] = data(3, &flags, &color, &pen, &font) == 0 ? color : -1;
  results[5] = nameToId("Dimension", 9);
  return 0;
}
