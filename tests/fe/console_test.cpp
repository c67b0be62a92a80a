// Console output: the printing operators, the line wrap of ==, and the aOut
// redirect.
#include <algorithm>
#include <string>

#include "exec_fixture.h"

namespace {

using ConsoleTest = FeExecTest;

std::string withoutCr(std::string s) {
  std::erase(s, '\r');
  return s;
}

TEST_F(ConsoleTest, PrintingOperators) {
  // = and stack write a value's text, while == and pstack write a form that shows its kind: (a)
  // keeps its parentheses, /n its slash, and character 11 becomes \13. Both listings start from
  // the top of the stack.
  const struct {
    const char* script;
    const char* out;
  } cases[] = {
      {"(ab) print 5 print", "ab5"},
      {"(a\\011b) = (a\\011\\013) ==", "a\tb\r(a\\t\\13)\r"},
      {"/n = /n == { 1 /x } ==", "n\r/n\r{1 /x }\r"},
      {"1 (a) stack", "a\r1\r"},
      {"1 (a) pstack", "(a)\r1\r"},
      {"prompt", "PS>"},
  };
  for (const auto& c : cases) {
    feExecOut().clear();
    EXPECT_EQ(run(c.script), 0) << c.script;
    EXPECT_EQ(feExecOut(), c.out) << c.script;
    stack();
  }
  ASSERT_EQ(run("1 (a) stack"), 0);
  EXPECT_EQ(stack(), "1 (a)") << "listing the stack leaves it as it was";
}

TEST_F(ConsoleTest, LongValuesWrapAfterSixtyCharacters) {
  ASSERT_EQ(run("[ 1000 1 1040 {} for ] =="), 0);
  std::string out = feExecOut();
  std::string plain = withoutCr(out);
  ASSERT_EQ(plain.substr(0, 11), "[1000 1001 ");
  // The array prints as a bracket, 41 numbers of four digits with a blank each, and a bracket: 1 +
  // 205 + 1 = 207.
  EXPECT_EQ(plain.size(), 1 + 41 * 5 + 1u);
  size_t line = 0, longest = 0;
  for (char ch : out) {
    line = ch == '\r' ? 0 : line + 1;
    longest = std::max(longest, line);
  }
  // The piece that passes 60 starts the line and is not counted.
  EXPECT_EQ(longest, 64u);
  // The lines hold 60, 61, 64 and 22 characters, which add up to 207: three wraps and the final
  // line end make four.
  EXPECT_GE(std::count(out.begin(), out.end(), '\r'), 4);
  feExecOut().clear();
  ASSERT_EQ(run("[ 1000 1 1040 {} for ] ="), 0);
  EXPECT_EQ(feExecOut(), "--nostringvalue--\r") << "= does not wrap";
}

TEST_F(ConsoleTest, PrintingAnArrayThatHoldsItselfIsALimitcheck) {
  ASSERT_EQ(run("/a 1 array def a 0 a put { a == } stopped"), FE_LIMITCHECK);
  EXPECT_EQ(errorEntry("errorname"), "/limitcheck");
  stack();
  ASSERT_EQ(run("a 0 null put"), 0);  // the cycle would never be released
}

TEST_F(ConsoleTest, RedirectReceivesEveryPieceAndTheConsoleNothing) {
  // store replaces out where it is already defined, which is why /out is set to an empty array
  // first.
  ASSERT_EQ(run("/out [ ] def /collect { [ /s ] aMdef /out out [ s ] aCat store } def"), 0);
  ASSERT_EQ(run("/v [ 1000 1 1040 {} for ] def"), 0);
  feExecOut().clear();
  ASSERT_EQ(run("/collect load aOut v == null aOut"), 0);
  EXPECT_EQ(feExecOut(), "");
  FeObj out;
  ASSERT_EQ(feDictGetName(&feUserDict, "out", &out), 0);
  std::string joined;
  for (int32_t k = 0; k < out.len; ++k) {
    const FeObj* piece = feArrayAt(&out, k);
    ASSERT_TRUE(feIs(piece, FeType::String));
    joined += feTestText(piece);
  }
  EXPECT_EQ(out.len, 2 + 41 * 2 + 1) << "bracket, each number and blank, bracket, line end";
  feFree(&out);
  ASSERT_EQ(run("v =="), 0);
  // withoutCr also removes the final line end that the redirect did receive, so one is added back.
  EXPECT_EQ(joined, withoutCr(feExecOut()) + "\r") << "the same text, without the console's wrapping";
  ASSERT_EQ(run("/out [ ] def"), 0);
}

TEST_F(ConsoleTest, RedirectThatPrintsReachesTheConsole) {
  // Output printed inside echo goes to the console and not back to echo, which would otherwise
  // call itself without end. So x comes out as <x>, and y, after null aOut, appears plain.
  ASSERT_EQ(run("/echo { (<) print print (>) print } def /echo load aOut (x) print null aOut (y) print"), 0);
  EXPECT_EQ(feExecOut(), "<x>y");
}

}  // namespace
