// The outside corpus: files OpenCASCADE's writer makes (wire drawings of
// lines and arcs, nets of B-spline curves, trimmed B-spline faces with
// holes, a shell of 10^3 faces) imported in this process. The error log
// accounts for every entity, failing only on the types the reader has no
// reader for; the curves lie on OpenCASCADE's own reading of the file; the
// faces come back one surface each; no index file is left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "freeform/nurbsurf.h"
#include "model/group.h"
#include "plugins/IgesImport/igesstate.h"
#include "tests/kit/checker.h"
#include "tests/plugins/iges_import_fixture.h"
#include "tests/required_tool.h"

namespace {

namespace fs = std::filesystem;

// The types the reader's dispatch reads at the top level.
const std::set<int32_t> kDispatched = {100, 102, 104, 106, 110, 112, 126, 128, 144, 202, 206, 210,
                                       212, 214, 216, 218, 220, 222, 228, 230, 308, 404, 406, 408};

std::string cls(GObj* o) {
  char name[32] = {};
  objClassName(o, name, sizeof name);
  return name;
}

class IgesCorpus : public iges_world::ImportFixture {
 protected:
  // The index and parameter files of an import left in the per-user folder.
  int32_t tempFilesLeft() const {
    int32_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(home_))
      if (e.path().filename().string().starts_with("IGES")) ++n;
    return n;
  }
  // What KxIgesOutOcct prints for the file, with our points when given.
  std::map<std::string, double> occt(const std::string& path, const std::string& points = "") {
    std::vector<std::string> args = {kxPath(KX_TEST_BIN_DIR, "/KxIgesOutOcct"), path};
    if (!points.empty()) args.push_back(points);
    const checker::Run run = checker::run(args);
    EXPECT_TRUE(run.exitedZero()) << run.err;
    std::map<std::string, double> out;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string key;
      double v = 0;
      if (words >> key >> v && key != "type" && key != "area") out[key] = v;
    }
    return out;
  }
};

TEST_F(IgesCorpus, OpenCascadeFilesImportWithEveryEntityAccountedFor) {
#ifndef KX_IGES_CORPUS
  KX_TOOL_MISSING("OpenCASCADE's data-exchange library (libocct-data-exchange-dev)");
#else
  struct Case {
    const char* kind;
    int32_t units;
    bool curves;  // else faces
  } cases[] = {{"wires", 12, true}, {"net", 16, true}, {"faces", 6, false}, {"shell", 1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string path = home_ + "/" + c.kind + ".igs";
    const checker::Run made =
        checker::run({kxPath(KX_TEST_BIN_DIR, "/KxIgesCorpus"), path, c.kind, std::to_string(c.units)});
    ASSERT_TRUE(made.exitedZero()) << made.err;
    importBytes(iges_world::readBytes(path));
    ASSERT_FALSE(objs_.empty()) << iges_world::printed();
    EXPECT_EQ(tempFilesLeft(), 0);

    // The log: "< read / seen entities read >", the difference made only of
    // types the dispatch does not list.
    const std::string log = logText();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(< (\d+) / (\d+) entities read >)"))) << log;
    const int32_t read = std::stoi(m[1]), seen = std::stoi(m[2]);
    int32_t unknown = 0;
    const std::regex type(R"(Unknown entity type : (\d+))");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), type); it != std::sregex_iterator(); ++it) {
      EXPECT_FALSE(kDispatched.contains(std::stoi((*it)[1]))) << (*it)[0];
      ++unknown;
    }
    EXPECT_EQ(read + unknown, seen) << log;
    EXPECT_EQ(log.find("error occured"), std::string::npos) << log;
    EXPECT_EQ(log.find("Infomation of reading"), std::string::npos) << log;

    if (c.curves) {
      // Every curve's points (21 each) on OpenCASCADE's edges of the file.
      // Millimetres in the file, inches in the document: the points go back
      // to the file's unit.
      const double toFile = 1 / igesState.unitScale;
      EXPECT_NEAR(toFile, 25.4, 1e-6);  // the unit table's 0.03937008
      const std::string points = home_ + "/points.txt";
      std::ofstream out(points);
      out.precision(17);
      for (GObj* o : objs_) {
        double box[6] = {};
        objEnvelope(o, box);
        out << toFile * std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]}) << " 21\n";
        for (int32_t i = 0; i <= 20; ++i) {
          double p[3] = {};
          EXPECT_EQ(objEvalPt(o, i / 20.0, p), 0) << cls(o);
          out << p[0] * toFile << " " << p[1] * toFile << " " << p[2] * toFile << "\n";
        }
      }
      out.close();
      const auto theirs = occt(path, points);
      EXPECT_EQ(theirs.at("fails"), 0);
      EXPECT_LT(theirs.at("worst"), 1e-6);
    } else {
      // One surface for each face OpenCASCADE reads, trimmed by its holes.
      const auto theirs = occt(path);
      int32_t surfaces = 0;
      for (GObj* o : objs_) surfaces += cls(o) == "nurbsurf";
      EXPECT_EQ(surfaces, theirs.at("faces"));
    }
  }
#endif
}

}  // namespace
