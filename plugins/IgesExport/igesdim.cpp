// The IGES writer's dimensions and annotation groups.
#include "plugins/IgesExport/igesdim.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "plugins/IgesExport/igesentity.h"
#include "plugins/IgesExport/igeshost.h"
#include "plugins/IgesExport/igesnote.h"
#include "plugins/IgesExport/igesout.h"

namespace {

// Attribute type code packed from two characters, high byte first: '3' is 51 and 'D' is 68, so 51
// * 256 + 68 = 13124.
constexpr int32_t kThreeDoubles = '3' * 256 + 'D';
// Absolute tolerance in drawing units, used for lengths, heights and direction components alike.
constexpr double kTiny = 1e-15;
constexpr double kWitnessGap = 0.4;
// Leaders with this form keep it whatever arrowtype the object has; the arrow type then decides
// only the arrowhead's size.
constexpr int32_t kMultiLeaderForm = 3;
// Status digits in pairs: not blanked, physically dependent on a parent, used as annotation,
// hierarchy from the parent.
const char* const kDependent = "00010100";

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double len(V3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
V3 v3(const double* p) { return {p[0], p[1], p[2]}; }

// The result code is not looked at: p starts as zeros, and these stand unless the call stores
// something.
V3 attr3(GObj* obj, const char* name) {
  double p[3] = {};
  objGetAttr(obj, name, kThreeDoubles, p, nullptr);
  return v3(p);
}
// Any non-zero result code gives 0, even if the call had already stored something in v.
double attrReal(GObj* obj, const char* name) {
  double v = 0;
  if (objGetAttr(obj, name, 'R', &v, nullptr) != 0) v = 0;
  return v;
}
int32_t attrInt(GObj* obj, const char* name) {
  int32_t v = 0;
  if (objGetAttr(obj, name, 'I', &v, nullptr) != 0) v = 0;
  return v;
}

// A dimension's frame: its 124 and whether its points are mapped into it.
struct Frame {
  // Separate from xform: a lifted dimension has a 124 but leaves this false, so its points and
  // note keep their drawing coordinates.
  bool mapped = false;
  double rows[12] = {};
  int32_t xform = 0;
  // Applies the inverse of the 124: subtracts the origin, then multiplies by the transposed axes,
  // which is the inverse only while the axes are orthonormal. With origin (5,5,0), x axis (0,1,0)
  // and z axis (0,0,1), the point (5,8,0) becomes (3,0,0). The difference is held in d because p
  // is overwritten component by component.
  void map(double* p) const {
    if (!mapped) return;
    const double d[3] = {p[0] - rows[3], p[1] - rows[7], p[2] - rows[11]};
    for (int32_t i = 0; i < 3; ++i) p[i] = rows[i] * d[0] + rows[4 + i] * d[1] + rows[8 + i] * d[2];
  }
};

// The frame of axes x and z (normalised here), y = z × x, at the origin;
// nothing when an axis is too short.
Frame axesFrame(V3 x, V3 z, V3 origin) {
  // Returned as it is for short axes: not mapped and with xform 0, so the dimension is written in
  // drawing coordinates without a matrix.
  Frame f;
  const double lx = len(x), lz = len(z);
  if (lx < kTiny || lz < kTiny) return f;
  x = {x.x / lx, x.y / lx, x.z / lx};
  z = {z.x / lz, z.y / lz, z.z / lz};
  // Of unit length only when x and z are perpendicular, which is not checked here; callers have to
  // pass such axes.
  const V3 y = cross(z, x);
  // Three rows of four: the axes stand in columns 0 to 2 and the origin in column 3, the layout
  // that map() reads back.
  const double rows[12] = {x.x, y.x, z.x, origin.x, x.y, y.y, z.y, origin.y, x.z, y.z, z.z, origin.z};
  std::memcpy(f.rows, rows, sizeof rows);
  f.mapped = true;
  f.xform = igesXformOut(f.rows, "00010000", 0, 0, 0);
  return f;
}

// No frame of its own: a 124 that only lifts the dimension to its height.
Frame liftFrame(double z) {
  // mapped stays false on purpose: the matrix moves along z only, so x and y are the same with or
  // without mapping.
  Frame f;
  if (std::fabs(z) <= kTiny) return f;
  const double rows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, z};
  std::memcpy(f.rows, rows, sizeof rows);
  f.xform = igesXformOut(f.rows, "00010000", 0, 0, 0);
  return f;
}

// Picks the frame from pt0, pt1 and the text point. If all three share a height, a lift is enough.
// Otherwise x runs from pt0 to pt1 and z is the normal of the plane through the three points.
Frame linearFrame(GObj* dim) {
  const V3 p0 = attr3(dim, "pt0"), p1 = attr3(dim, "pt1"), t = attr3(dim, "textpt");
  if (std::fabs(p1.z - p0.z) < kTiny && std::fabs(t.z - p0.z) < kTiny) return liftFrame(p0.z);
  const V3 x = sub(p1, p0);
  if (len(x) < kTiny) return {};
  // Normalised before the cross product so that the product's length is the text point's distance
  // from the line through pt0 and pt1. A text point on that line gives length 0, and axesFrame
  // then returns no frame.
  const V3 xu{x.x / len(x), x.y / len(x), x.z / len(x)};
  return axesFrame(x, cross(xu, sub(t, p0)), p0);
}

// The x axis runs from the centre to the named point, so in a mapped frame the centre is (0,0).
Frame centreFrame(GObj* dim, const char* pointName) {
  const V3 c = attr3(dim, "ctrpt"), p = attr3(dim, pointName), n = attr3(dim, "normal");
  // Only x and y are tested, so a normal along +z or -z, and also a zero normal, takes the lift.
  if (std::fabs(n.x) < kTiny && std::fabs(n.y) < kTiny) return liftFrame(c.z);
  return axesFrame(sub(p, c), n, c);
}

struct Record {
  int32_t kind;
  double p0[3], p1[3];
};

// The line records in list order, mapped into the frame.
std::vector<Record> records(GObj* dim, const Frame& f) {
  std::vector<Record> out;
  for (const char* l = igesField<const char*>(dim, kIgesDimLinesAt); l;
       l = igesField<const char*>(l, kIgesDimLineNextAt)) {
    Record r{igesField<int32_t>(l, kIgesDimLineKindAt), {}, {}};
    std::memcpy(r.p0, l + kIgesDimLineP0At, sizeof r.p0);
    std::memcpy(r.p1, l + kIgesDimLineP1At, sizeof r.p1);
    f.map(r.p0);
    f.map(r.p1);
    out.push_back(r);
  }
  return out;
}

// A changed dimension is brought up to date before it is read.
void refresh(GObj* obj) {
  if (igesField<uint16_t>(obj, kIgesGobjFlagsAt) & kIgesGobjChanged) objChanged(obj, 0);
}

// Coordinate i (0 for x, 1 for y) of the centre in the coordinates the records use: about 0 in a
// mapped frame, whose origin is the centre, and the drawing's own value otherwise.
double centreOf(GObj* dim, const Frame& f, int32_t i) {
  const V3 c = attr3(dim, "ctrpt");
  double p[3] = {c.x, c.y, c.z};
  f.map(p);
  return p[i];
}

// A one-segment leader of a dimension's record, arrow at its first end.
int32_t recordLeader(GObj* dim, const Record& r) {
  // Used only for its font, weight and colour; igesLeaderOut builds the directory entry that is
  // written.
  const IgesDE de = igesDEOf(dim, 214);
  const int32_t arrow = attrInt(dim, "arrowtype");
  return igesLeaderOut({{r.p0[0], r.p0[1]}, {r.p1[0], r.p1[1]}}, igesArrowForm(arrow), arrow,
                       attrReal(dim, "textsize"), de.font, de.weight, de.colour);
}

// Every value gets a trailing comma, the last one too; all records here reach igesEntity ending
// that way.
void push(std::string* r, std::initializer_list<int32_t> values) {
  for (int32_t v : values) *r += igesInt(v) + ",";
}

// The witness lines and leaders of a dimension's records: the last two
// witness lines and the first two leaders (of the kinds given) kept.
struct Parts {
  // Entity pointers; 0 means there is none and is written as such in the dimension's record.
  int32_t witness[2] = {0, 0};
  int32_t leader[2] = {0, 0};
};
Parts partsOut(GObj* dim, const std::vector<Record>& recs, bool witness, std::initializer_list<int32_t> leaderKinds) {
  Parts parts;
  int32_t leaders = 0;
  const double gap = kWitnessGap * attrReal(dim, "textsize");
  for (const Record& r : recs) {
    if (r.kind == kIgesDimLine) {
      if (!witness) continue;
      // Shifts the pair along, so lines A, B, C leave B and C. A single line A ends up in slot 1,
      // and the swap after the loop moves it to slot 0.
      parts.witness[0] = parts.witness[1];
      parts.witness[1] = igesWitnessOut(dim, r.p0, r.p1, gap);
    } else if (leaders < 2 && std::find(leaderKinds.begin(), leaderKinds.end(), r.kind) != leaderKinds.end()) {
      parts.leader[leaders++] = recordLeader(dim, r);
    }
  }
  // One witness line alone is the first.
  if (parts.witness[0] == 0) std::swap(parts.witness[0], parts.witness[1]);
  return parts;
}

// A dimension about a centre begun: brought up to date, its frame and its
// note written.
struct Begun {
  Frame frame;
  int32_t note;
};
Begun beginCentred(GObj* dim, const char* pointName) {
  refresh(dim);
  Begun b{centreFrame(dim, pointName), 0};
  // Written after the frame because the note needs its rows; a frame that is not mapped passes
  // null.
  b.note = igesDimTextOut(dim, b.frame.mapped ? b.frame.rows : nullptr);
  return b;
}

// The record holds frame coordinates; the frame's 124, attached here, takes them back to the
// drawing. An xform of 0 attaches none.
int32_t dimensionEntity(GObj* dim, int32_t type, const Frame& f, std::string record) {
  IgesDE de = igesDEOf(dim, type);
  de.xform = f.xform;
  return igesEntity(de, std::move(record));
}

// The annotation groups' status mode, on while one is written.
struct AnnotationMode {
  // The earlier value is put back rather than false, so an annotation group nested in another does
  // not switch the mode off for the outer one.
  bool was;
  AnnotationMode() : was(igesOut->annotation) { igesOut->annotation = true; }
  ~AnnotationMode() {
    if (igesOut) igesOut->annotation = was;
  }
  // A copy would restore the mode a second time, at the wrong moment.
  AnnotationMode(const AnnotationMode&) = delete;
  AnnotationMode& operator=(const AnnotationMode&) = delete;
};

// Writes the group's members (texts gathered instead when asked); their
// pointers.
void membersOut(const Group* g, bool gatherTexts, std::vector<int32_t>* pointers, std::vector<IgesNoteString>* lines) {
  std::vector<GObj*> members;
  if (g) igesGroupMembers(g, &members);
  for (GObj* m : members) {
    if (gatherTexts && igesFindClass(m) == 7) {
      igesGatherText(m, lines);
      continue;
    }
    // A member may write nothing. Comparing the sequence number detects this; otherwise lastDE
    // would still name an earlier entity and be listed again.
    const int32_t before = igesOut->deSeq;
    igesWriteEntity(m);
    if (igesOut->deSeq != before) pointers->push_back(igesOut->lastDE);
  }
}

// Takes the first twelve of a placement's sixteen values, the upper three rows of the 4 × 4
// matrix.
int32_t placementOut(const double* p) {
  double rows[12];
  std::memcpy(rows, p, sizeof rows);
  return igesXformOut(rows, "00010000", 0, 0, 0);
}

// The record holds a pointer to the vertex; a null one gives (0,0). The z coordinate is dropped.
IgesPoint vertexPoint(const char* rec, size_t at) {
  const char* v = igesField<const char*>(rec, at);
  if (!v) return {};
  double p[3];
  std::memcpy(p, v + kIgesVertexPointAt, sizeof p);
  return {p[0], p[1]};
}

// Unlike vertexPoint, the coordinates lie in the record itself.
IgesPoint planePoint(const char* rec, size_t at) {
  double p[3];
  std::memcpy(p, rec + at, sizeof p);
  return {p[0], p[1]};
}

}  // namespace

