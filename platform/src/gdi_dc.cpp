// Device contexts: kinds, state, saving, clipping, selection, device facts,
// and the call recorder.
#include <algorithm>
#include <atomic>

#include "platform/src/metafile.h"
#include "platform/src/handle_table.h"
#include "platform/win/kernel.h"

namespace platform::gdi {
namespace {

using handles::Kind;

// The display that GetDeviceCaps and GetClipBox report for DCs without page metrics, until
// setScreenSize replaces it.
std::atomic<int32_t> gScreenW{1920}, gScreenH{1080};
std::atomic<bool> gTwoColours{false};
void (*gDcDeleted)(HDC) = nullptr;

// The handles are stored here without being counted; newDc takes the references through refState.
// The font is not set, and SelectObject and GetCurrentObject report SYSTEM_FONT while it is null.
DcState defaultState() {
  DcState s;
  s.pen = HPEN(GetStockObject(BLACK_PEN));
  s.brush = HBRUSH(GetStockObject(WHITE_BRUSH));
  s.palette = HPALETTE(GetStockObject(DEFAULT_PALETTE));
  return s;
}

// Each DcState that is kept, current or saved, holds one reference on each object it names. Every
// copy that is stored needs this call, and every one that is dropped needs unrefState, or an
// object is freed too early or never.
void refState(const DcState& s) {
  objRef(s.pen);
  objRef(s.brush);
  objRef(s.font);
  objRef(s.palette);
  if (s.bitmap) objRef(s.bitmap);
}

void unrefState(const DcState& s) {
  objUnref(s.pen);
  objUnref(s.brush);
  objUnref(s.font);
  objUnref(s.palette);
  if (s.bitmap) objUnref(s.bitmap);
}

// Creates a DC that the handle table can find; it stays alive until destroyDc. If no handle can be
// had, the references are given back and the caller gets null with the error set.
Dc* newDc(DcKind kind) {
  auto* dc = new Dc;
  dc->kind = kind;
  dc->st = defaultState();
  refState(dc->st);
  dc->self = handles::add(Kind::DC, dc);
  if (!dc->self) {
    unrefState(dc->st);
    delete dc;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return dc;
}

// Takes rectangles in surface coordinates and cuts them to the surface, so that drawing through
// the clip stays inside the pixel rows. The surface must therefore be set first, and dcUpdateClip
// must follow, since effClip is not touched here.
void setVisibleRects(Dc& dc, std::span<const RECT> rects) {
  dc.visible = rgnFromRects(rects);
  if (dc.surface) {
    Region bounds;
    rgnSetRect(bounds, 0, 0, dc.surface->width, dc.surface->height);
    dc.visible = rgnCombine(dc.visible, bounds, RgnOp::And);
  }
}

// A memory DC shows its selected bitmap.
void attachBitmap(Dc& dc, HBITMAP bmp) {
  // Neither counts a reference nor sets selectedIn; the callers do both. A bitmap that cannot be
  // found leaves no surface and an empty visible area.
  BitmapObj* b = bitmapGet(bmp);
  dc.st.bitmap = bmp;
  dc.surface = b ? &b->surf : nullptr;
  RECT all{0, 0, b ? b->surf.width : 0, b ? b->surf.height : 0};
  setVisibleRects(dc, {&all, 1});
}

void destroyDc(Dc* dc) {
  if (dc->meta) metaDiscard(dc->meta);
  for (const DcState& s : dc->saved) unrefState(s);
  // The bitmap is marked free for other DCs while this DC still holds its reference; after
  // unrefState it might be gone.
  if (dc->st.bitmap) {
    if (BitmapObj* b = bitmapGet(dc->st.bitmap)) b->selectedIn = 0;
  }
  handles::remove(dc->self, Kind::DC);
  unrefState(dc->st);
  delete dc;
}

}  // namespace

Dc* dcGet(HDC h) { return static_cast<Dc*>(handles::get(h.v, Kind::DC, ERROR_INVALID_HANDLE)); }

bool dcMono(const Dc& dc) { return dc.surface && dc.surface->mono; }
// False means the call has nothing to paint, which is not a failure: PatBlt, for example, records
// itself and then returns TRUE.
bool dcDraws(const Dc& dc) {
  if (!dc.surface || dc.sinkOnly) return false;
  // Nothing lands in a window store where the window cannot be seen: its
  // pixels wait for a DC that can draw.
  if (dc.surface->deferred && rgnEmpty(dc.visible)) return false;
  return surfaceReady(*dc.surface);
}

uint32_t dcPixel(const Dc& dc, COLORREF c) {
  uint32_t rgb = c & 0x00FFFFFFu;
  // A top byte of 1 makes the low 16 bits a palette index: 0x01000003 takes entry 3 of the
  // selected palette, and an index past the end gives black. With other top bytes the low 24 bits
  // are used as the colour.
  if ((c >> 24) == 0x01) {
    PaletteObj* p = paletteGet(dc.st.palette);
    uint32_t i = c & 0xFFFF;
    if (p && i < p->entries.size()) {
      const PALETTEENTRY& e = p->entries[i];
      rgb = RGB(e.peRed, e.peGreen, e.peBlue);
    } else {
      rgb = 0;
    }
  }
  uint32_t px = pixelFromRgb(rgb);
  // Reduced to mono last, so palette colours are treated like direct ones.
  return dcMono(dc) ? monoPixel(px) : px;
}

// Rebuilds effClip, the clip in surface coordinates that drawing obeys. The program's clip is kept
// relative to the DC's origin, so it is shifted before being cut with the visible area. Call this
// after a change to visible, origin, st.clip or st.hasClip, or drawing goes on with the old clip.
void dcUpdateClip(Dc& dc) {
  if (!dc.st.hasClip) {
    dc.effClip = dc.visible;
    return;
  }
  Region c = dc.st.clip;
  rgnOffset(c, dc.origin.x, dc.origin.y);
  dc.effClip = rgnCombine(dc.visible, c, RgnOp::And);
}

// Gives drawing code the surface and clip, and reports the coming change to the display. `bounds`
// is in surface coordinates and narrows only that report, not the clip or box returned; null
// reports the whole clip. The target points at the DC's own effClip, so it must not be used after
// the DC is destroyed.
Target dcTarget(Dc& dc, const RECT* bounds) {
  Target t;
  if (dc.surface) surfaceReady(*dc.surface);
  t.surface = dc.surface;
  t.clip = &dc.effClip;
  t.box = rgnBox(dc.effClip);
  // A kept window DC draws without asking for a DC again: the display must
  // still learn that the store changed, and where.
  if (dc.kind == DcKind::Window) {
    noteWindowDrawn();
    if (dc.surface && !bounds) {
      noteStoreDrawn(*dc.surface, dc.effClip);
    } else if (dc.surface) {
      Region cut;
      rgnSetRect(cut, bounds->left, bounds->top, bounds->right, bounds->bottom);
      noteStoreDrawn(*dc.surface, rgnCombine(dc.effClip, cut, RgnOp::And));
    }
  }
  return t;
}

RECT dcClipBox(const Dc& dc) { return rgnBox(dc.effClip); }

// Resolves a brush to a colour or an 8 by 8 pattern in the DC's pixel format. False means there is
// nothing to paint with. A pattern is built in `store` and `out` points into it, so the caller
// must keep `store` alive as long as it uses `out`.
bool dcBrushPaint(Dc& dc, HBRUSH brush, Paint& out, std::array<uint32_t, 64>& store) {
  BrushObj* b = brushGet(brush);
  if (!b || b->style == BS_NULL) return false;
  out.rop2 = dc.st.rop2;
  out.pattern = nullptr;
  if (b->style == BS_PATTERN) {
    uint32_t fg = dcPixel(dc, dc.st.text), bg = dcPixel(dc, dc.st.bk);
    for (size_t i = 0; i < 64; ++i) {
      uint32_t v = b->pattern[i];
      // In a mono pattern zero cells take the text colour and the others the background colour,
      // both as set at this moment, so the pattern is worked out anew on each call.
      store[i] = b->monoPattern ? (v ? bg : fg) : (dcMono(dc) ? monoPixel(v) : v);
    }
    out.pattern = store.data();
    // Surface coordinates, as the blits look patterns up by surface pixel; the pattern thus moves
    // with the DC's origin.
    out.orgX = static_cast<int64_t>(dc.origin.x) + dc.st.brushOrg.x;
    out.orgY = static_cast<int64_t>(dc.origin.y) + dc.st.brushOrg.y;
  } else {
    out.color = dcPixel(dc, b->color);
  }
  return true;
}

// Hands the sink one call along with the drawing state. The attribute setters and SelectObject
// call this before they change anything, so their record has the new value in args and the old one
// in the state fields.
void dcRecord(Dc& dc, const char* name, std::initializer_list<int64_t> args) {
  if (!dc.sink) return;
  CallRecord r;
  r.name = name;
  r.args = args;
  r.rop2 = dc.st.rop2;
  if (PenObj* p = penGet(dc.st.pen)) {
    r.penStyle = p->style;
    r.penWidth = p->width;
    r.penColor = p->color;
  }
  if (BrushObj* b = brushGet(dc.st.brush)) {
    r.brushStyle = b->style;
    r.brushColor = b->color;
  }
  r.textColor = dc.st.text;
  r.bkColor = dc.st.bk;
  r.bkMode = dc.st.bkMode;
  // The record is a local, so a sink that wants to keep it must copy it, as recordInto's does.
  dc.sink(dc.sinkCtx, r);
}

HDC createWindowDc(Surface* surface, POINT origin, std::span<const RECT> visible) {
  Dc* dc = newDc(DcKind::Window);
  if (!dc) return HDC{};
  // The DC keeps this pointer without copying the pixels, so the surface must outlive the DC. It
  // is set before setVisibleRects, which cuts to it.
  dc->surface = surface;
  dc->origin = origin;
  setVisibleRects(*dc, visible);
  dcUpdateClip(*dc);
  return HDC(dc->self);
}

// Moves a live window DC without resetting its state. A program clip keeps its place relative to
// the new origin because dcUpdateClip shifts it again.
bool setWindowDcArea(HDC hdc, POINT origin, std::span<const RECT> visible) {
  Dc* dc = dcGet(hdc);
  if (!dc || dc->kind != DcKind::Window) return false;
  dc->origin = origin;
  setVisibleRects(*dc, visible);
  dcUpdateClip(*dc);
  return true;
}

bool releaseWindowDc(HDC hdc) {
  Dc* dc = dcGet(hdc);
  // Memory, page and metafile DCs are refused here. Unlike DeleteDC, this way out does not call
  // the deletion hook.
  if (!dc || (dc->kind != DcKind::Window && dc->kind != DcKind::Info)) return false;
  destroyDc(dc);
  return true;
}

HDC createInfoDc() {
  Dc* dc = newDc(DcKind::Info);
  return dc ? HDC(dc->self) : HDC{};
}

HDC createPageDc(int32_t width, int32_t height, int32_t dpiX, int32_t dpiY) {
  // GetDeviceCaps divides by these values.
  if (dpiX <= 0 || dpiY <= 0) return HDC{};
  Dc* dc = newDc(DcKind::Page);
  if (!dc) return HDC{};
  if (!surfaceAllocate(dc->ownSurface, width, height, false, 0x00FFFFFFu)) {
    destroyDc(dc);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HDC{};
  }
  dc->ownSurface.dpiX = dpiX;
  dc->ownSurface.dpiY = dpiY;
  // The page draws into pixels held in the Dc itself, so they last as long as it does.
  dc->surface = &dc->ownSurface;
  RECT all{0, 0, width, height};
  setVisibleRects(*dc, {&all, 1});
  dcUpdateClip(*dc);
  return HDC(dc->self);
}

HDC createPageInfoDc(int32_t width, int32_t height, int32_t dpiX, int32_t dpiY) {
  // A positive width is also how GetDeviceCaps tells a page's information DC from a screen one.
  if (width <= 0 || height <= 0 || dpiX <= 0 || dpiY <= 0) return HDC{};
  Dc* dc = newDc(DcKind::Info);
  if (!dc) return HDC{};
  // ownSurface carries only the metrics here. dc->surface stays null, so dcDraws is false and no
  // pixels are allocated.
  dc->ownSurface.width = width;
  dc->ownSurface.height = height;
  dc->ownSurface.dpiX = dpiX;
  dc->ownSurface.dpiY = dpiY;
  return HDC(dc->self);
}

void setDcDeletedHook(void (*hook)(HDC hdc)) { gDcDeleted = hook; }

HDC createRecordingDc(CallSink sink, void* ctx) {
  Dc* dc = newDc(DcKind::Meta);
  if (!dc) return HDC{};
  dc->sink = sink;
  dc->sinkCtx = ctx;
  // Keeps dcDraws false, so calls reach the sink and paint nothing.
  dc->sinkOnly = true;
  return HDC(dc->self);
}

void setCallSink(HDC hdc, CallSink sink, void* ctx) {
  if (Dc* dc = dcGet(hdc)) {
    dc->sink = sink;
    dc->sinkCtx = ctx;
  }
}

// Appends each later call to `out`, which must stay alive until recording is stopped by passing
// null or the DC is gone.
void recordInto(HDC hdc, std::vector<CallRecord>* out) {
  CallSink push = [](void* ctx, const CallRecord& r) { static_cast<std::vector<CallRecord>*>(ctx)->push_back(r); };
  setCallSink(hdc, out ? push : nullptr, out);
}

const Surface* dcSurface(HDC hdc) {
  Dc* dc = dcGet(hdc);
  // Prepares the pixels before the pointer is handed out; the surface is not the caller's to free.
  if (dc && dc->surface) surfaceReady(*dc->surface);
  return dc ? dc->surface : nullptr;
}

void setScreenSize(int32_t width, int32_t height) {
  gScreenW = width;
  gScreenH = height;
}

void setReportTwoColours(bool on) { gTwoColours = on; }

}  // namespace platform::gdi

using namespace platform::gdi;
using platform::handles::Kind;

HDC CreateCompatibleDC(HDC hdc) {
  // The given DC is only checked; nothing is taken over from it. A null handle is accepted.
  if (hdc && !dcGet(hdc)) return HDC{};
  Dc* dc = newDc(DcKind::Memory);
  if (!dc) return HDC{};
  HBITMAP bmp = stockBitmap();
  // attachBitmap does not count, yet destroyDc will drop one reference on the selected bitmap, so
  // it is taken here.
  objRef(bmp);
  attachBitmap(*dc, bmp);
  dcUpdateClip(*dc);
  return HDC(dc->self);
}

BOOL DeleteDC(HDC hdc) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  // Before destruction, so the handle still works inside the hook.
  if (gDcDeleted) gDcDeleted(hdc);
  destroyDc(dc);
  return TRUE;
}

