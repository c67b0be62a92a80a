// Every rule row, with the node drawn on each side and each failure, against
// exact geometry worked out by tests/dimension/rules_exact.py (sympy).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dimension/parrule.h"
#include "tests/dimension/par_testing.h"
#include "tests/kit/checker.h"

namespace {

using namespace par_testing;

// Seventeen significant digits are enough for a finite double to be read back bit for bit, so the
// exact check sees the very numbers the rule used. The longest such text is 24 characters, which
// fits the 32 byte buffer.
std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}
std::string pair(const double* p) { return "[" + num(p[0]) + "," + num(p[1]) + "]"; }

// Writes a node as the checker's input. A zero handle becomes null instead of being dropped, so
// that the entries of "others" keep their positions against "values". The kind is found by asking
// each accessor in turn.
std::string nodeJson(ParHandle h) {
  if (!h) return "null";
  if (const ParPoint* p = parPoint(h))
    return R"({"kind":"point","drawn":)" + pair(p->drawn) + R"(,"solved":)" + pair(p->solved) + "}";
  if (const ParLine* l = parLine(h))
    return R"({"kind":"line","p1":)" + pair(l->p1) + R"(,"p2":)" + pair(l->p2) + R"(,"eq":[)" + num(l->eq[0]) + "," +
           num(l->eq[1]) + "," + num(l->eq[2]) + R"(],"solved":[)" + num(l->solved[0]) + "," + num(l->solved[1]) +
           "," + num(l->solved[2]) + "]}";
  // Whatever is neither a point nor a line is read as a circle without a check, so a new kind of
  // node needs its own branch before this one.
  const ParCircle* k = parCircle(h);
  return R"({"kind":"circle","centre":)" + pair(k->centre) + R"(,"radius":)" + num(k->radius) +
         R"(,"solvedCentre":)" + pair(k->solvedCentre) + R"(,"solvedRadius":)" + num(k->solvedRadius) + "}";
}

// Gives just the solved fields, so it has to be called after the rule has run: two numbers for a
// point, three coefficients for a line, centre and radius for a circle. Unlike nodeJson it takes
// no zero handle.
std::string answerJson(ParHandle h) {
  if (const ParPoint* p = parPoint(h)) return pair(p->solved);
  if (const ParLine* l = parLine(h))
    return "[" + num(l->solved[0]) + "," + num(l->solved[1]) + "," + num(l->solved[2]) + "]";
  const ParCircle* k = parCircle(h);
  return "[" + num(k->solvedCentre[0]) + "," + num(k->solvedCentre[1]) + "," + num(k->solvedRadius) + "]";
}

// One problem: the node (made fresh for each drawn variant), the other nodes
// and the values.
struct Case {
  std::string name;
  // Counted from zero within the node's own kind: rule 0 appears below for a point, a line and a
  // circle, and the kind of the node made decides which is meant.
  int rule;
  std::vector<std::function<ParHandle()>> nodes;  // the node, drawn on each side
  // Called anew for each variant, after the node has been made.
  std::function<std::vector<ParHandle>()> others;
  // One inner list for each of the others, in the same order, empty where that constraint has no
  // number. In "line and distance" the lists {} and {4} give the line nothing and the point a
  // distance of 4.
  std::vector<std::vector<double>> values;
};

using Make = std::function<ParHandle()>;
// These return a recipe and make no node yet. The table is built before the test's calls to
// parCleanup, so handles made here and now would come from before the cleanup.
Make point(double x, double y) { return [=] { return mkPoint(x, y); }; }
Make line(double x1, double y1, double x2, double y2) { return [=] { return mkLine(x1, y1, x2, y2); }; }
Make circle(double x, double y, double r) { return [=] { return mkCircle(x, y, r); }; }
// Bundles recipes into one that makes all the other nodes. The braced list runs them from left to
// right, so nodes are created in the order the row names them.
template <class... M>
std::function<std::vector<ParHandle>()> with(M... m) {
  return [=] { return std::vector<ParHandle>{m()...}; };
}
// Fills the place of a constraint that refers to no node, such as a fixed position or a radius,
// and keeps the later ones in their places.
Make none() { return [] { return ParHandle(0); }; }

