/*
 * Compiles a signature string into lists of input and output items and the number of operands a
 * call pops. feArgCompile drives a single pass: Compiler::items reads the inputs and, after a '#',
 * the outputs, calling itself for groups. The readers share one cursor, so each has to leave it on
 * the character the next one tests. Once both sides are read, isScalar decides whether makePlan
 * also fills the compact plan. feArgSlotKinds turns the finished lists into the parameter kinds a
 * handler must have.
 */
#include "fe/argcode.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/strutil.h"
#include "fe/scan.h"

namespace {

constexpr int kMaxItems = 256;  // a side's items, repeats counted
constexpr int kMaxOpen = 16;    // groups open at once
constexpr int kMaxAreas = 256;  // top level, each output and each group

// A constant in the script number syntax; false when the text is no number.
bool parseNumber(const std::string& t, double* value) {
  FeObj v;
  if (!feScanNumber(t.data(), static_cast<int32_t>(t.size()), &v)) return false;
  *value = feNumVal(&v);
  return true;
}

// The state of one compilation. After a reader returns false the cursor may stand past the
// terminating NUL, so a failure has to end the whole compilation without another read.
struct Compiler {
  const char* p;
  bool output = false;
  // Current nesting depth, lowered again when a group closes; areas and the two item counts only
  // grow.
  int open = 0;
  int areas = 1;
  int inItems = 0, outItems = 0;

  void skipSpace() {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  }

  // Text up to the closing character, with backslash escapes.
  bool escapedText(char close, std::string* out) {
    for (;;) {
      char c = *p++;
      // The text has to be closed: reaching the end of the signature first is an error.
      if (c == '\0') return false;
      if (c == close) return true;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      c = *p++;
      if (c == '\0') return false;
      // A backslash before a line end joins the lines and adds nothing; CR LF or LF CR counts as
      // one line end.
      if (c == '\r' || c == '\n') {
        if ((*p == '\n' || *p == '\r') && *p != c) ++p;
      } else if (int e = strEscape(c); e >= 0) {
        out->push_back(static_cast<char>(e));
      } else if (strIsOctal(c)) {
        // Takes up to three octal digits: \101 gives 65. A larger value such as \777 (511) keeps
        // only its low byte.
        int v = c - '0';
        for (int k = 0; k < 2 && strIsOctal(*p); ++k) v = v * 8 + (*p++ - '0');
        out->push_back(static_cast<char>(v));
      } else {
        out->push_back(c);
      }
    }
  }

  // The budget covers a whole side, nested items included: A{2I} uses three, one for the group and
  // two for its members. A total of exactly 256 still passes.
  bool count(int n) {
    int& used = output ? outItems : inItems;
    used += n;
    return used <= kMaxItems;
  }

