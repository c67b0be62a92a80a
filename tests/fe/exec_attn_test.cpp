// The user's interrupt as the executor sees it: polled every few thousand
// steps through feSeams.attnPending, or at the next step after a built-in set it,
// and raised as "interrupt" like any other error.
#include <string>

#include "exec_fixture.h"

namespace {

int polls = 0;
int reportFrom = 0;  // the first poll that reports an interrupt; 0 none
bool reportOnce = false;

bool countedPoll() {
  ++polls;
  return reportFrom > 0 && (reportOnce ? polls == reportFrom : polls >= reportFrom);
}

// A built-in during which the user interrupts: the next poll reports it.
int tInterrupt() {
  reportFrom = polls + 1;
  feExecPollSoon();
  return 0;
}

class Interrupt : public FeExecTest {
 protected:
  void SetUp() override {
    FeExecTest::SetUp();
    polls = 0;
    reportFrom = 0;
    reportOnce = false;
    feSeams.attnPending = countedPoll;
    feInstallOpDS<tInterrupt>("tinterrupt", "");
  }
};

struct Case {
  const char* script;
  const char* stack;
};

TEST_F(Interrupt, AnEndlessLoopStopsAtThePollThatReportsIt) {
  const Case cases[] = {
      {"1 { {} loop } stopped 2", "1 true 2"},
      {"1 { {1 pop} loop } stopped 2", "1 true 2"},
      {"1 {} loop 2", "1"},
  };
  for (const Case& c : cases) {
    polls = 0;
    reportFrom = 3;
    EXPECT_EQ(run(c.script), FE_INTERRUPT) << c.script;
    EXPECT_EQ(polls, 3) << "polls that report nothing let the loop run on: " << c.script;
    EXPECT_EQ(stack(), c.stack) << c.script;
    EXPECT_EQ(errorEntry("errorname"), "/interrupt") << c.script;
    EXPECT_EQ(feExecStack, nullptr);
    EXPECT_EQ(feStackDepth(feLocalStack), 0);
  }
}

// Set while a built-in runs, the interrupt stops the script before it goes
// on with its procedure.
TEST_F(Interrupt, SetByABuiltInItStopsTheNextStep) {
  const Case cases[] = {
      {"{ tinterrupt 5 } stopped 7", "true 7"},
      {"{ {tinterrupt} loop } stopped", "true"},
      {"1 tinterrupt 2", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.script), FE_INTERRUPT) << c.script;
    EXPECT_EQ(stack(), c.stack) << c.script;
    EXPECT_EQ(feStackDepth(feLocalStack), 0) << c.script;
  }
  // Text read straight from a string runs no procedure.
  EXPECT_EQ(feExecute("1 tinterrupt 2"), FE_INTERRUPT);
  EXPECT_EQ(stack(), "1");
}

// A handler of the script's that returns lets the run go on where it was:
// no step is lost or run twice.
TEST_F(Interrupt, AHandlerThatReturnsResumesTheRun) {
  FeObj handler = feTestProc("pop");
  FeObj key = feTestStr("interrupt");
  ASSERT_EQ(feDictPut(&feErrorDict, &key, &handler), 0);
  feFree(&handler);
  feFree(&key);
  reportFrom = 2;
  reportOnce = true;
  EXPECT_EQ(run("0 1 1 30000 { add } for"), FE_INTERRUPT);
  EXPECT_GE(polls, 2);
  EXPECT_EQ(stack(), "450015000");
}

}  // namespace
