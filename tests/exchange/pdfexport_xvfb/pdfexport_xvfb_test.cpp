// A sheet window on a real X server with lines across its draft view, and
// the window's plot area exported as one page at the window's zoom (a point
// a pixel), rendered by pdftoppm at 72 dots an inch without smoothing: each
// pixel of the lines' colour in the window has one within a pixel on the
// page, and the other way round.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "classes/line.h"
#include "exchange/pdfexport.h"
#include "exchange/pdfobj.h"
#include "exchange/pdfwrite.h"
#include "model/ctab.h"
#include "text/pdfwidth.h"
#include "view/vwpage.h"
#include "view/vwsheet.h"
#include "tests/classes/sheet_scene.h"
#include "tests/pdf_check.h"

namespace {

constexpr uint32_t kRed = 0xFF0000;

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

using PdfExportXvfb = sheet_scene::SheetScene;

TEST_F(PdfExportXvfb, ThePageAtTheWindowsScaleMatchesTheSheetWindowWithinAPixel) {
  if (!pdf_check::haveTools()) KX_TOOL_MISSING("pdfinfo, qpdf and pdftoppm (poppler-utils, qpdf)");
  openSheet();
  if (HasFatalFailure()) return;
  // The standard colours for the export's lookups, as a document has them.
  ColorTable* colours = ctabNew();
  ctabSetCur(colours);
  // The whole plot area in the window, a margin round it.
  const int32_t target[4] = {sheet->screenBox[0] + 20, sheet->screenBox[1] + 20, sheet->screenBox[2] - 20,
                             sheet->screenBox[3] - 20};
  ASSERT_EQ(vwSheetFitBox(sheet, sheet->plotBounds, target), 0);
  // Level, upright and slanted both ways, crossing the page's edges too, in
  // fractions of the plot area's screen box.
  int32_t box[4];
  vwPlotScreenBox(sheet, box);
  const double ends[][4] = {
      {0.1, 0.8, 0.9, 0.8},  {0.2, 0.1, 0.2, 0.9},  {0.15, 0.15, 0.85, 0.7},
      {0.1, 0.9, 0.95, 0.3}, {0.5, 0.3, 0.6, 0.32}, {-0.2, 0.5, 1.2, 0.55},
  };
  View* draft = sheet->draftView;
  vwPushView(vwGetCurView());
  vwSetCurView(draft);
  ctmPush();
  ctmSet(draft->worldToScreen, static_cast<uint32_t>(draft->changes));
  for (const auto& e : ends) {
    auto world = [&](double u, double v, double out[3]) {
      const double s[3] = {box[0] + u * (box[2] - box[0]), box[1] + v * (box[3] - box[1]), 0};
      vwScreenToWorld(s, out);
      out[2] = 0;
    };
    double p0[3], p1[3];
    world(e[0], e[1], p0);
    world(e[2], e[3], p1);
    GObj* l = lineMake(p0, p1);
    l->color = 1;
    store(l);
  }
  ctmPop();
  vwPopView();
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
  Picture window;
  window.width = right - left, window.height = bottom - top;
  const int fw = frameClient.right;
  ASSERT_EQ(frame.size(), static_cast<size_t>(fw) * static_cast<size_t>(frameClient.bottom));
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const int fx = x + wo.x - fo.x, fy = y + wo.y - fo.y;
      ASSERT_TRUE(fx >= 0 && fy >= 0 && fx < fw && fy < frameClient.bottom);
      window.px.push_back(frame[static_cast<size_t>(fy) * static_cast<size_t>(fw) + static_cast<size_t>(fx)] &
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
  const Picture page = readPpm(scratch + ".ppm");
  ASSERT_EQ(page.width, window.width);
  ASSERT_EQ(page.height, window.height);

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
  ctabFree(colours);
  closeSheet();
}

}  // namespace
