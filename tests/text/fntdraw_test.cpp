// Text output over the pinned font set into a memory DC: what reaches the
// device (recorded calls and pixels) for system text upright, turned and
// greeked, through the hook, and for vector text; and the text-box
// operations: scrolling, the caret, rectangles and the cached transform.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "font_testing.h"
#include "model/ctm.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "tests/golden_update.h"
#include "tests/text/fntdraw_lines.h"
#include "tests/gx/gx_testing.h"
#include "text/fntbox.h"
#include "text/fntdraw.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/pdfwidth.h"
#include "text/txobj.h"
#include "view/vwdraw.h"
#include "view/vwframe.h"

namespace {

using namespace font_testing;
namespace gdi = platform::gdi;

using fntdraw_lines::kDpi;
using fntdraw_lines::kH;
using fntdraw_lines::kW;
using fntdraw_lines::placed;
using fntdraw_lines::Xform;

// What the hook was given.
struct Hooked {
  int32_t x, y;
  std::string chars;
  std::vector<int32_t> advances;
  double angle;
};
std::vector<Hooked>* hooked = nullptr;
void keepText(HDC, int32_t x, int32_t y, const char* chars, int32_t count, const int32_t* advances, double angle) {
  hooked->push_back({x, y, std::string(chars, static_cast<size_t>(count)),
                     std::vector<int32_t>(advances, advances + count), angle});
}

class Draw : public FontWorld {
 protected:
  void SetUp() override {
    layer = std::make_unique<gxtest::GxLayer>();
    FontWorld::SetUp();
    fntConnectMeasure();
    mem = std::make_unique<gxtest::MemDc>(kW, kH);
    port = std::make_unique<gxtest::PortOn>(mem->dc, kDpi, GxRect{0, 0, kW, kH});
    ctmInit();
    savedOut = ctmCurOut();
    view(placed(1));
  }
  void TearDown() override {
    fntClearTextHook();
    hooked = nullptr;
    gdi::recordInto(mem->dc, nullptr);
    ctmSetCurOut(savedOut);
    ctmClose();
    port.reset();
    mem.reset();
    FontWorld::TearDown();
    fontSeamsReset();
    vwTextWidthSeamReset();
    pdfWidthsFreeAll();
    layer.reset();
  }
  void view(const Xform& t) {
    out = t;
    ctmSetCurOut(out.m);
  }
  Style* romans(double size, uint16_t flag = 0) {
    std::vector<Glyph> glyphs;
    for (char c : std::string("0123456789A /")) glyphs.push_back({static_cast<uint8_t>(c), 10, {0x22, 0, 0, 10, 20}});
    const std::string path = write("romans.FNT", fntBytes(20, 6, glyphs));
    fntVFontInit(path.data(), static_cast<int32_t>(path.size()));
    return style("romans", size, flag);
  }
  // Draws and gives the calls the device saw.
  std::vector<gdi::CallRecord> drawn(const Style* s, const std::string& text, double* x = nullptr, double y = 0.2) {
    std::vector<gdi::CallRecord> calls;
    gdi::recordInto(mem->dc, &calls);
    double at = 0;
    fntDrawString(nullptr, s, text.data(), static_cast<int32_t>(text.size()), x ? x : &at, y);
    gdi::recordInto(mem->dc, nullptr);
    return calls;
  }
  static int count(const std::vector<gdi::CallRecord>& calls, const std::string& name) {
    int n = 0;
    for (const auto& c : calls) n += c.name == name;
    return n;
  }
  static double width(const Style* s, const std::string& text) {
    double box[4];
    fntMeasureString(nullptr, text.data(), static_cast<int32_t>(text.size()), s, box);
    return box[2];
  }

  // Later strings go to the hook, which keeps them in `got`.
  void hook() {
    hooked = &got;
    fntSetTextHook(keepText);
  }

