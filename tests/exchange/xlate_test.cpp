// The translator registry: registration, lookup, the pattern matcher, and the
// built-ins over the table as scripts call them.
#include "exchange/xlate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pmw.h"
#include "base/alloc.h"
#include "exchange/xlateop.h"
#include "tests/app/misc_testing.h"

namespace {

// What the last callback saw, and what it answers.
struct Seen {
  std::string path;
  // -1 here and in mode can't come from a run that reached the callback, so it marks a record not
  // yet filled.
  int32_t length = -1;
  char after = 0;  // the byte behind the path
  uint32_t option = 0;
  void* io = nullptr;
  int32_t mode = -1;
  int calls = 0;
};
// Global, like the two switches below, because a translator is a plain function pointer with no
// room for a test's own state.
Seen seen;
int32_t answer = 0;
bool abandon = false;

// Notes its arguments and the mode word, then throws or answers as the test has set. The path is
// taken by its length, since it need not end in a zero byte; the byte behind it is read too, so
// callers must pass a path with a readable byte there.
int32_t recordingXlate(const char* path, int32_t length, uint32_t option, void* io) {
  seen.path.assign(path, static_cast<size_t>(length));
  seen.length = length;
  seen.after = path[length];
  seen.option = option;
  seen.io = io;
  // Read during the call, because the mode word is back at 0 by the time the test can look.
  seen.mode = dxModeGet();
  ++seen.calls;
  // Thrown only after everything is recorded, so a test can still check what an abandoned run saw.
  if (abandon) throw UAbandon{"test"};
  return answer;
}
// Serves as a second address: the tests compare it with an entry's proc to tell which registration
// the table holds.
int32_t otherXlate(const char*, int32_t, uint32_t, void*) { return 7; }

// An empty table whose runs keep the program's mode word, and back.
void emptyTable() {
  xlateClose();
  seen = {};
  answer = 0;
  abandon = false;
  // Lets a run set the real mode word, which recordingXlate and the tests read back with
  // dxModeGet.
  xlateSeams.modeSet = dxModeSet;
}
// Undoes emptyTable and zeroes the mode word, so a test that failed midway leaves nothing for the
// next one.
void dropTable() {
  xlateClose();
  xlateSeamsReset();
  dxModeSet(0);
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { emptyTable(); }
  void TearDown() override { dropTable(); }
};

// Rows that are refused leave the last three fields null; they are not compared then.
struct DescriptorCase {
  const char* descriptor;
  int32_t rc;
  const char* name = nullptr;
  const char* pattern = nullptr;
  const char* type = nullptr;
};

// The first character of a descriptor is its separator, which is why "|" works as well as ",".
// Three separators are required: ",A,*.a" has two and is refused, while ",A,*.a," has the third
// and gets an empty type. Nothing after the third is split, so "TYPE,MORE" stays whole.
TEST_F(Registry, DescriptorsNeedThreeFieldsAndTheTypeRunsToTheEnd) {
  const DescriptorCase cases[] = {
      {nullptr, -1},
      {"", -1},
      {",A", -1},
      {",A,*.a", -1},
      {",A,*.a,", 0, "A", "*.a", ""},
      {",A,*.a,TYPE,MORE", 0, "A", "*.a", "TYPE,MORE"},
      {"|Any Name|*.x;*.y|X,Y", 0, "Any Name", "*.x;*.y", "X,Y"},
      {",,,", 0, "", "", ""},
  };
  for (const DescriptorCase& c : cases) {
    // Emptied for each row, so that the size checks below count this descriptor alone.
    xlateClose();
    std::string copy = c.descriptor ? c.descriptor : "";
    EXPECT_EQ(xlateLoad(c.descriptor ? copy.c_str() : nullptr, recordingXlate, kXlateReader), c.rc) << copy;
    if (c.rc != 0) {
      EXPECT_TRUE(xlateTable().empty()) << copy;
      continue;
    }
    copy.assign(copy.size(), '#');  // the registry keeps its own copy
    ASSERT_EQ(xlateTable().size(), 1u) << c.descriptor;
    const XlateEntry& e = xlateTable()[0];
    EXPECT_STREQ(e.name, c.name);
    EXPECT_STREQ(e.pattern, c.pattern);
    EXPECT_STREQ(e.type, c.type);
    EXPECT_EQ(e.flags, kXlateReader);
  }
}

TEST_F(Registry, RepeatedRegistrationsKeepReplaceOrAppend) {
  // A writer twice: the first stays.
  ASSERT_EQ(xlateLoad(",X,*.x,XXXX", recordingXlate, kXlateWriter), 0);
  // Answers 0 although the new entry is dropped: a repeated registration is not reported as an
  // error to its caller.
  ASSERT_EQ(xlateLoad(",X,*.y,YYYY", otherXlate, kXlateWriter), 0);
  ASSERT_EQ(xlateTable().size(), 1u);
  EXPECT_EQ(xlateTable()[0].proc, recordingXlate);
  EXPECT_STREQ(xlateTable()[0].pattern, "*.x");

  // Not working (0x400), then plain: replaced in place, and logged.
  xlateClose();
  ASSERT_EQ(xlateLoad(",X,*.x,XXXX", recordingXlate, kXlateWriter | kXlateNotWorking), 0);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(xlateLoad(",X,*.y,YYYY", otherXlate, kXlateWriter), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("I get this place\n"), std::string::npos);
  ASSERT_EQ(xlateTable().size(), 1u);
  EXPECT_EQ(xlateTable()[0].proc, otherXlate);
  EXPECT_STREQ(xlateTable()[0].type, "YYYY");
  // The entry takes the new flags whole, so the not-working bit goes away with the old procedure.
  EXPECT_EQ(xlateTable()[0].flags, kXlateWriter);

  // With option bits nothing is met: two entries, lookups take the first.
  xlateClose();
  ASSERT_EQ(xlateLoad(",X,*.x,XXXX", recordingXlate, kXlateWriter | kXlateNeedsAccuracy), 0);
  ASSERT_EQ(xlateLoad(",X,*.y,YYYY", otherXlate, kXlateWriter | kXlateNeedsAccuracy), 0);
  ASSERT_EQ(xlateTable().size(), 2u);
  // The lookup passes no option bit and still finds entries that carry one; of two equal names the
  // earlier registration wins.
  EXPECT_EQ(xlateFind("X", kXlateWriter)->proc, recordingXlate);

  // A reader and a writer of one name are apart; names compare exactly.
  xlateClose();
  ASSERT_EQ(xlateLoad(",X,*.x,XXXX", recordingXlate, kXlateReader), 0);
  ASSERT_EQ(xlateLoad(",X,*.x,XXXX", otherXlate, kXlateWriter | kXlateNeedsAccuracy), 0);
  EXPECT_EQ(xlateFind("X", kXlateReader)->proc, recordingXlate);
  EXPECT_EQ(xlateFind("X", kXlateWriter)->proc, otherXlate);
  // Lookup folds no case and takes no partial name: "x", "XX" and the empty name all miss the
  // entry "X".
  EXPECT_EQ(xlateFind("x", kXlateReader), nullptr);
  EXPECT_EQ(xlateFind("XX", kXlateReader), nullptr);
  EXPECT_EQ(xlateFind("", kXlateReader), nullptr);
}

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

// The whole name has to be used up, so "a*b*c" refuses "abcd". A star must be able to give up an
// early match: "a*bc" on "abcbc" first meets "bc" too soon, and only a star that grows over it
// reaches the end. Only "*" and ";" are special here; "?" and "[ab]" stand for themselves. Case is
// folded for ASCII letters alone.
TEST(XlatePattern, AlternativesStarsAndCase) {
  const PatternCase cases[] = {
      {"*.wmf", "C:\\PICS\\A.WMF", true},
      {"*.wmf", "a.wmf.bak", false},
      {"*.bmp;*.dib", "x.dib", true},
      {"*.bmp;*.dib", "x.DIB", true},
      {"*.bmp;*.dib", "x.png", false},
      {"*.bmp;", "x.bmp", true},
      {"*.bmp;", "x.dib", false},
      {"*.bmp;", "", false},  // the empty alternative behind the last ";" is never tried
      {"*.bmp;;*.dib", "", true},  // one inside is
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "C:\\any\\thing.x", true},
      {"**", "", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "ABC", true},
      {"a*b*c", "abcd", false},
      {"a*b*c", "acb", false},
      {"a*bc", "abcbc", true},
      {"a*b*c", "abcbcbbc", true},
      {"?.bmp", "?.BMP", true},
      {"?.bmp", "x.bmp", false},
      {"\xE9*", "\xE9t\xE9", true},
      {"\xE9*", "\xC9t\xE9", false},  // bytes from 0x80 compare as they are
      {"[ab].x", "a.x", false},
      {"[ab].x", "[AB].X", true},
  };
  for (const PatternCase& c : cases)
    EXPECT_EQ(xlatePatMatch(c.pattern, c.name), c.matches) << c.pattern << " on " << c.name;
}

