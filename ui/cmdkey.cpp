// The filter looks a key up for every key message, so the table keeps two
// sets of chains: 31 by key code and 17 by command. Links are 16-bit entry
// indices, which bounds the table at 65536 entries.
#include "ui/cmdkey.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/array.h"
#include "fe/newbio.h"
#include "fe/string.h"
#include "platform/win/resource.h"
#include "platform/win/user.h"
#include "ui/menu.h"

namespace {

constexpr uint16_t kKeyBuckets = 31;
constexpr uint16_t kCommandBuckets = 17;
constexpr size_t kMaxEntries = 65536;
constexpr int32_t kUnknownKey = -1;
constexpr int kFirstFKey = 112;  // F1
constexpr int kLastFKey = 135;   // F24

struct Punctuation {
  char c;
  uint8_t code;
};
// Read in both directions: baseKey goes from character to code, cmdKeyFormat from code to
// character. A row added here is therefore both accepted in a key name and shown in a menu.
constexpr Punctuation kPunctuation[] = {{';', 0xBA}, {'=', 0xBB}, {',', 0xBC}, {'-', 0xBD}, {'.', 0xBE},
                                        {'/', 0xBF}, {'[', 0xDB}, {'\\', 0xDC}, {']', 0xDD}};

struct KeyName {
  uint8_t code;
  std::string name;
};

struct CmdKeyState {
  // Starts with the reserved entry already in place, so index 0 can mean "end of chain" even
  // before anything is loaded.
  std::vector<CmdKey> table = std::vector<CmdKey>(1);
  uint16_t keyHead[kKeyBuckets] = {};
  uint16_t commandHead[kCommandBuckets] = {};
  std::vector<uint8_t> block;  // what the image writer reads
  std::vector<KeyName> names;
  bool namesLoaded = false;
};
CmdKeyState ks;

// Has to run after a change to the table, because lookups see only what is chained. Keys 65 and 96
// share bucket 3 (65 % 31 and 96 % 31): as entries 1 and 2, entry 2 is linked first, then entry 1
// with nextKey 2, and the head ends at 1.
void rebuildChains() {
  std::fill(std::begin(ks.keyHead), std::end(ks.keyHead), 0);
  std::fill(std::begin(ks.commandHead), std::end(ks.commandHead), 0);
  // From the end, so that each chain runs in table order and a lookup finds
  // the first entry a linear search would.
  for (size_t i = ks.table.size(); i-- > 1;) {
    CmdKey& e = ks.table[i];
    // Loses nothing: cmdKeyLoad and cmdKeyOpCmdKeys hold the table to kMaxEntries, so the highest
    // index is 65535.
    const auto at = static_cast<uint16_t>(i);
    e.nextKey = ks.keyHead[e.key % kKeyBuckets];
    ks.keyHead[e.key % kKeyBuckets] = at;
    e.nextCommand = ks.commandHead[e.command % kCommandBuckets];
    ks.commandHead[e.command % kCommandBuckets] = at;
  }
}

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Writes the table low byte first, entry 0 included. It comes after rebuildChains so that the
// links in the block belong to the same table.
void storeBlock() {
  ks.block.assign(ks.table.size() * kCmdKeyEntryBytes, 0);
  uint8_t* p = ks.block.data();
  for (const CmdKey& e : ks.table) {
    put16(p, e.key);
    put16(p + 2, e.command);
    put16(p + 4, e.nextKey);
    put16(p + 6, e.nextCommand);
    p += kCmdKeyEntryBytes;
  }
  feBSetBlock(kCmdKeyBlock, ks.block.data(), static_cast<int32_t>(ks.block.size()));
}

void loadNames() {
  // Set before reading, so a program without these strings is not searched again for each name.
  ks.namesLoaded = true;
  char text[4096];
  for (uint32_t id = kCmdKeyNamesId;; ++id) {
    // The names may span several consecutive string resources; the first id without text ends the
    // list.
    const int n = LoadStringA(HINSTANCE{}, id, text, sizeof text);
    if (n <= 0) return;
    std::string_view rest(text, static_cast<size_t>(n));
    while (!rest.empty()) {
      const size_t end = std::min(rest.find('\n'), rest.size());
      std::string_view line = rest.substr(0, end);
      // The clamp serves a last line without a newline. For "A\nB" the first pass removes 2
      // characters; the second has end 1 and removes 1, not 2.
      rest.remove_prefix(std::min(end + 1, rest.size()));
      // The first byte is the code itself, the second is skipped and the name starts at the third,
      // so a line of two characters or fewer carries no name.
      if (line.size() > 2)
        ks.names.push_back({static_cast<uint8_t>(line[0]), std::string(line.substr(2))});
    }
  }
}

// The last name given for the code.
const char* keyName(uint8_t code) {
  // The pointer returned points into ks.names, which is filled once and emptied by cmdKeyExit; it
  // must not be kept beyond that.
  if (!ks.namesLoaded) loadNames();
  for (auto it = ks.names.rbegin(); it != ks.names.rend(); ++it)
    if (it->code == code) return it->name.c_str();
  return "???";
}

// Leaves the text untouched when the prefix is missing. A text shorter than the prefix simply
// compares unequal.
bool takePrefix(std::string_view* s, std::string_view prefix) {
  if (s->substr(0, prefix.size()) != prefix) return false;
  s->remove_prefix(prefix.size());
  return true;
}

int32_t baseKey(std::string_view s) {
  if (s.size() == 1) {
    const char c = s[0];
    // Virtual-key codes of letters are the upper-case ASCII codes, so both cases give the same
    // key.
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    for (const Punctuation& p : kPunctuation)
      if (p.c == c) return p.code;
    return kUnknownKey;
  }
  // F1 to F24; more digits would only name codes that are not keys.
  if (s.size() < 2 || s.size() > 3 || s[0] != 'F') return kUnknownKey;
  int n = 0;
  for (char c : s.substr(1)) {
    if (c < '0' || c > '9') return kUnknownKey;
    n = n * 10 + (c - '0');
  }
  // "F5" gives 5 + 112 - 1 = 116. "F0" gives 111 and "F25" gives 136, and both fall outside the
  // range.
  const int code = n + kFirstFKey - 1;
  return code >= kFirstFKey && code <= kLastFKey ? code : kUnknownKey;
}

}  // namespace

