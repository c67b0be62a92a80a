// The document file stream engine.
//
// A file is the 64-byte header, the object data, then segments 6, 4, 3, 2, 5
// and 1, whose offsets the header holds; the header is written last, so an
// unfinished file has no magic and is never taken for a document. An object
// is a record: "il" (type index, body length) and the body. A body longer
// than kIoRecordMax is a long record: its length field is kIoLongRecord plus
// a number whose true length only segment 5 knows.
//
// Writing, every byte goes to the innermost open record's buffer
// (frames[depth]); closing a record copies it into the enclosing level, and
// level 0 is the file. Each level's buffer is kept for the next record at
// that level. Reading takes the file in slices into the stream's own buffer
// and decodes fields straight out of it; the stream keeps its own position
// and end-of-file state so that no read asks the C library.
//
// Every count and length read from a file is checked against the bytes
// left before it is used; a bad one aborts the stream with errBadData.
#include "model/stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/message.h"
#include "fe/class.h"
#include "model/attrlist.h"
#include "model/vertex.h"
#include "platform/win/crt.h"

namespace {

int32_t formatVertex(IOStream* s, int32_t count, IoArgs& args);
int32_t formatLayer(IOStream* s, int32_t count, IoArgs& args);
int32_t segmentClassNames(IOStream* s, int32_t op);
int32_t segmentLongLengths(IOStream* s, int32_t op);

// The engine's own entries; modules add theirs at start-up.
struct FormatTable {
  IoFormatFn fn[256] = {};
  constexpr FormatTable() {
    fn[static_cast<uint8_t>('V')] = formatVertex;
    fn[static_cast<uint8_t>('L')] = formatLayer;
  }
};
constexpr FormatTable kBuiltinFormats;
// In table order: segments 6, 4, 3, 2, 5, 1.
constexpr std::array<IoSegmentFn, kIoSegments> kBuiltinSegments = {nullptr, nullptr, nullptr, nullptr,
                                                                   segmentLongLengths, segmentClassNames};

FormatTable gFormatTable = kBuiltinFormats;
IoFormatFn* const gFormats = gFormatTable.fn;
std::array<IoSegmentFn, kIoSegments> gSegments = kBuiltinSegments;
IOStream* gCurrent;
IoReadStats gStats;

constexpr char kBadData[] = "SBad data in file";
constexpr char kTempChars[] = "$#%_@";
constexpr int32_t kCopySlice = 4096;

// The engine's notion of the current stream, restored when a (possibly
// nested) ioFormat returns or unwinds.
struct CurrentGuard {
  IOStream* saved;
  explicit CurrentGuard(IOStream* s) : saved(gCurrent) { gCurrent = s; }
  ~CurrentGuard() { gCurrent = saved; }
};

int32_t fail(IOStream* s, int32_t code, const char* message = nullptr) {
  ioAbort(s, code, message, nullptr);
  return code;
}

int64_t bytesLeft(const IOStream* s) { return s->size - s->pos; }

int64_t bufferedEnd(const IOStream* s) { return s->inStart + (s->inEnd - s->in.data()); }

// `jump`: a move to read a little elsewhere (records are skipped and undo
// states revisited that way). A position inside the bytes already read is
// reached without the library; else a short slice is read, since the reader
// may soon jump again. Without it, what was read is dropped and reading goes
// on in whole slices.
bool seekTo(IOStream* s, int64_t at, bool jump = true) {
  if (at < 0) return false;
  if (jump && s->inEnd && !s->atEnd && at >= s->inStart && at <= bufferedEnd(s)) {
    s->inAt = s->in.data() + (at - s->inStart);
    s->pos = at;
    return true;
  }
  if (!jump || (s->flags & kIoDirection) != kIoRead) {
    if (fseeko(s->file, at, SEEK_SET) != 0) return false;
    s->pos = at;
    s->inAt = s->inEnd = nullptr;
    s->inStart = at;
    s->atEnd = false;
    return true;
  }
  // The short slice holding `at`, from a multiple of its size: jumps back by
  // a little, as to the states of one undo step, then find it still there.
  const int64_t base = at & ~int64_t{kIoJumpSlice - 1};
  if (fseeko(s->file, base, SEEK_SET) != 0) return false;
  if (s->in.empty()) s->in.resize(kIoReadSlice);
  // Finding the end here is not yet reading past it: that waits for a read.
  const size_t got = fread_unlocked(s->in.data(), 1, kIoJumpSlice, s->file);
  s->inStart = base;
  s->inEnd = s->in.data() + got;
  s->inAt = s->in.data() + std::min<int64_t>(at - base, static_cast<int64_t>(got));
  s->pos = at;
  s->atEnd = false;
  return true;
}

// Byte order by shifts and one byte swap, whatever the machine's order.

uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
void putBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// ---- Bytes --------------------------------------------------------------

void recordWrite(IOStream* s, const uint8_t* p, int32_t n);

inline void putBytes(IOStream* s, const uint8_t* p, int32_t n) {
  if (!s->output || n <= 0) return;
  if (s->depth > 0) {
    IoFrame& f = s->frames[static_cast<size_t>(s->depth)];
    if (f.used + n <= static_cast<int32_t>(f.buffer.size())) {
      std::memcpy(f.buffer.data() + f.used, p, static_cast<size_t>(n));
      f.used += n;
    } else {
      recordWrite(s, p, n);
    }
    return;
  }
  // Fields are mostly a few bytes: the library's buffer takes them faster
  // one by one than through a call of fwrite each.
  if (n <= 8) {
    for (int32_t i = 0; i < n; ++i) putc_unlocked(p[i], s->file);
  } else {
    fwrite_unlocked(p, 1, static_cast<size_t>(n), s->file);
  }
  s->pos += n;
}

// The next slice of the file into the read buffer, once the buffer is used
// up; false when the file has no more bytes. The end, once met, stays until
// the stream is moved, as with the C library.
bool refill(IOStream* s) {
  if (s->atEnd) return false;
  if (s->in.empty()) s->in.resize(kIoReadSlice);
  size_t got = fread_unlocked(s->in.data(), 1, s->in.size(), s->file);
  s->inStart = s->pos;
  s->inAt = s->in.data();
  s->inEnd = s->inAt + got;
  if (got > 0) return true;
  if (!ferror_unlocked(s->file)) s->atEnd = true;
  return false;
}

int64_t buffered(const IOStream* s) { return s->inEnd - s->inAt; }

// A byte, or -1 at the end of the file.
inline int getByte(IOStream* s) {
  if (s->inAt == s->inEnd && !refill(s)) return -1;
  ++s->pos;
  return *s->inAt++;
}

// Bytes the file does not have read as 0xFF.
void getBytes(IOStream* s, uint8_t* p, int32_t n) {
  int32_t done = 0;
  // The position moves with each piece: a refill starts where it stands.
  while (done < n && (s->inAt != s->inEnd || refill(s))) {
    int32_t k = static_cast<int32_t>(std::min<int64_t>(n - done, buffered(s)));
    std::memcpy(p + done, s->inAt, static_cast<size_t>(k));
    s->inAt += k;
    s->pos += k;
    done += k;
  }
  std::memset(p + done, 0xFF, static_cast<size_t>(n - done));
}

// An encoded element of at most Max bytes: straight into the open record's
// buffer when it has room, else through putBytes.
[[gnu::noinline]] void putBytesOutOfLine(IOStream* s, const uint8_t* p, int32_t n) { putBytes(s, p, n); }

template <int32_t Max, class Encode>
[[gnu::always_inline]] inline int32_t putEncoded(IOStream* s, Encode encode) {
  if (s->depth > 0 && s->output) {
    IoFrame& f = s->frames[static_cast<size_t>(s->depth)];
    if (f.used + Max <= static_cast<int32_t>(f.buffer.size())) {
      int32_t k = encode(f.buffer.data() + f.used);
      f.used += k;
      return k;
    }
  }
  uint8_t buf[Max];
  int32_t k = encode(buf);
  putBytesOutOfLine(s, buf, k);
  return k;
}

// Grows a record buffer in steps of 512 bytes, never past kIoRecordMax.
void reserveRecord(IoFrame& f, int32_t need) {
  if (need <= static_cast<int32_t>(f.buffer.size())) return;
  int32_t capacity = std::min((need + 511) / 512 * 512, kIoRecordMax);
  f.buffer.resize(static_cast<size_t>(capacity));
}

void recordWrite(IOStream* s, const uint8_t* p, int32_t n) {
  IoFrame* f = &s->frames[static_cast<size_t>(s->depth)];
  if (f->used + n > kIoRecordMax) {
    // The record becomes long: what it holds goes out, the rest follows in
    // whole slices, and the remainder starts the buffer again.
    ioRecordEnd(s, 0);
    f = &s->frames[static_cast<size_t>(s->depth)];
    while (n > kIoRecordMax) {
      reserveRecord(*f, kIoRecordMax);
      std::memcpy(f->buffer.data(), p, kIoRecordMax);
      f->used = kIoRecordMax;
      ioRecordEnd(s, 0);
      f = &s->frames[static_cast<size_t>(s->depth)];
      p += kIoRecordMax;
      n -= kIoRecordMax;
    }
  }
  reserveRecord(*f, f->used + n);
  std::memcpy(f->buffer.data() + f->used, p, static_cast<size_t>(n));
  f->used += n;
}

// ---- Integers -----------------------------------------------------------

// Near the end of the buffer or of the file: byte by byte. Kept out of line
// so that the common path stays small where it is inlined.
[[gnu::noinline]] int32_t readLongSlow(IOStream* s, int32_t* out) {
  return ioDecodeLong([s] { return getByte(s); }, out);
}

[[gnu::always_inline]] inline int32_t readLong(IOStream* s, int32_t* out) {
  if (buffered(s) < kIoLongMax) return readLongSlow(s, out);
  const uint8_t* p = s->inAt;
  int32_t k = ioDecodeLong([&p] { return static_cast<int>(*p++); }, out);
  s->inAt = p;
  s->pos += k;
  return k;
}

// ---- Doubles ------------------------------------------------------------

// Bytes past the end of the file read as 0xFF.
template <class Next>
inline int32_t decodeDouble(Next next, uint64_t* out, bool check) {
  int c = next() & 0xFF;
  if (c < 0x10) {
    *out = uint64_t{kIoDoubleConst[c]} << 32;
    return 1;
  }
  uint64_t sign = uint64_t(c >> 7) << 63;
  if ((c & 0x70) == 0x10) {
    uint64_t exponent = static_cast<uint64_t>((c & 0xF) + 0x3F8);
    uint64_t fraction = static_cast<uint64_t>(next() & 0xFF);
    *out = sign | exponent << 52 | fraction << 44;
    return 2;
  }
  if ((c & 0xF0) == 0x80) {
    uint64_t bits = 0;
    for (int32_t i = 0; i < 8; ++i) bits = bits << 8 | static_cast<uint64_t>(next() & 0xFF);
    if (check) {
      double d = std::bit_cast<double>(bits);
      ioCheckDouble(&d);
      bits = std::bit_cast<uint64_t>(d);
    }
    *out = bits;
    return 9;
  }
  int32_t follow = (c >> 4) & 7;
  int b1 = next() & 0xFF;
  uint64_t exponent = static_cast<uint64_t>(((c & 0xF) << 4 | b1 >> 4) + 896);
  uint64_t fraction = static_cast<uint64_t>(b1 & 0xF) << 48;
  for (int32_t i = 0; i < follow - 1; ++i)
    fraction |= static_cast<uint64_t>(next() & 0xFF) << (40 - 8 * i);
  *out = sign | exponent << 52 | fraction;
  return 1 + follow;
}

// The bits of a stored double; the nine-byte form is checked only when
// `check` (the older-double rule works on the raw bits).
[[gnu::noinline]] int32_t readDoubleSlow(IOStream* s, uint64_t* out, bool check) {
  return decodeDouble([s] { return getByte(s); }, out, check);
}

[[gnu::always_inline]] inline int32_t readDoubleBits(IOStream* s, uint64_t* out, bool check) {
  if (buffered(s) <= kIoDoubleMax) return readDoubleSlow(s, out, check);
  int32_t k = ioDecodeDoubleAt(s->inAt, out, check);
  s->inAt += k;
  s->pos += k;
  return k;
}

// Doubles of older files: a different exponent bias and fraction position.
double olderDouble(uint64_t bits) {
  uint32_t w = static_cast<uint32_t>(bits >> 48);
  uint32_t t = static_cast<uint32_t>(bits);
  if ((w & 0x3FFF) <= 0x3C00) return 0.0;
  uint32_t hi = (w + 0x400) << 20 | t >> 12;
  uint32_t lo = t << 20;
  return std::bit_cast<double>(uint64_t{hi} << 32 | lo);
}

// ---- Text ---------------------------------------------------------------

// Text bytes stored as 0xFF and a code, and what each code reads as.
struct EscapeTables {
  uint8_t code[256] = {};
  uint8_t character[256] = {};
  constexpr EscapeTables() {
    code[0xB0] = 2;
    code[0xB1] = 3;
    code[0xD8] = 4;
    code[0xAD] = 5;
    code[0xFF] = 0xFF;  // read back as itself; older readers show 0xA5
    for (int c = 0; c < 256; ++c) character[c] = 0xA5;
    character[1] = 0x01;
    character[2] = 0xB0;
    character[3] = 0xB1;
    character[4] = 0xD8;
    character[5] = 0xAD;
    character[0xFF] = 0xFF;
    for (int c = 6; c <= 25; ++c) character[c] = static_cast<uint8_t>('A' + c);
  }
};
constexpr EscapeTables kEscapes;

int32_t escapeCount(const uint8_t* p, int32_t n) {
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) count += kEscapes.code[p[i]] != 0;
  return count;
}

