/*
 * Lets native code read typed interpreter values, push results, run formatted script text and
 * convert between numbers and unit texts. Unit and work-plane conversions go through the
 * feApiSeams table, which starts with the plain defaults below; the built-ins read it at each
 * call, so a function assigned later takes effect without registering them again. Push functions
 * build a value locally and hand it to pushValue, which settles its ownership. Angles are held in
 * turns and written in degrees.
 */
#include "fe/api.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/alloc.h"
#include "base/log.h"
#include "base/util.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/conwin.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"

namespace {

constexpr int32_t kExecfBuffer = 2560;
constexpr int32_t kExpressionSyntax = -4135;
constexpr int32_t kMaxPieces = 16;
constexpr int32_t kFormatBuffer = 250;

// ---- Stand-ins until work planes and units exist ----------------------------

void copyXVect(int32_t, const double in[3], double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = in[k];
}

// A plain decimal number filling the whole text (blanks around it allowed).
int parsePlain(const char* text, int32_t length, double* out) {
  // The text comes with a length and need not be terminated, but strtod needs a terminator, hence
  // the copy. For "12mm" the scan stops at "m", which gives kExpressionSyntax and leaves *out
  // untouched.
  std::string s(text, static_cast<size_t>(length));
  const char* p = s.c_str();
  char* end = nullptr;
  double d = std::strtod(p, &end);
  if (end == p) return kExpressionSyntax;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return kExpressionSyntax;
  *out = d;
  return 0;
}
int parseDegrees(const char* text, int32_t length, double* out) {
  // Degrees become turns, so "90" gives 0.25. The local keeps *out unwritten when the parse fails.
  double d;
  if (int rc = parsePlain(text, length, &d)) return rc;
  *out = d / 360.0;
  return 0;
}
int parseDimension(const char* text, int32_t length, int32_t, double* out) { return parsePlain(text, length, out); }

int formatPlain(double value, char* buffer, int32_t size) {
  // "%g" keeps six significant digits, so 1234567 is written as 1.23457e+06.
  std::snprintf(buffer, static_cast<size_t>(size), "%g", value);
  return 0;
}
int formatLength(double value, char* buffer, int32_t size, int32_t) { return formatPlain(value, buffer, size); }
int formatScalar(double value, char* buffer, int32_t size, int32_t) { return formatPlain(value, buffer, size); }
int formatAngle(double turns, char* buffer, int32_t size, int32_t) { return formatPlain(turns * 360.0, buffer, size); }

int newText(const char* buffer, char** text, int32_t* length) {
  *length = static_cast<int32_t>(std::strlen(buffer));
  *text = nullptr;
  strMake(buffer, *length, text);
  return 0;
}
int valueText(double value, int32_t, char** text, int32_t* length) {
  char buffer[256];
  formatPlain(value, buffer, sizeof buffer);
  return newText(buffer, text, length);
}
// Calls valueText directly, so assigning another cv2s to the seams does not change this text.
int angleText(double turns, char** text, int32_t* length) { return valueText(turns * 360.0, 0, text, length); }

constexpr FeApiSeams kFeApiDefaults = {.wpXVect = copyXVect,
                                       .stringToLength = parsePlain,
                                       .stringToAngle = parseDegrees,
                                       .expEval = parsePlain,
                                       .cs2v = parseDimension,
                                       .lengthToStr = formatLength,
                                       .angleToStr = formatAngle,
                                       .scalarToStr = formatScalar,
                                       .cv2s = valueText,
                                       .angleToString = angleText};

// ---- The module's built-ins ---------------------------------------------------

// The parameter of a text-to-array built-in picks its parser, that of an
// array-to-text built-in its formatter (each at its default precision).
enum Parser : intptr_t { kParseLength, kParseAngle, kParseFactor };
// The numbering differs from Parser: 0 is the angle here but the length there, so the two sets of
// constants cannot be exchanged.
enum Formatter : intptr_t { kFormatAngle, kFormatLength, kFormatFactor };

int parseWith(intptr_t which, const char* text, int32_t length, double* out) {
  switch (which) {
    case kParseLength: return feApiSeams.stringToLength(text, length, out);
    case kParseAngle: return feApiSeams.stringToAngle(text, length, out);
    default: return feApiSeams.expEval(text, length, out);
  }
}

int formatWith(intptr_t which, double value, char* buffer, int32_t size) {
  switch (which) {
    case kFormatAngle: return feApiSeams.angleToStr(value, buffer, size, -1);
    case kFormatLength: return feApiSeams.lengthToStr(value, buffer, size, 255);
    default: return feApiSeams.scalarToStr(value, buffer, size, -1);
  }
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "1;2; 3" -> [1 2 3]. A piece that does not parse keeps the last value read.
int textToArray(FeText text, intptr_t parser, FeObj* out) {
  double values[kMaxPieces];
  int32_t n = 0;
  double last = 0;
  const char* p = text.text;
  const char* end = text.text + text.length;
  while (n < kMaxPieces && p < end) {
    const char* semi = static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(end - p)));
    const char* stop = semi ? semi : end;
    // Only the last piece is tested for being blank, so "1;2; " gives two values. A blank piece in
    // the middle still reaches the parser, fails there and repeats its predecessor: "1; ;3" gives
    // [1 1 3]. Pieces after the sixteenth are dropped.
    if (!semi) {
      while (p < stop && isBlank(*p)) ++p;
      if (p == stop) break;
    }
    // Keeping the last value relies on the parser leaving its output alone on failure, as
    // parsePlain and parseDegrees do. A parser assigned to the seams has to do the same.
    parseWith(parser, p, static_cast<int32_t>(stop - p), &last);
    values[n++] = last;
    if (!semi) break;
    p = semi + 1;
  }
  return feMakeRealArray(out, values, n);
}

