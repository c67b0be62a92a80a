// The IGES writer's texts, dimensions and annotation groups over objects
// made through their classes in this process (texts measured with the
// pinned fonts): the records compared with what each object holds, the
// gathered notes' strings read whole by the layout checker, the file as
// OpenCASCADE's reader sees it, and read back by our own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/objattr.h"
#include "base/log.h"
#include "classes/clump.h"
#include "classes/contain.h"
#include "classes/fill.h"
#include "dimension/adimen.h"
#include "dimension/arclendi.h"
#include "dimension/dimen.h"
#include "dimension/gdt.h"
#include "dimension/label.h"
#include "dimension/ldimen.h"
#include "dimension/rdimen.h"
#include "fe/stack.h"
#include "model/group.h"
#include "model/vertex.h"
#include "plugins/IgesExport/igesdim.h"
#include "plugins/IgesExport/igesentity.h"
#include "plugins/IgesExport/igesout.h"
#include "plugins/IgesImport/igesin.h"
#include "tests/dimension/dimen_testing.h"
#include "tests/kit/checker.h"
#include "tests/plugins/iges_out_file.h"
#include "tests/plugins/iges_notes_world.h"
#include "tests/plugins/iges_world.h"
#include "text/balloon.h"
#include "text/txapic.h"
#include "text/txlayout.h"
#include "text/txobj.h"
#include "view/vwsheet.h"

namespace {

using iges_notes_world::IgesNotesWorld;

namespace fs = std::filesystem;
using iges_out_file::Entity;
using iges_out_file::File;

// The records the writer reads by offset are the program's.
static_assert(offsetof(DimObj, d.lines) == kIgesDimLinesAt);
static_assert(offsetof(DimObj, d.text) == kIgesDimTextAt);
static_assert(offsetof(DimLine, kind) == kIgesDimLineKindAt);
static_assert(offsetof(DimLine, next) == kIgesDimLineNextAt);
static_assert(offsetof(DimLine, p0) == kIgesDimLineP0At);
static_assert(offsetof(DimLine, p1) == kIgesDimLineP1At);
static_assert(offsetof(Vertex, p) == kIgesVertexPointAt);
static_assert(offsetof(GdtFrame, height) == kIgesGdtHeightAt);
static_assert(offsetof(GdtFrame, members) == kIgesGdtMembersAt);
static_assert(offsetof(GdtFrame, placement) == kIgesGdtPlacementAt);
static_assert(offsetof(GdtLabel, arrowPt) == kIgesLabelArrowAt);
static_assert(offsetof(GdtLabel, attachPt) == kIgesLabelAttachAt);
static_assert(offsetof(GdtLabel, labelPt) == kIgesLabelPointAt);
static_assert(offsetof(GdtLabel, frame) == kIgesLabelFrameAt);
static_assert(offsetof(GdtLabel, kind) == kIgesLabelKindAt);
static_assert(offsetof(BalloonObj, text1) == kIgesBalloonText1At);
static_assert(offsetof(BalloonObj, text2) == kIgesBalloonText2At);
static_assert(offsetof(BalloonObj, tip) == kIgesBalloonTipAt);
static_assert(offsetof(BalloonObj, leaderEnd) == kIgesBalloonLeaderEndAt);
static_assert(offsetof(BalloonObj, attach) == kIgesBalloonAttachAt);
static_assert(offsetof(BalloonObj, members) == kIgesBalloonMembersAt);
static_assert(offsetof(BalloonObj, placement) == kIgesBalloonPlacementAt);
static_assert(kDimLine == kIgesDimLine && kDimLineArrow0 == kIgesDimArrow0 && kDimLineArrows == kIgesDimArrows);
static_assert(kDimArc == kIgesDimArcFirst && kDimArcArrow0 == kIgesDimArcArrow0 && kDimArcPlain == kIgesDimArcLast);
static_assert(kLDimOrdinate == kIgesOrdinate);

// "%.6f", as the writer's reals at precision 6.
std::string r6(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}
std::string reals(std::initializer_list<double> values) {
  std::string out;
  for (double v : values) out += r6(v) + ",";
  return out;
}

// One piece of a text's line walk.
struct Piece {
  std::string text;
  double x, depth, width, ascent, descent;
  double m[16];
};
std::vector<Piece>* walking = nullptr;
int32_t walk(GObj*, Style*, const char* chars, int32_t count, double x, double depth, double width, double ascent,
             double descent, const double* m) {
  Piece p{std::string(chars, static_cast<size_t>(count)), x, depth, width, ascent, descent, {}};
  std::memcpy(p.m, m, sizeof p.m);
  walking->push_back(p);
  return 0;
}
std::vector<Piece> piecesOf(GObj* text) {
  std::vector<Piece> out;
  walking = &out;
  txDxfText(text, walk);
  walking = nullptr;
  return out;
}

// The Hollerith strings of a 212 record, in order.
std::vector<std::string> noteStrings(const std::string& record) {
  std::vector<std::string> out;
  for (size_t i = 0; i < record.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(record[i])) || (i > 0 && record[i - 1] != ',')) continue;
    size_t h = i;
    while (h < record.size() && std::isdigit(static_cast<unsigned char>(record[h]))) ++h;
    if (h >= record.size() || record[h] != 'H') continue;
    const size_t n = std::stoul(record.substr(i, h - i));
    out.push_back(record.substr(h + 1, n));
    i = h + n;
  }
  return out;
}

