// Bill-of-materials tables: rows merged by signature, sorting, mass
// properties, the grid and cells of the drawn clump, attribute tables and
// their tag read back by the interpreter and by Ghostscript, and the
// tab-separated export read back by python3's csv.
#include "text/bomtable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "classes/clump.h"
#include "classes/contain.h"
#include "fe/exec.h"
#include "fe/string.h"
#include "model/units.h"
#include "tests/fe/gs/gsrun.h"
#include "tests/classes/classes_testing.h"
#include "tests/kit/checker.h"
#include "tests/test_paths.h"
#include "tests/text/balloon_world.h"
#include "text/bomball.h"
#include "text/txapic.h"
#include "text/txport.h"
#include "view/vwdraw.h"

namespace {

using balloon_world::BomWorld;

// Name (text), Qty (quantity), Note (not in tables), Area and Weight (mass
// properties).
constexpr char kDb[] =
    "[ << /L [ << /Name [(Default) true /stringtype true] /Qty [(Default) true /qttytype true] "
    "/Note [(Default) true /stringtype false] /Area [(Default) true /realtype true] "
    "/Weight [(Default) true /realtype true] >> [(Name) (Qty) (Note) (Area) (Weight)] ] >> [(L)] ]";

// Fixture whose parts become rows of a table built from `kDb`. `label` numbers a part and `rows`
// turns the finished table into strings, so most tests compare plain text. A part that was not
// labelled shows position -1.
class BomTableTest : public BomWorld {
 protected:
  void SetUp() override {
    BomWorld::SetUp();
    useDb(kDb);
  }
  // The seams are shared by the whole program. The failed-export test ends with its `commit` fake
  // still in place, so without this reset the fake would reach later tests.
  void TearDown() override {
    txFileSeamsReset();
    BomWorld::TearDown();
  }
  // Balloons one part so that its row gets a position number. The counters go in as the numbers to
  // use and come back advanced, so successive calls give 1, 2, 3. An ASSERT here returns from
  // `label` alone, and the calling test goes on.
  void label(GObj* part) {
    static const double kTip[3] = {0, 0, 0}, kEnd[3] = {3, 2, 0};
    ballSetTracked(kTip, kEnd);
    void* out = nullptr;
    ASSERT_EQ(aBOMBallLabel(part, nextNumber, nextId, nullptr, 1, 1.0, 0.25, 5, &db, &layout, &out, &nextNumber,
                            &nextId),
              0);
    // The tests need the number left behind by the call, not the drawn balloon, so the group is
    // freed at once.
    grpFree(static_cast<Group*>(out));
  }
  // The rows as "posno|cell|cell...".
  std::vector<std::string> rows(const char* options) {
    FeObj o = value(options);
    BomTable t;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a vector.
    EXPECT_EQ(bomTableSetup(&t, &o, &db, &layout), 0);
    feFree(&o);
    std::vector<std::string> out;
    for (const BomRow& r : t.rows) {
      // Under `kDb` the cells are Name, Qty, Area and Weight. A bolt with quantity 5, position 1
      // and no mass properties reads "1|bolt|5||": the last two bars stand before empty cells.
      std::string s = std::to_string(r.posno);
      for (const std::string& c : r.cells) s += "|" + c;
      out.push_back(s);
    }
    return out;
  }
  std::vector<GObj*> clumps() const {
    std::vector<GObj*> out;
    for (GObj* o : objectsOf(model))
      if (clumpOf(o)) out.push_back(o);
    return out;
  }
  // Reads in binary so that line ends are compared as written. A file that cannot be opened gives
  // an empty string, not a failure.
  static std::string fileText(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  int32_t nextNumber = 1, nextId = 1;
};

// The labelled bolts share a signature, so 2 + 3 gives one row with 5. The two bolts without a
// quantity stay as separate rows even though they are alike. They have no balloon, so their -1
// sorts ahead of 1 and 2, and `balloonedonly` drops them.
TEST_F(BomTableTest, IdenticalItemsMergeIntoOneRowWithTheQuantitiesSummed) {
  GObj* a = part({{"Name", "bolt"}, {"Qty", "2"}});
  GObj* b = part({{"Name", "bolt"}, {"Qty", "3"}});
  GObj* nut = part({{"Name", "nut"}, {"Qty", "4"}});
  part({{"Name", "bolt"}});  // no quantity: never merged
  part({{"Name", "bolt"}});
  part({{"Note", "only a note"}});  // no column tag: no row
  label(a);
  label(b);
  label(nut);
  EXPECT_EQ(rows("<< /drawDir true >>"),
            (std::vector<std::string>{"-1|bolt|||", "-1|bolt|||", "1|bolt|5||", "2|nut|4||"}));
  EXPECT_EQ(rows("<< /drawDir true /balloonedonly true >>"),
            (std::vector<std::string>{"1|bolt|5||", "2|nut|4||"}));
}

// The second grain quantity does not fit 32 bits even before it is added, and the debt sum would
// fall one below the smallest value. Both must stop at the limit instead of wrapping round.
// Sorting by name fixes the order, as both rows have position -1.
TEST_F(BomTableTest, QuantitiesPastTheIntegersSaturate) {
  part({{"Name", "grain"}, {"Qty", "2147483647"}});
  part({{"Name", "grain"}, {"Qty", "99999999999"}});
  part({{"Name", "debt"}, {"Qty", "-2147483648"}});
  part({{"Name", "debt"}, {"Qty", "-1"}});
  EXPECT_EQ(rows("<< /sortby (Name) /drawDir true >>"),
            (std::vector<std::string>{"-1|debt|-2147483648||", "-1|grain|2147483647||"}));
}

TEST_F(BomTableTest, TagsInDifferentAttributesNeverMeetInTheSignature) {
  // Name untagged with Qty... against Name "1": the fields stay apart.
  useDb(
      "[ << /L [ << /A [(D) true /stringtype true] /B [(D) true /stringtype true] /Q [(D) true /qttytype true] >> "
      "[(A) (B) (Q)] ] >> [(L)] ]");
  // Here A is empty and B is "1"; in the next two parts it is the other way round. Joined without
  // a separator all three would give "1" and merge into a quantity of 9. Kept apart, the last two
  // give 3 + 4 = 7.
  part({{"B", "1"}, {"Q", "2"}});
  part({{"A", "1"}, {"Q", "3"}});
  part({{"A", "1"}, {"Q", "4"}});
  EXPECT_EQ(rows("<< /drawDir true /sortby (Q) /sorttype (qttytype) >>"),
            (std::vector<std::string>{"-1||1|2", "-1|1||7"}));
}

TEST_F(BomTableTest, RowsSortByTheNamedColumnOrTheNumberEitherWay) {
  // The quantity is the length of the name: washer 6, bolt 4, nut 3. Labelling in this order gives
  // positions 1, 2, 3, so order by number, by name and by quantity all differ. The unknown column
  // in the last case falls back to the number.
  for (const char* n : {"washer", "bolt", "nut"}) label(part({{"Name", n}, {"Qty", std::to_string(std::strlen(n))}}));
  struct Case {
    const char* options;
    std::vector<std::string> names;
  } cases[] = {
      {"<< /drawDir true >>", {"washer", "bolt", "nut"}},
      {"<< /drawDir false >>", {"nut", "bolt", "washer"}},
      {"<< /drawDir true /sortby (Name) >>", {"bolt", "nut", "washer"}},
      {"<< /drawDir true /sortby (Qty) /sorttype (qttytype) >>", {"nut", "bolt", "washer"}},
      {"<< /drawDir false /sortby (Qty) /sorttype (realtype) >>", {"washer", "bolt", "nut"}},
      {"<< /drawDir true /sortby (Nothing) >>", {"washer", "bolt", "nut"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    // Cuts the name out of a row such as "1|washer|6||": it starts at index 2 and the next bar is
    // at 8, which leaves 6 characters. This relies on positions of one digit, so every part here
    // must be labelled.
    for (const std::string& r : rows(c.options)) names.push_back(r.substr(2, r.find('|', 2) - 2));
    EXPECT_EQ(names, c.names) << c.options;
  }
}

TEST_F(BomTableTest, AreaAndWeightComeFromTheGeometryInTheCurrentUnits) {
  // The fifth corner repeats the first to close the outline. The rectangle is 2 by 1, so the area
  // is 2 and a weight of 3.5 per unit area gives 7.
  const double corners[5][3] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  GObj* rect = store(model, chainMake(5, corners));
  tag(rect, "Name", "plate");
  // The "x" merely marks the part as having this column; the table shows the computed number in
  // its place.
  tag(rect, "Area", "x");
  tag(rect, "Weight", "x");
  // Formats the expected numbers with the units code, so the test does not fix how a number is
  // written. The text is copied by its count before the buffer is released.
  auto formatted = [](double v) {
    char* text = nullptr;
    int32_t n = 0;
    aCV2S(v, 2, &text, &n);
    std::string s(text, static_cast<size_t>(n));
    uFree(&text);
    return s;
  };
  EXPECT_EQ(rows("<< /weight 3.5 >>"), (std::vector<std::string>{"-1|plate||" + formatted(2) + "|" + formatted(7)}));
}

TEST_F(BomTableTest, TheGridLinesAndCellsOfTheClump) {
  label(part({{"Name", "bolt"}, {"Qty", "2"}}));
  label(part({{"Name", "nut"}, {"Qty", "1"}}));
  struct Case {
    const char* options;
    int32_t cells;
    bool headerDrawn, positionShown;
  } cases[] = {
      {"<< /header true /positionNumber true /positionHeader (Pos) /drawDir true /margin 0.05 /height 0.25 >>", 3 * 5, true, true},
      {"<< /header false /positionNumber true /drawDir true /height 0.25 >>", 2 * 5, false, true},
      {"<< /header true /positionNumber false /drawDir true /height 0.25 >>", 3 * 4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    FeObj o = value(c.options);
    BomTable t;
    ASSERT_EQ(bomTableSetup(&t, &o, &db, &layout), 0);
    feFree(&o);
    bomTableMeasure(&t);
    // Four attribute columns and the position column, whose width comes last. The three heights
    // are the header and two rows. A hidden header or position column keeps its entry with size 0,
    // so the indexes never shift.
    ASSERT_EQ(t.widths.size(), 5u);
    ASSERT_EQ(t.heights.size(), 3u);
    EXPECT_EQ(t.heights[0] == 0, !c.headerDrawn);
    if (!c.positionShown) EXPECT_EQ(t.widths[4], 0);
    const double origin[3] = {10, 20, 0};
    GObj* clump = bomTableDraw(&t, origin);
    ASSERT_NE(clump, nullptr);
    std::vector<double> ys, xs;
    std::vector<std::pair<double, double>> texts;
    containEach(clumpOf(clump)->first, [&](GObj* m) {
      double p0[3], p1[3];
      if (lineGetEnds(m, p0, p1) == 0 && lineOf(m)) {
        // Equal y at both ends means a horizontal line, running left to right across the table.
        // The others are vertical and run from the top down, hence `p0` minus `p1` for the height.
        if (p0[1] == p1[1]) {
          ys.push_back(p0[1]);
          EXPECT_NEAR(p1[0] - p0[0], t.totalWidth, 1e-9);
        } else {
          xs.push_back(p0[0]);
          EXPECT_NEAR(p0[1] - p1[1], t.totalHeight, 1e-9);
        }
      } else if (TextObj* tx = txOf(m)) {
        // Elements 3 and 7 of the matrix are the x and y of the text's place.
        texts.emplace_back(tx->matrix[3], tx->matrix[7]);
      }
    });
    // Two rows and a header have four horizontal edges, and five columns have six vertical ones. A
    // hidden header or column still draws its line, on top of its neighbour.
    ASSERT_EQ(ys.size(), 4u) << "rowCount + 2";
    ASSERT_EQ(xs.size(), 6u) << "columnCount + 2";
    EXPECT_EQ(ys[0], 20);
    EXPECT_EQ(xs[0], 10);
    EXPECT_EQ(ys[0] == ys[1], !c.headerDrawn) << "without header the first two lines coincide";
    if (!c.positionShown) EXPECT_EQ(xs[4], xs[5]) << "without the position column the last two coincide";
    EXPECT_GT(xs[1], xs[0]);
    ASSERT_EQ(static_cast<int32_t>(texts.size()), c.cells);
    // The first cell sits at the origin, the first data cell on the line below the header.
    EXPECT_NEAR(texts[0].first, 10, 1e-9);
    EXPECT_NEAR(texts[0].second, 20, 1e-9);
    // Texts come line by line, so with a header a third of them is one line: 15 / 3 = 5 or 12 / 3
    // = 4, the index of the first data cell.
    const size_t firstData = c.headerDrawn ? texts.size() / 3 : 0;
    EXPECT_NEAR(texts[firstData].second, ys[1], 1e-9);
    objRef(clump);
    objDeRef(&clump);
  }
}

// Three parts, header and position column, at 40 pixels a unit.
TEST_F(BomTableTest, ATableMatchesTheReviewedImage) {
  label(part({{"Name", "hex bolt M8"}, {"Qty", "4"}}));
  label(part({{"Name", "nut M8"}, {"Qty", "4"}}));
  label(part({{"Name", "washer"}, {"Qty", "8"}}));
  FeObj o = value("<< /header true /positionNumber true /positionHeader (Pos) /drawDir true /height 0.25 "
                  "/margin 0.05 >>");
  BomTable t;
  ASSERT_EQ(bomTableSetup(&t, &o, &db, &layout), 0);
  feFree(&o);
  bomTableMeasure(&t);
  static constexpr double kOrigin[3] = {0, 0, 0};
  GObj* clump = bomTableDraw(&t, kOrigin);
  ASSERT_NE(clump, nullptr);
  const int w = static_cast<int>(std::ceil(40 * t.totalWidth)) + 20;
  const int h = static_cast<int>(std::ceil(40 * t.totalHeight)) + 20;
  // Maps x to 40x + 10 and y to 10 - 40y. The table hangs below its origin, so its top edge lands
  // at pixel 10 and y = -1 at pixel 50. The 20 pixels added to the size leave a margin of 10 on
  // every side.
  const double toPixels[16] = {40, 0, 0, 10, 0, -40, 0, 10, 0, 0, 1, 0, 0, 0, 0, 1};
  Group* g = grpObj(clump);
  gxtest::MemDc m(w, h);
  gxtest::PortOn port(m.dc);
  const GxRect all{0, 0, w, h};
  vwDrawGroupIn(g, HWND{}, toPixels, &all, kGxCopy);
  grpFree(g);
  EXPECT_EQ(classes_testing::goldenMatches(m, "bom_table"), "");
}

TEST_F(BomTableTest, TheBuiltInStoresOneClumpOrNothing) {
  struct Case {
    const char* script;
    const char* results;
    size_t clumps;
  } cases[] = {
      {"[0 0 0] << >> db (L) aBOMTable", "0 true", 0},
      {"[0 0 0] << /header 1 >> db (L) aBOMTable", "0 false", 0},
      {"[0 0 0] 5 db (L) aBOMTable", "0 false", 0},
      {"[0 0 0] << >> db (Nope) aBOMTable", "0 false", 0},
      {"[0 0 0] << /attribute (Key) /value (Value) >> [(a) (1) (b)] aBOMTableSymbol", "0 true", 0},
      {"[0 0 0] << /attribute (Key) /value (Value) >> [(a) 1] aBOMTableSymbol", "0 false", 0},
  };
  ASSERT_EQ(feExecute((std::string("/db ") + kDb + " def").c_str()), 0);
  for (const Case& c : cases) {
    ASSERT_EQ(feExecute(c.script), 0) << c.script;
    // The flag lies above the count on the operand stack, so it has to be taken first; the two
    // initialisers run in the order written.
    FeObj ok = value(""), rowCount = value("");
    EXPECT_EQ(std::to_string(feValInt(&rowCount)) + (feValBool(&ok) ? " true" : " false"), c.results) << c.script;
    EXPECT_EQ(clumps().size(), c.clumps) << c.script;
  }
  part({{"Name", "bolt"}, {"Qty", "2"}});
  ASSERT_EQ(feExecute("[0 0 0] << /header true >> db (L) aBOMTable"), 0);
  FeObj ok = value(""), rowCount = value("");
  // The header is not counted as a row.
  EXPECT_EQ(feValInt(&rowCount), 1);
  EXPECT_TRUE(feValBool(&ok));
  EXPECT_EQ(clumps().size(), 1u);
}

TEST_F(BomTableTest, TheAttributeTableTextReadsBackAsThePairs) {
  ASSERT_EQ(feExecute("[1 2 0] << /attribute (Key) /value (Value) >> "
                      "[(plain) (v) (open \\( paren) (close \\) \\\\ back) (\\)\\() (\\\\)] aBOMTableSymbol"),
            0);
  FeObj ok = value(""), rowCount = value("");
  EXPECT_EQ(feValInt(&rowCount), 3);
  EXPECT_TRUE(feValBool(&ok));
  const std::vector<GObj*> made = clumps();
  ASSERT_EQ(made.size(), 1u);
  std::string text;
  ASSERT_TRUE(bomTag(made[0], ".AttributeTable", &text));
  const std::string want = "plain=v|open ( paren=close ) \\ back|)(=\\|";

  // The interpreter's own scanner.
  FeObj s{};
  feMakeString(&s, text.data(), static_cast<int32_t>(text.size()));
  fePushOpStack(&s);
  feFree(&s);
  // Scanned as a program: "[" and "]" build the array around the strings.
  ASSERT_EQ(feExecute("cvx exec /pairs exch def"), 0);
  // `aload` leaves the array itself above its elements, so `pop` removes it and just the key and
  // the value stay.
  ASSERT_EQ(feExecute("pairs { aload pop } forall"), 0);
  std::vector<std::string> texts;
  while (feOpStackHeight() > 0) {
    FeObj v = value("");
    const char* chars = "";
    int32_t n = 0;
    if (feIs(&v, FeType::String)) feValString(&v, &chars, &n);
    // Values come off the stack last first, so inserting at the front restores the order. A value
    // that is not a string becomes an empty text and fails the comparison below.
    texts.insert(texts.begin(), std::string(chars, static_cast<size_t>(n)));
    feFree(&v);
  }
  std::string got;
  for (size_t k = 0; k + 1 < texts.size(); k += 2) got += texts[k] + "=" + texts[k + 1] + "|";
  EXPECT_EQ(got, want);

  const std::string gs = gsFind();
  // The skip comes after the interpreter's check, so that half of the test runs even without
  // Ghostscript.
  if (gs.empty()) GTEST_SKIP() << "no gs";
  std::string out;
  // With the key below the value, `exch` lets the key print first, which gives the same key=value|
  // form as `want`.
  ASSERT_TRUE(gsRun(gs, text + " { aload pop exch print (=) print print (|) print } forall flush", &out));
  EXPECT_EQ(out, want);
}

TEST_F(BomTableTest, TheExportReadsBackAsTheRows) {
  label(part({{"Name", "bolt, hex"}, {"Qty", "2"}}));
  label(part({{"Name", "nut"}, {"Qty", "1"}}));
  // The pin has no label, so its position field is empty and it sorts as -1: first when ascending,
  // last when descending.
  part({{"Name", "pin"}, {"Qty", "9"}});
  const std::string p = path("bom.txt");
  struct Case {
    const char* options;
    const char* starts;
    std::vector<std::string> lines;  // python's view: fields joined by "|"
  } cases[] = {
      {"<< /header true /positionNumber false /drawDir true >>", "Name\tQty\tArea\tWeight\t\n",
       {"Name|Qty|Area|Weight|", "pin|9|||", "bolt, hex|2|||", "nut|1|||"}},
      {"<< /header true /positionNumber true /positionHeader (No.) /drawDir true >>", "No.\tName\t",
       {"No.|Name|Qty|Area|Weight|", "|pin|9|||", "1|bolt, hex|2|||", "2|nut|1|||"}},
      {"<< /header false /positionNumber true /drawDir false >>", "2\tnut\t1\t\t\t\n",
       {"2|nut|1|||", "1|bolt, hex|2|||", "|pin|9|||"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    FeObj o = value(c.options);
    const FeText target{p.c_str(), static_cast<int32_t>(p.size())};
    ASSERT_EQ(aExportBOMTable(target, &o, &db, &layout), 0);
    feFree(&o);
    // Searching backwards from index 0 can match just at the start, so this tests for a prefix.
    EXPECT_EQ(fileText(p).rfind(c.starts, 0), 0u) << fileText(p);
    // A tab follows the last cell too, so csv reads one more, empty field. That is why the
    // expected lines end in an extra bar. The comma in "bolt, hex" must not split the field.
    const checker::Run read = checker::python(
        {"-c",
         "import csv,sys\n"
         "for r in csv.reader(open(sys.argv[1], newline=''), delimiter='\\t'): print('|'.join(r))",
         p});
    KX_ASSERT_CHECKER(read);
    std::string want;
    for (const std::string& l : c.lines) want += l + "\n";
    EXPECT_EQ(read.out, want);
  }
}

TEST_F(BomTableTest, AFailedExportAnswersIoErrorAndLeavesTheOldFileWhole) {
  part({{"Name", "bolt"}, {"Qty", "2"}});
  const std::string p = path("kept.txt");
  {
    // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
    // the first export.
    std::ofstream(p) << "earlier\n";
  }
  FeObj o = value("<< /header true >>");
  FeObj bad = value("<< /header (yes) >>");
  auto run = [&](const std::string& target, const FeObj* options) {
    return aExportBOMTable(FeText{target.c_str(), static_cast<int32_t>(target.size())}, options, &db, &layout);
  };
  EXPECT_EQ(run(path("no/such/folder.txt"), &o), FE_IOERROR);
  EXPECT_EQ(run(p, &bad), FE_IOERROR) << "rows that cannot be built";
  // Claims one byte fewer than asked, which the export must treat as a failure.
  txFileSeams.write = [](int, const void*, uint32_t count) { return static_cast<int>(count) - 1; };
  EXPECT_EQ(run(p, &o), FE_IOERROR) << "a short write";
  txFileSeamsReset();
  // The real write is back by now, so the export gets as far as the flush before it fails.
  // `TearDown` removes this fake.
  txFileSeams.commit = [](int) { return -1; };
  EXPECT_EQ(run(p, &o), FE_IOERROR) << "a failed flush";
  EXPECT_EQ(fileText(p), "earlier\n");
  std::vector<std::string> left;
  // The old text alone would not show a stray temporary, so the folder is listed as well; it must
  // hold the one file made above.
  for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"kept.txt"}) << "no temporary left behind";
  feFree(&o);
  feFree(&bad);
}

}  // namespace
