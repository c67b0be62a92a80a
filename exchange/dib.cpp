/*
 * Turns bitmap file bytes into packed bitmaps in global memory blocks, writes such blocks back
 * out, and converts between them and device bitmaps. Reading goes in two steps: dibLayout works
 * out where header, colour table and bits lie and refuses what does not fit, then dibBuild
 * allocates the block and has a callback put the bits in place. The read block has the 40-byte
 * header and 4-byte colour entries, the form dibToBitmap and dibStretch insist on. Device contexts
 * for dibFromBitmap come from paletteDC and go back through paletteDCRelease, which share the list
 * of lent contexts.
 */
#include "exchange/dib.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "exchange/le.h"
#include "gx/gx.h"
#include "model/ctab.h"
#include "platform/win/user.h"
#include "ui/cursor.h"
#include "ui/wind.h"

namespace {

constexpr size_t kFileRun = 32768;  // files are read and written in runs of this many bytes
// A longer table is refused. This also fixes how much of a file is read before its bits: 14 + 40 +
// 256 * 4 = 1078 bytes.
constexpr int32_t kMaxColors = 256;

using le::get16;
using le::get32;
using le::put16;
using le::put32;

// A locked block, unlocked when it goes.
struct Locked {
  // A null handle or a failed lock both leave `at` null, so callers test `at` alone.
  explicit Locked(HGLOBAL h) : handle(h), at(h ? static_cast<uint8_t*>(GlobalLock(h)) : nullptr) {}
  ~Locked() {
    // Clearing `at` beforehand disarms the unlock, which dibFromBitmap needs when it frees the
    // block itself.
    if (at) GlobalUnlock(handle);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  HGLOBAL handle;
  uint8_t* at;
};

// The platform's calls take the header in its memory form followed by the
// colour table; this builds that from the packed bytes.
struct InfoBuffer {
  std::vector<uint64_t> words;  // aligned for the header
  BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(words.data()); }
};
// Without `colors` the table stays zero, ready for GetDIBits to fill. At least three entries are
// always reserved, enough for the bit-field masks: with no table that is 40 + 12 = 52 bytes,
// rounded up to seven 8-byte words.
void makeInfo(const DibHeader& h, const uint8_t* colors, size_t colorBytes, InfoBuffer* out) {
  const size_t bytes = sizeof(BITMAPINFOHEADER) + std::max<size_t>(colorBytes, 3 * 4);
  out->words.assign((bytes + 7) / 8, 0);
  BITMAPINFOHEADER& bh = out->info()->bmiHeader;
  bh.biSize = sizeof(BITMAPINFOHEADER);
  bh.biWidth = h.width;
  bh.biHeight = h.height;
  bh.biPlanes = h.planes;
  bh.biBitCount = h.bits;
  bh.biCompression = h.compression;
  bh.biSizeImage = h.sizeImage;
  bh.biXPelsPerMeter = h.xPelsPerMeter;
  bh.biYPelsPerMeter = h.yPelsPerMeter;
  bh.biClrUsed = h.clrUsed;
  bh.biClrImportant = h.clrImportant;
  if (colors && colorBytes) std::memcpy(reinterpret_cast<uint8_t*>(out->words.data()) + sizeof(BITMAPINFOHEADER), colors, colorBytes);
}

// Run-length forms are refused because the image size is computed from uncompressed rows
// everywhere here.
bool knownFormat(uint16_t bits, uint32_t compression) {
  switch (bits) {
    case 1: case 4: case 8: case 24: return compression == BI_RGB;
    case 16: case 32: return compression == BI_RGB || compression == BI_BITFIELDS;
    default: return false;
  }
}

}  // namespace

