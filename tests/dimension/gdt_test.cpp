// Feature-control frames: the glyph of every symbol code at a known cursor,
// frames built from the settings (rows, cell strings, box lines), the
// settings read back from frames, the settings built-ins and their ranges,
// the edit that only the next build consumes, the class's attributes,
// transform, copy and document record, corrupt records, and the start-up
// registration of the classes and built-ins.
#include "dimension/gdt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "classes/arc.h"
#include "classes/contain.h"
#include "classes/line.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/ctm.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/stream.h"
#include "platform/src/png.h"
#include "model/sieve.h"
#include "tests/golden_update.h"
#include "tests/kit/checker.h"
#include "tests/model/record_io.h"
#include "tests/gx/gx_testing.h"
#include "tests/text/font_testing.h"
#include "tests/text/tx_testing.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/txapic.h"
#include "text/txline.h"
#include "text/txobj.h"
#include "view/doc.h"
#include "view/vwio.h"
#include "view/vwview.h"

namespace {

constexpr double kH = 2;

std::string num(double v) {
  std::ostringstream o;
  o << std::round(v * 1e6) / 1e6 + 0.0;
  return o.str();
}
std::string pts(const double* p, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + num(p[i]);
  return s;
}

// One member as a line of text: "L x0 y0 x1 y1", "C cx cy r" (full circle),
// "A sx sy mx my ex ey" (open arc: start, middle, end), "T text x y size
// justification".
std::string describe(GObj* m) {
  if (TextObj* t = txOf(m)) {
    const char* chars = nullptr;
    int32_t n = 0, justify = 0;
    double size = 0;
    textGetAttr(m, kTxAttrText, &chars, &n, kTxAttrSize, &size, kTxAttrJustify, &justify, kTxAttrEnd);
    return "T " + std::string(chars, static_cast<size_t>(n)) + " " + pts(t->anchor, 2) + " " + num(size) + " " +
           std::to_string(justify);
  }
  double a[3], b[3], c[3];
  objEvalPt(m, 0, a);
  objEvalPt(m, 0.5, b);
  objEvalPt(m, 1, c);
  if (objInClass(m, "line") > 0) return "L " + pts(a, 2) + " " + pts(c, 2);
  if (std::hypot(a[0] - c[0], a[1] - c[1]) < 1e-9) {
    const double centre[2] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
    return "C " + pts(centre, 2) + " " + num(std::hypot(a[0] - b[0], a[1] - b[1]) / 2);
  }
  return "A " + pts(a, 2) + " " + pts(b, 2) + " " + pts(c, 2);
}

std::vector<std::string> describeAll(const Group* g) {
  std::vector<std::string> out;
  grpForEach(g, [&](GObj* m) {
    out.push_back(describe(m));
    return 0;
  });
  return out;
}

class Gdt : public tx_testing::TextWorld {
 protected:
  void SetUp() override {
    gobjectSeams.lineInit = lineInit;
    gobjectSeams.arcInit = arcInit;
    gobjectSeams.containerInit = containerInit;
    ASSERT_TRUE(font_testing::fontsPinned);
    layer = std::make_unique<gxtest::GxLayer>();
    TextWorld::SetUp();
    fntConnectStyles();
    fntInit();
    fntConnectMeasure();
    viewFactor(1);
    mem = std::make_unique<gxtest::MemDc>(64, 64);
    port = std::make_unique<gxtest::PortOn>(mem->dc, 72, GxRect{0, 0, 64, 64});
    ctmInit();
    ctmPush();
    static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ctmSet(kIdentity, 0);
    gdtInit();
    ASSERT_EQ(feExecute("/aGDTUpdateNameArray { } def"), 0);
  }
  void TearDown() override {
    for (GObj*& o : made) objDeRef(&o);
    gdtClose();
      txEditReset();
    ctmPop();
    ctmClose();
    port.reset();
    mem.reset();
    TextWorld::TearDown();
    fontSeamsReset();
    layer.reset();
  }
  GdtFrame* keep(GdtFrame* f) {
    if (f) {
      objRef(&f->g);
      made.push_back(&f->g);
    }
    return f;
  }
  // Runs the settings script then aGDTStand at (x, y, 0), height 2, colour 3.
  GdtFrame* stand(const std::string& settings, double x = 1, double y = 4) {
    const int32_t depth = feOperandStack->top;
    EXPECT_EQ(feExecute((settings + " " + num(x) + " " + num(y) + " 0 2 3 aGDTStand").c_str()), 0) << settings;
    GdtFrame* f = nullptr;
    if (feOperandStack->top > depth) {
      FeObj g;
      fePopOpStack(&g);
      void* rec = nullptr;
      if (feFobConvert(&g, "group", &rec) == 0 && rec)
        grpForEach(static_cast<Group*>(rec), [&](GObj* m) {
          f = keep(reinterpret_cast<GdtFrame*>(m));
          return 0;
        });
      feFree(&g);
    }
    return f;
  }
  static std::vector<std::string> rowStrings(const GdtFrame* f) {
    std::vector<std::string> out;
    for (int i = 0; i < f->rowCount; ++i) {
      std::string s = std::to_string(f->rows[i].kind) + ":";
      for (char c : gdtRowString(f->rows[i])) {
        const auto b = static_cast<uint8_t>(c);
        s += gdtIsSymbol(b) ? "<" + std::to_string(b) + ">" : std::string(1, c);
      }
      out.push_back(s);
    }
    return out;
  }
  static int lines(const GdtFrame* f) {
    int n = 0;
    grpForEach(f->members, [&](GObj* m) {
      n += objInClass(m, "line") > 0;
      return 0;
    });
    return n;
  }
  // The horizontal box lines: "y x0 x1".
  static std::vector<std::string> horizontals(const GdtFrame* f) {
    std::vector<std::string> out;
    grpForEach(f->members, [&](GObj* m) {
      if (objInClass(m, "line") <= 0) return 0;
      double a[3], b[3];
      objEvalPt(m, 0, a);
      objEvalPt(m, 1, b);
      // Box lines lie on the rows' grid, 2h apart from the top.
      const double k = (a[1] - f->origin[1] - 1.5 * f->height) / (2 * f->height);
      if (std::fabs(a[1] - b[1]) < 1e-12 && std::fabs(a[0] - b[0]) > 1e-12 && std::fabs(k - std::round(k)) < 1e-9)
        out.push_back(num(a[1]) + " " + num(a[0]) + " " + num(b[0]));
      return 0;
    });
    return out;
  }
  std::string settingsText() {
    const GdtSettings& s = gdtSettings();
    std::string out;
    for (int i = 0; i < kGdtSlots; ++i) out += std::string(s.texts[i] ? s.texts[i] : "-") + "|";
    for (uint8_t b : s.symbol) out += std::to_string(b) + " ";
    for (uint8_t b : s.diameter) out += std::to_string(b) + " ";
    for (uint8_t b : s.modifier) out += std::to_string(b) + " ";
    return out;
  }
  std::vector<GObj*> made;
  std::unique_ptr<gxtest::GxLayer> layer;
  std::unique_ptr<gxtest::MemDc> mem;
  std::unique_ptr<gxtest::PortOn> port;
};

// Every symbol at the cursor (1, 2, 0) with h = 2: the pieces as given in
// units of h, and the advance.
TEST_F(Gdt, EachSymbolCodeDrawsItsGlyphAtTheCursor) {
  struct Case {
    uint8_t code;
    double width;
    std::vector<std::string> pieces;  // in units of h from the cursor
  };
  // Pieces in units: "L a b c d", "C r a b", "A" (code 132's half circle), "T letter".
  const Case cases[] = {
      {128, 0, {"L 0 -0.5 0 1.5"}},
      {129, 0, {}},
      {130, 2, {"L 0 0.5 2 0.5"}},
      {131, 1.5, {"C 0.75 0.75 0.5"}},
      {132, 2, {"A"}},
      {133, 1.5, {"L 0 0 1.5 0", "L 0 0 1.5 0.9"}},
      {134, 1.5, {"L 0 -0.25 0.9 1.25", "L 0.6 -0.25 1.5 1.25"}},
      {135, 1.5, {"C 0.75 0.75 0.5", "C 0.5 0.75 0.5"}},
      {136, 1.5, {"L 0 -0.25 0.93 0.6833", "L 1.13 0.4833 0.7333 0.8833", "L 1.13 0.4833 1.5 1.25",
                  "L 0.7 0.8833 1.5 1.25"}},
      {137, 2.1, {"L 0 0 0.6 1", "L 0.6 1 2.1 1", "L 1.5 0 2.1 1", "L 0 0 1.5 0"}},
      {138, 2, {"L 0 -0.25 0.876 1.25", "L 1.184 -0.25 2.038 1.25", "C 0.5 1.025 0.5"}},
      {139, 2, {"A", "L 0 0 2 0"}},
      {140, 2, {"L 0 -0.25 2 -0.25", "L 1 -0.25 1 1.25"}},
      {141, 1.5, {"C 0.5 0.75 0.5", "L 0 0.5 1.5 0.5", "L 0.75 -0.25 0.75 1.25"}},
      {142, 2, {"L 0.25 0 1.75 0", "L 0 0.5 2 0.5", "L 0.25 1 1.75 1"}},
      {143, 2.6, {"L 0 -0.25 1.1 -0.25", "L 0 -0.25 0.933 0.683", "L 0.733 0.883 1.133 0.483",
                  "L 0.733 0.883 1.5 1.25", "L 1.133 0.483 1.5 1.25", "L 1.1 -0.25 2.033 0.683",
                  "L 1.833 0.883 2.233 0.483", "L 1.833 0.883 2.6 1.25", "L 2.233 0.483 2.6 1.25"}},
      {144, 1.5, {"C 0.75 0.75 0.5", "T M"}},
      {145, 1.5, {"C 0.75 0.75 0.5", "T L"}},
      {146, 1.5, {"C 0.75 0.75 0.5", "T S"}},
      {147, 1.5, {"C 0.75 0.75 0.5", "T P"}},
      {148, 1, {"C 0.5 0.5 0.5", "L 0 -0.25 1 1.25"}},
      {149, 0, {}},
      {160, 0, {}},
  };
  const double X = 1, Y = 2;
  auto x = [&](double u) { return num(X + u * kH); };
  auto y = [&](double u) { return num(Y + u * kH); };
  for (const Case& c : cases) {
    std::vector<std::string> want;
    for (const std::string& p : c.pieces) {
      std::istringstream in(p);
      std::string kind;
      in >> kind;
      if (kind == "L") {
        double a, b, cc, d;
        in >> a >> b >> cc >> d;
        want.push_back("L " + x(a) + " " + y(b) + " " + x(cc) + " " + y(d));
      } else if (kind == "C") {
        double r, a, b;
        in >> r >> a >> b;
        want.push_back("C " + x(a) + " " + y(b) + " " + num(r * kH));
      } else if (kind == "A") {
        want.push_back("A " + x(0) + " " + y(0) + " " + x(1) + " " + y(1) + " " + x(2) + " " + y(0));
      } else {
        std::string letter;
        in >> letter;
        want.push_back("T " + letter + " " + x(0.75) + " " + y(0.5) + " " + num(0.8 * kH) + " " +
                       std::to_string(kTxJustCentre | kTxJustMiddle));
      }
    }
    const double cursor[3] = {X, Y, 0};
    grpBegin();
    const double w = gdtGlyph(c.code, cursor, kH, true);
    Group* g = grpEnd();
    EXPECT_DOUBLE_EQ(w, c.width * kH) << int(c.code);
    EXPECT_EQ(gdtGlyphWidth(c.code, kH), w);
    EXPECT_EQ(describeAll(g), want) << int(c.code);
    grpForEach(g, [&](GObj* m) {
      if (!txOf(m)) EXPECT_EQ(m->style, 0) << int(c.code);
      return 0;
    });
    grpFree(g);
  }
}

// Frames built from settings: the kinds and cell strings of the rows, and
// the box lines.
TEST_F(Gdt, FramesBuildTheirRowsFromTheSettings) {
  struct Case {
    const char* name;
    const char* settings;
    std::vector<std::string> rows;
    int lines;
  };
  const Case cases[] = {
      {"slot 0 alone: a text line, no lines", "0 (NOTE) aGDTStr", {"1:NOTE"}, 0},
      {"one row, tolerance and two datums",
       "0 3 aSetGDT_S 1 (0.1) aGDTStr 2 (A) aGDTStr 3 (B) aGDTStr",
       {"0:<128><131><128>0.1<128>A<128>B<128>"},
       5 + 2},  // separators, top and bottom
      {"an empty middle datum leaves no compartment",
       "0 3 aSetGDT_S 1 (0.1) aGDTStr 2 (A) aGDTStr 4 (C) aGDTStr",
       {"0:<128><131><128>0.1<128>A<128>C<128>"},
       5 + 2},
      {"different symbols: two full rows",
       "0 3 aSetGDT_S 1 2 aSetGDT_S 1 (0.1) aGDTStr 5 (0.2) aGDTStr",
       {"0:<128><131><128>0.1<128>", "0:<128><130><128>0.2<128>"},
       // separators 3 + 3 with symbol lines (1 for 130); top, middle, bottom
       3 + 3 + 1 + 3},
      {"diameter and modifier on the tolerance",
       "0 14 aSetGDT_S 0 2 aSetGDT_D 0 0 2 aSetGDT_M 1 (0.05) aGDTStr 2 (A) aGDTStr 0 1 4 aSetGDT_M",
       {"0:<128><142><128><148>0.05<144><128>A<146><128>"},
       4 + 3 + 1 + 2},
      {"projected zone and datum identifier rows",
       "9 (12) aGDTStr 10 (A) aGDTStr",
       {"2:<128>12<147><128>", "3:<128>-A-<128>"},
       2 + 2 + 3},
      {"all five rows, never a sixth",
       "0 (T) aGDTStr 0 3 aSetGDT_S 1 2 aSetGDT_S 1 (1) aGDTStr 5 (2) aGDTStr 9 (3) aGDTStr 10 (D) aGDTStr",
       {"1:T", "0:<128><131><128>1<128>", "0:<128><130><128>2<128>", "2:<128>3<147><128>", "3:<128>-D-<128>"},
       3 + 3 + 1 + 3 + 2 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(feExecute("aGDTClear"), 0);
    GdtFrame* f = stand(c.settings);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rowStrings(f), c.rows);
    EXPECT_EQ(lines(f), c.lines);
    EXPECT_EQ(f->g.color, 3);
    grpForEach(f->members, [&](GObj* m) {
      EXPECT_EQ(m->color, 3);
      return 0;
    });
    EXPECT_EQ(settingsText(), "-|-|-|-|-|-|-|-|-|-|-|0 0 0 0 0 0 0 0 0 0 0 0 ") << "aGDTStand clears the settings";
  }
  EXPECT_EQ(stand(""), nullptr) << "nothing to show";
}

// Rows start 2h apart below O = (x, y - 1.5h); the top-left corner is (x, y).
TEST_F(Gdt, RowsStepDownFromTheCornerAndBoxesCloseEachRow) {
  GdtFrame* f = stand("0 3 aSetGDT_S 1 2 aSetGDT_S 1 (1) aGDTStr 5 (22) aGDTStr", 1, 4);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pts(f->origin, 3), "1 1 0");
  EXPECT_EQ(pts(f->rows[1].start, 3), "1 -3 0");
  const GdtRow& r0 = f->rows[0];
  const GdtRow& r1 = f->rows[1];
  ASSERT_GT(r1.cursor[0], r0.cursor[0]) << "the second row's text is longer";
  const double q = 0.25 * kH;
  EXPECT_EQ(horizontals(f), (std::vector<std::string>{
                                 num(4) + " 1 " + num(r0.cursor[0] - q),  // top
                                 num(0) + " 1 " + num(r1.cursor[0] - q),  // divider, the longer row's extent
                                 num(-4) + " 1 " + num(r1.cursor[0] - q),  // bottom
                             }));
}

