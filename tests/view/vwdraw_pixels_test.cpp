// What object drawing puts into a store: the reviewed scene of solid and
// dashed segments drawn through the world pen, with no pen made once the
// scene has been drawn once, and a plug-in in plain C drawing through the
// exported pen and transform.
#include <dlfcn.h>

#include <filesystem>
#include <set>

#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "tests/golden_update.h"
#include "tests/view/vwdraw_testing.h"

using namespace vwdraw_testing;

namespace {

using DrawPixels = DrawDoc;

Group* sceneGroup() {
  grpBegin();
  for (TSeg* t : sceneSegments()) grpAdd(&t->g);
  return grpEnd();
}

TEST_F(DrawPixels, TheSceneMatchesTheReviewedImageAndMakesNoPenAfterWarmUp) {
  sceneLineFonts();
  gxtest::MemDc m(kSceneW, kSceneH);
  gxtest::PortOn port(m.dc);
  Group* scene = sceneGroup();
  const GxRect all{0, 0, kSceneW, kSceneH};
  vwDrawGroupIn(scene, HWND{}, kSceneXform, &all, kGxCopy);

  std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(out);
  const std::string ref = std::string(KX_SOURCE_DIR) + "/tests/golden/draw_world_pen.png";
  const platform::gdi::Surface* s = platform::gdi::dcSurface(m.dc);
  ASSERT_TRUE(s);
  EXPECT_EQ(platform::goldenCompare(*s, ref, out + "/draw_world_pen.actual.png", out + "/draw_world_pen.diff.png",
                                    golden_update::on()),
            "");

  // A second drawing selects only pens the first one made.
  std::vector<gxtest::gdi::CallRecord> first, second;
  gxtest::gdi::recordInto(m.dc, &first);
  vwDrawGroupIn(scene, HWND{}, kSceneXform, &all, kGxCopy);
  gxtest::gdi::recordInto(m.dc, &second);
  vwDrawGroupIn(scene, HWND{}, kSceneXform, &all, kGxCopy);
  gxtest::gdi::recordInto(m.dc, nullptr);
  auto pens = [](const std::vector<gxtest::gdi::CallRecord>& calls) {
    std::set<int64_t> out;
    for (const auto& c : calls)
      if (c.name == "SelectPen") out.insert(c.args[0]);
    return out;
  };
  const std::set<int64_t> warm = pens(first), later = pens(second);
  EXPECT_FALSE(later.empty());
  for (int64_t pen : later) EXPECT_TRUE(warm.count(pen)) << "a new pen after warm-up";
  // The transform was the scene's only while it drew.
  EXPECT_EQ(vwGetCurOut()[0], 1.0);
  grpFree(scene);
}

TEST_F(DrawPixels, APlainCPluginDrawsThroughTheExportedPenAndTransform) {
  void* lib = dlopen(kxPath(KX_TEST_BIN_DIR, "/kx_draw_plugin.so"), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  using RunFn = int (*)(double, double*);
  auto run = reinterpret_cast<RunFn>(dlsym(lib, "kxDrawPluginRun"));
  ASSERT_NE(run, nullptr);
  gxtest::MemDc m(40, 40);
  gxtest::PortOn port(m.dc);
  ctmPush();
  const double m4[16] = {3, 0, 0, 5, 0, 3, 0, 5, 0, 0, 1, 0, 0, 0, 0, 1};
  ctmSet(m4, 0);
  gxColor(0);
  double scale = 0;
  ASSERT_EQ(run(10, &scale), 0);
  ctmPop();
  EXPECT_EQ(scale, 3);
  EXPECT_EQ(vwGetCurOutScale(), 1);
  const platform::gdi::Surface* s = platform::gdi::dcSurface(m.dc);
  ASSERT_TRUE(s);
  auto ink = [&](int x, int y) { return (s->row(y)[x] & 0xFFFFFF) != 0xFFFFFF; };
  // The square's corners at 5 and 35, its diagonal through the middle.
  for (auto [x, y] : {std::pair{5, 5}, {35, 5}, {35, 35}, {5, 35}, {20, 5}, {5, 20}, {20, 20}}) {
    EXPECT_TRUE(ink(x, y)) << x << "," << y;
  }
  EXPECT_FALSE(ink(20, 10));
  EXPECT_FALSE(ink(2, 2));
  dlclose(lib);
}

}  // namespace
