// A star with a star-shaped hole, filled and painted headless, against cairo
// filling the same outline with the even-odd rule (no antialiasing): the
// two differ only along the outline, in a band one pixel wide beyond the
// half pixel by which the device rounds the corners (its polygons also
// paint their outline's pixels). No seam between trapezoids shows.
#include <cairo.h>

#include <cmath>
#include <vector>

#include "classes/fill.h"
#include "classes_testing.h"
#include "model/group.h"
#include "view/vwdraw.h"

namespace {

using namespace classes_testing;

constexpr int kW = 240, kH = 200;
// World units are pixels, y up: pixel (x, kH - y).
constexpr double kXform[16] = {1, 0, 0, 0, 0, -1, 0, kH, 0, 0, 1, 0, 0, 0, 0, 1};

using Pt = std::array<double, 2>;

std::vector<Pt> starRing(double cx, double cy, int spikes, double outer, double inner, double turn) {
  std::vector<Pt> r;
  for (int i = 0; i < 2 * spikes; ++i) {
    const double t = turn + M_PI * i / spikes, radius = i % 2 ? inner : outer;
    r.push_back({cx + radius * std::cos(t), cy + radius * std::sin(t)});
  }
  return r;
}

double segmentDistance(const Pt& p, const Pt& a, const Pt& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  double t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

using FillPixels = Classes;

TEST_F(FillPixels, AStarWithAHoleMatchesCairosEvenOddFill) {
  fillInit();
  ASSERT_EQ(feExecute("/aFillUpdateNameArray { } def"), 0);
  const std::vector<std::vector<Pt>> rings = {starRing(120.3, 99.7, 7, 92.4, 41.1, 0.1),
                                              starRing(121.1, 101.2, 5, 33.7, 15.2, 0.4)};
  grpBegin();
  for (const auto& r : rings)
    for (size_t i = 0; i < r.size(); ++i) {
      const double p0[3] = {r[i][0], r[i][1], 0}, p1[3] = {r[(i + 1) % r.size()][0], r[(i + 1) % r.size()][1], 0};
      grpAdd(lineMake(p0, p1));
    }
  Group* boundary = grpEnd();
  GObj* fill = nullptr;
  ASSERT_EQ(fillMake(boundary, 0.01, &fill), 0);
  grpFree(boundary);
  fill->color = 1;
  grpBegin();
  grpAdd(fill);
  Group* g = grpEnd();
  gxtest::MemDc m(kW, kH);
  {
    gxtest::PortOn port(m.dc);
    const GxRect all{0, 0, kW, kH};
    vwDrawGroupIn(g, HWND{}, kXform, &all, kGxCopy);
  }
  grpFree(g);

  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  for (const auto& r : rings) {
    cairo_move_to(cr, r[0][0], kH - r[0][1]);
    for (size_t i = 1; i < r.size(); ++i) cairo_line_to(cr, r[i][0], kH - r[i][1]);
    cairo_close_path(cr);
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_fill(cr);
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);

  int inside = 0, differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t c = reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
      const bool cairoIn = c != 0xFFFFFF;
      const bool ours = m.at(x, y) != gxtest::kWhite;
      inside += ours;
      if (ours == cairoIn) continue;
      ++differ;
      // The pixel's centre in world units, and its distance to the outline.
      const Pt centre = {x + 0.5, kH - (y + 0.5)};
      double nearest = 1e9;
      for (const auto& r : rings)
        for (size_t i = 0; i < r.size(); ++i) nearest = std::min(nearest, segmentDistance(centre, r[i], r[(i + 1) % r.size()]));
      EXPECT_LE(nearest, 1.5) << "pixel " << x << ", " << y;
    }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  EXPECT_GT(inside, 5000);
  EXPECT_LT(differ, inside / 10);
  fillExit();
}

}  // namespace
