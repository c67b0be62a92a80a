// Cost of the path edge under every file call, and of text-mode reading.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/src/path_edge.h"
#include "platform/win/crt.h"

namespace {

// Times path resolution and line reading against one temporary folder. Its constructor fills a
// directory with 200 empty files beside the wanted one, so a name lookup has many siblings to get
// past, and writes a large CRLF text file. Every benchmark fetches the folder through folder()
// before its timed loop, so building the tree is never measured. The folder is static, shared by
// all runs, and is removed at normal exit.
struct Folder {
  std::string root;
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kxb-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    std::filesystem::create_directories(root + "/Pelmor-Tarvin/Kestrune/Languages");
    for (int i = 0; i < 200; ++i) std::ofstream(root + "/Pelmor-Tarvin/Kestrune/Languages/file" + std::to_string(i));
    std::ofstream(root + "/Pelmor-Tarvin/Kestrune/Languages/French.feb");
    // Binary mode keeps the \r\n as written; the stream closes when the constructor ends, so the
    // file is complete before a benchmark opens it.
    std::ofstream text(root + "/lines.txt", std::ios::binary);
    for (int i = 0; i < 200000; ++i) text << "a line of a script file, ended the Windows way\r\n";
  }
  ~Folder() { std::filesystem::remove_all(root); }
};

Folder& folder() {
  static Folder f;
  return f;
}

void exactName(benchmark::State& state) {
  std::string path = folder().root + "/Pelmor-Tarvin/Kestrune/Languages/French.feb";
  for (auto _ : state) benchmark::DoNotOptimize(platform::paths::resolve(path));
}
BENCHMARK(exactName);

void nameInOtherCaseWithBackslashes(benchmark::State& state) {
  std::string path = folder().root + "\\pelmor-tarvin\\KESTRUNE\\languages\\french.FEB";
  for (auto _ : state) benchmark::DoNotOptimize(platform::paths::resolve(path));
}
BENCHMARK(nameInOtherCaseWithBackslashes);

void readLines(benchmark::State& state, const char* mode) {
  std::string path = folder().root + "/lines.txt";
  // Larger than any line, so each fgets takes one whole line.
  char line[256];
  for (auto _ : state) {
    FILE* f = win_fopen(path.c_str(), mode);
    size_t n = 0;
    while (std::fgets(line, sizeof line, f)) ++n;
    std::fclose(f);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 200000 * 49);
}
BENCHMARK_CAPTURE(readLines, binary, "rb");
BENCHMARK_CAPTURE(readLines, text, "r");

}  // namespace
