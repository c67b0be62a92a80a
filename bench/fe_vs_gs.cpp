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
// instead, for looking into one operation; given one argument, only the
// programs whose name holds it. With --instructions first, it also counts
// the instructions each program takes in both, under callgrind: on a loaded
// or virtualised machine processor time moves with the load and the code's
// layout, instruction counts do not. --instructions-only counts them without
// the timed runs (one program under valgrind at a time either way).
//
// Each program leaves its result on the stack; a result that differs between
// the two is flagged, since the timings then compare different work.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <valgrind/callgrind.h>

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

// Set-ups the two languages spell alike.
constexpr const char* kDeep = "/d1 10 dict def /d2 10 dict def /d3 10 dict def d1 /x 1 put";
constexpr const char* kStore = "/d1 10 dict def /d2 10 dict def d1 /x 0 put";
constexpr const char* kDict50 = "/d 50 dict def 0 1 49 { d exch dup put } for";
constexpr const char* kArray100 = "/a 100 array def 0 1 99 { a exch dup put } for";
constexpr const char* kArrays = "/a 10 array def /b 10 array def 0 1 9 { a exch dup put } for";
constexpr const char* kFox = "/s (the quick brown fox jumps) def /t 40 string def";
constexpr const char* kNames =
    "/d 10 dict def d begin /a 1 def /b 2 def /c 3 def end /n [ /a /b /c /a /b /c /a /b /c /a ] def";
constexpr const char* kDict20 = "/d 30 dict def 0 1 19 { d exch dup 3 mul put } for";
constexpr const char* kTail = "/g { 1 add } def /f { dup 0 ge { g } if } def";
constexpr const char* kFact = "/fact { 1 dict begin /n exch def n 1 le { 1 } { n 1 sub fact n mul } ifelse end } def";
constexpr const char* kAck =
    "/ack { exch dup 0 eq { pop 1 add } { exch dup 0 eq { pop 1 sub 1 ack } "
    "{ 1 index exch 1 sub ack exch 1 sub exch ack } ifelse } ifelse } def";

