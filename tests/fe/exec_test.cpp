// The executor: loops, markers, unwinding, error raising, fresh runs and
// their clean-up.
#include <string>

#include "exec_fixture.h"

namespace {

struct TestAbandon {};

int tAdd(int32_t a, int32_t b, int32_t* out) {
  *out = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  return 0;
}
int tEq(const FeObj* a, const FeObj* b, int32_t* out) {
  *out = feEq(a, b) == 0;
  return 0;
}
int tRaise(int32_t code) { return code; }
int tThrow() { throw TestAbandon{}; }
// Runs its procedure in a nested fresh run, as a built-in calling script does.
int tNested(const FeObj* proc) { return feExecObj(proc); }
int tCountLocal(int32_t* out) {
  *out = feStackDepth(feLocalStack);
  return 0;
}
int markNoop() { return 0; }
int tDup() { return fePushDepthCopy(&feOperandStack, 0); }
int tPop() {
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
  ASSERT_EQ(run("0 2147483600 10 2147483647 {tpop 1 tadd} for"), 0);
  EXPECT_EQ(stack(), "5");
  ASSERT_EQ(run("0 -2147483600 -10 -2147483648 {tpop 1 tadd} for"), 0);
  EXPECT_EQ(stack(), "5");
  ASSERT_EQ(run("0 2147483647 1 2147483647 {tpop 1 tadd} for"), 0);
  EXPECT_EQ(stack(), "1");
}

TEST_F(ExecTest, RepeatWithANegativeCountIsARangecheck) {
  ASSERT_EQ(run("{-1 {1} repeat} stopped"), FE_RANGECHECK) << "a caught error is still reported";
  EXPECT_EQ(stack(), "-1 {1 } true");
  EXPECT_EQ(errorEntry("errorname"), "/rangecheck");
  EXPECT_EQ(errorEntry("command"), "--repeat--");
}

TEST_F(ExecTest, ErrorsFillErrorStateAndUnwindToStopped) {
  ASSERT_EQ(run("{ 5 { 1 { 267 traise } loop } repeat 9 } stopped"), FE_RANGECHECK);
  EXPECT_EQ(stack(), "1 267 true");
  EXPECT_EQ(errorEntry("newerror"), "true");
  EXPECT_EQ(errorEntry("errorname"), "/rangecheck");
  EXPECT_EQ(errorEntry("command"), "--traise--");
  EXPECT_EQ(errorEntry("ostack"), "[1 267 ]");
  // The execution stack as the recorder saw it: the run, stopped's marker,
  // the loops' markers and the recorder on top.
  std::string estack = errorEntry("estack");
  EXPECT_NE(estack.find("--@stopped--"), std::string::npos) << estack;
  EXPECT_NE(estack.find("--@loop--"), std::string::npos) << estack;
  EXPECT_EQ(estack.rfind("--recorderror-- ]"), estack.size() - 17) << estack;
  EXPECT_EQ(feStackDepth(feLocalStack), 0);
}

TEST_F(ExecTest, AnErrorWithoutANameRecordsItsNumber) {
  ASSERT_EQ(run("{9999 traise} stopped"), 9999);
  EXPECT_EQ(stack(), "9999 true");
  EXPECT_EQ(errorEntry("errorname"), "9999");
}

TEST_F(ExecTest, ErrordictHandlerReceivesTheOffendingCommand) {
  FeObj handler = feTestProc("tpop 42");
  FeObj key = feTestStr("rangecheck");
  ASSERT_EQ(feDictPut(&feErrorDict, &key, &handler), 0);
  feFree(&handler);
  feFree(&key);
  EXPECT_EQ(run("1 267 traise 2"), FE_RANGECHECK) << "the run reports the error it raised";
  EXPECT_EQ(stack(), "1 267 42 2");
}

TEST_F(ExecTest, RunsWithoutStoppedEndAndReportTheirLastError) {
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
  feExecOut().clear();
  EXPECT_EQ(runX("3"), 0);
  EXPECT_EQ(feExecOut(), "") << "a run without an error prints nothing";
  EXPECT_EQ(stack(), "3");
  EXPECT_EQ(feExecuteX("4 traise"), 4);
  EXPECT_EQ(feExecOut(), "%%[ Error: 4; OffendingCommand: traise ]%%\r");
  stack();
}

TEST_F(ExecTest, TextRunsThroughTheScannerSeam) {
  EXPECT_EQ(feExecute("1 2 {3} exec"), 0);
  EXPECT_EQ(stack(), "1 2 3");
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
  EXPECT_EQ(stack(), "5 1");
  EXPECT_EQ(run("x"), FE_UNDEFINED);
  stack();
  FeObj failing = feTestProc("/y 1 def 267 traise");
  failing.flags |= FE_LOCALPROC;
  FeObj failingKey = feTestName("q");
  ASSERT_EQ(feDictPut(&feUserDict, &failingKey, &failing), 0);
  feFree(&failing);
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
  ASSERT_EQ(feExecute("1 (2) suspend 3"), 0);
  EXPECT_EQ(stack(), "1 2");
  ASSERT_EQ(feExecute("(4) suspend 5"), 0);
  EXPECT_EQ(stack(), "4") << "a second suspend replaces the first";
  ASSERT_EQ(feExecute("6 resume 7"), 0);
  EXPECT_EQ(stack(), "6 5");
  EXPECT_EQ(run("resume"), FE_RANGECHECK) << "the slot is empty again";
  stack();
}

TEST_F(ExecTest, AnAbandonLeavesTheRunStateClean) {
  FeObj inner = feTestProc("1 (9) suspend");
  ASSERT_EQ(feExecObj(&inner), 0);
  feFree(&inner);
  FeObj proc = feTestProc("tthrow");
  proc.flags |= FE_LOCALPROC;
  FeObj key = feTestName("boom");
  ASSERT_EQ(feDictPut(&feUserDict, &key, &proc), 0);
  feFree(&proc);
  EXPECT_THROW(run("{ {boom} tnested } loop"), TestAbandon);
  EXPECT_EQ(feExecStack, nullptr);
  EXPECT_EQ(feStackDepth(feLocalStack), 0);
  EXPECT_EQ(run("resume"), FE_RANGECHECK) << "the suspended run was given up";
  stack();
  EXPECT_EQ(run("1 2 tadd"), 0) << "the interpreter runs again";
  EXPECT_EQ(stack(), "3");
}

TEST_F(ExecTest, CloseRunsTheExitHooksNewestFirstAndOnce) {
  static std::string ran;
  ran.clear();
  EXPECT_EQ(feAddExitHook([] { ran += '1'; }), 1);
  EXPECT_EQ(feAddExitHook([] { ran += '2'; }), 2);
  feClose();
  EXPECT_EQ(ran, "21");
  ASSERT_EQ(feInitFresh(), 0);
  feClose();
  EXPECT_EQ(ran, "21") << "a hook runs at one close only";
  ASSERT_EQ(feInitFresh(), 0);
}

TEST_F(ExecTest, ExecLoopTellsNativeCallersHowTheProcedureEnded) {
  static FeObj marker;  // forgotten by feClose, so it must outlive the test
  feLazyMarker<markNoop>(&marker, "@native", FE_LOOP | FE_STOPPED);
  const struct {
    const char* proc;
    uint16_t want;
  } cases[] = {{"1", 0}, {"exit", FE_TERMINATED}, {"1 stop", FE_TERMINATED | FE_BYSTOP}};
  for (const auto& c : cases) {
    FeStack* saved = feExecStack;
    feExecStack = nullptr;
    feStackNew(&feExecStack, FE_STACK_POOLED);
    fePushCopy(&feExecStack, &marker);
    FeObj proc = feTestProc(c.proc);
    fePushFree(&feExecStack, &proc);
    uint16_t flags = 0xFFFF;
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
  EXPECT_EQ(stack(), "[{countexecstack } --execstack-- ] 2");
  // A stored procedure opens a scope; its copy must not close one again.
  FeObj proc = feTestProc("3 array execstack");
  FeObj key = feTestName("p");
  ASSERT_EQ(feDictPut(&feUserDict, &key, &proc), 0);
  feFree(&proc);
  ASSERT_EQ(run("p"), 0);
  const FeObj* copies = feStackPeek(feOperandStack, 0);
  ASSERT_TRUE(copies && feIs(copies, FeType::Array));
  for (int32_t k = 0; k < copies->len; ++k) EXPECT_FALSE(feGetPtr(copies, k)->flags & FE_OPENEDSCOPE) << k;
  ASSERT_EQ(run("1 get exec"), 0) << "running the copy leaves the scopes alone";
  EXPECT_EQ(feStackDepth(feLocalStack), 0);
  stack();
  ASSERT_EQ(run("{1 array execstack} stopped"), FE_RANGECHECK);
  EXPECT_EQ(errorEntry("errorname"), "/rangecheck");
  stack();
}

TEST_F(ExecTest, OperandStackOverflowIsALimitcheckAfterOneReport) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(run("{ {1} loop } stopped"), FE_LIMITCHECK);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errorEntry("errorname"), "/limitcheck");
  size_t first = log.find("FE stack overflow");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("FE stack overflow", first + 1), std::string::npos);
  FeObj* top = feStackPeek(feOperandStack, 0);
  ASSERT_TRUE(top && feIs(top, FeType::Bool) && feValBool(top));
}

TEST_F(ExecTest, CloseArrayAboveTheArrayLimitPopsNothing) {
  // A stack block larger than growth ever makes holds more than an array can.
  feStackFree(&feOperandStack);
  feStackNew(&feOperandStack, 33000);
  FeObj m;
  feMakeMark(&m);
  fePushFree(&feOperandStack, &m);
  feMakeInt(&m, 7);
  for (int32_t k = 0; k < 32768; ++k) fePushFree(&feOperandStack, &m);
  ASSERT_EQ(run("{ ] } stopped"), FE_LIMITCHECK);
  EXPECT_EQ(errorEntry("errorname"), "/limitcheck");
  EXPECT_EQ(feStackDepth(feOperandStack), 32770);
  FeObj ostack;
  ASSERT_EQ(feDictGetName(&feErrorState, "ostack", &ostack), 0);
  EXPECT_EQ(ostack.len, 32767) << "the recorder keeps the top of a huge stack";
  feFree(&ostack);
}

}  // namespace