int arrayToText(const FeObj* v, intptr_t formatter, FeTextOut* out) {
  if (!feIs(v, FeType::Array)) return FE_TYPECHECK;
  std::string joined;
  for (int32_t k = 0; k < v->len; ++k) {
    double d;
    if (feValNum(feArrayAt(v, k), &d)) return FE_TYPECHECK;
    // One byte more than the formatter is told about, and all zero, so the piece reads as empty
    // text if the formatter writes nothing.
    char piece[kFormatBuffer + 1] = {};
    formatWith(formatter, d, piece, kFormatBuffer);
    if (k) joined += "; ";
    joined += piece;
  }
  // The output is written only after every element has been formatted, so a non-number gives
  // FE_TYPECHECK without a partial text. With the default seams the angles [0.25 0.5] give "90;
  // 180".
  out->length = static_cast<int32_t>(joined.size());
  out->text = nullptr;
  strMake(joined.data(), out->length, &out->text);
  return 0;
}

int aPostFEWindow() {
  consoleOpen();
  return 0;
}

// Log redirection is an empty hook: only the argument's type is checked.
int aSetLogFile(const FeObj* file) {
  return feIs(file, FeType::Null) || feIs(file, FeType::File) ? 0 : FE_TYPECHECK;
}

int32_t debugProc;  // kept for scripts; nothing reads it
int aDebugProc(int32_t n) {
  debugProc = n;
  return 0;
}

// No double-byte character sets.
int isJis(int32_t* out) {
  *out = 0;
  return 0;
}

int aGetCurAppVer(int32_t* out) {
  *out = 8;
  return 0;
}

bool isKind(const char* kind, const char* name) { return kind && std::strncmp(kind, name, 3) == 0; }

int pushValue(FeObj* v) {
  // The value is given up whichever way the push goes: the stack has it on success, and it is
  // freed here on failure. Callers must not free it afterwards.
  if (int rc = fePushFree(&feOperandStack, v)) {
    feFree(v);
    return rc;
  }
  return 0;
}

}  // namespace

FeApiSeams feApiSeams = kFeApiDefaults;
void feApiSeamsReset() { feApiSeams = kFeApiDefaults; }

// ---- Value readers ------------------------------------------------------------

int feValText(const FeObj* v, const char** text, int32_t* length) {
  if (v && feIs(v, FeType::String)) {
    feValString(v, text, length);
    return 0;
  }
  if (v && feIs(v, FeType::Name)) {
    feValNameStr(v, text, length);
    return 0;
  }
  // Only a null value clears the outputs; a value of another type leaves them as the caller set
  // them.
  if (!v) {
    *text = nullptr;
    *length = 0;
  }
  return FE_TYPECHECK;
}

