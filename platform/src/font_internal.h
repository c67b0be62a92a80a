// Fonts and text inside the layer: the pinned font set, realised fonts,
// byte-to-Unicode conversion, glyph masks and the DrawText layout.  The DC
// code reaches fonts only through these functions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win/gdi_text.h"

struct FT_FaceRec_;
struct FT_SizeRec_;

namespace platform::font {

// ---- Font set (font_set.cpp) ----

// One font file of a family.
struct Face {
  std::string path;
  int index = 0;  // face within the file
  bool bold = false;
  bool italic = false;
  FT_FaceRec_* ft = nullptr;  // opened on first use, kept for the run
};

struct Family {
  std::string name;
  BYTE charSet = ANSI_CHARSET;         // SYMBOL_CHARSET when it lacks Latin-1
  BYTE pitchAndFamily = 0;             // LOGFONT form: pitch | FF_x
  std::vector<Face> faces;             // regular first, then bold, italic, bold italic
};

// The families of the pinned set, sorted by name.  Loaded on first use from
// FONTCONFIG_FILE, else the fonts/fonts.conf beside the layer's library,
// else the system configuration.
const std::vector<Family>& families();
// The families the pinned configuration gives, from the answer kept in
// cachePath when it still holds, else from fontconfig, then kept there (an
// empty path keeps nothing; so does a configuration from the system).
std::vector<Family> pinnedFamilies(const std::string& cachePath);
// The family a face name resolves to: an alias ("Arial" and friends), an
// exact family (case-insensitive), else one chosen by pitch and family.
// nullptr only when the set is empty.
const Family* matchFamily(std::string_view faceName, BYTE pitchAndFamily);
// The face of a family nearest to the style; synthetic flags tell what the
// face lacks.
struct FaceChoice {
  const Face* face = nullptr;
  bool syntheticBold = false;
  bool syntheticItalic = false;
};
FaceChoice chooseFace(const Family& family, bool bold, bool italic);
// Opens the face on first use; nullptr when the file cannot be read.
FT_FaceRec_* openFace(const Face& face);
// Load flags of every outline: hinted for 1-bit output, no embedded bitmaps.
int32_t glyphLoadFlags();
// Runs f with the FreeType library locked (FreeType objects are not shared
// between threads safely).
void withFreeType(const std::function<void()>& f);

// ---- Realised fonts (font_object.cpp) ----

struct Glyph {
  int32_t left = 0;  // offset of column 0 from the pen, device pixels
  int32_t top = 0;   // offset of row 0 above the pen
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bits;  // one byte per pixel, 0 or 1, row-major
};

struct Font {
  Font() = default;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();  // gives the size back to its face

  LOGFONTA lf;             // as created
  const Family* family = nullptr;
  FaceChoice choice;
  FT_SizeRec_* size = nullptr;  // this font's scale on the shared face
  uint32_t ppem = 0;       // em height in pixels
  uint32_t codePage = 1252;
  bool symbolMap = false;  // bytes go to U+F000 + byte
  TEXTMETRICA tm;
  int32_t advance[256] = {};  // rounded unhinted advance per byte
  int32_t underlinePos = 0;   // below the baseline, pixels (positive down)
  int32_t underlineThickness = 1;
  int32_t strikePos = 0;      // above the baseline, pixels
  int32_t strikeThickness = 1;
  int32_t cosE = 0x10000, sinE = 0;  // escapement direction, 16.16
  std::unordered_map<uint32_t, Glyph> glyphs;  // by byte
  bool stock = false;
};

// Realises a LOGFONT (nullptr when no face can be loaded).
std::unique_ptr<Font> realise(const LOGFONTA& lf);
// The font behind a handle, nullptr (and ERROR_INVALID_HANDLE) otherwise.
Font* fromHandle(HFONT h);
// A stock font (created on first use, never freed); NULL for other indices.
HFONT stockFont(int index);
// Frees a font; false for stock fonts and stale handles.  The DC code calls
// this from DeleteObject (deferring while the font is selected).
bool destroy(HFONT h);
bool isStock(HFONT h);
// GetObjectA for a font: a LOGFONTA, or its size when out is null.
int32_t getObject(HFONT h, int32_t size, void* out);

// Width of the bytes: the sum of their rounded advances.
int32_t extent(const Font& f, std::string_view bytes);
// The glyph of a byte, rendered 1-bit at the font's size and escapement.
// Small glyphs come from the font's cache; a large one is rendered into
// scratch, which the result then refers to.
const Glyph& glyph(Font& f, uint8_t byte, Glyph& scratch);
// Unicode code point a byte stands for in this font.
uint32_t codePoint(const Font& f, uint8_t byte);

// ---- Text masks (text_render.cpp) ----

// A 1-bit image in device pixels, one byte per pixel.
struct Mask {
  int32_t left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> bits;
  bool at(int32_t x, int32_t y) const {
    return x >= left && y >= top && x < left + width && y < top + height &&
           bits[static_cast<size_t>(y - top) * static_cast<size_t>(width) + static_cast<size_t>(x - left)] != 0;
  }
};

// One string laid out for output.
struct TextRun {
  Mask ink;       // glyphs, underline and strike-out
  Mask cell;      // the (turned) cell box, for an opaque background
  POINT end{};    // reference point after the string, for TA_UPDATECP
};

// Lays out and renders bytes with the reference point (x, y) interpreted by
// the alignment (TA_*), advances from dx when given (one per byte).  Only
// pixels inside limit are rendered, so huge or far-off text costs no more
// than what can be seen.
TextRun renderText(Font& f, int32_t x, int32_t y, UINT align, std::string_view bytes, const INT* dx,
                   const RECT* limit = nullptr);

// ---- DrawText layout (text_layout.cpp) ----

struct LayoutFacts {
  int32_t lineHeight = 0;        // tmHeight
  int32_t externalLeading = 0;   // added per line with DT_EXTERNALLEADING
  int32_t tabWidth = 8;          // DT_EXPANDTABS stop distance
};

struct LayoutLine {
  std::string text;            // prefixes removed, ellipsis applied
  std::vector<int32_t> underline;  // indices in text of prefixed characters
  int32_t x = 0, y = 0;        // top-left of the line
  int32_t width = 0;
};

struct Layout {
  std::vector<LayoutLine> lines;
  RECT bounds{};       // what DT_CALCRECT gives back
  int32_t result = 0;  // DrawText's return value
};

// Width of a run without tabs or line breaks.
using MeasureFn = std::function<int32_t(std::string_view)>;

Layout layoutText(std::string_view text, const RECT& rc, UINT format, const LayoutFacts& facts,
                  const MeasureFn& measure);
// Walks a line's runs between tabs: each run with its x offset and its index
// in the line.  Returns the line's width with tabs expanded as the format says.
using RunFn = std::function<void(int32_t x, size_t start, std::string_view run)>;
int32_t walkRuns(std::string_view line, UINT format, const LayoutFacts& facts, const MeasureFn& measure,
                 const RunFn& each);

}  // namespace platform::font
