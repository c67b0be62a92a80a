// The shared clipboard file. Writers take an exclusive lock on a sibling
// "<file>.lock", write the whole file to a temporary sibling and rename it
// over the file, so a reader (which takes no lock) sees one write whole or
// the one before. A reader keeps what it decoded until the file's identity
// (inode, size, change time) moves.
#include "platform/src/clip_share.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/src/unique_fd.h"

namespace platform::clipshare {
namespace {

constexpr char kMagic[8] = {'K', 'X', 'C', 'L', 'I', 'P', 'B', '1'};
// The magic, the process id, the serial and the item count: 24 bytes, so the first item starts at
// offset 24.
constexpr size_t kHeader = 8 + 4 + 8 + 4;
constexpr size_t kItemHeader = 8;
// A file beyond this is not read.
constexpr size_t kMaxFile = size_t{256} << 20;

struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t ctimeNs = 0;
  bool operator==(const Identity&) const = default;
};

struct Cache {
  std::string path;
  Identity id;
  std::optional<Contents> contents;
};

// Lives for the rest of the process; the pointers read() returns point into it.
Cache& cache() {
  static auto* c = new Cache;
  return *c;
}

// A variable set to nothing counts as unset, which turns sharing off.
const char* filePath() {
  const char* p = std::getenv("PLATFORM_CLIPBOARD_FILE");
  return p && *p ? p : nullptr;
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
uint32_t get32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// A short write carries on from where it stopped; an error or a count of 0 gives up, and write()
// then removes the temporary.
bool writeAll(int fd, const std::vector<uint8_t>& b) {
  for (size_t at = 0; at < b.size();) {
    ssize_t n = ::write(fd, b.data() + at, b.size() - at);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// The counter keeps two calls apart when the clock gives both the same time: t ^ 1 and t ^ 2
// differ.
uint64_t newSerial() {
  static uint64_t count = 0;
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return (static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec)) ^ ++count;
}

}  // namespace

// With duplicate formats the first item wins. The pointer holds only while the items stay
// unchanged.
const Item* Contents::find(uint32_t format) const {
  for (const Item& i : items)
    if (i.format == format) return &i;
  return nullptr;
}

bool enabled() { return filePath() != nullptr; }

// One item of 5 bytes makes 24 + 8 + 5 = 37 bytes.
std::vector<uint8_t> encode(const Contents& c) {
  std::vector<uint8_t> b(kMagic, kMagic + 8);
  put32(b, c.pid);
  put32(b, static_cast<uint32_t>(c.serial));
  put32(b, static_cast<uint32_t>(c.serial >> 32));
  put32(b, static_cast<uint32_t>(c.items.size()));
  for (const Item& i : c.items) {
    put32(b, i.format);
    put32(b, static_cast<uint32_t>(i.bytes.size()));
    b.insert(b.end(), i.bytes.begin(), i.bytes.end());
  }
  return b;
}

bool decode(std::span<const uint8_t> b, Contents* out) {
  if (b.size() < kHeader || std::memcmp(b.data(), kMagic, 8) != 0) return false;
  // Filled apart from the caller's object, so a failed decode leaves *out as it was.
  Contents c;
  c.pid = get32(&b[8]);
  c.serial = get32(&b[12]) | (uint64_t{get32(&b[16])} << 32);
  uint32_t count = get32(&b[20]);
  size_t at = kHeader;
  for (uint32_t k = 0; k < count; ++k) {
    // The checks keep at <= b.size(), so this subtraction cannot wrap, as a sum with a length from
    // the file might. Nothing is reserved from count: a huge one fails at the first missing item
    // header.
    if (b.size() - at < kItemHeader) return false;
    Item i;
    i.format = get32(&b[at]);
    size_t n = get32(&b[at + 4]);
    at += kItemHeader;
    if (n > b.size() - at) return false;
    i.bytes.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    c.items.push_back(std::move(i));
  }
  // Bytes left over after the last item make the file malformed.
  if (at != b.size()) return false;
  *out = std::move(c);
  return true;
}

uint64_t write(std::vector<Item> items) {
  const char* path = filePath();
  if (!path) return 0;
  Contents c;
  c.pid = static_cast<uint32_t>(getpid());
  c.serial = newSerial();
  c.items = std::move(items);
  const std::vector<uint8_t> bytes = encode(c);

  std::string target = path;
  // The lock needs its own file because the rename replaces the target's inode; a lock on the
  // target would stay with the old one.
  UniqueFd lock(::open((target + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.fd < 0 || flock(lock.fd, LOCK_EX) != 0) return 0;
  // Beside the target, so the rename stays in one directory; mkostemp puts the real name into this
  // string.
  std::string tmp = target + ".XXXXXX";
  UniqueFd fd(mkostemp(tmp.data(), O_CLOEXEC));
  if (fd.fd < 0) return 0;
  bool ok = writeAll(fd.fd, bytes);
  // close comes first in the test so that it runs even after a failed write; its own error also
  // fails the write.
  ok = ::close(fd.release()) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return 0;
  }
  return c.serial;  // the lock goes with its descriptor
}

Identity identityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
}

// The result holds until a later call finds the file changed, gone or unreadable.
const Contents* read() {
  const char* path = filePath();
  Cache& k = cache();
  struct stat st {};
  if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    k.contents.reset();
    k.path.clear();
    return nullptr;
  }
  // Polled at every message poll: unchanged costs one stat.
  if (k.path == path && k.id == identityOf(st)) return k.contents ? &*k.contents : nullptr;
  // An empty path matches no file name, so if the open below fails the next call tries again.
  k.path.clear();
  k.contents.reset();
  UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  // Stat again through the descriptor: a rename may have come between the first stat and the open,
  // and the identity must belong to the bytes read.
  if (fd.fd < 0 || fstat(fd.fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > kMaxFile) return nullptr;
  k.path = path;
  // Kept before decoding, so a malformed file is remembered as having no contents and is not read
  // again until it changes.
  k.id = identityOf(st);
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd.fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  Contents c;
  if (got == bytes.size() && decode(bytes, &c)) k.contents = std::move(c);
  return k.contents ? &*k.contents : nullptr;
}

}  // namespace platform::clipshare