// The size field picks the form, and `out` is written only on success. Only the form is checked;
// whether the width, height or bit count make sense is left to the caller.
bool dibHeaderDecode(std::span<const uint8_t> bytes, DibHeader* out) {
  if (bytes.size() < 4) return false;
  const uint8_t* p = bytes.data();
  const uint32_t size = get32(p);
  DibHeader h;
  if (size == kDibCoreHeader && bytes.size() >= kDibCoreHeader) {
    // The 12 is kept, since entryBytes tells three-byte colour entries from four-byte ones by it.
    // The fields this form lacks keep their defaults, so compression and used colours are 0.
    h.size = size;
    h.width = get16(p + 4);
    h.height = get16(p + 6);
    h.planes = get16(p + 8);
    h.bits = get16(p + 10);
  } else if (size == kDibInfoHeader && bytes.size() >= kDibInfoHeader) {
    h.size = size;
    h.width = static_cast<int32_t>(get32(p + 4));
    // Signed on purpose: a negative height marks a top-down bitmap, which dibLayout and
    // dibToBitmap refuse and dibStretch accepts.
    h.height = static_cast<int32_t>(get32(p + 8));
    h.planes = get16(p + 12);
    h.bits = get16(p + 14);
    h.compression = get32(p + 16);
    h.sizeImage = get32(p + 20);
    h.xPelsPerMeter = static_cast<int32_t>(get32(p + 24));
    h.yPelsPerMeter = static_cast<int32_t>(get32(p + 28));
    h.clrUsed = get32(p + 32);
    h.clrImportant = get32(p + 36);
  } else {
    return false;
  }
  *out = h;
  return true;
}

// Always writes 40 as the size, whatever h.size holds. A header that came from the core form
// therefore needs its colour entries widened to four bytes as well, as dibBuild does.
void dibHeaderEncode(const DibHeader& h, uint8_t out[kDibInfoHeader]) {
  put32(out, kDibInfoHeader);
  put32(out + 4, static_cast<uint32_t>(h.width));
  put32(out + 8, static_cast<uint32_t>(h.height));
  put16(out + 12, h.planes);
  put16(out + 14, h.bits);
  put32(out + 16, h.compression);
  put32(out + 20, h.sizeImage);
  put32(out + 24, static_cast<uint32_t>(h.xPelsPerMeter));
  put32(out + 28, static_cast<uint32_t>(h.yPelsPerMeter));
  put32(out + 32, h.clrUsed);
  put32(out + 36, h.clrImportant);
}

// Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
// words, so 32 bytes.
int64_t dibRowBytes(int64_t width, int32_t bits) { return (bits * width + 31) / 32 * 4; }

namespace {
int32_t colorsOf(const DibHeader& h) {
  // Capped before the cast so that a huge count cannot turn negative and slip under the
  // comparisons with kMaxColors.
  if (h.clrUsed != 0) return static_cast<int32_t>(std::min<uint32_t>(h.clrUsed, INT32_MAX));
  switch (h.bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    // The three entries are the red, green and blue masks, not colours.
    case 16: return 3;
    default: return 0;
  }
}
int32_t entryBytes(const DibHeader& h) { return h.size == kDibCoreHeader ? 3 : 4; }
}  // namespace

// The span claims 40 bytes without knowing the block's length, so the caller must vouch for them.
// An unknown header form counts as no colours.
int32_t dibColors(const uint8_t* dib) {
  DibHeader h;
  if (!dibHeaderDecode({dib, kDibInfoHeader}, &h)) return 0;
  return colorsOf(h);
}

// An 8-bit bitmap with no used-colours count gives 256 * 4 = 1024 bytes, or 256 * 3 = 768 under
// the core header.
int32_t dibPaletteSize(const uint8_t* dib) {
  DibHeader h;
  if (!dibHeaderDecode({dib, kDibInfoHeader}, &h)) return 0;
  return colorsOf(h) * entryBytes(h);
}

// Steps over the header by its stored size, so both forms work: an 8-bit bitmap with the 40-byte
// header has its bits at 40 + 1024 = 1064.
const uint8_t* dibBits(const uint8_t* dib) { return dib + get32(dib) + dibPaletteSize(dib); }
uint8_t* dibBits(uint8_t* dib) { return dib + get32(dib) + dibPaletteSize(dib); }

// ---- Files ------------------------------------------------------------------------------

const char* dibReadMessage(DibRead result) {
  // Running out of memory shows the same text as a damaged file; success has no message.
  switch (result) {
    case DibRead::kCantOpen: return "TCan't open file '^0'";
    case DibRead::kNotDib:
    case DibRead::kNoMemory: return "T^0 is not a Legitimate DIB File!";
    default: return nullptr;
  }
}

