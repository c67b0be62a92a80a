// Font objects: realising a LOGFONT on a face of the pinned set, metrics,
// advances, 1-bit glyphs and the stock fonts.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRIGONOMETRY_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/src/codepage.h"
#include "platform/src/font_internal.h"
#include "platform/src/handle_table.h"
#include "platform/win/kernel.h"

namespace platform::font {
namespace {

// Cell height of a LOGFONT that leaves the height to us.
constexpr int32_t kDefaultCellHeight = 16;
// Larger requests are cut: a glyph is rendered whole, and beyond this size a
// single one would take tens of megabytes for text no screen shows entire.
constexpr int32_t kMaxHeight = 4096;
// Glyphs above this many pixels are rendered per use instead of kept.
constexpr int64_t kMaxCachedGlyphPixels = 256 * 256;

// Rounds to the nearest integer with halves going away from zero, so 5/2 gives 3 and -5/2 gives
// -3. The negative branch divides a positive number because C++ division truncates toward zero.
// den must be positive.
int32_t roundDiv(int64_t num, int64_t den) {
  return static_cast<int32_t>(num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den)));
}

FT_Face faceOf(const Font& f) { return f.choice.face->ft; }

// Faces are shared by all sizes; each font activates its own size and
// charmap before touching the face.
void activate(const Font& f) {
  // The face keeps one active size and one selected charmap for all its users, so another font may
  // have changed both since the last call. Callers run this inside withFreeType, so that no other
  // thread switches them before the face is used.
  FT_Activate_Size(f.size);
  FT_Select_Charmap(faceOf(f), f.symbolMap ? FT_ENCODING_MS_SYMBOL : FT_ENCODING_UNICODE);
}

uint32_t codePageOf(BYTE charSet) {
  switch (charSet) {
    case ANSI_CHARSET:
      return 1252;
    case RUSSIAN_CHARSET:
      return 1251;
    default:
      // DEFAULT_CHARSET, and the SHIFTJIS_CHARSET the UI's named fonts ask
      // for: the program's strings are in the process code page either way.
      return GetACP();
  }
}

// Turns tenths of a degree into a 16.16 cosine and sine. Any sign or number of turns is accepted:
// -900 becomes 2700. Right angles are written out exactly, so glyph can recognise unrotated text
// by comparing with 0x10000 and 0.
void direction(int32_t escapement, int32_t& c, int32_t& s) {
  int32_t e = escapement % 3600;
  if (e < 0) e += 3600;
  switch (e) {
    case 0: c = 0x10000, s = 0; return;
    case 900: c = 0, s = 0x10000; return;
    case 1800: c = -0x10000, s = 0; return;
    case 2700: c = 0, s = -0x10000; return;
    default: {
      FT_Vector v;
      // FT_Angle is 16.16 degrees: 450 tenths become 45 * 0x10000. The product is taken in 64
      // bits, since 3599 * 0x10000 is close to the limit of 32.
      FT_Vector_Unit(&v, static_cast<FT_Angle>(static_cast<int64_t>(e) * 0x10000 / 10));
      c = static_cast<int32_t>(v.x);
      s = static_cast<int32_t>(v.y);
    }
  }
}

