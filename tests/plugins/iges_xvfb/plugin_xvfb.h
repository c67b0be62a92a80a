// What the plug-in display tests share: the program run from the shipped
// scripts with the test's own script after their "start", its frame placed
// by the INI; an import shown on the server as the headless program draws
// it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/kit/display.h"

namespace plugin_xvfb {

using namespace kit;

class PluginXvfb : public DisplayTest {
 protected:
  // The shipped scripts with the run's own script after their "start",
  // and the INI that places the frame.
  void scripts(const Session& r, const std::string& start) {
    const fs::path folder = r.dir / "scripts";
    fs::create_directories(folder / "Languages");
    fs::copy_file(fs::path(KX_PROGRAM_DIR) / "lang.fe", folder / "lang.fe", fs::copy_options::overwrite_existing);
    writeFile(folder / "draft.fe",
              readAll(fs::path(KX_PROGRAM_DIR) / "draft.fe") + "\n/kxStart /start load def /start { kxStart " + start +
                  " } def\n");
    std::string userIni = kSmallIni;
    userIni.insert(userIni.find('\n') + 1, "FEPath=" + folder.string() + "/\n");
    writeFile(r.user() / "Kestrune" / "Kestrune.ini", userIni);
  }

  // The script `importing` gives for a run (it saves its document as
  // `saved` in the run's folder, the sign that it is done) run headless,
  // then on the server, whose frame must come to show the headless
  // picture; that picture, for the test's own look at it (empty when the
  // headless run failed).
  Snap importShowsAsHeadless(const std::function<std::string(const Session&)>& importing, const std::string& saved) {
    // Only a checkpoint: the pointer rests off every window.
    frameAt = {0, 0};
    const std::vector<Step> imported = {{"imported", Act::Checkpoint}};
    const Session h = makeSession("headless", kSmallIni);
    scripts(h, importing(h));
    runHeadless(h, {"-f"}, input::settle() + input::settle() + inputOf(imported, h) + input::chord("ctrl+q"),
                "box IDNO\n");
    if (HasFatalFailure()) return {};

    const Session x = makeSession("x", kSmallIni);
    scripts(x, importing(x));
    const pid_t pid = startOnServer(x, {"-f"});
    bool up = until([&] { return findPrefixed(dpy, kFrame) != 0; }, 60000);
    EXPECT_TRUE(up) << x.logs();
    if (up) {
      up = until([&] { return fs::exists(x.dir / saved); }, 30000);
      EXPECT_TRUE(up) << "the script saved its document\n" << x.logs();
    }
    if (up) drive(imported, h);
    expectQuits(pid, x);
    return readSnap(h.snap("imported"));
  }
};

}  // namespace plugin_xvfb
