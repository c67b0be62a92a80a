// The scanner under the executor: text run from strings and files.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fe/exec.h"
#include "fe/file.h"
#include "fe/scan.h"
#include "fe_fixture.h"

namespace {

class FeScanExec : public ::testing::Test {
 protected:
  FeSeams saved{};
  void SetUp() override {
    // The seams are saved before any is replaced. Tear-down puts them back only after feClose, so
    // output written while closing still lands in the test buffer and later tests see the original
    // functions.
    saved = feSeams;
    feTestOut().clear();
    feSeams.write = [](const char* text, int32_t length) { feTestOut().append(text, static_cast<size_t>(length)); };
    ASSERT_EQ(feInitFresh(), 0);
  }
  void TearDown() override {
    feClose();
    feSeams = saved;
  }
  // The operand stack, bottom first, in the "==" form; then cleared.
  std::string stack() {
    std::string out;
    for (int32_t d = feStackDepth(feOperandStack) - 1; d >= 0; --d) {
      // Depth 0 is the top, so the loop starts at the deepest object. The buffer is emptied before
      // each print because all objects share it, and it ends up holding the text of the last one
      // printed.
      feTestOut().clear();
      fePrint(feStackPeek(feOperandStack, d), 1);
      out += feTestOut() + (d ? " " : "");
    }
    feStackClear(feOperandStack);
    return out;
  }
};

// The second run must give the same result as the first, so both results are left on the stack and
// compared together: "a:b" gives "5 5".
TEST_F(FeScanExec, SameStringRunsTheSameTwice) {
  ASSERT_EQ(feExecute("/d 1 dict def d /b 5 put /a d def /f {} def"), 0);
  struct Case {
    const char* text;
    const char* once;
  } cases[] = {
      {"a:b", "5"},
      {"f(4)", "4"},
      {"//(1+2)", "3"},
      {"//(1 + 2 * 3)", "7"},
      {"f(a:b)", "5"},
      {"{a:b} exec", "5"},
  };
  for (const Case& c : cases) {
    FeObj s = feTestStr(c.text);
    // The flag makes the string executable, so feExecObj scans and runs its text.
    s.flags |= FE_EXEC;
    EXPECT_EQ(feExecObj(&s), 0) << c.text;
    EXPECT_EQ(feExecObj(&s), 0) << c.text;
    EXPECT_EQ(stack(), std::string(c.once) + " " + c.once) << c.text;
    EXPECT_EQ(feTestText(&s), c.text);
    feFree(&s);
  }
}

TEST_F(FeScanExec, UndefinedNamePrintsTheErrorForm) {
  feTestOut().clear();
  EXPECT_EQ(feExecuteX("1 nosuchname 2"), FE_UNDEFINED);
  EXPECT_EQ(feTestOut(), "%%[ Error: undefined; OffendingCommand: nosuchname ]%%\r");
}

TEST_F(FeScanExec, SyntaxErrorsReachTheCaller) {
  EXPECT_EQ(feExecute("1 }"), FE_SYNTAXERROR);
  EXPECT_EQ(feExecute("(open"), FE_SYNTAXERROR);
  // Deep nesting has to come back as an error code, however many braces the text holds.
  EXPECT_EQ(feExecute(std::string(10000, '{').c_str()), FE_LIMITCHECK);
  feStackClear(feOperandStack);
}

TEST_F(FeScanExec, RunExecutesAFileAndClosesIt) {
  // The process id in the name keeps test processes running side by side off each other's file.
  std::string path = std::string(::testing::TempDir()) + "/run" + std::to_string(::getpid()) + ".fe";
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("/x 40 def\r\n/y //(x + 2) def y\n", f);
  std::fclose(f);
  std::string text = "(" + path + ") run";
  EXPECT_EQ(feExecute(text.c_str()), 0);
  // The infix text compiles to a procedure followed by exec, so y holds 40 + 2 and not the
  // procedure.
  EXPECT_EQ(stack(), "42");
  // An error inside the file unwinds through it; the file is closed.
  f = std::fopen(path.c_str(), "w");
  std::fputs("1 undefinedname 2\n", f);
  std::fclose(f);
  EXPECT_EQ(feExecute(text.c_str()), FE_UNDEFINED);
  // The 1 pushed before the failing name is still on the stack.
  feStackClear(feOperandStack);
  std::remove(path.c_str());
  EXPECT_EQ(feExecute("(/no/such/file.fe) run"), FE_INVALIDFILENAME);
  feStackClear(feOperandStack);
}

}  // namespace
