// The interpreter's own operators: arithmetic, comparison, logic,
// conversion, the operand stack, and the control and debugging operators.
#include <string>

#include "exec_fixture.h"
#include "fe/coreop.h"

namespace {

// In the expected stack the bottom entry comes first. A trailing r marks a real, so 2r and 2
// differ in type; strings stand in parentheses, literal names have a slash, and arrays close with
// a space before the bracket.
struct Case {
  const char* script;
  const char* stack;  // what is left, the operands of a failed call included
  int rc;
};

// Replaces itself with (caller), the trace marker and the procedure, so
// that the procedure runs above a trace.
int pushTrace(const FeObj* proc) {
  // The order matters: a trace prints the entry just below a marker, so "caller" goes under it,
  // and the procedure goes on top to run next. The string takes the operator's own place on the
  // execution stack.
  feMakeString(feExecTop(), "caller", 6);
  fePushCopy(&feExecStack, feTraceMarker());
  fePushCopy(&feExecStack, proc);
  feExecChanged();
  return 0;
}

class CoreOpsTest : public FeExecTest {
 protected:
  // The cases of one test share an interpreter. Each expected stack holds only that script's
  // leftovers, but definitions made by one script remain visible to the next.
  void check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      EXPECT_EQ(run(c.script), c.rc) << c.script;
      EXPECT_EQ(stack(), c.stack) << c.script;
    }
  }
};

// div gives a real even for 6 3, and division by zero gives an infinity, not an error. Arrays
// combine element by element, nested ones included: 3 times 30.5 gives the inner 91.5. A failed
// call leaves its operands as they were, which every error case here checks.
TEST_F(CoreOpsTest, Arithmetic) {
  check({
      {"2 3 add 7 2 sub 4 5 mul", "5 5 20", 0},
      {"1 2.5 add 6 3 div", "3.5r 2r", 0},
      // An integer result that leaves the 32-bit range becomes real.
      {"2147483647 1 add dup type exch 2147483648.0 eq", "realtype true", 0},
      {"-2147483648 1 sub type -2147483648 -1 mul type 65536 65536 mul type", "realtype realtype realtype", 0},
      {"1 0 div -1 0 div", "infr -infr", 0},
      {"[ 1 2 ] [ 3 4 ] add", "[4 6 ]", 0},
      {"[ 1 [ 2 3 ] ] [ 10 [ 20 30.5 ] ] mul", "[10 [40 91.5 ] ]", 0},
      {"[ 1 2 ] [ 3 ] add", "[1 2 ] [3 ]", FE_LENGTHCHECK},
      {"[ 1 (a) ] [ 2 3 ] sub", "[1 (a) ] [2 3 ]", FE_TYPECHECK},
      {"[ 1 ] 2 add", "[1 ] 2", FE_TYPECHECK},
      {"(a) 1 div", "(a) 1", FE_TYPECHECK},
      {"1 add", "1", FE_STACKUNDERFLOW},
  });
}

TEST_F(CoreOpsTest, SelfContainingArraysStopInsteadOfRecursingForever) {
  // Makes an array and a procedure that each hold themselves as element 0, so a plain walk through
  // the elements would never end.
  ASSERT_EQ(run("/a [ 0 ] def a 0 a put /p { 0 } def /p load 0 /p load put"), 0);
  EXPECT_EQ(run("a a add"), FE_LIMITCHECK);
  // The failed add leaves both references to the array on the stack; they are dropped here before
  // the next script.
  feStackClear(feOperandStack);
  EXPECT_EQ(run("/p load bind pop"), 0);
  // Break the cycles so that both arrays are released.
  ASSERT_EQ(run("a 0 0 put /p load 0 0 put"), 0);
}

