#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/crt.h"
#include "tests/platform/kernel_test_util.h"

namespace {

std::string readAll(FILE* f) {
  std::string s;
  char buf[7];  // small reads cross the pairs at every offset
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

std::string readWith(const std::string& path, const char* mode) {
  FILE* f = win_fopen(path.c_str(), mode);
  if (!f) return "<not opened>";
  std::string s = readAll(f);
  std::fclose(f);
  return s;
}

// Lines of every length up to 12, long enough to cross the stream's buffer
// boundaries at every phase; lone CRs among them.
std::pair<std::string, std::string> manyLines() {
  std::string crlf, lf;
  for (int i = 0; i < 20000; ++i) {
    std::string body(static_cast<size_t>(i % 13), static_cast<char>('a' + i % 26));
    if (i % 7 == 0) body += '\r';
    crlf += body + "\r\n";
    lf += body + "\n";
  }
  return {crlf, lf};
}

TEST(CrtFopen, TextModeReadingDropsTheCrOfEachCrLf) {
  kxtest::TempDir dir;
  auto [crlf, lf] = manyLines();
  struct Case {
    std::string bytes;
    std::string text;  // read without "b"
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb", "a\rb"},              // a lone CR stays
      {"a\n\rb", "a\n\rb"},          // LF CR is no pair
      {"a\r\r\nb", "a\r\nb"},        // only the CR next to the LF goes
      {"end\r", "end\r"},            // a CR at the very end stays
      {"\r\n\r\n", "\n\n"},
      {"x\x1Ay", "x\x1Ay"},          // Ctrl-Z means nothing
      {std::string(65535, 'a') + "\r\nz", std::string(65535, 'a') + "\nz"},  // the pair split by a refill
      {crlf, lf},
  };
  for (const Case& c : cases) {
    std::string path = dir / "t.txt";
    kxtest::writeFile(path, c.bytes);
    EXPECT_EQ(readWith(path, "r"), c.text) << c.bytes.substr(0, 16);
    EXPECT_EQ(readWith(path, "rt"), c.text);
    EXPECT_EQ(readWith(path, "rb"), c.bytes);
  }
}

TEST(CrtFopen, LinesOfAWindowsFileReadLikeLinuxLines) {
  kxtest::TempDir dir;
  kxtest::writeFile(dir / "Kestrune.ini", "[Defaults]\r\nScreen=FULL\r\n");
  FILE* f = win_fopen((dir / "KESTRUNE.INI").c_str(), "r");  // through the path edge too
  ASSERT_NE(f, nullptr);
  char line[64];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "[Defaults]\n");
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "Screen=FULL\n");
  EXPECT_EQ(std::fgets(line, sizeof line, f), nullptr);
  std::fclose(f);
}