int SaveDC(HDC hdc) {
  Dc* dc = dcGet(hdc);
  if (!dc) return 0;
  dcRecord(*dc, "SaveDC", {});
  if (dc->meta) metaPut(*dc, wmf::kSaveDc, {});
  // The saved copy needs references of its own: the program may select other objects and delete
  // these before restoring.
  refState(dc->st);
  dc->saved.push_back(dc->st);
  // Levels count from 1, and this number can be passed to RestoreDC.
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // With three saved levels, -1 gives 3 and -3 gives 1. Zero and levels that do not exist are
  // refused before anything is recorded or changed.
  int target = saved < 0 ? n + saved + 1 : saved;  // -1 is the latest
  if (target < 1 || target > n) return FALSE;
  dcRecord(*dc, "RestoreDC", {saved});
  if (dc->meta) metaWords(*dc, wmf::kRestoreDc, {saved});
  HBITMAP oldBmp = dc->st.bitmap;
  DcState restored = dc->saved[static_cast<size_t>(target - 1)];
  // A restored bitmap may since have been selected elsewhere; keep the current one then.
  if (restored.bitmap != oldBmp) {
    BitmapObj* b = bitmapGet(restored.bitmap);
    if (!b || (b->selectedIn && b->selectedIn != dc->self && !b->h.stock)) restored.bitmap = oldBmp;
  }
  // New references are taken before old ones are dropped, so an object present in both states
  // never falls to zero in between.
  refState(restored);
  unrefState(dc->st);
  // The restored level and all later ones are discarded: restoring level 2 of 3 leaves only level
  // 1.
  for (int i = n - 1; i >= target - 1; --i) unrefState(dc->saved[static_cast<size_t>(i)]);
  dc->saved.resize(static_cast<size_t>(target - 1));
  dc->st = restored;
  if (dc->kind == DcKind::Memory && restored.bitmap != oldBmp) {
    // The old bitmap may have gone with the references just dropped, so it is looked up again by
    // handle. Its mark is cleared before the restored one is marked as this DC's.
    if (BitmapObj* b = bitmapGet(oldBmp)) b->selectedIn = 0;
    if (BitmapObj* b = bitmapGet(restored.bitmap); b && !b->h.stock) b->selectedIn = dc->self;
    attachBitmap(*dc, restored.bitmap);
  }
  dcUpdateClip(*dc);
  return TRUE;
}