// Runs of plain bytes go out as they are, each escaped byte as its pair.
void putEscaped(IOStream* s, const uint8_t* p, int32_t n, int32_t escapes) {
  if (escapes == 0) {
    putBytes(s, p, n);
    return;
  }
  int32_t from = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t code = kEscapes.code[p[i]];
    if (!code) continue;
    putBytes(s, p + from, i - from);
    const uint8_t pair[2] = {0xFF, code};
    putBytes(s, pair, 2);
    from = i + 1;
  }
  putBytes(s, p + from, n - from);
}

// Reads `stored` bytes, keeping at most `capacity` characters in `out`;
// returns the characters kept. A final 0xFF without its code is kept only
// when `keepLoneEscape`.
int32_t readEscaped(IOStream* s, int32_t stored, uint8_t* out, int32_t capacity, bool keepLoneEscape) {
  // Mostly the whole text is in the buffer without an escape: one copy.
  if (stored > 0 && buffered(s) >= stored && !std::memchr(s->inAt, 0xFF, static_cast<size_t>(stored))) {
    int32_t kept = std::min(stored, capacity);
    std::memcpy(out, s->inAt, static_cast<size_t>(kept));
    s->inAt += stored;
    s->pos += stored;
    return kept;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < stored; ++i) {
    int c = getByte(s) & 0xFF;
    if (c == 0xFF) {
      if (i + 1 < stored) {
        c = kEscapes.character[getByte(s) & 0xFF];
        ++i;
      } else if (!keepLoneEscape) {
        break;
      }
    }
    if (kept < capacity) out[kept++] = static_cast<uint8_t>(c);
  }
  return kept;
}

