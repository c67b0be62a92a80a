// Picture files headless: the placeable header's bytes, the metafile import
// of python-built files (sizes, refusals, the millimetre document), the
// outside filter through a fake library, the translators registered once;
// and in a sheet window: where imports are placed, the exported bitmap
// against the window's pixels, and the imports drawn (a reviewed image).
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "exchange/le.h"
#include "exchange/pictfile.h"
#include "exchange/xlate.h"
#include "fe/obj.h"
#include "gx/gxcore.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/units.h"
#include "platform/src/gdi_entry.h"
#include "view/wplane.h"
#include "tests/exchange/picture_testing.h"
#include "tests/golden_update.h"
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
  // A model shown in a sheet window of w x h pixels, made current.
  View* showSheet(int w, int h) {
    Model* m = model();
    shown = sheet(m, w, h);
    vwSetCurSheet(shown);
    return vwGetCurView();
  }
  // The sheet window's pixels as the screen shows them, (x, y) at y * width + x.
  std::vector<uint32_t> windowPixels(int* width) {
    HDC dc = GetDC(shown->window);
    const platform::gdi::Surface* s = platform::gdi::dcSurface(dc);
    std::vector<uint32_t> out;
    *width = 0;
    if (s) {
      RECT r{};
      GetClientRect(shown->window, &r);
      *width = r.right;
      for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x) out.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
    }
    ReleaseDC(shown->window, dc);
    return out;
  }
  // The one picture of an import, kept by the fixture.
  PictureFrame* picture(Group* g) {
    GObj* obj = g ? getObj(g, 0) : nullptr;
    if (obj) keep(obj), objRef(obj);
    grpFree(g);
    return pictureOf(obj);
  }
  std::string dir;
  Sheet* shown = nullptr;
};

// The pixels of a 24-bit BMP file as COLORREFs, top row first; decoded from
// the published layout, not by our own reader.
std::vector<uint32_t> bmpPixels(const std::string& bytes, int* width, int* height) {
  *width = *height = 0;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < 54 || b[0] != 'B' || b[1] != 'M' || le::get16(b + 28) != 24) return {};
  const auto w = static_cast<int32_t>(le::get32(b + 18)), h = static_cast<int32_t>(le::get32(b + 22));
  const uint32_t at = le::get32(b + 10), stride = (3 * static_cast<uint32_t>(w) + 3) & ~3u;
  if (w <= 0 || h <= 0 || at + stride * static_cast<uint64_t>(h) > bytes.size()) return {};
  std::vector<uint32_t> out;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = b + at + stride * static_cast<uint32_t>(h - 1 - y);
    for (int x = 0; x < w; ++x) out.push_back(RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
  }
  *width = w;
  *height = h;
  return out;
}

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
  const char* filterLib = kxPath(KX_TEST_BIN_DIR, "/KxFakeFilter.so");
  HMODULE lib = LoadLibraryA(filterLib);
  ASSERT_TRUE(lib);
  const auto* calls = reinterpret_cast<const int32_t*>(GetProcAddress(lib, "kxFilterPrefCalls"));
  ASSERT_NE(calls, nullptr);
  const int32_t before = *calls;
  Group* g = nullptr;
  ASSERT_EQ(metaFilter(filterLib, "picture.cgm", &g), 0);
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
  EXPECT_EQ(metaFilter(filterLib, "picture.fail", &g), 7);
  EXPECT_EQ(metaFilter("/nonexistent/filter.so", "picture.cgm", &g), FE_IOERROR);
  EXPECT_EQ(metaFilter(filterLib, std::string(128, 'p').c_str(), &g), FE_RANGECHECK);
  // 127 bytes and the NUL fill the block from byte 6.
  g = nullptr;
  EXPECT_EQ(metaFilter(filterLib, std::string(127, 'p').c_str(), &g), 0);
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