int feValNum(const FeObj* v, double* out) {
  if (feIs(v, FeType::Int)) *out = v->i;
  else if (feIs(v, FeType::Real)) *out = v->r;
  else return FE_TYPECHECK;
  return 0;
}

int feValLong(const FeObj* v, int32_t* out) {
  // A real is refused even when it is whole: 2.0 gives FE_TYPECHECK, not 2.
  if (!feIs(v, FeType::Int)) return FE_TYPECHECK;
  *out = v->i;
  return 0;
}

namespace {
int readExactly(const FeObj* v, int32_t n, double* out) {
  if (!feIs(v, FeType::Array) || v->len != n) return FE_TYPECHECK;
  // Numbers are collected here first so that a non-number at any position leaves the caller's
  // array unwritten. The nine slots are the upper limit for n.
  double d[9];
  for (int32_t k = 0; k < n; ++k)
    if (feValNum(feArrayAt(v, k), &d[k])) return FE_TYPECHECK;
  std::memcpy(out, d, sizeof(double) * static_cast<size_t>(n));
  return 0;
}
}  // namespace

int feValVect3(const FeObj* v, double out[3]) { return readExactly(v, 3, out); }
int feValReal9(const FeObj* v, double out[9]) { return readExactly(v, 9, out); }

int feValReals(const FeObj* v, int32_t* n, double* out) {
  if (!feIs(v, FeType::Array)) {
    *n = 0;
    return FE_TYPECHECK;
  }
  // Unlike readExactly this writes straight into the caller's array, so numbers read before a stop
  // remain there. With room for 5, an array of 1, 2 and a string gives *n = 2 and -1; with room
  // for 2, three numbers also give *n = 2 and -1.
  int32_t read = 0;
  while (read < *n && read < v->len && feValNum(feArrayAt(v, read), &out[read]) == 0) ++read;
  *n = read;
  return read == v->len ? 0 : -1;
}

int ClearFeObj(FeObj* v) {
  std::memset(v, 0, sizeof *v);
  return 0;
}

// ---- Stack services -----------------------------------------------------------

int fePopBool() {
  if (feStackDepth(feOperandStack) < 1) return 0;
  FeObj v;
  fePop(feOperandStack, &v);
  // The type test comes first so that feValBool is asked only about booleans, and the answer is
  // taken before the value is freed.
  int b = feIs(&v, FeType::Bool) && feValBool(&v);
  feFree(&v);
  return b;
}

int feLongPop(int32_t* out) {
  if (feStackDepth(feOperandStack) < 1) return FE_STACKUNDERFLOW;
  FeObj v;
  fePop(feOperandStack, &v);
  int rc = feValLong(&v, out);
  feFree(&v);
  return rc;
}

int feStrPush(const char* text, int32_t length) {
  FeObj v;
  if (int rc = feMakeString(&v, text, length)) return rc;
  return pushValue(&v);
}

int feRealPush(double d) {
  FeObj v;
  feMakeReal(&v, d);
  return pushValue(&v);
}

int feLongPush(int32_t n) {
  FeObj v;
  feMakeInt(&v, n);
  return pushValue(&v);
}

int feMarkPush() {
  FeObj v;
  feMakeMark(&v);
  return pushValue(&v);
}

int feFobPush(void* rec) {
  FeObj v;
  feFobMake(&v, rec);
  return pushValue(&v);
}

int feVect3Push(int32_t mode, const double xyz[3]) {
  // The conversion works on a copy, so the caller's coordinates stay as they were. The mode here
  // is not the seam's mode: 0 (vector) becomes seam mode 3 and 1 (point) becomes seam mode 2.
  double p[3] = {xyz[0], xyz[1], xyz[2]};
  if (mode == 0) feApiSeams.wpXVect(3, p, p);
  else if (mode == 1) feApiSeams.wpXVect(2, p, p);
  FeObj v;
  if (int rc = feMakeRealArray(&v, p, 3)) return rc;
  return pushValue(&v);
}

int feMakeRealArray(FeObj* out, const double* values, int32_t count) {
  if (int rc = feMakeArray(out, nullptr, count)) return rc;
  for (int32_t k = 0; k < count; ++k) feMakeReal(feGetPtr(out, k), values[k]);
  return 0;
}

