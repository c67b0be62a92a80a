/*
 * Turns drawing objects into OpenGL calls in the current context: lines as GL_LINES, splines and
 * NURBS surfaces through a GLU renderer made for each drawing, lights as light parameters. Stored
 * geometry is first copied into float arrays. Lines and surfaces first pass the draw message to
 * their parent class, which is how they get their colour; splines do not. Trim curves follow the
 * spline path, but with two coordinates instead of three.
 */
#include "custom/glclass.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <vector>

#include "classes/light.h"
#include "classes/line.h"
#include "custom/custom.h"
#include "fe/class.h"
#include "freeform/nurbsurf.h"
#include "freeform/spline.h"
#include "gx/gx.h"
#include "model/ctabc.h"
#include "model/gobj.h"
#include "model/vertex.h"

namespace {

// GLU samples by path length unless told otherwise, so these are the longest tessellated edges in
// pixels: curves are cut ten times finer than surfaces.
constexpr GLfloat kCurveTolerance = 5;
constexpr GLfloat kSurfaceTolerance = 50;

// A GLU renderer for one drawing, deleted however the drawing ends.
struct Renderer {
  // Null when GLU has no memory for it, so users test n before drawing.
  GLUnurbs* n = gluNewNurbsRenderer();
  explicit Renderer(GLfloat tolerance) {
    if (n) gluNurbsProperty(n, GLU_SAMPLING_TOLERANCE, tolerance);
  }
  ~Renderer() {
    if (n) gluDeleteNurbsRenderer(n);
  }
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
};

// Takes the class whose handler is calling, not the object's own: for an object of a derived
// class, its own parent could be that same handler again, without end.
int32_t parentDrawGL(uint16_t cls, GObj* obj) { return objMeth(objClassParent(cls), objmDrawGL, obj); }

// Only an exact class match makes the cast valid; anything else gives null.
const Spline* splineOf(const GObj* obj) {
  return obj && obj->head.cls == splClass() ? reinterpret_cast<const Spline*>(obj) : nullptr;
}

// A trim curve as a spline: loops traced by the trim tool hold lines too,
// which are read through their spline form, never as splines.
struct TrimSpline {
  GObj* made = nullptr;
  const Spline* s = nullptr;
  explicit TrimSpline(GObj* curve) {
    s = splineOf(curve);
    if (s || !curve) return;
    objToSpline(curve, 0, &made);
    if (!made) return;
    // This reference is the one the destructor gives back. A curve that already is a spline leaves
    // made null and is only borrowed.
    objRef(made);
    s = splineOf(made);
  }
  ~TrimSpline() {
    if (made) objDeRef(&made);
  }
  TrimSpline(const TrimSpline&) = delete;
  TrimSpline& operator=(const TrimSpline&) = delete;
};

// A curve's knots and control points as GLU takes them: the plane's
// (x, y) or space's (x, y, z), then w when rational.
struct CurveData {
  std::vector<float> knots, points;
  int32_t stride;
  bool rational;
  // The spline must have passed glDrawnForm, since the rows are read unchecked. rational is set
  // before stride, which depends on it: 4 floats for a rational curve in space, 2 for a plain trim
  // curve.
  CurveData(const Spline* s, bool inSpace) : knots(static_cast<size_t>(s->order + s->pointCount)) {
    glSplineKnots(s, knots.data());
    rational = (s->splineFlags & kSplRational) && s->wRow;
    stride = (inSpace ? 3 : 2) + (rational ? 1 : 0);
    points.reserve(static_cast<size_t>(s->pointCount * stride));
    for (int32_t i = 0; i < s->pointCount; ++i) {
      points.push_back(static_cast<float>(s->xRow[i]));
      points.push_back(static_cast<float>(s->yRow[i]));
      if (inSpace) points.push_back(static_cast<float>(s->zRow[i]));
      if (rational) points.push_back(static_cast<float>(s->wRow[i]));
    }
  }
};

// One curve of a trim loop, in the surface's parameter plane. A line is
// its two-point spline form at once, without making one at every drawing.
void trimCurve(GObj* curve, GLUnurbs* n) {
  if (const LineObj* l = lineOf(curve); l && l->v0 && l->v1) {
    // Order 2 with these knots gives the straight segment from v0 to v1; z is dropped, as the
    // parameter plane has only two coordinates.
    GLfloat knots[4] = {0, 0, 1, 1};
    GLfloat points[4] = {static_cast<GLfloat>(l->v0->p[0]), static_cast<GLfloat>(l->v0->p[1]),
                         static_cast<GLfloat>(l->v1->p[0]), static_cast<GLfloat>(l->v1->p[1])};
    gluNurbsCurve(n, 4, knots, 2, points, 2, GLU_MAP1_TRIM_2);
    return;
  }
  // form must outlive s, which may point into the spline it made.
  TrimSpline form(curve);
  const Spline* s = glDrawnForm(form.s);
  if (!s) return;
  CurveData c(s, false);
  gluNurbsCurve(n, static_cast<GLint>(c.knots.size()), c.knots.data(), c.stride, c.points.data(), s->order,
                c.rational ? GLU_MAP1_TRIM_3 : GLU_MAP1_TRIM_2);
}

void setLight(GLenum light, GLenum what, const GLfloat* v) { glLightfv(light, what, v); }

}  // namespace

