// Pixel rules of the rasteriser, checked against geometry rather than
// against our own earlier output.
#include <climits>
#include <cmath>
#include <functional>
#include <set>

#include "tests/platform/gdi_test_util.h"

using namespace gditest;

namespace {

// Checks which pixels lines, boxes, curves and polygons set, using distances, counts and truth
// tables worked out in the tests. Drawn pixels are usually collected as those that differ from the
// background and then held against a geometric condition. LineDDA serves as a second source for
// lines: its callback fills a set whose address travels through the LPARAM, and that set is
// compared with what LineTo drew. Drawing in XOR exposes double painting, because a second pass
// over a pixel undoes the first.
std::set<std::pair<int, int>> ddaPixels(int x1, int y1, int x2, int y2) {
  std::set<std::pair<int, int>> out;
  LineDDA(x1, y1, x2, y2,
          [](int x, int y, LPARAM p) { reinterpret_cast<std::set<std::pair<int, int>>*>(p)->emplace(x, y); },
          reinterpret_cast<LPARAM>(&out));
  return out;
}

}  // namespace

TEST(GdiLines, EveryOctantSetsMaxDeltaPixelsAndNeverTheEnd) {
  // Covers all eight octants, both kinds of diagonal, the axes and lines one pixel long.
  const POINT ends[] = {{30, 7}, {7, 30}, {-7, 30}, {-30, 7}, {-30, -7}, {-7, -30}, {7, -30}, {30, -7},
                        {20, 20}, {-20, 20}, {25, 0}, {0, -25}, {1, 0}, {0, 1}};
  for (POINT d : ends) {
    MemDc m(81, 81);
    MoveToEx(m.dc, 40, 40, nullptr);
    ASSERT_TRUE(LineTo(m.dc, 40 + d.x, 40 + d.y));
    auto drawn = m.notColour(kWhite);
    SCOPED_TRACE(testing::Message() << "to (" << d.x << "," << d.y << ")");
    // A line to (30, 7) sets 30 pixels, x from 40 to 69; the end at x = 70 is left out.
    EXPECT_EQ(drawn.size(), static_cast<size_t>(std::max(std::abs(d.x), std::abs(d.y))));
    EXPECT_EQ(m.at(40, 40), kBlack);
    EXPECT_EQ(m.at(40 + d.x, 40 + d.y), kWhite);
    // Each pixel is within half a pixel of the ideal line across its minor axis.
    for (auto [x, y] : drawn) {
      // t is measured along the longer axis, so the ideal point matches the pixel on that axis and
      // the sum below is purely the distance across the other. For (30, 7) at x = 50, t is 1/3 and
      // the ideal y is 42.33, so y = 42 passes.
      double t = std::abs(d.x) >= std::abs(d.y) ? double(x - 40) / d.x : double(y - 40) / d.y;
      double ix = 40 + t * d.x, iy = 40 + t * d.y;
      EXPECT_LE(std::abs(ix - x) + std::abs(iy - y), 0.5 + 1e-9) << x << "," << y;
    }
    // LineDDA reports the same pixels.
    std::set<std::pair<int, int>> got(drawn.begin(), drawn.end());
    EXPECT_EQ(ddaPixels(40, 40, 40 + d.x, 40 + d.y), got);
    POINT cur;
    GetCurrentPositionEx(m.dc, &cur);
    // The current position moves to the end point although its pixel is not drawn, so a following
    // LineTo would set it.
    EXPECT_EQ(cur.x, 40 + d.x);
  }
}

