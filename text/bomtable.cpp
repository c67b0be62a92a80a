// Bill-of-materials tables and their export.
//
// Rows are gathered in a list kept ordered by signature and object id, so
// that an identical item is found by binary search and merged in place;
// then they are sorted for showing. A table is a clump of rowCount + 2
// horizontal and columnCount + 2 vertical lines and a text per cell.
#include "text/bomtable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <unordered_map>

#include "base/alloc.h"
#include "classes/classesc.h"
#include "classes/clump.h"
#include "classes/ver2d.h"
#include "fe/array.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/string.h"
#include "model/attrlist.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/units.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"
#include "text/bom.h"
#include "text/bomball.h"
#include "text/txapic.h"
#include "text/txobj.h"
#include "text/txport.h"
#include "text/txstyle.h"

namespace {

constexpr int32_t kCellJustify = 20;
constexpr double kStandardAxes[6] = {1, 0, 0, 0, 1, 0};
constexpr int32_t kMassCellChars = 31;

// --- Options --------------------------------------------------------------------------------

const FeObj* option(const FeObj* dict, const char* key) {
  // Index 0 means the key is no known name and so cannot be in the dictionary; it gives null like
  // a missing key.
  const uint16_t index = feNameFind(key, static_cast<int32_t>(std::strlen(key)));
  return index ? feDictFindName(dict->dict, index) : nullptr;
}

// The readers of this section share one rule: a missing key returns 0 and leaves the default in
// out, while a value of the wrong type gives FE_TYPECHECK.
int readText(const FeObj* dict, const char* key, std::string* out) {
  const FeObj* v = option(dict, key);
  if (!v) return 0;
  const char* text;
  int32_t n;
  if (feIs(v, FeType::String)) feValString(v, &text, &n);
  else if (feIs(v, FeType::Name)) feValNameStr(v, &text, &n);
  else return FE_TYPECHECK;
  out->assign(text, static_cast<size_t>(n));
  return 0;
}

int readBool(const FeObj* dict, const char* key, bool* out) {
  const FeObj* v = option(dict, key);
  if (!v) return 0;
  if (!feIs(v, FeType::Bool)) return FE_TYPECHECK;
  *out = feValBool(v) != 0;
  return 0;
}

// Integers are accepted wherever a real is expected, so a height of 3 works like 3.0.
bool realOf(const FeObj* v, double* out) {
  if (feIs(v, FeType::Real)) *out = feValReal(v);
  else if (feIs(v, FeType::Int)) *out = feValInt(v);
  else return false;
  return true;
}

int readReal(const FeObj* dict, const char* key, double* out) {
  const FeObj* v = option(dict, key);
  if (!v) return 0;
  return realOf(v, out) ? 0 : FE_TYPECHECK;
}

int readReals(const FeObj* dict, const char* key, std::vector<double>* out) {
  const FeObj* v = option(dict, key);
  if (!v) return 0;
  if (!feIs(v, FeType::Array)) return FE_TYPECHECK;
  for (int32_t k = 0; k < feArrayLength(v); ++k) {
    double r = 0;
    if (!realOf(feArrayAt(v, k), &r)) return FE_TYPECHECK;
    // Values are appended as they are checked, so a wrong element returns an error with the
    // earlier ones already in the list.
    out->push_back(r);
  }
  return 0;
}

// --- Rows ---------------------------------------------------------------------------------

struct MassProperty {
  const char* name;
  // Serves both as the index into the analysis results and as the bit number in the mask of valid
  // ones.
  int32_t result;
  // Passed to aCV2S with the value: 1 for lengths, 2 for area and weight, 4 for inertia.
  int32_t dimension;
};
constexpr MassProperty kMass[] = {
    {"Perimeter", kSecPerimeter, 1}, {"Area", kSecArea, 2},         {"Weight", kSecMass, 2},
    {"Centroid X", kSecCentroidX, 1}, {"Centroid Y", kSecCentroidY, 1}, {"Inertia IXX", kSecIxx, 4},
    {"Inertia IYY", kSecIyy, 4},     {"Inertia IXY", kSecIxy, 4},
};

const MassProperty* massOf(const std::string& name) {
  for (const MassProperty& m : kMass)
    if (name == m.name) return &m;
  return nullptr;
}

// A failed conversion gives an empty cell, and longer texts are cut to kMassCellChars characters.
// The converted text is copied before its buffer is freed.
std::string formatMass(double value, int32_t dimension) {
  char* text = nullptr;
  int32_t n = 0;
  if (aCV2S(value, dimension, &text, &n) != 0 || !text) return {};
  std::string out(text, static_cast<size_t>(std::min(n, kMassCellChars)));
  uFree(&text);
  return out;
}

// Unlike bomNumber this keeps the full integer range and has no fallback: "4 pcs" gives 4, and a
// text without leading digits gives 0.
int32_t intOf(const std::string& s) {
  return static_cast<int32_t>(std::clamp<long long>(std::strtoll(s.c_str(), nullptr, 10), INT32_MIN, INT32_MAX));
}

// The layout columns the table shows, with everything the rows need.
struct Layout {
  // Holds the hidden attributes too. With Name, Note and Quantity where Note is not in the table,
  // columns is {0, 2}.
  std::vector<BomAttr> attrs;
  std::vector<int32_t> columns;  // attribute index of each table column
};

void fillRow(const BomTable* t, const Layout& l, GObj* obj, BomRow* row) {
  row->object = obj;
  // The signature covers the hidden attributes as well, so parts that differ only in one of those
  // get separate rows.
  row->signature = bomSignature(obj, l.attrs);
  const auto n = static_cast<size_t>(t->columnCount);
  row->cells.assign(n, {});
  row->present.assign(n, false);
  row->mass.assign(n, 0);
  // One analysis yields the results for all mass columns, so it runs at most once per object, and
  // not at all when no mass column is tagged.
  bool analysed = false;
  SectionResults results{};
  int32_t valid = 0;
  for (size_t c = 0; c < n; ++c) {
    const BomAttr& a = l.attrs[static_cast<size_t>(l.columns[c])];
    row->present[c] = bomTag(obj, a.name.c_str(), &row->cells[c]);
    const MassProperty* m = row->present[c] ? massOf(a.name) : nullptr;
    if (!m) continue;
    if (!analysed) {
      // ver2DAnalyze takes a group, so the object is wrapped in a temporary one for the call.
      Group* g = grpObj(obj);
      valid = ver2DAnalyze(g, t->options.tolerance, t->options.weight, 0, 0, &results) & kSecAllValid;
      grpFree(g);
      analysed = true;
    }
    // A result the analysis did not mark as valid counts as 0, so it adds nothing when rows merge.
    row->mass[c] = valid & (1 << m->result) ? results.v[m->result] : 0;
    // The tag of a mass property only says that the value is wanted; its own text is replaced by
    // the computed figure.
    row->cells[c] = formatMass(row->mass[c], m->dimension);
  }
}

// Equal signatures merge when a quantity column has a value in both and
// none has a value in only one: parts without quantities stay apart.
bool mergeable(const BomTable* t, const BomRow& a, const BomRow& b) {
  // Stays false without a shared quantity, which is what keeps parts without quantities apart.
  bool both = false;
  for (size_t c = 0; c < a.cells.size(); ++c) {
    // Only table columns are looked at, so a quantity attribute hidden from the table does not let
    // rows merge.
    if (t->columnTypes[c] != kBomQuantity) continue;
    if (a.present[c] != b.present[c]) return false;
    both |= a.present[c];
  }
  return both;
}

void merge(const BomTable* t, BomRow* into, const BomRow& row) {
  // Only quantities and mass values change. The other columns have equal text already, because
  // mergeable rows share a signature. The object, balloon and position number of the first row
  // stay.
  for (size_t c = 0; c < into->cells.size(); ++c) {
    // Testing one row is enough, as mergeable has made sure that the other has a value here too.
    // Cells "3" and "4" become "7".
    if (t->columnTypes[c] == kBomQuantity && into->present[c]) {
      // Sums of tags past the integers saturate instead of wrapping.
      const int64_t sum = std::clamp<int64_t>(int64_t{intOf(into->cells[c])} + intOf(row.cells[c]), INT32_MIN, INT32_MAX);
      // The longest result, -2147483648, takes 11 characters and the terminating zero.
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(sum));
      into->cells[c] = buffer;
    } else if (t->columnMass[c] && into->present[c]) {
      // The sum is kept as a number and formatted afresh, so rounding in the cell text does not
      // build up from part to part.
      into->mass[c] += row.mass[c];
      into->cells[c] = formatMass(into->mass[c], massOf(t->columnNames[c])->dimension);
    }
  }
}

