/*
 * Turns GD&T settings into a frame's rows, cells and drawn members, and turns rows back into
 * settings or stored bytes. gdtBuild and gdtLayoutRows open a group and feed a Builder, which
 * records each cell and adds its drawing to that group while the row's cursor moves right;
 * gdtBoxes then adds the box lines and makes the group the frame's members. Positions are measured
 * from the origin without localXform, so callers that need it apply it afterwards. The order of
 * cells is a contract: gdtParse finds symbol, texts and modifiers by their place in the row.
 */
#include "dimension/gdtframe.h"

#include <algorithm>
#include <cstring>

#include "base/alloc.h"
#include "base/message.h"
#include "base/translate.h"
#include "classes/arcsub.h"
#include "classes/classesc.h"
#include "model/group.h"
#include "model/vect.h"
#include "text/txapic.h"

namespace {

// One set for the whole program, handed out by gdtSettings; gdtRebuild uses a set of its own
// instead.
GdtSettings settings{};
std::string datumTemplate;
bool templateTranslated = false;
uint16_t gdtCls = 0;

// One piece of a glyph in units of h from the cursor: a line (a, b)-(c, d),
// a circle of radius a about (b, c), the upper half circle of code 132, or
// the code's letter.
enum PieceKind : uint8_t { kLine, kCircle, kUpperArc, kLetter };
// What a to d mean depends on kind. For a circle a is the radius, so {0.75, 0.75, 0.5} is centred
// at (0.75, 0.5).
struct Piece {
  PieceKind kind;
  double a, b, c, d;
};
struct Glyph {
  double width;
  std::vector<Piece> pieces;
};

// The table is indexed by code minus kGdtSeparator, so its entries must stay in code order: 148 is
// entry 20. A code outside it gets kNone, with no pieces and no width.
const Glyph& glyphOf(uint8_t code) {
  static const Glyph kNone{0, {}};
  static const Glyph kGlyphs[] = {
      {0, {{kLine, 0, -0.5, 0, 1.5}}},  // 128 separator
      {0, {}},  // 129
      {2, {{kLine, 0, 0.5, 2, 0.5}}},
      {1.5, {{kCircle, 0.75, 0.75, 0.5, 0}}},
      {2, {{kUpperArc, 0, 0, 0, 0}}},
      {1.5, {{kLine, 0, 0, 1.5, 0}, {kLine, 0, 0, 1.5, 0.9}}},
      {1.5, {{kLine, 0, -0.25, 0.9, 1.25}, {kLine, 0.6, -0.25, 1.5, 1.25}}},
      {1.5, {{kCircle, 0.75, 0.75, 0.5, 0}, {kCircle, 0.5, 0.75, 0.5, 0}}},
      {1.5,
       {{kLine, 0, -0.25, 0.93, 0.6833},
        {kLine, 1.13, 0.4833, 0.7333, 0.8833},
        {kLine, 1.13, 0.4833, 1.5, 1.25},
        {kLine, 0.7, 0.8833, 1.5, 1.25}}},
      {2.1, {{kLine, 0, 0, 0.6, 1}, {kLine, 0.6, 1, 2.1, 1}, {kLine, 1.5, 0, 2.1, 1}, {kLine, 0, 0, 1.5, 0}}},
      {2, {{kLine, 0, -0.25, 0.876, 1.25}, {kLine, 1.184, -0.25, 2.038, 1.25}, {kCircle, 0.5, 1.025, 0.5, 0}}},
      {2, {{kUpperArc, 0, 0, 0, 0}, {kLine, 0, 0, 2, 0}}},
      {2, {{kLine, 0, -0.25, 2, -0.25}, {kLine, 1, -0.25, 1, 1.25}}},
      {1.5, {{kCircle, 0.5, 0.75, 0.5, 0}, {kLine, 0, 0.5, 1.5, 0.5}, {kLine, 0.75, -0.25, 0.75, 1.25}}},
      {2, {{kLine, 0.25, 0, 1.75, 0}, {kLine, 0, 0.5, 2, 0.5}, {kLine, 0.25, 1, 1.75, 1}}},
      {2.6,
       {{kLine, 0, -0.25, 1.1, -0.25},
        {kLine, 0, -0.25, 0.933, 0.683},
        {kLine, 0.733, 0.883, 1.133, 0.483},
        {kLine, 0.733, 0.883, 1.5, 1.25},
        {kLine, 1.133, 0.483, 1.5, 1.25},
        {kLine, 1.1, -0.25, 2.033, 0.683},
        {kLine, 1.833, 0.883, 2.233, 0.483},
        {kLine, 1.833, 0.883, 2.6, 1.25},
        {kLine, 2.233, 0.483, 2.6, 1.25}}},
      {1.5, {{kCircle, 0.75, 0.75, 0.5, 0}, {kLetter, 0, 0, 0, 0}}},  // 144 M
      {1.5, {{kCircle, 0.75, 0.75, 0.5, 0}, {kLetter, 0, 0, 0, 0}}},  // 145 L
      {1.5, {{kCircle, 0.75, 0.75, 0.5, 0}, {kLetter, 0, 0, 0, 0}}},  // 146 S
      {1.5, {{kCircle, 0.75, 0.75, 0.5, 0}, {kLetter, 0, 0, 0, 0}}},  // 147 P
      {1, {{kCircle, 0.5, 0.5, 0.5, 0}, {kLine, 0, -0.25, 1, 1.25}}},  // 148 diameter
  };
  const int i = code - kGdtSeparator;
  return i >= 0 && i < static_cast<int>(std::size(kGlyphs)) ? kGlyphs[i] : kNone;
}

constexpr double kAxes[6] = {1, 0, 0, 0, 1, 0};
constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr char kFont[] = "plotter";

// One line of text in the "plotter" font, unrotated at the given anchor; a later move changes its
// matrix and anchor.
GObj* textAt(const char* bytes, int32_t n, const double at[3], double size, int32_t justify) {
  return textMake(kTxAttrMatrix, kIdentity, kTxAttrText, bytes, n, kTxAttrSize, size, kTxAttrFontName, kFont,
                  static_cast<int32_t>(sizeof kFont - 1), kTxAttrJustify, justify, kTxAttrAxes, kAxes, kTxAttrAnchor,
                  at, kTxAttrOneLine, 1, kTxAttrEnd);
}

void add(GObj* obj) {
  if (obj) grpAdd(obj);
}

// Scales a glyph position by h: from cursor (10, 5) with h 2, the position (1.5, 0.5) lands on
// (13, 6).
void point(const double c[3], double h, double a, double b, double out[3]) {
  vectSet3(out, c[0] + a * h, c[1] + b * h, c[2]);
}

void drawPiece(uint8_t code, const Piece& p, const double c[3], double h) {
  static constexpr double kUp[3] = {0, 0, 1};
  static constexpr double kDown[3] = {0, 0, -1};
  double p0[3], p1[3], p2[3];
  GObj* made = nullptr;
  switch (p.kind) {
    case kLine:
      point(c, h, p.a, p.b, p0);
      point(c, h, p.c, p.d, p1);
      made = lineMake(p0, p1);
      break;
    case kCircle:
      point(c, h, p.b, p.c, p0);
      // The second point lies on the rim, one radius to the right of the centre.
      point(c, h, p.b + p.a, p.c, p1);
      made = circle2Pt(p0, p1, kUp);
      break;
    case kUpperArc:
      // Left end, centre and right end lie on one line, so the axis decides the side: about kDown
      // the arc runs clockwise from left to right, over the top.
      point(c, h, 0, 0, p0);
      point(c, h, 1, 0, p1);
      point(c, h, 2, 0, p2);
      made = makeArc(p0, p1, p2, kDown);
      break;
    case kLetter: {
      static constexpr char kLetters[] = "MLSP";
      point(c, h, 0.75, 0.5, p0);
      // The index works for codes 144 to 147 only: 146 gives entry 2, "S". The letter is centred
      // on its circle.
      add(textAt(&kLetters[code - kGdtMmc], 1, p0, 0.8 * h, kTxJustCentre | kTxJustMiddle));
      return;
    }
  }
  if (made) {
    // Only lines and arcs get style 0 here; letters have already returned above.
    made->style = 0;
    grpAdd(made);
  }
}

char* copyBytes(const char* bytes, int32_t n) {
  char* out = nullptr;
  // One byte more than the text needs, because the settings' texts are measured with strlen later
  // on.
  uAllocT(&out, nullptr, n + 1);
  if (n > 0) std::memcpy(out, bytes, static_cast<size_t>(n));
  return out;
}

// The frame being built: the row the next cell goes to is rows[rowCount].
struct Builder {
  GdtFrame* f;
  double h;

