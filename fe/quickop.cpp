#include "fe/quickop.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "fe/array.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/string.h"

namespace {

FeObj* topOf(FeStack* s) { return feStackEntries(s) + s->top; }

bool isSeq(const FeObj* v) { return feIs(v, FeType::String) || feIs(v, FeType::Array); }

std::string_view textOf(const FeObj* s) {
  return {reinterpret_cast<const char*>(feStrBytes(s->str)) + s->start, s->len};
}

// A view of s, made whole before it is stored: a value read back just after
// narrow writes waits for all of them. `counted` gives the view a reference
// of its own; otherwise the reference s holds passes to it.
void putView(const FeObj* s, int32_t from, int32_t count, FeObj* out, bool counted = false) {
  FeObj v;
  if (counted) feDup(s, &v);
  else v = *s;
  v.start = static_cast<uint16_t>(s->start + from);
  v.len = static_cast<uint16_t>(count);
  *out = v;
}

// The search's outcome in place of its two operands: not found, the string
// and false; found, the views after, of and before the match, and true.
// Room for the found case was checked.
void searchResult(FeStack* s, int32_t pos, bool withPre) {
  FeObj* str = topOf(s) - 1;
  FeObj seek = str[1];
  if (pos < 0) {
    feFree(&seek);
    feMakeBool(&str[1], false);
    return;
  }
  int32_t m = seek.len;
  FeObj whole = *str;
  putView(&whole, pos, m, &str[1], true);
  if (withPre) putView(&whole, 0, pos, &str[2], true);
  putView(&whole, pos + m, whole.len - pos - m, &str[0]);
  feMakeBool(&str[withPre ? 3 : 2], true);
  s->top += withPre ? 2 : 1;
  feFree(&seek);
}

}  // namespace

bool feQuickLength(FeStack* s) {
  if (s->top < 0) return false;
  FeObj* v = topOf(s);
  int32_t n;
  if (isSeq(v)) n = v->len;
  else if (feIs(v, FeType::Dict)) n = v->dict->count;
  else return false;
  feFree(v);
  feMakeInt(v, n);
  return true;
}

bool feQuickString(FeStack* s) {
  if (s->top < 0) return false;
  FeObj* v = topOf(s);
  if (!feIs(v, FeType::Int) || v->i < 0 || v->i > FE_ARRAY_MAX) return false;
  return feMakeString(v, nullptr, v->i) == 0;  // the integer holds no reference
}

bool feQuickGetInterval(FeStack* s) {
  if (s->top < 2) return false;
  FeObj* v = topOf(s) - 2;
  if (!isSeq(v) || !feIs(v + 1, FeType::Int) || !feIs(v + 2, FeType::Int)) return false;
  int32_t index = v[1].i, count = v[2].i;
  if (index < 0 || count < 0 || static_cast<int64_t>(index) + count > v->len) return false;
  putView(v, index, count, v);  // the operand's reference passes to the view
  s->top -= 2;
  return true;
}

bool feQuickPutInterval(FeStack* s) {
  if (s->top < 2) return false;
  FeObj* t = topOf(s) - 2;
  const FeObj* src = t + 2;
  if (!isSeq(t) || !feIs(t + 1, FeType::Int) || feTypeOf(src) != feTypeOf(t)) return false;
  int32_t index = t[1].i;
  if (index < 0 || static_cast<int64_t>(index) + src->len > t->len) return false;
  FeObj target = t[0], source = t[2];
  s->top -= 3;
  fePutInterval(&target, index, &source);
  feFree(&target);
  feFree(&source);
  return true;
}

bool feQuickSearch(FeStack* s) {
  if (s->top < 1 || s->top + 2 >= s->cap) return false;
  const FeObj* str = topOf(s) - 1;
  if (!feIs(str, FeType::String) || !feIs(str + 1, FeType::String)) return false;
  size_t at = textOf(str).find(textOf(str + 1));
  searchResult(s, at == std::string_view::npos ? -1 : static_cast<int32_t>(at), true);
  return true;
}

