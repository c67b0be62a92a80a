// Text on device contexts: metrics and measuring in the selected font, text
// output with alignment, background and clipping, and DrawText.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/src/font_internal.h"
#include "platform/src/gdi_internal.h"
#include "platform/src/handle_table.h"
#include "platform/src/metafile.h"
#include "platform/win/kernel.h"

namespace platform::font {
namespace {

using gdi::Dc;

// The text alignment of each DC.  Kept here until the DC state carries it;
// entries of dead DCs are dropped as new DCs appear.
std::unordered_map<uint32_t, UINT>& alignTable() {
  static auto* t = new std::unordered_map<uint32_t, UINT>;
  return *t;
}
std::mutex& alignLock() {
  static std::mutex m;
  return m;
}

UINT alignOf(const Dc& dc) {
  std::lock_guard g(alignLock());
  auto it = alignTable().find(dc.self);
  return it == alignTable().end() ? TA_LEFT | TA_TOP | TA_NOUPDATECP : it->second;
}

// A DC without a font of its own uses the system font.
Font* dcFont(Dc& dc) { return fromHandle(dc.st.font ? dc.st.font : stockFont(SYSTEM_FONT)); }

// Paints the set pixels of a mask (DC coordinates) inside an optional
// rectangle, in one colour; text ignores the DC's ROP2.
void paintMask(Dc& dc, const Mask& m, COLORREF colour, const RECT* within) {
  if (!gdi::dcDraws(dc) || m.bits.empty()) return;
  int32_t x0 = m.left, x1 = m.left + m.width, y0 = m.top, y1 = m.top + m.height;
  if (within) {
    x0 = std::max(x0, within->left), x1 = std::min(x1, within->right);
    y0 = std::max(y0, within->top), y1 = std::min(y1, within->bottom);
  }
  const RECT drawn{x0 + dc.origin.x, y0 + dc.origin.y, x1 + dc.origin.x, y1 + dc.origin.y};
  gdi::Target t = gdi::dcTarget(dc, &drawn);
  gdi::Paint p;
  p.rop2 = R2_COPYPEN;
  p.color = gdi::dcPixel(dc, colour);
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* row = m.bits.data() + static_cast<size_t>(y - m.top) * static_cast<size_t>(m.width);
    for (int32_t x = x0; x < x1;) {
      if (!row[x - m.left]) {
        ++x;
        continue;
      }
      int32_t end = x;
      while (end < x1 && row[end - m.left]) ++end;
      gdi::paintSpan(t, int64_t{y} + dc.origin.y, int64_t{x} + dc.origin.x, int64_t{end} + dc.origin.x, p);
      x = end;
    }
  }
}

// The font drawn under the DC's mapping: heights and widths scaled to
// pixels. Scaled fonts are kept by their LOGFONT for the next call.
Font* mappedFont(Dc& dc, Font& f) {
  if (!gdi::mapScales(dc.st)) return &f;
  LOGFONTA lf = f.lf;
  auto scale = [](LONG v, int64_t scaled) {
    if (v == 0) return LONG{0};
    LONG s = static_cast<LONG>(std::clamp<int64_t>(scaled, 1, 1 << 20));
    return v < 0 ? -s : s;
  };
  lf.lfHeight = scale(lf.lfHeight, gdi::mapLenY(dc.st, lf.lfHeight));
  lf.lfWidth = scale(lf.lfWidth, gdi::mapLenX(dc.st, lf.lfWidth));
  static auto* cache = new std::map<std::string, std::unique_ptr<Font>>;
  std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
  auto it = cache->find(key);
  if (it != cache->end()) return it->second.get();
  std::unique_ptr<Font> made = realise(lf);
  if (!made) return &f;
  if (cache->size() >= 32) cache->clear();
  return (*cache)[key] = std::move(made), (*cache)[key].get();
}

void paintRect(Dc& dc, const RECT& rc, COLORREF colour) {
  if (dc.meta) {
    // A metafile paints a rectangle in a colour as an opaque empty text.
    COLORREF old = dc.st.bk;
    gdi::metaPut(dc, gdi::wmf::kSetBkColor, gdi::MetaParams{}.u32(colour));
    gdi::metaText(dc, rc.left, rc.top, ETO_OPAQUE, &rc, {}, {});
    gdi::metaPut(dc, gdi::wmf::kSetBkColor, gdi::MetaParams{}.u32(old));
    return;
  }
  gdi::Paint p;
  p.rop2 = R2_COPYPEN;
  p.color = gdi::dcPixel(dc, colour);
  gdi::fillDcRect(dc, gdi::mapRect(dc.st, rc), p);
}

// The part of the DC that can show pixels, in DC coordinates, further cut
// to clip when given; false when nothing can be drawn.
bool visibleBox(Dc& dc, const RECT* clip, RECT& out) {
  if (!gdi::dcDraws(dc)) return false;
  RECT b = gdi::dcClipBox(dc);
  out = RECT{b.left - dc.origin.x, b.top - dc.origin.y, b.right - dc.origin.x, b.bottom - dc.origin.y};
  if (clip) {
    out.left = std::max(out.left, clip->left), out.top = std::max(out.top, clip->top);
    out.right = std::min(out.right, clip->right), out.bottom = std::min(out.bottom, clip->bottom);
  }
  return out.left < out.right && out.top < out.bottom;
}

// The advances of a run: dx when given, else the font's.
std::vector<int32_t> advancesOf(const Font& f, std::string_view text, const INT* dx) {
  std::vector<int32_t> out(text.size());
  for (size_t i = 0; i < text.size(); ++i) out[i] = dx ? dx[i] : f.advance[static_cast<uint8_t>(text[i])];
  return out;
}

// A run's reference point, advances and clip in DC pixels, with the font
// drawn at the mapped size. Advances scale as their running sums do, so
// rounding never drifts along the text.
struct DeviceRun {
  Font* font;
  int32_t x, y;
  std::vector<INT> dx;
  bool hasDx = false;
  RECT clip{};
};

int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

DeviceRun deviceRun(Dc& dc, Font& f, int32_t x, int32_t y, std::string_view text, const INT* dx, const RECT* clip) {
  DeviceRun d{mappedFont(dc, f), clamp32(gdi::mapX(dc.st, x)), clamp32(gdi::mapY(dc.st, y)), {}, false, {}};
  if (clip) d.clip = gdi::mapRect(dc.st, *clip);
  if (dx || d.font != &f) {
    // A scaled font keeps the logical font's advances, scaled.
    std::vector<int32_t> adv = advancesOf(f, text, dx);
    d.dx.resize(text.size());
    int64_t sum = 0, prev = 0;
    for (size_t i = 0; i < adv.size(); ++i) {
      sum += adv[i];
      int64_t at = gdi::mapLenX(dc.st, sum) * (sum < 0 ? -1 : 1);
      d.dx[i] = clamp32(at - prev);
      prev = at;
    }
    d.hasDx = true;
  }
  return d;
}

// Renders and draws one run: the opaque cell when the DC asks for it, then
// the ink, both inside clip when given (logical coordinates).
void drawText(Dc& dc, Font& f, int32_t x, int32_t y, UINT align, std::string_view text, const INT* dx,
              const RECT* clip) {
  if (dc.meta) {
    // DrawText's runs keep their own alignment whatever the DC's is.
    UINT current = alignOf(dc);
    if (current != align) gdi::metaWords(dc, gdi::wmf::kSetTextAlign, {align});
    gdi::metaText(dc, x, y, clip ? ETO_CLIPPED : 0, clip, text, advancesOf(f, text, dx));
    if (current != align) gdi::metaWords(dc, gdi::wmf::kSetTextAlign, {current});
    return;
  }
  DeviceRun d = deviceRun(dc, f, x, y, text, dx, clip);
  const RECT* dclip = clip ? &d.clip : nullptr;
  RECT box;
  if (!visibleBox(dc, dclip, box)) return;
  TextRun run = renderText(*d.font, d.x, d.y, align, text, d.hasDx ? d.dx.data() : nullptr, &box);
  if (dc.st.bkMode == OPAQUE) paintMask(dc, run.cell, dc.st.bk, dclip);
  paintMask(dc, run.ink, dc.st.text, dclip);
}

bool textArgs(LPCSTR text, int64_t count) { return count >= 0 && (count == 0 || text); }

}  // namespace
}  // namespace platform::font

