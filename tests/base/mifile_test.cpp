/*
 * Checks a small layer over stdio streams with real files in a directory made for each test.
 * mi_fopen takes a path by its length and accepts a fixed set of mode strings; mi_fgets reads
 * lines and turns the various line ends into a single newline; mi_fclose also accepts null. The
 * write helper puts exact bytes on disk and readAll collects what mi_fgets returns, so a case is a
 * byte string next to the lines expected from it.
 */
#include "base/mifile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core_testing.h"

namespace {

class MiFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = core_testing::makeTestDir("mifile_");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Written in binary mode, since a text stream may change line ends on some platforms and the
  // cases depend on the exact CR and LF bytes. A second call with the same name replaces the
  // earlier content.
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }

  // Every line mi_fgets returns until null.
  static std::vector<std::string> readAll(const std::string& path, int32_t size) {
    std::FILE* f = mi_fopen(path.c_str(), static_cast<int32_t>(path.size()), "rb");
    EXPECT_NE(f, nullptr);
    std::vector<std::string> lines;
    // The size counts the terminating NUL, so 4 gives pieces of at most 3 characters. The limit of
    // 100 lines below makes an mi_fgets that never returned null fail the comparison instead of
    // hanging the test.
    std::vector<char> buffer(static_cast<size_t>(size));
    while (mi_fgets(buffer.data(), size, f) && lines.size() < 100) lines.emplace_back(buffer.data());
    mi_fclose(f);
    return lines;
  }

  std::filesystem::path dir_;
};

TEST_F(MiFileTest, ModeTableOpensOnlyItsCombinations) {
  std::string path = write("f.txt", "x");
  struct Case {
    const char* mode;
    bool opens;
  };
  // The b may stand before or after the plus sign. Append modes, a mode without r or w, both
  // letters together and upper case give null, and the loop passes that null on to mi_fclose.
  const Case cases[] = {
      {"r", true},   {"w", true},    {"r+", true},  {"w+", true},  {"rb", true},
      {"wb", true},  {"rb+", true},  {"wb+", true}, {"r+b", true}, {"rt", true},
      {"rw", false}, {"", false},    {"a", false},  {"b", false},  {"+", false},
      {"rwb", false}, {"R", false},
  };
  for (const Case& c : cases) {
    std::FILE* f = mi_fopen(path.c_str(), static_cast<int32_t>(path.size()), c.mode);
    EXPECT_EQ(f != nullptr, c.opens) << "mode \"" << c.mode << "\"";
    mi_fclose(f);
  }
}

TEST_F(MiFileTest, UpdateModeReadsAndWritesBytesUnchanged) {
  std::string path = write("u.bin", "a\r\nb");
  std::FILE* f = mi_fopen(path.c_str(), static_cast<int32_t>(path.size()), "rb+");
  ASSERT_NE(f, nullptr);
  char bytes[5] = {};
  ASSERT_EQ(std::fread(bytes, 1, 4, f), 4u);
  EXPECT_STREQ(bytes, "a\r\nb");
  // C requires a repositioning call between reading and writing on an update stream. It also moves
  // back to the start, so that the Z overwrites the first byte.
  std::fseek(f, 0, SEEK_SET);
  std::fputc('Z', f);
  mi_fclose(f);
  f = std::fopen(path.c_str(), "rb");
  EXPECT_EQ(std::fgetc(f), 'Z');
  std::fclose(f);
}

TEST_F(MiFileTest, TextModeReadsWindowsLineEndsAsPlainOnes) {
  std::string path = write("t.txt", "a\r\nb\rc");
  struct Case {
    const char* mode;
    std::string bytes;
  };
  // Text mode folds CR LF into LF but keeps the lone CR before the c; binary mode returns all six
  // bytes.
  const Case cases[] = {{"r", "a\nb\rc"}, {"rb", "a\r\nb\rc"}};
  for (const Case& c : cases) {
    std::FILE* f = mi_fopen(path.c_str(), static_cast<int32_t>(path.size()), c.mode);
    ASSERT_NE(f, nullptr);
    char bytes[16] = {};
    size_t n = std::fread(bytes, 1, sizeof bytes, f);
    EXPECT_EQ(std::string(bytes, n), c.bytes) << c.mode;
    mi_fclose(f);
  }
}