// Equal symbols: one compartment across both rows, the divider right of it.
TEST_F(Gdt, EqualSymbolsMakeOneCompositeCompartment) {
  GdtFrame* f = stand("0 3 aSetGDT_S 1 3 aSetGDT_S 1 (0.5) aGDTStr 5 (0.25) aGDTStr", 1, 4);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rowStrings(f), (std::vector<std::string>{"0:<128><131><128>0.5<128>", "0:<128><131><128>0.25<128>"}));
  const double xc = 1 + 0.25 * kH + 1.5 * kH + 0.25 * kH;
  EXPECT_DOUBLE_EQ(f->rows[1].cells[1].width, 0) << "no glyph in the second row";
  // One circle only, centred between the rows: y = 1 - h + 0.5h.
  int circles = 0;
  grpForEach(f->members, [&](GObj* m) {
    const std::string d = describe(m);
    if (d[0] == 'C') {
      ++circles;
      EXPECT_EQ(d, "C " + num(1 + 0.5 + 0.75 * kH) + " " + num(1 - kH + 0.5 * kH) + " " + num(0.75 * kH));
    }
    return 0;
  });
  EXPECT_EQ(circles, 1);
  const std::vector<std::string> h = horizontals(f);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[1].substr(0, h[1].find(' ', 2)), num(0) + " " + num(xc)) << "the divider starts right of the symbol";
}