  // Null once all rows are used; the cell functions then do nothing, so too many rows are dropped
  // rather than written past the array.
  GdtRow* row() { return f->rowCount < kGdtRows ? &f->rows[f->rowCount] : nullptr; }
  // The pointer is good only until the next call for the same row, as growing may move the cells.
  GdtCell* nextCell(GdtRow& r) {
    if (r.cellCount >= r.capacity) {
      uint32_t cap = static_cast<uint32_t>(r.capacity);
      uAllocT(&r.cells, &cap, r.cellCount + 4);
      // The allocator may change cap, so the capacity is taken from it rather than from the
      // request.
      r.capacity = static_cast<int32_t>(cap);
    }
    return &r.cells[r.cellCount++];
  }
  // Records the code as a cell of one byte even when glyph is false: parsing and storing need the
  // cell although nothing is drawn.
  void symbol(uint8_t code, bool glyph) {
    GdtRow* r = row();
    if (!r) return;
    GdtCell* cell = nextCell(*r);
    const char byte = static_cast<char>(code);
    cell->text = copyBytes(&byte, 1);
    cell->length = 1;
    cell->width = glyph ? gdtGlyph(code, r->cursor, h, true) : 0;
    // A gap of a quarter of h follows each symbol. With h 2 a diameter sign moves the cursor by 2
    // + 0.5, a separator by 0.5 alone.
    r->cursor[0] += 0.25 * h + cell->width;
  }
  void text(const char* bytes, int32_t n) {
    GdtRow* r = row();
    // An empty text makes no cell, so it leaves no trace in the stored row.
    if (!r || n <= 0) return;
    GdtCell* cell = nextCell(*r);
    cell->text = copyBytes(bytes, n);
    cell->length = n;
    GObj* t = textAt(bytes, n, r->cursor, h, kTxJustLeft | kTxJustBaseline);
    double w = 0;
    if (t) {
      txNaturalWidth(t, &w);
      grpAdd(t);
    }
    // The cursor moves by the measured width, with no gap added; if no text object was made it
    // stays where it is.
    r->cursor[0] += w;
  }
  // Each symbol byte a cell of its own, each run of other bytes a text cell.
  void string(const std::string& s, size_t from) {
    size_t i = from;
    while (i < s.size()) {
      const auto b = static_cast<uint8_t>(s[i]);
      if (gdtIsSymbol(b)) {
        symbol(b, true);
        ++i;
        continue;
      }
      size_t j = i;
      while (j < s.size() && !gdtIsSymbol(static_cast<uint8_t>(s[j]))) ++j;
      text(s.data() + i, static_cast<int32_t>(j - i));
      i = j;
    }
  }
  void nextRow() {
    // rowCount may reach kGdtRows, but there is no row at that index to prepare.
    if (f->rowCount >= kGdtRows) return;
    const GdtRow& done = f->rows[f->rowCount++];
    if (f->rowCount == kGdtRows) return;
    GdtRow& r = f->rows[f->rowCount];
    // Rows are 2h apart, and x comes from the origin, so they share one left edge.
    vectSet3(r.start, f->origin[0], done.start[1] - 2 * h, f->origin[2]);
    vectCopy3(r.start, r.cursor);
  }
  // The symbol drawn across two rows: its cursor lowered by h.
  double lowSymbol(uint8_t code) {
    GdtRow* r = row();
    if (!r) return 0;
    // Rows lie 2h apart, so h down puts the symbol midway between the two. The cursor goes back up
    // for the cells that follow in this row.
    r->cursor[1] -= h;
    symbol(code, true);
    r->cursor[1] += h;
    // The x just right of the shared symbol, where the second row's cells and the dividing line
    // begin.
    return r->cursor[0];
  }
};

bool set(const GdtSettings& s, int slot) { return s.texts[slot] && *s.texts[slot]; }

void toleranceCells(Builder& b, const GdtSettings& s, int r) {
  // Slots 1 to 4 belong to row 0 and slots 5 to 8 to row 1.
  const int first = 1 + 4 * r;
  b.symbol(kGdtSeparator, true);
  for (int k = 0; k < 4; ++k) {
    // An unset slot is skipped together with its modifier and separator, so no empty cell is
    // drawn.
    if (!set(s, first + k)) continue;
    // The diameter sign stands only before the first text of a row, and only if that text is set.
    if (k == 0 && s.diameter[r]) b.symbol(kGdtDiameter, true);
    const char* t = s.texts[first + k];
    b.text(t, static_cast<int32_t>(std::strlen(t)));
    if (s.modifier[4 * r + k]) b.symbol(s.modifier[4 * r + k], true);
    b.symbol(kGdtSeparator, true);
  }
}

void startRows(GdtFrame* f, double x, double y, double z, double h) {
  f->height = h;
  // The baseline lies 1.5h below the given top edge: y 10 with h 2 gives 7. The box reaches 0.5h
  // below the baseline, which makes a row 2h high.
  vectSet3(f->origin, x, y - 1.5 * h, z);
  vectCopy3(f->origin, f->rows[0].start);
  vectCopy3(f->origin, f->rows[0].cursor);
}

void boxLine(double x0, double y0, double x1, double y1, double z) {
  const double p0[3] = {x0, y0, z}, p1[3] = {x1, y1, z};
  GObj* l = lineMake(p0, p1);
  if (!l) return;
  l->style = 0;
  grpAdd(l);
}

}  // namespace

