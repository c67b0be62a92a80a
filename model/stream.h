// The document file stream engine: the file header, the class table, the
// length-prefixed object records, the six file segments and ioFormat, the one
// direction-neutral converter of every field of every drawing file.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

struct AttrList;
struct Vertex;

// Open flags (the flags word of ioOpen).
inline constexpr uint32_t kIoDirection = 0xC0;
inline constexpr uint32_t kIoRead = 0x40;
inline constexpr uint32_t kIoWrite = 0x80;
inline constexpr uint32_t kIoRaw = 0x20;        // no prefix search; write in place
inline constexpr uint32_t kIoImport = 0x01;
inline constexpr uint32_t kIoCurrentLayer = 0x04;
inline constexpr uint32_t kIoLocked = 0x10;     // set when the file-lock hook locked the file
inline constexpr uint32_t kIoSaveCopy = 0x100;
inline constexpr uint32_t kIoOldRevision = 0x400;

inline constexpr int32_t kIoHeaderSize = 64;
inline constexpr int32_t kIoPrefixSize = 128;
inline constexpr uint32_t kIoMagic = 0x00ABCDE0;
inline constexpr uint32_t kIoMagicOld = 0x00ABCDEF;  // format versions 0 to 2
inline constexpr int32_t kIoMaxVersion = 6;
inline constexpr uint32_t kIoTimeEpoch = 315705600;  // 1980-01-03 00:00:00 UTC as a C time
inline constexpr int32_t kIoRecordMax = 32512;       // longest short-record body
inline constexpr int32_t kIoLongRecord = 0x100000;   // length field flag of a long record
inline constexpr int32_t kIoMaxClasses = 2048;
inline constexpr int32_t kIoMaxNesting = 64;         // records inside records, on reading
inline constexpr int32_t kIoReadSlice = 32768;       // bytes a read stream takes from its file at a time
inline constexpr int32_t kIoJumpSlice = 4096;        // after a jump to another place in the file

// Segment operations.
enum IoSegmentOp : int32_t {
  kIoSegRead = 11,
  kIoSegWrite = 12,
  kIoSegOpenedRead = 13,
  kIoSegOpenedWrite = 14,
  kIoSegCloseRead = 15,
  kIoSegCloseWrite = 16,
};
inline constexpr int32_t kIoSegments = 6;
// The segment numbers in table order; reading runs backwards.
inline constexpr int32_t kIoSegmentOrder[kIoSegments] = {6, 4, 3, 2, 5, 1};

// The owner's recovery point. An abort of a stream that has one throws
// IoAbort carrying it; the owner catches the abort whose exit is its own.
struct IoExit {};
struct IoAbort {
  const IoExit* exit;
  int32_t code;
};

struct IoClassEntry {
  uint16_t cls;
  uint16_t revision;
};

// One nesting level of records being written: its buffer is kept for the
// next record at that level.
struct IoFrame {
  std::vector<uint8_t> buffer;  // size() is the capacity
  int32_t used = 0;
  int32_t type = 0;
  int32_t longNumber = 0;  // 0 until the record became long
};

struct IOStream {
  char direction = 0;  // 'r' or 'w' once the header is handled
  uint8_t output = 1;  // 0: writes produce no bytes but still count
  std::string path;
  uint8_t headerFlags = 0;  // byte 40 of the header
  int32_t version = 0;
  FILE* file = nullptr;
  std::vector<IoClassEntry> classes;
  std::string tempPath;  // equal to path when writing in place
  std::vector<uint16_t> layerMap;
  uint8_t layerState = 0;  // the layer module's bits for this stream
  std::vector<IoFrame> frames;  // frames[0] is the file itself
  int32_t depth = 0;            // innermost open record level
  std::vector<int32_t> longLengths;  // indexed by long-record number; size() is the count
  const IoExit* exit = nullptr;
  uint32_t flags = 0;
  void* styleState = nullptr;  // the style-sharing state of the styles module
  std::vector<void*> symbols;  // the symbol section's masters, by index (not counted)
  uint8_t units = 0;
  // Where the stream stands: reads and writes keep it, so that no call asks
  // the C library.
  int64_t pos = 0;
  int64_t size = 0;    // of the file, when reading
  int32_t prefix = 0;  // 128 when the header follows a prefix
  uint32_t offsets[7] = {};  // data offset, then segments 1 to 6
  int32_t readDepth = 0;
  int32_t failed = 0;  // the first abort's code: a failed written stream never replaces its target
  IOStream** owner = nullptr;  // cleared when an abort frees the stream
  // Reading: bytes taken from the file ahead of pos, [inAt, inEnd) still
  // unread; inStart is the file offset of in[0]. atEnd is set once a read
  // wanted a byte past the end of the file, and cleared by a seek.
  std::vector<uint8_t> in;
  const uint8_t* inAt = nullptr;
  const uint8_t* inEnd = nullptr;
  int64_t inStart = 0;
  bool atEnd = false;
};

