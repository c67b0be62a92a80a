// The document stream: writing then reading back 10^5 records (integers, a
// double, a string, two vertices, a named attribute each) against a plain
// read of the same file's bytes from the page cache, and the element
// encoders one call at a time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "tests/model/stream_classes.h"

namespace {

using namespace stream_classes;

// Times a full write and a full read of the shared records, a raw read of the same bytes, and
// single element calls. Every benchmark goes through one file path made once per run, and each
// opens it for writing before it reads, so none depends on another having run first. The records
// are built once, on first use, and kept for the whole run. Setup therefore has to happen before
// the timed loops, which is why the benchmarks call it up front.
constexpr int32_t kRecords = 100000;

const std::string& workPath() {
  static std::string path = [] {
    // mkdtemp overwrites the six X's in place, so the template must be a writable array rather
    // than a pointer to a literal.
    char dir[] = "/tmp/kxstreambenchXXXXXX";
    return std::string(mkdtemp(dir)) + "/bench.kx6";
  }();
  return path;
}

void setUp() {
  static bool done = [] {
    // Console output is swallowed so that logging cannot add to the timings.
    logSeams.consoleWrite = [](const char*, int32_t) { return true; };
    vertexTableInit();
    registerClasses();
    return true;
  }();
  (void)done;
}

const std::vector<TPoint*>& points() {
  static std::vector<TPoint*> all = [] {
    setUp();
    std::vector<TPoint*> v;
    for (int32_t i = 0; i < kRecords; ++i) v.push_back(makePoint(i));
    return v;
  }();
  return all;
}

IOStream* open(uint32_t flags) {
  IOStream* s = nullptr;
  const std::string& path = workPath();
  ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), flags, 6, nullptr);
  return s;
}

void writeAll() {
  IOStream* s = open(kIoWrite);
  for (TPoint* p : points()) objWrite(p, s);
  ioClose(s);
}

int32_t readBack() {
  IOStream* s = open(kIoRead);
  int32_t n = 0;
  // The end is known only after a read: a negative end flag stops the loop before that call's
  // object is counted or dropped.
  for (;;) {
    int32_t end = 0;
    void* obj = nullptr;
    objRead(s, &end, &obj);
    if (end < 0) break;
    ++n;
    dropObj(obj);
  }
  ioClose(s);
  return n;
}

void BM_WriteThenRead(benchmark::State& state) {
  points();
  for (auto _ : state) {
    writeAll();
    benchmark::DoNotOptimize(readBack());
  }
  // A record counts once per pass, although it is both written and read.
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_WriteThenRead)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
  points();
  for (auto _ : state) writeAll();
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
  points();
  writeAll();
  for (auto _ : state) benchmark::DoNotOptimize(readBack());
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

// The yardstick: the same bytes read from the page cache in one go.
void BM_RawRead(benchmark::State& state) {
  points();
  writeAll();
  // The vector zeroes its 64 MiB, so its pages are touched before timing starts. One fread stops
  // at that size, so the file must stay below it.
  std::vector<char> buffer(64 << 20);
  for (auto _ : state) {
    std::FILE* f = std::fopen(workPath().c_str(), "rb");
    size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

// Element readers take the current stream, which ioFormat sets: a format
// character whose handler loops over the reader measures it alone.
template <class T, int32_t (*get)(T*)>
int32_t readMany(IOStream*, int32_t count, IoArgs& args) {
  const IoArg* a = args.take(IoArg::Kind::Ptr);
  T* out = static_cast<T*>(a->p);
  int32_t bytes = 0;
  // The mask wraps the index at 1024, the length of the caller's array: element 1024 lands in slot
  // 0 again.
  for (int32_t i = 0; i < count; ++i) bytes += get(out + (i & 1023));
  return bytes;
}

template <class T>
void fillElements(int32_t count, T value) {
  IOStream* s = open(kIoWrite | kIoRaw);
  for (int32_t i = 0; i < count; ++i) {
    T v = value + static_cast<T>(i);
    if constexpr (std::is_same_v<T, double>) putdouble(&v, s);
    else putlong(v, s);
  }
  ioClose(s);
}

void BM_PutDouble(benchmark::State& state) {
  setUp();
  IOStream* s = open(kIoWrite | kIoRaw);
  double v = 0.1;
  for (auto _ : state) {
    v += 1.25;
    benchmark::DoNotOptimize(putdouble(&v, s));
  }
  ioClose(s);
}
BENCHMARK(BM_PutDouble);

void BM_PutLong(benchmark::State& state) {
  setUp();
  IOStream* s = open(kIoWrite | kIoRaw);
  int32_t v = 0;
  for (auto _ : state) benchmark::DoNotOptimize(putlong(v += 977, s));
  ioClose(s);
}
BENCHMARK(BM_PutLong);

constexpr int32_t kElements = 1 << 20;

template <class T, int32_t (*get)(T*)>
void BM_Get(benchmark::State& state) {
  setUp();
  // For double the values run 1000.1, 1001.1 and so on; for int32_t the 0.1 truncates to 0, giving
  // 1000, 1001 and on.
  fillElements<T>(kElements, T(1000) + T(0.1));
  ioDefFormat('Q', readMany<T, get>);
  static T sink[1024];
  for (auto _ : state) {
    // Reopened each pass so that reading starts again at the first element; the open and close are
    // part of the measured time.
    IOStream* s = open(kIoRead | kIoRaw);
    benchmark::DoNotOptimize(ioFormat(s, "*Q", kElements, static_cast<void*>(sink)));
    ioClose(s);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_Get<double, getdouble>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Get<int32_t, getlong>)->Unit(benchmark::kMillisecond);

}  // namespace
