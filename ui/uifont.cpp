/*
 * Hands out fonts, brushes and colours from shared state in fs. Fonts are asked for by kind, size
 * and style; a kind is an index into the name table, and uiGetFont makes each combination once and
 * keeps it until uiFontExit. Document brushes and colours go through uiColorSeams, whose defaults
 * use a small colour table and a flag in fs. uiBrushInit should run before other names are
 * entered, because kinds 0 to 2 are tied to stock fonts.
 */
#include "ui/uifont.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/win/gdi_text.h"
#include "platform/win/user.h"
#include "gx/gxtext.h"

namespace {

struct CachedFont {
  int16_t kind, size, style;
  bool owned;  // made here, deleted at exit
  HFONT font;
};

struct FontState {
  std::vector<CachedFont> cache;
  std::vector<std::string> names;
  // Only invertedDoc is created here and must be deleted; text is a system brush, and currentDoc
  // merely refers to one of the others.
  HBRUSH invertedDoc, text, currentDoc;
  bool inverted = false;  // the stand-in's flag
};
FontState fs;

// Ids 0 to 7 of the standard colour table.
bool basicColour(int32_t id, uint16_t rgb[3]) {
  static constexpr uint16_t kBasic[8][3] = {{0, 0, 0},         {65535, 0, 0},     {65535, 65535, 0},
                                            {0, 65535, 0},     {0, 65535, 65535}, {0, 0, 65535},
                                            {65535, 0, 39976}, {65535, 65535, 65535}};
  // For another id rgb is left unset, so callers must check the result.
  if (id < 0 || id > 7) return false;
  std::memcpy(rgb, kBasic[id], sizeof kBasic[id]);
  return true;
}
bool ownInverted() { return fs.inverted; }
void setOwnInverted(bool on) { fs.inverted = on; }
void noMonochrome(bool) {}

constexpr UiColorSeams kUiColorDefaults = {
    .idColor = basicColour, .inverted = ownInverted, .setInverted = setOwnInverted, .monochrome = noMonochrome};

int32_t desktopDpiY() {
  HDC dc = GetDC(HWND{});
  // Falls back to 96 dots per inch when no screen DC can be had.
  int32_t dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(HWND{}, dc);
  return dpi;
}

HFONT makeFont(int32_t kind, int32_t size, int32_t style, bool* owned) {
  *owned = false;
  static constexpr int kStock[3] = {SYSTEM_FONT, ANSI_VAR_FONT, ANSI_FIXED_FONT};
  // Kinds 0 to 2 ignore the size. The plain form is the stock font itself, not owned; bold needs a
  // new font made from the stock font's description. If the stock font cannot be had, the code
  // below makes one by name.
  if (kind >= 0 && kind <= 2) {
    HFONT stock{GetStockObject(kStock[kind]).v};
    if (stock && !(style & 1)) return stock;
    LOGFONTA lf{};
    if (stock && GetObjectA(stock, sizeof lf, &lf) != 0) {
      lf.lfWeight = FW_BOLD;
      *owned = true;
      return CreateFontIndirectA(&lf);
    }
  }
  LOGFONTA lf{};
  // Turns points into pixels, rounded by the added 36: at 96 dots per inch, size 10 gives (960 +
  // 36) / 72 = 13, plus 1 makes 14.
  lf.lfHeight = (desktopDpiY() * size + 36) / 72 + 1;
  lf.lfWeight = (style & 1) ? FW_BOLD : FW_NORMAL;
  // Asked for by name as written; the layer draws code-page bytes with it
  // as it does with ANSI.
  lf.lfCharSet = SHIFTJIS_CHARSET;
  std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", uiFontName(kind));
  *owned = true;
  return CreateFontIndirectA(&lf);
}

}  // namespace

UiColorSeams uiColorSeams = kUiColorDefaults;
void uiColorSeamsReset() {
  uiColorSeams = kUiColorDefaults;
  fs.inverted = false;
}

void uiBrushInit() {
  COLORREF window = GetSysColor(COLOR_WINDOW);
  // The complement also sets the top byte, which is masked off to leave a plain colour: white
  // 0xFFFFFF gives black.
  fs.invertedDoc = CreateSolidBrush(~window & 0xFFFFFF);
  fs.text = GetSysColorBrush(COLOR_WINDOWTEXT);
  uiDocBrush();
  uiCheckMonochrome(HDC{});
  // On an empty table these names get indices 0, 1 and 2, the order of kStock in makeFont.
  for (const char* name : {"system", "application", "fixed"})
    uiFontNameIndex(name, static_cast<int32_t>(std::strlen(name)));
}