using namespace platform::font;
using platform::gdi::Dc;
using platform::gdi::dcGet;

PLATFORM_API BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
  Dc* dc = dcGet(hdc);
  if (!dc || !tm) return FALSE;
  Font* f = dcFont(*dc);
  if (!f) return FALSE;
  *tm = f->tm;
  return TRUE;
}

PLATFORM_API BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size) {
  Dc* dc = dcGet(hdc);
  if (!dc || !size || !textArgs(text, count)) {
    if (dc) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Font* f = dcFont(*dc);
  if (!f) return FALSE;
  size->cx = extent(*f, std::string_view(text ? text : "", static_cast<size_t>(count)));
  size->cy = f->tm.tmHeight;
  return TRUE;
}

PLATFORM_API BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, INT* widths) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  if (!widths || first > last || last > 0xFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Font* f = dcFont(*dc);
  if (!f) return FALSE;
  for (UINT c = first; c <= last; ++c) widths[c - first] = f->advance[c];
  return TRUE;
}

PLATFORM_API UINT SetTextAlign(HDC hdc, UINT align) {
  Dc* dc = dcGet(hdc);
  if (!dc) return GDI_ERROR;
  platform::gdi::dcRecord(*dc, "SetTextAlign", {align});
  if (dc->meta) platform::gdi::metaWords(*dc, platform::gdi::wmf::kSetTextAlign, {align & TA_MASK});
  std::lock_guard g(alignLock());
  auto& t = alignTable();
  for (auto it = t.begin(); it != t.end();)
    it = platform::handles::kindOf(it->first) == platform::handles::Kind::DC ? std::next(it) : t.erase(it);
  auto it = t.find(dc->self);
  UINT old = it == t.end() ? 0 : it->second;
  t[dc->self] = align & TA_MASK;
  return old;
}

