// The translator file-pattern matcher beside the C library's fnmatch (case
// folded) on the same pairs: a million typical matches, and forty stars
// against a 4000-byte name. fnmatch has no ";" alternatives, so it is called
// once per alternative.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <string>
#include <vector>

#include "exchange/xlate.h"

namespace {

struct Pair {
  std::string pattern;
  std::string name;
};

// With fnmatchAny six of the eight pairs match: the .pdf name and the name without an extension
// fail. A million calls go round the list 125 000 times, which gives 750 000 hits.
const std::vector<Pair>& typical() {
  static const std::vector<Pair> pairs = {
      {"*.wmf", "C:\\PICS\\A.WMF"},
      {"*.bmp;*.dib", "/home/user/pictures/holiday.dib"},
      {"*.IGS", "/data/parts/bracket-rev7.igs"},
      {"*.eps", "/data/out/sheet1.pdf"},
      {"*", "C:\\DATA\\PART7"},
      {"*.kx6;*.kx5;*.kx4", "/home/user/Drawings/plan of the ground floor.kx6"},
      {"plan*.kx6", "PLAN-2.KX6"},
      {"*.txt", "notes"},
  };
  return pairs;
}

const Pair& manyStars() {
  static const Pair pair = [] {
    Pair p;
    // The name has no b, so the match must fail. A matcher that retries every star would try a
    // huge number of ways to share out the letters.
    for (int k = 0; k < 40; ++k) p.pattern += "*a";
    p.pattern += "b*";  // no literal tail: the stars themselves must fail
    p.name.assign(4000, 'a');
    return p;
  }();
  return pair;
}

bool fnmatchAny(const std::string& pattern, const std::string& name) {
  size_t start = 0;
  for (;;) {
    size_t end = pattern.find(';', start);
    // For "*.bmp;*.dib" the first pass takes 0 to 5, and the second starts at 6 with end at npos,
    // where substr stops at the end of the string.
    std::string alt = pattern.substr(start, end - start);
    if (fnmatch(alt.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    // A semicolon at the very end closes the list and adds no empty alternative.
    if (end == std::string::npos || end + 1 == pattern.size()) return false;
    start = end + 1;
  }
}

constexpr int64_t kTypicalMatches = 1000000;

// The matcher is a template argument, so both benchmarks run the same loop with a direct call and
// no function pointer to load.
template <bool (*Match)(const std::string&, const std::string&)>
void typicalMatches(benchmark::State& state) {
  const auto& pairs = typical();
  for (auto _ : state) {
    int hits = 0;
    for (int64_t k = 0; k < kTypicalMatches; ++k) {
      const Pair& p = pairs[static_cast<size_t>(k) % pairs.size()];
      hits += Match(p.pattern, p.name);
    }
    // Using the count keeps the calls from being removed.
    benchmark::DoNotOptimize(hits);
  }
}

// Gives xlatePatMatch the exact function type that the template parameter asks for.
bool xlateAny(const std::string& pattern, const std::string& name) { return xlatePatMatch(pattern, name); }

void BM_XlateTypical(benchmark::State& state) { typicalMatches<xlateAny>(state); }
BENCHMARK(BM_XlateTypical)->Unit(benchmark::kMillisecond);

void BM_FnmatchTypical(benchmark::State& state) { typicalMatches<fnmatchAny>(state); }
BENCHMARK(BM_FnmatchTypical)->Unit(benchmark::kMillisecond);

void BM_XlateManyStars(benchmark::State& state) {
  const Pair& p = manyStars();
  for (auto _ : state) benchmark::DoNotOptimize(xlatePatMatch(p.pattern, p.name));
}
BENCHMARK(BM_XlateManyStars)->Unit(benchmark::kMicrosecond);

void BM_FnmatchManyStars(benchmark::State& state) {
  const Pair& p = manyStars();
  // This pattern has no semicolon, so fnmatch is called without the splitting, which would add
  // string copies to the time.
  for (auto _ : state) benchmark::DoNotOptimize(fnmatch(p.pattern.c_str(), p.name.c_str(), FNM_CASEFOLD));
}
BENCHMARK(BM_FnmatchManyStars)->Unit(benchmark::kMicrosecond);

}  // namespace
