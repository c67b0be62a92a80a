// The question box: each answer, the argument checks, the title and message
// keys, and what the box shows when they are missing.
#include "ui/askdlog.h"

#include <gtest/gtest.h>

#include "app/pmw.h"
#include "platform/win/user.h"
#include "tests/ui/wind_fixture.h"

namespace {

using namespace wind_fixture;

// Runs aAskDlog scripts through results() and compares the text of what they leave with a table.
// No real box waits for a user: a test queues the answer with pt::pushAnswer, the script uses it
// up, and pt::transcript() then tells what was shown. Both tests call pt::clearAnswers before each
// row, because the transcript checks count the boxes of that row alone.
class AskDlogTest : public WindTest {};

TEST_F(AskDlogTest, AnswersAndChecks) {
  struct Case {
    const char* answer;  // null: the box is not shown
    const char* script;
    const char* expected;
  };
  // A /message with no value after it gives error 280, while a bare string in place of the array,
  // or a number as the title, gives error 269.
  const Case cases[] = {
      {"box IDYES", "[/title (T) /message (M)] aAskDlog", "1"},
      {"box IDNO", "[/title (T) /message (M)] aAskDlog", "0"},
      {"box IDCANCEL", "[/title (T) /message (M)] aAskDlog", "-1"},
      {nullptr, "[/title (T) /message] aAskDlog", "error 280"},
      {nullptr, "(title) aAskDlog", "error 269"},
      {nullptr, "[/title 5] aAskDlog", "error 269"},
  };
  for (const Case& c : cases) {
    pt::clearAnswers();
    if (c.answer) pt::pushAnswer(c.answer);
    EXPECT_EQ(results(c.script), c.expected) << c.script;
    // The argument errors must come up before a box is shown, so those rows expect an empty
    // transcript.
    EXPECT_EQ(pt::transcript().size(), c.answer ? 1u : 0u) << c.script;
  }
  // A box that fails answers neither yes, no nor cancel.
  pt::clearAnswers();
  pt::pushAnswer("box IDABORT");
  pt::setFailureHandler([](const char*) {});
  EXPECT_EQ(results("[/message (M)] aAskDlog"), "-2");
  pt::setFailureHandler(nullptr);
}

TEST_F(AskDlogTest, TheBoxShowsTitleAndMessage) {
  struct Case {
    const char* script;
    const char* title;
    const char* text;
  };
  // The later of two /title keys wins, and an unknown key such as /other is passed over with its
  // value.
  const Case cases[] = {
      {"[] aAskDlog", "Kestrune v8 SP1", "???"},
      {"[/title (First) /message (Go on?) /title (Second)] aAskDlog", "Second", "Go on?"},
      {"[/other 5 /message (Only this)] aAskDlog", "Kestrune v8 SP1", "Only this"},
  };
  // Without a frame the owner check below could compare null with null and prove nothing.
  ASSERT_TRUE(appMainWnd());
  for (const Case& c : cases) {
    pt::clearAnswers();
    pt::pushAnswer("box IDYES");
    EXPECT_EQ(results(c.script), "1") << c.script;
    ASSERT_EQ(pt::transcript().size(), 1u) << c.script;
    const pt::TranscriptEntry& box = pt::transcript()[0];
    EXPECT_EQ(box.kind, "box");
    EXPECT_EQ(box.title, c.title) << c.script;
    EXPECT_EQ(box.text, c.text) << c.script;
    EXPECT_EQ(box.type, static_cast<uint32_t>(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(box.owner, appMainWnd()) << "the frame owns the box";
  }
}

}  // namespace
