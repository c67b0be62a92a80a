// The preview block of saved documents: the CRC, the BMP picture, and the
// block checked by an independent python3 reader; which saves get none.
#include "view/preview.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/errcodes.h"
#include "vwio_testing.h"

namespace {

using namespace vwio_testing;

class Preview : public PreviewWorld {
 protected:
  // 400 × 300 pixels stored.
  Doc* drawing() { return PreviewWorld::drawing(1, RECT{10, 20, 410, 320}); }
  static int check(const std::string& file, const std::string& args) {
    const std::string script = std::string(KX_SOURCE_DIR) + "/tests/view/preview_check.py";
    return std::system(("python3 " + script + " '" + file + "' " + args).c_str());
  }
};

TEST(PreviewCrc, KnownValues) {
  const std::string text = "123456789";
  EXPECT_EQ(previewCrc({reinterpret_cast<const uint8_t*>(text.data()), text.size()}), 0xBB3D);
  EXPECT_EQ(previewCrc({}), 0);
  const uint8_t split[] = {'1', '2', '3'};
  EXPECT_EQ(previewCrc({reinterpret_cast<const uint8_t*>(text.data()) + 3, 6}, previewCrc(split)), 0xBB3D);
}

TEST_F(Preview, SavedDocumentEndsWithASoundBlockAndStillReads) {
  const std::string p = path("plan.kx6");
  Doc* d = drawing();
  ASSERT_EQ(write(d, p), 0);
  EXPECT_EQ(check(p, "401 301"), 0);
  // The temporary files stay in the per-user folder.
  EXPECT_TRUE(fs::exists(dir + "/xdg/Kestrune/preview.tmp"));
  EXPECT_TRUE(fs::exists(dir + "/xdg/Kestrune/zpreview.tmp"));
  Doc* b = newDoc();
  ASSERT_EQ(read(b, p), 0);
  EXPECT_EQ(objectsOf(b->models).size(), 1u);
}

TEST_F(Preview, SavesThatGetNoBlock) {
  Doc* d = drawing();
  fs::create_directories(dir + "/xdg/Kestrune");
  struct Case {
    std::string path;
  } cases[] = {{path("PLAN.KX6")}, {dir + "/xdg/Kestrune/Prefs.kx6"}, {path("plan.doc")}};
  for (const Case& c : cases) {
    ASSERT_EQ(write(d, c.path), 0) << c.path;
    EXPECT_EQ(check(c.path, "none"), 0) << c.path;
  }
  // "trv" anywhere in the name asks for one as well.
  ASSERT_EQ(write(d, path("old.trv")), 0);
  EXPECT_EQ(check(path("old.trv"), "401 301"), 0);
  // No current sheet: no picture, no block.
  vwSetCurView(nullptr);
  vwSetCurSheet(nullptr);
  ASSERT_EQ(write(d, path("bare.kx6")), 0);
  EXPECT_EQ(check(path("bare.kx6"), "none"), 0);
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

}  // namespace
