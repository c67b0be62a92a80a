/*
 * Raises messages through uError and uErrorYesNo and reads back the boxes recorded in the platform
 * test transcript. The first character of a text picks the kind, and with it the title and icon.
 * In uError the remaining text can be replaced by a string resource, is translated, and has its
 * markers filled in last; uErrorYesNo shows it as written and turns the pressed button into a
 * bool. Debug flags, message seams and the translation table are global, so the fixture puts them
 * back after each test.
 */
#include "base/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/log.h"
#include "base/translate.h"
#include "core_testing.h"
#include "platform/testing.h"
#include "platform/win/resource.h"
#include "platform/win/user.h"

namespace pt = platform::testing;
using core_testing::takeQuit;

namespace {

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pt::clearAnswers();
    // The tables alone are enough; nothing here writes an image.
    translateSeams.setBlock = [](const char*, const void*, int32_t) {};
  }
  void TearDown() override {
    uSetDebugFlags(0);
    messageSeamsReset();
    translateClose();
  }
};

TEST_F(MessageTest, EveryKindPicksItsBoxAndOnlyFatalQuits) {
  struct Case {
    const char* text;
    const char* arg;
    uint32_t flags;
    bool shown;
    const char* title;
    UINT icon;
    const char* message;
  };
  // Upper and lower case pick the same box, but T is shown only when flag 0x20 is set and
  // otherwise returns 0 without a box. A first character that is no known kind, such as the blank
  // in " spaced", is still removed and gets the error box, as does an empty text. S looks the same
  // as F but requests no quit.
  const Case cases[] = {
      {"IDone", nullptr, 0, true, "Information", MB_ICONINFORMATION, "Done"},
      {"iDone", nullptr, 0, true, "Information", MB_ICONINFORMATION, "Done"},
      {"WError reading object of type ^0", "line", 0, true, "Warning", MB_ICONEXCLAMATION,
       "Error reading object of type line"},
      {"TName too long", nullptr, 0, false, "", 0, ""},
      {"tName too long", nullptr, 0x20, true, "Warning", MB_ICONEXCLAMATION, "Name too long"},
      {"FCannot go on", nullptr, 0, true, "Error Alert", MB_ICONSTOP, "Cannot go on"},
      {"SCritically low", nullptr, 0, true, "Error Alert", MB_ICONSTOP, "Critically low"},
      {" spaced", nullptr, 0, true, "Error Alert", MB_ICONSTOP, "spaced"},
      {"", nullptr, 0, true, "Error Alert", MB_ICONSTOP, ""},
      {"I^{PROG} is still active", nullptr, 0, true, "Information", MB_ICONINFORMATION,
       "Kestrune v8 SP1 is still active"},
      {"IVersion ^{VERSION}", nullptr, 0, true, "Information", MB_ICONINFORMATION, "Version 8.4.3"},
  };
  for (const Case& c : cases) {
    // Each pass expects exactly one recorded box, so the entries of the previous case must be gone
    // first.
    pt::clearAnswers();
    uSetDebugFlags(c.flags);
    int result = uError(0, c.text, c.arg);
    int code = 0;
    // The request is collected on every pass, shown or not. Left pending, the one made by the F
    // case would be found by the S case after it, which expects none.
    bool quit = takeQuit(&code);
    if (!c.shown) {
      EXPECT_EQ(result, 0) << c.text;
      EXPECT_TRUE(pt::transcript().empty()) << c.text;
      EXPECT_FALSE(quit);
      continue;
    }
    EXPECT_EQ(result, IDOK) << c.text;
    ASSERT_EQ(pt::transcript().size(), 1u) << c.text;
    const pt::TranscriptEntry& box = pt::transcript()[0];
    EXPECT_EQ(box.title, c.title) << c.text;
    EXPECT_EQ(box.text, c.message) << c.text;
    EXPECT_EQ(box.type, MB_OK | c.icon) << c.text;
    bool fatal = c.text[0] == 'F';
    EXPECT_EQ(quit, fatal) << c.text;
    if (fatal) {
      EXPECT_EQ(code, -1);  // the second request replaces the first
    }
  }
}

