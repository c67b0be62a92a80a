// A refused save on an X server, as a user meets it: a line drawn in a new
// document, Ctrl+S and a path in a folder that is gone by the time the
// document is written (the file chooser takes only folders that exist). The alert
// says so, the frame keeps the name "Document 1"; Ctrl+W and Yes ask for a
// place again, a second refusal alerts again and the window stays. Ctrl+Q,
// Yes and a folder that exists save it and end the program; the file-dialog
// program is never left a zombie and no temporary file of a save stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/scripts/scripts_testing.h"
#include "tests/kit/display.h"

namespace {

using namespace kit;

constexpr int kLineTool = 2;
// The alert is titled with the program's title alone, which the frame has
// only while no document is open.
constexpr const char* kAlert = kFrame;

class FailuresXvfb : public DisplayTest {
 protected:
  static void SetUpTestSuite() { startServer("1280x1024x24"); }

  // The Save As dialog answered with `path`: typed over the name offered,
  // then Return.
  void saveAs(const std::string& path) {
    ::Window dialog = 0;
    ASSERT_TRUE((dialog = awaitWindow(dpy, "Save As", 60000)) != 0) << xSession.logs();
    xdotool({"windowfocus", "--sync", std::to_string(dialog)});
    keys("ctrl+a");
    xdotool({"type", "--delay", "20", path});
    settled(dpy, dialog);
    keys("Return");
  }
  // The chooser takes only a folder that exists: `path` is chosen in one
  // that holds a file of that name, and the folder goes while the chooser
  // asks whether to replace the file; Replace, and the save meets no folder.
  void saveAsIntoAVanishingFolder(const fs::path& path) {
    fs::create_directories(path.parent_path());
    writeFile(path, "old");
    saveAs(path.string());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(awaitWindow(dpy, "Confirm Replace", 60000) != 0) << xSession.logs() << windowList(dpy);
    fs::remove_all(path.parent_path());
    keys("alt+r");
    ASSERT_TRUE(until([&] { return findWindow(dpy, "Save As") == 0; }, 20000)) << xSession.logs();
  }
  // The alert comes up over the frame, which keeps its name; Return closes it.
  void expectAlertKeepingTheName(pid_t pid) {
    ASSERT_TRUE(awaitWindow(dpy, kAlert, 20000) != 0) << xSession.logs();
    EXPECT_NE(findWindow(dpy, kFrameNew), 0u) << "the frame keeps the name Document 1";
    EXPECT_EQ(scripts_testing::zombiesOf(pid), 0) << "the file-dialog program was waited for";
    keys("Return");
    ASSERT_TRUE(until([&] { return findWindow(dpy, kAlert) == 0; }, 20000)) << xSession.logs();
  }
};

TEST_F(FailuresXvfb, ASaveIntoAMissingFolderIsToldAndTheDocumentStays) {
  KX_NEEDS_XDOTOOL();
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());

  xSession = makeSession("x", ini);
  const pid_t pid = startOnServer(xSession);
  ASSERT_NE(awaitStart(xSession), 0u);
  click(onScreen({300, 300}));
  const std::vector<Step> drawn = {
      {"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew},
      {"the line tool", Act::PickTool, {}, "", Shows::Palette, "", kLineTool},
      {"the line's start", Act::Click, {{120, 235}}, "", Shows::Frame},
      {"the line's end", Act::Click, {{320, 235}}, "", Shows::Frame},
  };
  drive(drawn, xSession);
  ASSERT_FALSE(HasFatalFailure());

  const std::string missing = (xSession.dir / "no such folder" / "a.kx6").string();
  keys("ctrl+s");
  saveAsIntoAVanishingFolder(missing);
  ASSERT_FALSE(HasFatalFailure());
  expectAlertKeepingTheName(pid);
  ASSERT_FALSE(HasFatalFailure());

  // Close, Yes: the place is asked again, and refused again.
  keys("ctrl+w");
  ASSERT_TRUE(awaitWindow(dpy, "Close", 20000) != 0) << xSession.logs();
  keys("Return");
  saveAsIntoAVanishingFolder(missing);
  ASSERT_FALSE(HasFatalFailure());
  expectAlertKeepingTheName(pid);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_NE(findWindow(dpy, kFrameNew), 0u) << "the window stays";

  // Exit, Yes and a folder that exists: saved, and the program ends.
  const fs::path saved = xSession.dir / "a.kx6";
  keys("ctrl+q");
  ASSERT_TRUE(awaitWindow(dpy, "Close", 20000) != 0) << xSession.logs();
  keys("Return");
  saveAs(saved.string());
  ASSERT_TRUE(until([&] { return findWindow(dpy, "Save As") == 0; }, 20000)) << xSession.logs();
  expectExit(pid, xSession);
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_FALSE(fs::exists(xSession.dir / "no such folder"));
  const std::string log = xSession.logs();
  EXPECT_NE(log.find("Could not save " + missing + ": The folder "), std::string::npos) << log;
  // Neither the picture of a save nor its sibling stays.
  for (const char* name : {"preview.tmp", "zpreview.tmp"})
    EXPECT_FALSE(fs::exists(xSession.user() / "Kestrune" / name)) << name;
  for (const auto& e : fs::directory_iterator(xSession.dir))
    if (e.path().filename().string().rfind("a.kx", 0) == 0) EXPECT_EQ(e.path(), saved);
}

}  // namespace