// Forty stars against a long name that fails at its end: no backtracking
// blow-up.
TEST(XlatePattern, ManyStarsOnALongNameAnswerAtOnce) {
  // "*a" forty times over offers a matcher that tries every split a huge number of ways to place
  // the stars in 4000 letters before it can answer no.
  std::string pattern;
  for (int k = 0; k < 40; ++k) pattern += "*a";
  struct Row {
    const char* end;
    bool bInTheMiddle;  // a "b" inside the name matches
  };
  // With the "b" in the middle, the pattern ending in "b" fails, since 2000 letters remain after
  // it; the final star of the other pattern takes them up.
  for (const Row& r : {Row{"b", false}, Row{"b*", true}}) {
    const std::string p = pattern + r.end;
    EXPECT_FALSE(xlatePatMatch(p, std::string(4000, 'a'))) << p;
    EXPECT_TRUE(xlatePatMatch(p, std::string(4000, 'a') + "b")) << p;
    EXPECT_EQ(xlatePatMatch(p, std::string(2000, 'a') + "b" + std::string(2000, 'a')), r.bInTheMiddle) << p;
  }
}

TEST_F(Registry, RunningSetsTheModeWordForTheCallbackOnly) {
  ASSERT_EQ(xlateLoad(",R,*.r,RRRR", recordingXlate, kXlateReader), 0);
  ASSERT_EQ(xlateLoad(",W,*.w,WWWW", recordingXlate, kXlateWriter), 0);
  const std::string path = "plan.r and more";
  void* slot = nullptr;
  // Only 6 of the bytes are named as the path, so the callback should get "plan.r" and find the
  // blank behind it.
  EXPECT_EQ(aXlateRun(kXlateReader, {"R", 1}, {path.data(), 6}, 0, 5, &slot), 0);
  EXPECT_EQ(seen.mode, 1);
  EXPECT_EQ(seen.path, "plan.r");
  EXPECT_EQ(seen.after, ' ') << "the path's own bytes, not a copy";
  EXPECT_EQ(seen.io, &slot);
  EXPECT_EQ(seen.option, 5u);
  EXPECT_EQ(dxModeGet(), 0);

  int group = 0;
  EXPECT_EQ(aXlateRun(kXlateWriter, {"W", 1}, {"p.w", 3}, 3, 0x10000, &group), 0);
  EXPECT_EQ(seen.mode, 2);
  // The small number goes into the top byte and the other argument is added below: 3 << 24 is
  // 0x03000000, with 0x10000 gives 0x03010000. For the reader above, 0 and 5 gave plain 5.
  EXPECT_EQ(seen.option, 0x03010000u);
  EXPECT_EQ(seen.io, &group);
  EXPECT_EQ(dxModeGet(), 0);

  // The callback's result unchanged, whatever it is; the mode word back to 0.
  for (int32_t result : {-5, 1, int32_t{FE_INTERRUPT}}) {
    // A negative number, a small positive one and the interrupt code: a run must not turn any of
    // them into an error code of its own.
    answer = result;
    EXPECT_EQ(aXlateRun(kXlateWriter, {"W", 1}, {"p.w", 3}, 0, 0, nullptr), result);
    EXPECT_EQ(dxModeGet(), 0) << result;
  }
  answer = 0;
  abandon = true;
  // The exception passes out through aXlateRun, which must still put the mode word back to 0 on
  // the way.
  EXPECT_THROW(aXlateRun(kXlateReader, {"R", 1}, {"p.r", 3}, 0, 0, &slot), UAbandon);
  // The runs just before were writers with mode 2, so a 1 proves that this reader was entered
  // before it threw.
  EXPECT_EQ(seen.mode, 1);
  EXPECT_EQ(dxModeGet(), 0);

  // No translator of that name and direction: -1 and no call.
  abandon = false;
  seen.calls = 0;
  // "W" exists only as a writer and "w" differs in case, so each call misses for its own reason.
  EXPECT_EQ(aXlateRun(kXlateReader, {"W", 1}, {"p.w", 3}, 0, 0, &slot), -1);
  EXPECT_EQ(aXlateRun(kXlateWriter, {"w", 1}, {"p.w", 3}, 0, 0, nullptr), -1);
  EXPECT_EQ(seen.calls, 0);
}