void uiFontExit() {
  // Fonts from uiGetFont belong to the cache, so callers must not delete them, and they are
  // invalid after this.
  for (const CachedFont& f : fs.cache)
    if (f.owned) DeleteObject(f.font);
  fs.cache.clear();
  if (fs.invertedDoc) DeleteObject(fs.invertedDoc);
  fs.invertedDoc = HBRUSH{};
  fs.currentDoc = HBRUSH{};
  fs.names.clear();
}

int32_t uiFontNameIndex(const char* name, int32_t length) {
  // The name need not be terminated, so lengths are compared first. Case is ignored: "ARIAL" finds
  // "Arial". An unknown name is added, so the call always yields an index.
  for (size_t i = 0; i < fs.names.size(); ++i)
    if (static_cast<int32_t>(fs.names[i].size()) == length && strncasecmp(fs.names[i].c_str(), name, length) == 0)
      return static_cast<int32_t>(i);
  // Growing the table moves the strings, so a pointer from uiFontName should not be kept across a
  // call that may add a name.
  if (fs.names.size() == fs.names.capacity()) fs.names.reserve(fs.names.size() + 8);
  fs.names.emplace_back(name, static_cast<size_t>(length));
  return static_cast<int32_t>(fs.names.size() - 1);
}

const char* uiFontName(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(fs.names.size()) ? fs.names[static_cast<size_t>(index)].c_str()
                                                                      : "???";
}

HFONT uiGetFont(int32_t kind, int32_t size, int32_t style) {
  for (const CachedFont& f : fs.cache)
    if (f.kind == kind && f.size == size && f.style == style && f.font) return f.font;
  bool owned = false;
  HFONT font = makeFont(kind, size, style, &owned);
  // A failure is not cached, so the next request tries again.
  if (!font) return font;
  fs.cache.push_back(
      {static_cast<int16_t>(kind), static_cast<int16_t>(size), static_cast<int16_t>(style), owned, font});
  return font;
}

int32_t uiFontCacheSize() { return static_cast<int32_t>(fs.cache.size()); }

HFONT uiGxFont(int32_t face, int32_t size, bool bold) {
  const char* name = gxFaceName(face);
  // A face without a name falls back to kind 1, "application".
  int32_t kind = name ? uiFontNameIndex(name, static_cast<int32_t>(std::strlen(name))) : 1;
  return uiGetFont(kind, size, bold ? 1 : 0);
}

HBRUSH uiTextBrush() {
  if (!fs.text) fs.text = GetSysColorBrush(COLOR_WINDOWTEXT);
  return fs.text;
}

HBRUSH uiDocBrush() {
  // Chosen anew on each call, so a change of the inverted state takes effect here;
  // uiCurrentDocBrush returns the last choice without checking again.
  fs.currentDoc = uiColorSeams.inverted() && fs.invertedDoc ? fs.invertedDoc : GetSysColorBrush(COLOR_WINDOW);
  return fs.currentDoc;
}

HBRUSH uiCurrentDocBrush() { return fs.currentDoc ? fs.currentDoc : uiDocBrush(); }

COLORREF uiColorRef(int32_t index) {
  if (index < 0) index = 255;
  else if (index > 256) index = 0;
  uint16_t rgb[3];
  if (!uiColorSeams.idColor(index, rgb)) return 0x02000000;
  // The 16-bit components are cut to their high bytes and packed as PALETTERGB does. With the
  // default table, id 6 (65535, 0, 39976) becomes 255, 0, 156, that is 0x029C00FF.
  return 0x02000000u | static_cast<COLORREF>(rgb[2] >> 8) << 16 | static_cast<COLORREF>(rgb[1] >> 8) << 8 |
         static_cast<COLORREF>(rgb[0] >> 8);
}

void uiCheckMonochrome(HDC dc) {
  if (!dc) {
    uiColorSeams.monochrome(false);
    return;
  }
  int colours = GetDeviceCaps(dc, NUMCOLORS);
  // Devices with more than 256 colours report -1, which must not count as monochrome.
  uiColorSeams.monochrome(colours >= 0 && colours <= 2);
}