TEST(GdiLines, ExtremeCoordinatesClipWithoutOverflowAndKeepTheirPixels) {
  struct Case {
    int x1, y1, x2, y2;
  } cases[] = {
      {-100000, 3, 100000, 57},    // long shallow line: clipped start must keep the pixel phase
      {13, -150000, 47, 150000},   // long steep line
      {-70000, 70010, 70000, -69990},
  };
  for (const Case& c : cases) {
    MemDc m(60, 60);
    MoveToEx(m.dc, c.x1, c.y1, nullptr);
    LineTo(m.dc, c.x2, c.y2);
    std::set<std::pair<int, int>> want;
    // LineDDA walks the whole line without clipping, and keeping only the points on the surface
    // gives the reference for the clipped drawing.
    for (auto p : ddaPixels(c.x1, c.y1, c.x2, c.y2))
      if (p.first >= 0 && p.first < 60 && p.second >= 0 && p.second < 60) want.insert(p);
    auto drawn = m.notColour(kWhite);
    std::set<std::pair<int, int>> got(drawn.begin(), drawn.end());
    EXPECT_EQ(got, want) << c.x1 << "," << c.y1;
    EXPECT_FALSE(want.empty());
  }
  // Full 32-bit range: the diagonal through the surface, nothing else.
  MemDc m(50, 50);
  // The difference between these ends is 2^32 - 1, which does not fit in 32 signed bits.
  MoveToEx(m.dc, INT_MIN, INT_MIN, nullptr);
  LineTo(m.dc, INT_MAX, INT_MAX);
  auto drawn = m.notColour(kWhite);
  ASSERT_EQ(drawn.size(), 50u);
  for (auto [x, y] : drawn) EXPECT_EQ(x, y);
  // Wide pens and shapes far outside do not wrap around into view.
  Selected pen(m.dc, CreatePen(PS_SOLID, 9, kBlack));
  MoveToEx(m.dc, INT_MAX - 5, INT_MIN + 5, nullptr);
  LineTo(m.dc, INT_MAX, INT_MIN);
  Rectangle(m.dc, INT_MIN, INT_MIN, INT_MIN + 10, INT_MIN + 10);
  // Still only the 50 diagonal pixels, so the wide line and the far rectangle added none.
  EXPECT_EQ(m.notColour(kWhite).size(), 50u);

  // A polygon spanning the whole coordinate range fills by its true edges.
  MemDc p(20, 20);
  SelectObject(p.dc, GetStockObject(NULL_PEN));
  SelectObject(p.dc, GetStockObject(BLACK_BRUSH));
  // The edge from the last point back to the first is the line x = y, so the filled side is x > y.
  const POINT tri[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}};
  ASSERT_TRUE(Polygon(p.dc, tri, 3));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      if (x == y) continue;  // on the edge itself
      ASSERT_EQ(p.at(x, y), x > y ? kBlack : kWhite) << x << "," << y;
    }
}

TEST(GdiBoxes, RectangleCoversExactlyItsBoxAndNullPenShrinksIt) {
  MemDc m(20, 20);
  Selected brush(m.dc, CreateSolidBrush(RGB(0, 0, 255)));
  Rectangle(m.dc, 0, 0, 10, 10);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      COLORREF want = kWhite;
      // The right and bottom coordinates are excluded, so the border sits on 9, not on 10.
      if (x < 10 && y < 10) want = (x == 0 || y == 0 || x == 9 || y == 9) ? kBlack : RGB(0, 0, 255);
      ASSERT_EQ(m.at(x, y), want) << x << "," << y;
    }
  // Reversed corners draw the same box.
  MemDc r(20, 20);
  {
    Selected b2(r.dc, CreateSolidBrush(RGB(0, 0, 255)));
    Rectangle(r.dc, 10, 10, 0, 0);
  }
  EXPECT_EQ(r.pixels(), m.pixels());

  MemDc n(20, 20);
  SelectObject(n.dc, GetStockObject(NULL_PEN));
  SelectObject(n.dc, GetStockObject(BLACK_BRUSH));
  Rectangle(n.dc, 2, 2, 12, 12);
  auto drawn = n.notColour(kWhite);
  // With the pen this box would cover 2..11. Without it the last row and column go too, leaving
  // 2..10, or 9 x 9.
  ASSERT_EQ(drawn.size(), 81u);
  for (auto [x, y] : drawn) EXPECT_TRUE(x >= 2 && x <= 10 && y >= 2 && y <= 10);
}

