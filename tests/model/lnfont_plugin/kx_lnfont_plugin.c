/* A plug-in written in C: it finds the dash-engine, line-font and pen
   functions among the program's symbols, as plug-ins do, and reports what
   they answer. */
#include <dlfcn.h>
#include <string.h>

#include "model/lnfontc.h"
#include "model/penc.h"

typedef LnfontDash* (*AllocFn)(int32_t);
typedef void (*FreeFn)(LnfontDash*);
typedef LnfontDash* (*SumFn)(LnfontDash*);
typedef void (*SetFn)(LnfontDash*);
typedef void (*FloatFn)(float);
typedef void (*GetPhaseFn)(float*);
typedef void (*GetDushFn)(int32_t*);
typedef void (*SetDushFn)(int32_t);
typedef void (*VoidFn)(void);
typedef LnfontDash* (*GetFontFn)(int32_t, LnfontDash**);
typedef int (*NameFn)(int32_t, const char**, int32_t*);
typedef double (*PenWidthFn)(int32_t);
typedef void (*SizeSetFn)(struct GObj*, double);
typedef void (*SizeGetFn)(const struct GObj*, double*);
typedef int32_t (*StyleDataFn)(int32_t, uint8_t*, double*, double*);

enum { kSymbols = 16 };
static const char* const kNames[kSymbols] = {
    "lnfontAlloc",   "lnfontFree",      "lnfontSum",       "lnfontSet",   "lnfontSetSpacing", "lnfontSetPhase",
    "GetCurPhase",   "GetCurDush",      "SetCurDush",      "lnfontRescaleCur", "linefontGet", "linefontNumToName",
    "PenWidth",      "penSizeSet",      "penSizeGet",      "GetLineStyleData"};

/* reals: phase after lnfontSetPhase(-0.1), scaled total at spacing 2, font
   4's first dash, pen 2's width, the object's width after penSizeSet(0.012),
   style 1's point size and normal z. ints: the allocated count, whether the
   pointers point where the block says, n after the phase, n after
   SetCurDush(2), the stamp, font 4 found through out, font 1's name length
   and first letter, style 1's kind, the object's style byte (through the
   width). Returns 0, or 1 + the number of the symbol that is missing. */
int kxLnfontPluginRun(struct GObj* obj, double* reals, int32_t* ints) {
  void* fn[kSymbols];
  void* self = dlopen(NULL, RTLD_NOW);
  if (!self) return 100;
  for (int i = 0; i < kSymbols; ++i) {
    fn[i] = dlsym(self, kNames[i]);
    if (!fn[i]) {
      dlclose(self);
      return 1 + i;
    }
  }
  dlclose(self);

  LnfontDash* d = ((AllocFn)fn[0])(3);
  if (!d) return 101;
  ints[0] = d->count;
  ints[1] = d->dashes == (float*)((char*)d + sizeof *d) && d->scaled == d->dashes + d->count;
  d->dashes[0] = 0.25f;
  d->dashes[1] = 0.125f;
  d->dashes[2] = 0.25f;
  d->dashes[3] = 0.125f;
  ((SumFn)fn[2])(d);
  ((SetFn)fn[3])(d);
  ((FloatFn)fn[5])(-0.1f);
  float phase = 0;
  ((GetPhaseFn)fn[6])(&phase);
  reals[0] = phase;
  ((GetDushFn)fn[7])(&ints[2]);
  ((SetDushFn)fn[8])(2);
  ((GetDushFn)fn[7])(&ints[3]);
  ((FloatFn)fn[4])(2.0f);
  ((VoidFn)fn[9])();
  reals[1] = d->scaledTotal;
  ints[4] = (int32_t)d->stamp;
  ((SetFn)fn[3])(NULL);
  ((FreeFn)fn[1])(d);

  LnfontDash* out = NULL;
  LnfontDash* font = ((GetFontFn)fn[10])(4, &out);
  reals[2] = font ? font->dashes[0] : -1;
  ints[5] = font != NULL && out == font;
  const char* name = NULL;
  int32_t length = 0;
  if (((NameFn)fn[11])(1, &name, &length) != 0) return 102;
  ints[6] = length;
  ints[7] = name[0];

  reals[3] = ((PenWidthFn)fn[12])(2);
  ((SizeSetFn)fn[13])(obj, 0.012);
  ((SizeGetFn)fn[14])(obj, &reals[4]);
  uint8_t kind = 0;
  double normal[3] = {0, 0, 0};
  if (((StyleDataFn)fn[15])(1, &kind, &reals[5], normal) != 1) return 103;
  reals[6] = normal[2];
  ints[8] = kind;
  return 0;
}
