// The evaluator is operator precedence over two bounded stacks on its own
// frame: pending values (with their dimensions) and pending operators. An
// operand is expected at the start and after every operator; '(' sits on the
// operator stack until its ')' (or the end of the text, which is an error).
// Only the call-argument list is module state, and every call restores its
// count, so evaluations may nest (call arguments, name callbacks, scripts
// that evaluate again) up to kExprMaxDepth.
#include "model/expr.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "fe/api.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "model/units.h"

namespace {

constexpr int kMaxValues = 32;
constexpr int kMaxOps = 31;
constexpr int32_t kMaxExponent = 400;
constexpr int32_t kSysInfoDecimal = 101;

// Packs both characters into one code above 255, so "<=" (60 * 256 + 61 = 15421) cannot be
// mistaken for a single-character operator.
constexpr uint16_t op2(char a, char b) { return static_cast<uint16_t>(static_cast<uint8_t>(a) * 256 + static_cast<uint8_t>(b)); }
constexpr uint16_t kNe = op2('!', '='), kEq = op2('=', '='), kLe = op2('<', '='), kGe = op2('>', '=');
constexpr uint16_t kAnd = op2('&', '&'), kOr = op2('|', '|');
constexpr uint16_t kNeg = 'N';
constexpr uint16_t kEnd = 0;

// A higher number binds tighter. ':' divides like '/' but ranks below '+' and '-', so 1+1:2+2 is
// (1+1)/(2+2) = 0.5. "&&" and "||" share the lowest rank and group from the left: 1 || 1 && 0 is
// (1 || 1) && 0 = 0.
int precedence(uint16_t op) {
  switch (op) {
    case kNe: case kEq: case kGe: case kLe: case '>': case '<': return 5;
    case ':': return 12;
    case '+': case '-': return 13;
    case '*': case '/': case '%': return 14;
    case kNeg: return 15;
    case '(': case ')': return 1;
    default: return -1;  // "&&", "||" and the end marker
  }
}

char decimalChar = '.';
int32_t depth = 0;
// Nested calls share this list: each evalCall works above the size it found and cuts back to it.
// It is addressed by index because a nested call may grow and move the storage.
std::vector<double> callArgs;

struct Value {
  double v;
  int32_t dim;
};

struct Eval {
  Value values[kMaxValues];
  int nValues = 0;
  uint16_t ops[kMaxOps];
  int nOps = 0;

  int push(double v, int32_t dim) {
    if (nValues == kMaxValues) return kExprSyntax;
    values[nValues++] = {v, dim};
    return 0;
  }
  int pushOp(uint16_t op) {
    if (nOps == kMaxOps) return kExprSyntax;
    ops[nOps++] = op;
    return 0;
  }
  int apply(uint16_t op);
  int reduce(uint16_t op);
};

bool isNaN(double v) { return std::isnan(v); }
bool truth(double v) { return v != 0 && !isNaN(v); }

// With a NaN on either side "<", "<=" and "==" give 1 and ">", ">=" and "!=" give 0, so each test
// stays the opposite of its counterpart. "&&" and "||" count NaN as false.
double compare(uint16_t op, double l, double r) {
  const bool nan = isNaN(l) || isNaN(r);
  switch (op) {
    case '<': return nan || l < r;
    case '>': return l > r;
    case kLe: return nan || l <= r;
    case kGe: return l >= r;
    case kEq: return nan || l == r;
    case kNe: return !nan && l != r;
    case kAnd: return truth(l) && truth(r);
    default: return truth(l) || truth(r);  // kOr
  }
}

// Takes the top one or two values and leaves the result in the lower slot. Too few values is how a
// missing operand, as in "1+", comes to light. '*' adds dimensions and '/' subtracts them, so a
// length times a length is an area (1 + 1 = 2).
int Eval::apply(uint16_t op) {
  if (op == kNeg) {
    if (nValues < 1) return kExprSyntax;
    values[nValues - 1].v = -values[nValues - 1].v;
    return 0;
  }
  if (nValues < 2) return kExprSyntax;
  Value& l = values[nValues - 2];
  const Value r = values[--nValues];
  switch (op) {
    case '*':
      l.v *= r.v;
      l.dim += r.dim;
      return 0;
    case '/':
    case ':':
      l.v /= r.v;
      l.dim -= r.dim;
      return 0;
    default: break;
  }
  // The operand of the smaller dimension is taken in the display unit.
  double rv = r.v;
  // With a display factor of 10, the number 2 plus a length of 30 becomes 2 * 10 + 30 = 50 with
  // dimension 1. Equal dimensions are not scaled.
  if (l.dim < r.dim) {
    l.v *= unitDefault(r.dim - l.dim);
    l.dim = r.dim;
  } else if (r.dim < l.dim) {
    rv *= unitDefault(l.dim - r.dim);
  }
  if (op == '+') l.v += rv;
  else if (op == '-') l.v -= rv;
  else l.v = compare(op, l.v, rv);
  return 0;
}

// Applies pending operators of at least op's precedence; ')' and the end
// marker apply all of them. ')' consumes its '('; the end marker must find
// none left. "&&" and "||" stop at a '(' and ')' reduces them, so that
// inside parentheses they combine what the parentheses hold.
int Eval::reduce(uint16_t op) {
  const int p = precedence(op);
  const bool all = op == ')' || op == kEnd;
  if (op != '(') {
    // The test is >= and not >, so that equal ranks group from the left: in 8-3-2 the second '-'
    // first applies the one before it, giving 3. '(' ranks 1, which stops arithmetic and
    // comparisons here; "&&" and "||", at -1, get past this test and need the break below.
    while (nOps > 0 && (all || precedence(ops[nOps - 1]) >= p)) {
      const uint16_t top = ops[nOps - 1];
      if (top == '(') {
        if (op == ')') {
          --nOps;
          return 0;
        }
        if (op == kEnd) return kExprSyntax;  // an unclosed '('
        break;
      }
      --nOps;
      if (int rc = apply(top)) return rc;
    }
    if (op == ')') return kExprSyntax;  // no pending '('
    if (op == kEnd) return 0;
  }
  return pushOp(op);
}

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) || static_cast<uint8_t>(c) == 0xAD; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The two-character operator at p (the first character known), or 0.
uint16_t twoCharOp(const char* p, const char* end) {
  if (end - p < 2) return 0;
  if (p[1] == '=' && std::strchr("!<=>", p[0])) return op2(p[0], '=');
  if ((p[0] == '&' || p[0] == '|') && p[1] == p[0]) return op2(p[0], p[0]);
  return 0;
}

