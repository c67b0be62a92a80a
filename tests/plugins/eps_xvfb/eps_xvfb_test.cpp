// A drawing shown in a sheet window on a real X server (the server's frame
// equal to its window store, the headless drawing through the device layer)
// is exported as EPS; Ghostscript draws the file at 72 dpi, each point of
// the file a window pixel, and the two agree: every pixel of the drawing's
// red in the window has ink within 2 pixels on the page, and the other way
// round.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classes/arcsub.h"
#include "classes/classesc.h"
#include "classes/fill.h"
#include "model/ctab.h"
#include "model/group.h"
#include "plugins/EpsExport/epswrite.h"
#include "tests/classes/sheet_scene.h"
#include "tests/kit/checker.h"

namespace {

constexpr uint32_t kRed = 0xFF0000;

using EpsExportXvfb = sheet_scene::SheetScene;

// A binary PGM, black where `ink` holds.
void writeMask(const std::string& to, const std::vector<bool>& ink, int width, int height) {
  std::ofstream out(to, std::ios::binary);
  out << "P5\n" << width << " " << height << "\n255\n";
  for (bool b : ink) out.put(b ? '\0' : '\xff');
}

TEST_F(EpsExportXvfb, GhostscriptDrawsTheExportAsTheWindowShowsIt) {
  for (const char* tool : {"gs", "file"})
    if (checker::located(tool).empty()) KX_TOOL_MISSING(std::string(tool) + " (ghostscript, file)");
  openSheet();
  if (HasFatalFailure()) return;
  if (!fillClass()) fillInit();
  ASSERT_EQ(feExecute("/aFillUpdateNameArray { } def"), 0);
  // The standard colours for the export's lookups, as a document has them.
  ColorTable* colours = ctabNew();
  ctabSetCur(colours);

  // Two lines meeting, a circle, an open arc and a square fill with a
  // hole, all red.
  std::vector<GObj*> drawn;
  auto keep = [&](GObj* o) {
    o->color = 1;
    store(o);
    drawn.push_back(o);
  };
  auto seg = [&](double x0, double y0, double x1, double y1) {
    const double a[3] = {cx + x0, cy + y0, 0}, b[3] = {cx + x1, cy + y1, 0};
    return lineMake(a, b);
  };
  keep(seg(-1.8, -1, -0.8, -1));
  keep(seg(-0.8, -1, -0.8, 0));
  const double normal[3] = {0, 0, 1};
  // About (x, y) from angle a0 by the sweep (turns) counter-clockwise.
  auto arc = [&](double x, double y, double r, double a0, double sweep) {
    const double c[3] = {cx + x, cy + y, 0};
    const double s[3] = {c[0] + r * std::cos(2 * M_PI * a0), c[1] + r * std::sin(2 * M_PI * a0), 0};
    if (sweep >= 1) return circle2Pt(c, s, normal);
    const double e[3] = {c[0] + r * std::cos(2 * M_PI * (a0 + sweep)), c[1] + r * std::sin(2 * M_PI * (a0 + sweep)), 0};
    return makeArc(s, c, e, normal);
  };
  keep(arc(-1.2, 0.7, 0.45, 0, 1));
  keep(arc(0.3, 0.5, 0.6, 0.1, 0.35));
  grpBegin();
  for (double half : {0.6, 0.25}) {
    const double x = 1.2, y = -0.5;
    const double c[4][2] = {{x - half, y - half}, {x + half, y - half}, {x + half, y + half}, {x - half, y + half}};
    for (int i = 0; i < 4; ++i) grpAdd(seg(c[i][0], c[i][1], c[(i + 1) % 4][0], c[(i + 1) % 4][1]));
  }
  Group* ring = grpEnd();
  GObj* fill = nullptr;
  ASSERT_EQ(fillMakeA(ring, 0.01, &fill), 0);
  grpFree(ring);
  keep(fill);

  // The window as the server shows it (equal to the store).
  const std::vector<uint32_t> frame = shown();
  if (HasFatalFailure()) return;
  // The frame's client area, and the sheet window's corner in it.
  HWND f = appMainWnd();
  RECT area{};
  GetClientRect(f, &area);
  POINT frameAt{0, 0}, sheetAt{0, 0};
  ClientToScreen(f, &frameAt);
  ClientToScreen(sheet->window, &sheetAt);
  const int width = area.right, height = area.bottom;
  const double dx = sheetAt.x - frameAt.x, dy = sheetAt.y - frameAt.y;
  ASSERT_EQ(frame.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
  std::vector<bool> red(frame.size());
  int redCount = 0;
  for (size_t i = 0; i < frame.size(); ++i) redCount += red[i] = (frame[i] & 0xFFFFFF) == kRed;
  ASSERT_GT(redCount, 500);

  // Where the draft view puts the world's origin and axes in the window.
  View* draft = sheet->draftView;
  vwPushView(vwGetCurView());
  vwSetCurView(draft);
  ctmPush();
  ctmSet(draft->worldToScreen, static_cast<uint32_t>(draft->changes));
  double o[3], ex[3], ey[3];
  const double w0[3] = {0, 0, 0}, w1[3] = {1, 0, 0}, w2[3] = {0, 1, 0};
  vwWorldToScreen(w0, o);
  vwWorldToScreen(w1, ex);
  vwWorldToScreen(w2, ey);
  ctmPop();
  vwPopView();

  // The export, its curves joined.
  const std::string eps = (home / "shown.eps").string();
  grpBegin();
  for (GObj* d : drawn) grpAdd(d);
  Group* selection = grpEnd();
  objRef(reinterpret_cast<GObj*>(selection));
  const int32_t rc = epsExport(eps.c_str(), static_cast<int32_t>(eps.size()), selection, 1);
  grpFree(selection);
  ASSERT_EQ(rc, kEpsWritten);
  const checker::Run file = checker::run({"file", "-b", eps});
  EXPECT_EQ(file.out, "PostScript document text conforming DSC level 3.0, type EPS\n");
  KX_EXPECT_CHECKER(checker::python({checker::script("plugins/eps_check.py"), "dsc", eps}));

  // A point of the file is s times a world inch; Ghostscript's page is the
  // frame's client area, a point a pixel, y upward from its foot, each
  // pixel's middle where the view puts it.
  double bounds[4], scale = 0;
  ASSERT_EQ(vwGetPlotLimits(bounds, &scale), 0);
  const double s = scale * 72;
  char matrix[512];
  std::snprintf(matrix, sizeof matrix,
                "<< /PageSize [%d %d] >> setpagedevice [%.17g %.17g %.17g %.17g %.17g %.17g] concat 0 setlinewidth",
                width, height, (ex[0] - o[0]) / s, -(ex[1] - o[1]) / s, (ey[0] - o[0]) / s, -(ey[1] - o[1]) / s,
                o[0] + dx + 0.5, height - o[1] - dy - 0.5);
  const std::string page = (home / "page.pgm").string(), window = (home / "window.pgm").string();
  const checker::Run r = checker::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r72", "-o",
                                       page, "-c", matrix, "-f", checker::script("plugins/eps_procset.ps"), eps});
  ASSERT_TRUE(r.exitedZero()) << r.err;
  EXPECT_EQ((r.out + r.err).find("rror"), std::string::npos) << r.out << r.err;
  writeMask(window, red, width, height);
  const checker::Run ink = checker::python({checker::script("plugins/eps_check.py"), "ink", window, page});
  KX_EXPECT_CHECKER(ink);
  if (!ink.exitedZero()) {
    ADD_FAILURE() << "the pictures are " << keepFile(window, "eps_window.pgm").string() << " and "
                  << keepFile(page, "eps_page.pgm").string() << "; the file " << keepFile(eps, "shown.eps").string();
  }
  ctabFree(colours);
  closeSheet();
  fillExit();
}

}  // namespace