// ---- As scripts call them ------------------------------------------------------

class XlateOps : public misc_testing::MiscFixture {
 protected:
  // The base fixture goes first, so the table is empty whatever that set-up did; the teardown runs
  // in the opposite order.
  void SetUp() override {
    MiscFixture::SetUp();
    emptyTable();
  }
  void TearDown() override {
    dropTable();
    MiscFixture::TearDown();
  }
  // Runs the text and answers the error it ended with, or 0 when every
  // assertion in it held.
  static int check(const std::string& text) { return run(text); }
};

TEST_F(XlateOps, RunFromScriptsWithTheModeWordAndTheOptionWord) {
  ASSERT_EQ(xlateLoad(",Test,*.tst,TEST", recordingXlate, kXlateReader), 0);
  ASSERT_EQ(xlateLoad(",Test,*.tst,TEST", recordingXlate, kXlateWriter), 0);
  // getinterval shares the bytes of the longer string instead of copying them, so the callback
  // gets 7 characters with the "X" of "XYZ" right behind them.
  EXPECT_EQ(check("(Test) (abc.tstXYZ) 0 7 getinterval 9 aXlateIn null (nothing read) expect"), 0);
  EXPECT_EQ(seen.path, "abc.tst");
  EXPECT_EQ(seen.after, 'X');
  EXPECT_EQ(seen.mode, 1);
  EXPECT_EQ(seen.option, 9u);
  EXPECT_EQ(check("(Test) (out.tst) 3 65536 null aXlateOut"), 0);
  EXPECT_EQ(seen.mode, 2);
  EXPECT_EQ(seen.option, 0x03010000u);
  EXPECT_EQ(dxModeGet(), 0);

  // A callback's error is raised; a missing translator raises -1.
  // (The run's own answer is the last error raised, caught or not.)
  answer = 12;
  run("{ (Test) (a.tst) 0 aXlateIn } stopped (raised) assert $error /errorname get 12 (the code) expect");
  EXPECT_EQ(dxModeGet(), 0);
  // clear drops the operands that the caught error may have left, so they can't be taken for this
  // run's.
  run("clear { (Nope) (a.tst) 0 aXlateIn } stopped (raised) assert $error /errorname get -1 (none) expect");
  run("clear { (test) (a.tst) 0 0 null aXlateOut } stopped (case counts) assert");
  run("clear");
}

