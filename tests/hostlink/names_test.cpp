// The plug-in interface's name list: every name once, each group the size
// plug-ins were built against, member symbols naming the members they say.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/hostlink/names_testing.h"

namespace {

using hostlink_testing::Entry;
using hostlink_testing::readList;

std::string demangle(const std::string& symbol) {
  int status = 0;
  char* text = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
  std::string result = status == 0 ? text : "";
  std::free(text);
  return result;
}

TEST(HostlinkNames, GroupsHoldTheirCounts) {
  std::map<std::string, int> count;
  int plain = 0, members = 0, tests = 0;
  for (const Entry& e : readList()) {
    if (e.kind == "c") {
      ++plain;
      ++count[e.group];
    } else if (e.kind == "member") {
      ++members;
      EXPECT_EQ(e.group, "transform");
    } else if (e.kind == "test") {
      ++tests;
      EXPECT_EQ(e.symbols, std::vector<std::string>{"xtest2"});
    } else {
      ADD_FAILURE() << "unknown kind " << e.kind;
    }
  }
  EXPECT_EQ(tests, 1);
  EXPECT_EQ(members, 31);
  EXPECT_EQ(plain, 378);
  const std::map<std::string, int> expected = {
      {"script", 58}, {"model", 137},    {"windows", 9},    {"views", 56},   {"classes", 39},  {"tools", 11},
      {"text", 34},   {"dimensions", 5}, {"curves", 23},    {"exchange", 2}, {"custom", 3},    {"unowned", 1}};
  EXPECT_EQ(count, expected);
}

TEST(HostlinkNames, EverySymbolOnceAndPlainNamesAreIdentifiers) {
  std::set<std::string> seen;
  for (const Entry& e : readList()) {
    ASSERT_FALSE(e.symbols.empty());
    for (const std::string& s : e.symbols) {
      EXPECT_TRUE(seen.insert(s).second) << s << " twice";
      EXPECT_EQ(s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"),
                std::string::npos)
          << s;
    }
    if (e.kind == "c") {
      EXPECT_EQ(e.symbols.size(), 1u) << e.symbols[0];
    }
  }
}

// A mistyped mangled name would export a member no plug-in calls and leave
// the one it calls unbound.
TEST(HostlinkNames, MemberSymbolsDemangleToTheirMember) {
  std::set<std::string> memberNames;
  for (const Entry& e : readList()) {
    if (e.kind != "member") continue;
    EXPECT_TRUE(memberNames.insert(e.member).second) << e.member << " twice";
    const bool ctor = e.member == "CCurTrans::CCurTrans()" || e.member == "CTransform::CTransform()";
    const bool dtor = e.member.find("::~") != std::string::npos;
    // the complete and base variants, and for the virtual destructors the deleting one
    EXPECT_EQ(e.symbols.size(), ctor ? 2u : dtor ? 3u : 1u) << e.member;
    for (const std::string& s : e.symbols) EXPECT_EQ(demangle(s), e.member) << s;
  }
}

}  // namespace
