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
// least 2), the same by the wall clock, scan against cat (wall clock), and
// the line index's block loads and seeks per entity.
// Run it from a release build: a sanitized build only compiles it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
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

// Runs `work` in a child process and hands back what it returns: every
// reader and writer starts from the same fresh heap. Run one after another
// in one process, each inherits the millions of small blocks the last one
// freed, and how the allocator sorts them decided the figures more than
// either reader did.
template <class Work>
auto inChild(Work work) -> std::optional<decltype(work())> {
  using Result = decltype(work());
  static_assert(std::is_trivially_copyable_v<Result>);
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(fds[0]);
    const Result r = work();
    const bool sent = write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  Result r{};
  const bool got = read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return r;
}

// OpenCASCADE's file of the kind with about `target` entities: the units
// scaled from a probe of 40.
File occtFile(const std::string& kind, int target) {
  const int probe = 40;
  const int n = std::max(1, static_cast<int>(static_cast<long>(target) * probe / entitiesOf(kind, probe)));
  File f{kind + "/" + std::to_string(target), folder() + "/" + kind + std::to_string(target) + ".igs", 0};
  const auto entities = inChild([&] {
    IGESControl_Controller::Init();
    IGESControl_Writer writer("MM", 0);
    iges_corpus::add(writer, kind, n);
    writer.ComputeModel();
    return writer.Write(f.path.c_str()) ? writer.Model()->NbEntities() : -1;
  });
  if (!entities || *entities < 0) std::abort();
  f.entities = *entities;
  return f;
}

// Our writer's drawing of `target` objects, one entity each: level lines,
// level arcs and cubic splines in turn.
int32_t writeOurs(std::string path, int target) {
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
  const int32_t rc = igesWriteCallback(path.data(), static_cast<int32_t>(path.size()), 8, g);
  grpFree(g);
  return rc;
}

File ourFile(int target) {
  File f{"ours/" + std::to_string(target), folder() + "/ours" + std::to_string(target) + ".igs", target};
  if (inChild([&] { return writeOurs(f.path, target); }) != 0) std::abort();
  return f;
}

// A file named by its kind and size, written at its first benchmark (outside
// the timed part), so that a filtered run writes only what it reads.
struct Wanted {
  std::string kind;
  int target;
  std::string name() const { return kind + "/" + std::to_string(target); }
};
const File& fileOf(const Wanted& s) {
  static std::map<std::string, File> made;
  const auto at = made.find(s.name());
  if (at != made.end()) return at->second;
  return made[s.name()] = s.kind == "ours" ? ourFile(s.target) : occtFile(s.kind, s.target);
}

struct Figures {
  double ours = 0, occt = 0, scan = 0, cat = 0;
  double oursWall = 0, occtWall = 0;  // a threaded peer shows only here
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

// One timed reading: processor and wall time, and the line index's traffic.
struct Reading {
  bool ok;
  double cpu, wall;
  IgesIndexTraffic traffic;
};

void ours(benchmark::State& state, const Wanted& want) {
  const File& f = fileOf(want);
  for (auto _ : state) {
    const auto r = inChild([&] {
      igesIndexTraffic = {};
      Group* group = nullptr;
      const double t0 = cpuNow();
      const auto w0 = std::chrono::steady_clock::now();
      const int32_t rc = igesIn(f.path.data(), static_cast<int32_t>(f.path.size()), 0, &group);
      Reading got{rc == 0 && group, seconds(t0), wallSeconds(w0), igesIndexTraffic};
      if (group) objFree(reinterpret_cast<GObj*>(group));
      return got;
    });
    if (!r || !r->ok) {
      state.SkipWithError("the import failed");
      continue;
    }
    Figures& fig = figures()[f.name];
    fig.ours = r->cpu;
    fig.oursWall = r->wall;
    fig.entities = f.entities;
    fig.loads = static_cast<double>(r->traffic.blockLoads) / f.entities;
    fig.seeks = static_cast<double>(r->traffic.seeks) / f.entities;
    state.counters["loads/entity"] = fig.loads;
    state.counters["seeks/entity"] = fig.seeks;
  }
}

void occt(benchmark::State& state, const Wanted& want) {
  const File& f = fileOf(want);
  for (auto _ : state) {
    const auto r = inChild([&] {
      const double t0 = cpuNow();
      const auto w0 = std::chrono::steady_clock::now();
      IGESControl_Reader reader;
      const bool ok = reader.ReadFile(f.path.c_str()) == IFSelect_RetDone;
      if (ok) reader.TransferRoots();
      benchmark::DoNotOptimize(reader.NbShapes());
      return Reading{ok, seconds(t0), wallSeconds(w0), {}};
    });
    if (!r || !r->ok) {
      state.SkipWithError("OpenCASCADE did not read it");
      continue;
    }
    figures()[f.name].occt = r->cpu;
    figures()[f.name].occtWall = r->wall;
  }
}

void scan(benchmark::State& state, const Wanted& want) {
  const File& f = fileOf(want);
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

void cat(benchmark::State& state, const Wanted& want) {
  const File& f = fileOf(want);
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
  std::vector<Wanted> wanted;
  for (int target : {10000, 100000}) {
    for (const char* kind : {"wires", "net", "faces", "shell", "ours"}) wanted.push_back({kind, target});
  }
  for (const Wanted& s : wanted) {
    using Run = void (*)(benchmark::State&, const Wanted&);
    const std::pair<const char*, Run> runs[] = {{"ours", ours}, {"occt", occt}, {"scan", scan}, {"cat", cat}};
    for (const auto& [what, fn] : runs)
      benchmark::RegisterBenchmark((std::string(what) + "/" + s.name()).c_str(), fn, s)
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-14s %8s %10s %10s %8s %9s %9s %9s %8s %11s %11s\n", "file", "entities", "ours ms", "occt ms",
              "occt/ours", "wall o/o", "scan ms", "cat ms", "scan/cat", "loads/ent", "seeks/ent");
  for (const Wanted& s : wanted) {
    const auto at = figures().find(s.name());
    if (at == figures().end()) continue;
    const Figures& g = at->second;
    std::printf("%-14s %8d %10.1f %10.1f %8.2f %9.2f %9.1f %9.1f %8.2f %11.3f %11.3f\n", s.name().c_str(),
                g.entities, 1e3 * g.ours, 1e3 * g.occt, g.ours > 0 ? g.occt / g.ours : 0,
                g.oursWall > 0 ? g.occtWall / g.oursWall : 0, 1e3 * g.scan, 1e3 * g.cat,
                g.cat > 0 ? g.scan / g.cat : 0, g.loads, g.seeks);
  }
  std::string rm = "rm -rf '" + folder() + "'";
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
