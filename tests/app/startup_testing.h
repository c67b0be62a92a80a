// A temporary home and program folder for start-up tests, and a recorder of
// the steps start-up runs.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/appinfo.h"
#include "app/pmw.h"
#include "app/sysops.h"
#include "app/tarvin.h"
#include "base/sysbase.h"
#include "fe/op.h"
#include "platform/testing.h"

namespace startup_testing {

namespace fs = std::filesystem;

inline std::vector<std::string>& steps() {
  static std::vector<std::string> s;
  return s;
}
inline void recordStep(const char* name) { steps().push_back(name); }

// The scripts of these tests build no menus; the frame's close command
// closes the frame, which ends the run.
inline int closeFrameOnClose(int32_t cmd, int32_t, int32_t) {
  if (cmd != kAppCloseCmd) return 0;
  DestroyWindow(appMainWnd());
  return 1;
}

inline void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}
inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of window sockets of the test's own while it lives. The start-up
// and the helpers announce themselves as running programs: in the user's
// shared folder, one named after the other edition would keep other tests'
// programs from starting, and one taken for an earlier instance would wait
// for their documents.
class OwnSockets {
 public:
  OwnSockets() {
    std::string made = (fs::temp_directory_path() / "kxsock-XXXXXX").string();
    if (::mkdtemp(made.data())) dir = made;
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) was = v;
    if (!dir.empty()) ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~OwnSockets() {
    if (was) ::setenv("XDG_RUNTIME_DIR", was->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  OwnSockets(const OwnSockets&) = delete;
  OwnSockets& operator=(const OwnSockets&) = delete;

 private:
  fs::path dir;
  std::optional<std::string> was;
};

// XDG_DATA_HOME and the program folder point into a fresh folder; the
// program folder holds what a first start copies.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("kxstart_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    home = root / "home";
    pgm = root / "pgm";
    user = home / "Kestrune";
    fs::create_directories(home);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    writeFile(pgm / "Kestrune.ini", "[Defaults]\nScreen=Default\n");
    writeFile(pgm / "KestruneCustom.ini", "[Defaults]\nScreen=Default\n");
    writeFile(pgm / "Languages" / "English(USA).feb", "image en");
    writeFile(pgm / "Languages" / "Swedish.feb", "image sv");
    writeFile(pgm / "Prefs" / "English(USA).kx6", "prefs en");
    writeFile(pgm / "Prefs" / "Swedish.kx6", "prefs sv");
    writeFile(pgm / "draft.fe", "");  // the script folder defaults to the program folder
    aSetPgmPath((pgm.string() + "/").c_str());
    appSetEdition(kEditionStandard);
    appSeamsReset();
    appSeams.trace = recordStep;
    appSeams.menuExecCmd = closeFrameOnClose;
    steps().clear();
    // An answer an earlier test left unused would answer this test's boxes.
    platform::testing::clearAnswers();
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path programImage() const { return pgm / "Languages" / "English(USA).feb"; }

  // Makes the program folder's image the way a build does: the program runs
  // from its text sources, whose "draft.fe" (the given script, then a line
  // writing the image) defines what the image holds. The per-user folder
  // starts afresh, so the next start copies the new image.
  void seedRealImage(const std::string& script = "") {
    std::string draft = readFile(pgm / "draft.fe");
    writeFile(pgm / "draft.fe", script + "\n(" + programImage().string() + ") aBOut\n");
    fs::remove(programImage());
    AppSeams kept = appSeams;
    appSeams.trace = [](const char* step) {
      if (std::string(step) == "ready") PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
    };
    fs::current_path(root);  // the console's "fe.log"
    ASSERT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "-f", SW_SHOW), 0);
    ASSERT_TRUE(fs::exists(programImage()));
    writeFile(pgm / "draft.fe", draft);
    fs::remove_all(user);
    appSeams = kept;
    appSetReady(false);
    steps().clear();
  }

  fs::path root, home, pgm, user;
  OwnSockets sockets;
};

// A helper program of the test folder running in the background.
class Child {
 public:
  explicit Child(const std::string& name, const char* arg = nullptr) {
    std::string path = std::string(KX_TEST_BIN_DIR) + "/" + name;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(path.c_str(), name.c_str(), arg, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Waits for the child to end; its exit code, or -1.
  int wait() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid_ = -1;
};

// Polls until pred holds or about two seconds have passed.
template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 200; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

}  // namespace startup_testing