// Writes three points: one lying gap beyond p0 on the side away from p1, then p0 and p1. For p0
// (0,0), p1 (0,10) and gap 1 they are (0,-1), (0,0), (0,10).
int32_t igesWitnessOut(GObj* dim, const double* p0, const double* p1, double gap) {
  const double dx = p0[0] - p1[0], dy = p0[1] - p1[1], dz = p0[2] - p1[2];
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Coinciding ends would divide by zero; with s = 0 the first point is simply p0.
  const double s = d > 0 ? gap / d : 0;
  std::string r = "106,1,3," + igesReal(0) + ",";
  for (double v : {p0[0] + s * dx, p0[1] + s * dy, p0[0], p0[1], p1[0], p1[1]}) r += igesReal(v) + ",";
  IgesDE de = igesDEOf(dim, 106);
  de.form = 40;
  de.status = kDependent;
  return igesEntity(de, std::move(r));
}

// The first point is the arrow's tip. At least two points are needed, as the segment count is one
// less than the number of points. The entity's form comes from the form argument, the arrowhead's
// size from arrowKind.
int32_t igesLeaderOut(const std::vector<IgesPoint>& points, int32_t form, int32_t arrowKind, double size,
                      int32_t font, int32_t weight, int32_t colour) {
  double ab[2] = {};
  arrowSize(arrowKind, size, ab);
  const int32_t arrowForm = igesArrowForm(arrowKind);
  // Arrowheads of these forms get the same value for both sizes.
  if (arrowForm >= 5 && arrowForm <= 10) ab[0] = ab[1];
  const int32_t segments = static_cast<int32_t>(points.size()) - 1;
  std::string r = "214," + igesInt(segments) + ",";
  for (double v : {ab[0], ab[1], 0.0}) r += igesReal(v) + ",";
  for (const IgesPoint& p : points) r += igesReal(p.x) + "," + igesReal(p.y) + ",";
  IgesDE de = igesDEWith(214, font, weight, colour, kDependent);
  de.form = form;
  return igesEntity(de, std::move(r));
}