// A stored count must not promise more bytes than the file has left.
bool storedCountOk(IOStream* s, int32_t count) {
  if (count >= 0 && count <= bytesLeft(s)) return true;
  ioAbort(s, errBadData, kBadData, nullptr);
  return false;
}

// ---- Fields -------------------------------------------------------------

using K = IoArg::Kind;

inline int32_t putLong(IOStream* s, int32_t v) {
  return putEncoded<kIoLongMax>(s, [v](uint8_t* out) { return ioEncodeLong(v, out); });
}

// Integer fields of a width T: stored values are sign-extended from the
// field's width, whatever the signedness of the caller's type.
template <class T>
inline int32_t intElement(IOStream* s, bool reading, T* p) {
  if (reading) {
    int32_t v = 0;
    int32_t k = readLong(s, &v);
    *p = static_cast<T>(v);
    return k;
  }
  return putLong(s, static_cast<std::make_signed_t<T>>(*p));
}

template <class T>
inline int32_t intField(IOStream* s, bool reading, int32_t n, void* at) {
  T* p = static_cast<T*>(at);
  if (n == 1) return intElement(s, reading, p);
  int32_t bytes = 0;
  for (int32_t i = 0; i < n; ++i) bytes += intElement(s, reading, p + i);
  return bytes;
}

inline int32_t putDouble(IOStream* s, double* value) {
  ioCheckWritten(value);
  const double v = *value;
  return putEncoded<kIoDoubleMax>(s, [v](uint8_t* out) { return ioEncodeDouble(v, out); });
}

inline int32_t getDouble(IOStream* s, double* out) {
  uint64_t bits;
  int32_t n = readDoubleBits(s, &bits, true);
  *out = std::bit_cast<double>(bits);
  return n;
}

// 'd' and its like: the common field of drawings.
inline int32_t doublesField(IOStream* s, bool reading, int32_t n, double* p) {
  int32_t bytes = 0;
  for (int32_t i = 0; i < n; ++i) bytes += reading ? getDouble(s, p + i) : putDouble(s, p + i);
  return bytes;
}

int32_t doubleField(IOStream* s, bool reading, char c, int32_t n, const IoArg* a) {
  int32_t bytes = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (c == 'D') {
      if (!reading) continue;
      uint64_t bits;
      bytes += readDoubleBits(s, &bits, false);
      static_cast<double*>(a->p)[i] = olderDouble(bits);
    } else if (a->kind == K::F32) {
      float* f = static_cast<float*>(a->p) + i;
      double d = *f;
      bytes += reading ? getDouble(s, &d) : putDouble(s, &d);
      *f = static_cast<float>(d);
    } else {
      bytes += doublesField(s, reading, 1, static_cast<double*>(a->p) + i);
    }
  }
  return bytes;
}

// A point ("3d"), framed as one ioFormat call.
int32_t pointIO(IOStream* s, double* p) {
  IoRun run;
  if (!ioRunBegin(s, &run)) return -1;
  ioRunDoubles(run, p, 3);
  return ioRunEnd(run);
}

int32_t charsField(IOStream* s, bool reading, const IoArg* length, const IoArg* text, bool* stop) {
  uint16_t* len = static_cast<uint16_t*>(length->p);
  if (!reading) {
    const uint8_t* p = static_cast<const uint8_t*>(text->cp);
    const int32_t escapes = escapeCount(p, *len);
    int32_t bytes = putlong(*len + escapes, s);
    putEscaped(s, p, *len, escapes);
    return bytes + *len;
  }
  int32_t stored;
  int32_t bytes = readLong(s, &stored);
  if (!storedCountOk(s, stored)) {
    *stop = true;
    return bytes;
  }
  uint8_t* out = static_cast<uint8_t*>(text->p);
  int32_t kept = readEscaped(s, stored, out, *len, false);
  out[kept] = 0;
  *len = static_cast<uint16_t>(kept);
  return bytes + kept;
}

int32_t stringField(IOStream* s, bool reading, char** slot, bool* stop) {
  if (!reading) {
    if (!*slot) return putlong(0, s);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*slot);
    int32_t n = static_cast<int32_t>(std::strlen(*slot));
    const int32_t escapes = escapeCount(p, n);
    int32_t bytes = putlong(n + escapes + 1, s);
    putEscaped(s, p, n, escapes);
    return bytes + n;
  }
  strFree(slot);
  int32_t stored;
  int32_t bytes = readLong(s, &stored);
  if (stored <= 0) return bytes;
  if (!storedCountOk(s, stored - 1)) {
    *stop = true;
    return bytes;
  }
  char* text = nullptr;
  strMake(nullptr, stored - 1, &text);
  int32_t kept = readEscaped(s, stored - 1, reinterpret_cast<uint8_t*>(text), stored - 1, true);
  text[kept] = 0;
  *slot = text;
  return bytes + kept;
}

int32_t bitField(IOStream* s, bool reading, int32_t mask, const IoArg* word) {
  int32_t width = word->kind == K::I8 || word->kind == K::U8 ? 8 : word->kind == K::I16 || word->kind == K::U16 ? 16 : 32;
  uint32_t w = width == 8 ? *static_cast<uint8_t*>(word->p)
             : width == 16 ? *static_cast<uint16_t*>(word->p)
                           : *static_cast<uint32_t*>(word->p);
  uint32_t m = static_cast<uint32_t>(mask);
  int32_t bytes;
  if (reading) {
    int32_t on;
    bytes = readLong(s, &on);
    w = on ? (w | m) : (w & ~m);
  } else {
    return putlong((w & m) != 0, s);
  }
  if (width == 8) *static_cast<uint8_t*>(word->p) = static_cast<uint8_t>(w);
  else if (width == 16) *static_cast<uint16_t*>(word->p) = static_cast<uint16_t>(w);
  else *static_cast<uint32_t*>(word->p) = w;
  return bytes;
}

constexpr uint32_t bit(K k) { return 1u << static_cast<int>(k); }
constexpr uint32_t kInt8 = bit(K::I8) | bit(K::U8);
constexpr uint32_t kInt16 = bit(K::I16) | bit(K::U16);
constexpr uint32_t kInt32 = bit(K::I32) | bit(K::U32);

// The next argument when its kind is among `kinds`.
const IoArg* nextArg(IoArgs& args, uint32_t kinds) {
  if (args.left <= 0 || !(kinds & bit(args.at->kind))) return nullptr;
  --args.left;
  return args.at++;
}

// ---- Built-in format characters ----------------------------------------

