/*
 * Turns the four dimension entities into at most one editable dimension each. A reader takes the
 * pointers from its parameter line, fills a DimParts from the note, leaders and witness lines, and
 * hands the points on in the order its kind needs. Fetching a sub-entity makes it the current
 * entry, so a reader saves the state first and restores it before building, where the outer
 * entity's colour and font are used. A failed fetch ends the chain and no dimension is built.
 */
#include "plugins/IgesImport/igesdim.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "plugins/IgesImport/igescurve.h"
#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igeshost.h"
#include "plugins/IgesImport/igesin.h"
#include "plugins/IgesImport/igesnote.h"
#include "plugins/IgesImport/igesparams.h"
#include "plugins/IgesImport/igesplace.h"
#include "plugins/IgesImport/igesstate.h"

namespace {

// What a dimension's sub-entities give.
struct DimParts {
  std::string text;
  // 0 while no string was read, 1 for one string, 2 for two numbers joined by a line feed.
  int32_t strings = 0;
  // Box width and height of the first string alone.
  double wt = 0.0, ht = 0.0;
  double textPt[3] = {};
  // Indexed by witness line, point and coordinate.
  double wit[2][3][3] = {};
  double arrow[2][3] = {};
  int32_t form = 0;  // of the last leader read
};

// Sender quirks of the first note strings.
enum NoteQuirk { kNoQuirk, kTildeDegree, kLeadingDiameter };
constexpr char kDegree = static_cast<char>(248);
// The layout code's lead byte of the dimension text.
constexpr char kCode = 0x01;

// Edits the text in place, and only when quirkM is set. The tilde is replaced throughout the first
// string, the leading n in either of the first two.
void applyQuirk(NoteQuirk quirk, int32_t index, char* text) {
  if (!igesState.quirkM) return;
  if (quirk == kTildeDegree && index == 0) {
    for (char* c = text; *c; ++c)
      if (*c == '~') *c = kDegree;
  } else if (quirk == kLeadingDiameter && index < 2 && text[0] == 'n') {
    text[0] = kDegree;
  }
}

// The dimension's note: the dimension text (one string, or two numbers),
// its text point, and a separate text for every other string.
bool dimNote(int32_t pointer, bool boxCounts, NoteQuirk quirk, DimParts& d) {
  IgesReader& r = igesState;
  char pd[kIgesLineBuf];
  if (!igesEnterEntity(pointer, pd)) return false;
  // A copy, so that the colour and transformation used further down stay the note's own whatever
  // becomes current in the loop.
  const IgesEntry note = r.entry;
  pushTForm();
  const int32_t depth = igesStackDepth();
  IgesParams p(pd);
  const int32_t strings = p.integer();
  double sum[3] = {}, angle = 0.0;
  bool firstNumber = false;
  for (int32_t i = 0; i < strings && !p.ended; ++i) {
    igesSetStackDepth(depth);
    // Each string has its character count, box width and height, font, slant, angle, mirror flag,
    // rotation flag, start point and text. The unused fields must still be read to reach the next
    // one.
    p.integer();
    const double wt = p.real(), ht = p.real();
    p.integer();
    const double slant = p.real();
    angle = p.real();
    p.integer();
    p.integer();
    double at[3];
    p.reals(at, 3);
    p.next();
    // This has to come before the number test: "n12.5" is no number, but with its first byte
    // replaced by one above 127 it is.
    applyQuirk(quirk, i, p.text);
    const bool number = igesIsNumber(p.text);
    // "10.5" and "9.8" are joined as "10.5\n9.8" with strings 2. With "10.5" and "TYP" only the
    // first is dimension text, and "TYP" becomes a text of its own.
    if (i == 0 || (i == 1 && firstNumber && number)) {
      if (i == 0) {
        d.text = p.text;
        d.wt = wt;
        d.ht = ht;
        firstNumber = number;
      } else {
        d.text += '\n';
        d.text += p.text;
      }
      d.strings = i + 1;
      for (int32_t k = 0; k < 3; ++k) sum[k] += at[k];
      continue;
    }
    buildText(at, p.text, static_cast<int32_t>(std::strlen(p.text)), ht, angle * 57.29577951, slant,
              igesColorMap(note.color), false, 0.0);
  }
  // Avoids a division by zero for a note without strings.
  const double n = d.strings > 0 ? d.strings : 1;
  const double wt = boxCounts ? d.wt : 0.0, c = std::cos(angle), s = std::sin(angle);
  // Moves from the mean start point by half the width along the text and half the height across
  // it. At angle 0, a start of (5, 5) with a box 10 wide and 2 high gives (10, 6); without
  // boxCounts it gives (5, 6).
  double pt[3] = {sum[0] / n + c * wt / 2 - s * d.ht / 2, sum[1] / n + c * d.ht / 2 + s * wt / 2, sum[2] / n};
  double m[16];
  // The point goes straight into the dimension, so the note's own transformation is applied here
  // by hand.
  if (note.xform > 0 && readTransform(note.xform, m)) {
    for (int32_t i = 0; i < 3; ++i)
      d.textPt[i] = m[i * 4] * pt[0] + m[i * 4 + 1] * pt[1] + m[i * 4 + 2] * pt[2] + m[i * 4 + 3];
  } else {
    std::memcpy(d.textPt, pt, sizeof pt);
  }
  return true;
}

// Leader k's arrow point, at z = 0, and its form.
bool dimLeader(int32_t pointer, int32_t k, DimParts& d) {
  char pd[kIgesLineBuf];
  if (!igesEnterEntity(pointer, pd)) return false;
  // With two leaders the second one read decides the arrow form.
  d.form = igesState.entry.form;
  IgesParams p(pd);
  p.integer();  // segments
  p.real();     // arrowhead height
  p.real();     // and width
  p.real();     // ZT
  d.arrow[k][0] = p.real();
  d.arrow[k][1] = p.real();
  d.arrow[k][2] = 0.0;
  return true;
}

// Witness line k's first three points; false unless it has three.
bool witnessLine(int32_t pointer, int32_t k, DimParts& d) {
  char pd[kIgesLineBuf];
  if (!igesEnterEntity(pointer, pd)) return false;
  IgesParams p(pd);
  const int32_t ip = p.integer(), n = p.integer();
  if (ip < 1 || ip > 3) {
    print("unknown witness (copious data) type \n");
    return false;
  }
  const double zt = ip == 1 ? p.real() : 0.0;
  // A count below 3, negative ones included, reads what there is and ends in false.
  const int32_t taken = n < 3 ? n : 3;
  for (int32_t i = 0; i < taken; ++i) {
    double* q = d.wit[k][i];
    q[0] = p.real();
    q[1] = p.real();
    q[2] = ip == 1 ? zt : p.real();
    if (ip == 3) {  // the normal vector is not used
      double normal[3];
      // Read all the same, or the next point would start inside the vector.
      p.reals(normal, 3);
    }
  }
  return taken == 3;
}

// The point projected onto the plane through a, b and c; unchanged when
// they lie on one line.
void projectOntoPlane(const double* a, const double* b, const double* c, double* point) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  if (std::sqrt(len2) < 1e-20) return;
  // The normal is not of unit length, hence the division by len2. With the plane z = 0 and the
  // point (2, 3, 5), t * n is (0, 0, 5) and the point becomes (2, 3, 0).
  const double t = ((point[0] - a[0]) * n[0] + (point[1] - a[1]) * n[1] + (point[2] - a[2]) * n[2]) / len2;
  for (int32_t i = 0; i < 3; ++i) point[i] -= t * n[i];
}

