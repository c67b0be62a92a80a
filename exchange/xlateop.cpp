/*
 * Answers script calls about the registered translators by turning interpreter texts into string
 * views and asking the registry. Lookups through xlateFind see only the first entry of a name and
 * direction, while the listing calls and aXlateTestFType walk the whole table. The yes-or-no
 * queries return 0 and put their answer in *out; running a translator returns the callback's own
 * result instead.
 */
#include "exchange/xlateop.h"

#include <strings.h>

#include <cstring>
#include <string_view>

#include "base/alloc.h"
#include "exchange/xlate.h"
#include "fe/array.h"
#include "fe/stack.h"
#include "fe/string.h"

namespace {

// A negative length becomes an empty view; cast straight to size_t it would turn into a huge size.
std::string_view viewOf(FeText t) { return {t.text, static_cast<size_t>(t.length > 0 ? t.length : 0)}; }


bool endsWithFolded(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// The text behind the last "/" or "\".
std::string_view lastComponent(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

int writerBit(FeText name, uint16_t bit, int32_t* out) {
  const XlateEntry* e = xlateFind(viewOf(name), kXlateWriter);
  *out = e && (e->flags & bit) ? 1 : 0;
  return 0;
}

}  // namespace

int aXlateRun(int32_t direction, FeText name, FeText path, int32_t high, int32_t option, void* io) {
  // The option is ORed in unmasked, so it leaves the high byte intact only below 1 << 24: high 2
  // with option 5 gives 0x02000005.
  const uint32_t word = static_cast<uint32_t>(high) << 24 | static_cast<uint32_t>(option);
  return xlateRun(viewOf(name), direction, viewOf(path), word, io);
}

int aXlateIn(int32_t direction, FeText name, FeText path, int32_t high, int32_t option, void** result) {
  return aXlateRun(direction, name, path, high, option, result);
}

int aXlateOut(int32_t direction, FeText name, FeText path, int32_t high, int32_t option, void* group) {
  return aXlateRun(direction, name, path, high, option, group);
}

int aXlateList(int32_t direction) {
  // A failed push ends the walk and leaves the names pushed so far on the stack. A name registered
  // twice is listed twice.
  for (const XlateEntry& e : xlateTable())
    if ((e.flags & 0xFF) == direction)
      if (int rc = fePushString(e.name)) return rc;
  return 0;
}

int aXlateFTypes(const FeObj* array, int32_t direction) {
  if (!feIs(array, FeType::Array)) return FE_TYPECHECK;
  for (int32_t k = 0; k < feArrayLength(array); ++k) {
    const FeObj* v = feArrayAt(array, k);
    const char* text = nullptr;
    int32_t length = 0;
    if (feIs(v, FeType::String)) feValString(v, &text, &length);
    else if (feIs(v, FeType::Name)) feValNameStr(v, &text, &length);
    else continue;
    if (int rc = fePushString({text, static_cast<size_t>(length)})) return rc;
  }
  for (const XlateEntry& e : xlateTable()) {
    if ((e.flags & 0xFF) != direction) continue;
    for (const char* text : {e.name, e.pattern, e.type})
      if (int rc = fePushString(text)) return rc;
  }
  return 0;
}

int aXlateTest(FeText path, FeText name, int32_t* out) {
  const std::string_view p = viewOf(path), n = viewOf(name);
  *out = 1;
  // The fixed suffixes come before the registry and ignore case in both texts, so "pict" with
  // "A.PICT" answers 1 even when no such reader is registered. xlateFind below compares the name
  // byte for byte.
  for (const XlateSuffix& row : xlateSuffixes)
    if (std::strlen(row.name) == n.size() && strncasecmp(row.name, n.data(), n.size()) == 0 &&
        endsWithFolded(p, row.suffix))
      return 0;
  const XlateEntry* reader = xlateFind(n, kXlateReader);
  *out = reader && xlatePatMatch(reader->pattern, p) ? 1 : 0;
  return 0;
}

// A reader registered with the pattern "*" takes only names without an
// extension. The file type is not consulted.
int aXlateTestFType(FeText path, FeText name, FeText, int32_t* out) {
  const std::string_view p = viewOf(path), n = viewOf(name);
  // Dots in directory names do not count: "v1.2/readme" has no extension here.
  const bool dotted = lastComponent(p).find('.') != std::string_view::npos;
  *out = 0;
  for (const XlateEntry& e : xlateTable()) {
    if ((e.flags & 0xFF) != kXlateReader || std::strlen(e.name) != n.size() ||
        std::memcmp(e.name, n.data(), n.size()) != 0)
      continue;
    // Every reader of that name is tried and a later one can overturn the answer: for "a.b", the
    // patterns "*.b" then "*" end at 0, but "*" then "*.b" end at 1.
    if (xlatePatMatch(e.pattern, p)) *out = 1;
    if (dotted && std::strcmp(e.pattern, "*") == 0) *out = 0;
  }
  return 0;
}

int aFilePatMatch(FeText name, FeText pattern, int32_t* out) {
  *out = xlatePatMatch(viewOf(pattern), viewOf(name)) ? 1 : 0;
  return 0;
}

int aXlateFileExtension(FeText name, FeText, FeTextOut* out) {
  const XlateEntry* e = xlateFind(viewOf(name), kXlateWriter);
  if (!e) return 0;
  out->length = static_cast<int32_t>(std::strlen(e->pattern));
  out->text = strMake(e->pattern, out->length, nullptr);
  return 0;
}

int aXlateNeedsAccuracy(FeText name, int32_t* out) { return writerBit(name, kXlateNeedsAccuracy, out); }
int aXlateNeedsDataOption(FeText name, int32_t* out) { return writerBit(name, kXlateNeedsDataOption, out); }
int aXlateNotWork(FeText name, int32_t* out) { return writerBit(name, kXlateNotWorking, out); }
