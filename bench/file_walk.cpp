// A folder walk of 10 000 files ("aFilterFiles" with a procedure that does
// nothing) beside python3 listing the same folder with os.scandir and
// sorting the names. Goal: within 2 times python's time, shown as the
// counter python_ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/sysops.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "platform/win/crt.h"

namespace {

constexpr int kFiles = 10000;

struct Folder {
  std::string root;
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kxwalk-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    for (int i = 0; i < kFiles; ++i) std::ofstream(root + "/Plan " + std::to_string(i * 7919 % kFiles) + ".kx6");
  }
  ~Folder() { std::filesystem::remove_all(root); }
};

// python3's milliseconds for a scandir of the folder and a sort of its names
// (the best of 5 runs).
double pythonMs(const std::string& folder) {
  std::string cmd =
      "python3 -c \"import os,sys,time\nbest=1e9\nfor _ in range(5):\n t=time.perf_counter()\n"
      " n=sorted(e.name for e in os.scandir(sys.argv[1]) if e.name.endswith('.kx6'))\n"
      " best=min(best,time.perf_counter()-t)\nprint(best*1000)\" '" + folder + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  double ms = -1;
  if (p) {
    if (std::fscanf(p, "%lf", &ms) != 1) ms = -1;
    ::pclose(p);
  }
  return ms;
}

void walkTenThousandFiles(benchmark::State& state) {
  Folder folder;
  feInitFresh();
  uiSysInit();
  uiBuiltinsInit();
  std::string script = "(" + folder.root + ") () () (.kx6) false {pop} aFilterFiles";
  for (auto _ : state) {
    if (feExecute(script.c_str()) != 0) state.SkipWithError("the walk failed");
  }
  state.counters["python_ms"] = pythonMs(folder.root);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFiles);
  feClose();
}
BENCHMARK(walkTenThousandFiles)->Unit(benchmark::kMillisecond);

// The listing alone, under the walk.
void listTenThousandFiles(benchmark::State& state) {
  Folder folder;
  std::string pattern = folder.root + "\\*.kx6";
  for (auto _ : state) {
    _finddata_t d;
    intptr_t h = _findfirst(pattern.c_str(), &d);
    int n = 0;
    if (h != -1) {
      do ++n;
      while (_findnext(h, &d) == 0);
      _findclose(h);
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(listTenThousandFiles)->Unit(benchmark::kMillisecond);

}  // namespace
