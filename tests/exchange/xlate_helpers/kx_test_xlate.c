/* A plain-C plug-in with one translator both ways: it writes the path, its
   length and the option word into the file the path names and answers the
   option's low byte. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hostlink/xlate.h"

static int32_t testXlate(const char* path, int32_t length, uint32_t option, void* io) {
  (void)io;
  char* name = malloc((size_t)length + 1);
  if (!name) return 1;
  memcpy(name, path, (size_t)length);
  name[length] = '\0';
  FILE* f = fopen(name, "w");
  if (f) {
    fprintf(f, "%s %d %u\n", name, (int)length, (unsigned)option);
    fclose(f);
  }
  free(name);
  return (int32_t)(option & 0xFF);
}

/* The ordinal-1 entry the loader runs. */
__attribute__((visibility("default"))) int Ordinal1(void) {
  xlateLoad(",Test,*.tst,TEST", testXlate, 1);
  xlateLoad(",Test,*.tst,TEST", testXlate, 0);
  return 0;
}