// gdtParse gives back what built the frame.
TEST_F(Gdt, SettingsReadBackFromAFrame) {
  struct Case {
    const char* name;
    const char* settings;
  };
  const Case cases[] = {
      {"diameter and M", "0 6 aSetGDT_S 0 2 aSetGDT_D 0 0 2 aSetGDT_M 1 (0.05) aGDTStr"},
      {"datums with modifiers", "0 13 aSetGDT_S 1 (0.1) aGDTStr 2 (A) aGDTStr 0 1 3 aSetGDT_M 3 (B) aGDTStr"},
      {"composite", "0 4 aSetGDT_S 1 4 aSetGDT_S 1 (1) aGDTStr 5 (2) aGDTStr 6 (X) aGDTStr"},
      {"text, zone and datum", "0 (Note) aGDTStr 9 (12.5) aGDTStr 10 (A) aGDTStr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(feExecute("aGDTClear"), 0);
    ASSERT_EQ(feExecute(c.settings), 0);
    const std::string before = settingsText();
    GdtFrame* f = stand("");
    ASSERT_NE(f, nullptr);
    GdtSettings back{};
    gdtParse(f, back);
    std::swap(back, gdtSettings());
    EXPECT_EQ(settingsText(), before);
    std::swap(back, gdtSettings());
    gdtSettingsClear(back);
  }
  // The built-ins read the same.
  ASSERT_EQ(feExecute("aGDTClear 0 6 aSetGDT_S 0 2 aSetGDT_D 0 0 2 aSetGDT_M"), 0);
  ASSERT_EQ(feExecute("0 aGetGDT_S 0 aGetGDT_D 0 0 aGetGDT_M 1 aGetGDT_S 1 aGetGDT_D 0 1 aGetGDT_M"), 0);
  std::vector<std::string> got;
  for (int i = 0; i < 6; ++i) {
    FeObj v;
    fePopOpStack(&v);
    if (feIs(&v, FeType::Int)) got.insert(got.begin(), std::to_string(v.i));
    else {
      const char* t = nullptr;
      int32_t n = 0;
      feValString(&v, &t, &n);
      got.insert(got.begin(), "'" + std::string(t, static_cast<size_t>(n)) + "'");
    }
    feFree(&v);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"6", "2", "'M'", "1", "1", "''"}));
}