// ---- Running script -------------------------------------------------------------

int feExecf(const char* format, ...) {
  static char buffer[kExecfBuffer];
  va_list ap;
  va_start(ap, format);
  // vsnprintf returns the length the whole text would need, not what it stored, so a result of
  // 2560 or more means the text was cut. The longest text that runs has 2559 characters.
  int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  // A cut text could end inside a string or a procedure: run none of it.
  if (n < 0 || n >= kExecfBuffer) return FE_LIMITCHECK;
  return feExecuteX(buffer);
}

// ---- Conversions ----------------------------------------------------------------

void feArgWPConvert(double xyz[3], int32_t kind) {
  int32_t mode;
  switch (kind) {
    case 1: mode = 0; break;
    case 2: mode = 1; break;
    case 257: mode = 2; break;
    case 258: mode = 3; break;
    default: panic("bad flag"); return;
  }
  // The result overwrites xyz, which relies on the seam accepting the same array as input and
  // output.
  feApiSeams.wpXVect(mode, xyz, xyz);
}

int unitValToStr(const char* kind, const FeObj* value, char** text, int32_t* length) {
  double d;
  if (isKind(kind, "len") || isKind(kind, "sca")) {
    if (int rc = feValNum(value, &d)) return rc;
    // The dimension tells the formatter what the number is: 1 for "len", 0 for "sca". The default
    // valueText ignores it.
    return feApiSeams.cv2s(d, isKind(kind, "len") ? 1 : 0, text, length);
  }
  if (isKind(kind, "ang")) {
    if (int rc = feValNum(value, &d)) return rc;
    return feApiSeams.angleToString(d, text, length);
  }
  if (isKind(kind, "int")) {
    int32_t n;
    if (int rc = feValLong(value, &n)) return rc;
    char buffer[33];
    std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(n));
    return newText(buffer, text, length);
  }
  return -1;
}

int unitStrToVal(const char* kind, const char* text, int32_t length, FeObj* out) {
  double d = 0;
  if (isKind(kind, "len") || isKind(kind, "sca") || isKind(kind, "int")) {
    // "int" shares the number parser with "sca", so a text with a fraction is accepted and
    // uRound32 makes it an integer. In the other direction unitValToStr accepts only an integer
    // value for "int".
    if (int rc = feApiSeams.cs2v(text, length, isKind(kind, "len") ? 1 : 0, &d)) return rc;
    if (isKind(kind, "int")) feMakeInt(out, uRound32(0, d));
    else feMakeReal(out, d);
    return 0;
  }
  if (isKind(kind, "ang")) {
    if (int rc = feApiSeams.stringToAngle(text, length, &d)) return rc;
    feMakeReal(out, d);
    return 0;
  }
  return -1;
}

void uLogText(const char* text, int32_t length) { uLogWrite(text, length); }

// ---- Module init and close ------------------------------------------------------

void feApiInit() {
  // The signature letters have to agree with the function's parameter list: the text or array and
  // the fixed parameter stand before "#", the result behind it. The last argument arrives as the
  // function's parser or formatter, which lets one function serve several script names.
  feInstallOpDS<textToArray>("aStringToLengthArray", "SP#O", kParseLength);
  feInstallOpDS<textToArray>("aStringToAngleArray", "SP#O", kParseAngle);
  feInstallOpDS<textToArray>("aStringToAngleArray2", "SP#O", kParseAngle);
  feInstallOpDS<textToArray>("aStringToFactorArray", "SP#O", kParseFactor);
  feInstallOpDS<arrayToText>("aAngleArrayToString", "OP#S", kFormatAngle);
  feInstallOpDS<arrayToText>("aLengthArrayToString", "OP#S", kFormatLength);
  feInstallOpDS<arrayToText>("aFactorArrayToString", "OP#S", kFormatFactor);
  feInstallOpDS<aPostFEWindow>("aPostFEWindow", "!");
  feInstallOpDS<aSetLogFile>("aSetLogFile", "O");
  feInstallOpDS<aDebugProc>("aDebugProc", "!i");
  feInstallOpDS<isJis>("IsJIS", "!#I");
  feInstallOpDS<aGetCurAppVer>("aGetCurAppVer", "!#I");
}
