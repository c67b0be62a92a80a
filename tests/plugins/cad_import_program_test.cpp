// The Claris CAD import as the program runs it: loaded by a script through
// "aLoadDLL" (its calls go through the plug-in interface library) and run
// by "aXlateIn" on drawings cad_fixtures.py wrote. What the script found in
// each imported object (tests/plugins/cadimport.fe) is compared with the
// records the reader itself makes of the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/CadImport/cadobj.h"
#include "tests/exchange/program_run.h"
#include "tests/kit/checker.h"
#include "tests/scripts/scripts_testing.h"

namespace {

namespace fs = std::filesystem;
using program_run::replaced;
using scripts_testing::readAll;

// One imported object: "key=value" pairs, and its members when a clump.
struct Fact {
  std::map<std::string, std::string> kv;
  std::vector<Fact> members;

  std::string text(const std::string& key) const {
    auto it = kv.find(key);
    EXPECT_NE(it, kv.end()) << "no " << key;
    return it == kv.end() ? "" : it->second;
  }
  double number(const std::string& key) const { return std::strtod(text(key).c_str(), nullptr); }
  std::vector<double> point(const std::string& key) const {
    std::string t = text(key);
    for (char& ch : t)
      if (ch == '[' || ch == ']') ch = ' ';
    std::istringstream in(t);
    std::vector<double> out;
    for (std::string w; in >> w;) out.push_back(std::strtod(w.c_str(), nullptr));
    return out;
  }
};

Fact parseLine(const std::string& line) {
  Fact f;
  std::istringstream in(line);
  std::string pair, pending;
  // A point holds blanks: its pieces run from "[" to "]".
  for (std::string w; in >> w;) {
    pending = pending.empty() ? w : pending + " " + w;
    if (pending.find('[') != std::string::npos && pending.find(']') == std::string::npos) continue;
    const size_t eq = pending.find('=');
    if (eq != std::string::npos) f.kv[pending.substr(0, eq)] = pending.substr(eq + 1);
    pending.clear();
  }
  return f;
}

struct Facts {
  std::vector<Fact> objects;
  std::string errors, stored, reopened;
};

Facts parseFacts(const std::string& text) {
  Facts out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("errors", 0) == 0) {
      out.errors = line;
    } else if (line.rfind("stored ", 0) == 0) {
      out.stored = line.substr(7);
    } else if (line.rfind("reopened ", 0) == 0) {
      out.reopened = line.substr(9);
    } else if (line.rfind("  ", 0) == 0) {
      if (!out.objects.empty()) out.objects.back().members.push_back(parseLine(line));
    } else if (!line.empty()) {
      out.objects.push_back(parseLine(line));
    }
  }
  return out;
}

// The records hold floats: 1e-6 relative, and the script's millionths.
void expectNear(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, 1e-6 * std::fmax(1.0, std::fabs(want)) + 5e-7) << what;
}
void expectPoint(const Fact& f, const std::string& key, const float* want, const std::string& what) {
  const std::vector<double> p = f.point(key);
  ASSERT_EQ(p.size(), 3u) << what << " " << key;
  for (int i = 0; i < 3; ++i) expectNear(p[i], want[i], what + " " + key);
}
void expectPoint(const Fact& f, const std::string& key, std::vector<double> want, const std::string& what) {
  const std::vector<double> p = f.point(key);
  ASSERT_EQ(p.size(), 3u) << what << " " << key;
  for (int i = 0; i < 3; ++i) expectNear(p[i], want[i], what + " " + key);
}

// The drawing as the reader makes it.
struct Records {
  CadReader* reader;
  explicit Records(const std::string& path) : reader(cadReaderOpen(path.c_str())) {
    EXPECT_TRUE(cadReaderParse(reader, path.c_str()));
    EXPECT_TRUE(cadReadObjects(reader));
  }
  ~Records() { cadReaderClose(reader); }
  template <class T>
  const T& at(int32_t i) const {
    return *static_cast<const T*>(cadListGet(&reader->doc.objects, i));
  }
};

void expectAttrs(const Fact& f, const char* type, const char* layer, int colorno, int linewidth, const std::string& what) {
  EXPECT_EQ(f.text("type"), type) << what;
  EXPECT_EQ(f.text("layer"), layer) << what;
  EXPECT_EQ(f.number("colorno"), colorno) << what;
  EXPECT_EQ(f.number("linewidth"), linewidth) << what;
  EXPECT_EQ(f.number("linefontno"), 0) << what;
}