  std::vector<Hooked> got;
  std::unique_ptr<gxtest::GxLayer> layer;
  std::unique_ptr<gxtest::MemDc> mem;
  std::unique_ptr<gxtest::PortOn> port;
  Xform out;
  double* savedOut = nullptr;
};

// ---- System text --------------------------------------------------------------------------

TEST_F(Draw, TextBelowSixPixelsIsABoxAndAtSixItIsCharacters) {
  const struct {
    const char* name;
    double pixels, degrees;
    uint32_t flags;
    int texts, fills, polygons;
  } rows[] = {
      {"5 pixels", 5, 0, 0, 0, 1, 0},
      {"6 pixels", 6, 0, 0, 1, 0, 0},
      {"24 pixels", 24, 0, 0, 1, 0, 0},
      {"5 pixels turned", 5, 30, 0, 0, 0, 1},
      {"5 pixels, the mode that keeps characters", 5, 0, kFntDrawPlain, 1, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    view(placed(1, r.degrees));
    vwDrawFlags(r.flags);
    const auto calls = drawn(style("Arial", r.pixels / kDpi), "Greek");
    vwDrawFlags(0);
    if (r.degrees == 0) {
      EXPECT_EQ(fntSys.pixelHeight, r.pixels);
    }
    EXPECT_EQ(count(calls, "ExtTextOut"), r.texts);
    EXPECT_EQ(count(calls, "FillRect"), r.fills);
    EXPECT_EQ(count(calls, "Polygon"), r.polygons);
  }
}

TEST_F(Draw, AnEscapeCutShortByTheCountIsIgnoredInBothEngines) {
  Style* sys = style("Arial", 0.25);
  Style* vec = romans(0.2);
  for (const std::string& text : {std::string("12\x01"), std::string("12\x01%")}) {
    for (Style* s : {sys, vec}) {
      // Exactly the string's bytes, so that reading past them is caught.
      std::vector<char> bytes(text.begin(), text.end());
      auto heap = std::make_unique<char[]>(bytes.size());
      std::copy(bytes.begin(), bytes.end(), heap.get());
      double x = 0;
      fntDrawString(nullptr, s, heap.get(), static_cast<int32_t>(bytes.size()), &x, 0.2);
      EXPECT_NEAR(x, width(s, "12"), 1e-9);
      EXPECT_EQ(fntSel.sizeFactor, 1.0);
    }
  }
}

TEST_F(Draw, TheHookGetsAdvancesThatSumToTheMeasuredWidthAtTheZoom) {
  const std::string text = "Measured,Width";
  hook();
  Style* s = style("Arial", 0.25);
  for (double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    view(placed(zoom));
    got.clear();
    const auto calls = drawn(s, text);
    EXPECT_EQ(count(calls, "ExtTextOut"), 0) << "the hook replaces the device";
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].chars, text);
    EXPECT_EQ(got[0].angle, 0);
    int32_t sum = 0;
    for (int32_t a : got[0].advances) sum += a;
    EXPECT_NEAR(sum, width(s, text) * kDpi * zoom, 1.0);
    EXPECT_EQ(got[0].x, 20);
    EXPECT_EQ(got[0].y, static_cast<int32_t>(std::lround(100 + 0.2 * kDpi * zoom)) - fntSys.pixelAscent);
  }
}

// Plug-ins (the PDF writer among them) find the hook and the inversion by
// name among the program's symbols.
TEST_F(Draw, PlugInsFindTheHookAndTheInversionByName) {
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(self, nullptr);
  const auto set = reinterpret_cast<void (*)(FntTextHook)>(dlsym(self, "fntSetTextHook"));
  const auto clear = reinterpret_cast<void (*)()>(dlsym(self, "fntClearTextHook"));
  const auto invert = reinterpret_cast<void (*)(TextObj*, double, double, double, double)>(dlsym(self, "fntInvertRect"));
  dlclose(self);
  ASSERT_NE(set, nullptr);
  ASSERT_NE(clear, nullptr);
  ASSERT_NE(invert, nullptr);
  hooked = &got;
  set(keepText);
  Style* s = style("Arial", 0.25);
  EXPECT_EQ(count(drawn(s, "Hooked"), "ExtTextOut"), 0);
  EXPECT_EQ(got.size(), 1u);
  clear();
  EXPECT_EQ(count(drawn(s, "Drawn"), "ExtTextOut"), 1);
  EXPECT_EQ(got.size(), 1u);
  TextObj box{};
  box.width = 1, box.height = 0.5;
  const auto before = mem->pixels();
  invert(&box, 0, 0, 1, 0.5);
  EXPECT_NE(mem->pixels(), before);
}

