// One whole file-dialog exchange (start the program, two exchanges over the
// pipe, the program's headless dialog) against what it cannot do without:
// starting a process that does nothing plus a python3 SOCK_SEQPACKET
// ping-pong of two 2000-byte messages. Goal: within 1.5 times the second.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui/filepicker.h"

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
  std::snprintf(r.program, sizeof r.program, "%s/%s", KX_PROGRAM_DIR, kPickerProgram);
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
  static const std::string program = std::string(KX_PROGRAM_DIR) + "/" + kPickerProgram;
  for (auto _ : state) state.SetIterationTime(runAlone(state, program.c_str()));
}
BENCHMARK(BM_PickerStartAlone)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