// Quotients are cut toward zero and mod takes the sign of the dividend: -7 is -3 times 2 plus -1.
// The smallest integer divided by -1 would be 2147483648, which does not fit, so idiv fails while
// mod still answers 0. fmod refuses a negative divisor and one as close to zero as 0.000000001.
TEST_F(CoreOpsTest, IntegerAndRealRemainders) {
  check({
      {"-7 2 idiv 7 -2 idiv -7 2 mod 7 -2 mod", "-3 -3 -1 1", 0},
      {"7 0 idiv", "7 0", FE_RANGECHECK},
      {"7 0 mod", "7 0", FE_UNDEFINEDRESULT},
      {"7.0 2 idiv", "7r 2", FE_TYPECHECK},
      {"-2147483648 -1 idiv", "-2147483648 -1", FE_RANGECHECK},
      {"-2147483648 -1 mod", "0", 0},
      {"5.5 2 fmod -5.5 2 fmod", "1.5r -1.5r", 0},
      {"5.0 -2.0 fmod", "5r -2r", FE_UNDEFINED},
      {"5 0.000000001 fmod", "5 1e-09r", FE_UNDEFINED},
  });
}

// log is to base 10. The tangent is compared within a tolerance because 45 degrees has no exact
// value in radians. atan with y = -1 and x = 0 gives 270 instead of -90, and a negative zero for y
// gives plain 0.
TEST_F(CoreOpsTest, MathsInDegrees) {
  check({
      {"2 10 exp 100 log 4 sqrt", "1024r 2r 2r", 0},
      {"-1 sqrt", "-1", FE_RANGECHECK},
      {"90 sin 180 cos 45 tan 1 sub abs 0.000001 lt", "1r -1r true", 0},
      // The angle of (x, y) for the operands y x, never negative.
      {"0 90 atan 0 -1 atan 1 -1 atan -1 0 atan 1 1 atan -0.0 1 atan", "0r 180r 135r 270r 45r 0r", 0},
  });
}

// Halves round upward, not away from zero: 2.5 becomes 3 but -2.5 becomes -2. Integers pass
// through the rounding operators and stay integers.
TEST_F(CoreOpsTest, SignAndRounding) {
  check({
      {"-5 abs 5 neg 2.5 neg -2.5 abs", "5 -5 -2.5r 2.5r", 0},
      // The smallest integer has no integer opposite.
      {"-2147483648 abs dup type exch 2147483648.0 eq", "realtype true", 0},
      {"-2147483648 neg dup type exch 2147483648.0 eq", "realtype true", 0},
      {"3.7 round -2.5 round 2.5 round -3.7 truncate 2.2 ceiling -2.2 floor", "4r -2r 3r -3r 3r -3r", 0},
      {"3 floor 3 round 3 ceiling 3 truncate", "3 3 3 3", 0},
      {"(a) abs", "(a)", FE_TYPECHECK},
      {"true neg", "true", FE_TYPECHECK},
      {"/a round", "/a", FE_TYPECHECK},
  });
}

// rand joins the high halves of both steps, the second without its top bit. From seed 1, t =
// 1103527590 has the high half 16838 and u = 2524885223 has 38526, or 5758 without the top bit;
// 5758 * 65536 + 16838 = 377373126. rrand shows the state, here u as a signed number, and does not
// advance it.
TEST_F(CoreOpsTest, RandomGeneratorStartsFromOne) {
  // t = 1103515245 + 12345, u = t * 1103515245 + 12345, modulo 2^32.
  check({
      {"rand rrand rand", "377373126 -1770082073 1147873153", 0},
      {"5 srand rrand rand 5 srand rand eq", "5 true", 0},
  });
}

// Numbers compare by value across types. String bytes count as unsigned, so \200 is above "a", and
// an empty string ties with any other because there is nothing to compare. eq compares strings by
// content but tells two separately built arrays apart.
TEST_F(CoreOpsTest, Comparisons) {
  check({
      {"1 2.5 lt 2.0 2 ge 2 2 gt 3 2 gt 2 2.0 le", "true true false true true", 0},
      // Strings compare over their common length only.
      {"(ab) (abc) lt (ab) (abc) le (abc) (ab) gt (abc) (abd) lt (b) (abc) gt", "false true false true true", 0},
      {"(\\200) (a) gt () (x) ge", "true true", 0},
      {"/a /b lt", "/a /b", FE_TYPECHECK},
      {"(a) 1 le", "(a) 1", FE_TYPECHECK},
      {"1 1.0 eq 1 2 ne (a) (a) eq [ 1 ] [ 1 ] eq", "true true true false", 0},
  });
}

