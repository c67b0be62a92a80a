/*
 * Turns program text into values one token at a time, from a string view or another character
 * source. feScanNext enters scan, which picks a reader by the first character; the readers take
 * characters through feScanGetc and collect text in one shared buffer. Syntax that stands for
 * several tokens returns the first and leaves a code in the source, which a later call turns into
 * an executable name. Procedure bodies call scan again for their elements and gather them on the
 * operand stack. The operators at the end offer the scanner to programs and run the calls that
 * f(...) is scanned into.
 */
#include "fe/scan.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/alloc.h"
#include "base/strutil.h"
#include "base/translate.h"
#include "fe/array.h"
#include "fe/coreop.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/infix.h"
#include "fe/macro.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"

namespace {

// Codes the scanner leaves in its source to produce a second token.
constexpr int32_t kCodeLoad = 166;
constexpr int32_t kCodeXop = 168;
constexpr int32_t kCodeMember = 169;
constexpr int32_t kCodeMark = 171;
constexpr int32_t kCodeXmark = 172;
constexpr int32_t kCodeExec = 173;
// Left instead of kCodeLoad when the colon is doubled: a:b ends in LOAD, a::b in DUPLOAD.
constexpr int32_t kCodeDupLoad = 174;

// The one token buffer, shared by names, strings and hex strings.
char* buf = nullptr;
uint32_t cap = 0;
// Bytes collected so far. A reader resets it before collecting and makes its value from buf before
// another token is read, so nested procedures can share the buffer.
int32_t used = 0;

void bufPut(int32_t c) {
  if (static_cast<uint32_t>(used) + 1 >= cap) uAlloc(&buf, &cap, static_cast<int32_t>(cap) + 128, 1);
  buf[used++] = static_cast<char>(c);
}

bool isSeparator(int32_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == ','; }
// "(" and "/" are absent because readName gives them meanings that depend on what was read before
// them.
bool isDelimiter(int32_t c) {
  return c == '%' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}';
}

int execName(const char* text, FeObj* out) { return feMakeNameX(out, text); }

int hexDigit(int32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Declared early because readProc and scan call each other.
int scan(FeObj* src, FeObj* out, int32_t depth);

int readHex(FeObj* src, FeObj* out) {
  used = 0;
  // The first digit of a pair waits here; -1 means none is waiting.
  int half = -1;
  for (;;) {
    int32_t c;
    int rc = feScanGetc(src, &c);
    if (rc == FE_EOF) return FE_SYNTAXERROR;
    if (rc) return rc;
    if (isSeparator(c)) continue;
    if (c == '>') break;
    int d = hexDigit(c);
    if (d < 0) return FE_SYNTAXERROR;
    if (half < 0) {
      half = d;
    } else {
      bufPut(half * 16 + d);
      half = -1;
    }
    if (used > FE_STRING_MAX) return FE_LIMITCHECK;
  }
  // An odd last digit counts as the high half of its byte, so <ABC> gives the bytes AB C0.
  if (half >= 0) bufPut(half * 16);
  return feMakeString(out, buf, used);
}

int readBytes(FeObj* src, uint8_t* bytes, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    int32_t c;
    // Whatever stops a binary token short, the token is lost.
    if (feScanGetc(src, &c) != 0) return FE_IOERROR;
    bytes[k] = static_cast<uint8_t>(c);
  }
  return 0;
}

