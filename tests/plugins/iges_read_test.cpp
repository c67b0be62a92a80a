// The IGES reader's scan, line index, field readers, Global section, main
// pass and error log, run in this process over files the tests write: the
// reader's calls reach the program's library, warnings are answered by the
// test hook, and the per-user folder is a scratch folder of the test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/pmw.h"
#include "base/log.h"
#include "exchange/xlate.h"
#include "fe/stack.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/tbl.h"
#include "model/units.h"
#include "platform/testing.h"
#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igesglobal.h"
#include "plugins/IgesImport/igesin.h"
#include "plugins/IgesImport/igesscan.h"
#include "plugins/IgesImport/igesstate.h"
#include "plugins/IgesImport/igesview.h"
#include "tests/app/misc_testing.h"
#include "tests/app/start_helpers/spawn.h"
#include "tests/plugins/iges_files.h"
#include "tests/plugins/iges_world.h"
#include "tests/required_tool.h"
#include "tests/kit/checker.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;
using namespace iges_files;

// Binary mode keeps the bytes as given, which the CR LF and LF CR cases depend on. The temporary
// stream closes at the end of the statement, so the file is complete before a reader opens it.
void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so a log that was not written shows up as
// a failed search for its text rather than as an error here.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

using iges_world::keepPrint;
using iges_world::printed;

// An interpreter with the thermometer procedures (recording what they are
// given), a scratch per-user folder and the reader's prints kept.
class IgesRead : public misc_testing::MiscFixture {
 protected:
  // Redirects the console prints into printed(), so a test can search them. That string outlives a
  // test and is emptied here; a test that looks for a message of one particular pass clears it
  // again itself.
  void SetUp() override {
    MiscFixture::SetUp();
    printed().clear();
    logSeams.consoleWrite = keepPrint;
    // The first enumerator starts the group module.
    ASSERT_EQ(grpDefEnum("all", [](GrpEnumCb, void*, int32_t) { return 0; }, 0), 0);
    ASSERT_TRUE(iges_world::startCurveClasses());
    scratch_.enter(checker::scratch("home"));
    home_ = scratch_.path;
    pt::clearAnswers();
    // kxNote puts the operand on top of the stack in front of the array kxTherm, so index 0 is the
    // newest entry. With 50 noted over [(post)], aload leaves 50 (post) and the array, length 1
    // add makes 2, and astore fills a new array [50 (post)]. aThermPost takes a string it finds on
    // top and files it behind the word title, which is how a test sees that a caller's operand was
    // swallowed.
    ASSERT_EQ(run("/kxTherm [] def "
                  "/kxNote { kxTherm aload length 1 add array astore /kxTherm exch def } def "
                  "/aThermPost { count 0 gt { dup type /stringtype eq { (title) kxNote kxNote } if } if (post) kxNote } def "
                  "/aThermUpdate { kxNote } def /aThermUnpost { (unpost) kxNote } def"),
              0);
  }
  // Cleaning up first lets a test end straight after scan() with its index still open. The metric
  // switch, the attention flag and the print hook belong to the process and not to the fixture, so
  // they are put back for the tests that follow.
  void TearDown() override {
    igesCleanup();
    unitSetMetric(0);
    evSetAttn(0);
    logSeamsReset();
    scratch_.leave(HasFailure());
    iges_world::stopCurveClasses();
    grpClose();
    MiscFixture::TearDown();
  }

  std::string userFolder() const { return home_ + "/Kestrune"; }
  std::string file(const std::string& name) const { return home_ + "/" + name; }

  // Index files left in the per-user folder.
  int tempFilesLeft() const {
    // The comparison is a prefix test that minds case, so igesin.log in the same folder is not
    // counted. The folder may not exist yet, and directory_iterator would throw on it.
    int n = 0;
    if (fs::exists(userFolder()))
      for (const auto& entry : fs::directory_iterator(userFolder()))
        if (entry.path().filename().string().rfind("IGES", 0) == 0) ++n;
    return n;
  }

  // Writes the bytes and runs the scan alone (state reset, path set); the
  // scan's result. The caller cleans up (igesCleanup, or TearDown).
  int32_t scan(const std::string& bytes, const std::string& name = "scan.igs") {
    igesCleanup();
    path_ = file(name);
    writeBytes(path_, bytes);
    igesStateReset();
    // The state holds a plain pointer to the name, so the text has to live in a member: a local
    // copy would be gone when a test goes on to read lines after this returns.
    pathCopy_ = path_;
    igesState.path = pathCopy_.data();
    const int32_t rc = igesReadFile();
    return rc;
  }

  // Runs the callback over the bytes; the number of objects of the group it
  // left (the group is freed) and the boxes shown, each answered with OK.
  struct Import {
    // Stays -1 when no group came back, which differs from 0, an empty group. Failed imports are
    // expected to give 0.
    int32_t objects = -1;
    std::vector<std::string> boxes;
  };
  Import import(const std::string& bytes, int expectedBoxes, uint32_t option = 0, const std::string& name = "in.igs") {
    // Drops the pointer to pathCopy_ that an earlier scan() in the same test may have left.
    igesState.path = nullptr;
    path_ = file(name);
    writeBytes(path_, bytes);
    pt::clearAnswers();
    // Queues one answer for each box the test expects. A box too few leaves an answer pending,
    // which the check further down reports; the texts go back to the test for comparison. The
    // return value of igesIn is 0 for damaged files too, so it says nothing about success.
    for (int i = 0; i < expectedBoxes; ++i) pt::pushAnswer("box IDOK");
    Group* group = nullptr;
    EXPECT_EQ(igesIn(path_.data(), static_cast<int32_t>(path_.size()), option, &group), 0);
    Import result;
    if (group) {
      grpCount(group, &result.objects);
      objFree(group);
    }
    for (const pt::TranscriptEntry& e : pt::transcript()) result.boxes.push_back(e.text);
    EXPECT_EQ(pt::pendingAnswers(), 0u);
    return result;
  }

