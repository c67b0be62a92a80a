// Picture records in documents: pictures saved and read again keep their
// frames and pictures (the records checked by picture_files.py's own
// reader), every older version the script writes reads, and damaged counts
// fail the document with the stream's bad-data error.
#include <algorithm>
#include <fstream>

#include "base/errcodes.h"
#include "exchange/dib.h"
#include "exchange/picture.h"
#include "fe/exec.h"
#include "tests/kit/checker.h"
#include "tests/view/vwio_testing.h"

namespace {

using namespace vwio_testing;

// Each test starts from a fresh set-up in which the Python script fills the test directory with
// its sample documents. The round-trip tests build a picture, note its frame and contents as plain
// vectors, send it through a saved file and compare the vectors, then have the script decode the
// same file. The other tests go one way, reading documents that the script wrote. Pictures found
// in a document are used only until vwDocRemove is called on it.
class PictureFiles : public DocWorld {
 protected:
  void SetUp() override {
    DocWorld::SetUp();
    ASSERT_EQ(feExecute("/aBitMapUpdateNameArray { } def"), 0);
    winClassInit();
    // Given only a directory the script writes its files there; with "decode" and a file, as in
    // decoded(), it prints one line for each picture.
    KX_ASSERT_CHECKER(checker::python({checker::script("exchange/picture_files.py"), dir}));
  }
  void TearDown() override {
    winClassExit();
    DocWorld::TearDown();
  }
  static std::vector<PictureFrame*> pictures(Doc* d) {
    std::vector<PictureFrame*> out;
    // A document without models gives an empty list, and objects for which pictureOf returns null
    // are passed over.
    if (d->models)
      for (GObj* o : objectsOf(d->models))
        if (PictureFrame* f = pictureOf(o)) out.push_back(f);
    return out;
  }
  // This second reading matters because a mistake made alike by the C++ writer and reader would
  // cancel out in a round trip.
  std::string decoded(const std::string& file) {
    return checker::printed(checker::python({checker::script("exchange/picture_files.py"), "decode", file}));
  }
  // The document of one picture saved and read again: the read picture.
  PictureFrame* roundTrip(GObj* picture, const std::string& name, Doc** read) {
    // The document that takes the picture is removed after writing, so callers must copy what they
    // want to compare beforehand. They must also remove the document handed back through read,
    // once they have finished with the returned picture.
    Doc* d = newDoc();
    store(newModel(d), picture);
    const std::string file = path(name.c_str());
    EXPECT_EQ(write(d, file), 0);
    vwDocRemove(d);
    *read = newDoc();
    // The parameter read hides the member function of that name, hence this->.
    EXPECT_EQ(this->read(*read, file), 0);
    std::vector<PictureFrame*> got = pictures(*read);
    EXPECT_EQ(got.size(), 1u);
    // A fatal assertion can't be used in a function that returns a value, so a failed read yields
    // null and the caller asserts on it.
    return got.empty() ? nullptr : got[0];
  }
  static std::vector<uint8_t> metaBytes(HMETAFILE m) {
    std::vector<uint8_t> out(GetMetaFileBitsEx(m, 0, nullptr));
    GetMetaFileBitsEx(m, static_cast<UINT>(out.size()), out.data());
    return out;
  }
  // The bit depth is added as a last byte, so bitmaps with equal bytes but different depths
  // compare unequal. An 8 × 2 bitmap of 1 bit gives 2 × 2 + 1 = 5 bytes, as its rows are padded to
  // 16 bits.
  static std::vector<uint8_t> bitmapBytes(HBITMAP b) {
    BITMAP bm{};
    GetObjectA(b, sizeof bm, &bm);
    std::vector<uint8_t> out(static_cast<size_t>(bm.bmWidthBytes * bm.bmHeight));
    GetBitmapBits(b, static_cast<LONG>(out.size()), out.data());
    out.push_back(static_cast<uint8_t>(bm.bmBitsPixel));
    return out;
  }
  // Nineteen numbers: twelve for the corners, three for the normal, then d and three for up. They
  // are compared exactly, with no tolerance.
  static std::vector<double> frameOf(const PictureFrame* f) {
    std::vector<double> out(&f->corners[0][0], &f->corners[0][0] + 12);
    out.insert(out.end(), f->normal, f->normal + 3);
    out.push_back(f->d);
    out.insert(out.end(), f->up, f->up + 3);
    return out;
  }
};

HMETAFILE sampleMeta() {
  HDC rec = CreateMetaFileA(nullptr);
  Rectangle(rec, 10, 10, 90, 60);
  return CloseMetaFile(rec);
}

TEST_F(PictureFiles, MetafilePicturesSaveAndReadWithAndWithoutTheirSourceRectangle) {
  for (const bool withSource : {false, true}) {
    SCOPED_TRACE(withSource ? "with a source rectangle" : "without");
    const double centre[3] = {5, 5, 1};
    GObj* made = pictureMakeMeta(sampleMeta(), centre, 8, 6);
    PictureFrame* f = pictureOf(made);
    if (withSource) {
      // The first two entries stay 0, so the decoded rectangle reads 0 0 200 100.
      f->src[2] = 200;
      f->src[3] = 100;
    }
    const std::vector<double> frame = frameOf(f);
    const std::vector<uint8_t> bytes = metaBytes(f->meta);
    const std::string name = withSource ? "meta-rect.kx6" : "meta.kx6";
    Doc* d = nullptr;
    PictureFrame* got = roundTrip(made, name, &d);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(frameOf(got), frame);
    EXPECT_EQ(metaBytes(got->meta), bytes);
    EXPECT_EQ(got->src[2], withSource ? 200 : 0);
    EXPECT_EQ(got->src[3], withSource ? 100 : 0);
    vwDocRemove(d);
    const std::string rect = withSource ? " 0 0 200 100" : "";
    // The revision is 3 only when there is a rectangle to keep. The twelve numbers after it are
    // the corners from the top left, clockwise: centre (5, 5, 1) with size 8 × 6 gives x of 1 and
    // 9, y of 8 and 2, and z of 1.
    EXPECT_EQ(decoded(path(name.c_str())), std::string("meta ") + (withSource ? "3" : "2") +
                                               " 1 8 1 9 8 1 9 2 1 1 2 1 " + std::to_string(bytes.size()) + rect +
                                               " 1 9 true\n");
  }
}

// A stream has one revision per class: a document whose first metafile
// picture has no rectangle but whose second has one is written at revision
// 3, so that the second keeps it.
TEST_F(PictureFiles, ADocumentMixingBothKeepsTheRectangle) {
  const double centre[3] = {5, 5, 1};
  Doc* d = newDoc();
  Model* m = newModel(d);
  store(m, pictureMakeMeta(sampleMeta(), centre, 8, 6));
  GObj* second = pictureMakeMeta(sampleMeta(), centre, 4, 2);
  pictureOf(second)->src[2] = 300;
  pictureOf(second)->src[3] = 150;
  store(m, second);
  const std::string file = path("mixed.kx6");
  ASSERT_EQ(write(d, file), 0);
  vwDocRemove(d);
  Doc* back = newDoc();
  ASSERT_EQ(read(back, file), 0);
  std::vector<int32_t> rights;
  for (PictureFrame* f : pictures(back)) rights.push_back(f->src[2]);
  // Sorting keeps the check independent of the order in which the pictures come back.
  std::sort(rights.begin(), rights.end());
  EXPECT_EQ(rights, (std::vector<int32_t>{0, 300}));
  vwDocRemove(back);
  const std::string lines = decoded(file);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
  EXPECT_EQ(lines.find("meta 2"), std::string::npos) << lines;
}

TEST_F(PictureFiles, BitmapPicturesOfOneAndTwentyFourBitsSaveAndRead) {
  const uint8_t mono[4] = {0xF0, 0, 0x0F, 0};
  // 2 x 2 of 32-bit device pixels: red, green; blue, white.
  const uint8_t colour[16] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  struct Row {
    const char* name;
    HBITMAP bitmap;
    int16_t bits;
    const char* dib;
  };
  // The colour bitmap has 32 bits a pixel in memory but is saved as 24, so its rows of 2 × 3 = 6
  // bytes are padded to 8. The last column is the DIB's header size, width, height and bit count.
  const Row rows[] = {{"bitmap-1.kx6", CreateBitmap(8, 2, 1, 1, mono), 1, "40 8 2 1"},
                      {"bitmap-24.kx6", CreateBitmap(2, 2, 1, 32, colour), 24, "40 2 2 24"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const double centre[3] = {5, 5, 1};
    GObj* made = pictureMakeBitmap(r.bitmap, r.bits, centre, 8, 6);
    PictureFrame* f = pictureOf(made);
    const std::vector<double> frame = frameOf(f);
    std::vector<uint8_t> pixels = bitmapBytes(f->bitmap);
    Doc* d = nullptr;
    PictureFrame* got = roundTrip(made, r.name, &d);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(frameOf(got), frame);
    EXPECT_EQ(got->bits, r.bits);
    // The depth byte is compared too, so the 24-bit record must come back as a 32-bit bitmap.
    EXPECT_EQ(bitmapBytes(got->bitmap), pixels);
    vwDocRemove(d);
    // Both packed DIBs take 56 bytes: 8 of colours and two rows of 4, or
    // two rows of 8.
    EXPECT_EQ(decoded(path(r.name)), std::string("bitmap 3 1 8 1 9 8 1 9 2 1 1 2 1 56 ") + r.dib + "\n");
  }
}

TEST_F(PictureFiles, EveryOlderVersionReads) {
  struct Row {
    const char* name;
    bool storedPlane;
    int32_t width, height;
  };
  // A width of 0 marks a metafile and -1 a bitmap record that must read without error yet leave
  // the picture with no bitmap.
  const Row rows[] = {{"meta-v1", false, 0, 0},  {"meta-v2", true, 0, 0},  {"meta-v3", true, 0, 0},
                      {"bitmap-v1", false, 8, 2}, {"bitmap-v2", true, 2, 2}, {"bitmap-v3", true, 8, 2},
                      {"bitmap-v1-short-rows", false, -1, -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Doc* d = newDoc();
    ASSERT_EQ(read(d, path((std::string("picture-") + r.name + ".kx6").c_str())), 0);
    std::vector<PictureFrame*> got = pictures(d);
    ASSERT_EQ(got.size(), 1u);
    PictureFrame* f = got[0];
    EXPECT_EQ(f->corners[2][0], 9);
    EXPECT_EQ(f->corners[2][1], 2);
    // A stored plane is taken as it is; an older record computes it.
    EXPECT_EQ(f->normal[2], r.storedPlane ? -1 : 1);
    // The stored planes differ from what the corners would give, up along x instead of y, so a
    // reader that recomputed them would be noticed.
    EXPECT_EQ(f->up[r.storedPlane ? 0 : 1], 1);
    if (r.width < 0) {
      EXPECT_FALSE(f->bitmap);
    } else if (r.width == 0) {
      EXPECT_TRUE(f->meta);
      EXPECT_EQ(f->src[2], std::string(r.name) == "meta-v3" ? 200 : 0);
    } else {
      ASSERT_TRUE(f->bitmap);
      BITMAP bm{};
      GetObjectA(f->bitmap, sizeof bm, &bm);
      EXPECT_EQ(bm.bmWidth, r.width);
      EXPECT_EQ(bm.bmHeight, r.height);
    }
    vwDocRemove(d);
  }
}

TEST_F(PictureFiles, CountsNegativeOrPastTheEndFailTheRecord) {
  std::ifstream list(path("picture-bad.txt"));
  std::string name;
  int seen = 0;
  while (std::getline(list, name)) {
    if (name.empty()) continue;
    ++seen;
    SCOPED_TRACE(name);
    Doc* d = newDoc();
    const int32_t rc = read(d, path(("picture-bad-" + name + ".kx6").c_str()));
    EXPECT_EQ(rc, errBadData);
    // Whatever pictures the failed read left in the document must not hold a bitmap.
    for (PictureFrame* f : pictures(d)) EXPECT_FALSE(f->bitmap);
    vwDocRemove(d);
  }
  // Without this count a missing or empty list would let the test pass with no file read.
  EXPECT_EQ(seen, 6);
}

}  // namespace
