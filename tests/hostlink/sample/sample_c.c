/* A plug-in in plain C that sees the program only through Hostlink.so: its
   entry registers a reader and a built-in; the reader builds two lines, the
   second coloured, and hands back their group. */
#include "hostlink/hostlink.h"

static int32_t sampleRead(const char* path, int32_t length, uint32_t option, void* io) {
  char* name = 0;
  feCString(&name, path, length);
  print("[sample] reading %s option %u\n", name, option);
  uFree(&name);

  const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {10, 5, 0};
  grpBegin();
  GObj* first = lineMake(a, b);
  GObj* second = lineMake(b, c);
  grpAdd(first);
  grpAdd(second);
  int32_t rc = objPutAttr(second, "color", 'C', "Red");
  char* colour = 0;
  int32_t n = 0;
  if (rc == 0) rc = objGetAttr(second, "color", 'S', &colour, &n);
  print("[sample] second line %.*s rc=%d\n", (int)n, colour ? colour : "", rc);
  uFree(&colour);
  *(Group**)io = grpEnd();
  return rc;
}

/* "a b sampleScale" -> a * b, a built-in whose slots this file reads. */
static int32_t sampleScale(FeArgSlot* slots) {
  slots[2].r = slots[0].r * slots[1].r;
  return 0;
}

/* "sampleLayers" -> the number of the layer "Construction" in the current
   layer table, or the lookup's error. */
static int32_t sampleLayers(FeArgSlot* slots) {
  int32_t number = -1;
  int32_t rc = tblName2Num(dxLayerTbl(), "Construction", 12, 0, &number);
  slots[0].i = rc == 0 ? number : rc;
  return 0;
}

/* "sampleSheet" -> 1 when a new sheet made as the sheet class makes one is
   of that class; the sheet is freed again. */
static int32_t sampleSheet(FeArgSlot* slots) {
  Sheet* sheet = 0;
  int32_t rc = vwNewSheetMeth(objFindClass("sheet"), &sheet);
  slots[0].i = rc == 0 && sheet && objInClass(sheet, "sheet") > 0;
  objFree(sheet);
  return rc;
}

static void sampleInit(void) {
  int32_t rc = xlateLoad(",Sample,*.smp,SMPL", sampleRead, 1);
  if (rc == 0) rc = feInstallOpDS("sampleScale", sampleScale, "RR#R", 0);
  if (rc == 0) rc = feInstallOpDS("sampleLayers", sampleLayers, "#I", 0);
  if (rc == 0) rc = feInstallOpDS("sampleSheet", sampleSheet, "#I", 0);
  print("[sample] registered rc=%d\n", rc);
}

/* The entry the program calls by ordinal 1 when a script loads the file. */
__attribute__((visibility("default"), used)) void (*const Ordinal1)(void) = sampleInit;
