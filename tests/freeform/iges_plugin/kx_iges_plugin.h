/* What the C IGES plug-in leaves for the test that loaded it. */
#ifndef KX_TESTS_FREEFORM_IGES_PLUGIN_H
#define KX_TESTS_FREEFORM_IGES_PLUGIN_H

#include <stdint.h>

#include "freeform/igesconv.h"

typedef struct KxIgesPluginResult {
  int32_t ran;                          /* 1 once the entry ran to its end */
  int32_t points112, spans112;          /* the two-segment 112 */
  int32_t order126, spans126;           /* the clamped quadratic 126 */
  double end126[3];                     /* its point at 1 */
  int32_t makeRc, makeCount;            /* makeObjectTableLine on the triangle */
  int32_t checkRc;                      /* checkObjectTableLine on it shuffled */
  double checkedEnds[6];                /* the second curve's ends after that */
  int32_t squareRc, squareCount;        /* igesUnitSquareLoop */
  double squareStart[3];                /* its first line's start */
  int32_t trimRc;                       /* igesNurbSurfTrim, an outer and an inner boundary */
  int32_t infoRc, nu, nv, orderU, orderV; /* getNurbSurfInfo */
  int32_t dataRc;                       /* getNurbSurfData */
  int32_t keepRc, keepPastRc, untrimRc; /* igesNurbSurfKeepRegion 2 and 3, igesNurbSurfUntrim of no surface */
  double x[4], z[4], w[4], uKnots[4], vKnots[4];
  Group* groups[4];                     /* the surface's group and the three boundaries, for the test to free */
} KxIgesPluginResult;

#endif