class IgesExportNotes : public IgesNotesWorld {
 protected:
  IgesExportNotes() : IgesNotesWorld("igesnotes") {}

  // Writes the objects at the precision; the file read back.
  File write(const std::vector<GObj*>& objs, uint32_t precision = 6, const std::string& name = "out.igs") {
    path_ = scratch_.path + "/" + name;
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    Group* g = grpEnd();
    objRef(reinterpret_cast<GObj*>(g));
    EXPECT_EQ(igesWriteCallback(path_.data(), static_cast<int32_t>(path_.size()), precision, g), 0);
    grpFree(g);
    return iges_out_file::parse(iges_out_file::slurp(path_));
  }

  // A text of the characters at the placement (16 values, rows).
  GObj* makeText(const char* chars, const double* m, double size = 0.25) {
    GObj* t = hold(textMake(kTxAttrText, chars, static_cast<int32_t>(std::strlen(chars)), kTxAttrFontName, "Arial", 5,
                            kTxAttrSize, size, kTxAttrEnd));
    // The anchor places the matrix's origin again.
    const double anchor[3] = {m ? m[3] : 0, m ? m[7] : 0, m ? m[11] : 0};
    if (t && m) textSetAttr(t, kTxAttrMatrix, m, kTxAttrAnchor, anchor, kTxAttrEnd);
    return t;
  }
  // A dimension of the DXF type through the program's entry, brought up
  // to date.
  DimObj* dim(int32_t type, std::vector<std::vector<double>> pts) {
    double p[5][3] = {};
    for (size_t i = 0; i < pts.size() && i < 5; ++i)
      for (size_t k = 0; k < 3; ++k) p[i][k] = pts[i][k];
    GObj* d = hold(dimDXFIn(type, "#", 1, static_cast<int32_t>(pts.size()), p, 0, 0, 0));
    if (!d) return nullptr;
    put(d, "textsize", real(0.25));
    put(d, "arrowtype", integer(1));
    put(d, "fontName", text("Arial"));
    objChanged(d, 0);
    return reinterpret_cast<DimObj*>(d);
  }
  static std::vector<const DimLine*> lines(const DimObj* d) {
    std::vector<const DimLine*> out;
    for (const DimLine* l = d->d.lines; l; l = l->next) out.push_back(l);
    return out;
  }
  // The dimension's records replaced by these.
  static void setLines(DimObj* d, const std::vector<DimLine>& recs) {
    dimLinesFree(d);
    for (auto it = recs.rbegin(); it != recs.rend(); ++it) dimLineAdd(d, it->kind, it->p0, it->p1, it->aux, it->normal);
  }

  // The one object of the group a built-in left on the stack, held.
  GObj* popMember() {
    FeObj g;
    fePopOpStack(&g);
    void* rec = nullptr;
    GObj* out = nullptr;
    if (feFobConvert(&g, "group", &rec) == 0 && rec)
      grpForEach(static_cast<Group*>(rec), [&](GObj* m) {
        out = hold(m);
        return 0;
      });
    feFree(&g);
    return out;
  }
  // A GD&T frame of one tolerance row (the datum text given) at (x, y),
  // height 0.5, colour 3.
  GObj* frame(const std::string& datum, double x, double y) {
    EXPECT_EQ(feExecute(("aGDTClear 0 3 aSetGDT_S 1 (0.1) aGDTStr 2 (" + datum + ") aGDTStr " + r6(x) + " " +
                         r6(y) + " 0 0.5 3 aGDTStand")
                            .c_str()),
              0);
    return popMember();
  }
  // A label of the kind from A to B, its frame of one tolerance row (with
  // the datum text when given), arrow type 1, colour 3, height 0.5.
  GObj* label(int32_t kind, const double a[3], const double b[3], const std::string& datum = "") {
    vectCopy3(a, labelTracked().arrow);
    vectCopy3(b, labelTracked().label);
    const std::string settings = "aGDTClear 0 3 aSetGDT_S 1 (0.1) aGDTStr " + (datum.empty() ? "" : "2 (" + datum + ") aGDTStr ");
    EXPECT_EQ(feExecute((settings + "[ ] " + std::to_string(kind) + " 1 3 0.5 aGDTLabel").c_str()), 0);
    return popMember();
  }
  // A circle balloon from the tip with arrow kind 1, text "7", colour 5.
  GObj* balloon(const double tip[3], const double end[3]) {
    ballSetTracked(tip, end);
    GObj* b = nullptr;
    EXPECT_EQ(ballCreate(nullptr, 0, 1, 0.6, 0.25, "7", 1, "", 0, 5, &b), 0);
    return hold(b);
  }
  static std::vector<const Entity*> between(const File& f, int32_t from, int32_t to) {
    std::vector<const Entity*> out;
    for (const Entity& e : f.entities)
      if (e.pointer > from && e.pointer < to) out.push_back(&e);
    return out;
  }

