// The executor: loops, markers, unwinding, error raising, fresh runs and
// their clean-up.
#include <string>

#include "exec_fixture.h"

namespace {

// A type of its own, so that EXPECT_THROW matches this exception and no other one that might pass
// through the executor.
struct TestAbandon {};

// Adds as unsigned, where overflow wraps; signed overflow would be undefined behaviour in C++.
int tAdd(int32_t a, int32_t b, int32_t* out) {
  *out = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  return 0;
}
// feEq answers 0 for equal objects, so the result has to be inverted to reach the script as a
// boolean.
int tEq(const FeObj* a, const FeObj* b, int32_t* out) {
  *out = feEq(a, b) == 0;
  return 0;
}
// Hands its operand back as its own return code, so a script can raise whichever error it likes:
// 267 comes out as FE_RANGECHECK, and 9999 is a code without a name.
int tRaise(int32_t code) { return code; }
int tThrow() { throw TestAbandon{}; }
// Runs its procedure in a nested fresh run, as a built-in calling script does.
int tNested(const FeObj* proc) { return feExecObj(proc); }
int tCountLocal(int32_t* out) {
  *out = feStackDepth(feLocalStack);
  return 0;
}
int markNoop() { return 0; }
// Works on the operand stack directly and has an empty signature, so it takes a top entry of any
// type. The loop bodies use it to test a value and still leave it behind.
int tDup() { return fePushDepthCopy(&feOperandStack, 0); }
int tPop() {
  // The empty signature asks for no operands, so the depth has to be checked here before anything
  // is popped.
  if (feStackDepth(feOperandStack) < 1) return FE_STACKUNDERFLOW;
  fePopN(feOperandStack, 1);
  return 0;
}

class ExecTest : public FeExecTest {
 protected:
  void SetUp() override {
    FeExecTest::SetUp();
    feInstallOpDS<tAdd>("tadd", "II#I");
    feInstallOpDS<tEq>("teq", "OO#B");
    feInstallOpDS<tRaise>("traise", "I");
    feInstallOpDS<tThrow>("tthrow", "");
    feInstallOpDS<tNested>("tnested", "O");
    feInstallOpDS<tCountLocal>("tlocals", "#I");
    feInstallOpDS<tDup>("tdup", "");
    feInstallOpDS<tPop>("tpop", "");
  }
};

struct Case {
  const char* script;
  const char* stack;
};

TEST_F(ExecTest, ControlOperatorsLeaveTheExpectedStack) {
  // All cases share one interpreter, and stack() empties the operand stack as it reads it, so each
  // expectation holds just its own results. One real operand makes the whole for loop real (1 0.5
  // 2 gives 1r 1.5r 2r). forall yields string bytes as unsigned values: octal 310 is 3*64 + 8 =
  // 200, not a negative char. A stop inside a loop passes the loop's marker and goes on to
  // stopped, whereas exit ends at the loop.
  const Case cases[] = {
      {"3 {1} repeat", "1 1 1"},
      {"0 {1} repeat", ""},
      {"1 1 3 {} for", "1 2 3"},
      {"1 0.5 2 {} for", "1r 1.5r 2r"},
      {"3 -1 1 {} for", "3 2 1"},
      {"1 -0.5 0 {} for", "1r 0.5r 0r"},
      {"3 1 1 {} for", ""},
      {"0 1 1 10 {tadd} for", "55"},
      {"{exit} loop 7", "7"},
      {"1 {2 exit 3} loop 4", "1 2 4"},
      {"2 {1 {2 exit} loop 3} repeat", "1 2 3 1 2 3"},
      {"1 1 3 {tdup 2 teq {exit} if} for", "1 2"},
      {"true {1} if false {2} if true {3} {4} ifelse false {5} {6} ifelse", "1 3 6"},
      {"true 5 if", "5"},
      {"{1} exec 2 exec", "1 2"},
      {"{1 stop 2} stopped", "1 true"},
      {"{1} stopped", "1 false"},
      {"{exit} stopped", "true"},
      {"{1 {2 stop} loop 3} stopped", "1 2 true"},
      {"(a\\310) {} forall", "97 200"},
      {"(abc) {exit} forall", "97"},
      {"[ 1 2 3 ] {} forall", "1 2 3"},
      {"[ 1 2 3 ] {tdup 2 teq {exit} if} forall", "1 2"},
      {"<< /a 1 >> {} forall", "/a 1"},
      {"<< /a 1 /b 2 >> {tpop tpop exit} forall 9", "9"},
      {"[ ] {1} forall () {1} forall 0 dict {1} forall", ""},
  };
  for (const Case& c : cases) {
    int rc = run(c.script);
    EXPECT_EQ(rc, 0) << c.script;
    EXPECT_EQ(stack(), c.stack) << c.script;
    EXPECT_EQ(feStackDepth(feLocalStack), 0) << c.script;
  }
}

TEST_F(ExecTest, IntegerForEndsAtTheEndOfTheIntegerRange) {
  // The body swaps the control value for a count. The values run 2147483600, 610, 620, 630, 640,
  // which makes five passes. The next step would pass the largest int32_t; if it wrapped to a
  // negative value, it would still be under the limit and the loop would go on.
  ASSERT_EQ(run("0 2147483600 10 2147483647 {tpop 1 tadd} for"), 0);
  EXPECT_EQ(stack(), "5");
  // The same downwards: five passes end at -2147483640, and another step of -10 would fall below
  // the smallest int32_t.
  ASSERT_EQ(run("0 -2147483600 -10 -2147483648 {tpop 1 tadd} for"), 0);
  EXPECT_EQ(stack(), "5");
  // Start and limit are equal, so one pass is due although the control value cannot be stepped at
  // all.
  ASSERT_EQ(run("0 2147483647 1 2147483647 {tpop 1 tadd} for"), 0);
  EXPECT_EQ(stack(), "1");
}

TEST_F(ExecTest, RepeatWithANegativeCountIsARangecheck) {
  ASSERT_EQ(run("{-1 {1} repeat} stopped"), FE_RANGECHECK) << "a caught error is still reported";
  // The failed repeat leaves both operands in place, and stopped pushes its true above them.
  EXPECT_EQ(stack(), "-1 {1 } true");
  EXPECT_EQ(errorEntry("errorname"), "/rangecheck");
  EXPECT_EQ(errorEntry("command"), "--repeat--");
}

TEST_F(ExecTest, ErrorsFillErrorStateAndUnwindToStopped) {
  // 5 is the repeat count. The first pass pushes 1, the inner loop pushes 267, and traise fails
  // with that operand still on the stack. The unwind drops both loops, so neither the other passes
  // nor the 9 run.
  ASSERT_EQ(run("{ 5 { 1 { 267 traise } loop } repeat 9 } stopped"), FE_RANGECHECK);
  EXPECT_EQ(stack(), "1 267 true");
  EXPECT_EQ(errorEntry("newerror"), "true");
  EXPECT_EQ(errorEntry("errorname"), "/rangecheck");
  EXPECT_EQ(errorEntry("command"), "--traise--");
  // The snapshot is taken before stopped pushes its true, so it lacks that entry.
  EXPECT_EQ(errorEntry("ostack"), "[1 267 ]");
  // The execution stack as the recorder saw it: the run, stopped's marker,
  // the loops' markers and the recorder on top.
  std::string estack = errorEntry("estack");
  EXPECT_NE(estack.find("--@stopped--"), std::string::npos) << estack;
  EXPECT_NE(estack.find("--@loop--"), std::string::npos) << estack;
  // The searched text is 17 characters long, so finding it at size - 17 means that the array ends
  // with it.
  EXPECT_EQ(estack.rfind("--recorderror-- ]"), estack.size() - 17) << estack;
  EXPECT_EQ(feStackDepth(feLocalStack), 0);
}

TEST_F(ExecTest, AnErrorWithoutANameRecordsItsNumber) {
  ASSERT_EQ(run("{9999 traise} stopped"), 9999);
  EXPECT_EQ(stack(), "9999 true");
  EXPECT_EQ(errorEntry("errorname"), "9999");
}

TEST_F(ExecTest, ErrordictHandlerReceivesTheOffendingCommand) {
  // The offending command lies on top of the operands when the handler starts, and tpop removes
  // it. Were it not pushed, the 267 would go instead and the stack would end as 1 42 2. The
  // handler does not stop, so the run carries on with the 2.
  FeObj handler = feTestProc("tpop 42");
  FeObj key = feTestStr("rangecheck");
  ASSERT_EQ(feDictPut(&feErrorDict, &key, &handler), 0);
  feFree(&handler);
  feFree(&key);
  EXPECT_EQ(run("1 267 traise 2"), FE_RANGECHECK) << "the run reports the error it raised";
  EXPECT_EQ(stack(), "1 267 42 2");
}

TEST_F(ExecTest, RunsWithoutStoppedEndAndReportTheirLastError) {
  // A stop with no stopped around it ends the run quietly with 0, while an exit with no loop
  // around it is an error of its own.
  EXPECT_EQ(run("1 stop 2"), 0);
  EXPECT_EQ(stack(), "1");
  EXPECT_EQ(run("1 exit 2"), FE_INVALIDEXIT);
  EXPECT_EQ(stack(), "1");
  EXPECT_EQ(errorEntry("errorname"), "/invalidexit");
  EXPECT_EQ(run("xyz"), FE_UNDEFINED);
  EXPECT_EQ(feExecStack, nullptr) << "between top-level runs there is no execution stack";
}

TEST_F(ExecTest, ErrorcheckPrintsTheErrorLine) {
  EXPECT_EQ(runX("1 xyz 2"), FE_UNDEFINED);
  EXPECT_EQ(feExecOut(), "%%[ Error: undefined; OffendingCommand: xyz ]%%\r");
  EXPECT_EQ(stack(), "1");
  // Output piles up in feExecOut across runs, so it is emptied before the next expectation.
  feExecOut().clear();
  EXPECT_EQ(runX("3"), 0);
  EXPECT_EQ(feExecOut(), "") << "a run without an error prints nothing";
  EXPECT_EQ(stack(), "3");
  EXPECT_EQ(feExecuteX("4 traise"), 4);
  // Code 4 has no name, so the line shows the number.
  EXPECT_EQ(feExecOut(), "%%[ Error: 4; OffendingCommand: traise ]%%\r");
  stack();
}

TEST_F(ExecTest, TextRunsThroughTheScannerSeam) {
  EXPECT_EQ(feExecute("1 2 {3} exec"), 0);
  EXPECT_EQ(stack(), "1 2 3");
  // The seam is global. Resetting it takes away the fixture's scanner, and the saved pointer has
  // to go back or later text runs would fail too.
  FeScanFn saved = feExecSeams.scanToken;
  feExecSeamsReset();
  EXPECT_EQ(feExecute("1"), FE_UNIMPLEMENTED);
  feExecSeams.scanToken = saved;
  stack();
}

TEST_F(ExecTest, LocalScopesOpenPerStoredProcedureAndCloseOnUnwind) {
  // A procedure marked for its own dictionary defines locally; the name is
  // gone once it returns.
  FeObj proc = feTestProc("/x 5 def x tlocals");
  proc.flags |= FE_LOCALPROC;
  FeObj key = feTestName("p");
  ASSERT_EQ(feDictPut(&feUserDict, &key, &proc), 0);
  feFree(&proc);
  ASSERT_EQ(run("p"), 0);
  // The 1 is the number of scopes open while the procedure runs: its own.
  EXPECT_EQ(stack(), "5 1");
  EXPECT_EQ(run("x"), FE_UNDEFINED);
  stack();
  FeObj failing = feTestProc("/y 1 def 267 traise");
  failing.flags |= FE_LOCALPROC;
  FeObj failingKey = feTestName("q");
  ASSERT_EQ(feDictPut(&feUserDict, &failingKey, &failing), 0);
  feFree(&failing);
  // The first q raises while its scope is open, below a repeat marker, so the unwind must close
  // the scope on its way to stopped.
  ASSERT_EQ(run("{ 3 { q } repeat } stopped"), FE_RANGECHECK);
  EXPECT_EQ(feStackDepth(feLocalStack), 0) << "the raise and the unwind close the scopes";
  stack();
}

TEST_F(ExecTest, ResumeWithoutSuspendIsARangecheck) {
  ASSERT_EQ(run("{resume} stopped"), FE_RANGECHECK);
  EXPECT_EQ(stack(), "true");
  EXPECT_EQ(errorEntry("errorname"), "/rangecheck");
}

TEST_F(ExecTest, SuspendEndsTheRunAndResumeContinuesIt) {
  // suspend sets aside the rest of the run, here the 3, and executes its string in its place,
  // which is why 2 arrives as a number.
  ASSERT_EQ(feExecute("1 (2) suspend 3"), 0);
  EXPECT_EQ(stack(), "1 2");
  ASSERT_EQ(feExecute("(4) suspend 5"), 0);
  EXPECT_EQ(stack(), "4") << "a second suspend replaces the first";
  // resume drops the rest of the calling run, the 7, and continues with the 5 that the second
  // suspend kept. The 3 of the first one is lost.
  ASSERT_EQ(feExecute("6 resume 7"), 0);
  EXPECT_EQ(stack(), "6 5");
  EXPECT_EQ(run("resume"), FE_RANGECHECK) << "the slot is empty again";
  stack();
}

TEST_F(ExecTest, ResumeClosesTheScopesOfTheRunItAbandons) {
  ASSERT_EQ(feExecute("1 (2) suspend 3"), 0);
  EXPECT_EQ(stack(), "1 2");
  // cvp gives the procedure a scope, which is still open when resume abandons the 5 and the 6. The
  // suspended 3 runs in their place.
  ASSERT_EQ(run("{ /x 4 def resume 5 } cvp exec 6"), 0);
  EXPECT_EQ(stack(), "3");
  EXPECT_EQ(feStackDepth(feLocalStack), 0);
}

// Each nested run costs native stack; without a bound these would end the
// program. Every level's failure leaves its operand behind, as any failed
// built-in does.
TEST_F(ExecTest, RunsNestedWithoutEndAreALimitcheck) {
  EXPECT_EQ(run("/n { {n} tnested } def { n } stopped 7"), FE_LIMITCHECK);
  std::string left = stack();
  // The number of operands left depends on how deep the nesting got, so just the last six
  // characters are compared.
  EXPECT_EQ(left.substr(left.size() - 6), "true 7");
  // suspend ends the run that called it; the innermost one fails.
  EXPECT_EQ(run("/s { (s) suspend } def s 7"), 0);
  EXPECT_EQ(errorEntry("errorname"), "/limitcheck");
  EXPECT_EQ(errorEntry("command"), "--suspend--");
  stack();
  EXPECT_EQ(run("1 2 tadd"), 0) << "the interpreter runs again";
  EXPECT_EQ(stack(), "3");
}

TEST_F(ExecTest, AnAbandonLeavesTheRunStateClean) {
  // Fills the suspend slot first, so that the test can show below that the exception empties it.
  FeObj inner = feTestProc("1 (9) suspend");
  ASSERT_EQ(feExecObj(&inner), 0);
  feFree(&inner);
  FeObj proc = feTestProc("tthrow");
  proc.flags |= FE_LOCALPROC;
  FeObj key = feTestName("boom");
  ASSERT_EQ(feDictPut(&feUserDict, &key, &proc), 0);
  feFree(&proc);
  // The exception leaves from inside a procedure with an open scope, through a nested run and then
  // the outer loop, so each of these has state to undo.
  EXPECT_THROW(run("{ {boom} tnested } loop"), TestAbandon);
  EXPECT_EQ(feExecStack, nullptr);
  EXPECT_EQ(feStackDepth(feLocalStack), 0);
  EXPECT_EQ(run("resume"), FE_RANGECHECK) << "the suspended run was given up";
  stack();
  EXPECT_EQ(run("1 2 tadd"), 0) << "the interpreter runs again";
  EXPECT_EQ(stack(), "3");
}

TEST_F(ExecTest, CloseRunsTheExitHooksNewestFirstAndOnce) {
  // Lambdas without captures can reach this string because it is static. Being static it also
  // outlives a repeated run of the test, hence the clear.
  static std::string ran;
  ran.clear();
  EXPECT_EQ(feAddExitHook([] { ran += '1'; }), 1);
  EXPECT_EQ(feAddExitHook([] { ran += '2'; }), 2);
  feClose();
  EXPECT_EQ(ran, "21");
  // The second close needs an initialised interpreter, and the hook list must not have survived
  // the first.
  ASSERT_EQ(feInitFresh(), 0);
  feClose();
  EXPECT_EQ(ran, "21") << "a hook runs at one close only";
  ASSERT_EQ(feInitFresh(), 0);
}

TEST_F(ExecTest, ExecLoopTellsNativeCallersHowTheProcedureEnded) {
  static FeObj marker;  // forgotten by feClose, so it must outlive the test
  // With both flags one marker catches exit and stop alike, and the reported flags tell them
  // apart.
  feLazyMarker<markNoop>(&marker, "@native", FE_LOOP | FE_STOPPED);
  const struct {
    const char* proc;
    uint16_t want;
  } cases[] = {{"1", 0}, {"exit", FE_TERMINATED}, {"1 stop", FE_TERMINATED | FE_BYSTOP}};
  for (const auto& c : cases) {
    // feExecLoop works on the global execution stack, so the test puts its own there and restores
    // the old one at the end of each pass.
    FeStack* saved = feExecStack;
    feExecStack = nullptr;
    feStackNew(&feExecStack, FE_STACK_POOLED);
    fePushCopy(&feExecStack, &marker);
    FeObj proc = feTestProc(c.proc);
    fePushFree(&feExecStack, &proc);
    // Starts with all bits set, so a loop that failed to write the flags could not pass for the
    // case that expects 0.
    uint16_t flags = 0xFFFF;
    // The depth passed is 2, marker and procedure. The loop returns once the procedure is gone,
    // leaving the marker to its caller.
    EXPECT_EQ(feExecLoop(feStackDepth(feExecStack), &flags), 0) << c.proc;
    EXPECT_EQ(flags & (FE_TERMINATED | FE_BYSTOP), c.want) << c.proc;
    EXPECT_EQ(feStackDepth(feExecStack), 1) << "the caller's marker stays: " << c.proc;
    feStackFree(&feExecStack);
    feExecStack = saved;
    stack();
  }
}

TEST_F(ExecTest, ExecStackCopiesBottomFirst) {
  ASSERT_EQ(run("5 array execstack countexecstack"), 0);
  // The result is the filled part of the five-element array: the rest of the run at the bottom,
  // then execstack itself.
  EXPECT_EQ(stack(), "[{countexecstack } --execstack-- ] 2");
  // A stored procedure opens a scope; its copy must not close one again.
  FeObj proc = feTestProc("3 array execstack");
  FeObj key = feTestName("p");
  ASSERT_EQ(feDictPut(&feUserDict, &key, &proc), 0);
  feFree(&proc);
  ASSERT_EQ(run("p"), 0);
  const FeObj* copies = feStackPeek(feOperandStack, 0);
  ASSERT_TRUE(copies && feIs(copies, FeType::Array));
  for (int32_t k = 0; k < copies->len; ++k) EXPECT_FALSE(feArrayAt(copies, k)->flags & FE_OPENEDSCOPE) << k;
  ASSERT_EQ(run("1 get exec"), 0) << "running the copy leaves the scopes alone";
  EXPECT_EQ(feStackDepth(feLocalStack), 0);
  stack();
  // The run and execstack alone already need two elements, so an array of one is too short.
  ASSERT_EQ(run("{1 array execstack} stopped"), FE_RANGECHECK);
  EXPECT_EQ(errorEntry("errorname"), "/rangecheck");
  stack();
}

size_t countReports(const std::string& log) {
  size_t n = 0;
  for (size_t at = log.find("FE stack overflow"); at != std::string::npos; at = log.find("FE stack overflow", at + 1))
    ++n;
  return n;
}

// Every stack's overflow, at every nesting, is a limitcheck that stopped
// catches: the script goes on after it (the 7), the operand stack holds what
// the overflow left plus stopped's true, and the overflow is reported once.
// Each case is a test of its own: the deepest take a while under the sanitizers.
struct Overflow {
  const char* what;
  const char* script;  // run as: script { body } stopped 7
  const char* body;
  // Operands that were in use when the overflow struck also count: the for case keeps its control
  // value 1, and the dictionary case keeps the dictionary that begin could not take.
  int32_t below;        // operand entries under stopped's true
  const char* top;      // the top of them as == prints it, null: not looked at
  int32_t local;        // local scopes filled in beforehand
  size_t reports;
  // False where the script's own limitcheck handler replaces the one that fills $error. That
  // handler stops without popping the command, so {r 1 } stays on the stack.
  bool recorded = true;  // $error holds the limitcheck (no handler of the script's took it)
};
const Overflow kOverflows[] = {
    {"operand stack", "", "{1} loop", 32760, "1", 0, 1},
    {"operand stack in for", "", "1 1 100000 { pop (x) } for", 32760, "(x)", 0, 1},
    {"operand stack in forall", "", "32767 array { } forall", 32760, "-null-", 0, 1},
    {"operand stack in a bound name", "/one 1 def", "{ one } loop", 32760, "1", 0, 1},
    {"execution stack", "/r { r 1 } def", "r", 0, nullptr, 0, 1},
    {"execution stack in for", "/r { r 1 } def", "1 1 10 { r } for", 1, "1", 0, 1},
    {"execution stack in forall", "/r { r 1 } def", "[ 1 2 ] { r } forall", 1, "1", 0, 1},
    {"execution stack in a built procedure", "/b [ /b cvx /exec cvx ] cvx def", "b", 0, nullptr, 0, 1},
    {"dictionary stack", "", "{ 1 dict begin } loop", 1, nullptr, 0, 1},
    {"local stack", "", "{ 1 } cvp exec", 0, nullptr, 32764, 1},
    {"a handler that overflows", "errordict /typecheck { {1} loop } put", "1 (a) tadd", 32760, "1", 0, 1},
    {"an overflow handler that overflows", "errordict /limitcheck { {2} loop } put", "{1} loop", 32798, "2", 0,
     2},
    {"an overflow handler that runs a built-in", "/r { r 1 } def errordict /limitcheck { 1 dict pop stop } put",
     "r", 1, "{r 1 }", 0, 1, false},
};

class ExecOverflow : public ExecTest, public ::testing::WithParamInterface<Overflow> {};

TEST_P(ExecOverflow, IsCaughtByStopped) {
  const Overflow& c = GetParam();
  FeObj null;
  feMakeNull(&null);
  // Plain nulls stand in for scopes, bringing the local stack so near its limit that the body's
  // procedure cannot open its own.
  for (int32_t k = 0; k < c.local; ++k) fePushCopy(&feLocalStack, &null);
  std::string script = std::string(c.script) + " { " + c.body + " } stopped 7";
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(script.c_str()), FE_LIMITCHECK);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(countReports(log), c.reports);
  if (c.recorded) {
    EXPECT_EQ(errorEntry("errorname"), "/limitcheck");
  }
  // The 2 are stopped's true and the 7, so an operand stack case ends with 32760 + 2 = 32762
  // entries. The peeks below rely on this depth.
  ASSERT_EQ(feStackDepth(feOperandStack), c.below + 2);
  FeObj* seven = feStackPeek(feOperandStack, 0);
  FeObj* caught = feStackPeek(feOperandStack, 1);
  EXPECT_TRUE(feIs(seven, FeType::Int) && seven->i == 7);
  EXPECT_TRUE(feIs(caught, FeType::Bool) && feValBool(caught));
  if (c.top) {
    // Takes off the 7 and the true to bring the entry under them to the top.
    fePopN(feOperandStack, 2);
    feExecOut().clear();
    fePrint(feStackPeek(feOperandStack, 0), 1);
    EXPECT_EQ(feExecOut(), c.top);
  }
  EXPECT_EQ(feStackDepth(feLocalStack), c.local) << "every scope the run opened is closed";
  feStackClear(feOperandStack);
  feStackClear(feLocalStack);
  // Back under its limit, the stack overflows as at first.
  testing::internal::CaptureStderr();
  for (int32_t k = 0; k < c.local; ++k) fePushCopy(&feLocalStack, &null);
  EXPECT_EQ(run(script.c_str()), FE_LIMITCHECK);
  EXPECT_EQ(countReports(testing::internal::GetCapturedStderr()), c.reports);
  EXPECT_EQ(feStackDepth(feOperandStack), c.below + 2);
  feStackClear(feOperandStack);
  feStackClear(feLocalStack);
}

