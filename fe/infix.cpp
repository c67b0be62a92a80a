/*
 * Turns an infix expression into an executable array of postfix values built on the operand stack.
 * run reads operands and operators in turn, and a small state number decides which of them may
 * come next. Operands are pushed at once, while operators wait in ops until one of lower or equal
 * precedence, or a closing bracket, emits their postfix text. feInfixCompile puts a mark under the
 * result, gathers what lies above it into the array, and on failure cuts the stack back to its
 * starting depth.
 */
#include "fe/infix.h"

#include <cctype>
#include <string>
#include <string_view>

#include "fe/scan.h"
#include "fe/stack.h"

namespace {

// The first character ends up highest, so "==" packs to 0x3D3D. run builds its code with the same
// shift, which is why the two can be compared directly.
constexpr uint32_t op(std::string_view s) {
  uint32_t code = 0;
  for (char c : s) code = code << 8 | static_cast<uint8_t>(c);
  return code;
}

// Flags word: new state in bits 0-3, the states a row applies in at bits
// 4-6, actions above.
constexpr uint16_t kLiteralTop = 0x400, kOpenParen = 0x100, kClose = 0x200, kReadOperand = 0x2000,
                   kPushMark = 0x1000, kBuildProc = 0x800;

// State 1 is the start or just after an opening bracket, 2 follows an operand, 4 follows an
// operator. A row matches when its flags contain state << 4: 0x054 applies in 1 and 4, 0x024 in 2,
// and both leave state 4. That is how "-" is neg before an operand and sub after one.
struct Row {
  uint32_t code;
  uint8_t precedence;
  const char* immediate;
  const char* postfix;  // null: none; "" pushes an entry that emits nothing
  uint16_t flags;
};

constexpr Row kRows[] = {
    {op("!"), 10, nullptr, "not", 0x054},
    {op("-"), 10, nullptr, "neg", 0x054},
    {op(":"), 9, "get", nullptr, 0x2022},
    {op("'"), 9, nullptr, nullptr, 0x2052},
    {op("**"), 8, nullptr, "pow", 0x024},
    {op("*"), 7, nullptr, "mul", 0x024},
    {op("/"), 7, nullptr, "div", 0x024},
    {op("%"), 7, nullptr, "mod", 0x024},
    {op("+"), 6, nullptr, "add", 0x024},
    {op("-"), 6, nullptr, "sub", 0x024},
    {op("!="), 5, nullptr, "ne", 0x024},
    {op("=="), 5, nullptr, "eq", 0x024},
    {op(">="), 5, nullptr, "ge", 0x024},
    {op("<="), 5, nullptr, "le", 0x024},
    {op(">"), 5, nullptr, "gt", 0x024},
    {op("<"), 5, nullptr, "lt", 0x024},
    {op("&&"), 4, nullptr, "and", 0x024},
    {op("||"), 3, nullptr, "or", 0x024},
    {op("&"), 4, nullptr, "and", 0x024},
    {op("|"), 3, nullptr, "or", 0x024},
    {op("-="), 2, nullptr, "1 index load exch sub store", 0x424},
    {op("+="), 2, nullptr, "1 index load add store", 0x424},
    {op("="), 2, nullptr, "store", 0x424},
    {op(";"), 2, nullptr, "", 0x024},
    {op("("), 1, nullptr, nullptr, 0x151},
    {op(")"), 1, nullptr, nullptr, 0x222},
    {op("["), 1, "[", nullptr, 0x151},
    {op("]"), 1, "]", nullptr, 0x222},
    {op("{"), 1, nullptr, nullptr, 0x1151},
    {op("}"), 1, nullptr, nullptr, 0xA22},
    {op("("), 1, "mark", "APP", 0x421},
    {op(")"), 1, nullptr, nullptr, 0x212},
};
static_assert(sizeof kRows / sizeof kRows[0] == 32);

bool known(uint32_t code) {
  for (const Row& r : kRows)
    if (r.code == code) return true;
  return false;
}

struct Entry {
  uint32_t code;
  uint8_t precedence;
  const char* text;
};

struct Compiler {
  FeObj* src = nullptr;
  Entry ops[FE_INFIX_OPS] = {};
  int32_t count = 0;
  int state = 1;

