#include "base/translate.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "base/mifile.h"
#include "base/strutil.h"

namespace {

constexpr const char* kPoolBlock = "xlate-str";
constexpr const char* kRecordBlock = "xlate-buf";
constexpr uint32_t kChains = 64;             // per direction
constexpr uint32_t kRecordStep = 256;
constexpr uint32_t kUntranslatedStep = 256;  // pairs
constexpr uint32_t kChunkSize = 8192;
constexpr uint32_t kOwnBlockLength = 4096;   // texts this long get their own allocation
constexpr uint32_t kUntranslatedBuckets = 1024;
constexpr uint64_t kMaxBytes = 0x7FFFFFFF;   // what uAlloc can hand out

enum class Field : uint32_t { source = 0, translation = 4, nextForward = 8, nextReverse = 12, used = 16 };

uint32_t getLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void putLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

struct Untranslated {
  const char* text;
  uint32_t length;
  uint32_t next;  // index + 1 of the next entry in the bucket, 0 ends it
};

struct Table {
  // The pool and the records are kept in their image form, so the blocks
  // registered for the image are the live arrays.
  char* pool = nullptr;
  uint32_t poolCap = 0;
  uint32_t poolUsed = 0;
  // Set when a pointer into the pool has been handed out: the pool may then
  // not move, so growing it keeps the old block until close.
  bool poolLent = false;
  char** retired = nullptr;
  uint32_t retiredCap = 0;
  uint32_t retiredCount = 0;

  uint8_t* records = nullptr;
  uint32_t recordCap = 0;
  uint32_t recordCount = 0;
  // Record index + 1 at the head of each chain, 0 for none: forward chains
  // first, then reverse.
  uint32_t heads[2 * kChains] = {};

  Untranslated* untranslated = nullptr;
  uint32_t untranslatedCap = 0;
  uint32_t untranslatedCount = 0;
  uint32_t* buckets = nullptr;
  uint32_t bucketCap = 0;
  // Every block that holds untranslated texts; the last small one is filled.
  char** chunks = nullptr;
  uint32_t chunkCap = 0;
  uint32_t chunkCount = 0;
  char* chunk = nullptr;
  uint32_t chunkFree = 0;

  bool literal = false;
};

Table t;

uint8_t* record(uint32_t index) { return t.records + static_cast<size_t>(index) * kXlateRecordSize; }

uint32_t recordGet(uint32_t index, Field f) { return getLe32(record(index) + static_cast<uint32_t>(f)); }

void recordSet(uint32_t index, Field f, uint32_t v) { putLe32(record(index) + static_cast<uint32_t>(f), v); }

uint32_t chainOf(const char* text, size_t length) {
  uint8_t h = 0;
  for (size_t i = 0; i < length; ++i) h = static_cast<uint8_t>(h * 3 + static_cast<uint8_t>(text[i]));
  return h % kChains;
}

// Whether the NUL-terminated pool text s is exactly the counted text.
bool sameText(const char* s, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (s[i] == '\0' || s[i] != text[i]) return false;
  }
  return s[length] == '\0';
}

// Finds the newest record whose source (direction 0) or translation (other
// directions) is the text; returns its index + 1, or 0.
uint32_t findRecord(int32_t direction, const char* text, size_t length) {
  Field key = direction == 0 ? Field::source : Field::translation;
  Field next = direction == 0 ? Field::nextForward : Field::nextReverse;
  uint32_t r = t.heads[(direction == 0 ? 0 : kChains) + chainOf(text, length)];
  while (r != 0) {
    if (sameText(t.pool + recordGet(r - 1, key), text, length)) {
      recordSet(r - 1, Field::used, 1);
      return r;
    }
    r = recordGet(r - 1, next);
  }
  return 0;
}