// Replaces the signature order that bomAddRow relies on, so it may run only after the last row has
// been added.
void sortRows(BomTable* t) {
  const BomOptions& o = t->options;
  // Remains -1 when sortby is empty or names no column; the rows are then sorted by position
  // number.
  int32_t column = -1;
  for (int32_t c = 0; c < t->columnCount; ++c)
    if (!o.sortby.empty() && t->columnNames[static_cast<size_t>(c)] == o.sortby) column = c;
  auto key = [&](const BomRow& a, const BomRow& b) -> int {
    // Gives the sign without a subtraction, which could overflow for numbers far apart.
    if (column < 0) return (a.posno > b.posno) - (a.posno < b.posno);
    const std::string& x = a.cells[static_cast<size_t>(column)];
    const std::string& y = b.cells[static_cast<size_t>(column)];
    // The type matters for cells such as "10" and "9": as reals or quantities 9 is the smaller, as
    // text "10" comes first. Cells without a leading number count as 0 in the numeric types.
    if (o.sorttype == "realtype") {
      const double p = std::atof(x.c_str()), q = std::atof(y.c_str());
      return (p > q) - (p < q);
    }
    if (o.sorttype == "qttytype") {
      const int32_t p = intOf(x), q = intOf(y);
      return (p > q) - (p < q);
    }
    const int r = std::strcmp(x.c_str(), y.c_str());
    return (r > 0) - (r < 0);
  };
  if (t->rows.size() < 2) return;
  // drawDir true means ascending. Descending swaps the test instead of reversing the result, so
  // equal rows keep their order either way. Both tests are strict, as stable_sort requires; a >=
  // here would break it.
  std::stable_sort(t->rows.begin(), t->rows.end(),
                   [&](const BomRow& a, const BomRow& b) { return o.drawDir ? key(a, b) < 0 : key(a, b) > 0; });
}