bool feQuickAnchorSearch(FeStack* s) {
  if (s->top < 1 || s->top + 1 >= s->cap) return false;
  const FeObj* str = topOf(s) - 1;
  if (!feIs(str, FeType::String) || !feIs(str + 1, FeType::String)) return false;
  searchResult(s, textOf(str).starts_with(textOf(str + 1)) ? 0 : -1, false);
  return true;
}

bool feQuickCvs(FeStack* s) {
  if (s->top < 1) return false;
  FeObj* v = topOf(s) - 1;
  FeObj* target = v + 1;
  // Integers and names, the commonest, are written here; the text of
  // anything else is the operator's.
  if (!feIs(target, FeType::String) || (!feIs(v, FeType::Int) && !feIs(v, FeType::Name))) {
    FeObj text;
    if (feCvs(v, target, &text) != 0) return false;
    feFree(v);
    feFree(target);
    *v = text;
    --s->top;
    return true;
  }
  char digits[16];
  const char* text = digits;
  int32_t n;
  if (feIs(v, FeType::Int)) n = static_cast<int32_t>(std::to_chars(digits, digits + sizeof digits, v->i).ptr - digits);
  else feNameText(v->u16, &text, &n);
  if (n > target->len) return false;
  feNulStopCopy(feStrBytes(target->str) + target->start, reinterpret_cast<const uint8_t*>(text), n);
  // The value converted holds no reference; the target's passes to the text.
  FeObj written = *target;
  written.len = static_cast<uint16_t>(n);
  *v = written;
  --s->top;
  return true;
}

bool feQuickCvn(FeStack* s) {
  if (s->top < 0) return false;
  FeObj* v = topOf(s);
  // A name too long is reported as it is cut: left to the operator, so the
  // report is made once.
  if (!feIs(v, FeType::String) || v->len > FE_NAME_MAX) return false;
  FeObj name;
  if (feStrToName(v, &name) != 0) return false;
  feFree(v);
  *v = name;
  return true;
}

bool feQuickNot(FeStack* s) {
  if (s->top < 0) return false;
  FeObj* v = topOf(s);
  if (feIs(v, FeType::Int)) feMakeInt(v, ~v->i);
  else if (feIs(v, FeType::Bool)) feMakeBool(v, !feValBool(v));
  else return false;
  return true;
}

bool feQuickCvi(FeStack* s) {
  if (s->top < 0) return false;
  FeObj* v = topOf(s);
  if (feIs(v, FeType::Int)) return true;
  if (!feIs(v, FeType::Real)) return false;  // texts are the scanner's
  double t = std::trunc(v->r);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return false;
  feMakeInt(v, static_cast<int32_t>(t));
  return true;
}

bool feQuickCvr(FeStack* s) {
  if (s->top < 0) return false;
  FeObj* v = topOf(s);
  if (feIs(v, FeType::Int)) feMakeReal(v, v->i);
  else if (!feIs(v, FeType::Real)) return false;
  return true;
}

bool feQuickIndex(FeStack* s) {
  if (s->top < 0) return false;
  FeObj* v = topOf(s);
  // Counted from the entry under the operand.
  if (!feIs(v, FeType::Int) || v->i < 0 || v->i >= s->top) return false;
  feDup(v - 1 - v->i, v);  // the integer holds no reference
  return true;
}

bool feQuickRoll(FeStack* s) {
  if (s->top < 1) return false;
  const FeObj* n = topOf(s) - 1;
  if (!feIs(n, FeType::Int) || !feIs(n + 1, FeType::Int) || n->i < 0 || n->i > s->top - 1) return false;
  int32_t count = n->i, by = n[1].i;
  s->top -= 2;  // two integers: nothing to release
  feStackRoll(s, count, by);
  return true;
}

bool feQuickCopy(FeStack* s) {
  if (s->top < 0) return false;
  FeObj* v = topOf(s);
  // Copies into a destination are the operator's, and so is growing the stack.
  if (!feIs(v, FeType::Int) || v->i < 0 || v->i > s->top || s->top - 1 + v->i >= s->cap) return false;
  int32_t n = v->i;
  FeObj* from = v - n;
  for (int32_t k = 0; k < n; ++k) feDup(from + k, v + k);
  s->top += n - 1;
  return true;
}

