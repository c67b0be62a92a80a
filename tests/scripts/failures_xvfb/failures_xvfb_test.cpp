// A refused save on an X server, as a user meets it: a line drawn in a new
// document, Ctrl+S and a path in a folder that does not exist. The alert
// says so, the frame keeps the name "Document 1"; Ctrl+W and Yes ask for a
// place again, a second refusal alerts again and the window stays. Ctrl+Q,
// Yes and a folder that exists save it and end the program; the file-dialog
// program is never left a zombie and no temporary file of a save stays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/scripts/scripts_testing.h"
#include "tests/scripts/xvfb_steps.h"

namespace {

using namespace xvfb_steps;

constexpr int kLineTool = 2;
// The alert is titled with the program's title alone, which the frame has
// only while no document is open.
constexpr const char* kAlert = kFrame;

class FailuresXvfb : public StepsSuite {
 protected:
  FailuresXvfb() { keptFolder = "failures_xvfb"; }

  // The Save As dialog answered with `path`: typed over the name offered,
  // then Return.
  void saveAs(const std::string& path) {
    ::Window dialog = 0;
    ASSERT_TRUE(until([&] { return (dialog = xvfb_testing::findFrame(dpy, "Save As")) != 0; }, 20000))
        << readAll(xRun.log());
    const auto at = ui_xvfb::placement(dpy, dialog);
    runXdotool({"mousemove", std::to_string(at.first.first + at.second.first / 2), std::to_string(at.first.second + 20),
                "click", "1"});
    std::vector<std::string> erase = {"key", "--delay", "5", "End"};
    for (int i = 0; i < 120; ++i) erase.push_back("BackSpace");
    runXdotool(erase);
    runXdotool({"type", "--delay", "20", path});
    runXdotool({"key", "Return"});
    ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, "Save As") == 0; }, 20000)) << readAll(xRun.log());
  }
  // The alert comes up over the frame, which keeps its name; Return closes it.
  void expectAlertKeepingTheName() {
    ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, kAlert) != 0; }, 20000)) << readAll(xRun.log());
    EXPECT_NE(xvfb_testing::findFrame(dpy, kFrameNew), 0u) << "the frame keeps the name Document 1";
    EXPECT_EQ(scripts_testing::zombiesOf(onServer), 0) << "the file-dialog program was waited for";
    runXdotool({"key", "Return"});
    ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, kAlert) == 0; }, 20000)) << readAll(xRun.log());
  }
};

TEST_F(FailuresXvfb, ASaveIntoAMissingFolderIsToldAndTheDocumentStays) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());

  xRun = makeRun("x");
  const pid_t pid = startOnServer(xRun, {});
  ASSERT_NE(awaitStart(xRun), 0u);
  const Pixel empty = onScreen({300, 300});
  clickAt({0, 0}, empty.x, empty.y);
  const std::vector<Step> drawn = {
      {"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew},
      {"the line tool", Act::PickTool, {}, "", Shows::Palette, "", kLineTool},
      {"the line's start", Act::Click, {{120, 235}}, "", Shows::Frame},
      {"the line's end", Act::Click, {{320, 235}}, "", Shows::Frame},
  };
  driveX(drawn, xRun);
  ASSERT_FALSE(HasFatalFailure());

  const std::string missing = (xRun.dir / "no such folder" / "a.kx6").string();
  runXdotool({"key", "ctrl+s"});
  saveAs(missing);
  ASSERT_FALSE(HasFatalFailure());
  expectAlertKeepingTheName();
  ASSERT_FALSE(HasFatalFailure());

  // Close, Yes: the place is asked again, and refused again.
  runXdotool({"key", "ctrl+w"});
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, "Close") != 0; }, 20000)) << readAll(xRun.log());
  runXdotool({"key", "Return"});
  saveAs(missing);
  ASSERT_FALSE(HasFatalFailure());
  expectAlertKeepingTheName();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_NE(xvfb_testing::findFrame(dpy, kFrameNew), 0u) << "the window stays";

  // Exit, Yes and a folder that exists: saved, and the program ends.
  const fs::path saved = xRun.dir / "a.kx6";
  runXdotool({"key", "ctrl+q"});
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, "Close") != 0; }, 20000)) << readAll(xRun.log());
  runXdotool({"key", "Return"});
  saveAs(saved.string());
  expectExit(pid, xRun);
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_FALSE(fs::exists(xRun.dir / "no such folder"));
  const std::string log = readAll(xRun.log()) + readAll(xRun.dir / "fe.log");
  EXPECT_NE(log.find("Could not save " + missing + ": The folder "), std::string::npos) << log;
  // Neither the picture of a save nor its sibling stays.
  for (const char* name : {"preview.tmp", "zpreview.tmp"})
    EXPECT_FALSE(fs::exists(xRun.user() / "Kestrune" / name)) << name;
  for (const auto& e : fs::directory_iterator(xRun.dir))
    if (e.path().filename().string().rfind("a.kx", 0) == 0) EXPECT_EQ(e.path(), saved);
}

}  // namespace
