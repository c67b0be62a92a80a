// The IGES import against OpenCASCADE's reader on the same files, in one
// run: files of 10^4 and 10^5 entities that OpenCASCADE's writer makes (wire
// drawings of lines and arcs, nets of B-spline curves, holed B-spline faces,
// a shell of B-spline faces; tests/plugins/occt/iges_corpus.h) and a drawing
// of lines, arcs and splines our own writer makes.
//   ours: the reader's import in-process (scan, index, entities, objects
//         made and placed into a group), the thermometer stubbed;
//   occt: IGESControl_Reader ReadFile and TransferRoots;
//   scan: our scan and line index alone; cat: `cat file > /dev/null`.
// Printed after the run, per file, in processor time: OCCT / ours (goal: at
// least 2), scan against cat (wall clock), and the line index's block loads
// and seeks per entity.
// Run it from a release build: a sanitized build only compiles it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <IGESControl_Reader.hxx>
#include <IGESData_IGESModel.hxx>

#include "base/log.h"
#include "classes/arcsub.h"
#include "classes/classesc.h"
#include "classes/fill.h"
#include "dimension/adimen.h"
#include "dimension/arclendi.h"
#include "dimension/dimen.h"
#include "dimension/ldimen.h"
#include "fe/exec.h"
#include "freeform/splclass.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/style.h"
#include "platform/testing.h"
#include "plugins/IgesExport/igesout.h"
#include "plugins/IgesImport/igesin.h"
#include "plugins/IgesImport/igesscan.h"
#include "plugins/IgesImport/igesstate.h"
#include "tests/plugins/iges_world.h"
#include "tests/plugins/occt/iges_corpus.h"
#include "text/txobj.h"