  // Items up to the end of a group (inGroup) or of the current side.
  bool items(std::vector<FeArgItem>* list, bool inGroup, int32_t* operands) {
    for (;;) {
      skipSpace();
      char c = *p;
      // The end of the text closes a side but never a group, which needs its '}'.
      if (c == '\0') return !inGroup;
      if (c == '}') {
        if (!inGroup) return false;
        ++p;
        return true;
      }
      // The cursor stays on '#' or '/' for feArgCompile to test. Inside a group both fall through
      // to the switch and are refused.
      if (!inGroup && (c == '#' || c == '/')) return true;
      int n = 1;
      bool counted = false;
      if (std::isdigit(static_cast<unsigned char>(c))) {
        n = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
          n = n * 10 + (*p++ - '0');
          // Checked after each digit, so a long run of digits cannot overflow n.
          if (n > kMaxItems) return false;
        }
        if (n == 0) return false;
        counted = true;
        skipSpace();
      }
      FeArgItem item{};
      item.output = output;
      char letter = *p++;
      bool group = false;
      switch (letter) {
        case 'O': item.kind = FeArgKind::Obj; break;
        case 'B': item.kind = FeArgKind::Bool; break;
        case 'S': item.kind = FeArgKind::Text; break;
        case 'C': item.kind = FeArgKind::CText; break;
        case 'I':
        case 'L':
        case 'l': item.kind = FeArgKind::Int; break;
        case 'H': panic("We have another 'H'"); [[fallthrough]];
        case 'i': item.kind = FeArgKind::Int16; break;
        case 'R': item.kind = FeArgKind::Real; break;
        case 'D': item.kind = FeArgKind::Double; break;
        case 'P': item.kind = FeArgKind::Param; break;
        case 'Q': item.kind = FeArgKind::Inst; break;
        case 'A': {
          char k = *p++;
          switch (k) {
            case 'I':
            case 'L':
            case 'l': item.kind = FeArgKind::IntArray; break;
            case 'H': panic("We have an 'H'"); [[fallthrough]];
            case 'i': item.kind = FeArgKind::IntArrayI; break;
            case 'R':
            case 'D': item.kind = FeArgKind::RealArray; break;
            case 'S': item.kind = FeArgKind::TextArray; break;
            case 'P':
            case 'V':
              item.wp = k == 'P' ? 1 : 2;
              skipSpace();
              if (*p != '{') return false;
              ++p;
              group = true;
              break;
            case '{': group = true; break;
            default: return false;
          }
          if (group) item.kind = FeArgKind::Group;
          break;
        }
        default: return false;
      }
      // A group cannot be repeated: 2A{I} is an error, while 1A{I} passes.
      if (group && counted && n != 1) return false;
      bool arrayKind = item.kind == FeArgKind::IntArray || item.kind == FeArgKind::IntArrayI ||
                       item.kind == FeArgKind::RealArray || item.kind == FeArgKind::TextArray;
      // Outputs take no parameters or arrays, and an output group holds neither plain objects nor
      // further groups. On the input side a D is accepted only inside a group.
      if (output) {
        if (item.kind == FeArgKind::Param || arrayKind) return false;
        if (inGroup && (item.kind == FeArgKind::Obj || group)) return false;
      } else if (!inGroup && item.kind == FeArgKind::Double) {
        return false;
      }
      if (group) {
        if (++areas > kMaxAreas || ++open > kMaxOpen) return false;
        if (!count(1)) return false;
        // The members' operand count is thrown away, because an input group takes one operand
        // however many items it holds.
        int32_t inner = 0;
        if (!items(&item.items, true, &inner)) return false;
        // Skipped when the group fails, which does no harm as the compilation ends there.
        --open;
        // A constant or annotation after a group is read and dropped.
        if (!constantAndAnnotation(&item)) return false;
        list->push_back(std::move(item));
        if (!output) ++*operands;
        continue;
      }
      if (!constantAndAnnotation(&item)) return false;
      if (!count(n)) return false;
      // Each top-level output needs an area of its own, so #3I brings the total from 1 to 4.
      // Members of an output group lie in the area already counted for the group.
      if (output && !inGroup && (areas += n) > kMaxAreas) return false;
      for (int k = 0; k < n; ++k) {
        list->push_back(item);
        // Constants and parameters are supplied without popping anything: I<5>OP has three inputs
        // but one operand.
        if (!output && !item.constant && item.kind != FeArgKind::Param) ++*operands;
        if (item.kind == FeArgKind::Inst) item.text.clear();  // the annotation names the first item only
      }
    }
  }

  // Reads an optional <constant> and then an optional [annotation] or (annotation), in that order.
  // Fails when either is unterminated or stands on an output; a constant that does not suit the
  // item is no failure.
  bool constantAndAnnotation(FeArgItem* item) {
    skipSpace();
    if (*p == '<') {
      if (item->output) return false;
      ++p;
      std::string text;
      if (!escapedText('>', &text)) return false;
      applyConstant(item, text);
      skipSpace();
    }
    if (*p == '[' || *p == '(') {
      if (item->output) return false;
      char close = *p++ == '[' ? ']' : ')';
      std::string text;
      if (!escapedText(close, &text)) return false;
      if (item->kind == FeArgKind::Inst) {
        // Only the part after the first colon is kept: Q[a:Foo] and Q[Foo] both store Foo.
        // Annotations of other kinds are read but not stored.
        size_t colon = text.find(':');
        item->text = colon == std::string::npos ? text : text.substr(colon + 1);
      }
    }
    return true;
  }

  static void applyConstant(FeArgItem* item, const std::string& text) {
    double v;
    switch (item->kind) {
      case FeArgKind::Bool:
        item->constant = true;
        // Any non-empty beginning of "true" counts as true, so t and tru do; other texts, the
        // empty one included, give a false constant. The length test matters only when an escaped
        // NUL stops the comparison early.
        item->ivalue = !text.empty() && std::strncmp("true", text.c_str(), text.size()) == 0 && text.size() <= 4;
        break;
      case FeArgKind::Int:
      case FeArgKind::Int16:
        // A text that is no number leaves the item an ordinary input, which still pops an operand.
        if (!parseNumber(text, &v)) break;
        item->constant = true;
        // Converting NaN or an out-of-range double to an integer is undefined in C++, so these are
        // settled first: 3e9 becomes INT32_MAX, while 2.9 is simply cut to 2.
        item->ivalue = std::isnan(v) ? 0 : v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN
                                                                                           : static_cast<int32_t>(v);
        break;
      case FeArgKind::Real:
      case FeArgKind::Double:
        if (!parseNumber(text, &v)) break;
        item->constant = true;
        item->rvalue = v;
        break;
      case FeArgKind::Text:
      case FeArgKind::CText:
        item->constant = true;
        item->text = text;
        break;
      default: break;  // dropped
    }
  }
};

