// Rows of a bill of materials for 10^4 tagged parts of 500 kinds: merged in
// the table's list kept ordered by signature (binary search, quantities
// summed), against the same rows gathered in a std::map keyed by signature.
// Goal: the list within 2x of the map.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "text/bom.h"
#include "text/bomtable.h"

namespace {

constexpr int kParts = 10000;
constexpr int kKinds = 500;

BomTable emptyTable() {
  BomTable t;
  t.columnCount = 2;
  t.columnNames = {"Name", "Qty"};
  t.columnTypes = {kBomString, kBomQuantity};
  t.columnMass = {false, false};
  return t;
}

// The rows as the table's setup makes them, in document order.
const std::vector<BomRow>& parts() {
  static const std::vector<BomRow> rows = [] {
    std::vector<BomRow> v;
    for (int i = 0; i < kParts; ++i) {
      BomRow r;
      const std::string name = "part " + std::to_string((i * 7919) % kKinds);
      r.signature = "0\x1F" + name + "\x1F" + "1\x1FQ\x1F";
      r.cells = {name, std::to_string(1 + i % 5)};
      r.present = {true, true};
      r.mass = {0, 0};
      v.push_back(std::move(r));
    }
    return v;
  }();
  return rows;
}

void BM_BomRowsMerged(benchmark::State& state) {
  for (auto _ : state) {
    BomTable t = emptyTable();
    for (const BomRow& r : parts()) bomAddRow(&t, r);
    benchmark::DoNotOptimize(t.rows.size());
  }
  state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_BomRowsMerged)->Unit(benchmark::kMillisecond);

void BM_BomRowsInMap(benchmark::State& state) {
  for (auto _ : state) {
    std::map<std::string, BomRow> rows;
    for (const BomRow& r : parts()) {
      auto [it, made] = rows.try_emplace(r.signature, r);
      if (!made)
        it->second.cells[1] = std::to_string(std::stoi(it->second.cells[1]) + std::stoi(r.cells[1]));
    }
    benchmark::DoNotOptimize(rows.size());
  }
  state.SetItemsProcessed(state.iterations() * kParts);
}
BENCHMARK(BM_BomRowsInMap)->Unit(benchmark::kMillisecond);

}  // namespace
