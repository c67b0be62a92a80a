// Finds Ghostscript and runs a program through it, for the comparison suite
// and the speed benchmark.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// The gs program: $KX_GS when set, else the first on PATH; empty when none.
inline std::string gsFind() {
  if (const char* forced = std::getenv("KX_GS"); forced && *forced)
    return access(forced, X_OK) == 0 ? forced : "";
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/gs";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

struct GsTempFile {
  std::string path;
  ~GsTempFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

// Runs a program (found on PATH when argv[0] has no slash) with standard
// input from /dev/null; its output and error output go to *out. False when
// it could not be started.
inline bool runCapture(std::vector<std::string> args, std::string* out) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return false;
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status;
  waitpid(pid, &status, 0);
  return true;
}

// Runs the program text with "gs -q -dNODISPLAY -dBATCH"; its output and
// error output go to *out. `wrapper` (a profiler, say) runs gs when given.
// False when gs could not be started.
inline bool gsRun(const std::string& gs, const std::string& program, std::string* out,
                  const std::vector<std::string>& wrapper = {}) {
  const char* tmp = std::getenv("TMPDIR");
  GsTempFile file{std::string(tmp && *tmp ? tmp : "/tmp") + "/kx_gs_XXXXXX"};
  int fd = mkstemp(file.path.data());
  if (fd < 0) {
    file.path.clear();
    return false;
  }
  bool written = write(fd, program.data(), program.size()) == static_cast<ssize_t>(program.size());
  close(fd);
  if (!written) return false;
  std::vector<std::string> args = wrapper;
  for (const char* a : {gs.c_str(), "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", file.path.c_str()}) args.push_back(a);
  return runCapture(std::move(args), out);
}
