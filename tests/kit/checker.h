// Asking an outside checker (a python3 script of the tests, pnmfile, qpdf,
// nm...) about what the program wrote. The arguments go to the program as
// they are, never through a shell, and a failure names the command line, how
// it ended and what it said on its standard error.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <source_location>
#include <string>
#include <vector>

#include "tests/required_tool.h"

extern char** environ;

namespace checker {

inline const char kPython[] = "/usr/bin/python3";

// Where the program's standard input comes from and its standard output goes.
struct Io {
  std::string inFile;   // standard input read from this file...
  std::string inText;   // ...or given this text; else /dev/null
  std::string outFile;  // standard output written to this file, else kept in Run::out
  std::chrono::seconds limit{100};  // killed when still running after this

  static Io text(std::string in) {
    Io io;
    io.inText = std::move(in);
    return io;
  }
  static Io file(std::string in) {
    Io io;
    io.inFile = std::move(in);
    return io;
  }
};

struct Run {
  std::vector<std::string> argv;
  int status = -1;       // the wait status; -1 when it never ran
  bool missing = false;  // the program is not installed
  bool timedOut = false;
  std::string problem;  // why it could not be run
  std::string out, err;

  bool exitedZero() const { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

  std::string commandLine() const {
    std::string line;
    for (const std::string& a : argv) {
      if (!line.empty()) line += ' ';
      bool plain = !a.empty() && a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                     "-_./=:,+@%") == std::string::npos;
      if (plain) {
        line += a;
        continue;
      }
      line += '\'';
      for (char c : a) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
      line += '\'';
    }
    return line;
  }

  std::string ended() const {
    if (status == -1) return "could not be run: " + problem;
    return (timedOut ? "ran too long and " : "") + required_tool::ended(status);
  }
};

// A scratch path unique to this process and test: TEST_TMPDIR is shared by
// every test of every build folder's run.
inline std::string scratch(const std::string& name) {
  const char* dir = std::getenv("TEST_TMPDIR");
  std::string base = dir && *dir ? std::string(dir) : ::testing::TempDir();
  if (!base.empty() && base.back() != '/') base += '/';
  std::string test = "none";
  if (const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info())
    test = std::string(t->test_suite_name()) + "." + t->name();
  for (char& c : test)
    if (c == '/') c = '_';
  return base + "kx." + test + "." + std::to_string(::getpid()) + "." + name;
}

// The program's path, searched on PATH when it names no folder; "" when none.
inline std::string located(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = (end > at ? dirs.substr(at, end - at) : ".") + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

inline Run run(std::vector<std::string> argv, const Io& io = {}) {
  Run r;
  r.argv = std::move(argv);
  auto cannot = [&r](std::string why) {
    r.problem = std::move(why);
    return r;
  };
  if (r.argv.empty()) return cannot("no program named");
  const std::string path = located(r.argv[0]);
  r.missing = path.empty();
  if (r.missing) return cannot(r.argv[0] + " is not installed");
  std::string inFile = io.inFile;
  if (inFile.empty() && !io.inText.empty()) {
    inFile = scratch("checker.in");
    if (!(std::ofstream(inFile, std::ios::binary) << io.inText)) return cannot("cannot write its input to " + inFile);
  }
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
      if (fd >= 0) ::close(fd);
    return cannot(std::string("pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inFile.empty() ? "/dev/null" : inFile.c_str(), O_RDONLY, 0);
  if (io.outFile.empty()) posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  else posix_spawn_file_actions_addopen(&actions, 1, io.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<char*> args;
  for (std::string& a : r.argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (rc != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    if (inFile != io.inFile) std::remove(inFile.c_str());
    return cannot(path + " with input " + (inFile.empty() ? "/dev/null" : inFile) +
                  (io.outFile.empty() ? "" : " and output " + io.outFile) + ": " + std::strerror(rc));
  }
  // Both pipes are read together: a checker that fills one while we wait on
  // the other would never end. Once it has ended, only what is already
  // there is read: a program it started may still hold the pipes.
  const auto deadline = std::chrono::steady_clock::now() + io.limit;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  bool reaped = false;
  for (int open = 2; open > 0;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !reaped) {
      ::kill(pid, SIGKILL);
      r.timedOut = true;
      break;
    }
    const int ready = ::poll(fds, 2, reaped ? 0 : static_cast<int>(std::min<int64_t>(left.count(), 50)));
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0) {
      if (reaped) break;
      reaped = ::waitpid(pid, &r.status, WNOHANG) == pid;
      continue;
    }
    for (int k = 0; k < 2 && ready > 0; ++k) {
      if (fds[k].fd < 0 || !fds[k].revents) continue;
      char buffer[8192];
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) sinks[k]->append(buffer, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR) {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  while (!reaped && ::waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
  }
  if (inFile != io.inFile) std::remove(inFile.c_str());
  return r;
}

// /usr/bin/python3 with a script of the tests (a path under tests/) or "-c".
inline Run python(std::vector<std::string> args, const Io& io = {}) {
  args.insert(args.begin(), kPython);
  return run(std::move(args), io);
}

#ifdef KX_SOURCE_DIR
inline std::string script(const std::string& underTests) { return kxPath(KX_SOURCE_DIR, "/tests/") + underTests; }
#endif

// Success when the program exited with 0; else the command line, how it
// ended, its standard error and the end of what it printed (some checkers
// say what they found wrong there).
inline ::testing::AssertionResult passed(const Run& r) {
  if (r.exitedZero()) return ::testing::AssertionSuccess();
  if (r.missing) return ::testing::AssertionFailure() << required_tool::message(r.problem);
  auto tail = [](const std::string& text, size_t most) {
    return text.size() > most ? "..." + text.substr(text.size() - most) : text;
  };
  ::testing::AssertionResult failed = ::testing::AssertionFailure() << r.commandLine() << " " << r.ended();
  failed << (r.err.empty() ? std::string("; nothing on its standard error") : "; its standard error:\n" + tail(r.err, 8000));
  if (!r.out.empty()) failed << "\nits standard output:\n" << tail(r.out, 2000);
  return failed;
}

// For a helper that cannot end the test: its standard output, with a
// failure reported at the caller unless it exited with 0.
inline std::string printed(const Run& r, std::source_location at = std::source_location::current()) {
  if (::testing::AssertionResult ok = passed(r); !ok) ADD_FAILURE_AT(at.file_name(), static_cast<int>(at.line())) << ok.message();
  return r.out;
}

}  // namespace checker

// In a test: a missing checker skips the test when the developer allows it,
// else fails (required_tool.h); a checker that ran fails the check unless it
// exited with 0. More may be streamed into the message.
#define KX_CHECKER_(run, check)                                                        \
  switch (0)                                                                           \
  case 0:                                                                              \
  default:                                                                             \
    if (const ::checker::Run& kx_checker_run_ = (run); kx_checker_run_.missing) {      \
      KX_TOOL_MISSING(kx_checker_run_.problem);                                        \
    } else                                                                             \
      check(::checker::passed(kx_checker_run_))
#define KX_ASSERT_CHECKER(run) KX_CHECKER_(run, ASSERT_TRUE)
#define KX_EXPECT_CHECKER(run) KX_CHECKER_(run, EXPECT_TRUE)