int32_t cmdKeyParse(const char* text, int32_t length) {
  // A null text or a length of zero or less becomes an empty name, which baseKey refuses.
  std::string_view s(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0);
  int32_t modifiers = 0;
  // Repeats until a pass removes nothing, so the prefixes may come in any order. "alt+cmd+A" loses
  // "alt+" in the first pass and "cmd+" in the second, giving 0x100 | 0x400 | 0x41 = 0x541.
  for (bool more = true; more;) {
    more = false;
    if (takePrefix(&s, "cmd+")) modifiers |= kCmdKeyCtrl, more = true;
    if (takePrefix(&s, "shift+")) modifiers |= kCmdKeyShift, more = true;
    if (takePrefix(&s, "alt+")) modifiers |= kCmdKeyAlt, more = true;
  }
  const int32_t key = baseKey(s);
  if (key == kUnknownKey) {
    panic("unknown keycode string");
    return kUnknownKey;
  }
  return modifiers | key;
}

// The modifiers come out in a fixed order, with names from the string resources, not the prefixes
// cmdKeyParse reads. 0x674 is shift, ctrl and 0x74 (116), so the shift name, the ctrl name and
// "F5" are joined with plus signs.
std::string cmdKeyFormat(uint16_t code) {
  std::string out;
  if (code & kCmdKeyAlt) out.append(keyName(VK_MENU)).push_back('+');
  if (code & kCmdKeyShift) out.append(keyName(VK_SHIFT)).push_back('+');
  if (code & kCmdKeyCtrl) out.append(keyName(VK_CONTROL)).push_back('+');
  const auto key = static_cast<uint8_t>(code & 0xFF);
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
    out.push_back(static_cast<char>(key));
    return out;
  }
  if (key >= kFirstFKey && key <= kLastFKey) return out + "F" + std::to_string(key - kFirstFKey + 1);
  for (const Punctuation& p : kPunctuation)
    if (p.code == key) return out + p.c;
  return out + keyName(key);
}

bool cmdKeyCommand(uint16_t code, uint16_t* command) {
  // The whole code must match, modifiers included. When a key is bound twice the earlier entry
  // wins, so a pair appended later does not override it.
  for (uint16_t i = ks.keyHead[code % kKeyBuckets]; i; i = ks.table[i].nextKey)
    if (ks.table[i].key == code) {
      *command = ks.table[i].command;
      return true;
    }
  return false;
}