// Arguments of ioFormat, typed so that each format character can check the
// argument it takes.
struct IoArg {
  enum class Kind : uint8_t { None, Int, I8, U8, Chars, ConstChars, I16, U16, I32, U32, F32, F64, Str, Vertex, Ptr };
  Kind kind = Kind::None;
  union {
    int32_t value;
    void* p;
    const void* cp;
  };
  IoArg() : value(0) {}
  IoArg(int v) : kind(Kind::Int), value(v) {}
  IoArg(unsigned v) : kind(Kind::Int), value(static_cast<int32_t>(v)) {}
  IoArg(int8_t* v) : kind(Kind::I8), p(v) {}
  IoArg(uint8_t* v) : kind(Kind::U8), p(v) {}
  // A 'C' field's buffer holds its capacity (the length on entry) plus a NUL.
  IoArg(char* v) : kind(Kind::Chars), p(v) {}
  IoArg(const char* v) : kind(Kind::ConstChars), cp(v) {}  // writing only
  IoArg(int16_t* v) : kind(Kind::I16), p(v) {}
  IoArg(uint16_t* v) : kind(Kind::U16), p(v) {}
  IoArg(int32_t* v) : kind(Kind::I32), p(v) {}
  IoArg(uint32_t* v) : kind(Kind::U32), p(v) {}
  IoArg(float* v) : kind(Kind::F32), p(v) {}
  IoArg(double* v) : kind(Kind::F64), p(v) {}
  IoArg(char** v) : kind(Kind::Str), p(v) {}
  IoArg(Vertex** v) : kind(Kind::Vertex), p(v) {}
  template <class T>
  IoArg(T* v) : kind(Kind::Ptr), p(static_cast<void*>(v)) {}
};

// The arguments a format character has not taken yet.
struct IoArgs {
  const IoArg* at;
  int32_t left;
  // The next argument when it is of the kind; else null (the caller stops).
  const IoArg* take(IoArg::Kind kind);
};

// A field format: takes its arguments from the cursor, returns its bytes.
using IoFormatFn = int32_t (*)(IOStream* s, int32_t count, IoArgs& args);
// A segment handler: gets the stream and an operation, returns 0.
using IoSegmentFn = int32_t (*)(IOStream* s, int32_t op);

// Services of later modules; each default is the least the engine needs.
struct IoSeams {
  // Told when a stream is opened for writing, so the preview can be made
  // while the document is written (default: nothing).
  void (*previewStart)(IOStream* s);
  // The preview step of a written stream before it replaces the target;
  // returns the close result (default: the result it was given).
  int32_t (*preview)(IOStream* s, int32_t result);
  // Releases the style-sharing state (default: nothing to release).
  void (*styleRelease)(IOStream* s);
  // The current units code written into the magic (default: 0, inches).
  int32_t (*unitsCode)();
  // The file-lock hook: on opening for reading 0, 1 (locked) or an error
  // code; on closing a locked stream it releases (default: every file is
  // usable, nothing is locked).
  int32_t (*fileLock)(IOStream* s, int32_t release);
  // File operations of a written stream, so that tests can make them fail.
  int (*create)(const char* path);  // exclusive create: a descriptor or -1 with errno
  FILE* (*attach)(int fd);
  int (*flush)(FILE* f);
  int (*sync)(int fd);
  int (*close)(FILE* f);
  int (*rename)(const char* from, const char* to);
  // Whether an object whose read failed or dropped itself goes without the
  // failure message (a placed symbol of an empty master); default: never.
  bool (*dropsQuietly)(void* obj);
};
extern IoSeams ioSeams;
void ioSeamsReset();

// Back to the engine's own formats ('V', 'L') and segments (1, 5), as at
// start-up (tests).
void ioTablesReset();

// Opens a stream. Unless the path is null or empty, the stream is in *out
// before anything can fail. Failures go through ioAbort: with an exit they
// throw, else the code is returned and the stream stays in *out for ioClose.
int32_t ioOpen(IOStream** out, const char* path, int32_t length, uint32_t flags, int32_t version,
               const IoExit* exit);
