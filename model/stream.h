// The document file stream engine: the file header, the class table, the
// length-prefixed object records, the six file segments and ioFormat, the one
// direction-neutral converter of every field of every drawing file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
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
// Defines a format character; redefining one is logged.
void ioDefFormat(char c, IoFormatFn fn);
// Fills a segment slot; a null handler empties it.
void ioDefSegment(int32_t segment, IoSegmentFn fn);

uint16_t ioClassVersion(IOStream* s, uint16_t cls, uint16_t revision);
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

// The check of a written double: may change the value (logged).
void ioCheckDouble(double* value);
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
