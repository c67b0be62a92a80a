// Mapping modes: the point conversions, every primitive drawn under a
// scaling or flipping mapping against the same scene drawn in pixels, the
// state kept by SaveDC/RestoreDC, and reviewed images.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/platform/golden_store.h"
#include "tests/platform/gdi_test_util.h"

using namespace gditest;
namespace gdi = platform::gdi;

namespace {

struct Mapping {
  int mode;
  POINT winOrg, winExt, vpOrg, vpExt;
};

void apply(HDC dc, const Mapping& m) {
  SetMapMode(dc, m.mode);
  SetWindowOrgEx(dc, m.winOrg.x, m.winOrg.y, nullptr);
  SetWindowExtEx(dc, m.winExt.x, m.winExt.y, nullptr);
  SetViewportOrgEx(dc, m.vpOrg.x, m.vpOrg.y, nullptr);
  SetViewportExtEx(dc, m.vpExt.x, m.vpExt.y, nullptr);
}

POINT toDevice(HDC dc, POINT p) {
  LPtoDP(dc, &p, 1);
  return p;
}

}  // namespace

TEST(GdiMapping, PointConversionsRoundAndFlipAsWindowsDoes) {
  struct Case {
    const char* what;
    Mapping m;
    POINT logical, device;
  };
  const Case cases[] = {
      {"text mode moves only", {MM_TEXT, {10, 20}, {5, 5}, {100, 200}, {7, 7}}, {15, 25}, {105, 205}},
      {"anisotropic doubles", {MM_ANISOTROPIC, {0, 0}, {100, 100}, {0, 0}, {200, 200}}, {7, -3}, {14, -6}},
      {"a third rounds to nearest", {MM_ANISOTROPIC, {0, 0}, {3, 3}, {0, 0}, {1, 1}}, {2, 1}, {1, 0}},
      {"halves round away from zero", {MM_ANISOTROPIC, {0, 0}, {2, 2}, {0, 0}, {1, 1}}, {3, -3}, {2, -2}},
      {"negative y extent flips", {MM_ANISOTROPIC, {0, 0}, {10, 10}, {0, 100}, {10, -10}}, {5, 30}, {5, 70}},
      {"window origin then viewport origin", {MM_ANISOTROPIC, {50, 50}, {1, 1}, {10, 10}, {3, 2}}, {60, 40}, {40, -10}},
      {"isotropic shrinks the wider axis", {MM_ISOTROPIC, {0, 0}, {100, 100}, {0, 0}, {400, 200}}, {100, 100}, {200, 200}},
      {"isotropic keeps a flip", {MM_ISOTROPIC, {0, 0}, {100, 100}, {0, 0}, {200, -400}}, {100, 100}, {200, -200}},
  };
  MemDc m(8, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int saved = SaveDC(m.dc);
    apply(m.dc, c.m);
    POINT d = toDevice(m.dc, c.logical);
    EXPECT_EQ(d.x, c.device.x);
    EXPECT_EQ(d.y, c.device.y);
    POINT back = d;
    DPtoLP(m.dc, &back, 1);
    if (c.m.winExt.x <= c.m.vpExt.x && c.m.winExt.y <= std::abs(c.m.vpExt.y)) {
      EXPECT_EQ(back.x, c.logical.x);  // exact whenever the mapping enlarges
      EXPECT_EQ(back.y, c.logical.y);
    }
    RestoreDC(m.dc, saved);
  }
}

TEST(GdiMapping, ModesAndExtentsFollowTheirRules) {
  MemDc m(8, 8);
  SIZE e;
  // Extents mean nothing in the text mode and cannot be zero.
  EXPECT_TRUE(SetWindowExtEx(m.dc, 5, 5, nullptr));
  GetWindowExtEx(m.dc, &e);
  EXPECT_EQ(e.cx, 1);
  EXPECT_EQ(SetMapMode(m.dc, MM_ANISOTROPIC), MM_TEXT);
  EXPECT_FALSE(SetWindowExtEx(m.dc, 0, 5, nullptr));
  EXPECT_TRUE(ScaleViewportExtEx(m.dc, 3, 1, 4, 2, nullptr));
  GetViewportExtEx(m.dc, &e);
  EXPECT_EQ(e.cx, 3);
  EXPECT_EQ(e.cy, 2);
  EXPECT_FALSE(ScaleViewportExtEx(m.dc, 1, 0, 1, 1, nullptr));
  EXPECT_TRUE(OffsetViewportOrgEx(m.dc, 4, -2, nullptr));
  EXPECT_TRUE(OffsetViewportOrgEx(m.dc, 1, 1, nullptr));
  POINT o;
  GetViewportOrgEx(m.dc, &o);
  EXPECT_EQ(o.x, 5);
  EXPECT_EQ(o.y, -1);
  // A fixed mode puts y upwards at the device's resolution.
  SetMapMode(m.dc, MM_LOENGLISH);
  SetViewportOrgEx(m.dc, 0, 0, nullptr);
  POINT inch{100, 100};
  LPtoDP(m.dc, &inch, 1);
  EXPECT_EQ(inch.x, 96);
  EXPECT_EQ(inch.y, -96);
  EXPECT_EQ(SetMapMode(m.dc, 0), 0);
  EXPECT_EQ(GetMapMode(m.dc), MM_LOENGLISH);
  EXPECT_EQ(SetMapMode(HDC{}, MM_TEXT), 0);
  EXPECT_FALSE(LPtoDP(HDC{}, &inch, 1));
}

