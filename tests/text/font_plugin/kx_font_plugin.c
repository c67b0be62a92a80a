/* A plug-in written in C: it finds the measuring functions among the
   program's symbols, as plug-ins do, and measures a string with them. */
#include <dlfcn.h>

#include "text/fontc.h"

typedef int32_t (*QuerySizeFn)(void*, const struct Style*, double, double, const char*, int32_t, FntSizeResult*);
typedef void (*StringWidthFn)(const char*, int32_t, double*);

/* The size record of the text between left and right in the style, with
   its first double left as the plug-in set it, and the whole string's
   width. Returns 0, the number of the missing symbol, or 3 when the query
   failed. */
int kxFontPluginRun(const struct Style* style, const char* text, int32_t count, double left, double right,
                    FntSizeResult* result, double* width) {
  void* self = dlopen(NULL, RTLD_NOW);
  if (!self) return 9;
  QuerySizeFn query = (QuerySizeFn)dlsym(self, "fntQuerySize");
  StringWidthFn stringWidth = (StringWidthFn)dlsym(self, "xGetStringWidth");
  dlclose(self);
  if (!query) return 1;
  if (!stringWidth) return 2;
  result->unused = -7.5;
  if (query(NULL, style, left, right, text, count, result) != 0) return 3;
  stringWidth(text, count, width);
  return 0;
}
