// Metafile DCs: every call on a DC made by CreateMetaFileA becomes its
// record of the published Windows metafile format, and CloseMetaFile wraps
// the records in the 18-byte header.
//
// A recording keeps an object table of its own: a pen, brush or font gets
// the lowest free slot when first selected (a creation record, then the
// selection), keeps it while it lives, and frees it when DeleteObject ends
// the object (a deletion record). Players rebuild the same table from the
// records, so slot numbers are the only object references in the file.
// Coordinates are clamped to 16 bits; colours and raster codes are 32-bit.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

#include "platform/src/font_internal.h"
#include "platform/src/handle_table.h"
#include "platform/src/metafile.h"
#include "platform/src/path_edge.h"
#include "platform/win/kernel.h"

namespace platform::gdi {

// One open recording. Its DC points at it and recorders() lists it until CloseMetaFile detaches it
// and metaDiscard deletes it.
struct MetaRecorder {
  std::vector<uint8_t> records;
  std::vector<uint32_t> slots;  // object handle per slot, 0 when free
  // The largest record so far in 16-bit words, its 3-word head included; the file header reports
  // it.
  uint32_t maxRecordWords = 0;
  std::string path;             // empty: in memory
};

namespace {

constexpr DWORD kErrorWriteFault = 29;

// The recordings still open, which metaObjectDeleted searches. The vector is never destroyed, so
// it stays usable while static destructors run.
std::vector<MetaRecorder*>& recorders() {
  static auto* v = new std::vector<MetaRecorder*>;
  return *v;
}

// Goes in front of the finished records, since it carries their totals. The fields add up to 18
// bytes, which the 9 states in words.
void putHeader(std::vector<uint8_t>& out, uint16_t type, uint32_t words, uint16_t objects, uint32_t maxRecord) {
  MetaParams h;
  h.u16(type).u16(9).u16(wmf::kVersion3).u32(words).u16(objects).u32(maxRecord).u16(0);
  out.insert(out.begin(), h.b.begin(), h.b.end());
}

MetaParams penParams(const PenObj& p) {
  MetaParams m;
  m.u16(static_cast<uint32_t>(p.style)).s16(p.width).s16(0).u32(p.color);
  return m;
}

// An 8x8 pattern as a DIB: mono patterns 1 bpp (1-bits where the pattern
// takes the background colour), colour ones 24 bpp.
std::vector<uint8_t> patternDib(const BrushObj& b) {
  Surface s;
  surfaceAllocate(s, 8, 8, b.monoPattern, 0);
  // Reduces each pixel to black or white; for a colour pattern the next loop overwrites them all
  // with the real colours.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) s.row(y)[x] = b.pattern[static_cast<size_t>(y * 8 + x)] ? 0x00FFFFFFu : 0u;
  if (!b.monoPattern)
    for (int i = 0; i < 64; ++i) s.row(i / 8)[i % 8] = b.pattern[static_cast<size_t>(i)];
  return packDib(s, 0, 0, 8, 8, RGB(0, 0, 0), RGB(255, 255, 255));
}

// The creation record of an object; false for kinds a metafile cannot hold.
bool createRecord(HGDIOBJ h, uint16_t& fn, MetaParams& m) {
  if (PenObj* p = penGet(h)) {
    fn = wmf::kCreatePenIndirect;
    m = penParams(*p);
    return true;
  }
  if (BrushObj* b = brushGet(h)) {
    if (b->style == BS_PATTERN) {
      fn = wmf::kDibCreatePatternBrush;
      m.u16(b->monoPattern ? BS_PATTERN : wmf::kBsDibPatternPt).u16(DIB_RGB_COLORS).bytes(patternDib(*b));
    } else {
      fn = wmf::kCreateBrushIndirect;
      m.u16(b->style).u32(b->color).u16(0);
    }
    return true;
  }
  if (platform::handles::kindOf(h.v) == platform::handles::Kind::Font) {
    font::Font* f = font::fromHandle(HFONT(h));
    if (!f) return false;
    const LOGFONTA& lf = f->lf;
    fn = wmf::kCreateFontIndirect;
    m.s16(lf.lfHeight).s16(lf.lfWidth).s16(lf.lfEscapement).s16(lf.lfOrientation).s16(lf.lfWeight);
    // With the five words above, 8 bytes and a 32-byte name make 50 parameter bytes, so the record
    // is 28 words long.
    uint8_t bytes[8 + LF_FACESIZE] = {lf.lfItalic,       lf.lfUnderline,     lf.lfStrikeOut, lf.lfCharSet,
                                      lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality,   lf.lfPitchAndFamily};
    std::memcpy(bytes + 8, lf.lfFaceName, LF_FACESIZE);
    // A face name that fills the whole array would otherwise be stored without its terminator.
    bytes[8 + LF_FACESIZE - 1] = 0;
    m.bytes(bytes);
    return true;
  }
  return false;
}

}  // namespace

// Writes a temporary file beside the target and renames it over the target, so a failed write
// leaves an earlier file as it was.
bool metaWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string target = platform::paths::resolve(path);
  std::string tmp = target + ".tmpXXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the buffer, so each round goes on from where the last one
    // stopped.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && fsync(fd) == 0;
  // close stands first in the test so that the descriptor is released even when the write failed.
  ok = close(fd) == 0 && ok;
  if (ok && rename(tmp.c_str(), target.c_str()) == 0) return true;
  unlink(tmp.c_str());
  return false;
}