int32_t formatVertex(IOStream* s, int32_t count, IoArgs& args) {
  const IoArg* a = args.take(K::Vertex);
  if (!a) return -1;
  Vertex** slots = static_cast<Vertex**>(a->p);
  int32_t bytes = 0;
  if (!ioReading(s) || count < 2) {
    for (int32_t i = 0; i < count; ++i) bytes += vertexIO(slots + i, s);
    return bytes;
  }
  // Points are read a few at a time and interned together.
  constexpr int32_t kBatch = 8;
  for (int32_t from = 0; from < count; from += kBatch) {
    const int32_t n = std::min(kBatch, count - from);
    double points[kBatch][3];
    int32_t results[kBatch];
    for (int32_t i = 0; i < n; ++i) {
      results[i] = pointIO(s, points[i]);
      bytes += results[i];
    }
    vertexLoadMany(n, results, points, slots + from);
  }
  return bytes;
}

// Until layers come, a layer reference is the layer number itself.
int32_t formatLayer(IOStream* s, int32_t count, IoArgs& args) {
  const IoArg* a = nextArg(args, kInt16);
  if (!a) return -1;
  return intField<uint16_t>(s, ioReading(s), count, a->p);
}

// ---- Segments 1 and 5 ---------------------------------------------------

bool endsInM(const std::string& path) { return !path.empty() && (path.back() == 'M' || path.back() == 'm'); }

void readClassNames(IOStream* s) {
  int32_t count = -1;
  if (ioFormat(s, "i", &count) < 0 || count < 0 || count > kIoMaxClasses || count > bytesLeft(s)) {
    ioAbort(s, errBadData, "SFile has been corrupted. Cannot read.", nullptr);
    return;
  }
  s->classes.clear();
  for (int32_t i = 0; i < count; ++i) {
    char name[256];
    uint16_t length = sizeof name - 1;
    int16_t revision = 0;
    if (ioFormat(s, "C", &length, name) < 0) return;
    if (s->version > 0 && ioFormat(s, "s", &revision) < 0) return;
    if (std::strcmp(name, "ballon") == 0) std::strcpy(name, "balloon");
    uint16_t cls = objFindClass(name);
    if (!cls) {
      uError(0, "WFile contains object(s) of type '^0' that cannot be read", name);
      print("[ioTypeTbl] '%s': unknown Class\n", name);
    } else if (std::strcmp(name, "ldimen") == 0 && endsInM(s->path) && revision > 4) {
      revision = 4;
    }
    s->classes.push_back(IoClassEntry{cls, static_cast<uint16_t>(revision)});
  }
}

void writeClassNames(IOStream* s) {
  int32_t count = static_cast<int32_t>(s->classes.size());
  ioFormat(s, "i", &count);
  for (IoClassEntry& e : s->classes) {
    ObjHeader h{e.cls, 0};
    char name[9];
    objClassName(&h, name, sizeof name);
    uint16_t length = static_cast<uint16_t>(std::strlen(name));
    ioFormat(s, "C", &length, static_cast<const char*>(name));
    if (s->version > 0) ioFormat(s, "s", &e.revision);
  }
}

int32_t segmentClassNames(IOStream* s, int32_t op) {
  switch (op) {
    case kIoSegRead: readClassNames(s); break;
    case kIoSegWrite: writeClassNames(s); break;
    case kIoSegCloseRead:
    case kIoSegCloseWrite: s->classes = {}; break;
  }
  return 0;
}

int32_t segmentLongLengths(IOStream* s, int32_t op) {
  switch (op) {
    case kIoSegRead: {
      int32_t reserved, count = -1;
      ioFormat(s, "ii", &reserved, &count);
      if (!storedCountOk(s, count)) return 0;
      s->longLengths.assign(static_cast<size_t>(count), 0);
      for (int32_t& length : s->longLengths) ioFormat(s, "l", &length);
      break;
    }
    case kIoSegWrite: {
      int32_t reserved = 0, count = static_cast<int32_t>(s->longLengths.size());
      ioFormat(s, "ii", &reserved, &count);
      for (int32_t& length : s->longLengths) ioFormat(s, "l", &length);
      break;
    }
    case kIoSegCloseRead:
    case kIoSegCloseWrite: s->longLengths = {}; break;
  }
  return 0;
}

void runSegments(IOStream* s, int32_t op) {
  for (IoSegmentFn fn : gSegments)
    if (fn) fn(s, op);
}

// ---- Opening ------------------------------------------------------------

int32_t truncated(IOStream* s) {
  uError(0, "SFile appears to have been truncated", nullptr);
  return fail(s, errFileTruncated);
}

int32_t openRead(IOStream* s) {
  s->file = std::fopen(s->path.c_str(), "rb");
  if (!s->file) return fail(s, errCannotOpenFile);
  struct stat st;
  s->size = fstat(fileno(s->file), &st) == 0 ? st.st_size : 0;
  int32_t lock = ioSeams.fileLock(s, 0);
  if (lock == 1) s->flags |= kIoLocked;
  else if (lock != 0) return fail(s, lock);

  uint8_t h[kIoHeaderSize];
  getBytes(s, h, kIoHeaderSize);
  if (s->pos != kIoHeaderSize) return fail(s, errCannotReadFile);
  if ((be32(h) & ~0xFu) != kIoMagic) {
    if (s->flags & kIoRaw) return fail(s, errBadMagicNumber);
    if (!seekTo(s, kIoPrefixSize)) return fail(s, errCannotReadFile);
    getBytes(s, h, kIoHeaderSize);
    if (s->pos != kIoPrefixSize + kIoHeaderSize) return fail(s, errCannotReadFile);
    if ((be32(h) & ~0xFu) != kIoMagic) return fail(s, errBadMagicNumber);
    s->prefix = kIoPrefixSize;
  }
  s->units = static_cast<uint8_t>(be32(h) & 0xF);
  uint32_t version = be32(h + 4);
  if (version > kIoMaxVersion) return fail(s, errBadVersion);
  s->version = static_cast<int32_t>(version);
  s->headerFlags = h[40];
  s->direction = 'r';
  for (int32_t i = 0; i < 7; ++i) s->offsets[i] = be32(h + 8 + 4 * i);

  runSegments(s, kIoSegOpenedRead);
  for (int32_t i = kIoSegments - 1; i >= 0; --i) {
    int64_t offset = s->offsets[kIoSegmentOrder[i]];
    if (offset + s->prefix > s->size) return truncated(s);
    if (offset == 0 || !gSegments[i]) continue;
    if (!seekTo(s, offset + s->prefix)) {
      uError(0, "Wfseek failed in ioOpen1", nullptr);
      continue;
    }
    gSegments[i](s, kIoSegRead);
    if (s->failed) return s->failed;
    // A segment read past the end of the file: its tail was cut off.
    if (s->atEnd) return truncated(s);
  }
  // Read afresh: what the segments left in the buffer is not kept.
  if (!seekTo(s, int64_t{s->offsets[0]} + s->prefix, false))
    panic("[ioOpen] fseek failed: couldn't find data segment [%lx, %d]", static_cast<unsigned long>(s->offsets[0]),
          s->prefix);
  return 0;
}

// Whether a file begins as a temporary of ours does: empty, or the header's
// first word still zero (written last) or the magic. Anything else is a file
// of the user's that merely has the name.
bool startsAsTemporary(int fd) {
  uint8_t head[4];
  const ssize_t n = pread(fd, head, sizeof head, 0);
  if (n == 0) return true;
  if (n != static_cast<ssize_t>(sizeof head)) return false;
  const uint32_t word = be32(head);
  return word == 0 || (word & ~0xFu) == kIoMagic || word == kIoMagicOld;
}