// Colour 0 stands in when the hook is not installed, the name is empty or the name is unknown.
int32_t colourNamed(const std::string& name) {
  if (!objSeams.colorNameToIndex || name.empty()) return 0;
  const int32_t c = objSeams.colorNameToIndex(name.data(), static_cast<int32_t>(name.size()));
  return c < 0 ? 0 : c;
}

// The cells of a shown column k (0 the position column when shown).
std::string headerText(const BomTable* t, size_t shown) {
  // With the position column on, shown column 0 is the position and shown column 1 is data column
  // 0, hence the step down. cellText shifts in the same way, so headers and cells stay in line.
  if (t->options.positionNumber) {
    if (shown == 0) return t->options.positionHeader;
    --shown;
  }
  return t->columnNames[shown];
}
std::string cellText(const BomTable* t, const BomRow& row, size_t shown) {
  if (t->options.positionNumber) {
    // A negative number means the row has no usable position, and the cell is left blank.
    if (shown == 0) return row.posno >= 0 ? std::to_string(row.posno) : std::string();
    --shown;
  }
  return row.cells[shown];
}
size_t shownColumns(const BomTable* t) {
  return static_cast<size_t>(t->columnCount) + (t->options.positionNumber ? 1 : 0);
}

void escapeInto(std::string* out, const std::string& s) {
  for (char c : s) {
    // Keeps a parenthesis in a value from ending the string it is written into: a(b) becomes
    // a\(b\).
    if (c == '(' || c == ')' || c == '\\') *out += '\\';
    *out += c;
  }
}

// Needs the options to be read already, since the header colour comes from them; without a
// headline colour the header looks like the cells.
void setColours(BomTable* t) {
  t->cellColour = colourNamed("Black");
  t->headerColour = t->options.headlineColor.empty() ? t->cellColour : colourNamed(t->options.headlineColor);
}

void lineInto(const double p0[3], const double p1[3], int32_t colour) {
  // The line goes to the group that is open at the time, so this belongs between grpBegin and
  // grpEnd.
  GObj* l = lineMake(p0, p1);
  if (!l) return;
  l->style = 0;  // width 0, line font 0
  l->color = static_cast<uint8_t>(colour);
  grpAdd(l);
}


}  // namespace