// Cells from a document are checked before each read.
TEST_F(Gdt, ParsingShortOrLongRowsStaysInsideTheSettings) {
  GdtFrame* f = nullptr;
  gdtNew(&f);
  keep(f);
  f->height = 1;
  std::string many = "\x80\x83\x80";
  for (int i = 0; i < 8; ++i) many += std::string("d") + char('0' + i) + "\x80";
  std::vector<GdtStoredRow> rows = {{0, std::string("\x80\x83", 2)}, {0, many}, {2, "\x80"}, {3, std::string("\x80x\x80")}};
  gdtLayoutRows(f, rows);
  ASSERT_EQ(f->rowCount, 4);
  GdtSettings s{};
  gdtParse(f, s);
  EXPECT_EQ(s.symbol[0], 0x83);
  EXPECT_STREQ(s.texts[5], "d0");
  EXPECT_STREQ(s.texts[8], "d3") << "k stops at 4";
  EXPECT_EQ(s.texts[9], nullptr) << "the zone row has no second cell";
  EXPECT_STREQ(s.texts[10], "x") << "a one-character datum cell is kept whole";
  gdtSettingsClear(s);
  // A row of three cells gives its symbol only.
  GdtFrame* g = nullptr;
  gdtNew(&g);
  keep(g);
  g->height = 1;
  gdtLayoutRows(g, {{0, std::string("\x80\x85\x80")}});
  gdtParse(g, s);
  EXPECT_EQ(s.symbol[0], 0x85);
  for (char* t : s.texts) EXPECT_EQ(t, nullptr);
  gdtSettingsClear(s);
}

