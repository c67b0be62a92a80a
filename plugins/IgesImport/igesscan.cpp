/*
 * Turns an IGES file into a table of line positions, so later readers can fetch a Directory Entry
 * or Parameter Data line by number. The scan settles the line-end type, rewinds, then walks the
 * lines once, sorting them by section letter and storing the starting offset of the D and P lines.
 * Offsets go through one cached block per stream, which is written to its temporary file when
 * storing moves to another block. Storing must therefore end with a save before lookups begin,
 * since a lookup may replace the cached block. Stream, counts and both indexes are shared through
 * igesState.
 */
#include "plugins/IgesImport/igesscan.h"

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igeshost.h"
#include "plugins/IgesImport/igeslog.h"
#include "plugins/IgesImport/igesstate.h"

// Decides on the first CR or LF among at most 256 characters; the character after it tells a pair
// from a single terminator. The stream has moved on afterwards, so a caller must rewind before
// reading lines.
int32_t igesDetectLineEnd(FILE* in) {
  for (int32_t n = 0; n < 256; ++n) {
    const int c = std::fgetc(in);
    if (c == EOF) break;
    if (c == '\r') {
      const int next = std::fgetc(in);
      return next == '\n' ? kIgesCRLF : kIgesCR;
    }
    if (c == '\n') {
      const int next = std::fgetc(in);
      return next == '\r' ? kIgesLFCR : kIgesLF;
    }
  }
  return kIgesNoLineEnd;
}

// An empty line gives 0, and -1 comes back only when the stream ends before any character. A line
// longer than kIgesLineMax comes back in pieces, the rest being read by the next call.
int32_t igesReadLine(FILE* in, int32_t lineEnd, char* buf) {
  int32_t n = 0;
  int c = EOF;
  // Without terminators the file is taken as records of exactly 80 characters.
  if (lineEnd == kIgesNoLineEnd) {
    while (n < kIgesRecord && (c = std::fgetc(in)) != EOF) buf[n++] = static_cast<char>(c);
    buf[n] = '\0';
    return n == 0 && c == EOF ? -1 : n;
  }
  // The loop stops at the first character of a pair; the second is consumed after it.
  const int stop = lineEnd == kIgesCR || lineEnd == kIgesCRLF ? '\r' : '\n';
  bool ended = false;
  while (n < kIgesLineMax && (c = std::fgetc(in)) != EOF) {
    if (c == stop) {
      ended = true;
      break;
    }
    buf[n++] = static_cast<char>(c);
  }
  buf[n] = '\0';
  if (!ended) return n == 0 && c == EOF ? -1 : n;
  if (lineEnd == kIgesCRLF || lineEnd == kIgesLFCR) {
    const int want = lineEnd == kIgesCRLF ? '\n' : '\r';
    const int next = std::fgetc(in);
    if (next != want) {
      igesWarn("wBad Line Feed");
      // The character belongs to the next line, so it goes back to the stream; otherwise that line
      // would lose its first column.
      if (next != EOF) std::ungetc(next, in);
    }
  }
  return n;
}

// A line of 72 characters gets blanks at 72 to 79 and its NUL at 80; one of 100 keeps its text and
// is only terminated. The fixed columns can then be read whatever the line's length.
void igesPadLine(char* buf, int32_t length) {
  if (length < 0) length = 0;
  for (int32_t i = length; i < kIgesRecord; ++i) buf[i] = ' ';
  buf[length < kIgesRecord ? kIgesRecord : length] = '\0';
}

// ---- The line index -------------------------------------------------------------

namespace {

// Block bytes: little-endian signed 32-bit offsets.
void encodeBlock(const int32_t* block, unsigned char* bytes) {
  // Shifting an unsigned value fixes the byte order on any machine: 1296 (0x510) is written as 10
  // 05 00 00.
  for (int32_t i = 0; i < kIgesBlockSlots; ++i) {
    const uint32_t v = static_cast<uint32_t>(block[i]);
    for (int k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<unsigned char>(v >> (8 * k));
  }
}
void decodeBlock(const unsigned char* bytes, int32_t* block) {
  for (int32_t i = 0; i < kIgesBlockSlots; ++i) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(bytes[4 * i + k]) << (8 * k);
    block[i] = static_cast<int32_t>(v);
  }
}

// 0 ok, 1 seek failed, 2 write failed.
int writeBlock(IgesIndex& x) {
  // Block 2 starts at byte 12800. The seek also lets the stream, open for both reading and
  // writing, change from one to the other.
  if (std::fseek(x.file, static_cast<long>(x.blockNo) * kIgesBlockBytes, SEEK_SET) != 0) return 1;
  unsigned char bytes[kIgesBlockBytes];
  encodeBlock(x.block, bytes);
  return std::fwrite(bytes, 1, sizeof bytes, x.file) == sizeof bytes ? 0 : 2;
}

// A new file of a unique name in the per-user folder, created exclusively
// so that two imports at once never share one.
FILE* createTemp(const char* stem, char* path, size_t size) {
  char name[64];
  std::snprintf(name, sizeof name, "%s-XXXXXX.TMP", stem);
  char folder[1024];
  if (uiTmpPath(name, folder) != 0) return nullptr;
  std::snprintf(path, size, "%s", folder);
  // The 4 is the length of ".TMP", which stays in place while the six X before it are replaced.
  const int fd = mkstemps(path, 4);
  if (fd < 0) {
    // An empty path tells igesIndexClose that there is no file to delete.
    path[0] = '\0';
    return nullptr;
  }
  FILE* f = fdopen(fd, "w+b");
  if (!f) {
    close(fd);
    int32_t err = 0;
    uiDeleteFile(path, static_cast<int32_t>(std::strlen(path)), &err);
    path[0] = '\0';
  }
  return f;
}

}  // namespace