// Puts an object into the slot for its kind and returns the one it replaces, which the program
// usually selects back later. Failure gives a null handle and ERROR_INVALID_HANDLE.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  Dc* dc = dcGet(hdc);
  if (!dc) return HGDIOBJ{};
  Kind k = platform::handles::kindOf(h.v);
  // A value with no kind of its own is tried as a bitmap through fullHandle; the handle found that
  // way replaces it from here on.
  if (k == Kind::None && platform::handles::fullHandle(h.v, Kind::Bitmap)) {
    h = HGDIOBJ(platform::handles::fullHandle(h.v, Kind::Bitmap));
    k = Kind::Bitmap;
  }
  auto swap = [&](auto& slot) -> HGDIOBJ {
    HGDIOBJ old = slot;
    // Counted before the old one is released, because both may be the same object and this slot
    // may hold its last reference.
    objRef(h);
    slot = std::remove_reference_t<decltype(slot)>(h);
    objUnref(old);
    return old;
  };
  switch (k) {
    case Kind::Pen: dcRecord(*dc, "SelectPen", {h.v}); metaSelect(*dc, h); return swap(dc->st.pen);
    case Kind::Brush: dcRecord(*dc, "SelectBrush", {h.v}); metaSelect(*dc, h); return swap(dc->st.brush);
    case Kind::Font: {
      dcRecord(*dc, "SelectFont", {h.v});
      metaSelect(*dc, h);
      HGDIOBJ old = swap(dc->st.font);
      return old ? old : GetStockObject(SYSTEM_FONT);
    }
    // Regions are copied into the clip, not held, so the result is the kind of the resulting clip
    // rather than a previous object.
    case Kind::Region: return HGDIOBJ(static_cast<uint32_t>(SelectClipRgn(hdc, HRGN(h))));
    case Kind::Bitmap: {
      // Other kinds of DC have no bitmap slot and end in the error below.
      if (dc->kind != DcKind::Memory) break;
      BitmapObj* b = bitmapGet(h);
      // A bitmap can be in one DC at a time, as selectedIn records; stock bitmaps are shared and
      // never marked.
      if (!b || (b->selectedIn && b->selectedIn != dc->self && !b->h.stock)) break;
      HBITMAP old = dc->st.bitmap;
      // Must come before the new mark is set: when the same bitmap is selected again, clearing
      // afterwards would leave it looking free.
      if (BitmapObj* ob = bitmapGet(old)) ob->selectedIn = 0;
      objRef(h);
      if (!b->h.stock) b->selectedIn = dc->self;
      attachBitmap(*dc, HBITMAP(h));
      dcUpdateClip(*dc);
      objUnref(old);
      return old;
    }
    default: break;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return HGDIOBJ{};
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Dc* dc = dcGet(hdc);
  if (!dc) return HGDIOBJ{};
  switch (type) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font ? HGDIOBJ(dc->st.font) : GetStockObject(SYSTEM_FONT);
    case OBJ_PAL: return dc->st.palette;
    case OBJ_BITMAP: return dc->st.bitmap;
    default: return HGDIOBJ{};
  }
}