  std::string path_;
};

constexpr double kFullTurn = 6.283185308;

double determinant(const double* m) {
  return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
         m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// Each laid-out line a note: level ones turned by their angle and taken
// into model space, a mirrored one flagged, one in a vertical plane written
// in its own frame through a 124.
TEST_F(IgesExportNotes, TextLinesAreNotesLevelMirroredOrInTheirOwnFrame) {
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  struct Case {
    const char* what;
    double m[16];
    bool xform;
    int32_t mirror;
    double angle;
  } cases[] = {
      {"turned 30 degrees", {c, -s, 0, 1, s, c, 0, 2, 0, 0, 1, 0.5, 0, 0, 0, 1}, false, 0, M_PI / 6},
      // Its x axis reversed: the first row negated turns it by -30 degrees.
      {"mirrored", {-c, -s, 0, 1, -s, c, 0, 2, 0, 0, 1, 0, 0, 0, 0, 1}, false, 1, kFullTurn - M_PI / 6},
      {"standing in the plane y = 2", {1, 0, 0, 1, 0, 0, -1, 2, 0, 1, 0, 3, 0, 0, 0, 1}, true, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    GObj* t = makeText("AB", k.m);
    ASSERT_NE(t, nullptr);
    const std::vector<Piece> pieces = piecesOf(t);
    ASSERT_EQ(pieces.size(), 1u);
    const Piece& p = pieces[0];
    EXPECT_EQ(determinant(p.m) < 0, k.mirror == 1);
    const File f = write({t});
    ASSERT_EQ(f.entities.size(), k.xform ? 2u : 1u);
    const Entity& note = f.entities.back();
    double at[3] = {p.x, -p.depth, 0};
    if (k.xform) {
      const Entity& x = f.entities.front();
      EXPECT_EQ(x.type(), 124);
      EXPECT_EQ(x.status(), "00010000");
      std::string rows = "124,";
      for (int32_t i = 0; i < 12; ++i) rows += r6(p.m[i]) + ",";
      rows.back() = ';';
      EXPECT_EQ(x.record, rows);
      EXPECT_EQ(note.xform(), x.pointer);
    } else {
      const double local[3] = {at[0], at[1], at[2]};
      vectXform3(local, p.m, at);
      EXPECT_EQ(note.xform(), 0);
    }
    EXPECT_EQ(note.record, "212,1,2," + reals({p.width, 0.9 * (p.ascent + p.descent)}) + "1,1.570796," +
                               r6(k.angle) + "," + std::to_string(k.mirror) + ",0," + reals({at[0], at[1], at[2]}) +
                               "2HAB;");
    EXPECT_EQ(note.status(), "00000000");
    EXPECT_EQ(note.form(), 0);
    EXPECT_EQ(note.weight(), 1);
  }
}

// A pen-plotter font's note is as high as the font's size; others are 0.9
// of the line's height.
TEST_F(IgesExportNotes, APlotterFontsNoteIsAsHighAsItsSize) {
  for (const char* font : {"plotsimplex", "Arial"}) {
    SCOPED_TRACE(font);
    GObj* t = hold(textMake(kTxAttrText, "AB", 2, kTxAttrFontName, font, static_cast<int32_t>(std::strlen(font)),
                            kTxAttrSize, 0.4, kTxAttrEnd));
    ASSERT_NE(t, nullptr);
    const Piece p = piecesOf(t).at(0);
    const File f = write({t});
    ASSERT_EQ(f.entities.size(), 1u);
    const double height = std::strcmp(font, "Arial") == 0 ? 0.9 * (p.ascent + p.descent) : 0.4;
    EXPECT_EQ(f.entities[0].params().at(4), r6(height));
  }
}

// A line longer than a note's string holds is cut at 511 characters.
TEST_F(IgesExportNotes, ALongLineIsCutTo511Characters) {
  const std::string chars(600, 'x');
  GObj* t = makeText(chars.c_str(), nullptr);
  ASSERT_NE(t, nullptr);
  textSetAttr(t, kTxAttrOneLine, 1, kTxAttrEnd);
  ASSERT_EQ(piecesOf(t).at(0).text.size(), 600u);
  const File f = write({t});
  ASSERT_EQ(f.entities.size(), 1u);
  EXPECT_EQ(f.entities[0].params().at(2), "511");
  EXPECT_EQ(noteStrings(f.entities[0].record), (std::vector<std::string>{chars.substr(0, 511)}));
  KX_EXPECT_CHECKER(checker::python({checker::script("plugins/iges_check.py"), path_}));
}

// The dimension, its note, leaders and witness lines from its records; at
// z = 3 the dimension's 124 only lifts it, and the records stay in its
// plane with ZT 0.
TEST_F(IgesExportNotes, ALinearDimensionAtZ3IsLiftedByItsOwn124) {
  DimObj* d = dim(0, {{0, 0, 3}, {4, 0, 3}, {2, 1, 3}});
  ASSERT_NE(d, nullptr);
  std::vector<const DimLine*> witness, leaders;
  for (const DimLine* l : lines(d)) {
    if (l->kind == kDimLine) witness.push_back(l);
    if ((l->kind == kDimLineArrow0 || l->kind == kDimLineArrows) && leaders.size() < 2) leaders.push_back(l);
  }
  ASSERT_EQ(witness.size(), 2u);
  ASSERT_EQ(leaders.size(), 2u);
  const File f = write({&d->g});
  std::vector<int32_t> types;
  for (const Entity& e : f.entities) types.push_back(e.type());
  EXPECT_EQ(types, (std::vector<int32_t>{124, 124, 212, 106, 106, 214, 214, 216}));
  ASSERT_EQ(f.entities.size(), 8u);
  EXPECT_EQ(f.entities[0].record, "124," + reals({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}) + "3.000000;");
  const Entity& dimension = f.entities.back();
  EXPECT_EQ(dimension.xform(), f.entities[0].pointer);
  EXPECT_EQ(dimension.record, "216,5,11,13,7,9;");
  // The note: the shown text, in its own 124.
  const Entity& note = f.at(5);
  EXPECT_EQ(note.status(), "00010100");
  EXPECT_EQ(note.xform(), 3);
  EXPECT_EQ(noteStrings(note.record), (std::vector<std::string>{piecesOf(d->d.text).at(0).text}));
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const DimLine* w = witness[i];
    const double dx = w->p0[0] - w->p1[0], dy = w->p0[1] - w->p1[1], len = std::hypot(dx, dy);
    const Entity& e = f.at(7 + 2 * static_cast<int32_t>(i));
    EXPECT_EQ(e.record, "106,1,3,0.000000," +
                            reals({w->p0[0] + 0.1 * dx / len, w->p0[1] + 0.1 * dy / len, w->p0[0], w->p0[1], w->p1[0]}) +
                            r6(w->p1[1]) + ";");
    EXPECT_EQ(e.form(), 40);
    EXPECT_EQ(e.status(), "00010100");
    double ab[2];
    arrowSize(1, 0.25, ab);
    const DimLine* l = leaders[i];
    const Entity& a = f.at(11 + 2 * static_cast<int32_t>(i));
    EXPECT_EQ(a.record, "214,1," + reals({ab[0], ab[1], 0, l->p0[0], l->p0[1], l->p1[0]}) + r6(l->p1[1]) + ";");
    EXPECT_EQ(a.form(), igesArrowForm(1));
    EXPECT_EQ(a.status(), "00010100");
  }
}

// Off the xy plane the dimension gets its frame (x along the measured
// points, z across to the text point); every point is written in it and
// the note's placement too.
TEST_F(IgesExportNotes, ALinearDimensionOffThePlaneIsWrittenInItsFrame) {
  DimObj* d = dim(1, {{1, 0, 0}, {1, 0, 4}, {1, 2, 2}});
  ASSERT_NE(d, nullptr);
  double p0[3], p1[3], tp[3];
  objGetAttr(&d->g, "pt0", '3' * 256 + 'D', p0, nullptr);
  objGetAttr(&d->g, "pt1", '3' * 256 + 'D', p1, nullptr);
  objGetAttr(&d->g, "textpt", '3' * 256 + 'D', tp, nullptr);
  double x[3], t[3], z[3], y[3];
  vectNorm3(vectSub3(p1, p0, x), x);
  vectNorm3(vectCross(x, vectSub3(tp, p0, t), z), z);
  vectCross(z, x, y);
  auto local = [&](const double* p) {
    double v[3];
    vectSub3(p, p0, v);
    return std::array<double, 3>{vectDot3(v, x), vectDot3(v, y), vectDot3(v, z)};
  };
  const File f = write({&d->g});
  ASSERT_FALSE(f.entities.empty());
  EXPECT_EQ(f.entities[0].record, "124," + reals({x[0], y[0], z[0], p0[0], x[1], y[1], z[1], p0[1], x[2], y[2], z[2]}) +
                                      r6(p0[2]) + ";");
  EXPECT_EQ(f.entities.back().type(), 216);
  EXPECT_EQ(f.entities.back().xform(), 1);
  std::vector<std::array<double, 3>> ends;
  for (const DimLine* l : lines(d))
    if (l->kind == kDimLine) ends.push_back(local(l->p1));
  const auto witness = f.ofType(106);
  ASSERT_EQ(witness.size(), ends.size());
  for (size_t i = 0; i < ends.size(); ++i) {
    const std::vector<double> v = witness[i]->reals();
    EXPECT_NEAR(v[8], ends[i][0], 1e-6);
    EXPECT_NEAR(v[9], ends[i][1], 1e-6);
    EXPECT_NEAR(ends[i][2], 0, 1e-9) << "in the frame's plane";
  }
  // The note's 124: the text's placement in the dimension's frame.
  const Piece p = piecesOf(d->d.text).at(0);
  const auto notes = f.ofType(212);
  ASSERT_EQ(notes.size(), 1u);
  const std::vector<double> m = f.at(notes[0]->xform()).reals();
  const double origin[3] = {p.m[3], p.m[7], p.m[11]};
  const auto o = local(origin);
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(m[4 + 4 * i], o[static_cast<size_t>(i)], 1e-6);
}

// Stacked tolerances: the text before the block with each of its lines, the
// second string a line lower; a deviation's size codes are left out.
TEST_F(IgesExportNotes, StackedTolerancesGiveTwoStrings) {
  struct Case {
    int32_t style;
    std::vector<std::string> strings;
  } cases[] = {
      {3, {"4.1", "3.95"}},
      {2, {"4+.1", "4-.05"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    DimObj* d = dim(0, {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}});
    ASSERT_NE(d, nullptr);
    put(d, "dimstyle", integer(c.style));
    put(d, "tolupper", text("0.1"));
    put(d, "tollower", text("-0.05"));
    objChanged(&d->g, 0);
    const File f = write({&d->g});
    const auto notes = f.ofType(212);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(noteStrings(notes[0]->record), c.strings) << notes[0]->record;
    const std::vector<double> v = notes[0]->reals();
    ASSERT_GE(v.size(), 24u);
    EXPECT_EQ(v[1], 2);
    // X equal, the second Y lower.
    EXPECT_EQ(v[10], v[22]);
    EXPECT_LT(v[23], v[11] - 0.2);
  }
}

TEST_F(IgesExportNotes, DiameterDimensionsWriteNothingWithoutLineRecords) {
  DimObj* d = dim(3, {{-1, 0, 0}, {1, 0, 0}});
  ASSERT_NE(d, nullptr);
  std::vector<const DimLine*> leaders;
  for (const DimLine* l : lines(d))
    if ((l->kind == kDimLineArrow0 || l->kind == kDimLineArrows) && leaders.size() < 2) leaders.push_back(l);
  ASSERT_FALSE(leaders.empty());
  double centre[3] = {};
  objGetAttr(&d->g, "ctrpt", '3' * 256 + 'D', centre, nullptr);
  File f = write({&d->g});
  ASSERT_FALSE(f.entities.empty());
  const Entity& dia = f.entities.back();
  EXPECT_EQ(dia.type(), 206);
  const std::vector<double> v = dia.reals();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(f.at(static_cast<int32_t>(v[1])).type(), 212);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(v[2 + i] == 0 ? 0 : f.at(static_cast<int32_t>(v[2 + i])).type(), i < leaders.size() ? 214 : 0);
  EXPECT_EQ(dia.record.substr(dia.record.size() - 18), r6(centre[0]) + "," + r6(centre[1]) + ";");
  EXPECT_TRUE(f.ofType(106).empty());

  dimLinesFree(d);
  d->g.flags &= static_cast<uint16_t>(~kGobjChanged);
  f = write({&d->g});
  EXPECT_TRUE(f.entities.empty());
}

// The radius dimension's leader: the arrow at the first point of its
// records, one segment to each further point; the count is the number of
// segment points written, also when several records of a kind are there.
TEST_F(IgesExportNotes, ARadiusLeaderCountsTheSegmentsItWrites) {
  DimObj* d = dim(4, {{0, 0, 0}, {1, 1, 0}});
  ASSERT_NE(d, nullptr);
  double ab[2];
  arrowSize(1, 0.25, ab);
  auto expectLeader = [&](const std::vector<std::array<double, 2>>& pts) {
    const File f = write({&d->g});
    const auto leaders = f.ofType(214);
    ASSERT_EQ(leaders.size(), 1u);
    std::string want = "214," + std::to_string(pts.size() - 1) + "," + reals({ab[0], ab[1], 0});
    for (const auto& p : pts) want += r6(p[0]) + "," + r6(p[1]) + ",";
    want.back() = ';';
    EXPECT_EQ(leaders[0]->record, want);
    EXPECT_EQ(leaders[0]->form(), 3);
    EXPECT_EQ(leaders[0]->status(), "00010100");
    const Entity& radius = f.entities.back();
    EXPECT_EQ(radius.type(), 222);
    EXPECT_EQ(radius.reals()[2], leaders[0]->pointer);
  };
  // As the class lays it out with the text outside: one arrowed record and
  // the shoulder.
  const DimLine *arrow = nullptr, *shoulder = nullptr;
  for (const DimLine* l : lines(d)) {
    if (l->kind == kDimLineArrow0 && !arrow) arrow = l;
    if (l->kind == kDimLine && !shoulder) shoulder = l;
  }
  ASSERT_TRUE(arrow && shoulder);
  expectLeader({{arrow->p0[0], arrow->p0[1]}, {arrow->p1[0], arrow->p1[1]}, {shoulder->p1[0], shoulder->p1[1]}});
  // Counting the records would give 3 in both: the inside line drawn
  // too (only the first line's end is a point), and two arrowed records.
  DimLine a{kDimLineArrow0, nullptr, {1, 1, 0}, {1.5, 1.5, 0}, {}, {}};
  DimLine b{kDimLine, nullptr, {1.5, 1.5, 0}, {2, 1.5, 0}, {}, {}};
  DimLine c{kDimLine, nullptr, {0, 0, 0}, {0.5, 0.5, 0}, {}, {}};
  DimLine e{kDimLineArrow0, nullptr, {-1, -1, 0}, {-0.5, -0.5, 0}, {}, {}};
  setLines(d, {a, b, c});
  d->g.flags &= static_cast<uint16_t>(~kGobjChanged);
  expectLeader({{1, 1}, {1.5, 1.5}, {2, 1.5}});
  setLines(d, {a, b, e});
  d->g.flags &= static_cast<uint16_t>(~kGobjChanged);
  expectLeader({{1, 1}, {1.5, 1.5}, {-1, -1}, {-0.5, -0.5}, {2, 1.5}});
}

// An ordinate dimension: its first three records of a non-zero kind as
// lines, gathered with the note in a general symbol without leaders.
TEST_F(IgesExportNotes, AnOrdinateIsAGeneralSymbolOfThreeLines) {
  DimObj* d = dim(6, {{0, 0, 0}, {2, 3, 0}, {2, 1, 0}});
  ASSERT_NE(d, nullptr);
  int32_t type = 0;
  objGetAttr(&d->g, "dimtype", 'I', &type, nullptr);
  ASSERT_EQ(type, kLDimOrdinate);
  std::vector<DimLine> recs = {{0, nullptr, {9, 9, 0}, {9, 8, 0}, {}, {}}};
  for (int32_t i = 0; i < 4; ++i) recs.push_back({kDimLine, nullptr, {1.0 * i, 0, 0}, {1.0 * i, 2, 0}, {}, {}});
  setLines(d, recs);
  d->g.flags &= static_cast<uint16_t>(~kGobjChanged);
  const File f = write({&d->g});
  const auto lines110 = f.ofType(110);
  ASSERT_EQ(lines110.size(), 3u);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(lines110[static_cast<size_t>(i)]->record, "110," + reals({1.0 * i, 0, 0, 1.0 * i, 2}) + "0.000000;");
  const Entity& symbol = f.entities.back();
  EXPECT_EQ(symbol.type(), 228);
  EXPECT_EQ(symbol.status(), "00000100");
  EXPECT_EQ(symbol.colour(), 0);
  EXPECT_EQ(symbol.record, "228," + std::to_string(f.ofType(212).at(0)->pointer) + ",3," +
                               std::to_string(lines110[0]->pointer) + "," + std::to_string(lines110[1]->pointer) + "," +
                               std::to_string(lines110[2]->pointer) + ",0;");
  EXPECT_TRUE(f.ofType(216).empty());
}

// R of the angular dimension: from the first arrowed arc's arrow point;
// without one from the first arc's start, and 0 without arcs.
TEST_F(IgesExportNotes, AnAngularDimensionsRadiusWithAndWithoutArrowedArcs) {
  DimObj* d = dim(2, {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1.5, 1.5, 0}});
  ASSERT_NE(d, nullptr);
  std::vector<DimLine> recs;
  for (const DimLine* l : lines(d)) recs.push_back(*l);
  ASSERT_TRUE(std::any_of(recs.begin(), recs.end(), [](const DimLine& l) { return l.kind == kDimArcArrow0; }));
  auto angular = [&]() {
    const File f = write({&d->g});
    const Entity& a = f.entities.back();
    EXPECT_EQ(a.type(), 202);
    return std::make_pair(f, a.reals());
  };
  auto [f, v] = angular();
  ASSERT_EQ(v.size(), 9u);
  const DimLine* first5 = nullptr;
  for (const DimLine* l : lines(d))
    if (l->kind == kDimArcArrow0 && !first5) first5 = l;
  EXPECT_NEAR(v[6], std::hypot(first5->p0[0], first5->p0[1]), 1e-6);
  EXPECT_EQ(f.at(static_cast<int32_t>(v[7])).type(), 214);
  EXPECT_EQ(f.at(static_cast<int32_t>(v[8])).type(), 214);
  EXPECT_EQ(f.at(static_cast<int32_t>(v[2])).type(), 106);

  // The arcs without arrowheads, the first starting 3 from the centre.
  std::vector<DimLine> plain = recs;
  bool first = true;
  for (DimLine& l : plain)
    if (l.kind == kDimArcArrow0) {
      l.kind = kDimArcPlain;
      if (first) l.p0[0] = 3, l.p0[1] = 0;
      first = false;
    }
  setLines(d, plain);
  d->g.flags &= static_cast<uint16_t>(~kGobjChanged);
  std::tie(f, v) = angular();
  EXPECT_EQ(v[6], 3);
  EXPECT_EQ(v[7], 0);
  EXPECT_EQ(v[8], 0);

  std::vector<DimLine> noArcs;
  for (const DimLine& l : recs)
    if (l.kind < kDimArc) noArcs.push_back(l);
  setLines(d, noArcs);
  d->g.flags &= static_cast<uint16_t>(~kGobjChanged);
  std::tie(f, v) = angular();
  EXPECT_EQ(v[6], 0);
}

// The frame's members with its texts gathered into one note; a 124 only
// for a turned frame.
TEST_F(IgesExportNotes, GdtFramesLevelAndTurned) {
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned);
    GObj* g = frame("A", 1, 4);
    ASSERT_NE(g, nullptr);
    double* p = reinterpret_cast<GdtFrame*>(g)->placement;
    if (turned) {
      const double m[16] = {0, -1, 0, 5, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
      std::memcpy(p, m, sizeof m);
    }
    const File f = write({g});
    const Entity& symbol = f.entities.back();
    ASSERT_EQ(symbol.type(), 228);
    const auto notes = f.ofType(212);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(noteStrings(notes[0]->record), (std::vector<std::string>{"0.1", "A"}));
    EXPECT_EQ(notes[0]->record.substr(0, 10), "212,2    ,");
    EXPECT_EQ(notes[0]->status(), "00010100");
    EXPECT_EQ(notes[0]->colour(), igesColorNumber(3));
    std::string want = "228," + std::to_string(notes[0]->pointer) + ",";
    std::vector<const Entity*> members;
    for (const Entity* e : between(f, 0, notes[0]->pointer)) {
      EXPECT_TRUE(e->type() == 110 || e->type() == 100) << e->type();
      EXPECT_EQ(e->status(), "00010000");
      members.push_back(e);
    }
    want += std::to_string(members.size()) + ",";
    for (const Entity* e : members) want += std::to_string(e->pointer) + ",";
    EXPECT_EQ(symbol.record, want + "0;");
    if (turned) {
      const Entity& x = f.at(symbol.xform());
      EXPECT_EQ(x.type(), 124);
      std::string rows = "124,";
      for (int32_t i = 0; i < 12; ++i) rows += r6(p[i]) + ",";
      rows.back() = ';';
      EXPECT_EQ(x.record, rows);
    } else {
      EXPECT_EQ(symbol.xform(), 0);
      EXPECT_TRUE(f.ofType(124).empty());
    }
  }
}

