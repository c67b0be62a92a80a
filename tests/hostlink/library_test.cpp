// The plug-in interface library as built for each edition: it exports the
// lists and nothing else, xtest2 shows its box, and a name this process
// lacks reaches the library's fallback, which says so and answers 0.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "platform/testing.h"
#include "tests/hostlink/names_testing.h"
#include "tests/kit/checker.h"

namespace {

namespace ht = hostlink_testing;

std::set<std::string> dynamicSymbols(const std::string& path, bool demangled) {
  const checker::Run nm = checker::run({"nm", demangled ? "-DC" : "-D", "--defined-only", path});
  EXPECT_TRUE(nm.exitedZero()) << nm.err;
  std::set<std::string> out;
  std::istringstream lines(nm.out);
  for (std::string s; std::getline(lines, s);) {
    // "VALUE TYPE NAME"; a demangled name holds spaces
    size_t type = s.find(' ');
    if (type != std::string::npos && s.size() > type + 3) out.insert(s.substr(type + 3));
  }
  return out;
}

std::string library(const char* edition) { return std::string(kxPath(KX_PROGRAM_DIR, "/")) + edition + "/Hostlink.so"; }

TEST(HostlinkLibrary, EachBuildExportsExactlyItsLists) {
  std::vector<ht::Entry> entries = ht::readList();
  for (const char* edition : {"standart", "custom"}) {
    SCOPED_TRACE(edition);
    if (std::string(edition) == "custom")
      for (const ht::Entry& e : ht::readList("names_custom.list")) entries.push_back(e);
    EXPECT_EQ(dynamicSymbols(library(edition), false), ht::listedSymbols(entries, false));
    EXPECT_EQ(dynamicSymbols(library(edition), true), ht::listedSymbols(entries, true));
    const checker::Run elf = checker::run({"readelf", "-d", library(edition)});
    EXPECT_NE(elf.out.find("Library soname: [Hostlink.so]"), std::string::npos) << elf.out;
  }
}

class HostlinkLoaded : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = dlopen(library("standart").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    platform::testing::clearAnswers();
  }
  void TearDown() override {
    platform::testing::clearAnswers();
    if (handle) dlclose(handle);
  }
  template <class F>
  F fn(const char* name) {
    void* p = dlsym(handle, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }
  void* handle = nullptr;
};

TEST_F(HostlinkLoaded, Xtest2ShowsOneTestBoxWithOk) {
  fn<void (*)()>("xtest2")();
  const auto& tr = platform::testing::transcript();
  ASSERT_EQ(tr.size(), 1u);
  EXPECT_EQ(tr[0].kind, "box");
  EXPECT_EQ(tr[0].text, "Test");
  EXPECT_EQ(tr[0].type, 0u);  // MB_OK, no icon
  EXPECT_EQ(tr[0].answer, "box IDOK");
}

// Looked up in the library itself, a name reaches the definition that runs
// when the program lacks it.
TEST_F(HostlinkLoaded, ANameTheProcessLacksIsReportedAndAnswersZero) {
  struct Case {
    const char* name;
    const char* log;  // what stderr shows for two calls
  } cases[] = {
      {"vectDot3", "[Hostlink] vectDot3 is not in this program\n[Hostlink] vectDot3 is not in this program\n"},
      {"SetGobjectOpenGLCallback", "[Hostlink] SetGobjectOpenGLCallback is not in this program\n"},
      {"SetInitializeOpenGLLightCallback", "[Hostlink] SetInitializeOpenGLLightCallback is not in this program\n"},
      {"IsJISMSByte", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    double sum = 0;
    if (std::string(c.name) == "vectDot3") {
      const double a[3] = {1, 2, 3};
      auto dot = fn<double (*)(const double*, const double*)>(c.name);
      sum = dot(a, a) + dot(a, a);
    } else if (std::string(c.name) == "IsJISMSByte") {
      auto lead = fn<int32_t (*)(int32_t)>(c.name);
      sum = lead(0x81) + lead(0xE0);
    } else {
      auto set = fn<void* (*)(void*)>(c.name);
      sum = (set(handle) != nullptr) + (set(nullptr) != nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
    EXPECT_EQ(sum, 0);
  }
}

}  // namespace
