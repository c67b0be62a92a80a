// Window records on a real X server: the program, started from its text
// sources, makes a dialog window whose client area stands where the script
// asked and shows exactly what the headless store holds; a real click
// reaches a document window only while no dialog window is visible; the
// small-caption tool window draws its own frame and behaves under the hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fe/class.h"
#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "tests/ui/inprocess_display.h"

namespace {

using namespace kit;

using WindXvfb = InProcessTest;

TEST_F(WindXvfb, TheProgramsDialogStandsWhereTheScriptSaysAndShowsTheHeadlessStore) {
  const Session s = makeSession("probe", "");
  const pid_t pid = startFromSources(s,
                                     "/kxprobe << /type /dialog /name (Probe) /bbox [100 100 300 200] >> aWind def "
                                     "(probe made) print");
  ::Window probe = 0;
  EXPECT_TRUE(until([&] { return (probe = findWindow(dpy, "Probe")) != 0; }, 20000)) << s.logs();
  if (probe) {
    const auto [at, size] = placement(dpy, probe);
    EXPECT_EQ(std::make_pair(at.x, at.y), std::make_pair(100, 100)) << "the client area's corner";
    EXPECT_EQ(std::make_pair(size.x, size.y), std::make_pair(200, 100));

    std::vector<Snap> store = headlessStore(std::string(KX_TEST_BIN_DIR) + "/KxWindProbeStore", {"probe"});
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(std::make_pair(store[0].width, store[0].height), std::make_pair(200, 100));
    store[0].x = store[0].y = 0;  // the dialog's window is its client area
    expectShows(probe, store[0], "the pixels as the headless store");
  }
  expectCloses(pid, s);
  EXPECT_NE(readAll(s.feLog()).find("probe made"), std::string::npos) << s.logs();
}

// The window with the small caption draws its own frame on the X server too,
// takes the activation only while its caption is held, moves by its caption
// and closes on a double click there.
TEST_F(WindXvfb, TheSmallCaptionWindowOnTheServer) {
  const Session s = makeSession("xtool", "");
  const pid_t pid = startFromSources(s, "/kxtool << /type /xtool /name (XT) /bbox [200 200 300 260] >> aWind def "
                                        "(xtool made) print");
  ::Window xt = 0;
  ASSERT_TRUE(until([&] { return (xt = findWindow(dpy, "XT")) != 0; }, 20000)) << s.logs();
  auto placed = [&] {
    const auto [at, size] = placement(dpy, xt);
    return std::vector<int>{at.x, at.y, size.x, size.y};
  };
  EXPECT_EQ(placed(), (std::vector<int>{199, 187, 102, 74}));

  platform::gdi::Surface golden;
  ASSERT_TRUE(platform::readPng(std::string(KX_SOURCE_DIR) + "/tests/golden/xtool_frame_inactive.png", golden));
  ASSERT_EQ(std::make_pair(golden.width, golden.height), std::make_pair(102, 74));
  Snap expected;
  expected.width = 102, expected.height = 74, expected.x = expected.y = 0;
  for (int y = 0; y < 74; ++y)
    for (int x = 0; x < 102; ++x) expected.pixels.push_back(golden.row(y)[x] & 0xFFFFFF);
  expectShows(xt, expected, "the frame as the headless golden");

  // The caption's colour tells whether it is drawn active.
  const uint32_t inactive = expected.pixels[5 * 102 + 50];
  auto captionActive = [&] {
    const std::vector<uint32_t> px = grabArea(dpy, xt, 0, 0, 102, 74);
    return !px.empty() && px[5 * 102 + 50] != inactive;
  };
  click({250, 230});
  EXPECT_FALSE(until(captionActive, 1000)) << "a click into the client activates nothing";
  moveTo({250, 192});
  press();
  EXPECT_TRUE(until(captionActive)) << "held on the caption it is active";
  release();
  EXPECT_TRUE(until([&] { return !captionActive(); })) << "the release hands the activation back";

  rest(600);  // never a double click
  drag({{250, 192}, {290, 222}});
  EXPECT_TRUE(until([&] { return placed() == std::vector<int>{239, 217, 102, 74}; })) << "a caption drag moves it";

  rest(600);
  click({290, 222}, 2);
  EXPECT_TRUE(until([&] { return findWindow(dpy, "XT") == 0; })) << "a double click closes it";
  expectCloses(pid, s);
  EXPECT_NE(readAll(s.feLog()).find("xtool made"), std::string::npos) << s.logs();
}

// An attached object that records the messages its window is offered.
struct Recorder {
  ObjHeader h;
  std::vector<UINT> seen;
};
int32_t recorderMethod(void* rec, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  if (msg == kObjmWinMessage) static_cast<Recorder*>(rec)->seen.push_back(static_cast<UINT>(a));
  return 0;
}

TEST_F(WindXvfb, AClickReachesADocumentWindowOnlyWhileNoDialogIsVisible) {
  startHere();
  if (HasFatalFailure()) return;
  Recorder recorder{{objClassDefD("wrecord", 0, recorderMethod), 255}, {}};

  ASSERT_EQ(feExecute("/kxdoc << /type /doc /name (Doc) >> aWind def"), 0);
  Wind* doc = windList();
  ASSERT_TRUE(doc && doc->hwnd);
  windAttach(doc, &recorder);
  char title[256] = "";
  GetWindowTextA(appMainWnd(), title, sizeof title);
  ASSERT_TRUE(pumpFor(5000, [&] { return findWindow(dpy, title) != 0; })) << title;
  POINT at{60, 60};
  ClientToScreen(doc->hwnd, &at);
  auto pressed = [&] { return std::count(recorder.seen.begin(), recorder.seen.end(), WM_LBUTTONDOWN) > 0; };
  auto clickDoc = [&](int waitMs) {
    recorder.seen.clear();
    rest(600);  // never a double click
    click({at.x, at.y});
    return pumpFor(waitMs, pressed);
  };
  EXPECT_TRUE(clickDoc(5000)) << "the document window takes clicks";
  ASSERT_EQ(feExecute("/kxdlg << /type /dialog /name (Modal) /bbox [700 500 900 600] >> aWind def"), 0);
  pump();
  EXPECT_FALSE(clickDoc(1500)) << "a visible dialog keeps the click from the document window";
  ASSERT_EQ(feExecute("kxdlg /visible false put"), 0);
  EXPECT_TRUE(clickDoc(5000)) << "the hidden dialog lets it through again";

  windDetach(doc, &recorder);
  stopHere();
}

}  // namespace
