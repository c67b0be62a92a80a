// A sheet window on a real X server with lines, arcs (one with arrowheads),
// ellipses, a spline, a fill, texts and a GD&T label across its draft
// view, and the window's plot area exported as one page at the window's
// zoom (a point a pixel), rendered by pdftoppm at 72 dots an inch without
// smoothing: each pixel of the drawing's red in the window has one within a
// pixel on the page, and the other way round;
// the texts' and the label's ink has the same box. The page is also a
// reviewed picture.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <cstdio>
#include <string>
#include <vector>

#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/ellipse.h"
#include "classes/fill.h"
#include "classes/line.h"
#include "dimension/gdt.h"
#include "dimension/label.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/pen.h"
#include "exchange/pdfexport.h"
#include "exchange/pdfobj.h"
#include "exchange/pdfwrite.h"
#include "model/ctab.h"
#include "text/pdfwidth.h"
#include "view/vwpage.h"
#include "view/vwsheet.h"
#include "freeform/mycurve.h"
#include "freeform/splclass.h"
#include "freeform/spline.h"
#include "model/group.h"
#include "model/style.h"
#include "tests/text/box_scene.h"
#include "tests/text/font_testing.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/txedit.h"
#include "text/txobj.h"
#include "model/vertex.h"
#include "platform/src/png.h"
#include "tests/classes/sheet_scene.h"
#include "tests/golden_update.h"
#include "tests/pdf_check.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kCyan = 0x00FFFF;
constexpr int kLabelColour = 4;  // cyan

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const {
    return px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// pdftoppm's PPM as 0xRRGGBB pixels; empty when unreadable.
Picture readPpm(const std::string& path) {
  Picture p;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return p;
  int max = 0;
  if (std::fscanf(f, "P6 %d %d %d", &p.width, &p.height, &max) == 3 && std::fgetc(f) != EOF && max == 255) {
    std::vector<uint8_t> rgb(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3);
    if (std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size())
      for (size_t i = 0; i < rgb.size(); i += 3)
        p.px.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  }
  std::fclose(f);
  if (p.px.empty()) p.width = p.height = 0;
  return p;
}

// The pixels of the colour in a that have none in b within a pixel, as
// "x,y" (the first few), and how many a has.
std::string unmatched(const Picture& a, const Picture& b, uint32_t colour, int* count) {
  std::string out;
  int missing = 0;
  *count = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (a.at(x, y) != colour) continue;
      ++*count;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int xx = x + dx, yy = y + dy;
          near = xx >= 0 && yy >= 0 && xx < b.width && yy < b.height && b.at(xx, yy) == colour;
        }
      if (!near && ++missing <= 5) out += " " + std::to_string(x) + "," + std::to_string(y);
    }
  return missing ? std::to_string(missing) + " pixels, as" + out : "";
}

// The box of the colour's pixels: left, top, right, bottom (inclusive);
// all -1 without any.
std::vector<int> inkBox(const Picture& p, uint32_t colour) {
  std::vector<int> box = {-1, -1, -1, -1};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (p.at(x, y) != colour) continue;
      if (box[0] < 0) box = {x, y, x, y};
      box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
    }
  return box;
}