// Kind 0: a two-segment leader A, B, T; other kinds: the line A-B as the
// first member. Both with the frame's members, note and 124.
TEST_F(IgesExportNotes, LabelsWithALeaderOrALine) {
  const double a[3] = {0, 0, 0}, b[3] = {2, 1, 0};
  for (int32_t kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    GObj* l = label(kind, a, b);
    ASSERT_NE(l, nullptr);
    double pa[3], pt[3], pb[3];
    labelPoints(labelOf(l), pa, pt, pb);
    const File f = write({l});
    const Entity& symbol = f.entities.back();
    ASSERT_EQ(symbol.type(), 228);
    const auto notes = f.ofType(212);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(noteStrings(notes[0]->record), (std::vector<std::string>{"0.1"}));
    const Entity& x = f.at(symbol.xform());
    EXPECT_EQ(x.type(), 124);
    const std::vector<double> v = symbol.reals();
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v[1], notes[0]->pointer);
    if (kind == 0) {
      const auto leaders = f.ofType(214);
      ASSERT_EQ(leaders.size(), 1u);
      double ab[2];
      arrowSize(1, 0.5, ab);
      EXPECT_EQ(leaders[0]->record, "214,2," + reals({ab[0], ab[1], 0, pa[0], pa[1], pb[0], pb[1], pt[0]}) + r6(pt[1]) + ";");
      EXPECT_EQ(leaders[0]->form(), 3);
      EXPECT_EQ(leaders[0]->status(), "00010100");
      EXPECT_EQ(v[v.size() - 2], 1);
      EXPECT_EQ(v.back(), leaders[0]->pointer);
    } else {
      EXPECT_TRUE(f.ofType(214).empty());
      const Entity& line = f.at(static_cast<int32_t>(v[3]));
      EXPECT_EQ(line.record, "110," + reals({pa[0], pa[1], 0, pb[0], pb[1]}) + "0.000000;");
      EXPECT_EQ(line.colour(), igesColorNumber(3));
      EXPECT_EQ(v.back(), 0);
    }
  }
}