int readBinary(FeObj* src, int32_t code, FeObj* out) {
  uint8_t b[8];
  switch (code) {
    case 132:
      if (int rc = readBytes(src, b, 4)) return rc;
      // Low byte first: 1 2 0 0 gives 513. The top byte is made unsigned before the shift, so it
      // is not shifted into a sign bit.
      feMakeInt(out, static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24));
      return 0;
    case 134:
      if (int rc = readBytes(src, b, 2)) return rc;
      // The narrow cast extends the sign: FF FF gives -1, not 65535.
      feMakeInt(out, static_cast<int16_t>(b[0] | b[1] << 8));
      return 0;
    case 136:
      if (int rc = readBytes(src, b, 1)) return rc;
      feMakeInt(out, static_cast<int8_t>(b[0]));
      return 0;
    case 142:
    case 143: {
      // The two codes differ only in the width of the length: one byte, or two with the low one
      // first, so 44 1 means 300 bytes follow.
      if (int rc = readBytes(src, b, code == 142 ? 1 : 2)) return rc;
      int32_t n = code == 142 ? b[0] : (b[0] | b[1] << 8);
      used = 0;
      for (int32_t k = 0; k < n; ++k) {
        if (readBytes(src, b, 1)) return FE_IOERROR;
        bufPut(b[0]);
      }
      return feMakeString(out, buf, n);
    }
    default: {  // 160
      if (int rc = readBytes(src, b, 8)) return rc;
      uint64_t bits = 0;
      // Goes from the last byte to the first, so that byte 0 ends up lowest whatever the machine's
      // own byte order.
      for (int k = 7; k >= 0; --k) bits = bits << 8 | b[k];
      double d;
      std::memcpy(&d, &bits, sizeof d);
      feMakeReal(out, d);
      return 0;
    }
  }
}

int readProc(FeObj* src, FeObj* out, int32_t depth) {
  // The outermost procedure arrives with depth 0, so 400 nested levels pass and the 401st is
  // refused.
  if (depth >= FE_SCAN_MAX_DEPTH) return FE_LIMITCHECK;
  int32_t count = 0;
  for (;;) {
    FeObj t;
    int rc = scan(src, &t, depth + 1);
    if (rc == FE_SCAN_ENDPROC) break;
    if (rc == FE_EOF) return FE_SYNTAXERROR;
    if (rc) return rc;  // what was read so far stays on the operand stack
    // A successful push takes over the token; after a failed one it is still held here and must be
    // freed.
    if (fePushFree(&feOperandStack, &t) != 0) {
      feFree(&t);
      return FE_LIMITCHECK;
    }
    ++count;
  }
  if (int rc = feStackToArray(feOperandStack, count, out)) return rc;
  // This flag is what makes the collected array a procedure.
  out->flags |= FE_EXEC;
  return 0;
}

// A name or number; the caller has pushed back its first character.
// A member key is read without slashes and ends at one.
int readName(FeObj* src, FeObj* out, bool memberKey) {
  used = 0;
  // Decides what the name becomes: none gives an executable name, one a literal name, two or more
  // the value found for it now.
  int32_t slashes = 0;
  for (;;) {
    int32_t c;
    int rc = feScanGetc(src, &c);
    if (rc == FE_EOF) break;
    if (rc) return rc;
    // A separator is used up with the name, while a delimiter goes back because it begins a token
    // of its own.
    if (isSeparator(c)) break;
    if (isDelimiter(c)) {
      feScanUngetc(src, c);
      break;
    }
    if (c == '/') {
      if (used == 0 && !memberKey) {
        ++slashes;
        continue;
      }
      feScanUngetc(src, c);
      break;
    }
    if (c == '(') {
      // f(1,2) comes out as /f, mark, 1, 2, APP. The extra slash counted here keeps f literal, so
      // that it waits below the mark for APP instead of running at once.
      if (used > 0) {  // f( : a function call
        if (int e = feScanPushCode(src, kCodeMark)) return e;
        ++slashes;
        break;
      }
      if (slashes == 1) return feScanString(src, 2, out);
      if (slashes == 2) {
        // The compiled expression is returned first; the code left behind then yields exec, which
        // runs it.
        if (int e = feInfixCompile(src, out)) return e;
        return feScanPushCode(src, kCodeExec);
      }
      feScanUngetc(src, c);
      break;
    }
    // a:b returns a here and leaves the code that makes the next call read b as a key. After a
    // slash the colon is an ordinary character of the name.
    if (c == ':' && slashes == 0) {
      if (int e = feScanPushCode(src, kCodeMember)) return e;
      break;
    }
    // Names are cut later anyway; the buffer stops growing here.
    if (used < FE_SCAN_STRING_MAX) bufPut(c);
  }
  // buf is still null if no character has ever been collected, as with a lone "/".
  const char* text = buf ? buf : "";
  int32_t n = used;
  // A macro's text replaces the name before the tests below, so a macro can stand for a number. An
  // unknown one ends the scan with -1.
  if (n > 0 && text[0] == '#') {
    if (!feMacroFind(text + 1, n - 1, &text, &n)) return -1;
  }
  // Looked up during scanning, so the token is the value the name has now. This comes before the
  // number test: //12 looks up the name 12.
  if (slashes >= 2) {
    FeObj key;
    if (int rc = feMakeName(&key, text, n)) return rc;
    return feDictLoad(&key, out);
  }
  // Numbers win over names even after one slash, so /12 is the integer 12.
  if (feScanNumber(text, n, out)) return 0;
  if (int rc = feMakeName(out, text, n)) return rc;
  if (slashes == 0 && !memberKey) out->flags |= FE_EXEC;
  return 0;
}