TEST_F(MiFileTest, PathIsTakenByItsLengthUpToTheLimit) {
  std::string path = write("p.txt", "x");
  // Only the counted bytes name the file.
  std::string padded = path + "garbage";
  std::FILE* f = mi_fopen(padded.c_str(), static_cast<int32_t>(path.size()), "r");
  EXPECT_NE(f, nullptr);
  mi_fclose(f);

  // A path of exactly the limit reaches the file system; one more byte does not.
  std::string deep = dir_.string() + "/";
  // The filler is as long as the limit less the directory part, which makes the whole path exactly
  // kMiPathMax bytes. It is one single file name, and the test counts on the system refusing it.
  deep += std::string(kMiPathMax - deep.size(), 'a');
  ASSERT_EQ(deep.size(), static_cast<size_t>(kMiPathMax));
  // Library calls do not clear errno, so a value left by an earlier failure would satisfy the
  // check below even if the open had never been tried.
  errno = 0;
  EXPECT_EQ(mi_fopen(deep.c_str(), kMiPathMax, "w"), nullptr);
  EXPECT_NE(errno, 0);  // the open was tried and refused by the system
  std::string over = deep + "a";
  EXPECT_EQ(mi_fopen(over.c_str(), kMiPathMax + 1, "w"), nullptr);
  EXPECT_EQ(mi_fopen(path.c_str(), -1, "r"), nullptr);
}

TEST_F(MiFileTest, FgetsEveryLineEndBecomesOneNewline) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // A CR and an LF next to each other count as one end in either order, while two equal characters
  // are two ends. In "a\r\n\r\nb" the first pair ends "a" and the second gives an empty line. A
  // file that stops right after a line end yields no extra empty text, but an empty file yields
  // one before null.
  const Case cases[] = {
      {"pairs and repeats", std::string("a\r\nb\n\nc"), {"a\n", "b\n", "\n", "c"}},
      {"lf cr is one end", std::string("a\n\rb"), {"a\n", "b"}},
      {"cr cr is two ends", std::string("a\r\rb"), {"a\n", "\n", "b"}},
      {"lone cr", std::string("a\rb\r"), {"a\n", "b\n"}},
      {"cr lf cr lf", std::string("a\r\n\r\nb"), {"a\n", "\n", "b"}},
      {"empty file gives one empty text", std::string(), {""}},
  };
  for (const Case& c : cases) {
    std::string path = write("l.txt", c.bytes);
    EXPECT_EQ(readAll(path, 64), c.lines) << c.name;
  }
}

TEST_F(MiFileTest, FgetsSplitsALineLongerThanTheBuffer) {
  std::string path = write("long.txt", "abcdefgh\r\nxy");
  // With 3 characters per call, "abc" and "def" come without a newline, then "gh" has room for its
  // line end. A caller must look for the newline to know whether a line is complete.
  EXPECT_EQ(readAll(path, 4), (std::vector<std::string>{"abc", "def", "gh\n", "xy"}));
  // The line end itself needs a place: it moves to the next call. A last
  // line that fills the buffer has not met the end, so an empty text follows.
  path = write("edge.txt", "abc\ndef");
  EXPECT_EQ(readAll(path, 4), (std::vector<std::string>{"abc", "\n", "def", ""}));
}

TEST_F(MiFileTest, FgetsRefusesAnUnusableBuffer) {
  std::string path = write("z.txt", "abc");
  std::FILE* f = mi_fopen(path.c_str(), static_cast<int32_t>(path.size()), "rb");
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(mi_fgets(buffer, 0, f), nullptr);
  // A size of zero leaves no room even for a terminator, so the buffer must not be touched.
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(mi_fgets(buffer, 4, nullptr), nullptr);
  mi_fclose(f);
  mi_fclose(nullptr);
}

}  // namespace