const Spline* glDrawnForm(const Spline* s) {
  if (s && (s->splineFlags & kSplPiecewise)) s = s->linked;
  // One span needs at least as many points as the order: a cubic, order 4, needs 4.
  return s && s->knots && s->xRow && s->yRow && s->zRow && s->order > 0 && s->pointCount >= s->order ? s : nullptr;
}

// out must hold order + pointCount floats. With order 4 and 5 points that is 9: entries 0 to 3 are
// zero, 4 to 8 are copied.
void glSplineKnots(const Spline* s, float* out) {
  const int32_t k = s->order, total = s->order + s->pointCount;
  for (int32_t i = 0; i < total; ++i) out[i] = i < k ? 0.0f : static_cast<float>(s->knots[i]);
}

int32_t gobjGLDraw(GObj* obj) {
  if (obj->flags & kGobjChanged) objChanged(obj, 0);
  if (objColorLock(0) <= 0) {
    // Components run from 0 to 65535, so 65535 becomes 1.0. An unknown colour leaves the current
    // one in force.
    if (const uint16_t* rgb = GetIDColor(obj->color)) glColor3d(rgb[0] / 65535.0, rgb[1] / 65535.0, rgb[2] / 65535.0);
  }
  if (customCallbacks.objectGL) customCallbacks.objectGL(obj);
  return 0;
}

int32_t lineGLDraw(GObj* obj) {
  LineObj* l = lineOf(obj);
  if (!l) return 0;
  glBegin(GL_LINES);
  // The colour is set inside glBegin, where OpenGL accepts glColor but few other calls.
  parentDrawGL(lineClass(), obj);
  if (l->v0 && l->v1) {
    glVertex3d(l->v0->p[0], l->v0->p[1], l->v0->p[2]);
    glVertex3d(l->v1->p[0], l->v1->p[1], l->v1->p[2]);
  }
  glEnd();
  return 0;
}

int32_t splineGLDraw(GObj* obj) {
  const Spline* s = glDrawnForm(splineOf(obj));
  if (!s) return 0;
  CurveData c(s, true);
  Renderer n(kCurveTolerance);
  if (!n.n) return 0;
  gluBeginCurve(n.n);
  gluNurbsCurve(n.n, static_cast<GLint>(c.knots.size()), c.knots.data(), c.stride, c.points.data(), s->order,
                c.rational ? GL_MAP1_VERTEX_4 : GL_MAP1_VERTEX_3);
  gluEndCurve(n.n);
  return 0;
}