class PdfExportXvfb : public sheet_scene::SheetScene {
 protected:
  void SetUp() override {
    if (!pdf_check::haveTools()) KX_TOOL_MISSING("pdfinfo, qpdf and pdftoppm (poppler-utils, qpdf)");
    ASSERT_TRUE(font_testing::fontsPinned);
    gobjectSeams.textInit = txClassInit;
    openSheet();
    if (HasFatalFailure()) return;
    styleClassInit();
    fntConnectStyles();
    fntInit();
    fntConnectMeasure();
    ASSERT_EQ(feExecute("/aTextUpdateNameArray { } def"), 0);
    // The standard colours for the export's lookups, as a document has them.
    colours = ctabNew();
    ctabSetCur(colours);
    // The whole plot area in the window, a margin round it.
    const int32_t target[4] = {sheet->screenBox[0] + 20, sheet->screenBox[1] + 20, sheet->screenBox[2] - 20,
                               sheet->screenBox[3] - 20};
    ASSERT_EQ(vwSheetFitBox(sheet, sheet->plotBounds, target), 0);
    vwPlotScreenBox(sheet, box);
  }
  void TearDown() override {
    if (colours) ctabFree(colours);
    for (Style* st : held) styleUnref(st);
    txEditClose();
    if (heldLabel) objDeRef(&heldLabel);
    if (sheet) closeSheet();
    styleClose();
    if (madeSplines) {
      splineExit();
      splSetClass(0);
    }
    // The colour-table class goes with the class table the next test makes anew.
    ctabClose();
    if (madeFills) fillExit();
    if (madeEllipses) ellipseExit();
    if (madeGdt) gdtClose();
  }
  // The world point at fractions (u, v) of the plot area's screen box.
  void world(double u, double v, double out[3]) {
    View* draft = sheet->draftView;
    vwPushView(vwGetCurView());
    vwSetCurView(draft);
    ctmPush();
    ctmSet(draft->worldToScreen, static_cast<uint32_t>(draft->changes));
    const double s[3] = {box[0] + u * (box[2] - box[0]), box[1] + v * (box[3] - box[1]), 0};
    vwScreenToWorld(s, out);
    out[2] = 0;
    ctmPop();
    vwPopView();
  }
  // The window's plot area as the server shows it, and the same area
  // exported and rendered; both the same size.
  void windowAndPage(Picture* window, Picture* page) {
    const std::vector<uint32_t> frame = shown();
    if (HasFatalFailure()) return;
    // The sheet window's client area in the frame's, and the plot area in it.
    HWND f = appMainWnd();
    RECT frameClient{}, client{};
    GetClientRect(f, &frameClient);
    GetClientRect(sheet->window, &client);
    POINT fo{0, 0}, wo{0, 0};
    ClientToScreen(f, &fo);
    ClientToScreen(sheet->window, &wo);
    const int left = std::max<int>(std::min(box[0], box[2]), 0),
              right = std::min<int>(std::max(box[0], box[2]), client.right);
    const int top = std::max<int>(std::min(box[1], box[3]), 0),
              bottom = std::min<int>(std::max(box[1], box[3]), client.bottom);
    ASSERT_GT(right - left, 100);
    ASSERT_GT(bottom - top, 100);
    window->width = right - left, window->height = bottom - top;
    const int fw = frameClient.right;
    ASSERT_EQ(frame.size(), static_cast<size_t>(fw) * static_cast<size_t>(frameClient.bottom));
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const int fx = x + wo.x - fo.x, fy = y + wo.y - fo.y;
        ASSERT_TRUE(fx >= 0 && fy >= 0 && fx < fw && fy < frameClient.bottom);
        window->px.push_back(frame[static_cast<size_t>(fy) * static_cast<size_t>(fw) + static_cast<size_t>(fx)] &
                             0xFFFFFF);
      }

    const std::string pdf = (home / "sheet.pdf").string();
    pdfWidthsFreeAll();
    pdfNumberFonts();
    pdfObjLayersReset();
    ASSERT_EQ(pdfOpen(pdf.c_str()), 1);
    const PdfPageCell cell{left, top, right, bottom, right - left, bottom - top};
    pdfObjPageBegin(cell, false, 2);
    pdfDrawSheetViews(sheet, cell);
    EXPECT_EQ(pdfObjPageEnd(), 0);
    EXPECT_EQ(pdfFinish(), 0);
    pdfWidthsFreeAll();
    const std::string scratch = (home / "page").string();
    const checker::Run r =
        checker::run({"pdftoppm", "-r", "72", "-aa", "no", "-aaVector", "no", "-singlefile", pdf, scratch});
    KX_ASSERT_CHECKER(r) << r.out;
    *page = readPpm(scratch + ".ppm");
    ASSERT_EQ(page->width, window->width);
    ASSERT_EQ(page->height, window->height);
  }
  // Each red pixel of either picture has one within a pixel in the other.
  void expectSameRed(const Picture& window, const Picture& page) {
    int inWindow = 0, onPage = 0;
    const std::string fromWindow = unmatched(window, page, kRed, &inWindow);
    const std::string fromPage = unmatched(page, window, kRed, &onPage);
    EXPECT_GT(inWindow, 500);
    EXPECT_GT(onPage, 500);
    if (!fromWindow.empty() || !fromPage.empty()) {
      const auto kept = [&](const std::string& name, const Picture& p) {
        return keep(name, p.px, p.width, p.height).string();
      };
      ADD_FAILURE() << "the window's red has no page red within a pixel at " << fromWindow
                    << "; the page's none in the window at " << fromPage << "; the pictures are "
                    << kept("pdf_window.ppm", window) << " and " << kept("pdf_page.ppm", page);
    }
  }

  ColorTable* colours = nullptr;
  int32_t box[4] = {};
  bool madeFills = false, madeEllipses = false, madeSplines = false, madeGdt = false;
  GObj* heldLabel = nullptr;
  std::vector<Style*> held;
};

