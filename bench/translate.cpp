// Lookups in a language-sized table: every text the program shows and every
// string literal the scanner reads goes through one of these.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/translate.h"

namespace {

// The two vectors run in parallel: translations[i] belongs to sources[i].
struct Texts {
  std::vector<std::string> sources, translations;
};

// Loads a table of count pairs unless the last call already did. The benchmark library may call a
// function several times while it settles the iteration count, and those calls find the table
// ready. The reference is to one shared object, whose strings a call with another count replaces.
const Texts& table(int count) {
  static Texts texts;
  static int loaded = -1;
  if (loaded != count) {
    translateClose();
    texts = {};
    for (int i = 0; i < count; ++i) {
      texts.sources.push_back("Menu item number " + std::to_string(i));
      texts.translations.push_back("Menuepunkt Nummer " + std::to_string(i));
    }
    std::vector<XlatePair> pairs;
    // A second pass, made once both vectors have stopped growing, so that no string moves after a
    // pair has been built from it.
    for (int i = 0; i < count; ++i) pairs.push_back({texts.sources[i], texts.translations[i]});
    translateLoadPairs(pairs);
    loaded = count;
  }
  return texts;
}

void BM_ForwardHit(benchmark::State& state) {
  const Texts& texts = table(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    const char* out;
    benchmark::DoNotOptimize(translate(0, texts.sources[i].c_str(), &out));
    // Walking round the whole table keeps the lookup from being timed on one entry alone.
    i = (i + 1) % texts.sources.size();
  }
}
BENCHMARK(BM_ForwardHit)->Arg(500)->Arg(5000);

void BM_ReverseHit(benchmark::State& state) {
  const Texts& texts = table(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    const char* out;
    benchmark::DoNotOptimize(translate(1, texts.translations[i].c_str(), &out));
    i = (i + 1) % texts.translations.size();
  }
}
BENCHMARK(BM_ReverseHit)->Arg(5000);

// Misses go to the untranslated-text store; the same few texts repeat.
void BM_Miss(benchmark::State& state) {
  table(5000);
  std::vector<std::string> misses;
  for (int i = 0; i < 2000; ++i) misses.push_back("Not in the table " + std::to_string(i));
  size_t i = 0;
  for (auto _ : state) {
    const char* out;
    benchmark::DoNotOptimize(translate(0, misses[i].c_str(), &out));
    i = (i + 1) % misses.size();
  }
}
BENCHMARK(BM_Miss);

void BM_InPlaceEllipsis(benchmark::State& state) {
  const Texts& texts = table(5000);
  // This setting outlives the function, so it is switched back at the end, before another
  // benchmark can run.
  translateSetLiteral(true);
  char* buffer = nullptr;
  uint32_t capacity = 0;
  uAlloc(&buffer, &capacity, 128, 1);
  size_t i = 0;
  for (auto _ : state) {
    std::string literal = texts.sources[i] + "...";
    // std::string::copy writes no terminator; the length travels beside the buffer. The longest
    // literal, "Menu item number 4999...", has 24 characters and fits the 128 asked for.
    literal.copy(buffer, literal.size());
    int32_t length = static_cast<int32_t>(literal.size());
    benchmark::DoNotOptimize(translateInPlace(&buffer, &length, &capacity));
    i = (i + 1) % texts.sources.size();
  }
  uFree(&buffer);
  translateSetLiteral(false);
}
BENCHMARK(BM_InPlaceEllipsis);

}  // namespace