GdtSettings& gdtSettings() { return settings; }

// The edited frame and label are not touched; their owner has to release them.
void gdtSettingsClear(GdtSettings& s) {
  for (char*& t : s.texts) uFree(&t);
  std::fill(std::begin(s.symbol), std::end(s.symbol), 0);
  std::fill(std::begin(s.diameter), std::end(s.diameter), 0);
  std::fill(std::begin(s.modifier), std::end(s.modifier), 0);
}

void gdtSettingsSetText(GdtSettings& s, int32_t slot, const char* text, int32_t length) {
  if (slot < 0 || slot >= kGdtSlots) return;
  // The old text goes even if nothing replaces it. As it is freed before the copy, text must not
  // point into this same slot.
  uFree(&s.texts[slot]);
  if (!text || length <= 0) return;
  s.texts[slot] = copyBytes(text, std::min(length, kGdtTextMax));
}

const std::string& gdtDatumTemplate() {
  // Translated once and then kept; if there is no translation, the plain pattern is used.
  if (!templateTranslated) {
    const char* out = nullptr;
    translate(0, "-^0-", &out);
    datumTemplate = out ? out : "-^0-";
    templateTranslated = true;
  }
  return datumTemplate;
}

// Makes the next gdtDatumTemplate call translate again.
void gdtForgetTemplate() {
  datumTemplate.clear();
  templateTranslated = false;
}

