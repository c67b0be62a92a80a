// The real program under a private Xvfb: it starts from an image, shows its
// frame and ends with code 0 when the window manager asks its window to close.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../start_helpers/program_log.h"
#include "../start_helpers/xvfb.h"

#include "../start_helpers/spawn.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using xvfb_testing::findFrame;
using xvfb_testing::sendCloseRequest;
using xvfb_testing::startXvfb;
using xvfb_testing::waitForExit;

TEST(ProgramOnXvfb, ShowsItsFrameAndQuitsOnTheCloseRequest) {
  std::string display, why;
  pid_t server = startXvfb(&display, &why);
  if (server <= 0) KX_TOOL_MISSING(why);
  Display* dpy = XOpenDisplay(display.c_str());
  ASSERT_NE(dpy, nullptr);

  fs::path home = fs::temp_directory_path() / ("kxxvfb_" + std::to_string(::getpid()));
  fs::create_directories(home);
  ASSERT_TRUE(start_spawn::makeUserImage(home));
  std::string log = (home / "out.txt").string();
  pid_t program = ::fork();
  if (program == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("PLATFORM_BACKEND", "x11", 1);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 2);
    std::string path = std::string(KX_PROGRAM_DIR) + "/Kestrune";
    ::execl(path.c_str(), "Kestrune", static_cast<char*>(nullptr));
    ::_exit(127);
  }

  Window frame = 0;
  for (int i = 0; i < 500 && !frame; ++i) {
    frame = findFrame(dpy, "Kestrune v8 SP1");
    if (!frame) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(frame, 0u) << "no frame window appeared";

  sendCloseRequest(dpy, frame);

  int status = waitForExit(program);
  if (status == -1) {
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
  }
  std::ifstream in(log);
  std::string output((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_EQ(output.find("no MDI client"), std::string::npos) << output;
  EXPECT_NE(output.find("WinMain: Calling Close routines..."), std::string::npos) << output;
  EXPECT_EQ(output.find("Feb "), std::string::npos) << output;  // the image was read
  program_log::expectNoBadHandles(output);

  XCloseDisplay(dpy);
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  fs::remove_all(home);
}

}  // namespace
