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

inline void expectStore(const std::string& name, HWND top) {
  const platform::gdi::Surface* s = platform::gdi::windowStore(top);
  ASSERT_TRUE(s);
  std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(out);
  std::string ref = std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  EXPECT_EQ(platform::goldenCompare(*s, ref, out + "/" + name + ".actual.png", out + "/" + name + ".diff.png",
                                    golden_update::on()),
            "");
}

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
