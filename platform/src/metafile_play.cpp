// PlayMetaFile: the records of a checked metafile replayed as calls on a DC,
// in the DC's current mapping.
//
// The player's object table has the header's count of slots; a creation
// takes the lowest free one (objects we cannot make still take theirs, so
// later indices stay right) and every object made is deleted at the end.
// Each record's parameters are read through a bounded reader: a record too
// short for what its function needs, an index outside the table or a bitmap
// larger than its record stops the play with FALSE. Unknown records and
// escapes are skipped. The DC's state is saved before and restored after.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/src/metafile.h"
#include "platform/win/kernel.h"

namespace platform::gdi {
namespace {

// 16-bit words of one record's parameters.
struct Params {
  const uint8_t* p;
  size_t words;
  bool ok = true;
  int16_t s(size_t i) {
    if (i >= words) return ok = false, 0;
    return les16(p + 2 * i);
  }
  uint16_t u(size_t i) { return static_cast<uint16_t>(s(i)); }
  uint32_t u32(size_t i) { return u(i) | (static_cast<uint32_t>(u(i + 1)) << 16); }
  bool has(size_t n) { return n <= words || (ok = false); }
};

constexpr uint32_t kPlaceholder = 0xFFFFFFFFu;  // a slot taken by an object we do not make

struct Table {
  std::vector<uint32_t> slots;
  bool add(HGDIOBJ h) {
    auto it = std::find(slots.begin(), slots.end(), 0u);
    if (it == slots.end()) {
      if (h) DeleteObject(h);
      return false;
    }
    *it = h ? h.v : kPlaceholder;
    return true;
  }
  // The live object at index, or NULL; false for an index outside the table.
  bool at(size_t i, HGDIOBJ& out) const {
    if (i >= slots.size()) return false;
    out = slots[i] == kPlaceholder ? HGDIOBJ{} : HGDIOBJ(slots[i]);
    return true;
  }
};

// A bitmap made from a DIB: mono when mono is asked, else 32 bpp.
HBITMAP dibBitmap(HDC hdc, const PackedDib& d, UINT usage, bool mono) {
  int32_t w = d.bmi()->bmiHeader.biWidth;
  HBITMAP bmp = CreateBitmap(w, d.height, 1, mono ? 1 : 32, nullptr);
  if (bmp && !SetDIBits(hdc, bmp, 0, static_cast<UINT>(d.height), d.bits, d.bmi(), usage)) {
    DeleteObject(bmp);
    return HBITMAP{};
  }
  return bmp;
}

HFONT readFont(Params& a) {
  if (!a.has(9)) return HFONT{};
  LOGFONTA lf;
  lf.lfHeight = a.s(0);
  lf.lfWidth = a.s(1);
  lf.lfEscapement = a.s(2);
  lf.lfOrientation = a.s(3);
  lf.lfWeight = a.s(4);
  const uint8_t* b = a.p + 10;
  lf.lfItalic = b[0];
  lf.lfUnderline = b[1];
  lf.lfStrikeOut = b[2];
  lf.lfCharSet = b[3];
  lf.lfOutPrecision = b[4];
  lf.lfClipPrecision = b[5];
  lf.lfQuality = b[6];
  lf.lfPitchAndFamily = b[7];
  size_t faceBytes = std::min<size_t>(a.words * 2 - 18, LF_FACESIZE - 1);
  for (size_t i = 0; i < faceBytes && b[8 + i]; ++i) lf.lfFaceName[i] = static_cast<char>(b[8 + i]);
  return CreateFontIndirectA(&lf);
}

// A region object: a header of 11 words (its bounds at words 7-10), then
// scans of a count, top, bottom, count/2 pairs of left and right, and the
// count again.
HRGN readRegion(Params& a) {
  if (!a.has(11)) return HRGN{};
  uint16_t scans = a.u(5);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  HRGN band = CreateRectRgn(0, 0, 0, 0);
  size_t at = 11;
  for (uint16_t s = 0; s < scans && a.ok; ++s) {
    uint16_t count = a.u(at);
    int top = a.s(at + 1), bottom = a.s(at + 2);
    if (count % 2) a.ok = false;
    for (size_t k = 0; k + 1 < count && a.ok; k += 2) {
      SetRectRgn(band, a.s(at + 3 + k), top, a.s(at + 4 + k), bottom);
      CombineRgn(rgn, rgn, band, RGN_OR);
    }
    at += 4 + size_t{count};
  }
  DeleteObject(band);
  if (!a.ok) {
    DeleteObject(rgn);
    return HRGN{};
  }
  return rgn;
}

std::vector<POINT> readPoints(Params& a, size_t from, size_t n) {
  if (!a.has(from + 2 * n)) return {};
  std::vector<POINT> pts(n);
  for (size_t i = 0; i < n; ++i) pts[i] = POINT{a.s(from + 2 * i), a.s(from + 2 * i + 1)};
  return pts;
}

// Plays one record; false stops the play as malformed.
bool playRecord(HDC hdc, uint16_t fn, Params& a, Table& t) {
  using namespace wmf;
  HGDIOBJ obj;
  switch (fn) {
    case kSetBkColor: SetBkColor(hdc, a.u32(0)); break;
    case kSetTextColor: SetTextColor(hdc, a.u32(0)); break;
    case kSetBkMode: SetBkMode(hdc, a.u(0)); break;
    case kSetMapMode: SetMapMode(hdc, a.u(0)); break;
    case kSetRop2: SetROP2(hdc, a.u(0)); break;
    case kSetPolyFillMode: SetPolyFillMode(hdc, a.u(0)); break;
    case kSetStretchBltMode: SetStretchBltMode(hdc, a.u(0)); break;
    case kSetTextAlign: SetTextAlign(hdc, a.u(0)); break;
    case kSetWindowOrg: if (a.has(2)) SetWindowOrgEx(hdc, a.s(1), a.s(0), nullptr); break;
    case kSetWindowExt: if (a.has(2)) SetWindowExtEx(hdc, a.s(1), a.s(0), nullptr); break;
    case kSetViewportOrg: if (a.has(2)) SetViewportOrgEx(hdc, a.s(1), a.s(0), nullptr); break;
    case kSetViewportExt: if (a.has(2)) SetViewportExtEx(hdc, a.s(1), a.s(0), nullptr); break;
    case kOffsetWindowOrg: if (a.has(2)) OffsetWindowOrgEx(hdc, a.s(1), a.s(0), nullptr); break;
    case kOffsetViewportOrg: if (a.has(2)) OffsetViewportOrgEx(hdc, a.s(1), a.s(0), nullptr); break;
    case kScaleWindowExt: if (a.has(4)) ScaleWindowExtEx(hdc, a.s(3), a.s(2), a.s(1), a.s(0), nullptr); break;
    case kScaleViewportExt: if (a.has(4)) ScaleViewportExtEx(hdc, a.s(3), a.s(2), a.s(1), a.s(0), nullptr); break;
    case kMoveTo: if (a.has(2)) MoveToEx(hdc, a.s(1), a.s(0), nullptr); break;
    case kLineTo: if (a.has(2)) LineTo(hdc, a.s(1), a.s(0)); break;
    case kExcludeClipRect: if (a.has(4)) ExcludeClipRect(hdc, a.s(3), a.s(2), a.s(1), a.s(0)); break;
    case kIntersectClipRect: if (a.has(4)) IntersectClipRect(hdc, a.s(3), a.s(2), a.s(1), a.s(0)); break;
    case kRectangle: if (a.has(4)) Rectangle(hdc, a.s(3), a.s(2), a.s(1), a.s(0)); break;
    case kEllipse: if (a.has(4)) Ellipse(hdc, a.s(3), a.s(2), a.s(1), a.s(0)); break;
    case kRoundRect: if (a.has(6)) RoundRect(hdc, a.s(5), a.s(4), a.s(3), a.s(2), a.s(1), a.s(0)); break;
    case kArc: case kPie: case kChord: {
      if (!a.has(8)) break;
      auto f = fn == kArc ? Arc : fn == kPie ? Pie : Chord;
      f(hdc, a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.s(2), a.s(1), a.s(0));
      break;
    }
    case kSetPixel: if (a.has(4)) SetPixel(hdc, a.s(3), a.s(2), a.u32(0)); break;
    case kPatBlt: if (a.has(6)) PatBlt(hdc, a.s(5), a.s(4), a.s(3), a.s(2), a.u32(0)); break;
    case kSaveDc: SaveDC(hdc); break;
    case kRestoreDc: RestoreDC(hdc, a.s(0)); break;
    case kPolygon: case kPolyline: {
      int n = a.s(0);
      if (n < 0) return false;
      std::vector<POINT> pts = readPoints(a, 1, static_cast<size_t>(n));
      if (!a.ok) return false;
      if (fn == kPolygon) Polygon(hdc, pts.data(), n);
      else Polyline(hdc, pts.data(), n);
      break;
    }
    case kPolyPolygon: {
      size_t polys = a.u(0), total = 0;
      if (!a.has(1 + polys)) return false;
      std::vector<INT> counts(polys);
      for (size_t i = 0; i < polys; ++i) total += counts[i] = a.u(1 + i);
      std::vector<POINT> pts = readPoints(a, 1 + polys, total);
      if (!a.ok) return false;
      if (polys) PolyPolygon(hdc, pts.data(), counts.data(), static_cast<int>(polys));
      break;
    }
    case kTextOut: {
      size_t n = a.u(0), w = (n + 1) / 2;
      if (!a.has(1 + w + 2)) return false;
      TextOutA(hdc, a.s(2 + w), a.s(1 + w), reinterpret_cast<const char*>(a.p + 2), static_cast<int>(n));
      break;
    }
    case kExtTextOut: {
      if (!a.has(4)) return false;
      int y = a.s(0), x = a.s(1);
      size_t n = a.u(2);
      UINT opts = a.u(3);
      size_t at = 4;
      RECT rc{}, *prc = nullptr;
      if (opts & (ETO_OPAQUE | ETO_CLIPPED)) {
        if (!a.has(8)) return false;
        rc = RECT{a.s(4), a.s(5), a.s(6), a.s(7)};
        prc = &rc;
        at = 8;
      }
      size_t w = (n + 1) / 2;
      if (!a.has(at + w)) return false;
      const char* text = reinterpret_cast<const char*>(a.p + 2 * at);
      std::vector<INT> dx;
      if (a.words >= at + w + n) {
        dx.resize(n);
        for (size_t i = 0; i < n; ++i) dx[i] = a.s(at + w + i);
      }
      ExtTextOutA(hdc, x, y, opts, prc, text, static_cast<UINT>(n), dx.empty() ? nullptr : dx.data());
      break;
    }
    case kStretchDib: case kDibStretchBlt: case kDibBitBlt: {
      bool stretchDib = fn == kStretchDib, bitBlt = fn == kDibBitBlt;
      size_t fixed = stretchDib ? 11 : bitBlt ? 8 : 10;
      DWORD rop = a.u32(0);
      if (!a.has(fixed)) return false;
      if (a.words <= fixed + 1) {  // no bitmap: a pattern blit over the last four words
        size_t e = a.words;
        if (e < 4) return false;
        PatBlt(hdc, a.s(e - 1), a.s(e - 2), a.s(e - 3), a.s(e - 4), rop);
        break;
      }
      UINT usage = stretchDib ? a.u(2) : DIB_RGB_COLORS;
      PackedDib d;
      if (!readPackedDib({a.p + 2 * fixed, 2 * (a.words - fixed)}, usage, d)) return false;
      if (stretchDib)
        StretchDIBits(hdc, a.s(10), a.s(9), a.s(8), a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), d.bits, d.bmi(), usage, rop);
      else if (bitBlt)
        StretchDIBits(hdc, a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.s(2), a.s(5), a.s(4), d.bits, d.bmi(), usage, rop);
      else
        StretchDIBits(hdc, a.s(9), a.s(8), a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.s(2), d.bits, d.bmi(), usage, rop);
      break;
    }
    case kSetDibToDev: {
      if (!a.has(9)) return false;
      UINT usage = a.u(0), lines = a.u(1), start = a.u(2);
      PackedDib d;
      if (!readPackedDib({a.p + 18, 2 * (a.words - 9)}, usage, d, SIZE_MAX, lines)) return false;
      if (start >= static_cast<UINT>(d.height)) break;
      lines = std::min<UINT>(lines, static_cast<UINT>(d.height) - start);
      SetDIBitsToDevice(hdc, a.s(8), a.s(7), a.u(6), a.u(5), a.s(4), a.s(3), start, lines, d.bits, d.bmi(), usage);
      break;
    }
    case kCreatePenIndirect:
      if (!a.has(5)) return false;
      return t.add(CreatePen(a.u(0) & 0x0F, a.s(1), a.u32(3)));
    case kCreateBrushIndirect: {
      if (!a.has(4)) return false;
      // Hatches draw as their colour; a hollow brush is the stock one.
      return t.add(a.u(0) == BS_NULL ? GetStockObject(NULL_BRUSH) : HGDIOBJ(CreateSolidBrush(a.u32(1))));
    }
    case kDibCreatePatternBrush: {
      if (!a.has(2)) return false;
      UINT style = a.u(0), usage = a.u(1);
      PackedDib d;
      if (!readPackedDib({a.p + 4, 2 * (a.words - 2)}, usage, d)) return false;
      HBITMAP bmp = dibBitmap(hdc, d, usage, style == BS_PATTERN && d.bmi()->bmiHeader.biBitCount == 1);
      HBRUSH b = bmp ? CreatePatternBrush(bmp) : HBRUSH{};
      if (bmp) DeleteObject(bmp);
      return t.add(b);
    }
    case kCreateFontIndirect: {
      HFONT f = readFont(a);
      if (!a.ok) return false;
      return t.add(f);
    }
    case kCreateRegion: {
      HRGN r = readRegion(a);
      if (!a.ok) return false;
      return t.add(r);
    }
    case kCreatePalette: case kCreatePatternBrush: return t.add(HGDIOBJ{});
    case kSelectObject:
      if (!t.at(a.u(0), obj)) return false;
      if (obj) SelectObject(hdc, obj);
      break;
    case kDeleteObject:
      if (!t.at(a.u(0), obj)) return false;
      if (obj) DeleteObject(obj);
      t.slots[a.u(0)] = 0;
      break;
    case kSelectClipRegion:
      if (!t.at(a.u(0), obj)) return false;
      SelectClipRgn(hdc, HRGN(obj));
      break;
    case kFillRegion: {
      HGDIOBJ brush;
      if (!t.at(a.u(0), obj) || !t.at(a.u(1), brush)) return false;
      if (obj && brush) FillRgn(hdc, HRGN(obj), HBRUSH(brush));
      break;
    }
    case kPaintRegion: case kInvertRegion:
      if (!t.at(a.u(0), obj)) return false;
      if (obj) (fn == kPaintRegion ? PaintRgn : InvertRgn)(hdc, HRGN(obj));
      break;
    default: break;  // escapes, palettes and records we do not draw
  }
  return a.ok;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

BOOL PlayMetaFile(HDC hdc, HMETAFILE hmf) {
  const std::vector<uint8_t>* bytes = metaBytes(hmf);
  if (!bytes || !dcGet(hdc) || !metaCheck(*bytes)) return FALSE;
  const std::vector<uint8_t>& b = *bytes;
  Table t;
  t.slots.assign(le16(&b[10]), 0);
  int saved = SaveDC(hdc);
  size_t end = size_t{le32(&b[6])} * 2, at = wmf::kHeaderBytes;
  bool ok = true;
  while (ok && at < end) {
    size_t size = size_t{le32(&b[at])} * 2;  // checked against end by metaCheck
    uint16_t fn = le16(&b[at + 4]);
    if (fn == wmf::kEof) break;
    Params a{&b[at + 6], (size - 6) / 2};
    ok = playRecord(hdc, fn, a, t);
    at += size;
  }
  if (saved) RestoreDC(hdc, saved);
  for (uint32_t h : t.slots)
    if (h && h != 0xFFFFFFFFu) DeleteObject(HGDIOBJ(h));
  return ok ? TRUE : FALSE;
}
