// The PDF export's GD&T labels and frames: the leader with its arrowhead,
// the frame's lines and its texts as PDF text, under the frame's placement.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dimension/gdt.h"
#include "dimension/label.h"
#include "exchange/pdfobj.h"
#include "exchange/pdfwrite.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/ctm.h"
#include "model/group.h"
#include "model/style.h"
#include "tests/exchange/pdf_content.h"
#include "tests/exchange/pdf_files.h"
#include "tests/kit/checker.h"
#include "tests/text/font_testing.h"
#include "tests/tools/ptsel_testing.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/txedit.h"
#include "text/txobj.h"
#include "text/pdfwidth.h"
#include "tools/ptdrag.h"
#include "tools/snap.h"

namespace {

using pdf_content::Content;
using pdf_content::Point;

// World units to the page: 40 points a unit, the origin at (40, 40) points.
constexpr double kMap[16] = {40, 0, 0, 40, 0, -40, 0, 260, 0, 0, 1, 0, 0, 0, 0, 1};
const PdfPageCell kCell{0, 0, 400, 300, 400, 300};

Point page(const double world[3]) { return {40 * world[0] + 40, 40 * world[1] + 40}; }

bool near(const Point& a, const Point& b, double tol) { return std::hypot(a.x - b.x, a.y - b.y) <= tol; }

class PdfGdt : public ptsel_testing::PointTools {
 protected:
  void SetUp() override {
    ASSERT_TRUE(font_testing::fontsPinned);
    gobjectSeams.textInit = txClassInit;
    PointTools::SetUp();
    styleClassInit();
    fntConnectStyles();
    fntInit();
    fntConnectMeasure();
    snapConnect();
    ptDragReset();
    ASSERT_EQ(run("/aTextUpdateNameArray { } def /aPointMoveHook { pop } def /aGDTUpdateNameArray { } def"), 0);
    gdtInit();
    pdfWidthsFreeAll();
    pdfNumberFonts();
    pdfObjLayersReset();
    path = checker::scratch("gdt.pdf");
  }
  void TearDown() override {
    pdfAbandon();
    pdfWidthsFreeAll();
    for (GObj*& o : held) objDeRef(&o);
    gdtClose();
    snapStateFree();
    trackSnapSeamsReset();
    txEditClose();
    PointTools::TearDown();
    styleClose();
  }
  // "aGDTLabel" of kind 0 from A to B: one tolerance row (a position
  // symbol, 0.1, datum A), arrow type 1, height 0.5.
  GdtLabel* label(const double a[3], const double b[3]) {
    vectCopy3(a, labelTracked().arrow);
    vectCopy3(b, labelTracked().label);
    const int32_t depth = feOperandStack->top;
    EXPECT_EQ(run("aGDTClear 0 3 aSetGDT_S 1 (0.1) aGDTStr 2 (A) aGDTStr [ ] 0 1 3 0.5 aGDTLabel"), 0);
    GdtLabel* l = nullptr;
    if (feOperandStack->top > depth) {
      FeObj g;
      fePopOpStack(&g);
      void* rec = nullptr;
      if (feFobConvert(&g, "group", &rec) == 0 && rec)
        grpForEach(static_cast<Group*>(rec), [&](GObj* o) {
          if ((l = labelOf(o))) {
            objRef(o);
            held.push_back(o);
          }
          return 0;
        });
      feFree(&g);
    }
    return l;
  }
  Content draw(GObj* obj) {
    text = pdf_content::onePage(path, kCell, 2, [obj] {
      ctmPush();
      ctmSet(kMap, 0);
      pdfEmitObject(obj, nullptr);
      ctmPop();
    });
    return pdf_content::parse(text);
  }
  std::vector<GObj*> held;
  std::string path, text;
};

// The leader runs from A with an arrowhead there; the frame's line members
// and its texts follow at the frame's place.
TEST_F(PdfGdt, ALabelIsItsLeaderArrowheadFrameLinesAndTexts) {
  const double a[3] = {1, 1, 0}, b[3] = {3, 3, 0};
  GdtLabel* l = label(a, b);
  ASSERT_NE(l, nullptr);
  ASSERT_NE(l->frame, nullptr);
  const Content got = draw(&l->g);

  // Every leader segment, in world through the frame's placement.
  std::vector<std::pair<Point, Point>> leader;
  for (const DimLine* d = l->lines; d; d = d->next) {
    if (d->kind < 1 || d->kind > 3) continue;
    double p0[3], p1[3];
    vectXform3(d->p0, l->frame->placement, p0);
    vectXform3(d->p1, l->frame->placement, p1);
    leader.push_back({page(p0), page(p1)});
  }
  ASSERT_FALSE(leader.empty());
  for (const auto& [p0, p1] : leader) {
    bool found = false;
    for (const auto& s : got.lines) found |= near(s[0], p0, 1e-4) && near(s[1], p1, 1e-4);
    EXPECT_TRUE(found) << p0.x << "," << p0.y << " to " << p1.x << "," << p1.y << " in " << text;
  }
  // The arrowhead's tip at A.
  bool tip = false;
  for (const auto& poly : got.polygons)
    for (const Point& p : poly) tip |= near(p, page(a), 0.05);
  for (const auto& s : got.lines) tip |= s.size() == 2 && near(s[0], page(a), 0.05) && s[0].x != s[1].x;
  EXPECT_TRUE(tip) << text;

  // The frame's line members.
  int members = 0, drawn = 0;
  grpForEach(l->frame->members, [&](GObj* m) {
    char name[16];
    if (std::string(objClassName(m, name, sizeof name)) == "line") ++members;
    return 0;
  });
  drawn = static_cast<int>(got.lines.size()) - static_cast<int>(leader.size());
  EXPECT_GT(members, 0);
  EXPECT_GE(drawn, members);
  for (const char* shown : {"(0.1) Tj", "(A) Tj"}) EXPECT_NE(text.find(shown), std::string::npos) << shown << text;
}

}  // namespace
