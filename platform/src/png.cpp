/*
 * Stores surfaces as PNG files, loads them back, and compares a drawn surface with a stored
 * reference. writePng builds the complete file in memory before it touches the disk; readPng joins
 * the compressed pieces, inflates them in one go and undoes the row filters from top to bottom.
 * goldenCompareNear uses both: it returns an empty string on a match, and otherwise a message,
 * usually leaving images behind to look at.
 */
#include "platform/src/png.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace platform {
namespace {

// PNG stores numbers with the highest byte first: 0x01020304 goes out as 1, 2, 3, 4.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

uint32_t get32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  // The checksum covers the type and the data but not the length, so its start is noted after the
  // length is written.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  put32(out, static_cast<uint32_t>(crc));
}

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary file lies beside the target, so the rename stays on one file system and replaces
  // the old file in a single step.
  std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream, and so flushes it, before the rename.
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// Predicts a byte from its left (a), upper (b) and upper-left (c) neighbours by taking the one
// nearest to a + b - c. For 10, 20 and 12 the estimate is 18 and b wins. Ties must go to a, then
// b, or the decoded bytes differ from what the encoder meant.
int paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

bool writePng(const std::string& path, const gdi::Surface& s) {
  if (s.width <= 0 || s.height <= 0) return false;
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(s.height) * (1 + 3 * static_cast<size_t>(s.width)));
  for (int32_t y = 0; y < s.height; ++y) {
    // Each row starts with its filter type. Zero means the bytes are stored unchanged.
    raw.push_back(0);
    const uint32_t* row = s.row(y);
    for (int32_t x = 0; x < s.width; ++x) {
      raw.push_back(static_cast<uint8_t>(row[x] >> 16));
      raw.push_back(static_cast<uint8_t>(row[x] >> 8));
      raw.push_back(static_cast<uint8_t>(row[x]));
    }
  }
  // `zlen` goes in as the room available and comes back as the size used, hence the resize
  // afterwards.
  uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(zlen);
  if (compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
  z.resize(zlen);
  std::vector<uint8_t> out(kSignature, kSignature + 8), ihdr;
  put32(ihdr, static_cast<uint32_t>(s.width));
  put32(ihdr, static_cast<uint32_t>(s.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter method, no interlace
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return writeFileAtomically(path, out);
}

bool readPng(const std::string& path, gdi::Surface& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  size_t pos = 8;
  uint32_t w = 0, h = 0;
  int channels = 0;
  std::vector<uint8_t> z;
  while (pos + 12 <= bytes.size()) {
    uint32_t len = get32(&bytes[pos]);
    // The 12 bytes are the length, type and checksum around the data. The loop condition
    // guarantees they are there, so the subtraction cannot wrap.
    if (len > bytes.size() - pos - 12) return false;
    const uint8_t* type = &bytes[pos + 4];
    const uint8_t* data = &bytes[pos + 8];
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (len < 13) return false;
      w = get32(data);
      h = get32(data + 4);
      // Accepts 8 bits per channel without interlacing, as RGB (2) or RGBA (6). Other kinds would
      // need different unpacking below.
      if (data[8] != 8 || data[12] != 0 || (data[9] != 2 && data[9] != 6)) return false;
      channels = data[9] == 2 ? 3 : 4;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The compressed stream may be cut between chunks at any byte, so the pieces are joined
      // before inflating.
      z.insert(z.end(), data, data + len);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    pos += 12 + len;
  }
  // Zero channels means no header was seen. The limit of 32768 per side bounds the buffer sizes
  // worked out from the file's numbers.
  if (!channels || w == 0 || h == 0 || w > (1u << 15) || h > (1u << 15)) return false;
  size_t stride = static_cast<size_t>(w) * channels;
  std::vector<uint8_t> raw((stride + 1) * h);
  uLongf rawLen = static_cast<uLongf>(raw.size());
  // The data must fill the rows exactly; a short stream is refused as well as a broken one.
  if (uncompress(raw.data(), &rawLen, z.data(), static_cast<uLong>(z.size())) != Z_OK || rawLen != raw.size())
    return false;
  if (!gdi::surfaceAllocate(out, static_cast<int32_t>(w), static_cast<int32_t>(h), false, 0)) return false;
  // The row above the first counts as zeros, so filters that look upwards need no special case.
  std::vector<uint8_t> prev(stride, 0), cur(stride);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* line = &raw[y * (stride + 1)];
    uint8_t filter = line[0];
    for (size_t i = 0; i < stride; ++i) {
      // Neighbours are taken `channels` bytes back, which is the same channel of the pixel to the
      // left, and they must be bytes already decoded.
      int a = i >= static_cast<size_t>(channels) ? cur[i - channels] : 0, b = prev[i],
          c = i >= static_cast<size_t>(channels) ? prev[i - channels] : 0;
      int v = line[1 + i];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: v += paeth(a, b, c); break;
        default: return false;
      }
      // Filter sums wrap at 256: a stored 100 with a left neighbour of 200 makes 300, kept as 44.
      cur[i] = static_cast<uint8_t>(v);
    }
    // A fourth channel is read past but not stored, so the top byte of each pixel stays zero.
    uint32_t* row = out.row(static_cast<int32_t>(y));
    for (uint32_t x = 0; x < w; ++x)
      row[x] = (uint32_t{cur[x * channels]} << 16) | (uint32_t{cur[x * channels + 1]} << 8) | cur[x * channels + 2];
    prev.swap(cur);
  }
  return true;
}