void rebuildChains() {
  std::memset(t.heads, 0, sizeof t.heads);
  for (uint32_t i = 0; i < t.recordCount; ++i) {
    const char* source = t.pool + recordGet(i, Field::source);
    const char* translation = t.pool + recordGet(i, Field::translation);
    uint32_t forward = chainOf(source, std::strlen(source));
    uint32_t reverse = kChains + chainOf(translation, std::strlen(translation));
    recordSet(i, Field::nextForward, t.heads[forward]);
    recordSet(i, Field::nextReverse, t.heads[reverse]);
    t.heads[forward] = i + 1;
    t.heads[reverse] = i + 1;
  }
}

void registerBlocks() {
  translateSeams.setBlock(kPoolBlock, t.pool, static_cast<int32_t>(t.poolUsed));
  translateSeams.setBlock(kRecordBlock, t.records, static_cast<int32_t>(t.recordCount * kXlateRecordSize));
}

// After pairs were appended. Also when a load is abandoned part-way: the
// pool may have moved, and the registered blocks must not point at the old one.
void finishLoad() {
  registerBlocks();
  rebuildChains();
}

// Makes room for need more bytes in the pool; false when it cannot grow.
bool poolReserve(uint64_t need) {
  if (t.poolCap - t.poolUsed >= need) return true;
  uint64_t step = t.poolCap < 8192 ? 1024 : 8192;
  if (step < need) step = need;
  uint64_t cap = t.poolCap + step;
  if (cap > kMaxBytes) return false;
  if (!t.poolLent) {
    uAlloc(&t.pool, &t.poolCap, static_cast<int32_t>(cap), 1);
    return true;
  }
  char* fresh = nullptr;
  uint32_t freshCap = 0;
  uAlloc(&fresh, &freshCap, static_cast<int32_t>(cap), 1);
  if (t.poolUsed) std::memcpy(fresh, t.pool, t.poolUsed);
  if (t.retiredCount == t.retiredCap) uAllocT(&t.retired, &t.retiredCap, static_cast<int32_t>(t.retiredCap + 8));
  t.retired[t.retiredCount++] = t.pool;
  t.pool = fresh;
  t.poolCap = freshCap;
  t.poolLent = false;
  return true;
}

uint32_t poolAppend(std::string_view text) {
  uint32_t at = t.poolUsed;
  if (!text.empty()) std::memcpy(t.pool + at, text.data(), text.size());
  t.pool[at + text.size()] = '\0';
  t.poolUsed = static_cast<uint32_t>(at + text.size() + 1);
  return at;
}

void appendPair(std::string_view source, std::string_view translation) {
  if (!poolReserve(uint64_t{source.size()} + translation.size() + 2)) {
    print("[translate] translation table full: pair dropped\n");
    return;
  }
  if (t.recordCount == t.recordCap) {
    uAlloc(&t.records, &t.recordCap, static_cast<int32_t>(t.recordCap + kRecordStep),
           static_cast<int32_t>(kXlateRecordSize));
  }
  uint32_t i = t.recordCount++;
  recordSet(i, Field::source, poolAppend(source));
  recordSet(i, Field::translation, poolAppend(translation));
  recordSet(i, Field::nextForward, 0);
  recordSet(i, Field::nextReverse, 0);
  recordSet(i, Field::used, 0);
}

uint32_t textHash(const char* text, size_t length) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; ++i) h = (h ^ static_cast<uint8_t>(text[i])) * 16777619u;
  return h;
}

// A new block for untranslated texts, freed at close.
char* newBlock(size_t bytes) {
  if (t.chunkCount == t.chunkCap) uAllocT(&t.chunks, &t.chunkCap, static_cast<int32_t>(t.chunkCap + 16));
  char* block = nullptr;
  uAlloc(&block, nullptr, static_cast<int32_t>(bytes), 1);
  t.chunks[t.chunkCount++] = block;
  return block;
}

