// The balloon class ("balloon"): an arrowhead at a tip, a leader to its end,
// a short shoulder and a frame of one of eight shapes holding one or two
// one-line texts, all in the plane the balloon was made in. The frame's
// lines and arcs come from small byte programs and are rebuilt, not stored.
// The built-ins that make, track and drag balloons are in ballop.cpp.
#pragma once

#include <cstdint>

#include "fe/argcode.h"
#include "fe/obj.h"
#include "model/gobj.h"

struct Group;

// Field order of the record.
struct BalloonObj {
  GObj g;
  uint8_t arrowKind;  // "arrowtype"
  uint16_t pointSel;  // kBallSelLeaderEnd, kBallSelTip
  GObj* text1;        // one-line texts, one reference each; text2 shown for kinds 6 and 7 only
  GObj* text2;
  uint8_t frameKind;  // 0 to 7; others draw as the circle
  double inset;       // the shoulder: frame factor × width
  double width;
  double textSize;
  double tip[3];        // plane coordinates, as every point below
  double leaderEnd[3];
  double attach[3];     // where the shoulder meets the frame
  double anchor1[3];    // origins of text1 and text2
  double anchor2[3];
  Group* members;       // the frame's lines, arcs and circles
  char* itemNo;         // owned
  char* quantity;       // owned
  double placement[16];  // plane to world
  double arrowPrefSize;
  double arrowPrefWidth;
  double arrowPrefPtSize;
};

inline constexpr uint16_t kBallSelLeaderEnd = 0x1;
inline constexpr uint16_t kBallSelTip = 0x2;
inline constexpr int32_t kBallFrameKinds = 8;
inline constexpr uint16_t kBallClassVersion = 4;

uint16_t ballClass();
// The balloon, or null when the object is not one.
BalloonObj* ballOf(GObj* obj);
int32_t ballMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);

// The shoulder length of a frame kind per unit of width.
double ballInsetFactor(int32_t frameKind);
// Frees the members and builds the frame of the kind from attach, mirrored
// when the tip lies right of the leader end; sets both anchors.
void ballBuildFrame(BalloonObj* b);
// New width: inset, side, attach (when tip and leader end differ), frame and
// the texts' origins; remembered for undo and reported changed.
void ballSetWidth(BalloonObj* b, double width);

// The C creator: texts of the given lengths, the last two tracked points as
// tip and leader end; 0 and the balloon, or an error code.
int32_t ballCreate(const FeObj* attrs, int32_t frameKind, int32_t arrowKind, double width, double textSize,
                   const char* text1, int32_t length1, const char* text2, int32_t length2, int32_t colour,
                   GObj** out);
// The tip and leader end (world) ballCreate takes; "aBallTrack" sets them.
void ballSetTracked(const double tip[3], const double leaderEnd[3]);

// Puts use scale 1 instead of the view's while this is non-zero.
void ballSetCreating(int32_t on);

// What a writer outside the program reads (plug-ins): no record layout.
extern "C" {
// 0 with the tip, leader end and attach point (plane) and the placement; -1
// for what is not a balloon.
int32_t ballGetPoints(GObj* obj, double tip[3], double leaderEnd[3], double attach[3], double placement[16]);
// The frame's members (the balloon keeps them) or null.
Group* ballGetMembers(GObj* obj);
// Text 1 or 2 as drawn (text 2 only for divided frames), or null.
GObj* ballGetText(GObj* obj, int32_t which);
// The arrowhead: kind, size, width and point size; -1 for what is not a balloon.
int32_t ballGetArrow(GObj* obj, int32_t* kind, double* size, double* width, double* ptSize);
}

// Built-ins (ballop.cpp).
int aBallLabel(const FeObj* attrs, int32_t frameKind, int32_t arrowKind, double width, double textSize, FeText text1,
               FeText text2, int32_t colour, void** out);
int aBallTrack(const FeArgSlot* start, int32_t onePointAllowed, int32_t* tracked);
int aBallTest(const FeArgSlot* point, int32_t* over);
int aBallDrag(const FeArgSlot* point);

// Registers "balloon" under "gobject", its built-ins and its attribute table.
void ballInit();
void ballClose();