namespace {

// Where a file's parts lie, every size checked against its length. The
// headers and colour table come from `head`, the file's first bytes.
struct DibLayout {
  DibHeader h;
  // Set for a 16-bit file without masks: its table takes no bytes in the file but 12 in the block.
  bool plain16 = false;
  int64_t tableAt = 0;
  int64_t bitsAt = 0;
  // Bytes of the rows as computed from width, height and depth, not the size the header declares.
  int64_t image = 0;
};

// The most a file's headers and colour table take, so the only bytes read
// before the bits.
constexpr int64_t kDibHeadMost = kBmpFileHeader + kDibInfoHeader + int64_t{kMaxColors} * 4;

// `length` is that of the whole file, while `head` may hold only its beginning. Offsets in `out`
// count from the start of the file.
DibRead dibLayout(std::span<const uint8_t> head, int64_t length, DibLayout* out) {
  int64_t at = 0;
  int64_t offset = 0;  // of the bits, when the file header gives it
  // Without the key the bytes are taken as a bare bitmap whose header starts at 0.
  if (length >= 2 && head.size() >= 2 && get16(head.data()) == kBmpFileKey) {
    if (length < kBmpFileHeader || head.size() < kBmpFileHeader) return DibRead::kNotDib;
    offset = get32(head.data() + 10);
    at = kBmpFileHeader;
  }
  DibHeader& h = out->h;
  if (!dibHeaderDecode(head.subspan(static_cast<size_t>(at)), &h)) return DibRead::kNotDib;
  if (h.width <= 0 || h.height <= 0 || h.planes != 1 || !knownFormat(h.bits, h.compression)) return DibRead::kNotDib;
  const int32_t colors = colorsOf(h);
  // The count is limited before it is multiplied into a table size. Up to 8 bits it must also fit
  // the pixel values: a 4-bit file may name 16 colours, not 17.
  if (colors > kMaxColors || (h.bits <= 8 && colors > (1 << h.bits))) return DibRead::kNotDib;
  // colorsOf answers 0 for 32 bits, so without this the 12 mask bytes would be taken for the start
  // of the image.
  if (h.bits == 32 && h.compression == BI_BITFIELDS && h.clrUsed == 0) {
    // The three masks stand where the colour table would.
    h.clrUsed = 3;
  }
  // Plain 16-bit files carry no masks; ours take the 5-5-5 masks they imply,
  // so that every 16-bit DIB has the three entries dibColors counts.
  out->plain16 = h.bits == 16 && h.compression == BI_RGB && h.clrUsed == 0;
  const int32_t tableIn = out->plain16 ? 0 : colorsOf(h) * entryBytes(h);
  out->tableAt = at + h.size;
  // The table must lie within `head` too, because dibBuild copies it from there and not from the
  // file.
  if (out->tableAt + tableIn > length || out->tableAt + tableIn > static_cast<int64_t>(head.size()))
    return DibRead::kNotDib;
  out->image = dibRowBytes(h.width, h.bits) * h.height;
  // A declared size of 0 means not given. A larger one than the rows need is accepted, but the
  // surplus is not copied.
  if (h.sizeImage != 0 && static_cast<int64_t>(h.sizeImage) < out->image) return DibRead::kNotDib;
  out->bitsAt = offset != 0 ? offset : out->tableAt + tableIn;
  // The bits may start later than the table ends, and dibBuild closes that gap. They may not
  // overlap the table.
  if (out->bitsAt < out->tableAt + tableIn || out->bitsAt > length || out->image > length - out->bitsAt)
    return DibRead::kNotDib;
  if (h.sizeImage != 0 && static_cast<int64_t>(h.sizeImage) > length - out->bitsAt) return DibRead::kNotDib;
  return DibRead::kOk;
}

// The block in the 40-byte form: header and table from `head`, the bits put
// straight in place by readBits(to), which answers kOk or why it failed.
template <class ReadBits>
DibRead dibBuild(const DibLayout& l, std::span<const uint8_t> head, ReadBits&& readBits, HGLOBAL* out) {
  const DibHeader& h = l.h;
  // Four bytes an entry even when the file has three: a 256-colour core table grows from 768 to
  // 1024 bytes.
  const int32_t tableOut = colorsOf(h) * 4;
  const int64_t total = kDibInfoHeader + tableOut + l.image;
  // GHND zeroes the block, which is what makes the fourth byte of widened core entries zero.
  HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(total));
  if (!block) return DibRead::kNoMemory;
  DibRead result = DibRead::kOk;
  {
    // The inner scope ends the lock before the block is freed on failure below.
    Locked dib(block);
    if (!dib.at) {
      result = DibRead::kNoMemory;
    } else {
      DibHeader packed = h;
      packed.size = kDibInfoHeader;
      packed.sizeImage = static_cast<uint32_t>(l.image);
      // The header must now announce the masks written below, or they would be read as something
      // other than masks.
      if (l.plain16) packed.compression = BI_BITFIELDS;
      dibHeaderEncode(packed, dib.at);
      const uint8_t* in = head.data() + l.tableAt;
      uint8_t* table = dib.at + kDibInfoHeader;
      if (l.plain16) {
        put32(table, 0x7C00);
        put32(table + 4, 0x03E0);
        put32(table + 8, 0x001F);
      } else {
        // Core colour entries are three bytes; ours have a fourth, zero.
        for (int32_t i = 0; i < colorsOf(h); ++i)
          std::memcpy(table + 4 * i, in + entryBytes(h) * i, static_cast<size_t>(entryBytes(h) == 4 ? 4 : 3));
      }
      result = readBits(table + tableOut);
    }
  }
  if (result != DibRead::kOk) {
    GlobalFree(block);
    return result;
  }
  *out = block;
  return DibRead::kOk;
}

}  // namespace

