// Scanning script text: the path every text source and "run" takes when no
// compiled image is used.
#include <benchmark/benchmark.h>

#include <string>

#include "fe/dict.h"
#include "fe/name.h"
#include "fe/obj.h"
#include "fe/scan.h"
#include "fe/stack.h"
#include "fe/string.h"

namespace {

// Measures how fast feScanNext turns about 60 000 bytes of script into tokens, as bytes and tokens
// per second. The text repeats three lines that mix names, strings, numbers, brackets and a
// comment. Stacks and a dictionary on feDictStack are set up before the scan and released after
// it.
const char* const kLines[] = {
    "/aToolLine { mark 1 2 aLineTrack cleartomark } def % a tool\n",
    "/w //(width * 2 + margin) def p:x 16#FF 3.25 -7 (Open...) /(raw)\n",
    "dlg::show(item:value, 12) { a b c } [1 2 3] <414243> 1e3\n",
};

std::string sample() {
  std::string text;
  // The size is tested only after all three lines are added, so the text ends on a whole line,
  // slightly past 60 000 bytes.
  while (text.size() < 60000)
    for (const char* line : kLines) text += line;
  return text;
}

void BM_ScanText(benchmark::State& state) {
  feStacksInit();
  FeObj systemdict;
  feMakeDict(&systemdict, 50);
  fePushCopy(&feDictStack, &systemdict);
  std::string text = sample();
  FeObj body;
  feMakeString(&body, text.data(), static_cast<int32_t>(text.size()));
  int64_t tokens = 0;
  for (auto _ : state) {
    // Each pass scans its own copy of the string object, so body still describes the whole text
    // for the next pass.
    FeObj src = body;
    FeObj token;
    while (feScanNext(&src, &token) == 0) {
      feFree(&token);
      ++tokens;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
  feFree(&body);
  feFree(&systemdict);
  feStacksClose();
  feScanClose();
  feNameClose();
}
BENCHMARK(BM_ScanText);

}  // namespace
