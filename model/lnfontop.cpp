/*
 * Exposes the line-font table to the program's built-in operators and draws the dash editor's
 * picture. The operators check their arguments, then pass the work to the tblOp helpers, to the
 * table functions or to linefontDefine; results go out through pointers, and the return value
 * carries the error code. Several of them treat fonts with a marked name as free slots to be
 * renamed on demand. The picture operator checks sizes before lnfontEditPic paints into the
 * caller's buffer.
 */
#include "model/lnfontop.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/op.h"
#include "model/gobj.h"
#include "model/lnfont.h"
#include "model/sieve.h"
#include "model/tbl.h"
#include "model/tblop.h"
#include "model/viewseams.h"

namespace {

// The most dashes "aDefLineFont" and the editor take.
constexpr int32_t kDefineMaxDashes = 16;
constexpr int32_t kPicMaxDashes = 12;
constexpr int64_t kPicMaxBytes = 32768;
constexpr int32_t kDocDashedFont = 5;
constexpr char kPlaceholderMark[] = "...";

// The table in the form the tblOp helpers take. The built-ins with an unnamed first argument
// ignore that argument and use this instead.
intptr_t table() { return reinterpret_cast<intptr_t>(linefontTable()); }

// The table functions take a null table for the document's layers, so
// every built-in refuses to run without the line fonts.
int aListLineFonts(intptr_t) { return linefontTable() ? tblOpListNames(table()) : errNoTable; }
int aLnFontNameToNumber(intptr_t, FeText name, int32_t create, int32_t* out) {
  return linefontTable() ? tblOpNumber(table(), name, create, out) : errNoTable;
}
int aLnFontNumberToName(intptr_t, int32_t number, FeTextOut* out) {
  return linefontTable() ? tblOpNumToName(table(), number, out) : errNoTable;
}
int aLnfontGenName(intptr_t, FeText templ, FeTextOut* out) {
  return linefontTable() ? tblOpGenName(table(), templ, out) : errNoTable;
}

int aDefLineFont(int32_t number, FeText name, const FeObj* dashes) {
  if (!feIs(dashes, FeType::Array)) return FE_TYPECHECK;
  if (feArrayLength(dashes) > kDefineMaxDashes) return FE_RANGECHECK;
  double values[kDefineMaxDashes];
  int32_t count = kDefineMaxDashes;
  if (feValReals(dashes, &count, values) != 0) return FE_TYPECHECK;
  const int result = linefontDefine(number, name.text, name.length, count, values);
  // Runs even after an error, because linefontDefine may already have renamed or added the font
  // before it failed.
  linefontWriteBlock();
  return result;
}

int aGetLineFont(FeText name, FeObj* out) {
  int32_t number = 0;
  if (int rc = tblName2Num(linefontTable(), name.text, name.length, 0, &number)) return rc;
  const LnfontDash* dash = linefontGet(number, nullptr);
  if (!dash) return FE_UNDEFINED;
  // count is the record's even count, so a font defined with three dashes comes back with four,
  // the last one 0.
  std::vector<double> values(dash->dashes, dash->dashes + dash->count);
  return feMakeRealArray(out, values.data(), dash->count);
}

// The first font whose name marks it as a placeholder, or -1.
int32_t firstPlaceholder() {
  NamedTbl* fonts = linefontTable();
  for (int32_t n = 0; fonts && n < fonts->count; ++n) {
    const char* name = static_cast<TblEntryHead*>(tblEntry(fonts, n))->name;
    if (name && std::strstr(name, kPlaceholderMark)) return n;
  }
  return -1;
}

// Full means that no placeholder is left; the table's capacity is not looked at.
int aLnfontFull(int32_t* out) {
  *out = firstPlaceholder() < 0 ? 1 : 0;
  return 0;
}

int aMakeNewLnFont(FeText name) {
  const int32_t n = firstPlaceholder();
  if (name.length <= 0 || n < 0) return 0;
  // A copy, because the text belongs to the entry being renamed. The font keeps its number and
  // dashes; only the name changes.
  const std::string old = static_cast<TblEntryHead*>(tblEntry(linefontTable(), n))->name;
  tblReName(linefontTable(), old.c_str(), static_cast<int32_t>(old.size()), name.text, name.length);
  return 0;
}

// An unknown name gives -1 with a return of 0, so the caller sees a value and not an error.
int aLnFontNameToNumber2(FeText name, int32_t* out) {
  const int32_t n = linefontNameToNum(name.text, name.length);
  *out = n < 0 ? -1 : n;
  return 0;
}

// The procedure adds placeholder fonts a few at a time; a run that adds
// none would otherwise repeat for ever.
int aBuildLnFontNoUseAll() {
  for (;;) {
    NamedTbl* fonts = linefontTable();
    if (!fonts || fonts->count >= kLnfontMax) return 0;
    const int32_t before = fonts->count;
    if (int rc = feExecute("aBuildLnFontNoUse")) return rc;
    // The table is fetched again, since the procedure just run may have changed it.
    if (!linefontTable() || linefontTable()->count <= before) return 0;
  }
}

struct Redash {
  int32_t font;
  FeObj key;
};

int redash(GObj* obj, void* data) {
  auto* r = static_cast<Redash*>(data);
  FeObj value;
  // Starts as null so that feFree below has a valid object even when the attribute could not be
  // read.
  feMakeNull(&value);
  const intptr_t key = reinterpret_cast<intptr_t>(&r->key);
  if (objMeth(obj->head.cls, objmAttrGet, obj, key, reinterpret_cast<intptr_t>(&value)) == 0 &&
      feIs(&value, FeType::Int) && feValInt(&value) == r->font) {
    FeObj five;
    feMakeInt(&five, kDocDashedFont);
    objMeth(obj->head.cls, objmAttrPut, obj, key, reinterpret_cast<intptr_t>(&five));
  }
  feFree(&value);
  return 0;
}

// Moves the document's objects from the named font to font 5. The attribute's name is made once
// and travels with the font number through sieveEnumDoc's data pointer.
int aDocDashed(FeText name) {
  const int32_t font = linefontNameToNum(name.text, name.length);
  if (font < 0) return font;
  Redash r{font, {}};
  if (int rc = feMakeName(&r.key, "linefontno", 10)) return rc;
  sieveEnumDoc(redash, &r);
  return 0;
}

int aIsBlankLnFontName(FeText text, int32_t* out) {
  int32_t i = text.length;
  while (i > 0) {
    // isspace needs a non-negative value, hence the unsigned char. Bytes from 128 up count as text
    // whatever the locale; an empty name counts as blank.
    const auto c = static_cast<unsigned char>(text.text[i - 1]);
    if (c >= 128 || !std::isspace(c)) break;
    --i;
  }
  *out = i == 0 ? 1 : 0;
  return 0;
}

// ---- The editor's picture -------------------------------------------------------

// Positions are rounded by adding a half and cutting; far values stay far
// outside the picture without overflowing.
int32_t cut(double v) {
  // 2.5 becomes 3, but the cast cuts toward zero, so -1.7 becomes -1. The negated test also
  // catches NaN, which must not reach the cast.
  v += 0.5;
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return static_cast<int32_t>(v);
}

// One bit per pixel, the highest bit being the lowest column of its byte, in rows of whole bytes.
// With width 10 a row takes 2 bytes, and column 9 of row 1 is bit 0x40 of byte 3. The bits belong
// to the caller.
struct Picture {
  uint8_t* bits;
  int64_t rowBytes;
  int32_t width, height;

