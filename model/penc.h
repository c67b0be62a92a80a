/* Pen widths and line styles as plug-ins see them, callable from C. */
#ifndef KX_MODEL_PENC_H
#define KX_MODEL_PENC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct GObj;

/* The width of pen 0..7 in inches; 0 for any other number. */
double PenWidth(int32_t number);
/* The object's pen becomes the one whose width is nearest (the lower on a
   tie). */
void penSizeSet(struct GObj* obj, double width);
/* The width of the object's pen. */
void penSizeGet(const struct GObj* obj, double* width);
/* 1 with the style's arrowhead kind, point size and normal (each output
   may be null); 0 for an index not in the table. */
int32_t GetLineStyleData(int32_t index, uint8_t* kind, double* pointSize, double normal[3]);

#ifdef __cplusplus
}
#endif

#endif
