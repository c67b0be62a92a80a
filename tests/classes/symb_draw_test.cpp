// Symbols as drawn: the preview of a master fitted into a dialog rectangle
// (construction lines left out, nested symbols in), against the reviewed
// image; a master without extent shows only its base point; instances draw
// their members where the placement puts them.
#include "base/errcodes.h"
#include "classes/clump.h"
#include "classes/contain.h"
#include "classes/instanc.h"
#include "classes/symb.h"
#include "tests/classes/classes_testing.h"
#include "tests/classes/symb_testing.h"
#include "model/group.h"
#include "view/docdata.h"

namespace {

using classes_testing::goldenMatches;

class SymbolsDrawn : public symb_testing::Symbols {
 protected:
  void SetUp() override {
    Symbols::SetUp();
    doc();
    ASSERT_NE(docDataCur(), nullptr);
  }
  LineObj* line(double x0, double y0, double x1, double y1) { return lineOf(keep(segment(x0, y0, x1, y1))); }
  // A master of copies of the objects (the fixture keeps the originals).
  SymbolMaster* defineKept(const char* name, std::vector<GObj*> objs, const double* base = nullptr) {
    for (GObj* o : objs) objRef(o);
    SymbolMaster* m = define(name, objs, base);
    for (GObj* o : objs) --o->head.ref;
    return m;
  }
  // The preview of the master into a 100 x 60 rectangle at (11, 11) of a
  // 122 x 82 store: dialog units are two pixels each way.
  std::vector<uint32_t> preview(gxtest::MemDc& m, const char* name) {
    gxtest::PortOn port(m.dc);
    EXPECT_EQ(feExecf("[5 5 56 36] (%s) aSymbolDraw", name), 0);
    return gxtest::snapshot(m);
  }
};

TEST_F(SymbolsDrawn, APreviewFitsTheMasterAndMatchesTheReviewedImage) {
  LineObj* hidden = line(-20, -20, 40, 40);
  hidden->g.style = 1;  // construction: left out, and it would widen the fit
  SymbolMaster* inner = defineKept("Bolt", {&line(0, 0, 1, 1)->g, &line(0, 1, 1, 0)->g});
  GObj* nested = keep(instMake(inner, 0, nullptr, nullptr));
  const double at[16] = {1, 0, 0, 8, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy_n(at, 16, instOf(nested)->placement);
  nested->style = 1;  // construction, yet drawn: a placed symbol
  LineObj* top = line(0, 5, 10, 5);
  top->g.color = 2;
  const double base[3] = {2, 0, 0};
  defineKept("Plate", {&line(0, 0, 10, 0)->g, &line(10, 0, 10, 5)->g, &line(0, 0, 0, 5)->g, &top->g, &hidden->g, nested},
         base);
  gxtest::MemDc m(122, 82);
  preview(m, "Plate");
  EXPECT_EQ(goldenMatches(m, "symbol_preview"), "");
  // Tracking at twice the scale shows less of the master, larger.
  gxtest::MemDc t(122, 82);
  {
    gxtest::PortOn port(t.dc);
    ASSERT_EQ(feExecute("[5 5 56 36] (Plate) 2 [30 60] aSymbolTrack"), 0);
  }
  EXPECT_NE(gxtest::snapshot(t), gxtest::snapshot(m));
  EXPECT_NE(feExecute("[5 5 56 36] (Nothing) aSymbolDraw"), 0) << "no master";
}

TEST_F(SymbolsDrawn, AMasterWithoutExtentDrawsOnlyItsBasePoint) {
  const double origin[3] = {0, 0, 0}, at[3] = {2, 3, 0};
  defineKept("Dot", {keep(ptObjMake(at))}, origin);
  defineKept("Empty", {}, origin);
  defineKept("Flat", {&line(0, 0, 4, 0)->g}, origin);  // one axis without extent still fits
  gxtest::MemDc dot(122, 82), empty(122, 82), flat(122, 82);
  const std::vector<uint32_t> d = preview(dot, "Dot"), e = preview(empty, "Empty"), f = preview(flat, "Flat");
  EXPECT_EQ(d, e);
  const auto inked = [](const std::vector<uint32_t>& px) {
    return std::count_if(px.begin(), px.end(), [&](uint32_t v) { return v != px[0]; });
  };
  EXPECT_GT(inked(e), 0);
  EXPECT_LT(inked(e), 60);  // the marker alone
  EXPECT_GT(inked(f), inked(e) + 50);
}

}  // namespace