bool feQuickLoad(FeStack* s) {
  if (s->top < 0) return false;
  FeObj* v = topOf(s);
  if (!feIs(v, FeType::Name)) return false;
  const FeObj* found = feLookupName(v->u16);
  if (!found) return false;
  feDup(found, v);  // the name holds no reference
  return true;
}

bool feQuickKnown(FeStack* s) {
  if (s->top < 1) return false;
  FeObj* d = topOf(s) - 1;
  if (!feIs(d, FeType::Dict)) return false;
  const FeObj* key = d + 1;
  bool known;
  if (feIs(key, FeType::Name)) known = feDictFindName(d->dict, key->u16) != nullptr;
  else if (feIs(key, FeType::Int) || feIs(key, FeType::Real)) known = feDictFindValue(d->dict, key) != nullptr;
  else return false;
  feFree(d);
  feMakeBool(d, known);
  --s->top;
  return true;
}

bool feQuickMark(FeStack* s) {
  if (s->top + 1 >= s->cap) return false;  // the operator grows the stack
  feMakeMark(feStackEntries(s) + ++s->top);
  return true;
}

bool feQuickCloseArray(FeStack* s) {
  FeObj* e = feStackEntries(s);
  int32_t at = s->top;
  while (at >= 0 && !feIs(&e[at], FeType::Mark)) --at;
  int32_t n = s->top - at;
  if (at < 0 || n > FE_ARRAY_MAX) return false;
  // The elements' references move into the array, which takes the mark's
  // place (a mark holds none).
  FeObj a;
  if (feMakeArray(&a, e + at + 1, n) != 0) return false;
  e[at] = a;
  s->top = at;
  return true;
}

bool feQuickAload(FeStack* s) {
  if (s->top < 0) return false;
  FeObj* v = topOf(s);
  if (!feIs(v, FeType::Array) || s->top + v->len + 1 >= s->cap) return false;
  FeObj a = *v;  // its reference moves up, above the elements
  const FeObj* from = feArrElems(a.arr) + a.start;
  for (int32_t k = 0; k < a.len; ++k) feDup(from + k, v + k);
  v[a.len] = a;
  s->top += a.len;
  return true;
}

bool feQuickCvx(FeStack* s) {
  if (s->top < 0) return false;
  topOf(s)->flags |= FE_EXEC;
  return true;
}

bool feQuickAstore(FeStack* s) {
  if (s->top < 0) return false;
  FeObj* v = topOf(s);
  if (!feIs(v, FeType::Array) || v->len > s->top) return false;
  FeObj a = *v;
  int32_t n = a.len;
  FeObj* first = v - n;
  // Stored from the last, as the operator pops them; each reference moves
  // into the body.
  for (int32_t k = n - 1; k >= 0; --k) feArrayPut(&a, k, first + k);
  *first = a;
  s->top -= n;
  return true;
}

bool feQuickPut(FeStack* s) {
  if (s->top < 2) return false;
  FeObj* d = topOf(s) - 2;
  const FeObj* key = d + 1;
  // With a free slot the put cannot grow the dictionary, so it cannot fail;
  // nor can an element inside an array's view.
  if (feIs(d, FeType::Dict)) {
    bool quickKey = feIs(key, FeType::Name) || feIs(key, FeType::Int) || feIs(key, FeType::Real);
    if (!quickKey || d->dict->count >= d->dict->cap) return false;
  } else if (!feIs(d, FeType::Array) || !feIs(key, FeType::Int) || key->i < 0 || key->i >= d->len) {
    return false;
  }
  FeObj container = d[0], value = d[2];
  s->top -= 3;
  feDictPut(&container, key, &value);
  feFree(&container);
  feFree(&value);
  return true;
}

bool feQuickDef(FeStack* s) {
  if (s->top < 1) return false;
  FeObj* key = topOf(s) - 1;
  if (!feDictDefName(key, key + 1)) return false;
  feFree(key + 1);  // the name holds no reference
  s->top -= 2;
  return true;
}

bool feQuickStore(FeStack* s) {
  if (s->top < 1) return false;
  FeObj* key = topOf(s) - 1;
  if (!feDictStoreName(key, key + 1)) return false;
  feFree(key + 1);  // the slot took a counted copy; the name holds no reference
  s->top -= 2;
  return true;
}
