#include "fe/argcode.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "base/log.h"

namespace {

constexpr int kMaxItems = 256;  // a side's items, repeats counted
constexpr int kMaxOpen = 16;    // groups open at once
constexpr int kMaxAreas = 256;  // top level, each output and each group

// The script number syntax: sign, digits, fraction, exponent (a missing
// mantissa counts as 1), or base#digits. False when the text is no number.
bool parseNumber(const std::string& t, double* value, bool* isInt) {
  size_t i = 0, n = t.size();
  if (n == 0) return false;
  size_t hash = t.find('#');
  if (hash != std::string::npos) {
    if (hash == 0 || hash + 1 >= n) return false;
    uint32_t base = 0;
    for (size_t k = 0; k < hash; ++k) {
      if (!std::isdigit(static_cast<unsigned char>(t[k]))) return false;
      base = base * 10 + static_cast<uint32_t>(t[k] - '0');
      if (base > 36) return false;
    }
    if (base < 2) return false;
    uint32_t v = 0;
    for (size_t k = hash + 1; k < n; ++k) {
      int c = std::tolower(static_cast<unsigned char>(t[k]));
      uint32_t d = std::isdigit(c) ? static_cast<uint32_t>(c - '0')
                   : (c >= 'a' && c <= 'z') ? static_cast<uint32_t>(c - 'a' + 10) : 99;
      if (d >= base) return false;
      v = v * base + d;
    }
    *value = static_cast<int32_t>(v);
    *isInt = true;
    return true;
  }
  double sign = 1;
  if (t[0] == '+' || t[0] == '-') {
    if (n == 1) return false;
    sign = t[0] == '-' ? -1 : 1;
    ++i;
  }
  double v = 0;
  bool digits = false, real = false;
  for (; i < n && std::isdigit(static_cast<unsigned char>(t[i])); ++i, digits = true) v = v * 10 + (t[i] - '0');
  if (i < n && t[i] == '.') {
    real = true;
    double scale = 0.1;
    for (++i; i < n && std::isdigit(static_cast<unsigned char>(t[i])); ++i, scale /= 10, digits = true)
      v += (t[i] - '0') * scale;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    real = true;
    if (!digits) v = 1;
    ++i;
    int esign = 1;
    if (i < n && (t[i] == '+' || t[i] == '-')) esign = t[i++] == '-' ? -1 : 1;
    if (i >= n) return false;
    int e = 0;
    for (; i < n && std::isdigit(static_cast<unsigned char>(t[i])); ++i) e = e < 10000 ? e * 10 + (t[i] - '0') : e;
    v *= std::pow(10.0, esign * e);
  } else if (!digits && !real) {
    return false;
  }
  if (i != n) return false;
  *value = sign * v;
  *isInt = !real && v <= 2147483647.0;
  return true;
}

struct Compiler {
  const char* p;
  bool output = false;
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
      if (c == '\0') return false;
      if (c == close) return true;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      c = *p++;
      switch (c) {
        case '\0': return false;
        case 'b': out->push_back(8); break;
        case 'f': out->push_back(12); break;
        case 'n': out->push_back(10); break;
        case 'r': out->push_back(13); break;
        case 't': out->push_back(9); break;
        case '\r':
        case '\n':
          if ((*p == '\n' || *p == '\r') && *p != c) ++p;
          break;
        default:
          if (c >= '0' && c <= '7') {
            int v = c - '0';
            for (int k = 0; k < 2 && *p >= '0' && *p <= '7'; ++k) v = v * 8 + (*p++ - '0');
            out->push_back(static_cast<char>(v));
          } else {
            out->push_back(c);
          }
      }
    }
  }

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
      if (c == '\0') return !inGroup;
      if (c == '}') {
        if (!inGroup) return false;
        ++p;
        return true;
      }
      if (!inGroup && (c == '#' || c == '/')) return true;
      int n = 1;
      bool counted = false;
      if (std::isdigit(static_cast<unsigned char>(c))) {
        n = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
          n = n * 10 + (*p++ - '0');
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
      if (group && counted && n != 1) return false;
      bool arrayKind = item.kind == FeArgKind::IntArray || item.kind == FeArgKind::IntArrayI ||
                       item.kind == FeArgKind::RealArray || item.kind == FeArgKind::TextArray;
      if (output) {
        if (item.kind == FeArgKind::Param || arrayKind) return false;
        if (inGroup && (item.kind == FeArgKind::Obj || group)) return false;
      } else if (!inGroup && item.kind == FeArgKind::Double) {
        return false;
      }
      if (group) {
        if (++areas > kMaxAreas || ++open > kMaxOpen) return false;
        if (!count(1)) return false;
        int32_t inner = 0;
        if (!items(&item.items, true, &inner)) return false;
        --open;
        // A constant or annotation after a group is read and dropped.
        if (!constantAndAnnotation(&item)) return false;
        list->push_back(std::move(item));
        if (!output) ++*operands;
        continue;
      }
      if (!constantAndAnnotation(&item)) return false;
      if (!count(n)) return false;
      if (output && !inGroup && (areas += n) > kMaxAreas) return false;
      for (int k = 0; k < n; ++k) {
        list->push_back(item);
        if (!output && !item.constant && item.kind != FeArgKind::Param) ++*operands;
        if (item.kind == FeArgKind::Inst) item.text.clear();  // the annotation names the first item only
      }
    }
  }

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
        size_t colon = text.find(':');
        item->text = colon == std::string::npos ? text : text.substr(colon + 1);
      }
    }
    return true;
  }

  static void applyConstant(FeArgItem* item, const std::string& text) {
    double v;
    bool isInt;
    switch (item->kind) {
      case FeArgKind::Bool:
        item->constant = true;
        item->ivalue = !text.empty() && std::strncmp("true", text.c_str(), text.size()) == 0 && text.size() <= 4;
        break;
      case FeArgKind::Int:
      case FeArgKind::Int16:
        if (!parseNumber(text, &v, &isInt)) break;
        item->constant = true;
        item->ivalue = std::isnan(v) ? 0 : v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN
                                                                                           : static_cast<int32_t>(v);
        break;
      case FeArgKind::Real:
      case FeArgKind::Double:
        if (!parseNumber(text, &v, &isInt)) break;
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
  if (code.operands > FE_ARG_SCALAR_OPERANDS || code.inputs.size() + 1 > FE_ARG_SCALAR_SLOTS ||
      code.outputs.size() > 1)
    return false;
  for (const FeArgItem& it : code.inputs)
    if (!feArgScalarKind(it.kind) && it.kind != FeArgKind::Param) return false;
  return code.outputs.empty() || feArgScalarKind(code.outputs[0].kind);
}

}  // namespace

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
  if (*c.p != '\0') return FE_SYNTAXERROR;
  code->scalar = isScalar(*code);
  return 0;
}

std::vector<FeSlotKind> feArgSlotKinds(const FeArgCode& code) {
  std::vector<FeSlotKind> kinds;
  for (const FeArgItem& it : code.inputs) kinds.push_back(slotKind(it));
  for (const FeArgItem& it : code.outputs) kinds.push_back(slotKind(it));
  return kinds;
}