// Rows 0-1, cells 0-3 and slots 0-10; anything else is a range error and
// leaves the settings as they were (scripts, through "!", see no error).
TEST_F(Gdt, SettingsBuiltInsCheckTheirRange) {
  ASSERT_EQ(feExecute("0 3 aSetGDT_S 1 (x) aGDTStr"), 0);
  const std::string before = settingsText();
  FeTextOut out{};
  int32_t n = 0;
  const FeText y{"y", 1};
  struct Case {
    const char* name;
    int rc;
  };
  const Case cases[] = {
      {"aSetGDT_S row 2", aSetGDT_S(2, 3)},          {"aSetGDT_S row -1", aSetGDT_S(-1, 3)},
      {"aSetGDT_D row 2", aSetGDT_D(2, 2)},          {"aSetGDT_M cell 4", aSetGDT_M(0, 4, 2)},
      {"aSetGDT_M row 2", aSetGDT_M(2, 0, 2)},       {"aSetGDT_M cell -1", aSetGDT_M(0, -1, 2)},
      {"aGDTStr slot 11", aGDTStr(11, y)},           {"aGDTStr slot -1", aGDTStr(-1, y)},
      {"aGetGDTStr slot 11", aGetGDTStr(11, &out)},  {"aGetGDTStr slot -1", aGetGDTStr(-1, &out)},
      {"aGetGDT_S row 2", aGetGDT_S(2, &n)},         {"aGetGDT_D row -1", aGetGDT_D(-1, &n)},
      {"aGetGDT_M cell 4", aGetGDT_M(0, 4, &out)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rc, FE_RANGECHECK) << c.name;
  EXPECT_EQ(out.text, nullptr);
  EXPECT_EQ(settingsText(), before);
  for (const char* call : {"2 3 aSetGDT_S", "11 (y) aGDTStr", "0 4 2 aSetGDT_M"}) {
    EXPECT_EQ(feExecute(call), 0) << call;
    EXPECT_EQ(settingsText(), before) << call;
  }
  // n = 0 stores code 128; 1 clears; aSetGDT_type changes nothing.
  ASSERT_EQ(feExecute("1 0 aSetGDT_S 7 aSetGDT_type"), 0);
  EXPECT_EQ(gdtSettings().symbol[1], 128);
  ASSERT_EQ(feExecute("1 1 aSetGDT_S 0 5 aSetGDT_D 0 0 9 aSetGDT_M"), 0);
  EXPECT_EQ(gdtSettings().symbol[1], 0);
  EXPECT_EQ(settingsText(), before);
  // A long text keeps its first 79 bytes.
  std::string text(300, 'a');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(feExecute(("4 (" + text + ") aGDTStr 4 aGetGDTStr").c_str()), 0);
  FeObj v;
  fePopOpStack(&v);
  const char* t = nullptr;
  n = 0;
  feValString(&v, &t, &n);
  EXPECT_EQ(std::string(t, static_cast<size_t>(n)), text.substr(0, 79));
  feFree(&v);
  ASSERT_EQ(feExecute("4 () aGDTStr"), 0);
  EXPECT_EQ(gdtSettings().texts[4], nullptr);
}

// The edited frame is consumed only by aGDTStand; a height change of
// another frame builds from its own settings.
TEST_F(Gdt, OnlyTheNextStandConsumesAnEdit) {
  newDoc();
  GdtFrame* f1 = stand("0 3 aSetGDT_S 1 (one) aGDTStr", 1, 4);
  GdtFrame* f2 = stand("0 2 aSetGDT_S 1 (two) aGDTStr", 20, 4);
  ASSERT_TRUE(f1 && f2);
  ASSERT_EQ(objStore(&f1->g), 0);
  ASSERT_EQ(objStore(&f2->g), 0);
  const std::vector<std::string> f1Rows = rowStrings(f1);
  const std::vector<std::string> f1Members = describeAll(f1->members);
  feFobPush(grpObj(&f1->g));
  ASSERT_EQ(feExecute("aGDTEdit"), 0);
  std::vector<double> out;
  for (int i = 0; i < 4; ++i) {
    FeObj v;
    fePopOpStack(&v);
    out.insert(out.begin(), feIs(&v, FeType::Int) ? v.i : v.r);
  }
  EXPECT_EQ(out, (std::vector<double>{1, 4, 2, 1}));
  EXPECT_EQ(gdtSettings().editedFrame, &f1->g);
  const std::string edited = settingsText();
  EXPECT_EQ(edited, "-|one|-|-|-|-|-|-|-|-|-|131 0 0 0 0 0 0 0 0 0 0 0 ");
  FeObj key, value;
  feMakeNameX(&key, "height");
  feMakeReal(&value, 4);
  EXPECT_EQ(objAttrPut(&f2->g, &key, &value), 0);
  EXPECT_EQ(gdtSettings().editedFrame, &f1->g);
  EXPECT_EQ(settingsText(), edited);
  EXPECT_TRUE(f1->g.flags & kGobjInSieve) << "F1 stays stored";
  EXPECT_EQ(rowStrings(f1), f1Rows);
  EXPECT_EQ(describeAll(f1->members), f1Members);
  EXPECT_FALSE(f2->g.flags & kGobjInSieve) << "F2 was replaced";
  // aGDTParse answers the kind and the corner with its z.
  feFobPush(grpObj(&f1->g));
  ASSERT_EQ(feExecute("aGDTParse"), 0);
  out.clear();
  for (int i = 0; i < 4; ++i) {
    FeObj v;
    fePopOpStack(&v);
    out.insert(out.begin(), feIs(&v, FeType::Int) ? v.i : v.r);
  }
  EXPECT_EQ(out, (std::vector<double>{1, 1, 4, 0}));
  EXPECT_EQ(gdtSettings().editedFrame, &f1->g);
  // The next stand replaces F1 at its corner and height.
  GdtFrame* f3 = stand("", 50, 50);
  ASSERT_NE(f3, nullptr);
  EXPECT_FALSE(f1->g.flags & kGobjInSieve);
  EXPECT_EQ(gdtSettings().editedFrame, nullptr);
  EXPECT_EQ(rowStrings(f3), f1Rows);
  EXPECT_EQ(describeAll(f3->members), f1Members);
}

FeObj nameOf(const char* key) {
  FeObj k;
  feMakeNameX(&k, key);
  return k;
}
int putReal(GdtFrame* f, const char* key, double x) {
  FeObj k = nameOf(key), v;
  feMakeReal(&v, x);
  return objAttrPut(&f->g, &k, &v);
}

// "linefontno" and "linewidth" change nothing; "origin.y" moves the row-0
// start 1.5h below the value, once.
TEST_F(Gdt, AttributesMoveTheFrameAndIgnoreLineSettings) {
  GdtFrame* f = stand("0 3 aSetGDT_S 1 (0.1) aGDTStr 2 (A) aGDTStr", 1, 4);
  ASSERT_NE(f, nullptr);
  const std::vector<std::string> before = describeAll(f->members);
  for (const char* key : {"linefontno", "linewidth"}) {
    FeObj k = nameOf(key), v;
    feMakeInt(&v, 7);
    EXPECT_EQ(objAttrPut(&f->g, &k, &v), 0) << key;
    EXPECT_EQ(describeAll(f->members), before) << key;
    EXPECT_EQ(f->g.style, 0) << key;
  }
  EXPECT_EQ(putReal(f, "origin.y", 10), 0);
  EXPECT_EQ(pts(f->rows[0].start, 3), "1 7 0");
  const std::vector<std::string> moved = describeAll(f->members);
  EXPECT_EQ(putReal(f, "origin.y", 10), 0);
  EXPECT_EQ(describeAll(f->members), moved);
  EXPECT_EQ(putReal(f, "origin.x", -2), 0);
  EXPECT_EQ(putReal(f, "origin.z", 3), 0);
  EXPECT_EQ(pts(f->rows[0].start, 3), "-2 7 3");
  EXPECT_EQ(pts(f->localXform, 16), "1 0 0 -3 0 1 0 6 0 0 1 3 0 0 0 1");
  FeObj k = nameOf("height"), v;
  feMakeNull(&v);
  ASSERT_EQ(objAttrGet(&f->g, &k, &v), 0);
  EXPECT_EQ(v.r, 2);
}

// A new height: a new frame with L = identity, the same settings, colour,
// corner and plane.
TEST_F(Gdt, HeightRebuildsANewFrameAtTheSameCorner) {
  newDoc();
  GdtFrame* f = stand("0 3 aSetGDT_S 0 2 aSetGDT_D 1 (0.1) aGDTStr 2 (A) aGDTStr", 1, 4);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(objStore(&f->g), 0);
  ASSERT_EQ(putReal(f, "origin.x", 5), 0);
  f->placement[3] = 100;  // a plane elsewhere
  GdtSettings own{};
  gdtParse(f, own);
  GdtFrame* g = keep(gdtRebuild(f, 3));
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g, f);
  EXPECT_EQ(g->height, 3);
  EXPECT_EQ(g->g.color, 3);
  EXPECT_EQ(pts(g->localXform, 16), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
  EXPECT_EQ(g->placement[3], 100);
  EXPECT_EQ(num(g->rows[0].start[0]), "5");
  EXPECT_EQ(num(g->rows[0].start[1] + 1.5 * 3), "4");
  EXPECT_TRUE(g->g.flags & kGobjInSieve);
  EXPECT_TRUE(g->g.flags & kGobjSelected);
  GdtSettings back{};
  gdtParse(g, back);
  for (int i = 0; i < kGdtSlots; ++i) EXPECT_STREQ(back.texts[i], own.texts[i]) << i;
  EXPECT_EQ(back.diameter[0], kGdtDiameter);
  EXPECT_EQ(back.symbol[0], own.symbol[0]);
  gdtSettingsClear(own);
  gdtSettingsClear(back);
}

// Message 346: the height at the view's scale, then the corner C = L O with
// the row-0 start's 1.5h put back, editable unless the frame is locked.
TEST_F(Gdt, InfoGivesTheHeightAtTheViewScaleAndTheMovedCorner) {
  static std::vector<std::string> fields;
  const ObjSeams objWas = objSeams;
  const auto scaleWas = viewSeams.viewScale;
  objSeams.infoAddLength = [](const char* n, double v, int32_t edit) {
    fields.push_back(std::string(n) + "=" + num(v) + (edit ? "" : " locked"));
  };
  objSeams.infoAddTextSize = objSeams.infoAddLength;
  viewSeams.viewScale = [](int32_t) { return 2.5; };
  GdtFrame* f = stand("0 3 aSetGDT_S 1 (0.1) aGDTStr");
  ASSERT_NE(f, nullptr);
  auto info = [&] {
    fields.clear();
    EXPECT_EQ(objSend(&f->g, objmInfo), 0);
    std::string out;
    for (const std::string& field : fields)
      if (field.rfind("height", 0) == 0 || field.rfind("origin.", 0) == 0) out += field + "; ";
    return out;
  };
  EXPECT_EQ(info(), "height=5; origin.x=1; origin.y=4; origin.z=0; ");
  // A quarter turn about z and a shift: the corner follows, the height stays.
  const double m[16] = {0, -1, 0, 3, 1, 0, 0, 1, 0, 0, 1, 0.5, 0, 0, 0, 1};
  GObj* same = &f->g;
  ASSERT_EQ(objXform(&f->g, m, &same, 0), 0);
  EXPECT_EQ(info(), "height=5; origin.x=2; origin.y=5; origin.z=0.5; ");
  f->g.flags |= kGobjLocked;
  EXPECT_EQ(info(), "height=5 locked; origin.x=2 locked; origin.y=5 locked; origin.z=0.5 locked; ");
  f->g.flags &= static_cast<uint16_t>(~kGobjLocked);
  // A height put at the view's scale builds the new frame at the height
  // that shows as the value put.
  ASSERT_EQ(putReal(f, "height", 7.5), 0);
  GdtFrame* g = nullptr;
  sieveEnum(
      sieveCurrent(),
      [](GObj* o, void* data) {
        if (gdtIsFrame(o)) *static_cast<GdtFrame**>(data) = reinterpret_cast<GdtFrame*>(o);
        return 0;
      },
      &g, -1, nullptr, 0, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g, f);
  EXPECT_EQ(g->height, 3);
  f = g;
  EXPECT_EQ(info(), "height=7.5; origin.x=2; origin.y=5; origin.z=0.5; ");
  objSeams = objWas;
  viewSeams.viewScale = scaleWas;
}

class GdtFiles : public Gdt {
 protected:
  std::string file(const char* name) { return path(name); }
  int32_t write(const std::string& p, GObj* o, int32_t version = 6) { return record_io::writeOne(p, o, version); }
  int32_t read(const std::string& p, GdtFrame** out) {
    void* obj = nullptr;
    const int32_t rc = record_io::readOne(p, &obj);
    *out = obj ? keep(static_cast<GdtFrame*>(obj)) : nullptr;
    return rc;
  }
  static std::vector<uint8_t> bytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void put(const std::string& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  GdtFrame* fiveRows() {
    return stand("0 (T) aGDTStr 0 3 aSetGDT_S 1 2 aSetGDT_S 1 (1) aGDTStr 5 (2) aGDTStr 9 (3) aGDTStr 10 (D) aGDTStr");
  }
};

// Members within 1e-12 of each other, in order.
void expectSameMembers(const GdtFrame* a, const GdtFrame* b) {
  std::vector<GObj*> ma, mb;
  grpForEach(a->members, [&](GObj* m) { return ma.push_back(m), 0; });
  grpForEach(b->members, [&](GObj* m) { return mb.push_back(m), 0; });
  ASSERT_EQ(ma.size(), mb.size());
  for (size_t i = 0; i < ma.size(); ++i) {
    EXPECT_EQ(ma[i]->head.cls, mb[i]->head.cls) << i;
    for (double t : {0.0, 0.3, 1.0}) {
      if (txOf(ma[i])) break;
      double p[3], q[3];
      objEvalPt(ma[i], t, p);
      objEvalPt(mb[i], t, q);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-12) << i << " t " << t;
    }
    if (TextObj* ta = txOf(ma[i])) {
      TextObj* tb = txOf(mb[i]);
      ASSERT_NE(tb, nullptr);
      for (int k = 0; k < 16; ++k) EXPECT_NEAR(ta->matrix[k], tb->matrix[k], 1e-12) << i << " " << k << " " << pts(ta->matrix, 16) << " / " << pts(tb->matrix, 16);
    }
  }
}

// A transformed frame saved and read again: its rows rebuilt from the cell
// strings and moved by L, P kept.
TEST_F(GdtFiles, ATransformedFrameReadsBackTheSameMembers) {
  GdtFrame* f = fiveRows();
  ASSERT_NE(f, nullptr);
  f->placement[3] = 7;
  f->placement[7] = -2;
  // A turn by a quarter about z and a shift, in world coordinates.
  const double m[16] = {0, -1, 0, 3, 1, 0, 0, 1, 0, 0, 1, 0.5, 0, 0, 0, 1};
  GObj* same = &f->g;
  ASSERT_EQ(objXform(&f->g, m, &same, 0), 0);
  EXPECT_EQ(same, &f->g);
  const std::string p = file("frame.kx");
  ASSERT_EQ(write(p, &f->g), 0);
  GdtFrame* g = nullptr;
  ASSERT_EQ(read(p, &g), 0) << logged;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(rowStrings(g), rowStrings(f));
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(g->placement[k], f->placement[k], 1e-15);
    EXPECT_NEAR(g->localXform[k], f->localXform[k], 1e-15);
  }
  expectSameMembers(f, g);
  double a[6], b[6];
  objEnvelope(&f->g, a);
  objEnvelope(&g->g, b);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(a[k], b[k], 1e-9);
  // A copy holds the same.
  GObj* c = nullptr;
  ASSERT_EQ(objCopy(&f->g, &c), 0);
  GdtFrame* copied = keep(reinterpret_cast<GdtFrame*>(c));
  EXPECT_EQ(rowStrings(copied), rowStrings(f));
  expectSameMembers(f, copied);
  EXPECT_NE(copied->members, f->members);
}

