// WGL over window stores, headless (EGL, llvmpipe): the calls' Windows
// results, and scenes drawn over a window GDI painted, compared with
// reviewed goldens within the tolerance GL needs, GDI's pixels exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/src/gdi_entry.h"
#include "platform/testing.h"
#include "platform/win/kernel.h"
#include "tests/platform/gl/gl_scene.h"
#include "tests/platform/golden_store.h"

namespace {

using glscene::kHeight;
using glscene::kView;
using glscene::kWidth;

// Drives the WGL calls against real windows and reads the results back from the window's backing
// store. A table of short call sequences checks return values and last errors, each on a fresh
// canvas. The scene tests snapshot the GDI pixels, draw through a context, then compare the store
// with a golden or with exact pixel values. The order that counts throughout is format first, then
// context, then make current. GL output may differ by 16 per channel, with one pixel in a hundred
// allowed beyond that.
constexpr platform::GoldenTolerance kGlTolerance{16, kWidth * kHeight / 100};

// Gives each test a canvas already painted by GDI, so a test can tell GL's pixels from the ones
// that were there before.
class Wgl : public ::testing::Test {
 protected:
  // The variable makes Mesa render in software, so it has to be set before a context is created.
  void SetUp() override {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    canvas = glscene::makeCanvas("GL canvas");
    ASSERT_TRUE(canvas);
    glscene::paintGdi(canvas);
  }
  // The forced failure is lifted and the context released before the window goes, so neither
  // carries over into the next test. The window is checked first because a test may have destroyed
  // it.
  void TearDown() override {
    platform::testing::failGlContexts(false);
    wglMakeCurrent(HDC{}, HGLRC{});
    if (IsWindow(canvas)) DestroyWindow(canvas);
  }

  // The client pixels (the canvas has no frame, so the store is the client).
  std::vector<uint32_t> pixels() const {
    std::vector<uint32_t> out;
    const platform::gdi::Surface* s = platform::gdi::windowStore(canvas);
    if (!s) return out;
    // The top byte is masked off, so comparisons look at red, green and blue alone.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) out.push_back(s->row(y)[x] & 0xFFFFFF);
    return out;
  }
  // Expects the full list from pixels(), stored row by row, with x below kWidth and y below
  // kHeight; the index is not checked.
  static uint32_t at(const std::vector<uint32_t>& p, int x, int y) { return p[static_cast<size_t>(y) * kWidth + x]; }