TEST_F(Draw, TurnedTextGoesOutOneCharacterAtATimeWithItsAngle) {
  hook();
  Style* s = style("Arial", 0.25);
  view(placed(1, 30));
  drawn(s, "Turn it");
  ASSERT_EQ(got.size(), 6u) << "the blank is not drawn";
  for (const auto& h : got) {
    EXPECT_EQ(h.chars.size(), 1u);
    EXPECT_EQ(h.angle, 300);
  }
  // Each character further along the 30° line, up the screen.
  for (size_t i = 1; i < got.size(); ++i) {
    EXPECT_GT(got[i].x, got[i - 1].x);
    EXPECT_LT(got[i].y, got[i - 1].y);
  }
  const double slope = static_cast<double>(got[0].y - got.back().y) / (got.back().x - got[0].x);
  EXPECT_NEAR(slope, std::tan(std::numbers::pi / 6), 0.05);
}

// A font turned off the axes is the upright one: the same height in pixels,
// advances adding up to the same length within a pixel, and every
// character's baseline origin (its top-left stepped down by the ascent as
// the device steps it) on the pixel nearest its place along the turned
// baseline, as upright text is.
TEST_F(Draw, TurnedTextHasTheUprightHeightAndLength) {
  const std::string text = "Turned,Upright";  // no blank: every character reaches the hook
  const double size = 0.25;
  hook();
  Style* s = style("Arial", size);
  int32_t uprightHeight = 0, uprightSum = 0;
  for (double degrees : {0.0, 30.0, 45.0, 90.0, 135.0}) {
    SCOPED_TRACE(degrees);
    view(placed(1, degrees, 200, 100));
    got.clear();
    drawn(s, text);
    TEXTMETRICA tm{};
    HGDIOBJ old = SelectObject(mem->dc, CurFont());
    GetTextMetricsA(mem->dc, &tm);
    SelectObject(mem->dc, old);
    int32_t sum = 0;
    std::string read;
    const double turn = degrees * std::numbers::pi / 180, c = std::cos(turn), sn = std::sin(turn);
    // The baseline starts at world (0, -0.2); the device puts the origins
    // the drawing font's ascent less the layout's below it.
    const double drop = tm.tmAscent - fntSys.pixelAscent;
    const double bx = 200 + 0.2 * kDpi * sn + drop * sn, by = 100 + 0.2 * kDpi * c + drop * c;
    for (const Hooked& h : got) {
      SCOPED_TRACE(h.chars);
      const double along = width(s, read) * fntSys.pixelHeight / size;
      const POINT step = fntBaselineStep(tm.tmAscent, h.angle);
      EXPECT_NEAR(h.x + step.x, bx + along * c, 0.5);
      EXPECT_NEAR(h.y + step.y, by - along * sn, 0.5);
      for (int32_t a : h.advances) sum += a;
      read += h.chars;
    }
    EXPECT_EQ(read, text);
    if (degrees == 0) uprightHeight = tm.tmHeight, uprightSum = sum;
    EXPECT_EQ(tm.tmHeight, uprightHeight);
    EXPECT_NEAR(sum, uprightSum, 1);
  }
}

