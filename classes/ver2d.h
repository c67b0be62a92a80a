// 2D section analysis: area, perimeter, centroid and second moments of the
// region a group's closed boundaries enclose in the current work plane,
// summed exactly over its trapezoid decomposition.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

struct Group;

// The results, each valid when its bit (1 << index) is set in the mask.
enum SectionResult : int32_t {
  kSecMinX, kSecMinY, kSecMaxX, kSecMaxY,  // box of the boundary points, plane coordinates
  kSecPerimeter,
  kSecArea,
  kSecCentroidX, kSecCentroidY,
  kSecIxx,  // ∫(y − ȳ)² dA
  kSecIyy,  // ∫(x − x̄)² dA
  kSecIxy,  // ∫(x − x̄)(y − ȳ) dA
  kSecMass,  // area × density
  kSecTolerance,
  kSecCount
};
struct SectionResults {
  double v[kSecCount];
};

inline constexpr int32_t kSecAllValid = 0x1FFF;
inline constexpr int32_t kSecZeroArea = 0x183F;  // no centroid nor moments
inline constexpr int32_t kSecOpen = 0x1010;      // perimeter and tolerance
inline constexpr int32_t kSecAborted = 0x1000;   // tolerance only

// Display modes: 1 draws each trapezoid, 2 the principal axes with labels,
// in the current view's window.
inline constexpr int32_t kVer2DShowTrapezoids = 1;
inline constexpr int32_t kVer2DShowAxes = 2;

// The decomposition status (ZoidStatus) in bits 16 and up, the validity mask
// in the low 13 bits. A tolerance that is not fixed is computed from the
// group's size.
int32_t ver2DAnalyze(const Group* group, double tolerance, double density, int32_t display, int32_t fixedTolerance,
                     SectionResults* out);

// The principal moments (larger first) and the angle in radians of the
// first principal axis, from the centroidal moments.
void ver2DPrincipal(double ixx, double iyy, double ixy, double* larger, double* smaller, double* theta);

// "aVer2D" and "aVer2DNoError" ("!Q[group]RRII#A{13R}").
int aVer2D(void* group, double tolerance, double density, int32_t display, int32_t fixedTolerance, FeArgSlot* out);
int aVer2DNoError(void* group, double tolerance, double density, int32_t display, int32_t fixedTolerance,
                  FeArgSlot* out);
void ver2DInit();
