// Operators a procedure body runs in place, without an execution-stack entry
// of their own, and the quick arithmetic on two numbers: each must give what
// the operator gives when it runs from its own entry, results and errors
// alike.
#include <cstdio>
#include <string>

#include "exec_fixture.h"

namespace {

class ExecQuickTest : public FeExecTest {
 protected:
  struct Outcome {
    int rc;
    std::string stack, errorName, command, ostack;
  };

  // The operand stack as stack() gives it, but reals in full, emptied.
  std::string exactStack() {
    std::string out;
    for (int32_t i = 0; i < feStackDepth(feOperandStack); ++i) {
      const FeObj* v = feStackEntries(feOperandStack) + i;
      if (!feIs(v, FeType::Real)) continue;
      char text[40];
      std::snprintf(text, sizeof text, "%.17gr", v->r);
      out += std::string(out.empty() ? "" : " ") + text;
    }
    return out + " | " + stack();
  }

  Outcome outcome(const std::string& text) {
    Outcome o;
    o.rc = run(text.c_str());
    o.stack = exactStack();
    o.errorName = errorEntry("errorname");
    o.command = errorEntry("command");
    o.ostack = errorEntry("ostack");
    return o;
  }
};

// The operands, the operator and what it leaves: its reals in full, then the
// operand stack as printed, with stopped's flag on top (null: a dictionary
// is left, which prints its address).
struct QuickCase {
  const char* operands;
  const char* op;
  bool fails;
  const char* expected;
};

constexpr QuickCase kCases[] = {
    {"2 3", "add", false, " | 5 false"},
    {"2147483647 1", "add", false, "2147483648r | 2.14748e+09r false"},
    {"-2147483648 -1", "add", false, "-2147483649r | -2.14748e+09r false"},
    {"-2147483648 1", "sub", false, "-2147483649r | -2.14748e+09r false"},
    {"65536 65536", "mul", false, "4294967296r | 4.29497e+09r false"},
    {"-2147483648 -1", "mul", false, "2147483648r | 2.14748e+09r false"},
    {"46341 -46341", "mul", false, "-2147488281r | -2.14749e+09r false"},
    {"1 2.5", "add", false, "3.5r | 3.5r false"},
    {"2.5 1", "sub", false, "1.5r | 1.5r false"},
    {"3 3", "lt", false, " | false false"},
    {"3 3", "le", false, " | true false"},
    {"1 2.5", "gt", false, " | false false"},
    {"2.5 2.5", "ge", false, " | true false"},
    {"3 3", "eq", false, " | true false"},
    {"3 3.0", "eq", false, " | true false"},
    {"3 4", "ne", false, " | true false"},
    {"(a) (b)", "lt", false, " | true false"},
    {"1 (x)", "add", true, " | 1 (x) true"},
    {"(x) 1", "lt", true, " | (x) 1 true"},
    {"1", "add", true, " | 1 true"},
    {"", "mul", true, " | true"},
    {"/n 1", "ge", true, " | /n 1 true"},
    {"<< /k 4 >> /k", "get", false, " | 4 false"},
    {"<< /k (four) >> (k)", "get", false, " | (four) false"},
    {"[ 5 6 ] 1", "get", false, " | 6 false"},
    {"dq /z", "get", true, nullptr},
};

TEST_F(ExecQuickTest, ABodyRunsOperatorsAsTheirOwnEntriesWould) {
  ASSERT_EQ(run("/dq << /k 4 >> def"), 0);
  for (const QuickCase& c : kCases) {
    std::string operands = c.operands;
    Outcome inBody = outcome("{ " + operands + " " + c.op + " } stopped");
    // exec gives the operator an entry of its own.
    Outcome ownEntry = outcome("{ " + operands + " /" + c.op + " load exec } stopped");
    std::string where = std::string(c.operands) + " " + c.op;
    if (c.expected) {
      EXPECT_EQ(inBody.stack, c.expected) << where;
    }
    EXPECT_EQ(inBody.stack, ownEntry.stack) << where;
    EXPECT_EQ(inBody.rc, ownEntry.rc) << where;
    if (!c.fails) continue;
    EXPECT_EQ(inBody.errorName, ownEntry.errorName) << where;
    EXPECT_EQ(inBody.command, "--" + std::string(c.op) + "--") << where;
    EXPECT_EQ(inBody.ostack, ownEntry.ostack) << where;
  }
}

TEST_F(ExecQuickTest, AFailedOperatorInABodyIsRaisedFromItsOwnEntry) {
  // The error's execution stack shows the body stepped past the operator
  // and the operator gone, as when it had an entry; the body's remaining
  // elements still run from a handler that continues.
  ASSERT_EQ(run("{ 1 (x) add 7 } stopped"), FE_TYPECHECK);
  EXPECT_EQ(stack(), "1 (x) true");
  std::string estack = errorEntry("estack");
  EXPECT_NE(estack.find("{7 } --recorderror-- ]"), std::string::npos) << estack;
  EXPECT_EQ(estack.find("--add--"), std::string::npos) << estack;
}

TEST_F(ExecQuickTest, NamesInABodyFindValuesAndOperatorsAsTheirEntriesWould) {
  ASSERT_EQ(run("/v 5 def /p { v 1 add } def p p add"), 0);
  EXPECT_EQ(stack(), "12");
  ASSERT_EQ(run("{ nosuchname } stopped"), FE_UNDEFINED);
  EXPECT_EQ(stack(), "true");
  EXPECT_EQ(errorEntry("command"), "nosuchname");
  // A name redefined to another operator runs that one.
  ASSERT_EQ(run("/add /sub load def { 5 3 add } exec"), 0);
  EXPECT_EQ(stack(), "2");
}

}  // namespace
