// BMP files and packed DIBs: files made by ppmtobmp read, drawn and written
// again (checked by file, bmptopnm and Python's struct), damaged files
// refused before anything is read, and the colour-table arithmetic.
#include "exchange/dib.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/required_tool.h"

namespace {

namespace fs = std::filesystem;

// Owns the scratch folder for one test. The destructor passes an error_code because an exception
// thrown while cleaning up would end the whole test program.
struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("kxdib_" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
  fs::path path;
};

// Standard output of a shell command, and whether it ended with 0.
bool run(const std::string& command, std::string* out) {
  // popen hands the command to a shell, which is what makes redirections and "command -v" work in
  // the callers' strings.
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return false;
  char buffer[4096];
  size_t n;
  out->clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out->append(buffer, n);
  // pclose waits for the command and gives its wait status, so a command killed by a signal counts
  // as failed too.
  const int status = ::pclose(p);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A binary PPM of w × h whose colours come from a set of `colors` (at most
// 256 distinct unless colors is 0, then many).
std::vector<uint8_t> ppm(int w, int h, int colors) {
  std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // k stays below colors, and since 37 is odd, k * 37 differs modulo 256 for each k below 256,
      // so there are at most colors distinct pixels. With colors 0, k reaches 474 for 13 × 7.
      const int k = colors ? (x * 7 + y * 3) % colors : x * 31 + y * 17;
      if (colors == 2) {
        const uint8_t v = k ? 255 : 0;
        out.insert(out.end(), {v, v, v});
      } else {
        out.insert(out.end(), {static_cast<uint8_t>(k * 37), static_cast<uint8_t>(k * 11 + 5),
                               static_cast<uint8_t>(255 - k * 3)});
      }
    }
  return out;
}

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  // Each byte is widened before the shift; as a plain int, a top byte of 128 or more would
  // overflow when moved up by 24.
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// The device bitmap of the DIB on the palette context; the DIB goes.
HBITMAP deviceBitmap(HGLOBAL dib) {
  HDC screen = paletteDC();
  HBITMAP bitmap = dibToBitmap(screen, dib);
  paletteDCRelease(screen);
  // The DIB is freed even if no bitmap came of it, so the caller must have unlocked it and must
  // not use it again. The bitmap is the caller's to delete.
  GlobalFree(dib);
  return bitmap;
}

struct Made {
  const char* name;
  int bits;
  int colors;
  bool os2;
};
constexpr Made kMade[] = {
    {"1 bit", 1, 2, false},   {"4 bits", 4, 16, false},  {"8 bits", 8, 200, false}, {"24 bits", 24, 0, false},
    {"1 bit core", 1, 2, true}, {"8 bits core", 8, 60, true}, {"24 bits core", 24, 0, true},
};

TEST(DibFiles, FilesOfPpmtobmpReadDrawAndWriteAgainAsTheToolsRecogniseThem) {
  std::string out;
  if (!run("command -v ppmtobmp bmptopnm file", &out)) KX_TOOL_MISSING("netpbm's ppmtobmp and bmptopnm, file");
  TempDir dir;
  const std::string checker = std::string(KX_SOURCE_DIR) + "/tests/exchange/bmp_header.py";
  for (const Made& m : kMade) {
    SCOPED_TRACE(m.name);
    // Odd widths make row padding show.
    const int w = 13, h = 7;
    const std::string in = dir.file("in.ppm"), bmp = dir.file("in.bmp"), again = dir.file("again.bmp");
    writeBytes(in, ppm(w, h, m.colors));
    ASSERT_TRUE(run("ppmtobmp -bpp=" + std::to_string(m.bits) + (m.os2 ? " -os2 " : " ") + in + " > " + bmp +
                        " 2>/dev/null",
                    &out));
    // The info header follows the 14-byte file header and starts with its own size: 12 for the
    // core form, 40 for the other.
    ASSERT_EQ(get32(bytesOf(bmp), 14), m.os2 ? 12u : 40u) << "ppmtobmp did not make the header asked for";

    HGLOBAL dib{};
    ASSERT_EQ(dibReadFile(bmp.c_str(), &dib), DibRead::kOk);
    {
      const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
      DibHeader hd;
      ASSERT_TRUE(dibHeaderDecode({p, GlobalSize(dib)}, &hd));
      EXPECT_EQ(hd.size, 40u);  // the core form widened
      EXPECT_EQ(hd.width, w);
      EXPECT_EQ(hd.height, h);
      EXPECT_EQ(hd.bits, m.bits);
      // dibRowBytes includes the padding to four bytes. At 24 bits a row of 39 bytes takes 40, so
      // the block is 40 + 0 + 40 × 7 = 320 bytes.
      EXPECT_EQ(GlobalSize(dib), 40 + static_cast<size_t>(dibPaletteSize(p)) + dibRowBytes(w, m.bits) * h);
      GlobalUnlock(dib);
    }

    // Drawn into a memory bitmap, then packed and written.
    HBITMAP bitmap = deviceBitmap(dib);
    ASSERT_TRUE(bitmap);
    HDC src = CreateCompatibleDC(HDC{});
    HDC dst = CreateCompatibleDC(HDC{});
    // Everything deeper than 1 bit is drawn into 32 bits and later packed as 24, so the 4-bit and
    // 8-bit files come back as 24-bit ones.
    HBITMAP store = CreateBitmap(w, h, 1, m.bits == 1 ? 1 : 32, nullptr);
    HGDIOBJ oldSrc = SelectObject(src, bitmap);
    HGDIOBJ oldDst = SelectObject(dst, store);
    ASSERT_TRUE(BitBlt(dst, 0, 0, w, h, src, 0, 0, SRCCOPY));
    // The bitmaps must leave their contexts first: GDI does not delete a bitmap that is still
    // selected.
    SelectObject(src, oldSrc);
    SelectObject(dst, oldDst);
    DeleteDC(src);
    DeleteDC(dst);
    DeleteObject(bitmap);
    HGLOBAL packed = dibFromBitmap(store, m.bits == 1 ? 1 : 24, true);
    DeleteObject(store);
    ASSERT_TRUE(packed);
    ASSERT_TRUE(dibWriteFile(again.c_str(), packed));
    GlobalFree(packed);

    ASSERT_TRUE(run("file -b " + again, &out));
    EXPECT_NE(out.find("PC bitmap"), std::string::npos) << out;
    std::string theirs, ours;
    ASSERT_TRUE(run("bmptopnm " + bmp + " 2>/dev/null", &theirs));
    ASSERT_TRUE(run("bmptopnm " + again + " 2>/dev/null", &ours));
    // Guards the comparison below, which two empty outputs would also pass; even at one bit per
    // pixel, 91 pixels need more than 11 bytes.
    EXPECT_GT(theirs.size(), static_cast<size_t>(w * h / 8));
    // The decoded pixels are compared and not the files, whose headers and depths may rightly
    // differ.
    EXPECT_TRUE(theirs == ours) << "bmptopnm decodes ours differently";
    ASSERT_TRUE(run("/usr/bin/python3 " + checker + " " + again + " " + std::to_string(w) + " " + std::to_string(h) +
                        " " + std::to_string(m.bits == 1 ? 1 : 24),
                    &out))
        << out;
  }
}

// A bottom-up 24-bit file of 2 × 2 with its 14-byte file header: 54 bytes
// of headers, two rows of 8 bytes.
std::vector<uint8_t> small24() {
  // A row of two pixels is 6 bytes, padded to 8, so two rows take 16 and the file is 70 bytes
  // long.
  std::vector<uint8_t> b(54 + 16, 0);
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  b[26] = 1;
  b[28] = 24;
  // Each byte of the bits holds its own offset, 54 to 69, so bits copied from the wrong place
  // would show.
  for (size_t i = 54; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

// One way to spoil the small24 file: value overwrites the four bytes at at, little-endian, and
// then cut bytes are dropped. An at of 0 means that nothing is overwritten.
struct Damage {
  const char* name;
  size_t at;
  uint32_t value;
  size_t cut;  // bytes to drop from the end
};
// The offsets count from the start of the file, so the info header's fields lie 14 further on than
// in the header itself. For example, 200 colours would need a table of 800 bytes in a file of 70.
constexpr Damage kDamage[] = {
    {"bits offset past the end", 10, 1000, 0},
    {"a million colours", 46, 1000000, 0},
    {"colours past the end", 46, 200, 0},
    {"image size beyond the file", 34, 100000, 0},
    {"negative height", 22, static_cast<uint32_t>(-2), 0},
    {"108-byte header", 14, 108, 0},
    {"124-byte header", 14, 124, 0},
    {"width 0", 18, 0, 0},
    {"huge width", 18, 0x7FFFFFFF, 0},
    {"bits cut short", 0, 0, 3},
    {"2 bits per pixel", 28, 2, 0},
    {"run-length compression", 30, 1, 0},
};

// A file's bytes read as a file: headers first, the bits straight into
// the block.
DibRead readAsFile(const TempDir& dir, const std::vector<uint8_t>& bytes, HGLOBAL* dib) {
  const std::string path = dir.file("read.bmp");
  writeBytes(path, bytes);
  return dibReadFile(path.c_str(), dib);
}

TEST(DibFiles, DamagedFilesAreRefusedWithoutReadingPastThem) {
  TempDir dir;
  for (const Damage& d : kDamage) {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> b = small24();
    if (d.at) {
      for (int i = 0; i < 4; ++i) b[d.at + i] = static_cast<uint8_t>(d.value >> (8 * i));
    }
    b.resize(b.size() - d.cut);
    // Exactly as long as it claims: ASan sees any read past it.
    std::vector<uint8_t> exact(b);
    // Dropping bytes from b leaves its memory at the old size, where a read past the end could go
    // unnoticed; the copy is trimmed to its length.
    exact.shrink_to_fit();
    HGLOBAL dib{};
    EXPECT_EQ(dibReadBytes(exact, &dib), DibRead::kNotDib);
    EXPECT_FALSE(dib);
    EXPECT_EQ(readAsFile(dir, exact, &dib), DibRead::kNotDib);
    EXPECT_FALSE(dib);
  }
  // Whole, with and without the file header: the file gives the block the
  // bytes give.
  std::vector<uint8_t> bare = small24();
  bare.erase(bare.begin(), bare.begin() + 14);
  for (const std::vector<uint8_t>& whole : {small24(), bare}) {
    HGLOBAL dib{}, fromFile{};
    ASSERT_EQ(dibReadBytes(whole, &dib), DibRead::kOk) << "the undamaged file";
    ASSERT_EQ(readAsFile(dir, whole, &fromFile), DibRead::kOk);
    // The sizes must agree first, because memcmp reads as many bytes from both blocks.
    ASSERT_EQ(GlobalSize(dib), GlobalSize(fromFile));
    EXPECT_EQ(std::memcmp(GlobalLock(dib), GlobalLock(fromFile), GlobalSize(dib)), 0);
    GlobalUnlock(dib);
    GlobalUnlock(fromFile);
    GlobalFree(dib);
    GlobalFree(fromFile);
  }
  EXPECT_STREQ(dibReadMessage(DibRead::kNotDib), "T^0 is not a Legitimate DIB File!");
}

TEST(DibFiles, FilesWithoutTheFileHeaderAndMissingFilesRead) {
  std::vector<uint8_t> b = small24();
  b.erase(b.begin(), b.begin() + 14);
  HGLOBAL dib{};
  ASSERT_EQ(dibReadBytes(b, &dib), DibRead::kOk);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
  // Without the 14-byte file header the bits start at 40 and not at 54.
  EXPECT_EQ(std::memcmp(dibBits(p), b.data() + 40, 16), 0);
  GlobalUnlock(dib);
  GlobalFree(dib);
  EXPECT_EQ(dibReadFile("/nonexistent/kx.bmp", &dib), DibRead::kCantOpen);
  EXPECT_STREQ(dibReadMessage(DibRead::kCantOpen), "TCan't open file '^0'");
}

// A plain 16-bit file has no masks; the block gets the 5-5-5 ones it
// implies, and draws red, green and blue as such.
TEST(DibFiles, APlainSixteenBitFileGetsItsMasks) {
  std::vector<uint8_t> b = small24();
  // Two 16-bit pixels fill 4 bytes and need no padding, so both rows take 8 and the file is 62
  // bytes long.
  b.resize(54 + 8);
  b[2] = static_cast<uint8_t>(b.size());
  b[28] = 16;
  // Five bits for each colour: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4. The last
  // pixel has all of them set and is white.
  const uint16_t pixels[4] = {0x7C00, 0x03E0, 0x001F, 0x7FFF};  // bottom row first
  for (int k = 0; k < 4; ++k) {
    b[54 + 2 * k] = static_cast<uint8_t>(pixels[k]);
    b[55 + 2 * k] = static_cast<uint8_t>(pixels[k] >> 8);
  }
  HGLOBAL dib{};
  ASSERT_EQ(dibReadBytes(b, &dib), DibRead::kOk);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
  EXPECT_EQ(dibColors(p), 3);
  EXPECT_EQ(p[16], BI_BITFIELDS);
  // The three masks take 12 bytes after the 40-byte header, so the block's bits start at 52
  // although the file's start at 54.
  EXPECT_EQ(std::memcmp(dibBits(p), b.data() + 54, 8), 0);
  GlobalUnlock(dib);
  HBITMAP bitmap = deviceBitmap(dib);
  ASSERT_TRUE(bitmap);
  HDC dc = CreateCompatibleDC(HDC{});
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Rows are stored from the bottom up, so the first two pixels appear at y = 1 and the third at y
  // = 0. A full five-bit value of 31 becomes 255.
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

TEST(DibFiles, ColourTablesFollowTheHeader) {
  struct Row {
    uint16_t bits;
    uint32_t used;
    uint32_t size;
    int32_t colors, palette;
  };
  // Table entries take 4 bytes, but 3 after a 12-byte header: 256 × 3 = 768. A non-zero used count
  // replaces the full 256, so 5 colours take 20 bytes, and 16 bits count their three masks as
  // colours.
  const Row rows[] = {{1, 0, 40, 2, 8},  {4, 0, 40, 16, 64}, {8, 0, 40, 256, 1024}, {8, 5, 40, 5, 20},
                      {16, 0, 40, 3, 12}, {24, 0, 40, 0, 0},  {32, 0, 40, 0, 0},      {8, 0, 12, 256, 768}};
  for (const Row& r : rows) {
    uint8_t h[40] = {};
    // The fields are little-endian and these values fit one byte, so setting the low byte is
    // enough. The bit count sits at 10 in the core form and at 14 in the other.
    h[0] = static_cast<uint8_t>(r.size);
    if (r.size == 12) {
      h[10] = static_cast<uint8_t>(r.bits);
    } else {
      h[14] = static_cast<uint8_t>(r.bits);
      h[32] = static_cast<uint8_t>(r.used);
    }
    EXPECT_EQ(dibColors(h), r.colors) << r.bits << " bits, size " << r.size;
    EXPECT_EQ(dibPaletteSize(h), r.palette) << r.bits << " bits, size " << r.size;
    // The bits follow the table directly: 40 + 20 = 60 for the 5-colour row, 12 + 768 = 780 for
    // the core one.
    EXPECT_EQ(dibBits(h) - h, static_cast<ptrdiff_t>(r.size) + r.palette);
  }
}

}  // namespace
