// Text of the drawing layer.
//
// A cached text is a 1-bit bitmap (0 = glyph ink) drawn by an inverting blit,
// so the same label drawn twice restores the screen whatever lay under it.
// Entries are found by the exact bytes, face, size and style.
#include "gx/gxtext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gx/gxcore.h"

namespace {

// One rendered label. Text, face, size and style together form the lookup key; the entry owns its
// bitmap, which gxTextExit deletes.
struct CachedText {
  std::string text;
  // minusAscent is the negated font ascent, so adding it to a baseline y gives the top row of the
  // bitmap.
  int32_t width, height, minusAscent;
  HBITMAP bitmap;
  int16_t face, size, style;
};

struct OwnFont {
  int32_t face, size;
  bool bold;
  HFONT font;
};

struct Text {
  std::vector<std::string> faces;
  bool listed = false;  // faces holds the families (listed at the first need)
  std::vector<CachedText> cache;
  std::vector<OwnFont> fonts;
  GxFont current;
};
Text t;

int addFace(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM data) {
  auto* faces = reinterpret_cast<std::vector<std::string>*>(data);
  if (faces->size() == faces->capacity()) faces->reserve(faces->size() + 8);
  // A name may fill all LF_FACESIZE bytes without a terminator, so its length is bounded here.
  faces->emplace_back(lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE));
  // A non-zero result keeps the enumeration going.
  return 1;
}

HFONT fontOf(const GxFont& f) { return gxSeams.getFont(f.face, f.size, (f.style & kGxBold) != 0); }

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

// Listing the families costs a face opened for each: most starts draw no
// text of a drawing, so the list is made when a face is first asked for.
const std::vector<std::string>& faces() {
  // The flag, not an empty vector, records that the listing was done, so a listing that finds no
  // face is not repeated on each call.
  if (!t.listed) {
    t.listed = true;
    t.faces.clear();
    HDC screen = GetDC(HWND{});
    EnumFontFamiliesA(screen, nullptr, addFace, reinterpret_cast<LPARAM>(&t.faces));
    ReleaseDC(HWND{}, screen);
  }
  return t.faces;
}

}  // namespace

int32_t gxFaceCount() { return static_cast<int32_t>(faces().size()); }

const char* gxFaceName(int32_t index) {
  // The call to gxFaceCount comes first because it fills the list that t.faces is then read from.
  // The returned pointer lasts until gxTextInit or gxTextExit clears the list.
  return index >= 0 && index < gxFaceCount() ? t.faces[static_cast<size_t>(index)].c_str() : nullptr;
}

// Searches the cache linearly and creates the font on a miss. The cache keeps ownership, so
// callers must not delete the handle; a failed creation is not stored and is tried again next
// time.
HFONT gxOwnFont(int32_t face, int32_t size, bool bold) {
  for (const OwnFont& f : t.fonts)
    if (f.face == face && f.size == size && f.bold == bold) return f.font;
  LOGFONTA lf;
  // Points to pixels at 96 per inch, rounded to nearest by the 36: size 11 gives -(1056 + 36) / 72
  // = -15. The negative sign asks GDI for character height rather than cell height.
  lf.lfHeight = -(size * 96 + 36) / 72;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  if (const char* name = gxFaceName(face)) snprintf(lf.lfFaceName, LF_FACESIZE, "%s", name);
  HFONT font = CreateFontIndirectA(&lf);
  if (font) t.fonts.push_back({face, size, bold, font});
  return font;
}

// The point lies on the baseline and is raised by the ascent for TextOutA. Nothing checks offset
// and count against the end of the text; the caller must keep them within it.
void gxDrawString(POINT point, const char* text, int32_t offset, int32_t count) {
  HDC dc = gxOutputDc();
  if (!dc || !text || offset < 0 || count <= 0) return;
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  TextOutA(dc, point.x, point.y - tm.tmAscent, text + offset, count);
}

void gxSetFont(const GxFont* font, GxFont* previous) {
  // Stored before the new record is read, so the two pointers must name different records. A null
  // font makes the call a pure query.
  if (previous) *previous = t.current;
  if (!font) return;
  t.current = *font;
  HFONT f = fontOf(*font);
  if (gxOutputDc() && f) SelectObject(gxOutputDc(), f);
}