TEST(GdiBoxes, EllipseAndRoundRectStayInsideTheirBoxAndAreSymmetric) {
  for (int kind = 0; kind < 2; ++kind) {
    MemDc m(40, 40);
    SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
    if (kind == 0) Ellipse(m.dc, 5, 7, 30, 24);
    else RoundRect(m.dc, 5, 7, 30, 24, 10, 8);
    auto drawn = m.notColour(kWhite);
    ASSERT_FALSE(drawn.empty());
    // Start values lie beyond the 40-pixel surface, so the first drawn pixel replaces them all.
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (auto [x, y] : drawn) {
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
      // Mirror images across both axes of the box are drawn too.
      EXPECT_EQ(m.at(5 + 29 - x, y), kBlack);
      EXPECT_EQ(m.at(x, 7 + 23 - y), kBlack);
    }
    EXPECT_EQ(minX, 5);
    EXPECT_EQ(maxX, 29);
    EXPECT_EQ(minY, 7);
    EXPECT_EQ(maxY, 23);
    // A drawn corner would mean a plain rectangle, which passes every other check here.
    EXPECT_EQ(m.at(5, 7), kWhite) << "corner of kind " << kind;
  }
}

TEST(GdiPixels, SetPixelFollowsTheRop2TruthTable) {
  // In red and green, each pairing of a pen bit with a destination bit occurs, so no two of the
  // sixteen operations give the same result. In red, 0xF0 XOR 0xCC is 0x3C.
  const COLORREF P = RGB(0xF0, 0x3C, 0xA5), D = RGB(0xCC, 0x0F, 0x5A);
  const uint32_t M = 0x00FFFFFF;
  const std::pair<int, uint32_t> table[] = {
      {R2_BLACK, 0},           {R2_NOTMERGEPEN, ~(P | D)}, {R2_MASKNOTPEN, ~P & D}, {R2_NOTCOPYPEN, ~P},
      {R2_MASKPENNOT, P & ~D}, {R2_NOT, ~D},               {R2_XORPEN, P ^ D},      {R2_NOTMASKPEN, ~(P & D)},
      {R2_MASKPEN, P & D},     {R2_NOTXORPEN, ~(P ^ D)},   {R2_NOP, D},             {R2_MERGENOTPEN, ~P | D},
      {R2_COPYPEN, P},         {R2_MERGEPENNOT, P | ~D},   {R2_MERGEPEN, P | D},    {R2_WHITE, M},
  };
  for (auto [rop, want] : table) {
    MemDc m(3, 3, D);
    SetROP2(m.dc, rop);
    SetPixel(m.dc, 1, 1, P);
    // Complementing sets the unused top byte as well, so the expected value is cut to the 24
    // colour bits.
    EXPECT_EQ(GetPixel(m.dc, 1, 1), want & M) << "ROP2 " << rop;
    EXPECT_EQ(GetPixel(m.dc, 0, 1), D);
    // Lines and fills obey the same table.
    MemDc l(3, 3, D);
    SetROP2(l.dc, rop);
    Selected pen(l.dc, CreatePen(PS_SOLID, 1, P));
    MoveToEx(l.dc, 0, 1, nullptr);
    LineTo(l.dc, 3, 1);
    EXPECT_EQ(GetPixel(l.dc, 2, 1), want & M) << "line under ROP2 " << rop;
  }
}