// Imports go to the current view's centre moved 5n, 4n pixels for the n-th
// since the counter started; a bitmap goes to the centre itself.
TEST_F(PictFile, ImportsArePlacedAtTheViewCentreMovedFiveAndFourPixelsEach) {
  ASSERT_NE(showSheet(400, 300), nullptr);
  pictImportCounterReset();
  const auto screenCentre = [](PictureFrame* f, double s[3]) {
    double c[3] = {0, 0, 0};
    for (const auto& corner : f->corners)
      for (int i = 0; i < 3; ++i) c[i] += corner[i] / 4;
    vwWorldToScreen(c, s);
  };
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE("import " + std::to_string(n));
    Group* g = nullptr;
    ASSERT_EQ(pictImport(file("place.wmf").c_str(), &g), 0);
    PictureFrame* f = picture(g);
    ASSERT_NE(f, nullptr);
    double s[3];
    screenCentre(f, s);
    EXPECT_NEAR(s[0], 200 + 5 * n, 1e-6);
    EXPECT_NEAR(s[1], 150 + 4 * n, 1e-6);
    EXPECT_NEAR(f->corners[0][2], 0, 1e-9) << "on the work plane";
  }
  EXPECT_EQ(pictImportCounter(), 3);
  Group* g = nullptr;
  ASSERT_EQ(bmpImport(file("in24.bmp").c_str(), &g), 0);
  double s[3];
  screenCentre(picture(g), s);
  EXPECT_NEAR(s[0], 200, 1e-6);
  EXPECT_NEAR(s[1], 150, 1e-6);
  EXPECT_EQ(pictImportCounter(), 3) << "a bitmap does not count";
  pictFileExit();
  EXPECT_EQ(pictImportCounter(), 0);
}

// "aBmpExport" of a group holds, pixel for pixel, the group's screen box of
// the sheet window the view was drawn into.
TEST_F(PictFile, AnExportedBitmapHoldsWhatTheSheetShows) {
  View* v = showSheet(400, 300);
  ASSERT_NE(v, nullptr);
  // Segments between pixels of the window, a thick pen (one pixel on the
  // screen too) and a colour among them.
  const auto at = [](int x, int y, double w[3]) {
    const int32_t pixel[2] = {x, y};
    vwScreenToWPlane(pixel, w);
  };
  const int ends[][4] = {{100, 200, 300, 200}, {100, 200, 200, 80}, {250, 90, 330, 170}, {120, 60, 180, 230}};
  std::vector<GObj*> objs;
  for (const auto& e : ends) {
    double a[3], b[3];
    at(e[0], e[1], a);
    at(e[2], e[3], b);
    objs.push_back(&line(a[0], a[1], a[2], b[0], b[1], b[2])->g);
  }
  objs[1]->color = 1;
  objs[2]->style = 4 << 5;
  for (GObj* o : objs) sieveInsert(v->model->sieve, o);
  Group* g = group(objs);
  struct Freed {
    Group* g;
    std::vector<GObj*>& objs;
    Sieve* sieve;
    ~Freed() {
      for (GObj* o : objs) sieveRemove(sieve, o);
      freeGroupKeeping(g, objs);
    }
  } freed{g, objs, v->model->sieve};
  int32_t box[4];
  ASSERT_TRUE(pictScreenBox(g, box));
  ASSERT_TRUE(box[0] >= 0 && box[1] >= 0 && box[2] <= 400 && box[3] <= 300) << box[0] << " " << box[1];
  {
    HDC dc = GetDC(shown->window);
    const RECT all{0, 0, 400, 300};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    ReleaseDC(shown->window, dc);
  }
  vwDrawView(v, -1);
  int ww = 0;
  const std::vector<uint32_t> screen = windowPixels(&ww);
  ASSERT_EQ(ww, 400);
  ASSERT_EQ(bmpExport(file("group.bmp").c_str(), 0, g), 0);
  int w = 0, h = 0;
  const std::vector<uint32_t> exported = bmpPixels(readFile(file("group.bmp")), &w, &h);
  ASSERT_EQ(w, box[2] - box[0]);
  ASSERT_EQ(h, box[3] - box[1]);
  // Where a red and a black segment cross, the sheet shows the one its
  // index draws last and the file the one the selection lists last: there
  // either ink is right.
  const uint32_t back = exported[0];
  int differ = 0, crossings = 0, inked = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t want = screen[static_cast<size_t>(box[1] + y) * 400 + static_cast<size_t>(box[0] + x)];
      const uint32_t got = exported[static_cast<size_t>(y) * w + x];
      inked += got != back;
      if (want == got) continue;
      if (want != back && got != back) {
        ++crossings;
        continue;
      }
      if (++differ <= 5) ADD_FAILURE() << "at " << x << "," << y << std::hex << " screen " << want << " file " << got;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_LE(crossings, 2) << "the segments cross twice";
  EXPECT_GT(inked, 500) << "the group was drawn";
}

