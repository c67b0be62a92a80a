// A plug-in built by a C compiler from freeform/splinec.h makes a rational
// spline through the program's exports and reads it back, and fills a point
// buffer and reads its fields.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "freeform/splinec.h"

namespace {

// The plug-in's entry's answer and its n results (-1 and none when the
// plug-in or the entry is missing).
int runPlugin(const char* entry, std::vector<int32_t>& results, size_t n) {
  results.assign(n, 0);
  void* lib = dlopen(kxPath(KX_TEST_BIN_DIR, "/kx_spline_plugin.so"), RTLD_NOW);
  EXPECT_NE(lib, nullptr) << dlerror();
  if (!lib) return -1;
  using RunFn = int (*)(int32_t*);
  auto run = reinterpret_cast<RunFn>(dlsym(lib, entry));
  EXPECT_NE(run, nullptr) << entry;
  const int rc = run ? run(results.data()) : -1;
  dlclose(lib);
  return rc;
}

TEST(SplinePlugin, ACPlugInMakesAndReadsARationalSpline) {
  std::vector<int32_t> results;
  EXPECT_EQ(runPlugin("kxSplinePluginRun", results, 11), 0);
  // Order 3 over knots 12 and 14: three spans of two points each, rational
  // and piecewise; the B-spline form keeps its five points, knots scaled to
  // end at 1, and its homogeneous rows.
  EXPECT_EQ(results, (std::vector<int32_t>{3, 7, 3, kSplRational | kSplPiecewise, 5, 5, 3, 500, 1000, 1, 0}));
}

TEST(SplinePlugin, ACPlugInFillsAPointBufferAndReadsItsFields) {
  std::vector<int32_t> results;
  EXPECT_EQ(runPlugin("kxXPolyPluginRun", results, 10), 0);
  // Grown twice: 2 + 32 points and 0 + 10 marks, then 34 + 32 and 0 + 10;
  // the block is 66 x 24 + 10 x 26 bytes.
  EXPECT_EQ(results, (std::vector<int32_t>{40, 66, 0, 10, 1, 0, 0, 39, 14, 66 * 24 + 10 * 26}));
}

TEST(SplinePlugin, ACPlugInInterpolatesTrimsReversesAndJoins) {
  std::vector<int32_t> results;
  EXPECT_EQ(runPlugin("kxCurvePluginRun", results, 9), 0);
  // Four points: three spans over six control points; the bare first half
  // keeps the made-through-points bit; the reversal starts at x = 3; the
  // join of the two has a breakpoint where they meet.
  EXPECT_EQ(results, (std::vector<int32_t>{3, 6, 0, kSplThrough, 4, 0, 3, 4, 6}));
}

}  // namespace
