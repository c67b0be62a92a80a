// Work planes: class "wplane", the named coordinate frames a model's user
// draws in, the program-wide current plane, conversions between plane and
// world coordinates, the temporary plane, copying a model's planes and their
// section of document files.
#pragma once

#include <cstdint>
#include <span>

#include "fe/class.h"

struct IOStream;
struct ListLink;
struct Model;
struct View;

// The model's planes (Model::planes, WPlane::next, WPlane::model).
extern const ListLink kVwWPlaneLink;

inline constexpr uint16_t kWPAway = 0x01;  // the origin lies off the world origin
inline constexpr uint16_t kWPLocked = 0x02;
inline constexpr uint16_t kWPWorld = 0x04;  // always locked
inline constexpr uint16_t kWPStale = 0x08;  // equation, y axis and matrices to recompute
inline constexpr uint16_t kWPAligned = 0x10;  // faces the screen of a view

// Errors of the planes beyond the document's.
inline constexpr int kVwWPlaneNotFound = -205;
inline constexpr int kVwLocked = -223;
inline constexpr int kVwCannotDeleteWP = -224;
inline constexpr int kVwBadWP = -231;

struct WPlane {
  ObjHeader head;
  const ListLink* link;  // kVwWPlaneLink
  uint16_t flags;
  char* title;  // owned
  int32_t titleLen;
  double equation[4];  // normal x, y, z and offset d = -normal·origin
  double xAxis[3];  // "right", as set: not necessarily of unit length
  double yAxis[3];  // "up"
  double origin[3];
  WPlane* next;
  double toPlane[16];  // world to plane
  double toWorld[16];  // plane to world
  Model* model;  // owner, null while in no model
};

// One key of vwWPSetKeys and vwModelSetKeys: 6 title (text, number = its
// length), 105 order (number), 106 work plane (record).
struct VwKeyValue {
  int32_t key;
  const void* ptr;
  int32_t number;
};
inline constexpr int32_t kVwKeyTitle = 6;
inline constexpr int32_t kVwKeyOrder = 105;
inline constexpr int32_t kVwKeyWorkPlane = 106;

uint16_t vwWPlaneClass();
// Class "wplane" and its attribute list.
void vwWPlaneClassInit();
// Wires the services the lower floors and the views take from the planes:
// feApiSeams.wpXVect, penViewSeams.workPlaneNormal, vwIoSeams.planesIO and
// vwPlaneSeams.
void vwWPlaneConnectSeams();
// Forgets the current plane (tests).
void vwWPlaneReset();

// A new plane outside any model: a copy of the current model's current plane
// (the world frame without one), the flags ORed in, origin and axes set, the
// title when given; brought up to date.
WPlane* vwWPMake(const char* title, int32_t titleLen, uint16_t flags, const double origin[3], const double x[3],
                 const double y[3]);
// A copy of the source (brought up to date first), or the world frame for a
// null source.
int vwWPAlloc(WPlane* source, WPlane** out);
// Frees an unreferenced plane record and its title.
void vwWPFree(WPlane* plane);
// Adds the plane to the model (null: the current model). 1 added; 2 not added
// because a plane of the same title and the same frame exists; 0 without a
// model.
int vwWPAdd(Model* model, WPlane* plane);
// Normalises both axes and their cross product in place: kVwBadWP when one
// of them is shorter than 0.5 (nothing changed then).
int vwWPCheckAxes(double x[3], double y[3]);
int vwWPSetKeys(WPlane* plane, std::span<const VwKeyValue> keys);
// kVwCannotDeleteWP for a current plane, kVwLocked for a locked one; takes it
// out of its model and drops the model's reference.
int wplaneDelete(WPlane* plane);
WPlane* vwWPFind(Model* model, const char* name, int32_t length);
// The model's "TempPlane", made when missing, with the origin and axes given;
// stale.
WPlane* vwTempPlane(Model* model, const double origin[3], const double x[3], const double y[3]);
void vwWPAlignToView(View* view);
// Copies the source's planes into the destination (the standard ones without
// a source); the copy of the source's current plane becomes current.
int vwCopyPlanes(Model* source, Model* destination);
// The four planes of a new model, World current.
void vwWPMakeStandard(Model* model);
// Empties the model's plane list, the locked planes included.
void vwWPFreeAll(Model* model);
// Makes the plane current (null: none); the previous one.
WPlane* aSetWPlane(WPlane* plane);
// 1 (and null) without a current model or plane.
extern "C" int aCurWPlane(WPlane** out);
WPlane* vwCurWPlane();
// Raised each time a plane is made current or refreshed, 0..32767.
int32_t vwWPChangeCount();
// An untitled plane with cleared flags when a model is current, else null.
int vwNewWPlaneRec(WPlane** out);
void vwGetWPEquation(double out[4]);
// The model's plane section of a document file: "ii" (count, current index)
// and the plane records.
int32_t vwWPlanesIO(Model* model, IOStream* s);

// Also called by plug-ins (main/exports.list).
extern "C" {
// 0 (1 when a matrix is singular). Either output may be null.
int vwWPXforms(const double normal[3], const double origin[3], const double y[3], double* toPlane, double* toWorld);
// Recomputes normal, offset, y axis and matrices; 269 for what is not a
// plane.
int vwWPUpdate(WPlane* plane);
void vwPlaneXforms(double* toPlane, double* toWorld);
// kind 0 point and 1 vector plane to world, 2 point and 3 vector world to
// plane; a null plane is the current one. Returns out.
double* vwWPXVect(int32_t kind, const double in[3], WPlane* plane, double out[3]);
// 0 x axis, 1 y axis, 2 normal, 3 origin of the current plane.
void vwWPVect(int32_t which, double out[3]);
void vwWorldToPixel(const double world[3], int32_t out[2]);
void vwScreenToWPlane(const int32_t pixel[2], double world[3]);
}