int bomReadOptions(const FeObj* options, BomOptions* out) {
  *out = BomOptions{};
  if (!feIs(options, FeType::Dict)) return FE_TYPECHECK;
  int rc = 0;
  // Keeps the first error only. The keys after a wrong one are still read, so out can be partly
  // filled when an error is returned.
  auto step = [&rc](int r) {
    if (!rc) rc = r;
  };
  step(readText(options, "positionHeader", &out->positionHeader));
  step(readBool(options, "positionNumber", &out->positionNumber));
  step(readText(options, "sortby", &out->sortby));
  step(readText(options, "sorttype", &out->sorttype));
  step(readBool(options, "drawDir", &out->drawDir));
  step(readReal(options, "height", &out->height));
  step(readReal(options, "margin", &out->margin));
  step(readBool(options, "fixedWidths", &out->fixedWidths));
  step(readReals(options, "widths", &out->widths));
  step(readBool(options, "header", &out->header));
  step(readText(options, "headlineColor", &out->headlineColor));
  step(readReal(options, "tolerance", &out->tolerance));
  step(readReal(options, "weight", &out->weight));
  step(readBool(options, "bDoSelected", &out->bDoSelected));
  step(readBool(options, "balloonedonly", &out->balloonedonly));
  step(readText(options, "attribute", &out->attribute));
  step(readText(options, "value", &out->value));
  return rc;
}

// Collects candidates and balloons in one pass over the document, links them by their id tags,
// turns each fitting candidate into a row that bomAddRow inserts or merges, and sorts at the end.
int bomTableSetup(BomTable* t, const FeObj* options, const FeObj* db, const FeObj* layout) {
  *t = BomTable{};
  if (int rc = bomReadOptions(options, &t->options)) return rc;
  Layout l;
  if (int rc = bomReadAttrs(db, layout, &l.attrs)) return rc;
  // The column arrays are filled side by side, so one index fits names, types, mass flags and the
  // cells of each row.
  for (size_t k = 0; k < l.attrs.size(); ++k) {
    if (!l.attrs[k].inTable) continue;
    l.columns.push_back(static_cast<int32_t>(k));
    t->columnNames.push_back(l.attrs[k].name);
    t->columnTypes.push_back(l.attrs[k].type);
    t->columnMass.push_back(l.attrs[k].massProperty);
  }
  t->columnCount = static_cast<int32_t>(l.columns.size());
  setColours(t);

  // With columnsOnly set, a tag counts only if its attribute is shown. A part tagged solely with
  // hidden attributes is therefore no candidate.
  auto tagged = [&](GObj* obj, bool columnsOnly) {
    for (size_t k = 0; k < l.attrs.size(); ++k)
      if ((!columnsOnly || l.attrs[k].inTable) && bomHasTag(obj, l.attrs[k].name)) return true;
    return false;
  };
  using Tagged = decltype(tagged);
  struct Pass {
    BomTable* t;
    Tagged* isTagged;
    std::vector<GObj*> balloons;
  } pass{t, &tagged, {}};
  sieveEnumDoc(
      [](GObj* obj, void* data) {
        auto* p = static_cast<Pass*>(data);
        const bool balloon = bomIsBomBalloon(obj);
        // Recorded before the selection test, so a selected part still finds its number when its
        // balloon is not selected.
        if (balloon) p->balloons.push_back(obj);
        if (p->t->options.bDoSelected && !(obj->flags & kGobjSelected)) return 0;
        if (balloon || ((*p->isTagged)(obj, false) && (*p->isTagged)(obj, true))) p->t->candidates.push_back(obj);
        return 0;
      },
      &pass);

  std::unordered_map<std::string, GObj*> partById, balloonById;
  std::string value;
  for (GObj* b : pass.balloons)
    if (bomTag(b, kBomTagId, &value)) balloonById.emplace(value, b);
  // Built from the candidates only: with bDoSelected and balloonedonly both on, a balloon gives a
  // row only if its part is selected too.
  for (GObj* obj : t->candidates)
    if (!bomIsBomBalloon(obj) && bomTag(obj, kBomTagId, &value)) partById.emplace(value, obj);

  auto numberOf = [](GObj* balloon) { return bomNumber(bomBallLabelText(balloon, 1), -1); };
  for (GObj* obj : t->candidates) {
    BomRow row;
    // Here the balloon leads to the part through its object tag, and a balloon whose part is not
    // found gives no row. In the other branch the part leads to the balloon, and a part without
    // one still gets its row.
    if (t->options.balloonedonly) {
      if (!bomIsBomBalloon(obj) || !bomTag(obj, kBomTagObject, &value)) continue;
      auto part = partById.find(value);
      if (part == partById.end()) continue;
      fillRow(t, l, part->second, &row);
      row.balloon = obj;
      row.posno = numberOf(obj);
    } else {
      if (bomIsBomBalloon(obj)) continue;
      fillRow(t, l, obj, &row);
      if (bomTag(obj, kBomTagBalloon, &value)) {
        auto b = balloonById.find(value);
        if (b != balloonById.end()) {
          row.balloon = b->second;
          row.posno = numberOf(b->second);
        }
      }
    }
    bomAddRow(t, std::move(row));
  }
  // Counted after merging, so this is the number of rows to draw and not the number of parts.
  t->rowCount = static_cast<int32_t>(t->rows.size());
  sortRows(t);
  return 0;
}