// Rows with no solution are there on purpose, beside ones that have it. The line from (-5,0) to
// (5,1) passes about 2.39 from (1,3), so a distance of 4 reaches it and 1 does not. Likewise (0,0)
// and (5,1) are about 5.1 apart: distances 3 and 4 meet, 1 and 1 fall short.
std::vector<Case> cases() {
  // For "radius and two circles": a circle of radius 1 touching two of radius 2 from outside has
  // its centre 3 from both (0,0) and (5,0). That gives x = 2.5 and y = ±sqrt(9 - 6.25), so the
  // node is drawn exactly on either answer.
  const double s275 = std::sqrt(2.75);
  return {
      // Points.
      {"fixed", 0, {point(0, 0)}, with(none()), {{3, 4}}},
      {"two lines", 1, {point(1, 1)}, with(line(0, 0, 4, 1), line(0, 3, 3, 0)), {{}, {}}},
      {"two parallel lines", 1, {point(1, 1)}, with(line(0, 0, 4, 0), line(0, 1, 4, 1)), {{}, {}}},
      {"line and circle", 2, {point(-2, 1), point(2.5, 1.3)}, with(line(-5, 1, 5, 1.5), circle(0.5, 0, 3)), {{}, {}}},
      {"line misses circle", 2, {point(0, 1)}, with(line(-5, 1, 5, 1.5), circle(0.5, 0, 0.2)), {{}, {}}},
      {"two circles", 3, {point(2.5, 2), point(2.5, -1.5)}, with(circle(0, 0, 3), circle(4, 1, 2.5)), {{}, {}}},
      {"circles apart", 3, {point(2, 0)}, with(circle(0, 0, 1), circle(10, 0, 1)), {{}, {}}},
      {"one circle twice", 3, {point(2, 0)}, with(circle(0, 0, 3), circle(0, 0, 3)), {{}, {}}},
      {"centre", 4, {point(0, 0)}, with(circle(1, 2, 3)), {{}}},
      {"line and distance", 5, {point(-2, 0), point(3, 0.5)}, with(line(-5, 0, 5, 1), point(1, 3)), {{}, {4}}},
      {"line too far", 5, {point(0, 0)}, with(line(-5, 0, 5, 1), point(1, 3)), {{}, {1}}},
      {"circle and distance", 6, {point(3, 1), point(1.5, 2.5)}, with(circle(0, 0, 3), point(4, 2)), {{}, {2.5}}},
      {"circle too far", 6, {point(3, 0)}, with(circle(0, 0, 3), point(10, 0)), {{}, {1}}},
      {"two distances", 7, {point(2, 2.5), point(2, -2.5)}, with(point(0, 0), point(5, 1)), {{3}, {4}}},
      {"distances too short", 7, {point(2, 2)}, with(point(0, 0), point(5, 1)), {{1}, {1}}},
      // Lines, drawn in both directions.
      {"fixed line", 0, {line(0, 0, 1, 1)}, with(none()), {{1, 2, 3}}},
      {"horizontal through", 1, {line(0, 0, 5, 0.2), line(5, 0.2, 0, 0)}, with(point(2, 3), none()), {{}, {}}},
      {"vertical through", 2, {line(0, 0, 0.2, 5), line(0.2, 5, 0, 0)}, with(point(2, 3), none()), {{}, {}}},
      {"two points", 3, {line(0, 0, 5, 3), line(5, 3, 0, 0)}, with(point(1, 1), point(4, 3)), {{}, {}}},
      {"tangent through", 4, {line(-4, 0, 2, 3.2), line(2, 3.2, -4, 0), line(-4, 0, 2, -1.2), line(2, -1.2, -4, 0)},
       with(point(-4, 0), circle(2, 1, 2)), {{}, {}}},
      {"point inside circle", 4, {line(2, 1.5, 5, 1.5)}, with(point(2, 1.5), circle(2, 1, 2)), {{}, {}}},
      {"tangent to two circles", 5,
       {line(-2, 2.5, 8, 4), line(8, 4, -2, 2.5), line(-2, -2, 8, -2), line(-2, 2, 8, -2), line(8, 2, -2, -2)},
       with(circle(0, 0, 1), circle(6, 1, 2)), {{}, {}}},
      {"one circle round the other", 5, {line(-2, 6, 8, 6)}, with(circle(0, 0, 5), circle(0.5, 0, 1)), {{}, {}}},
      {"cw to horizontal", 6, {line(0, 0, 4, -2), line(4, -2, 0, 0)}, with(point(1, 2), none()), {{}, {30, 0}}},
      {"cw reversed", 6, {line(0, 0, 4, -2)}, with(point(1, 2), none()), {{}, {30, 1}}},
      {"ccw to horizontal", 7, {line(0, 0, 4, 2)}, with(point(1, 2), none()), {{}, {30, 0}}},
      {"cw to a line", 8, {line(0, 0, 4, -2)}, with(point(1, 2), line(0, 0, 4, 1)), {{}, {25, 0}}},
      {"ccw to a line", 9, {line(0, 0, 4, 2)}, with(point(1, 2), line(0, 0, 4, 1)), {{}, {25, 1}}},
      {"parallel", 10, {line(0, 0, 4, 1.2), line(4, 1.2, 0, 0)}, with(point(1, 2), line(0, 0, 4, 1)), {{}, {}}},
      {"distance", 11, {line(0, 2, 4, 3), line(4, -1, 0, -2)}, with(line(0, 0, 4, 1)), {{2}}},
      {"horizontal tangent", 12, {line(-2, 4, 4, 4), line(4, 0, -2, 0)}, with(circle(1, 2, 1.5), none()), {{}, {}}},
      {"vertical tangent", 13, {line(3, -2, 3, 4), line(-1, 4, -1, -2)}, with(circle(1, 2, 1.5), none()), {{}, {}}},
      {"tangent cw to a line", 14, {line(-2, 4, 4, 3), line(4, 0, -2, 1)}, with(circle(1, 2, 1.5), line(0, 0, 4, 1)),
       {{}, {20, 0}}},
      {"tangent ccw to a line", 15, {line(-2, 4, 4, 3)}, with(circle(1, 2, 1.5), line(0, 0, 4, 1)), {{}, {20, 1}}},
      // Circles, drawn about each answer.
      {"centre and diameter", 0, {circle(0, 0, 1)}, with(point(1, 2), none()), {{}, {4, 1}}},
      {"centre and radius", 0, {circle(0, 0, 1)}, with(point(1, 2), none()), {{}, {-3, 0}}},
      {"centre and point", 1, {circle(0, 0, 1)}, with(point(1, 1), point(4, 5)), {{}, {}}},
      {"centre and line", 2, {circle(0, 0, 1)}, with(point(1, 2), line(0, 0, 4, 1)), {{}, {}}},
      {"centre and circle", 3, {circle(0, 0, 3), circle(0, 0, 6)}, with(point(0, 0), circle(5, 0, 2)), {{}, {}}},
      {"radius and two points", 4, {circle(2, 1.5, 2.5), circle(2, -1.5, 2.5)}, with(none(), point(0, 0), point(4, 0)),
       {{2.5, 0}, {}, {}}},
      {"points too far", 4, {circle(2, 1, 1)}, with(none(), point(0, 0), point(4, 0)), {{1, 0}, {}, {}}},
      {"radius, point and line", 5, {circle(1.7, 2, 2), circle(-1.7, 2, 2)},
       with(none(), point(0, 3), line(-5, 0, 5, 0)), {{2, 0}, {}, {}}},
      {"point far from line", 5, {circle(0, 8, 2)}, with(none(), point(0, 10), line(-5, 0, 5, 0)), {{2, 0}, {}, {}}},
      {"radius, point and circle", 6, {circle(2.9, 2.7, 1), circle(1.1, 3.8, 1)},
       with(none(), point(2, 3.5), circle(0, 0, 3)), {{1, 0}, {}, {}}},
      {"point far from circle", 6, {circle(9, 0, 1)}, with(none(), point(10, 0), circle(0, 0, 3)), {{1, 0}, {}, {}}},
      {"radius and two lines", 7, {circle(1.2, 0.8, 1), circle(-1.3, 0.9, 1), circle(-1.1, -1.2, 1)},
       with(none(), line(-5, 0, 5, 0), line(0, -5, 1, 5)), {{1, 0}, {}, {}}},
      {"between parallel lines", 7, {circle(0, 1, 1)}, with(none(), line(-5, 0, 5, 0), line(-5, 2, 5, 2)),
       {{1, 0}, {}, {}}},
      {"parallel lines too far", 7, {circle(0, 1, 1)}, with(none(), line(-5, 0, 5, 0), line(-5, 2, 5, 2)),
       {{3, 0}, {}, {}}},
      {"radius, line and circle", 8, {circle(1.5, 1.2, 1), circle(-1.5, 1.2, 1)},
       with(none(), line(-5, 0, 5, 0), circle(0, 2.5, 1)), {{1, 0}, {}, {}}},
      {"circle far from line", 8, {circle(1.5, 1.2, 1)}, with(none(), line(-5, 0, 5, 0), circle(0, 10, 1)),
       {{1, 0}, {}, {}}},
      {"radius and two circles", 9, {circle(2.5, s275, 1), circle(2.5, -s275, 1)},
       with(none(), circle(0, 0, 2), circle(5, 0, 2)), {{1, 0}, {}, {}}},
      {"circles too far apart", 9, {circle(2.5, 2, 1)}, with(none(), circle(0, 0, 2), circle(20, 0, 2)),
       {{1, 0}, {}, {}}},
      {"concentric", 9, {circle(3, 0, 1)}, with(none(), circle(0, 0, 2), circle(0, 0, 5)), {{1, 0}, {}, {}}},
      {"concentric ring", 9, {circle(3, 0, 1)}, with(none(), circle(0, 0, 2), circle(0, 0, 5)), {{1.5, 0}, {}, {}}},
      {"three points", 10, {circle(0, 0, 1)}, with(point(0, 0), point(4, 0), point(1, 3)), {{}, {}, {}}},
      {"three points on a line", 10, {circle(0, 0, 1)}, with(point(0, 0), point(2, 2), point(5, 5)), {{}, {}, {}}},
      {"two points and a line", 11, {circle(0, 3.5, 2), circle(3, 0, 4), circle(-4, 8, 7)},
       with(point(-1, 2), point(1, 3), line(-5, 0, 5, 0.5)), {{}, {}, {}}},
      {"point and two lines", 12, {circle(2.5, 1.2, 1.2), circle(5, 2.5, 2.5), circle(-3, 2, 2)},
       with(point(3, 1), line(-5, 0, 5, 0), line(-5, -4, 5, 6)), {{}, {}, {}}},
      {"three lines", 13, {circle(1.5, 1.5, 1.5), circle(-2, -2, 2), circle(8, 6, 5)},
       with(line(0, 0, 6, 0), line(6, 0, 0, 5), line(0, 5, 0, 0)), {{}, {}, {}}},
      {"three parallel lines", 13, {circle(0, 1, 1)}, with(line(0, 0, 6, 0), line(0, 2, 6, 2), line(0, 4, 6, 4)),
       {{}, {}, {}}},
  };
}

