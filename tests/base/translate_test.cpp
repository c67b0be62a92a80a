/*
 * Checks the translation table from loading to lookup and storage. Pairs come from a text file or
 * from translateLoadPairs, are found by whole text in either direction, and are registered as two
 * blocks, "xlate-str" for the texts and "xlate-buf" for the records, from which translateInit
 * builds the table again. The fixture replaces the script and error seams to record what the file
 * reader passes on. Table, blocks and seams are global, so each test begins and ends with them
 * emptied, and the saved seams are put back last.
 */
#include "base/translate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/alloc.h"

namespace {

// The replaced seams capture nothing, so what they receive is kept in one static object, which
// SetUp empties before each test.
struct Calls {
  std::vector<std::string> scripts;
  std::vector<std::string> errors;  // "text|argument"
};

Calls& calls() {
  static Calls c;
  return c;
}

// Fetching a block takes it out of the store and makes the caller its owner. Freeing it at once
// therefore empties that name.
void dropBlock(const char* name) {
  void* data = nullptr;
  int32_t size = 0;
  translateSeams.getBlock(name, &data, &size);
  uFree(&data);
}

// Built from an explicit length, so that NUL bytes inside the text are kept and compared.
std::string bytes(const char* text, size_t length) { return std::string(text, length); }

// Writes the lowest byte first whatever the host's byte order: 18 becomes 12 00 00 00 in hex.
void putLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 80 hex or more
// would be shifted into the sign bit.
uint32_t getLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A translation file in the test's temporary folder, removed afterwards.
struct TempFile {
  std::string path;
  // The path depends on the test name alone, so two of these alive in one test would share a file.
  // Binary mode keeps the CR LF ends that some tests write.
  explicit TempFile(const std::string& content) {
    path = ::testing::TempDir() + "translate_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  ~TempFile() { std::remove(path.c_str()); }
};

class TranslateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before anything is replaced. The tests may then change further seams without restoring
    // them.
    saved_ = translateSeams;
    reset();
    calls() = {};
    translateSeams.runScript = [](const char* text, int32_t length) {
      calls().scripts.emplace_back(text, static_cast<size_t>(length));
      return 0;
    };
    translateSeams.error = [](int32_t, const char* text, const char* argument) {
      calls().errors.push_back(std::string(text) + "|" + argument);
      return 0;
    };
  }
  void TearDown() override {
    reset();
    translateSeams = saved_;
  }
  // An empty table and an empty block store.
  static void reset() {
    translateClose();
    dropBlock("xlate-str");
    dropBlock("xlate-buf");
  }
  // Returns a copy, so the result does not depend on how long the table keeps its text. A miss
  // gives back the source text, so a caller that must tell the two apart has to ask for rc.
  static std::string forward(const char* text, int* rc = nullptr) {
    const char* out = nullptr;
    int r = translate(0, text, &out);
    if (rc) *rc = r;
    return out;
  }

 private:
  TranslateSeams saved_{};
};

const std::string kSample = std::string(KX_SOURCE_DIR) + "/tests/fixtures/translate/sample.txt";

TEST_F(TranslateTest, FileReadsPairsEscapesAndScriptLines) {
  ASSERT_EQ(translateRunFile(kSample.c_str()), 0);

  // Some literals are split because a hex escape takes in every hex digit that follows: "\xDF" "e"
  // in one piece would be read as a single, too large escape, and the "8" is appended separately
  // for the same reason.
  struct Case {
    std::string source, translation;
  } loaded[] = {
      {"Open", "Oeffnen"},
      {"Save", "Sichern"},  // leading blanks, tab between, trailing blanks
      {"f(x) and (y)", "f(x) und (y)"},
      {"Line\nbreak", "Zeilen\tumbruch"},
      {"Angle 90\xB0", "Winkel 90\xB0 \xB1 \xAD \xD8"},
      {std::string("ABC\x01", 4) + "8", "(open) \\ z"},
      {"Size", "Gr\xF6\xDF" "e"},
      {"Close", "Schliessen"},  // after the bad lines
  };
  for (const Case& c : loaded) {
    // It starts as 1 here and as 0 in the loop over absent texts, so a result that was never set
    // cannot pass in either loop.
    int rc = 1;
    EXPECT_EQ(forward(c.source.c_str(), &rc), c.translation) << c.source;
    EXPECT_EQ(rc, 0) << c.source;
  }
  // Comments, section lines and bad lines add nothing.
  for (const char* absent : {"Comment", "Cut", "One", "Two", "Three", "Four", "Five"}) {
    int rc = 0;
    EXPECT_EQ(forward(absent, &rc), absent);
    EXPECT_EQ(rc, -1) << absent;
  }
  std::vector<std::string> errors;
  for (int line : {10, 11, 12, 13, 14}) {
    // The S is the kind letter of an error message and the line number travels separately as the
    // argument for ^0. Reading goes on after a bad line, so five of them give five reports and the
    // "Close" pair behind them is still loaded.
    errors.push_back("SLine ^0: syntax error in translation table|" + std::to_string(line));
  }
  EXPECT_EQ(calls().errors, errors);
  // A script line is passed on with its trailing blanks, unlike the blanks around a pair.
  EXPECT_EQ(calls().scripts, (std::vector<std::string>{"aSetMenu (File) def", "/x 1 def  "}));
}