// A temporary is held by the save writing it through an advisory lock, so
// one a killed save left behind (nobody holds it) is removed and made afresh
// instead of blocking every later save of the document.
bool removeUnheld(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat held, named;
  // Still the file the name gives once locked: a save that just finished
  // may have moved it over its target.
  const bool stale = fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                     startsAsTemporary(fd) && lstat(path, &named) == 0 && named.st_ino == held.st_ino &&
                     named.st_dev == held.st_dev && unlink(path) == 0;
  ::close(fd);
  return stale;
}

int defaultCreate(const char* path) {
  for (int attempt = 0;; ++attempt) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Another save that took the name meanwhile has it locked first.
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
      ::close(fd);
      errno = EEXIST;
      return -1;
    }
    if (errno != EEXIST) return -1;
    if (attempt > 0 || !removeUnheld(path)) {
      errno = EEXIST;
      return -1;
    }
  }
}

FILE* defaultAttach(int fd) { return fdopen(fd, "w+b"); }

// The sibling actually written: the target's name with its last character
// replaced, created exclusively so that no existing file is ever truncated.
int32_t createTemporary(IOStream* s) {
  int lastError = ENOENT;
  for (const char* c = kTempChars; *c; ++c) {
    std::string candidate = s->path;
    candidate.back() = *c;
    if (candidate == s->path) continue;
    int fd = ioSeams.create(candidate.c_str());
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    s->tempPath = candidate;
    s->file = ioSeams.attach(fd);
    if (!s->file) {
      ::close(fd);
      return fail(s, errCannotOpenFile);
    }
    return 0;
  }
  return fail(s, lastError == ENOENT ? errCannotCreateTemp : win_errnoFrom(lastError));
}

int32_t openWrite(IOStream* s, int32_t version) {
  if (s->flags & kIoRaw) {
    s->tempPath = s->path;
    s->file = std::fopen(s->path.c_str(), "w+b");
    if (!s->file) return fail(s, errCannotOpenFile);
  } else if (int32_t r = createTemporary(s)) {
    return r;
  }
  if (version < 0 || version > kIoMaxVersion) version = kIoMaxVersion;
  s->version = version;
  s->headerFlags = version == 6 ? 2 : 0;
  uint8_t h[kIoHeaderSize] = {};
  putBe32(h + 4, static_cast<uint32_t>(version));
  putBe32(h + 8, kIoHeaderSize);
  h[40] = s->headerFlags;
  if (std::fwrite(h, 1, sizeof h, s->file) != sizeof h) return fail(s, errCannotWriteFile);
  s->pos = kIoHeaderSize;
  s->frames.resize(1);
  runSegments(s, kIoSegOpenedWrite);
  s->direction = 'w';
  ioSeams.previewStart(s);
  return 0;
}

bool isWriting(const IOStream* s) { return (s->flags & kIoDirection) == kIoWrite; }

// The temporary file of a written stream, when it is not the target itself.
bool hasTemporary(const IOStream* s) { return isWriting(s) && !s->tempPath.empty() && s->tempPath != s->path; }

int32_t closeWritten(IOStream* s, int32_t finished, std::string* kept) {
  runSegments(s, kIoSegCloseWrite);
  int32_t result = s->failed ? s->failed : finished;
  if (!result && s->file && std::ferror(s->file)) result = errDiskFull;
  result = ioSeams.preview(s, result);
  if (s->file) {
    // The temporary file must be whole on disk before it replaces anything.
    if (ioSeams.flush(s->file) != 0 && !result) result = win_errnoFrom(errno);
    if (hasTemporary(s) && ioSeams.sync(fileno(s->file)) != 0 && !result) result = win_errnoFrom(errno);
    if (ioSeams.close(s->file) != 0 && !result) result = win_errnoFrom(errno);
    s->file = nullptr;
  }
  if (!hasTemporary(s)) return result;
  if (result) {
    std::remove(s->tempPath.c_str());
  } else if (ioSeams.rename(s->tempPath.c_str(), s->path.c_str()) != 0) {
    // One rename replaces the target; when it fails both files stay.
    result = win_errnoFrom(errno);
    *kept = s->tempPath;
  }
  s->tempPath.clear();
  return result;
}

int32_t closeRead(IOStream* s) {
  runSegments(s, kIoSegCloseRead);
  int32_t result = s->file && std::ferror(s->file) ? -1 : 0;
  if (s->file) std::fclose(s->file);
  s->file = nullptr;
  if (s->flags & kIoLocked) ioSeams.fileLock(s, 1);
  s->flags &= ~kIoLocked;
  return result;
}

void freeStream(IOStream* s) {
  if (s->styleState) ioSeams.styleRelease(s);
  if (s->owner && *s->owner == s) *s->owner = nullptr;
  delete s;
}

// Frees an object nobody holds.
void dropObject(void* obj) {
  if (obj && static_cast<ObjHeader*>(obj)->ref == 0) objMeth(static_cast<ObjHeader*>(obj)->cls, objmFree, obj);
}

// The object objRead is reading: dropped on every way out unless kept.
struct ReadObject {
  void* obj;
  ~ReadObject() { dropObject(obj); }
};

void reportReadFailure(void* obj) {
  char name[9] = "?";
  if (obj) objClassName(obj, name, sizeof name);
  if (++gStats.failures <= 10) uError(0, "WError reading object of type ^0", name);
  else print("Error reading object of type %s\n", name);
}

int32_t classIndex(IOStream* s, uint16_t cls) {
  for (size_t i = 0; i < s->classes.size(); ++i)
    if (s->classes[i].cls == cls) return static_cast<int32_t>(i);
  s->classes.push_back(IoClassEntry{cls, 0});
  return static_cast<int32_t>(s->classes.size() - 1);
}

int32_t newLongNumber(IOStream* s) {
  if (s->longLengths.empty()) {
    s->longLengths.push_back(0);  // entry 0 is never used
    if (s->version < 2) {
      s->version = 2;
      uError(0, "WDrawing contains item too big for version 1.0 format, using version 2.0 format", nullptr);
    }
  }
  s->longLengths.push_back(0);
  return static_cast<int32_t>(s->longLengths.size() - 1);
}

int32_t putHeader(IOStream* s, int32_t type, int32_t field) {
  int32_t bytes = putlong(type, s);  // in this order: the operands of + are not sequenced
  return bytes + putlong(field, s);
}

int defaultFileLock(IOStream*, int32_t) { return 0; }
void defaultPreviewStart(IOStream*) {}
int32_t defaultPreview(IOStream*, int32_t result) { return result; }
void defaultStyleRelease(IOStream* s) { s->styleState = nullptr; }
int32_t defaultUnits() { return 0; }
int defaultSync(int fd) { return fsync(fd); }
int defaultClose(FILE* f) { return std::fclose(f); }
int defaultFlush(FILE* f) { return std::fflush(f); }
int defaultRename(const char* from, const char* to) { return std::rename(from, to); }
bool neverQuiet(void*) { return false; }

constexpr IoSeams kIoSeamDefaults = {
    .previewStart = defaultPreviewStart,
    .preview = defaultPreview,
    .styleRelease = defaultStyleRelease,
    .unitsCode = defaultUnits,
    .fileLock = defaultFileLock,
    .create = defaultCreate,
    .attach = defaultAttach,
    .flush = defaultFlush,
    .sync = defaultSync,
    .close = defaultClose,
    .rename = defaultRename,
    .dropsQuietly = neverQuiet,
};

}  // namespace

IoSeams ioSeams = kIoSeamDefaults;
void ioSeamsReset() { ioSeams = kIoSeamDefaults; }

