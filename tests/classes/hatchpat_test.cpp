// Hatch pattern files: the rows of the format's examples, both line ends,
// over-long lines, rows before the first name, a missing file, "aDefHatch"
// on the operand stack, and a file of 50 patterns against the python
// reader in tests/classes/hatchpat.py.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "classes/hatch.h"
#include "classes/hatchpat.h"
#include "classes_testing.h"
#include "fe/stack.h"
#include "model/style.h"
#include "platform/testing.h"
#include "zoid_testing.h"
#include "tests/kit/checker.h"

namespace {

using namespace classes_testing;
using zoid_testing::boxTexts;

// One row of a pattern as the reader stores it, angles in turns. The numbers stand in the order of
// a family line in expected.txt. Kind is 0 for a row without dashes and 7 for one with them.
struct Family {
  double angle, offset, linephase, shift, spacing;
  int kind;
  std::vector<double> dashes;
};
struct Pattern {
  std::string name;
  double rotation;
  std::vector<Family> families;
};

// The callback collect() ignores its user pointer and finds its target here. It points at the
// fixture's list from SetUp to TearDown and is null outside a test.
std::vector<Pattern>* sink = nullptr;

// Copies out what the tests compare, so the result does not depend on the style living on. The
// values that are the same for all patterns, such as scale 1 and one line per group, are checked
// here and not stored. The name is built from its length.
Pattern describe(const char* name, int32_t length, const Style* s) {
  Pattern p{std::string(name, static_cast<size_t>(length)), s->hatch.rotation, {}};
  EXPECT_EQ(s->hatch.scale, 1.0f);
  EXPECT_EQ(s->hatch.tolerance, 0.0078125f);
  EXPECT_EQ(s->hatch.offset, 0.0625f);
  for (int32_t i = 0; i < s->hatch.count; ++i) {
    const HatchLineSet& set = s->hatch.sets[i];
    EXPECT_EQ(hlsShort(set, kHlsLines), 1);
    EXPECT_EQ(hlsShort(set, kHlsLockpoint), 1);
    Family f{hlsFloat(set, kHlsAngle),      hlsFloat(set, kHlsOffset),  hlsFloat(set, kHlsLinephase),
             hlsFloat(set, kHlsPhaseAngle), hlsFloat(set, kHlsSpacing), hlsShort(set, kHlsLineType), {}};
    for (int32_t d = 0; d < hlsShort(set, kHlsPatternlen); ++d) f.dashes.push_back(hlsFloat(set, kHlsPattern + 4 * d));
    p.families.push_back(f);
  }
  return p;
}

void collect(const char* name, int32_t length, Style* style, void*) {
  sink->push_back(describe(name, length, style));
  // Taking a reference and dropping it again releases the style if nobody else holds one. This has
  // to come after describe() has read it.
  styleRef(style);
  styleUnref(style);
}

// The process id in the directory's name keeps runs at the same time apart. TearDown clears sink
// before the list it points at goes away with the fixture.
class Patterns : public Classes {
 protected:
  void SetUp() override {
    Classes::SetUp();
    styleClassInit();
    hatchInit();
    platform::testing::clearAnswers();
    dir = ::testing::TempDir() + "hatchpat-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    sink = &read;
  }
  void TearDown() override {
    sink = nullptr;
    std::filesystem::remove_all(dir);
    hatchExit();
    styleClose();
    Classes::TearDown();
  }
  std::string file(const std::string& text, const char* name = "p.pat") {
    const std::string path = dir + "/" + name;
    // Binary mode writes line ends as they are given, which the comparison of both kinds needs.
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is read.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  int readText(const std::string& text) {
    read.clear();
    const std::string path = file(text);
    return hatchPatRead(path.data(), static_cast<int32_t>(path.size()), collect, nullptr);
  }
  std::string dir;
  std::vector<Pattern> read;
};

TEST_F(Patterns, TheFormatsExamples) {
  // The columns are angle, origin x and y, shift, spacing and dashes. 45 degrees become 45 / 360 =
  // 0.125 turns. For 90, 1, 2 the origin lies -1 across the lines and 2 along them; the offset
  // takes the first, and linephase the second with its sign turned, -2. A leading gap of 0.5
  // before a dash of 0.25 is stored as dash 0.25, gap 0.5 with linephase -0.5.
  const struct {
    const char* name;
    const char* row;
    Family want;
    std::vector<std::string> warnings;
  } rows[] = {
      {"no dashes", "45, 0, 0, 0, 0.125", {0.125, 0, 0, 0, 0.125, 0, {}}, {}},
      {"a leading gap is turned to the end", "0, 0, 0, 0, 1, -0.5, 0.25", {0, 0, -0.5, 0, 1, 7, {0.25, 0.5}}, {}},
      {"neighbours of one sign merge", "0, 0, 0, 0, 1, 0.5, 0.25, -0.25", {0, 0, 0, 0, 1, 7, {0.75, 0.25}},
       {"Pattern '^' has double +/-"}},
      {"a negative distance flips the shift", "0, 0, 0, 0.5, -2", {0, 0, 0, -0.5, 2, 0, {}}, {}},
      {"seven dashes padded to eight, cut to six", "0, 0, 0, 0, 1, 1, -1, 1, -1, 1, -1, 1",
       {0, 0, 0, 0, 1, 7, {1, 1, 1, 1, 1, 1}}, {"Too many dashes in pattern '^'"}},
      {"the origin across and along the lines", "90, 1, 2, 0, 1", {0.25, -1, -2, 0, 1, 0, {}}, {}},
      {"numbers without a leading digit", "0,-.25,.5,1.,-2", {0, 0.5, 0.25, -1, 2, 0, {}}, {}},
      {"dashes of nothing", "0, 0, 0, 0, 1, 0, 0", {0, 0, 0, 0, 1, 7, {0, 0}}, {"Pattern '^' has double +/-"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform::testing::clearAnswers();
    ASSERT_EQ(readText(std::string("*ONE, a description\n") + row.row + "\n"), 0);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, "ONE");
    ASSERT_EQ(read[0].families.size(), 1u);
    const Family& f = read[0].families[0];
    // The pattern's rotation is the angle of its first family, so with one row the two agree.
    EXPECT_FLOAT_EQ(read[0].rotation, row.want.angle);
    EXPECT_FLOAT_EQ(f.angle, row.want.angle);
    EXPECT_NEAR(f.offset, row.want.offset, 1e-6);
    EXPECT_NEAR(f.linephase, row.want.linephase, 1e-6);
    EXPECT_FLOAT_EQ(f.shift, row.want.shift);
    EXPECT_FLOAT_EQ(f.spacing, row.want.spacing);
    EXPECT_EQ(f.kind, row.want.kind);
    EXPECT_EQ(f.dashes, row.want.dashes);
    std::vector<std::string> warnings;
    // The ^ in the table marks where the path goes: the warning names the file, which is not known
    // until the fixture has made its directory.
    for (const std::string& w : row.warnings) warnings.push_back(w.substr(0, w.find('^')) + dir + "/p.pat" +
                                                                  w.substr(w.find('^') + 1));
    EXPECT_EQ(boxTexts(), warnings);
  }
}

TEST_F(Patterns, NamesLinesAndRowsOfTheFile) {
  const std::string lf =
      "1, 2, 3, 4, 5\n"                  // before any name: the first pattern's
      "*  FIRST; the name ends here\n"   // white space skipped
      "0,0,0,0,1\n"
      "; 1, 2, 3, 4\n"                   // four numbers: a comment
      "\n"
      "*EMPTY\n"                         // no rows: nothing pushed
      "*LAST,x\n"
      "30 0 0 0 1\n"
      "45, 0, 0, 0, 1";                  // no line end at the end of the file
  // Two patterns come out of three names, since EMPTY has no rows. The row ahead of the first name
  // joins FIRST and leads it, so FIRST has two families and takes its rotation from that row, 1 /
  // 360.
  ASSERT_EQ(readText(lf), 0);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "FIRST");
  EXPECT_EQ(read[0].families.size(), 2u);
  EXPECT_FLOAT_EQ(read[0].rotation, 1.0f / 360);
  EXPECT_EQ(read[1].name, "LAST");
  EXPECT_EQ(read[1].families.size(), 2u);
  // A copy, because the next readText clears the list.
  const std::vector<Pattern> unix = read;

  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_EQ(readText(crlf), 0);
  ASSERT_EQ(read.size(), unix.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].name, unix[i].name);
    EXPECT_EQ(read[i].families.size(), unix[i].families.size());
  }