DibRead dibReadBytes(std::span<const uint8_t> file, HGLOBAL* out) {
  *out = HGLOBAL{};
  DibLayout l;
  const DibRead laid = dibLayout(file, static_cast<int64_t>(file.size()), &l);
  if (laid != DibRead::kOk) return laid;
  return dibBuild(
      l, file,
      [&](uint8_t* to) {
        // No check here: the bounds of bitsAt and image rest on dibLayout having accepted the
        // file.
        std::memcpy(to, file.data() + l.bitsAt, static_cast<size_t>(l.image));
        return DibRead::kOk;
      },
      out);
}

// The length decides the route: with one, only the head is held in memory besides the block;
// without one, the whole file is gathered first. A null path counts as a file that cannot be
// opened.
DibRead dibReadFile(const char* path, HGLOBAL* out) {
  *out = HGLOBAL{};
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return DibRead::kCantOpen;
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    length = std::ftell(f);
    std::rewind(f);
  }
  if (length < 0) {
    // No length to check against: the whole file in runs, then checked.
    std::vector<uint8_t> bytes;
    uint8_t run[kFileRun];
    size_t got;
    while ((got = std::fread(run, 1, sizeof run, f)) > 0) bytes.insert(bytes.end(), run, run + got);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) return DibRead::kCantOpen;
    return dibReadBytes(bytes, out);
  }
  // Headers first; the bits then go straight into the block, not through a
  // copy of the whole file.
  std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(length, kDibHeadMost)));
  DibRead result = DibRead::kOk;
  if (std::fread(head.data(), 1, head.size(), f) != head.size()) {
    // A short read without a stream error means the file shrank, so it is reported as a bad bitmap
    // rather than an unreadable file.
    result = std::ferror(f) ? DibRead::kCantOpen : DibRead::kNotDib;
  } else {
    DibLayout l;
    result = dibLayout(head, length, &l);
    if (result == DibRead::kOk)
      result = dibBuild(
          l, head,
          [&](uint8_t* to) {
            const size_t image = static_cast<size_t>(l.image);
            // The head may have run past the start of the bits, so the position must be set: a
            // 24-bit file can have its bits at 54 while up to 1078 bytes were read.
            if (std::fseek(f, static_cast<long>(l.bitsAt), SEEK_SET) != 0) return DibRead::kCantOpen;
            if (std::fread(to, 1, image, f) == image) return DibRead::kOk;
            // A file cut short since its length was taken no longer holds the image.
            return std::ferror(f) ? DibRead::kCantOpen : DibRead::kNotDib;
          },
          out);
  }
  std::fclose(f);
  return result;
}

bool fileReplaceAtomic(const char* path, std::span<const std::span<const uint8_t>> parts) {
  if (!path || !*path) return false;
  // A sibling no other writer can have opened, so that the rename puts a
  // whole file in place or nothing.
  std::string temp = std::string(path) + ".XXXXXX";
  // mkstemp writes the chosen name over the X's in `temp`, so the later rename and removal use the
  // real name.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // Made for the owner alone; the file gets what the user's mask allows.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    std::remove(temp.c_str());
    return false;
  }
  bool ok = true;
  for (std::span<const uint8_t> part : parts)
    for (size_t at = 0; ok && at < part.size(); at += kFileRun) {
      // A part of 70000 bytes goes out as 32768, 32768 and 4464. After a failed run `ok` stops the
      // remaining runs and parts.
      const size_t n = std::min(kFileRun, part.size() - at);
      ok = std::fwrite(part.data() + at, 1, n, f) == n;
    }
  // The call stands before `&& ok` so that flush and close happen even after a failed write. Both
  // must succeed before the rename, as buffered data may fail only here.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

