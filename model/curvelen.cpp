/*
 * Integrates the magnitude of a curve's first derivative, starting from a four-interval trapezoid
 * sum, halving the step at each level and extrapolating until two neighbouring estimates agree
 * within tol.
 */
#include "model/curvelen.h"

#include <cmath>

#include "model/gobj.h"
#include "model/vect.h"

namespace {

constexpr int kLevels = 14;

double speed(GObj* curve, double t) {
  double d[3];
  objEval(curve, t, 1, 1, d);
  return vectMag3(d);
}

}  // namespace

int SuperLength(GObj* curve, double t0, double t1, double tol, double* length) {
  double h = (t1 - t0) / 4;
  // One row of the Romberg table: row[j] is R(i, j) of the last level i.
  double row[kLevels + 1];
  row[0] = h * ((speed(curve, t0) + speed(curve, t1)) / 2 + speed(curve, t0 + h) + speed(curve, t0 + 2 * h) +
                speed(curve, t0 + 3 * h));
  int64_t midpoints = 4;
  for (int i = 1; i <= kLevels; ++i, midpoints *= 2) {
    h /= 2;
    double sum = 0;
    // Only odd multiples of the halved step are new points; the even ones are already in row[0].
    for (int64_t k = 1; k <= midpoints; ++k) sum += speed(curve, t0 + static_cast<double>(2 * k - 1) * h);
    // The row is overwritten in place, so the previous level's entry is saved before each store;
    // for j = 1 the step adds a third of the difference.
    double above = row[0];  // R(i-1, j-1)
    row[0] = row[0] / 2 + h * sum;
    double four = 1;
    for (int j = 1; j <= i; ++j) {
      four *= 4;
      const double next = row[j - 1] + (row[j - 1] - above) / (four - 1);
      if (j < i) above = row[j];
      const bool converged = std::fabs(row[j - 1] - next) < tol;
      row[j] = next;
      if (converged) {
        *length = next;
        return 0;
      }
    }
  }
  *length = 0;
  return 1;
}
