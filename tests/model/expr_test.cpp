// Typed-value expressions: the evaluator's table of cases with its error
// codes, procedure calls through the interpreter, nesting bounds, and random
// expressions checked against python3 evaluating the same trees.
#include "model/expr.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/model/units_fixture.h"
#include "tests/required_tool.h"

namespace {

// value counts only when rc is 0; for a failing text the tests expect the result to be set to 0.
struct ExprCase {
  const char* text;
  double value;
  int rc;
};

class Expr : public UnitsTest {
 protected:
  // The text is passed with its length, so the evaluator is not told to look for a terminating
  // zero.
  static int eval(const std::string& text, double* v) { return aExpEval(text.data(), static_cast<int32_t>(text.size()), v); }
};

TEST_F(Expr, Table) {
  const double inf = HUGE_VAL;
  // Some answers are easy to misread. ":" divides after the sum, so 1+1:2 is 2:2 = 1. A leading 0
  // means octal, so 010 is 8 and 08 is an error. A comma is a decimal point, braces group like
  // parentheses, and 1/0 gives infinity with code 0. 0e999999999 must stay 0, though the power
  // alone would overflow.
  const ExprCase cases[] = {
      {"1+2*3", 7, 0},           {"(1+2)*3", 9, 0},        {"2*-3", -6, 0},        {"-2*3", -6, 0},
      {"--3", 3, 0},             {"2+--3", 5, 0},          {"+4", 4, 0},           {"1+1:2", 1, 0},
      {"3<4", 1, 0},             {"3>4", 0, 0},            {"2<=2", 1, 0},         {"2>=3", 0, 0},
      {"2==2", 1, 0},            {"2!=2", 0, 0},           {"1<2&&3<4", 1, 0},     {"1<2&&3>4", 0, 0},
      {"1>2||3<4", 1, 0},        {"(1&&0)+5", 5, 0},      {"(1<2&&2<1||1)*3", 3, 0},       {"010", 8, 0},          {"0x1F", 31, 0},
      {"16#ff", 255, 0},         {"2#101", 5, 0},          {"1_000", 1000, 0},     {"1e3", 1000, 0},
      {"1e+3", 1000, 0},         {"2.5e-1", 0.25, 0},      {"1,5", 1.5, 0},        {".5", 0.5, 0},
      {"{1+1}*2", 4, 0},         {" 7 ", 7, 0},            {"1e999999999", inf, 0}, {"0e999999999", 0, 0},
      {"1e-999999999", 0, 0},    {"1/0", inf, 0},          {"(5", 0, kExprSyntax}, {"5)", 0, kExprSyntax},
      {"()", 0, kExprMissingLeftParen}, {")", 0, kExprMissingLeftParen}, {"2 3", 0, kExprSyntax},
      {"08", 0, kExprSyntax},    {"2x", 0, kExprNameAfterOperand}, {"", 0, kExprSyntax}, {"1+", 0, kExprSyntax},
      {"1 % 2", 0, kExprSyntax}, {"1=2", 0, kExprSyntax}, {"1&2", 0, kExprSyntax}, {"*3", 0, kExprSyntax},
      {"x", 0, kExprNoVariable}, {"((((1))))", 1, 0},
  };
  for (const ExprCase& c : cases) {
    // Starting at -1 shows that the evaluator itself writes the 0 on failure.
    double v = -1;
    EXPECT_EQ(eval(c.text, &v), c.rc) << c.text;
    if (c.rc == 0) EXPECT_EQ(v, c.value) << c.text;
    else EXPECT_EQ(v, 0) << c.text;
  }
}

// Pins an order that differs from C++: against NaN, <, <= and == answer 1 and != answers 0. As an
// operand of && or ||, NaN counts as false, so n||0 is 0.
TEST_F(Expr, NaNComparisons) {
  const char* ones[] = {"n<1", "n<=1", "n==1"};
  const char* zeros[] = {"n>1", "n>=1", "n!=1", "n&&1", "n||0"};
  // The lookup answers NaN for whatever name is asked, which is how n gets its value; there is no
  // literal for it.
  exprSeams.resolveVarLookup = [](const char*, int32_t, double* v, int32_t* d) {
    *v = std::nan("");
    *d = 0;
    return 0;
  };
  for (const char* t : ones) {
    double v;
    ASSERT_EQ(eval(t, &v), 0) << t;
    EXPECT_EQ(v, 1) << t;
  }
  for (const char* t : zeros) {
    double v;
    ASSERT_EQ(eval(t, &v), 0) << t;
    EXPECT_EQ(v, 0) << t;
  }
}

TEST_F(Expr, BoundedStacksAndNesting) {
  std::string deep(31, '(');
  double v;
  // 31 open parentheses still fit, and one more is refused in the next check.
  EXPECT_EQ(eval(deep + "1" + std::string(31, ')'), &v), 0);
  EXPECT_EQ(eval(std::string(32, '(') + "1" + std::string(32, ')'), &v), kExprSyntax) << "31 pending operators";
  // 33 pending values: 1+(1+(1+ ... needs one value per level.
  std::string wide;
  for (int k = 0; k < 33; ++k) wide += "1*(";
  EXPECT_EQ(eval(wide + "1" + std::string(33, ')'), &v), kExprSyntax);

  // f drops its argument and returns 1, so the chain of 100 calls is valid apart from its depth.
  feExecute("/f { pop 1 } def");
  std::string calls;
  for (int k = 0; k < 100; ++k) calls += "f(";
  calls += "1" + std::string(100, ')');
  EXPECT_EQ(eval(calls, &v), kExprSyntax);
  // The depth counter must be back at 0 after a failure; a leftover count would make later,
  // harmless expressions hit the bound too early.
  EXPECT_EQ(exprEvalDepth(), 0);

  // A name callback that evaluates again recurses until the bound stops it.
  exprSeams.resolveVarLookup = [](const char*, int32_t, double* v, int32_t* d) { return aExpEval("y", 1, v) ?: (*d = 0); };
  EXPECT_EQ(eval("y", &v), kExprSyntax);
  EXPECT_EQ(exprEvalDepth(), 0);
}

TEST_F(Expr, ProcedureCalls) {
  // /IF gets condition, first and second value. For 1 5 6 the roll gives 5 6 1, and the non-zero
  // test drops the 6 and leaves 5; for 0 5 6 the other branch leaves 6. truth returns a boolean,
  // which counts as 1 in the sum.
  ASSERT_EQ(feExecute("/add3 { add add cvr } def /str { pop (text) } def /none { pop } def "
                      "/IF { 3 -1 roll 0 ne { pop } { exch pop } ifelse } def /truth { pop true } def"),
            0);
  const ExprCase cases[] = {
      {"add3(1; 2; 3)*2", 12, 0},
      {"add3(1; add3(1;1;1); 2+3)", 9, 0},
      {"if(1; 5; 6)", 5, 0},
      {"ifelse(0; 5; 6)", 6, 0},
      {"truth(0)+1", 2, 0},
      {"str(1)", 0, kExprCallBadType},
      {"none(1)", 0, kExprCallNoResult},
      {"add3(1; 2", 0, kExprSyntax},
      {"add3(1; (; 3)", 0, kExprSyntax},
      {"1 add3(1;2;3)", 0, kExprNameAfterOperand},
      {"nosuchproc(1)", 0, FE_UNDEFINED},
  };
  for (const ExprCase& c : cases) {
    // Puts three known operands, a mark among them, under each evaluation, so that a lost or
    // leftover operand shows up even when the call fails.
    feExecute("clear 99 mark 98");
    double v = -1;
    EXPECT_EQ(eval(c.text, &v), c.rc) << c.text;
    if (c.rc == 0) EXPECT_EQ(v, c.value) << c.text;
    // The operand stack is as it was before the call.
    EXPECT_EQ(feStackDepth(feOperandStack), 3) << c.text;
    EXPECT_EQ(top(), "98") << c.text;
  }
}

TEST_F(Expr, BuiltIns) {
  EXPECT_EQ(run("(1+2*3) aExpEval"), "7");
  EXPECT_EQ(run("(2*4) ?"), "8");
  int rc = 0;
  run("(5)) aExpEval", &rc);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(run("aDecimalPtComma"), "0");
}

// ---- Random expressions against python3 ----------------------------------------

struct Tree {
  std::string infix;
  std::string prefix;
  int prec;
};

// Infix text with the fewest parentheses our precedences need, and the same
// tree in prefix form for python3.
class Gen {
 public:
  Gen(uint64_t seed, bool decimals) : rng(seed), decimals(decimals) {}
  Tree make(int depth) {
    std::uniform_int_distribution<int> pick(0, 9);
    // At depth 0 only literals remain, which ends the recursion. Above it, 3 of 10 picks give a
    // literal, 1 a negation and 6 a binary operator.
    const int k = depth <= 0 ? 0 : pick(rng);
    if (k <= 2) return literal();
    if (k == 3) {
      Tree t = make(depth - 1);
      // An operand weaker than 15 gets parentheses, but a negated negation does not, so texts such
      // as --3 occur too.
      return {"-" + wrap(t, 15), "n " + t.prefix, 15};
    }
    static const char ops[] = "+-*/";
    const char op = ops[pick(rng) % 4];
    const int prec = op == '+' || op == '-' ? 13 : 14;
    // The left tree is made fully before the right one, so the same seed gives the same
    // expressions on each run.
    Tree l = make(depth - 1), r = make(depth - 1);
    return {wrap(l, prec) + op + wrapRight(r, prec), std::string(1, op) + " " + l.prefix + " " + r.prefix, prec};
  }

