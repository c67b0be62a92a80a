/* The plug-in side of the call benchmark: linked only against Hostlink.so,
   so each vectDot3 goes through the plug-in's binding to the program. */
#include "hostlink/hostlink.h"

double hostlinkBenchDots(const double* points, const double* b, int32_t n);
double hostlinkBenchDots(const double* points, const double* b, int32_t n) {
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += vectDot3(points + 3 * (i & 7), b);
  return sum;
}