  std::string logText() const { return readBytes(userFolder() + "/igesin.log"); }

  iges_world::ScratchHome scratch_;
  std::string home_, path_, pathCopy_;
};

// A file of three entities: a line (no reader yet), a level-name property
// and a note.
IgesFile sampleFile() {
  IgesFile f;
  // Two Directory Entry lines for each entity and one Parameter Data line for each make the 6 and
  // 3 that the index test expects. The note's text is 17 characters long and holds a comma, which
  // must not end the parameter.
  f.ents = {{110, "110,0.,0.,0.,1.,2.,0.;"},
            {406, "406,2,7,4HPART;", 3},
            {212, "212,1,4,1.,2.,0.,0.,0.,0.,0.,0.,17HA NOTE, LONG LINE;"}};
  return f;
}

// ---- Line ends and the index ----------------------------------------------------------

TEST_F(IgesRead, EveryLineEndGivesTheSameIndexAndEntries) {
  const std::vector<std::string> lines = sampleFile().lines();
  // Records without their sequence numbers and with trailing blanks
  // stripped, as some writers leave them: the fixed fields past the end
  // read as blanks.
  std::vector<std::string> stripped;
  // Index 72 holds the section letter, so a cut at 73 characters keeps it and drops the seven
  // digits of the sequence number.
  for (const std::string& l : lines) stripped.push_back(rtrim(l.substr(0, 73)));
  struct Variant {
    const char* name;
    std::string bytes;
    int32_t type;
    bool numbered = true;
  } variants[] = {
      {"CR LF", joined(lines, "\r\n"), kIgesCRLF},
      {"LF", joined(lines, "\n"), kIgesLF},
      {"CR", joined(lines, "\r"), kIgesCR},
      {"LF CR", joined(lines, "\n\r"), kIgesLFCR},
      {"none", joined(lines, ""), kIgesNoLineEnd},
      {"stripped", joined(stripped, "\n"), kIgesLF, false},
      {"stripped CR LF", joined(stripped, "\r\n"), kIgesCRLF, false},
  };
  // The log of the first variant becomes the reference for the rest, so a difference points to the
  // line end and not to the content.
  std::string firstLog;
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    printed().clear();
    ASSERT_EQ(scan(v.bytes), kIgesScanOk);
    EXPECT_EQ(printed().find("[igesReadFile] Error: nSeqRead:0 nDEline:1\n") != std::string::npos, !v.numbered);
    EXPECT_EQ(igesState.lineEnd, v.type);
    EXPECT_EQ(igesState.deLines, 6);
    EXPECT_EQ(igesState.pdLines, 3);
    // Each indexed line reads back as the record written.
    for (int32_t stream : {kIgesDE, kIgesPD}) {
      const int32_t count = stream == kIgesDE ? 6 : 3;
      const size_t first = firstOf(lines, stream == kIgesDE ? 'D' : 'P');
      // Line numbers in the index start at 1, so line n of a section is found at first + n - 1 in
      // the list. The record comes back as 80 characters: where the sequence number was cut off,
      // seven blanks fill the place.
      for (int32_t n = 1; n <= count; ++n) {
        int32_t at = 0;
        ASSERT_EQ(fptrGet(stream, n, &at), 1);
        char buf[kIgesLineBuf];
        ASSERT_EQ(readstring(&at, buf), 1);
        const std::string want = lines[first + n - 1];
        EXPECT_EQ(std::string(buf), v.numbered ? want : want.substr(0, 73) + std::string(7, ' '));
      }
      int32_t at = 0;
      EXPECT_EQ(fptrGet(stream, 0, &at), 0);
      EXPECT_EQ(fptrGet(stream, count + 1, &at), 0);
    }
    igesCleanup();
    EXPECT_EQ(tempFilesLeft(), 0);

    // The whole import logs the same entries.
    const Import r = import(v.bytes, 0);
    EXPECT_EQ(r.objects, 1);  // the line
    std::string log = logText();
    const size_t at = log.find(path_);
    ASSERT_NE(at, std::string::npos);
    log.erase(at, path_.size());
    if (firstLog.empty()) firstLog = log;
    EXPECT_EQ(log, firstLog);
  }
}

TEST_F(IgesRead, IndexBlocksSpillToTheirFilesAndComeBack) {
  // More than two blocks of Parameter Data lines.
  IgesFile f;
  // 64 * 3500 is 224000 characters, and at 64 parameter columns a line that makes about 3500
  // lines. The assertion below guards the size: if the block size grows, this text has to grow
  // with it.
  std::string params = "406,1";
  while (params.size() < 64 * 3500) params += ",12345";
  f.ents = {{406, params + ";", 1}};
  ASSERT_EQ(scan(joined(f.lines(), "\n")), kIgesScanOk);
  const int32_t count = igesState.pdLines;
  ASSERT_GT(count, 2 * kIgesBlockSlots);
  for (int32_t n : {1, kIgesBlockSlots - 1, kIgesBlockSlots, 2 * kIgesBlockSlots + 1, count, 2, count - 1}) {
    int32_t at = 0;
    ASSERT_EQ(fptrGet(kIgesPD, n, &at), 1) << n;
    char buf[kIgesLineBuf];
    ASSERT_EQ(readstring(&at, buf), 1);
    // The sequence number sits at indexes 73 to 79, right behind the section letter at 72. It was
    // written with the record, so it proves that the index led to line n and not to a neighbour.
    EXPECT_EQ(igesFieldInt(buf, 73, 80), n);
    EXPECT_EQ(buf[72], 'P');
  }
}

