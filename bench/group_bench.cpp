// Groups of a million members against a std::vector of pointers holding the
// same objects: building (one reference taken per member), walking, and
// releasing (one reference dropped per member). Goal: the group within 2x
// of the vector.
#include <benchmark/benchmark.h>

#include <vector>

#include "fe/exec.h"
#include "model/gobj.h"
#include "model/group.h"

namespace {

constexpr int kMembers = 1000000;

// The objects, each held once by the pool so that no release frees one.
std::vector<GObj>& pool() {
  static std::vector<GObj> objects = [] {
    feInitFresh();
    grpDefEnum("all", [](GrpEnumCb, void*, int32_t) { return 0; }, 0);
    std::vector<GObj> v(kMembers);
    for (GObj& o : v) o.head.ref = 1;
    return v;
  }();
  return objects;
}

int64_t walkSum(const Group* g) {
  int64_t sum = 0;
  grpForEach(g, [&sum](GObj* m) {
    sum += m->head.ref;
    return 0;
  });
  return sum;
}

void BM_GroupBuildWalkFree(benchmark::State& state) {
  std::vector<GObj>& objects = pool();
  for (auto _ : state) {
    grpBegin();
    for (GObj& o : objects) grpAdd(&o);
    Group* g = grpEnd();
    benchmark::DoNotOptimize(walkSum(g));
    grpFree(g);
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_GroupBuildWalkFree)->Unit(benchmark::kMillisecond);

void BM_VectorBuildWalkFree(benchmark::State& state) {
  std::vector<GObj>& objects = pool();
  for (auto _ : state) {
    std::vector<GObj*> v;
    for (GObj& o : objects) {
      v.push_back(&o);
      objRef(&o);
    }
    int64_t sum = 0;
    for (GObj* m : v) sum += m->head.ref;
    benchmark::DoNotOptimize(sum);
    for (GObj*& m : v) objDeRef(&m);
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_VectorBuildWalkFree)->Unit(benchmark::kMillisecond);

// Walking alone, the group and the vector built once.
void BM_GroupWalk(benchmark::State& state) {
  std::vector<GObj>& objects = pool();
  grpBegin();
  for (GObj& o : objects) grpAdd(&o);
  Group* g = grpEnd();
  for (auto _ : state) benchmark::DoNotOptimize(walkSum(g));
  grpFree(g);
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_GroupWalk)->Unit(benchmark::kMillisecond);

void BM_VectorWalk(benchmark::State& state) {
  std::vector<GObj>& objects = pool();
  std::vector<GObj*> v;
  for (GObj& o : objects) v.push_back(&o);
  for (auto _ : state) {
    int64_t sum = 0;
    for (GObj* m : v) sum += m->head.ref;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_VectorWalk)->Unit(benchmark::kMillisecond);

}  // namespace