char* storeText(const char* text, size_t length) {
  char* copy;
  if (length >= kOwnBlockLength) {
    copy = newBlock(length + 1);
  } else {
    if (t.chunkFree < length + 1) {
      t.chunk = newBlock(kChunkSize);
      t.chunkFree = kChunkSize;
    }
    copy = t.chunk + (kChunkSize - t.chunkFree);
    t.chunkFree -= static_cast<uint32_t>(length + 1);
  }
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// The stored copy of an untranslated text, added when missing.
const char* untranslated(const char* text, size_t length) {
  if (!t.buckets) uAllocT(&t.buckets, &t.bucketCap, static_cast<int32_t>(kUntranslatedBuckets));
  uint32_t& head = t.buckets[textHash(text, length) % kUntranslatedBuckets];
  for (uint32_t e = head; e != 0; e = t.untranslated[e - 1].next) {
    const Untranslated& u = t.untranslated[e - 1];
    if (u.length == length && std::memcmp(u.text, text, length) == 0) return u.text;
  }
  if (t.untranslatedCount == t.untranslatedCap) {
    uAllocT(&t.untranslated, &t.untranslatedCap, static_cast<int32_t>(t.untranslatedCap + kUntranslatedStep));
    print("strtbl %d\n", static_cast<int>(t.untranslatedCap));
  }
  const char* copy = storeText(text, length);
  t.untranslated[t.untranslatedCount++] = {copy, static_cast<uint32_t>(length), head};
  head = t.untranslatedCount;
  return copy;
}

// Forward or reverse lookup of a counted text; the result stays valid.
int lookup(int32_t direction, const char* text, size_t length, const char** out, size_t* outLength) {
  if (length > 0 && text[0] == '@') {
    *out = text + 1;
    *outLength = length - 1;
    return 0;
  }
  if (uint32_t r = findRecord(direction, text, length)) {
    const char* other = t.pool + recordGet(r - 1, direction == 0 ? Field::translation : Field::source);
    t.poolLent = true;
    *out = other;
    *outLength = std::strlen(other);
    return 0;
  }
  *out = untranslated(text, length);
  *outLength = length;
  return -1;
}

// Adopts the blocks of the loaded image, keeping only records whose two
// offsets name a NUL-terminated text inside the pool: a damaged image must
// not make lookups read outside it.
void adoptImageBlocks() {
  void* data = nullptr;
  int32_t size = 0;
  if (translateSeams.getBlock(kPoolBlock, &data, &size) == 0 && data && size > 0) {
    t.pool = static_cast<char*>(data);
    t.poolCap = static_cast<uint32_t>(size);
    t.poolUsed = static_cast<uint32_t>(size);
  } else {
    uFree(&data);
  }
  data = nullptr;
  size = 0;
  if (translateSeams.getBlock(kRecordBlock, &data, &size) == 0 && data && size > 0) {
    t.records = static_cast<uint8_t*>(data);
    t.recordCap = static_cast<uint32_t>(size) / kXlateRecordSize;
    t.recordCount = t.recordCap;
  } else {
    uFree(&data);
  }
  if (!t.pool && !t.records) return;

  // A text starting at off is terminated inside the pool when off is at or
  // before the last NUL.
  int64_t lastNul = -1;
  for (uint32_t i = t.poolUsed; i > 0; --i) {
    if (t.pool[i - 1] == '\0') {
      lastNul = i - 1;
      break;
    }
  }
  auto terminated = [&](uint32_t off) { return int64_t{off} <= lastNul; };
  uint32_t kept = 0;
  for (uint32_t i = 0; i < t.recordCount; ++i) {
    if (!terminated(recordGet(i, Field::source)) || !terminated(recordGet(i, Field::translation))) continue;
    if (kept != i) std::memcpy(record(kept), record(i), kXlateRecordSize);
    ++kept;
  }
  if (kept != t.recordCount) {
    print("[translateInit] %u damaged translation records dropped\n", t.recordCount - kept);
  }
  t.recordCount = kept;
  // Register again so that an image written from this run keeps the table.
  registerBlocks();
}

// --- Defaults of the hooks --------------------------------------------------

int noScript(const char*, int32_t) { return 0; }

struct MemBlock {
  std::string name;
  void* data;
  int32_t size;
};

// Stands in for the image's block list until the image module exists: a
// registration is a snapshot that the next translateInit takes back.
std::vector<MemBlock>& memBlocks() {
  static std::vector<MemBlock> blocks;
  return blocks;
}

void memSetBlock(const char* name, const void* data, int32_t size) {
  void* copy = nullptr;
  if (size > 0) {
    uAlloc(&copy, nullptr, size, 1);
    std::memcpy(copy, data, static_cast<size_t>(size));
  }
  for (MemBlock& b : memBlocks()) {
    if (b.name == name) {
      uFree(&b.data);
      b.data = copy;
      b.size = size;
      return;
    }
  }
  memBlocks().push_back({name, copy, size});
}

int memGetBlock(const char* name, void** data, int32_t* size) {
  auto& blocks = memBlocks();
  for (auto it = blocks.begin(); it != blocks.end(); ++it) {
    if (it->name == name) {
      *data = it->data;
      *size = it->size;
      blocks.erase(it);
      return 0;
    }
  }
  *data = nullptr;
  *size = 0;
  return -1;
}

int logError(int32_t, const char* text, const char* argument) {
  std::string_view s = text ? text : "";
  if (!s.empty()) s.remove_prefix(1);  // the kind letter
  size_t at = s.find("^0");
  if (at == std::string_view::npos) return print("%.*s\n", static_cast<int>(s.size()), s.data());
  std::string_view rest = s.substr(at + 2);
  return print("%.*s%s%.*s\n", static_cast<int>(at), s.data(), argument ? argument : "",
               static_cast<int>(rest.size()), rest.data());
}

// --- Translation files -------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads the parenthesised text at line[pos] == '(' with the escapes of string
// literals; false when the line ends inside it. pos ends after the ')'.
bool readText(std::string_view line, size_t& pos, std::string& out) {
  out.clear();
  int depth = 0;
  ++pos;
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth < 0) return true;
    } else if (c == '\\') {
      if (pos >= line.size()) return false;
      c = line[pos++];
      if (int e = strEscape(c); e >= 0) {
        c = static_cast<char>(e);
      } else if (strIsOctal(c)) {
        unsigned v = static_cast<unsigned>(c - '0');
        for (int n = 1; n < 3 && pos < line.size() && strIsOctal(line[pos]); ++n) {
          v = v * 8 + static_cast<unsigned>(line[pos++] - '0');
        }
        c = static_cast<char>(v & 0xFF);
      }
    }
    out.push_back(c);
  }
  return false;
}