TEST_F(IgesExportNotes, ABalloonsLeaderMembersNoteAnd124) {
  const double tip[3] = {5, 5, 0}, end[3] = {7, 6, 0};
  GObj* b = balloon(tip, end);
  ASSERT_NE(b, nullptr);
  double t[3], e[3], at[3], m[16];
  ASSERT_EQ(ballGetPoints(b, t, e, at, m), 0);
  const File f = write({b});
  const auto leaders = f.ofType(214);
  ASSERT_EQ(leaders.size(), 1u);
  double ab[2];
  arrowSize(1, 0.25, ab);
  EXPECT_EQ(leaders[0]->record, "214,2," + reals({ab[0], ab[1], 0, t[0], t[1], e[0], e[1], at[0]}) + r6(at[1]) + ";");
  EXPECT_EQ(leaders[0]->colour(), igesColorNumber(5));
  const auto notes = f.ofType(212);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->record.substr(0, 10), "212,    1,");
  EXPECT_EQ(noteStrings(notes[0]->record), (std::vector<std::string>{"7"}));
  const Entity& symbol = f.entities.back();
  ASSERT_EQ(symbol.type(), 228);
  const Entity& x = f.at(symbol.xform());
  std::string rows = "124,";
  for (int32_t i = 0; i < 12; ++i) rows += r6(m[i]) + ",";
  rows.back() = ';';
  EXPECT_EQ(x.record, rows);
  std::string want = "228," + std::to_string(notes[0]->pointer) + ",";
  const auto members = between(f, leaders[0]->pointer, notes[0]->pointer);
  ASSERT_FALSE(members.empty());
  want += std::to_string(members.size()) + ",";
  for (const Entity* m : members) want += std::to_string(m->pointer) + ",";
  EXPECT_EQ(symbol.record, want + "1," + std::to_string(leaders[0]->pointer) + ";");
}

