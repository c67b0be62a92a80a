// The colour dialog: its answers, the start colour, the custom colours and
// the record's size check.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/testing.h"
#include "platform/win/commdlg.h"
#include "platform/win/print.h"
#include "user_testing.h"

namespace {

// The tests queue an answer line, call ChooseColorA and check three things: the result, the
// extended error and the transcript of what the dialog was shown. Queued answers and the
// transcript are shared state, so the tests clear them before the call. A cancel and a malformed
// answer both return FALSE and differ only in the error code.
TEST(ColorDialog, AnswersSetTheColour) {
  struct Case {
    const char* name;
    const char* answer;  // nullptr: none queued
    BOOL result;
    DWORD error;
    // The colour in the record after the call; when the call fails it must still be the starting
    // RGB(1, 2, 3).
    COLORREF colour;
  };
  const Case cases[] = {
      {"a colour", "color 255 128 0", TRUE, 0, RGB(255, 128, 0)},
      {"black", "color 0 0 0", TRUE, 0, RGB(0, 0, 0)},
      {"cancel", "cancel", FALSE, 0, RGB(1, 2, 3)},
      {"none queued cancels", nullptr, FALSE, 0, RGB(1, 2, 3)},
      {"a component beyond a byte", "color 256 0 0", FALSE, CDERR_INITIALIZATION, RGB(1, 2, 3)},
      {"two components", "color 1 2", FALSE, CDERR_INITIALIZATION, RGB(1, 2, 3)},
      {"four components", "color 1 2 3 4", FALSE, CDERR_INITIALIZATION, RGB(1, 2, 3)},
      {"a negative component", "color -1 2 3", FALSE, CDERR_INITIALIZATION, RGB(1, 2, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    usertest::CollectFailures collect;
    platform::testing::clearAnswers();
    if (c.answer) platform::testing::pushAnswer(c.answer);
    COLORREF custom[16];
    std::fill_n(custom, 16, RGB(9, 9, 9));
    CHOOSECOLORA cc;
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(1, 2, 3);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    EXPECT_EQ(ChooseColorA(&cc), c.result);
    EXPECT_EQ(CommDlgExtendedError(), c.error);
    EXPECT_EQ(cc.rgbResult, c.colour);
    // The last of the sixteen custom colours shows that the caller's array comes back unchanged.
    EXPECT_EQ(custom[15], RGB(9, 9, 9));
    ASSERT_EQ(platform::testing::transcript().size(), 1u);
    EXPECT_EQ(platform::testing::transcript()[0].kind, "color");
    // The transcript records the starting colour and not the answer, and it gets its entry even
    // when the answer is refused.
    EXPECT_EQ(platform::testing::transcript()[0].text, "1 2 3");
    EXPECT_EQ(platform::testing::transcript()[0].type, CC_RGBINIT | CC_FULLOPEN);
  }
  platform::testing::clearAnswers();
}

TEST(ColorDialog, WithoutRgbInitTheDialogStartsBlack) {
  usertest::CollectFailures collect;
  platform::testing::clearAnswers();
  CHOOSECOLORA cc;
  cc.lStructSize = sizeof cc;
  // Flags is not set here, so this colour must be ignored as a start.
  cc.rgbResult = RGB(1, 2, 3);
  EXPECT_FALSE(ChooseColorA(&cc));
  ASSERT_EQ(platform::testing::transcript().size(), 1u);
  EXPECT_EQ(platform::testing::transcript()[0].text, "0 0 0");
  platform::testing::clearAnswers();
}

TEST(ColorDialog, AWrongRecordSizeFails) {
  platform::testing::clearAnswers();
  CHOOSECOLORA cc;
  // Too small for the record. The size is checked before the dialog appears, so the transcript
  // stays empty, as it does for a null record.
  cc.lStructSize = 12;
  EXPECT_FALSE(ChooseColorA(&cc));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  EXPECT_FALSE(ChooseColorA(nullptr));
  EXPECT_TRUE(platform::testing::transcript().empty());
}

}  // namespace