// The call "name(a; b; ...)": p stands after the '('. On success p stands
// after the closing ')' and the result is pushed as a plain number.
int evalCall(Eval& e, const char* name, int32_t nameLength, const char*& p, const char* end, ExprScanFn number,
             ExprScanFn scanName) {
  // base marks where this call's arguments begin. In f(1; g(2; 3)) the inner call finds one value,
  // works from index 1 and cuts the list back to 1 before its result becomes f's second argument.
  const size_t base = callArgs.size();
  int rc = 0;
  while (p < end && isBlank(*p)) ++p;
  if (p < end && *p == ')') {
    ++p;
  } else {
    // Each argument's text is cut out first and evaluated as an expression of its own, which
    // counts toward kExprMaxDepth. Nested brackets are skipped over, so that a ';' inside an inner
    // call does not end the argument. A ',' cannot separate arguments because it reads as a
    // decimal point. An empty argument, as in f(1;), fails with kExprSyntax.
    for (;;) {
      const char* start = p;
      int nest = 0;
      while (p < end && !(nest == 0 && (*p == ';' || *p == ')'))) {
        if (*p == '(' || *p == '[') ++nest;
        else if (*p == ')' || *p == ']') --nest;
        ++p;
      }
      if (p == end) {
        rc = kExprSyntax;
        break;
      }
      double v;
      int32_t dim;
      rc = exprEval(start, static_cast<int32_t>(p - start), number, scanName, &v, &dim);
      if (rc) break;
      callArgs.push_back(v);
      if (*p++ == ')') break;
    }
  }
  if (rc == 0) {
    if (nameLength == 2 && std::memcmp(name, "if", 2) == 0) name = "IF", nameLength = 2;
    else if (nameLength == 6 && std::memcmp(name, "ifelse", 6) == 0) name = "IF", nameLength = 2;
    // The height before the mark tells whether the mark is still this call's own. If the procedure
    // removed it, the count could otherwise run down to the mark of some outer caller.
    const int32_t below = feOpStackHeight();
    feMarkPush();
    for (size_t k = base; k < callArgs.size(); ++k) feRealPush(callArgs[k]);
    rc = feExecf("%.*s", static_cast<int>(nameLength), name);
    double result = 0;
    int32_t above = 0;
    // Only what the procedure left above the mark is its result; a stack
    // that lost the mark is left alone.
    const bool marked = feOpStackHeight() > below && feCountToType(feGetOpStack(), FeType::Mark, &above) == 0;
    if (rc == 0) {
      if (!marked || above == 0) {
        rc = kExprCallNoResult;
      } else {
        // The top value alone is the result, and it has to be read before cleartomark below
        // removes it along with anything else above the mark.
        const FeObj* top = feStackPeek(feGetOpStack(), 0);
        if (feIs(top, FeType::Int)) result = feValInt(top);
        else if (feIs(top, FeType::Real)) result = feValReal(top);
        else if (feIs(top, FeType::Bool)) result = feValBool(top) ? 1 : 0;
        else rc = kExprCallBadType;
      }
    }
    if (marked) feExecuteX("cleartomark");
    if (rc == 0) rc = e.push(result, 0);
  }
  callArgs.resize(base);
  return rc;
}