// 0, -4104, 32 or -1 (no stream or file).
int32_t ioFinish(IOStream* s);
// Finishes, replaces the target by the temporary file and frees the stream.
int32_t ioClose(IOStream* s);
// Shows the message (if any) with its argument; then, when the stream has an
// exit, frees the stream (a written temporary file is removed) and throws.
void ioAbort(IOStream* s, int32_t code, const char* message, const char* arg);
// Frees the stream without finishing it, removing its temporary file.
void ioDiscard(IOStream* s);

int32_t ioFormatArgs(IOStream* s, const char* format, IoArgs args);
// Bytes transferred (an escape pair counts as one), or -1 when the file's
// error indicator is set afterwards.
template <class... A>
int32_t ioFormat(IOStream* s, const char* format, A... args) {
  const IoArg list[] = {IoArg(args)..., IoArg()};
  return ioFormatArgs(s, format, IoArgs{list, static_cast<int32_t>(sizeof...(A))});
}

// ---- Typed fixed fields -------------------------------------------------
//
// A run codes fixed fields as one ioFormat call with the matching format
// codes them, without interpreting a format: the same bytes, the end-of-file
// panic once at its start, -1 when the file's error indicator is set at its
// end. Fields are coded through a cursor over the stream's read buffer or the
// open record's buffer while they fit, else through the stream.
struct IoRun {
  IOStream* s;
  const uint8_t* in;   // reading
  uint8_t* out;        // writing
  const uint8_t* end;  // of the cursor's buffer; null when there is none
  int32_t bytes;       // coded before the cursor was last taken
  bool reading;
  bool failed;         // a format function refused its field
};

// Longest encoded integer and double.
inline constexpr int32_t kIoLongMax = 5;
inline constexpr int32_t kIoDoubleMax = 9;

// Integers: -64 to 63 as one byte, else a first byte holding the count of
// the bytes that follow (1 to 4, high first) and the value's top bits.
inline int32_t ioEncodeLong(int32_t v, uint8_t* out) {
  if (v >= -64 && v <= 63) {
    out[0] = static_cast<uint8_t>(v);
    return 1;
  }
  uint8_t taken[4];
  int32_t k = 0;
  int32_t rest = v;
  do {
    taken[k++] = static_cast<uint8_t>(rest);
    rest >>= 8;
  } while (k < 4 && (rest < -16 || rest > 15));
  out[0] = static_cast<uint8_t>(rest ^ (0x30 + 0x10 * k));
  for (int32_t i = 0; i < k; ++i) out[1 + i] = taken[k - 1 - i];
  return k + 1;
}

// Bytes following the first byte of an integer, by its high nibble.
inline constexpr int8_t kIoLongFollow[16] = {0, 0, 0, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 0, 0, 0};

// `next` gives the following byte, or -1 past the end of the file.
template <class Next>
inline int32_t ioDecodeLong(Next next, int32_t* out) {
  int c = next();
  uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
  int32_t k = kIoLongFollow[(c & 0xFF) >> 4];
  if (k) v ^= static_cast<uint32_t>(0x30 + 0x10 * k);
  for (int32_t i = 0; i < k; ++i) v = v * 256u + static_cast<uint32_t>(next());
  *out = static_cast<int32_t>(v);
  return k + 1;
}

// Doubles: the sixteen one-byte constants (0.0 is index 0; indexes 3, 4, 11
// and 12 are never written), by their upper words; two bytes for a short
// fraction and a small exponent; nine for an exponent out of the short
// range; else a head byte with the count of fraction bytes that follow.
inline constexpr uint32_t kIoDoubleConst[16] = {0x00000000, 0x3FF00000, 0x40000000, 0,          0, 0x3FD00000,
                                                0x3FE00000, 0x3FE80000, 0x80000000, 0xBFF00000, 0xC0000000, 0,
                                                0,          0xBFD00000, 0xBFE00000, 0xBFE80000};