uint16_t gdtClass() { return gdtCls; }
void gdtSetClass(uint16_t cls) { gdtCls = cls; }

double gdtGlyphWidth(uint8_t code, double h) { return glyphOf(code).width * h; }

// Drawn pieces go into the group that is open, so a caller that draws must have called grpBegin.
// The width is the same with or without drawing.
double gdtGlyph(uint8_t code, const double c[3], double h, bool draw) {
  const Glyph& g = glyphOf(code);
  if (draw)
    for (const Piece& p : g.pieces) drawPiece(code, p, c, h);
  return g.width * h;
}

GdtFrame* gdtBuild(const GdtSettings& s, double x, double y, double z, double h, int32_t color) {
  auto* f = reinterpret_cast<GdtFrame*>(objNew(gdtCls));
  if (!f) return nullptr;
  f->g.color = static_cast<uint8_t>(color);
  xformIdentN(4, f->localXform);
  // Each way out from here has to end this group: the empty case does so itself, the normal one
  // through gdtBoxes.
  grpBegin();
  startRows(f, x, y, z, h);
  Builder b{f, h};
  // The text row, the tolerance rows, the projected row and the datum row come in this order, and
  // gdtParse expects them so.
  if (set(s, 0)) {
    b.text(s.texts[0], static_cast<int32_t>(std::strlen(s.texts[0])));
    f->rows[0].kind = kGdtRowText;
    b.nextRow();
  }
  double xc = 0;
  // Without a symbol for row 0, row 1 is not laid out either.
  if (s.symbol[0]) {
    // The same symbol in both rows is drawn once, halfway between them. The second row records it
    // without drawing and starts its cells at xc, so both rows' cells line up.
    if (s.symbol[1] == s.symbol[0]) {
      b.symbol(kGdtSeparator, true);
      xc = b.lowSymbol(s.symbol[0]);
      toleranceCells(b, s, 0);
      b.nextRow();
      b.symbol(kGdtSeparator, true);
      b.symbol(s.symbol[0], false);
      if (GdtRow* r = b.row()) r->cursor[0] = xc;
      toleranceCells(b, s, 1);
      b.nextRow();
    } else {
      for (int r = 0; r < 2; ++r) {
        if (!s.symbol[r]) continue;
        b.symbol(kGdtSeparator, true);
        b.symbol(s.symbol[r], true);
        toleranceCells(b, s, r);
        b.nextRow();
      }
    }
  }
  if (set(s, 9)) {
    // The kind is set before nextRow, while b.row() still names this row.
    if (GdtRow* r = b.row()) r->kind = kGdtRowProjected;
    b.symbol(kGdtSeparator, true);
    b.text(s.texts[9], static_cast<int32_t>(std::strlen(s.texts[9])));
    b.symbol(kGdtProjected, true);
    b.symbol(kGdtSeparator, true);
    b.nextRow();
  }
  if (set(s, 10)) {
    if (GdtRow* r = b.row()) r->kind = kGdtRowDatum;
    const std::string& templ = gdtDatumTemplate();
    const char* args[1] = {s.texts[10]};
    // With the plain pattern the datum text "A" is shown as "-A-". The result is freed here once
    // the cell has its own copy.
    char* shown = uSubstArgs(templ.data(), static_cast<int32_t>(templ.size()), 1, args, nullptr);
    b.symbol(kGdtSeparator, true);
    if (shown) b.text(shown, static_cast<int32_t>(std::strlen(shown)));
    uFree(&shown);
    b.symbol(kGdtSeparator, true);
    b.nextRow();
  }
  // No setting gave a row. The reference is taken just so that objDeRef has one to give back and
  // the new object goes away.
  if (f->rowCount == 0) {
    grpFree(grpEnd());
    gdtFreeRows(f);
    GObj* g = &f->g;
    objRef(g);
    objDeRef(&g);
    return nullptr;
  }
  gdtBoxes(f, h, xc);
  return f;
}

