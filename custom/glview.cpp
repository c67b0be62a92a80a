#include "custom/glview.h"

// A shaded drawing owns one OpenGL context from its set-up to glFinish; the
// colour buffer starts as the window's painted pixels and goes back into the
// window when the context is released, so the sheet's GDI drawing around
// the view stays. Matrices of views are row-major acting on columns, which
// OpenGL takes in column order: they are handed over transposed.

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/util.h"
#include "classes/light.h"
#include "custom/custom.h"
#include "custom/glclass.h"
#include "gx/gx.h"
#include "model/cbox.h"
#include "model/edition.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "platform/win/user.h"
#include "view/vwdraw.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

constexpr int32_t kDefaultInterval = 30;
constexpr double kDegrees = 0.017453292519943295;
constexpr double kFovLeast = 1, kFovMost = 179;
constexpr double kOrthoDepth = 100;

struct Poll {
  bool stopped;
  int64_t last;
  int32_t interval;
  HWND window;  // the drawing window to restore around the poll
};

void glMultRowMajor(const double m[16]) {
  double t[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[c * 4 + r] = m[r * 4 + c];
  glMultMatrixd(t);
}

// The view's device rectangle in view coordinates: left, top, right, bottom.
void viewWindow(const View* v, double out[4]) {
  const double tl[3] = {double(v->screen[0]), double(v->screen[1]), 0};
  const double br[3] = {double(v->screen[2]), double(v->screen[3]), 0};
  double w[3], a[3], b[3];
  vectXform3(vectXform3(tl, v->screenToWorld, w), v->worldToView, a);
  vectXform3(vectXform3(br, v->screenToWorld, w), v->worldToView, b);
  out[0] = std::min(a[0], b[0]);
  out[2] = std::max(a[0], b[0]);
  out[1] = std::max(a[1], b[1]);
  out[3] = std::min(a[1], b[1]);
}

// The view's world-to-view transform measured from the plane through its
// centre, where the view window lies: ours puts the eye point at the origin.
void centredWorldToView(const View* v, double out[16]) {
  double c[3];
  vectXform3(v->zoom[0].centre, v->worldToView, c);
  vectCopy(16, v->worldToView, out);
  out[11] -= c[2];
}

// The nearest and farthest depth of the model's extent behind the centre
// plane (positive away from the viewer); false when empty.
bool modelDepth(View* v, const double m[16], double* zmin, double* zmax) {
  Sieve* sieve = v->model ? v->model->sieve : nullptr;
  if (!sieve) return false;
  CompactBox keys;
  if (sieveExtent(sieve, keys, 1) != 0 || cboxIsEmpty(keys)) return false;
  double box[6];
  cboxToDoubles(6, keys, box);
  *zmin = HUGE_VAL;
  *zmax = -HUGE_VAL;
  for (int k = 0; k < 8; ++k) {
    const double p[3] = {box[k & 1 ? 3 : 0], box[k & 2 ? 4 : 1], box[k & 4 ? 5 : 2]};
    double q[3];
    vectXform3(p, m, q);
    *zmin = std::min(*zmin, -q[2]);
    *zmax = std::max(*zmax, -q[2]);
  }
  return std::isfinite(*zmin) && std::isfinite(*zmax);
}

void project(View* v) {
  double win[4], m[16];
  viewWindow(v, win);
  centredWorldToView(v, m);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  double d = 0;
  if (v->perspective == 1) {
    double zmin = 0, zmax = 0;
    const bool empty = !modelDepth(v, m, &zmin, &zmax);
    const GlPerspective p = glPerspectiveOf(win[2] - win[0], v->perspAngle, empty, zmin, zmax);
    d = p.d;
    glFrustum(win[0], win[2], win[3], win[1], p.nearZ, p.farZ);
  } else {
    glOrtho(win[0], win[2], win[3], win[1], -kOrthoDepth, kOrthoDepth);
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (v->perspective == 1) glTranslated(0, 0, -d);
  glMultRowMajor(m);
}

void viewport(const View* v) {
  RECT client{};
  GetClientRect(v->sheet->window, &client);
  const int32_t l = v->screen[0], t = v->screen[1], r = v->screen[2], b = v->screen[3];
  glViewport(l + 1, client.bottom - b, std::max(r - l - 1, 0), std::max(b - t - 1, 0));
}

int drawObject(GObj* obj, void* data) {
  auto& p = *static_cast<Poll*>(data);
  if (p.stopped || obj->head.cls == vwViewClass()) return 0;
  objDrawGL(obj);
  const int64_t now = uTicks();
  if (now - p.last > p.interval) {
    HWND current{};
    gxGetWindow(&current);
    gxSetWindow(p.window);
    const bool broken = objSeams.checkAttn();
    gxSetWindow(current);
    if (broken) {
      p.stopped = true;
      print("interrupt");
    }
    p.last = now;
  }
  return 0;
}

bool meets(const GxRect& clip, const RECT& redraw) {
  return clip.top < redraw.bottom && clip.bottom >= redraw.top && clip.left < redraw.right &&
         clip.right >= redraw.left;
}

void setLightColours(GLenum light, const GLfloat* ambient, const GLfloat* colour) {
  glLightfv(light, GL_AMBIENT, ambient);
  glLightfv(light, GL_DIFFUSE, colour);
  glLightfv(light, GL_SPECULAR, colour);
}

}  // namespace

int32_t glViewContextBegin(HWND window, GlViewContext* out) {
  *out = GlViewContext{window, GetWindowDC(window), HGLRC{}};
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL;
  want.iPixelType = PFD_TYPE_RGBA;
  want.cColorBits = 24;
  want.cDepthBits = 16;
  want.iLayerType = PFD_MAIN_PLANE;
  SetPixelFormat(out->dc, ChoosePixelFormat(out->dc, &want), &want);
  const int format = GetPixelFormat(out->dc);
  PIXELFORMATDESCRIPTOR got{};
  DescribePixelFormat(out->dc, format ? format : 1, sizeof got, &got);
  out->rc = wglCreateContext(out->dc);
  const int32_t rc = out->rc ? 0 : static_cast<int32_t>(GetLastError());
  wglMakeCurrent(out->dc, out->rc);
  return rc;
}

void glViewContextEnd(GlViewContext* ctx) {
  wglMakeCurrent(HDC{}, HGLRC{});
  if (ctx->rc) wglDeleteContext(ctx->rc);
  // The DC is the window's: a drawing that kept it would leak one a redraw.
  if (ctx->dc) ReleaseDC(ctx->window, ctx->dc);
  *ctx = GlViewContext{};
}

void glShadedViewSetup() {
  glEnable(GL_DEPTH_TEST);
  glClear(GL_DEPTH_BUFFER_BIT);
  const GLfloat specular[] = {1, 1, 1, 1}, ambient[] = {0, 0, 0, 1}, diffuse[] = {1, 1, 1, 1},
                emission[] = {0, 0, 0, 1};
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 100);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
  glColorMaterial(GL_FRONT, GL_AMBIENT);
  glEnable(GL_COLOR_MATERIAL);
}

