// A plug-in in plain C, built by gcc, calls the dash engine, the line-font
// table and the pen functions through the program's dynamic symbols and
// sees the record layout the program uses.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>

#include "model/gobj.h"
#include "model/lnfont.h"
#include "model/pen.h"

namespace {

TEST(LnfontPlugin, PlainCPluginCallsTheExportsThroughTheProgramSymbols) {
  void* lib = dlopen(kxPath(KX_TEST_BIN_DIR, "/kx_lnfont_plugin.so"), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  using RunFn = int (*)(GObj*, double*, int32_t*);
  auto run = reinterpret_cast<RunFn>(dlsym(lib, "kxLnfontPluginRun"));
  ASSERT_NE(run, nullptr);

  linefontTableInit();
  const double dashes[] = {0.375, 0.125};
  ASSERT_EQ(linefontDefine(0, "Dashed", 6, 2, dashes), 0);
  penReset();
  lnstyleReset();
  const double normal[3] = {0, 1, 0};
  ASSERT_EQ(lnstyleFind(3, 12, 0.1f, 0.2f, normal), 1);
  lnfontReset();
  GObj obj{};
  obj.style = 0xE5;  // pen 7, font 5

  double reals[7] = {};
  int32_t ints[9] = {};
  ASSERT_EQ(run(&obj, reals, ints), 0);
  EXPECT_NEAR(reals[0], 0.025, 1e-6);  // -0.1 on a 0.75 pattern: into the last gap
  EXPECT_FLOAT_EQ(static_cast<float>(reals[1]), 1.5f);
  EXPECT_EQ(reals[2], 0.375);
  EXPECT_EQ(reals[3], 0.01);
  EXPECT_EQ(reals[4], 0.01);
  EXPECT_EQ(reals[5], 12.0);
  EXPECT_EQ(reals[6], 0.0);
  const int32_t want[9] = {4, 1, 1, 2, static_cast<int32_t>(std::bit_cast<uint32_t>(2.0f)), 1, 6, 'D', 3};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ints[i], want[i]) << i;
  EXPECT_EQ(obj.style, 0x45);  // pen 2, the font kept
  EXPECT_EQ(lnfontCurrent(), nullptr);

  lnstyleReset();
  penReset();
  linefontClose();
  dlclose(lib);
}

}  // namespace