TEST(GdiPolygons, StarCentreFollowsTheFillMode) {
  // A pentagram: the centre is enclosed twice.
  const POINT star[] = {{50, 5}, {76, 90}, {8, 37}, {92, 37}, {24, 90}};
  for (int mode : {ALTERNATE, WINDING}) {
    MemDc m(100, 100);
    SelectObject(m.dc, GetStockObject(NULL_PEN));
    SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
    SetPolyFillMode(m.dc, mode);
    ASSERT_TRUE(Polygon(m.dc, star, 5));
    // The outline winds around the centre twice: an even count is outside for ALTERNATE, a
    // non-zero one is inside for WINDING.
    EXPECT_EQ(m.at(50, 50), mode == WINDING ? kBlack : kWhite) << mode;
    // The tips are enclosed once, so both modes fill them.
    EXPECT_EQ(m.at(50, 15), kBlack) << "tip, mode " << mode;
    EXPECT_EQ(m.at(5, 5), kWhite);
  }
}

TEST(GdiPolygons, FillFollowsTheTopLeftRule) {
  // Shapes sharing edges tile without overlap or gap under XOR.
  MemDc m(30, 30, kBlack);
  SelectObject(m.dc, GetStockObject(NULL_PEN));
  SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
  SetROP2(m.dc, R2_XORPEN);
  // a and b meet at x = 12, a and c at y = 12. White XORed onto black shows white once; a pixel
  // claimed by both neighbours would return to black, and one claimed by neither would stay black.
  const POINT a[] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}};
  const POINT b[] = {{12, 2}, {22, 7}, {12, 12}};
  const POINT c[] = {{2, 12}, {12, 12}, {12, 22}};
  Polygon(m.dc, a, 4);
  Polygon(m.dc, b, 3);
  Polygon(m.dc, c, 3);
  auto drawn = m.notColour(kBlack);
  for (auto [x, y] : drawn) EXPECT_EQ(m.at(x, y), kWhite);  // never XORed twice
  EXPECT_EQ(m.at(2, 2), kWhite);
  EXPECT_EQ(m.at(11, 11), kWhite);
  EXPECT_EQ(m.at(12, 7), kWhite);  // b takes the shared edge's column
  EXPECT_EQ(m.at(11, 12), kWhite);  // c takes the shared edge's row
  EXPECT_EQ(m.at(1, 2), kBlack);
  EXPECT_EQ(m.at(12, 12), kBlack);  // b and c both end before their apex pixel
  // Square a alone holds exactly 10 x 10 pixels.
  MemDc s(30, 30);
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
  Polygon(s.dc, a, 4);
  EXPECT_EQ(s.notColour(kWhite).size(), 100u);
}

TEST(GdiArcs, EndPixelsLieOnTheRadialsAndTheArcRunsAnticlockwise) {
  constexpr double kPi = 3.14159265358979323846;
  // Includes a sweep through zero, one that wraps past 360, a very short one and one that stops
  // just before a full turn.
  struct Case {
    double a0, a1;  // degrees, anticlockwise with y up
  } cases[] = {{0, 90}, {30, 200}, {200, 30}, {-45, 45}, {100, 110}, {270, 359}};
  // The box's right and bottom are excluded, so pixels run from 10 to 90 and the centre is exactly
  // 50.
  const int l = 10, t = 10, r = 91, b = 91;  // circle of radius 40 around (50, 50)
  const double cx = 50, cy = 50;
  for (const Case& c : cases) {
    MemDc m(101, 101);
    // The point is 1000 units out so that rounding it to whole pixels hardly turns the direction.
    // The sine is subtracted because device y grows downwards.
    auto radial = [&](double deg) {
      return POINT{static_cast<LONG>(std::lround(cx + 1000 * std::cos(deg * kPi / 180))),
                   static_cast<LONG>(std::lround(cy - 1000 * std::sin(deg * kPi / 180)))};
    };
    POINT s = radial(c.a0), e = radial(c.a1);
    ASSERT_TRUE(Arc(m.dc, l, t, r, b, s.x, s.y, e.x, e.y));
    auto drawn = m.notColour(kWhite);
    ASSERT_FALSE(drawn.empty());
    // Adding 720 keeps the value positive before the remainder: from 200 to 30 gives 550, so a
    // sweep of 190 degrees.
    double sweep = std::fmod(c.a1 - c.a0 + 720, 360);
    double nearStart = 1e9, nearEnd = 1e9;
    for (auto [x, y] : drawn) {
      double ang = std::atan2(cy - y, x - cx) * 180 / kPi;
      double from = std::fmod(ang - c.a0 + 720, 360);
      // Within the sweep, allowing a pixel's width at radius 40.
      EXPECT_TRUE(from <= sweep + 1.5 || from >= 360 - 1.5) << c.a0 << "->" << c.a1 << " at " << x << "," << y;
      // Distance from the pixel to the ray at this angle. Pixels on the opposite side of the
      // centre get a huge value, since the endless line would pass through them too.
      auto distTo = [&](double deg) {
        double ux = std::cos(deg * kPi / 180), uy = -std::sin(deg * kPi / 180);
        double px = x - cx, py = y - cy;
        return (px * ux + py * uy) > 0 ? std::abs(px * uy - py * ux) : 1e9;
      };
      nearStart = std::min(nearStart, distTo(c.a0));
      nearEnd = std::min(nearEnd, distTo(c.a1));
    }
    EXPECT_LE(nearStart, 0.75) << c.a0 << "->" << c.a1;
    EXPECT_LE(nearEnd, 0.75) << c.a0 << "->" << c.a1;
  }
}

