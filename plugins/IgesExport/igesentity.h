// The IGES writer's entity writers: each writes one object as one or more
// entities (Parameter Data record and Directory Entry pair) and leaves the
// pointer of the entity it wrote last in the writer state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct GObj;
struct Group;

// The NURBS surface record as the writer reads its trim regions, and a
// volume's as it reads its members (chained through their links): fixed
// offsets, native byte order (the tests pin them to the program's record).
inline constexpr size_t kIgesGobjNextAt = 8;
inline constexpr size_t kIgesGobjFlagsAt = 16;
inline constexpr uint16_t kIgesGobjChanged = 0x0100;
inline constexpr size_t kIgesSurfFlagsAt = 88;
inline constexpr size_t kIgesSurfRegionsAt = 144;
inline constexpr size_t kIgesSurfRegionCountAt = 152;
inline constexpr size_t kIgesRegionFlagsAt = 0;
inline constexpr size_t kIgesRegionLoopsAt = 8;
inline constexpr size_t kIgesRegionLoopCountAt = 16;
inline constexpr size_t kIgesRegionTrimCurvesAt = 24;
inline constexpr size_t kIgesRegionBytes = 40;
inline constexpr size_t kIgesLoopFirstAt = 8;
inline constexpr size_t kIgesLoopBytes = 40;
inline constexpr size_t kIgesVolumeFirstAt = 96;
inline constexpr uint8_t kIgesSurfTrimmed = 0x2;
inline constexpr uint16_t kIgesRegionRemoved = 0x1;
inline constexpr int32_t kIgesMaxLoopCurves = 3000;

// A field of a record at its offset.
template <class T>
T igesField(const void* rec, size_t at) {
  T v;
  std::memcpy(&v, static_cast<const char*>(rec) + at, sizeof v);
  return v;
}

// The members of a group in order; false (and none) when they cannot be read.
bool igesGroupMembers(const Group* g, std::vector<GObj*>* out);

void igesLineOut(GObj* line);
void igesArcOut(GObj* arc);
// The matrix's first three rows (R11 R12 R13 T1 ...) as a 124; its pointer.
int32_t igesXformOut(const double* rows12, const char* status, int32_t font, int32_t weight, int32_t colour);
void igesSplineOut(GObj* spline);
void igesEllipseOut(GObj* ellipse);
void igesGroupOut(GObj* group);
void igesFillOut(GObj* fill);
// 0, 3 (an order above 4) or 2 (a weight of 0).
int32_t igesNurbSurfOut(GObj* surface);
// 0, 4 (not exactly one kept region), or the code of the surface or of a
// boundary that failed.
int32_t igesTrimmedNurbSurfOut(GObj* surface);
// One loop on the surface: 0 with the 142's pointer left as the last, or 2
// (too many curves).
int32_t igesCurveOnSurfOut(int32_t surface, const std::vector<GObj*>& param, const std::vector<GObj*>& model);
// The "nurbsurf" members of a volume.
void igesVolumeOut(GObj* volume);