// The step from a turned character's top-left to its baseline origin is the
// device's own: drawn from the top-left, or from that point stepped down and
// aligned on the baseline, the ink is the same, halves included (at 30° an
// odd ascent steps half a pixel across).
TEST_F(Draw, TheBaselineStepIsTheDevicesOwn) {
  for (int32_t tenths : {300, 450, 1350, 1500, 2100, 3300, 900}) {
    for (int32_t height : {17, 18, 19, 20, 24}) {
      SCOPED_TRACE(testing::Message() << tenths << " tenths, " << height << " pixels");
      LOGFONTA lf{};
      lf.lfHeight = height;
      lf.lfEscapement = lf.lfOrientation = tenths;
      std::strcpy(lf.lfFaceName, "Arial");
      HFONT font = CreateFontIndirectA(&lf);
      ASSERT_TRUE(font);
      HGDIOBJ old = SelectObject(mem->dc, font);
      TEXTMETRICA tm{};
      GetTextMetricsA(mem->dc, &tm);
      const POINT step = fntBaselineStep(tm.tmAscent, tenths);
      std::vector<uint32_t> ink[2];
      for (int k = 0; k < 2; ++k) {
        const RECT all{0, 0, kW, kH};
        FillRect(mem->dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextAlign(mem->dc, k == 0 ? TA_TOP | TA_LEFT : TA_BASELINE | TA_LEFT);
        ExtTextOutA(mem->dc, 200 + k * step.x, 100 + k * step.y, 0, nullptr, "H", 1, nullptr);
        ink[k] = mem->pixels();
      }
      SetTextAlign(mem->dc, TA_TOP | TA_LEFT);
      SelectObject(mem->dc, old);
      DeleteObject(font);
      EXPECT_TRUE(ink[0] == ink[1]);
    }
  }
}

TEST_F(Draw, MirroredTextIsPlacedByEachCharactersRightEnd) {
  hook();
  Style* s = style("Arial", 0.25);
  Xform mirror = placed(1, 0, 200, 100);
  mirror.m[0] = -kDpi;  // x runs to the left
  view(mirror);
  drawn(s, "AB");
  ASSERT_EQ(got.size(), 2u);
  // The first character's right end is at the origin.
  const double a = width(s, "A") * kDpi;
  EXPECT_NEAR(got[0].x, 200 - a, 1.0);
  EXPECT_LT(got[1].x, got[0].x);
}

TEST_F(Draw, ASentenceWhoseFaceAgreesWithItsLayoutGoesOutInOneCall) {
  Style* s = style("Arial", 0.25);
  double x = 0;
  const std::string text = "two words";
  const auto calls = drawn(s, text, &x);
  EXPECT_EQ(count(calls, "ExtTextOut"), 1);
  EXPECT_DOUBLE_EQ(x, width(s, text)) << "x advances by the width";
  EXPECT_FALSE(mem->notColour(gxtest::kWhite).empty());
}

TEST_F(Draw, AWordGroupWhoseFaceDisagreesWithItsLayoutGoesOutWordByWord) {
  // The layout measures in the metrics font and scales; the drawing font's
  // own advances are whole pixels at its height, so a long run of narrow
  // letters drifts from the layout while a short one stays within a pixel.
  hook();
  const struct {
    const char* what;
    std::string text;
    double size;
    std::vector<std::string> calls;  // the words or groups, in order
  } rows[] = {
      {"agrees", "two words", 0.25, {"two words"}},
      {"agrees, blanks around", "  two words ", 0.25, {"two words"}},
      // 10 pixels high, whole pixels: the layout's own places.
      {"drifts", "milliliters fill little tills", 10 / kDpi, {"milliliters", "fill", "little", "tills"}},
      {"drifts, blanks around", " milliliters  fill little tills ", 10 / kDpi, {"milliliters", "fill", "little", "tills"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Style* s = style("Arial", r.size);
    got.clear();
    double x = 0;
    drawn(s, r.text, &x);
    // The face's own width of the words against the laid-out one.
    const size_t first = r.text.find_first_not_of(' '), last = r.text.find_last_not_of(' ') + 1;
    HGDIOBJ old = SelectObject(mem->dc, fntSys.drawFont);
    SIZE face{};
    GetTextExtentPoint32A(mem->dc, r.text.data() + first, static_cast<int32_t>(last - first), &face);
    SelectObject(mem->dc, old);
    const double laid = (width(s, r.text.substr(0, last)) - width(s, r.text.substr(0, first))) * kDpi;
    EXPECT_EQ(std::abs(face.cx - laid) >= 2, r.calls.size() > 1) << face.cx << " against " << laid;
    ASSERT_EQ(got.size(), r.calls.size());
    size_t at = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].chars, r.calls[i]);
      // Each word starts where the layout put it, and its advances end
      // where the layout ends it, within a pixel of rounding.
      at = r.text.find(r.calls[i], at);
      const double from = 20 + width(s, r.text.substr(0, at)) * kDpi;
      at += r.calls[i].size();
      const double to = 20 + width(s, r.text.substr(0, at)) * kDpi;
      EXPECT_NEAR(got[i].x, from, 1.0);
      int32_t sum = 0;
      for (int32_t a : got[i].advances) sum += a;
      EXPECT_NEAR(got[i].x + sum, to, 1.0);
    }
  }
}