// Below format 3 the class version is 1: P and L read as identity.
TEST_F(GdtFiles, AnOldRecordReadsIdentityMatrices) {
  GdtFrame* f = stand("0 3 aSetGDT_S 1 (0.1) aGDTStr");
  ASSERT_NE(f, nullptr);
  f->placement[3] = 7;
  ASSERT_EQ(putReal(f, "origin.x", 4), 0);
  const std::string p = file("old.kx");
  ASSERT_EQ(write(p, &f->g, 2), 0);
  GdtFrame* g = nullptr;
  ASSERT_EQ(read(p, &g), 0) << logged;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(pts(g->placement, 16), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
  EXPECT_EQ(pts(g->localXform, 16), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
  EXPECT_EQ(rowStrings(g), rowStrings(f));
}

// Records outside the frame's limits fail with -4139 and leave nothing
// behind.
TEST_F(GdtFiles, CorruptRecordsFailAsBadData) {
  GdtFrame* f = fiveRows();
  ASSERT_NE(f, nullptr);
  const std::string p = file("good.kx");
  ASSERT_EQ(write(p, &f->g), 0);
  const std::vector<uint8_t> good = bytes(p);
  // The byte holding the row count: where a frame of four rows first differs.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  // Counts outside 0-5: the writer writes the count and the rows it has.
  for (int32_t count : {6, -1}) {
    f->rowCount = count;
    ASSERT_EQ(write(p, &f->g), 0);
    f->rowCount = 5;
    cases.push_back({count == 6 ? "six rows" : "row count -1", bytes(p)});
  }
  cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.end() - 12)});
  // A kind of 4 and a row of 513 bytes, written from frames holding them.
  f->rows[4].kind = 4;
  ASSERT_EQ(write(p, &f->g), 0);
  f->rows[4].kind = kGdtRowDatum;
  cases.push_back({"row kind 4", bytes(p)});
  GdtCell& cell = f->rows[0].cells[0];
  char* was = cell.text;
  const int32_t wasLength = cell.length;
  std::string big(513, 'x');
  cell.text = big.data();
  cell.length = 513;
  ASSERT_EQ(write(p, &f->g), 0);
  cell.text = was;
  cell.length = wasLength;
  cases.push_back({"513 bytes", bytes(p)});
  for (const Case& c : cases) {
    put(p, c.file);
    GdtFrame* g = nullptr;
    EXPECT_EQ(read(p, &g), errBadData) << c.name;
  }
}