// Both counts are written even when 0, as the fields after them are found by position: note 5,
// geometry 7 and 9 and no leaders give "228,5,2,7,9,0,".
int32_t igesGeneralSymbolOut(int32_t note, const std::vector<int32_t>& geometry, const std::vector<int32_t>& leaders,
                             int32_t xform) {
  std::string r = "228," + igesInt(note) + "," + igesInt(static_cast<int32_t>(geometry.size())) + ",";
  for (int32_t p : geometry) r += igesInt(p) + ",";
  r += igesInt(static_cast<int32_t>(leaders.size())) + ",";
  for (int32_t p : leaders) r += igesInt(p) + ",";
  // The status marks annotation that is not subordinate, unlike the notes' leaders and lines it
  // points to.
  IgesDE de = igesDEWith(228, 1, 0, 0, "00000100");
  de.xform = xform;
  return igesEntity(de, std::move(r));
}

void igesLinearDimOut(GObj* dim) {
  // Has to come first: the frame, the note and the records are all read from the dimension
  // afterwards.
  refresh(dim);
  const Frame f = linearFrame(dim);
  const int32_t note = igesDimTextOut(dim, f.mapped ? f.rows : nullptr);
  const std::vector<Record> recs = records(dim, f);
  // An ordinate dimension becomes a general symbol with up to three lines as its geometry; records
  // of kind 0 are passed over and do not count towards the three.
  if (attrInt(dim, "dimtype") == kIgesOrdinate) {
    std::vector<int32_t> lines;
    const IgesDE de = igesDEOf(dim, 110);
    for (const Record& r : recs) {
      if (r.kind == 0) continue;
      if (lines.size() == 3) break;
      std::string rec = "110,";
      for (double v : {r.p0[0], r.p0[1], r.p0[2], r.p1[0], r.p1[1], r.p1[2]}) rec += igesReal(v) + ",";
      lines.push_back(igesEntity(de, std::move(rec)));
    }
    igesGeneralSymbolOut(note, lines, {}, f.xform);
    return;
  }
  const Parts p = partsOut(dim, recs, true, {kIgesDimArrow0, kIgesDimArrows});
  std::string r = "216,";
  // The parts are written first because the 216 refers to them by pointer: note, two leaders, two
  // witness lines, in this order.
  push(&r, {note, p.leader[0], p.leader[1], p.witness[0], p.witness[1]});
  dimensionEntity(dim, 216, f, std::move(r));
}

