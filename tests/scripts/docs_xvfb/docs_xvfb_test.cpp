// The File menu's documents on an X server, the program started from its
// image as a user starts it: Ctrl+N opens "Document 1" and the frame shows
// what the headless program's "snap" wrote after the same keys; Ctrl+P and
// Return in "Print" write one PDF, and an alert says where; Ctrl+W closes the clean document without
// a question, and Ctrl+Q ends the program with 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/tools/tool_xvfb.h"

namespace {

namespace fs = std::filesystem;
using ui_xvfb::readAll;
using ui_xvfb::until;

constexpr const char* kIni = tool_xvfb::kImageIni;
constexpr const char* kFrame = tool_xvfb::kFrameAlone;
constexpr const char* kFrameWithDocument = tool_xvfb::kFrameTitle;

using tool_xvfb::readSnap;
using tool_xvfb::Snap;

class DocsXvfb : public ui_xvfb::Suite {
 protected:
  void freshUser() {
    fs::remove_all(home / "Kestrune");
    fs::create_directories(home / "pdf");
    start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
    start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", kIni);
  }
  std::vector<start_spawn::EnvChange> env(const char* displayName, const char* backend) {
    printDir = (home / "pdf").string();
    input = (home / "input.txt").string();
    std::vector<start_spawn::EnvChange> e = {{"DISPLAY", displayName},
                                             {"PLATFORM_BACKEND", backend},
                                             {"XDG_DATA_HOME", home.c_str()},
                                             {"PLATFORM_PRINT_DIR", printDir.c_str()}};
    if (!displayName) e.push_back({"PLATFORM_INPUT", input.c_str()});
    return e;
  }
  void runHeadless(const std::string& steps) {
    freshUser();
    start_spawn::writeFile(home / "input.txt", steps);
    pid_t pid = start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {}, env(nullptr, "headless"), home,
                                   home / "headless.txt");
    ASSERT_EQ(start_spawn::waitExit(pid, 60000), 0) << readAll(home / "headless.txt");
  }
  size_t pdfCount() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(home / "pdf")) n += e.path().extension() == ".pdf";
    return n;
  }

  std::string printDir, input;
};

TEST_F(DocsXvfb, NewPrintCloseAndExitAsAUserDoesThem) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const fs::path framePpm = home / "frame.ppm";
  std::string settle;
  for (int i = 0; i < 40; ++i) settle += "wait 0\n";
  runHeadless(settle + "keydown ctrl\nkey n\nkeyup ctrl\n" + settle + "snap mpKestrune " + framePpm.string() +
              "\nkeydown ctrl\nkey q\nkeyup ctrl\n");
  ASSERT_FALSE(HasFatalFailure());
  const Snap client = readSnap(framePpm);
  ASSERT_GT(client.width * client.height, 0);

  freshUser();
  pid_t pid = start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {}, env(display.c_str(), "x11"), home,
                                 errPath());
  ::Window f = 0;
  ASSERT_TRUE(until([&] { return (f = xvfb_testing::findFrame(dpy, kFrame)) != 0; }, 30000)) << readAll(errPath());
  ASSERT_TRUE(until([&] { return readAll(errPath()).find("[draft.fe] start") != std::string::npos; }, 30000));
  const auto at = ui_xvfb::placement(dpy, f).first;

  // The first input after start-up may be lost: a click first, then Ctrl+N
  // once, waited for long enough that a second is never sent.
  clickAt(at, client.x + 200, client.y + 200);
  runXdotool({"key", "ctrl+n"});
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, kFrameWithDocument) != 0; }, 20000))
      << readAll(errPath());
  f = xvfb_testing::findFrame(dpy, kFrameWithDocument);
  std::string difference;
  EXPECT_TRUE(tool_xvfb::comesToShow(dpy, f, client, &difference)) << difference;

  runXdotool({"key", "ctrl+p"});
  ::Window print = 0;
  ASSERT_TRUE(until([&] { return (print = xvfb_testing::findFrame(dpy, "Print")) != 0; }, 20000));
  runXdotool({"key", "Return"});
  EXPECT_TRUE(until([&] { return pdfCount() == 1; }, 20000));
  // An alert says where the file went; Return closes it.
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, kFrame) != 0; }, 20000)) << readAll(errPath());
  runXdotool({"key", "Return"});
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, kFrame) == 0; }, 20000));

  // A clean document closes without a question.
  runXdotool({"key", "ctrl+w"});
  EXPECT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, kFrameWithDocument) == 0; }, 20000));
  EXPECT_EQ(xvfb_testing::findFrame(dpy, "Close"), 0u);

  runXdotool({"key", "ctrl+q"});
  const int status = tool_xvfb::waitOrKill(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(errPath());
  EXPECT_EQ(pdfCount(), 1u);
  const std::string log = readAll(errPath()) + readAll(logPath());
  EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
  program_log::expectNoBadHandles(log);
}

}  // namespace
