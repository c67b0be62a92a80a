// The executor's inner loop: a for loop whose body is one built-in adding two
// integers, 10 million rounds per run; reports the time per round.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "fe/array.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"

namespace {

constexpr int32_t kRounds = 10'000'000;

int benchAdd(int32_t a, int32_t b, int32_t* out) {
  *out = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  return 0;
}

// { 0  0 1 rounds-1 {benchadd} for }
FeObj loopProc() {
  FeObj body, name, items[6];
  feMakeNameX(&name, "benchadd");
  feMakeArray(&body, &name, 1);
  body.flags |= FE_EXEC;
  feMakeInt(&items[0], 0);
  feMakeInt(&items[1], 0);
  feMakeInt(&items[2], 1);
  feMakeInt(&items[3], kRounds - 1);
  items[4] = body;
  feMakeNameX(&items[5], "for");
  FeObj proc;
  feMakeArray(&proc, items, 6);
  proc.flags |= FE_EXEC;
  return proc;
}

void BM_ForLoopOfAnAdd(benchmark::State& state) {
  feInitFresh();
  feInstallOpDS<benchAdd>("benchadd", "II#I");
  FeObj proc = loopProc();
  for (auto _ : state) {
    feExecObj(&proc);
    benchmark::DoNotOptimize(feStackPeek(feOperandStack, 0)->i);
    fePopN(feOperandStack, 1);
  }
  // CPU seconds per round, shown with its prefix ("90n" is 90 ns).
  state.counters["per_round"] =
      benchmark::Counter(kRounds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  feFree(&proc);
  feClose();
}
BENCHMARK(BM_ForLoopOfAnAdd)->Unit(benchmark::kMillisecond);

}  // namespace