// A group far wider than the view it is seen in is drawn whole: the view
// sets the device limit its lines are cut at, the picture's own rectangle
// replaces it while the export draws.
TEST_F(PictFile, AGroupWiderThanTheViewExportsWhole) {
  View* v = showSheet(400, 300);
  ASSERT_NE(v, nullptr);
  double a[3], b[3];
  const int32_t from[2] = {10, 150}, to[2] = {3010, 150};
  vwScreenToWPlane(from, a);
  vwScreenToWPlane(to, b);
  GObj* o = &line(a[0], a[1], a[2], b[0], b[1], b[2])->g;
  Group* g = group({o});
  vwClipToView(v);  // as the sheet's drawing leaves it
  const int64_t viewLimit = gxCore.limitK;
  int32_t box[4];
  ASSERT_TRUE(pictScreenBox(g, box));
  ASSERT_EQ(bmpExport(file("wide.bmp").c_str(), 0, g), 0);
  ASSERT_EQ(pictExport(file("wide.wmf").c_str(), g), 0);
  EXPECT_EQ(gxCore.limitK, viewLimit) << "the view's limit put back";
  freeGroupKeeping(g, {o});
  int w = 0, h = 0;
  const std::vector<uint32_t> px = bmpPixels(readFile(file("wide.bmp")), &w, &h);
  ASSERT_EQ(w, 3008);
  int inked = 0;
  for (int x = 0; x < w; ++x) inked += px[static_cast<size_t>(150 - box[1]) * w + x] != px[0];
  EXPECT_GE(inked, 3000) << "the line's row of the bitmap";
  // The metafile's line reaches its far end: the last LineTo's x.
  const std::string wmf = readFile(file("wide.wmf"));
  const auto* bytes = reinterpret_cast<const uint8_t*>(wmf.data());
  int farthest = INT32_MIN;
  for (size_t at = kPlaceableHeader + kMetaHeader; at + 6 <= wmf.size();) {
    const uint32_t words = le::get32(bytes + at);
    if (words < 3 || at + 2 * words > wmf.size()) break;
    if (le::get16(bytes + at + 4) == 0x0213) farthest = std::max<int>(farthest, static_cast<int16_t>(le::get16(bytes + at + 8)));
    at += 2 * words;
  }
  EXPECT_GE(farthest, 3009) << "the metafile's line is cut";
}

// A metafile and a bitmap imported into a sheet and the view drawn: the
// metafile's line from (34, 42) to (204, 112), its 2 x 1 inch frame's window
// mapped onto 192 x 96 pixels about the centre (120, 80); the 37 x 21 bitmap
// upright (black top-left, red top-right, green bottom-left) at the centre,
// inset by 2 in its 41 x 25 frame; the line over the bitmap in the index's
// order. Reviewed image tests/golden/pictfile_imported.png.
TEST_F(PictFile, ImportedPicturesDrawAsReviewed) {
  View* v = showSheet(240, 160);
  ASSERT_NE(v, nullptr);
  pictImportCounterReset();
  std::vector<GObj*> objs;
  const struct {
    const char* name;
    int (*read)(const char*, Group**);
  } imports[] = {{"place.wmf", pictImport}, {"in24.bmp", bmpImport}};
  for (const auto& in : imports) {
    Group* g = nullptr;
    ASSERT_EQ(in.read(file(in.name).c_str(), &g), 0) << in.name;
    PictureFrame* f = picture(g);
    ASSERT_NE(f, nullptr);
    objs.push_back(&f->g);
    sieveInsert(v->model->sieve, &f->g);
  }
  HDC dc = GetDC(shown->window);
  const RECT all{0, 0, 240, 160};
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  vwDrawView(v, -1);
  const platform::gdi::Surface* s = platform::gdi::dcSurface(dc);
  ASSERT_NE(s, nullptr);
  const std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(out);
  EXPECT_EQ(platform::goldenCompare(*s, std::string(KX_SOURCE_DIR) + "/tests/golden/pictfile_imported.png",
                                    out + "/pictfile_imported.actual.png", out + "/pictfile_imported.diff.png",
                                    golden_update::on()),
            "");
  ReleaseDC(shown->window, dc);
  for (GObj* o : objs) sieveRemove(v->model->sieve, o);
}

}  // namespace