void glShadedViewLights(Model* model) {
  GLint most = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &most);
  const uint16_t cls = lightClass();
  SieveQuery q{};
  q.flags = kSieveQueryClasses;
  q.classCount = 1;
  q.classes = &cls;
  q.post = [](GObj*, void*) { return 2; };  // each one into the group
  Group* lights = nullptr;
  int32_t found = model && cls ? sieveQuery(model, &q, &lights) : 0;
  int32_t number = 0;
  grpForEach(lights, [&](GObj* light) {
    if (number >= most) return 0;
    if (customCallbacks.lightGL) customCallbacks.lightGL(light, number);
    else glSendLightSetup(light, number);
    ++number;
    return 0;
  });
  grpFree(lights);
  if (found == 0) {
    const GLfloat ambient[] = {0, 0, 0, 1}, colour[] = {0.8f, 0.8f, 0.8f, 1};
    const GLfloat from[2][4] = {{-1000, 0, 0, 0}, {1000, 0, 0, 0}};
    for (GLenum i = 0; i < 2; ++i) {
      setLightColours(GL_LIGHT0 + i, ambient, colour);
      glLightfv(GL_LIGHT0 + i, GL_POSITION, from[i]);
      glEnable(GL_LIGHT0 + i);
    }
  }
  glEnable(GL_LIGHTING);
}

GlPerspective glPerspectiveOf(double width, double fov, bool empty, double zmin, double zmax) {
  // Outside 1-179 degrees the tangent gives no finite positive distance.
  if (!(fov >= kFovLeast)) fov = kFovLeast;
  if (fov > kFovMost) fov = kFovMost;
  GlPerspective p{};
  p.d = (width / 2) / std::tan(fov * kDegrees / 2);
  if (empty) {
    p.nearZ = p.d / 2;
    p.farZ = p.d + 1;
  } else {
    p.nearZ = std::max(zmin, p.d / 2);
    p.farZ = zmax + p.d;
  }
  // The frustum needs its far plane behind the near one.
  if (!(p.farZ > p.nearZ)) p.farZ = p.nearZ + 1;
  return p;
}

bool glShadedDrawView(View* view, const RECT* redraw, int32_t interval) {
  if (!view || view->renderMode != kViewRenderShaded) return false;
  GxClip clip;
  vwGetViewClip(view, true, &clip);
  if (!view->sheet || !view->sheet->window || !meets(clip.rect, *redraw)) return true;
  HWND window{};
  gxGetWindow(&window);
  GlViewContext ctx;
  glViewContextBegin(view->sheet->window, &ctx);
  if (customCallbacks.sceneGL) customCallbacks.sceneGL();
  else glShadedViewSetup();
  glShadedViewLights(view->model);
  project(view);
  viewport(view);
  Sieve* sieve = view->model ? view->model->sieve : nullptr;
  if (sieve) {
    Poll poll{false, uTicks(), interval > 0 ? interval : kDefaultInterval, window};
    const RECT r{clip.rect.left, clip.rect.top, clip.rect.right, clip.rect.bottom};
    sieveEnum(sieve, drawObject, &poll, 0, &r, 0, 0);
  }
  glFinish();
  glViewContextEnd(&ctx);
  return true;
}

bool glKeepsRenderMode(int16_t mode) { return mode == kViewRenderShaded; }

bool shadedFlattenFilter(GObj* obj, const View* view) {
  if (obj->viewNo != 0 && obj->viewNo != view->number) return false;
  // "surface" is the family's root: its members (NURBS surfaces) go too.
  for (const char* family : {"volume", "surface", "light"})
    if (objInClass(obj, family) > 0) return false;
  return true;
}

bool shadedFlattenKeeps(const View* view, GObj* obj) {
  if (view->renderMode != kViewRenderShaded) return true;
  return view->perspective != 1 && shadedFlattenFilter(obj, view);
}