// Needs the font's own size active, because FT_Set_Pixel_Sizes changes whichever size the face has
// active. codePage and symbolMap must be set as well, as the advance loop maps bytes through them.
void fillMetrics(Font& f, const LOGFONTA& lf) {
  FT_Face ft = faceOf(f);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
  const int64_t upem = ft->units_per_EM ? ft->units_per_EM : 2048;
  int64_t winA = ft->ascender, winD = -ft->descender;
  // The Windows ascent and descent define the cell; hhea and then the face's own values stand in
  // when OS/2 is absent or empty. usWinDescent is positive downwards, while the other two sources
  // store a negative descender, hence their sign change.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    winA = os2->usWinAscent;
    winD = os2->usWinDescent;
  } else if (hhea) {
    winA = hhea->Ascender;
    winD = -hhea->Descender;
  }
  const int64_t cell = std::max<int64_t>(1, winA + winD);

  // A positive height asks for the whole cell, a negative one for the em square alone. With upem
  // 2048, winA 1854 and winD 434, height 16 gives ppem 14, ascent 13 and descent 3, while -11
  // gives ppem 11, ascent 10 and descent 2.
  int32_t h = lf.lfHeight == 0 ? kDefaultCellHeight : std::clamp(lf.lfHeight, -kMaxHeight, kMaxHeight);
  int32_t ascent, descent;
  if (h > 0) {
    f.ppem = static_cast<uint32_t>(std::max(1, roundDiv(h * upem, cell)));
    ascent = roundDiv(winA * h, cell);
    // Taken as the remainder rather than rounded by itself, so that ascent and descent add up to
    // exactly the height asked for.
    descent = h - ascent;
  } else {
    f.ppem = static_cast<uint32_t>(-h);
    ascent = roundDiv(winA * f.ppem, upem);
    descent = roundDiv(winD * f.ppem, upem);
  }
  FT_Set_Pixel_Sizes(ft, 0, f.ppem);

  TEXTMETRICA& tm = f.tm;
  tm.tmAscent = ascent;
  tm.tmDescent = descent;
  tm.tmHeight = ascent + descent;
  tm.tmInternalLeading = tm.tmHeight - static_cast<int32_t>(f.ppem);
  if (hhea) {
    // What the hhea line spacing has beyond the cell, in font units; a cell taller than that
    // spacing gives 0, not a negative leading.
    int64_t gap = hhea->Ascender - hhea->Descender + hhea->Line_Gap - cell;
    tm.tmExternalLeading = std::max(0, roundDiv(gap * f.ppem, upem));
  }
  tm.tmAveCharWidth = os2 && os2->version != 0xFFFF ? roundDiv(os2->xAvgCharWidth * int64_t{f.ppem}, upem) : 0;
  tm.tmMaxCharWidth = roundDiv((ft->bbox.xMax - ft->bbox.xMin) * int64_t{f.ppem}, upem);
  bool bold = f.choice.face->bold || f.choice.syntheticBold;
  tm.tmWeight = bold ? FW_BOLD : FW_NORMAL;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = lf.lfItalic ? 1 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  bool variable = (f.family->pitchAndFamily & 3) != FIXED_PITCH;
  // In this byte TMPF_FIXED_PITCH has the reverse of its name's meaning: Windows sets the bit for
  // variable pitch fonts.
  tm.tmPitchAndFamily = static_cast<BYTE>((f.family->pitchAndFamily & 0xF0) | TMPF_TRUETYPE | TMPF_VECTOR |
                                          (variable ? TMPF_FIXED_PITCH : 0));
  tm.tmCharSet = f.symbolMap ? SYMBOL_CHARSET : (f.codePage == 1251 ? RUSSIAN_CHARSET : ANSI_CHARSET);

  // FreeType measures upwards from the baseline, so the sign is turned to make a line below it
  // positive. strikePos keeps the upward direction.
  f.underlinePos = roundDiv(-int64_t{ft->underline_position} * f.ppem, upem);
  f.underlineThickness = std::max(1, roundDiv(int64_t{ft->underline_thickness} * f.ppem, upem));
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    f.strikePos = roundDiv(int64_t{os2->yStrikeoutPosition} * f.ppem, upem);
    f.strikeThickness = std::max(1, roundDiv(int64_t{os2->yStrikeoutSize} * f.ppem, upem));
  } else {
    f.strikePos = ascent / 3;
    f.strikeThickness = f.underlineThickness;
  }

  // Needs the pixel size set above. Advances are unhinted and rounded to whole pixels, 7.5
  // becoming 8; a failed lookup leaves 0.
  for (int b = 0; b < 256; ++b) {
    FT_UInt gi = FT_Get_Char_Index(ft, codePoint(f, static_cast<uint8_t>(b)));
    FT_Fixed adv = 0;
    FT_Get_Advance(ft, gi, FT_LOAD_NO_HINTING, &adv);  // 16.16 pixels
    f.advance[b] = static_cast<int32_t>((adv + 0x8000) >> 16);
  }
}

struct StockSpec {
  int index;
  const char* face;
  LONG height;
  LONG weight;
  BYTE charSet;
  BYTE pitchAndFamily;
};