void igesDiameterDimOut(GObj* dim) {
  refresh(dim);
  // Tested after the update and before anything is written, so a dimension without records leaves
  // no stray note or 124. This is why beginCentred is not used here.
  if (!igesField<const char*>(dim, kIgesDimLinesAt)) return;
  const Frame f = centreFrame(dim, "cirpt");
  const int32_t note = igesDimTextOut(dim, f.mapped ? f.rows : nullptr);
  // With witness lines off, the plain line records are skipped.
  const Parts p = partsOut(dim, records(dim, f), false, {kIgesDimArrow0, kIgesDimArrows});
  std::string r = "206,";
  push(&r, {note, p.leader[0], p.leader[1]});
  r += igesReal(centreOf(dim, f, 0)) + "," + igesReal(centreOf(dim, f, 1)) + ",";
  dimensionEntity(dim, 206, f, std::move(r));
}

void igesRadiusDimOut(GObj* dim) {
  const auto [f, note] = beginCentred(dim, "cirpt");
  std::vector<IgesPoint> points;
  const Record* firstLine = nullptr;
  const std::vector<Record> recs = records(dim, f);
  // Each record of this arrow kind adds both its ends; of the plain lines only the first is
  // remembered, as a pointer into recs.
  for (const Record& r : recs) {
    if (r.kind == kIgesDimArrow0) {
      points.push_back({r.p0[0], r.p0[1]});
      points.push_back({r.p1[0], r.p1[1]});
    } else if (r.kind == kIgesDimLine && !firstLine) {
      firstLine = &r;
    }
  }
  // Added after the loop so that it ends the leader wherever the line stood in the list. Arrow
  // ends (5,0), (3,0) and a line ending at (1,2) give three points and two segments.
  if (firstLine) points.push_back({firstLine->p1[0], firstLine->p1[1]});
  // The segment count is the number of points written after the arrow's.
  int32_t leader = 0;
  // A plain line without an arrow leaves one point, which makes no segment; the leader pointer
  // then stays 0.
  if (points.size() >= 2)
    leader = igesLeaderOut(points, kMultiLeaderForm, attrInt(dim, "arrowtype"), attrReal(dim, "textsize"), 0, 0,
                           igesColourOf(dim));
  std::string r = "222,";
  push(&r, {note, leader});
  r += igesReal(centreOf(dim, f, 0)) + "," + igesReal(centreOf(dim, f, 1)) + ",";
  dimensionEntity(dim, 222, f, std::move(r));
}