TEST_F(TranslateTest, FileLinesOfAnyLengthAndWindowsLineEnds) {
  // The first line holds texts of 3003 and 2500 characters, so a reader with a small fixed line
  // buffer would split it. The expected script text also shows that the CR is dropped with the
  // line end.
  std::string longSource(3000, 'x');
  longSource += "end";
  std::string longTranslation(2500, 'y');
  TempFile file("(" + longSource + ") (" + longTranslation + ")\r\n(Yes) (Ja)\r\nrun me\r\n(No) (Nein)");
  ASSERT_EQ(translateRunFile(file.path.c_str()), 0);

  EXPECT_EQ(forward(longSource.c_str()), longTranslation);
  EXPECT_EQ(forward("Yes"), "Ja");
  EXPECT_EQ(forward("No"), "Nein");  // last line without a line end
  EXPECT_EQ(calls().scripts, std::vector<std::string>{"run me"});
  EXPECT_TRUE(calls().errors.empty());
}

TEST_F(TranslateTest, FileAbandonedByAScriptLineKeepsWhatWasRead) {
  TempFile file("(Open) (Oeffnen)\nstop here\n(Save) (Sichern)\n");
  // The exception leaves translateRunFile in the middle of the file. The pair read before it must
  // still be registered as a block, and the line after it is not read.
  translateSeams.runScript = [](const char*, int32_t) -> int { throw std::runtime_error("interrupt"); };
  EXPECT_THROW(translateRunFile(file.path.c_str()), std::runtime_error);

  EXPECT_EQ(forward("Open"), "Oeffnen");
  EXPECT_EQ(forward("Save"), "Save");
  void* data = nullptr;
  int32_t size = 0;
  ASSERT_EQ(translateSeams.getBlock("xlate-str", &data, &size), 0);
  // "Open" and "Oeffnen" with their terminators take 5 + 8 = 13 bytes. The length is given because
  // the text has NULs inside.
  EXPECT_EQ(bytes(static_cast<const char*>(data), static_cast<size_t>(size)), std::string("Open\0Oeffnen\0", 13));
  uFree(&data);
}

TEST_F(TranslateTest, FileThatCannotBeOpenedFails) {
  EXPECT_EQ(translateRunFile((::testing::TempDir() + "no/such/file.txt").c_str()), -1);
  EXPECT_EQ(translateRunFile(nullptr), -1);
  EXPECT_TRUE(calls().errors.empty());
  EXPECT_TRUE(calls().scripts.empty());
}