// and, or, xor and not work bit by bit on integers and logically on booleans, but do not mix the
// two. With the count taken modulo 32, 33 shifts left by 1 and -33 right by 1, while -2147483648
// does not shift at all.
TEST_F(CoreOpsTest, Logic) {
  check({
      {"12 10 and 12 10 or 12 10 xor 0 not", "8 14 6 -1", 0},
      {"true false and true false or true true xor false not", "false true false true", 0},
      {"1 true and", "1 true", FE_TYPECHECK},
      {"1.0 not", "1r", FE_TYPECHECK},
      // Right shifts bring in zeros; counts go modulo 32.
      {"1 -1 bitshift -1 -1 bitshift 1 33 bitshift 1 31 bitshift", "0 2147483647 2 -2147483648", 0},
      {"-8 -2147483648 bitshift 1 -33 bitshift", "-8 0", 0},
      {"1.0 1 bitshift", "1r 1", FE_TYPECHECK},
  });
}

TEST_F(CoreOpsTest, Conversions) {
  check({
      {"(12.7) cvi -3.9 cvi 7 cvi (-4) cvi", "12 -3 7 -4", 0},
      {"(abc) cvi", "(abc)", FE_SYNTAXERROR},
      {"3000000000.0 cvi", "3e+09r", FE_RANGECHECK},
      {"-2147483648.9 cvi -2147483649.0 cvi", "-2147483648 -2.14748e+09r", FE_RANGECHECK},
      {"true cvi", "true", FE_TYPECHECK},
      {"5 cvr (2.5) cvr", "5r 2.5r", 0},
      {"/x cvr", "/x", FE_TYPECHECK},
      {"255 16 (xx) cvrs 0 10 (x) cvrs 35 36 (x) cvrs", "(FF) (0) (Z)", 0},
      {"-12 10 (xxx) cvrs -1 16 (xxxxxxxx) cvrs 5.9 2 (xxxx) cvrs", "(-12) (FFFFFFFF) (101)", 0},
      // The digits go into the given string, whose first bytes come back.
      {"(xxxx) dup 255 16 3 -1 roll cvrs pop", "(FFxx)", 0},
      {"255 16 (x) cvrs", "255 16 (x)", FE_RANGECHECK},
      {"255 37 (xxx) cvrs", "255 37 (xxx)", FE_RANGECHECK},
      {"255 2 5 cvrs", "255 2 5", FE_TYPECHECK},
      {"(1) 10 (xx) cvrs", "(1) 10 (xx)", FE_TYPECHECK},
      {"1e10 10 (xxxxxxxxxxxx) cvrs", "1e+10r 10 (xxxxxxxxxxxx)", FE_RANGECHECK},
      {"/a cvx xcheck { 1 } cvlit xcheck /a xcheck", "true false false", 0},
      {"5 cvp", "5", FE_TYPECHECK},
      {"5 (abc) cvs (abc) cvn 1.5 aCvs [ 1 ] type", "(5) /abc (1.5) arraytype", 0},
      {"(abc) length [ 1 2 ] length", "3 2", 0},
  });
}

// where leaves a dictionary and true when it finds the name, or false alone. The first script
// therefore drops the dictionary with exch pop, and the second has nothing to drop.
TEST_F(CoreOpsTest, ProcedureMadeByCvpKeepsItsDefinitionsLocal) {
  check({
      {"{ /zz 1 def } exec /zz where exch pop", "true", 0},
      {"{ /yy 1 def } cvp exec /yy where", "false", 0},
  });
}