void igesAngularDimOut(GObj* dim) {
  const auto [f, note] = beginCentred(dim, "endpt0");
  const std::vector<Record> recs = records(dim, f);
  const Parts p = partsOut(dim, recs, true, {kIgesDimArrow0, kIgesDimArrows, kIgesDimArcArrow0});
  const double cx = centreOf(dim, f, 0), cy = centreOf(dim, f, 1);
  // The radius from the first arrowed arc, else from the first arc; 0
  // without arcs.
  const Record* arc = nullptr;
  for (const Record& r : recs)
    if (r.kind == kIgesDimArcArrow0) {
      arc = &r;
      break;
    }
  // Does nothing once an arc has been found, so it only supplies the fallback.
  for (const Record& r : recs)
    if (!arc && r.kind >= kIgesDimArcFirst && r.kind <= kIgesDimArcLast) arc = &r;
  // Measured in the frame's plane between the arc's first point and the centre: (3,4) about (0,0)
  // gives 5.
  const double radius = arc ? std::hypot(arc->p0[0] - cx, arc->p0[1] - cy) : 0;
  std::string r = "202,";
  push(&r, {note, p.witness[0], p.witness[1]});
  for (double v : {cx, cy, radius}) r += igesReal(v) + ",";
  // The 202 wants its leaders after the vertex and radius, whereas the 216 has them right after
  // the note.
  push(&r, {p.leader[0], p.leader[1]});
  dimensionEntity(dim, 202, f, std::move(r));
}