// On failure, what was already made stays in igesState for igesIndexClose to release. The zeroed
// block counts as block 0, so the first stores need no read.
bool igesIndexOpen() {
  static const char* const stems[2] = {"IGES0001", "IGES0002"};
  static const char* const failures[2] = {"[igesIn] Cannot open tempfile 1.\n", "[igesIn] Cannot open tempfile 2.\n"};
  for (int s = 0; s < 2; ++s) {
    IgesIndex& x = igesState.index[s];
    x.file = createTemp(stems[s], x.path, sizeof x.path);
    if (!x.file) {
      print(failures[s]);
      return false;
    }
  }
  for (int s = 0; s < 2; ++s) {
    IgesIndex& x = igesState.index[s];
    x.block = static_cast<int32_t*>(std::calloc(kIgesBlockSlots, sizeof(int32_t)));
    if (!x.block) {
      print("[igesIn] Error in Memory Allocation\n");
      return false;
    }
    x.blockNo = 0;
    x.base = 0;
    x.count = 0;
  }
  return true;
}

void igesIndexClose() {
  // Handles, paths and blocks are cleared as they are released, so a second call finds nothing
  // left to do.
  for (IgesIndex& x : igesState.index) {
    if (x.file) std::fclose(x.file);
    x.file = nullptr;
    if (x.path[0]) {
      int32_t err = 0;
      uiDeleteFile(x.path, static_cast<int32_t>(std::strlen(x.path)), &err);
      x.path[0] = '\0';
    }
    std::free(x.block);
    x.block = nullptr;
    x.count = 0;
  }
}

// Lines are meant to arrive in ascending order: a block entered anew starts as zeros and is not
// read back from the file.
bool fptrStore(int32_t stream, int32_t line, int32_t offset) {
  IgesIndex& x = igesState.index[stream];
  if (!x.file || !x.block || line < 0) return false;
  const int32_t blockNo = line / kIgesBlockSlots;
  if (blockNo != x.blockNo) {
    const int rc = writeBlock(x);
    if (rc == 1) print("[igesIn] fseek Error - fptrStore\n");
    if (rc == 2) print("[igesIn] Error in fptrStore\n");
    std::memset(x.block, 0, sizeof(int32_t) * kIgesBlockSlots);
    x.blockNo = blockNo;
  }
  x.block[line % kIgesBlockSlots] = offset;
  if (line > x.count) x.count = line;
  return true;
}

IgesIndexTraffic igesIndexTraffic;

// The cached block is replaced without being written first, so fptrSave must have run after the
// last store.
int32_t fptrGet(int32_t stream, int32_t line, int32_t* offset) {
  IgesIndex& x = igesState.index[stream];
  // Beyond the lines stored a block holds nothing of the file.
  if (line < 1 || line > x.count || !x.file || !x.block) return 0;
  const int32_t blockNo = line / kIgesBlockSlots;
  if (blockNo != x.blockNo) {
    if (std::fseek(x.file, static_cast<long>(blockNo) * kIgesBlockBytes, SEEK_SET) != 0) {
      print("[igesIn:fptrGet] fseek Error - fptrGet\n");
      return 0;
    }
    // Decoding waits until the whole block has arrived, so a short read leaves the cached block
    // and its number matching.
    unsigned char bytes[kIgesBlockBytes];
    if (std::fread(bytes, 1, sizeof bytes, x.file) != sizeof bytes) {
      print("Error in fptrGet\n");
      return 0;
    }
    decodeBlock(bytes, x.block);
    x.blockNo = blockNo;
    ++igesIndexTraffic.blockLoads;
  }
  *offset = x.block[line % kIgesBlockSlots] + x.base;
  return 1;
}