void gdtBoxes(GdtFrame* f, double h, double xc) {
  if (f->rowCount == 0) return;
  const double z = f->origin[2];
  const GdtRow* rows = f->rows;
  const int last = f->rowCount - 1;
  // A leading text row stands above the box, so lines start from the row after it.
  const int first = rows[0].kind == kGdtRowText ? 1 : 0;
  if (first <= last) {
    const GdtRow& b = rows[first];
    // The last separator moved the cursor a quarter of h beyond itself; taking that off ends the
    // lines exactly at the separator.
    const double q = 0.25 * h;
    boxLine(b.start[0], b.start[1] + 1.5 * h, b.cursor[0] - q, b.cursor[1] + 1.5 * h, z);
    int i = first;
    if (xc != 0 && first < last) {
      const double right = std::max(b.cursor[0], rows[first + 1].cursor[0]) - q;
      // Between the paired rows the line starts at xc, so that it does not cut through the shared
      // symbol.
      boxLine(xc, b.start[1] - 0.5 * h, right, b.cursor[1] - 0.5 * h, z);
      i = first + 1;
    }
    for (; i < last; ++i) {
      // One line serves both neighbours and is as long as the longer one. With h 2 and baselines 7
      // and 3, the bottom of the upper row and the top of the lower are both y 6.
      const GdtRow& longer = rows[i].cursor[0] > rows[i + 1].cursor[0] ? rows[i] : rows[i + 1];
      boxLine(longer.start[0], rows[i].start[1] - 0.5 * h, longer.cursor[0] - q, rows[i].start[1] - 0.5 * h, z);
    }
    const GdtRow& e = rows[last];
    boxLine(e.start[0], e.start[1] - 0.5 * h, e.cursor[0] - q, e.cursor[1] - 0.5 * h, z);
  }
  objChanged(&f->g, 0);
  // The old members go before the new group takes their place.
  grpFree(f->members);
  f->members = grpEnd();
  gdtSetColor(f, f->g.color);
}