// The largest extents and coordinates a caller can give: drawing clips
// without overflow (the sanitizers watch) and leaves the far pixels alone.
TEST(GdiMapping, ExtremeMappingsDrawWithoutOverflow) {
  MemDc m(16, 16);
  apply(m.dc, {MM_ANISOTROPIC, {INT32_MIN, 0}, {1, 1}, {0, 0}, {INT32_MAX, -INT32_MAX}});
  HPEN wide = CreatePen(PS_SOLID, INT32_MAX, kBlack);
  HGDIOBJ old = SelectObject(m.dc, wide);
  MoveToEx(m.dc, INT32_MAX, INT32_MIN, nullptr);
  LineTo(m.dc, INT32_MIN, INT32_MAX);
  SelectObject(m.dc, old);
  DeleteObject(wide);
  Rectangle(m.dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  Ellipse(m.dc, -1, -1, 1, 1);
  RoundRect(m.dc, 0, 0, 1, 1, INT32_MAX, INT32_MAX);
  Arc(m.dc, INT32_MIN, 0, INT32_MAX, 1, 0, 0, 1, 1);
  POINT p{INT32_MAX, INT32_MAX};
  EXPECT_TRUE(LPtoDP(m.dc, &p, 1));
  EXPECT_TRUE(DPtoLP(m.dc, &p, 1));
  TextOutA(m.dc, 0, 0, "x", 1);
  EXPECT_EQ(m.at(8, 8), kWhite);
}

TEST(GdiMapping, SaveAndRestoreCarryTheMappingNested) {
  MemDc m(8, 8);
  apply(m.dc, {MM_ANISOTROPIC, {0, 0}, {1, 1}, {0, 0}, {2, 2}});
  int outer = SaveDC(m.dc);
  apply(m.dc, {MM_ANISOTROPIC, {0, 0}, {1, 1}, {0, 0}, {3, 3}});
  SaveDC(m.dc);
  apply(m.dc, {MM_TEXT, {9, 9}, {1, 1}, {0, 0}, {1, 1}});
  EXPECT_EQ(toDevice(m.dc, {10, 10}).x, 1);
  RestoreDC(m.dc, -1);
  EXPECT_EQ(GetMapMode(m.dc), MM_ANISOTROPIC);
  EXPECT_EQ(toDevice(m.dc, {10, 10}).x, 30);
  RestoreDC(m.dc, outer);
  EXPECT_EQ(toDevice(m.dc, {10, 10}).x, 20);
  EXPECT_FALSE(RestoreDC(m.dc, 1));
}

TEST(GdiMapping, ClipRectanglesAreLogicalAndClipBoxesReadBack) {
  MemDc m(40, 40);
  apply(m.dc, {MM_ANISOTROPIC, {0, 0}, {1, 1}, {0, 40}, {2, -2}});
  IntersectClipRect(m.dc, 2, 2, 8, 12);  // device x 4..16, y 16..36
  RECT box;
  EXPECT_EQ(GetClipBox(m.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 8);
  EXPECT_EQ(box.top, 2);
  EXPECT_EQ(box.bottom, 12);
  RECT all{-100, -100, 100, 100};
  FillRect(m.dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(m.at(4, 16), kBlack);
  EXPECT_EQ(m.at(15, 35), kBlack);
  EXPECT_EQ(m.at(3, 20), kWhite);
  EXPECT_EQ(m.at(10, 36), kWhite);
}

// The same scene given in logical units under a mapping, and given in
// pixels, must colour the same pixels: every primitive, wide pens and text
// scale with the mapping and flip with negative extents.
namespace {

struct Xf {
  int k;        // scale of both axes
  bool flipY;   // y upwards from the bottom
  int height;
  int x(int v) const { return v * k; }
  int y(int v) const { return flipY ? height - v * k : v * k; }
  int len(int v) const { return v * k; }
};

void scene(HDC dc, const Xf& f) {
  HPEN thin = CreatePen(PS_SOLID, 0, RGB(0, 0, 160));
  HPEN wide = CreatePen(PS_SOLID, f.len(2), RGB(160, 0, 0));
  HBRUSH fill = CreateSolidBrush(RGB(120, 200, 120));
  HGDIOBJ oldPen = SelectObject(dc, thin);
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  MoveToEx(dc, f.x(2), f.y(2), nullptr);
  LineTo(dc, f.x(30), f.y(9));
  Rectangle(dc, f.x(3), f.y(12), f.x(15), f.y(20));
  Ellipse(dc, f.x(17), f.y(12), f.x(31), f.y(22));
  RoundRect(dc, f.x(3), f.y(23), f.x(15), f.y(31), f.len(4), f.len(4));
  Pie(dc, f.x(17), f.y(23), f.x(31), f.y(35), f.x(31), f.y(23), f.x(17), f.y(29));
  SelectObject(dc, wide);
  Arc(dc, f.x(33), f.y(2), f.x(47), f.y(16), f.x(47), f.y(9), f.x(40), f.y(2));
  POINT poly[] = {{f.x(34), f.y(20)}, {f.x(46), f.y(22)}, {f.x(40), f.y(33)}};
  Polygon(dc, poly, 3);
  RECT r{f.x(2), f.y(36), f.x(8), f.y(40)};
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  FillRect(dc, &r, HBRUSH(GetStockObject(GRAY_BRUSH)));
  SetPixel(dc, f.x(12), f.y(38), RGB(255, 0, 255));
  // Text under a mapping keeps the logical font's advances, scaled: the
  // pixel scene gives them as explicit advances.
  LOGFONTA lf{};
  lf.lfHeight = -6;
  std::snprintf(lf.lfFaceName, LF_FACESIZE, "Liberation Sans");
  HFONT logical = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, logical);
  INT adv[3];
  for (int i = 0; i < 3; ++i) GetCharWidth32A(dc, UINT(uint8_t("Map"[i])), UINT(uint8_t("Map"[i])), &adv[i]);
  for (INT& a : adv) a = f.len(a);
  lf.lfHeight = -f.len(6);
  HFONT font = CreateFontIndirectA(&lf);
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  ExtTextOutA(dc, f.x(20), f.y(36), 0, nullptr, "Map", 3, f.k > 1 ? adv : nullptr);
  SelectObject(dc, oldFont);
  DeleteObject(logical);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(font);
  DeleteObject(thin);
  DeleteObject(wide);
  DeleteObject(fill);
}

}  // namespace

TEST(GdiMapping, PrimitivesUnderAMappingMatchThemDrawnInPixels) {
  struct Case {
    const char* what;
    int k;
    bool flipY;
  };
  const Case cases[] = {{"tripled", 3, false}, {"tripled, y up", 3, true}, {"doubled, y up", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int w = 48 * c.k, h = 42 * c.k;
    MemDc direct(w, h), mapped(w, h);
    scene(direct.dc, Xf{c.k, c.flipY, h});
    apply(mapped.dc, {MM_ANISOTROPIC, {0, 0}, {1, 1}, {0, c.flipY ? h : 0}, {c.k, c.flipY ? -c.k : c.k}});
    scene(mapped.dc, Xf{1, false, 0});
    EXPECT_EQ(mapped.pixels(), direct.pixels());
  }
}

// Four panels of one logical scene (48 x 42 units): anisotropic stretched
// wide, anisotropic with y up, isotropic in a wide viewport (centred by
// shrinking x) and in a tall one; the last panel nests SaveDC/RestoreDC.
TEST(GdiMapping, GoldenScenesUnderEachMapping) {
  MemDc m(400, 300, RGB(235, 235, 235));
  const Mapping panels[] = {
      {MM_ANISOTROPIC, {0, 0}, {48, 42}, {0, 0}, {200, 126}},
      {MM_ANISOTROPIC, {0, 0}, {48, 42}, {200, 147}, {200, -147}},
      {MM_ISOTROPIC, {0, 0}, {48, 42}, {0, 150}, {200, 100}},
      {MM_ISOTROPIC, {0, 0}, {48, 42}, {200, 150}, {100, 150}},
  };
  for (const Mapping& p : panels) {
    int saved = SaveDC(m.dc);
    apply(m.dc, p);
    scene(m.dc, Xf{1, false, 0});
    if (p.mode == MM_ISOTROPIC && p.vpExt.x == 100) {
      SaveDC(m.dc);
      OffsetWindowOrgEx(m.dc, -50, 0, nullptr);  // inner frame moved right
      SaveDC(m.dc);
      ScaleViewportExtEx(m.dc, 1, 2, 1, 2, nullptr);
      scene(m.dc, Xf{1, false, 0});
      RestoreDC(m.dc, -1);
      Rectangle(m.dc, 0, 0, 24, 21);  // back to the moved, unscaled frame
      RestoreDC(m.dc, -1);
    }
    RestoreDC(m.dc, saved);
  }
  goldentest::expectSurface("gdi_mapping_panels", m.surf());
}