// ---- Field readers --------------------------------------------------------------------

TEST(IgesNumbers, RealsIntegersAndNumberTexts) {
  // The reader takes D as well as E for the exponent, refuses a leading plus sign, reads an empty
  // text as 0, and lets an overflow through as infinity without calling it an error.
  struct Real {
    const char* text;
    double value;
    bool ok;
  } reals[] = {
      {"1.5D3", 1500.0, true}, {"-2.E-1", -0.2, true}, {" 3. ", 3.0, true}, {"+1.5", 0.0, false},
      {"", 0.0, true},         {"12", 12.0, true},     {"2.5e+2", 250.0, true}, {"1.5X", 0.0, false},
      {".25", 0.25, true},     {"1E400", INFINITY, true},
  };
  for (const Real& c : reals) {
    // Starting from -99 shows that a refused text still stores 0 in the result.
    double v = -99.0;
    EXPECT_EQ(igesParseReal(c.text, &v), c.ok) << c.text;
    // Infinity minus infinity is not a number, so a comparison by distance would fail here even
    // for the right result.
    if (std::isinf(c.value))
      EXPECT_TRUE(std::isinf(v)) << c.text;
    else
      EXPECT_NEAR(v, c.value, 1e-12) << c.text;
  }
  // A minus sign counts wherever it stands and other characters are passed over, so 4-2 gives -42
  // and 1,2 gives 12. A value too large for 32 bits stops at INT32_MAX.
  struct Int {
    const char* text;
    int32_t value;
  } ints[] = {{"", 0}, {"  42", 42}, {"4-2", -42}, {"1,2", 12}, {"99999999999", INT32_MAX}};
  for (const Int& c : ints) {
    int32_t v = -1;
    igesParseInt(c.text, &v);
    EXPECT_EQ(v, c.value) << c.text;
  }
  // This test is looser than igesParseReal: prefixes such as R, a second number and a fraction in
  // the exponent all pass. The literal with \xb1 is split in two because the hex escape would
  // otherwise swallow the digit 0 that follows.
  struct Num {
    const char* text;
    bool number;
  } nums[] = {{"", true},       {"1.5", true},  {"R 2.5", true}, {"\xb1" "0.1", true}, {"1.5E3", true},
              {"1E3.5", true},  {"1EX", false}, {"ABC", false},  {"1E3E", false},       {"-2.D-1 +1", true}};
  for (const Num& c : nums) EXPECT_EQ(igesIsNumber(c.text), c.number) << c.text;
}

TEST_F(IgesRead, FreeFormatParametersHollerithStringsAndColumnLimits) {
  IgesFile f;
  // A Hollerith string that starts at column 55 and runs on to the next line.
  std::string crossing = "212,";
  // Padding to 50 characters puts 20H at indexes 50 to 52 and the text at 53. Its 20 characters
  // would reach index 72, past the 64 parameter columns, so the count has to carry on over the
  // line change. The comma inside is part of the text.
  crossing += std::string(50 - crossing.size(), ' ') + "20HABCDEFGHIJ,KLMNOPQRS,7;";
  std::string long320 = "406," + std::to_string(400) + "H" + std::string(400, 'x') + ",5;";
  f.ents = {{212, "212,5HA,B;C, 12 ,3H;;;,H2,1.5D3;"}, {212, crossing}, {406, long320, 1}, {406, "406," + std::string(400, 'y') + ",5;", 1}};
  ASSERT_EQ(scan(joined(f.lines(), "\n")), kIgesScanOk);
  // Collects the parameters of the record that starts at a given line. igesNextParam advances the
  // cursor and sets it back to 0 when the record has ended, which stops the loop; max bounds it
  // should that not happen.
  auto params = [&](int32_t pdLine, int max) {
    std::vector<std::string> out;
    int32_t at = 0;
    EXPECT_EQ(fptrGet(kIgesPD, pdLine, &at), 1);
    char buf[kIgesLineBuf], text[kIgesParamBuf];
    readstring(&at, buf);
    int32_t cursor = 0;
    for (int i = 0; i < max; ++i) {
      igesNextParam(&cursor, buf, text);
      out.push_back(text);
      if (cursor == 0) break;
    }
    return out;
  };
  // A counted string is taken by its length, so delimiters inside it are text. A plain parameter
  // loses its leading blanks but keeps the trailing ones, and H2 without a count in front is plain
  // text.
  EXPECT_EQ(params(1, 10), (std::vector<std::string>{"212", "A,B;C", "12 ", ";;;", "H2", "1.5D3"}));
  EXPECT_EQ(params(2, 10), (std::vector<std::string>{"212", "ABCDEFGHIJ,KLMNOPQRS", "7"}));
  // A count above 320 warns and takes 320 characters, which ends the record.
  pt::pushAnswer("box IDOK");
  const std::vector<std::string> cut = params(4, 10);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[1], std::string(320, 'x'));
  ASSERT_EQ(pt::transcript().size(), 1u);
  EXPECT_EQ(pt::transcript()[0].text, "String exceeds buffer size");
  // A plain parameter is cut the same way, with a log line.
  EXPECT_EQ(params(11, 10), (std::vector<std::string>{"406", std::string(320, 'y')}));
  EXPECT_NE(printed().find("[igesNextParam] parameter cut at 320 characters\n"), std::string::npos);
}

// ---- Global section and units --------------------------------------------------------

