// Pens, brushes, palettes, fonts as slots, bitmaps as objects; stock objects;
// selection, reference counting and deferred deletion.
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <utility>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/src/asan.h"
#include "platform/src/font_internal.h"
#include "platform/src/metafile.h"
#include "platform/src/handle_table.h"
#include "platform/win/user.h"
#include "platform/win/kernel.h"

namespace platform::gdi {
namespace {

using handles::Kind;

// Filled once by stock() and then only read. The slots of the stock fonts stay empty because
// GetStockObject takes fonts from the font module.
struct Stock {
  std::array<HGDIOBJ, 18> objects{};
  // Indexed by the GetSysColor index, 0 to 24.
  std::array<HBRUSH, 25> sysBrushes{};
  HBITMAP bitmap;  // the 1x1 monochrome bitmap of a fresh memory DC
};

// Takes ownership of obj: when the handle table gives no handle, the object is deleted here and
// the caller gets 0, so no caller may touch obj after this call.
template <class T>
uint32_t addObj(Kind kind, T* obj) {
  uint32_t h = handles::add(kind, obj);
  if (!h) {
    delete obj;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return h;
}

HPEN makePen(int style, int width, COLORREF color, bool stock) {
  auto* p = new PenObj;
  p->style = style;
  p->width = width;
  p->color = color;
  p->h.stock = stock;
  return HPEN(addObj(Kind::Pen, p));
}

HBRUSH makeSolid(COLORREF color, UINT style, bool stock) {
  auto* b = new BrushObj;
  b->style = style;
  b->color = color;
  b->h.stock = stock;
  return HBRUSH(addObj(Kind::Brush, b));
}

// Built on the first call, under the language's guarantee that a local static is initialised once
// even with several threads. The makers called inside must not call stock() themselves, as
// CreatePen does, since re-entering the initialiser is undefined; hence makePen and makeSolid are
// used directly.
Stock& stock() {
  static Stock* s = [] {
    auto* st = new Stock;
    st->objects[WHITE_BRUSH] = makeSolid(RGB(255, 255, 255), BS_SOLID, true);
    st->objects[LTGRAY_BRUSH] = makeSolid(RGB(192, 192, 192), BS_SOLID, true);
    st->objects[GRAY_BRUSH] = makeSolid(RGB(128, 128, 128), BS_SOLID, true);
    st->objects[DKGRAY_BRUSH] = makeSolid(RGB(64, 64, 64), BS_SOLID, true);
    st->objects[BLACK_BRUSH] = makeSolid(RGB(0, 0, 0), BS_SOLID, true);
    st->objects[NULL_BRUSH] = makeSolid(0, BS_NULL, true);
    st->objects[WHITE_PEN] = makePen(PS_SOLID, 0, RGB(255, 255, 255), true);
    st->objects[BLACK_PEN] = makePen(PS_SOLID, 0, 0, true);
    st->objects[NULL_PEN] = makePen(PS_NULL, 0, 0, true);
    auto* pal = new PaletteObj;
    pal->h.stock = true;
    auto def = defaultPaletteEntries();
    pal->entries.assign(def.begin(), def.end());
    st->objects[DEFAULT_PALETTE] = HGDIOBJ(addObj(Kind::Palette, pal));
    // The colours are read once here, so a system brush keeps the colour GetSysColor gave at that
    // moment.
    for (int i = 0; i < 25; ++i) st->sysBrushes[static_cast<size_t>(i)] = makeSolid(GetSysColor(i), BS_SOLID, true);
    auto* bmp = new BitmapObj;
    bmp->h.stock = true;
    surfaceAllocate(bmp->surf, 1, 1, true, 0);
    st->bitmap = HBITMAP(addObj(Kind::Bitmap, bmp));
    return st;
  }();
  return *s;
}

// Fonts belong to the font module; their selection counts live here.
std::unordered_map<uint32_t, ObjHeader>& fontRefs() {
  static auto* m = new std::unordered_map<uint32_t, ObjHeader>;
  return *m;
}

// Finds the reference count behind a handle of any counted kind. Regions and DCs have none and
// give null, which objRef and objUnref take as nothing to do.
ObjHeader* header(uint32_t h) {
  switch (handles::kindOf(h)) {
    case Kind::Pen: return &static_cast<PenObj*>(handles::get(h, Kind::Pen))->h;
    case Kind::Brush: return &static_cast<BrushObj*>(handles::get(h, Kind::Brush))->h;
    case Kind::Bitmap: return &static_cast<BitmapObj*>(handles::get(h, Kind::Bitmap))->h;
    case Kind::Palette: return &static_cast<PaletteObj*>(handles::get(h, Kind::Palette))->h;
    case Kind::Font: {
      // The first use of a font creates its entry with zero references. The returned pointer stays
      // good while other fonts are added, because unordered_map does not move its elements;
      // destroy() ends it by erasing the entry.
      ObjHeader& hd = fontRefs()[h];
      hd.stock = font::isStock(HFONT(h));
      return &hd;
    }
    default: return nullptr;
  }
}

// Ends the object at once, whatever its count, so callers check stock and refs first. Any
// ObjHeader pointer to it is dead afterwards.
void destroy(uint32_t h) {
  Kind k = handles::kindOf(h);
  if (k == Kind::Font) {
    fontRefs().erase(h);
    font::destroy(HFONT(h));
    return;
  }
  void* obj = handles::get(h, k);
  // The handle leaves the table before the memory goes, so a lookup cannot return a deleted
  // object.
  handles::remove(h, k);
  switch (k) {
    case Kind::Pen: delete static_cast<PenObj*>(obj); break;
    case Kind::Brush: delete static_cast<BrushObj*>(obj); break;
    case Kind::Bitmap: delete static_cast<BitmapObj*>(obj); break;
    case Kind::Palette: delete static_cast<PaletteObj*>(obj); break;
    case Kind::Font: break;
    case Kind::Region: delete static_cast<RegionObj*>(obj); break;
    default: break;
  }
}

// Bits of a 1-bpp bitmap: rows padded to 16 bits, leftmost pixel in the top bit.
void unpackMono(Surface& s, const uint8_t* bits) {
  // A width of 17 takes (17 + 15) / 16 * 2 = 4 bytes per row. Pixel 10 is then in byte 1, at bit 7
  // - 2 = 5.
  int32_t rowBytes = (s.width + 15) / 16 * 2;
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x)
      s.row(y)[x] = (bits[y * rowBytes + x / 8] >> (7 - x % 8) & 1) ? 0x00FFFFFFu : 0u;
}

}  // namespace

// Asks for huge pages over the whole 2 MiB pages inside the buffer: the start is rounded up and
// the end down, so neighbouring memory is not touched. A 5 MiB buffer starting at 3 MiB gets the
// advice from 4 to 8 MiB. From 4 MiB up, at least one whole page fits at any alignment.
void adviseLargeBuffer(void* p, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Gives the surface new pixels filled with `fill` and ends its deferred state. A refused size
// returns false and leaves the surface as it was, while running out of memory throws. A size with
// no area succeeds without storage.
bool surfaceAllocate(Surface& s, int32_t width, int32_t height, bool mono, uint32_t fill) {
  // 64 M pixels holds a 600 dpi page; more is a bad size, not a drawing.
  if (width < 0 || height < 0 || static_cast<int64_t>(width) * height > (int64_t{1} << 26)) return false;
  s.width = width;
  s.height = height;
  s.stride = width;
  s.mono = mono;
  s.deferred = false;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The old pixels are freed first, so that both blocks are never held together.
  s.storage = PixelMemory();
  s.storage = pixelMemory(n);
  if (n && s.storage.empty()) throw std::bad_alloc();  // as the vector it replaces did
  fillPixels(s.storage.data(), n, fill);
  s.pixels = s.storage.data();
  return true;
}

// Middling blocks (a palette's or a dialog's store, a picture) are cut one
// after another from a shared huge page, which the kernel faults in and
// clears once for all of them. A chunk goes back to the kernel when its last
// block is freed; the chunk being cut from is only rewound, so the pages a
// program keeps making and dropping bitmaps in stay faulted in.
struct PixelChunk {
  uint8_t* at = nullptr;  // huge-page aligned, kChunkBytes long
  // What mmap returned, which may lie before `at`; munmap needs this address and the full
  // mappedBytes.
  void* mapped = nullptr;
  size_t mappedBytes = 0;
  // Offset of the next block. It only grows while blocks are live, as the room of a single freed
  // block is not reused.
  size_t used = 0;
  size_t live = 0;  // blocks not yet freed
};

namespace {

constexpr size_t kHuge = size_t{2} << 20;
constexpr size_t kChunkBytes = kHuge;
// Below this a block comes from the heap; from half a chunk up it has huge
// pages of its own.
constexpr size_t kShared = size_t{64} << 10, kOwn = kChunkBytes / 2;
constexpr size_t kBlockAlign = 64;
// Under AddressSanitizer each block is followed by a poisoned gap and the
// chunk's free room is poisoned too, so a write past one block into its
// neighbour is reported as it would be between two heap blocks.
#ifdef KX_ASAN
constexpr size_t kRedZone = kBlockAlign;
#else
constexpr size_t kRedZone = 0;
#endif

// The caller must hold the cutter's lock, and no block of the chunk may be live.
void releaseChunk(PixelChunk* k) {
  ASAN_UNPOISON_MEMORY_REGION(k->at, kChunkBytes);  // the addresses may be mapped again
  munmap(k->mapped, k->mappedBytes);
  delete k;
}

// Whole huge pages on a huge-page boundary, so that none of the block falls
// back to small ones; nullptr when the kernel refuses.
uint8_t* mapHuge(size_t bytes, void** mapped, size_t* mappedBytes) {
  const size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
  // One huge page more than needed is mapped, so an aligned start always exists inside. For 1.5
  // MiB, rounded is 2 MiB and 4 MiB are mapped; with base at 5 MiB the block runs from 6 to 8 MiB,
  // within the mapping's end at 9 MiB.
  void* base = mmap(nullptr, rounded + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  auto at = (reinterpret_cast<uintptr_t>(base) + kHuge - 1) & ~(kHuge - 1);
  madvise(reinterpret_cast<void*>(at), rounded, MADV_HUGEPAGE);
  *mapped = base;
  *mappedBytes = rounded + kHuge;
  return reinterpret_cast<uint8_t*>(at);
}

// The lock guards the used and live counts of every chunk as well as `current`, because a block
// may be freed from a chunk no longer being cut.
struct ChunkCutter {
  std::mutex lock;  // bitmaps may be made on any thread
  PixelChunk* current = nullptr;
};

ChunkCutter& cutter() {
  // Never destroyed, so surfaces freed while the program's statics are torn down still find the
  // lock.
  static auto* c = new ChunkCutter;
  return *c;
}

// `bytes` must leave room in an empty chunk, which pixelMemory ensures by sending only blocks
// below kOwn here. The result is null when the kernel refuses a new chunk.
uint32_t* cutBlock(size_t bytes, PixelChunk** chunk) {
  ChunkCutter& c = cutter();
  std::lock_guard<std::mutex> hold(c.lock);
  // Rounding keeps the next block on a 64-byte boundary: 100000 bytes take 100032, plus the red
  // zone when there is one.
  const size_t room = ((bytes + kBlockAlign - 1) & ~(kBlockAlign - 1)) + kRedZone;
  if (!c.current || c.current->used + room > kChunkBytes) {
    if (c.current && c.current->live == 0) releaseChunk(c.current);
    auto* fresh = new PixelChunk;
    fresh->at = mapHuge(kChunkBytes, &fresh->mapped, &fresh->mappedBytes);
    // A full chunk with live blocks is just let go of here; its blocks still point to it, and the
    // last freeBlock unmaps it. After a refusal `current` is null, so the next call tries to map
    // again.
    c.current = fresh->at ? fresh : nullptr;
    if (!fresh->at) {
      delete fresh;
      return nullptr;
    }
    ASAN_POISON_MEMORY_REGION(fresh->at, kChunkBytes);
  }
  PixelChunk* k = c.current;
  auto* p = reinterpret_cast<uint32_t*>(k->at + k->used);
  // Only the bytes asked for are opened, so the rounding tail stays poisoned along with the gap.
  ASAN_UNPOISON_MEMORY_REGION(p, bytes);
  k->used += room;
  ++k->live;
  *chunk = k;
  return p;
}

void freeBlock(PixelChunk* k, void* p, size_t bytes) {
  ChunkCutter& c = cutter();
  std::lock_guard<std::mutex> hold(c.lock);
  ASAN_POISON_MEMORY_REGION(p, bytes);
  // The chunk stays until all its blocks are freed, so one long-lived bitmap keeps the full 2 MiB
  // mapped.
  if (--k->live) return;
  if (k == c.current) {
    k->used = 0;
    return;
  }
  releaseChunk(k);
}

}  // namespace

// Each block goes back the way pixelMemory got it: chunk, own mapping or heap. With neither chunk
// nor mapped set, p is a heap block or null, and delete[] accepts both.
PixelMemory::~PixelMemory() {
  if (chunk) freeBlock(chunk, p, n * sizeof(uint32_t));
  else if (mapped) munmap(mapped, mappedBytes);
  else delete[] p;
}

// All five fields must move together, since the destructor picks the way to free p from chunk and
// mapped.
void PixelMemory::swap(PixelMemory& o) noexcept {
  std::swap(p, o.p);
  std::swap(n, o.n);
  std::swap(mapped, o.mapped);
  std::swap(mappedBytes, o.mappedBytes);
  std::swap(chunk, o.chunk);
}

// Returns n pixels with undefined contents, as a rewound chunk still holds old ones;
// surfaceAllocate fills them. By size, a 100 x 100 picture (40000 bytes) comes from the heap, 256
// x 256 (256 KiB) from a shared chunk and 512 x 512 (1 MiB) from its own mapping.
PixelMemory pixelMemory(size_t n) {
  PixelMemory m;
  if (n == 0) return m;
  const size_t bytes = n * sizeof(uint32_t);
  if (bytes < kShared) {
    m.p = new uint32_t[n];
  } else if (bytes < kOwn) {
    m.p = cutBlock(bytes, &m.chunk);
  } else {
    m.p = reinterpret_cast<uint32_t*>(mapHuge(bytes, &m.mapped, &m.mappedBytes));
  }
  // n stays 0 when the kernel refused, so the result reads as empty, which surfaceAllocate turns
  // into bad_alloc.
  if (m.p) m.n = n;
  return m;
}

// Records size and fill colour without taking memory. Until surfaceMaterialise runs, pixels is
// null and must not be read or drawn on. The size is not checked here but when the pixels are
// made.
void surfaceDefer(Surface& s, int32_t width, int32_t height, uint32_t fill) {
  s.storage = PixelMemory();
  s.pixels = nullptr;
  s.width = width;
  s.height = height;
  s.stride = width;
  s.mono = false;
  s.deferred = true;
  s.deferredFill = fill;
}

// Does nothing when the pixels already exist, so it can be called before every drawing.
bool surfaceMaterialise(Surface& s) {
  if (!s.deferred) return true;
  return surfaceAllocate(s, s.width, s.height, s.mono, s.deferredFill);
}

// The position in the table is the palette index, so the order of the rows matters.
std::array<PALETTEENTRY, 20> defaultPaletteEntries() {
  static constexpr BYTE rgb[20][3] = {
      {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
      {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
      {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
      {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  std::array<PALETTEENTRY, 20> out{};
  for (size_t i = 0; i < 20; ++i) out[i] = PALETTEENTRY{rgb[i][0], rgb[i][1], rgb[i][2], 0};
  return out;
}

// These lookups give null for a handle of another kind, which GetObjectA relies on when it tries
// them in turn.
PenObj* penGet(HGDIOBJ h) { return static_cast<PenObj*>(handles::get(h.v, Kind::Pen)); }
BrushObj* brushGet(HGDIOBJ h) { return static_cast<BrushObj*>(handles::get(h.v, Kind::Brush)); }
// Bitmaps alone are looked up through getBySlot; DeleteObject has a matching fallback through
// fullHandle.
BitmapObj* bitmapGet(HGDIOBJ h) { return static_cast<BitmapObj*>(handles::getBySlot(h.v, Kind::Bitmap)); }
PaletteObj* paletteGet(HGDIOBJ h) { return static_cast<PaletteObj*>(handles::get(h.v, Kind::Palette)); }
RegionObj* regionGet(HGDIOBJ h) { return static_cast<RegionObj*>(handles::get(h.v, Kind::Region)); }

// Each call needs a matching objUnref, or a later DeleteObject stays pending for good.
void objRef(HGDIOBJ h) {
  if (ObjHeader* hd = header(h.v)) ++hd->refs;
}

void objUnref(HGDIOBJ h) {
  ObjHeader* hd = header(h.v);
  if (!hd) return;
  // A brush held by a DC and one saved state has refs 2. DeleteObject only marks it, the first
  // objUnref leaves 1, and the second reaches 0 and destroys it.
  if (--hd->refs <= 0 && hd->deletePending && !hd->stock) destroy(h.v);
}

HBITMAP stockBitmap() { return stock().bitmap; }

// The pointer belongs to the bitmap and is valid only until the bitmap is destroyed.
const Surface* bitmapSurface(HBITMAP bmp) {
  BitmapObj* b = bitmapGet(bmp);
  return b ? &b->surf : nullptr;
}

}  // namespace platform::gdi

using namespace platform::gdi;
using platform::handles::Kind;

HGDIOBJ GetStockObject(int index) {
  if (index == OEM_FIXED_FONT || index == ANSI_FIXED_FONT || index == ANSI_VAR_FONT || index == SYSTEM_FONT ||
      index == DEVICE_DEFAULT_FONT || index == SYSTEM_FIXED_FONT || index == DEFAULT_GUI_FONT)
    return platform::font::stockFont(index);
  // An index inside the table that stock() did not fill, such as 9, gives a null handle too.
  if (index < 0 || index >= static_cast<int>(stock().objects.size())) return HGDIOBJ{};
  return stock().objects[static_cast<size_t>(index)];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= 25) return HBRUSH{};
  return stock().sysBrushes[static_cast<size_t>(index)];
}

HPEN CreatePen(int style, int width, COLORREF color) {
  // Makes the stock objects exist before the program's first own object; the other Create
  // functions that start with this call do the same.
  stock();
  if (style < PS_SOLID || style > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HPEN{};
  }
  return makePen(style, width, color, false);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return HPEN{};
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  stock();
  return makeSolid(color, BS_SOLID, false);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  stock();
  BitmapObj* bmp = bitmapGet(bitmap);
  if (!bmp || bmp->surf.width == 0 || bmp->surf.height == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return HBRUSH{};
  }
  // Coordinates wrap round the bitmap, so a small one is tiled: with 4 x 2 pixels, brush pixel (5,
  // 3) reads (1, 1). Of a larger bitmap only the top-left 8 x 8 are used.
  auto* b = new BrushObj;
  b->style = BS_PATTERN;
  b->monoPattern = bmp->surf.mono;
  // The brush keeps its own copy: the bitmap may be deleted afterwards.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      b->pattern[static_cast<size_t>(y * 8 + x)] = bmp->surf.row(y % bmp->surf.height)[x % bmp->surf.width];
  return HBRUSH(addObj(Kind::Brush, b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return HBRUSH{};
  // This is the shared stock brush, so deleting the result succeeds and changes nothing.
  if (lb->lbStyle == BS_NULL) return HBRUSH(GetStockObject(NULL_BRUSH));
  // For a pattern brush lbHatch carries the bitmap's handle.
  if (lb->lbStyle == BS_PATTERN) return CreatePatternBrush(HBITMAP(static_cast<uint32_t>(lb->lbHatch)));
  return CreateSolidBrush(lb->lbColor);
}

BOOL DeleteObject(HGDIOBJ h) {
  Kind k = platform::handles::kindOf(h.v);
  if (k == Kind::None && platform::handles::fullHandle(h.v, Kind::Bitmap)) {
    h = HGDIOBJ(platform::handles::fullHandle(h.v, Kind::Bitmap));
    k = Kind::Bitmap;
  }
  // Regions carry no ObjHeader, so they must be handled before header() would reject them, and
  // they go at once.
  if (k == Kind::Region) {
    destroy(h.v);
    return TRUE;
  }
  ObjHeader* hd = header(h.v);
  if (!hd) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (hd->stock) return TRUE;
  // Told while the handle still resolves, and also when the deletion below is only deferred.
  if (k == Kind::Pen || k == Kind::Brush || k == Kind::Font) metaObjectDeleted(h);
  // Still selected or saved somewhere: the object stays usable there, and objUnref destroys it
  // when the last holder lets go.
  if (hd->refs > 0) {
    hd->deletePending = true;
    return TRUE;
  }
  destroy(h.v);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ h) {
  switch (platform::handles::kindOf(h.v)) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::Palette: return OBJ_PAL;
    case Kind::DC: {
      Dc* dc = dcGet(HDC(h.v));
      if (!dc) return 0;
      return dc->kind == DcKind::Memory ? OBJ_MEMDC : dc->kind == DcKind::Meta ? OBJ_METADC : OBJ_DC;
    }
    default: SetLastError(ERROR_INVALID_HANDLE); return 0;
  }
}

// For the kinds handled here, a null `out` asks for the size needed and a buffer that is too small
// gives 0 with nothing written. Results are built in a local and copied with memcpy, so `out`
// needs no alignment.
int GetObjectA(HGDIOBJ h, int size, LPVOID out) {
  if (PenObj* p = penGet(h)) {
    if (!out) return sizeof(LOGPEN);
    if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
    LOGPEN lp;
    lp.lopnStyle = static_cast<UINT>(p->style);
    lp.lopnWidth.x = p->width;
    lp.lopnColor = p->color;
    std::memcpy(out, &lp, sizeof lp);
    return sizeof(LOGPEN);
  }
  if (BrushObj* b = brushGet(h)) {
    if (!out) return sizeof(LOGBRUSH);
    if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
    LOGBRUSH lb;
    lb.lbStyle = b->style;
    lb.lbColor = b->color;
    std::memcpy(out, &lb, sizeof lb);
    return sizeof(LOGBRUSH);
  }
  if (BitmapObj* bm = bitmapGet(h)) {
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP info;
    info.bmWidth = bm->surf.width;
    info.bmHeight = bm->surf.height;
    // Rows are padded to 16 bits: 5 pixels at 24 bits are 120 bits, (120 + 15) / 16 * 2 = 16
    // bytes.
    info.bmWidthBytes = (bm->surf.width * bm->bitsPixel + 15) / 16 * 2;
    info.bmPlanes = 1;
    info.bmBitsPixel = static_cast<WORD>(bm->bitsPixel);
    std::memcpy(out, &info, sizeof info);
    return sizeof(BITMAP);
  }
  if (platform::handles::kindOf(h.v) == Kind::Font) return platform::font::getObject(HFONT(h), size, out);
  if (PaletteObj* p = paletteGet(h)) {
    if (!out) return sizeof(WORD);
    if (size < static_cast<int>(sizeof(WORD))) return 0;
    // A palette answers with its entry count only; CreatePalette's limit of 1024 keeps that within
    // a WORD.
    WORD n = static_cast<WORD>(p->entries.size());
    std::memcpy(out, &n, sizeof n);
    return sizeof(WORD);
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  stock();
  if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HPALETTE{};
  }
  auto* p = new PaletteObj;
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return HPALETTE(addObj(Kind::Palette, p));
}

UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out) {
  PaletteObj* p = paletteGet(pal);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!out) return static_cast<UINT>(p->entries.size());
  // Must come before the subtraction below, which would wrap for a start past the end. With 20
  // entries, start 18 and count 5 copy 2.
  if (start >= p->entries.size()) return 0;
  UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
  std::copy_n(p->entries.begin() + start, n, out);
  return n;
}

// Bitmaps.

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bitsPerPixel, const void* bits) {
  stock();
  if (w < 0 || h < 0 || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HBITMAP{};
  }
  // An empty size yields the shared 1x1 stock bitmap, which ignores DeleteObject.
  if (w == 0 || h == 0) return stock().bitmap;
  auto* b = new BitmapObj;
  b->bitsPixel = static_cast<int>(bitsPerPixel);
  if (!surfaceAllocate(b->surf, w, h, bitsPerPixel == 1, 0)) {
    delete b;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HBITMAP{};
  }
  HBITMAP hb(addObj(Kind::Bitmap, b));
  // The size is cut to the whole bitmap by SetBitmapBits, so `bits` must hold every padded row.
  if (hb && bits) SetBitmapBits(hb, 0xFFFFFFFFu, bits);
  return hb;
}

LONG GetBitmapBits(HBITMAP bmp, LONG size, LPVOID out) {
  BitmapObj* b = bitmapGet(bmp);
  if (!b || size < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const Surface& s = b->surf;
  int32_t rowBytes = (s.width * b->bitsPixel + 15) / 16 * 2;
  int64_t total = static_cast<int64_t>(rowBytes) * s.height;
  if (!out) return static_cast<LONG>(total);
  auto* dst = static_cast<uint8_t*>(out);
  int64_t n = std::min<int64_t>(size, total);
  // Row padding is skipped by the loop's width checks and so keeps this zero.
  std::memset(dst, 0, static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    // At 24 bits and width 5 a row has 16 bytes, so byte 20 is row 1, offset 4: pixel 1, component
    // 1, which is bits 8 to 15 of the stored value.
    int32_t y = static_cast<int32_t>(i / rowBytes), off = static_cast<int32_t>(i % rowBytes);
    const uint32_t* row = s.row(y);
    if (b->bitsPixel == 1) {
      uint8_t v = 0;
      for (int k = 0; k < 8; ++k) {
        int32_t x = off * 8 + k;
        if (x < s.width && row[x]) v |= static_cast<uint8_t>(0x80 >> k);
      }
      dst[i] = v;
    } else {
      int bpp = b->bitsPixel / 8;
      int32_t x = off / bpp, c = off % bpp;
      if (x < s.width) dst[i] = c < 3 ? static_cast<uint8_t>(row[x] >> (8 * c)) : 0;
    }
  }
  return static_cast<LONG>(n);
}

// Takes rows in the layout GetBitmapBits writes. Input shorter than the bitmap changes only the
// pixels its bytes cover, and the return value is the number of bytes used.
LONG SetBitmapBits(HBITMAP bmp, DWORD size, const void* bits) {
  BitmapObj* b = bitmapGet(bmp);
  if (!b || !bits) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  Surface& s = b->surf;
  int32_t rowBytes = (s.width * b->bitsPixel + 15) / 16 * 2;
  int64_t n = std::min<int64_t>(size, static_cast<int64_t>(rowBytes) * s.height);
  const auto* src = static_cast<const uint8_t*>(bits);
  // unpackMono reads every row in full, so it is used only when the input covers the whole bitmap.
  if (b->bitsPixel == 1 && n == static_cast<int64_t>(rowBytes) * s.height) {
    unpackMono(s, src);
    return static_cast<LONG>(n);
  }
  for (int64_t i = 0; i < n; ++i) {
    int32_t y = static_cast<int32_t>(i / rowBytes), off = static_cast<int32_t>(i % rowBytes);
    uint32_t* row = s.row(y);
    if (b->bitsPixel == 1) {
      for (int k = 0; k < 8; ++k) {
        int32_t x = off * 8 + k;
        if (x < s.width) row[x] = (src[i] >> (7 - k) & 1) ? 0x00FFFFFFu : 0u;
      }
    } else {
      int bpp = b->bitsPixel / 8;
      int32_t x = off / bpp, c = off % bpp;
      // Replaces one component and keeps the others, so input may end inside a pixel: 0x00112233
      // with byte 0xAB at c = 1 becomes 0x0011AB33. The fourth byte of a 32-bit pixel is dropped.
      if (x < s.width && c < 3)
        row[x] = (row[x] & ~(0xFFu << (8 * c))) | (static_cast<uint32_t>(src[i]) << (8 * c));
    }
  }
  return static_cast<LONG>(n);
}