// Writes the block still in the cache, which fptrStore would write only on moving to another one.
bool fptrSave(int32_t stream) {
  IgesIndex& x = igesState.index[stream];
  if (!x.file || !x.block) return false;
  const int rc = writeBlock(x);
  if (rc == 0 && std::fflush(x.file) == 0) return true;
  print(rc == 1 ? "[igesIn] fseek Error in fptrSave\n" : "[igesIn] fwrite error in fptrSave\n");
  igesWarn("w[igesIn] fseek Error in fptrSave");
  return false;
}

// ---- The scan -----------------------------------------------------------------

int32_t igesReadFile() {
  IgesReader& r = igesState;
  r.in = mi_fopen(r.path, static_cast<int32_t>(std::strlen(r.path)), "rb");
  if (!r.in) {
    print("[igesIn] Cannot open file:%s\n", r.path);
    return kIgesScanFailed;
  }
  print("[igesIn:fptrSet] Opened file:%s\n", r.path);
  return igesScanStream();
}

// Counts on a freshly reset record: the line counts continue from their present values, and the
// Global and drawing offsets are set only while negative.
int32_t igesScanStream() {
  IgesReader& r = igesState;
  if (!igesIndexOpen()) return kIgesScanFailed;
  r.lineEnd = igesDetectLineEnd(r.in);
  print("[igesIn:fptrSet] (10*CR+LF)=IGSLFTYPE:%d\n", r.lineEnd);
  std::rewind(r.in);

  char line[kIgesLineBuf];
  int32_t n = igesReadLine(r.in, r.lineEnd, line);
  // Padding comes first because a short line has no character at index 72, where the section
  // letter stands.
  if (n < 0 || (igesPadLine(line, n), line[72] != 'S')) {
    igesWarn("wNot a Valid IGES File (No Start section) !!!");
    return kIgesScanFailed;
  }
  long lineNo = 1;
  for (;;) {
    ++lineNo;
    if (lineNo % 30 == 0 && dpSpin(1)) return kIgesScanAborted;
    // Taken before the read, so that it marks the line's first character.
    const long offset = std::ftell(r.in);
    // The index holds signed 32-bit offsets, so a position beyond INT32_MAX ends the scan as
    // failed.
    if (offset < 0 || offset > INT32_MAX) return kIgesScanFailed;
    n = igesReadLine(r.in, r.lineEnd, line);
    if (n <= 0) break;  // an empty line ends the scan, as does the end
    igesPadLine(line, n);
    const char letter = line[72];
    if (letter == 'D' || letter == 'P') {
      const bool de = letter == 'D';
      int32_t& count = de ? r.deLines : r.pdLines;
      ++count;
      if (de && count == 1) r.firstDEOffset = static_cast<int32_t>(offset);
      const int32_t seq = igesFieldInt(line, 73, 80);
      if (seq != count) {
        print(de ? "[igesReadFile] Error: nSeqRead:%ld nDEline:%d\n" : "[igesReadFile] Error: nSeqRead:%ld nPDline:%d\n",
                static_cast<long>(seq), count);
        print("[cbuf]%s\n", line);
      }
      fptrStore(de ? kIgesDE : kIgesPD, count, static_cast<int32_t>(offset));
      // Only the first match is kept.
      if (de && r.drawingOffset < 0 && std::strncmp(line + 5, "404", 3) == 0)
        r.drawingOffset = static_cast<int32_t>(offset);
    } else if (letter == 'G') {
      if (r.globalOffset < 0) r.globalOffset = static_cast<int32_t>(offset);
    } else if (letter == 'S') {
    } else if (letter == 'T') {
      break;
    } else {
      // An unknown letter on the very last line is tolerated as trailing matter and ends the scan
      // normally; with more data behind it, the file is rejected.
      const int c = std::fgetc(r.in);
      if (c == EOF) break;
      igesWarn("wIGES File:Bad Section Identifier");
      print("IGES File:Bad Section Identifier. Line:%ld\n", lineNo);
      print("IGES Line:%s\n", line);
      print("[igesIn:fptrSet] Bad IGES file\n");
      igesWarn("w[igesIn:fptrSet] Bad IGES file");
      return kIgesScanFailed;
    }
  }
  // The outcome is held back until after the section checks, so a missing section is still
  // reported when saving failed.
  const bool saved = fptrSave(kIgesDE) && fptrSave(kIgesPD);
  if (r.deLines == 0) {
    print("[igesIn:fptrSet] IGES file is missing Directory Entry section.\n");
    igesWarn("w[igesIn:fptrSet] IGES file is missing Directory Entry section.");
    return kIgesScanFailed;
  }
  if (r.pdLines == 0) {
    print("[igesIn:fptrSet] IGES file is missing Parameter Data section.\n");
    igesWarn("w[igesIn:fptrSet] IGES file is missing Parameter Data section.");
    return kIgesScanFailed;
  }
  if (!saved) return kIgesScanFailed;
  print("[igesIn:fptrSet] Return from fptrSet.\n");
  return kIgesScanOk;
}
