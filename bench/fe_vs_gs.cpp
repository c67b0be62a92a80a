// The same PostScript-subset programs in FE (in this process) and in
// Ghostscript (a child process), printing the time of both and the ratio.
// Both figures are processor time of the program alone, best of several
// runs: FE's from the process clock around the run, Ghostscript's from its
// own usertime around the same text, so its start-up (also shown, as wall
// time of an empty program) is left out. Build without sanitizers for
// figures that mean anything:
//
//   cmake -S . -B build-bench -G Ninja -DKX_BENCH=ON -DKX_TESTS=OFF
//   cmake --build build-bench --target bench_fe_vs_gs && build-bench/bench/bench_fe_vs_gs
//
// Given arguments (set-up text, then body text), it times that program
// instead, for looking into one operation.
//
// Each program leaves its result on the stack; a result that differs between
// the two is flagged, since the timings then compare different work.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "fe/exec.h"
#include "fe/obj.h"
#include "tests/fe/gs/gsrun.h"

namespace {

struct Program {
  const char* name;
  // Set-up that the two languages spell differently (empty: none); not timed.
  const char* feSetup;
  const char* gsSetup;
  const char* body;
};

// FE's string operator makes at most 32767 bytes, so the 60 000-byte string
// is joined from two halves there.
constexpr Program kPrograms[] = {
    {"for loop of add, 10 million steps", "", "", "0 1 1 10000000 { add } for cvr"},
    {"recursive fib 30 through def",
     "/fib { dup 2 lt { } { dup 1 sub fib exch 2 sub fib add } ifelse } def",
     "/fib { dup 2 lt { } { dup 1 sub fib exch 2 sub fib add } ifelse } def", "30 fib"},
    {"2 million dictionary gets", "/d << /a 1 /b 2 /c 3 /k 4 /z 5 >> def",
     "/d << /a 1 /b 2 /c 3 /k 4 /z 5 >> def", "0 2000000 { d /k get add } repeat"},
    {"search in a 60 000-byte string, 20 000 times",
     "/s 30000 string dup aCat def s 59997 (xyz) putinterval",
     "/s 60000 string def s 59997 (xyz) putinterval",
     "0 20000 { s (xyz) search { pop pop pop 1 add } if } repeat"},
    {"bind-ed procedure calls, 10 million", "/inc { 1 add } bind def", "/inc { 1 add } bind def",
     "0 10000000 { inc } repeat"},
};

constexpr int kRuns = 5;

double cpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::string feOut;

std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

// Best of kRuns, each in a fresh interpreter; *result is the printed result
// (or the error line when the program failed). Negative when it failed.
double timeFe(const Program& p, std::string* result) {
  double best = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    feInitFresh();
    feOut.clear();
    feExecuteX(p.feSetup);
    double start = cpuMs();
    feExecuteX(p.body);
    double ms = cpuMs() - start;
    feExecuteX("=");
    feClose();
    *result = firstLine(feOut);
    if (feOut.find("Error:") != std::string::npos) return -1;
    best = std::min(best, ms);
  }
  return best;
}

// The same for Ghostscript: the program prints its result, then its time.
// Its clock steps by 10 ms, which is why the workloads run for 100 ms or more.
double timeGs(const std::string& gs, const Program& p, std::string* result) {
  std::string text = std::string(p.gsSetup) + " usertime " + p.body + " usertime 3 -1 roll sub exch = =\n";
  double best = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    std::string out;
    if (!gsRun(gs, text, &out)) return -1;
    size_t cut = out.find('\n');
    *result = out.substr(0, cut);
    if (cut == std::string::npos) return -1;
    best = std::min(best, std::strtod(out.c_str() + cut + 1, nullptr));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  feSeams.write = [](const char* text, int32_t length) {
    for (int32_t k = 0; k < length; ++k) feOut += text[k] == '\r' ? '\n' : text[k];
  };
  const std::string gs = gsFind();
  if (gs.empty()) {
    std::printf("Ghostscript (gs) is not installed: nothing to compare with.\n");
    return 1;
  }
  double startup = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    std::string ignored;
    auto start = std::chrono::steady_clock::now();
    gsRun(gs, "", &ignored);
    startup = std::min(startup, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("Ghostscript start-up (wall time of an empty program): %.1f ms, not counted below\n", startup);
  std::printf("processor time of each program, best of %d runs\n\n", kRuns);
  std::printf("%-45s %10s %10s %8s\n", "program", "FE ms", "gs ms", "FE/gs");
  std::vector<Program> programs(std::begin(kPrograms), std::end(kPrograms));
  if (argc == 3) programs = {{"given program", argv[1], argv[1], argv[2]}};
  for (const Program& p : programs) {
    std::string feResult, gsResult;
    double fe = timeFe(p, &feResult);
    double g = timeGs(gs, p, &gsResult);
    if (fe < 0 || g < 0) {
      std::printf("%-45s %10s %10.1f %8s  (failed: FE %s, gs %s)\n", p.name, "-", g, "-", feResult.c_str(),
                  gsResult.c_str());
      continue;
    }
    std::printf("%-45s %10.1f %10.1f %8.2f", p.name, fe, g, g > 0 ? fe / g : 0.0);
    if (feResult != gsResult) std::printf("  (results differ: FE %s, gs %s)", feResult.c_str(), gsResult.c_str());
    std::printf("\n");
  }
  return 0;
}