// FE's string operator makes at most 32767 bytes, so the 60 000-byte string
// is joined from two halves there. FE reads /12345 as a number, so cvn is
// tried on a name that is not one.
constexpr Program kPrograms[] = {
    // Loops.
    {"for loop of add, 10 million steps", "", "", "0 1 1 10000000 { add } for cvr"},
    {"loop with exit, 3 million turns", "", "", "0 { 1 add dup 3000000 ge { exit } if } loop"},
    // Procedure calls.
    {"bind-ed procedure calls, 10 million", "/inc { 1 add } bind def", "/inc { 1 add } bind def",
     "0 10000000 { inc } repeat"},
    {"calls through def, 3 million", "/inc { 1 add } def", "/inc { 1 add } def", "0 3000000 { inc } repeat"},
    {"bind-ed calls with three operands, 2 million", "/f { 3 -1 roll add mul 7 mod } bind def",
     "/f { 3 -1 roll add mul 7 mod } bind def", "0 1 1 2000000 { 2 3 f add } for"},
    {"nested calls through def, three operands, 1 million", "/sq { dup mul } def /g { sq exch sq add exch sq add } def",
     "/sq { dup mul } def /g { sq exch sq add exch sq add } def",
     "0 1 1 1000000 { 10 mod dup 1 add dup 1 add g add } for"},
    {"calls through def ending in a branch that calls, 1 million", kTail, kTail, "0 1000000 { 1 f add } repeat"},
    {"recursive fib 30 through def",
     "/fib { dup 2 lt { } { dup 1 sub fib exch 2 sub fib add } ifelse } def",
     "/fib { dup 2 lt { } { dup 1 sub fib exch 2 sub fib add } ifelse } def", "30 fib"},
    {"recursive ackermann 2 200 through def, 40 times", kAck, kAck, "0 40 { 2 200 ack add } repeat"},
    {"recursive factorial with a dictionary per call, 30 000", kFact, kFact, "0 30000 { 12 fact 1000 mod add } repeat"},
    // Names through a dictionary stack of several levels.
    {"begin, def, load three levels deep, 1 million", kDeep, kDeep,
     "d1 begin d2 begin d3 begin 0 1000000 { x add /y 1 def y add /x load add } repeat end end end"},
    {"store two levels down, 1 million", kStore, kStore,
     "d1 begin d2 begin 1000000 { x 1 add /x exch store } repeat x end end"},
    // Dictionaries.
    {"2 million dictionary gets", "/d << /a 1 /b 2 /c 3 /k 4 /z 5 >> def",
     "/d << /a 1 /b 2 /c 3 /k 4 /z 5 >> def", "0 2000000 { d /k get add } repeat"},
    {"dictionary put, get, known, 1 million", "/d 10 dict def", "/d 10 dict def",
     "0 1000000 { d /k 1 put d /k get add d /j known { 1 add } if } repeat"},
    {"forall of a 50-entry dictionary, 20 000", kDict50, kDict50, "0 20000 { d { add add } forall } repeat"},
    {"variables defined and read in a dictionary, 1 million", "/v 10 dict def", "/v 10 dict def",
     "v begin /s 0 def 1 1 1000000 { /i exch def /s s i 7 mod add def } for s end"},
    {"forall of a dictionary testing each value, 30 000", kDict20, kDict20,
     "0 30000 { d { exch pop dup 2 mod 0 eq { add } { pop } ifelse } forall } repeat"},
    // Arrays.
    {"array built with [ ], aload, astore, 300 000", "/a 5 array def", "/a 5 array def",
     "0 300000 { [ 1 2 3 4 5 ] aload pop a astore 4 get add } repeat"},
    {"forall of a 100-element array, 50 000", kArray100, kArray100, "0 50000 { a { add } forall } repeat"},
    {"forall of an array of names, each looked up, 200 000", kNames, kNames,
     "0 200000 { n { d exch get add } forall } repeat"},
    {"array getinterval, putinterval, 500 000", kArrays, kArrays,
     "0 500000 { a 2 5 getinterval b exch 3 exch putinterval b 6 get add } repeat"},
    // Strings.
    {"search in a 60 000-byte string, 20 000 times",
     "/s 30000 string dup aCat def s 59997 (xyz) putinterval",
     "/s 60000 string def s 59997 (xyz) putinterval",
     "0 20000 { s (xyz) search { pop pop pop 1 add } if } repeat"},
    {"short search, anchorsearch, 500 000", kFox, kFox,
     "0 500000 { s (the) anchorsearch { pop pop 1 add } { pop } ifelse "
     "s (fox) search { pop pop pop 1 add } { pop } ifelse } repeat"},
    {"string getinterval, putinterval, length, 500 000", kFox, kFox,
     "0 500000 { s 4 5 getinterval dup length exch t exch 3 exch putinterval add } repeat"},
    {"cvs into a fresh string, cvn, 300 000", "", "",
     "0 300000 { 12345 10 string cvs length add /abc 10 string cvs cvn /abc eq { 1 add } if } repeat"},
    {"cvs of reals and names into one string, cvn as a key, 300 000", "/b 20 string def /d << /k1 1 /k2 2 >> def",
     "/b 20 string def /d << /k1 1 /k2 2 >> def",
     "0 300000 { 3.5 b cvs length add /k2 b cvs cvn d exch get add } repeat"},
    // Arithmetic and comparisons.
    {"integer arithmetic and comparison, 2 million", "", "",
     "0 1 1 2000000 { dup 7 mod 3 mul 2 add 5 idiv exch 1000000 lt { add } { sub } ifelse } for"},
    {"real arithmetic and comparison, 1 million", "", "",
     "0 1 1 1000000 { cvr 0.5 mul 1.5 add dup 3.0 gt exch 100.25 lt and { 1 add } if } for"},
    // Errors and procedures made at run time.
    {"stopped around a failing idiv, 200 000", "", "",
     "0 200000 { { mark /x 0 idiv } stopped { cleartomark 1 add } if } repeat"},
    {"exec of a procedure built at run time, 300 000", "", "", "0 300000 { [ 1 /add cvx ] cvx exec } repeat"},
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

// Instruction counts under callgrind: FE's of the body alone (collection is
// switched on around it), Ghostscript's of the whole program less its
// set-up alone. Negative when valgrind could not run or counted nothing.
const std::vector<std::string> kCallgrind = {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"};

double collected(const std::string& out) {
  size_t at = out.rfind("Collected :");
  if (at == std::string::npos) return -1;
  return std::strtod(out.c_str() + at + 11, nullptr);
}

std::string selfPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

double instructionsFe(const Program& p) {
  std::vector<std::string> args = kCallgrind;
  for (const std::string& a : {std::string("--collect-atstart=no"), selfPath(), std::string("--fe-once"),
                              std::string(p.feSetup), std::string(p.body)})
    args.push_back(a);
  std::string out;
  return runCapture(args, &out) ? collected(out) : -1;
}

double instructionsGs(const std::string& gs, const Program& p) {
  std::string whole, setup;
  if (!gsRun(gs, std::string(p.gsSetup) + " " + p.body + " =\n", &whole, kCallgrind)) return -1;
  if (!gsRun(gs, std::string(p.gsSetup) + "\n", &setup, kCallgrind)) return -1;
  double a = collected(whole), b = collected(setup);
  return a < 0 || b < 0 ? -1 : a - b;
}

// The child of instructionsFe: the program once, counted around its body.
int runFeOnce(const char* setup, const char* body) {
  feInitFresh();
  feExecuteX(setup);
  CALLGRIND_TOGGLE_COLLECT;
  feExecuteX(body);
  CALLGRIND_TOGGLE_COLLECT;
  feExecuteX("=");
  feClose();
  std::fputs(feOut.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  feSeams.write = [](const char* text, int32_t length) {
    for (int32_t k = 0; k < length; ++k) feOut += text[k] == '\r' ? '\n' : text[k];
  };
  if (argc == 4 && std::string(argv[1]) == "--fe-once") return runFeOnce(argv[2], argv[3]);
  bool countedOnly = argc > 1 && std::string(argv[1]) == "--instructions-only";
  bool counted = countedOnly || (argc > 1 && std::string(argv[1]) == "--instructions");
  if (counted) --argc, ++argv;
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
  std::printf("processor time of each program, best of %d runs", kRuns);
  if (counted) std::printf("; instructions (millions) of one run under callgrind");
  std::printf("\n\n%-62s %8s %8s %6s %9s", "program", "FE ms", "gs ms", "FE/gs", "FE speed");
  if (counted) std::printf(" %9s %9s %9s", "FE Minstr", "gs Minstr", "by instr");
  std::printf("\n");
  std::vector<Program> programs(std::begin(kPrograms), std::end(kPrograms));
  if (argc == 3) programs = {{"given program", argv[1], argv[1], argv[2]}};
  if (argc == 2)
    std::erase_if(programs, [&](const Program& p) { return std::string(p.name).find(argv[1]) == std::string::npos; });
  for (const Program& p : programs) {
    std::string feResult, gsResult;
    double fe = 0, g = 0;
    if (countedOnly) {
      double fi = instructionsFe(p), gi = instructionsGs(gs, p);
      std::printf("%-62s %8s %8s %6s %9s", p.name, "-", "-", "-", "-");
      if (fi > 0 && gi > 0) std::printf(" %9.1f %9.1f %8.2fx\n", fi / 1e6, gi / 1e6, gi / fi);
      else std::printf(" %9s %9s %9s\n", "-", "-", "-");
      std::fflush(stdout);
      continue;
    }
    fe = timeFe(p, &feResult);
    g = timeGs(gs, p, &gsResult);
    if (fe < 0 || g < 0) {
      std::printf("%-62s %8s %8.1f %6s %9s  (failed: FE %s, gs %s)\n", p.name, "-", g, "-", "-", feResult.c_str(),
                  gsResult.c_str());
      continue;
    }
    // Speed as a multiple of Ghostscript's: its time over FE's.
    std::printf("%-62s %8.1f %8.1f %6.2f %8.2fx", p.name, fe, g, g > 0 ? fe / g : 0.0, fe > 0 ? g / fe : 0.0);
    if (counted) {
      double fi = instructionsFe(p), gi = instructionsGs(gs, p);
      if (fi > 0 && gi > 0) std::printf(" %9.1f %9.1f %8.2fx", fi / 1e6, gi / 1e6, gi / fi);
      else std::printf(" %9s %9s %9s", "-", "-", "-");
    }
    if (feResult != gsResult) std::printf("  (results differ: FE %s, gs %s)", feResult.c_str(), gsResult.c_str());
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