  // Columns x to x + w inclusive and rows y to y + h - 1: the editor's
  // pictures have always been drawn with this reach.
  void paint(int32_t x, int32_t y, int32_t w, int32_t h, bool on) const {
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t{x} + w, int64_t{width} - 1);
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t{y} + h - 1, int64_t{height} - 1);
    for (int64_t row = y0; row <= y1; ++row)
      for (int64_t col = x0; col <= x1; ++col) {
        uint8_t& byte = bits[row * rowBytes + col / 8];
        const auto bit = static_cast<uint8_t>(0x80u >> (col % 8));
        byte = static_cast<uint8_t>(on ? byte | bit : byte & ~bit);
      }
  }
  void fill(int32_t x, int32_t y, int32_t w, int32_t h) const { paint(x, y, w, h, true); }
  void clear(int32_t x, int32_t y, int32_t w, int32_t h) const { paint(x, y, w, h, false); }
  void frame(int32_t x, int32_t y, int32_t w, int32_t h) const {
    // paint reaches one column past w, so this edge passes w - 1 to end at x + w - 1, while the
    // last row runs on to x + w. The one-wide sides come out two columns thick.
    fill(x, y, w - 1, 1);
    fill(x, y, 1, h - 1);
    fill(x, y + h - 1, w, 1);
    fill(x + w - 1, y, 1, h);
  }
};

