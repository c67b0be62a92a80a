// The real program under a private Xvfb: it starts from an image, shows its
// frame and ends with code 0 when the window manager asks its window to close.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/display.h"

namespace {

using namespace kit;

using ProgramOnXvfb = DisplayTest;

TEST_F(ProgramOnXvfb, ShowsItsFrameAndQuitsOnTheCloseRequest) {
  const Session s = makeSession("start", "");
  fs::remove_all(s.user() / "Kestrune");  // the image's maker starts a user folder afresh
  ASSERT_TRUE(start_spawn::makeUserImage(s.user())) << readAll(s.user() / "make-image.log");
  const pid_t pid = startOnServer(s);
  ASSERT_TRUE(until([&] { return findWindow(dpy, kFrame) != 0; }, 10000))
      << "no frame window appeared\n" << s.logs() << windowList(dpy);

  expectCloses(pid, s);
  const std::string output = readAll(s.log());
  EXPECT_EQ(output.find("no MDI client"), std::string::npos) << output;
  EXPECT_NE(output.find("WinMain: Calling Close routines..."), std::string::npos) << output;
  EXPECT_EQ(output.find("Feb "), std::string::npos) << output;  // the image was read
}

}  // namespace
