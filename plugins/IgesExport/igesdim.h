// The IGES writer's dimensions (216, 206, 222, 202 with their 214 leaders
// and 106 witness lines) and annotation groups (GD&T frames, labels and
// balloons as 228 general symbols).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GObj;

// The records the writer reads that no attribute answers: fixed offsets,
// native byte order (the tests pin them to the program's records).
inline constexpr size_t kIgesDimLinesAt = 88;  // DimLine*, newest first
inline constexpr size_t kIgesDimTextAt = 96;  // the text object
inline constexpr size_t kIgesDimLineKindAt = 0;
inline constexpr size_t kIgesDimLineNextAt = 8;
inline constexpr size_t kIgesDimLineP0At = 16;
inline constexpr size_t kIgesDimLineP1At = 40;
inline constexpr size_t kIgesVertexPointAt = 16;
inline constexpr size_t kIgesGdtHeightAt = 456;
inline constexpr size_t kIgesGdtMembersAt = 488;
inline constexpr size_t kIgesGdtPlacementAt = 496;
inline constexpr size_t kIgesLabelArrowAt = 104;
inline constexpr size_t kIgesLabelAttachAt = 112;
inline constexpr size_t kIgesLabelPointAt = 120;
inline constexpr size_t kIgesLabelFrameAt = 128;
inline constexpr size_t kIgesLabelKindAt = 136;
inline constexpr size_t kIgesBalloonText1At = 96;
inline constexpr size_t kIgesBalloonText2At = 104;
inline constexpr size_t kIgesBalloonTipAt = 144;
inline constexpr size_t kIgesBalloonLeaderEndAt = 168;
inline constexpr size_t kIgesBalloonAttachAt = 192;
inline constexpr size_t kIgesBalloonMembersAt = 264;
inline constexpr size_t kIgesBalloonPlacementAt = 288;

// Line record kinds: lines (1), with the arrowhead at the first end (2) or
// both (3); arcs from 4 on, 5 with the arrowhead at the start.
inline constexpr int32_t kIgesDimLine = 1;
inline constexpr int32_t kIgesDimArrow0 = 2;
inline constexpr int32_t kIgesDimArrows = 3;
inline constexpr int32_t kIgesDimArcFirst = 4;
inline constexpr int32_t kIgesDimArcArrow0 = 5;
inline constexpr int32_t kIgesDimArcLast = 8;
inline constexpr int32_t kIgesOrdinate = 5;

struct IgesPoint {
  double x = 0, y = 0;
};

// A 106 form 40 of the two ends; the first is moved `gap` further from the
// second. Its pointer.
int32_t igesWitnessOut(GObj* dim, const double* p0, const double* p1, double gap);
// A 214 of the form with its arrow at the first point and a segment to each
// further point; A and B from the arrow kind and size. Its pointer.
int32_t igesLeaderOut(const std::vector<IgesPoint>& points, int32_t form, int32_t arrowKind, double size,
                      int32_t font, int32_t weight, int32_t colour);
// A 228 of the note, the geometry and the leaders; its pointer.
int32_t igesGeneralSymbolOut(int32_t note, const std::vector<int32_t>& geometry, const std::vector<int32_t>& leaders,
                             int32_t xform);

void igesLinearDimOut(GObj* dim);
void igesDiameterDimOut(GObj* dim);
void igesRadiusDimOut(GObj* dim);
void igesAngularDimOut(GObj* dim);
void igesGdtOut(GObj* frame);
void igesLabelOut(GObj* label);
void igesBalloonOut(GObj* balloon);
