/* Dash records and the dash engine as plug-ins see them, callable from C.
   Plain C, so that plug-ins built by any C compiler agree with the program
   on every offset. */
#ifndef KX_MODEL_LNFONTC_H
#define KX_MODEL_LNFONTC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One block: this header, then count dash lengths, then count scaled
   lengths; the two pointers point into the block. */
typedef struct LnfontDash {
  int32_t count;       /* always even */
  float* dashes;       /* pattern units; even positions drawn, odd ones gaps */
  float total;         /* sum of the dashes (1.0 until summed) */
  uint32_t stamp;      /* bits of the spacing the scaled values use; ~0 never scaled */
  float scaledTotal;
  float* scaled;
} LnfontDash;

#ifdef __cplusplus
#define KX_STATIC_ASSERT static_assert
#else
#define KX_STATIC_ASSERT _Static_assert
#endif
KX_STATIC_ASSERT(offsetof(LnfontDash, count) == 0, "count first");
KX_STATIC_ASSERT(offsetof(LnfontDash, dashes) == 8, "pointers take 8 bytes");
KX_STATIC_ASSERT(offsetof(LnfontDash, total) == 16, "total after the dashes");
KX_STATIC_ASSERT(offsetof(LnfontDash, stamp) == 20, "stamp after the total");
KX_STATIC_ASSERT(offsetof(LnfontDash, scaledTotal) == 24, "scaled total after the stamp");
KX_STATIC_ASSERT(offsetof(LnfontDash, scaled) == 32, "scaled dashes last");
KX_STATIC_ASSERT(sizeof(LnfontDash) == 40, "a 40-byte header before the lengths");
#undef KX_STATIC_ASSERT

/* A zeroed record for count rounded up to even (total 1, never scaled);
   null for a count below 0 or above 2^24. */
LnfontDash* lnfontAlloc(int32_t count);
void lnfontFree(LnfontDash* dash);
/* Sums the dashes into total; null stays null. */
LnfontDash* lnfontSum(LnfontDash* dash);
/* Makes the record current (null: solid), from its first dash. */
void lnfontSet(LnfontDash* dash);
void lnfontSetSpacing(float x);
/* Positions the current pattern at distance x along it. */
void lnfontSetPhase(float x);
void GetCurPhase(float* phase);
void GetCurDush(int32_t* n);
void SetCurDush(int32_t n);
void lnfontRescaleCur(void);
/* The font's record (also into out when given), or null. */
LnfontDash* linefontGet(int32_t number, LnfontDash** out);
/* 0 and the table's own name text, or a negative error. */
int linefontNumToName(int32_t number, const char** text, int32_t* length);

#ifdef __cplusplus
}
#endif

#endif
