// Hatch records in documents: two hatches sharing a style come back sharing
// it from one style record, with their rotation offsets, plane axes,
// boundaries and lines; a damaged boundary count is the stream's bad data.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "fe/string.h"
#include "classes/arc.h"
#include "classes/hatch.h"
#include "classes/line.h"
#include "classes/point.h"
#include "model/ctm.h"
#include "model/group.h"
#include "model/pen.h"
#include "model/stream.h"
#include "model/style.h"
#include "tests/view/vwio_testing.h"

namespace {

using namespace vwio_testing;

class HatchFiles : public DocWorld {
 protected:
  void SetUp() override {
    // These are set before the base set-up, so whatever it starts through them finds the classes a
    // hatch boundary and its lines need.
    gobjectSeams.lineInit = lineInit;
    gobjectSeams.pointInit = pointInit;
    gobjectSeams.arcInit = arcInit;
    DocWorld::SetUp();
    lnstyleReset();
    ctmInit();
    ioSeams.styleRelease = styleIOClose;  // the record brackets the style calls
    styleClassInit();
    hatchInit();
    ASSERT_EQ(feExecute("/aLineUpdateNameArray { } def /aAcrUpdateNameArray { } def "
                        "/aCrosshatchUpdateNameArray { } def"),
              0);
  }
  void TearDown() override {
    lnstyleReset();
    hatchExit();
    styleClose();
    ctmClose();
    lineExit();
    arcExit();
    pointExit();
    DocWorld::TearDown();
  }

  // Makes a style with one line family: only the first set is filled, with a spacing of 1 and one
  // line to a group. The caller gets no reference of its own and must take one to keep the style
  // while using it. The name is there to be searched for in the written bytes.
  static Style* sharedStyle() {
    Style* s = nullptr;
    EXPECT_EQ(styleMakeHatch(nullptr, &s), 0);
    stSetLong(s, 1025, 1);
    s->hatch.scale = 1;
    s->hatch.tolerance = 1;
    hlsSetFloat(s->hatch.sets[0], kHlsSpacing, 1);
    hlsSetShort(s->hatch.sets[0], kHlsLines, 1);
    hlsSetShort(s->hatch.sets[0], kHlsLockpoint, 1);
    FeObj key, value;
    feMakeNameX(&key, "name");
    feMakeString(&value, kName, static_cast<int32_t>(std::strlen(kName)));
    styleAttrPut(s, &key, &value);
    // Releases only this function's hold on the string. The name is still read from the style
    // after a round trip through a file.
    feFree(&value);
    return s;
  }

  // Two hatched squares of one style, stored in a new document's model.
  Doc* twoHatches(HatchObj* out[2]) {
    Doc* d = newDoc();
    Model* m = newModel(d);
    Style* s = sharedStyle();
    // Held while both hatches are made from the style and given back at the end, after which the
    // hatches keep it.
    styleRef(s);
    for (int i = 0; i < 2; ++i) {
      grpBegin();
      const double x = 10.0 * i;
      // Squares of side 3, the first from x = 0 to 3 and the second from 10 to 13, so they never
      // overlap. The index (k + 1) % 4 closes each one by joining the last corner to the first.
      const double c[4][2] = {{x, 0}, {x + 3, 0}, {x + 3, 3}, {x, 3}};
      for (int k = 0; k < 4; ++k) {
        const double p0[3] = {c[k][0], c[k][1], 0}, p1[3] = {c[(k + 1) % 4][0], c[(k + 1) % 4][1], 0};
        grpAdd(lineMake(p0, p1));
      }
      Group* boundary = grpEnd();
      Group* made = nullptr;
      EXPECT_EQ(hatchMakeGrp(boundary, s, &made), 0);
      grpFree(boundary);
      HatchObj* h = hatchOf(getObj(made, 0));
      // Takes a reference before the group is freed, so the hatch outlives the group that held it.
      objRef(&h->g);
      grpFree(made);
      h->rotationOffset = kOffsets[i];
      h->g.color = 3;
      // Called once the offset and colour are set and before the hatch is stored, so the document
      // receives it in its final state.
      hatchChange(&h->g);
      store(m, &h->g);
      // The pointer handed out carries no reference. It is good only while the document lives, so
      // callers must read what they need before removing the document.
      out[i] = h;
      objDeRef(&h);  // the index holds it now
    }
    styleUnref(s);
    return d;
  }

