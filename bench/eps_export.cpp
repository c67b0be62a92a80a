// The EPS writer on 10^5 lines and arcs and 10^3 square fills, against
// Ghostscript's eps2write writing the same paths from plain PostScript, in
// turn in each iteration: "eps/gs" is the ratio of their times (the goal:
// at most 1). The log the writer prints per object goes nowhere.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "classes/arcsub.h"
#include "classes/classesc.h"
#include "base/log.h"
#include "classes/fill.h"
#include "fe/exec.h"
#include "model/ctab.h"
#include "model/group.h"
#include "plugins/EpsExport/epswrite.h"
#include "tests/classes/classes_start.h"
#include "tests/view/vwdraw_world.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

constexpr int kCurves = 100000;
constexpr int kFills = 1000;

struct Drawing {
  Group* selection = nullptr;
  std::string plain;  // the same paths in plain PostScript, in points
};

Drawing make() {
  Drawing d;
  std::string& ps = d.plain;
  ps = "%!PS\n";
  char buf[256];
  std::vector<GObj*> objs;
  for (int i = 0; i < kCurves; ++i) {
    const double x = (i % 300) * 0.1, y = (i / 300) * 0.1;
    if (i % 2 == 0) {
      const double p0[3] = {x, y, 0}, p1[3] = {x + 0.08, y + 0.05, 0};
      objs.push_back(lineMake(p0, p1));
      std::snprintf(buf, sizeof buf, "%g %g moveto %g %g lineto stroke\n", x * 72, y * 72, (x + 0.08) * 72,
                    (y + 0.05) * 72);
    } else {
      const double c[3] = {x, y, 0}, s[3] = {x + 0.04, y, 0}, e[3] = {x, y + 0.04, 0}, n[3] = {0, 0, 1};
      objs.push_back(makeArc(s, c, e, n));
      std::snprintf(buf, sizeof buf, "newpath %g %g %g 0 90 arc stroke\n", x * 72, y * 72, 0.04 * 72);
    }
    ps += buf;
  }
  for (int i = 0; i < kFills; ++i) {
    const double x = 40 + (i % 30), y = (i / 30);
    const double p[4][3] = {{x, y, 0}, {x + 0.5, y, 0}, {x + 0.5, y + 0.5, 0}, {x, y + 0.5, 0}};
    grpBegin();
    for (int k = 0; k < 4; ++k) grpAdd(lineMake(p[k], p[(k + 1) % 4]));
    Group* boundary = grpEnd();
    GObj* fill = nullptr;
    fillMake(boundary, 0.01, &fill);
    grpFree(boundary);
    std::snprintf(buf, sizeof buf, "newpath %g %g moveto %g %g lineto %g %g lineto %g %g lineto closepath fill\n",
                  x * 72, y * 72, (x + 0.5) * 72, y * 72, (x + 0.5) * 72, (y + 0.5) * 72, x * 72, (y + 0.5) * 72);
    ps += buf;
    if (fill) objs.push_back(fill);
  }
  ps += "showpage\n";
  grpBegin();
  for (GObj* o : objs) grpAdd(o);
  d.selection = grpEnd();
  // The program's selection holds a count (the operand stack's) while it is
  // written.
  objRef(reinterpret_cast<GObj*>(d.selection));
  return d;
}

double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_EpsAgainstGhostscript(benchmark::State& state) {
  setenv("PLATFORM_BACKEND", "headless", 1);
  Doc* doc = vwdraw_world::drawModulesStart();
  logSeams.consoleWrite = [](const char*, int32_t) { return true; };
  classes_start::start();
  fillInit();
  feExecute("/aFillUpdateNameArray { } def");
  ColorTable* table = ctabNew();
  ctabSetCur(table);
  Model* m = nullptr;
  vwNewModel(&m);
  vwModelStore(m, doc);
  Sheet* sheet = vwNewSheet(doc, m, HWND{});
  sheet->scale = 1;
  vwSetCurSheet(sheet);
  const Drawing d = make();
  const std::string dir = "/tmp/kxbencheps" + std::to_string(::getpid());
  const std::string ours = dir + ".eps", plain = dir + ".ps", theirs = dir + ".gs.eps";
  if (FILE* f = std::fopen(plain.c_str(), "w")) {
    std::fwrite(d.plain.data(), 1, d.plain.size(), f);
    std::fclose(f);
  }
  const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=eps2write -o " + theirs + " " + plain;
  double mine = 0, ghost = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    const int32_t rc =
        epsExport(ours.c_str(), static_cast<int32_t>(ours.size()), d.selection, static_cast<uint32_t>(state.range(0)));
    mine += seconds(t);
    if (rc != 0) {
      static std::string why;
      why = "the export failed with " + std::to_string(rc);
      state.SkipWithError(why.c_str());
      break;
    }
    t = std::chrono::steady_clock::now();
    if (std::system(gs.c_str()) != 0) state.SkipWithError("Ghostscript failed");
    ghost += seconds(t);
  }
  state.counters["eps s"] = mine / static_cast<double>(state.iterations());
  state.counters["gs s"] = ghost / static_cast<double>(state.iterations());
  state.counters["eps/gs"] = ghost > 0 ? mine / ghost : 0;
  for (const std::string& p : {ours, plain, theirs}) std::remove(p.c_str());
  vwSetCurSheet(nullptr);
  grpFree(d.selection);
  ctabFree(table);
  ctabClose();
  classes_start::stop();
  vwdraw_world::drawModulesStop();
  logSeamsReset();
}
// The argument is the option word: 0 writes each curve alone, 1 joins them
// into paths first (the joiner's cost on ends lined up in columns).
BENCHMARK(BM_EpsAgainstGhostscript)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
