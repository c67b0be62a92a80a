/*
 * Gives script its file values and the operators on them, each value pointing at an FeFile body
 * that holds a C stream, its mode and a small pushback store. Character input goes through
 * feFileGetc, or through a loop in feOpReadLine that drains the same pushback first. A null stream
 * is what marks a file as closed, and feFileShut is the one place that closes it, so values
 * sharing a body see the change together. feFileOpsInit must run before the executor can close
 * files while unwinding, because it fills that seam as well as feFileOps.
 */
#include "fe/file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "fe/coreop.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "platform/win/crt.h"

namespace {

FeFile* bodyOf(const FeObj* v) { return feIs(v, FeType::File) ? v->file : nullptr; }

// Shuts before freeing, since the body holds the only pointer here to the stream and the stream
// would otherwise stay open.
void destroy(FeFile* f) {
  feFileShut(f);
  feFreeBytes(f);
}

// A failed write closes the file, so that later writes fail at once
// instead of adding to a file that already lost bytes.
int failWrite(FeFile* f) {
  feFileShut(f);
  return FE_IOERROR;
}

}  // namespace

void feFileInit() { feFileOps = FeFileOps{destroy, feFileGetc, feFileUngetc}; }
void feFileClose() { feFileOps = FeFileOps{}; }

// Harmless on a file already closed. The body itself stays allocated, because other values may
// still point at it. Dropping the pushback means no stale characters outlive the stream.
void feFileShut(FeFile* f) {
  if (f->stream) std::fclose(f->stream);
  f->stream = nullptr;
  f->pushed = 0;
}

// The new value holds the body's first reference, and the body takes over the stream, which
// feFileShut will close. A null stream makes a file that is closed from the start. Whatever v held
// is overwritten without being released.
int feMakeFile(FeObj* v, std::FILE* stream, char mode) {
  auto* f = static_cast<FeFile*>(feAllocBytes(sizeof(FeFile)));
  std::memset(static_cast<void*>(f), 0, sizeof(FeFile));
  f->head.ref = 1;
  f->head.id = feNewUniqueId();
  f->mode = mode;
  f->stream = stream;
  v->bits = 0;
  v->file = f;
  v->start = v->len = 0;
  v->flags = static_cast<uint16_t>(FeType::File);
  v->spare = 0;
  return 0;
}

int feFileOpen(const char* path, int32_t length, char mode, FeObj* out) {
  std::string p(path, static_cast<size_t>(length < 0 ? 0 : length));
  // c_str() would end at an embedded NUL and open a different, shorter path.
  if (p.find('\0') != std::string::npos) return FE_INVALIDFILENAME;
  // Cleared so that the tests below cannot act on a value left by some earlier call.
  errno = 0;
  std::FILE* stream = win_fopen(p.c_str(), mode == 'w' ? "w" : "r");
  if (!stream) {
    if (errno == ENOENT || errno == ENOTDIR) return FE_INVALIDFILENAME;
    if (errno == EMFILE || errno == ENFILE) return FE_LIMITCHECK;
    return FE_INVALIDFILEACCESS;
  }
  return feMakeFile(out, stream, mode);
}

int feFileGetc(FeObj* v, int32_t* ch) {
  FeFile* f = v->file;
  if (!f->stream) return FE_EOF;
  // Last pushed, first read: after ungetting 'b' and then 'a', the next reads give 'a', then 'b',
  // then the stream.
  if (f->pushed > 0) {
    *ch = f->back[--f->pushed];
    return 0;
  }
  int c = std::getc(f->stream);
  if (c == EOF) {
    // Asked before the shut, which destroys the stream and its end-of-file state. Since the file
    // is then closed, later reads return FE_EOF without touching the stream.
    bool atEnd = std::feof(f->stream) != 0;
    feFileShut(f);
    return atEnd ? FE_EOF : FE_IOERROR;
  }
  *ch = c;
  return 0;
}

int feFileUngetc(FeObj* v, int32_t ch) {
  FeFile* f = v->file;
  if (!f->stream) return FE_EOF;
  if (f->pushed >= FE_FILE_PUSHBACK) return FE_IOERROR;
  f->back[f->pushed++] = ch;
  return 0;
}