  int push(const FeObj* v) { return fePushFree(&feOperandStack, v); }

  int pushPiece(std::string_view piece) {
    FeObj v;
    if (!feScanNumber(piece.data(), static_cast<int32_t>(piece.size()), &v)) {
      if (int rc = feMakeName(&v, piece.data(), static_cast<int32_t>(piece.size()))) return rc;
      v.flags |= FE_EXEC;
    }
    return push(&v);
  }

  // Splits at blanks: "1 index load add store" pushes the number 1 and then four executable names.
  // Null and "" push nothing.
  int emit(const char* text) {
    std::string_view rest(text ? text : "");
    while (!rest.empty()) {
      size_t blank = rest.find(' ');
      std::string_view piece = rest.substr(0, blank);
      if (!piece.empty())
        if (int rc = pushPiece(piece)) return rc;
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
    return 0;
  }

  // Entries of equal precedence are emitted first, so a-b-c gives a b sub c sub, while in a+b*c
  // the "+" waits and the result is a b c mul add. A "(" entry has precedence 1, below every
  // operator row with a postfix, so it stops the loop.
  int pushEntry(uint32_t code, uint8_t precedence, const char* text) {
    if (code != '(') {
      while (count > 0 && ops[count - 1].precedence >= precedence) {
        if (ops[count - 1].code == '(') return -1;
        if (int rc = emit(ops[--count].text)) return rc;
      }
    }
    if (count >= FE_INFIX_OPS) return -1;
    ops[count++] = {code, precedence, text};
    return 0;
  }

  // False when no "(" entry was open: the ")" ends the whole expression.
  int close(bool* ended) {
    // Emits the waiting operators down to and including the nearest "(" entry, whose own text may
    // be "APP".
    while (count > 0) {
      Entry e = ops[--count];
      if (int rc = emit(e.text)) return rc;
      if (e.code == '(') return 0;
    }
    *ended = true;
    return 0;
  }

  int readOperand(bool literal) {
    std::string text;
    for (;;) {
      int32_t c;
      int rc = feScanGetc(src, &c);
      // The end of the source just ends the operand here; the next skipBlanks in run reports it as
      // a syntax error.
      if (rc == FE_EOF) break;
      if (rc) return rc;
      if (c < 128 && (std::isalnum(c) || c == '.' || c == '#')) {
        text.push_back(static_cast<char>(c));
        continue;
      }
      feScanUngetc(src, c);
      break;
    }
    if (text.empty()) return FE_EXPRESSION_SYNTAX;
    FeObj v;
    if (!feScanNumber(text.data(), static_cast<int32_t>(text.size()), &v)) {
      if (int rc = feMakeName(&v, text.data(), static_cast<int32_t>(text.size()))) return rc;
      if (!literal) v.flags |= FE_EXEC;
    }
    return push(&v);
  }

  int skipBlanks(int32_t* c) {
    for (;;) {
      if (int rc = feScanGetc(src, c)) return rc;
      if (!((*c < 128 && std::isspace(*c)) || *c == 173)) return 0;
    }
  }

  // The order of steps matters: ":" must read its literal key before its "get" is emitted, so d:k
  // gives d /k get, and a closing bracket must flush the waiting operators before "]" is emitted
  // or a procedure is built.
  int apply(const Row& row, bool* ended) {
    // Assignments and calls need the name itself, not its value: a=3 becomes /a 3 store.
    if (row.flags & kLiteralTop) {
      FeObj* top = feStackPeek(feOperandStack, 0);
      if (top) top->flags &= static_cast<uint16_t>(~FE_EXEC);
    }
    if (row.flags & kOpenParen)
      if (int rc = pushEntry('(', 1, "")) return rc;
    if (row.flags & kClose) {
      if (int rc = close(ended)) return rc;
      if (*ended) return 0;
    }
    if (row.flags & kReadOperand) {
      int32_t c;
      if (int rc = skipBlanks(&c)) return rc == FE_EOF ? FE_SYNTAXERROR : rc;
      feScanUngetc(src, c);
      if (int rc = readOperand(true)) return rc;
    }
    if (row.postfix) {
      // The call's "APP" waits like a parenthesis for its closing ")".
      uint32_t code = row.immediate && row.code == '(' ? '(' : row.code;
      if (int rc = pushEntry(code, code == '(' ? 1 : row.precedence, row.postfix)) return rc;
    }
    // A call's "mark" comes after its entry is pushed, so f(1;2) gives /f mark 1 2 APP.
    if (row.immediate)
      if (int rc = emit(row.immediate)) return rc;
    if (row.flags & kPushMark) {
      FeObj m;
      feMakeMark(&m);
      if (int rc = push(&m)) return rc;
    }
    state = row.flags & 0xF;
    // The values above the mark left by "{" become the procedure; the pop then removes the mark
    // itself.
    if (row.flags & kBuildProc) {
      int32_t n;
      if (int rc = feCountToType(feOperandStack, FeType::Mark, &n)) return rc;
      FeObj proc;
      if (int rc = feStackToArray(feOperandStack, n, &proc)) return rc;
      proc.flags |= FE_EXEC;
      fePopN(feOperandStack, 1);
      return push(&proc);
    }
    return 0;
  }

  int run() {
    for (;;) {
      int32_t c;
      if (int rc = skipBlanks(&c)) return rc == FE_EOF ? FE_SYNTAXERROR : rc;
      if (c < 128 && std::isalnum(c)) {
        if (state == 2) return FE_SYNTAXERROR;
        feScanUngetc(src, c);
        if (int rc = readOperand(false)) return rc;
        state = 2;
        continue;
      }
      if (c == '"') {
        if (state == 2) return FE_SYNTAXERROR;
        FeObj s;
        if (int rc = feScanString(src, 1, &s)) return rc;
        if (int rc = push(&s)) {
          feFree(&s);
          return rc;
        }
        state = 2;
        continue;
      }
      // Takes the longest operator in the table, growing the code while one more character still
      // gives a known one. A character that does not fit goes back, so after the final ")" the
      // source stands right behind it.
      uint32_t code = static_cast<uint32_t>(c);
      for (int length = 1; length < 4; ++length) {
        int32_t d;
        int rc = feScanGetc(src, &d);
        if (rc == FE_EOF) break;
        if (rc) return rc;
        if (!known(code << 8 | static_cast<uint32_t>(d))) {
          feScanUngetc(src, d);
          break;
        }
        code = code << 8 | static_cast<uint32_t>(d);
      }
      const Row* row = nullptr;
      bool exists = false;
      for (const Row& r : kRows) {
        if (r.code != code) continue;
        exists = true;
        if (r.flags & (state << 4)) {
          row = &r;
          break;
        }
      }
      // An operator that exists but not in this state, such as ")" straight after "+", is a
      // malformed expression; an unknown one gives -1.
      if (!row) return exists ? FE_EXPRESSION_SYNTAX : -1;
      bool ended = false;
      if (int rc = apply(*row, &ended)) return rc;
      if (ended) return count == 0 ? 0 : FE_EXPRESSION_SYNTAX;
    }
  }
};

}  // namespace

// The mark sits at depth base, so the expression's values number depth - base - 1. On every path
// after that first push the stack returns to base, and out is made executable only on success.
int feInfixCompile(FeObj* source, FeObj* out) {
  int32_t base = feStackDepth(feOperandStack);
  FeObj m;
  feMakeMark(&m);
  if (int rc = fePushFree(&feOperandStack, &m)) return rc;
  Compiler c;
  c.src = source;
  int rc = c.run();
  if (rc == 0) {
    int32_t n = feStackDepth(feOperandStack) - base - 1;
    rc = feStackToArray(feOperandStack, n, out);
    if (rc == 0) {
      out->flags |= FE_EXEC;
      fePopN(feOperandStack, 1);
      return 0;
    }
  }
  fePopN(feOperandStack, feStackDepth(feOperandStack) - base);
  return rc;
}