TEST_F(IgesRead, GlobalDelimitersAndQuirks) {
  // The sender's name in the fifth parameter sets the quirks, and XCIDASY shows that CIDAS is also
  // found inside a longer name. Units flag 3 is stored as 1. A first parameter that is no
  // one-character string is reported, and the comma, the semicolon and inches stay in force.
  struct Case {
    const char* name;
    std::string global;
    char param, record;
    bool m, c;
    int32_t flag;
  } cases[] = {
      {"defaults", ",,4HTEST,4HA.IG,18HMacBRAVO! Detailer,1HX,32,38,6,308,15,1HX,1.,2,2HMM,1,0.02;", ',', ';', true,
       false, 2},
      {"new delimiters", "1H;,1H:,4HTEST;4HA.IG;5HCIDAS;1HX;32;38;6;308;15;1HX;1.;4;2HFT;1;0.02:", ';', ':', false,
       true, 4},
      {"own delimiters behind", "1H/;1H!/4HTEST/4HA.IG/7HXCIDASY/1HX/32/38/6/308/15/1HX/1./3/2HIN/1/0.02!", '/', '!',
       false, true, 1},
      {"bad separator", "X,,4HTEST;", ',', ';', false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IgesFile f;
    f.global = c.global;
    f.ents = {{110, "110,0.,0.,0.,1.,1.,0.;"}};
    ASSERT_EQ(scan(joined(f.lines(), "\n")), kIgesScanOk);
    // Works from the position the scan has found, so the scan must have run on the same file
    // before.
    igesReadGlobal();
    EXPECT_EQ(igesState.paramDelim, c.param);
    EXPECT_EQ(igesState.recordDelim, c.record);
    EXPECT_EQ(igesState.quirkM, c.m);
    EXPECT_EQ(igesState.quirkC, c.c);
    EXPECT_EQ(igesState.unitsFlag, c.flag);
    EXPECT_EQ(igesState.columnLimit, 64);
    // The CIDAS quirk changes the colours that otherwise map to 0: numbers 0 and 8 become 23 and
    // number 1 becomes 51.
    EXPECT_EQ(igesColorMap(0), c.c ? 23 : 0);
    EXPECT_EQ(igesColorMap(1), c.c ? 51 : 0);
    EXPECT_EQ(igesColorMap(8), c.c ? 23 : 0);
  }
  EXPECT_NE(printed().find("Error in reading separators\n"), std::string::npos);
}

TEST_F(IgesRead, UnitsFlagsInInchAndMillimetreDocuments) {
  // Each row gives the length of one file unit in a millimetre and in an inch document; flag 4,
  // for example, is 304.8 or 12. The inch factors are rounded decimals that are compared almost
  // bit for bit, so a quotient such as 1 / 25.4 would not match them. Flags 0 and 12 have no unit
  // and leave the scale at 1.
  struct Row {
    int32_t flag;
    double mm, inch;
  } rows[] = {{1, 25.4, 1.0},          {2, 1.0, 0.039370079},       {3, 25.4, 1.0},
              {4, 304.8, 12.0},        {5, 1609344.0, 63360.0},     {6, 1000.0, 39.37007874},
              {7, 1000000.0, 39370.07874}, {8, 0.0254, 0.001},      {9, 0.001, 3.937e-05},
              {10, 10.0, 0.393700787}, {11, 2.54e-05, 1e-06},       {0, 1.0, 1.0},
              {12, 1.0, 1.0}};
  for (int metric : {0, 1}) {
    unitSetMetric(metric);
    for (const Row& r : rows) {
      igesStateReset();
      igesSetUnits(r.flag);
      const double s = metric ? r.mm : r.inch;
      EXPECT_DOUBLE_EQ(igesState.unitScale, s) << r.flag << (metric ? " mm" : " in");
      // The scale goes on the diagonal of the 4 by 4 matrix, while the last element stays 1. With
      // a scale of 1, as for inches in an inch document, applyScale stays off.
      EXPECT_DOUBLE_EQ(igesState.unitXform[0], s);
      EXPECT_DOUBLE_EQ(igesState.unitXform[10], s);
      EXPECT_DOUBLE_EQ(igesState.unitXform[15], 1.0);
      EXPECT_EQ(igesState.applyScale, s != 1.0);
      EXPECT_EQ(igesState.unitsFlag, r.flag == 3 ? 1 : r.flag);
    }
  }
}

TEST_F(IgesRead, PenStepBelowAndAboveEightGradations) {
  // Below 8 gradations the file's width is ignored and the step is 0.00625 inch, or 0.15875 in a
  // millimetre document. From 8 on, the largest width is converted to the document unit, capped at
  // 0.05 inch and divided by the gradations. A width of 2 mm is thus cut to 1.27 and gives 0.127
  // for 10 gradations.
  struct Case {
    int metric;
    const char* sender;
    int32_t flag, gradations;
    double maxWidth, step;
  } cases[] = {
      {0, "TEST", 1, 4, 0.02, 0.00625},
      {1, "TEST", 1, 7, 0.02, 0.00625 * 25.4},
      {0, "TEST", 1, 8, 0.02, 0.02 / 8},
      {0, "TEST", 1, 10, 0.5, 0.05 / 10},             // capped at 0.05 inch
      {1, "TEST", 2, 10, 0.5, 0.5 / 10},              // millimetres in a millimetre document
      {1, "TEST", 2, 10, 2.0, 0.05 * 25.4 / 10},      // capped
      {0, "TEST", 2, 16, 0.4, 0.4 * 0.039370079 / 16},
      {0, "MacBRAVO! Detailer", 2, 16, 0.4, 0.05 / 16},  // raised to 1.5 mm, so capped
      {0, "MacBRAVO! Detailer", 1, 16, 0.02, 0.02 / 16},              // only for millimetres
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sender) + " " + std::to_string(c.gradations));
    unitSetMetric(c.metric);
    char g[200];
    // The count in front of H is computed from the sender's name, because a wrong one would shift
    // all the parameters behind it, among them the units flag, the gradations and the width under
    // test.
    std::snprintf(g, sizeof g, ",,4HTEST,4HA.IG,%zuH%s,1HX,32,38,6,308,15,1HX,1.,%d,2HXX,%d,%g;", std::strlen(c.sender),
                  c.sender, c.flag, c.gradations, c.maxWidth);
    IgesFile f;
    f.global = g;
    f.ents = {{110, "110,0.,0.,0.,1.,1.,0.;"}};
    ASSERT_EQ(scan(joined(f.lines(), "\n")), kIgesScanOk);
    igesReadGlobal();
    EXPECT_NEAR(igesState.penStep, c.step, 1e-12);
  }
  // Without a Global section: inches, scale 1, the thin pen.
  unitSetMetric(1);
  igesCleanup();
  igesStateReset();
  // Flag 1 passed to igesSetUnits in a millimetre document would give 25.4. The defaults set the
  // flag but keep the scale at 1, so coordinates go in unchanged, while the pen step is still
  // converted.
  igesGlobalDefaults();
  EXPECT_EQ(igesState.unitsFlag, 1);
  EXPECT_DOUBLE_EQ(igesState.unitScale, 1.0);
  EXPECT_FALSE(igesState.applyScale);
  EXPECT_NEAR(igesState.penStep, 0.00625 * 25.4, 1e-12);
}