TEST_F(TranslateTest, LookupsForwardReverseAndLiteral) {
  const XlatePair first[] = {{"Open", "Oeffnen"}, {"Save", "Sichern"}, {"File", "Datei"}};
  translateLoadPairs(first);
  const XlatePair later[] = {{"File", "Akte"}};
  // A later pair does not remove the earlier one. Forward, "File" now gives "Akte", but in reverse
  // both "Datei" and "Akte" still lead back to "File".
  translateLoadPairs(later);

  struct Case {
    int32_t direction;
    const char* text;
    const char* expected;
    int rc;
  } cases[] = {
      {0, "Open", "Oeffnen", 0},
      {1, "Oeffnen", "Open", 0},
      {7, "Sichern", "Save", 0},   // any direction but 0 is reverse
      {0, "open", "open", -1},     // case-sensitive
      {0, "Open ", "Open ", -1},   // whole text only
      {1, "Open", "Open", -1},     // reverse looks at translations only
      {0, "Oeffnen", "Oeffnen", -1},
      {0, "@Open", "Open", 0},     // literal, even though "Open" has a translation
      {1, "@Oeffnen", "Oeffnen", 0},
      {0, "@", "", 0},
      {0, "", "", -1},
      {0, "File", "Akte", 0},      // the newest pair wins
      {1, "Datei", "File", 0},
      {1, "Akte", "File", 0},
  };
  for (const Case& c : cases) {
    const char* out = nullptr;
    EXPECT_EQ(translate(c.direction, c.text, &out), c.rc) << c.text;
    EXPECT_STREQ(out, c.expected) << c.text;
  }

  // Counted texts need no terminator.
  const char counted[] = "Save as";
  const char* out = nullptr;
  int32_t length = -1;
  // Only the first 4 characters of "Save as" count, so this finds "Save".
  EXPECT_EQ(xTranslate(counted, 4, &out, &length), 0);
  EXPECT_EQ(bytes(out, static_cast<size_t>(length)), "Sichern");
  EXPECT_EQ(xTranslate("@Save", 5, &out, &length), 0);
  EXPECT_EQ(bytes(out, static_cast<size_t>(length)), "Save");
  EXPECT_EQ(xTranslate(counted, 6, &out, &length), -1);
  EXPECT_EQ(bytes(out, static_cast<size_t>(length)), "Save a");
  // In the counted source an "s" stands at this position, so the terminator shows that a miss
  // returns a stored copy and not a pointer into the caller's text.
  EXPECT_EQ(out[length], '\0');
}

TEST_F(TranslateTest, BlocksHoldLittleEndianRecordsAndTheUsedFlag) {
  struct Captured {
    const uint8_t* data;
    int32_t size;
  };
  // The captured pointers refer to the table's own memory, not to a copy. That is why the flag set
  // by the later lookup can be read through them. They are static because the lambda captures
  // nothing.
  static Captured pool, records;
  translateSeams.setBlock = [](const char* name, const void* data, int32_t size) {
    (std::strcmp(name, "xlate-str") == 0 ? pool : records) = {static_cast<const uint8_t*>(data), size};
  };
  const XlatePair pairs[] = {{"Open", "Oeffnen"}, {"Save", "Sichern"}};
  translateLoadPairs(pairs);

  // Each text is stored with its terminator: 5 + 8 + 5 + 8 = 26 bytes. The second pair therefore
  // begins at offset 13 and its translation at 18.
  ASSERT_EQ(pool.size, 26);
  EXPECT_EQ(bytes(reinterpret_cast<const char*>(pool.data), 26), std::string("Open\0Oeffnen\0Save\0Sichern\0", 26));
  ASSERT_EQ(records.size, 2 * static_cast<int32_t>(kXlateRecordSize));
  // A record is five 32-bit words: source offset, translation offset, two chain links and the used
  // flag. The second record starts at byte 20, so its flag is at 20 + 16 = 36.
  EXPECT_EQ(getLe32(records.data + 20), 13u);  // second record's source
  EXPECT_EQ(getLe32(records.data + 24), 18u);  // and its translation
  EXPECT_EQ(getLe32(records.data + 16), 0u);
  EXPECT_EQ(getLe32(records.data + 36), 0u);

  const char* out = nullptr;
  translate(1, "Sichern", &out);
  // The reverse hit marks its own record as used and leaves the first one at 0.
  EXPECT_EQ(getLe32(records.data + 36), 1u);
  EXPECT_EQ(getLe32(records.data + 16), 0u);
}

TEST_F(TranslateTest, ReturnedTextsStayValidWhileTheTableGrows) {
  const XlatePair pairs[] = {{"Open", "Oeffnen"}};
  translateLoadPairs(pairs);
  const char* hit = nullptr;
  const char* miss = nullptr;
  ASSERT_EQ(translate(0, "Open", &hit), 0);
  ASSERT_EQ(translate(0, "Missing", &miss), -1);

  std::vector<std::string> texts;
  for (int i = 0; i < 2000; ++i) texts.push_back("Text number " + std::to_string(i));
  std::vector<XlatePair> more;
  for (const std::string& s : texts) more.push_back({s, s});
  // Twenty loads of 100 pairs make the table grow again and again. The two pointers fetched before
  // must survive this, because callers keep returned texts without copying them.
  for (size_t i = 0; i < more.size(); i += 100) translateLoadPairs(std::span(more).subspan(i, 100));

  EXPECT_STREQ(hit, "Oeffnen");
  EXPECT_STREQ(miss, "Missing");
  EXPECT_EQ(forward("Text number 1999"), "Text number 1999");
}

