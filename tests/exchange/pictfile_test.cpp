// Picture files headless: the placeable header's bytes, the metafile import
// of python-built files (sizes, refusals, the millimetre document), the
// outside filter through a fake library, and the translators registered
// once.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "exchange/pictfile.h"
#include "exchange/xlate.h"
#include "fe/obj.h"
#include "model/group.h"
#include "model/units.h"
#include "tests/exchange/picture_testing.h"
#include "tests/kit/checker.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class PictFile : public picture_testing::PictureClasses {
 protected:
  void SetUp() override {
    PictureClasses::SetUp();
    dir = checker::scratch("pictfile_unit");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    KX_ASSERT_CHECKER(checker::python({checker::script("exchange/pictfile_fixtures.py"), dir}));
  }
  void TearDown() override {
    unitPrefApply("$INTUNITS", UnitPrefValue{});
    std::filesystem::remove_all(dir);
    PictureClasses::TearDown();
  }
  std::string file(const char* name) const { return dir + "/" + name; }
  // The one picture of an import, kept by the fixture.
  PictureFrame* picture(Group* g) {
    GObj* obj = g ? getObj(g, 0) : nullptr;
    if (obj) keep(obj), objRef(obj);
    grpFree(g);
    return pictureOf(obj);
  }
  std::string dir;
};

TEST_F(PictFile, ThePlaceableHeaderIsItsPublishedBytes) {
  PlaceableHeader h{{-3, 4, 250, -32768}, 96};
  uint8_t bytes[kPlaceableHeader];
  placeableEncode(h, bytes);
  const uint8_t want[] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0xFD, 0xFF, 4, 0, 250, 0, 0, 0x80, 96, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, want, sizeof want), 0);
  uint16_t xored = 0;
  for (int i = 0; i < 10; ++i) xored ^= static_cast<uint16_t>(want[2 * i] | want[2 * i + 1] << 8);
  EXPECT_EQ(bytes[20] | bytes[21] << 8, xored);
  PlaceableHeader back{};
  ASSERT_TRUE(placeableDecode(bytes, &back));
  EXPECT_EQ(std::memcmp(back.box, h.box, sizeof h.box), 0);
  EXPECT_EQ(back.unitsPerInch, 96);
  bytes[0] ^= 1;
  EXPECT_FALSE(placeableDecode(bytes, &back));
  EXPECT_FALSE(placeableDecode(std::span(bytes, 21), &back));
}

TEST_F(PictFile, MetafilesImportAtTheirSizeOrAreRefused) {
  struct Case {
    const char* name;
    bool metric;
    int rc;
    double width, height;
  } cases[] = {
      {"place.wmf", false, 0, 2, 1},
      {"units0.wmf", false, 0, 4, 4},
      {"nokey.wmf", false, 0, 4, 4},
      {"place.wmf", true, 0, 2 * 25.4, 25.4},
      {"nokey.wmf", true, 0, 4 * 25.4, 4 * 25.4},
      {"pastend.wmf", false, FE_IOERROR, 0, 0},
      {"notbmp.bmp", false, FE_IOERROR, 0, 0},
      {"missing.wmf", false, FE_IOERROR, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.metric ? " in millimetres" : ""));
    UnitPrefValue metric;
    metric.number = c.metric;
    unitPrefApply("$INTUNITS", metric);
    Group* g = nullptr;
    ASSERT_EQ(pictImport(file(c.name).c_str(), &g), c.rc);
    if (c.rc) {
      EXPECT_EQ(g, nullptr);
      continue;
    }
    PictureFrame* f = picture(g);
    ASSERT_NE(f, nullptr);
    double w = 0, h = 0;
    pictureSize(f, &w, &h);
    EXPECT_NEAR(w, c.width, 1e-9);
    EXPECT_NEAR(h, c.height, 1e-9);
    EXPECT_NE(f->meta, HMETAFILE{});
  }
}

// The size field is read from bytes the file has: one word short of the
// header, and one file too short for the header, are refused too.
TEST_F(PictFile, ASizeFieldOutsideTheFileIsRefused) {
  std::string bytes = readFile(file("nokey.wmf"));
  ASSERT_GE(bytes.size(), 18u);
  for (const uint32_t words : {0u, 8u, static_cast<uint32_t>(bytes.size() / 2 + 1), 0xFFFFFFFFu}) {
    std::string cut = bytes;
    for (int i = 0; i < 4; ++i) cut[6 + i] = static_cast<char>(words >> (8 * i));
    writeFile(file("cut.wmf"), cut);
    Group* g = nullptr;
    EXPECT_EQ(pictImport(file("cut.wmf").c_str(), &g), FE_IOERROR) << words;
  }
  writeFile(file("short.wmf"), bytes.substr(0, 17));
  Group* g = nullptr;
  EXPECT_EQ(pictImport(file("short.wmf").c_str(), &g), FE_IOERROR);
}

TEST_F(PictFile, AnOutsideFilterGivesAPictureWithItsSourceRectangle) {
  HMODULE lib = LoadLibraryA(KX_FAKE_FILTER_LIB);
  ASSERT_TRUE(lib);
  const auto* calls = reinterpret_cast<const int32_t*>(GetProcAddress(lib, "kxFilterPrefCalls"));
  ASSERT_NE(calls, nullptr);
  const int32_t before = *calls;
  Group* g = nullptr;
  ASSERT_EQ(metaFilter(KX_FAKE_FILTER_LIB, "picture.cgm", &g), 0);
  EXPECT_EQ(*calls, before + 1) << "GetFilterPref was called";
  PictureFrame* f = picture(g);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->src[0], 10);
  EXPECT_EQ(f->src[1], 20);
  EXPECT_EQ(f->src[2], 310);
  EXPECT_EQ(f->src[3], 220);
  double w = 0, h = 0;
  pictureSize(f, &w, &h);
  EXPECT_NEAR(w, 3, 1e-9);
  EXPECT_NEAR(h, 2, 1e-9);
  EXPECT_EQ(metaFilter(KX_FAKE_FILTER_LIB, "picture.fail", &g), 7);
  EXPECT_EQ(metaFilter("/nonexistent/filter.so", "picture.cgm", &g), FE_IOERROR);
  EXPECT_EQ(metaFilter(KX_FAKE_FILTER_LIB, std::string(128, 'p').c_str(), &g), FE_RANGECHECK);
  // 127 bytes and the NUL fill the block from byte 6.
  g = nullptr;
  EXPECT_EQ(metaFilter(KX_FAKE_FILTER_LIB, std::string(127, 'p').c_str(), &g), 0);
  if (g) picture(g);
  FreeLibrary(lib);
}

TEST_F(PictFile, TheTranslatorsAreRegisteredOnceInTheirOrder) {
  xlateClose();
  winClassInit();
  winClassInit();
  std::vector<std::string> rows;
  for (const XlateEntry& e : xlateTable())
    rows.push_back(std::string(e.name) + " " + e.pattern + " " + e.type + " " + std::to_string(e.flags));
  EXPECT_EQ(rows, (std::vector<std::string>{"MetaFiles *.wmf .WMF 1", "MetaFiles *.wmf .WMF 0", "Bitmaps *.bmp .BMP 1",
                                            "Bitmaps *.bmp .BMP 0"}));
  xlateClose();
}

}  // namespace