// Runs each variant of each row here, writes problem and outcome as one JSON object a line, and
// leaves the judging to one Python run over the whole file.
TEST_F(Store, EveryRuleRowAgreesWithExactGeometry) {
  const std::string in = checker::scratch("rules_exact_input.txt");
  int written = 0;
  {
    // The stream lives in this inner block so that it is flushed and closed before Python opens
    // the file.
    std::ofstream out(in);
    for (const Case& c : cases()) {
      int variant = 0;
      for (const auto& make : c.nodes) {
        // The rule writes its result into the node, so each variant starts from an emptied store
        // and freshly made nodes.
        parCleanup();
        const ParHandle node = make();
        const std::vector<ParHandle> others = c.others();
        // The node is written down before the rule runs, so this part of the line shows the
        // problem as it was posed. The variant number, from 1, tells apart the drawings of one
        // row, as in "two circles 2".
        std::string json = R"({"name":")" + c.name + " " + std::to_string(++variant) + R"(","rule":)" +
                           std::to_string(c.rule) + R"(,"node":)" + nodeJson(node) + R"(,"others":[)";
        for (size_t i = 0; i < others.size(); ++i) json += (i ? "," : "") + nodeJson(others[i]);
        json += R"(],"values":[)";
        for (size_t i = 0; i < c.values.size(); ++i) {
          json += i ? ",[" : "[";
          for (size_t j = 0; j < c.values[i].size(); ++j) json += (j ? "," : "") + num(c.values[i][j]);
          json += "]";
        }
        // A failure is not skipped: its key goes to the checker like any other, together with what
        // the node holds afterwards.
        const ParResult r = runRule(node, c.rule, others, c.values);
        std::string key;
        // A raw carriage return is not allowed inside a JSON string, so it is written as a
        // backslash and an r. Other characters pass unchanged.
        for (char ch : std::string(parResultKey(r))) key += ch == '\r' ? std::string("\\r") : std::string(1, ch);
        json += R"(],"result":")" + key + R"(","answer":)" + answerJson(node) + "}";
        out << json << '\n';
        ++written;
      }
    }
  }
  const checker::Run r = checker::python({checker::script("dimension/rules_exact.py")}, checker::Io::file(in));
  KX_ASSERT_CHECKER(r) << r.out;
  // With a start position of 0, rfind can match at the very beginning only, so this asks whether
  // the output starts with "ok ".
  EXPECT_EQ(r.out.rfind("ok ", 0), 0u) << r.out;
  int judged = 0, untold = 0;
  // Reads both counts from the last "ok " in the output: "ok 90 (0" would give judged 90 and
  // untold 0. Two conversions are demanded, as otherwise a count would keep its initial 0.
  ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.rfind("ok "), "ok %d (%d", &judged, &untold), 2) << r.out;
  // Without this a checker that stopped early or passed over lines could still report success.
  EXPECT_EQ(judged, written) << r.out;
  EXPECT_EQ(untold, 0) << r.out;
  // A failed ASSERT above returns before this line and leaves the input file for a look; a failed
  // EXPECT does not.
  std::remove(in.c_str());
}

}  // namespace