TEST_F(Draw, TheFractionSlashIsALineAndTheSizeEscapeDrawsSmaller) {
  Style* s = style("Arial", 0.5);
  const std::string fraction = "1\x01/2";
  const auto calls = drawn(s, fraction);
  EXPECT_EQ(count(calls, "LineTo"), 1);
  EXPECT_EQ(count(calls, "ExtTextOut"), 2);
  // A word at half size is about half as tall in ink as the same word at full.
  auto inkHeight = [&](const std::string& text) {
    gxtest::MemDc fresh(kW, kH);
    gxtest::PortOn on(fresh.dc, kDpi, GxRect{0, 0, kW, kH});
    double x = 0;
    fntDrawString(nullptr, s, text.data(), static_cast<int32_t>(text.size()), &x, 0.8);
    int top = kH, bottom = 0;
    for (auto [px, py] : fresh.notColour(gxtest::kWhite)) top = std::min(top, py), bottom = std::max(bottom, py);
    fntSel.sizeFactor = 1.0;
    return bottom - top;
  };
  const int full = inkHeight("HH"), half = inkHeight(std::string("\x01%\x32HH"));
  EXPECT_NEAR(half, full / 2.0, 2.0);
}

// ---- The reviewed picture ---------------------------------------------------------------

// The lines fntdraw_lines.h draws.
TEST_F(Draw, TheLinesOfTheReviewedPicture) {
  const auto fonts = fntdraw_lines::fonts([&](const std::string& name, const std::string& bytes) { return write(name, bytes); },
                                          [&](const std::string& name, double size, uint16_t flag) { return style(name, size, flag); });
  if (!fonts) GTEST_SKIP() << "hershey-fonts-data is not installed";
  ASSERT_FALSE(font(fonts->shape->chr.font)->isSystem) << log;
  ASSERT_FALSE(font(fonts->roman->chr.font)->isSystem) << log;
  fntdraw_lines::draw(*fonts, out);
  const std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(out);
  EXPECT_EQ(platform::goldenCompare(mem->surf(), std::string(KX_SOURCE_DIR) + "/tests/golden/text_lines.png",
                                    out + "/text_lines.actual.png", out + "/text_lines.diff.png", golden_update::on()),
            "");
}

// ---- Vector text ----------------------------------------------------------------------------

TEST_F(Draw, VectorTextAdvancesByThePenAndStaysOffTheDeviceFarAway) {
  Style* s = romans(0.2);  // 10 font units a glyph, 20 to the digit height
  double x = 0.5;
  auto calls = drawn(s, "12", &x);
  EXPECT_NEAR(x, 0.5 + 20 * 0.01, 1e-6);
  EXPECT_EQ(count(calls, "LineTo"), 2);
  view(placed(1, 0, 40000, 100));
  calls = drawn(s, "12");
  EXPECT_EQ(count(calls, "LineTo") + count(calls, "MoveTo"), 0);
}

TEST_F(Draw, LongVectorStringsDoNotDriftFromTheirExactPlace) {
  // 0.96 pixels a font unit is 245.76 in 24.8: without the sub-pixel
  // correction the hundredth glyph would sit 3 pixels short.
  Style* s = romans(0.2);
  const auto calls = drawn(s, std::string(100, '1'));
  int64_t last = 0;
  for (const auto& c : calls)
    if (c.name == "LineTo") last = c.args[0];
  EXPECT_NEAR(static_cast<double>(last), 20 + 0.96 * 1000, 1.0);
}

