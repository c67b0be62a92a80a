// Windows metafiles inside the layer: the record numbers, the recorder that
// metafile DCs write through, and the little-endian field encoders shared by
// the recorder, the byte checks and the player.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/gdi_internal.h"

namespace platform::gdi {

// Record functions of the published format (low byte: the function, high
// byte: its usual size in words without the bitmap).
namespace wmf {
constexpr uint16_t kEof = 0x0000;
constexpr uint16_t kSaveDc = 0x001E;
constexpr uint16_t kRealizePalette = 0x0035;
constexpr uint16_t kSetPalEntries = 0x0037;
constexpr uint16_t kCreatePalette = 0x00F7;
constexpr uint16_t kSetBkMode = 0x0102;
constexpr uint16_t kSetMapMode = 0x0103;
constexpr uint16_t kSetRop2 = 0x0104;
constexpr uint16_t kSetRelAbs = 0x0105;
constexpr uint16_t kSetPolyFillMode = 0x0106;
constexpr uint16_t kSetStretchBltMode = 0x0107;
constexpr uint16_t kSetTextCharExtra = 0x0108;
constexpr uint16_t kRestoreDc = 0x0127;
constexpr uint16_t kInvertRegion = 0x012A;
constexpr uint16_t kPaintRegion = 0x012B;
constexpr uint16_t kSelectClipRegion = 0x012C;
constexpr uint16_t kSelectObject = 0x012D;
constexpr uint16_t kSetTextAlign = 0x012E;
constexpr uint16_t kResizePalette = 0x0139;
constexpr uint16_t kDibCreatePatternBrush = 0x0142;
constexpr uint16_t kSetLayout = 0x0149;
constexpr uint16_t kDeleteObject = 0x01F0;
constexpr uint16_t kCreatePatternBrush = 0x01F9;
constexpr uint16_t kSetBkColor = 0x0201;
constexpr uint16_t kSetTextColor = 0x0209;
constexpr uint16_t kSetTextJustification = 0x020A;
constexpr uint16_t kSetWindowOrg = 0x020B;
constexpr uint16_t kSetWindowExt = 0x020C;
constexpr uint16_t kSetViewportOrg = 0x020D;
constexpr uint16_t kSetViewportExt = 0x020E;
constexpr uint16_t kOffsetWindowOrg = 0x020F;
constexpr uint16_t kOffsetViewportOrg = 0x0211;
constexpr uint16_t kLineTo = 0x0213;
constexpr uint16_t kMoveTo = 0x0214;
constexpr uint16_t kOffsetClipRgn = 0x0220;
constexpr uint16_t kFillRegion = 0x0228;
constexpr uint16_t kSetMapperFlags = 0x0231;
constexpr uint16_t kSelectPalette = 0x0234;
constexpr uint16_t kCreatePenIndirect = 0x02FA;
constexpr uint16_t kCreateFontIndirect = 0x02FB;
constexpr uint16_t kCreateBrushIndirect = 0x02FC;
constexpr uint16_t kPolygon = 0x0324;
constexpr uint16_t kPolyline = 0x0325;
constexpr uint16_t kScaleWindowExt = 0x0410;
constexpr uint16_t kScaleViewportExt = 0x0412;
constexpr uint16_t kExcludeClipRect = 0x0415;
constexpr uint16_t kIntersectClipRect = 0x0416;
constexpr uint16_t kEllipse = 0x0418;
constexpr uint16_t kFloodFill = 0x0419;
constexpr uint16_t kRectangle = 0x041B;
constexpr uint16_t kSetPixel = 0x041F;
constexpr uint16_t kFrameRegion = 0x0429;
constexpr uint16_t kAnimatePalette = 0x0436;
constexpr uint16_t kTextOut = 0x0521;
constexpr uint16_t kPolyPolygon = 0x0538;
constexpr uint16_t kExtFloodFill = 0x0548;
constexpr uint16_t kRoundRect = 0x061C;
constexpr uint16_t kPatBlt = 0x061D;
constexpr uint16_t kEscape = 0x0626;
constexpr uint16_t kCreateRegion = 0x06FF;
constexpr uint16_t kArc = 0x0817;
constexpr uint16_t kPie = 0x081A;
constexpr uint16_t kChord = 0x0830;
constexpr uint16_t kBitBlt = 0x0922;
constexpr uint16_t kDibBitBlt = 0x0940;
constexpr uint16_t kExtTextOut = 0x0A32;
constexpr uint16_t kStretchBlt = 0x0B23;
constexpr uint16_t kDibStretchBlt = 0x0B41;
constexpr uint16_t kSetDibToDev = 0x0D33;
constexpr uint16_t kStretchDib = 0x0F43;

constexpr uint32_t kHeaderBytes = 18;
constexpr uint16_t kTypeMemory = 1, kTypeDisk = 2;
constexpr uint16_t kVersion1 = 0x0100, kVersion3 = 0x0300;
constexpr UINT kBsDibPatternPt = 6;
}  // namespace wmf

// Parameters of one record, appended in file order.
struct MetaParams {
  std::vector<uint8_t> b;
  // A coordinate or count, clamped to the signed 16-bit range.
  MetaParams& s16(int64_t v);
  MetaParams& u16(uint32_t v);
  MetaParams& u32(uint32_t v);
  MetaParams& bytes(std::span<const uint8_t> v);
};

// Little-endian reads over checked spans.
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t les16(const uint8_t* p) { return static_cast<int16_t>(le16(p)); }
inline uint32_t le32(const uint8_t* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }

// Appends one record to a metafile DC's recording.
void metaPut(Dc& dc, uint16_t fn, const MetaParams& p);
// A record of 16-bit words given in file order, each clamped.
void metaWords(Dc& dc, uint16_t fn, std::initializer_list<int64_t> words);
// Records the selection of a pen, brush or font, creating its slot first.
void metaSelect(Dc& dc, HGDIOBJ h);
// Every recording that holds the object frees its slot (DeleteObject).
void metaObjectDeleted(HGDIOBJ h);
// A rectangle painted with a brush, as the brush's selection and a PatBlt.
void metaBrushRect(Dc& dc, const RECT& rc, HBRUSH brush, DWORD rop);
// A block of pixels stretched into the DC: the rectangle (sx, sy, sw, sh)
// of src packed as a DIB; mono sources take fg for 0-bits, bg for 1-bits.
void metaStretchSurface(Dc& dc, int x, int y, int w, int h, const Surface& src, int64_t sx, int64_t sy,
                        int64_t sw, int64_t sh, DWORD rop, COLORREF fg, COLORREF bg);
// ExtTextOut with every glyph's advance.
void metaText(Dc& dc, int x, int y, UINT options, const RECT* rc, std::string_view text,
              std::span<const int32_t> advances);

// Ends a recording that is not closed (its DC deleted).
void metaDiscard(MetaRecorder* r);
// Writes a file whole or not at all (a temporary sibling renamed over it).
bool metaWriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// A metafile handle owning checked bytes.
HMETAFILE metaHandleFromBytes(std::vector<uint8_t> bytes);
// The bytes behind a metafile handle, null for a bad handle.
const std::vector<uint8_t>* metaBytes(HMETAFILE hmf);
// True when bytes hold a metafile whose header and records are all within
// them: the header's type, size, version and word count, every record at
// least 3 words and ending inside the declared size.
bool metaCheck(std::span<const uint8_t> bytes);

// A packed DIB (40-byte header, palette, bottom-up rows) of a surface's
// rectangle, 1 bpp with the two colours for mono surfaces, else 24 bpp.
// Mirrored when the width or height is negative.
std::vector<uint8_t> packDib(const Surface& src, int64_t sx, int64_t sy, int64_t sw, int64_t sh, COLORREF fg,
                             COLORREF bg);

}  // namespace platform::gdi
