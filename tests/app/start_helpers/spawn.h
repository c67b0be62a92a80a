// Starting the program and the test helpers as processes of their own, with
// their own environment, from start-up tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace start_spawn {

namespace fs = std::filesystem;

// An environment change: the value, or null to remove the variable.
using EnvChange = std::pair<std::string, const char*>;

// Starts `path` with `args` in `cwd`; its standard error goes to `errPath`,
// with the program's traces on unless `env` removes "KESTRUNE_TRACE".
inline pid_t spawn(const std::string& path, const std::vector<std::string>& args,
                   const std::vector<EnvChange>& env, const fs::path& cwd, const fs::path& errPath) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setenv("KESTRUNE_TRACE", "1", 1);
  for (const auto& [name, value] : env) {
    if (value) ::setenv(name.c_str(), value, 1);
    else ::unsetenv(name.c_str());
  }
  if (::chdir(cwd.c_str()) != 0) ::_exit(126);
  int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (err >= 0) ::dup2(err, 2);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
  ::_exit(127);
}

// The exit code, or -1 when the process did not end in time (it is killed).
inline int waitExit(pid_t pid, int timeoutMs) {
  int status = 0;
  for (int waited = 0; waited <= timeoutMs; waited += 10) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

inline void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Writes the per-user image under `home` with the program's own start-up,
// headless and from the text sources (KxMakeImage), so a start reads it.
inline bool makeUserImage(const fs::path& home) {
  fs::path user = home / "Kestrune";
  writeFile(user / "verinfo.dat", "8.4.3");  // so the first start keeps the image
  pid_t pid = spawn(std::string(KX_TEST_BIN_DIR) + "/KxMakeImage", {(user / "Kestrune.feb").string()},
                    {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"}, {"XDG_DATA_HOME", home.c_str()}},
                    home, home / "make-image.log");  // the console's "fe.log" goes to home too
  return waitExit(pid, 60000) == 0 && fs::exists(user / "Kestrune.feb");
}

}  // namespace start_spawn