// The documents gdt_files.py writes from the file layout (the fuzz target's
// seeds): the sound one reads both frames, rows rebuilt and moved by L; the
// one with a row of kind 4 fails as bad data.
TEST_F(GdtFiles, FramesReadWithTheirDocument) {
  const std::string folder = std::filesystem::path(path("x")).parent_path().string();
  KX_ASSERT_CHECKER(checker::python({checker::script("dimension/gdt_files.py"), folder}));
  Doc* before = vwGetCurDoc();
  for (const char* name : {"gdt.kx6", "gdt-bad.kx6"}) {
    SCOPED_TRACE(name);
    const bool sound = std::strcmp(name, "gdt.kx6") == 0;
    Doc* d = vwDocNew();
    vwDocLink(d);
    vwSetCurDoc(d);
    const std::string file = path(name);
    const int32_t rc = vwReadDoc(d, file.c_str(), static_cast<int32_t>(file.size()), 0);
    if (!sound) {
      EXPECT_EQ(rc, errBadData) << logged;
    } else {
      ASSERT_EQ(rc, 0) << logged;
      ASSERT_NE(d->models, nullptr);
      std::vector<GdtFrame*> found;
      sieveEnum(
          d->models->sieve,
          [](GObj* o, void* data) {
            if (gdtIsFrame(o)) static_cast<std::vector<GdtFrame*>*>(data)->push_back(reinterpret_cast<GdtFrame*>(o));
            return 0;
          },
          &found, -1, nullptr, 0, 0);
      ASSERT_EQ(found.size(), 2u);
      if (found[0]->rowCount != 1) std::swap(found[0], found[1]);
      EXPECT_EQ(rowStrings(found[0]), (std::vector<std::string>{"0:<128><142><128><148>0.05<144><128>A<146><128>"}));
      EXPECT_EQ(lines(found[0]), 4 + 3 + 1 + 2);
      EXPECT_EQ(found[0]->height, 0.25);
      EXPECT_EQ(pts(found[0]->localXform, 16), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
      const GdtFrame* f = found[1];
      EXPECT_EQ(rowStrings(f), (std::vector<std::string>{"1:T", "0:<128><131><128>1<128>", "0:<128><130><128>2<128>",
                                                          "2:<128>3<147><128>", "3:<128>-D-<128>"}));
      EXPECT_EQ(lines(f), 3 + 3 + 1 + 3 + 2 + 4);
      EXPECT_EQ(pts(f->placement, 16), "1 0 0 7 0 1 0 -2 0 0 1 0 0 0 0 1");
      EXPECT_EQ(pts(f->localXform, 16), "0 -1 0 3 1 0 0 1 0 0 1 0.5 0 0 0 1");
      // L turned the rows: the first row's left edge is the corner turned
      // about z and shifted.
      EXPECT_NEAR(f->rows[0].start[0], 3 - 1, 1e-12);
      EXPECT_NEAR(f->rows[0].start[1], 1 + 2, 1e-12);
      EXPECT_NEAR(f->rows[0].start[2], 0.5, 1e-12);
    }
    vwDocRemove(d);
  }
  vwSetCurDoc(before);
}

// Every symbol in a frame of its own, the modifiers, the diameter sign, the
// projected zone and a composite frame, drawn headless through message 302:
// the reviewed picture.
TEST_F(Gdt, TheFramesOfEverySymbolAreTheReviewedPicture) {
  constexpr int kW = 760, kH = 380;
  constexpr double kScale = 10;  // pixels per unit
  port.reset();
  mem = std::make_unique<gxtest::MemDc>(kW, kH);
  port = std::make_unique<gxtest::PortOn>(mem->dc, 72, GxRect{0, 0, kW, kH});
  const double out[16] = {kScale, 0, 0, 10, 0, -kScale, 0, 10, 0, 0, 1, 0, 0, 0, 0, 1};
  ctmSet(out, 0);
  GxRect all{0, 0, kW, kH};
  gxFillRect(&all, 0);
  std::vector<std::string> frames;
  for (int n = 2; n <= 15; ++n) frames.push_back("0 " + std::to_string(n) + " aSetGDT_S 1 (0.1) aGDTStr 2 (A) aGDTStr");
  frames.push_back("0 13 aSetGDT_S 0 2 aSetGDT_D 0 0 2 aSetGDT_M 1 (0.2) aGDTStr 2 (A) aGDTStr 0 1 3 aSetGDT_M "
                   "3 (B) aGDTStr 0 2 4 aSetGDT_M");
  frames.push_back("0 (FRAME) aGDTStr 0 11 aSetGDT_S 0 2 aSetGDT_D 1 (0.5) aGDTStr 2 (A) aGDTStr 9 (12) aGDTStr "
                   "10 (C) aGDTStr");
  frames.push_back("0 6 aSetGDT_S 1 6 aSetGDT_S 1 (0.3) aGDTStr 2 (A) aGDTStr 5 (0.1) aGDTStr");
  for (size_t i = 0; i < frames.size(); ++i) {
    static constexpr double kColumn3[3] = {0, -16, -6};
    const double x = i < 14 ? static_cast<double>(i % 2) * 22 : 44;
    const double y = i < 14 ? -static_cast<double>(i / 2) * 5 : kColumn3[i - 14];
    GdtFrame* f = stand(frames[i], x, y);
    ASSERT_NE(f, nullptr) << frames[i];
    objSend(&f->g, objmDraw);
  }
  const std::string dir = kxPath(KX_TEST_BIN_DIR, "/golden-out");
  std::filesystem::create_directories(dir);
  EXPECT_EQ(platform::goldenCompare(mem->surf(), kxPath(KX_SOURCE_DIR, "/tests/golden/gdt_frames.png"),
                                    dir + "/gdt_frames.actual.png", dir + "/gdt_frames.diff.png", golden_update::on()),
            "");
}

// A frame built in the Front plane (local y along world z): its envelope is
// its members' box placed by P, and a fence around where it shows selects it.
TEST_F(Gdt, AFrameInTheFrontPlaneIsBoxedAndFencedWhereItShows) {
  GdtFrame* f = stand("0 3 aSetGDT_S 1 (0.1) aGDTStr 2 (A) aGDTStr", 1, 4);
  ASSERT_NE(f, nullptr);
  const double front[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  std::copy_n(front, 16, f->placement);
  double local[6], box[6];
  ASSERT_TRUE(gdtLocalBox(f, local));
  ASSERT_EQ(objEnvelope(&f->g, box), 0);
  const double placed[6] = {local[0], -local[5], local[1], local[3], -local[2], local[4]};
  EXPECT_EQ(pts(box, 6), pts(placed, 6));
  // A front view: world x to the right, world z up, 10 pixels a unit.
  const double view[16] = {10, 0, 0, 100, 0, 0, -10, 100, 0, 1, 0, 0, 0, 0, 0, 1};
  ctmSet(view, 0);
  auto px = [](double v, double k) { return static_cast<int32_t>(std::lround(100 + k * v)); };
  const RECT around{px(local[0], 10) - 2, px(local[4], -10) - 2, px(local[3], 10) + 2, px(local[1], -10) + 2};
  EXPECT_EQ(objBoxTest(&f->g, &around), 1);
  RECT cut = around;
  cut.right -= 8;
  EXPECT_EQ(objBoxTest(&f->g, &cut), 0);
}

// gdtInit's classes: "supGDT" under "contain", "gdt" under it.
TEST_F(Gdt, RegistersTheClassesUnderContain) {
  ASSERT_NE(gdtClass(), 0);
  EXPECT_EQ(objClassParent(gdtClass()), supGdtClass());
  EXPECT_EQ(objClassParent(supGdtClass()), containClass());
  GdtFrame* f = stand("0 (x) aGDTStr");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(objSend(&f->g, objmViewBound), 1);
  Group* out = reinterpret_cast<Group*>(1);
  EXPECT_EQ(objSend(&f->g, objmFlatten, reinterpret_cast<intptr_t>(&out)), -1);
  EXPECT_EQ(out, nullptr);
  int n = 0;
  EXPECT_EQ(objEnumMembers(&f->g, [](void*, void* d) { return ++*static_cast<int*>(d), 2; }, &n, 0), 2);
  EXPECT_EQ(n, 1);
  for (const char* name : {"aGDTLabel", "aGDTTrack", "aGDTTest", "aGDTDrag"}) {
    FeObj v;
    EXPECT_EQ(feExecute((std::string("/") + name + " load type").c_str()), 0) << name;
    fePopOpStack(&v);
    feFree(&v);
  }
}

}  // namespace