// Takes 64 bits so that callers can pass differences as they are: 40000 is stored as 32767.
MetaParams& MetaParams::s16(int64_t v) { return u16(static_cast<uint16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX))); }
MetaParams& MetaParams::u16(uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}
MetaParams& MetaParams::u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
// Pads by the length of the whole buffer, so what follows starts on a word boundary: 5 bytes of
// text after whole words take 6.
MetaParams& MetaParams::bytes(std::span<const uint8_t> v) {
  b.insert(b.end(), v.begin(), v.end());
  if (b.size() % 2) b.push_back(0);
  return *this;
}

// Does nothing on a DC that is not recording. The size counts itself (2 words) and the function
// number (1), so a selection with its one parameter is 4 words.
void metaPut(Dc& dc, uint16_t fn, const MetaParams& p) {
  if (!dc.meta) return;
  uint32_t words = 3 + static_cast<uint32_t>((p.b.size() + 1) / 2);
  MetaParams r;
  r.u32(words).u16(fn);
  std::vector<uint8_t>& out = dc.meta->records;
  out.insert(out.end(), r.b.begin(), r.b.end());
  out.insert(out.end(), p.b.begin(), p.b.end());
  if (p.b.size() % 2) out.push_back(0);
  dc.meta->maxRecordWords = std::max(dc.meta->maxRecordWords, words);
}

void metaWords(Dc& dc, uint16_t fn, std::initializer_list<int64_t> words) {
  MetaParams p;
  for (int64_t w : words) p.s16(w);
  metaPut(dc, fn, p);
}

void metaSelect(Dc& dc, HGDIOBJ h) {
  MetaRecorder* r = dc.meta;
  if (!r || !h) return;
  auto it = std::find(r->slots.begin(), r->slots.end(), h.v);
  if (it == r->slots.end()) {
    uint16_t fn = 0;
    MetaParams m;
    if (!createRecord(h, fn, m)) return;
    // A creation record names no slot: the player fills its lowest free one, so the choice here
    // must be the same. With slots {5, 0, 9} a new object gets number 1.
    it = std::find(r->slots.begin(), r->slots.end(), 0u);
    if (it == r->slots.end()) {
      if (r->slots.size() >= 0xFFFF) return;
      r->slots.push_back(0);
      // push_back may move the storage, which leaves the old iterator dangling.
      it = r->slots.end() - 1;
    }
    *it = h.v;
    metaPut(dc, fn, m);
  }
  metaWords(dc, wmf::kSelectObject, {it - r->slots.begin()});
}