// Reads the key after a colon and leaves the code for the load. The end of the source is let
// through here, and readName then meets it again.
int readMember(FeObj* src, FeObj* out) {
  int32_t c;
  bool twice = false;
  int rc = feScanGetc(src, &c);
  if (rc == 0) {
    if (c == ':')
      twice = true;
    else
      feScanUngetc(src, c);
  } else if (rc != FE_EOF) {
    return rc;
  }
  if (int e = readName(src, out, true)) return e;
  out->flags &= static_cast<uint16_t>(~FE_EXEC);
  // Pushed after any code readName left, so it comes back first: a:f(x) gives a, /f, LOAD, mark,
  // x, APP.
  return feScanPushCode(src, twice ? kCodeDupLoad : kCodeLoad);
}

int scan(FeObj* src, FeObj* out, int32_t depth) {
  for (;;) {
    int32_t c;
    if (int rc = feScanGetc(src, &c)) return rc;
    switch (c) {
      case 0: case 9: case 10: case 12: case 13: case 32: case ',':
        continue;
      case '%':
        // If the source ends inside a comment, the result is the plain FE_EOF, so a last line
        // needs no line end.
        while (c != 10 && c != 12 && c != 13) {
          if (int rc = feScanGetc(src, &c)) return rc;
        }
        continue;
      case '(': return feScanString(src, 0, out);
      // Closes the call that readName opened at f(. Parentheses inside string literals never get
      // here, since feScanString consumes them.
      case ')': return execName("APP", out);
      case '<': {
        // One character of lookahead tells "<<" from a hex string; anything else goes back to be
        // read as the first digit.
        int rc = feScanGetc(src, &c);
        if (rc == 0 && c == '<') return execName("<<", out);
        if (rc == 0) feScanUngetc(src, c);
        else if (rc != FE_EOF) return rc;
        return readHex(src, out);
      }
      case '>': {
        int rc = feScanGetc(src, &c);
        if (rc == 0 && c == '>') return execName(">>", out);
        if (rc == 0) feScanUngetc(src, c);
        return rc == 0 || rc == FE_EOF ? FE_SYNTAXERROR : rc;
      }
      case '[': return execName("[", out);
      case ']': return execName("]", out);
      case '{': return readProc(src, out, depth);
      case '}': return FE_SCAN_ENDPROC;
      case 132: case 134: case 136: case 142: case 143: case 160:
        return readBinary(src, c, out);
      // Codes arrive as plain bytes like the rest of the source, so their values must stay apart
      // from the binary token codes above.
      case kCodeLoad: return execName("LOAD", out);
      case kCodeXop: return execName("xop", out);
      case kCodeMember: return readMember(src, out);
      case kCodeMark: return execName("mark", out);
      case kCodeXmark: return execName("xmark", out);
      case kCodeExec: return execName("exec", out);
      case kCodeDupLoad: return execName("DUPLOAD", out);
      default:
        feScanUngetc(src, c);
        return readName(src, out, false);
    }
  }
}

int digitOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any base radixNumber accepts, so its digit test rejects the character.
  return 99;
}

// Reads base#digits: 16#FF is 15 * 16 + 15 = 255. The base takes one or two digits, from 2 to 36,
// and at least one digit must follow the hash.
bool radixNumber(const char* t, int32_t n, FeObj* out) {
  int32_t hash = 0;
  while (hash < n && t[hash] >= '0' && t[hash] <= '9') ++hash;
  if (hash == 0 || hash > 2 || hash >= n - 1 || t[hash] != '#') return false;
  int base = hash == 1 ? t[0] - '0' : (t[0] - '0') * 10 + (t[1] - '0');
  if (base < 2 || base > 36) return false;
  // Unsigned, so large values wrap at 32 bits instead of overflowing: 16#FFFFFFFF gives -1.
  uint32_t v = 0;
  for (int32_t k = hash + 1; k < n; ++k) {
    int d = digitOf(t[k]);
    if (d >= base) return false;
    v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
  }
  feMakeInt(out, static_cast<int32_t>(v));
  return true;
}

double tenTo(int32_t e) { return std::pow(10.0, static_cast<double>(e)); }

}  // namespace

bool feScanNumber(const char* t, int32_t n, FeObj* out) {
  if (n <= 0) return false;
  // The radix reading is final: if it fails, the text is no number and readName makes it a name.
  if (t[0] >= '0' && t[0] <= '9' && std::memchr(t, '#', static_cast<size_t>(n))) return radixNumber(t, n, out);
  int32_t i = 0;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    if (n < 2) return false;
    negative = t[0] == '-';
    i = 1;
  }
  double whole = 0, fraction = 0;
  int32_t digits = 0, fractionDigits = 0, exponent = 0;
  bool dot = false, hasExponent = false;
  // Summed as a double, so a long run of digits cannot overflow an integer. Whole numbers above
  // 2147483647 come out as reals.
  for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) whole = whole * 10 + (t[i] - '0');
  if (i < n && t[i] == '.') {
    dot = true;
    // The digits are summed as a whole number and scaled once at the end: .25 is 25 / 100.
    for (++i; i < n && t[i] >= '0' && t[i] <= '9'; ++i, ++fractionDigits) fraction = fraction * 10 + (t[i] - '0');
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    hasExponent = true;
    bool down = false;
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) down = t[i++] == '-';
    int32_t expDigits = 0;
    for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i, ++expDigits) {
      // Stops growing once it reaches 100000, which keeps it inside an int32_t, while the
      // remaining digits are still consumed.
      if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
    }
    if (expDigits == 0) return false;
    if (down) exponent = -exponent;
  }
  // Any character left over makes the whole text a name, as in 12ab.
  if (i != n) return false;
  if (!dot && !hasExponent) {
    // The magnitude is checked before it becomes an integer.
    if (whole <= 2147483647.0) {
      auto v = static_cast<int32_t>(whole);
      feMakeInt(out, negative ? -v : v);
    } else {
      feMakeReal(out, negative ? -whole : whole);
    }
    return true;
  }
  double v;
  if (digits == 0 && fractionDigits == 0) {
    // With no digits at all, "." is 0 and a bare exponent scales 1, so e3 is 1000.
    v = hasExponent ? 1.0 : 0.0;
  } else {
    v = whole;
    if (fractionDigits > 0) v += fraction / tenTo(fractionDigits);
  }
  if (exponent > 0) v *= tenTo(exponent);
  // Dividing keeps small powers exact: 1.5e-3 is 1.5 / 1000, and 1000 has an exact double where
  // 0.001 has none.
  if (exponent < 0) v /= tenTo(-exponent);
  feMakeReal(out, negative ? -v : v);
  return true;
}