  // Only 255 characters of a line count: the rest is never a row.
  const std::string longLine = "*LONG\n0, 0, 0, 0, 1" + std::string(250, ' ') + "9, 9, 9, 9, 9, 9\n2, 0, 0, 0, 1\n";
  // The row takes 13 characters and the blanks 250, so the nines begin at character 264, past the
  // limit. Had they been read, they would have given the first family dashes and kind 7, or a
  // third family.
  ASSERT_EQ(readText(longLine), 0);
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(read[0].families.size(), 2u);
  EXPECT_EQ(read[0].families[0].kind, 0);
  EXPECT_FLOAT_EQ(read[0].families[1].angle, 2.0f / 360);
  // A row of more than 16 numbers keeps 16.
  HatchPatRow row{};
  hatchPatParseRow("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18", &row);
  EXPECT_EQ(row.count, 16);
  hatchPatParseRow("1, 2, x 3", &row);
  // Parsing stops at the x, so the 3 behind it does not count. The same row object is used again,
  // so the count of 16 must be replaced and not added to.
  EXPECT_EQ(row.count, 2);

  const std::string missing = dir + "/missing.pat";
  EXPECT_EQ(hatchPatRead(missing.data(), static_cast<int32_t>(missing.size()), collect, nullptr), -1);
}

