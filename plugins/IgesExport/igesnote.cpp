// The IGES writer's notes: texts, dimension texts and gathered notes.
#include "plugins/IgesExport/igesnote.h"

#include <cmath>
#include <cstring>

#include "plugins/IgesExport/igesdim.h"
#include "plugins/IgesExport/igesentity.h"
#include "plugins/IgesExport/igeshost.h"
#include "plugins/IgesExport/igesout.h"

namespace {

// Writes text objects as 212 notes. pieces() walks a text with collect as the callback and gathers
// the runs it is handed, place() settles their angle, mirroring and possible 124, and noteFields
// formats each string for the record that noteEntity writes. A plain text gives one note per run
// and a dimension's text one note from its first run, while igesGatherText adds strings to a
// caller's list for igesGatheredNoteOut to write as a single note. The walk finds its list through
// the shared walked pointer, so two threads must not run it at once.
constexpr double kUpright = 1.570796327;
constexpr double kFullTurn = 6.283185308;
constexpr double kHeightFactor = 0.9;
constexpr int32_t kStyleFontName = 774;
constexpr int32_t kStyleSize = 769;
constexpr double kCoupled = 1e-20;
constexpr double kUnitDeterminant = 0.0001;
constexpr double kNoLimit = 1e30;
// A layout code is this byte and a character for its kind; the '%' kind carries one byte more.
constexpr char kCode = 0x01;
constexpr char kStackOpen = '^', kStackNext = '\n', kStackClose = '@';
constexpr unsigned char kPlusMinus = 177, kNoBreakSpace = 161;
const char* const kNoteStatus = "00010100";

// One piece the line walk hands out.
struct Piece {
  // Borrowed, unlike the characters and the matrix, which are copied out of the walk.
  Style* style;
  std::string text;
  double x, depth, width, ascent, descent;
  double matrix[16];
};

// The callback has no argument for a caller's data, so collect finds its list here. Null outside a
// walk.
std::vector<Piece>* walked = nullptr;

int32_t collect(GObj*, Style* style, const char* chars, int32_t count, double x, double depth, double width,
                double ascent, double descent, const double* matrix) {
  if (!walked || count <= 0 || !chars) return 0;
  Piece p{style, std::string(chars, static_cast<size_t>(count)), x, depth, width, ascent, descent, {}};
  if (matrix) std::memcpy(p.matrix, matrix, sizeof p.matrix);
  else xformIdentN(4, p.matrix);
  walked->push_back(std::move(p));
  return 0;
}

std::vector<Piece> pieces(GObj* text) {
  std::vector<Piece> out;
  if (!text) return out;
  // Saved and put back, so a walk started inside another one would not lose the outer list.
  std::vector<Piece>* was = walked;
  walked = &out;
  txDxfText(text, collect);
  walked = was;
  return out;
}

bool plotFont(Style* style) {
  const char* name = style ? stQueryStr(style, kStyleFontName, "", nullptr) : nullptr;
  return name && std::strncmp(name, "plot", 4) == 0;
}

// Gives 0 without a style or a size, so callers can add the result without a test.
double styleSize(Style* style) {
  const double* v = style ? stQueryExtendedP(style, kStyleSize, 0, 0, nullptr) : nullptr;
  return v ? *v : 0;
}

// Of the upper left 3x3 part of a row-major 4x4 matrix; below 0 it means the text is mirrored.
double determinant(const double* m) {
  return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
         m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// The strings' placement by the matrix (text to model space): mirrored when
// it turns the text over; a 124 when z couples with x or y (or when asked),
// the strings' points then staying in the text's space; otherwise the
// angle of its x axis, the points taken into model space. The 124's
// pointer, or 0.
int32_t place(const double* matrix, bool forceXform, std::vector<IgesNoteString>* strings) {
  double m[16];
  std::memcpy(m, matrix, sizeof m);
  int32_t mirror = 0;
  if (determinant(m) < 0) {
    // Turning the first row round makes the determinant positive, so the angle or the 124
    // describes a plain turn and the mirror flag carries the flip. A matrix that only negates x
    // becomes the identity with mirror 1.
    for (int32_t i = 0; i < 3; ++i) m[i] = -m[i];
    mirror = 1;
  }
  // These four entries tie z to x or y. When all are practically 0, the text stays in a plane of
  // constant z and one angle can describe its turn.
  const bool coupled = std::fabs(m[2]) >= kCoupled || std::fabs(m[6]) >= kCoupled || std::fabs(m[8]) >= kCoupled ||
                       std::fabs(m[9]) >= kCoupled;
  int32_t xform = 0;
  double angle = 0;
  if (coupled || forceXform) {
    xform = igesXformOut(m, "00010000", 0, 0, 0);
  } else {
    angle = std::atan2(-m[1], m[0]) + 0.0;  // never "-0"
    // Brings the angle into 0 to a full turn: -1.570796327 becomes 4.712388981.
    if (angle < 0) angle += kFullTurn;
  }
  for (IgesNoteString& s : *strings) {
    s.angle = angle;
    s.mirror = mirror;
    if (xform) continue;
    const double local[3] = {s.x, s.y, s.z};
    double world[3];
    // Uses the matrix as passed, not the copy with its first row turned round, since the points
    // must land where the mirrored text really lies.
    vectXform3(local, matrix, world);
    s.x = world[0], s.y = world[1], s.z = world[2];
  }
  return xform;
}

std::string hollerith(std::string_view text, bool marker) {
  // Cut before counting, so the count matches the characters that follow: "ABC" gives "3HABC,".
  text = text.substr(0, kIgesNoteMax);
  std::string out;
  if (marker) out += kIgesHollerith;
  out += igesInt(static_cast<int32_t>(text.size())) + "H";
  out.append(text);
  return out + ",";
}

std::string noteFields(const IgesNoteString& s) {
  // The same limit as in hollerith, so this count and the one before the H agree.
  std::string r = igesInt(static_cast<int32_t>(std::min(s.text.size(), kIgesNoteMax))) + ",";
  for (double v : {s.width, s.height}) r += igesReal(v) + ",";
  // Font 1, the upright slant, the string's angle and mirror flag, and 0 for horizontal text.
  r += "1," + igesReal(kUpright) + "," + igesReal(s.angle) + "," + igesInt(s.mirror) + ",0,";
  for (double v : {s.x, s.y, s.z}) r += igesReal(v) + ",";
  return r + hollerith(s.text, true);
}

int32_t noteEntity(std::string record, int32_t colour, int32_t xform, const char* status) {
  IgesDE de = igesDEWith(212, 1, 1, colour, status);
  de.xform = xform;
  return igesEntity(de, std::move(record));
}

// A dimension's text cleaned: 177 and 161 become blanks, a stacked block
// gives two strings (what comes before it followed by each of its lines),
// and any other layout code ends a string. The size code (with its byte)
// only scales what follows, so it is dropped instead of ending the string.
std::vector<std::string> cleanDimText(const std::string& raw) {
  std::string text = raw;
  for (char& c : text)
    if (static_cast<unsigned char>(c) == kPlusMinus || static_cast<unsigned char>(c) == kNoBreakSpace) c = ' ';
  auto cut = [](std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != kCode) {
        out += s[i];
        continue;
      }
      if (i + 1 < s.size() && s[i + 1] == '%') {
        // With the loop's own step this passes three bytes, the code, its '%' and the size, so
        // "A", code, '%', size, "B" gives "AB".
        i += 2;
        continue;
      }
      break;
    }
    return out;
  };
  size_t other = text.size();  // the first code of another kind
  for (size_t i = 0; i + 1 < text.size() && other == text.size(); ++i)
    if (text[i] == kCode && std::string_view("%^\n@").find(text[i + 1]) == std::string_view::npos) other = i;
  const size_t open = text.find(std::string{kCode, kStackOpen});
  const size_t next = open == std::string::npos ? open : text.find(std::string{kCode, kStackNext}, open + 2);
  // Without both an opening and a second line there is no stack, and a code of another kind before
  // the opening would end the string first. Either way one string comes back.
  if (next == std::string::npos || other < open) return {cut(text)};
  size_t close = text.find(std::string{kCode, kStackClose}, next + 2);
  // A stack that is never closed runs to the end of the text.
  if (close == std::string::npos) close = text.size();
  const std::string before = cut(text.substr(0, open));
  // "5" before a stack of "+1" over "-2" gives "5+1" and "5-2".
  return {before + cut(text.substr(open + 2, next - open - 2)), before + cut(text.substr(next + 2, close - next - 2))};
}

}  // namespace