 private:
  std::mt19937_64 rng;
  bool decimals;
  static std::string wrap(const Tree& t, int prec) { return t.prec < prec ? "(" + t.infix + ")" : t.infix; }
  // The right side is wrapped at equal strength as well, because operators group to the left:
  // 8-(3-2) is 7, while 8-3-2 is 3.
  static std::string wrapRight(const Tree& t, int prec) { return t.prec <= prec ? "(" + t.infix + ")" : t.infix; }
  Tree literal() {
    std::uniform_int_distribution<int> whole(0, 99999), frac(0, 9999), zero(0, 7);
    // About one literal in eight is 0, which brings in divisions by zero and so infinities and
    // NaN. The others run from 1 to 9999.
    std::string s = zero(rng) == 0 ? "0" : std::to_string(whole(rng) % 9999 + 1);
    if (decimals) {
      std::string f = std::to_string(frac(rng));
      // The fraction is padded to four digits, so 37 becomes .0037 and not .37.
      s += "." + std::string(4 - f.size(), '0') + f;
    }
    return {s, s, 16};
  }
};

// The hexadecimal form shows each bit of the value and the sign of zero, so equal texts mean equal
// results. NaNs are all written alike, as their sign and payload do not matter here.
std::string hexOf(double d) {
  if (std::isnan(d)) return "nan";
  char b[64];
  std::snprintf(b, sizeof b, "%a", d);
  return b;
}

// python3 reads "prefix" lines and prints, per line, the value with the
// scanner's digit accumulation (float.hex, "nan") and the largest relative
// difference of an accumulated literal from its correctly rounded value.
const char kPython[] = R"PY(
import math, sys
def lit(t):
    w, _, f = t.partition('.')
    v = 0.0
    for c in w: v = v * 10 + int(c)
    s = 1.0
    for c in f:
        s /= 10
        v += int(c) * s
    return v
def div(a, b):
    if b == 0:
        if a == 0 or math.isnan(a): return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b
worst = 0.0
def ev(tokens):
    global worst
    t = tokens.pop()
    if t == 'n': return -ev(tokens)
    if t in '+-*/' and len(t) == 1:
        a = ev(tokens); b = ev(tokens)
        if t == '+': return a + b
        if t == '-': return a - b
        if t == '*': return a * b
        return div(a, b)
    v = lit(t); exact = float(t)
    if exact: worst = max(worst, abs(v - exact) / abs(exact))
    return v
for line in sys.stdin:
    worst = 0.0
    v = ev(line.split()[::-1])
    print('nan' if math.isnan(v) else v.hex(), repr(worst))
)PY";

