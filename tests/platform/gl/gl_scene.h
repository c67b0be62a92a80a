// A window GDI has painted (a grid and a text) and the scenes the OpenGL
// tests draw over it, headless and on a real X server: the context made as
// the shaded view makes it, the default scene and lights of the shaded view,
// a lit cube and a GLU NURBS surface.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#include "platform/win/gdi.h"
#include "platform/win/user.h"
#include "platform/win/wgl.h"

namespace glscene {

constexpr int kWidth = 200, kHeight = 150;
// The view's device rectangle in the client area (left, top, right, bottom).
constexpr RECT kView{30, 20, 170, 130};

inline HWND makeCanvas(const char* title, int x = 40, int y = 40) {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "GlCanvas";
    return RegisterClassA(&wc) != 0;
  }();
  if (!registered) return HWND{};
  return CreateWindowExA(0, "GlCanvas", title, WS_POPUP | WS_VISIBLE, x, y, kWidth, kHeight, HWND{}, HMENU{},
                         HINSTANCE{}, nullptr);
}

// White, a light grid every 10 pixels, a dark frame where the view lies and
// a line of text.
inline void paintGdi(HWND w) {
  HDC dc = GetDC(w);
  RECT all{0, 0, kWidth, kHeight};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  DeleteObject(white);
  HPEN grid = CreatePen(PS_SOLID, 1, RGB(200, 210, 230));
  HGDIOBJ old = SelectObject(dc, grid);
  for (int x = 0; x < kWidth; x += 10) {
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, kHeight);
  }
  for (int y = 0; y < kHeight; y += 10) {
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, kWidth, y);
  }
  HPEN frame = CreatePen(PS_SOLID, 1, RGB(40, 40, 40));
  SelectObject(dc, frame);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, kView.left, kView.top, kView.right, kView.bottom);
  SelectObject(dc, old);
  DeleteObject(grid);
  DeleteObject(frame);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 160));
  TextOutA(dc, 4, 2, "Shaded view", 11);
  ReleaseDC(w, dc);
}

// The shaded view's context: the window DC, the one format chosen and set,
// described, the context created and made current (also when creation
// failed, which leaves none current).
struct ViewContext {
  HDC dc;
  HGLRC rc;
};
inline ViewContext beginView(HWND w) {
  ViewContext v{GetWindowDC(w), HGLRC{}};
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL;
  want.iPixelType = PFD_TYPE_RGBA;
  want.cColorBits = 24;
  want.cDepthBits = 16;
  want.iLayerType = PFD_MAIN_PLANE;
  SetPixelFormat(v.dc, ChoosePixelFormat(v.dc, &want), &want);
  int format = GetPixelFormat(v.dc);
  PIXELFORMATDESCRIPTOR got{};
  DescribePixelFormat(v.dc, format ? format : 1, sizeof got, &got);
  v.rc = wglCreateContext(v.dc);
  wglMakeCurrent(v.dc, v.rc);
  return v;
}
inline void endView(HWND w, ViewContext& v) {
  glFinish();
  wglMakeCurrent(HDC{}, HGLRC{});
  if (v.rc) wglDeleteContext(v.rc);
  ReleaseDC(w, v.dc);
  v = ViewContext{};
}

// The view's viewport: device rectangle (L, T, R, B) and the client height
// H give x = L + 1, y = H - B, width R - L - 1, height B - T - 1.
inline void viewViewport(const RECT& r, int clientHeight) {
  glViewport(r.left + 1, clientHeight - r.bottom, r.right - r.left - 1, r.bottom - r.top - 1);
}

// The shaded view's default scene and its two directional lights from -x
// and +x; the colour buffer keeps what GDI painted.
inline void defaultScene() {
  glEnable(GL_DEPTH_TEST);
  glClear(GL_DEPTH_BUFFER_BIT);
  const GLfloat shininess = 100, specular[] = {1, 1, 1, 1}, ambient[] = {0, 0, 0, 1}, diffuse[] = {1, 1, 1, 1},
                emission[] = {0, 0, 0, 1};
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
  glColorMaterial(GL_FRONT, GL_AMBIENT);
  glEnable(GL_COLOR_MATERIAL);
  const GLfloat lightAmbient[] = {0, 0, 0, 1}, lightColour[] = {0.8f, 0.8f, 0.8f, 1};
  const GLfloat from[2][4] = {{-1000, 0, 0, 0}, {1000, 0, 0, 0}};
  for (int i = 0; i < 2; ++i) {
    glLightfv(GL_LIGHT0 + i, GL_AMBIENT, lightAmbient);
    glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, lightColour);
    glLightfv(GL_LIGHT0 + i, GL_SPECULAR, lightColour);
    glLightfv(GL_LIGHT0 + i, GL_POSITION, from[i]);
    glEnable(GL_LIGHT0 + i);
  }
  glEnable(GL_LIGHTING);
}

// Orthographic over the view window (-1, 1) both ways, the model turned so
// that the lit sides face the viewer.
inline void viewTransform() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1.3, 1.3, -1, 1, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(25, 1, 0, 0);
  glRotatef(35, 0, 1, 0);
}

inline void drawCube() {
  struct Face {
    GLfloat n[3];
    GLfloat v[4][3];
  };
  static const Face faces[] = {
      {{1, 0, 0}, {{0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}}},
      {{-1, 0, 0}, {{-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}}},
      {{0, 1, 0}, {{-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}}},
      {{0, -1, 0}, {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}}},
      {{0, 0, 1}, {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}}},
      {{0, 0, -1}, {{-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}}},
  };
  glColor3f(0.2f, 0.4f, 0.9f);
  glBegin(GL_QUADS);
  for (const Face& f : faces) {
    glNormal3fv(f.n);
    for (const auto& v : f.v) glVertex3fv(v);
  }
  glEnd();
}

// A bicubic patch bulging towards the viewer, tessellated by GLU.
inline void drawNurbsSurface() {
  GLfloat points[4][4][3];
  for (int u = 0; u < 4; ++u)
    for (int v = 0; v < 4; ++v) {
      points[u][v][0] = -0.9f + 0.6f * u;
      points[u][v][1] = -0.9f + 0.6f * v;
      bool inner = (u == 1 || u == 2) && (v == 1 || v == 2);
      points[u][v][2] = inner ? 0.9f : -0.3f;
    }
  GLfloat knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  glEnable(GL_AUTO_NORMAL);
  glEnable(GL_NORMALIZE);
  GLUnurbs* n = gluNewNurbsRenderer();
  gluNurbsProperty(n, GLU_SAMPLING_TOLERANCE, 10);
  gluNurbsProperty(n, GLU_DISPLAY_MODE, GLU_FILL);
  gluBeginSurface(n);
  gluNurbsSurface(n, 8, knots, 8, knots, 4 * 3, 3, &points[0][0][0], 4, 4, GL_MAP2_VERTEX_3);
  gluEndSurface(n);
  gluDeleteNurbsRenderer(n);
}

// The whole scene of a test: the view's context over the painted window,
// the default scene, the viewport rule, one drawing, the context ended.
template <typename Draw>
inline bool drawScene(HWND w, Draw draw) {
  ViewContext v = beginView(w);
  if (!v.rc) return false;
  defaultScene();
  viewViewport(kView, kHeight);
  viewTransform();
  draw();
  endView(w, v);
  return true;
}

}  // namespace glscene