// A gathered note's strings hold "," and ";": each is kept whole on the
// Parameter Data lines, as a reader that counts its characters sees.
TEST_F(IgesExportNotes, GatheredStringsStayWholeWhateverTheyHold) {
  const std::string datum = "A,B;C,D;E,F;G,H;I,J;K,L;M,N;O,P;Q,R;S,T;U,V;W,X";
  const double a[3] = {0, 0, 0}, b[3] = {2, 1, 0};
  std::vector<GObj*> objs = {frame(datum, 1, 4), label(1, a, b, "A,B;C")};
  write(objs);
  const checker::Run run = checker::python({checker::script("plugins/iges_check.py"), path_, "--strings"});
  ASSERT_TRUE(run.exitedZero()) << run.err;
  EXPECT_NE(run.out.find(" " + datum + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" A,B;C\n"), std::string::npos) << run.out;
}

// A drawing of every kind: OpenCASCADE's reader loads it without a failed
// entity, and our reader gives back the texts and what the dimensions
// measure.
TEST_F(IgesExportNotes, EveryKindIsReadByOpenCascadeAndReadBack) {
  const double level[16] = {1, 0, 0, 1, 0, 1, 0, 7, 0, 0, 1, 0, 0, 0, 0, 1};
  GObj* t = makeText("AB", level);
  DimObj* linear = dim(0, {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}});
  DimObj* radius = dim(4, {{10, 0, 0}, {11, 0, 0}});
  DimObj* diameter = dim(3, {{19, 0, 0}, {21, 0, 0}});
  DimObj* angular = dim(2, {{0, -5, 0}, {0, -5, 0}, {2, -5, 0}, {0, -3, 0}, {1.5, -3.5, 0}});
  const double a[3] = {0, 10, 0}, b[3] = {2, 11, 0}, tip[3] = {5, 15, 0}, end[3] = {7, 16, 0};
  std::vector<GObj*> objs = {t, &linear->g, &radius->g, &diameter->g, &angular->g, frame("A", 1, 20),
                             label(0, a, b), label(1, b, a), balloon(tip, end)};
  for (GObj* o : objs) ASSERT_NE(o, nullptr);
  const File f = write(objs, 6, "every.igs");
  for (int32_t type : {212, 216, 222, 206, 202, 228, 214, 106, 124})
    EXPECT_FALSE(f.ofType(type).empty()) << type;
  KX_EXPECT_CHECKER(checker::python({checker::script("plugins/iges_check.py"), path_}));