int feOpFile(FeText path, FeText mode, FeObj* out) {
  if (mode.length != 1 || (mode.text[0] != 'r' && mode.text[0] != 'w')) return FE_INVALIDFILEACCESS;
  return feFileOpen(path.text, path.length, mode.text[0], out);
}

int feOpCloseFile(const FeObj* v) {
  FeFile* f = bodyOf(v);
  if (!f) return FE_TYPECHECK;
  feFileShut(f);
  return 0;
}

int feOpRead(const FeObj* v) {
  if (!bodyOf(v)) return FE_TYPECHECK;
  // A plain copy, made only to get a non-const value, with no reference taken. The read position
  // still advances for every holder, as it lives in the shared body.
  FeObj file = *v;
  int32_t ch = 0;
  int rc = feFileGetc(&file, &ch);
  FeObj r, b;
  if (rc == FE_EOF) {
    feMakeBool(&b, 0);
    // At the end only false is pushed; otherwise the byte goes first and true lands on top of it.
    return fePushFree(&feOperandStack, &b);
  }
  if (rc) return rc;
  feMakeInt(&r, ch);
  feMakeBool(&b, 1);
  if (int e = fePushFree(&feOperandStack, &r)) return e;
  return fePushFree(&feOperandStack, &b);
}

int feOpWrite(const FeObj* v, int32_t byte) {
  FeFile* f = bodyOf(v);
  if (!f) return FE_TYPECHECK;
  if (!f->stream) return FE_IOERROR;
  // Only the low eight bits are written, so 321 (256 + 65) writes 65.
  if (std::putc(byte & 0xFF, f->stream) == EOF) return failWrite(f);
  return 0;
}

int feOpWriteString(const FeObj* v, const FeObj* s) {
  FeFile* f = bodyOf(v);
  if (!f || !feIs(s, FeType::String)) return FE_TYPECHECK;
  if (!f->stream) return FE_IOERROR;
  const uint8_t* p;
  int32_t n;
  feValString(s, &p, &n);
  for (int32_t k = 0; k < n; ++k) {
    int c = p[k] == '\r' ? '\n' : p[k];
    if (std::putc(c, f->stream) == EOF) return failWrite(f);
  }
  // Stream output is buffered, so a write error may show only here; flushing reports it for this
  // string instead of for a later one.
  if (std::fflush(f->stream) != 0) return failWrite(f);
  return 0;
}

int feOpWriteHexString(const FeObj* v, const FeObj* s) {
  FeFile* f = bodyOf(v);
  if (!f || !feIs(s, FeType::String)) return FE_TYPECHECK;
  if (!f->stream) return FE_IOERROR;
  static constexpr char kHex[] = "0123456789abcdef";
  const uint8_t* p;
  int32_t n;
  feValString(s, &p, &n);
  for (int32_t k = 0; k < n; ++k) {
    // High digit first: byte 58 (0x3A) is written as "3a".
    if (std::putc(kHex[p[k] >> 4], f->stream) == EOF || std::putc(kHex[p[k] & 15], f->stream) == EOF)
      return failWrite(f);
  }
  return 0;
}

// Fills the buffer's own bytes and returns a value over the part used. A line end sets more to 1
// and is consumed but not stored; the end of the file leaves more at 0, with whatever was read
// before it. A closed file gives an empty line and 0, not an error.
int feOpReadLine(const FeObj* v, const FeObj* buffer, FeObj* line, int32_t* more) {
  FeFile* f = bodyOf(v);
  if (!f || !feIs(buffer, FeType::String)) return FE_TYPECHECK;
  *more = 0;
  int32_t n = 0;
  if (f->stream) {
    if (buffer->len < 1) return FE_RANGECHECK;
    uint8_t* out = feStrBytes(buffer->str) + buffer->start;
    for (;;) {
      int c;
      // Characters pushed back by the scanner belong to the line.
      if (f->pushed > 0) {
        c = f->back[--f->pushed];
      } else {
        c = std::getc(f->stream);
      }
      if (c == EOF) {
        bool atEnd = std::feof(f->stream) != 0;
        feFileShut(f);
        if (!atEnd) return FE_IOERROR;
        break;
      }
      if (c == '\r' || c == '\n') {
        *more = 1;
        break;
      }
      out[n++] = static_cast<uint8_t>(c);
      if (n >= buffer->len) return FE_RANGECHECK;
    }
  }
  // The line keeps the buffer's start and string, so writing to the buffer later changes the line
  // too.
  feDup(buffer, line);
  line->len = static_cast<uint16_t>(n);
  return 0;
}