TEST_F(TranslateTest, UntranslatedTextsAreStoredOnce) {
  // Sizes around the chunk and own-allocation limits, each looked up twice
  // with filler in between so that chunks fill up and new ones start.
  std::vector<std::string> texts;
  for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{4095}, size_t{4096}, size_t{5000}, size_t{20000}}) {
    std::string s(size, 'a');
    // The length shifts the pattern, so the texts also differ at the start: size 1 begins with
    // "b", and size 100 with "w", since 100 % 26 is 22.
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + size) % 26);
    texts.push_back(s);
  }
  std::vector<const char*> first;
  for (const std::string& s : texts) {
    const char* out = nullptr;
    EXPECT_EQ(translate(0, s.c_str(), &out), -1);
    first.push_back(out);
    for (int i = 0; i < 40; ++i) forward(("filler " + std::to_string(s.size()) + " " + std::to_string(i)).c_str());
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    // The copy has another address, so getting the same pointer back proves that stored texts are
    // found by content. The check against again.c_str() rules out that the argument itself is
    // returned.
    std::string again = texts[i];  // a different buffer holding the same bytes
    const char* out = nullptr;
    EXPECT_EQ(translate(0, again.c_str(), &out), -1);
    EXPECT_EQ(out, first[i]) << "size " << texts[i].size();
    EXPECT_NE(out, again.c_str());
    EXPECT_EQ(std::string(out), texts[i]);
  }

  // Counted texts compare by length and bytes, NULs included.
  const char* a = nullptr;
  const char* b = nullptr;
  int32_t la = 0, lb = 0;
  xTranslate("ab\0c", 4, &a, &la);
  xTranslate("ab", 2, &b, &lb);
  // A comparison that stopped at the first NUL would take both for "ab" and return one stored text
  // for the two.
  EXPECT_NE(a, b);
  EXPECT_EQ(bytes(a, static_cast<size_t>(la)), std::string("ab\0c", 4));
  EXPECT_EQ(bytes(b, static_cast<size_t>(lb)), "ab");
}

TEST_F(TranslateTest, InPlaceTranslationAndTheEllipsisRule) {
  const XlatePair pairs[] = {{"Open", "Oeffnen"}, {"Save as...", "Speichern unter..."}, {"A", "Ein langer Text"}};
  translateLoadPairs(pairs);

  // The whole text is looked up first. If that misses and the text is something followed by "...",
  // the part before the dots is looked up and the dots are put back, so "Open..." becomes
  // "Oeffnen...". Three dots alone have nothing before them, and two dots do not count.
  struct Case {
    const char* text;
    const char* expected;
    int rc;
  } cases[] = {
      {"Open", "Oeffnen", 0},
      {"Open...", "Oeffnen...", 0},
      {"Save as...", "Speichern unter...", 0},  // its own translation wins
      {"A...", "Ein langer Text...", 0},        // shortest text the rule applies to
      {"...", "...", -1},
      {"Close...", "Close...", -1},
      {"Open..", "Open..", -1},
      {"@Open", "@Open", -1},  // left for the display path
  };
  // The call returns the previous setting, false here and true when it is switched off again
  // below. In-place translation takes place only while the setting is on.
  EXPECT_FALSE(translateSetLiteral(true));
  for (const Case& c : cases) {
    // A buffer with no room to spare, so that longer results must grow it.
    char* buffer = nullptr;
    uint32_t capacity = 0;
    int32_t length = static_cast<int32_t>(std::strlen(c.text));
    uAlloc(&buffer, &capacity, length, 1);
    std::memcpy(buffer, c.text, static_cast<size_t>(length));
    // Addresses are passed because a longer result can move the buffer: "A..." has 4 characters
    // and its translation 18.
    EXPECT_EQ(translateInPlace(&buffer, &length, &capacity), c.rc) << c.text;
    EXPECT_EQ(bytes(buffer, static_cast<size_t>(length)), c.expected) << c.text;
    // A terminator is promised only for a hit. After a miss the buffer is as it was, without one,
    // which is why the text is compared by length.
    if (c.rc == 0) {
      EXPECT_LT(static_cast<uint32_t>(length), capacity);
      EXPECT_EQ(buffer[length], '\0');
    }
    uFree(&buffer);
  }

  EXPECT_TRUE(translateSetLiteral(false));
  EXPECT_FALSE(translateLiteral());
  char* buffer = nullptr;
  uint32_t capacity = 0;
  uAlloc(&buffer, &capacity, 8, 1);
  std::memcpy(buffer, "Open", 4);
  int32_t length = 4;
  // With the setting off, even a text that has a translation is left alone and reported as a miss.
  EXPECT_EQ(translateInPlace(&buffer, &length, &capacity), -1);
  EXPECT_EQ(bytes(buffer, 4), "Open");
  uFree(&buffer);
}