constexpr StockSpec kStock[] = {
    {OEM_FIXED_FONT, "Liberation Mono", 12, FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN},
    {ANSI_FIXED_FONT, "Liberation Mono", 13, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN},
    {ANSI_VAR_FONT, "Liberation Sans", 13, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
    {SYSTEM_FONT, "Liberation Sans", 16, FW_BOLD, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS},
    {DEVICE_DEFAULT_FONT, "Liberation Sans", 16, FW_BOLD, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS},
    {SYSTEM_FIXED_FONT, "Liberation Mono", 16, FW_NORMAL, DEFAULT_CHARSET, FIXED_PITCH | FF_MODERN},
    {DEFAULT_GUI_FONT, "Liberation Sans", -11, FW_NORMAL, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS},
};

// Recursive because stockFont and destroy hold it while calling publish or fromHandle, which take
// it again. Where both locks are needed, this one is taken before FreeType's; the reverse order
// could deadlock.
std::recursive_mutex& objectLock() {
  static std::recursive_mutex m;
  return m;
}

// Realised fonts by handle value.  An entry whose handle has died (deleted
// through GDI) is dropped by the next sweep.
std::unordered_map<uint32_t, std::unique_ptr<Font>>& fontTable() {
  // Allocated and left to the process, so no Font destructor calls into FreeType during static
  // destruction.
  static auto* t = new std::unordered_map<uint32_t, std::unique_ptr<Font>>;
  return *t;
}

// The caller holds objectLock. Erasing an entry destroys its Font, which in turn releases its
// FreeType size.
void sweep() {
  auto& t = fontTable();
  for (auto it = t.begin(); it != t.end();) {
    if (handles::kindOf(it->first) != handles::Kind::Font)
      it = t.erase(it);
    else
      ++it;
  }
}

const StockSpec* stockSpec(int index) {
  for (const StockSpec& s : kStock)
    if (s.index == index) return &s;
  return nullptr;
}

std::unique_ptr<Font> realiseStock(const StockSpec& s) {
  LOGFONTA lf;
  lf.lfHeight = s.height;
  lf.lfWeight = s.weight;
  lf.lfCharSet = s.charSet;
  lf.lfPitchAndFamily = s.pitchAndFamily;
  std::strncpy(lf.lfFaceName, s.face, LF_FACESIZE - 1);
  std::unique_ptr<Font> f = realise(lf);
  if (f) f->stock = true;
  return f;
}

// The handle only marks the kind; the font itself lives in fontTable.
// (GDI keeps selection counts of fonts by handle.)
uint32_t newHandle() {
  static char slot;
  return handles::add(handles::Kind::Font, &slot);
}

// Adds a realised font under a new handle; NULL when the table is full.
HFONT publish(std::unique_ptr<Font> f) {
  std::lock_guard g(objectLock());
  sweep();
  uint32_t h = newHandle();
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HFONT();
  }
  fontTable()[h] = std::move(f);
  return HFONT(h);
}

}  // namespace

Font::~Font() {
  // size is null when realise gave up before creating one. In that case the destructor already
  // runs inside withFreeType, which works because that lock is recursive.
  if (size) withFreeType([&] { FT_Done_Size(size); });
}

// Symbol charmaps keep their glyphs in the private use area from 0xF000, so byte 0x41 is looked up
// as 0xF041.
uint32_t codePoint(const Font& f, uint8_t byte) {
  if (f.symbolMap) return 0xF000u + byte;
  return platform::codepage::toUnicode(f.codePage, byte);
}

// Returns null when there is no family, no face that opens, or no size to be had. The FT_Face
// stays shared and only the size belongs to the font. No handle is made here; publish does that.
std::unique_ptr<Font> realise(const LOGFONTA& in) {
  std::unique_ptr<Font> f;
  withFreeType([&] {
    auto font = std::make_unique<Font>();
    font->lf = in;
    // Ends the name even if the caller filled the whole array, so the strlen below stays inside
    // it.
    font->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    std::string_view name(font->lf.lfFaceName, std::strlen(font->lf.lfFaceName));
    font->family = matchFamily(name, in.lfPitchAndFamily);
    if (!font->family) return;
    font->choice = chooseFace(*font->family, in.lfWeight >= FW_SEMIBOLD, in.lfItalic != 0);
    FT_Face ft = font->choice.face ? openFace(*font->choice.face) : nullptr;
    if (!ft || FT_New_Size(ft, &font->size) != 0) return;
    font->codePage = codePageOf(in.lfCharSet);
    // A symbol request on a face without such a charmap falls back to Unicode and the process code
    // page.
    font->symbolMap = in.lfCharSet == SYMBOL_CHARSET && FT_Select_Charmap(ft, FT_ENCODING_MS_SYMBOL) == 0;
    activate(*font);
    fillMetrics(*font, font->lf);
    direction(in.lfEscapement, font->cosE, font->sinE);
    f = std::move(font);
  });
  return f;
}

