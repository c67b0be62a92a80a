// The wall class ("wall", under "contain"): a reference line between two
// shared vertices, a thickness and a side, drawn as the outline lines it
// owns. The outline is rebuilt plainly on every change of the wall and
// recomputed against the neighbouring walls at idle time (walljoin.h).
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "model/gobj.h"

struct Vertex;
union FeArgSlot;

struct WallObj {
  GObj g;
  uint8_t update;    // kWallUpdate
  uint8_t selected;  // bit 0 start, bit 1 end
  int16_t side;      // 0 centred, 1 left of start → end, -1 right
  GObj* outline;     // lines chained through their header link, one count each
  double thickness;
  Vertex* v0;
  Vertex* v1;
  GObj* jambs;  // the same, across the wall at the ends of openings; never stored
};

inline constexpr uint8_t kWallUpdate = 0x1;
inline constexpr uint16_t kWallClassVersion = 1;
// The colour repaired walls get on reading.
inline constexpr uint8_t kWallRepairColor = 6;

uint16_t wallClass();
int32_t wallMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The wall, or null when the object is not one.
WallObj* wallOf(GObj* obj);

void wallStart(const WallObj* w, double out[3]);
void wallEnd(const WallObj* w, double out[3]);
// Corners 0 to 3: 0-1 and 3-2 the long sides, 1-2 the end cap, 3-0 the
// start cap.
void wallCorners(const WallObj* w, double c[4][3]);
// The plain outline (sides and caps) after the ends given are set; the
// jambs go.
void wallRebuild(WallObj* w, const double* p0, const double* p1);
// Every outline and jamb line released.
void wallReleaseLines(WallObj* w);
// Appends a new line to the chain in the slot's tail (one count, flags 0x10
// and 0x200 cleared); false when no line could be made.
bool wallAddLine(GObj*** tail, const double* p0, const double* p1, const GObj* templ);
// A new wall at the origin (thickness 1, side 1).
GObj* wallMake();
// Side from a stored or typed value: 0 → 0, 1 → 1, others → -1.
int16_t wallSideOf(int32_t value);

// Message 318: mode 1 measures against the outline lines (-1 without any),
// any other mode against the reference line, both on the screen.
int wallNearest2d(GObj* wall, const double* point, void* a, void* b, double* dist, double* param, intptr_t mode);

// The tracking step (message 401) and the built-ins (wallop.cpp).
int32_t wallTrack(intptr_t step, const struct IeTrackRec* t, GObj** slot);
int aWallTrack(const FeArgSlot* screen, double thickness, int32_t* made);
int aWallCreate(const FeObj* pairs, void** out);
int aWF(void* group);

// Registers "wall" (the container init's wall place) and its built-ins; the
// exit frees the check list.
void wallInit();
void wallExit();