// The third argument is ignored. The new palette affects colours resolved from now on; pixels
// already drawn stay as they are.
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL) {
  Dc* dc = dcGet(hdc);
  if (!dc || !paletteGet(pal)) return HPALETTE{};
  HPALETTE old = dc->st.palette;
  objRef(pal);
  dc->st.palette = pal;
  objUnref(old);
  return old;
}

// dcPixel looks palette entries up each time a colour is resolved, so there is nothing to map
// beforehand and zero entries are reported.
UINT RealizePalette(HDC hdc) {
  dcGet(hdc);
  return 0;
}

namespace {
// The record of a DC attribute set on a metafile DC; colours take 32 bits.
void metaAttr(Dc& dc, std::string_view name, uint32_t v) {
  // The names must match the setter names spelled in the DC_ATTR lines, since the macro passes
  // them as text. A name not listed here writes no record.
  static constexpr std::pair<std::string_view, uint16_t> fns[] = {
      {"SetROP2", wmf::kSetRop2},           {"SetBkMode", wmf::kSetBkMode},
      {"SetPolyFillMode", wmf::kSetPolyFillMode}, {"SetStretchBltMode", wmf::kSetStretchBltMode},
      {"SetBkColor", wmf::kSetBkColor},     {"SetTextColor", wmf::kSetTextColor}};
  for (const auto& [n, fn] : fns)
    if (n == name) {
      MetaParams p;
      if (fn == wmf::kSetBkColor || fn == wmf::kSetTextColor) p.u32(v);
      else p.u16(v);
      metaPut(dc, fn, p);
    }
}
}  // namespace

