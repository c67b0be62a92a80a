// Hot paths of the interpreter's data layer: scalar stack traffic, name
// lookup through the cache, dictionary gets and string search.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "fe/array.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/obj.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"

namespace {

// Each benchmark builds its own Interp, which starts the stacks, puts two filled dictionaries on
// the dictionary stack and takes everything down again when it leaves scope. The loops then time
// one kind of work each: pushing and popping an integer, resolving a name index, reading a
// dictionary, searching a string and calling a built-in.
struct Interp {
  FeObj systemdict, userdict;
  Interp() {
    feStacksInit();
    feMakeDict(&systemdict, 800);
    feMakeDict(&userdict, 2000);
    fePushCopy(&feDictStack, &systemdict);
    fePushCopy(&feDictStack, &userdict);
    char buf[16];
    for (int i = 0; i < 500; ++i) {
      FeObj k, v;
      int n = std::snprintf(buf, sizeof buf, "name%d", i);
      feMakeName(&k, buf, n);
      feMakeInt(&v, i);
      // Odd numbers go to systemdict and even ones to userdict, which was pushed last: name123 is
      // in the lower dictionary, name124 in the upper.
      feDictPut(i % 2 ? &systemdict : &userdict, &k, &v);
    }
  }
  ~Interp() {
    feFree(&systemdict);
    feFree(&userdict);
    feStacksClose();
    feNameClose();
  }
};

void BM_ScalarPushPop(benchmark::State& state) {
  Interp in;
  FeObj v, out;
  feMakeInt(&v, 7);
  for (auto _ : state) {
    // As many pops as pushes leave the stack as it was, and 32 of each make the 64 items counted
    // below.
    for (int i = 0; i < 32; ++i) fePushFree(&feOperandStack, &v);
    for (int i = 0; i < 32; ++i) fePop(feOperandStack, &out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ScalarPushPop);

void BM_NameLookupCached(benchmark::State& state) {
  Interp in;
  FeObj k;
  feMakeName(&k, "name123", 7);
  // The index is taken once, before the loop, so that making the name is not timed.
  uint16_t index = feValName(&k);
  for (auto _ : state) benchmark::DoNotOptimize(feLookupName(index));
}
BENCHMARK(BM_NameLookupCached);

void BM_DictGetName(benchmark::State& state) {
  Interp in;
  FeObj k, out;
  feMakeName(&k, "name124", 7);
  for (auto _ : state) {
    feDictGet(&in.userdict, &k, &out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DictGetName);

void BM_StringSearch(benchmark::State& state) {
  Interp in;
  std::string text(4000, 'a');
  // The only match starts at offset 4000, so a search from the front has to cross the whole run of
  // a's first.
  text += "needle";
  FeObj hay, seek, post, match, pre;
  feMakeString(&hay, text.data(), static_cast<int32_t>(text.size()));
  feMakeString(&seek, "needle", 6);
  for (auto _ : state) {
    bool found;
    feSearch(&hay, &seek, &found, &post, &match, &pre);
    feFree(&post);
    feFree(&match);
    feFree(&pre);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  feFree(&hay);
  feFree(&seek);
}
BENCHMARK(BM_StringSearch);

int addHandler(int32_t a, int32_t b, int32_t* out) {
  *out = a + b;
  return 0;
}

// One built-in call through the marshaller: two operands in, one result out.
void BM_OperatorCall(benchmark::State& state) {
  Interp in;
  feDup(&in.systemdict, &feSystemDict);
  FeObj op, a, out;
  feMakeOp<addHandler>(&op, "add", 3, "II#I");
  feMakeInt(&a, 2);
  // This operand stays beneath the loop's: each round pushes another 2 and the call replaces both
  // with their sum, so one value is left for the pop at the end.
  fePushFree(&feOperandStack, &a);
  for (auto _ : state) {
    fePushFree(&feOperandStack, &a);
    feOpCall(&op);
  }
  fePop(feOperandStack, &out);
  benchmark::DoNotOptimize(out);
  feFree(&feSystemDict);
  feOpTableFree();
}
BENCHMARK(BM_OperatorCall);

}  // namespace
