/* Arrowheads, points and lines as plug-ins see them, callable from C. */
#ifndef KX_CLASSES_CLASSESC_H
#define KX_CLASSES_CLASSESC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct GObj;

/* (size x length, size x 2 x largest |y|) of the arrowhead kind; (size,
   0.4 x size) for an undefined kind. */
void arrowSize(int32_t kind, double size, double out[2]);
/* The kind's closed flag (a closed kind is drawn filled). */
int32_t arrowGetClosedAttr(int32_t kind);
/* The arrowhead polygon at tip pointing away from towards, scaled by size;
   side (or null) gives the direction of the polygon's y. Returns the point
   count (0 for an undefined kind); out has room for 26 points. */
int32_t arrowGetPoints(int32_t kind, const double tip[3], const double towards[3], double size, const double* side,
                       double (*out)[3]);

/* A new point object at the point (no reference taken). */
struct GObj* ptObjMake(const double point[3]);
/* A new origin at the point. */
struct GObj* ptOriginMake(const double point[3]);
/* Draws point marker kind (0 to 13) at the point's pixel in the drawing
   mode (-1: the current one); erasing adds the point to the damage region. */
void ptDrawMode(const double point[3], int32_t kind, int32_t mode);

/* A new, unstored line between the points. */
struct GObj* lineMake(const double p0[3], const double p1[3]);
/* Makes the line in an empty slot, takes the template's style, colour, layer
   and flags when given, and sets each end that is given; 0 or -1. */
int32_t lineReMake(struct GObj** slot, const double* p0, const double* p1, const struct GObj* templ);
/* The address of the angle lineAngleInPlane computed last. */
double* lineAngleResult(const double p0[3], const double p1[3]);

#ifdef __cplusplus
}
#endif

#endif