TEST(GdiArcs, PieAndChordFillTheirSideOnly) {
  // Quarter from 0 to 90 degrees of a circle around (30, 30).
  struct Case {
    BOOL (*draw)(HDC, int, int, int, int, int, int, int, int);
    const char* name;
    POINT inside, outside;
  } cases[] = {
      {Pie, "pie", {40, 20}, {20, 20}},
      {Chord, "chord", {50, 10}, {40, 25}},  // beyond the chord, not the triangle to the centre
  };
  for (const Case& c : cases) {
    MemDc m(61, 61);
    SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
    // The radials point right and up from (30, 30), and the arc runs anticlockwise between them.
    // The chord is x - y = 30: (50, 10) gives 40 and lies beyond it, while (40, 25) gives 15 and
    // belongs to the pie only.
    ASSERT_TRUE(c.draw(m.dc, 0, 0, 61, 61, 60, 30, 30, 0));
    EXPECT_EQ(m.at(c.inside.x, c.inside.y), kBlack) << c.name;
    EXPECT_EQ(m.at(c.outside.x, c.outside.y), kWhite) << c.name;
    EXPECT_EQ(m.at(30, 45), kWhite) << c.name;  // lower half untouched
  }
}

TEST(GdiCurves, BezierStartsAtItsFirstPointAndStaysInItsHull) {
  MemDc m(60, 60);
  const POINT pts[] = {{5, 50}, {10, 5}, {50, 5}, {55, 50}};
  ASSERT_TRUE(PolyBezier(m.dc, pts, 4));
  EXPECT_EQ(m.at(5, 50), kBlack);
  EXPECT_EQ(m.at(55, 50), kWhite);  // like a line, the last pixel is left out
  auto drawn = m.notColour(kWhite);
  EXPECT_GT(drawn.size(), 60u);
  for (auto [x, y] : drawn) {
    EXPECT_GE(x, 5);
    EXPECT_LE(x, 55);
    // The middle of the curve is at 50 - 0.75 x 45 = 16.25.
    EXPECT_GE(y, 16);  // the curve's top is at 3/4 of the control height
  }
  // One start point plus three for each curve are needed, so three points make no curve.
  EXPECT_FALSE(PolyBezier(m.dc, pts, 3));
}

