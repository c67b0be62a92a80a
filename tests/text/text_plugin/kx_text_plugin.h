/* What the C text plug-in made and read back, for the test that loads it. */
#ifndef KX_TESTS_TEXT_PLUGIN_H
#define KX_TESTS_TEXT_PLUGIN_H

#include <stdint.h>

typedef struct KxTextPluginResult {
  struct GObj* text;   /* made by textMake; the test frees it */
  double* matrix;      /* what textSetAttr answered */
  int32_t getResult;   /* textGetAttr's answer */
  const char* chars;
  int32_t length;
  double size;
  int32_t justification;
  double anchor[3];
  double axes[6];
  int32_t box;
  double matrixBack[16];
  char fontName[32];
  int32_t flags;       /* GetTextFlag */
} KxTextPluginResult;

#endif