size_t skipBlanks(std::string_view line, size_t pos) {
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  return pos;
}

// Parses "(source) (translation)" filling the whole line; logs and reports
// the line when it is anything else.
bool readEntry(std::string_view line, int lineNumber, std::string& source, std::string& translation) {
  size_t pos = 0;
  bool ok = readText(line, pos, source);
  if (ok) {
    pos = skipBlanks(line, pos);
    if (pos < line.size() && line[pos] != '(') print("line %d: expected '('\n", lineNumber);
    ok = pos < line.size() && line[pos] == '(' && readText(line, pos, translation) &&
         skipBlanks(line, pos) == line.size();
  }
  if (!ok) {
    print("line %d: syntax error\n", lineNumber);
    std::string number = std::to_string(lineNumber);
    translateSeams.error(0, "SLine ^0: syntax error in translation table", number.c_str());
  }
  return ok;
}

// The line buffer of getline, freed also when a script line throws.
struct LineBuffer {
  char* data = nullptr;
  size_t cap = 0;
  size_t length = 0;
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() { std::free(data); }
};

// The next line, whatever its length, without its line end (a CR before the
// LF too, as files written on Windows have it); null at the end of the file.
const char* nextLine(std::FILE* file, LineBuffer& buffer) {
  ssize_t got = getline(&buffer.data, &buffer.cap, file);
  if (got < 0) return nullptr;
  size_t end = static_cast<size_t>(got);
  if (end > 0 && buffer.data[end - 1] == '\n') --end;
  if (end > 0 && buffer.data[end - 1] == '\r') --end;
  buffer.data[end] = '\0';
  buffer.length = end;
  return buffer.data;
}

struct FileCloser {
  void operator()(std::FILE* f) const { mi_fclose(f); }
};