// Makes a row from every two elements of a flat array: [Size 10 Note x] gives the rows Size, 10
// and Note, x.
int bomSymbolSetup(BomTable* t, const FeObj* options, const FeObj* pairs) {
  *t = BomTable{};
  t->attributeTable = true;
  if (int rc = bomReadOptions(options, &t->options)) return rc;
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  // These settings override what the options said, so they must follow bomReadOptions. The two
  // columns get measured widths, a header and no position column.
  t->options.fixedWidths = false;
  t->options.positionNumber = false;
  t->options.header = true;
  t->columnNames = {t->options.attribute, t->options.value};
  t->columnTypes = {kBomString, kBomString};
  t->columnMass = {false, false};
  t->columnCount = 2;
  setColours(t);
  const int32_t n = feArrayLength(pairs);
  // An odd count is not an error: set-up ends without rows, and aBOMTableSymbol then draws
  // nothing.
  if (n % 2 != 0) return 0;
  for (int32_t k = 0; k < n; k += 2) {
    BomRow row;
    for (int32_t i = 0; i < 2; ++i) {
      const FeObj* v = feArrayAt(pairs, k + i);
      const char* text;
      int32_t len;
      if (feIs(v, FeType::String)) feValString(v, &text, &len);
      else if (feIs(v, FeType::Name)) feValNameStr(v, &text, &len);
      else return FE_TYPECHECK;
      row.cells.emplace_back(text, static_cast<size_t>(len));
      row.present.push_back(true);
      row.mass.push_back(0);
    }
    // Added directly and not through bomAddRow, so the pairs keep the given order and equal ones
    // are not merged.
    t->rows.push_back(std::move(row));
  }
  t->rowCount = static_cast<int32_t>(t->rows.size());
  return 0;
}

// Works in two ways. With measuredWidth given, it reports the natural size, and measuredHeight
// must be given too; otherwise it fits the text's box to the column and row. The caller receives a
// reference and has to drop it with objDeRef.
GObj* bomMakeCell(const BomTable* t, const std::string& text, const double corner[3], double width, double height,
                  bool header, double* measuredWidth, double* measuredHeight) {
  const BomOptions& o = t->options;
  GObj* cell = textMake(kTxAttrAxes, kStandardAxes, kTxAttrJustify, kCellJustify, kTxAttrBox, 1, kTxAttrMeasure, 1,
                        kTxAttrText, text.data(), static_cast<int32_t>(text.size()), kTxAttrEnd);
  if (!cell) return nullptr;
  objRef(cell);
  TextObj* tx = txOf(cell);
  if (o.height > 0) textSetAttr(cell, kTxAttrSize, o.height, kTxAttrEnd);
  cell->color = static_cast<uint8_t>(header ? t->headerColour : t->cellColour);
  // A margin of 0 or less leaves the margins of the text style alone and adds nothing to the
  // measured size.
  if (o.margin > 0)
    for (const char* key : {"topMargin", "bottomMargin", "leftMargin", "rightMargin"})
      txPutStyleReal(tx, objmPutStyleText, key, o.margin);
  const double margin = o.margin > 0 ? o.margin : 0;
  // The fit leaves the natural size in the text's width and height, and
  // justification 20 puts the anchor at the top-left corner.
  textSetAttr(cell, kTxAttrAnchor, corner, kTxAttrEnd);
  if (measuredWidth) {
    // The laid-out width holds both margins and the layout's own slack, so
    // that a box of that width does not wrap; the fitted one may.
    double natural = 0;
    *measuredWidth = txNaturalWidth(cell, &natural) == 0 ? natural : tx->width + 2 * margin;
    *measuredHeight = tx->height + 2 * margin;
    return cell;
  }
  // A box's width holds its margins (the layout puts them inside), so the
  // cell takes the whole column: less two margins would wrap the widest text.
  if (width > 0) tx->width = width;
  tx->height = height;
  return cell;
}