// Lines, arcs either way round, a full circle, ellipses whole and in part,
// a filled ring: the page's segments and Bezier pieces land on the window's
// pixels. (One window: two such tests at once upset each other's server.)
TEST_F(PdfExportXvfb, ThePageAtTheWindowsScaleMatchesTheSheetWindowWithinAPixel) {
  // Level, upright and slanted both ways, crossing the page's edges too, in
  // fractions of the plot area's screen box.
  const double ends[][4] = {
      {0.1, 0.8, 0.9, 0.8},  {0.2, 0.1, 0.2, 0.9},  {0.15, 0.15, 0.85, 0.7},
      {0.1, 0.9, 0.95, 0.3}, {0.5, 0.3, 0.6, 0.32}, {-0.2, 0.5, 1.2, 0.55},
  };
  for (const auto& e : ends) {
    double p0[3], p1[3];
    world(e[0], e[1], p0);
    world(e[2], e[3], p1);
    GObj* l = lineMake(p0, p1);
    l->color = 1;
    store(l);
  }
  if (!ellipseClass()) ellipseInit(), madeEllipses = true;
  if (!fillClass()) fillInit(), madeFills = true;
  ASSERT_EQ(feExecute("/aFillUpdateNameArray { } def /aEllipseUpdateNameArray { } def"), 0);
  double c[3], s[3], e[3], u[3];
  world(0, 0, c);
  world(0.1, 0, u);
  const double unit = std::fabs(u[0] - c[0]) * 10;  // the plot area's width in world units
  auto arc = [&](double cu, double cv, double r, double a0, double a1, bool clockwise, bool full) {
    world(cu, cv, c);
    const double rad = r * unit;
    for (int k = 0; k < 3; ++k) s[k] = e[k] = c[k];
    s[0] += rad * std::cos(a0), s[1] += rad * std::sin(a0);
    e[0] += rad * std::cos(a1), e[1] += rad * std::sin(a1);
    auto* a = reinterpret_cast<ArcObj*>(objNew(arcClass()));
    double n[3] = {0, 0, clockwise ? -1.0 : 1.0};
    vertexSet(c, &a->centre);
    vertexSet(s, &a->start);
    vertexSet(full ? s : e, &a->end);
    vertexSet(n, &a->fourth);
    if (full) a->flags |= kArcFullCircle;
    arcSetNormal(a, n);
    objChanged(&a->g, 0);
    a->g.color = 1;
    store(&a->g);
    return a;
  };
  arc(0.2, 0.3, 0.12, 0, 1.6, false, false);
  arc(0.5, 0.3, 0.1, 0, 0, false, true);
  arc(0.8, 0.3, 0.12, 0.3, 3.5, true, false);
  // Closed arrowheads at both ends, placed as the arc draws them.
  const double up[3] = {0, 0, 1};
  ArcObj* arrowed = arc(0.4, 0.15, 0.08, 0.5, 2.5, false, false);
  arrowed->style = static_cast<uint16_t>(kArcArrowStart | kArcArrowEnd |
                                         lnstyleFind(0, 0.01f * static_cast<float>(unit),
                                                     0.02f * static_cast<float>(unit), 0.008f * static_cast<float>(unit), up));
  objChanged(&arrowed->g, 0);
  auto ellipse = [&](double cu, double cv, double a, double b, double t0, double t1) {
    world(cu, cv, c);
    const double va[3] = {a * unit, 0.3 * b * unit, 0}, vb[3] = {-0.2 * a * unit, b * unit, 0};
    GObj* el = ellipseMake(1, c, va, vb, t0, t1);
    ASSERT_NE(el, nullptr);
    el->color = 1;
    store(el);
  };
  ellipse(0.25, 0.7, 0.15, 0.06, 0, 2 * std::numbers::pi);
  ellipse(0.55, 0.7, 0.1, 0.08, 0.5, 4);
  grpBegin();
  for (double half : {0.08, 0.03}) {
    double q[4][3];
    world(0.85 - half, 0.7 - half, q[0]);
    world(0.85 + half, 0.7 - half, q[1]);
    world(0.85 + half, 0.7 + half, q[2]);
    world(0.85 - half, 0.7 + half, q[3]);
    for (int i = 0; i < 4; ++i) grpAdd(lineMake(q[i], q[(i + 1) % 4]));
  }
  Group* ring = grpEnd();
  GObj* fill = nullptr;
  ASSERT_EQ(fillMakeA(ring, 0.01, &fill), 0);
  grpFree(ring);
  fill->color = 1;
  store(fill);
  // A cubic spline: its span as it is.
  if (!splClass()) myCurveInit(objFindClass("curve")), madeSplines = true;
  double sp[4][3];
  world(0.05, 0.95, sp[0]);
  world(0.3, 0.75, sp[1]);
  world(0.6, 1.05, sp[2]);
  world(0.95, 0.9, sp[3]);
  const double sx[4] = {sp[0][0], sp[1][0], sp[2][0], sp[3][0]}, sy[4] = {sp[0][1], sp[1][1], sp[2][1], sp[3][1]},
               sz[4] = {0, 0, 0, 0}, knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  Spline* spline = MakeSpline(4, 4, 0, sx, sy, sz, nullptr, knots);
  ASSERT_NE(spline, nullptr);
  spline->g.color = 1;
  store(&spline->g);
  // Texts: upright in blue, turned in green.
  auto text = [&](const char* chars, double u, double v, double degrees, uint8_t colour) {
    TextObj* t = reinterpret_cast<TextObj*>(objNew(txClass()));
    ASSERT_NE(t, nullptr);
    Style* st = box_scene::font(held, "Arial", 0.04 * unit);
    TextRun run{st, 0};
    txCreatePara(t, nullptr, nullptr, chars, static_cast<int32_t>(std::strlen(chars)), &run, 1);
    t->width = kTxNoWrap;
    double o[3];
    world(u, v, o);
    const double turn = degrees * std::numbers::pi / 180;
    t->matrix[0] = std::cos(turn), t->matrix[4] = std::sin(turn);
    t->matrix[1] = -std::sin(turn), t->matrix[5] = std::cos(turn);
    t->matrix[3] = o[0], t->matrix[7] = o[1];
    t->g.color = colour;
    store(&t->g);
  };
  text("Plan 3,5 mm (a)", 0.05, 0.45, 0, 5);
  text("Turned", 0.6, 0.5, 30, 3);
  // A GD&T label in cyan: its leader with an arrowhead, its frame's
  // lines and texts.
  ASSERT_EQ(feExecute("/aGDTUpdateNameArray { } def /aPointMoveHook { pop } def"), 0);
  if (!labelClass()) gdtInit(), madeGdt = true;
  world(0.32, 0.62, labelTracked().arrow);
  world(0.4, 0.56, labelTracked().label);
  char make[160];
  std::snprintf(make, sizeof make,
                "aGDTClear 0 3 aSetGDT_S 1 (0.1) aGDTStr 2 (A) aGDTStr [ ] 0 1 %d %.17g aGDTLabel", kLabelColour,
                0.03 * unit);
  const int32_t depth = feOperandStack->top;
  ASSERT_EQ(feExecute(make), 0);
  ASSERT_GT(feOperandStack->top, depth);
  FeObj made;
  fePopOpStack(&made);
  void* rec = nullptr;
  GObj* label = nullptr;
  if (feFobConvert(&made, "group", &rec) == 0 && rec)
    grpForEach(static_cast<Group*>(rec), [&](GObj* o) {
      if (labelOf(o)) objRef(label = o);
      return 0;
    });
  feFree(&made);
  ASSERT_NE(label, nullptr);
  store(label);
  heldLabel = label;

  Picture window, page;
  windowAndPage(&window, &page);
  if (HasFatalFailure()) return;
  expectSameRed(window, page);
  // The texts' ink spans the same box in both. Each word starts where the
  // window has it; the glyphs themselves are the reader's substitute for
  // the named face (fonts are not embedded), a little narrower here, so the
  // last glyph's edge may fall two pixels short.
  // The label's box, its frame's lines at its edges, as the window has it.
  {
    const std::vector<int> inWindow = inkBox(window, kCyan), onPage = inkBox(page, kCyan);
    ASSERT_GE(inWindow[0], 0);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(onPage[i], inWindow[i], 1) << "the label's edge " << i;
  }
  for (uint32_t colour : {kBlue, kGreen}) {
    const std::vector<int> inWindow = inkBox(window, colour), onPage = inkBox(page, colour);
    ASSERT_GE(inWindow[0], 0) << std::hex << colour;
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(onPage[i], inWindow[i], i == 2 ? 2 : 1) << std::hex << colour << " edge " << i;
  }

  // The reviewed picture of the page.
  platform::gdi::Surface surf;
  surf.width = page.width, surf.height = page.height, surf.stride = page.width;
  std::vector<uint32_t> px(page.px);
  surf.pixels = px.data();
  const std::string out = (home / "pdfexport_curves").string();
  EXPECT_EQ(platform::goldenCompare(surf, std::string(KX_SOURCE_DIR) + "/tests/golden/pdfexport_curves.png",
                                    out + ".actual.png", out + ".diff.png", golden_update::on()),
            "");
}

}  // namespace