TEST(GdiXor, DrawingTwiceInXorRestoresEveryPixel) {
  const POINT poly[] = {{5, 5}, {60, 12}, {30, 70}, {50, 40}, {8, 50}};
  HBITMAP patBits;
  {
    // Rows of 16 bits, leftmost pixel in the first byte's top bit.
    const uint8_t rows[16] = {0xAA, 0, 0x55, 0, 0xF0, 0, 0x0F, 0, 0x81, 0, 0x42, 0, 0x24, 0, 0x18, 0};
    patBits = CreateBitmap(8, 8, 1, 1, rows);
  }
  struct Case {
    const char* name;
    std::function<void(HDC)> draw;
  } cases[] = {
      {"thin polyline", [&](HDC dc) { Polyline(dc, poly, 5); }},
      {"wide polyline", [&](HDC dc) {
         Selected p(dc, CreatePen(PS_SOLID, 7, RGB(10, 200, 90)));
         Polyline(dc, poly, 5);
       }},
      {"arc", [](HDC dc) { Arc(dc, 3, 3, 70, 60, 70, 10, 3, 60); }},
      {"wide arc", [](HDC dc) {
         Selected p(dc, CreatePen(PS_SOLID, 5, RGB(200, 10, 90)));
         Arc(dc, 3, 3, 70, 60, 70, 10, 3, 60);
       }},
      {"pie", [](HDC dc) { Pie(dc, 3, 3, 70, 60, 70, 10, 3, 60); }},
      {"chord", [](HDC dc) { Chord(dc, 3, 3, 70, 60, 70, 10, 3, 60); }},
      {"polygon", [&](HDC dc) {
         Selected b(dc, CreateSolidBrush(RGB(30, 60, 250)));
         Polygon(dc, poly, 5);
       }},
      {"pattern polygon", [&](HDC dc) {
         Selected b(dc, CreatePatternBrush(patBits));
         // Both pattern colours are non-black, so 0-bits and 1-bits alike change pixels under XOR.
         SetTextColor(dc, RGB(255, 0, 0));
         SetBkColor(dc, RGB(0, 0, 255));
         Polygon(dc, poly, 5);
       }},
      {"wide ellipse", [](HDC dc) {
         // XOR with black changes nothing, so what shows here is the interior, filled by the
         // default white brush.
         Selected p(dc, CreatePen(PS_SOLID, 6, RGB(0, 0, 0)));
         Ellipse(dc, 10, 10, 66, 50);
       }},
      {"round rect", [](HDC dc) { RoundRect(dc, 4, 4, 70, 66, 20, 14); }},
      {"dotted line", [](HDC dc) {
         // The black dots leave no trace under XOR; the gaps do, as they are filled with the
         // default opaque white background.
         Selected p(dc, CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
         MoveToEx(dc, 0, 3, nullptr);
         LineTo(dc, 70, 60);
       }},
      {"pattern invert blit", [&](HDC dc) {
         Selected b(dc, CreatePatternBrush(patBits));
         // PATINVERT does the XOR itself, without relying on the DC's ROP2.
         PatBlt(dc, 5, 5, 50, 40, PATINVERT);
       }},
      {"source invert marker", [&](HDC dc) {
         HDC src = CreateCompatibleDC(dc);
         HGDIOBJ old = SelectObject(src, patBits);
         // White ink inverts the destination and black paper leaves it alone, so a second blit
         // undoes the first.
         SetTextColor(dc, RGB(255, 255, 255));
         SetBkColor(dc, RGB(0, 0, 0));
         BitBlt(dc, 20, 20, 8, 8, src, 0, 0, SRCINVERT);
         SelectObject(src, old);
         DeleteDC(src);
       }},
  };
  for (const Case& c : cases) {
    MemDc m(72, 72);
    // A background with varied pixels so that a wrong combination shows.
    for (int y = 0; y < 72; ++y)
      for (int x = 0; x < 72; ++x) SetPixel(m.dc, x, y, RGB(x * 3, y * 3, (x * y) & 0xFF));
    auto before = m.pixels();
    // Has to follow the background loop and the snapshot, because SetPixel obeys ROP2 too.
    SetROP2(m.dc, R2_XORPEN);
    // A black pen would leave everything as it was under XOR.
    Selected pen(m.dc, CreatePen(PS_SOLID, 1, RGB(255, 255, 0)));
    c.draw(m.dc);
    // Without this check, a primitive that draws nothing would pass the restore test below.
    EXPECT_NE(m.pixels(), before) << c.name << " drew nothing";
    c.draw(m.dc);
    EXPECT_EQ(m.pixels(), before) << c.name;
  }
  DeleteObject(patBits);
}

TEST(GdiXor, WidePolylinePaintsEachPixelOnce) {
  // A sharp joint: overlapping round ends must not cancel under XOR.
  MemDc m(60, 60);
  // White XORed onto white gives black, so a pixel painted twice would turn white again and the
  // joint would show holes.
  Selected pen(m.dc, CreatePen(PS_SOLID, 9, kWhite));
  SetROP2(m.dc, R2_XORPEN);
  const POINT pts[] = {{5, 50}, {30, 10}, {55, 50}};
  Polyline(m.dc, pts, 3);
  for (auto [x, y] : m.notColour(kWhite)) EXPECT_EQ(m.at(x, y), kBlack) << x << "," << y;
  EXPECT_EQ(m.at(30, 10), kBlack);
  // Just below the joint, where the two wide segments overlap.
  EXPECT_EQ(m.at(30, 14), kBlack);
  // Width 9: a horizontal run is 9 pixels thick.
  MemDc h(40, 40);
  Selected p2(h.dc, CreatePen(PS_SOLID, 9, kBlack));
  MoveToEx(h.dc, 10, 20, nullptr);
  LineTo(h.dc, 30, 20);
  int rows = 0;
  // Column 20 is halfway along the line, well away from the round ends, so only the width counts.
  for (int y = 0; y < 40; ++y) rows += h.at(20, y) == kBlack;
  EXPECT_EQ(rows, 9);
}

TEST(GdiPens, WidthsOneZeroAndNegativeDrawOnePixelAndNullPenNothing) {
  for (int w : {0, 1, -1, -3}) {
    MemDc m(30, 30);
    Selected pen(m.dc, CreatePen(PS_SOLID, w, kBlack));
    MoveToEx(m.dc, 2, 5, nullptr);
    LineTo(m.dc, 22, 5);
    // x from 2 to 21 on a single row; a thicker line would give a multiple of this.
    EXPECT_EQ(m.notColour(kWhite).size(), 20u) << w;
  }
  MemDc m(30, 30);
  SelectObject(m.dc, GetStockObject(NULL_PEN));
  MoveToEx(m.dc, 2, 5, nullptr);
  LineTo(m.dc, 22, 5);
  // An arc is outline only, so without a pen there is nothing to paint.
  Arc(m.dc, 0, 0, 20, 20, 20, 10, 0, 10);
  EXPECT_TRUE(m.notColour(kWhite).empty());
}

TEST(GdiPens, DottedLineAlternatesAndFillsGapsOnlyWhenOpaque) {
  for (int mode : {TRANSPARENT, OPAQUE}) {
    MemDc m(40, 5, RGB(0, 255, 0));
    Selected pen(m.dc, CreatePen(PS_DOT, 1, kBlack));
    SetBkMode(m.dc, mode);
    SetBkColor(m.dc, RGB(255, 0, 0));
    MoveToEx(m.dc, 0, 2, nullptr);
    LineTo(m.dc, 36, 2);
    int on = 0, gap = 0;
    for (int x = 0; x < 36; ++x) {
      on += m.at(x, 2) == kBlack;
      gap += m.at(x, 2) == RGB(255, 0, 0);
    }
    // 36 pixels split evenly into dots and gaps. In OPAQUE mode the gaps take the red background
    // colour; in TRANSPARENT mode the green surface stays, so no red is counted.
    EXPECT_EQ(on, 18);
    EXPECT_EQ(gap, mode == OPAQUE ? 18 : 0);
    // The pattern begins with a dot on the line's first pixel.
    EXPECT_EQ(m.at(0, 2), kBlack);
  }
}
