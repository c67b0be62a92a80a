// The plug-in interface header: it declares exactly the lists' plain
// functions, builds as C++ beside the translator header, and its records
// have the sizes the program's have.
#include "hostlink/hostlink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "hostlink/xlate.h"
#include "tests/hostlink/names_testing.h"  // repeats XlateProc and xlateLoad: both must agree

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HostlinkHeader, DeclaresEveryListedFunctionAndNoOther) {
  std::set<std::string> listed;
  for (const char* list : {"names.list", "names_custom.list"})
    for (const hostlink_testing::Entry& e : hostlink_testing::readList(list))
      if (e.kind != "member") listed.insert(e.symbols[0]);
  ASSERT_EQ(listed.size(), 379u + 11u);
  // a declaration: a line of the form "<result> name(...);" outside comments and typedefs
  const std::regex declaration(R"(^[A-Za-z_][\w\s\*]*?[\s\*](\w+)\([^;]*\)( KX_PRINTF\(\d, \d\))?;$)");
  std::set<std::string> declared;
  std::istringstream header(readFile(kxPath(KX_SOURCE_DIR, "/hostlink/hostlink.h")));
  for (std::string line; std::getline(header, line);) {
    std::smatch m;
    if (line.rfind("typedef", 0) == 0 || !std::regex_match(line, m, declaration)) continue;
    EXPECT_TRUE(declared.insert(m[1]).second) << m[1] << " declared twice";
  }
  EXPECT_EQ(declared, listed);
}

// Plug-ins hold these records themselves, so their sizes are the interface.
TEST(HostlinkHeader, RecordsHaveTheirSizes) {
  EXPECT_EQ(sizeof(FeObj), 16u);
  EXPECT_EQ(sizeof(FeText), 16u);
  EXPECT_EQ(sizeof(HatchLineSet), 64u);
  XlateProc proc = nullptr;
  int32_t (*load)(const char*, XlateProc, int32_t) = xlateLoad;
  EXPECT_EQ(proc, nullptr);
  EXPECT_NE(load, nullptr);
}

}  // namespace
