// The ordered list of registered operators is a file format (compiled images
// hold operators by index), so any change to it must be deliberate: set
// KX_UPDATE_GOLDEN=1 to rewrite the reference after checking the change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fe/exec.h"
#include "fe/name.h"
#include "fe/op.h"
#include "tests/golden_update.h"

namespace {

std::string registeredList() {
  std::ostringstream out;
  for (uint32_t k = 0; k < feOps.count; ++k) {
    const char* text;
    int32_t n;
    feNameText(feOps.entries[k].name, &text, &n);
    out << k << ' ' << std::string(text, static_cast<size_t>(n)) << ' ' << feOps.entries[k].signature << '\n';
  }
  return out.str();
}

TEST(Registration, OperatorsAreRegisteredInTheFixedOrder) {
  ASSERT_EQ(feInitFresh(), 0);
  std::string list = registeredList();
  feClose();
  const std::string path = std::string(KX_SOURCE_DIR) + "/tests/fe/golden/operators.txt";
  std::ifstream in(path, std::ios::binary);
  std::stringstream want;
  want << in.rdbuf();
  if (golden_update::on() && list != want.str()) {
    std::ofstream(path, std::ios::binary) << list;
    FAIL() << golden_update::rewrote(path);
  }
  ASSERT_TRUE(in) << path;
  EXPECT_EQ(list, want.str());
}

}  // namespace