// copy chooses by its top operand: an integer duplicates that many entries, a string receives the
// source's bytes and comes back cut to their length. roll takes its shift modulo the group size,
// so 2 7 roll swaps two entries and 0 5 roll does nothing. "[" and "<<" each leave an ordinary
// mark, and counttomark stops at the nearest one.
TEST_F(CoreOpsTest, OperandStack) {
  check({
      {"1 2 dup 3 pop exch", "1 2 2", 0},
      {"dup", "", FE_STACKUNDERFLOW},
      {"pop", "", FE_STACKUNDERFLOW},
      {"1 exch", "1", FE_STACKUNDERFLOW},
      {"1 2 3 2 copy 0 copy", "1 2 3 2 3", 0},
      {"1 -1 copy", "1 -1", FE_RANGECHECK},
      {"1 2 copy", "1 2", FE_STACKUNDERFLOW},
      {"(ab) (xyz) copy", "(ab)", 0},
      {"(abc) (xy) copy", "(abc) (xy)", FE_RANGECHECK},
      {"5 (ab) copy", "5 (ab)", FE_UNIMPLEMENTED},
      {"(ab) copy", "(ab)", FE_STACKUNDERFLOW},
      {"1 2 3 0 index 3 index", "1 2 3 3 1", 0},
      {"1 1 index", "1 1", FE_RANGECHECK},
      {"1 -1 index", "1 -1", FE_RANGECHECK},
      {"1 2 3 3 1 roll 3 -1 roll 2 7 roll 0 5 roll", "1 3 2", 0},
      {"1 2 3 3 1 roll", "3 1 2", 0},
      {"1 2 4 1 roll", "1 2 4 1", FE_RANGECHECK},
      {"1 2 -1 1 roll", "1 2 -1 1", FE_RANGECHECK},
      {"1 2 clear count 4 count", "0 4 2", 0},
      {"1 mark 2 [ 3 << counttomark", "1 -mark- 2 -mark- 3 -mark- 0", 0},
      {"1 mark 2 3 cleartomark", "1", 0},
      {"1 cleartomark", "1", FE_UNMATCHEDMARK},
      {"counttomark", "", FE_UNMATCHEDMARK},
  });
  // The dictionary of copy is a copy of the source's entries.
  check({{"<< /a 1 >> 4 dict copy /a get", "1", 0}});
}

// Nested procedures are bound too. In the third case f stays a name because its value is a
// procedure, and /add stays one because it is literal.
TEST_F(CoreOpsTest, Bind) {
  check({
      {"{ 1 2 add } bind 2 get type", "operatortype", 0},
      {"{ { dup } } bind 0 get 0 get type", "operatortype", 0},
      // Only executable names of operators are replaced.
      {"/f { 1 } def { f /add } bind dup 0 get type exch 1 get type", "nametype nametype", 0},
      // The body changes in place: every view of it sees the binding.
      {"{ add } dup bind pop 0 get type", "operatortype", 0},
      {"[ 1 ] bind", "[1 ]", FE_TYPECHECK},
  });
}

// The array is read as pairs of key and result, so an odd length fails. A procedure found as the
// result is run, anything else is pushed; with no match and no /default nothing is left.
TEST_F(CoreOpsTest, Case) {
  check({
      {"3 [ 3 (three) /default (other) ] aCase 4 [ 3 (three) /default (other) ] aCase", "(three) (other)", 0},
      {"5 [ 3 (three) ] aCase", "", 0},
      {"(b) [ (a) { 1 } (b) { 2 3 add } ] aCase", "5", 0},
      {"3 [ 3 ] aCase", "3 [3 ]", FE_LENGTHCHECK},
      {"3 5 aCase", "3 5", FE_TYPECHECK},
  });
}

