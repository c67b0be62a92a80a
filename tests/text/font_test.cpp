// The catalogue of vector font files, loading by name, reference counts and
// slots, the stroke glyph commands and their extents, and stroke files cut or
// bent in the ways a damaged file is.
#include <algorithm>
#include <cstring>

#include "font_testing.h"
#include "text/pdfwidth.h"

namespace {

using namespace font_testing;

// The 30-byte header of a shape table with the entry count at 28, the index,
// then the first shape's name bytes.
std::string qvxBytes(uint16_t entries, const std::string& name) {
  std::string b(30, '\0');
  // The count is stored low byte first: 3 entries give 03 00, then 4 * 3 index bytes, so the first
  // name starts at 30 + 12 = 42.
  b[28] = static_cast<char>(entries & 0xFF);
  b[29] = static_cast<char>(entries >> 8);
  b += std::string(4u * entries, '\x01');
  return b + name;
}

class Catalogue : public FontFiles {};

// The rows share one catalogue, so each list holds what earlier rows added and their order
// matters. A shape table is listed by the name inside it, with underscores turned to blanks, the
// trailing " 2" dropped and at most 24 characters kept; a stroke file by its path, cut at the
// first dot, so v1.2.fnt is "v1".
TEST_F(Catalogue, ListsFontFilesByTheirNamesOnce) {
  const struct {
    const char* file;
    std::string bytes;  // written when not empty
    std::vector<std::string> listed;
  } rows[] = {
      {"a.FNT", "", {"a"}},
      {"A.fnt", "", {"a"}},  // case-blind: the first file keeps the name
      {"x.txt", "x", {"a"}},
      {"missing.QVX", "", {"a"}},
      {"short.qvx", "abc", {"a"}},
      {"roman.qvx", qvxBytes(3, std::string("Roman_Simplex 2\0", 16)), {"a", "Roman Simplex"}},
      {"two.QVX", qvxBytes(1, std::string("Sans Bold\0", 10)), {"a", "Roman Simplex", "Sans Bold"}},
      {"long.QVX", qvxBytes(0, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"),
       {"a", "Roman Simplex", "Sans Bold", "ABCDEFGHIJKLMNOPQRSTUVWX"}},
      {"sub/dir/v1.2.fnt", "", {"a", "Roman Simplex", "Sans Bold", "ABCDEFGHIJKLMNOPQRSTUVWX", "v1"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    const std::string path = r.bytes.empty() ? dir + "/" + r.file : write(r.file, r.bytes);
    fntVFontInit(path.data(), static_cast<int32_t>(path.size()));
    EXPECT_EQ(catalogue(), r.listed);
  }
  EXPECT_EQ(fntCatalogAt(0)->kind, kFntKindStroke);
  EXPECT_EQ(fntCatalogAt(1)->kind, kFntKindShape);
  EXPECT_EQ(fntCatalogAt(1)->path, dir + "/roman.qvx");
}

TEST_F(Catalogue, NamesComeFromThePathBehindEitherSeparator) {
  // The name is taken from behind the last slash or backslash and ends at the first dot, which
  // also cuts a given name: "Given.Name" becomes "Given". With a null or empty name the path
  // supplies it.
  EXPECT_EQ(fntCatalogAdd(kFntKindStroke, "C:\\fonts\\Gothic.FNT", nullptr), 0);
  EXPECT_EQ(fntCatalogAdd(kFntKindStroke, "plain", ""), 0);
  EXPECT_EQ(fntCatalogAdd(kFntKindStroke, "/x/other.fnt", "Given.Name"), 0);
  // GOTHIC differs from the listed Gothic in case alone, so the add is refused with -1 and the
  // list stays at three.
  EXPECT_EQ(fntCatalogAdd(kFntKindStroke, "/y/GOTHIC.fnt", nullptr), -1);
  EXPECT_EQ(catalogue(), (std::vector<std::string>{"Gothic", "plain", "Given"}));
}

// ---- Loading -------------------------------------------------------------------------

class Loading : public FontFiles {
 protected:
  // The 'A' moves to (1, 0) and draws by (8, 21), ending at (9, 21). The file is only written
  // here: a test must announce its path before loading it by name.
  std::string romans() {
    return write("romans.FNT", fntBytes(21, 7,
                                        {{'A', 18, {0x22, 1, 0, 8, 21}},
                                         {'1', 20, {0x22, 6, 17, 2, 4}},
                                         {'7', 20, {0x22, 3, 21, 10, 0}}}));
  }
  void announce(const std::string& path) { fntVFontInit(path.data(), static_cast<int32_t>(path.size())); }
};

TEST_F(Loading, NamesFindTheirFontWithOrWithoutTheSuffix) {
  announce(romans());
  const int32_t a = load("romans.fnt");
  ASSERT_NE(font(a), nullptr);
  EXPECT_EQ(font(a)->name, "romans");
  EXPECT_EQ(font(a)->kind, kFntKindStroke);
  EXPECT_EQ(font(a)->isSystem, 0);
  EXPECT_EQ(load("romans"), a);
  EXPECT_EQ(load("romans.FNT"), a);
  // Loaded names are case-sensitive while the catalogue is not: another
  // spelling loads the file again.
  const int32_t b = load("ROMANS");
  EXPECT_NE(b, a);
  EXPECT_EQ(font(b)->kind, kFntKindStroke);
  EXPECT_EQ(fntTableCount(), 2);
}

// A name that matches neither a loaded font nor the catalogue still loads: it gets an entry with
// isSystem set, kind 0 and no stroke data. Loading it again finds that entry.
TEST_F(Loading, AnUnknownNameBecomesOneSystemEntry) {
  announce(romans());
  const int32_t a = load("Liberation Sans");
  ASSERT_NE(font(a), nullptr);
  EXPECT_EQ(font(a)->isSystem, 1);
  EXPECT_EQ(font(a)->kind, 0);
  EXPECT_EQ(font(a)->stroke, nullptr);
  EXPECT_EQ(font(a)->name, "Liberation Sans");
  EXPECT_EQ(load("Liberation Sans"), a);
  EXPECT_EQ(fntTableCount(), 1);
  // A system entry draws nothing.
  EXPECT_TRUE(steps(font(a), 'A').empty());
}

TEST_F(Loading, AFileThatFailsGivesWayToTheNextOfTheName) {
  announce(dir + "/gone/romansx.FNT");  // listed first, and matches "romans" over its length
  announce(romans());
  const int32_t a = load("romans");
  ASSERT_NE(font(a), nullptr);
  EXPECT_EQ(font(a)->kind, kFntKindStroke);
  EXPECT_NE(font(a)->stroke->offset['A'], kFntNoGlyph);
  EXPECT_NE(log.find("Cannot open '" + dir + "/gone/romansx.FNT'\n"), std::string::npos) << log;
}

TEST_F(Loading, ARecordTooBigEndsTheFileKeepingTheGlyphsBefore) {
  std::vector<uint8_t> big(300, 0x00);
  announce(write("cut.FNT", fntBytes(10, 3,
                                     {{'a', 5, {0x11, 0x12}},
                                      {'b', 6, {0x11, 0x21}},
                                      {'c', 7, {0x11, 0x33}},
                                      {'d', 8, big},
                                      {'e', 9, {0x11, 0x44}}})));
  FontRec* f = font(load("cut"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, kFntKindStroke);
  for (int code : {'a', 'b', 'c'}) EXPECT_NE(f->stroke->offset[code], kFntNoGlyph) << char(code);
  // 'd' is the refused record and 'e' a small one behind it: reading stops at the refusal instead
  // of skipping to the next record, and 'd' leaves no advance behind either.
  for (int code : {'d', 'e'}) EXPECT_EQ(f->stroke->offset[code], kFntNoGlyph) << char(code);
  EXPECT_EQ(f->advance['c'], 7);
  EXPECT_EQ(f->advance['d'], 0);
  EXPECT_NE(log.find("too big '" + dir + "/cut.FNT', 300\n"), std::string::npos) << log;
}

// The catalogue name leads the load to the shape file; when that cannot be read, the name ends as
// a system entry, as an unknown name does.
TEST_F(Loading, AShapeTableThatCannotBeReadFallsThroughToASystemEntry) {
  fntCatalogAdd(kFntKindShape, "/nowhere/iso.qvx", "ISO Simplex");
  FontRec* f = font(load("ISO Simplex"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->isSystem, 1);
  EXPECT_EQ(pdfWidthsFind("Plotter"), nullptr);
}

TEST_F(Loading, ReferencesKeepAFontAndTheLastReleaseFreesItsSlot) {
  announce(romans());
  const int32_t a = load("romans");
  // Loading takes no reference, so the count runs from 0 to 300 and back to 1. In one byte 300
  // would wrap to 44, and the 44th release would free the font.
  for (int k = 0; k < 300; ++k) ASSERT_EQ(fntAddRef(a), 0);
  for (int k = 0; k < 299; ++k) ASSERT_EQ(fntRelease(a), 0);
  ASSERT_NE(font(a), nullptr) << "a byte-wide count would have let go of it";
  EXPECT_EQ(font(a)->refCount, 1u);
  EXPECT_EQ(fntRelease(a), 0);
  FontRec* rec = nullptr;
  EXPECT_EQ(fntGet(a, &rec), kFntEmptySlot);
  EXPECT_EQ(fntAddRef(a), -1);
  EXPECT_EQ(fntRelease(a), -1);
  // The empty slot is the next font's.
  EXPECT_EQ(load("Other"), a);
  EXPECT_EQ(load("Third"), a + 1);
}

TEST_F(Loading, BadIndexesAreReportedAndChangeNothing) {
  const int32_t a = load("Sys");
  FontRec* rec = nullptr;
  // One below the range, the first past the last entry, and one too large for 16 bits.
  for (int32_t bad : {-1, a + 1, 70000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(fntGet(bad, &rec), kFntBadIndex);
    EXPECT_EQ(fntAddRef(bad), -1);
    EXPECT_EQ(fntRelease(bad), -1);
  }
  EXPECT_EQ(rec, nullptr);
  EXPECT_EQ(fntGet(a, &rec), 0);
  EXPECT_EQ(rec->refCount, 0u);
}

// ---- Glyphs -------------------------------------------------------------------------

class Glyphs : public FontFiles {
 protected:
  // Each call needs a new catalogue name: a repeated one would be refused, and the load would
  // return the font made before. So g.FNT is rewritten and announced as g0, g1 and so on.
  FontRec* one(const std::vector<uint8_t>& commands, uint8_t advance = 9) {
    const std::string path = write("g.FNT", fntBytes(10, 2, {{'g', advance, commands}}));
    fntCatalogAdd(kFntKindStroke, path.c_str(), ("g" + std::to_string(n)).c_str());
    return font(load("g" + std::to_string(n++)));
  }
  int n = 0;
};

TEST_F(Glyphs, CommandsDrawFromTheOriginAndReturnToIt) {
  const struct {
    const char* what;
    // The high half of a command byte picks the form, 1 for nibble pairs and 2 for byte pairs, and
    // the low half counts the vectors: 0x13 takes three bytes, 0x22 two pairs. A count beyond the
    // data is cut to the whole vectors left, so 0x25 with three bytes gives one.
    std::vector<uint8_t> commands;
    // A command's first vector is a move, the rest are drawn, and a move back closes it. In the
    // first row 0x12, 0x3F, 0x8E are (1, 2), (3, -1), (-8, -2), which end at (-4, -1), so the
    // return is (4, 1); the advance of 9 comes last.
    std::vector<Step> want;
  } rows[] = {
      {"nibble vectors", {0x13, 0x12, 0x3F, 0x8E}, {{0, 1, 2}, {1, 3, -1}, {1, -8, -2}, {0, 4, 1}, {0, 9, 0}}},
      {"byte pairs", {0x22, 5, 0xFD, 0xFE, 7}, {{0, 5, -3}, {1, -2, 7}, {0, -3, -4}, {0, 9, 0}}},
      {"two commands", {0x11, 0x11, 0x21, 3, 4}, {{0, 1, 1}, {0, -1, -1}, {0, 3, 4}, {0, -3, -4}, {0, 9, 0}}},
      {"other bytes skipped", {0x00, 0x31, 0xFF, 0x11, 0x22}, {{0, 2, 2}, {0, -2, -2}, {0, 9, 0}}},
      {"empty command", {0x10}, {{0, 0, 0}, {0, 9, 0}}},
      {"nibbles past the end", {0x1F, 0x23}, {{0, 2, 3}, {0, -2, -3}, {0, 9, 0}}},
      {"pairs past the end", {0x25, 1, 2, 3}, {{0, 1, 2}, {0, -1, -2}, {0, 9, 0}}},
      {"odd pair list", {0x21, 4, 5, 0x11}, {{0, 4, 5}, {0, -4, -5}, {0, 0, 0}, {0, 9, 0}}},
      {"no commands", {}, {{0, 9, 0}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    FontRec* f = one(r.commands);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(steps(f, 'g'), r.want);
  }
}

TEST_F(Glyphs, ACodeWithoutAGlyphDrawsNothingAndDoesNotAdvance) {
  FontRec* f = one({0x11, 0x11});
  for (int32_t code : {int32_t{'h'}, 0, 255, -1, 256}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(steps(f, code).empty());
    // The ones show that the call writes the zeros itself instead of leaving the box alone.
    int8_t box[4] = {1, 1, 1, 1};
    EXPECT_EQ(fntGlyphExtent(f, code, box), 0);
    EXPECT_EQ(std::vector<int8_t>(box, box + 4), std::vector<int8_t>(4, 0));
  }
}

TEST_F(Glyphs, ExtentsHoldTheDrawnPointsAndTheOrigin) {
  const std::string path = write("e.FNT", fntBytes(30, 8,
                                                   {{'a', 12, {0x22, 2, 3, 4, 0xFB}},
                                                    {'b', 7, {0x22, 0xF6, 0xF6, 0xFF, 0xFF}},
                                                    {'2', 10, {0x22, 0, 0, 0, 25}},
                                                    {'8', 10, {0x22, 1, 20, 1, 7, 0x22, 100, 100, 2, 2}},
                                                    {'z', 5, {0x11, 0x77}}}));
  fntCatalogAdd(kFntKindStroke, path.c_str(), nullptr);
  FontRec* f = font(load("e"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->above, 30);
  EXPECT_EQ(f->below, 8);
  const struct {
    int code;
    // Left, bottom, right, top. In '8' the first command ends at (2, 27); going on from there, the
    // second would reach 27 + 102 = 129, which a signed byte cannot hold.
    std::vector<int8_t> box;
  } rows[] = {
      {'a', {0, -2, 6, 3}},     // from (2, 3) to (6, -2), with the origin
      {'b', {-11, -11, 0, 0}},  // drawn from (-10, -10) to (-11, -11)
      {'2', {0, 0, 0, 25}},
      {'8', {0, 0, 102, 102}},  // each command starts again at the origin
      {'z', {0, 0, 0, 0}},      // one vector is a move only
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(char(r.code));
    const std::vector<int8_t> kept(f->stroke->extent[r.code], f->stroke->extent[r.code] + 4);
    EXPECT_EQ(kept, r.box);
    int8_t box[4];
    EXPECT_EQ(fntGlyphExtent(f, r.code, box), f->advance[r.code]);
    EXPECT_EQ(std::vector<int8_t>(box, box + 4), r.box);
  }
  EXPECT_EQ(f->digitHeight, 102) << "the greatest top of the digits";
}

TEST_F(Glyphs, MeasuringAGlyphKeepsTheMeasuringState) {
  FontRec* f = one({0x22, 2, 3, 4, 5});
  // The state is shared. These values differ from what the glyph gives, so a call that measured
  // through the state without restoring it would show.
  fntMeasureState = FntMeasure{100, -4, {7, -9, 120, 3}};
  int8_t box[4];
  EXPECT_EQ(fntGlyphExtent(f, 'g', box), 9);
  EXPECT_EQ(fntMeasureState.x, 100);
  EXPECT_EQ(fntMeasureState.y, -4);
  EXPECT_EQ(std::vector<int32_t>(fntMeasureState.box, fntMeasureState.box + 4),
            (std::vector<int32_t>{7, -9, 120, 3}));
  fntMeasureState = FntMeasure{};
}

// ---- Damaged files ----------------------------------------------------------------------

class Damaged : public FontFiles {};

TEST_F(Damaged, StrokeFilesLoadOrFailWithTheirReason) {
  // One whole glyph for the damaged rows to follow. A record is code, advance, a two-byte length
  // with the high byte first, then the commands, so "00 09" promises nine bytes where two are
  // left.
  const std::string good = fntBytes(9, 3, {{'a', 5, {0x12, 0x11, 0x22}}});
  std::vector<Glyph> repeated;
  // 300 * 250 = 75,000 command bytes under one code, more than 16 bits can count if each repeat
  // were kept.
  for (int k = 0; k < 300; ++k) repeated.push_back({'r', static_cast<uint8_t>(k), std::vector<uint8_t>(250, 0x11)});
  const struct {
    const char* what;
    std::string bytes;
    // A header under 28 bytes or a record cut short fails the file, even with a whole 'a' before
    // it. A length over the limit only ends it: the load returns 0 and 'a' stays.
    int rc;
    const char* logged;  // a part of the log line
    std::vector<int> glyphs;
  } rows[] = {
      {"empty file", "", -1, "Cannot read", {}},
      {"short header", std::string(27, '\0'), -1, "Cannot read", {}},
      {"header only", std::string(28, '\0'), 0, "", {}},
      {"cut record head", good + "b\x05", -1, "bad read", {}},
      {"length past the end", good + std::string("b\x05\x00\x09\x11\x11", 6), -1, "bad read", {}},
      {"huge length", good + std::string("b\x05\xFF\xFF", 4), 0, "too big", {'a'}},
      {"0x1F with one byte left", fntBytes(9, 3, {{'f', 4, {0x1F, 0x77}}}), 0, "", {'f'}},
      {"0x2F with three bytes left", fntBytes(9, 3, {{'f', 4, {0x2F, 1, 2, 3}}}), 0, "", {'f'}},
      {"repeated codes", fntBytes(9, 3, repeated), 0, "", {'r'}},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    log.clear();
    const std::string path = write("d" + std::to_string(n++) + ".FNT", r.bytes);
    // Loaded straight into a local record, outside the font table, so no release frees the stroke
    // data and the test must delete it.
    FontRec rec{};
    EXPECT_EQ(fntLoadStrokeFile(path.c_str(), &rec), r.rc);
    EXPECT_NE(log.find(r.logged), std::string::npos) << log;
    if (r.rc != 0) {
      EXPECT_EQ(rec.stroke, nullptr);
      continue;
    }
    ASSERT_NE(rec.stroke, nullptr);
    std::vector<int> have;
    for (int code = 0; code < 256; ++code) {
      if (rec.stroke->offset[code] == kFntNoGlyph) continue;
      have.push_back(code);
      ASSERT_LT(rec.stroke->offset[code], rec.stroke->data.size());
      // The byte at the offset is the command count and the commands follow, so offset + 1 + count
      // may reach the end of the data but not pass it.
      EXPECT_LE(rec.stroke->offset[code] + 1u + rec.stroke->data[rec.stroke->offset[code]], rec.stroke->data.size());
      steps(&rec, code);  // under the sanitizers: no read past the glyph
    }
    EXPECT_EQ(have, r.glyphs);
    delete rec.stroke;
  }
}

TEST_F(Damaged, ARepeatedCodeKeepsItsFirstRecord) {
  const std::string path = write("rep.FNT", fntBytes(9, 3,
                                                     {{'r', 4, {0x21, 1, 1}},
                                                      {'s', 6, {0x21, 2, 2}},
                                                      {'r', 8, {0x21, 3, 3}}}));
  FontRec rec{};
  ASSERT_EQ(fntLoadStrokeFile(path.c_str(), &rec), 0);
  EXPECT_EQ(rec.advance['r'], 4);
  EXPECT_EQ(steps(&rec, 'r'), (std::vector<Step>{{0, 1, 1}, {0, -1, -1}, {0, 4, 0}}));
  // Two kept records of one count byte and three command bytes each: 2 * (1 + 3) = 8. The second
  // 'r' adds nothing.
  EXPECT_EQ(rec.stroke->data.size(), 8u);
  delete rec.stroke;
}

TEST_F(Damaged, AMissingFileIsLoggedAndFails) {
  FontRec rec{};
  const std::string path = dir + "/none.FNT";
  EXPECT_EQ(fntLoadStrokeFile(path.c_str(), &rec), -1);
  EXPECT_EQ(log, "Cannot open '" + path + "'\n");
  EXPECT_EQ(rec.stroke, nullptr);
}

}  // namespace
