/*
 * Checks where log text goes and in what form. Text from print reaches stderr until the log file
 * is opened, and afterwards the file, with line ends converted; a console sink, when set, receives
 * it unconverted. Panic sends its message the same way, then offers it to an event hook, and shows
 * a message box unless the hook takes the report. The tests read the file back while the log still
 * holds it open, so they also depend on each write being flushed.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "core_testing.h"
#include "platform/testing.h"
#include "platform/win/user.h"

namespace pt = platform::testing;

namespace {

// Runs in a folder of its own, since "fe.log" opens in the current folder.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = core_testing::makeTestDir("log_");
    std::filesystem::current_path(dir_);
    pt::clearAnswers();
  }
  // The log is closed before its folder is deleted, and the process returns to the old folder
  // first so that its current folder does not vanish under it.
  void TearDown() override {
    uLogClose();
    logSeamsReset();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  // Opens the file afresh on each call and so sees just what has been flushed.
  std::string logText() const {
    std::ifstream in(dir_ / "fe.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path old_, dir_;
};

TEST_F(LogTest, OnlyStderrHearsTheLogBeforeTheFileOpens) {
  ::testing::internal::CaptureStderr();
  // The result is the length of the formatted text: "[t] early 1" has 11 characters, and the
  // newline makes 12.
  EXPECT_EQ(print("[t] early %d\n", 1), 12);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[t] early 1\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "fe.log"));
  uLogOpen();
  EXPECT_TRUE(uLogIsOpen());
  ::testing::internal::CaptureStderr();
  print("[t] late\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(logText(), "[t] late\n");
}

TEST_F(LogTest, EveryCrAndLfBecomesOneNewline) {
  uLogOpen();
  struct Case {
    std::string text;
    std::string written;
  };
  // CR LF is not treated as a pair: each of the two characters becomes a newline, so the length of
  // the text does not change.
  const Case cases[] = {
      {"a\r\nb", "a\n\nb"}, {"\r", "\n"}, {"x\n\ry", "x\n\ny"}, {"plain", "plain"}, {"", ""},
  };
  std::string expected;
  for (const Case& c : cases) {
    uLogWrite(c.text.data(), static_cast<int32_t>(c.text.size()));
    expected += c.written;
    EXPECT_EQ(logText(), expected) << "after " << c.text;  // flushed at once
  }
}

TEST_F(LogTest, FileStaysOpenUntilShutdownAndOpensOnce) {
  uLogOpen();
  print("one\n");
  uLogOpen();  // a second opening keeps the file and what it holds
  print("two\n");
  EXPECT_EQ(logText(), "one\ntwo\n");
  uLogClose();
  EXPECT_FALSE(uLogIsOpen());
  print("three\n");
  EXPECT_EQ(logText(), "one\ntwo\n");
}

TEST_F(LogTest, ConsoleSinkGetsTheTextAsWritten) {
  // Static, so the lambda can reach it without a capture; it outlives the test body and is
  // therefore emptied before use.
  static std::string seen;
  seen.clear();
  logSeams.consoleWrite = [](const char* text, int32_t length) {
    seen.append(text, static_cast<size_t>(length));
    return true;
  };
  print("[f] %s\r\n", "x");
  EXPECT_EQ(seen, "[f] x\r\n");
}

TEST_F(LogTest, LongTextIsCutNotOverrun) {
  uLogOpen();
  std::string big(10000, 'q');
  int n = print("%s", big.c_str());
  // The exact limit is left open between these bounds; what counts is that the result equals the
  // number of characters written.
  EXPECT_GT(n, 1000);
  EXPECT_LT(n, 10000);
  EXPECT_EQ(logText(), big.substr(0, static_cast<size_t>(n)));
}

TEST_F(LogTest, AllocInfoListsLiveRecordsAndSumsThoseNotMarked) {
  uLogOpen();
  uint16_t strings = 3, dicts = 2, idle = 0;
  int32_t dictBytes = 500;
  // The results 1 and 2 number the records in the order they were added.
  EXPECT_EQ(uStatCount("strings", &strings, 10), 1);
  EXPECT_EQ(uStatBytes("!dicts", &dicts, &dictBytes), 2);
  for (int i = 0; i < 9; ++i) uStatCount("idle", &idle, 4);  // past the first growth
  aAllocInfo();
  // 3 strings of 10 bytes make 30. The "!" record is listed, but its 500 bytes stay out of the
  // total, and "idle" with a count of 0 gets no line.
  EXPECT_EQ(logText(),
            "strings         :3      30      \n"
            "!dicts          :2      500     \n"
            "total           :3      30      \n");
  uAllocClose();
}

struct HookCall {
  int32_t kind;
  std::string text;
};
std::vector<HookCall> hookCalls;
int hookAnswer = 0;

// Reads data as a C string, which fits the panic event, the one raised while this hook is set.
int recordEvent(int32_t kind, int64_t, int64_t, void* data) {
  hookCalls.push_back({kind, static_cast<const char*>(data)});
  return hookAnswer;
}

TEST_F(LogTest, PanicLogsThenTheHookMayTakeTheReport) {
  uLogOpen();
  struct Case {
    bool hooked;
    int answer;
    bool boxShown;
  };
  // Only the answer 1 suppresses the box; 2 is there to show that not just any nonzero answer
  // does.
  const Case cases[] = {{false, 0, true}, {true, 0, true}, {true, 2, true}, {true, 1, false}};
  std::string expectedLog;
  for (const Case& c : cases) {
    pt::clearAnswers();
    hookCalls.clear();
    hookAnswer = c.answer;
    logSeamsReset();
    if (c.hooked) logSeams.uiEvent = recordEvent;
    EXPECT_EQ(panic("%x: unknown code in argexec", 0x2a), 1);
    // Panic adds no newline, so the messages follow each other directly, and the log gets one even
    // when the hook takes the report.
    expectedLog += "2a: unknown code in argexec";
    EXPECT_EQ(logText(), expectedLog);
    if (c.hooked) {
      ASSERT_EQ(hookCalls.size(), 1u);
      EXPECT_EQ(hookCalls[0].kind, kUiEventPanic);
      EXPECT_EQ(hookCalls[0].text, "2a: unknown code in argexec");
    }
    ASSERT_EQ(pt::transcript().size(), c.boxShown ? 1u : 0u) << "hook answer " << c.answer;
    if (c.boxShown) {
      EXPECT_EQ(pt::transcript()[0].title, "Panic: Internal Error (Ctrl)");
      EXPECT_EQ(pt::transcript()[0].text, "2a: unknown code in argexec");
      EXPECT_EQ(pt::transcript()[0].type, MB_OK | MB_ICONSTOP);
    }
  }
}

}  // namespace
