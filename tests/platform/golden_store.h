// Compares a top-level window's backing store with a reference image under
// tests/golden (KX_UPDATE_GOLDEN=1 writes it and fails the test).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "tests/golden_update.h"

namespace goldentest {

// A store drawn by OpenGL, within the tolerance of pictures that are not
// bit-exact across drivers (none: exactly).
inline void expectStoreNear(const std::string& name, HWND top, platform::GoldenTolerance tolerance) {
  const platform::gdi::Surface* s = platform::gdi::windowStore(top);
  ASSERT_TRUE(s);
  std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(out);
  std::string ref = std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  EXPECT_EQ(platform::goldenCompareNear(*s, ref, out + "/" + name + ".actual.png", out + "/" + name + ".diff.png",
                                        golden_update::on(), tolerance),
            "");
}

inline void expectStore(const std::string& name, HWND top) { expectStoreNear(name, top, {}); }

// The same for any surface (a memory bitmap, a page).
inline void expectSurface(const std::string& name, const platform::gdi::Surface& s) {
  std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(out);
  std::string ref = std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  EXPECT_EQ(platform::goldenCompare(s, ref, out + "/" + name + ".actual.png", out + "/" + name + ".diff.png",
                                    golden_update::on()),
            "");
}

}  // namespace goldentest