int feScanGetc(FeObj* src, int32_t* ch) {
  if (feIs(src, FeType::String)) {
    // Zero means no code is waiting, so 0 itself cannot be pushed as a code.
    if (src->spare) {
      *ch = src->spare & 0xFF;
      src->spare = static_cast<uint16_t>(src->spare >> 8);
      return 0;
    }
    return feStringGetc(src, ch);
  }
  return feGetc(src, ch);
}

// For a string this is valid only for a character just read from the body, not for a code taken
// from spare, because it moves the view back by one.
int feScanUngetc(FeObj* src, int32_t ch) {
  if (feIs(src, FeType::String)) {
    // The byte is still in the body: step back over it, write nothing.
    if (src->start == 0) return FE_EOF;
    --src->start;
    ++src->len;
    return 0;
  }
  return feUngetc(src, ch);
}

int feScanPushCode(FeObj* src, int32_t code) {
  if (feIs(src, FeType::String)) {
    // A used high byte means both places are taken.
    if (src->spare & 0xFF00) return FE_IOERROR;
    // The newest code goes in the low byte and is read first: 171 and then 166 make 0xABA6, which
    // gives back 166 and then 171.
    src->spare = static_cast<uint16_t>(src->spare << 8 | (code & 0xFF));
    return 0;
  }
  return feUngetc(src, code);
}

int feScanString(FeObj* src, int mode, FeObj* out) {
  used = 0;
  // The opening parenthesis is already consumed, so a ")" at depth 0 ends the string, while
  // balanced inner pairs are kept as text.
  int32_t depth = 0;
  for (;;) {
    int32_t c;
    int rc = feScanGetc(src, &c);
    if (rc == FE_EOF) return FE_SYNTAXERROR;
    if (rc) return rc;
    if (mode == 1 && c == '"') break;
    if (c == '(') {
      ++depth;
    } else if (c == ')' && mode != 1) {
      if (--depth < 0) break;
    } else if (c == '\\') {
      rc = feScanGetc(src, &c);
      if (rc == FE_EOF) return FE_SYNTAXERROR;
      if (rc) return rc;
      if (c == 10 || c == 13) continue;
      // An escaped character is stored without touching depth, so \( and \) need no partner. One
      // that is neither a known escape nor octal stands for itself.
      if (int e = strEscape(c); e >= 0) {
        c = e;
      } else if (strIsOctal(c)) {
        // Takes up to three octal digits and keeps the low eight bits: \101 is 65, and \777 is 511
        // cut to 255.
        int32_t v = c - '0';
        for (int k = 0; k < 2; ++k) {
          int32_t d;
          rc = feScanGetc(src, &d);
          if (rc == FE_EOF) break;
          if (rc) return rc;
          if (!strIsOctal(d)) {
            feScanUngetc(src, d);
            break;
          }
          v = v * 8 + (d - '0');
        }
        c = v & 0xFF;
      }
    }
    bufPut(c);
    // Tested after each byte, so buf certainly holds the 20 bytes the message quotes.
    if (used > FE_SCAN_STRING_MAX) {
      std::string message = "SString too long [" + std::string(buf, 20) + "...]";
      feSeams.message(message.c_str());
      return FE_LIMITCHECK;
    }
  }
  // Translation may change the length and move the buffer, so it gets the addresses of both.
  // Unless it returns 0, the old length stands.
  if (mode != 2 && used > 0) {
    int32_t n = used;
    if (translateInPlace(&buf, &n, &cap) == 0) used = n;
  }
  return feMakeString(out, buf, used);
}

int feScanNext(FeObj* source, FeObj* out) {
  int rc = scan(source, out, 0);
  return rc == FE_SCAN_ENDPROC ? FE_SYNTAXERROR : rc;
}