int32_t nurbSurfGLDraw(GObj* obj) {
  NurbSurf* s = nurbSurfOf(obj);
  if (!s || !s->rows || !s->uKnots || !s->vKnots || s->nu <= 0 || s->nv <= 0) return 0;
  parentDrawGL(nurbSurfClass(), obj);
  GxState state;
  gxSaveState(&state);
  const bool locked = state.mode != kGxErase;
  // The parent has already set the surface's colour; the lock keeps gobjGLDraw from changing it
  // until the matching -1 below. A return added in between would leave the lock on.
  if (locked) objColorLock(1);
  const int32_t uCount = s->orderU + s->nu, vCount = s->orderV + s->nv;
  std::vector<float> uKnots(s->uKnots, s->uKnots + uCount), vKnots(s->vKnots, s->vKnots + vCount);
  const bool r = (s->flags & kNurbRational) != 0;
  const int32_t dim = r ? 4 : 3;
  // Rows follow each other in u, with v running fastest. For 4 by 5 rational points that is 80
  // floats, with a stride of 20 in u and 4 in v.
  std::vector<float> net;
  net.reserve(static_cast<size_t>(s->nu) * static_cast<size_t>(s->nv) * dim);
  for (int32_t i = 0; i < s->nu; ++i) {
    const NurbRow& row = s->rows[i];
    for (int32_t j = 0; j < s->nv; ++j) {
      for (int32_t c = 0; c < 3; ++c) net.push_back(static_cast<float>(row.points[3 * j + c]));
      // A rational surface needs a fourth value for every point, so a row without weights counts
      // as weight 1.
      if (r) net.push_back(row.weights ? static_cast<float>(row.weights[j]) : 1.0f);
    }
  }
  {
    Renderer n(kSurfaceTolerance);
    if (n.n) {
      // GLU's evaluators give the surface its normals, without which the
      // lights would see every surface as facing the viewer.
      glPushAttrib(GL_ENABLE_BIT);
      glEnable(GL_AUTO_NORMAL);
      glEnable(GL_NORMALIZE);
      gluBeginSurface(n.n);
      gluNurbsSurface(n.n, uCount, uKnots.data(), vCount, vKnots.data(), s->nv * dim, dim, net.data(), s->orderU,
                      s->orderV, r ? GL_MAP2_VERTEX_4 : GL_MAP2_VERTEX_3);
      if ((s->flags & kNurbTrimmed) && s->regions) {
        for (int32_t g = 0; g < s->regionCount; ++g) {
          const TrimRegion& reg = s->regions[g];
          if ((reg.flags & kTrimRegionRemoved) || !reg.loops) continue;
          for (int32_t l = 0; l < reg.loopCount; ++l) {
            gluBeginTrim(n.n);
            // GLU expects a trim loop as a closed chain, head to tail, so the curves go out in
            // list order.
            for (GObj* c = reg.loops[l].first; c; c = c->next) trimCurve(c, n.n);
            gluEndTrim(n.n);
          }
        }
      }
      gluEndSurface(n.n);
      glPopAttrib();
    }
  }
  if (locked) objColorLock(-1);
  return 0;
}

int32_t lightGLSetup(GObj* obj, int32_t number) {
  LightObj* l = lightOf(obj);
  // The upper limit of number is left to the caller; glShadedViewLights stops at GL_MAX_LIGHTS.
  if (!l || l->type >= kLightTypes || number < 0) return -1;
  const GLenum light = GL_LIGHT0 + static_cast<GLenum>(number);
  // Intensity scales the colour: 0.5 with (1, 0.8, 0) gives (0.5, 0.4, 0).
  const GLfloat colour[4] = {static_cast<GLfloat>(l->intensity * l->color[0]),
                             static_cast<GLfloat>(l->intensity * l->color[1]),
                             static_cast<GLfloat>(l->intensity * l->color[2]), 1};
  const GLfloat black[4] = {0, 0, 0, 1};
  double origin[3], direction[3];
  lightGetOrigin(l->frame, origin);
  lightGetDirection(l->frame, direction);
  const bool ambient = l->type == kLightAmbient;
  // All three terms are written for every light, because OpenGL's light 0 starts with white
  // diffuse and specular, which would otherwise show in an ambient light.
  setLight(light, GL_AMBIENT, ambient ? colour : black);
  setLight(light, GL_DIFFUSE, ambient ? black : colour);
  setLight(light, GL_SPECULAR, ambient ? black : colour);
  if (l->type == kLightParallel) {
    // The last component 0 makes this a direction, with the light infinitely far away; the 1 used
    // below makes it a place.
    const GLfloat at[4] = {static_cast<GLfloat>(direction[0]), static_cast<GLfloat>(direction[1]),
                           static_cast<GLfloat>(direction[2]), 0};
    setLight(light, GL_POSITION, at);
  } else if (l->type == kLightPoint || l->type == kLightSpot) {
    const GLfloat at[4] = {static_cast<GLfloat>(origin[0]), static_cast<GLfloat>(origin[1]),
                           static_cast<GLfloat>(origin[2]), 1};
    const GLfloat towards[3] = {static_cast<GLfloat>(direction[0]), static_cast<GLfloat>(direction[1]),
                                static_cast<GLfloat>(direction[2])};
    setLight(light, GL_POSITION, at);
    setLight(light, GL_SPOT_DIRECTION, towards);
    const bool spot = l->type == kLightSpot;
    glLightf(light, GL_SPOT_EXPONENT, spot ? 0.7f : 0.0f);
    // The cutoff is measured from the axis, so 60 gives a cone 120 degrees wide; 180 makes a point
    // light shine all round.
    glLightf(light, GL_SPOT_CUTOFF, spot ? 60.0f : 180.0f);
  }
  glEnable(light);
  return 0;
}

// A null object answers -1 without sending anything.
int32_t glSendLightSetup(GObj* obj, int32_t number) {
  return obj ? objMeth(obj->head.cls, objmGlLight, obj, number) : -1;
}