PLATFORM_API UINT GetTextAlign(HDC hdc) {
  Dc* dc = dcGet(hdc);
  return dc ? alignOf(*dc) : GDI_ERROR;
}

PLATFORM_API BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT count,
                              const INT* dx) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  if (!textArgs(text, count) || count > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Font* f = dcFont(*dc);
  if (!f) return FALSE;
  UINT align = alignOf(*dc);
  if (align & TA_UPDATECP) x = dc->st.cur.x, y = dc->st.cur.y;
  platform::gdi::dcRecord(*dc, "ExtTextOut",
                          {x, y, options, rc ? rc->left : 0, rc ? rc->top : 0, rc ? rc->right : 0,
                           rc ? rc->bottom : 0, count, dx ? 1 : 0});
  std::string_view s(text ? text : "", count);
  if (dc->meta) {
    std::vector<int32_t> adv = advancesOf(*f, s, dx);
    platform::gdi::metaText(*dc, x, y, options & (ETO_OPAQUE | ETO_CLIPPED), rc, s, adv);
    if (align & TA_UPDATECP) {
      int64_t sum = 0;
      for (int32_t a : adv) sum += a;
      dc->st.cur.x = clamp32(x + sum);
    }
    return TRUE;
  }
  if (rc && (options & ETO_OPAQUE)) paintRect(*dc, *rc, dc->st.bk);
  drawText(*dc, *f, x, y, align, s, dx, rc && (options & ETO_CLIPPED) ? rc : nullptr);
  if (align & TA_UPDATECP) {
    // Only the end point is needed: an empty limit renders nothing.
    const RECT none{0, 0, 0, 0};
    DeviceRun d = deviceRun(*dc, *f, x, y, s, dx, nullptr);
    POINT end = renderText(*d.font, d.x, d.y, align, s, d.hasDx ? d.dx.data() : nullptr, &none).end;
    dc->st.cur = POINT{clamp32(platform::gdi::unmapX(dc->st, end.x)), clamp32(platform::gdi::unmapY(dc->st, end.y))};
  }
  return TRUE;
}

PLATFORM_API BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutA(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

PLATFORM_API int DrawTextA(HDC hdc, LPCSTR text, int count, RECT* rc, UINT format) {
  Dc* dc = dcGet(hdc);
  if (!dc) return 0;
  if (!rc || (count != -1 && !textArgs(text, count)) || (count == -1 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Font* f = dcFont(*dc);
  if (!f) return 0;
  std::string_view s(text ? text : "", count == -1 ? std::strlen(text) : static_cast<size_t>(count));
  LayoutFacts facts{f->tm.tmHeight, f->tm.tmExternalLeading, 8 * std::max(1, f->tm.tmAveCharWidth)};
  MeasureFn measure = [f](std::string_view run) { return extent(*f, run); };
  Layout layout = layoutText(s, *rc, format, facts, measure);
  if (format & DT_CALCRECT) {
    *rc = layout.bounds;
    return layout.result;
  }
  platform::gdi::dcRecord(*dc, "DrawText", {rc->left, rc->top, rc->right, rc->bottom, format,
                                            static_cast<int64_t>(s.size())});
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : rc;
  for (const LayoutLine& line : layout.lines) {
    walkRuns(line.text, format, facts, measure, [&](int32_t x, size_t start, std::string_view run) {
      drawText(*dc, *f, line.x + x, line.y, TA_LEFT | TA_TOP, run, nullptr, clip);
      // Prefixed characters of this run are underlined in the text colour.
      for (int32_t u : line.underline) {
        size_t k = static_cast<size_t>(u);
        if (k < start || k >= start + run.size()) continue;
        int32_t ux = line.x + x + extent(*f, run.substr(0, k - start));
        int32_t uy = line.y + f->tm.tmAscent + f->underlinePos - f->underlineThickness / 2;
        RECT bar{ux, uy, ux + f->advance[static_cast<uint8_t>(run[k - start])], uy + f->underlineThickness};
        if (clip) {
          bar.left = std::max(bar.left, clip->left), bar.right = std::min(bar.right, clip->right);
          bar.top = std::max(bar.top, clip->top), bar.bottom = std::min(bar.bottom, clip->bottom);
        }
        if (bar.left < bar.right && bar.top < bar.bottom) paintRect(*dc, bar, dc->st.text);
      }
    });
  }
  return layout.result;
}