// Writes only the settings it finds, so anything already in s for an absent row stays.
void gdtParse(const GdtFrame* f, GdtSettings& s) {
  auto cellText = [](const GdtCell& c) { return std::string(c.text ? c.text : "", static_cast<size_t>(c.length)); };
  auto store = [&](int slot, const GdtCell& c) {
    gdtSettingsSetText(s, slot, c.text, c.length);
  };
  auto code = [](const GdtCell& c) { return c.length > 0 ? static_cast<uint8_t>(c.text[0]) : 0; };
  int i = 0;
  if (i < f->rowCount && f->rows[i].kind == kGdtRowText) {
    if (f->rows[i].cellCount > 0) store(0, f->rows[i].cells[0]);
    ++i;
  }
  // At most two tolerance rows are read. A row with fewer than two cells has no symbol to read,
  // but still uses up its turn.
  for (int t = 0; t < 2 && i < f->rowCount && f->rows[i].kind == kGdtRowTolerance; ++t, ++i) {
    const GdtRow& r = f->rows[i];
    if (r.cellCount < 2) continue;
    const int n = code(r.cells[1]) - 128;
    s.symbol[t] = n == 1 ? 0 : static_cast<uint8_t>(n | 0x80);
    if (r.cellCount <= 3) continue;
    // Cells 0 to 2 are separator, symbol, separator. For 128, 138, 128, 148, "0.1", 144, 128, "A",
    // 128 the loop starts at 4: "0.1" goes to slot 1 with modifier 144, then "A" to slot 2.
    int j = 3;
    s.diameter[t] = 0;
    if (code(r.cells[3]) == kGdtDiameter) {
      s.diameter[t] = kGdtDiameter;
      j = 4;
    }
    for (int k = 0; k < 4 && j < r.cellCount; ++k) {
      store(1 + 4 * t + k, r.cells[j++]);
      if (j < r.cellCount) {
        const uint8_t m = code(r.cells[j]);
        // A modifier is recognised by its code; any other cell here is the separator, skipped
        // below.
        if (m == kGdtMmc || m == kGdtLmc || m == kGdtRfs) {
          s.modifier[4 * t + k] = m;
          ++j;
        }
      }
      ++j;  // the separator
    }
  }
  if (i < f->rowCount && f->rows[i].kind == kGdtRowProjected) {
    if (f->rows[i].cellCount > 1) store(9, f->rows[i].cells[1]);
    ++i;
  }
  if (i < f->rowCount && f->rows[i].kind == kGdtRowDatum && f->rows[i].cellCount > 1) {
    std::string t = cellText(f->rows[i].cells[1]);
    // Takes off one byte at each end, the dashes of the plain pattern: "-A-" gives "A".
    if (t.size() >= 2) t = t.substr(1, t.size() - 2);
    gdtSettingsSetText(s, 10, t.data(), static_cast<int32_t>(t.size()));
  }
}

