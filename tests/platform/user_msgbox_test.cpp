/*
 * Drives MessageBoxA without a user. Answers are queued as text lines, a box takes the next one,
 * and its return value is compared with the button that line names; with nothing queued the
 * default button is expected. Further tests cover the transcript kept of the boxes, answers read
 * from a file, and the failures reported for lines that are malformed or do not fit the box. The
 * answer queue outlives a single test, so the fixture clears it before and after.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/platform/user_testing.h"

namespace t = platform::testing;

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { t::clearAnswers(); }
  void TearDown() override { t::clearAnswers(); }
};

struct BoxCase {
  UINT type;
  const char* answer;  // nullptr: none queued
  int expected;
};

TEST_F(MessageBoxTest, EachTypeReturnsTheQueuedAnswerOrItsDefaultButton) {
  const BoxCase cases[] = {
      {MB_OK, nullptr, IDOK},
      {MB_OK, "box IDOK", IDOK},
      {MB_OK, "cancel", IDOK},  // Esc on a lone OK button means OK
      {MB_OKCANCEL, nullptr, IDOK},
      {MB_OKCANCEL, "box IDCANCEL", IDCANCEL},
      {MB_OKCANCEL, "cancel", IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON2, nullptr, IDCANCEL},
      {MB_YESNO, nullptr, IDYES},
      {MB_YESNO, "box IDNO", IDNO},
      {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, nullptr, IDNO},
      {MB_YESNOCANCEL, "box IDYES", IDYES},
      {MB_YESNOCANCEL, "box IDNO", IDNO},
      {MB_YESNOCANCEL, "cancel", IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, nullptr, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON3, nullptr, IDYES},  // no third button: the first
  };
  for (const BoxCase& c : cases) {
    t::clearAnswers();
    if (c.answer) t::pushAnswer(c.answer);
    EXPECT_EQ(MessageBoxA(HWND{}, "text", "title", c.type), c.expected)
        << "type " << std::hex << c.type << " answer " << (c.answer ? c.answer : "(none)");
    // The box must have used up its line, since a leftover would answer the next box.
    EXPECT_EQ(t::pendingAnswers(), 0u);
  }
}

TEST_F(MessageBoxTest, TranscriptRecordsTitleTextFlagsAndAnswer) {
  t::pushAnswer("box IDNO");
  MessageBoxA(HWND{}, "Save changes?", "Kestrune", MB_YESNOCANCEL | MB_ICONQUESTION);
  MessageBoxA(HWND{}, "Out of memory.", nullptr, MB_OK | MB_ICONSTOP);
  MessageBoxA(HWND{}, nullptr, "", MB_OK);

  const auto& tr = t::transcript();
  ASSERT_EQ(tr.size(), 3u);
  EXPECT_EQ(tr[0].kind, "box");
  EXPECT_EQ(tr[0].title, "Kestrune");
  EXPECT_EQ(tr[0].text, "Save changes?");
  EXPECT_EQ(tr[0].type, MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(tr[0].answer, "box IDNO");
  EXPECT_EQ(tr[1].title, "Error");  // a NULL caption
  EXPECT_EQ(tr[1].type, MB_OK | MB_ICONSTOP);
  // No answer was queued for this box, yet the transcript names the button returned, in the same
  // form as a queued line.
  EXPECT_EQ(tr[1].answer, "box IDOK");
  EXPECT_EQ(tr[2].title, "");  // an empty caption stays empty
  EXPECT_EQ(tr[2].text, "");
}

TEST_F(MessageBoxTest, UnfittingAnswerFailsTheTest) {
  const BoxCase cases[] = {
      {MB_OK, "box IDYES", 0},
      {MB_OK, "box IDCANCEL", 0},
      {MB_YESNO, "box IDOK", 0},
      {MB_YESNO, "cancel", 0},  // Yes/No has no Cancel and Esc does nothing
      {MB_OKCANCEL, "open /tmp/x", 0},
  };
  for (const BoxCase& c : cases) {
    // While this object lives, a failure is collected in failures() instead of ending the process.
    // A new one for each row lets the count be compared with 1.
    usertest::CollectFailures collect;
    t::clearAnswers();
    t::pushAnswer(c.answer);
    EXPECT_EQ(MessageBoxA(HWND{}, "text", "title", c.type), 0) << c.answer;
    ASSERT_EQ(usertest::failures().size(), 1u) << c.answer;
    EXPECT_NE(usertest::failures()[0].find(c.answer), std::string::npos) << usertest::failures()[0];
  }
}

TEST_F(MessageBoxTest, UnfittingAnswerAbortsByDefault) {
  // The block runs in a child process, so the answer it queues does not stay behind in this one.
  EXPECT_DEATH(
      {
        t::pushAnswer("box IDNO");
        MessageBoxA(HWND{}, "Really?", "title", MB_OK);
      },
      "does not fit the message box");
}

TEST_F(MessageBoxTest, UnreadableAnswerLinesAreRefusedWhenPushed) {
  // These cover a missing argument, an unknown button, an unknown verb, a trailing word and an
  // empty line.
  for (const char* line : {"box", "box IDMAYBE", "frobnicate 1", "open", "cancel now", ""}) {
    usertest::CollectFailures collect;
    t::pushAnswer(line);
    EXPECT_EQ(usertest::failures().size(), 1u) << '"' << line << '"';
    EXPECT_EQ(t::pendingAnswers(), 0u) << line;
  }
}

TEST_F(MessageBoxTest, AnswersComeFromThePlatformAnswersFileFirst) {
  std::string path = ::testing::TempDir() + "answers.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Only two answers are in here: the comment and the blank line are skipped, and the carriage
  // return and the outer spaces are trimmed.
  std::fputs("# a comment\n\nbox IDNO\r\n  cancel  \n", f);
  std::fclose(f);
  setenv("PLATFORM_ANSWERS", path.c_str(), 1);
  t::clearAnswers();
  t::pushAnswer("box IDOK");

  EXPECT_EQ(MessageBoxA(HWND{}, "a", "t", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(HWND{}, "b", "t", MB_OKCANCEL), IDCANCEL);
  // The file's two lines are used up by now, so this box gets the pushed answer, although that was
  // queued before the first box ran.
  EXPECT_EQ(MessageBoxA(HWND{}, "c", "t", MB_OKCANCEL), IDOK);
  // The variable belongs to the whole process and would otherwise still be set for later tests.
  unsetenv("PLATFORM_ANSWERS");
  std::remove(path.c_str());
}

TEST_F(MessageBoxTest, StaleOwnerFailsWithoutShowingABox) {
  // Reset first, so that the code checked below must come from this call.
  SetLastError(0);
  EXPECT_EQ(MessageBoxA(HWND{0x01230005u}, "text", "title", MB_OK), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(t::transcript().empty());
}

}  // namespace