// Booleans and both integer kinds share the int32_t slot, and R and D share the double slot.
// Parameters and arrays have no output form because items refuses them there.
FeSlotKind slotKind(const FeArgItem& it) {
  bool out = it.output;
  switch (it.kind) {
    case FeArgKind::Obj: return out ? FeSlotKind::ObjOut : FeSlotKind::Obj;
    case FeArgKind::Bool:
    case FeArgKind::Int:
    case FeArgKind::Int16: return out ? FeSlotKind::IntOut : FeSlotKind::Int;
    case FeArgKind::Real:
    case FeArgKind::Double: return out ? FeSlotKind::RealOut : FeSlotKind::Real;
    case FeArgKind::Text: return out ? FeSlotKind::TextOut : FeSlotKind::Text;
    case FeArgKind::CText: return out ? FeSlotKind::CTextOut : FeSlotKind::CText;
    case FeArgKind::Param: return FeSlotKind::Param;
    case FeArgKind::Inst: return out ? FeSlotKind::InstOut : FeSlotKind::Inst;
    case FeArgKind::Group: return out ? FeSlotKind::GroupOut : FeSlotKind::GroupIn;
    case FeArgKind::IntArray:
    case FeArgKind::IntArrayI: return FeSlotKind::IntArray;
    case FeArgKind::RealArray: return FeSlotKind::RealArray;
    case FeArgKind::TextArray: return FeSlotKind::TextArray;
  }
  return FeSlotKind::End;
}

bool isScalar(const FeArgCode& code) {
  // One slot is kept for the output even when there is none, so at most seven inputs fit.
  // Constants and parameters use up slots but not operands: six operands and one constant still
  // pass.
  if (code.operands > FE_ARG_SCALAR_OPERANDS || code.inputs.size() + 1 > FE_ARG_SCALAR_SLOTS ||
      code.outputs.size() > 1)
    return false;
  for (const FeArgItem& it : code.inputs)
    if (!feArgScalarKind(it.kind) && it.kind != FeArgKind::Param) return false;
  return code.outputs.empty() || feArgScalarKind(code.outputs[0].kind);
}

// The quick path's steps; scalar signatures hold no text constants.
void makePlan(FeArgCode* code) {
  FeScalarPlan& plan = code->plan;
  plan = FeScalarPlan{};
  plan.inputs = static_cast<uint8_t>(code->inputs.size());
  plan.operands = static_cast<uint8_t>(code->operands);
  plan.hasOut = !code->outputs.empty();
  if (plan.hasOut) plan.out = code->outputs[0].kind;
  for (size_t k = 0; k < code->inputs.size(); ++k) {
    const FeArgItem& it = code->inputs[k];
    FeScalarStep& step = plan.steps[k];
    if (it.kind == FeArgKind::Param) {
      step = FeScalarStep::Param;
    } else if (it.constant) {
      step = FeScalarStep::Const;
      // The slot is a union, so the member written here has to be the one that fits the item's
      // kind.
      if (it.kind == FeArgKind::Real || it.kind == FeArgKind::Double) plan.constant[k].r = it.rvalue;
      else plan.constant[k].i = it.ivalue;
    } else {
      switch (it.kind) {
        case FeArgKind::Obj: step = FeScalarStep::Obj; break;
        case FeArgKind::Bool: step = FeScalarStep::Bool; break;
        case FeArgKind::Int:
        case FeArgKind::Int16: step = FeScalarStep::Int; break;
        default: step = FeScalarStep::Num; break;
      }
    }
  }
}

}  // namespace

// Traced on "!I2R#O": ignoreResult is set, the inputs are I, R, R with three operands, and the
// output is O. The code is scalar, with the steps Int, Num, Num. On an error the code may be left
// partly filled.
int feArgCompile(const char* signature, FeArgCode* code) {
  *code = FeArgCode{};
  Compiler c{signature};
  c.skipSpace();
  if (*c.p == '!') {
    code->ignoreResult = true;
    ++c.p;
  }
  if (!c.items(&code->inputs, false, &code->operands)) return FE_SYNTAXERROR;
  if (*c.p == '#') {
    ++c.p;
    c.output = true;
    int32_t none = 0;
    if (!c.items(&code->outputs, false, &none)) return FE_SYNTAXERROR;
  }
  if (*c.p == '/') {
    ++c.p;
    if (!c.escapedText('/', &code->comment)) return FE_SYNTAXERROR;
    c.skipSpace();
  }
  // Catches whatever stopped the readers early, such as a second '#' or text after the comment.
  if (*c.p != '\0') return FE_SYNTAXERROR;
  code->scalar = isScalar(*code);
  if (code->scalar) makePlan(code);
  return 0;
}

// Inputs come first, then outputs, and a group gives one entry whatever it holds. No End is
// appended, unlike in FeHandler::kinds.
std::vector<FeSlotKind> feArgSlotKinds(const FeArgCode& code) {
  std::vector<FeSlotKind> kinds;
  for (const FeArgItem& it : code.inputs) kinds.push_back(slotKind(it));
  for (const FeArgItem& it : code.outputs) kinds.push_back(slotKind(it));
  return kinds;
}