// Pairs of test and result are tried in order, and the first true test ends the search: the { 3 }
// of the first case never runs. A test may be a plain boolean instead of a procedure.
TEST_F(CoreOpsTest, Cond) {
  check({
      {"[ { false } { 1 } { true } { 2 } { true } { 3 } ] aCond", "2", 0},
      {"[ { false } { 1 } ] aCond 9", "9", 0},
      // A result that is not a boolean is dropped and counts as false.
      {"[ { 5 } { 1 } true { 2 } ] aCond", "2", 0},
      {"[ ] aCond", "", 0},
      {"[ { true } ] aCond", "[{true } ]", FE_LENGTHCHECK},
      {"5 aCond", "5", FE_TYPECHECK},
  });
}

// An incomplete last group is dropped: five elements in pairs give two rounds, and seven in threes
// leave the 7 out. exit leaves the loop only, so the 9 after it is still pushed.
TEST_F(CoreOpsTest, ForallInGroups) {
  check({
      {"[ 1 2 3 4 5 ] { } aForall2", "1 2 3 4", 0},
      {"[ 1 2 3 4 5 6 ] { add } aForall2", "3 7 11", 0},
      {"[ 1 2 3 4 5 6 7 ] { add add } 3 aForallN", "6 15", 0},
      {"[ 1 2 3 4 ] { pop exit } aForall2 9", "1 9", 0},
      // With groups of none the procedure runs until it exits.
      {"0 [ ] { 1 add dup 3 eq { exit } if } 0 aForallN", "3", 0},
      {"[ 1 ] { } 16 aForallN", "[1 ] {} 16", FE_LIMITCHECK},
      {"[ 1 ] { } -1 aForallN", "[1 ] {} -1", FE_LIMITCHECK},
      {"[ 1 ] 5 aForall2", "[1 ] 5", FE_TYPECHECK},
      {"5 { } aForall2", "5 {}", FE_TYPECHECK},
  });
}

// aUnload stores a value under a name given as a string and aLoad reads it back; running foo as a
// name finds the same entry.
TEST_F(CoreOpsTest, SystemdictByText) {
  check({
      {"(foo) 5 aUnload (foo) aLoad foo", "5 5", 0},
      {"(nope) aLoad", "(nope)", FE_UNDEFINED},
      {"version usertime type", "(1.0) integertype", 0},
      {"true echo flush", "", 0},
  });
}

TEST_F(CoreOpsTest, DebugFlags) {
  check({{"32 aSetDebugFlags aDebugFlags 0 aSetDebugFlags aDebugFlags", "32 0", 0}});
  check({{"5 aSetDebugFlags", "", 0}});
  // The operator sets the same flags that the C++ side reads.
  EXPECT_EQ(uDebugFlags(), 5u);
}

TEST_F(CoreOpsTest, TracesPrintTheEntryBelowEachMarker) {
  // The array is laid out like an execution stack, bottom first, with a marker above each entry to
  // be named. The trace starts at the top, so "inner" is printed before "outer".
  FeObj items[4];
  feMakeString(&items[0], "outer", 5);
  items[1] = *feTraceMarker();
  feMakeString(&items[2], "inner", 5);
  items[3] = *feTraceMarker();
  FeObj trace;
  ASSERT_EQ(feMakeArray(&trace, items, 4), 0);
  ASSERT_EQ(feDictPutName(&feErrorState, "estack", &trace), 0);
  feFree(&trace);
  feExecOut().clear();
  ASSERT_EQ(run("aStackTrace"), 0);
  EXPECT_EQ(feExecOut(), "inner\router\r");

  // The live stack, also after a "def overwritten" line.
  feInstallOpDS<pushTrace>("tTrace", "O");
  feExecOut().clear();
  ASSERT_EQ(run("{ aStackCrawl } tTrace 1"), 0);
  EXPECT_EQ(feExecOut(), "caller \r");
  EXPECT_EQ(stack(), "1");
  // With this flag set, def reports a name that it hides, and add is already defined as an
  // operator. The report ends in a crawl of the live stack, which finds the entry that tTrace put
  // there.
  uSetDebugFlags(0x20);
  feExecOut().clear();
  ASSERT_EQ(run("{ /add 1 def } tTrace"), 0);
  EXPECT_EQ(feExecOut(), "caller \r");
}

}  // namespace