// For a file being written this pushes out buffered bytes; for one being read it discards
// everything up to the end, pushback included, and leaves the stream open.
int feOpFlushFile(const FeObj* v) {
  FeFile* f = bodyOf(v);
  if (!f) return FE_TYPECHECK;
  if (!f->stream) return 0;
  if (f->mode == 'w') return std::fflush(f->stream) == 0 ? 0 : failWrite(f);
  f->pushed = 0;
  while (std::getc(f->stream) != EOF) {
  }
  // getc returns EOF for failure as well as for the end, so the two are told apart here.
  if (std::ferror(f->stream)) {
    feFileShut(f);
    return FE_IOERROR;
  }
  return 0;
}

int feOpResetFile(const FeObj* v) { return bodyOf(v) ? 0 : FE_TYPECHECK; }

int feOpStatus(const FeObj* v, int32_t* open) {
  FeFile* f = bodyOf(v);
  if (!f) return FE_TYPECHECK;
  *open = f->stream != nullptr;
  return 0;
}

int feOpBytesAvailable(const FeObj* v, int32_t* n) {
  FeFile* f = bodyOf(v);
  if (!f) return FE_TYPECHECK;
  if (!f->stream) return FE_EOF;
  *n = -1;
  long at = std::ftell(f->stream);
  if (at < 0 || std::fseek(f->stream, 0, SEEK_END) != 0) return 0;
  long end = std::ftell(f->stream);
  std::fseek(f->stream, at, SEEK_SET);
  if (end >= 0) *n = end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
  return 0;
}

int feOpCurrentFile(FeObj* out) {
  FeStack* s = feOperandStack;
  for (int32_t d = 0; d < feStackDepth(s); ++d) {
    const FeObj* e = feStackPeek(s, d);
    if (feIs(e, FeType::File)) {
      feDup(e, out);
      return 0;
    }
  }
  return feMakeFile(out, nullptr, 'r');
}

// Puts the file in place of the top execution entry, so the executor goes on with the file's text.
// The open comes first, so a failure leaves the execution stack as it was.
int feOpRun(FeText path) {
  FeObj file;
  if (int rc = feFileOpen(path.text, path.length, 'r', &file)) return rc;
  file.flags |= FE_EXEC | FE_CLOSEUNWIND;
  FeObj* top = feStackPeek(feExecStack, 0);
  feFree(top);
  *top = file;
  // Without this the executor would take the top entry for the finished one and pop the file
  // before reading it.
  feExecChanged();
  return 0;
}

// Results are listed after the '#'. "read" declares none because it pushes its own, one or two
// values depending on the end of the file.
constexpr FeOpDef kFileDefs[] = {
    feOpDef<feOpCloseFile>("closefile", "O"),
    feOpDef<feOpCurrentFile>("currentfile", "#O"),
    feOpDef<feOpResetFile>("resetfile", "O"),
    feOpDef<feOpFlushFile>("flushfile", "O"),
    feOpDef<feOpBytesAvailable>("bytesavailable", "O#I"),
    feOpDef<feOpStatus>("status", "O#B"),
    feOpDef<feOpWrite>("write", "Oi"),
    feOpDef<feOpWriteString>("writestring", "OO"),
    feOpDef<feOpWriteHexString>("writehexstring", "OO"),
    feOpDef<feOpReadLine>("readline", "OO#OB"),
    feOpDef<feOpFile>("file", "SS#O"),
    feOpDef<feOpRead>("read", "O"),
    feOpDef<feOpRun>("run", "S"),
};

std::span<const FeOpDef> feFileOpDefs() { return kFileDefs; }

void feFileOpsInit() {
  feFileInit();
  // Serves entries flagged FE_CLOSEUNWIND, as feOpRun sets it, so a file abandoned by an error or
  // a stop is closed at once even if other values still refer to it.
  feExecSeams.closeOnUnwind = [](FeObj* v) {
    if (feIs(v, FeType::File)) feFileShut(v->file);
  };
}
