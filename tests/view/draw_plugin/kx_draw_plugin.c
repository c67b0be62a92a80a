/* A plug-in written in C: it finds the world pen and the output transform
   among the program's symbols, as plug-ins do, and draws a square with a
   diagonal in world units through them. */
#include <dlfcn.h>
#include <stddef.h>

#include "view/vwdrawc.h"

typedef double* (*CurOutFn)(void);
typedef void (*PenFn)(const double*);

/* 0, or 1 + the number of the missing symbol. scale receives the current
   output transform's first element. */
int kxDrawPluginRun(double side, double* scale) {
  static const char* const names[3] = {"vwGetCurOut", "fMoveTo", "fLineTo"};
  void* fn[3];
  void* self = dlopen(NULL, RTLD_NOW);
  if (!self) return 100;
  for (int i = 0; i < 3; ++i) {
    fn[i] = dlsym(self, names[i]);
    if (!fn[i]) {
      dlclose(self);
      return 1 + i;
    }
  }
  dlclose(self);
  *scale = ((CurOutFn)fn[0])()[0];
  PenFn moveTo = (PenFn)fn[1], lineTo = (PenFn)fn[2];
  const double corners[5][3] = {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}, {0, 0, 0}};
  moveTo(corners[0]);
  for (int i = 1; i < 5; ++i) lineTo(corners[i]);
  lineTo(corners[2]);
  return 0;
}