const IoArg* IoArgs::take(IoArg::Kind kind) { return nextArg(*this, bit(kind)); }

// ---- Tables -------------------------------------------------------------

bool ioPlainLayers = true;

void ioTablesReset() {
  gFormatTable = kBuiltinFormats;
  gSegments = kBuiltinSegments;
  ioPlainLayers = true;
}

void ioDefFormat(char c, IoFormatFn fn) {
  IoFormatFn& slot = gFormats[static_cast<uint8_t>(c)];
  if (slot) print("[ioDefFormat] redefined format char '%c'\n", c);
  slot = fn;
  ioPlainLayers = gFormats[static_cast<uint8_t>('L')] == formatLayer;
}

void ioDefSegment(int32_t segment, IoSegmentFn fn) {
  for (int32_t i = 0; i < kIoSegments; ++i)
    if (kIoSegmentOrder[i] == segment) gSegments[i] = fn;
}

// ---- Streams ------------------------------------------------------------

int32_t ioOpen(IOStream** out, const char* path, int32_t length, uint32_t flags, int32_t version,
               const IoExit* exit) {
  if (!out) return errBadArg;
  *out = nullptr;
  // A NUL inside the name would make the file opened another than the one named.
  if (!path || length <= 0 || std::memchr(path, 0, static_cast<size_t>(length))) return errBadArg;
  IOStream* s = new IOStream;
  s->path.assign(path, static_cast<size_t>(length));
  s->flags = flags;
  s->exit = exit;
  s->owner = out;
  *out = s;
  switch (flags & kIoDirection) {
    case kIoRead: return openRead(s);
    case kIoWrite: return openWrite(s, version);
    default: return fail(s, errBadArg, "TBad Arg in ioOpen");
  }
}

int32_t ioFinish(IOStream* s) {
  if (!s || !s->file) return -1;
  if (s->direction != 'w') {
    std::fflush(s->file);
    return 0;
  }
  int32_t result = 0;
  putlong(-1, s);
  putlong(-1, s);
  for (int32_t i = 0; i < kIoSegments; ++i) {
    s->offsets[kIoSegmentOrder[i]] = static_cast<uint32_t>(s->pos);
    if (gSegments[i]) gSegments[i](s, kIoSegWrite);
  }
  int64_t end = s->pos;
  uint8_t h[kIoHeaderSize] = {};
  uint32_t magic = s->version > 2 ? kIoMagic | (static_cast<uint32_t>(ioSeams.unitsCode()) & 0xF) : kIoMagicOld;
  putBe32(h, magic);
  putBe32(h + 4, static_cast<uint32_t>(s->version));
  putBe32(h + 8, kIoHeaderSize);
  for (int32_t seg = 1; seg <= kIoSegments; ++seg) putBe32(h + 8 + 4 * seg, s->offsets[seg]);
  h[40] = s->headerFlags;
  putBe32(h + 60, static_cast<uint32_t>(std::time(nullptr) - kIoTimeEpoch));
  if (!seekTo(s, 0) || std::fwrite(h, 1, sizeof h, s->file) != sizeof h) result = errCannotWriteFile;
  if (!seekTo(s, end)) result = errCannotWriteFile;
  if (std::ferror(s->file)) result = errDiskFull;
  std::fflush(s->file);
  return result;
}

int32_t ioClose(IOStream* s) {
  if (!s) return errBadArg;
  int32_t finished = ioFinish(s);
  std::string kept;
  int32_t result = isWriting(s) ? closeWritten(s, finished, &kept) : closeRead(s);
  if (result) {
    if (!kept.empty()) ioAbort(s, result, "SThe drawing could not replace the file; it is kept as ^0", kept.c_str());
    else ioAbort(s, result, nullptr, nullptr);
  }
  freeStream(s);
  return result;
}

void ioAbort(IOStream* s, int32_t code, const char* message, const char* arg) {
  if (message) uError(0, message, arg);
  if (!s) return;
  if (!s->failed) s->failed = code;
  if (!s->exit) return;
  const IoExit* exit = s->exit;
  ioDiscard(s);
  throw IoAbort{exit, code};
}

void ioDiscard(IOStream* s) {
  if (!s) return;
  if (s->file) std::fclose(s->file);
  s->file = nullptr;
  if (hasTemporary(s)) std::remove(s->tempPath.c_str());
  if (s->flags & kIoLocked) ioSeams.fileLock(s, 1);
  freeStream(s);
}

uint16_t ioClassVersionNew(IOStream* s, uint16_t cls, uint16_t revision) {
  IoClassEntry& e = s->classes[static_cast<size_t>(classIndex(s, cls))];
  if (!ioReading(s) && e.revision == 0) e.revision = revision;
  return s->version == 0 && ioReading(s) ? 0 : e.revision;
}

// ---- ioFormat -----------------------------------------------------------

int32_t ioFormatArgs(IOStream* s, const char* format, IoArgs args) {
  // Numbers and plain bytes go through the run's cursor; every other field
  // through the stream, the cursor given back around it.
  IoRun run;
  if (!ioRunBegin(s, &run)) return -1;
  CurrentGuard current(s);
  const bool reading = run.reading;
  int32_t total = 0;
  int32_t n = 1;
  bool stop = false;
  for (const char* f = format; *f && !stop; ++f) {
    char c = *f;
    if (c >= '0' && c <= '9') {
      n = 0;
      while (*f >= '0' && *f <= '9') n = n * 10 + (*f++ - '0');
      --f;
      continue;
    }
    const IoArg* a = nullptr;
    const IoArg* b = nullptr;
    int32_t bytes = 0;
    switch (c) {
      case ' ': case '\t': case '\n': case '\r':
        continue;
      case '*': case 'A':
        if (!(a = nextArg(args, bit(K::Int)))) break;
        n = a->value < 0 ? 0 : a->value;
        continue;
      case 'b':
        if ((a = nextArg(args, kInt8)))
          for (int32_t i = 0; i < n; ++i) ioRunInt(run, static_cast<uint8_t*>(a->p) + i);
        break;
      case 's':
        if ((a = nextArg(args, kInt16)))
          for (int32_t i = 0; i < n; ++i) ioRunInt(run, static_cast<uint16_t*>(a->p) + i);
        break;
      case 'i': case 'l':
        if ((a = nextArg(args, kInt32)))
          for (int32_t i = 0; i < n; ++i) ioRunInt(run, static_cast<uint32_t*>(a->p) + i);
        break;
      case 'd': case 'x': case 'R': case 'E':
        if ((a = nextArg(args, bit(K::F64)))) ioRunDoubles(run, static_cast<double*>(a->p), n);
        break;
      case 'c':
        // Written bytes are only read from.
        if ((a = nextArg(args, kInt8 | bit(K::Chars) | (reading ? 0 : bit(K::ConstChars)))))
          ioRunBytes(run, static_cast<uint8_t*>(const_cast<void*>(a->cp)), n);
        break;
      case 'f': case 'D':
        ioRunSync(run);
        if ((a = nextArg(args, bit(c == 'f' ? K::F32 : K::F64)))) bytes = doubleField(s, reading, c, n, a);
        ioRunLoad(run);
        break;
      case 'C':
        ioRunSync(run);
        if ((a = nextArg(args, bit(K::U16))) && (b = nextArg(args, bit(K::Chars) | (reading ? 0 : bit(K::ConstChars)))))
          bytes = charsField(s, reading, a, b, &stop);
        ioRunLoad(run);
        break;
      case 'S': case 'W':
        ioRunSync(run);
        if ((a = nextArg(args, bit(K::Str)))) bytes = stringField(s, reading, static_cast<char**>(a->p), &stop);
        ioRunLoad(run);
        break;
      case '.': {
        char w = f[1] ? *++f : 0;
        uint32_t kinds = w == 's' ? kInt16 : w == 'i' || w == 'l' ? kInt32 : kInt8;
        if (w != 'b' && w != 's' && w != 'i' && w != 'l') panic("unknown code following '.' in ioFormat");
        ioRunSync(run);
        if ((a = nextArg(args, bit(K::Int))) && (b = nextArg(args, kinds))) bytes = bitField(s, reading, a->value, b);
        ioRunLoad(run);
        break;
      }
      default: {
        IoFormatFn fn = gFormats[static_cast<uint8_t>(c)];
        if (!fn) {
          panic("%c: bad format char\n", c);
          n = 1;
          continue;
        }
        ioRunSync(run);
        bytes = fn(s, n, args);
        if (bytes < 0) {
          panic("%c: argument does not fit the format char\n", c);
          return -1;
        }
        ioRunLoad(run);
        total += bytes;
        n = 1;
        continue;
      }
    }
    if (!a) {
      ioRunSync(run);
      panic("%c: argument does not fit the format char\n", c);
      return -1;
    }
    total += bytes;
    n = 1;
  }
  ioRunSync(run);
  if (stop || ferror_unlocked(s->file)) return -1;
  return total + run.bytes;
}