// Must run before bomTableDraw, which takes widths, heights and totals from here. Height 0 belongs
// to the header and row r uses height r + 1. Without a header, height 0 stays 0.
void bomTableMeasure(BomTable* t) {
  const size_t shown = shownColumns(t);
  // The extra slot is for the position column. When that is not shown, the last width stays 0 and
  // the last two vertical lines coincide.
  t->widths.assign(static_cast<size_t>(t->columnCount) + 1, 0);
  t->heights.assign(static_cast<size_t>(t->rowCount) + 1, 0);
  static constexpr double kZero[3] = {0, 0, 0};
  auto measure = [&](const std::string& text, size_t column, size_t row, bool header) {
    double w = 0, h = 0;
    GObj* cell = bomMakeCell(t, text, kZero, 0, 0, header, &w, &h);
    objDeRef(&cell);
    t->widths[column] = std::max(t->widths[column], w);
    t->heights[row] = std::max(t->heights[row], h);
  };
  for (size_t c = 0; c < shown; ++c) {
    if (t->options.header) measure(headerText(t, c), c, 0, true);
    for (size_t r = 0; r < t->rows.size(); ++r) measure(cellText(t, t->rows[r], c), c, r + 1, false);
    // Replaces the measured width even if the text is wider. The index counts shown columns, so
    // the first entry belongs to the position column when there is one; entries of 0 or less keep
    // the measured width.
    if (t->options.fixedWidths && c < t->options.widths.size() && t->options.widths[c] > 0)
      t->widths[c] = t->options.widths[c];
  }
  t->totalWidth = t->totalHeight = 0;
  // Summed only after the fixed widths are in place, since the horizontal lines are drawn to this
  // total.
  for (double w : t->widths) t->totalWidth += w;
  for (double h : t->heights) t->totalHeight += h;
}

GObj* bomTableDraw(const BomTable* t, const double origin[3]) {
  // The origin is the top-left corner: x grows with the columns and y falls with the rows. From y
  // 100, heights of 5, 4 and 4 give lines at 100, 95, 91 and 87.
  std::vector<double> xs{origin[0]}, ys{origin[1]};
  for (double w : t->widths) xs.push_back(xs.back() + w);
  for (double h : t->heights) ys.push_back(ys.back() - h);
  const double z = origin[2];
  // Lines and cells are added to this open group until grpEnd, so measuring, which adds nothing,
  // is done beforehand.
  grpBegin();
  for (double y : ys) {
    const double p0[3] = {origin[0], y, z}, p1[3] = {origin[0] + t->totalWidth, y, z};
    lineInto(p0, p1, t->cellColour);
  }
  for (double x : xs) {
    const double p0[3] = {x, origin[1], z}, p1[3] = {x, origin[1] - t->totalHeight, z};
    lineInto(p0, p1, t->cellColour);
  }
  const size_t shown = shownColumns(t);
  auto place = [&](const std::string& text, size_t column, size_t row, bool header) {
    const double corner[3] = {xs[column], ys[row], z};
    GObj* cell = bomMakeCell(t, text, corner, t->widths[column], t->heights[row], header, nullptr, nullptr);
    // The cell joins the group before the reference from bomMakeCell is dropped; in the other
    // order it could be gone already.
    if (cell) grpAdd(cell);
    objDeRef(&cell);
  };
  for (size_t c = 0; c < shown; ++c)
    if (t->options.header) place(headerText(t, c), c, 0, true);
  for (size_t r = 0; r < t->rows.size(); ++r)
    for (size_t c = 0; c < shown; ++c) place(cellText(t, t->rows[r], c), c, r + 1, false);
  Group* g = grpEnd();
  GObj* clump = clumpMake2(g);
  // The group only served to build the clump and is freed, while the clump goes to the caller, who
  // stores it.
  grpFree(g);
  return clump;
}

