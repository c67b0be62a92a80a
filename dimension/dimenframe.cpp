#include "dimension/dimenframe.h"

#include <cmath>

#include "model/vect.h"

namespace {

// The plane of edge i: through its first corner, normal (edge) × view.
void edgePlane(const double c[12], int i, const double view[3], double normal[3]) {
  double edge[3];
  vectSub3(c + 3 * ((i + 1) % 4), c + 3 * i, edge);
  vectCross(edge, view, normal);
}

}  // namespace

bool dimPtInTextFrame(const double c[12], const double p[3], const double view[3]) {
  // A frame without area (a text of no size) holds nothing: every point
  // would lie on all its edges at once.
  double d0[3], d1[3], across[3];
  vectCross(vectSub3(c + 6, c, d0), vectSub3(c + 9, c + 3, d1), across);
  if (std::fabs(vectDot3(across, view)) < 1e-20) return false;
  int positive = 0;
  for (int i = 0; i < 4; ++i) {
    double n[3], d[3];
    edgePlane(c, i, view, n);
    if (vectDot3(n, vectSub3(p, c + 3 * i, d)) > 0) ++positive;
  }
  return positive == 0 || positive == 4;
}

void dimClipToTextFrame(const double c[12], const double start[3], double end[3], const double view[3]) {
  if (dimPtInTextFrame(c, start, view)) {
    vectCopy3(start, end);
    return;
  }
  double dir[3];
  vectSub3(end, start, dir);
  double best = -1;
  for (int i = 0; i < 4; ++i) {
    double n[3], d[3];
    edgePlane(c, i, view, n);
    const double den = vectDot3(n, dir);
    if (std::fabs(den) < 1e-30) continue;
    const double t = vectDot3(n, vectSub3(c + 3 * i, start, d)) / den;
    if (t <= 1 && t > best) best = t;
  }
  if (best > 0)
    for (int k = 0; k < 3; ++k) end[k] = start[k] + best * dir[k];
}