  HWND canvas;
};

// --- The calls --------------------------------------------------------------

struct CallCase {
  const char* what;
  // Runs the calls on a fresh painted canvas; returns the last call's result.
  std::function<int64_t(HWND)> run;
  int64_t result;
  DWORD error;  // GetLastError after a failure; 0 when the call succeeds
};

// Asks for more than the window format offers: 24 depth bits and double buffering, where format 1
// is described with 16 bits and no double buffer. Choosing must still give 1.
PIXELFORMATDESCRIPTOR request() {
  PIXELFORMATDESCRIPTOR p{};
  p.nSize = sizeof p;
  p.nVersion = 1;
  p.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  p.cColorBits = 32;
  p.cDepthBits = 24;
  return p;
}

// A window DC of the canvas with its format set; released with the window.
HDC formatted(HWND w) {
  HDC dc = GetWindowDC(w);
  PIXELFORMATDESCRIPTOR p = request();
  SetPixelFormat(dc, ChoosePixelFormat(dc, &p), &p);
  return dc;
}

// Results are widened to int64_t so that counts, BOOLs and handle values fit one column. A
// sequence with several steps returns a negative number when an early step fails, which no
// expected result equals.
const CallCase kCalls[] = {
    {"any request chooses format 1",
     [](HWND w) {
       PIXELFORMATDESCRIPTOR p = request();
       return int64_t{ChoosePixelFormat(GetDC(w), &p)};
     },
     1, 0},
    {"choosing without a descriptor", [](HWND w) { return int64_t{ChoosePixelFormat(GetDC(w), nullptr)}; }, 0,
     ERROR_INVALID_PARAMETER},
    {"choosing on a bad DC",
     [](HWND) {
       PIXELFORMATDESCRIPTOR p = request();
       return int64_t{ChoosePixelFormat(HDC{0x7F00FFFFu}, &p)};
     },
     0, ERROR_INVALID_HANDLE},
    {"no format before one is set", [](HWND w) { return int64_t{GetPixelFormat(GetDC(w))}; }, 0,
     ERROR_INVALID_PIXEL_FORMAT},
    {"the format once set, through another DC of the window",
     [](HWND w) {
       formatted(w);
       // The format was set through the DC from GetWindowDC and is read through one from GetDC,
       // which shows that it belongs to the window and not to the DC.
       return int64_t{GetPixelFormat(GetDC(w))};
     },
     1, 0},
    {"setting format 1 twice", [](HWND w) { return int64_t{SetPixelFormat(formatted(w), 1, nullptr)}; }, TRUE, 0},
    {"setting another format after it",
     [](HWND w) { return int64_t{SetPixelFormat(formatted(w), 2, nullptr)}; }, FALSE, ERROR_INVALID_PIXEL_FORMAT},
    {"setting format 0", [](HWND w) { return int64_t{SetPixelFormat(GetDC(w), 0, nullptr)}; }, FALSE,
     ERROR_INVALID_PIXEL_FORMAT},
    {"setting a format on a bitmap's DC",
     [](HWND) { return int64_t{SetPixelFormat(CreateCompatibleDC(HDC{}), 1, nullptr)}; }, FALSE,
     ERROR_INVALID_PIXEL_FORMAT},
    {"describing without a descriptor gives the count",
     [](HWND w) { return int64_t{DescribePixelFormat(GetDC(w), 7, 0, nullptr)}; }, 1, 0},
    {"describing format 2",
     [](HWND w) {
       PIXELFORMATDESCRIPTOR p{};
       // Index 2 is past the single format and fails, while index 7 with a null descriptor still
       // returns the count: without a descriptor the index does not matter.
       return int64_t{DescribePixelFormat(GetDC(w), 2, sizeof p, &p)};
     },
     0, ERROR_INVALID_PARAMETER},
    {"a context before the format is set", [](HWND w) { return int64_t{wglCreateContext(GetDC(w)).v}; }, 0,
     ERROR_INVALID_PIXEL_FORMAT},
    {"a context when creation is made to fail",
     [](HWND w) {
       // Stays in force until the loop lifts it ahead of the next row.
       platform::testing::failGlContexts(true);
       return int64_t{wglCreateContext(formatted(w)).v};
     },
     0, ERROR_NOT_SUPPORTED},
    {"then making NULL current, as the view does",
     [](HWND w) {
       platform::testing::failGlContexts(true);
       HDC dc = formatted(w);
       HGLRC none = wglCreateContext(dc);
       // The context is null here because creation was made to fail. Making it current must report
       // success and leave no context current, so the whole expression is 1.
       return int64_t{wglMakeCurrent(dc, none) && !wglGetCurrentContext()};
     },
     TRUE, 0},
    {"a context on a window since destroyed",
     [](HWND w) {
       // The DC is taken and its format set while the window lives, so the error can only stem
       // from the window's destruction and not from a missing format.
       HDC dc = formatted(w);
       DestroyWindow(w);
       return int64_t{wglCreateContext(dc).v};
     },
     0, ERROR_INVALID_HANDLE},
    {"making current on a window without a format",
     [](HWND w) {
       HGLRC rc = wglCreateContext(formatted(w));
       HWND other = glscene::makeCanvas("no format", 300, 300);
       BOOL ok = wglMakeCurrent(GetDC(other), rc);
       // The cleanup calls below may change the last error, so it is saved here and put back for
       // the loop to check.
       DWORD e = GetLastError();
       wglDeleteContext(rc);
       DestroyWindow(other);
       SetLastError(e);
       return int64_t{ok};
     },
     FALSE, ERROR_INVALID_PIXEL_FORMAT},
    {"deleting the current context leaves none current",
     [](HWND w) {
       HDC dc = formatted(w);
       HGLRC rc = wglCreateContext(dc);
       // Confirms that context and DC really were current; otherwise the zeros after the deletion
       // would prove nothing.
       if (!wglMakeCurrent(dc, rc) || wglGetCurrentContext() != rc || wglGetCurrentDC() != dc) return int64_t{-1};
       if (!wglDeleteContext(rc)) return int64_t{-2};
       // The sum is 0 when both the current context and the current DC are null.
       return int64_t{wglGetCurrentContext().v} + int64_t{wglGetCurrentDC().v};
     },
     0, 0},
    {"deleting a context twice",
     [](HWND w) {
       HGLRC rc = wglCreateContext(formatted(w));
       wglDeleteContext(rc);
       return int64_t{wglDeleteContext(rc)};
     },
     FALSE, ERROR_INVALID_HANDLE},
    {"making a deleted context current",
     [](HWND w) {
       HDC dc = formatted(w);
       HGLRC rc = wglCreateContext(dc);
       wglDeleteContext(rc);
       return int64_t{wglMakeCurrent(dc, rc)};
     },
     FALSE, ERROR_INVALID_HANDLE},
};

TEST_F(Wgl, CallsGiveTheWindowsResults) {
  for (const CallCase& c : kCalls) {
    SCOPED_TRACE(c.what);
    // A fresh window each: a window's format, once set, stays.
    if (IsWindow(canvas)) DestroyWindow(canvas);
    canvas = glscene::makeCanvas("GL canvas");
    glscene::paintGdi(canvas);
    platform::testing::failGlContexts(false);
    // Clears any older code, so an error seen afterwards was set by this row's calls.
    SetLastError(0);
    EXPECT_EQ(c.run(canvas), c.result);
    // Rows that succeed leave the last error unchecked, since a successful call need not reset it.
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    // The next pass destroys this window, so its context must not stay current.
    wglMakeCurrent(HDC{}, HGLRC{});
  }
}

TEST_F(Wgl, TheFormatIsDescribedAsTheOneWindowFormat) {
  HDC dc = GetWindowDC(canvas);
  PIXELFORMATDESCRIPTOR p;
  // The filler makes a field that the call leaves unwritten fail its check, above all those
  // expected to be 0.
  std::memset(static_cast<void*>(&p), 0xAB, sizeof p);
  ASSERT_EQ(DescribePixelFormat(dc, 1, sizeof p, &p), 1);
  EXPECT_EQ(p.nSize, 40);
  EXPECT_EQ(p.nVersion, 1);
  EXPECT_EQ(p.dwFlags, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL);
  EXPECT_EQ(p.iPixelType, PFD_TYPE_RGBA);
  EXPECT_EQ(p.cColorBits, 24);
  EXPECT_EQ(p.cRedBits, 8);
  EXPECT_EQ(p.cRedShift, 16);
  EXPECT_EQ(p.cGreenShift, 8);
  EXPECT_EQ(p.cBlueShift, 0);
  EXPECT_EQ(p.cAlphaBits, 0);
  EXPECT_EQ(p.cAccumBits, 0);
  EXPECT_EQ(p.cDepthBits, 16);
  EXPECT_EQ(p.cStencilBits, 0);
  EXPECT_EQ(p.iLayerType, PFD_MAIN_PLANE);
  EXPECT_EQ(p.dwDamageMask, 0u);
  // A short buffer gets only its bytes.
  std::memset(static_cast<void*>(&p), 0xAB, sizeof p);
  // Four bytes hold just nSize and nVersion, two bytes each. dwFlags starts at offset 4 and must
  // keep the filler.
  ASSERT_EQ(DescribePixelFormat(dc, 1, 4, &p), 1);
  EXPECT_EQ(p.nSize, 40);
  EXPECT_EQ(p.dwFlags, 0xABABABABu);
  ReleaseDC(canvas, dc);
}

// --- Scenes -----------------------------------------------------------------

// Pixels outside the view's viewport, and inside it where the scene leaves
// the colour buffer alone, are GDI's exactly.
void expectGdiKeptOutside(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, RECT drawn) {
  int changedOutside = 0, changedInside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // The right and bottom edges are exclusive, as usual for a RECT.
      bool inside = x >= drawn.left && x < drawn.right && y >= drawn.top && y < drawn.bottom;
      bool changed = before[static_cast<size_t>(y) * kWidth + x] != after[static_cast<size_t>(y) * kWidth + x];
      (inside ? changedInside : changedOutside) += changed;
    }
  EXPECT_EQ(changedOutside, 0);
  // Without a lower bound, a scene that drew nothing would pass the check on the outside pixels.
  EXPECT_GT(changedInside, 500) << "the scene drew nothing";
}

