// The preview block of saved documents: the CRC, the BMP picture, and the
// block checked by an independent python3 reader; which saves get none.
#include "view/preview.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "exchange/pictfile.h"
#include "tests/kit/checker.h"
#include "vwio_testing.h"

namespace {

using namespace vwio_testing;

class Preview : public PreviewWorld {
 protected:
  // The program's picture: the sheet reduced to a quarter of its larger side.
  void SetUp() override {
    PreviewWorld::SetUp();
    savedAttn = objSeams.attnSuspended;
    pictFileSeams();
  }
  void TearDown() override {
    objSeams.attnSuspended = savedAttn;
    PreviewWorld::TearDown();
  }
  bool (*savedAttn)() = nullptr;
  // 400 × 300 pixels stored.
  Doc* drawing() { return PreviewWorld::drawing(1, RECT{10, 20, 410, 320}); }
  static ::testing::AssertionResult check(const std::string& file, const std::string& args) {
    std::vector<std::string> argv{checker::script("view/preview_check.py"), file};
    std::istringstream words(args);
    for (std::string w; words >> w;) argv.push_back(w);
    return checker::passed(checker::python(argv));
  }
};

TEST(PreviewCrc, KnownValues) {
  const std::string text = "123456789";
  EXPECT_EQ(previewCrc({reinterpret_cast<const uint8_t*>(text.data()), text.size()}), 0xBB3D);
  EXPECT_EQ(previewCrc({}), 0);
  const uint8_t split[] = {'1', '2', '3'};
  EXPECT_EQ(previewCrc({reinterpret_cast<const uint8_t*>(text.data()) + 3, 6}, previewCrc(split)), 0xBB3D);
}

// Eight bytes at a time must give what one bit at a time gives, for every
// length around the block size and when continued from any split.
TEST(PreviewCrc, MatchesTheBitwiseDefinition) {
  auto bitwise = [](std::span<const uint8_t> bytes, uint16_t crc) {
    for (uint8_t b : bytes) {
      crc ^= b;
      for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
  };
  std::vector<uint8_t> data(300);
  uint32_t seed = 12345;
  for (uint8_t& b : data) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  for (size_t n = 0; n <= 40; ++n) {
    const std::span<const uint8_t> part(data.data() + 3, n);
    EXPECT_EQ(previewCrc(part), bitwise(part, 0)) << n;
    EXPECT_EQ(previewCrc(part, 0xBEEF), bitwise(part, 0xBEEF)) << n;
  }
  const uint16_t whole = bitwise(data, 0);
  for (size_t cut : {1u, 7u, 8u, 9u, 150u, 299u})
    EXPECT_EQ(previewCrc(std::span(data).subspan(cut), previewCrc(std::span(data).first(cut))), whole) << cut;
}

TEST_F(Preview, SavedDocumentEndsWithASoundBlockAndStillReads) {
  const std::string p = path("plan.kx6");
  Doc* d = drawing();
  ASSERT_EQ(write(d, p), 0);
  EXPECT_TRUE(check(p, "101 100"));
  // The picture's temporary files are gone from the per-user folder.
  EXPECT_FALSE(fs::exists(dir + "/xdg/Kestrune/preview.tmp"));
  EXPECT_FALSE(fs::exists(dir + "/xdg/Kestrune/zpreview.tmp"));
  Doc* b = newDoc();
  ASSERT_EQ(read(b, p), 0);
  EXPECT_EQ(objectsOf(b->models).size(), 1u);
}

// A new document a script made has a sheet with no window and nothing
// stored yet: its save still ends with a block, of the smallest picture.
TEST_F(Preview, AWindowLessSheetWithNoStoredRectangleGetsABlock) {
  Doc* d = PreviewWorld::drawing(1, RECT{});
  ASSERT_EQ(write(d, path("plan.kx6")), 0);
  EXPECT_TRUE(check(path("plan.kx6"), "1 1"));
}

TEST_F(Preview, SavesThatGetNoBlock) {
  Doc* d = drawing();
  fs::create_directories(dir + "/xdg/Kestrune");
  struct Case {
    std::string path;
  } cases[] = {{path("PLAN.KX6")}, {dir + "/xdg/Kestrune/Prefs.kx6"}, {path("plan.doc")}};
  for (const Case& c : cases) {
    ASSERT_EQ(write(d, c.path), 0) << c.path;
    EXPECT_TRUE(check(c.path, "none")) << c.path;
  }
  // "trv" anywhere in the name asks for one as well.
  ASSERT_EQ(write(d, path("old.trv")), 0);
  EXPECT_TRUE(check(path("old.trv"), "101 100"));
  // No current sheet: no picture, no block.
  vwSetCurView(nullptr);
  vwSetCurSheet(nullptr);
  ASSERT_EQ(write(d, path("bare.kx6")), 0);
  EXPECT_TRUE(check(path("bare.kx6"), "none"));
}

TEST_F(Preview, FailedSaveLeavesTheOldFileWithoutANewBlock) {
  const std::string p = path("keep.kx6");
  Doc* d = drawing();
  writeBytes(p, {1, 2, 3});
  ioSeams.flush = [](FILE*) {
    errno = ENOSPC;
    return -1;
  };
  EXPECT_NE(write(d, p), 0);
  EXPECT_EQ(fileBytes(p), (std::vector<uint8_t>{1, 2, 3}));
}

// The picture is compressed while the document is written; a save opened
// inside another, or one that failed, must not hand its block to the other.
TEST_F(Preview, EachSaveGetsItsOwnBlock) {
  Doc* d = drawing();
  Sheet* sheet = vwGetCurSheet();
  const std::string outer = path("outer.kx6"), inner = path("inner.kx6");
  IoExit exit;
  IOStream* s = nullptr;
  ASSERT_EQ(ioOpen(&s, outer.c_str(), static_cast<int32_t>(outer.size()), kIoWrite, 6, &exit), 0);
  sheet->rect = RECT{0, 0, 200, 100};
  ASSERT_EQ(write(d, inner), 0);
  EXPECT_TRUE(check(inner, "51 50"));
  ASSERT_EQ(ioClose(s), 0);
  // Its own start was given up for the inner save's: the block is made now.
  EXPECT_TRUE(check(outer, "51 50"));

  const std::string failed = path("failed.kx6"), next = path("next.kx6");
  const auto flush = ioSeams.flush;
  ioSeams.flush = [](FILE*) {
    errno = ENOSPC;
    return -1;
  };
  EXPECT_NE(write(d, failed), 0);
  ioSeams.flush = flush;
  EXPECT_FALSE(fs::exists(failed));
  sheet->rect = RECT{0, 0, 50, 60};
  ASSERT_EQ(write(d, next), 0);
  EXPECT_TRUE(check(next, "16 15"));
}

}  // namespace
