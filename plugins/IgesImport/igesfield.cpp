/*
 * Fetches the file's lines and cuts them into fields, parameters and numbers. readstring takes a
 * line from the file held in memory, or from the stream when that is not possible, and leaves the
 * offset of the following line in igesState.nextOffset. igesNextParam reads on from there whenever
 * its cursor reaches the column limit, so reading another record in between loses the place unless
 * nextOffset is saved, as readTransform does. The transform stack, also in igesState, holds
 * pointers and not matrices.
 */
#include "plugins/IgesImport/igesfield.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "plugins/IgesImport/igeshost.h"
#include "plugins/IgesImport/igeslog.h"
#include "plugins/IgesImport/igesscan.h"
#include "plugins/IgesImport/igesstate.h"

namespace {

// A block of its own for the file's bytes, asked for in large pages: a file
// of tens of megabytes otherwise costs a page fault every four kilobytes,
// which took longer than reading it.
char* imageAlloc(size_t bytes) {
  // Mapped memory, so it must be given back with munmap and the same size, as loadImage and
  // igesImageFree do.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  madvise(p, bytes, MADV_HUGEPAGE);  // a hint: refused, the block is still good
  return static_cast<char*>(p);
}

// The whole file into r.image, the stream left where it was; false when it
// cannot be read (the stream is then read line by line).
bool loadImage() {
  IgesReader& r = igesState;
  const long at = std::ftell(r.in);
  if (at < 0 || std::fseek(r.in, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(r.in);
  // An empty file counts as a failure, since there is nothing to map.
  bool ok = size > 0 && std::fseek(r.in, 0, SEEK_SET) == 0;
  char* bytes = ok ? imageAlloc(static_cast<size_t>(size)) : nullptr;
  ok = bytes && std::fread(bytes, 1, static_cast<size_t>(size), r.in) == static_cast<size_t>(size);
  // Done on success and failure alike, because the stream path may still be needed.
  std::fseek(r.in, at, SEEK_SET);
  if (!ok) {
    if (bytes) munmap(bytes, static_cast<size_t>(size));
    return false;
  }
  r.image = bytes;
  r.imageSize = size;
  return true;
}

// igesReadLine over the image from *at, which moves past what was taken.
int32_t imageLine(int64_t* at, int32_t lineEnd, char* buf) {
  const IgesReader& r = igesState;
  const char* data = r.image;
  const int64_t size = r.imageSize;
  int64_t p = *at;
  int32_t n = 0;
  if (lineEnd == kIgesNoLineEnd) {
    while (n < kIgesRecord && p < size) buf[n++] = data[p++];
    buf[n] = '\0';
    *at = p;
    // -1 means the data ended before anything was taken; an empty line gives 0.
    return n == 0 && p >= size ? -1 : n;
  }
  const char stop = lineEnd == kIgesCR || lineEnd == kIgesCRLF ? '\r' : '\n';
  bool ended = false;
  // A line longer than kIgesLineMax is cut here, and the next call goes on with its remainder.
  while (n < kIgesLineMax && p < size) {
    const char c = data[p++];
    if (c == stop) {
      ended = true;
      break;
    }
    buf[n++] = c;
  }
  buf[n] = '\0';
  *at = p;
  if (!ended) return n == 0 && p >= size ? -1 : n;
  // The second byte of a two-byte line end is passed over only when it is there. Otherwise the
  // next line starts at the byte found, with a warning.
  if (lineEnd == kIgesCRLF || lineEnd == kIgesLFCR) {
    const char want = lineEnd == kIgesCRLF ? '\n' : '\r';
    if (p < size && data[p] == want)
      *at = p + 1;
    else
      igesWarn("wBad Line Feed");
  }
  return n;
}

}  // namespace

void igesImageFree() {
  IgesReader& r = igesState;
  if (r.image) munmap(r.image, static_cast<size_t>(r.imageSize));
  // Cleared so that a second call does nothing; readstring loads the file again if the stream is
  // still open.
  r.image = nullptr;
  r.imageSize = 0;
}

int32_t readstring(int32_t* offset, char* buf) {
  IgesReader& r = igesState;
  // The first line asked for brings in the whole file.
  if (r.in && !r.image) loadImage();
  if (r.image && *offset >= 0 && *offset <= r.imageSize) {
    int64_t at = *offset;
    const int32_t n = imageLine(&at, r.lineEnd, buf);
    // The end of the data still returns 1, with a negative lastLength. A caller that must notice
    // it has to test both, as igesNextParam does.
    r.lastLength = n;
    igesPadLine(buf, n);
    *offset = static_cast<int32_t>(at);
    r.nextOffset = *offset;
    return 1;
  }
  ++igesIndexTraffic.seeks;
  if (!r.in || std::fseek(r.in, *offset, SEEK_SET) != 0) {
    print("[readstring] Error returned by fseek. fpos:%ld\n", static_cast<long>(*offset));
    return 0;
  }
  const int32_t n = igesReadLine(r.in, r.lineEnd, buf);
  r.lastLength = n;
  igesPadLine(buf, n);
  const long next = std::ftell(r.in);
  *offset = static_cast<int32_t>(next < 0 ? *offset : next);
  r.nextOffset = *offset;
  return 1;
}

int32_t igesFieldInt(const char* line, int32_t from, int32_t to) {
  char field[kIgesRecord + 1];
  int32_t n = 0;
  for (int32_t i = from; i < to && line[i] && n < kIgesRecord; ++i) field[n++] = line[i];
  field[n] = '\0';
  // Stays 0 for a blank field.
  int32_t v = 0;
  igesParseInt(field, &v);
  return v;
}

namespace {

// The next character of the record, reading on at the column limit.
char take(int32_t* cursor, char* buf) {
  // Columns from the limit on are not parameter text, so they are skipped here. A string may
  // therefore run over several lines without the caller knowing.
  if (*cursor >= igesState.columnLimit) {
    int32_t at = igesState.nextOffset;
    readstring(&at, buf);
    *cursor = 0;
  }
  return buf[(*cursor)++];
}

}  // namespace

void igesNextParam(int32_t* cursor, char* buf, char* text) {
  const IgesReader& r = igesState;
  text[0] = '\0';
  // Skip blanks.
  for (;;) {
    if (*cursor >= r.columnLimit) {
      int32_t at = r.nextOffset;
      // Past the last line the record has ended.
      if (!readstring(&at, buf) || r.lastLength < 0) {
        *cursor = 0;
        // The text is empty and the cursor 0, which callers take as the end of the record.
        return;
      }
      *cursor = 0;
    }
    if (buf[*cursor] != ' ') break;
    ++*cursor;
  }
  int32_t n = 0;
  bool digitsOnly = true, hollerith = false;
  for (;;) {
    const char c = take(cursor, buf);
    // A cursor of 0 is the end signal. After a parameter delimiter it stays behind that character
    // and is above 0.
    if (c == r.recordDelim || c == '\0') {
      *cursor = 0;
      break;
    }
    if (c == r.paramDelim) break;
    // For "5HA,B;C" the digits give 5, and the next five characters "A,B;C" are taken as they are,
    // delimiters included.
    if (c == 'H' && digitsOnly && n > 0 && !hollerith) {
      hollerith = true;
      int32_t count = 0;
      // Stops once the count passes the maximum, so a long run of digits cannot overflow it.
      for (int32_t i = 0; i < n && count <= kIgesParamMax; ++i) count = count * 10 + (text[i] - '0');
      if (count > kIgesParamMax) {
        igesWarn("wString exceeds buffer size");
        count = kIgesParamMax;
      }
      // The string overwrites its own count in text.
      n = 0;
      for (int32_t i = 0; i < count; ++i) text[n++] = take(cursor, buf);
      digitsOnly = false;
      if (n >= kIgesParamMax) {
        *cursor = 0;
        break;
      }
      continue;
    }
    if (c < '0' || c > '9') digitsOnly = false;
    text[n++] = c;
    if (n >= kIgesParamMax) {
      print("[igesNextParam] parameter cut at %d characters\n", kIgesParamMax);
      *cursor = 0;
      break;
    }
  }
  text[n] = '\0';
}

void igesParseInt(const char* text, int32_t* out) {
  int64_t v = 0;
  bool negative = false;
  for (const char* p = text; *p; ++p) {
    // Characters other than digits and the minus sign are ignored, blanks included. Growth stops
    // once v reaches INT32_MAX, so the 64-bit value cannot overflow before it is limited below.
    if (*p == '-') negative = true;
    else if (*p >= '0' && *p <= '9' && v < INT32_MAX) v = v * 10 + (*p - '0');
  }
  if (v > INT32_MAX) v = INT32_MAX;
  *out = static_cast<int32_t>(negative ? -v : v);
}

bool igesParseReal(const char* text, double* out) {
  char s[kIgesParamBuf];
  int32_t n = 0;
  for (const char* p = text; *p && n < kIgesParamMax; ++p)
    if (*p != ' ') s[n++] = *p;
  s[n] = '\0';
  *out = 0.0;
  const char* p = s;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  double v = 0.0;
  while (*p >= '0' && *p <= '9') v = v * 10.0 + (*p++ - '0');
  if (*p == '.') {
    ++p;
    double weight = 0.1;
    while (*p >= '0' && *p <= '9') {
      v += (*p++ - '0') * weight;
      weight *= 0.1;
    }
  }
  // D is the Fortran exponent letter: "1.5D2" gives 150.
  if (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd') {
    ++p;
    bool down = false;
    if (*p == '+' || *p == '-') down = *p++ == '-';
    int32_t e = 0;
    while (*p >= '0' && *p <= '9') {
      // The test keeps e at 3999 or less, which bounds the loop below; all digits are still passed
      // over.
      if (e < 400) e = e * 10 + (*p - '0');
      ++p;
    }
    for (int32_t i = 0; i < e; ++i) v *= down ? 0.1 : 10.0;
  }
  // Anything left over makes the text no real, and *out stays 0. An empty text is accepted as 0.
  if (*p != '\0') return false;
  *out = negative ? -v : v;
  return true;
}

bool igesIsNumber(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  // A leading R or a byte above 127, such as the one applyQuirk writes, does not stop a text from
  // being a number.
  if (*p == 'R' || *p >= 128) ++p;
  bool exponent = false;
  for (; *p; ++p) {
    // Only the characters are checked, not their order, so an empty text passes too. Directly
    // after an exponent letter a second letter is refused.
    const unsigned char c = *p;
    if (c >= '0' && c <= '9') continue;
    if (exponent) {
      if (c == ' ' || c == '+' || c == '-' || c == '.') {
        exponent = false;
        continue;
      }
      return false;
    }
    if (c == ' ' || c == '+' || c == '-' || c == '.') continue;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      exponent = true;
      continue;
    }
    return false;
  }
  return true;
}

void igesReadEntry(const char* line, int32_t* offset) {
  IgesEntry& e = igesState.entry;
  e.font = igesFieldInt(line, 24, 32);
  e.level = igesFieldInt(line, 32, 40);
  e.xform = igesFieldInt(line, 48, 56);
  char second[kIgesLineBuf];
  // When the second line cannot be reached it is made blank, and its four fields read as 0.
  if (!readstring(offset, second)) igesPadLine(second, 0);
  e.weight = igesFieldInt(second, 8, 16);
  e.color = igesFieldInt(second, 16, 24);
  e.lineCount = igesFieldInt(second, 24, 32);
  e.form = igesFieldInt(second, 32, 40);
}

void pushTForm() {
  IgesReader& r = igesState;
  // Entries above 0 are Directory Entry pointers; subfigureInstance puts minus its level on the
  // same stack, so other values must not be pushed here.
  if (r.entry.xform <= 0) return;
  // When nothing is pushed the depth does not grow. Callers should put back a saved depth instead
  // of taking one off.
  if (r.depth >= kIgesStackMax) {
    print("[igesIn:pushTForm] Transform Stack Full\n");
    igesWarn("wTransform Stack Full");
    return;
  }
  r.stack[r.depth++] = r.entry.xform;
}

int32_t igesStackDepth() { return igesState.depth; }

void igesSetStackDepth(int32_t depth) {
  if (depth >= 0 && depth <= kIgesStackMax) igesState.depth = depth;
}

bool igesFetchEntity(int32_t seq, char* deLine, char* pdLine, int32_t* cursor, int32_t* form) {
  int32_t at = 0;
  // Reading the first line moves the offset to the second, which follows it directly in the file.
  if (!fptrGet(kIgesDE, seq, &at) || !readstring(&at, deLine)) return false;
  char second[kIgesLineBuf];
  if (!readstring(&at, second)) return false;
  if (form) *form = igesFieldInt(second, 32, 40);
  const int32_t param = igesFieldInt(deLine, 8, 16);
  // The parameter line is read last, so nextOffset points to its continuation when the caller asks
  // for more parameters.
  if (!fptrGet(kIgesPD, param, &at) || !readstring(&at, pdLine)) return false;
  char text[kIgesParamBuf];
  *cursor = 0;
  igesNextParam(cursor, pdLine, text);  // the type
  return true;
}

int32_t readTransform(int32_t pointer, double* matrix) {
  if (pointer <= 0) return 0;
  IgesReader& r = igesState;
  const int32_t keep = r.nextOffset;
  char de[kIgesLineBuf], pd[kIgesLineBuf], text[kIgesParamBuf];
  int32_t cursor = 0;
  int32_t result = 0;
  if (igesFetchEntity(pointer, de, pd, &cursor, nullptr)) {
    for (int32_t i = 0; i < 16; ++i) matrix[i] = i == 15 ? 1.0 : 0.0;
    for (int32_t i = 0; i < 12; ++i) {
      // A record that ends early leaves the remaining values at 0.
      if (cursor == 0 && i > 0) break;
      // The twelve values come row by row, so the shifts land in elements 3, 7 and 11.
      igesNextParam(&cursor, pd, text);
      igesParseReal(text, &matrix[i]);
    }
    result = 1;
  } else {
    print("[igesIn] Invalid Transform Matrix\n");
  }
  // Without this the caller's next continuation line would come from the transform's record.
  r.nextOffset = keep;
  return result;
}
