// Script procedures run by name from native code, and interpreter start-up.
#include <string>

#include "exec_fixture.h"
#include "fe/script.h"

namespace {

using ScriptTest = FeExecTest;

// Stores a procedure in the user dictionary, where native code finds it by name. The entry keeps
// its own reference, so the local one is released.
void define(const char* name, const char* body) {
  FeObj proc = feTestProc(body);
  FeObj key = feTestName(name);
  feDictPut(&feUserDict, &key, &proc);
  feFree(&proc);
}

TEST_F(ScriptTest, StartRunsOnlyWhenDefined) {
  feRunStart();
  EXPECT_EQ(feExecOut(), "") << "an undefined start is skipped silently";
  EXPECT_EQ(stack(), "");
  define("start", "(started) print");
  feRunStart();
  EXPECT_EQ(feExecOut(), "started");
  EXPECT_EQ(feExecStack, nullptr);
}

TEST_F(ScriptTest, ProceduresRunOnAFreshStackAndErrorsEndOnlyThatRun) {
  define("aAlert", "print");
  FeObj text = feTestStr("low on memory");
  EXPECT_EQ(feProcRunWith(feproc::kAlert, &text), 0);
  // The run leaves the caller's reference alone, so the argument is still freed here.
  feFree(&text);
  EXPECT_EQ(feExecOut(), "low on memory");
  feExecOut().clear();
  // An undefined procedure is reported in the output as well as returned, unlike an undefined
  // start, which is skipped.
  EXPECT_EQ(feProcRun(feproc::kSaveAsInNoMemory), FE_UNDEFINED);
  EXPECT_EQ(feExecOut(), "%%[ Error: undefined; OffendingCommand: aSaveAsInNoMemory ]%%\r");
  EXPECT_EQ(feExecStack, nullptr);
  feExecOut().clear();
  define("aThermUpdate", "print");
  EXPECT_EQ(feProcRunInt(feproc::kThermUpdate, 42), 0);
  EXPECT_EQ(feExecOut(), "42");
}

TEST_F(ScriptTest, AnUnreadableImageIsReportedAndStartUpBuildsFresh) {
  feClose();
  // The lambda captures nothing and can only reach a static string. That string outlives a test,
  // so it is cleared first.
  static std::string message;
  message.clear();
  feSeams.message = [](const char* text) { message = text; };
  ASSERT_EQ(feInit("missing.feb", 11), FE_IOERROR);
  EXPECT_EQ(message, "WCannot find or read *.FEB file [273]");
  // Although the image could not be read, feInit has left an interpreter that runs scripts.
  EXPECT_EQ(run("true {1} if"), 0);
  EXPECT_EQ(stack(), "1");
}

}  // namespace