int runFile(const char* path, int32_t length) {
  std::unique_ptr<std::FILE, FileCloser> file(path ? mi_fopen(path, length, "r") : nullptr);
  if (!file) return -1;
  return translateRunStream(file.get());
}

}  // namespace

constexpr TranslateSeams kTranslateDefaults = {
    .runScript = noScript, .setBlock = memSetBlock, .getBlock = memGetBlock, .error = logError};
TranslateSeams translateSeams = kTranslateDefaults;
void translateSeamsReset() { translateSeams = kTranslateDefaults; }

void translateInit() {
  translateClose();
  adoptImageBlocks();
  rebuildChains();
}

void translateClose() {
  uFree(&t.pool);
  for (uint32_t i = 0; i < t.retiredCount; ++i) uFree(&t.retired[i]);
  uFree(&t.retired);
  uFree(&t.records);
  uFree(&t.untranslated);
  uFree(&t.buckets);
  for (uint32_t i = 0; i < t.chunkCount; ++i) uFree(&t.chunks[i]);
  uFree(&t.chunks);
  t = Table{};
}

int translate(int32_t direction, const char* text, const char** out) {
  size_t length;
  return lookup(direction, text ? text : "", text ? std::strlen(text) : 0, out, &length);
}

int xTranslate(const char* text, int32_t length, const char** out, int32_t* outLength) {
  size_t n = 0;
  int rc = lookup(0, text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0, out, &n);
  *outLength = static_cast<int32_t>(n);
  return rc;
}

int translateInPlace(char** buffer, int32_t* length, uint32_t* capacity) {
  if (!t.literal || !buffer || !*buffer || !length || *length <= 0 || !capacity) return -1;
  const char* text = *buffer;
  size_t n = static_cast<size_t>(*length);
  // Left for the display path, which shows such texts without the "@".
  if (text[0] == '@') return -1;
  bool dots = false;
  uint32_t r = findRecord(0, text, n);
  if (r == 0 && n >= 4 && std::memcmp(text + n - 3, "...", 3) == 0) {
    r = findRecord(0, text, n - 3);
    dots = r != 0;
  }
  if (r == 0) return -1;
  const char* translation = t.pool + recordGet(r - 1, Field::translation);
  size_t tn = std::strlen(translation);
  size_t total = tn + (dots ? 3 : 0);
  if (total + 1 > kMaxBytes) return -1;
  if (total + 1 > *capacity) uAlloc(buffer, capacity, static_cast<int32_t>(total + 1), 1);
  std::memcpy(*buffer, translation, tn);
  if (dots) std::memcpy(*buffer + tn, "...", 3);
  (*buffer)[total] = '\0';
  *length = static_cast<int32_t>(total);
  return 0;
}

bool translateSetLiteral(bool on) {
  bool old = t.literal;
  t.literal = on;
  return old;
}

bool translateLiteral() { return t.literal; }

void translateLoadPairs(std::span<const XlatePair> pairs) {
  try {
    for (const XlatePair& p : pairs) appendPair(p.source, p.translation);
  } catch (...) {
    finishLoad();
    throw;
  }
  finishLoad();
}

int translateRunStream(std::FILE* file) {
  LineBuffer buffer;
  std::string source;
  std::string translation;
  int lineNumber = 0;
  try {
    while (const char* text = nextLine(file, buffer)) {
      ++lineNumber;
      std::string_view line(text, buffer.length);
      line.remove_prefix(skipBlanks(line, 0));
      if (line.empty() || line[0] == '%' || line[0] == '[' || line[0] == ']') continue;
      if (line[0] == '(') {
        if (readEntry(line, lineNumber, source, translation)) appendPair(source, translation);
        continue;
      }
      print("exec: %s\n", line.data());
      translateSeams.runScript(line.data(), static_cast<int32_t>(line.size()));
    }
  } catch (...) {
    finishLoad();
    throw;
  }
  finishLoad();
  return 0;
}

int translateRunFile(const char* path) { return runFile(path, path ? static_cast<int32_t>(std::strlen(path)) : 0); }
int translateRunFile(const char* path, int32_t length) { return runFile(path, length); }
