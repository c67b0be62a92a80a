/* A plug-in written in C and loaded as the scripts load plug-ins: its entry
   makes a text through textMake with every attribute code and reads each
   back, through textGetAttr where it answers the code, else through the
   paragraph functions. */
#include <string.h>

#include "tests/text/text_plugin/kx_text_plugin.h"
#include "text/txapic.h"

int32_t GetTextFlag(struct GObj* text);
struct TextPara* FirstPara(struct GObj* text);

static KxTextPluginResult result;

static void kxTextPluginInit(void) {
  static const double anchor[3] = {1, 2, 0};
  static const double axes[6] = {0, 1, 0, -1, 0, 0};
  static const double matrix[16] = {2, 0, 0, 5, 0, 2, 0, 6, 0, 0, 2, 7, 0, 0, 0, 1};
  memset(&result, 0, sizeof result);
  result.text = textMake(kTxAttrMatrix, matrix, kTxAttrAxes, axes, kTxAttrText, "Plug-in text", 12, kTxAttrFontName,
                         "DejaVu Serif", 12, kTxAttrSize, 0.5, kTxAttrJustify, 0x31, kTxAttrMeasure, 1,
                         kTxAttrAnchor, anchor, kTxAttrBox, 1, kTxAttrOneLine, 1, kTxAttrEnd);
  if (!result.text) return;
  result.matrix = textSetAttr(result.text, kTxAttrEnd);
  result.getResult = textGetAttr(result.text, kTxAttrText, &result.chars, &result.length, kTxAttrSize, &result.size,
                                 kTxAttrJustify, &result.justification, kTxAttrAnchor, result.anchor, kTxAttrAxes,
                                 result.axes, kTxAttrBox, &result.box, kTxAttrMatrix, result.matrixBack, kTxAttrEnd);
  GetPropPara(FirstPara(result.text), 0, 0, 0, 0, result.fontName, 0, 0, 1);
  result.flags = GetTextFlag(result.text);
}

/* The entry the program calls by ordinal 1 when a script loads the file. */
__attribute__((visibility("default"), used)) void (*const Ordinal1)(void) = kxTextPluginInit;

const KxTextPluginResult* kxTextPluginResult(void);
__attribute__((visibility("default"))) const KxTextPluginResult* kxTextPluginResult(void) { return &result; }