// ---- Selection, views, maps ------------------------------------------------------------

TEST(IgesMaps, ColoursAndLineFonts) {
  igesStateReset();
  // The index is the colour number in the file. Negative numbers give 0, or 23 under the CIDAS
  // quirk, and 9 passes through unchanged.
  const int32_t colours[] = {0, 0, 1, 3, 5, 2, 6, 4, 0};
  for (int32_t i = 0; i <= 8; ++i) EXPECT_EQ(igesColorMap(i), colours[i]) << i;
  EXPECT_EQ(igesColorMap(-5), 0);
  EXPECT_EQ(igesColorMap(9), 9);
  EXPECT_EQ(igesColorMap(-3), 0);
  igesState.quirkC = true;
  EXPECT_EQ(igesColorMap(-3), 23);
  EXPECT_EQ(igesColorMap(2), 1);
  const int32_t fonts[] = {0, 0, 5, 7, 4, 1};
  for (int32_t i = 0; i <= 5; ++i) EXPECT_EQ(igesFontMap(i), fonts[i]) << i;
  EXPECT_EQ(igesFontMap(6), 0);
  EXPECT_EQ(igesFontMap(-1), 0);
  // The state is shared by the whole process and this test has no fixture to tidy up, so the quirk
  // set above has to be cleared here.
  igesStateReset();
}

TEST_F(IgesRead, ViewStatesFromTheFirstDrawing) {
  // An entity takes two Directory Entry lines, so the five stand at 1, 3, 5, 7 and 9, and these
  // are the numbers the pointers use. The drawing lists a pointer, x and y for each view. The list
  // at 7 names the view at 5, and the matrix at 9 belongs to the view at 3, with its shifts 5, 6
  // and 7 at indexes 3, 7 and 11.
  IgesFile f;
  // DE 1: drawing with views at DE 3 and 5; DE 7: views visible (form 3)
  // listing DE 3; DE 9: a view transform.
  f.ents = {{404, "404,2,3,1.,2.,5,3.,4.,0,0,0;"},
            {410, "410,1,2.;", 0, 0, 0, 9},
            {410, "410,2,0.;"},
            {402, "402,1,0,5;", 3},
            {124, "124,1.,0.,0.,5.,0.,1.,0.,6.,0.,0.,1.,7.;"}};
  ASSERT_EQ(scan(joined(f.lines(), "\n")), kIgesScanOk);
  igesReadViews();
  ASSERT_EQ(igesState.viewCount, 2);
  EXPECT_EQ(igesState.views[0].pointer, 3);
  EXPECT_EQ(igesState.views[1].pointer, 5);
  EXPECT_DOUBLE_EQ(igesState.views[1].x, 3.0);
  EXPECT_DOUBLE_EQ(igesState.views[1].y, 4.0);
  EXPECT_DOUBLE_EQ(igesState.views[0].scale, 2.0);
  EXPECT_DOUBLE_EQ(igesState.views[1].scale, 1.0);  // 0 counts as 1
  EXPECT_TRUE(igesState.views[0].transformed);
  EXPECT_FALSE(igesState.views[1].transformed);
  EXPECT_DOUBLE_EQ(igesState.views[0].xform[3], 5.0);
  EXPECT_DOUBLE_EQ(igesState.views[0].xform[11], 7.0);

  // State 3 is an entity without a view pointer, 1 one that points to a view of the drawing, with
  // index its place in the list, and 2 one that points to a list of visible views. State 0 is left
  // for a pointer to something else or a use flag of 2. Blanked entities, subordinate values 1 and
  // 3, and matrices are not read at all.
  struct Case {
    int view, use, blank, subord, type;
    bool read;
    int32_t state, index;
  } cases[] = {
      {0, 0, 0, 0, 110, true, 3, 0},  {3, 0, 0, 0, 110, true, 1, 0},  {5, 1, 0, 0, 110, true, 1, 1},
      {7, 0, 0, 0, 110, true, 2, 0},  {9, 0, 0, 0, 110, true, 0, 0},  {3, 2, 0, 0, 110, true, 0, 0},
      {0, 0, 1, 0, 110, false, 0, 0}, {0, 0, 0, 1, 110, false, 0, 0}, {0, 0, 0, 3, 110, false, 0, 0},
      {0, 0, 0, 2, 110, true, 3, 0},  {0, 0, 0, 0, 124, false, 0, 0},
  };
  for (const Case& c : cases) {
    // Eight fields of eight columns fill indexes 0 to 63, with the view pointer sixth. The status
    // follows as four pairs of digits, then the section letter at 72 and a sequence number of
    // seven columns, 80 characters in all.
    char line[kIgesLineBuf];
    std::snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d%02d%02d%02d00D      1", c.type, 1, 0, 0, 0, c.view, 0, 0,
                  c.blank, c.subord, c.use);
    igesState.entry.type = c.type;
    SCOPED_TRACE(line);
    EXPECT_EQ(igesSelectEntry(line), c.read);
    // The view state means nothing for an entity that is refused, so the rest of the checks are
    // left out.
    if (!c.read) continue;
    EXPECT_EQ(igesState.viewState, c.state);
    if (c.state == 1) EXPECT_EQ(igesState.viewIndex, c.index);
    if (c.state == 2) {
      ASSERT_EQ(igesState.visibleCount, 1);
      EXPECT_EQ(igesState.visible[0], 5);
    }
  }
}