// Removes the folder on each way out of the test, including the early return of a failed ASSERT.
// The error code keeps the destructor from throwing.
struct ScratchGone {
  std::string path;
  ~ScratchGone() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

TEST_F(Expr, RandomExpressionsAgreeWithPython) {
  if (std::system("python3 -c pass > /dev/null 2>&1") != 0) KX_TOOL_MISSING("python3");
  const std::string dir = ::testing::TempDir();
  // A folder of this run's own: runs side by side share the temporary folder.
  std::string scratch = dir + "/kx_expr_XXXXXX";
  ASSERT_NE(::mkdtemp(scratch.data()), nullptr) << scratch;
  const ScratchGone gone{scratch};
  const std::string script = scratch + "/kx_expr.py", input = scratch + "/kx_expr.in",
                    output = scratch + "/kx_expr.out";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before python3 starts.
  std::ofstream(script) << kPython;
  std::vector<Tree> trees;
  std::vector<bool> isDecimal;
  // The first set uses whole numbers and the second decimals, each with its own seed. They are
  // marked apart because their literals are held to different accuracy.
  for (int set = 0; set < 2; ++set) {
    Gen gen(0x5eed + set, set == 1);
    for (int k = 0; k < 10000; ++k) {
      trees.push_back(gen.make(5));
      isDecimal.push_back(set == 1);
    }
  }
  {
    // The enclosing block closes the stream, so all lines are written out before python3 reads the
    // file.
    std::ofstream in(input);
    for (const Tree& t : trees) in << t.prefix << '\n';
  }
  ASSERT_EQ(std::system(("python3 " + script + " < " + input + " > " + output).c_str()), 0);
  std::ifstream out(output);
  int checked = 0;
  for (size_t k = 0; k < trees.size(); ++k) {
    std::string want;
    double worst;
    // Python prints one line per tree in the order written, so line k belongs to trees[k]. A
    // missing line fails here.
    ASSERT_TRUE(out >> want >> worst) << k;
    double v;
    ASSERT_EQ(eval(trees[k].infix, &v), 0) << trees[k].infix;
    // python3 uses the scanner's accumulation of digits; that and our
    // evaluation order must agree to the bit.
    if (want == "nan") EXPECT_TRUE(std::isnan(v)) << trees[k].infix;
    else EXPECT_EQ(hexOf(v), hexOf(std::strtod(want.c_str(), nullptr))) << trees[k].infix;
    // Adding decimal digits one by one can round at each step, so a small relative error is
    // allowed. Whole numbers up to 9999 are exact and must show none.
    if (isDecimal[k]) EXPECT_LE(worst, 1e-12) << trees[k].infix;
    else EXPECT_EQ(worst, 0) << trees[k].infix;
    ++checked;
  }
  // Two sets of 10000 trees; the count makes sure that the loop really compared them all.
  EXPECT_EQ(checked, 20000);
}

}  // namespace
