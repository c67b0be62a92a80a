// The lines of the reviewed picture "text_lines", drawn by the headless
// test into a memory DC and by the display test into a window: a system
// font upright (with the superscript, fraction and stacked escapes), at 30°,
// mirrored and sheared; a Hershey stroke font, a fixture shape font, bold
// vector text and the escapes in a vector font.
#pragma once

#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>

#include "model/ctm.h"
#include "model/style.h"
#include "tests/text/hershey_convert.h"
#include "tests/text/qvx_bytes.h"
#include "text/fntdraw.h"
#include "text/fntsel.h"

namespace fntdraw_lines {

constexpr double kDpi = 96;
constexpr int kW = 400, kH = 200;

struct Xform {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
// World inches to pixels, y up, the origin at (ox, oy) pixels; turned by
// `degrees` counter-clockwise on the screen.
inline Xform placed(double zoom, double degrees = 0, double ox = 20, double oy = 100) {
  const double r = degrees * std::numbers::pi / 180, s = kDpi * zoom;
  Xform t;
  t.m[0] = s * std::cos(r), t.m[4] = -s * std::sin(r);
  t.m[1] = -s * std::sin(r), t.m[5] = -s * std::cos(r);
  t.m[3] = ox, t.m[7] = oy;
  return t;
}

struct Fonts {
  Style *sys, *roman, *bold, *shape;
};

// The picture's fonts: Arial of the pinned set, a Hershey face converted to
// a stroke font, and a fixture shape font. `write(name, bytes)` gives the
// path of a scratch file, `style(font, size, flag)` a held character style.
// None when the Hershey files are not installed.
template <class Write, class MakeStyle>
std::optional<Fonts> fonts(Write write, MakeStyle style) {
  const std::string jhf = "/usr/share/hershey-fonts/timesr.jhf";
  if (!std::filesystem::exists(jhf)) return std::nullopt;
  const std::string hershey = write("timesr.FNT", hershey_convert::convert(jhf));
  fntVFontInit(hershey.data(), static_cast<int32_t>(hershey.size()));
  const std::string shapes = write("shapes.qvx", qvx_bytes::qvxBytes({{0, "Test_Shapes", {10, 3, 0}},
                                                                       {'A', "A", {1, 0x84, 0x42, 0x4E, 0x8C, 2, 0x20, 0}},
                                                                       {'V', "V", {2, 0x84, 1, 0x8D, 0x83, 2, 0x1C, 0}}}));
  fntVFontInit(shapes.data(), static_cast<int32_t>(shapes.size()));
  return Fonts{style("Arial", 0.2, 0), style("timesr", 0.12, 0), style("timesr", 0.12, kFntBold),
               style("Test Shapes", 0.12, 0)};
}

// Draws the lines on the current port; `view` holds each line's output
// transform while it is drawn (the caller's, so that it outlives the call).
inline void draw(const Fonts& f, Xform& view) {
  auto line = [&](const Xform& at, const Style* s, const std::string& text) {
    view = at;
    ctmSetCurOut(view.m);
    double x = 0;
    fntDrawString(nullptr, s, text.data(), static_cast<int32_t>(text.size()), &x, 0);
    fntSel.sizeFactor = 1.0;
  };
  line(placed(1, 0, 10, 30), f.sys, "Upright x\x01(2\x01) 1\x01/2 \x01^+1\x01\n-2\x01@ end");
  line(placed(1, 30, 120, 195), f.sys, "Turned by 30");
  Xform mirror = placed(1, 0, 390, 70);
  mirror.m[0] = -kDpi;
  line(mirror, f.sys, "Mirrored");
  Xform shear = placed(1, 0, 290, 192);
  shear.m[1] = kDpi * 0.5;
  line(shear, f.sys, "Sheared");
  line(placed(1, 0, 10, 110), f.roman, "Hershey 1\x01/2");
  line(placed(1, 0, 200, 70), f.shape, "AVAVA");
  line(placed(1, 0, 10, 150), f.bold, "Bold 12");
  line(placed(1, 0, 225, 145), f.roman, "1\x01/2 \x01(3\x01) \x01^4\x01\n5\x01@6");
}

}  // namespace fntdraw_lines