TEST_F(IgesRead, TransformStackHoldsTenEntries) {
  igesStateReset();
  // A transform pointer of 0 means the entity has none, and nothing is pushed. A caller therefore
  // cannot count on one push adding one level, and has to note the depth and set it back.
  igesState.entry.xform = 0;
  pushTForm();
  EXPECT_EQ(igesStackDepth(), 0);
  for (int32_t i = 1; i <= kIgesStackMax; ++i) {
    igesState.entry.xform = i;
    pushTForm();
  }
  EXPECT_EQ(igesStackDepth(), kIgesStackMax);
  pt::pushAnswer("box IDOK");
  // A push onto the full stack warns and leaves the depth alone, so the entries below stay usable.
  pushTForm();
  EXPECT_EQ(igesStackDepth(), kIgesStackMax);
  ASSERT_EQ(pt::transcript().size(), 1u);
  EXPECT_EQ(pt::transcript()[0].text, "Transform Stack Full");
  EXPECT_NE(printed().find("[igesIn:pushTForm] Transform Stack Full\n"), std::string::npos);
  igesSetStackDepth(3);
  EXPECT_EQ(igesStackDepth(), 3);
  // A depth above the limit is ignored, not cut down to it, so the 3 set before remains.
  igesSetStackDepth(11);
  EXPECT_EQ(igesStackDepth(), 3);
}

// ---- The import ------------------------------------------------------------------------

TEST_F(IgesRead, ErrorLogListsWhatWasNotRead) {
  IgesFile f;
  f.ents = {{110, "110,0.,0.,0.,1.,2.,0.;"},
            {100, "100,0.,0.,0.,1.,0.,1.,0.;", 0, 0, 0, 0, 1},      // blank
            {110, "110,0.,0.,0.,1.,2.,0.;", 0, 0, 0, 0, 0, 1},      // subordinate
            {406, "406,2,7,4HPART;", 3},
            {999, "999,1;"}};
  std::vector<std::string> lines = f.lines();
  // The third entity's sequence numbers skip a value.
  lines[firstOf(lines, 'D') + 4].replace(73, 7, field(17, 7));
  const Import r = import(joined(lines, "\n"), 0);
  EXPECT_EQ(r.objects, 1);  // the first line
  EXPECT_TRUE(r.boxes.empty());
  // Of the five entities the blanked and the subordinate one are left out of the total, which
  // makes 3. The unknown type 999 is listed and not counted as read, which makes 2. The level name
  // counts as read although it adds no object. The whole text is compared, so spacing and spelling
  // matter.
  const std::string expected = "===== IGES file reading error log =====\nfilename : " + path_ +
                               "\n\n"
                               "Unknown entity type : 999\n           this entity isn't suported yet\n\n"
                               "\n  < 2 / 3 entities read >\n\n===== end =====\n";
  EXPECT_EQ(logText(), expected);
  EXPECT_NE(printed().find("[igesReadFile] Error: nSeqRead:17 nDEline:5\n"), std::string::npos) << printed();
  EXPECT_NE(printed().find("[igesIn] << ----- START ----- >>\n"), std::string::npos);
  EXPECT_NE(printed().find("[igesIn] << ----- E N D ----- >>\n"), std::string::npos);
  EXPECT_EQ(tempFilesLeft(), 0);
}

TEST_F(IgesRead, WithoutAGlobalSectionTheFileIsInTheDocumentUnit) {
  unitSetMetric(1);
  IgesFile f;
  f.noGlobal = true;
  f.ents = {{110, "110,0.,0.,0.,1.,2.,0.;"}};
  const Import r = import(joined(f.lines(), "\n"), 0);
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_NE(logText().find("< 1 / 1 entities read >"), std::string::npos);
  // The record keeps the import's settings until the next call.
  EXPECT_EQ(igesState.unitsFlag, 1);
  EXPECT_DOUBLE_EQ(igesState.unitScale, 1.0);
  EXPECT_FALSE(igesState.applyScale);
  EXPECT_NEAR(igesState.penStep, 0.00625 * 25.4, 1e-12);
}

TEST_F(IgesRead, AnnotationsSkippedByOptionBitZeroAreNotLogged) {
  IgesFile f;
  f.ents = {{212, "212,1,4,1.,2.,0.,0.,0.,0.,0.,0.,1HA;"}, {214, "214,1,1.,1.,0.,0.,0.,1.,1.;"}};
  import(joined(f.lines(), "\n"), 0, 1);
  // The leader is read even so.
  EXPECT_EQ(logText().find("Unknown entity type"), std::string::npos) << logText();
  // A note that the option skips still counts as read, so the tally is 2 of 2 and not 1 of 2.
  EXPECT_NE(logText().find("< 2 / 2 entities read >"), std::string::npos) << logText();
}

