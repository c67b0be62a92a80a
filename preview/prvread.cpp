#include "preview/prvread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

// A document ends with its sections and a 56-byte trailer: the preview
// (section 0) starts at size - 56 - (L0 + ... + L9). The reader decides from
// the trailer alone what to keep, then streams every byte before it once,
// through the CRC, copying the preview's bytes as they pass. Whatever fails
// before the CRC is known (no magic, lengths past the file) fails the check
// anyway, so skipping the stream then changes no answer.

namespace {

constexpr size_t kReadChunk = size_t{1} << 20;

void reset(PreviewReader* r) { *r = PreviewReader{}; }

// Where the trailer places the preview: false when it places none inside
// the file (short file, wrong magic, kind 1 with other sections, lengths
// summing past the file, a preview longer than any picture).
bool frame(PreviewReader* r) {
  if (r->size <= static_cast<uint64_t>(kPreviewTrailerSize)) return false;
  const PreviewTrailer t = previewTrailerDecode(r->tail);
  if (std::memcmp(t.magic, kPreviewMagic, sizeof kPreviewMagic) != 0) return false;
  if (t.kind == kPreviewKind && std::any_of(t.lengths + 1, t.lengths + kPreviewSections, [](uint32_t l) { return l; }))
    return false;
  uint64_t sum = 0;
  for (uint32_t l : t.lengths) sum += l;
  const uint64_t body = r->size - kPreviewTrailerSize;
  if (sum > body || t.lengths[0] > kPreviewMaxPacked) return false;
  r->start = body - sum;
  r->length = t.lengths[0];
  r->packed.reserve(r->length);
  return true;
}

// Streams bytes [0, size - 56) through fetch(offset, count) -> span (empty
// on failure): the CRC of all, a copy of the preview's. False when a fetch
// fails.
template <class Fetch>
bool scan(PreviewReader* r, Fetch fetch) {
  const uint64_t body = r->size - kPreviewTrailerSize;
  const uint64_t from = r->start, to = r->start + r->length;
  uint16_t crc = 0;
  for (uint64_t at = 0; at < body;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kReadChunk, body - at));
    const std::span<const uint8_t> bytes = fetch(at, n);
    if (bytes.size() != n) return false;
    crc = previewCrc(bytes, crc);
    const uint64_t lo = std::max(at, from), hi = std::min(at + n, to);
    if (lo < hi) r->packed.insert(r->packed.end(), bytes.begin() + (lo - at), bytes.begin() + (hi - at));
    at += n;
  }
  r->crc = crc;
  return true;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

bool readFully(int fd, uint8_t* to, size_t n, uint64_t at) {
  while (n > 0) {
    const ssize_t got = pread(fd, to, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    at += static_cast<uint64_t>(got);
    n -= static_cast<size_t>(got);
  }
  return true;
}

int takeAnswer(PreviewReader* r, bool ok) {
  if (ok) return 0;
  reset(r);
  return 1;
}

}  // namespace

int previewRead(PreviewReader* r, const char* path) {
  reset(r);
  Fd f{open(path, O_RDONLY | O_CLOEXEC)};
  struct stat st {};
  if (f.fd < 0 || fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 1;
  r->size = static_cast<uint64_t>(st.st_size);
  const uint64_t tail = std::min<uint64_t>(r->size, kPreviewTrailerSize);
  if (!readFully(f.fd, r->tail + (kPreviewTrailerSize - tail), tail, r->size - tail)) return takeAnswer(r, false);
  r->framed = frame(r);
  if (!r->framed) return 0;
  posix_fadvise(f.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kReadChunk]);
  if (!buffer) return takeAnswer(r, false);
  const bool ok = scan(r, [&](uint64_t at, size_t n) -> std::span<const uint8_t> {
    if (!readFully(f.fd, buffer.get(), n, at)) return {};
    return {buffer.get(), n};
  });
  return takeAnswer(r, ok);
}

int previewTake(PreviewReader* r, std::span<const uint8_t> file) {
  reset(r);
  if (file.empty()) return 1;
  r->size = file.size();
  const size_t tail = std::min<size_t>(file.size(), kPreviewTrailerSize);
  std::memcpy(r->tail + (kPreviewTrailerSize - tail), file.data() + file.size() - tail, tail);
  r->framed = frame(r);
  if (r->framed) scan(r, [&](uint64_t at, size_t n) { return file.subspan(static_cast<size_t>(at), n); });
  return 0;
}

int previewCheck(PreviewReader* r) {
  if (!r->framed || r->crc != previewTrailerDecode(r->tail).check) return kPreviewBadTrailer;
  return previewInflate(r);
}

namespace {

int inflateChunks(PreviewReader* r, z_stream* z) {
  std::vector<uint8_t>& out = r->out;
  const std::vector<uint8_t>& in = r->packed;
  uint64_t cap = kPreviewMaxInflated;
  bool announced = false;
  uint8_t chunk[kPreviewChunk];
  int ret = Z_OK;
  for (size_t at = 0; ret != Z_STREAM_END && at < in.size();) {
    const size_t n = std::min<size_t>(kPreviewChunk, in.size() - at);
    z->next_in = const_cast<Bytef*>(in.data() + at);
    z->avail_in = static_cast<uInt>(n);
    at += n;
    do {
      z->next_out = chunk;
      z->avail_out = sizeof chunk;
      ret = inflate(z, Z_NO_FLUSH);
      if (ret == Z_MEM_ERROR) return kPreviewMemError;
      if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_STREAM_ERROR) return kPreviewDataError;
      const size_t have = sizeof chunk - z->avail_out;
      if (out.size() + have > cap) return kPreviewCannotStore;
      out.insert(out.end(), chunk, chunk + have);
      // Once the BMP header tells the file's size, nothing beyond it is kept.
      if (!announced && out.size() >= 6) {
        announced = true;
        const uint32_t bmpSize = previewLe32(out.data() + 2);
        if (bmpSize != 0 && bmpSize < cap) {
          cap = bmpSize;
          if (out.size() > cap) return kPreviewCannotStore;
          out.reserve(static_cast<size_t>(cap));
        }
      }
    } while (ret != Z_STREAM_END && z->avail_out == 0);
  }
  return ret == Z_STREAM_END ? 0 : kPreviewDataError;
}

}  // namespace

int previewInflate(PreviewReader* r) {
  r->out.clear();
  z_stream z{};
  // The macro passes the linked library's version and this build's record
  // size; a fixed pair from elsewhere is refused by the library.
  const int init = inflateInit(&z);
  if (init != Z_OK) return init == Z_MEM_ERROR ? kPreviewMemError : kPreviewCannotStore;
  int ret;
  try {
    ret = inflateChunks(r, &z);
  } catch (const std::bad_alloc&) {
    ret = kPreviewMemError;
  }
  inflateEnd(&z);
  if (ret != 0) r->out.clear();
  return ret;
}