#ifdef KX_IGES_OUT_OCCT
  const checker::Run occt = checker::run({kxPath(KX_TEST_BIN_DIR, "/KxIgesOutOcct"), path_});
  ASSERT_TRUE(occt.exitedZero()) << occt.err;
  EXPECT_NE(occt.out.find("\nfails 0\n"), std::string::npos) << occt.out << occt.err;
  EXPECT_NE(occt.out.find("\nglobalfails 0\n"), std::string::npos) << occt.out << occt.err;
  EXPECT_NE(occt.out.find("entities " + std::to_string(f.entities.size()) + "\n"), std::string::npos) << occt.out;
#endif

  // Read back: the text and each dimension's shown text and value.
  ASSERT_EQ(igesIn(path_.data(), static_cast<int32_t>(path_.size()), 0, &back_), 0);
  std::vector<GObj*> read;
  int32_t n = 0;
  grpCount(back_, &n);
  for (int32_t i = 0; i < n; ++i) read.push_back(getObj(back_, i));
  auto shown = [](GObj* d) {
    const std::vector<Piece> p = piecesOf(reinterpret_cast<DimObj*>(d)->d.text);
    return p.empty() ? std::string() : p[0].text;
  };
  std::vector<GObj*> texts, dims;
  int32_t clumps = 0;
  for (GObj* o : read) {
    if (objInClass(o, "textEd") > 0) texts.push_back(o);
    if (dimIsDimension(o)) dims.push_back(o);
    clumps += objInClass(o, "clump") > 0;
  }
  // The frame, the labels and the balloon: each a general symbol.
  EXPECT_EQ(clumps, 4);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(piecesOf(texts[0]).at(0).text, "AB");
  // In the order written; radius and diameter both of the radial class.
  const DimObj* mine[] = {linear, radius, diameter, angular};
  const char* classes[] = {"ldimen", "rdimen", "rdimen", "adimen"};
  ASSERT_EQ(dims.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(classes[i]);
    EXPECT_GT(objInClass(dims[i], classes[i]), 0);
    objChanged(dims[i], 0);
    EXPECT_FALSE(shown(dims[i]).empty());
    EXPECT_EQ(shown(dims[i]), shown(const_cast<GObj*>(&mine[i]->g)));
    EXPECT_NEAR(reinterpret_cast<DimObj*>(dims[i])->d.value, mine[i]->d.value, 1e-6);
  }
}

}  // namespace
