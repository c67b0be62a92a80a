// Which objects lie nearest to a screen point: the widening search the
// scripts and point selection use, and the curves near a world point that
// the snap assistant samples.
#pragma once

#include <cstdint>

struct FeObj;
struct GObj;
struct Group;

inline constexpr int32_t kNearestMax = 25;
inline constexpr uint16_t kNearestMask = 0x4210;
// Set on an object the search found nearer its end than its start.
inline constexpr uint16_t kGobjNearEnd = 0x0400;

struct NearestReq {
  double probe[2];   // pixels
  int32_t count;     // objects wanted, 1 to 25
  char cls[9];       // class name, "gobject" by default
  int32_t radius;    // pixels; 0: the document's
  uint16_t mask;     // header flags that must equal value
  uint16_t value;
  bool lookin;       // members of compounds are candidates
  bool xform;        // members come back as transformed copies
  bool curve;        // a search for curves
};

// The defaults of a request: count 1, "gobject", the document's radius,
// mask 0x4210 and value 0.
NearestReq nearestDefaults();
// Runs the search; the group (possibly empty) is the caller's. The number
// found.
int32_t nearestRun(const NearestReq& req, Group** result);
// The C entry point selection and boundary trace use: extra mask and value
// bits are added to the defaults.
int32_t nearestFind(const double probe[2], int32_t count, const char* cls, int32_t clsLength, int32_t radius,
                    uint16_t mask, uint16_t value, Group** result);
// How many distance bands the last search looked at.
int32_t nearestBands();
// The depth weight f(z) of a screen depth.
double nearestDepthWeight(double z);

// Calls fn(curve, arg, t) for every curve whose nearest point on screen lies
// within tolerance pixels of the world point's pixel.
void nearPtEnum(const double point[3], double tolerance, int (*fn)(GObj* curve, void* arg, double t), void* arg);

// Fills the request from an array of key, value pairs: 269 for what is not
// an array, 280 for an odd one (the built-ins answer null then).
int nearestParse(const FeObj* pairs, NearestReq* r);

// "aNearest", "aNearestN".
void nearestInit();
