// The line class ("line", a curve): the segment between two shared vertices,
// with its line font's dashes fitted to its length, arrowheads from the
// line-style table at either end, and a mid-point form.
#pragma once

#include <cstdint>

#include "classes/classesc.h"
#include "fe/obj.h"
#include "model/gobj.h"

struct Group;
struct Vertex;

// Field order of the record.
struct LineObj {
  GObj g;
  uint16_t mask;       // selected control points
  uint16_t styleWord;  // line-style index in bits 0-10, arrowheads 0x4000 (start), 0x8000 (end)
  Vertex* v0;
  Vertex* v1;
  uint8_t phase0;  // dash element in the high nibble, sixteenths of it in the low one
  uint8_t phase1;
  float phaseScale;  // the font's dash lengths times this fit the line
  uint8_t midPoint;  // 1: the first input point was the middle
};

inline constexpr int32_t kLineClassVersion = 5;
inline constexpr int32_t kLineFittedFont = 4;  // fonts below are never fitted

uint16_t lineClass();
int32_t lineMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The line, or null when the object is not one.
LineObj* lineOf(GObj* obj);

// Ends and the middle.
void lineStart(const LineObj* l, double out[3]);
void lineEnd(const LineObj* l, double out[3]);
// 0 and both ends, or -1 when the object is not a line.
int lineGetEnds(GObj* obj, double out0[3], double out1[3]);
// Copies the start and returns end − start in dir.
double* lineStartDir(GObj* obj, double dir[3], double start[3]);
// The angle in turns of p1 − p0 in the current work plane (−0.5 to 0.5); 0
// when both of its plane components are exactly 0.
double lineAngleInPlane(const double p0[3], const double p1[3]);
void lineSetAngle(LineObj* l, double turns);
// Refits the dash pattern to the line (message 403).
void lineUpdateStyle(GObj* obj);
// Bit 0: more than half of the group's lines have the start arrowhead;
// bit 1 the same for the end; a tie takes the current document's default.
int32_t lineArrowState(const Group* group);
// The across direction of an arrowhead at the tip: the style's normal
// crossed with the line, or (0, 1, 0) when the normal runs along it.
void lineArrowSide(const double tip[3], const double other[3], const double normal[3], double side[3]);
// The style word of a line (lineArrowSeams.styleWord); null otherwise.
uint16_t* lineStyleWord(GObj* obj);

// Whether lines scale their dashes to fit (the line tool's switch); off at start.
void lineSetPhaseScaling(int32_t on);
int32_t lineGetPhaseScaling();

// Built-ins ("aLineMake", "aSetAngle", "aLinePerp").
int aLineMake(const FeObj* pairs, void** out);
int aSetAngle(void* group, double turns);
int aLinePerp(void* group, union FeArgSlot* out);

// Registers "line" and its built-ins (the curve init's "lineInit").
void lineInit();
void lineExit();

// Services of the arc geometry, built beside the lines. Least default: no
// point is the centre of an arc.
struct LineSeams {
  int32_t (*arcCentreCount)(const double point[3]);
};
extern LineSeams lineSeams;
void lineSeamsReset();