TEST_F(TranslateTest, TableSurvivesTheImageBlocks) {
  const XlatePair pairs[] = {{"Open", "Oeffnen"}, {"Save", "Sichern"}};
  translateLoadPairs(pairs);
  // Closing empties the table in memory but leaves the registered blocks, so "Open" is not found
  // until translateInit reads them back.
  translateClose();
  EXPECT_EQ(forward("Open"), "Open");

  translateInit();
  const char* out = nullptr;
  EXPECT_EQ(translate(0, "Save", &out), 0);
  EXPECT_STREQ(out, "Sichern");
  EXPECT_EQ(translate(1, "Oeffnen", &out), 0);
  EXPECT_STREQ(out, "Open");

  // Taken again for the next image.
  translateClose();
  // Reading the blocks takes them out of the store, so this second round works only if
  // translateInit registered the table again.
  translateInit();
  EXPECT_EQ(forward("Open"), "Oeffnen");
}

TEST_F(TranslateTest, DamagedImageRecordsAreDropped) {
  // The last text has no terminator.
  const std::string pool("Open\0Oeffnen\0Save\0Sichern", 25);
  std::vector<uint8_t> records;
  // Writes one record of five words in the stored layout. The links hold a value far outside the
  // table, so the lookups below work only if the chains are built anew from the texts.
  auto add = [&](uint32_t source, uint32_t translation) {
    putLe32(records, source);
    putLe32(records, translation);
    putLe32(records, 0xDEADBEEF);  // chain links are never trusted
    putLe32(records, 0xDEADBEEF);
    putLe32(records, 0);
  };
  add(0, 5);            // good
  add(13, 18);          // translation runs to the end of the pool
  add(0, 1000);         // outside the pool
  add(5, 25);           // at the end of the pool
  add(0xFFFFFFFF, 0);
  // Seven bytes are less than the 20 of a full record, so this tail must be ignored rather than
  // read past its end.
  records.insert(records.end(), 7, 0xAB);  // a partial record
  translateSeams.setBlock("xlate-str", pool.data(), static_cast<int32_t>(pool.size()));
  translateSeams.setBlock("xlate-buf", records.data(), static_cast<int32_t>(records.size()));

  translateInit();
  const char* out = nullptr;
  EXPECT_EQ(translate(0, "Open", &out), 0);
  EXPECT_STREQ(out, "Oeffnen");
  EXPECT_EQ(translate(1, "Oeffnen", &out), 0);
  EXPECT_STREQ(out, "Open");
  // The source "Save" is intact, but its translation has no terminator inside the pool, and one
  // bad offset drops the whole record.
  EXPECT_EQ(translate(0, "Save", &out), -1);

  // Only the good record is registered for the next image.
  void* data = nullptr;
  int32_t size = 0;
  ASSERT_EQ(translateSeams.getBlock("xlate-buf", &data, &size), 0);
  // Of five full records and a partial one, a single record is left.
  EXPECT_EQ(size, static_cast<int32_t>(kXlateRecordSize));
  uFree(&data);
}

TEST_F(TranslateTest, RecordsWithoutAPoolAreDropped) {
  std::vector<uint8_t> records;
  // Five zero words make one record whose two offsets are 0. That would be valid with a pool, but
  // without one even offset 0 lies outside, so the lookups must simply return their own text.
  for (uint32_t v : {0u, 0u, 0u, 0u, 0u}) putLe32(records, v);
  translateSeams.setBlock("xlate-buf", records.data(), static_cast<int32_t>(records.size()));
  translateInit();
  EXPECT_EQ(forward(""), "");
  EXPECT_EQ(forward("Open"), "Open");
}

}  // namespace