// A double's stored form, at most kIoDoubleMax bytes.
inline int32_t ioEncodeDouble(double value, uint8_t* out) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  uint32_t hi = static_cast<uint32_t>(bits >> 32);
  uint32_t lo = static_cast<uint32_t>(bits);
  if (lo == 0 && (hi & 0xFFFFF) == 0) {
    for (int32_t i = 0; i < 16; ++i) {
      if (kIoDoubleConst[i] == hi) {
        out[0] = static_cast<uint8_t>(i);
        return 1;
      }
    }
  }
  int32_t e = static_cast<int32_t>((hi >> 20) & 0x7FF) - 1023;
  uint8_t sign = static_cast<uint8_t>((hi >> 31) << 7);
  if (e <= -127 || e >= 127) {
    out[0] = 0x80;
    for (int32_t i = 0; i < 8; ++i) out[1 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    return 9;
  }
  if (lo == 0 && (hi & 0xFFF) == 0 && e >= -7 && e <= 8) {
    out[0] = static_cast<uint8_t>((e + 7) | 0x10 | sign);
    out[1] = static_cast<uint8_t>(hi >> 12);
    return 2;
  }
  uint32_t b = static_cast<uint32_t>(e + 127);
  uint64_t fraction = bits & 0xFFFFFFFFFFFFull;  // bits 47-0
  // The fraction bytes up to the last nonzero one, at least one.
  int32_t m = 6 - std::min(std::countr_zero(fraction) / 8, 5);
  out[0] = static_cast<uint8_t>(sign | (m + 1) << 4 | b >> 4);
  out[1] = static_cast<uint8_t>((b & 0xF) << 4 | ((hi >> 16) & 0xF));
  // All six fraction bytes, high first; only the first m count.
  uint64_t w = fraction << 16;
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  std::memcpy(out + 2, &w, 6);
  return 2 + m;
}

// The bits of a stored double at p, with at least kIoDoubleMax + 1 bytes
// readable; the nine-byte form is checked only when `check`.
int32_t ioDecodeDoubleRare(const uint8_t* p, uint64_t* out, bool check);
[[gnu::always_inline]] inline int32_t ioDecodeDoubleAt(const uint8_t* p, uint64_t* out, bool check) {
  int c = p[0];
  if (c < 0x10) {
    *out = uint64_t{kIoDoubleConst[c]} << 32;
    return 1;
  }
  uint64_t sign = uint64_t(c >> 7) << 63;
  if ((c & 0x70) == 0x10) {
    uint64_t exponent = static_cast<uint64_t>((c & 0xF) + 0x3F8);
    *out = sign | exponent << 52 | uint64_t{p[1]} << 44;
    return 2;
  }
  if ((c & 0xF0) == 0x80) return ioDecodeDoubleRare(p, out, check);
  int32_t follow = (c >> 4) & 7;  // 2 to 7
  int b1 = p[1];
  uint64_t exponent = static_cast<uint64_t>(((c & 0xF) << 4 | b1 >> 4) + 896);
  uint64_t six;
  std::memcpy(&six, p + 2, sizeof six);
  if constexpr (std::endian::native == std::endian::little) six = __builtin_bswap64(six);
  uint64_t rest = six >> 16;  // six bytes; the first follow - 1 are the double's
  uint64_t keep = ~((uint64_t{1} << (8 * (7 - follow))) - 1) & 0xFFFFFFFFFFFFull;
  *out = sign | exponent << 52 | static_cast<uint64_t>(b1 & 0xF) << 48 | (rest & keep);
  return 1 + follow;
}

// The out-of-line parts of runs.
void ioRunNoFile();
void ioRunAtEnd();
void ioRunLongSlow(IoRun& r, int32_t* v);
void ioRunDoubleSlow(IoRun& r, double* v);
void ioRunBytesSlow(IoRun& r, uint8_t* p, int32_t n);
// The check of a written double: may change the value (logged).
void ioCheckDouble(double* value);
// The check, run only on what it can change: zeros (but +0.0, which it
// keeps) and values out of range.
inline void ioCheckWritten(double* p) {
  const uint64_t bits = std::bit_cast<uint64_t>(*p);
  const uint32_t exponent = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  if (exponent - 1 >= 0x5A4 && bits != 0) ioCheckDouble(p);
}

// Takes the cursor from the stream.
inline void ioRunLoad(IoRun& r) {
  IOStream* s = r.s;
  if (r.reading) {
    r.in = s->inAt;
    r.end = s->inEnd;
  } else if (s->depth > 0 && s->output) {
    IoFrame& f = s->frames[static_cast<size_t>(s->depth)];
    r.out = f.buffer.data() + f.used;
    r.end = f.buffer.data() + f.buffer.size();
  } else {
    r.out = nullptr;
    r.end = nullptr;
  }
}