// The pointer is borrowed: fontTable owns the font, and the pointer is valid only until a sweep
// drops the entry.
Font* fromHandle(HFONT h) {
  std::lock_guard g(objectLock());
  if (handles::kindOf(h.v) != handles::Kind::Font) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto& t = fontTable();
  if (auto it = t.find(h.v); it != t.end()) return it->second.get();
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool isStock(HFONT h) {
  Font* f = fromHandle(h);
  return f && f->stock;
}

HFONT stockFont(int index) {
  // Held through creation, so two threads asking for the same stock font get one handle. A failed
  // attempt leaves the slot empty and the next call tries again.
  std::lock_guard g(objectLock());
  static std::array<HFONT, 18> made{};
  const StockSpec* s = stockSpec(index);
  if (!s) return HFONT();
  HFONT& slot = made[static_cast<size_t>(index)];
  if (!slot) {
    std::unique_ptr<Font> f = realiseStock(*s);
    if (f) slot = publish(std::move(f));
  }
  return slot;
}

bool destroy(HFONT h) {
  std::lock_guard g(objectLock());
  Font* f = fromHandle(h);
  if (!f || f->stock) return false;
  // The handle has to go first, since sweep erases only entries whose handle is no longer a font.
  handles::remove(h.v, handles::Kind::Font);
  sweep();
  return true;
}

int32_t getObject(HFONT h, int32_t size, void* out) {
  Font* f = fromHandle(h);
  if (!f) return 0;
  // Tested before size, so a null buffer asks for the needed size whatever size says.
  if (!out) return static_cast<int32_t>(sizeof(LOGFONTA));
  if (size <= 0) return 0;
  size_t n = std::min(static_cast<size_t>(size), sizeof(LOGFONTA));
  std::memcpy(out, &f->lf, n);
  return static_cast<int32_t>(n);
}

int32_t extent(const Font& f, std::string_view bytes) {
  int32_t w = 0;
  // Without the cast a signed char such as 0xE9 would index at -23.
  for (char c : bytes) w += f.advance[static_cast<uint8_t>(c)];
  return w;
}

// Use the returned reference, not scratch: a cached result has been moved out of scratch. For a
// large glyph the two are the same object, good until scratch is reused. A glyph that fails to
// load or render comes back empty.
const Glyph& glyph(Font& f, uint8_t byte, Glyph& scratch) {
  std::lock_guard g(objectLock());
  auto it = f.glyphs.find(byte);
  if (it != f.glyphs.end()) return it->second;
  Glyph& out = scratch;
  out = Glyph{};
  withFreeType([&] {
    FT_Face ft = faceOf(f);
    activate(f);
    FT_UInt gi = FT_Get_Char_Index(ft, codePoint(f, byte));
    if (FT_Load_Glyph(ft, gi, glyphLoadFlags()) != 0) return;
    FT_GlyphSlot slot = ft->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      // Widens strokes horizontally only, in 1/64 pixel: one pixel up to ppem 32, then 1/32 of the
      // em, so 1.5 pixels at ppem 48.
      if (f.choice.syntheticBold) FT_Outline_EmboldenXY(&slot->outline, std::max<FT_Pos>(64, f.ppem * 2), 0);
      if (f.choice.syntheticItalic) {
        // Moves each point right by about 0.21 of its height above the baseline. This must precede
        // the rotation, or the slant would follow the screen instead of the text's baseline.
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
      }
      if (f.sinE != 0 || f.cosE != 0x10000) {
        // Turns counterclockwise with y upwards: at 900 tenths, a point to the right of the origin
        // ends up above it.
        FT_Matrix rot{f.cosE, -f.sinE, f.sinE, f.cosE};
        FT_Outline_Transform(&slot->outline, &rot);
      }
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = static_cast<int32_t>(bm.width);
    out.height = static_cast<int32_t>(bm.rows);
    out.bits.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
    for (int32_t r = 0; r < out.height; ++r) {
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      // Unpacks to one byte per pixel, the leftmost pixel being the high bit: column 10 is bit 5
      // of byte 1.
      for (int32_t c = 0; c < out.width; ++c)
        out.bits[static_cast<size_t>(r) * static_cast<size_t>(out.width) + static_cast<size_t>(c)] =
            (row[c >> 3] >> (7 - (c & 7))) & 1;
    }
  });
  if (static_cast<int64_t>(out.width) * out.height > kMaxCachedGlyphPixels) return out;
  return f.glyphs.emplace(byte, std::move(out)).first->second;
}

}  // namespace platform::font

using namespace platform::font;

PLATFORM_API HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HFONT();
  }
  // Nothing is published until realising succeeds, so a failure here uses up no handle. A full
  // handle table is reported by publish with its own error code.
  std::unique_ptr<Font> f = realise(*lf);
  if (!f) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HFONT();
  }
  return publish(std::move(f));
}