void copy3(double* to, const double* from) { std::memcpy(to, from, 3 * sizeof(double)); }

// The dimension of the parts from its points in order, the text point last.
void build(const DimParts& d, int32_t kind, std::initializer_list<const double*> points) {
  double pts[5][3] = {};
  int32_t n = 0;
  for (const double* q : points)
    if (n < 5) copy3(pts[n++], q);
  buildDimension(d.strings, kind, d.ht, d.text.c_str(), pts, d.form);
}

}  // namespace

bool buildDimension(int32_t strings, int32_t kind, double height, const char* text, const double (*points)[3],
                    int32_t arrowForm) {
  struct Kind {
    const char* templ;
    int32_t type, count;
  };
  // Indexed by kind - 1. The count is how many points are read from the caller's array, so it must
  // agree with the lists the readers pass to build.
  static const Kind kinds[4] = {{"#", 0, 4}, {"#", 2, 5}, {"\xED #", 3, 3}, {"R #", 4, 3}};
  if (kind < 1 || kind > 4) {
    print("[igesIn] unknown dimension type\n");
    return false;
  }
  const Kind& k = kinds[kind - 1];
  double pts[5][3] = {};
  for (int32_t i = 0; i < k.count; ++i) copy3(pts[i], points[i]);
  double* textPt = pts[k.count - 1];
  // The text point comes from the note and may lie off the plane of the other points, so it is
  // dropped onto that plane first.
  if (kind == kIgesDimLinear) projectOntoPlane(pts[0], pts[1], pts[2], textPt);
  if (kind == kIgesDimAngular) projectOntoPlane(pts[3], pts[1], pts[2], textPt);
  GObj* dim = dimDXFIn(k.type, k.templ, static_cast<int32_t>(std::strlen(k.templ)), k.count, &pts[0][0], 0, 0, 0);
  if (!dim) return false;
  if (strings > 0) {
    std::string shown = text;
    if (strings == 2) {
      // Stacked: the two numbers one above the other.
      const size_t cut = shown.find('\n');
      // For "10.5\n9.8" the layout is code ^, 10.5, code, line feed, 9.8, code @. The text must
      // hold the line feed when strings is 2.
      shown = std::string{kCode, '^'} + shown.substr(0, cut) + kCode + '\n' + shown.substr(cut + 1) + kCode + '@';
    }
    objPutAttr(dim, "text", 'S', shown.data(), static_cast<int32_t>(shown.size()));
    objPutAttr(dim, "dimstyle", 'I', static_cast<int32_t>(0));
  }
  if (height > 0.0) objPutAttr(dim, "textsize", 'R', height);
  objPutAttr(dim, "arrowtype", 'I', arrowKind(arrowForm));
  // Takes the current entry, so a reader must have restored its own before it gets here.
  ksetup(dim, igesColorMap(igesState.entry.color), igesFontMap(igesState.entry.font));
  return true;
}

