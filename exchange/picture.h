// Pictures: a metafile ("meta") or a device bitmap ("bitmap") shown inside a
// planar four-cornered frame in model space. The frame itself (class "win")
// does the corners, plane, selection, point editing and info fields; the
// two subclasses own, draw, copy and store their pictures.
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "model/gobj.h"
#include "platform/win/gdi.h"

inline constexpr int32_t kMetaClassVersion = 2;      // without a source rectangle
inline constexpr int32_t kMetaRectVersion = 3;       // with one
inline constexpr int32_t kBitmapClassVersion = 3;
inline constexpr int32_t kPictureRun = 16384;        // bytes of one stored run of picture bits
inline constexpr double kPictureThreshold = 0.5;     // below it the plane and up fall back

// Between edit begin and edit end only.
struct PictureEdit {
  double toPlane[16];
  double toWorld[16];
  double corners[4][3];
  double xDir[3];
  double yDir[3];
};

struct PictureFrame {
  GObj g;
  // Top-left, top-right, bottom-right, bottom-left; corner 0 is the origin.
  double corners[4][3];
  uint32_t ptSel;  // bits 0-3: the selected corners
  double normal[3];
  double d;  // -normal · corner 0
  double up[3];
  PictureEdit* edit;
  HMETAFILE meta;    // "meta"
  int32_t src[4];    // "meta": left, top, right, bottom in metafile units; the window extent when set
  HBITMAP bitmap;    // "bitmap"
  int16_t bits;      // "bitmap": bits per pixel when packed; 1 is monochrome
};

uint16_t winClass();
uint16_t metaClass();
uint16_t bitmapClass();
// The frame, or null when the object is no picture.
PictureFrame* pictureOf(GObj* obj);

int32_t winMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
int32_t metaMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
int32_t bitmapMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);

// Sets the corners and computes the plane and up direction from them.
void pictureSetCorners(PictureFrame* f, const double corners[4][3]);
// The plane (unit normal, d) and up direction the corners give.
void pictureFrameAxes(const double corners[4][3], double normal[3], double* d, double up[3]);
// Width and height in the frame's plane.
void pictureSize(const PictureFrame* f, double* width, double* height);

// A new picture of the class owning the metafile or bitmap, with corners
// centred on the point and the size along the world x and y axes.
GObj* pictureMakeMeta(HMETAFILE meta, const double centre[3], double width, double height);
GObj* pictureMakeBitmap(HBITMAP bitmap, int16_t bits, const double centre[3], double width, double height);

// Registers "win" and "meta", the clipboard's built-ins, the text
// scratch's two and "$SCRATCHTOWORKLAYER", then "bitmap"; sets the polygon
// selection's corner seam.
void winClassInit();
void winClassExit();
