// The snap assistant: turns a mouse pixel into a drawing point by the
// letters of a snap string (ends, midpoints, centres, quadrants, vertices,
// intersections, perpendiculars, tangents, alignment and grid lines), from
// the objects under the cursor.
#pragma once

#include <cstdint>

#include "tools/tracksnap.h"

inline constexpr int32_t kSnapMaxCands = 512;
inline constexpr char kSnapDefaultString[] = "ecqxm%vtpi rbai Ai gi o";
// The hit radius wherever it is set: 1 to 1000 pixels.
inline constexpr int32_t kSnapMinRadius = 1;
inline constexpr int32_t kSnapMaxRadius = 1000;
// Ticks of 16 ms between time checks of one snap.
inline constexpr uint32_t kSnapTickBudget = 60;
// daSnap's answer when the button came up during a repeated snap.
inline constexpr int32_t kSnapMouseUp = -4108;

int32_t snapClampRadius(int64_t radius);

void daStateInit(SnapState* s);
void daBegin(SnapState* s);
// 0 with the result in s; -1 abandoned (the mouse moved away while a slow
// snap ran); kSnapMouseUp.
int32_t daSnap(SnapState* s);
void daEnd(SnapState* s);
// The snap letter the last key pressed forces, 0 when none.
int32_t daKeyToSnap();
// Samples the tangent and perpendicular at the point of the curves near it.
void daSampleDirs(const double point[3], SnapState* s, double tolerance);
// The built-in label of a snap letter ("" for none).
const char* daSnapLabel(int32_t code);

// What one snap allocated: transformed member copies and construction lines
// (tests and the benchmark read it).
int64_t daSnapAllocations();
// The number of candidates the last snap gathered.
int32_t daSnapCandidates();

// Fills the snap members of trackSnapSeams and eventSeams.snapPixel.
void snapConnect();
// Registers "aAuto".
void snapOpsInit();