TEST_F(IgesRead, ThermometerRunsInsideAMarkAndTheCallersStackStays) {
  IgesFile f;
  for (int i = 0; i < 30; ++i) f.ents.push_back({110, "110,0.,0.,0.,1.,2.,0.;"});
  // This string is the bait: without a mark between it and the thermometer calls, aThermPost would
  // find it on top and take it as a title.
  ASSERT_EQ(run("(under the operands)"), 0);
  const int32_t height = feOpStackHeight();
  import(joined(f.lines(), "\n"), 0);
  EXPECT_EQ(feOpStackHeight(), height);
  EXPECT_EQ(run("(under the operands) eq (the string stays) assert"), 0);
  // Newest first: unpost, 100, the updates, and a post that took no title.
  EXPECT_EQ(run("kxTherm dup length 1 sub get (post) eq (posted untitled) assert "
                "kxTherm 0 get (unpost) eq (unposted) assert "
                "kxTherm 1 get 100 eq (ended at 100) assert "
                "kxTherm length 20 ge (about twenty steps) assert"),
            0);
}

TEST_F(IgesRead, LevelNamesRenameTheirLayers) {
  NamedTbl* layers = dxLayerTbl();
  int32_t number = 0;
  // The layer must be in the table before the import. Its name is the level number set to the
  // right in eight columns. Level 8 gets no layer here, so its level name must not make one.
  ASSERT_EQ(tblName2Num(layers, "       7", 8, 1, &number), 0);
  IgesFile f;
  f.ents = {{406, "406,2,7,6HWALLS ;", 3}, {406, "406,2,8,4HNONE;", 3}, {406, "406,2,7,4HXXXX;", 1}};
  import(joined(f.lines(), "\n"), 0);
  int32_t renamed = -1;
  EXPECT_EQ(tblName2Num(layers, "WALLS ", 6, 0, &renamed), 0);
  // The same number under the new name shows that the layer was renamed in place, so objects on it
  // stay there. The blank at the end of the name belongs to it, as the count of 6 says.
  EXPECT_EQ(renamed, number);
  EXPECT_NE(tblName2Num(layers, "NONE", 4, 0, &renamed), 0);
  EXPECT_NE(tblName2Num(layers, "XXXX", 4, 0, &renamed), 0);
}

TEST_F(IgesRead, DamagedFilesWarnAndGiveAnEmptyGroup) {
  const std::vector<std::string> good = sampleFile().lines();
  auto edited = [&](size_t at, const std::string& line) {
    std::vector<std::string> l = good;
    l[at] = line;
    return l;
  };
  std::vector<std::string> noD;
  for (const std::string& l : good)
    if (l[72] != 'D') noD.push_back(l);
  std::vector<std::string> noP;
  for (const std::string& l : good)
    if (l[72] != 'P') noP.push_back(l);
  // An empty line between the D and the P records ends the reading there, so the Parameter Data
  // counts as missing although its lines follow.
  std::vector<std::string> emptyAfterD = good;
  emptyAfterD.insert(emptyAfterD.begin() + static_cast<long>(firstOf(good, 'P')), "");
  std::string binary;
  // A formula gives the same bytes in each run. Byte 72, where a section letter would stand, is 72
  // * 37 + 10 = 2674, or 114 after the mask, which is not the S of a Start line.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37 + i / 7) & 0xFF);
  const char* kRead = "Error in Opening/Reading IGES File";
  const char* kBad = "IGES File:Bad Section Identifier";
  const char* kBadFile = "[igesIn:fptrSet] Bad IGES file";
  const char* kNoStart = "Not a Valid IGES File (No Start section) !!!";
  IgesFile pastIndex;
  pastIndex.ents = {{110, "110,0.,0.,0.,1.,2.,0.;"}};
  std::vector<std::string> past = pastIndex.lines();
  // The second field of the entry, indexes 8 to 15, is the pointer to the Parameter Data. It now
  // says 40 in a file with a single such line. This is no reason to give up the file: the entity
  // is dropped with a print and no box.
  past[firstOf(past, 'D')].replace(8, 8, field(40));
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> boxes;
  } cases[] = {
      {"no Start line", joined(std::vector<std::string>(good.begin() + 1, good.end()), "\n"), {kNoStart, kRead}},
      {"a bad section letter", joined(edited(4, record("", 'X', 2)), "\n"), {kBad, kBadFile, kRead}},
      {"no D section", joined(noD, "\n"), {"[igesIn:fptrSet] IGES file is missing Directory Entry section.", kRead}},
      {"no P section", joined(noP, "\n"), {"[igesIn:fptrSet] IGES file is missing Parameter Data section.", kRead}},
      {"a P pointer past the index", joined(past, "\n"), {}},
      {"an empty line", joined(emptyAfterD, "\n"), {"[igesIn:fptrSet] IGES file is missing Parameter Data section.", kRead}},
      {"a record of 79 characters", joined(edited(3, good[3].substr(0, 79)), ""), {kBad, kBadFile, kRead}},
      {"a record of 81 characters", joined(edited(3, good[3] + " "), ""), {kBad, kBadFile, kRead}},
      {"a line of 300 characters", joined(edited(4, good[4] + std::string(220, 'Z')), "\n"), {kBad, kBadFile, kRead}},
      {"a binary file", binary, {kNoStart, kRead}},
      {"an empty file", "", {kNoStart, kRead}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The records of 79 and 81 characters are joined without line ends, so the wrong length moves
    // all later records by one column and another character lands where the section letter is
    // looked for.
    const Import r = import(c.bytes, static_cast<int>(c.boxes.size()));
    EXPECT_EQ(r.objects, 0);
    EXPECT_EQ(r.boxes, c.boxes);
    EXPECT_EQ(tempFilesLeft(), 0);
  }
  EXPECT_NE(printed().find("[igesin] Parameter Data Line 40 Does Not Exist!\n"), std::string::npos);

  // A file that is not there.
  pt::clearAnswers();
  pt::pushAnswer("box IDOK");
  // Calls igesIn directly because import() would write the file first. The result is still 0 and a
  // group, though an empty one, which the caller has to free.
  Group* group = nullptr;
  const std::string missing = file("missing.igs");
  EXPECT_EQ(igesIn(missing.data(), static_cast<int32_t>(missing.size()), 0, &group), 0);
  ASSERT_NE(group, nullptr);
  int32_t n = -1;
  grpCount(group, &n);
  EXPECT_EQ(n, 0);
  objFree(group);
  EXPECT_NE(printed().find("[igesIn] Cannot open file:" + missing + "\n"), std::string::npos);
  EXPECT_EQ(tempFilesLeft(), 0);
}