int aLnEditPic(int32_t barHeight, int32_t handle, const FeObj* selected, const FeObj* dashes, double scale,
               int32_t width, int32_t height, FeText buffer) {
  const int64_t rowBytes = (int64_t{width} + 7) / 8;
  // The picture must stay below 32768 bytes: 512 columns take 64 bytes a row, so 511 rows pass and
  // 512 are refused.
  if (rowBytes < 0 || rowBytes * height >= kPicMaxBytes) return FE_UNDEFINED;
  const int64_t bytes = std::max<int64_t>(rowBytes * height, 0);
  if (buffer.length < bytes) return FE_LENGTHCHECK;
  if (!feIs(dashes, FeType::Array) || feArrayLength(dashes) > kPicMaxDashes) return FE_LENGTHCHECK;
  // A name's text is the name table's own and never a picture.
  if (const uint16_t name = feNameFind(buffer.text, buffer.length)) {
    const char* text;
    int32_t length;
    feNameText(name, &text, &length);
    if (text == buffer.text) return FE_TYPECHECK;
  }
  double values[kPicMaxDashes];
  int32_t count = kPicMaxDashes;
  if (feValReals(dashes, &count, values) != 0) return FE_TYPECHECK;
  int32_t pick = -1;
  if (!feIs(selected, FeType::Null)) {
    if (!feIs(selected, FeType::Int)) return FE_TYPECHECK;
    pick = feValInt(selected);
  }
  lnfontEditPic(barHeight, handle, pick, {values, static_cast<size_t>(count)}, scale, width, height,
                reinterpret_cast<uint8_t*>(const_cast<char*>(buffer.text)));
  return 0;
}

}  // namespace

// Draws the pattern as a bar in the last barHeight rows, a line from row 0 to the bar at each
// dash's end, and a handle on each line. Dashes 3 and 1 at scale 10 end at columns 30 and 40. The
// buffer must hold rowBytes * height bytes.
void lnfontEditPic(int32_t barHeight, int32_t handle, int32_t selected, std::span<const double> dashes, double scale,
                   int32_t width, int32_t height, uint8_t* buffer) {
  const int64_t rowBytes = (int64_t{width} + 7) / 8;
  if (rowBytes <= 0 || height <= 0) return;
  const Picture pic{buffer, rowBytes, width, height};
  std::memset(buffer, 0, static_cast<size_t>(rowBytes * height));
  const auto count = static_cast<int32_t>(dashes.size());
  if (selected < -1 || selected >= count) selected = -1;
  scale = std::fabs(scale);
  double total = 0;
  for (double d : dashes) total += std::fabs(d);

  pic.frame(0, 0, width - 1, height - 1);
  const int32_t bar = height - barHeight;
  pic.frame(0, bar, cut(scale * total) + 1, barHeight - 1);
  double t = 0;
  for (int32_t j = 0; j < count; ++j) {
    const double h = scale * std::fabs(dashes[static_cast<size_t>(j)]);
    if (j % 2 == 0) pic.fill(cut(t), bar, cut(h) + 1, barHeight - 1);
    t += h;
    pic.fill(cut(t), 0, 1, bar);
  }
  // A second pass, so that handles cover the lines already drawn. They step in y to stay apart:
  // with bar 50 and two dashes, by 50 / 2.5 = 20 rows.
  double y = handle / 2.0, x = 0;
  for (int32_t j = 0; j < count; ++j) {
    x += scale * std::fabs(dashes[static_cast<size_t>(j)]);
    if (j == selected) {
      pic.fill(cut(x), cut(y), handle, handle);
    } else {
      pic.clear(cut(x), cut(y), handle, handle);
      pic.frame(cut(x), cut(y), handle, handle);
    }
    y += bar / (count + 0.5);
  }
}

// The operators look the table up on each call, so a rebuilt table needs no new installation.
// aLnEditPic is not among them: lnfontPicInit installs it.
void linefontOpsInit() {
  feInstallOpDS<aListLineFonts>("aListLineFonts", "!P");
  feInstallOpDS<aLnFontNameToNumber>("aLnFontNameToNumber", "PSI<0>#I");
  feInstallOpDS<aLnFontNumberToName>("aLnFontNumberToName", "Pi#S");
  feInstallOpDS<aLnfontGenName>("aLnfontGenName", "PS#S");
  feInstallOpDS<aDefLineFont>("aDefLineFont", "iSO");
  feInstallOpDS<aGetLineFont>("aGetLineFont", "S#O");
  feInstallOpDS<aLnfontFull>("aLnfontFull", "!#l");
  feInstallOpDS<aMakeNewLnFont>("aMakeNewLnFont", "!S");
  feInstallOpDS<aLnFontNameToNumber2>("aLnFontNameToNumber2", "S#L");
  feInstallOpDS<aBuildLnFontNoUseAll>("aBuildLnFontNoUseAll", "!");
  feInstallOpDS<aDocDashed>("aDocDashed", "!S");
  feInstallOpDS<aIsBlankLnFontName>("aIsBlankLnFontName", "!S#l");
}

void lnfontPicInit() { feInstallOpDS<aLnEditPic>("aLnEditPic", "IIOORIIS"); }