// Cell borders are not written: symbol bytes stand out from text, so Builder::string can find them
// again.
std::string gdtRowString(const GdtRow& row) {
  std::string out;
  for (int32_t i = 0; i < row.cellCount; ++i)
    if (row.cells[i].text) out.append(row.cells[i].text, static_cast<size_t>(row.cells[i].length));
  return out;
}

// Needs height and origin set and the old rows freed, because cells are appended to whatever a row
// holds. Rows beyond kGdtRows are ignored.
void gdtLayoutRows(GdtFrame* f, const std::vector<GdtStoredRow>& rows) {
  const double h = f->height;
  const int n = static_cast<int>(std::min<size_t>(rows.size(), kGdtRows));
  double xc = 0;
  grpBegin();
  vectCopy3(f->origin, f->rows[0].start);
  vectCopy3(f->origin, f->rows[0].cursor);
  Builder b{f, h};
  f->rowCount = 0;
  // Every row's start from O; rowCount then names the row being laid out.
  auto lay = [&](int i, const std::string& s, size_t from) {
    f->rows[i].kind = rows[static_cast<size_t>(i)].kind;
    // Builder writes to rows[rowCount], so the count serves as the index of the current row until
    // all are done.
    f->rowCount = i;
    b.string(s, from);
  };
  auto next = [&](int i) {
    if (i + 1 >= n) return;
    GdtRow& r = f->rows[i + 1];
    // Counted from the origin, not from the row above: with origin y 7 and h 2 the rows start at
    // 7, 3 and -1.
    vectSet3(r.start, f->origin[0], f->origin[1] - (i + 1) * 2 * h, f->origin[2]);
    vectCopy3(r.start, r.cursor);
  };
  int i = 0;
  while (i < n) {
    const std::string& s = rows[static_cast<size_t>(i)].bytes;
    const bool alone = (i == 0 && rows[0].kind == kGdtRowText) || i + 1 >= n;
    if (!alone) {
      const std::string& t = rows[static_cast<size_t>(i) + 1].bytes;
      // Two neighbouring tolerance rows whose second byte is the same symbol were built as a pair,
      // and are laid out as one again.
      const bool pair = rows[static_cast<size_t>(i)].kind == kGdtRowTolerance &&
                        rows[static_cast<size_t>(i) + 1].kind == kGdtRowTolerance && s.size() > 1 && t.size() > 1 &&
                        s[1] == t[1] && gdtIsSymbol(static_cast<uint8_t>(s[1]));
      if (pair) {
        // Laying out an empty string only selects the row and sets its kind. The first two cells
        // are placed by hand, so the rest starts at byte 2.
        lay(i, "", 0);
        b.symbol(static_cast<uint8_t>(s[0]), true);
        xc = b.lowSymbol(static_cast<uint8_t>(s[1]));
        b.string(s, 2);
        next(i);
        lay(i + 1, "", 0);
        b.symbol(static_cast<uint8_t>(t[0]), true);
        b.symbol(static_cast<uint8_t>(t[1]), false);
        f->rows[i + 1].cursor[0] = xc;
        b.string(t, 2);
        next(i + 1);
        i += 2;
        continue;
      }
    }
    lay(i, s, 0);
    next(i);
    ++i;
  }
  // Turns the index back into a count before gdtBoxes reads it.
  f->rowCount = n;
  gdtBoxes(f, h, xc);
}

void gdtFreeRows(GdtFrame* f) {
  // Goes through the whole array, not just rowCount rows, because a row still being filled is not
  // counted yet.
  for (GdtRow& r : f->rows) {
    for (int32_t i = 0; i < r.cellCount; ++i) uFree(&r.cells[i].text);
    uFree(&r.cells);
    r.cellCount = 0;
    r.capacity = 0;
  }
  // The members were drawn from these rows, so they go too. Height, origin and both matrices stay
  // for a new layout.
  grpFree(f->members);
  f->members = nullptr;
  f->rowCount = 0;
}

// Sets the colour on the frame and on each member, since every member carries its own.
void gdtSetColor(GdtFrame* f, uint8_t color) {
  f->g.color = color;
  grpForEach(f->members, [color](GObj* m) {
    m->color = color;
    return 0;
  });
}
