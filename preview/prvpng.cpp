/*
 * Encodes a thumbnail as PNG in memory and only then touches the disk. packRows turns the picture
 * into one zlib stream, chunk frames it between the header and end chunks, and writeAll puts the
 * finished bytes into a temporary file that is renamed to the target.
 */
#include "preview/prvpng.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

void putBe32(std::vector<uint8_t>* v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v->push_back(static_cast<uint8_t>(x >> s));
}

void chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  putBe32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  // A PNG chunk's CRC covers its type and data but not the length, hence the start taken after the
  // length was put.
  putBe32(out, static_cast<uint32_t>(crc32(0, out->data() + start, static_cast<uInt>(out->size() - start))));
}

// Top row first, each after its filter byte (none), red, green, blue.
bool packRows(const ThumbImage& image, std::vector<uint8_t>* z) {
  // One filter byte and three per pixel, so a width of 2 makes lines of 7 bytes.
  const size_t line = 1 + 3 * static_cast<size_t>(image.width);
  std::vector<uint8_t> raw(line * static_cast<size_t>(image.height));
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* to = &raw[line * static_cast<size_t>(y)];
    *to++ = 0;
    const uint8_t* from = image.row(image.height - 1 - y);
    for (int32_t x = 0; x < image.width; ++x, from += 3) {
      *to++ = from[2];
      *to++ = from[1];
      *to++ = from[0];
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  z->resize(size);
  if (compress2(z->data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return false;
  // compress2 has replaced the bound in size with the real length; the unused tail must not get
  // into the IDAT chunk.
  z->resize(size);
  return true;
}

// write may take only part of the bytes, so the loop goes on from where it stopped and retries
// after a signal.
bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool previewWritePng(const char* path, const ThumbImage& image) {
  if (image.width <= 0 || image.height <= 0) return false;
  std::vector<uint8_t> z;
  if (!packRows(image, &z)) return false;
  std::vector<uint8_t> file(kSignature, kSignature + sizeof kSignature), header;
  putBe32(&header, static_cast<uint32_t>(image.width));
  putBe32(&header, static_cast<uint32_t>(image.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no interlace
  chunk(&file, "IHDR", header);
  chunk(&file, "IDAT", z);
  chunk(&file, "IEND", {});
  // A reader of the target sees the whole picture or none.
  std::string tmp = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  // mkstemp creates the file for its owner alone; the mode is widened so that other users can read
  // the thumbnail.
  const bool written = writeAll(fd, file) && fchmod(fd, 0644) == 0;
  // Closed even after a failed write, and its result counts, since some write errors show up only
  // at close.
  const bool closed = close(fd) == 0;
  if (written && closed && std::rename(tmp.c_str(), path) == 0) return true;
  std::remove(tmp.c_str());
  return false;
}