bool dibWriteFile(const char* path, HGLOBAL dib) {
  if (!path || !dib) return false;
  const SIZE_T size = GlobalSize(dib);
  Locked block(dib);
  // The 40-byte minimum comes first because dibPaletteSize below assumes that many bytes.
  if (!block.at || size < kDibInfoHeader) return false;
  // Where the bits start in the file: 14 + 40 = 54 for 24 bits without a table, 14 + 40 + 1024 =
  // 1078 for a full 8-bit table.
  const int64_t offset = kBmpFileHeader + get32(block.at) + dibPaletteSize(block.at);
  uint8_t head[kBmpFileHeader] = {};
  put16(head, kBmpFileKey);
  put32(head + 2, static_cast<uint32_t>(size + kBmpFileHeader));
  put32(head + 10, static_cast<uint32_t>(offset));
  const std::span<const uint8_t> parts[] = {{head, sizeof head}, {block.at, size}};
  return fileReplaceAtomic(path, parts);
}

// ---- Device bitmaps ---------------------------------------------------------------------

namespace {
// Which window each context given out came from, for its release.
std::vector<std::pair<HDC, HWND>> lent;
}  // namespace

HDC paletteDC() {
  HWND window{};
  gxGetWindow(&window);
  char name[16] = {};
  if (!window || window == kGxPortWindow || GetClassNameA(window, name, sizeof name) <= 0 ||
      std::strcmp(name, "pmwdoc") != 0)
    window = windFrameSeams.mainWnd();
  HDC dc = GetDC(window);
  if (!dc) return dc;
  // ReleaseDC needs the window the context was got from, and the output window may have changed by
  // then.
  lent.emplace_back(dc, window);
  if (HPALETTE palette = ctabPalette()) {
    SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  return dc;
}

void paletteDCRelease(HDC dc) {
  if (!dc) return;
  SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
  // Searched from the newest entry, since a window can hand out the same context more than once. A
  // context not in the list gets the default palette back but is not released.
  auto it = std::find_if(lent.rbegin(), lent.rend(), [dc](const auto& e) { return e.first == dc; });
  if (it == lent.rend()) return;
  ReleaseDC(it->second, dc);
  // A reverse iterator's base lies one element further on, so it is advanced once to erase the
  // entry found.
  lent.erase(std::next(it).base());
}

HGLOBAL dibFromBitmap(HBITMAP bitmap, int32_t bits, bool force24) {
  BITMAP bm;
  if (!bitmap || GetObjectA(bitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth <= 0 || bm.bmHeight <= 0)
    return HGLOBAL{};
  DibHeader h;
  h.width = bm.bmWidth;
  h.height = bm.bmHeight;
  int32_t n = bits == 1 || bits == 24 ? bits : bm.bmBitsPixel * bm.bmPlanes;
  if (n == 16 && force24) n = 24;
  if (n == 32) n = 24;
  if (n != 1 && n != 4 && n != 8 && n != 16 && n != 24) n = 24;
  h.bits = static_cast<uint16_t>(n);
  // With bit fields GetDIBits puts the three masks into the table of `info`, matching the three
  // entries colorsOf counts.
  if (n == 16) h.compression = BI_BITFIELDS;
  const int64_t image = dibRowBytes(h.width, h.bits) * h.height;
  h.sizeImage = static_cast<uint32_t>(image);
  const int32_t table = colorsOf(h) * 4;
  HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(kDibInfoHeader + table + image));
  if (!block) return block;
  InfoBuffer info;
  makeInfo(h, nullptr, static_cast<size_t>(table), &info);
  Locked dib(block);
  HDC dc = paletteDC();
  const int lines = dib.at ? GetDIBits(dc, bitmap, 0, static_cast<UINT>(h.height), dib.at + kDibInfoHeader + table,
                                       info.info(), DIB_RGB_COLORS)
                           : 0;
  paletteDCRelease(dc);
  // Fewer lines than the height count as failure, so a partly filled block is not handed out.
  if (lines != h.height) {
    GlobalUnlock(block);
    dib.at = nullptr;
    GlobalFree(block);
    return HGLOBAL{};
  }
  dibHeaderEncode(h, dib.at);
  // GetDIBits left the colours or masks in `info`, not in the block, so they are copied over
  // behind the header.
  std::memcpy(dib.at + kDibInfoHeader, reinterpret_cast<uint8_t*>(info.words.data()) + sizeof(BITMAPINFOHEADER),
              static_cast<size_t>(table));
  return block;
}

HBITMAP dibToBitmap(HDC dc, HGLOBAL dib) {
  const SIZE_T size = dib ? GlobalSize(dib) : 0;
  Locked block(dib);
  DibHeader h;
  // The core form is refused because the offsets below assume a 40-byte header and four-byte
  // entries.
  if (!block.at || !dibHeaderDecode({block.at, size}, &h) || h.size != kDibInfoHeader || h.width <= 0 ||
      h.height <= 0 || !knownFormat(h.bits, h.compression))
    return HBITMAP{};
  const int64_t table = static_cast<int64_t>(colorsOf(h)) * 4;
  const int64_t image = dibRowBytes(h.width, h.bits) * h.height;
  if (colorsOf(h) > kMaxColors || kDibInfoHeader + table + image > static_cast<int64_t>(size)) return HBITMAP{};
  InfoBuffer info;
  makeInfo(h, block.at + kDibInfoHeader, static_cast<size_t>(table), &info);
  const uint8_t* bits = block.at + kDibInfoHeader + table;
  const int32_t cursor = uiGetCursor();
  uiSetCursor(kCursorWait);
  HBITMAP made{};
  // CreateDIBitmap would make a bitmap in the format of `dc`, so a one-bit picture is drawn into a
  // monochrome bitmap instead.
  if (h.bits == 1) {
    made = CreateBitmap(h.width, h.height, 1, 1, nullptr);
    HDC memory = made ? CreateCompatibleDC(dc) : HDC{};
    if (memory) {
      HGDIOBJ old = SelectObject(memory, made);
      SetDIBitsToDevice(memory, 0, 0, static_cast<DWORD>(h.width), static_cast<DWORD>(h.height), 0, 0, 0,
                        static_cast<UINT>(h.height), bits, info.info(), DIB_RGB_COLORS);
      // The bitmap must be out of the memory context before that is deleted and the bitmap handed
      // on.
      SelectObject(memory, old);
      DeleteDC(memory);
    } else if (made) {
      DeleteObject(made);
      made = HBITMAP{};
    }
  } else {
    made = CreateDIBitmap(dc, &info.info()->bmiHeader, CBM_INIT, bits, info.info(), DIB_RGB_COLORS);
  }
  uiSetCursor(cursor);
  return made;
}

// The raw device bits can be copied unchanged because the new bitmap has the same planes and
// depth. A short read or a failed write discards the copy.
HBITMAP bitmapCopy(HBITMAP bitmap) {
  BITMAP bm;
  if (!bitmap || GetObjectA(bitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth <= 0 || bm.bmHeight <= 0)
    return HBITMAP{};
  HBITMAP copy = CreateBitmap(bm.bmWidth, bm.bmHeight, bm.bmPlanes, bm.bmBitsPixel, nullptr);
  if (!copy) return copy;
  const LONG bytes = bm.bmWidthBytes * bm.bmHeight;
  std::vector<uint8_t> bits(static_cast<size_t>(bytes));
  if (GetBitmapBits(bitmap, bytes, bits.data()) != bytes || SetBitmapBits(copy, static_cast<DWORD>(bytes), bits.data()) == 0) {
    DeleteObject(copy);
    return HBITMAP{};
  }
  return copy;
}

int dibStretch(HDC dc, const RECT& to, HGLOBAL dib, DWORD rop) {
  const SIZE_T size = dib ? GlobalSize(dib) : 0;
  Locked block(dib);
  DibHeader h;
  if (!dc || !block.at || !dibHeaderDecode({block.at, size}, &h) || h.size != kDibInfoHeader || colorsOf(h) > kMaxColors)
    return 0;
  const int64_t table = static_cast<int64_t>(colorsOf(h)) * 4;
  // Top-down bitmaps count by the size of their height: 100 by -50 at 24 bits needs 40 + 300 * 50
  // = 15040 bytes.
  if (kDibInfoHeader + table + dibRowBytes(h.width, h.bits) * std::abs(int64_t{h.height}) > static_cast<int64_t>(size))
    return 0;
  InfoBuffer info;
  makeInfo(h, block.at + kDibInfoHeader, static_cast<size_t>(table), &info);
  // The source height is passed as positive, while the header in `info` keeps its sign and so
  // tells the row order.
  return StretchDIBits(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, 0, 0, h.width, std::abs(h.height),
                       block.at + kDibInfoHeader + table, info.info(), DIB_RGB_COLORS, rop);
}