TEST_F(XlateOps, ListsAndFormatTypes) {
  ASSERT_EQ(xlateLoad(",R1,*.r1,T1", recordingXlate, kXlateReader), 0);
  ASSERT_EQ(xlateLoad(",W1,*.w1,T2", recordingXlate, kXlateWriter), 0);
  ASSERT_EQ(xlateLoad(",R2,*.r2;*.q,T3", recordingXlate, kXlateReader), 0);
  // Readers come in the order they were registered, with the writer W1 between them left out.
  EXPECT_EQ(check("[ 1 aXlateList ] dup length 2 (two readers) expect "
                  "dup 0 get (R1) (first) expect 1 get (R2) (second) expect"),
            0);
  EXPECT_EQ(check("[ 0 aXlateList ] dup length 1 (one writer) expect 0 get (W1) (writer) expect"), 0);
  // Only 0 and 1 select entries; another number is no error and simply adds nothing.
  EXPECT_EQ(check("[ 2 aXlateList ] length 0 (no direction 2) expect"), 0);
  // The caller's strings and names are kept in front and its numbers 3 and 2.5 are dropped, which
  // leaves 3 items. Two readers add name, pattern and type each, so the count is 3 + 2 × 3 = 9 and
  // R1 begins at index 3.
  EXPECT_EQ(check("[ [(All) 3 /Files 2.5 (*.*)] 1 aXlateFTypes ] dup length 9 (count) expect "
                  "dup 0 get (All) (string) expect dup 1 get (Files) (name as text) expect "
                  "dup 2 get (*.*) (string) expect dup 3 get (R1) (name) expect dup 4 get (*.r1) (pattern) expect "
                  "dup 5 get (T1) (type) expect 8 get (T3) (last type) expect"),
            0);
  // A non-array is a type error, which the registration's "!" leaves
  // unraised: the operands are taken and nothing is pushed.
  FeObj text;
  ASSERT_EQ(feMakeString(&text, "no array", 8), 0);
  // Called directly, the function does report the error; the script call below shows that it goes
  // no further.
  EXPECT_EQ(aXlateFTypes(&text, 1), FE_TYPECHECK);
  feFree(&text);
  run("clear");
  EXPECT_EQ(check("(no array) 1 aXlateFTypes"), 0);
  EXPECT_EQ(depth(), 0);
}