// The viewport's pixels in the client area: x from L + 1 to R - 1, y from
// T + 1 to B - 1.
constexpr RECT kViewport{kView.left + 1, kView.top + 1, kView.right, kView.bottom};

TEST_F(Wgl, ALitCubeOverGdiMatchesItsGolden) {
  // Must be taken before the scene is drawn, as GL writes into the same store.
  const std::vector<uint32_t> gdi = pixels();
  ASSERT_TRUE(glscene::drawScene(canvas, glscene::drawCube));
  goldentest::expectStoreNear("wgl_cube", canvas, kGlTolerance);
  expectGdiKeptOutside(gdi, pixels(), kViewport);
}

TEST_F(Wgl, AGluNurbsSurfaceOverGdiMatchesItsGolden) {
  const std::vector<uint32_t> gdi = pixels();
  ASSERT_TRUE(glscene::drawScene(canvas, glscene::drawNurbsSurface));
  goldentest::expectStoreNear("wgl_nurbs", canvas, kGlTolerance);
  expectGdiKeptOutside(gdi, pixels(), kViewport);
}

TEST_F(Wgl, ExclusiveOrFeedbackOverGlPixelsRestoresThem) {
  ASSERT_TRUE(glscene::drawScene(canvas, glscene::drawCube));
  const std::vector<uint32_t> gl = pixels();
  auto feedback = [&] {
    HDC dc = GetDC(canvas);
    // Exclusive or with white flips all colour bits, and a second pass flips them back: 0x204060
    // becomes 0xDFBF9F, then 0x204060 again. Where the two strokes cross near (60, 75), one pass
    // already flips twice.
    SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 20, 75, nullptr);
    LineTo(dc, 180, 75);
    MoveToEx(dc, 60, 10, nullptr);
    LineTo(dc, 60, 140);
    // GDI does not delete a pen that is still selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(canvas, dc);
  };
  feedback();
  const std::vector<uint32_t> shown = pixels();
  EXPECT_NE(shown, gl);
  // The feedback inverted GL's own pixels: at the middle of the view, where
  // the cube lies, the pixel is the cube's colour inverted.
  EXPECT_EQ(at(shown, 100, 75), at(gl, 100, 75) ^ 0xFFFFFFu);
  EXPECT_NE(at(gl, 100, 75), 0xFFFFFFu);
  feedback();
  EXPECT_EQ(pixels(), gl);
}