namespace {

// Renders a text into a new cache entry; null when it has no size.
const CachedText* renderText(const GxFont& font, const char* text, int32_t length) {
  HDC mem = CreateCompatibleDC(gxOutputDc());
  if (!mem) return nullptr;
  SetTextColor(mem, kBlack);
  SetBkMode(mem, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(mem, fontOf(font));
  SIZE size;
  TEXTMETRICA tm;
  GetTextExtentPoint32A(mem, text, length, &size);
  GetTextMetricsA(mem, &tm);
  // Rounds up to a multiple of 16: 37 becomes 52 / 16 * 16 = 48. The extra columns stay paper and
  // leave the screen unchanged.
  int32_t width = (size.cx + 15) / 16 * 16;
  HBITMAP bitmap = width > 0 && size.cy > 0 ? CreateBitmap(width, size.cy, 1, 1, nullptr) : HBITMAP{};
  if (bitmap) {
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    // A bitmap created without bits has undefined contents, so it is set to paper before the black
    // text is drawn.
    PatBlt(mem, 0, 0, width, size.cy, WHITENESS);
    TextOutA(mem, 0, 0, text, length);
    // A bitmap can be selected into only one device context at a time, so it is released here
    // before a later blit needs it.
    SelectObject(mem, oldBitmap);
  }
  SelectObject(mem, oldFont);
  DeleteDC(mem);
  if (!bitmap) return nullptr;
  t.cache.push_back({std::string(text, static_cast<size_t>(length)), width, size.cy, -tm.tmAscent, bitmap,
                     font.face, font.size, font.style});
  // The pointer is good only until the next entry is added, since the vector may move its
  // elements.
  return &t.cache.back();
}

}  // namespace

void gxDrawCachedText(POINT point, const GxFont* font, const char* text, int32_t length) {
  if (!gxOutputDc() || !font || !text || length <= 0) return;
  std::string_view key(text, static_cast<size_t>(length));
  auto it = std::find_if(t.cache.begin(), t.cache.end(), [&](const CachedText& e) {
    return e.text == key && e.face == font->face && e.size == font->size && e.style == font->style;
  });
  const CachedText* entry = it != t.cache.end() ? &*it : renderText(*font, text, length);
  if (!entry) return;
  int32_t y = point.y + entry->minusAscent;
  // On a colour display ink becomes white and paper black: XOR with white inverts a pixel, XOR
  // with black keeps it. The other branch swaps the two colours along with its raster operation,
  // so change them together.
  if (gxCore.colorDisplay)
    gxBlitMask(gxOutputDc(), point.x, y, entry->width, entry->height, entry->bitmap, {{SRCINVERT, kWhite, kBlack}});
  else
    gxBlitMask(gxOutputDc(), point.x, y, entry->width, entry->height, entry->bitmap, {{0x00990066, kBlack, kWhite}});
}

// Applies the dotted parts from left to right to the caller's record, and parts not named keep
// their values. Order matters: "b.n" ends plain, "n.b" ends bold. Empty parts and "i" are accepted
// without effect.
int32_t gxParseFontSpec(const char* text, int32_t length, GxFont* font) {
  if (!font || length < 0 || (!text && length > 0)) return -1;
  std::string_view spec(text ? text : "", static_cast<size_t>(length));
  for (;;) {
    size_t dot = spec.find('.');
    std::string_view part = spec.substr(0, dot);
    spec = dot == std::string_view::npos ? std::string_view{} : spec.substr(dot + 1);
    if (!part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      int32_t size = 0;
      // Capping after each digit keeps the product far from overflow: "99999" reaches 9999, then
      // stops at 32767. A size of 0 is raised to 1 below.
      for (char c : part) size = std::min(32767, size * 10 + (c - '0'));
      font->size = static_cast<int16_t>(std::max(1, size));
    } else if (part == "b") {
      font->style |= kGxBold;
    } else if (part == "n") {
      font->style = 0;
    } else if (!part.empty() && part != "i") {
      // The match is exact, including case. An all-digit name, or one equal to "b", "n" or "i",
      // never gets this far.
      auto face = std::find(faces().begin(), faces().end(), part);
      if (face == faces().end()) return -1;
      font->face = static_cast<int16_t>(face - faces().begin());
    }
    if (dot == std::string_view::npos) break;
  }
  return 0;
}

int32_t gxFontSpecText(const GxFont* font, char* buffer, int32_t size) {
  if (!font || !buffer || size <= 0) return 0;
  const char* name = gxFaceName(font->face);
  int n = font->size ? snprintf(buffer, static_cast<size_t>(size), "%s.%d", name ? name : "???", font->size)
                     : snprintf(buffer, static_cast<size_t>(size), "%s", name ? name : "???");
  // snprintf returns the length it wanted, not what it stored. With an 8-byte buffer "Arial.12" is
  // cut to "Arial.1" and the result is 7; an error gives 0. The style is not written.
  return std::clamp(n, 0, size - 1);
}

void gxDrawBanner(const char* text, const GxRect* page) {
  HDC dc = gxOutputDc();
  if (!dc || !text || !page) return;
  const int count = static_cast<int>(strlen(text));
  // Paired with gxClipPop at the end; a return added in between would leave the clip stack
  // unbalanced.
  gxClipPush();
  gxSetClip(page);
  SIZE size{};
  GetTextExtentPoint32A(dc, text, count, &size);
  const double pageW = page->right - page->left, pageH = page->bottom - page->top;
  double ppiY;
  gxGetResolution(nullptr, &ppiY, nullptr);
  HFONT banner{};
  HGDIOBJ oldFont{};
  if (size.cx > 0 && size.cy > 0) {
    // Scales the current font's measure so that the text spans about 35% of the page width, capped
    // at half an inch. For a 100 by 20 text on a page 2000 wide: 20 * 700 / 100 = 140.
    double height = size.cy * (0.35 * pageW / size.cx);
    height = std::min(height, std::fabs(ppiY) / 2);
    LOGFONTA lf;
    lf.lfHeight = static_cast<LONG>(height);
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    banner = CreateFontIndirectA(&lf);
    oldFont = SelectObject(dc, banner);
    // Measured again because the placement below depends on the banner font's real extent.
    GetTextExtentPoint32A(dc, text, count, &size);
  }
  // A text that measures nothing has no place on the page.
  if (banner && size.cx > 0 && size.cy > 0) {
    // Steps of at least two text heights keep the diagonal copies apart: a page height of 1000 and
    // text height of 100 give 900 / 200, so n = 4 and dy = 225. The minimum of 1 avoids dividing
    // by zero when the text is nearly as tall as the page.
    const int n = std::max(1, static_cast<int>((pageH - size.cy) / (2.0 * size.cy)));
    const double dx = (pageW - size.cx) / n, dy = (pageH - size.cy) / n;
    COLORREF oldColour = GetTextColor(dc);
    int colours = GetDeviceCaps(dc, NUMCOLORS);
    // NUMCOLORS is -1 on devices with more than 8 bits per pixel. Two-colour devices skip the grey
    // copies and get only the four black corners.
    if (colours > 2 || colours == -1) {
      SetTextColor(dc, RGB(185, 185, 185));
      for (int i = 1; i < n; ++i)
        TextOutA(dc, static_cast<int>(i * dx), static_cast<int>(i * dy), text, count);
    }
    SetTextColor(dc, kBlack);
    const int nx = static_cast<int>(n * dx), ny = static_cast<int>(n * dy);
    for (POINT at : {POINT{nx, ny}, POINT{0, ny}, POINT{nx, 0}, POINT{0, 0}}) TextOutA(dc, at.x, at.y, text, count);
    SetTextColor(dc, oldColour);
  }
  if (banner) {
    // The old font goes back first, because a font must not be deleted while it is selected.
    SelectObject(dc, oldFont);
    DeleteObject(banner);
  }
  gxClipPop();
}

void gxTextInit() {
  t.faces.clear();
  t.listed = false;
}

void gxTextExit() {
  // The records hold plain handles that their destructors do not release, so both caches are
  // walked before the reset drops them.
  for (CachedText& e : t.cache) DeleteObject(e.bitmap);
  for (OwnFont& f : t.fonts) DeleteObject(f.font);
  t = Text{};
}