bool cmdKeyOfCommand(uint16_t command, uint16_t* code) {
  // Of several keys bound to one command the earliest in the table is found, and that is the one a
  // menu shows.
  for (uint16_t i = ks.commandHead[command % kCommandBuckets]; i; i = ks.table[i].nextCommand)
    if (ks.table[i].command == command) {
      *code = ks.table[i].key;
      return true;
    }
  return false;
}

void menuAddKeyText(ActDesc* item) {
  uint16_t code;
  if (!item->text || std::strchr(item->text, '\b') || !cmdKeyOfCommand(item->helpId, &code)) return;
  const std::string key = cmdKeyFormat(code);
  const auto length = static_cast<int32_t>(std::strlen(item->text));
  // Room for the text, the backspace, the key text and the terminator: "Open" with a key text of 6
  // characters takes 4 + 2 + 6 = 12 bytes. The pointer may change here, so the lines below go
  // through item->text again.
  uAllocT(&item->text, &item->textSize, length + 2 + static_cast<int32_t>(key.size()));
  item->text[length] = '\b';
  std::memcpy(item->text + length + 1, key.c_str(), key.size() + 1);
}

void cmdKeyLoad(std::span<const uint8_t> block) {
  const size_t count = std::min(block.size() / kCmdKeyEntryBytes, kMaxEntries);
  // An empty or too short block still leaves the reserved entry. A block of 24 bytes gives three
  // entries, of which 1 and 2 are read and the first 8 bytes are skipped.
  ks.table.assign(std::max<size_t>(count, 1), CmdKey{});
  for (size_t i = 1; i < count; ++i) {
    const uint8_t* p = block.data() + i * kCmdKeyEntryBytes;
    ks.table[i] = CmdKey{get16(p), get16(p + 2), 0, 0};
  }
  rebuildChains();
  storeBlock();
}

std::span<const CmdKey> cmdKeyTable() { return ks.table; }
std::span<const uint8_t> cmdKeyBlockBytes() { return ks.block; }

int cmdKeyOpCmdKeys(const FeObj* pairs) {
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(pairs);
  if (n % 2) return FE_LENGTHCHECK;
  // Pairs appended before a refused one stay, unhashed and unstored, until
  // a later call completes.
  for (int32_t i = 0; i < n; i += 2) {
    const FeObj* key = feArrayAt(pairs, i);
    const FeObj* command = feArrayAt(pairs, i + 1);
    int32_t code;
    if (feIs(key, FeType::Int)) {
      code = feValInt(key);
    } else if (feIs(key, FeType::String) || feIs(key, FeType::Name)) {
      const char* text;
      int32_t length;
      if (feIs(key, FeType::Name)) feValNameStr(key, &text, &length);
      else feValString(key, &text, &length);
      code = cmdKeyParse(text, length);
      if (code == kUnknownKey) return kUnknownKey;
    } else {
      return FE_TYPECHECK;
    }
    if (!feIs(command, FeType::Int)) return FE_TYPECHECK;
    const int32_t cmd = feValInt(command);
    // Checked before the casts below, which would otherwise cut a script's integer to 16 bits and
    // bind a different key or command.
    if (code < 0 || code > 0xFFFF || cmd < 0 || cmd > 0xFFFF) return FE_RANGECHECK;
    if (ks.table.size() >= kMaxEntries) return FE_LIMITCHECK;
    ks.table.push_back(CmdKey{static_cast<uint16_t>(code), static_cast<uint16_t>(cmd), 0, 0});
  }
  rebuildChains();
  storeBlock();
  return 0;
}

void cmdKeyInit() {
  void* data = nullptr;
  int32_t size = 0;
  if (feBGetBlock(kCmdKeyBlock, &data, &size) == 0) {
    // The entries are copied into the table here, so the block that was read can be freed right
    // after. A negative size counts as empty.
    cmdKeyLoad({static_cast<const uint8_t*>(data), static_cast<size_t>(size > 0 ? size : 0)});
    uFree(&data);
  }
}

void cmdKeyExit() {
  // The registration is withdrawn before the reset below releases the bytes it was given. The
  // reset also clears namesLoaded, so the names are read again if they are needed later.
  if (!ks.block.empty()) feBSetBlock(kCmdKeyBlock, nullptr, 0);
  ks = CmdKeyState{};
}