TEST_F(Wgl, DepthTestingWorksWithSixteenBits) {
  GLint depthBits = 0;
  ASSERT_TRUE(glscene::drawScene(canvas, [&] {
    // Queried inside the scene because glGetIntegerv needs a current context.
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    // With lighting off, glColor3f reaches the pixels unchanged, which lets the checks below ask
    // for pure red and green.
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDepthFunc(GL_LESS);
    // Near first, then far over it: a step of a few 16-bit depth units still
    // keeps the near one in front.
    const float step = 8.0f / 65536.0f;
    glColor3f(1, 0, 0);
    glRectf(-0.5f, -0.5f, 0.5f, 0.5f);  // z = 0
    glColor3f(0, 1, 0);
    glBegin(GL_QUADS);
    glVertex3f(-0.8f, -0.8f, -step);  // farther: z grows towards the viewer in this ortho
    glVertex3f(0.8f, -0.8f, -step);
    glVertex3f(0.8f, 0.8f, -step);
    glVertex3f(-0.8f, 0.8f, -step);
    glEnd();
  }));
  EXPECT_EQ(depthBits, 16);
  const std::vector<uint32_t> p = pixels();
  const int cx = (kViewport.left + kViewport.right) / 2, cy = (kViewport.top + kViewport.bottom) / 2;
  EXPECT_EQ(at(p, cx, cy), 0xFF0000u) << "the farther quad covered the nearer";
  // Lies on the rim the green quad has beyond the red square, proving that the farther quad was
  // drawn at all.
  EXPECT_EQ(at(p, kViewport.left + 15, kViewport.top + 12), 0x00FF00u);
}