int32_t igesNoteOut(const std::vector<IgesNoteString>& strings, int32_t colour, int32_t xform, const char* status) {
  std::string r = "212," + igesInt(static_cast<int32_t>(strings.size())) + ",";
  for (const IgesNoteString& s : strings) r += noteFields(s);
  return noteEntity(std::move(r), colour, xform, status);
}

void igesTextOut(GObj* text) {
  const int32_t colour = igesColourOf(text);
  // Each piece has its own matrix and may need its own 124, so each gets its own note.
  for (const Piece& p : pieces(text)) {
    IgesNoteString s;
    s.text = p.text;
    s.width = p.width;
    // A plot font uses its style size as it stands; other fonts take 0.9 of ascent plus descent,
    // so 8 and 2 give 9.
    s.height = plotFont(p.style) ? styleSize(p.style) : kHeightFactor * (p.ascent + p.descent);
    s.x = p.x;
    // Depth is measured downwards and a note's y upwards.
    s.y = -p.depth;
    std::vector<IgesNoteString> one{s};
    const int32_t xform = place(p.matrix, false, &one);
    igesNoteOut(one, colour, xform, nullptr);
  }
}

int32_t igesDimTextOut(GObj* dim, const double* frame) {
  GObj* text = igesField<GObj*>(dim, kIgesDimTextAt);
  const std::vector<Piece> walkedPieces = pieces(text);
  if (walkedPieces.empty()) return 0;
  const Piece& p = walkedPieces.front();
  double result[5] = {};
  double lineHeight = p.ascent + p.descent;
  // Asks the font for the line height with practically no width limit. If that fails, the piece's
  // own ascent and descent stand.
  if (fntQuerySize(text, p.style, 0, kNoLimit, p.text.data(), static_cast<int32_t>(p.text.size()), result) == 0)
    lineHeight = result[2] + result[3];
  const double height = plotFont(p.style) ? styleSize(p.style) : kHeightFactor * lineHeight;
  double m[16];
  std::memcpy(m, p.matrix, sizeof m);
  if (frame) {
    // Rᵀ(M − origin): the placement in the dimension's frame.
    double into[16];
    xformIdentN(4, into);
    // The frame's axes are its columns, so for unit, perpendicular axes the transpose undoes the
    // turn. An unturned frame with its origin at x = 5 moves the text by -5.
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t c = 0; c < 3; ++c) into[r * 4 + c] = frame[c * 4 + r];
      into[r * 4 + 3] = -(frame[r] * frame[3] + frame[4 + r] * frame[7] + frame[8 + r] * frame[11]);
    }
    xformMult(4, p.matrix, into, m);  // into · placement
  }
  std::vector<IgesNoteString> strings;
  double y = -p.depth;
  for (const std::string& t : cleanDimText(p.text)) {
    IgesNoteString s;
    s.text = t;
    s.width = p.width;
    s.height = height;
    s.x = p.x;
    s.y = y;
    strings.push_back(s);
    // The second string of a stack goes lower by the line height plus the style size: 10 and 12
    // put it 22 below the first.
    y -= lineHeight + styleSize(p.style);
  }
  // The difference is not made absolute: a shrinking placement gets a 124.
  const bool force = std::fabs(determinant(m)) - 1 <= kUnitDeterminant;
  const int32_t xform = place(m, force, &strings);
  return igesNoteOut(strings, igesColourOf(text), xform, kNoteStatus);
}

void igesGatherText(GObj* text, std::vector<IgesNoteString>* lines) {
  for (const Piece& p : pieces(text)) {
    IgesNoteString s;
    s.text = p.text;
    s.width = p.width;
    s.height = kHeightFactor * (p.ascent + p.descent);
    const double local[3] = {p.x, -p.depth, 0};
    double world[3];
    // Taken into model space at once, so strings from texts with different matrices can share one
    // note that has no 124.
    vectXform3(local, p.matrix, world);
    s.x = world[0], s.y = world[1], s.z = world[2];
    lines->push_back(std::move(s));
  }
}

int32_t igesGatheredNoteOut(const std::vector<IgesNoteString>& lines, bool balloon, int32_t colour) {
  char count[16];
  // The count fills five places, to the right for a balloon and to the left otherwise: 3 gives "
  // 3," or "3    ,".
  std::snprintf(count, sizeof count, balloon ? "%5d," : "%-5d,", static_cast<int>(lines.size()));
  std::string r = std::string("212,") + count;
  for (const IgesNoteString& s : lines) r += noteFields(s);
  return noteEntity(std::move(r), colour, 0, kNoteStatus);
}
