// Context help through the whole program in this process, started from the
// shipped sources: Shift+F1 in a program window enters help mode, and the
// next menu command, File > Save, opens the help page of Save's menu
// instead of running.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/appinfo.h"
#include "app/pmw.h"
#include "app/tarvin.h"
#include "base/sysbase.h"
#include "fe/exec.h"
#include "platform/testing.h"
#include "platform/win/shell.h"
#include "ui/help.h"
#include "ui/menu.h"
#include "ui/wind.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

const fs::path kProgramDir = KX_PROGRAM_DIR;
constexpr uint16_t kSaveHelpId = 1105;

struct Seen {
  int32_t modeAfterKey = -1;
  int32_t modeAfterCommand = -1;
  int32_t saveCommand = 0;
  uint16_t saveHelpId = 0;
};
Seen seen;

void pump() {
  MSG m;
  while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// The "Save" item of the bar's "File" menu.
const ActDesc* saveItem() {
  for (UiMenu* m = menuList(); m; m = m->next) {
    if (!m->name || menuTextCmp(m->name, "File", 4) != 0) continue;
    for (int32_t i = 1; i < m->cnt; ++i) {
      const char* text = m->desc[i].text;
      if (text && menuTextCmp(text, "Save", 4) == 0) return &m->desc[i];
    }
  }
  return nullptr;
}

// Once the interface is up: a tool window of the scripts takes Shift+F1,
// then the frame gets File > Save as the menu sends it.
void atReady(const char* step) {
  if (std::string(step) != "ready") return;
  if (feExecute("/kxTool << /type /tool >> aWind def") == 0 && windList()) {
    HWND tool;
    windGetHwnd(windList(), &tool);
    pt::keyDown(VK_SHIFT);
    pump();
    SendMessageA(tool, WM_KEYDOWN, VK_F1, 0);
    pt::keyUp(VK_SHIFT);
    pump();
    seen.modeAfterKey = uiHelpMode(2);
  }
  if (const ActDesc* save = saveItem()) {
    seen.saveCommand = save->id;
    seen.saveHelpId = save->helpId;
    SendMessageA(appMainWnd(), WM_COMMAND, MAKEWPARAM(save->id, 0), 0);
    seen.modeAfterCommand = uiHelpMode(2);
  }
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

class HelpMode : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kxhelpmode_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    std::ofstream(root / "bin" / "xdg-open") << "#!/bin/sh\nexit 0\n";
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
    const std::string path = (root / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    fs::current_path(root);  // the console logs to "fe.log" here
    aSetPgmPath((kProgramDir.string() + "/").c_str());
    appSetEdition(kEditionStandard);
    appSeamsReset();
    appSeams.trace = atReady;
    seen = Seen{};
    pt::clearShellHistory();
  }
  void TearDown() override {
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
  }
  fs::path root;
};

TEST_F(HelpMode, ShiftF1ThenFileSaveOpensTheFilePage) {
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "-f", SW_SHOW), 0);
  EXPECT_EQ(seen.modeAfterKey, 1) << "Shift+F1 entered help mode";
  ASSERT_NE(seen.saveCommand, 0) << "the bar has File > Save";
  EXPECT_EQ(seen.saveHelpId, kSaveHelpId);
  ASSERT_EQ(pt::helpHistory().size(), 1u);
  const pt::HelpAction& help = pt::helpHistory()[0];
  EXPECT_EQ(help.file, (kProgramDir / "Help.chm").string());
  EXPECT_EQ(help.command, HH_HELP_CONTEXT);
  EXPECT_EQ(help.data, kSaveHelpId);
  EXPECT_EQ(help.page, (kProgramDir / "Help" / "file.html").string());
  EXPECT_EQ(seen.modeAfterCommand, 0) << "the command left help mode";
}

}  // namespace