// Gives the cursor's progress back to the stream.
inline void ioRunSync(IoRun& r) {
  IOStream* s = r.s;
  if (r.reading) {
    const int32_t k = static_cast<int32_t>(r.in - s->inAt);
    s->inAt = r.in;
    s->pos += k;
    r.bytes += k;
  } else if (r.end) {
    IoFrame& f = s->frames[static_cast<size_t>(s->depth)];
    const int32_t k = static_cast<int32_t>(r.out - (f.buffer.data() + f.used));
    f.used += k;
    r.bytes += k;
  }
}

// Bytes a run could code at the cursor now, without beginning one.
inline int64_t ioRunRoom(const IOStream* s) {
  if (s->direction == 'r') return s->inEnd - s->inAt;
  if (s->depth <= 0 || !s->output) return 0;
  const IoFrame& f = s->frames[static_cast<size_t>(s->depth)];
  return static_cast<int64_t>(f.buffer.size()) - f.used;
}

// False when the stream has no file (reported as ioFormat reports it).
inline bool ioRunBegin(IOStream* s, IoRun* r) {
  if (!s || !s->file) {
    ioRunNoFile();
    return false;
  }
  r->s = s;
  r->bytes = 0;
  r->reading = s->direction == 'r';
  r->failed = false;
  if (r->reading && s->atEnd) ioRunAtEnd();
  ioRunLoad(*r);
  return true;
}

// Bytes coded, or -1 (as ioFormat).
inline int32_t ioRunEnd(IoRun& r) {
  ioRunSync(r);
  return r.failed || ferror_unlocked(r.s->file) ? -1 : r.bytes;
}

// 'b', 's', 'i' or 'l' by the width of T: stored values are sign-extended
// from the field's width, whatever the signedness of T.
template <class T>
[[gnu::always_inline]] inline void ioRunInt(IoRun& r, T* p) {
  static_assert(std::is_integral_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4));
  int32_t v;
  if (r.reading) {
    if (r.end - r.in >= kIoLongMax) {
      const uint8_t* at = r.in;
      r.in += ioDecodeLong([&at] { return static_cast<int>(*at++); }, &v);
    } else {
      ioRunLongSlow(r, &v);
    }
    *p = static_cast<T>(v);
    return;
  }
  v = static_cast<std::make_signed_t<T>>(*p);
  // The cursor in a local: stores through it could alias the run.
  if (uint8_t* out = r.out; r.end - out >= kIoLongMax) r.out = out + ioEncodeLong(v, out);
  else ioRunLongSlow(r, &v);
}

// 'd'. A written value that is zero or out of range is first checked, which
// may change it (as ioFormat does).
[[gnu::always_inline]] inline void ioRunDouble(IoRun& r, double* p) {
  if (r.reading) {
    if (r.end - r.in > kIoDoubleMax) {
      uint64_t bits;
      r.in += ioDecodeDoubleAt(r.in, &bits, true);
      *p = std::bit_cast<double>(bits);
    } else {
      ioRunDoubleSlow(r, p);
    }
    return;
  }
  ioCheckWritten(p);
  if (uint8_t* out = r.out; r.end - out >= kIoDoubleMax) r.out = out + ioEncodeDouble(*p, out);
  else ioRunDoubleSlow(r, p);
}

// Integer fields in order, as ioRunInt codes each; with room for all of
// them at the cursor the cursor stays in a register throughout.
template <class... T>
[[gnu::always_inline]] inline void ioRunInts(IoRun& r, T*... p) {
  constexpr int64_t kRoom = static_cast<int64_t>(sizeof...(T)) * kIoLongMax;
  if (r.reading && r.end - r.in >= kRoom) {
    const uint8_t* in = r.in;
    auto get = [&in](auto* field) {
      int32_t v;
      const uint8_t* at = in;
      in += ioDecodeLong([&at] { return static_cast<int>(*at++); }, &v);
      *field = static_cast<std::remove_pointer_t<decltype(field)>>(v);
    };
    (get(p), ...);
    r.in = in;
  } else if (!r.reading && r.end - r.out >= kRoom) {
    uint8_t* out = r.out;
    ((out += ioEncodeLong(static_cast<std::make_signed_t<T>>(*p), out)), ...);
    r.out = out;
  } else {
    (ioRunInt(r, p), ...);
  }
}