TEST_F(Wgl, TheViewportRulePutsAOnePixelFrameOnTheDeviceRectangle) {
  const std::vector<uint32_t> gdi = pixels();
  ASSERT_TRUE(glscene::drawScene(canvas, [] {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit equals one pixel, so each rectangle below covers exactly one row or column: from w
    // - 1 to w is the last column.
    glOrtho(0, vp[2], 0, vp[3], -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 0, 1);
    const float w = static_cast<float>(vp[2]), h = static_cast<float>(vp[3]);
    glRectf(0, 0, w, 1);
    glRectf(0, h - 1, w, h);
    glRectf(0, 0, 1, h);
    glRectf(w - 1, 0, w, h);
  }));
  const std::vector<uint32_t> p = pixels();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool inX = x >= kViewport.left && x < kViewport.right, inY = y >= kViewport.top && y < kViewport.bottom;
      const bool frame = inX && inY &&
                         (x == kViewport.left || x == kViewport.right - 1 || y == kViewport.top ||
                          y == kViewport.bottom - 1);
      // Inside the frame GDI's pixels must survive too, so this also fails if the scene clears the
      // colour buffer.
      const uint32_t want = frame ? 0xFF00FFu : at(gdi, x, y);
      if (at(p, x, y) != want) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << at(p, x, y) << ", not " << want;
        // One wrong pixel is enough; going on could report thousands.
        return;
      }
    }
}

TEST_F(Wgl, AResizedWindowGetsABufferOfItsNewSizeAtTheNextMakeCurrent) {
  HDC dc = formatted(canvas);
  HGLRC rc = wglCreateContext(dc);
  ASSERT_TRUE(rc);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  // Released before the resize, so that the later call makes the context current anew and has to
  // notice the new size.
  wglMakeCurrent(HDC{}, HGLRC{});
  ASSERT_TRUE(SetWindowPos(canvas, HWND{}, 0, 0, kWidth + 60, kHeight + 40, SWP_NOMOVE | SWP_NOZORDER));
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  glViewport(0, 0, kWidth + 60, kHeight + 40);
  glClearColor(0, 0, 1, 1);
  // A clear ignores the viewport and fills the whole buffer, so the blue area measures the
  // buffer's size.
  glClear(GL_COLOR_BUFFER_BIT);
  // Nothing swaps or flushes before this, so the drawing must have reached the store by the time
  // the deletion returns.
  ASSERT_TRUE(wglDeleteContext(rc));
  ReleaseDC(canvas, dc);
  const platform::gdi::Surface* s = platform::gdi::windowStore(canvas);
  ASSERT_TRUE(s);
  int blue = 0;
  for (int y = 0; y < kHeight + 40; ++y)
    for (int x = 0; x < kWidth + 60; ++x) blue += (s->row(y)[x] & 0xFFFFFF) == 0x0000FF;
  EXPECT_EQ(blue, (kWidth + 60) * (kHeight + 40));
}

TEST_F(Wgl, DrawingLandsOnlyWhereTheWindowShows) {
  // A child window over part of a canvas that clips its children keeps its
  // pixels: they share the canvas's store.
  SetWindowLongPtrA(canvas, GWL_STYLE, GetWindowLongPtrA(canvas, GWL_STYLE) | WS_CLIPCHILDREN);
  HWND child = CreateWindowExA(0, "GlCanvas", "", WS_CHILD | WS_VISIBLE, 150, 100, 40, 40, canvas, HMENU(1),
                               HINSTANCE{}, nullptr);
  ASSERT_TRUE(child);
  HDC childDc = GetDC(child);
  RECT all{0, 0, 40, 40};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(childDc, &all, red);
  DeleteObject(red);
  ReleaseDC(child, childDc);
  HDC dc = formatted(canvas);
  HGLRC rc = wglCreateContext(dc);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(wglDeleteContext(rc));
  ReleaseDC(canvas, dc);
  const std::vector<uint32_t> p = pixels();
  EXPECT_EQ(at(p, 10, 10), 0x00FF00u);
  // The child covers x 150 to 189 and y 100 to 139. The samples are the canvas pixel diagonally
  // next to its corner, then its first and last pixels, so a clip off by one shows.
  EXPECT_EQ(at(p, 149, 99), 0x00FF00u);
  EXPECT_EQ(at(p, 150, 100), 0xFF0000u);
  EXPECT_EQ(at(p, 189, 139), 0xFF0000u);
}

}  // namespace
