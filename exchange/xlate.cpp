// The translator table. Entries stay in registration order and lookups take
// the first match, so a reader and a writer of one name, or a format
// registered twice with option bits, are separate entries and the earliest
// wins. Each entry owns its descriptor copy; the name, pattern and type are
// cut out of it in place.
#include "exchange/xlate.h"

#include <array>
#include <cstring>
#include <vector>

#include "base/log.h"

namespace {

void modeNotKept(int32_t) {}

constexpr XlateSeams kLeastXlateSeams = {.modeSet = modeNotKept};

// The program ends without closing the registry: the texts go with it.
struct Table {
  std::vector<XlateEntry> entries;
  ~Table() {
    for (XlateEntry& e : entries) delete[] e.text;
  }
};

std::vector<XlateEntry>& table() {
  static Table t;
  return t.entries;
}

bool sameName(const XlateEntry& e, std::string_view name) {
  return std::strlen(e.name) == name.size() && std::memcmp(e.name, name.data(), name.size()) == 0;
}

// Cuts the copy into its three fields; false when it has fewer.
bool splitFields(char* text, char** name, char** pattern, char** type) {
  const char separator = text[0];
  char* fields[3];
  char* at = text + 1;
  for (int k = 0; k < 2; ++k) {
    fields[k] = at;
    char* end = std::strchr(at, separator);
    if (!end) return false;
    *end = '\0';
    at = end + 1;
  }
  *name = fields[0];
  *pattern = fields[1];
  *type = at;
  return true;
}

// ASCII lower-case letters raised; bytes from 0x80 compare as they are.
constexpr auto kFolded = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return t;
}();
inline uint8_t folded(char c) { return kFolded[static_cast<uint8_t>(c)]; }

bool sameFolded(const char* a, const char* b, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (folded(a[k]) != folded(b[k])) return false;
  return true;
}

// The part from the first star to the last, both stars included, against
// what the literal head and tail leave of the name. On a mismatch the scan
// resumes behind the latest star with one more character skipped: "*"
// matches any run, so trying the latest star's tails first gives the same
// answers as trying every tail of every star, without the exponential cost.
bool starredMatches(std::string_view alt, std::string_view name) {
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < alt.size() && alt[p] == '*') {
      starP = ++p;
      starN = n;
    } else if (p < alt.size() && folded(alt[p]) == folded(name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < alt.size() && alt[p] == '*') ++p;
  return p == alt.size();
}

// One alternative against the whole name: the text before the first star
// must begin the name and the text behind the last star end it.
bool alternativeMatches(std::string_view alt, std::string_view name) {
  const size_t first = alt.find('*');
  if (first == std::string_view::npos)
    return alt.size() == name.size() && sameFolded(alt.data(), name.data(), name.size());
  const size_t last = alt.rfind('*');
  const size_t tail = alt.size() - last - 1;
  if (name.size() < first + tail || !sameFolded(alt.data(), name.data(), first) ||
      !sameFolded(alt.data() + last + 1, name.data() + name.size() - tail, tail))
    return false;
  if (first == last) return true;
  return starredMatches(alt.substr(first, last + 1 - first), name.substr(first, name.size() - tail - first));
}

struct ModeScope {
  explicit ModeScope(int32_t mode) { xlateSeams.modeSet(mode); }
  ~ModeScope() { xlateSeams.modeSet(0); }
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;
};

}  // namespace

const XlateSuffix xlateSuffixes[3] = {{"kestrune", ".kx6"}, {"PICT", ".pict"}, {"TEXT", ".txt"}};

XlateSeams xlateSeams = kLeastXlateSeams;
void xlateSeamsReset() { xlateSeams = kLeastXlateSeams; }

extern "C" int32_t xlateLoad(const char* descriptor, XlateProc proc, int32_t flags) {
  if (!descriptor || !*descriptor) return -1;
  size_t size = std::strlen(descriptor) + 1;
  char* text = new char[size];
  std::memcpy(text, descriptor, size);
  char *name, *pattern, *type;
  if (!splitFields(text, &name, &pattern, &type)) {
    delete[] text;
    return -1;
  }
  // Only a plain direction (0 or 1) can meet an earlier entry: with option
  // bits the value equals no direction byte and always appends.
  const auto wanted = static_cast<int16_t>(flags);
  const auto bits = static_cast<uint16_t>(flags);
  for (XlateEntry& e : table()) {
    if ((e.flags & 0xFF) != wanted || !sameName(e, name)) continue;
    if (!(e.flags & kXlateNotWorking)) {
      delete[] text;
      return 0;
    }
    print("I get this place\n");
    delete[] e.text;
    e = XlateEntry{name, bits, pattern, type, proc, text};
    return 0;
  }
  table().push_back(XlateEntry{name, bits, pattern, type, proc, text});
  return 0;
}

std::span<const XlateEntry> xlateTable() { return table(); }

const XlateEntry* xlateFind(std::string_view name, int32_t direction) {
  for (const XlateEntry& e : table())
    if ((e.flags & 0xFF) == direction && sameName(e, name)) return &e;
  return nullptr;
}

int32_t xlateRun(std::string_view name, int32_t direction, std::string_view path, uint32_t option, void* io) {
  const XlateEntry* e = xlateFind(name, direction);
  if (!e || !e->proc) return -1;
  XlateProc proc = e->proc;
  ModeScope mode(direction == kXlateReader ? 1 : 2);
  return proc(path.data(), static_cast<int32_t>(path.size()), option, io);
}

bool xlatePatMatch(std::string_view pattern, std::string_view name) {
  size_t start = 0;
  for (;;) {
    size_t end = pattern.find(';', start);
    if (alternativeMatches(pattern.substr(start, end - start), name)) return true;
    // A final ";" ends the test: the empty alternative behind it is not tried.
    if (end == std::string_view::npos || end + 1 == pattern.size()) return false;
    start = end + 1;
  }
}

void xlateUnloading(HMODULE library) {
  std::vector<XlateEntry>& entries = table();
  std::erase_if(entries, [library](const XlateEntry& e) {
    HMODULE owner{};
    const auto address = reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(e.proc));
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            address, &owner) ||
        owner != library)
      return false;
    delete[] e.text;
    return true;
  });
}

void xlateClose() {
  for (XlateEntry& e : table()) delete[] e.text;
  table().clear();
  table().shrink_to_fit();
}