TEST(CadImportProgram, ImportsADrawingAsTheRecordsSayAndRaisesWhatItCannotRead) {
  const fs::path dir = checker::scratch("cadimport");
  fs::remove_all(dir);
  fs::create_directories(dir / "home" / "scripts");
  KX_ASSERT_CHECKER(checker::python({checker::script("plugins/cad_fixtures.py"), dir.string()}));
  const std::string part = replaced(
      replaced(readAll(kxPath(KX_SOURCE_DIR, "/tests/plugins/cadimport.fe")), "DIR", dir.string()), "LIB",
      kxPath(KX_PROGRAM_DIR, "/CadImport.so"));
  const fs::path home = dir / "home", verdicts = home / "verdicts.txt";
  const pid_t pid = scripts_testing::spawnShipped(home, part, verdicts, "");
  ASSERT_EQ(start_spawn::waitExit(pid, 120000), 0);
  const std::string log = readAll(home / "err.txt");
  scripts_testing::expectVerdictsOk(verdicts, log);
  EXPECT_EQ(log.find("[Hostlink]"), std::string::npos) << "a call reached a library fallback\n" << log;
  EXPECT_EQ(log.find("Out of memory"), std::string::npos) << log;

  const Facts facts = parseFacts(readAll(dir / "facts.txt"));
  // Each failure is raised by its name; nothing was imported from them.
  EXPECT_EQ(facts.errors, "errors CannotOpenFile BadMagicNumber FileTruncated BadData");

  // Saved and opened again: as many objects, on the same layers.
  std::istringstream stored(facts.stored);
  std::map<std::string, int> perLayer;
  int count = 0;
  stored >> count;
  for (std::string layer; stored >> layer;) ++perLayer[layer];
  EXPECT_EQ(count, 12) << facts.stored;
  EXPECT_EQ(perLayer, (std::map<std::string, int>{{"Alpha", 4}, {"Beta", 6}, {"Gamma", 2}})) << facts.stored;
  EXPECT_EQ(facts.reopened, facts.stored);

  // File order: Alpha's line, rectangle, polygon, polyline; Beta's oval,
  // ellipse, arc, text, point, group. The group holds them last to first.
  const Records r((dir / "convert.cad").string());
  ASSERT_EQ(cadListCount(&r.reader->doc.objects), 12);
  ASSERT_EQ(facts.objects.size(), 12u) << readAll(dir / "facts.txt");
  const std::vector<Fact> o(facts.objects.begin() + 2, facts.objects.end());

  // The rotated elliptical arc: its axes turned by the rotation, its ends
  // where the record's angles put them.
  {
    const auto& arc = r.at<CadArc>(10);
    const Fact& f = facts.objects[1];
    expectAttrs(f, "ellipse", "Gamma", 0, 0, "elliptical arc");
    const double turn = -static_cast<double>(arc.rotation);
    const double a[2] = {arc.rx * std::cos(turn), arc.rx * std::sin(turn)};
    const double b[2] = {-arc.ry * std::sin(turn), arc.ry * std::cos(turn)};
    const float* c = arc.centre;
    expectPoint(f, "center", c, "elliptical arc");
    expectPoint(f, "xaxis", {c[0] + a[0], c[1] + a[1], 0}, "elliptical arc");
    double start = arc.startAngle;
    if (start > arc.endAngle) start -= 360;
    const struct {
      const char* key;
      double degrees;
    } ends[] = {{"startpt", start}, {"endpt", arc.endAngle}};
    for (const auto& e : ends) {
      const double t = e.degrees * M_PI / 180;
      expectPoint(f, e.key, {c[0] + a[0] * std::cos(t) + b[0] * std::sin(t), c[1] + a[1] * std::cos(t) + b[1] * std::sin(t), 0},
                  "elliptical arc");
    }
  }
  // The rounded rectangle: its edges, then its corner arcs, each from the
  // record's end to its start.
  {
    const auto& rr = r.at<CadRoundRect>(11);
    const Fact& f = facts.objects[0];
    EXPECT_EQ(f.text("type"), "clump");
    EXPECT_EQ(f.text("layer"), "Gamma");
    ASSERT_EQ(f.members.size(), 8u);
    for (int i = 0; i < 4; ++i) {
      expectPoint(f.members[i], "pt0", rr.edges[i].a, "rounded edge");
      expectPoint(f.members[i], "pt1", rr.edges[i].b, "rounded edge");
      const Fact& corner = f.members[4 + i];
      EXPECT_EQ(corner.text("type"), "arcctr");
      expectPoint(corner, "ctrpt", rr.corners[i].centre, "corner");
      expectPoint(corner, "startpt", rr.corners[i].end, "corner");
      expectPoint(corner, "endpt", rr.corners[i].start, "corner");
    }
  }

  // The group: a clump of its one point, on Beta.
  EXPECT_EQ(o[0].text("type"), "clump");
  EXPECT_EQ(o[0].text("layer"), "Beta");
  const auto& group = r.at<CadGroup>(9);
  ASSERT_EQ(o[0].members.size(), 1u);
  expectPoint(o[0].members[0], "loc", static_cast<const CadPoint*>(cadListGet(&group.members, 0))->p, "group member");

  expectAttrs(o[1], "point", "Beta", 0, 0, "point");
  expectPoint(o[1], "loc", r.at<CadPoint>(8).p, "point");

  EXPECT_EQ(o[2].text("type"), "textEd");
  EXPECT_EQ(o[2].text("layer"), "Beta");

  // The arc runs counter-clockwise from the record's end to its start.
  const auto& arc = r.at<CadArc>(6);
  expectAttrs(o[3], "arcctr", "Beta", 0, 0, "arc");
  expectPoint(o[3], "ctrpt", arc.centre, "arc");
  expectPoint(o[3], "startpt", arc.end, "arc");
  expectPoint(o[3], "endpt", arc.start, "arc");
  expectNear(o[3].number("radius"), arc.rx, "arc radius");

  const auto& ellipse = r.at<CadOval>(5);
  expectAttrs(o[4], "ellipse", "Beta", 0, 0, "ellipse");
  expectPoint(o[4], "center", ellipse.centre, "ellipse");
  expectPoint(o[4], "xaxis", {ellipse.centre[0] + ellipse.rx, ellipse.centre[1], 0}, "ellipse");
  expectNear(o[4].number("startangle"), 0, "ellipse start");
  expectNear(o[4].number("endangle"), 1, "ellipse end (turns)");

  // Radii 1 and 1.00005 make a circle of the first.
  const auto& oval = r.at<CadOval>(4);
  ASSERT_NEAR(oval.ry - oval.rx, 0.00005, 1e-6);
  expectAttrs(o[5], "arcctr", "Beta", 0, 0, "circle");
  expectPoint(o[5], "ctrpt", {oval.centre[0], oval.centre[1], 0}, "circle");
  expectNear(o[5].number("radius"), oval.rx, "circle radius");
  expectPoint(o[5], "startpt", {oval.centre[0] + oval.rx, oval.centre[1], 0}, "circle");

  // Polyline and polygon: a line between each two member points, colour
  // code 0 and 6 ("colorno" 0 and 2) whatever the record's own colour.
  const struct {
    size_t at;
    int32_t record;
    int colorno;
    const char* what;
  } chains[] = {{6, 3, 0, "polyline"}, {7, 2, 2, "polygon"}};
  for (const auto& c : chains) {
    const auto& poly = r.at<CadPolygon>(c.record);
    const int32_t n = cadListCount(&poly.members);
    EXPECT_EQ(o[c.at].text("type"), "clump") << c.what;
    EXPECT_EQ(o[c.at].text("layer"), "Alpha") << c.what;
    ASSERT_EQ(o[c.at].members.size(), static_cast<size_t>(n - 1)) << c.what;
    for (int32_t i = 0; i + 1 < n; ++i) {
      const std::string what = std::string(c.what) + " line " + std::to_string(i);
      expectAttrs(o[c.at].members[i], "line", "Alpha", c.colorno, 0, what);
      expectPoint(o[c.at].members[i], "pt0", static_cast<const CadPoint*>(cadListGet(&poly.members, i))->p, what);
      expectPoint(o[c.at].members[i], "pt1", static_cast<const CadPoint*>(cadListGet(&poly.members, i + 1))->p, what);
    }
  }

  // The rectangle's edges carry its width (pen 2: 0.0394 inch, "linewidth"
  // 6), no font, no colour; the clump hands them its layer.
  const auto& rect = r.at<CadRect>(1);
  EXPECT_EQ(o[8].text("type"), "clump");
  EXPECT_EQ(o[8].text("layer"), "Alpha");
  ASSERT_EQ(o[8].members.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const std::string what = "edge " + std::to_string(i);
    expectAttrs(o[8].members[i], "line", "Alpha", 0, 6, what);
    expectPoint(o[8].members[i], "pt0", rect.edges[i].a, what);
    expectPoint(o[8].members[i], "pt1", rect.edges[i].b, what);
  }

  // The line: a 1-point pen (0.0197 inch) is "linewidth" 4; colour code 6
  // is "colorno" 2; an arrow of kind 3 at the second point; locked.
  const auto& line = r.at<CadLine>(0);
  expectAttrs(o[9], "line", "Alpha", 2, 4, "line");
  EXPECT_EQ(o[9].text("locked"), "true");
  EXPECT_EQ(o[9].number("arrowhead"), 2);
  EXPECT_EQ(o[9].number("arrowtype"), 1);
  expectNear(o[9].number("arrowsize"), line.head.arrowSize > 0 ? line.head.arrowSize : 0.125, "arrow size");
  expectPoint(o[9], "pt0", line.a, "line");
  expectPoint(o[9], "pt1", line.b, "line");
  for (size_t i = 0; i + 1 < o.size(); ++i) EXPECT_EQ(o[i].text("locked"), "false") << i;
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
