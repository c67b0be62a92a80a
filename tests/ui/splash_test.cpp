// The splash window headless: its texts, its size and place from the text
// and the compiled-in picture, its pixels, and a click removing it.
#include "ui/splash.h"

#include <gtest/gtest.h>


#include "app/appinfo.h"
#include "app/pmw.h"
#include "base/ini.h"
#include "base/message.h"
#include "platform/testing.h"
#include "tests/platform/golden_store.h"
#include "tests/ui/ui_fixture.h"
#include "ui/askdlog.h"

namespace {

namespace pt = platform::testing;

class SplashTest : public UiScriptTest {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    messageSeams.productInfo = appProductInfo;
    splashSeams.showSpin = dpShowSpin;
    splashSeams.hideSpin = dpHideSpin;
    splashSeams.pumpMessages = [] { appPumpMessages(0); };
  }
  void TearDown() override {
    uiBootWindow(0);
    splashSeamsReset();
    messageSeamsReset();
    UiScriptTest::TearDown();
  }
};

TEST_F(SplashTest, VersionAndBootText) {
  EXPECT_EQ(run("aVersion"), "(8.4.3)");
  EXPECT_EQ(run("aBootText"), "(Kestrune 8.4.3\nDrafting and 3D modelling)");
  EXPECT_EQ(run("aBootText dup 0 88 put pop aBootText"), "(Kestrune 8.4.3\nDrafting and 3D modelling)")
      << "each call a new copy";
  messageSeams.productInfo = [](int32_t, char*, int32_t, const char*) { return -2; };
  EXPECT_EQ(run("aVersion"), "(\?\?\?)");
}

TEST_F(SplashTest, ShownCentredAboveTheTextAndRemovedByAClick) {
  const int32_t busy = dpSpinCount();
  ASSERT_EQ(run("true aBootWindow"), "");
  HWND splash = uiBootWindowHandle();
  ASSERT_TRUE(splash);
  EXPECT_TRUE(uiBootWindowShown());
  EXPECT_EQ(dpSpinCount(), busy + 1);
  // The picture is 420 by 340, larger than the two text lines need.
  RECT client{}, outer{};
  GetClientRect(splash, &client);
  GetWindowRect(splash, &outer);
  EXPECT_EQ(std::make_pair(client.right, client.bottom), std::make_pair(420, 340));
  EXPECT_EQ(outer.left + outer.right, 1920) << "centred across";
  EXPECT_EQ(outer.top + outer.bottom, 1080) << "centred down";
  UpdateWindow(splash);
  goldentest::expectStore("splash", splash);

  ASSERT_EQ(run("true aBootWindow"), "");
  EXPECT_EQ(uiBootWindowHandle(), splash) << "a second show changes nothing";
  EXPECT_EQ(dpSpinCount(), busy + 1);

  pt::queueInput("move 960 540\nclick left");
  MSG m;
  while (uiBootWindowHandle() && (pt::pendingInput() > 0 || PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE))) {
    if (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  EXPECT_FALSE(uiBootWindowHandle());
  EXPECT_FALSE(uiBootWindowShown());
  EXPECT_FALSE(IsWindow(splash));
  EXPECT_EQ(dpSpinCount(), busy) << "the busy count returns";
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "bootwin";
  EXPECT_TRUE(RegisterClassA(&wc)) << "the class goes with it";
  UnregisterClassA("bootwin", HINSTANCE{});
  ASSERT_EQ(run("false aBootWindow"), "");
  EXPECT_EQ(dpSpinCount(), busy) << "removing no splash changes nothing";
}

// The text area's top is an edition constant: the Custom edition's text
// stands 35 pixels higher.
TEST_F(SplashTest, EachEditionPlacesTheTextAtItsOwnTop) {
  struct Case {
    const AppEdition* edition;
    const char* golden;
  } cases[] = {{&kEditionStandard, "splash"}, {&kEditionCustom, "splash_custom"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    appSetEdition(*c.edition);
    ASSERT_EQ(run("true aBootWindow"), "");
    HWND splash = uiBootWindowHandle();
    ASSERT_TRUE(splash);
    UpdateWindow(splash);
    goldentest::expectStore(c.golden, splash);
    uiBootWindow(0);
  }
  appSetEdition(kEditionStandard);
}

TEST_F(SplashTest, IconSizeSettingIsReadEachTime) {
  largeIconsSetting = 0;
  const std::string ini = (root_ / "splash.ini").string();
  uiIniSetup(ini.c_str(), static_cast<int32_t>(ini.size()));
  ASSERT_EQ(aPutIniString("/Icons/IconsType", "2"), 0);
  ASSERT_EQ(run("false aBootWindow"), "");
  EXPECT_EQ(largeIconsSetting, 2);
  ASSERT_EQ(aPutIniString("/Icons/IconsType", ""), 0);
  ASSERT_EQ(run("false aBootWindow"), "");
  EXPECT_EQ(largeIconsSetting, 2) << "an empty value keeps the last";
  uiIniClose();
}

// A box shown while the splash is up (a document named on the command line
// that cannot be opened) would sit under it, out of reach.
TEST_F(SplashTest, AnAlertTakesTheSplashDownFirst) {
  ASSERT_EQ(run("true aBootWindow"), "");
  HWND splash = uiBootWindowHandle();
  ASSERT_TRUE(splash);
  pt::clearAnswers();
  pt::pushAnswer("box IDOK");
  uiAlert("Could not open x.kx6: It is not a document.");
  EXPECT_EQ(pt::transcript().size(), 1u);
  EXPECT_FALSE(uiBootWindowShown());
  EXPECT_FALSE(IsWindow(splash));
}

}  // namespace