TEST_F(IgesRead, AnInterruptAbortsWithAnEmptyGroup) {
  // The scan polls every 30 lines; a short file reaches the main pass,
  // which polls once per entity.
  for (int entities : {40, 1}) {
    SCOPED_TRACE(entities);
    IgesFile f;
    // 40 entities make 80 D and 40 P lines, well past the first poll of the scan. One entity makes
    // three such lines, so the scan ends before it polls and the main pass sees the interrupt.
    for (int i = 0; i < entities; ++i) f.ents.push_back({110, "110,0.,0.,0.,1.,2.,0.;"});
    // Both rounds share one interpreter, so the record of the first must not be taken for that of
    // the second.
    ASSERT_EQ(run("/kxTherm [] def"), 0);
    evSetAttn(1);
    const Import r = import(joined(f.lines(), "\n"), 1);
    evSetAttn(0);
    EXPECT_EQ(r.objects, 0);
    EXPECT_EQ(r.boxes, (std::vector<std::string>{"User Aborted"}));
    EXPECT_EQ(tempFilesLeft(), 0);
    // Only the main pass posted the thermometer, and takes it down.
    EXPECT_EQ(run(entities == 1 ? "kxTherm 0 get (unpost) eq (unposted) assert"
                                : "kxTherm length 0 eq (not posted) assert"),
              0);
  }
}

// Files of another writer (OpenCASCADE's, through the test tool) scan
// without sequence errors, and their units flag is read.
TEST_F(IgesRead, FilesOfAnotherWriterScanCleanly) {
#ifndef KX_IGES_OCCT
  KX_TOOL_MISSING("OpenCASCADE's data-exchange library (libocct-data-exchange-dev)");
#else
  struct Case {
    const char* kind;
    const char* unit;
    int32_t flag;
  } cases[] = {{"curves", "MM", 2}, {"curves", "IN", 1}, {"box", "MM", 2}, {"spline face", "IN", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.unit);
    const std::string out = file("occt.igs");
    // Removes the output of the case before, so that it cannot pass for the result of a tool run
    // that wrote nothing.
    fs::remove(out);
    const pid_t pid = start_spawn::spawn(kxPath(KX_TEST_BIN_DIR, "/KxIgesOcct"), {out, c.kind, c.unit}, {}, home_, file("occt.txt"));
    ASSERT_EQ(start_spawn::waitExit(pid, 60000), 0) << readBytes(file("occt.txt"));
    const std::string bytes = readBytes(out);
    printed().clear();
    ASSERT_EQ(scan(bytes), kIgesScanOk) << printed();
    EXPECT_EQ(printed().find("[igesReadFile] Error"), std::string::npos) << printed();
    EXPECT_GT(igesState.deLines, 0);
    // An entity has two Directory Entry lines, so an odd count would mean that a line was lost or
    // taken twice.
    EXPECT_EQ(igesState.deLines % 2, 0);
    EXPECT_GT(igesState.pdLines, 0);
    // A negative offset means that no Global section was found, and then the units flag below
    // would only show a default.
    ASSERT_GE(igesState.globalOffset, 0);
    igesReadGlobal();
    EXPECT_EQ(igesState.unitsFlag, c.flag);
    igesCleanup();
    // The curves and the B-spline face are read (their geometry is checked
    // with their readers); the box's planes are no B-spline surfaces.
    const Import r = import(bytes, 0);
    EXPECT_EQ(r.objects > 0, std::string(c.kind) != "box") << r.objects;
    EXPECT_NE(logText().find("entities read >"), std::string::npos);
    EXPECT_EQ(tempFilesLeft(), 0);
  }
#endif
}

TEST_F(IgesRead, RegistersItsReader) {
  // Readers registered earlier in the process would spoil the count, so the list is emptied first;
  // a length of 1 then shows that igesInInit added exactly one reader. In the scripts 1 asks for
  // readers and 0 for writers.
  xlateClose();
  EXPECT_EQ(igesInInit(), 0);
  EXPECT_EQ(run("[ 1 aXlateList ] dup length 1 eq exch 0 get (IGES 4.0) eq and (one reader) assert "
                "[ [] 1 aXlateFTypes ] dup 1 get (*.IGS) eq exch 2 get (TEXT) eq and (pattern and type) assert "
                "[ 0 aXlateList ] length 0 eq (no writer) assert"),
            0);
  xlateClose();
}

}  // namespace