void feScanClose() {
  uFree(&buf);
  // With no capacity left, the next bufPut allocates again, so scanning can resume after a close.
  cap = 0;
  used = 0;
  feMacroClear();
}

// Pushes the rest of a string source, the token and true: (12 ab) leaves (ab) 12 true. A file
// source is not pushed back. Any scan failure, not just the end of the text, gives a lone false.
int feOpToken(const FeObj* source) {
  if (!feIs(source, FeType::String) && !feIs(source, FeType::File)) return FE_UNIMPLEMENTED;
  FeObj src, token, flag;
  // Scanning advances the view, so it works on a duplicate and leaves the operand's own view
  // alone.
  feDup(source, &src);
  int rc = feScanNext(&src, &token);
  if (rc) {
    feFree(&src);
    feMakeBool(&flag, 0);
    return fePushFree(&feOperandStack, &flag);
  }
  if (feIs(&src, FeType::String)) {
    if (int e = fePushFree(&feOperandStack, &src)) {
      feFree(&src);
      feFree(&token);
      return e;
    }
  } else {
    feFree(&src);
  }
  if (int e = fePushFree(&feOperandStack, &token)) {
    feFree(&token);
    return e;
  }
  feMakeBool(&flag, 1);
  return fePushFree(&feOperandStack, &flag);
}

namespace {

FeObj postApply;

// The executor's end of text is a token with no type.
int scanForExec(FeObj* source, FeObj* token) {
  int rc = feScanNext(source, token);
  if (rc == FE_EOF) {
    token->flags = 0;
    return 0;
  }
  return rc;
}

// Takes the entry at the depth out of the operand stack.
void removeAt(int32_t depth, FeObj* out) {
  FeStack* s = feOperandStack;
  FeObj* e = feStackEntries(s);
  // top is the index of the top entry itself, so depth 0 means that entry.
  int32_t at = s->top - depth;
  *out = e[at];
  for (int32_t k = at; k < s->top; ++k) e[k] = e[k + 1];
  --s->top;
}

// Runs once the procedure has finished: the n entries above the mark are its results, and taking
// out the mark alone leaves them in place.
int markPostApply() {
  int32_t n;
  if (int rc = feCountToType(feOperandStack, FeType::Mark, &n)) return rc;
  FeObj mark;
  removeAt(n, &mark);
  return 0;
}

}  // namespace

int feOpApp() {
  int32_t n;
  if (int rc = feCountToType(feOperandStack, FeType::Mark, &n)) return rc;
  // With /f mark 1 2, n is 2, the mark lies at depth 2 and the procedure at depth 3, so four
  // entries are needed.
  if (n + 1 >= feStackDepth(feOperandStack)) return FE_STACKUNDERFLOW;
  const FeObj* marker = feLazyMarker<markPostApply>(&postApply, "@aFuncPostApply", 0);
  // Reserved before the operand stack is changed, so a failure leaves the call's operands as they
  // were. It also covers the push of proc below.
  if (int rc = feStackReserve(&feExecStack, 1)) return rc;
  FeObj proc;
  removeAt(n + 1, &proc);
  proc.flags |= FE_EXEC;
  // The marker replaces the top execution entry and the procedure goes above it, so the procedure
  // runs first and markPostApply after it.
  FeObj* top = feStackPeek(feExecStack, 0);
  feFree(top);
  feDup(marker, top);
  fePushFree(&feExecStack, &proc);
  feExecChanged();
  return 0;
}

constexpr FeOpDef kScanDefs[] = {
    feOpDef<feOpToken>("token", "O"),
    feOpDef<feOpApp>("APP", ""),
    feOpDef<feOpInclude>("aInclude", "S"),
};

std::span<const FeOpDef> feScanOpDefs() { return kScanDefs; }

void feScanOpsInit() {
  feExecSeams.scanToken = scanForExec;
}