// One pass from left to right. operand says whether a value or an operator comes next: it tells a
// unary '-' from a binary one, and lets ')' be refused where a value is still due.
int evalText(const char* text, int32_t length, ExprScanFn number, ExprScanFn name, double* value,
             int32_t* dimension) {
  Eval e;
  bool operand = true;  // an operand is expected
  const char* p = text;
  const char* end = text + length;
  while (p < end) {
    const char c = *p;
    // Tried before the single characters, or "<=" would be taken as '<' and leave a stray '='.
    if (uint16_t op = twoCharOp(p, end)) {
      p += 2;
      if (int rc = e.reduce(op)) return rc;
      operand = true;
      continue;
    }
    if (c == '(' || c == '{') {
      ++p;
      if (int rc = e.pushOp('(')) return rc;
      operand = true;
    } else if (c == ')' || c == '}') {
      if (operand) return kExprMissingLeftParen;
      ++p;
      if (int rc = e.reduce(')')) return rc;
    } else if (c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || ((c == '+' || c == '-') && !operand)) {
      ++p;
      if (int rc = e.reduce(static_cast<uint16_t>(c))) return rc;
      operand = true;
    } else if (c == '+' || c == '-') {
      ++p;
      // Pushed without reduce: in --3 the first minus has no value yet, and reduce would try to
      // apply it. A unary '+' leaves no trace.
      if (c == '-' && e.pushOp(kNeg)) return kExprSyntax;
    } else if (isDigit(c) || exprIsDecimal(c)) {
      if (!operand) return kExprSyntax;
      if (!number) return kExprNoScanner;
      const char* before = p;
      int32_t remaining = static_cast<int32_t>(end - p);
      double v = 0;
      int32_t dim = 0;
      if (int rc = number(&p, &remaining, &v, &dim)) return rc;
      if (p <= before || p > end) return kExprSyntax;  // a scanner must consume its operand
      if (int rc = e.push(v, dim)) return rc;
      operand = false;
    } else if (isBlank(c)) {
      ++p;
    } else if (isIdentStart(c)) {
      const char* q = p;
      while (q < end && isIdentChar(*q)) ++q;
      if (!operand) return kExprNameAfterOperand;
      if (q < end && *q == '(') {
        const char* after = q + 1;
        if (int rc = evalCall(e, p, static_cast<int32_t>(q - p), after, end, number, name)) return rc;
        p = after;
      } else {
        if (!name) return kExprSyntax;
        int32_t remaining = static_cast<int32_t>(end - p);
        double v = 0;
        int32_t dim = 0;
        if (int rc = name(&p, &remaining, &v, &dim)) return rc;
        if (p < q) p = q;  // a callback that read less still ends the name
        if (int rc = e.push(v, dim)) return rc;
      }
      operand = false;
    } else {
      return kExprSyntax;
    }
  }
  if (int rc = e.reduce(kEnd)) return rc;
  // Catches empty text, which leaves no value, and "2(3)", which leaves two because no operator
  // joined them.
  if (e.nValues != 1 || e.nOps != 0) return kExprSyntax;
  *value = e.values[0].v;
  *dimension = e.values[0].dim;
  return 0;
}

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// value·base + digit over letters, digits and '_' while each digit is below
// the base.
double wholePart(const char*& p, const char* end, double base) {
  double value = 0;
  for (; p < end && isIdentChar(*p); ++p) {
    if (*p == '_') continue;
    const int d = digitValue(*p);
    // In base 10 the 'e' (14) stops the digits and is left for the exponent; in base 16 it is a
    // digit, so 0x1e5 is 485.
    if (d >= base) break;
    value = value * base + d;
  }
  return value;
}

// Squares its way up: for n = 5 (binary 101) the result takes 10 and then 10000, giving 100000.
// From n = 309 on it overflows to infinity.
double pow10i(int32_t n) {
  double result = 1, square = 10;
  for (; n > 0; n >>= 1, square *= square)
    if (n & 1) result *= square;
  return result;
}

// "aExpEval" and "?": a failure is raised.
int aExpEvalOp(FeText text, double* out) { return aExpEval(text.text, text.length, out); }
int aDecimalPtComma(int32_t* out) {
  *out = decimalChar == ',';
  return 0;
}