  static std::vector<HatchObj*> hatches(Doc* d) {
    std::vector<HatchObj*> out;
    for (GObj* o : objectsOf(d->models))
      if (HatchObj* h = hatchOf(o)) out.push_back(h);
    // Sorted by rotation offset, so entry i is the hatch made with kOffsets[i], whatever order the
    // model lists its objects in.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->rotationOffset < b->rotationOffset; });
    return out;
  }

  // Gathers the lines of every family and sorts them, so two hatches can be compared exactly
  // without regard to the order of their lines. Only x and y are kept.
  static std::vector<std::vector<double>> lines(const HatchObj* h) {
    std::vector<std::vector<double>> out;
    for (int32_t f = 0; f < h->familyCount; ++f)
      for (const HatchLine& l : h->lines[f]) out.push_back({l.start[0], l.start[1], l.end[0], l.end[1]});
    std::sort(out.begin(), out.end());
    return out;
  }

  // Writes the objects as records of one stream inside one style bracket.
  int32_t writeShared(const std::string& p, std::initializer_list<GObj*> objects) {
    IoExit exit;
    IOStream* s = nullptr;
    if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoWrite, 6, &exit)) return r;
    styleIOBegin(s);
    // Both objects go out between one begin and one end of the style calls, which is what lets the
    // second refer to the style record of the first.
    for (GObj* o : objects) EXPECT_GE(objWrite(o, s), 0);
    styleIOEnd(s);
    return ioClose(s);
  }
  // Reads n records inside one bracket: 0 or the stream's error.
  int32_t readShared(const std::string& p, int n, std::vector<GObj*>* out) {
    IoExit exit;
    IOStream* s = nullptr;
    try {
      if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoRead, 0, &exit)) return r;
      styleIOBegin(s);
      for (int i = 0; i < n; ++i) {
        int32_t end = 0;
        void* obj = nullptr;
        objRead(s, &end, &obj);
        // Objects read before an abort stay in the caller's list, and the caller must free them
        // even when an error is returned.
        if (obj) out->push_back(static_cast<GObj*>(obj));
      }
      styleIOEnd(s);
      return ioClose(s);
    } catch (const IoAbort& abort) {
      return abort.code;
    }
  }

  static constexpr const char* kName = "shared-hatch-style";
  // Both are exact binary fractions, so they can be compared for equality, and they differ, so the
  // two hatches can be told apart.
  static constexpr double kOffsets[2] = {0.125, 0.625};
};

TEST_F(HatchFiles, HatchesComeBackFromADocumentWithTheirStyleShared) {
  HatchObj* made[2] = {nullptr, nullptr};
  Doc* a = twoHatches(made);
  ASSERT_EQ(write(a, path("hatch.kx6")), 0);
  Doc* b = newDoc();
  ASSERT_EQ(read(b, path("hatch.kx6")), 0);
  const std::vector<HatchObj*> back = hatches(b);
  ASSERT_EQ(back.size(), 2u);
  ASSERT_NE(back[0]->style, nullptr);
  // Compares pointers: both hatches must hold the same style object and not two equal copies.
  EXPECT_EQ(back[0]->style, back[1]->style);  // interned
  EXPECT_EQ(std::string(back[0]->style->name, back[0]->style->nameLen), kName);
  const std::vector<HatchObj*> before = hatches(a);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i]->rotationOffset, kOffsets[i]);
    EXPECT_EQ(back[i]->g.color, 3);
    EXPECT_EQ(CountGroup(back[i]->boundary), 4);
    EXPECT_EQ(std::vector<double>(back[i]->xAxis, back[i]->xAxis + 3),
              std::vector<double>(before[i]->xAxis, before[i]->xAxis + 3));
    EXPECT_FALSE(lines(back[i]).empty());
    EXPECT_EQ(lines(back[i]), lines(before[i]));
  }
  vwDocRemove(a);
  vwDocRemove(b);
}

