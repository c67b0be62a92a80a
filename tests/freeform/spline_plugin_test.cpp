// A plug-in built by a C compiler from freeform/splinec.h makes a rational
// spline through the program's exports and reads it back, and fills a point
// buffer and reads its fields.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "freeform/splinec.h"

namespace {

TEST(SplinePlugin, ACPlugInMakesAndReadsARationalSpline) {
  void* lib = dlopen(KX_TEST_BIN_DIR "/kx_spline_plugin.so", RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  using RunFn = int (*)(int32_t*);
  auto run = reinterpret_cast<RunFn>(dlsym(lib, "kxSplinePluginRun"));
  ASSERT_NE(run, nullptr);
  int32_t results[11] = {};
  EXPECT_EQ(run(results), 0);
  // Order 3 over knots 12 and 14: three spans of two points each, rational
  // and piecewise; the B-spline form keeps its five points, knots scaled to
  // end at 1, and its homogeneous rows.
  EXPECT_EQ((std::vector<int32_t>(results, results + 11)),
            (std::vector<int32_t>{3, 7, 3, kSplRational | kSplPiecewise, 5, 5, 3, 500, 1000, 1, 0}));
  dlclose(lib);
}

}  // namespace

namespace {

TEST(SplinePlugin, ACPlugInFillsAPointBufferAndReadsItsFields) {
  void* lib = dlopen(KX_TEST_BIN_DIR "/kx_spline_plugin.so", RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  using RunFn = int (*)(int32_t*);
  auto run = reinterpret_cast<RunFn>(dlsym(lib, "kxXPolyPluginRun"));
  ASSERT_NE(run, nullptr);
  int32_t results[10] = {};
  EXPECT_EQ(run(results), 0);
  // Grown twice: 2 + 32 points and 0 + 10 marks, then 34 + 32 and 0 + 10;
  // the block is 66 x 24 + 10 x 26 bytes.
  EXPECT_EQ((std::vector<int32_t>(results, results + 10)),
            (std::vector<int32_t>{40, 66, 0, 10, 1, 0, 0, 39, 14, 66 * 24 + 10 * 26}));
  dlclose(lib);
}

}  // namespace