TEST_F(MessageTest, StringResourceWinsOverTheInlineText) {
  platform::setStringResource(901, "Layer ^0 is locked");
  uError(901, "WInline text ^0", "Walls");
  uError(902, "WInline text ^0", "Walls");  // no such resource
  // Cleared before the ASSERT below, which leaves the test at once when it fails and would keep
  // the resource set for later tests.
  platform::setStringResource(901, nullptr);
  ASSERT_EQ(pt::transcript().size(), 2u);
  EXPECT_EQ(pt::transcript()[0].text, "Layer Walls is locked");
  EXPECT_EQ(pt::transcript()[0].title, "Warning");  // the kind still comes from the text
  EXPECT_EQ(pt::transcript()[1].text, "Inline text Walls");
}

TEST_F(MessageTest, TextIsCutTo255BeforeSubstitution) {
  std::string text = "I" + std::string(300, 'a');
  uError(0, text.c_str(), nullptr);
  std::string longArg(100, 'x');
  std::string near = "I" + std::string(200, 'b') + "^0 tail";
  uError(0, near.c_str(), longArg.c_str());
  ASSERT_EQ(pt::transcript().size(), 2u);
  EXPECT_EQ(pt::transcript()[0].text, std::string(255, 'a'));
  // 200 characters plus the argument's 100 would make 300, over the limit of 255, so the marker
  // and the tail after it are shown as written.
  EXPECT_EQ(pt::transcript()[1].text, std::string(200, 'b') + "^0 tail");
}

TEST_F(MessageTest, TextAndTitleAreTranslatedBeforeSubstitution) {
  // The source text is stored without its kind letter and with ^0 still in it. A lookup made after
  // substitution would search for "Save changes to plan.kx6?" and miss.
  const XlatePair pairs[] = {{"Warning", "Avertissement"},
                             {"Save changes to ^0?", "Enregistrer ^0 (^{PROG} ^{VERSION}) ?"}};
  translateLoadPairs(pairs);
  // Kind 2 supplies the text for ^{PROG}, and the other request the text for ^{VERSION}. TearDown
  // puts the seam back.
  messageSeams.productInfo = [](int32_t kind, char* buffer, int32_t size, const char*) {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", kind == 2 ? "Title" : "9.9.9");
    return 0;
  };
  uError(0, "WSave changes to ^0?", "plan.kx6");
  uError(0, "W@Save changes to ^0?", "plan.kx6");  // the at sign shows a text literally
  uError(0, "IUnknown", nullptr);
  ASSERT_EQ(pt::transcript().size(), 3u);
  EXPECT_EQ(pt::transcript()[0].title, "Avertissement");
  EXPECT_EQ(pt::transcript()[0].text, "Enregistrer plan.kx6 (Title 9.9.9) ?");
  EXPECT_EQ(pt::transcript()[1].text, "Save changes to plan.kx6?");
  EXPECT_EQ(pt::transcript()[2].title, "Information");
  EXPECT_EQ(pt::transcript()[2].text, "Unknown");
}

TEST_F(MessageTest, YesNoIsTrueForNoAndShowsTheTextUnchanged) {
  const XlatePair pairs[] = {{"Proceed?", "Weiter?"}};
  translateLoadPairs(pairs);
  struct Case {
    const char* text;
    const char* answer;  // nullptr: the default button
    bool no;
    UINT icon;
    const char* shown;
  };
  // True means No, so a caller that goes on when the result is true acts on a refusal. With no
  // answer queued the default button counts, which is Yes here. Markers, doubled carets and
  // translatable texts come out unchanged, even "Proceed?", which has a pair loaded. T needs no
  // debug flag in this function and gets the stop icon.
  const Case cases[] = {
      {"IProceed?", "box IDYES", false, MB_ICONINFORMATION, "Proceed?"},
      {"iProceed?", "box IDNO", true, MB_ICONINFORMATION, "Proceed?"},
      {"WReplace ^0?", "box IDNO", true, MB_ICONEXCLAMATION, "Replace ^0?"},
      {"wReplace?", nullptr, false, MB_ICONEXCLAMATION, "Replace?"},
      {"SStop ^^now?", "box IDNO", true, MB_ICONSTOP, "Stop ^^now?"},
      {"TTrace?", "box IDYES", false, MB_ICONSTOP, "Trace?"},
  };
  for (const Case& c : cases) {
    pt::clearAnswers();
    if (c.answer) pt::pushAnswer(c.answer);
    EXPECT_EQ(uErrorYesNo(0, c.text, "arg"), c.no) << c.text;
    ASSERT_EQ(pt::transcript().size(), 1u) << c.text;
    EXPECT_EQ(pt::transcript()[0].text, c.shown);
    EXPECT_EQ(pt::transcript()[0].type, MB_YESNO | c.icon) << c.text;
  }
}

}  // namespace