namespace {

bool dropLog(const char*, int32_t) { return true; }
void answerNothing(const char*) {}

std::string& folder() {
  static std::string dir = [] {
    std::string d = "/tmp/kxbenchigesoXXXXXX";
    if (!mkdtemp(d.data())) std::abort();
    return d;
  }();
  return dir;
}

// The program's modules the reader and writer call, as the reader's fuzz
// target starts them; the log dropped, warnings answered at once.
void startWorld() {
  setenv("PLATFORM_BACKEND", "headless", 1);
  setenv("XDG_DATA_HOME", folder().c_str(), 1);
  logSeams.consoleWrite = dropLog;
  platform::testing::setFailureHandler(answerNothing);
  if (feInitFresh() != 0) std::abort();
  if (grpDefEnum("all", [](GrpEnumCb, void*, int32_t) { return 0; }, 0) != 0) std::abort();
  gobjectSeams.textInit = txClassInit;
  gobjectSeams.dimInit = dimInit;
  gobjectSeams.dimClose = dimClose;
  dimSubclassSeams.ldimenInit = ldimenInit;
  dimSubclassSeams.adimenInit = adimenInit;
  dimSubclassSeams.arclendiInit = arclendiInit;
  styleClassInit();
  if (feExecute("/aTextUpdateNameArray { } def /aAngularDimUpdateNameArray { } def "
                "/aLinearDimUpdateNameArray { } def /aRadialDimUpdateNameArray { } def "
                "/aFillUpdateNameArray { } def") != 0)
    std::abort();
  if (!iges_world::startCurveClasses()) std::abort();
  fillInit();
  if (feExecute("/aThermPost { } def /aThermUpdate { pop } def /aThermUnpost { } def") != 0) std::abort();
  if (igesOutInit() != 0) std::abort();
}

struct File {
  std::string name, path;
  int entities = 0;
};

int entitiesOf(const std::string& kind, int n) {
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", 0);
  iges_corpus::add(writer, kind, n);
  writer.ComputeModel();
  return writer.Model()->NbEntities();
}

// OpenCASCADE's file of the kind with about `target` entities: the units
// scaled from a probe of 40.
File occtFile(const std::string& kind, int target) {
  const int probe = 40;
  const int n = std::max(1, static_cast<int>(static_cast<long>(target) * probe / entitiesOf(kind, probe)));
  File f{kind + "/" + std::to_string(target), folder() + "/" + kind + std::to_string(target) + ".igs", 0};
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", 0);
  iges_corpus::add(writer, kind, n);
  writer.ComputeModel();
  if (!writer.Write(f.path.c_str())) std::abort();
  f.entities = writer.Model()->NbEntities();
  return f;
}

// Our writer's drawing of `target` objects, one entity each: level lines,
// level arcs and cubic splines in turn.
File ourFile(int target) {
  File f{"ours/" + std::to_string(target), folder() + "/ours" + std::to_string(target) + ".igs", target};
  grpBegin();
  for (int i = 0; i < target; ++i) {
    const double x = (i % 1000) * 3.0, y = (i / 1000) * 3.0;
    if (i % 3 == 0) {
      const double a[3] = {x, y, 0}, b[3] = {x + 2, y + 1, 0};
      grpAdd(lineMake(a, b));
    } else if (i % 3 == 1) {
      const double s[3] = {x + 1, y, 0}, c[3] = {x, y, 0}, e[3] = {x, y + 1, 0}, n[3] = {0, 0, 1};
      grpAdd(makeArc(s, c, e, n));
    } else {
      const double px[5] = {x, x + 0.5, x + 1, x + 1.5, x + 2}, py[5] = {y, y + 1, y, y + 1, y}, pz[5] = {};
      const double k[9] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
      grpAdd(splMakeSplineObj(4, 5, 0, px, py, pz, nullptr, k));
    }
  }
  Group* g = grpEnd();
  objRef(reinterpret_cast<GObj*>(g));
  if (igesWriteCallback(f.path.data(), static_cast<int32_t>(f.path.size()), 8, g) != 0) std::abort();
  grpFree(g);
  return f;
}

struct Figures {
  double ours = 0, occt = 0, scan = 0, cat = 0;
  double loads = 0, seeks = 0;  // per entity
  int entities = 0;
};
std::map<std::string, Figures>& figures() {
  static std::map<std::string, Figures> m;
  return m;
}

// The process's processor time: the ratio holds on a busy machine, where
// the wall clock charges both readers for what others run. `cat` runs in a
// child, so it is timed by the wall clock.
double cpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
double seconds(double from) { return cpuNow() - from; }
double wallSeconds(const std::chrono::steady_clock::time_point& from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void ours(benchmark::State& state, const File& f) {
  for (auto _ : state) {
    igesIndexTraffic = {};
    Group* group = nullptr;
    const double t0 = cpuNow();
    const int32_t rc = igesIn(f.path.data(), static_cast<int32_t>(f.path.size()), 0, &group);
    const double t = seconds(t0);
    int32_t n = 0;
    if (group) grpCount(group, &n);
    if (rc != 0 || !group) state.SkipWithError("the import failed");
    Figures& fig = figures()[f.name];
    fig.ours = t;
    fig.entities = f.entities;
    fig.loads = static_cast<double>(igesIndexTraffic.blockLoads) / f.entities;
    fig.seeks = static_cast<double>(igesIndexTraffic.seeks) / f.entities;
    state.counters["loads/entity"] = fig.loads;
    state.counters["seeks/entity"] = fig.seeks;
    if (group) objFree(reinterpret_cast<GObj*>(group));
  }
}

void occt(benchmark::State& state, const File& f) {
  for (auto _ : state) {
    const double t0 = cpuNow();
    IGESControl_Reader reader;
    if (reader.ReadFile(f.path.c_str()) != IFSelect_RetDone) state.SkipWithError("OpenCASCADE did not read it");
    reader.TransferRoots();
    benchmark::DoNotOptimize(reader.NbShapes());
    figures()[f.name].occt = seconds(t0);
  }
}

void scan(benchmark::State& state, const File& f) {
  for (auto _ : state) {
    const double t0 = cpuNow();
    igesStateReset();
    igesState.path = const_cast<char*>(f.path.c_str());
    if (igesReadFile() != kIgesScanOk) state.SkipWithError("the scan failed");
    figures()[f.name].scan = seconds(t0);
    igesCleanup();
    igesState.path = nullptr;
  }
}

void cat(benchmark::State& state, const File& f) {
  const std::string command = "cat '" + f.path + "' > /dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
    figures()[f.name].cat = wallSeconds(t0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  startWorld();
  std::vector<File> files;
  for (int target : {10000, 100000}) {
    for (const char* kind : {"wires", "net", "faces", "shell"}) files.push_back(occtFile(kind, target));
    files.push_back(ourFile(target));
  }
  for (const File& f : files) {
    using Run = void (*)(benchmark::State&, const File&);
    const std::pair<const char*, Run> runs[] = {{"ours", ours}, {"occt", occt}, {"scan", scan}, {"cat", cat}};
    for (const auto& [what, fn] : runs)
      benchmark::RegisterBenchmark((std::string(what) + "/" + f.name).c_str(), fn, f)
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-14s %8s %10s %10s %8s %9s %9s %8s %11s %11s\n", "file", "entities", "ours ms", "occt ms",
              "occt/ours", "scan ms", "cat ms", "scan/cat", "loads/ent", "seeks/ent");
  for (const File& f : files) {
    const Figures& g = figures()[f.name];
    std::printf("%-14s %8d %10.1f %10.1f %8.2f %9.1f %9.1f %8.2f %11.3f %11.3f\n", f.name.c_str(), g.entities,
                1e3 * g.ours, 1e3 * g.occt, g.ours > 0 ? g.occt / g.ours : 0, 1e3 * g.scan, 1e3 * g.cat,
                g.cat > 0 ? g.scan / g.cat : 0, g.loads, g.seeks);
  }
  std::string rm = "rm -rf '" + folder() + "'";
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