// Defines a setter and getter pair for one DcState field. `valid` is an expression over the
// setter's parameter v and is tested first, so a refused value is neither recorded nor stored. The
// setter returns the previous value, or failValue.
#define DC_ATTR(Set, Get, field, type, failValue, valid)  \
  type Set(HDC hdc, type v) {                              \
    Dc* dc = dcGet(hdc);                                   \
    if (!dc || !(valid)) return failValue;                 \
    dcRecord(*dc, #Set, {static_cast<int64_t>(v)});        \
    if (dc->meta) metaAttr(*dc, #Set, static_cast<uint32_t>(v)); \
    type old = dc->st.field;                               \
    dc->st.field = v;                                      \
    return old;                                            \
  }                                                        \
  type Get(HDC hdc) {                                      \
    Dc* dc = dcGet(hdc);                                   \
    return dc ? dc->st.field : failValue;                  \
  }

DC_ATTR(SetROP2, GetROP2, rop2, int, 0, v >= R2_BLACK && v <= R2_WHITE)
DC_ATTR(SetBkMode, GetBkMode, bkMode, int, 0, v == TRANSPARENT || v == OPAQUE)
DC_ATTR(SetPolyFillMode, GetPolyFillMode, polyFill, int, 0, v == ALTERNATE || v == WINDING)
DC_ATTR(SetStretchBltMode, GetStretchBltMode, stretchMode, int, 0, v >= BLACKONWHITE && v <= HALFTONE)
DC_ATTR(SetBkColor, GetBkColor, bk, COLORREF, CLR_INVALID, true)
DC_ATTR(SetTextColor, GetTextColor, text, COLORREF, CLR_INVALID, true)
#undef DC_ATTR

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.brushOrg;
  dc->st.brushOrg = POINT{x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pt) {
  Dc* dc = dcGet(hdc);
  if (!dc || !pt) return FALSE;
  *pt = dc->st.cur;
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  Dc* dc = dcGet(hdc);
  if (!dc) return 0;
  // Pages and their information contexts keep their metrics in ownSurface.
  bool page = dc->kind == DcKind::Page || (dc->kind == DcKind::Info && dc->ownSurface.width > 0);
  bool meta = dc->kind == DcKind::Meta;
  const Surface& ps = dc->ownSurface;
  // Pages report their own size and resolution; other DCs report the screen at 96 dots per inch.
  int32_t w = page ? ps.width : gScreenW.load(), h = page ? ps.height : gScreenH.load();
  int32_t dx = page ? ps.dpiX : 96, dy = page ? ps.dpiY : 96;
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return meta ? DT_METAFILE : page ? DT_RASPRINTER : DT_RASDISPLAY;
    // Millimetres from pixels at 25.4 to the inch, kept in whole numbers: 1920 * 254 / 960 is 508.
    // The product is 64-bit so that large pages do not overflow, and the fraction is dropped.
    case HORZSIZE: return static_cast<int>(static_cast<int64_t>(w) * 254 / (dx * 10));
    case VERTSIZE: return static_cast<int>(static_cast<int64_t>(h) * 254 / (dy * 10));
    case HORZRES: case PHYSICALWIDTH: return w;
    case VERTRES: case PHYSICALHEIGHT: return h;
    case PHYSICALOFFSETX: case PHYSICALOFFSETY: return 0;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMBRUSHES: case NUMPENS: return -1;
    case NUMFONTS: return 0;
    case NUMCOLORS: return gTwoColours ? 2 : -1;
    case ASPECTX: case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX: return dx;
    case LOGPIXELSY: return dy;
    case SIZEPALETTE: case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case CLIPCAPS: return 1;
    case RASTERCAPS:
      // Bitmaps reach metafiles as DIBs.
      return meta ? RC_STRETCHDIB : RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case CURVECAPS: case LINECAPS: case POLYGONALCAPS: return 0xFF;
    default: return 0;
  }
}

// Clipping.

int SelectClipRgn(HDC hdc, HRGN rgn) {
  Dc* dc = dcGet(hdc);
  if (!dc) return ERROR;
  if (!rgn) {
    dcRecord(*dc, "SelectClipRgn", {0});
    // Without a program clip, effClip becomes the whole visible area again.
    dc->st.hasClip = false;
    rgnClear(dc->st.clip);
  } else {
    RegionObj* r = regionGet(rgn);
    if (!r) return ERROR;
    dcRecord(*dc, "SelectClipRgn", {rgn.v});
    // The region is taken in device pixels relative to the DC's origin; the mapping is not
    // applied, unlike the rectangles in clipWithRect.
    dc->st.hasClip = true;
    dc->st.clip = r->rgn;  // the DC keeps a copy
  }
  dcUpdateClip(*dc);
  return rgnKind(dc->effClip);
}

namespace {
// Narrows the program's clip by a logical rectangle: And keeps what lies inside it, Diff what lies
// outside. Returns the kind of the clip that results.
int clipWithRect(HDC hdc, const char* name, int l, int t, int r, int b, RgnOp op) {
  Dc* dc = dcGet(hdc);
  if (!dc) return ERROR;
  dcRecord(*dc, name, {l, t, r, b});
  if (dc->meta) {
    bool exclude = op == RgnOp::Diff;
    // Metafile records hold parameters last first, so (1, 2, 3, 4) is written as 4, 3, 2, 1. The
    // DC's own clip is left alone, so the result is a fixed SIMPLEREGION.
    metaWords(*dc, exclude ? wmf::kExcludeClipRect : wmf::kIntersectClipRect, {b, r, t, l});
    return SIMPLEREGION;
  }
  if (!dc->st.hasClip) {
    // No program clip yet: start from everything the DC can show.
    Region v = dc->visible;
    // The visible area is in surface coordinates and st.clip relative to the origin. With an
    // origin of 100, columns 100 to 300 become 0 to 200, and dcUpdateClip adds the 100 back.
    rgnOffset(v, -dc->origin.x, -dc->origin.y);
    dc->st.clip = v;
    dc->st.hasClip = true;
  }
  Region rc;
  // An empty logical rectangle clips everything, whichever way the mapping turns it.
  RECT m = mapRect(dc->st, RECT{l, t, r, b});
  rgnSetRect(rc, m.left, m.top, m.right, m.bottom);
  // The logical edges are tested as well as the mapped ones, so a rectangle given with left 50 and
  // right 10 counts as empty even if mapping puts its edges in order. With Diff, an empty
  // rectangle removes nothing.
  if (l >= r || t >= b || m.left >= m.right || m.top >= m.bottom) rgnClear(rc);
  dc->st.clip = rgnCombine(dc->st.clip, rc, op);
  dcUpdateClip(*dc);
  return rgnKind(dc->effClip);
}
}  // namespace

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  return clipWithRect(hdc, "IntersectClipRect", l, t, r, b, RgnOp::And);
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  return clipWithRect(hdc, "ExcludeClipRect", l, t, r, b, RgnOp::Diff);
}

