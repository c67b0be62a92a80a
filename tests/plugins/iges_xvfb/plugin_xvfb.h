// What the plug-in display tests share: the program run from the shipped
// scripts with the test's own script after their "start", its frame placed
// by the INI.
#pragma once

#include <string>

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
};

}  // namespace plugin_xvfb