void bomAddRow(BomTable* t, BomRow row) {
  auto bySignature = [](const BomRow& r, const std::string& s) { return r.signature < s; };
  // The binary search needs the rows in signature order, so rows enter through here until sortRows
  // has run.
  auto it = std::lower_bound(t->rows.begin(), t->rows.end(), row.signature, bySignature);
  // All rows with this signature are tried, because some may have no quantity to merge by while a
  // later one does.
  for (auto same = it; same != t->rows.end() && same->signature == row.signature; ++same)
    if (mergeable(t, *same, row)) {
      merge(t, &*same, row);
      return;
    }
  // Rows that share a signature but do not merge are ordered by object id, so their order does not
  // depend on which object was found first.
  auto id = [](const BomRow& r) { return r.object ? r.object->id : 0u; };
  while (it != t->rows.end() && it->signature == row.signature && id(*it) < id(row)) ++it;
  t->rows.insert(it, std::move(row));
}

std::string bomTableText(const BomTable* t) {
  std::string out;
  const size_t shown = shownColumns(t);
  if (t->options.header) {
    // Each cell, the last one included, is followed by a tab, so a header of A and B reads A, tab,
    // B, tab, newline.
    for (size_t c = 0; c < shown; ++c) out += headerText(t, c) + '\t';
    out += '\n';
  }
  for (const BomRow& row : t->rows) {
    for (size_t c = 0; c < shown; ++c) out += cellText(t, row, c) + '\t';
    out += '\n';
  }
  return out;
}

// The rows Size, 10 and Note, a(b) give [[(Size)(10)][(Note)(a\(b\))]]. Cells 0 and 1 are read
// without a test, so the table must come from bomSymbolSetup.
std::string bomAttributeTableText(const BomTable* t) {
  std::string out = "[";
  for (const BomRow& row : t->rows) {
    out += "[(";
    escapeInto(&out, row.cells[0]);
    out += ")(";
    escapeInto(&out, row.cells[1]);
    out += ")]";
  }
  return out + "]";
}

int aBOMTable(const FeArgSlot* origin, const FeObj* options, const FeObj* db, const FeObj* layout, int32_t* rows,
              int32_t* success) {
  *rows = 0;
  *success = 0;
  BomTable t;
  // Failures are reported through success while the operator itself returns 0.
  if (bomTableSetup(&t, options, db, layout) != 0) return 0;
  *success = 1;
  // An empty table counts as a success with 0 rows, and nothing is drawn.
  if (t.rowCount == 0) return 0;
  bomTableMeasure(&t);
  const double at[3] = {origin[0].r, origin[1].r, origin[2].r};
  GObj* clump = bomTableDraw(&t, at);
  if (!clump) {
    *success = 0;
    return 0;
  }
  objStore(clump);
  *rows = t.rowCount;
  return 0;
}

int aBOMTableSymbol(const FeArgSlot* origin, const FeObj* options, const FeObj* pairs, int32_t* rows,
                    int32_t* success) {
  *rows = 0;
  *success = 0;
  BomTable t;
  if (bomSymbolSetup(&t, options, pairs) != 0) return 0;
  *success = 1;
  if (t.rowCount == 0) return 0;
  bomTableMeasure(&t);
  const double at[3] = {origin[0].r, origin[1].r, origin[2].r};
  GObj* clump = bomTableDraw(&t, at);
  const std::string text = bomAttributeTableText(&t);
  // The pairs are attached before the clump is stored, so that both are recorded together. The - 1
  // leaves out the terminating zero of the key.
  if (!clump || attrListPut(&clump->attrs, kBomTagAttributeTable, static_cast<int32_t>(sizeof kBomTagAttributeTable - 1),
                            text.data(), static_cast<int32_t>(text.size())) != 0) {
    // The clump has not been stored, so it is given up by taking a reference and dropping it
    // again.
    if (clump) {
      objRef(clump);
      objDeRef(&clump);
    }
    *success = 0;
    return 0;
  }
  objStore(clump);
  *rows = t.rowCount;
  return 0;
}

// Uses the same rows as the drawn table but needs no measuring. A failed set-up gives the same
// FE_IOERROR as a failed write, and an empty table is still written.
int aExportBOMTable(FeText path, const FeObj* options, const FeObj* db, const FeObj* layout) {
  BomTable t;
  if (bomTableSetup(&t, options, db, layout) != 0) return FE_IOERROR;
  // The path comes with a length, which is used here instead of relying on a terminating zero.
  const std::string target(path.text, static_cast<size_t>(path.length));
  return txWriteReplacing(target, bomTableText(&t)) == 0 ? 0 : FE_IOERROR;
}
