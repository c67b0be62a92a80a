#include "view/preview.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/sysbase.h"
#include "model/stream.h"
#include "platform/win/gdi.h"
#include "platform/win/user.h"
#include "view/vwobj.h"

namespace {

constexpr int32_t kBmpFileHeader = 14;
constexpr int32_t kBmpInfoHeader = 40;

void putLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

struct File {
  FILE* f;
  ~File() {
    if (f) std::fclose(f);
  }
};

bool zpipeFail(const char* reason) {
  std::fprintf(stderr, "zpipe: %s\n", reason);
  return false;
}

int sheetPicture(const char* bmpPath) {
  Sheet* sheet = vwGetCurSheet();
  if (!sheet) return -1;
  RECT r = sheet->rect;
  if (sheet->window) GetClientRect(sheet->window, &r);
  // A sheet without a window (a document made or read by a script) still
  // gets its block: the picture of its stored page, at least one pixel.
  const int w = std::max(static_cast<int>(r.right - r.left) + 1, 1);
  const int h = std::max(static_cast<int>(r.bottom - r.top) + 1, 1);
  HDC screen = GetDC(HWND{});
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, w, h};
  FillRect(mem, &all, GetSysColorBrush(COLOR_WINDOW));
  if (sheet->window) {
    HDC wdc = GetDC(sheet->window);
    BitBlt(mem, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
    ReleaseDC(sheet->window, wdc);
  }
  SelectObject(mem, old);
  int rc = previewWriteBmp(bmpPath, bmp);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(HWND{}, screen);
  return rc;
}

constexpr PreviewSeams kPreviewDefaults = {.picture = sheetPicture};

std::string userFile(const char* name) {
  char buffer[kUiPathMax];
  if (uiTmpPath(name, buffer) != 0) return {};
  return buffer;
}

bool readWhole(const std::string& path, std::vector<uint8_t>* out) {
  File in{std::fopen(path.c_str(), "rb")};
  if (!in.f) return false;
  uint8_t chunk[kPreviewChunk];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in.f)) > 0) out->insert(out->end(), chunk, chunk + n);
  return !std::ferror(in.f);
}

// The CRC of the file so far, read back from its start.
bool fileCrc(FILE* f, uint16_t* crc) {
  if (std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  uint8_t chunk[kPreviewChunk];
  size_t n;
  *crc = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) *crc = previewCrc({chunk, n}, *crc);
  return !std::ferror(f) && std::fseek(f, 0, SEEK_END) == 0;
}

bool appendBlock(FILE* f, const std::vector<uint8_t>& packed) {
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  if (std::fwrite(packed.data(), 1, packed.size(), f) != packed.size()) return false;
  uint16_t crc = 0;
  if (!fileCrc(f, &crc)) return false;
  PreviewTrailer t;
  t.lengths[0] = static_cast<uint32_t>(packed.size());
  t.check = crc;
  uint8_t trailer[kPreviewTrailerSize];
  previewTrailerEncode(t, trailer);
  return std::fwrite(trailer, 1, sizeof trailer, f) == sizeof trailer && std::fflush(f) == 0;
}

}  // namespace

PreviewSeams previewSeams = kPreviewDefaults;
void previewSeamsReset() { previewSeams = kPreviewDefaults; }

int previewWriteBmp(const char* path, HBITMAP bitmap) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  if (!GetDIBits(HDC{}, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS)) return EINVAL;
  const int32_t w = info.bmiHeader.biWidth, h = info.bmiHeader.biHeight;
  if (w <= 0 || h <= 0) return EINVAL;
  const size_t row = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> bits(row * static_cast<size_t>(h));
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biHeight = h;  // bottom-up
  if (GetDIBits(HDC{}, bitmap, 0, static_cast<UINT>(h), bits.data(), &info, DIB_RGB_COLORS) != h) return EINVAL;
  const uint32_t offset = kBmpFileHeader + kBmpInfoHeader;
  uint8_t head[kBmpFileHeader + kBmpInfoHeader] = {'B', 'M'};
  previewPutLe32(head + 2, offset + static_cast<uint32_t>(bits.size()));
  previewPutLe32(head + 10, offset);
  uint8_t* ih = head + kBmpFileHeader;
  previewPutLe32(ih, kBmpInfoHeader);
  previewPutLe32(ih + 4, static_cast<uint32_t>(w));
  previewPutLe32(ih + 8, static_cast<uint32_t>(h));
  putLe16(ih + 12, 1);
  putLe16(ih + 14, 24);
  previewPutLe32(ih + 20, static_cast<uint32_t>(bits.size()));
  previewPutLe32(ih + 24, 2835);  // 72 pixels per inch
  previewPutLe32(ih + 28, 2835);
  File out{std::fopen(path, "wb")};
  if (!out.f) return errno;
  if (std::fwrite(head, 1, sizeof head, out.f) != sizeof head ||
      std::fwrite(bits.data(), 1, bits.size(), out.f) != bits.size())
    return errno ? errno : EIO;
  FILE* f = out.f;
  out.f = nullptr;
  return std::fclose(f) == 0 ? 0 : errno;
}

