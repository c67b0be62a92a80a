/* A plug-in written in C: it finds the style functions among the program's
   symbols, as plug-ins do, and reports what they answer. */
#include <dlfcn.h>
#include <stdio.h>

#include "model/stylec.h"

typedef const double* (*ExtendedFn)(const struct Style*, int32_t, uint32_t, uint32_t, int32_t*);
typedef int32_t (*LongFn)(const struct Style*, int32_t, int32_t, int32_t*);
typedef const char* (*StrFn)(const struct Style*, int32_t, const char*, int32_t*);
typedef void (*LineSetFn)(const struct Style*, int32_t, HatchLineSet*);
typedef int (*MakeFn)(const void*, struct Style**);

/* results: the line-set count and its status, rotation times 1000 and its
   status, the name's first character, the new hatch style's count. The
   given style's line set 0 goes to the file at path. Returns 0, or the
   number of the symbol that was missing. */
int kxStylePluginRun(const struct Style* given, const char* path, int32_t* results, struct Style** made) {
  void* self = dlopen(NULL, RTLD_NOW);
  if (!self) return 1;
  ExtendedFn extended = (ExtendedFn)dlsym(self, "stQueryExtendedP");
  LongFn queryLong = (LongFn)dlsym(self, "stQueryLong");
  StrFn queryStr = (StrFn)dlsym(self, "stQueryStr");
  LineSetFn lineSet = (LineSetFn)dlsym(self, "stQueryHatchLineSet");
  MakeFn makeHatch = (MakeFn)dlsym(self, "styleMakeHatch");
  dlclose(self);
  if (!extended) return 2;
  if (!queryLong) return 3;
  if (!queryStr) return 4;
  if (!lineSet) return 5;
  if (!makeHatch) return 6;
  results[0] = queryLong(given, 1025, -9, &results[1]);
  results[2] = (int32_t)(*extended(given, 1026, 0, 0, &results[3]) * 1000.0);
  results[4] = queryStr(given, 1, "?", NULL)[0];
  if (makeHatch(NULL, made) != 0) return 7;
  results[5] = queryLong(*made, 1025, -9, NULL);
  HatchLineSet set;
  lineSet(given, 0, &set);
  FILE* f = fopen(path, "wb");
  if (!f) return 8;
  size_t written = fwrite(set.bytes, 1, sizeof set.bytes, f);
  fclose(f);
  return written == sizeof set.bytes ? 0 : 9;
}
