/* Text measuring as plug-ins see it: the size record fntQuerySize fills and
   the measuring functions, callable from C. Plain C, so that plug-ins built
   by any C compiler agree with the program on every offset. */
#ifndef KX_TEXT_FONTC_H
#define KX_TEXT_FONTC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What fntQuerySize gives: 40 bytes, native byte order. The first double is
   never written (callers have kept their own value there). */
typedef struct FntSizeResult {
  double unused;
  double width;   /* of the characters that fit, text units */
  double ascent;  /* of the selected font, text units */
  double descent;
  int32_t count;  /* characters that fit */
  int32_t pad;
} FntSizeResult;

#ifdef __cplusplus
#define KX_STATIC_ASSERT static_assert
#else
#define KX_STATIC_ASSERT _Static_assert
#endif
KX_STATIC_ASSERT(offsetof(FntSizeResult, width) == 8, "the width follows the unwritten double");
KX_STATIC_ASSERT(offsetof(FntSizeResult, ascent) == 16, "ascent at 16");
KX_STATIC_ASSERT(offsetof(FntSizeResult, descent) == 24, "descent at 24");
KX_STATIC_ASSERT(offsetof(FntSizeResult, count) == 32, "the count at 32");
KX_STATIC_ASSERT(sizeof(FntSizeResult) == 40, "a size record is 40 bytes");
#undef KX_STATIC_ASSERT

struct Style;

/* How many characters of text fit between left and right in the style's
   font, their width, and the font's ascent and descent. The text object is
   not read. 0, or -1 with nothing written when the style has no font. */
int32_t fntQuerySize(void* textObject, const struct Style* style, double left, double right, const char* text,
                     int32_t count, FntSizeResult* out);
/* The width of the whole text in the selected font, text units. */
void xGetStringWidth(const char* text, int32_t count, double* width);
/* Vector-font fit: count and width in, the count and width of what fits
   out; nothing without a selected font. The first and last arguments are
   not used. */
void fntSize(void* unused, const char* text, int32_t* count, double* width, void* unused2);

#ifdef __cplusplus
}
#endif

#endif