bool previewDeflate(const char* from, const char* to) {
  File in{std::fopen(from, "rb")};
  if (!in.f) return zpipeFail("cannot open the picture");
  File out{std::fopen(to, "wb")};
  if (!out.f) return zpipeFail("cannot open the compressed file");
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return zpipeFail("out of memory");
  unsigned char src[kPreviewChunk], dst[kPreviewChunk];
  int flush = Z_NO_FLUSH;
  bool ok = true;
  do {
    z.avail_in = static_cast<uInt>(std::fread(src, 1, sizeof src, in.f));
    if (std::ferror(in.f)) {
      ok = zpipeFail("error reading the picture");
      break;
    }
    flush = std::feof(in.f) ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = src;
    do {
      z.avail_out = sizeof dst;
      z.next_out = dst;
      if (deflate(&z, flush) == Z_STREAM_ERROR) {
        ok = zpipeFail("stream error");
        break;
      }
      const size_t have = sizeof dst - z.avail_out;
      if (std::fwrite(dst, 1, have, out.f) != have) {
        ok = zpipeFail("error writing the compressed file");
        break;
      }
    } while (z.avail_out == 0);
  } while (ok && flush != Z_FINISH);
  deflateEnd(&z);
  FILE* f = out.f;
  out.f = nullptr;
  if (std::fclose(f) != 0 && ok) ok = zpipeFail("error writing the compressed file");
  return ok;
}

namespace {

// Whether a save to the stream's target gets a block, as far as its name tells.
bool namedForBlock(const IOStream* s) {
  const std::string& target = s->path;
  const std::string folder = userFile("");
  if (!folder.empty() && target.find(folder) != std::string::npos) return false;
  return target.find("kx6") != std::string::npos || target.find("trv") != std::string::npos;
}

// Takes the picture of a save whose name asks for a block; false for none.
bool takePicture(const IOStream* s, std::string* bmp, std::string* packed) {
  if (!namedForBlock(s)) return false;
  *bmp = userFile("preview.tmp");
  *packed = userFile("zpreview.tmp");
  if (bmp->empty() || packed->empty()) return false;
  if (previewSeams.picture(bmp->c_str()) == 0) return true;
  std::remove(bmp->c_str());
  return false;
}

// The picture compressed: the bytes of "zpreview.tmp", or false.
bool makeBlock(const std::string& bmp, const std::string& packed, std::vector<uint8_t>* bytes) {
  const bool made = previewDeflate(bmp.c_str(), packed.c_str()) && readWhole(packed, bytes);
  // Only this block needs them: nothing of a save stays in the user folder.
  std::remove(bmp.c_str());
  std::remove(packed.c_str());
  return made;
}

// The block being made for the stream now written. One at a time: the
// temporary files are shared, so a second save waits for the first's.
struct Pending {
  const IOStream* stream = nullptr;
  bool made = false;
  std::vector<uint8_t> bytes;
  std::thread worker;
  void settle() {
    if (worker.joinable()) worker.join();
  }
  ~Pending() { settle(); }
} pending;

// Takes the pending block when it was made for this stream; false when the
// stream had none started, so the step must make its own.
bool takePending(const IOStream* s, bool* made, std::vector<uint8_t>* bytes) {
  pending.settle();
  if (pending.stream != s) return false;
  pending.stream = nullptr;
  *made = pending.made;
  *bytes = std::move(pending.bytes);
  return true;
}

}  // namespace

void previewStart(IOStream* s) {
  pending.settle();
  pending.stream = s;
  pending.made = false;
  pending.bytes.clear();
  // The picture is taken here, on the interface's thread; only compressing
  // it, the slow part, overlaps the writing of the document.
  std::string bmp, packed;
  if (!takePicture(s, &bmp, &packed)) return;
  try {
    pending.worker = std::thread([bmp, packed] { pending.made = makeBlock(bmp, packed, &pending.bytes); });
  } catch (const std::system_error&) {
    pending.made = makeBlock(bmp, packed, &pending.bytes);
  }
}

int32_t previewStep(IOStream* s, int32_t result) {
  bool made = false;
  std::vector<uint8_t> bytes;
  const bool started = takePending(s, &made, &bytes);
  if (result || !s->file || std::ferror(s->file)) return result;
  if (!started) {
    std::string bmp, packed;
    made = takePicture(s, &bmp, &packed) && makeBlock(bmp, packed, &bytes);
  }
  if (!made) return result;
  if (std::fflush(s->file) != 0 || std::fseek(s->file, 0, SEEK_END) != 0) return result;
  const long end = std::ftell(s->file);
  // A block that could not be finished is cut off again: the document itself
  // is whole, and a half block would only mislead the thumbnail reader.
  if (!appendBlock(s->file, bytes) && end >= 0) {
    std::clearerr(s->file);
    std::fflush(s->file);
    if (ftruncate(fileno(s->file), end) != 0) return result;
    std::fseek(s->file, end, SEEK_SET);
  }
  return result;
}
