/* Styles as plug-ins see them: the packed hatch line set and the query
   functions, callable from C. Plain C, so that plug-ins built by any C
   compiler agree with the program on every offset. */
#ifndef KX_MODEL_STYLEC_H
#define KX_MODEL_STYLEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One line family of a hatch pattern: 64 bytes, native byte order, no
   padding. Fields are read and written byte by byte at these offsets; the
   float at 34 is not aligned. */
typedef struct HatchLineSet {
  unsigned char bytes[64];
} HatchLineSet;

enum {
  kHlsOffset = 0,          /* float */
  kHlsAngle = 4,           /* float */
  kHlsSpacing = 8,         /* float */
  kHlsInterLineSpace = 12, /* float */
  kHlsInset = 16,          /* float */
  kHlsPhase = 20,          /* float */
  kHlsPhaseAngle = 24,     /* float */
  kHlsLines = 28,          /* unsigned 16-bit */
  kHlsLineType = 30,       /* unsigned 16-bit */
  kHlsLockpoint = 32,      /* unsigned 16-bit */
  kHlsLinephase = 34,      /* float */
  kHlsPatternlen = 38,     /* unsigned 16-bit */
  kHlsPattern = 40,        /* 6 floats */
  kHlsPatternMax = 6,
  kHlsSize = 64
};

#ifdef __cplusplus
#define KX_STATIC_ASSERT static_assert
#else
#define KX_STATIC_ASSERT _Static_assert
#endif
KX_STATIC_ASSERT(sizeof(HatchLineSet) == kHlsSize, "a line set is 64 bytes");
KX_STATIC_ASSERT(kHlsLinephase == kHlsLockpoint + 2 && kHlsPatternlen == kHlsLinephase + 4,
                 "linephase sits unaligned between lockpoint and patternlen");
KX_STATIC_ASSERT(kHlsPattern + 4 * kHlsPatternMax == kHlsSize, "the pattern ends the line set");
#undef KX_STATIC_ASSERT

struct Style;

/* Status outputs: 0, -1 when the code's kind (high byte) is not the style's,
   -2 for a code the kind does not answer. */
/* The field as a double in one static 8-byte buffer, overwritten by the next
   call; the default's two words on failure. */
const double* stQueryExtendedP(const struct Style* style, int32_t code, uint32_t defaultLow, uint32_t defaultHigh,
                               int32_t* status);
int32_t stQueryLong(const struct Style* style, int32_t code, int32_t fallback, int32_t* status);
const char* stQueryStr(const struct Style* style, int32_t code, const char* fallback, int32_t* status);
/* Copies line set `index`; an index outside the line sets copies nothing. */
void stQueryHatchLineSet(const struct Style* style, int32_t index, HatchLineSet* out);
/* A new hatch style (count 0) from an array of key/value pairs or null:
   0, 269 for a non-array, 280 for an odd length. */
int styleMakeHatch(const void* pairs, struct Style** out);

#ifdef __cplusplus
}
#endif

#endif