int32_t linearDim(char* line) {
  const IgesKeep outer;
  IgesParams p(line);
  const int32_t note = p.integer(), dl1 = p.integer();
  p.integer();  // the second leader: the arrows come from the first
  const int32_t w1 = p.integer(), w2 = p.integer();
  DimParts d;
  // The arrow point is not used for a linear dimension, but the leader supplies the arrow form.
  bool ok = dimNote(note, true, kNoQuirk, d) && dimLeader(dl1, 0, d);
  if (ok && w1 > 0 && w2 > 0) {
    ok = witnessLine(w1, 0, d) && witnessLine(w2, 1, d);
    outer.restore();
    // The first point of both witness lines, then the far end of the second, which buildDimension
    // also uses to fix the plane.
    if (ok) build(d, kIgesDimLinear, {d.wit[0][0], d.wit[1][0], d.wit[1][2], d.textPt});
    return 0;
  }
  if (ok && w1 > 0) {
    // One witness line: the first leader alone.
    char pd[kIgesLineBuf];
    // Entered again because dimLeader kept just the point and the form, while leaderEntity needs
    // the parameter line.
    if (igesEnterEntity(dl1, pd) && igesState.entry.type == 214) {
      pushTForm();
      leaderEntity(pd);
    }
  }
  outer.restore();
  return 0;
}

int32_t angularDim(char* line) {
  const IgesKeep outer;
  IgesParams p(line);
  // Braces guarantee that the two reads happen from left to right, which the order of the
  // parameters depends on.
  const int32_t note = p.integer(), w[2] = {p.integer(), p.integer()};
  const double vertex[2] = {p.real(), p.real()};
  p.real();  // the radius
  const int32_t dl[2] = {p.integer(), p.integer()};
  DimParts d;
  bool ok = dimNote(note, true, kTildeDegree, d) && dimLeader(dl[0], 0, d) && dimLeader(dl[1], 1, d);
  for (int32_t k = 0; ok && k < 2; ++k) {
    if (w[k] >= 1) {
      ok = witnessLine(w[k], k, d);
      continue;
    }
    // No witness line: a short one from the arrow point away from the vertex.
    const double* a = d.arrow[k];
    // With the vertex at (0, 0) and the arrow at (10, 0) the three points have x = 10, 10.2 and
    // 10.1. The last is the one build takes as the line's end.
    for (int32_t i = 0; i < 3; ++i) {
      const double back = i == 0 ? 0.0 : i == 1 ? 0.02 : 0.01;
      d.wit[k][i][0] = a[0] - back * (vertex[0] - a[0]);
      d.wit[k][i][1] = a[1] - back * (vertex[1] - a[1]);
      d.wit[k][i][2] = a[2];
    }
  }
  outer.restore();
  if (!ok) return 0;
  // The second witness line comes before the first in both pairs; the plane test in buildDimension
  // relies on these positions.
  build(d, kIgesDimAngular, {d.wit[1][0], d.wit[0][0], d.wit[1][2], d.wit[0][2], d.textPt});
  return 0;
}

int32_t diameterDim(char* line) {
  const IgesKeep outer;
  IgesParams p(line);
  const int32_t note = p.integer(), dl1 = p.integer(), dl2 = p.integer();
  const double centre[2] = {p.real(), p.real()};
  DimParts d;
  bool ok = dimNote(note, false, kLeadingDiameter, d) && dimLeader(dl1, 0, d);
  if (ok && dl2 > 0) {
    ok = dimLeader(dl2, 1, d);
  } else if (ok) {
    // The second arrow opposite the first through the centre.
    d.arrow[1][0] = 2 * centre[0] - d.arrow[0][0];
    // A centre of (5, 5) and a first arrow at (8, 5) put the second at (2, 5).
    d.arrow[1][1] = 2 * centre[1] - d.arrow[0][1];
    d.arrow[1][2] = 0.0;
  }
  outer.restore();
  if (!ok) return 0;
  build(d, kIgesDimDiameter, {d.arrow[0], d.arrow[1], d.textPt});
  return 0;
}

int32_t radiusDim(char* line) {
  const IgesKeep outer;
  IgesParams p(line);
  const int32_t note = p.integer(), dl = p.integer();
  // z is 0 to match the arrow point, which dimLeader also puts at z = 0.
  const double centre[3] = {p.real(), p.real(), 0.0};
  DimParts d;
  const bool ok = dimNote(note, false, kNoQuirk, d) && dimLeader(dl, 0, d);
  outer.restore();
  if (!ok) return 0;
  build(d, kIgesDimRadius, {centre, d.arrow[0], d.textPt});
  return 0;
}