// One object may hold a slot in several recordings. Its slot is emptied but not removed, because
// the numbers after it must not shift.
void metaObjectDeleted(HGDIOBJ h) {
  for (MetaRecorder* r : recorders()) {
    auto it = std::find(r->slots.begin(), r->slots.end(), h.v);
    if (it == r->slots.end()) continue;
    *it = 0;
    Dc fake;  // records go through a DC; only its recorder is used
    fake.meta = r;
    metaWords(fake, wmf::kDeleteObject, {it - r->slots.begin()});
  }
}

void metaBrushRect(Dc& dc, const RECT& rc, HBRUSH brush, DWORD rop) {
  HBRUSH current = dc.st.brush;
  if (brush != current) metaSelect(dc, brush);
  MetaParams p;
  // The subtractions are done in 64 bits, so an extreme rectangle is clamped instead of
  // overflowing.
  p.u32(rop).s16(int64_t{rc.bottom} - rc.top).s16(int64_t{rc.right} - rc.left).s16(rc.top).s16(rc.left);
  metaPut(dc, wmf::kPatBlt, p);
  if (brush != current) metaSelect(dc, current);
}

// Copies a rectangle of a surface into a DIB: header, palette if mono, then bits. A negative
// extent mirrors the copy; pixels outside the surface come out white, or as background in a mono
// DIB.
std::vector<uint8_t> packDib(const Surface& src, int64_t sx, int64_t sy, int64_t sw, int64_t sh, COLORREF fg,
                             COLORREF bg) {
  bool flipX = sw < 0, flipY = sh < 0;
  // A negative extent runs left from sx: sx 9 with sw -10 becomes 0 with 10, the same pixels 0 to
  // 9, which the loop then reads from the right.
  if (flipX) sx += sw + 1, sw = -sw;
  if (flipY) sy += sh + 1, sh = -sh;
  sw = std::clamp<int64_t>(sw, 0, 0x7FFF);
  sh = std::clamp<int64_t>(sh, 0, 0x7FFF);
  const int bpp = src.mono ? 1 : 24;
  // DIB rows are padded to 4 bytes: 8 pixels take 4 bytes at 1 bpp and 24 bytes at 24 bpp.
  const size_t rowBytes = static_cast<size_t>((sw * bpp + 31) / 32 * 4);
  MetaParams d;
  d.u32(40).u32(static_cast<uint32_t>(sw)).u32(static_cast<uint32_t>(sh)).u16(1).u16(bpp).u32(BI_RGB);
  d.u32(static_cast<uint32_t>(rowBytes * static_cast<size_t>(sh))).u32(0).u32(0).u32(src.mono ? 2 : 0).u32(0);
  if (src.mono) d.u32(pixelFromRgb(fg)).u32(pixelFromRgb(bg));  // RGBQUAD is B, G, R, 0
  std::vector<uint8_t> out = std::move(d.b);
  size_t base = out.size();
  out.resize(base + rowBytes * static_cast<size_t>(sh), 0);
  for (int64_t r = 0; r < sh; ++r) {
    int64_t y = flipY ? sy + r : sy + sh - 1 - r;  // bottom-up rows
    uint8_t* row = out.data() + base + rowBytes * static_cast<size_t>(r);
    for (int64_t c = 0; c < sw; ++c) {
      int64_t x = flipX ? sx + sw - 1 - c : sx + c;
      uint32_t v = (x >= 0 && y >= 0 && x < src.width && y < src.height)
                       ? src.row(static_cast<int32_t>(y))[x]
                       : 0x00FFFFFFu;
      if (src.mono) {
        // The leftmost pixel is the top bit, so column 10 sets 0x20 in byte 1.
        if (v) row[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
      } else {
        row[c * 3] = static_cast<uint8_t>(v);
        row[c * 3 + 1] = static_cast<uint8_t>(v >> 8);
        row[c * 3 + 2] = static_cast<uint8_t>(v >> 16);
      }
    }
  }
  return out;
}

void metaStretchSurface(Dc& dc, int x, int y, int w, int h, const Surface& src, int64_t sx, int64_t sy,
                        int64_t sw, int64_t sh, DWORD rop, COLORREF fg, COLORREF bg) {
  std::vector<uint8_t> dib = packDib(src, sx, sy, sw, sh, fg, bg);
  // The same limit as in packDib, so that the record's source size matches the DIB. The source is
  // already cut out and mirrored there, hence the origin 0, 0 and positive extents below.
  int64_t aw = std::min<int64_t>(std::llabs(sw), 0x7FFF), ah = std::min<int64_t>(std::llabs(sh), 0x7FFF);
  MetaParams p;
  p.u32(rop).u16(DIB_RGB_COLORS).s16(ah).s16(aw).s16(0).s16(0).s16(h).s16(w).s16(y).s16(x).bytes(dib);
  metaPut(dc, wmf::kStretchDib, p);
}

void metaText(Dc& dc, int x, int y, UINT options, const RECT* rc, std::string_view text,
              std::span<const int32_t> advances) {
  size_t n = std::min<size_t>(text.size(), 0x7FFF);
  // These flags tell the player that four rectangle words follow, so they must go when there is no
  // rectangle.
  if (!rc) options &= ~(ETO_OPAQUE | ETO_CLIPPED);
  MetaParams p;
  p.s16(y).s16(x).s16(static_cast<int64_t>(n)).u16(options);
  if (options & (ETO_OPAQUE | ETO_CLIPPED)) p.s16(rc->left).s16(rc->top).s16(rc->right).s16(rc->bottom);
  p.bytes({reinterpret_cast<const uint8_t*>(text.data()), n});
  for (size_t i = 0; i < n && i < advances.size(); ++i) p.s16(advances[i]);
  metaPut(dc, wmf::kExtTextOut, p);
}

// The bytes of a closed recording, header first.
std::vector<uint8_t> metaFinish(MetaRecorder& r) {
  Dc fake;
  fake.meta = &r;
  // The end record must go in before the records are moved out and counted. An empty recording
  // then has 6 + 18 bytes, 12 words.
  metaPut(fake, wmf::kEof, {});
  std::vector<uint8_t> out = std::move(r.records);
  uint32_t words = static_cast<uint32_t>((out.size() + wmf::kHeaderBytes) / 2);
  putHeader(out, r.path.empty() ? wmf::kTypeMemory : wmf::kTypeDisk, words, static_cast<uint16_t>(r.slots.size()),
            r.maxRecordWords);
  return out;
}

void metaDiscard(MetaRecorder* r) {
  // Taken off the list before it is deleted, or metaObjectDeleted would reach a freed recorder.
  std::erase(recorders(), r);
  delete r;
}

}  // namespace platform::gdi

using namespace platform::gdi;

HDC CreateMetaFileA(LPCSTR path) {
  HDC hdc = createRecordingDc(nullptr, nullptr);
  Dc* dc = dcGet(hdc);
  if (!dc) return HDC{};
  dc->meta = new MetaRecorder;
  if (path) dc->meta->path = path;
  recorders().push_back(dc->meta);
  return hdc;
}

HMETAFILE CloseMetaFile(HDC hdc) {
  Dc* dc = dcGet(hdc);
  if (!dc || !dc->meta) return HMETAFILE{};
  MetaRecorder* r = dc->meta;
  // Detached first, so that DeleteDC does not find a pointer to the freed recorder.
  dc->meta = nullptr;
  std::string path = r->path;
  std::vector<uint8_t> bytes = metaFinish(*r);
  metaDiscard(r);
  DeleteDC(hdc);
  // The DC and the recording are gone by now, so after a failed write the caller has nothing left
  // to close again.
  if (!path.empty() && !metaWriteFile(path, bytes)) {
    SetLastError(kErrorWriteFault);
    return HMETAFILE{};
  }
  return metaHandleFromBytes(std::move(bytes));
}