TEST_F(Patterns, DefHatchPushesNamesAndStylesInFileOrder) {
  const std::string path = file("*A\n0,0,0,0,1\n*B\n90,0,0,0,2\n");
  const int32_t depth = feStackDepth(feOperandStack);
  // The path is pasted into a PostScript string, so it must not hold backslashes or unbalanced
  // parentheses. Two patterns leave four objects: name A, its style, name B, its style, the last
  // on top.
  ASSERT_EQ(feExecute(("(" + path + ") aDefHatch").c_str()), 0);
  ASSERT_EQ(feStackDepth(feOperandStack), depth + 4);
  // The styles: the second one's spacing is 2.
  const FeObj* top = feStackPeek(feOperandStack, 0);
  ASSERT_TRUE(styleIs(top->inst));
  EXPECT_EQ(hlsFloat(static_cast<const Style*>(top->inst)->hatch.sets[0], kHlsSpacing), 2.0f);
  // The definitions take the objects off from the top, hence second style, second name, first
  // style, first name.
  ASSERT_EQ(feExecute("/b exch def /bn exch def /a exch def /an exch def"), 0);
  // A wrong name runs stop, which makes feExecute answer something other than 0.
  ASSERT_EQ(feExecute("an (A) eq bn (B) eq and { } { stop } ifelse"), 0);
  EXPECT_NE(feExecute(("(" + dir + "/none.pat) aDefHatch").c_str()), 0);
  feExecute("clear");
}

TEST_F(Patterns, AFileOf50PatternsReadsAsThePythonReaderReadsIt) {
  // The script writes both patterns.pat and expected.txt into the directory, so it has to run
  // before either is opened.
  KX_ASSERT_CHECKER(checker::python({checker::script("classes/hatchpat.py"), dir}));
  const std::string path = dir + "/patterns.pat";
  read.clear();
  ASSERT_EQ(hatchPatRead(path.data(), static_cast<int32_t>(path.size()), collect, nullptr), 0);
  std::ifstream in(dir + "/expected.txt");
  std::vector<Pattern> want;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const size_t bar = line.find('|');
    // A line with a bar starts a pattern: its name, then its rotation. Lines without one are
    // families of the pattern before them, so want.back() needs a name line to have come first.
    if (bar != std::string::npos) {
      want.push_back({line.substr(0, bar), std::stod(line.substr(bar + 1)), {}});
      continue;
    }
    std::istringstream fields(line);
    Family f{};
    fields >> f.angle >> f.offset >> f.linephase >> f.shift >> f.spacing >> f.kind;
    // Whatever follows the six fixed fields is a dash, read until the line runs out.
    for (double d; fields >> d;) f.dashes.push_back(d);
    want.back().families.push_back(f);
  }
  ASSERT_EQ(want.size(), 50u);
  ASSERT_EQ(read.size(), want.size());
  // Single precision: compared within its relative error.
  auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); };
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(read[i].name, want[i].name);
    EXPECT_TRUE(near(read[i].rotation, want[i].rotation));
    ASSERT_EQ(read[i].families.size(), want[i].families.size());
    for (size_t k = 0; k < want[i].families.size(); ++k) {
      const Family &a = read[i].families[k], &b = want[i].families[k];
      SCOPED_TRACE(k);
      EXPECT_TRUE(near(a.angle, b.angle)) << a.angle << " " << b.angle;
      EXPECT_TRUE(near(a.offset, b.offset)) << a.offset << " " << b.offset;
      EXPECT_TRUE(near(a.linephase, b.linephase)) << a.linephase << " " << b.linephase;
      EXPECT_TRUE(near(a.shift, b.shift));
      EXPECT_TRUE(near(a.spacing, b.spacing));
      EXPECT_EQ(a.kind, b.kind);
      ASSERT_EQ(a.dashes.size(), b.dashes.size());
      for (size_t d = 0; d < a.dashes.size(); ++d) EXPECT_TRUE(near(a.dashes[d], b.dashes[d]));
    }
  }
}

}  // namespace