int GetClipBox(HDC hdc, LPRECT rc) {
  Dc* dc = dcGet(hdc);
  if (!dc || !rc) return ERROR;
  if (dc->kind == DcKind::Meta || dc->kind == DcKind::Info) {
    *rc = RECT{0, 0, gScreenW, gScreenH};
    return SIMPLEREGION;
  }
  RECT b = rgnBox(dc->effClip);
  // Report in logical coordinates.
  if (!rgnEmpty(dc->effClip)) {
    int64_t l = unmapX(dc->st, int64_t{b.left} - dc->origin.x), r = unmapX(dc->st, int64_t{b.right} - dc->origin.x);
    int64_t t = unmapY(dc->st, int64_t{b.top} - dc->origin.y), bt = unmapY(dc->st, int64_t{b.bottom} - dc->origin.y);
    // A mapping that flips an axis turns the edges round; the box is returned with left and top as
    // the smaller values.
    if (l > r) std::swap(l, r);
    if (t > bt) std::swap(t, bt);
    // Undoing a scaling mapping can go beyond 32 bits, so the edges are limited rather than
    // wrapped.
    b = RECT{static_cast<int32_t>(std::clamp<int64_t>(l, INT32_MIN, INT32_MAX)),
             static_cast<int32_t>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX)),
             static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX)),
             static_cast<int32_t>(std::clamp<int64_t>(bt, INT32_MIN, INT32_MAX))};
  }
  *rc = b;
  return rgnKind(dc->effClip);
}

// Copies out the clip the program set, not the visible area. The result is 1 when copied, 0 when
// no clip is set, with the region left unchanged, and -1 for a bad handle.
int GetClipRgn(HDC hdc, HRGN rgn) {
  Dc* dc = dcGet(hdc);
  RegionObj* r = regionGet(rgn);
  if (!dc || !r) return -1;
  if (!dc->st.hasClip) return 0;
  r->rgn = dc->st.clip;
  return 1;
}