int lookupNone(const char*, int32_t, double*, int32_t*) { return kExprNoVariable; }
int32_t sysInfoDefault(int32_t, int32_t fallback) { return fallback; }

constexpr ExprSeams kExprDefaults = {.resolveVarLookup = lookupNone, .uiSysInfo = sysInfoDefault};

}  // namespace

ExprSeams exprSeams = kExprDefaults;
void exprSeamsReset() { exprSeams = kExprDefaults; }

char exprDecimalChar() { return decimalChar; }
bool exprIsDecimal(char c) { return c == '.' || c == ',' || c == decimalChar; }
int32_t exprEvalDepth() { return depth; }

int exprEval(const char* text, int32_t length, ExprScanFn number, ExprScanFn name, double* value,
             int32_t* dimension) {
  *value = 0;
  *dimension = 0;
  if (!text || length < 0) return kExprSyntax;
  if (depth >= kExprMaxDepth) return kExprSyntax;
  ++depth;
  int rc = evalText(text, length, number, name, value, dimension);
  --depth;
  if (rc) *value = 0, *dimension = 0;
  return rc;
}

// Reads a whole part, then an optional '#' part, fraction and exponent. In 16#ff the 16 is read
// first and then serves as the base for ff, giving 255. A lone '.' gives 0.
int exprScanNumber(const char** cursor, int32_t* remaining, double* value, int32_t*) {
  const char* p = *cursor;
  const char* end = p + *remaining;
  double base = 10;
  if (p < end && *p == '0') {
    if (end - p > 1 && (p[1] == 'x' || p[1] == 'X')) {
      base = 16;
      p += 2;
    } else {
      // The 0 stays in place and is read as the first digit, so a plain "0" still moves the
      // cursor. 017 gives 15; in 08 the scan stops before the 8, which evalText refuses as a
      // second operand.
      base = 8;
    }
  }
  double v = wholePart(p, end, base);
  if (p < end && *p == '#') {
    ++p;
    v = wholePart(p, end, v);
  }
  if (p < end && exprIsDecimal(*p)) {
    double scale = 1;
    for (++p; p < end && isDigit(*p); ++p) {
      scale /= 10;
      v += (*p - '0') * scale;
    }
  }
  if (p < end && *p == 'e') {
    ++p;
    if (p < end && *p == '+') ++p;
    bool negative = false;
    if (p < end && *p == '-') negative = true, ++p;
    int32_t exponent = 0;
    // Digits count only while the value is below 400, so it cannot pass 3999 and overflow; the
    // clamp then brings it down to 400. That is beyond a double's range, so pow10i answers
    // infinity: 1e999 becomes infinite and 1e-999 becomes 0.
    for (; p < end && isDigit(*p); ++p)
      if (exponent < kMaxExponent) exponent = exponent * 10 + (*p - '0');
    if (exponent > kMaxExponent) exponent = kMaxExponent;
    // 0 stays 0 however large the exponent.
    if (v != 0) v = negative ? v / pow10i(exponent) : v * pow10i(exponent);
  }
  *value = v;
  *remaining -= static_cast<int32_t>(p - *cursor);
  *cursor = p;
  return 0;
}

int exprScanName(const char** cursor, int32_t* remaining, double* value, int32_t* dimension) {
  const char* p = *cursor;
  const char* end = p + *remaining;
  while (p < end && isIdentChar(*p)) ++p;
  const int32_t n = static_cast<int32_t>(p - *cursor);
  const char* name = *cursor;
  *remaining -= n;
  *cursor = p;
  return exprSeams.resolveVarLookup(name, n, value, dimension);
}

int aExpEval(const char* text, int32_t length, double* out) {
  int32_t dimension;
  return exprEval(text, length, exprScanNumber, exprScanName, out, &dimension);
}

// exprSeams must be filled before this runs, since the decimal character is asked for here and not
// again later. A ',' already in place is kept until exprClose goes back to '.', and a code outside
// 1 to 255 is ignored.
void exprInit() {
  const int32_t c = exprSeams.uiSysInfo(kSysInfoDecimal, '.');
  if (decimalChar != ',' && c > 0 && c < 256) decimalChar = static_cast<char>(c);
  feInstallOpDS<aExpEvalOp>("aExpEval", "S#R");
  feInstallOpDS<aExpEvalOp>("?", "S#R");
  feInstallOpDS<aDecimalPtComma>("aDecimalPtComma", "!#I");
  feApiSeams.expEval = aExpEval;
}

void exprClose() {
  callArgs.clear();
  callArgs.shrink_to_fit();
  decimalChar = '.';
}