void igesGdtOut(GObj* frame) {
  AnnotationMode mode;
  std::vector<int32_t> members;
  std::vector<IgesNoteString> lines;
  // Texts are gathered into lines and end up in the one note written next; the other members are
  // written as entities and become the symbol's geometry.
  membersOut(igesField<const Group*>(frame, kIgesGdtMembersAt), true, &members, &lines);
  const int32_t note = igesGatheredNoteOut(lines, false, igesColourOf(frame));
  double p[16];
  std::memcpy(p, reinterpret_cast<const char*>(frame) + kIgesGdtPlacementAt, sizeof p);
  const bool rotated = std::fabs(p[1]) >= kTiny || std::fabs(p[2]) >= kTiny || std::fabs(p[4]) >= kTiny ||
                       std::fabs(p[6]) >= kTiny;
  igesGeneralSymbolOut(note, members, {}, rotated ? placementOut(p) : 0);
}

void igesLabelOut(GObj* label) {
  AnnotationMode mode;
  const char* rec = reinterpret_cast<const char*>(label);
  GObj* frame = igesField<GObj*>(label, kIgesLabelFrameAt);
  const IgesPoint a = vertexPoint(rec, kIgesLabelArrowAt), t = vertexPoint(rec, kIgesLabelAttachAt),
                  b = vertexPoint(rec, kIgesLabelPointAt);
  const int32_t frameColour = frame ? igesColourOf(frame) : igesColourOf(label);
  std::vector<int32_t> members, leaders;
  // Kind 0 gets a leader from the arrow point through the middle point to the attachment. Other
  // kinds get a plain line from the arrow point to the middle point, listed as geometry ahead of
  // the frame's members.
  if (igesField<int32_t>(label, kIgesLabelKindAt) == 0) {
    // The arrowhead is sized by the frame's height; without a frame the size passed is 0.
    const double height = frame ? igesField<double>(frame, kIgesGdtHeightAt) : 0;
    leaders.push_back(igesLeaderOut({a, b, t}, kMultiLeaderForm, attrInt(label, "arrowtype"), height, 0, 0,
                                    igesColourOf(label)));
  } else {
    const IgesDE de = igesDEWith(110, igesFontNumber("CONTINUOUS"), igesWeight(label), frameColour);
    std::string r = "110,";
    for (double v : {a.x, a.y, 0.0, b.x, b.y, 0.0}) r += igesReal(v) + ",";
    members.push_back(igesEntity(de, std::move(r)));
  }
  std::vector<IgesNoteString> lines;
  double p[16];
  // Without a frame the identity is what placementOut writes, so p is set in either case.
  xformIdentN(4, p);
  if (frame) {
    membersOut(igesField<const Group*>(frame, kIgesGdtMembersAt), true, &members, &lines);
    std::memcpy(p, reinterpret_cast<const char*>(frame) + kIgesGdtPlacementAt, sizeof p);
  }
  const int32_t note = igesGatheredNoteOut(lines, false, frameColour);
  igesGeneralSymbolOut(note, members, leaders, placementOut(p));
}

void igesBalloonOut(GObj* balloon) {
  AnnotationMode mode;
  const char* rec = reinterpret_cast<const char*>(balloon);
  const int32_t colour = igesColourOf(balloon);
  const int32_t leader = igesLeaderOut(
      {planePoint(rec, kIgesBalloonTipAt), planePoint(rec, kIgesBalloonLeaderEndAt),
       planePoint(rec, kIgesBalloonAttachAt)},
      kMultiLeaderForm, attrInt(balloon, "arrowtype"), attrReal(balloon, "size"), 0, 0, colour);
  std::vector<int32_t> members;
  std::vector<IgesNoteString> lines;
  // Texts among the members are not gathered here but written as entities of their own; only the
  // two text fields below go into the note, and a null field is skipped.
  membersOut(igesField<const Group*>(balloon, kIgesBalloonMembersAt), false, &members, &lines);
  for (size_t at : {kIgesBalloonText1At, kIgesBalloonText2At})
    if (GObj* text = igesField<GObj*>(balloon, at)) igesGatherText(text, &lines);
  const int32_t note = igesGatheredNoteOut(lines, true, colour);
  double p[16];
  std::memcpy(p, rec + kIgesBalloonPlacementAt, sizeof p);
  igesGeneralSymbolOut(note, members, {leader}, placementOut(p));
}