namespace {

// Whether a pixel differs from the reference: some channel off by more than
// `channel`.
bool pixelsDiffer(uint32_t a, uint32_t b, int channel) {
  // Only the three lower bytes are compared, so whatever a surface holds in the top byte cannot
  // cause a mismatch.
  for (int shift = 0; shift < 24; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > channel || -d > channel) return true;
  }
  return false;
}

}  // namespace

std::string goldenCompare(const gdi::Surface& s, const std::string& reference, const std::string& actualPath,
                          const std::string& diffPath, bool update) {
  return goldenCompareNear(s, reference, actualPath, diffPath, update, GoldenTolerance{});
}

std::string goldenCompareNear(const gdi::Surface& s, const std::string& reference, const std::string& actualPath,
                              const std::string& diffPath, bool update, GoldenTolerance tolerance) {
  gdi::Surface ref;
  bool have = readPng(reference, ref);
  // Sizes are settled before any pixel is read, because the loops index both surfaces with the
  // same coordinates.
  bool same = have && ref.width == s.width && ref.height == s.height;
  int64_t differing = 0;
  if (same)
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x)
        if (pixelsDiffer(ref.row(y)[x], s.row(y)[x], tolerance.channel)) ++differing;
  if (same && differing <= tolerance.pixels) return {};
  // A rewrite is reported like a mismatch: an update run must not pass.
  if (update) return (writePng(reference, s) ? "rewrote " : "cannot write ") + reference;
  // Saved before the cause is worked out, so each kind of mismatch message can point to it.
  writePng(actualPath, s);
  if (!have) return "no reference image " + reference + " (actual written to " + actualPath + ")";
  if (ref.width != s.width || ref.height != s.height)
    return "size differs from " + reference + " (actual written to " + actualPath + ")";
  gdi::Surface diff;
  gdi::surfaceAllocate(diff, s.width, s.height, false, 0);
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) {
      uint32_t r = ref.row(y)[x] & 0xFFFFFF;
      // Differing pixels turn red and the rest show the reference at a quarter of its brightness.
      // The mask clears bits shifted in from the next channel: 0xFF8040 becomes 0x3FE010, then
      // 0x3F2010.
      diff.row(y)[x] = pixelsDiffer(r, s.row(y)[x], tolerance.channel) ? 0x00FF0000u : (r >> 2) & 0x003F3F3Fu;
    }
  writePng(diffPath, diff);
  std::string allowed = tolerance.pixels ? " (" + std::to_string(tolerance.pixels) + " allowed)" : "";
  return std::to_string(differing) + " pixels differ from " + reference + allowed + "; see " + diffPath + " and " +
         actualPath;
}

}  // namespace platform