// ---- Records ------------------------------------------------------------

int32_t ioRecordBegin(IOStream* s, int32_t type) {
  ++s->depth;
  if (s->frames.size() <= static_cast<size_t>(s->depth)) s->frames.resize(static_cast<size_t>(s->depth) + 1);
  IoFrame& f = s->frames[static_cast<size_t>(s->depth)];
  f.used = 0;
  f.type = type;
  f.longNumber = 0;
  return 0;
}

namespace {

// A whole short record, its header and body, put where the enclosing level
// has room for it in one copy: the bytes putHeader and putBytes would put.
// False (nothing done) when it does not fit.
bool putWholeRecord(IOStream* s, const IoFrame& f, int32_t* headerBytes) {
  constexpr int32_t kWholeMax = 1024;
  uint8_t head[2 * kIoLongMax];
  const int32_t h = ioEncodeLong(f.type, head);
  const int32_t k = h + ioEncodeLong(f.used, head + h);
  if (s->depth > 0) {
    IoFrame& g = s->frames[static_cast<size_t>(s->depth)];
    if (g.used + k + f.used > static_cast<int32_t>(g.buffer.size())) return false;
    std::memcpy(g.buffer.data() + g.used, head, static_cast<size_t>(k));
    std::memcpy(g.buffer.data() + g.used + k, f.buffer.data(), static_cast<size_t>(f.used));
    g.used += k + f.used;
  } else {
    if (k + f.used > kWholeMax) return false;
    uint8_t whole[kWholeMax];
    std::memcpy(whole, head, static_cast<size_t>(k));
    std::memcpy(whole + k, f.buffer.data(), static_cast<size_t>(f.used));
    fwrite_unlocked(whole, 1, static_cast<size_t>(k + f.used), s->file);
    s->pos += k + f.used;
  }
  *headerBytes = k;
  return true;
}

}  // namespace

int32_t ioRecordEnd(IOStream* s, int32_t final) {
  if (s->depth <= 0) return 0;
  int32_t level = s->depth;
  s->depth = level - 1;
  IoFrame& f = s->frames[static_cast<size_t>(level)];
  int32_t length = f.used;
  int32_t bytes = 0;
  if (final && f.longNumber == 0 && s->output && putWholeRecord(s, f, &bytes)) {
    f.used = 0;
    return length + bytes;
  }
  if (f.longNumber == 0) {
    if (final) {
      bytes = putHeader(s, f.type, length);
    } else {
      f.longNumber = newLongNumber(s);
      bytes = putHeader(s, f.type, kIoLongRecord + f.longNumber);
    }
  }
  if (f.longNumber) s->longLengths[static_cast<size_t>(f.longNumber)] += length;
  // The enclosing level may itself become long while this is copied; it
  // never touches this level's buffer.
  for (int32_t at = 0; at < length; at += kCopySlice)
    putBytes(s, s->frames[static_cast<size_t>(level)].buffer.data() + at, std::min(kCopySlice, length - at));
  IoFrame& g = s->frames[static_cast<size_t>(level)];
  g.used = 0;
  if (final) g.longNumber = 0;
  else s->depth = level;
  return length + bytes;
}

int32_t ioRecordLength(IOStream* s, int32_t field) {
  if (!(field & kIoLongRecord)) return field;
  int32_t number = field & ~kIoLongRecord;
  if (number < 0 || number >= static_cast<int32_t>(s->longLengths.size())) {
    ioAbort(s, errBadData, kBadData, nullptr);
    return errBadData;
  }
  return s->longLengths[static_cast<size_t>(number)];
}

bool ioSeek(IOStream* s, int64_t at) { return seekTo(s, at); }

int32_t objIO(void* obj, IOStream* s, void** slot) {
  return objMeth(static_cast<ObjHeader*>(obj)->cls, objmIO, obj, reinterpret_cast<intptr_t>(s),
                 reinterpret_cast<intptr_t>(slot));
}

int32_t objWrite(void* obj, IOStream* s) {
  uint16_t cls = obj ? static_cast<ObjHeader*>(obj)->cls : 0;
  if (cls == 0 || cls >= objClassCount()) return 0;
  ioRecordBegin(s, classIndex(s, cls));
  void* slot = obj;
  objIO(obj, s, &slot);
  return ioRecordEnd(s, 1);
}

void* ioNewType(IOStream* s, int32_t type) {
  if (type < 0 || type >= static_cast<int32_t>(s->classes.size())) {
    print("[ioNewType] bad type: %d\n", type);
    return nullptr;
  }
  uint16_t cls = s->classes[static_cast<size_t>(type)].cls;
  if (cls == 0) {
    print("bad Class in ioNewType\n");
    return nullptr;
  }
  void* made = nullptr;
  objMeth(cls, objmNew, &cls, reinterpret_cast<intptr_t>(&made));
  if (!made) {
    ObjHeader h{cls, 0};
    char name[9];
    print("[ioNewType] Type '%.8s' [%d], new failed\n", objClassName(&h, name, sizeof name), type);
  }
  return made;
}

