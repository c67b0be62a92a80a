// A drawn sketch (points, lines, arcs, dimensions) fed to the builder in the
// resolve driver's order, and solved.
#pragma once

#include <array>
#include <cstdlib>
#include <map>
#include <vector>

#include "dimension/parbuild.h"
#include "dimension/parsolve.h"
#include "tests/dimension/par_testing.h"

namespace par_testing {

using Pt2 = std::array<double, 2>;

struct Sketch {
  struct Arc {
    Pt2 centre;
    double radius, start, end;  // radians
  };
  struct Dim {
    int32_t kind;
    double value;
    std::array<Pt2, 5> P;  // placement, the measured points, the extension ends
  };
  std::vector<Pt2> points;
  std::vector<std::array<Pt2, 2>> lines;
  std::vector<Arc> arcs;
  std::vector<Dim> dims;
};

inline Vertex* sketchVertex(size_t i) { return reinterpret_cast<Vertex*>((i + 1) * 16); }
inline size_t sketchPointOf(const Vertex* v) { return reinterpret_cast<uintptr_t>(v) / 16 - 1; }

// The builder calls in the resolve driver's order, up to the geometric check:
// the points (all user points), lines, arcs and both passes over the
// dimensions (dims[i] standing for s.dims[i]), whose results are appended to
// dimResults. How many point, line and arc calls failed.
inline int feedSketch(const Sketch& s, const std::vector<GObj*>& dims, std::vector<int32_t>* dimResults) {
  int failed = 0;
  for (size_t i = 0; i < s.points.size(); ++i) failed += parAddPoint(s.points[i].data(), sketchVertex(i)) != 0;
  for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind) p->n.flags |= kParUserPoint;
  for (const auto& l : s.lines) failed += parAddLine(l[0].data(), l[1].data()) != 0;
  for (const auto& a : s.arcs) failed += parAddArc(a.centre.data(), a.radius, a.start, a.end) != 0;
  for (int pass = 1; pass <= 2; ++pass)
    for (size_t i = 0; i < s.dims.size(); ++i) {
      const auto& P = s.dims[i].P;
      const double* const pts[5] = {P[0].data(), P[1].data(), P[2].data(), P[3].data(), P[4].data()};
      dimResults->push_back(pass == 1 ? paramDimen1(s.dims[i].kind, dims[i], pts)
                                      : paramDimen2(s.dims[i].kind, dims[i], pts));
    }
  return failed;
}

// The dimension's value is the number in its text.
inline double dimValueFromText(GObj* g) { return std::strtod(reinterpret_cast<TDimen*>(g)->text, nullptr); }

class Solver : public Store {
 protected:
  void SetUp() override {
    Store::SetUp();
    parSolveClose();
    parBuildClose();
    parSeams.dimValue = dimValueFromText;
  }
  void TearDown() override {
    parSolveClose();
    parBuildClose();
    parBuildSeamsReset();
    parCleanup();
    for (GObj*& g : held) objDeRef(&g);
    Store::TearDown();
  }

  // Every builder step up to the geometric check; its result.
  int32_t build(const Sketch& s) {
    feed(s);
    return parCheckGeometryAtRef();
  }
  // The points (all user points), lines, arcs and dimensions of the sketch.
  void feed(const Sketch& s) {
    std::vector<GObj*> dims;
    for (const auto& d : s.dims) {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", d.value);
      held.push_back(dimension(d.kind, text));
      dims.push_back(held.back());
    }
    EXPECT_EQ(feedSketch(s, dims, &results), 0);
  }

  static void record(Vertex* v, const double* at, void* self) {
    static_cast<Solver*>(self)->applied[v] = {at[0], at[1]};
  }
  int32_t solve(const Sketch& s) {
    if (build(s) != 0) return 1;
    return parPresolve(record, this);
  }


 public:
  // Where the solve put the point drawn at p.
  Pt2 solvedAt(Pt2 p) {
    const ParPoint* q = parPoint(parFindPoint(p.data()));
    EXPECT_NE(q, nullptr);
    return q ? Pt2{q->solved[0], q->solved[1]} : Pt2{};
  }

  std::vector<GObj*> held;
  std::vector<int32_t> results;
  std::map<Vertex*, Pt2> applied;
};

// Constraints of the type on the global list.
inline int countCons(int16_t type) {
  int n = 0;
  for (ParHandle ch = parStore.cons; ParCons* c = parCons(ch); ch = c->next) n += c->type == type;
  return n;
}

// An aligned dimension of the segment a-b, its extension lines of length h
// on the left of a -> b.
inline Sketch::Dim aligned(Pt2 a, Pt2 b, double value, double h = 1) {
  const double dx = b[0] - a[0], dy = b[1] - a[1], l = std::hypot(dx, dy);
  const Pt2 n = {-dy / l * h, dx / l * h};
  const Pt2 p4 = {a[0] + n[0], a[1] + n[1]}, p5 = {b[0] + n[0], b[1] + n[1]};
  return {kParDimLinear, value, {Pt2{(p4[0] + p5[0]) / 2, (p4[1] + p5[1]) / 2}, a, b, p4, p5}};
}

}  // namespace par_testing