// 'd' n times; with room for all of them the cursor stays in a register.
inline void ioRunDoubles(IoRun& r, double* p, int32_t n) {
  const int64_t room = static_cast<int64_t>(n) * kIoDoubleMax;
  if (r.reading && r.end - r.in > room) {
    const uint8_t* in = r.in;
    for (int32_t i = 0; i < n; ++i) {
      uint64_t bits;
      in += ioDecodeDoubleAt(in, &bits, true);
      p[i] = std::bit_cast<double>(bits);
    }
    r.in = in;
  } else if (!r.reading && r.end - r.out >= room) {
    uint8_t* out = r.out;
    for (int32_t i = 0; i < n; ++i) {
      ioCheckWritten(p + i);
      out += ioEncodeDouble(p[i], out);
    }
    r.out = out;
  } else {
    for (int32_t i = 0; i < n; ++i) ioRunDouble(r, p + i);
  }
}

// 'c': bytes as they are; bytes the file does not have read as 0xFF.
inline void ioRunBytes(IoRun& r, uint8_t* p, int32_t n) {
  if (n <= 0) return;
  if (r.reading && r.end - r.in >= n) {
    std::memcpy(p, r.in, static_cast<size_t>(n));
    r.in += n;
  } else if (!r.reading && r.end - r.out >= n) {
    std::memcpy(r.out, p, static_cast<size_t>(n));
    r.out += n;
  } else {
    ioRunBytesSlow(r, p, n);
  }
}

// The stored form of an empty named-attribute list, coded in the run when
// the slot's list is empty (writing) or the stored list is (reading) and
// its four bytes are at the cursor; false, nothing coded, otherwise.
bool attrListEmptyInRun(IoRun& r, AttrList** slot);

// A field of a defined format character ('L'), given its one argument; false
// (and the run fails) when the format's function refuses it.
bool ioRunFormat(IoRun& r, char c, int16_t* v);

// True while 'L' is the engine's own: a layer reference is then the layer
// number itself, coded as 's'.
extern bool ioPlainLayers;

// 'L'.
inline bool ioRunLayer(IoRun& r, int16_t* layer) {
  if (!ioPlainLayers) return ioRunFormat(r, 'L', layer);
  ioRunInt(r, layer);
  return true;
}

// Defines a format character; redefining one is logged.
void ioDefFormat(char c, IoFormatFn fn);
// Fills a segment slot; a null handler empties it.
void ioDefSegment(int32_t segment, IoSegmentFn fn);

// The class's revision in the stream; writing, the first call sets it.
// Inline: every object record asks.
uint16_t ioClassVersionNew(IOStream* s, uint16_t cls, uint16_t revision);
inline uint16_t ioClassVersion(IOStream* s, uint16_t cls, uint16_t revision) {
  for (IoClassEntry& e : s->classes) {
    if (e.cls != cls) continue;
    if (s->direction != 'r' && e.revision == 0) e.revision = revision;
    return s->version == 0 && s->direction == 'r' ? 0 : e.revision;
  }
  return ioClassVersionNew(s, cls, revision);
}
// Inline: every field of every record asks.
inline bool ioReading(const IOStream* s) { return s->direction == 'r'; }
// Whether a read of the stream has met the end of its file since it was
// opened or last moved.
inline bool ioAtEnd(const IOStream* s) { return s->atEnd; }

// Records.
int32_t objIO(void* obj, IOStream* s, void** slot);
int32_t objWrite(void* obj, IOStream* s);
int32_t objRead(IOStream* s, int32_t* end, void** out);
void* ioNewType(IOStream* s, int32_t type);
int32_t ioRecordBegin(IOStream* s, int32_t type);
int32_t ioRecordEnd(IOStream* s, int32_t final);
int32_t ioRecordLength(IOStream* s, int32_t field);
// Moves a read stream to the file position; false when the file refuses.
bool ioSeek(IOStream* s, int64_t at);

// The element encoders; the readers read from the current stream.
int32_t putlong(int32_t value, IOStream* s);
int32_t getlong(int32_t* out);
int32_t putdouble(double* value, IOStream* s);
int32_t getdouble(double* out);

// Running totals of objRead for the log.
struct IoReadStats {
  int64_t calls;
  int64_t failures;
};
IoReadStats ioReadStats();

// The escape code of a text byte, 0 when it is stored as itself.
uint8_t ioEscapeCode(uint8_t c);
// The character an escape code stands for.
uint8_t ioEscapeChar(uint8_t code);

// The stored forms of a vertex slot ("3d": its point, (0, 0, 0) when empty)
// and of a named-attribute list ("iiss" 0, 0, count, text size, then "CC"
// key and value per entry). A stored list that is oversized or disagrees
// with its header is read whole and dropped: the slot is left empty.
int32_t vertexIO(Vertex** slot, IOStream* s);
int32_t attrListIO(AttrList** slot, IOStream* s);