TEST_F(Draw, VectorPenWidthIsTwoForBoldOnScreen) {
  Style* plain = romans(0.2);
  Style* bold = style("romans", 0.2, kFntBold);
  for (Style* s : {plain, bold}) {
    const auto calls = drawn(s, "1");
    ASSERT_EQ(count(calls, "LineTo"), 1);
    for (const auto& c : calls) {
      if (c.name == "LineTo") {
        EXPECT_EQ(c.penWidth, s == bold ? kFntPenBold : 1);
      }
    }
  }
}

// ---- Text-box operations ------------------------------------------------------------------

struct Box {
  TextObj t{};
  Box(double w, double h) {
    t.width = w;
    t.height = h;
  }
};

TEST_F(Draw, ScrollingAnswersAsTheBoxAndTransformAllow) {
  Box box(2, 1);
  const struct {
    const char* name;
    double degrees, x, y, w, h, dx, dy;
    int32_t want;
  } rows[] = {
      {"rotated", 30, 0, 0, 1, 0.5, 0, 0.1, 0},
      {"leaves the box", 0, 1.5, 0, 1, 0.5, 0, 0.1, 0},
      {"shifted out to the right", 0, 0.5, 0, 1, 0.5, 0.6, 0, 0},
      {"nothing to move", 0, 0, 0, 0, 0.5, 0, 0.1, 1},
      {"upright", 0, 0, 0, 1, 0.5, 0, 0.25, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    view(placed(1, r.degrees));
    std::vector<gdi::CallRecord> calls;
    gdi::recordInto(mem->dc, &calls);
    EXPECT_EQ(fntScrollRect(&box.t, r.x, r.y, r.w, r.h, r.dx, r.dy), r.want);
    gdi::recordInto(mem->dc, nullptr);
    EXPECT_EQ(count(calls, "ScrollDC"), r.want == 1 && r.w > 0 ? 1 : 0);
  }
}

TEST_F(Draw, AnUprightScrollMovesThePixelsAFreshDrawGives) {
  Box box(3, 1.5);
  Style* s = style("Arial", 0.25);
  view(placed(1, 0, 20, 20));
  double x = 0.1;
  fntDrawString(&box.t, s, "Scroll", 6, &x, 0.3);
  ASSERT_EQ(fntScrollRect(&box.t, 0, 0, 3, 0.75, 0, 0.5), 1);
  gxtest::MemDc fresh(kW, kH);
  {
    gxtest::PortOn on(fresh.dc, kDpi, GxRect{0, 0, kW, kH});
    x = 0.1;
    fntDrawString(&box.t, s, "Scroll", 6, &x, 0.8);
  }
  // Inside the box below the uncovered band the two agree.
  for (int py = 20 + 48; py < 20 + 144; ++py)
    for (int px = 20; px < 20 + 288; ++px) ASSERT_EQ(mem->at(px, py), fresh.at(px, py)) << px << "," << py;
}

TEST_F(Draw, ACaretDrawnTwiceLeavesThePixelsAsTheyWere) {
  Box box(2, 1);
  Style* s = style("Arial", 0.25);
  double x = 0;
  fntDrawString(&box.t, s, "Caret", 5, &x, 0.3);
  const auto before = mem->pixels();
  fntCaretDraw(&box.t, 0.2, 0.3, 0.25);
  EXPECT_NE(mem->pixels(), before);
  fntCaretRedraw();
  EXPECT_EQ(mem->pixels(), before);
}

TEST_F(Draw, RectanglesAreCutToTheBoxAndInvertedTwiceComeBack) {
  Box box(1, 0.5);
  const auto before = mem->pixels();
  std::vector<gdi::CallRecord> calls;
  gdi::recordInto(mem->dc, &calls);
  fntInvertRect(&box.t, 0.5, 0.25, 3, 3);
  gdi::recordInto(mem->dc, nullptr);
  ASSERT_EQ(count(calls, "InvertRect"), 1);
  // From (0.5, 0.25) to the box's corner (1, 0.5): 48 by 24 pixels.
  const auto& c = calls.back();
  EXPECT_EQ(c.args, (std::vector<int64_t>{20 + 48, 100 + 24, 20 + 96, 100 + 48}));
  fntInvertRect(&box.t, 0.5, 0.25, 3, 3);
  EXPECT_EQ(mem->pixels(), before);
  view(placed(1, 30));
  fntInvertRect(&box.t, 0, 0, 1, 0.5);
  EXPECT_NE(mem->pixels(), before) << "a turned box inverts its polygon";
}

TEST_F(Draw, TheTextTransformIsMadeOnceAndAgainWhenTheTextOrTheViewMoves) {
  Box box(1, 1);
  box.t.matrix[0] = box.t.matrix[5] = box.t.matrix[10] = box.t.matrix[15] = 1;
  box.t.matrix[3] = 1;  // one inch right
  const Xform base = out;
  // The text's device x origin in the view as it stands under serial; -1 when
  // the transform was written into the view's own matrix.
  auto originIn = [&](uint32_t serial) {
    ctmSetCurOut(out.m);
    ctmSet(base.m, serial);
    fntTextXform(&box.t);
    const double x = ctmCurOut()[3];
    const bool own = ctmCurOut() == out.m;
    ctmSetCurOut(out.m);
    ctmSet(base.m, serial);
    return own ? -1.0 : x;
  };
  EXPECT_EQ(originIn(77), base.m[3] + kDpi);
  box.t.matrix[3] = 2;  // moved without saying so: the cache stands
  EXPECT_EQ(originIn(77), base.m[3] + kDpi);
  EXPECT_EQ(originIn(78), base.m[3] + 2 * kDpi) << "another coordinate system";
  box.t.matrix[3] = 3;
  box.t.xformChanged = 1;
  EXPECT_EQ(originIn(78), base.m[3] + 3 * kDpi);
  EXPECT_EQ(box.t.xformChanged, 0);
}

TEST_F(Draw, TheBoxCornersGoRoundATurnedBox) {
  Box box(2, 1);
  view(placed(1, 30));
  double c[8];
  fntBoxCorners(&box.t, c);
  EXPECT_EQ(c[0], out.m[3]);
  EXPECT_EQ(c[1], out.m[7]);
  // Width along the turned x axis, up the screen; height at right angles below it.
  EXPECT_NEAR(std::hypot(c[2] - c[0], c[3] - c[1]), 2 * kDpi, 1e-9);
  EXPECT_LT(c[3], c[1]);
  EXPECT_NEAR(std::hypot(c[6] - c[0], c[7] - c[1]), kDpi, 1e-9);
  EXPECT_NEAR((c[2] - c[0]) * (c[6] - c[0]) + (c[3] - c[1]) * (c[7] - c[1]), 0, 1e-6);
  EXPECT_NEAR(c[4], c[2] + c[6] - c[0], 1e-9);
  EXPECT_NEAR(c[5], c[3] + c[7] - c[1], 1e-9);
}

TEST_F(Draw, AWidthTableIsMadeOnce) {
  const int32_t before = pdfWidthsCount();
  fntWidthTableEnsure("Arial");
  fntWidthTableEnsure("Arial");
  EXPECT_EQ(pdfWidthsCount(), before + 1);
}

TEST_F(Draw, UprightMeansAxisAlignedWithAnOrdinaryYSign) {
  EXPECT_TRUE(xformIsUpright(placed(2).m));
  EXPECT_FALSE(xformIsUpright(placed(1, 30).m));
  Xform mirror = placed(1);
  mirror.m[5] = kDpi;
  EXPECT_FALSE(xformIsUpright(mirror.m));
  EXPECT_TRUE(fntNeedsTurnedText(mirror.m));
  EXPECT_FALSE(fntNeedsTurnedText(placed(1).m));
}

}  // namespace