INSTANTIATE_TEST_SUITE_P(EveryStack, ExecOverflow, ::testing::ValuesIn(kOverflows),
                         [](const ::testing::TestParamInfo<Overflow>& info) {
                           // googletest allows no spaces in test names, so "operand stack in for"
                           // becomes operandstackinfor. The descriptions must still differ once
                           // stripped.
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

TEST_F(ExecTest, CloseArrayAboveTheArrayLimitPopsNothing) {
  // A stack block larger than growth ever makes holds more than an array can.
  feStackFree(&feOperandStack);
  // Room for the mark and 32768 integers, one integer more than the longest array of 32767.
  feStackNew(&feOperandStack, 33000);
  FeObj m;
  feMakeMark(&m);
  fePushFree(&feOperandStack, &m);
  feMakeInt(&m, 7);
  for (int32_t k = 0; k < 32768; ++k) fePushFree(&feOperandStack, &m);
  ASSERT_EQ(run("{ ] } stopped"), FE_LIMITCHECK);
  EXPECT_EQ(errorEntry("errorname"), "/limitcheck");
  // Mark and integers make 32769 entries, plus stopped's true: the failed ] took nothing away.
  EXPECT_EQ(feStackDepth(feOperandStack), 32770);
  FeObj ostack;
  ASSERT_EQ(feDictGetName(&feErrorState, "ostack", &ostack), 0);
  EXPECT_EQ(ostack.len, 32767) << "the recorder keeps the top of a huge stack";
  feFree(&ostack);
}

}  // namespace