TEST(CrtFopen, NamesOpenWhateverTheirCase) {
  kxtest::TempDir dir;
  kxtest::writeFile(dir / "Simplex.QVX", "one\r\n");
  kxtest::writeFile(dir / "Twin.txt", "upper");
  kxtest::writeFile(dir / "twin.txt", "lower");
  struct Case {
    const char* name;
    const char* mode;
    const char* bytes;
  } cases[] = {
      {"Simplex.QVX", "rb", "one\r\n"},  // as written
      {"simplex.qvx", "rb", "one\r\n"},
      {"SIMPLEX.qvx", "rb+", "one\r\n"},
      {"simplex.qvx", "r", "one\n"},
      {"twin.txt", "rb", "lower"},  // an exact name wins over its twin
      {"Twin.txt", "rb", "upper"},
      {"TWIN.TXT", "rb", "upper"},  // else the first twin in byte order
  };
  for (const Case& c : cases) EXPECT_EQ(readWith(dir / c.name, c.mode), c.bytes) << c.name << " " << c.mode;
  // Writing to another spelling writes the file there, never a second one.
  FILE* f = win_fopen((dir / "SIMPLEX.qvx").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("two", f);
  std::fclose(f);
  EXPECT_EQ(kxtest::readFile(dir / "Simplex.QVX"), "two");
  EXPECT_FALSE(kxtest::exists(dir / "SIMPLEX.qvx"));
}

TEST(CrtFopen, PositionsAfterTextLinesAreTrueByteOffsets) {
  // Readers remember the offset after a line and seek back to it later.
  kxtest::TempDir dir;
  kxtest::writeFile(dir / "t.igs", "first\r\nsecond\r\n\r\nthird\r\n");
  FILE* f = win_fopen((dir / "t.igs").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[64];
  long expected[] = {7, 15, 17, 24};
  for (long offset : expected) {
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_EQ(std::ftell(f), offset) << line;
  }
  ASSERT_EQ(std::fseek(f, 7, SEEK_SET), 0);
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "second\n");
  std::fclose(f);
}

TEST(CrtFopen, WritingIsPlainInEveryMode) {
  kxtest::TempDir dir;
  for (const char* mode : {"w", "wt", "wb", "w+"}) {
    FILE* f = win_fopen((dir / "w.txt").c_str(), mode);
    ASSERT_NE(f, nullptr) << mode;
    std::fputs("a\nb\r\n", f);
    std::fclose(f);
    EXPECT_EQ(kxtest::readFile(dir / "w.txt"), "a\nb\r\n") << mode;
  }
  // Update mode: read, then write where the reading stopped.
  kxtest::writeFile(dir / "u.txt", "ab\r\ncd");
  FILE* f = win_fopen((dir / "u.txt").c_str(), "r+");
  ASSERT_NE(f, nullptr);
  char line[8];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "ab\n");
  ASSERT_EQ(std::fseek(f, 0, SEEK_CUR), 0);
  std::fputs("XY", f);
  std::fclose(f);
  EXPECT_EQ(kxtest::readFile(dir / "u.txt"), "ab\r\nXY");
}

TEST(CrtFopen, BadModesAndMissingFilesFail) {
  kxtest::TempDir dir;
  for (const char* mode : {"", "q", "rz", "a"}) {
    errno = 0;
    FILE* f = win_fopen((dir / "missing/none").c_str(), mode);
    EXPECT_EQ(f, nullptr) << mode;
    if (f) std::fclose(f);
  }
  errno = 0;
  EXPECT_EQ(win_fopen((dir / "none").c_str(), "r"), nullptr);
  EXPECT_EQ(win_errno(), ENOENT);
  EXPECT_EQ(win_fopen(dir.path.c_str(), "rb"), nullptr);
  EXPECT_EQ(win_errno(), EACCES);
}

TEST(CrtErrno, UsesTheWindowsNumbering) {
  struct Case {
    int linux;
    int windows;
  } cases[] = {
      {ENOENT, 2}, {EACCES, 13}, {ERANGE, 34}, {ENAMETOOLONG, 38}, {ENOTEMPTY, 41},
      {EILSEQ, 42}, {ENOSYS, 40}, {ECONNREFUSED, 5}, {EOVERFLOW, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(win_errnoFrom(c.linux), c.windows) << c.linux;
  errno = ENOTEMPTY;
  EXPECT_EQ(win_errno(), 41);
}

TEST(CrtStrings, CompareWithoutAsciiCase) {
  EXPECT_EQ(_stricmp("Kestrune.INI", "kestrune.ini"), 0);
  EXPECT_LT(_stricmp("abc", "ABD"), 0);
  EXPECT_GT(_stricmp("abcd", "ABC"), 0);
  EXPECT_NE(_stricmp("\xC9", "\xE9"), 0);  // code-page letters are not folded
  EXPECT_EQ(_strnicmp("KestruneCustom", "kestrune", 8), 0);
  EXPECT_NE(_strnicmp("KestruneCustom", "kestrunx", 8), 0);
}

}  // namespace