int32_t objRead(IOStream* s, int32_t* end, void** out) {
  ++gStats.calls;
  *out = nullptr;
  int32_t type = -1;
  int32_t field = 0;
  IoRun run;
  int32_t header = -1;
  if (ioRunBegin(s, &run)) {
    ioRunInts(run, &type, &field);
    header = ioRunEnd(run);
  }
  if (header < 0 || type < 0) {
    *end = -1;
    return -1;
  }
  int64_t start = s->pos;
  int32_t length = ioRecordLength(s, field);
  if (s->failed) {
    *end = -1;
    return s->failed;
  }
  if (length < 0 || length > s->size - start || s->readDepth >= kIoMaxNesting) {
    ioAbort(s, errBadData, kBadData, nullptr);
    *end = -1;
    return errBadData;
  }
  ReadObject held{ioNewType(s, type)};
  int32_t result = 0;
  void* kept = nullptr;
  if (held.obj) {
    void* slot = held.obj;
    // An abort frees the stream before it unwinds through here, so the
    // count is only lowered on a normal return.
    ++s->readDepth;
    result = objIO(held.obj, s, &slot);
    --s->readDepth;
    const bool quiet = (result < 0 || !slot) && ioSeams.dropsQuietly(held.obj);
    if (slot != held.obj) {
      dropObject(held.obj);
      held.obj = slot;
    }
    if (result < 0 || !slot) {
      if (!quiet) reportReadFailure(held.obj);
    } else {
      kept = slot;
      held.obj = nullptr;
    }
  }
  int64_t want = start + length;
  if (kept && s->pos != want) {
    char name[9];
    print("[objRead] '%s': %lld bytes adjusted\n", objClassName(kept, name, sizeof name),
          static_cast<long long>(want - s->pos));
    print("[objRead] read %lld, start %lld, length %d, end %lld\n", static_cast<long long>(gStats.calls),
          static_cast<long long>(start), length, static_cast<long long>(s->pos));
  }
  if ((!kept || s->pos != want) && !seekTo(s, want)) ioAbort(s, errBadData, "TBad seek", nullptr);
  *out = kept;
  return result;
}

IoReadStats ioReadStats() { return gStats; }

// ---- Elements -----------------------------------------------------------

int32_t putlong(int32_t value, IOStream* s) { return putLong(s, value); }

int32_t getlong(int32_t* out) { return readLong(gCurrent, out); }

int32_t putdouble(double* value, IOStream* s) { return putDouble(s, value); }

int32_t getdouble(double* out) { return getDouble(gCurrent, out); }

void ioCheckDouble(double* value) {
  uint64_t bits = std::bit_cast<uint64_t>(*value);
  uint32_t exponent = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  uint64_t sign = bits & (uint64_t{1} << 63);
  if (*value == 0.0) {
    *value = 0.0;  // -0.0 too
  } else if (exponent == 0) {
    *value = 0.0;
    print("Invalid SMALL float found on I/O - set to 0.0!\n");
  } else if (exponent > 0x5A4) {
    if (std::isinf(*value)) uError(0, "WFloating Point ERROR - INFinity found in I/O", nullptr);
    else if (std::isnan(*value)) uError(0, "WFloating Point ERROR - NAN found in I/O", nullptr);
    *value = std::bit_cast<double>(sign | 0x5A4FFFFFFFFFFFFFull);
    print("Invalid LARGE float found on I/O - set to MAX_DOUBLE!\n");
  }
}

uint8_t ioEscapeCode(uint8_t c) { return kEscapes.code[c]; }

uint8_t ioEscapeChar(uint8_t code) { return kEscapes.character[code]; }

int32_t ioDecodeDoubleRare(const uint8_t* p, uint64_t* out, bool check) {
  return decodeDouble([&p] { return static_cast<int>(*p++); }, out, check);
}

// ---- Runs ---------------------------------------------------------------

void ioRunNoFile() { panic("bad io_buf in ioFormat"); }

void ioRunAtEnd() { panic("File Error in ioFormat"); }

void ioRunLongSlow(IoRun& r, int32_t* v) {
  ioRunSync(r);
  r.bytes += r.reading ? readLong(r.s, v) : putLong(r.s, *v);
  ioRunLoad(r);
}

void ioRunDoubleSlow(IoRun& r, double* v) {
  ioRunSync(r);
  r.bytes += r.reading ? getDouble(r.s, v) : putDouble(r.s, v);
  ioRunLoad(r);
}

void ioRunBytesSlow(IoRun& r, uint8_t* p, int32_t n) {
  ioRunSync(r);
  if (r.reading) getBytes(r.s, p, n);
  else putBytes(r.s, p, n);
  r.bytes += n;
  ioRunLoad(r);
}

bool ioRunFormat(IoRun& r, char c, int16_t* v) {
  ioRunSync(r);
  CurrentGuard current(r.s);
  const IoArg list[] = {IoArg(v), IoArg()};
  IoArgs args{list, 1};
  IoFormatFn fn = gFormats[static_cast<uint8_t>(c)];
  if (!fn) {
    panic("%c: bad format char\n", c);
    return true;
  }
  const int32_t bytes = fn(r.s, 1, args);
  ioRunLoad(r);
  if (bytes < 0) {
    panic("%c: argument does not fit the format char\n", c);
    r.failed = true;
    return false;
  }
  r.bytes += bytes;
  return true;
}

// ---- Records of other modules -------------------------------------------

int32_t vertexIO(Vertex** slot, IOStream* s) {
  double p[3];
  const bool reading = ioReading(s);
  if (!reading) vertexPoint(*slot, p);
  const int32_t bytes = pointIO(s, p);
  if (reading) vertexLoad(bytes, p, slot);
  return bytes;
}

bool attrListEmptyInRun(IoRun& r, AttrList** slot) {
  constexpr uint8_t kEmpty[4] = {};
  if (r.reading) {
    if (r.end - r.in < 4 || std::memcmp(r.in, kEmpty, 4) != 0) return false;
    r.in += 4;
    attrListFree(slot);
    return true;
  }
  if ((*slot && ((*slot)->count != 0 || (*slot)->textUsed != 0)) || r.end - r.out < 4) return false;
  std::memcpy(r.out, kEmpty, 4);
  r.out += 4;
  return true;
}

int32_t attrListIO(AttrList** slot, IOStream* s) {
  int32_t first = 0, zero = 0;
  int16_t count = 0, textSize = 0;
  const bool reading = ioReading(s);
  if (!reading && *slot) {
    count = static_cast<int16_t>((*slot)->count);
    textSize = static_cast<int16_t>((*slot)->textUsed);
  }
  // "iiss"
  int32_t bytes = -1;
  IoRun run;
  if (ioRunBegin(s, &run)) {
    if (!attrListEmptyInRun(run, slot)) {
      ioRunInt(run, &first);
      ioRunInt(run, &zero);
      ioRunInt(run, &count);
      ioRunInt(run, &textSize);
    }
    bytes = ioRunEnd(run);
  }
  if (!reading) {
    const AttrList* list = *slot;
    for (int32_t i = 0; i < count; ++i) {
      const char *key, *value;
      int32_t keyLength, valueLength;
      attrListEntry(list, i, &key, &keyLength, &value, &valueLength);
      uint16_t kl = static_cast<uint16_t>(keyLength), vl = static_cast<uint16_t>(valueLength);
      bytes += ioFormat(s, "CC", &kl, key, &vl, value);
    }
    return bytes;
  }
  if (first == 0 && count == 0 && textSize == 0) {
    attrListFree(slot);
    return bytes;
  }
  AttrListLoad load;
  // An abort while the entries are read must not lose the list being built.
  struct Held {
    AttrListLoad* load;
    ~Held() { attrListFree(&load->list); }
  } held{&load};
  int32_t entries = attrListLoadBegin(&load, slot, first, count, textSize);
  // Values may be as long as a list allows; one buffer serves every read.
  static char value[kAttrValueMax + 1];
  for (int32_t i = 0; i < entries; ++i) {
    char key[256];
    uint16_t keyLength = sizeof key - 1, valueLength = kAttrValueMax;
    int32_t r = ioFormat(s, "CC", &keyLength, key, &valueLength, value);
    if (r < 0) break;
    bytes += r;
    attrListLoadEntry(&load, key, keyLength, value, valueLength);
  }
  attrListLoadEnd(&load, slot);
  return bytes;
}
