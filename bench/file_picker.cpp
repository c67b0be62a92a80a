// One whole file-dialog exchange (start the program, two exchanges over the
// pipe, the program's headless dialog) against what it cannot do without:
// starting a process that does nothing plus a python3 SOCK_SEQPACKET
// ping-pong of two 2000-byte messages. Goal: within 1.5 times the second.
// On a display (DISPLAY set), also the program's start to its file chooser
// shown, the wait a user sees after choosing File > Open.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/filepicker.h"
#include "bench/bench_paths.h"

// After the program's headers: Xlib's macros would clash with their names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

void BM_PickerExchange(benchmark::State& state) {
  fs::path answers = fs::temp_directory_path() / ("kxpickbench" + std::to_string(getpid()));
  std::ofstream(answers) << "open /w/part.kx6\n";
  setenv("PLATFORM_ANSWERS", answers.c_str(), 1);
  setenv("PLATFORM_BACKEND", "headless", 1);
  PathRequest r{};
  r.mode = 'O';
  std::strcpy(r.filter, "Drawings|*.kx6|");
  std::snprintf(r.program, sizeof r.program, "%s/%s", benchBuildPath("program").c_str(), kPickerProgram);
  HWND owner{};
  for (auto _ : state) {
    if (xGetPath(&r, &owner) != 12) state.SkipWithError("no path came back");
  }
  fs::remove(answers);
}
BENCHMARK(BM_PickerExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

// Microseconds per ping-pong of two 2000-byte messages, measured in python3.
double pythonPingPong() {
  const char* script =
      "import socket,time\n"
      "a,b=socket.socketpair(socket.AF_UNIX,socket.SOCK_SEQPACKET)\n"
      "m=bytes(2000)\n"
      "n=2000\n"
      "t=time.perf_counter()\n"
      "for _ in range(n):\n"
      "  a.send(m); b.recv(2000); b.send(m); a.recv(2000)\n"
      "print((time.perf_counter()-t)/n*1e6)\n";
  std::string command = "python3 -c '" + std::string(script) + "'";
  FILE* p = popen(command.c_str(), "r");
  double us = 0;
  if (p) {
    if (std::fscanf(p, "%lf", &us) != 1) us = 0;
    pclose(p);
  }
  return us;
}

// Seconds from starting the program, without arguments, to its end.
double runAlone(benchmark::State& state, const char* program) {
  char* argv[] = {const_cast<char*>(program), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
    state.SkipWithError("spawn");
    return 0;
  }
  int status;
  waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PeerSpawnAndPingPong(benchmark::State& state) {
  static const double pingPong = pythonPingPong();
  for (auto _ : state) state.SetIterationTime(runAlone(state, "/bin/true") + pingPong * 1e-6);
  state.counters["pingpong_us"] = pingPong;
}
BENCHMARK(BM_PeerSpawnAndPingPong)->Unit(benchmark::kMillisecond)->UseManualTime();

// The file-dialog program's start and end alone (without an endpoint it
// ends at once): the part of an exchange its loading costs.
void BM_PickerStartAlone(benchmark::State& state) {
  static const std::string program = benchBuildPath("program") + "/" + kPickerProgram;
  for (auto _ : state) state.SetIterationTime(runAlone(state, program.c_str()));
}
BENCHMARK(BM_PickerStartAlone)->Unit(benchmark::kMillisecond)->UseManualTime();

// Whether a top-level window of the server is GTK's file chooser.
bool chooserShown(::Display* dpy) {
  ::Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n)) return false;
  bool shown = false;
  Atom role = XInternAtom(dpy, "WM_WINDOW_ROLE", False);
  for (unsigned i = 0; i < n && !shown; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, kids[i], &a) || a.map_state != IsViewable) continue;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, kids[i], role, 0, 8, False, XA_STRING, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      shown = std::string(reinterpret_cast<const char*>(data), count) == "GtkFileChooserDialog";
      XFree(data);
    }
  }
  if (kids) XFree(kids);
  return shown;
}

// From starting the program to its open dialog on the screen: the program
// served its request by a stand-in for the main program, then killed.
void BM_PickerStartToShownDialog(benchmark::State& state) {
  ::Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    state.SkipWithError("no display");
    return;
  }
  fs::path folder = fs::temp_directory_path() / ("kxpickshow" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  std::snprintf(at.sun_path, sizeof at.sun_path, "%s/kxbench", folder.c_str());
  int server = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  if (bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(server, 1) != 0) {
    state.SkipWithError("no endpoint");
    return;
  }
  setenv("PLATFORM_PIPE_NS", folder.c_str(), 1);
  setenv("PLATFORM_BACKEND", "x11", 1);
  unsetenv("PLATFORM_ANSWERS");
  static const std::string program = benchBuildPath("program") + "/" + kPickerProgram;
  std::vector<char> request(kPickerMessageSize, 0);
  const char fields[] = "OD|*.kx6|\0Bench\0/tmp\0" "0";
  std::memcpy(request.data(), fields, sizeof fields);
  for (auto _ : state) {
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("_spawnl"), const_cast<char*>("two"),
                    const_cast<char*>("\\\\.\\pipe\\kxbench"), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("spawn");
      break;
    }
    int c = accept(server, nullptr, nullptr);
    std::vector<char> first(kPickerMessageSize);
    if (c < 0 || recv(c, first.data(), first.size(), 0) <= 0 || send(c, request.data(), request.size(), 0) < 0)
      state.SkipWithError("no request taken");
    if (c >= 0) close(c);
    while (!state.error_occurred() && !chooserShown(dpy)) usleep(1000);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    while (chooserShown(dpy)) usleep(1000);  // gone before the next start
  }
  close(server);
  fs::remove_all(folder);
  XCloseDisplay(dpy);
}
BENCHMARK(BM_PickerStartToShownDialog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