TEST_F(HatchFiles, OneStyleRecordServesTwoHatchesOfOneBracket) {
  HatchObj* made[2] = {nullptr, nullptr};
  Doc* a = twoHatches(made);
  ASSERT_EQ(writeShared(path("two.bin"), {&made[0]->g, &made[1]->g}), 0);
  const std::vector<uint8_t> bytes = fileBytes(path("two.bin"));
  const std::string name(kName);
  int records = 0;
  // Each search starts one byte after the last match. The name is written with its style record,
  // so the number of matches is the number of records.
  for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), name.begin(), name.end())) != bytes.end(); ++at)
    ++records;
  EXPECT_EQ(records, 1);
  std::vector<GObj*> back;
  ASSERT_EQ(readShared(path("two.bin"), 2, &back), 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(hatchOf(back[0])->style, hatchOf(back[1])->style);
  EXPECT_EQ(lines(hatchOf(back[1])), lines(made[1]));
  // These were read without a document, so no model owns them and the test frees them itself.
  for (GObj* o : back) objFree(o);
  vwDocRemove(a);
}

// The boundary count follows the rotation offset, the axes and the style;
// the second hatch's style is a reference to the first one's record.
TEST_F(HatchFiles, ADamagedBoundaryCountIsBadData) {
  HatchObj* made[2] = {nullptr, nullptr};
  Doc* a = twoHatches(made);
  ASSERT_EQ(writeShared(path("two.bin"), {&made[0]->g, &made[1]->g}), 0);
  // Read now because removing the document takes the hatch with it.
  const double second = made[1]->rotationOffset;  // written second
  vwDocRemove(a);
  const std::vector<uint8_t> good = fileBytes(path("two.bin"));
  std::vector<uint8_t> doubles(7 * kIoDoubleMax);
  int32_t n = 0;
  // Rebuilds the bytes just ahead of the style reference: the rotation offset, the x axis (1, 0,
  // 0) and the y axis (0, 1, 0). The offset 0.625 belongs to the second hatch alone, so the match
  // cannot fall in the first one's record. The buffer has room for seven doubles of the greatest
  // width and is then cut to the bytes used.
  for (double v : {second, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0}) n += ioEncodeDouble(v, doubles.data() + n);
  doubles.resize(static_cast<size_t>(n));
  auto at = std::search(good.begin(), good.end(), doubles.begin(), doubles.end());
  ASSERT_NE(at, good.end());
  const size_t after = static_cast<size_t>(at - good.begin()) + doubles.size();
  // The style reference: the first style of the stream.
  uint8_t one[kIoLongMax];
  const int32_t oneWidth = ioEncodeLong(1, one);
  ASSERT_TRUE(std::equal(one, one + oneWidth, good.begin() + static_cast<std::ptrdiff_t>(after)));
  const size_t count = after + static_cast<size_t>(oneWidth);
  // The count is 4, for the square's four sides, and takes a single byte here. This confirms the
  // position before anything is overwritten.
  ASSERT_EQ(good[count], 4);
  const struct {
    const char* name;
    int32_t count;
  } rows[] = {{"negative", -1}, {"past the end", 1000000}, {"far past the end", 0x7FFFFFFF}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> bad = good;
    uint8_t encoded[kIoLongMax];
    const int32_t width = ioEncodeLong(row.count, encoded);
    // Written over the good bytes without moving the rest. A wider number also covers some of what
    // followed, and the file keeps its length.
    std::copy_n(encoded, width, bad.begin() + static_cast<std::ptrdiff_t>(count));
    writeBytes(path("bad.bin"), bad);
    std::vector<GObj*> back;
    EXPECT_EQ(readShared(path("bad.bin"), 2, &back), errBadData);
    // The first hatch lies ahead of the damage and may have been read whole, so each row frees
    // what it received.
    for (GObj* o : back) objFree(o);
  }
}

}  // namespace
