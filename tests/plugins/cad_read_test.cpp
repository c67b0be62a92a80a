// The Claris CAD reader: drawings written by cad_fixtures.py from the
// format's tables, read and walked, and the records compared field by field;
// then damaged drawings, which must neither crash nor allocate beyond what
// the file holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/log.h"
#include "plugins/CadImport/cadfile.h"
#include "plugins/CadImport/cadobj.h"
#include "tests/kit/checker.h"

namespace {

// The log hook is a plain function pointer without a context argument, so the captured text lives
// in this shared string, from which each Read takes its own copy.
std::string& logged() {
  static std::string text;
  return text;
}
// Goes by the given length and does not look for a terminating NUL.
bool keepLog(const char* text, int32_t length) {
  logged().append(text, static_cast<size_t>(length));
  return true;
}

// The fixtures, written once per process.
const std::string& fixtureDir() {
  // The initialiser runs on the first call, so if the script fails, the failure is reported in
  // whichever test asked for the folder first.
  static std::string dir = [] {
    std::string d = checker::scratch("cad");
    const checker::Run r = checker::python({checker::script("plugins/cad_fixtures.py"), d});
    EXPECT_TRUE(checker::passed(r));
    return d;
  }();
  return dir;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> bytesOf(const std::string& name) {
  std::ifstream in(fixtureDir() + "/" + name + ".cad", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One drawing read and walked, closed at the end.
struct Read {
  // Owns the reader and closes it in the destructor, but not the stream handed out by the
  // in-memory constructor. That stream must be closed by the caller, and only after this object
  // has gone, as the reader still works on it.
  CadReader* reader = nullptr;
  bool parsed = false;
  bool walked = false;
  std::string log;

  explicit Read(const std::string& name) {
    const std::string path = fixtureDir() + "/" + name + ".cad";
    run([&] { return cadReaderOpen(path.c_str()); }, path.c_str());
  }
  // From memory; the layers read before a failure are walked all the same.
  Read(const std::vector<uint8_t>& bytes, FILE** stream) {
    *stream = bytes.empty() ? std::tmpfile() : fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    // An empty input takes an empty temporary file because fmemopen may refuse a size of zero.
    // Otherwise the stream reads straight from the caller's vector, which must therefore outlive
    // this object.
    run([&] { return cadReaderOpenStream(*stream); }, "memory", true);
  }
  // Opens, parses and walks in that order while the console output is captured. Parsing is
  // attempted even when the file did not open, so the missing-file test also covers a reader
  // without a file.
  template <class Open>
  void run(Open open, const char* path, bool walkAnyway = false) {
    // The shared text is emptied first and copied out at the end, so several Read objects can be
    // alive together, each with its own log.
    logged().clear();
    logSeams.consoleWrite = keepLog;
    reader = open();
    parsed = cadReaderParse(reader, path);
    if (parsed || walkAnyway) walked = cadReadObjects(reader);
    // The hook is removed before any expectation runs, so other output does not end up in the
    // captured text.
    logSeamsReset();
    log = logged();
  }
  ~Read() { cadReaderClose(reader); }

  const CadDocument& doc() const { return reader->doc; }
  int32_t count() const { return cadListCount(&reader->doc.objects); }
  template <class T>
  const T* at(int32_t i, int32_t type) const {
    // Fetches an object and checks its type before casting. A missing object or a wrong type is
    // reported here and gives null, so callers assert on the pointer before they use it.
    const CadObject* o = static_cast<const CadObject*>(cadListGet(&reader->doc.objects, i));
    EXPECT_NE(o, nullptr) << "object " << i;
    if (!o) return nullptr;
    EXPECT_EQ(o->type, type) << "object " << i;
    return o->type == type ? reinterpret_cast<const T*>(o) : nullptr;
  }
};

// A file point (v, h) in points, as inches with y up.
void expectPoint(const float p[3], double v, double h, const char* what = "") {
  // The arguments come in the file's order, vertical first, while the record holds x first: v =
  // 72, h = 144 must be stored as (2, -1, 0) at 72 points to the inch.
  EXPECT_FLOAT_EQ(p[0], static_cast<float>(h / 72.0)) << what;
  EXPECT_FLOAT_EQ(p[1], static_cast<float>(-(v / 72.0))) << what;
  EXPECT_EQ(p[2], 0.0f) << what;
}

// Takes the two end points as (v, h) pairs, so the order of a and b is checked as well: the same
// line drawn backwards fails.
void expectLine(const CadLine& l, double va, double ha, double vb, double hb, const char* what = "") {
  expectPoint(l.a, va, ha, what);
  expectPoint(l.b, vb, hb, what);
}

// Multiplied in double and then narrowed to float. The factors 1 and 2 agree with the pens' half
// widths of 65536 and 131072 checked further down, which are 1 and 2 times 65536.
constexpr float kPen1Width = static_cast<float>(1.0 * 0.03937008);
constexpr float kPen2Width = static_cast<float>(2.0 * 0.03937008);

// ---- The file model -----------------------------------------------------------------

TEST(CadFile, MagicAtZeroBehindAPrefixAndMdcaReadAlike) {
  // All three drawings must give the same records, so the loop checks them alike and only the
  // header differs afterwards.
  Read plain("small"), prefixed("small-prefixed"), mdca("small-mdca");
  for (const Read* r : {&plain, &prefixed, &mdca}) {
    ASSERT_TRUE(r->parsed);
    ASSERT_TRUE(r->walked);
    EXPECT_NE(r->log.find("Reading ClarisCAD file: "), std::string::npos);
    EXPECT_EQ(r->doc().words[1], 1);
    EXPECT_EQ(r->reader->header.v142, 8u);
    EXPECT_EQ(r->reader->header.v147, 10u);
    ASSERT_EQ(r->count(), 1);
    const CadLine* l = r->at<CadLine>(0, kCadLine);
    ASSERT_NE(l, nullptr);
    expectLine(*l, 0, 0, 72, 144);
  }
  EXPECT_FALSE(plain.reader->header.prefixed);
  EXPECT_TRUE(prefixed.reader->header.prefixed);
  // The magic is four bytes without a terminator, so the length is given explicitly.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mdca.reader->header.magic), 4), "MDCA");
}

TEST(CadFile, ABadMagicLogsTheBytesAt128AndAShortFileFailsQuietly) {
  Read bad("bad-magic");
  EXPECT_FALSE(bad.parsed);
  EXPECT_NE(bad.log.find("Error: Unknown file type: <57 58 59 5a>\n"), std::string::npos) << bad.log;
  Read empty("empty");
  EXPECT_FALSE(empty.parsed);
  EXPECT_EQ(empty.log.find("Unknown"), std::string::npos);
  FILE* stream = nullptr;
  {
    Read junk(std::vector<uint8_t>(100, 0x41), &stream);  // neither magic at 0, nothing at 128
    EXPECT_FALSE(junk.parsed);
    EXPECT_EQ(junk.log.find("Unknown"), std::string::npos);
  }
  // The inner block has ended the Read by now, so its reader is closed before the stream under it.
  std::fclose(stream);
  Read missing("no-such-drawing");
  EXPECT_FALSE(missing.parsed);
  EXPECT_EQ(missing.log, "") << "nothing is read from a file that did not open";
}

TEST(CadFile, TheCurrentLayerFallsBackToW14) {
  struct {
    const char* file;
    uint16_t w15;
  } cases[] = {{"small", 1}, {"every-kind", 2}, {"w15-above", 1}};
  for (const auto& c : cases) {
    Read r(c.file);
    ASSERT_TRUE(r.parsed) << c.file;
    EXPECT_EQ(r.doc().words[15], c.w15) << c.file;
  }
}

TEST(CadFile, LayersTheirNamesAndLookups) {
  Read r("every-kind");
  ASSERT_TRUE(r.parsed);
  ASSERT_EQ(cadListCount(&r.doc().layers), 4);
  // The null entry stands for the long name of 200 letters L. The third layer has an empty name,
  // which still counts as success, unlike the name that cannot be read in the damaged drawings.
  const char* names[] = {"Main", nullptr, "", "Empty"};
  char name[256];
  for (int32_t i = 0; i < 4; ++i) {
    const CadLayer* layer = static_cast<const CadLayer*>(cadListGet(&r.doc().layers, i));
    EXPECT_TRUE(cadLayerName(&r.doc(), layer, name));
    EXPECT_EQ(std::string(name), names[i] ? std::string(names[i]) : std::string(200, 'L'));
  }
  // A layer without objects has a null list pointer, so code must look at listLength before it
  // follows objects.
  const CadLayer* empty = static_cast<const CadLayer*>(cadListGet(&r.doc().layers, 3));
  EXPECT_EQ(empty->listLength, 0u);
  EXPECT_EQ(empty->objects, nullptr);
  EXPECT_EQ(cadListGet(&r.doc().layers, 4), nullptr);
  EXPECT_EQ(cadListGet(&r.doc().layers, -1), nullptr);

  EXPECT_EQ(cadPenHalfWidth(&r.doc(), 1), 65536);
  EXPECT_EQ(cadPenHalfWidth(&r.doc(), 2), 131072);
  // Pens are numbered from 1. Number 0 and the number past the last pen both give a width of 0.
  EXPECT_EQ(cadPenHalfWidth(&r.doc(), 0), 0);
  EXPECT_EQ(cadPenHalfWidth(&r.doc(), 3), 0);
  uint16_t style[3];
  EXPECT_TRUE(cadTextStyleWords(&r.doc(), 1, style));
  EXPECT_EQ(style[0], 31);
  EXPECT_EQ(style[1], 18);
  EXPECT_EQ(style[2], 41);
  EXPECT_FALSE(cadTextStyleWords(&r.doc(), 2, style));
  // The failed lookup has overwritten the 18 left by the call before it, so a caller gets zero and
  // not the previous style.
  EXPECT_EQ(style[1], 0);
}

TEST(CadList, GrowsByTenAndRemovesInPlace) {
  CadList list;
  cadListInit(&list, nullptr);
  int values[25];
  for (int i = 0; i < 25; ++i) {
    cadListAppend(&list, &values[i]);
    // The capacity rises in steps of ten, just when an item no longer fits: it is 10 up to i = 9,
    // 20 from i = 10 and 30 from i = 20.
    EXPECT_EQ(list.capacity, static_cast<uint32_t>((i / 10 + 1) * 10));
  }
  // Removing the first entry moves the rest down by one, so values[1] is then at 0. Index 30 is
  // out of range and changes nothing: 25 items become 24, not 23.
  cadListRemove(&list, 0);
  cadListRemove(&list, 30);
  EXPECT_EQ(cadListCount(&list), 24);
  EXPECT_EQ(cadListGet(&list, 0), &values[1]);
  EXPECT_EQ(cadListGet(&list, 23), &values[24]);
  EXPECT_EQ(cadListGet(&list, 24), nullptr);
  // The entries point into an array on the stack, so freeing the list must release its own table
  // and leave the items alone.
  cadListFree(&list);
}

// ---- The object records ---------------------------------------------------------------

class EveryKind : public ::testing::Test {
 protected:
  // The drawing is read once for the whole suite, and the tests share the result. They must only
  // look at it, since a change made by one would be seen by the others.
  static void SetUpTestSuite() { read = new Read("every-kind"); }
  static void TearDownTestSuite() {
    delete read;
    read = nullptr;
  }
  static Read* read;
};
Read* EveryKind::read = nullptr;

TEST_F(EveryKind, TheWalkKeepsTheObjectsInFileOrder) {
  ASSERT_TRUE(read->walked);
  // The positions in this table are the indexes the other tests of the suite pass to at(). An
  // object added to the drawing in the middle shifts all later ones, so those numbers must be
  // moved too.
  const int32_t types[] = {kCadText,  kCadText,      kCadText,     kCadLine,     kCadLine,  kCadRect, kCadRect,
                           kCadRoundRect, kCadRoundRect, kCadRoundRect, kCadOval, kCadArc, kCadArc, kCadLine,
                           kCadPolygon, kCadPolyline, kCadPoint, kCadPoint, kCadGroup, kCadGroup};
  ASSERT_EQ(read->count(), static_cast<int32_t>(std::size(types)));
  for (int32_t i = 0; i < read->count(); ++i)
    EXPECT_EQ(static_cast<const CadObject*>(cadListGet(&read->doc().objects, i))->type, types[i]) << i;
  // The object of unknown kind is only logged: it takes no place in the list, and the walk goes on
  // to the objects after it.
  EXPECT_NE(read->log.find("\tUNKNOWN 9\n"), std::string::npos);
}

TEST_F(EveryKind, Texts) {
  const CadText* plain = read->at<CadText>(0, kCadText);
  ASSERT_NE(plain, nullptr);
  // The box runs from v 10 to 30 and h 20 to 120, so y0 is the upper edge and, with y pointing up,
  // is greater than y1.
  EXPECT_FLOAT_EQ(plain->x0, 20 / 72.0f);
  EXPECT_FLOAT_EQ(plain->y0, -10 / 72.0f);
  EXPECT_FLOAT_EQ(plain->x1, 120 / 72.0f);
  EXPECT_FLOAT_EQ(plain->y1, -30 / 72.0f);
  EXPECT_STREQ(plain->chars, "Hello");
  EXPECT_EQ(plain->rotation, 0.0f);
  EXPECT_EQ(plain->t[1], -1);
  // This word is the number of characters: 5 for "Hello", 0 for the text without any.
  EXPECT_EQ(plain->t[2], 5);
  EXPECT_EQ(plain->style[0], 31);
  EXPECT_EQ(plain->style[1], 18);
  EXPECT_EQ(plain->style[2], 41);
  EXPECT_EQ(plain->head.colour, 7);
  EXPECT_EQ(plain->head.layer, 3);

  const CadText* rotated = read->at<CadText>(1, kCadText);
  ASSERT_NE(rotated, nullptr);
  EXPECT_STREQ(rotated->chars, "Up");
  EXPECT_NEAR(rotated->rotation, 270.0f, 1e-3);
  EXPECT_EQ(rotated->t[0], 1);
  EXPECT_EQ(rotated->style[0], 30);
  EXPECT_EQ(rotated->style[1], 12);
  EXPECT_EQ(rotated->style[2], 40);

  const CadText* bare = read->at<CadText>(2, kCadText);
  ASSERT_NE(bare, nullptr);
  // A text without characters has a null pointer and not an empty string, so its users must test
  // for that.
  EXPECT_EQ(bare->chars, nullptr);
  EXPECT_EQ(bare->t[2], 0);
}

TEST_F(EveryKind, LinesCornersArrowsAndCommonAttributes) {
  // 0x20|0x40: from the bottom-right to the top-left corner, pulled in by g = 1.
  const CadLine* l = read->at<CadLine>(3, kCadLine);
  ASSERT_NE(l, nullptr);
  // The corners before the inset are (144, 288) and (72, 144). Each moves one point towards the
  // other in both directions, which gives (143, 287) and (73, 145).
  expectLine(*l, 143, 287, 73, 145);
  EXPECT_FLOAT_EQ(l->head.lineWidth, kPen1Width);
  // The dash code is kept as the signed number from the file, apart from the dash flag. Turning
  // the two into a line font is left to the conversion.
  EXPECT_EQ(l->head.dashCode, -3);
  EXPECT_EQ(l->head.dash, 1);
  EXPECT_EQ(l->head.locked, 1);
  EXPECT_EQ(l->head.fill, 5);
  EXPECT_EQ(l->head.colour, 0);
  EXPECT_EQ(l->head.arrowFirst, 0);
  EXPECT_EQ(l->head.arrowSecond, 0);
  EXPECT_EQ(l->head.arrowSize, 0.0f);

  const CadLine* arrows = read->at<CadLine>(4, kCadLine);
  ASSERT_NE(arrows, nullptr);
  expectLine(*arrows, 101, 202, 111, 222);
  EXPECT_EQ(arrows->head.arrowFirst, 1);
  EXPECT_EQ(arrows->head.arrowSecond, 1);
  EXPECT_EQ(arrows->head.arrowKind, 3);
  // The arrow size is stored in inches like the coordinates: 5 points become 5/72.
  EXPECT_FLOAT_EQ(arrows->head.arrowSize, 5 / 72.0f);
  EXPECT_FLOAT_EQ(arrows->head.lineWidth, 0.0f) << "no pen: g = 0";
}

TEST_F(EveryKind, Rectangles) {
  const CadRect* plain = read->at<CadRect>(5, kCadRect);
  ASSERT_NE(plain, nullptr);
  // Inset by g = 2 and normalised: v 8..52, h 18..62.
  expectLine(plain->edges[0], 8, 18, 52, 18, "left");
  // Each edge begins where the one before it ended, down the left side and round to the start: (8,
  // 18), (52, 18), (52, 62), (8, 62), (8, 18).
  expectLine(plain->edges[1], 52, 18, 52, 62, "bottom");
  expectLine(plain->edges[2], 52, 62, 8, 62, "right");
  expectLine(plain->edges[3], 8, 62, 8, 18, "top");
  for (const CadLine& e : plain->edges) {
    EXPECT_FLOAT_EQ(e.head.lineWidth, kPen2Width);
    // The edges carry the pen width but not the layer, which stands only in the rectangle's own
    // head. Code that uses an edge by itself has to take the layer from there.
    EXPECT_EQ(e.head.layer, 0);
  }
  EXPECT_EQ(plain->head.layer, 3);

  const CadRect* rotated = read->at<CadRect>(6, kCadRect);
  ASSERT_NE(rotated, nullptr);
  // A rotated rectangle takes its edges from four corner points A, B, C and D, with A at (0, 3)
  // and C at (20, 27), so the edges need not be level or upright.
  expectLine(rotated->edges[0], 0, 3, 4, 30, "A-B");
  expectLine(rotated->edges[1], 4, 30, 20, 27, "B-C");
  expectLine(rotated->edges[2], 20, 27, 16, 0, "C-D");
  expectLine(rotated->edges[3], 16, 0, 0, 3, "D-A");
}

TEST_F(EveryKind, RoundedRectangles) {
  const CadRoundRect* round = read->at<CadRoundRect>(7, kCadRoundRect);
  ASSERT_NE(round, nullptr);
  EXPECT_FLOAT_EQ(round->radius, 20 / 72.0f);
  EXPECT_EQ(round->cornersSet, 1);
  // The shape is 40 points high and the radius is 20, so the corners use up the whole height. The
  // left and right edges shrink to a single point, yet they keep their places in the array.
  expectLine(round->edges[0], 20, 0, 20, 0, "left");
  expectLine(round->edges[1], 40, 20, 40, 80, "bottom");
  expectLine(round->edges[2], 20, 100, 20, 100, "right");
  expectLine(round->edges[3], 0, 80, 0, 20, "top");
  // Top-left and bottom-right corners: centre, start, end.
  expectPoint(round->corners[0].centre, 20, 20);
  // A corner starts on the upright side and ends on the level one: corner 0 goes from (20, 0) on
  // the left to (0, 20) at the top, corner 2 from (20, 100) on the right to (40, 80) at the
  // bottom.
  expectPoint(round->corners[0].start, 20, 0);
  expectPoint(round->corners[0].end, 0, 20);
  expectPoint(round->corners[2].centre, 20, 80);
  expectPoint(round->corners[2].start, 20, 100);
  expectPoint(round->corners[2].end, 40, 80);
  EXPECT_FLOAT_EQ(round->corners[1].rx, 20 / 72.0f);

  const CadRoundRect* fromWord = read->at<CadRoundRect>(8, kCadRoundRect);
  ASSERT_NE(fromWord, nullptr);
  EXPECT_FLOAT_EQ(fromWord->radius, 1 / 72.0f);
  // With a radius of 1 the bottom edge runs from h 1 to 99, so almost the whole width of 100 is
  // left.
  expectLine(fromWord->edges[1], 40, 1, 40, 99, "bottom");

  const CadRoundRect* rotated = read->at<CadRoundRect>(9, kCadRoundRect);
  ASSERT_NE(rotated, nullptr);
  // A rotated rounded rectangle gets its edges but no corner arcs. The corner records stay at
  // zero, so cornersSet must be checked before they are used.
  EXPECT_EQ(rotated->cornersSet, 0);
  expectLine(rotated->edges[0], 0, 3, 4, 30, "A-B");
  expectPoint(rotated->corners[3].centre, 0, 0);
}

TEST_F(EveryKind, OvalsAndArcs) {
  const CadOval* oval = read->at<CadOval>(10, kCadOval);
  ASSERT_NE(oval, nullptr);
  // A centre of (5.5, 10.5) with radii of 4.5 down and 9.5 across means an outline from v 1 to 10
  // and h 1 to 20.
  expectPoint(oval->centre, 5.5, 10.5);
  EXPECT_FLOAT_EQ(oval->rx, 9.5f / 72);
  EXPECT_FLOAT_EQ(oval->ry, 4.5f / 72);

  // A quarter from twelve o'clock starts at 360, not 0; the rotated arc's
  // centre is the middle of its fourth and eighth outline points.
  struct ArcWant {
    int32_t index;
    // The end is the start plus the extent, brought back into one turn: 360 + 90 = 450 gives 90,
    // and 220 + 200 = 420 gives 60. The end can therefore be smaller than the start.
    float start, end, extent, rotation;
    double centre[2], from[2], to[2];  // (v, h) in points
    double rx, ry;
  } arcs[] = {{11, 360, 90, 90, 0, {101, 101}, {91, 101}, {101, 111}, 10, 10},
              {12, 220, 60, 200, 0.5f, {120, 240}, {101, 202}, {103, 204}, 20, 10}};
  for (const ArcWant& want : arcs) {
    const CadArc* arc = read->at<CadArc>(want.index, kCadArc);
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->startAngle, want.start);
    EXPECT_EQ(arc->endAngle, want.end);
    EXPECT_EQ(arc->extent, want.extent);
    EXPECT_EQ(arc->rotation, want.rotation);
    expectPoint(arc->centre, want.centre[0], want.centre[1], "centre");
    expectPoint(arc->start, want.from[0], want.from[1], "start");
    expectPoint(arc->end, want.to[0], want.to[1], "end");
    EXPECT_FLOAT_EQ(arc->rx, static_cast<float>(want.rx / 72));
    EXPECT_FLOAT_EQ(arc->ry, static_cast<float>(want.ry / 72));
  }
}

TEST_F(EveryKind, PointLists) {
  // A point list of two points comes out as a plain line, and the one-point list further down as a
  // point, so neither needs a member list.
  const CadLine* two = read->at<CadLine>(13, kCadLine);
  ASSERT_NE(two, nullptr);
  expectLine(*two, 11, 22, 13, 24);
  EXPECT_EQ(two->head.arrowFirst, 0);

  const CadPolygon* polygon = read->at<CadPolygon>(14, kCadPolygon);
  ASSERT_NE(polygon, nullptr);
  EXPECT_EQ(polygon->closed, 1);
  EXPECT_EQ(polygon->count, 3);
  // The member list has one entry more than count because the first point is repeated to close the
  // polygon. Loops over the members must go by the list's length and not by count.
  ASSERT_EQ(cadListCount(&polygon->members), 4);
  const double want[4][2] = {{5, 6}, {5, 16}, {15, 6}, {5, 6}};
  for (int i = 0; i < 4; ++i) {
    const CadPoint* p = static_cast<const CadPoint*>(cadListGet(&polygon->members, i));
    EXPECT_EQ(p->head.type, kCadPoint);
    expectPoint(p->p, want[i][0], want[i][1]);
    EXPECT_EQ(p->head.layer, 3);
  }
  EXPECT_EQ(polygon->head.colour, 0) << "colour word without 0x4000";

  const CadPolyline* polyline = read->at<CadPolyline>(15, kCadPolyline);
  ASSERT_NE(polyline, nullptr);
  // A polyline is left open, so its first point is not added again at the end.
  ASSERT_EQ(cadListCount(&polyline->members), 3);
  expectPoint(static_cast<const CadPoint*>(cadListGet(&polyline->members, 2))->p, 3, 3);

  const CadPoint* one = read->at<CadPoint>(16, kCadPoint);
  ASSERT_NE(one, nullptr);
  expectPoint(one->p, 7, 8);
  const CadPoint* marker = read->at<CadPoint>(17, kCadPoint);
  ASSERT_NE(marker, nullptr);
  // Negative file coordinates are kept: v = -1.5 lies above the origin and gives a positive y of
  // 1.5/72.
  expectPoint(marker->p, -1.5, -2.5);
}

TEST_F(EveryKind, GroupsNestThroughOneStackAcrossLayers) {
  const CadGroup* group = read->at<CadGroup>(18, kCadGroup);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->head.colour, 2);
  ASSERT_EQ(cadListCount(&group->members), 2) << "the skipped begin opened nothing";
  expectPoint(static_cast<const CadPoint*>(cadListGet(&group->members, 0))->p, 1, 1);
  expectPoint(static_cast<const CadPoint*>(cadListGet(&group->members, 1))->p, 2, 2);
  // The second layer's group stays open into the third.
  const CadGroup* open = read->at<CadGroup>(19, kCadGroup);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->head.layer, 2);
  ASSERT_EQ(cadListCount(&open->members), 2);
  const CadPoint* member = static_cast<const CadPoint*>(cadListGet(&open->members, 0));
  // A member keeps the number of the layer it was read from, here 1, although its group belongs to
  // 2. The numbers fall in file order: objects of the first layer carry 3.
  EXPECT_EQ(member->head.layer, 1);
  expectPoint(member->p, 4, 4);
  // Halving toward zero: -3 raw units give -1, where a shift would give -2.
  const CadPoint* odd = static_cast<const CadPoint*>(cadListGet(&open->members, 1));
  expectPoint(odd->p, -1 / 65536.0, -1 / 65536.0);
}

TEST(CadObject, AssignCopiesAllButTheColour) {
  CadObject from = {}, to = {};
  Read r("small");
  ASSERT_TRUE(r.walked);
  // A zeroed CadObject has no operations table, so a record from a real drawing supplies both the
  // table and the starting values.
  const CadObject* line = static_cast<const CadObject*>(cadListGet(&r.doc().objects, 0));
  from = *line;
  from.layer = 4, from.arrowFirst = 1, from.arrowKind = 2, from.arrowSize = 0.5f, from.dash = 1;
  from.dashCode = -2, from.fill = 9, from.colour = 6, from.lineWidth = 0.25f, from.locked = 1;
  to.colour = 3;
  // The target comes first and the source second. The colour is set to different values on the two
  // sides, 3 and 6, so the last check can tell that the target kept its own.
  line->ops->assign(&to, &from);
  EXPECT_EQ(to.layer, 4);
  EXPECT_EQ(to.arrowFirst, 1);
  EXPECT_EQ(to.arrowKind, 2);
  EXPECT_EQ(to.arrowSize, 0.5f);
  EXPECT_EQ(to.dashCode, -2);
  EXPECT_EQ(to.fill, 9);
  EXPECT_EQ(to.lineWidth, 0.25f);
  EXPECT_EQ(to.locked, 1);
  EXPECT_EQ(to.colour, 3);
}

// ---- Damaged drawings -----------------------------------------------------------------

struct CorruptCase {
  // The name picks the drawing and, with its hyphens replaced, also becomes the name of the test
  // case.
  const char* file;
  bool parses;
  int32_t objects;  // top-level objects after the walk (-1: not checked)
};

// The first three drawings must fail to parse. The others parse in spite of the damage, and the
// object count tells how much of them must survive the walk.
const CorruptCase kCorrupt[] = {
    {"section-ffffffff", false, -1},
    {"s9-ffffffff", false, -1},
    {"list-past-file", false, -1},
    {"w1-32767-short-s1", true, 1},
    {"offsets-outside", true, 2},  // the line of the small drawing and the plain text
    {"records-8-bytes", true, 1},
    {"points-below-offset", true, 1},
    {"name-at-last-byte", true, 1},
    {"count-past-list", true, 2},
    {"point-list-reused", true, 2},
};

class CadCorrupt : public ::testing::TestWithParam<CorruptCase> {};

// Checks the reader's own allocation counters against the file's size, so a huge length read from
// a damaged file cannot turn into a huge block. The total may reach 40 times the size plus 4096: a
// file of 100 bytes allows 8096 in all, but no single block above 100.
void expectBounded(const Read& r, size_t fileSize, const char* what) {
  EXPECT_LE(r.reader->largest, fileSize) << what << ": no single block beyond the file's size";
  EXPECT_LE(r.reader->allocated, 40 * fileSize + 4096) << what;
}

TEST_P(CadCorrupt, ReadsSafely) {
  const CorruptCase& c = GetParam();
  // The objects are walked only when parsing succeeded, which is why the drawings that must fail
  // have no count to check.
  Read r(c.file);
  EXPECT_EQ(r.parsed, c.parses);
  if (c.objects >= 0) {
    EXPECT_EQ(r.count(), c.objects);
  }
  expectBounded(r, bytesOf(c.file).size(), c.file);
  if (std::string(c.file) == "name-at-last-byte") {
    // The buffer starts out as "x" so that the empty string expected below must have been written
    // by the failing call.
    char name[256] = "x";
    const CadLayer* layer = static_cast<const CadLayer*>(cadListGet(&r.doc().layers, 1));
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(cadLayerName(&r.doc(), layer, name));
    EXPECT_STREQ(name, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Drawings, CadCorrupt, ::testing::ValuesIn(kCorrupt), [](const auto& info) {
  std::string n = info.param.file;
  // GoogleTest allows only letters, digits and underscores in the names of parameterised cases.
  for (char& ch : n)
    if (ch == '-') ch = '_';
  return n;
});

TEST(CadCorruptCut, EveryPrefixOfTheDrawingReadsSafely) {
  const std::vector<uint8_t> whole = bytesOf("every-kind");
  // Keeps the loop below from passing without testing anything when the fixture is missing or
  // nearly empty.
  ASSERT_GT(whole.size(), 1000u);
  // Starts at the empty file and stops one byte short of the whole, so each length in between is
  // tried. Even the loss of just the last byte must make parsing fail.
  for (size_t n = 0; n < whole.size(); ++n) {
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
    FILE* stream = nullptr;
    {
      // This constructor walks the objects although parsing failed, so the layers read before the
      // cut are exercised too. The block ends the Read before its stream is closed and while the
      // bytes in cut still exist.
      Read r(cut, &stream);
      EXPECT_FALSE(r.parsed) << "cut at " << n;
      expectBounded(r, n, "cut");
    }
    if (stream) std::fclose(stream);
  }
}

}  // namespace