TEST_F(XlateOps, NameTestsAgainstSuffixesAndPatterns) {
  ASSERT_EQ(xlateLoad(",Claris CAD,*,CAD2", recordingXlate, kXlateReader), 0);
  ASSERT_EQ(xlateLoad(",IGES,*.IGS,TEXT", recordingXlate, kXlateReader), 0);
  ASSERT_EQ(xlateLoad(",EPS,*.eps,EPSF", recordingXlate, kXlateWriter), 0);
  struct Row {
    const char* script;
    bool answer;
  };
  // The pattern "*" of Claris CAD accepts only names without an extension: "PART7.DWG" fails,
  // while a dot in a folder, as in "DA.TA", does not count. For aXlateTest, "kestrune" works in
  // either case and needs the dot of ".kx6", but registered names such as "IGES" compare exactly.
  // Writers are passed over, so "EPS" fails although its pattern fits.
  const Row rows[] = {
      {R"~((C:\\DATA\\PART7) (Claris CAD) () aXlateTestFType)~", true},
      {R"~((C:\\DATA\\PART7.DWG) (Claris CAD) () aXlateTestFType)~", false},
      {R"~((C:\\DA.TA\\PART7) (Claris CAD) () aXlateTestFType)~", true},
      {"(/da.ta/PART7) (Claris CAD) () aXlateTestFType", true},
      {"(PART7) (claris cad) () aXlateTestFType", false},
      {"(a.igs) (IGES) () aXlateTestFType", true},
      {"(a.eps) (EPS) () aXlateTestFType", false},  // writers do not count
      {"(PLAN.KX6) (kestrune) aXlateTest", true},
      {"(plan.kx6) (KESTRUNE) aXlateTest", true},
      {"(.kx6) (kestrune) aXlateTest", true},
      {"(kx6) (kestrune) aXlateTest", false},
      {"(notes.TXT) (TEXT) aXlateTest", true},
      {"(a.pict) (PICT) aXlateTest", true},
      {"(A.IGS) (IGES) aXlateTest", true},
      {"(A.IGS) (iges) aXlateTest", false},
      {"(a.eps) (EPS) aXlateTest", false},
      {R"~((C:\\PICS\\A.WMF) (*.wmf) aFilePatMatch)~", true},
      {"(x.dib) (*.bmp;*.dib) aFilePatMatch", true},
      {"() (*.bmp;) aFilePatMatch", false},
      {"(EPS) aXlateNeedsAccuracy", false},
  };
  for (const Row& r : rows) {
    // Starts each row on an empty stack, so a depth of 1 afterwards means that the operands were
    // taken and just the answer was pushed.
    run("clear");
    ASSERT_EQ(run(r.script), 0) << r.script;
    ASSERT_EQ(depth(), 1) << r.script;
    FeObj v;
    fePopOpStack(&v);
    // The type is checked before the value is read, so an answer of another type fails here and is
    // not read as a Bool.
    ASSERT_TRUE(feIs(&v, FeType::Bool)) << r.script;
    EXPECT_EQ(feValBool(&v) != 0, r.answer) << r.script;
  }
  run("clear");
}

TEST_F(XlateOps, WriterQueriesReadOnlyTheWriter) {
  // The reader is registered first under the same name and carries the opposite bits. A query that
  // stopped at the first "F" would answer true for accuracy and "*.rd" for the extension.
  ASSERT_EQ(xlateLoad(",F,*.rd,RD", recordingXlate, kXlateReader | kXlateNeedsAccuracy), 0);
  ASSERT_EQ(xlateLoad(",F,*.f,FFFF", recordingXlate, kXlateWriter | kXlateNeedsDataOption | kXlateNotWorking), 0);
  EXPECT_EQ(check("(F) aXlateNeedsAccuracy false (the reader's bit is not read) expect "
                  "(F) aXlateNeedsDataOption true (data option) expect "
                  "(F) aXlateNotWork true (not working) expect "
                  "(F) () aXlateFileExtension (*.f) (the writer's pattern) expect "
                  "(G) (x) aXlateFileExtension null (no writer: unset) expect "
                  "(G) aXlateNotWork false (no writer) expect"),
            0);
}

}  // namespace
