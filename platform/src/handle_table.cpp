#include "platform/src/handle_table.h"

#include <array>
#include <atomic>
#include <deque>
#include <mutex>

#include "platform/win/kernel.h"

namespace platform::handles {
namespace {

// Lookups take no lock: they run on every window and GDI call. Slots live in
// blocks that never move or go away, and a slot's tag (kind and generation,
// 0 when free) is published after its object and cleared before it is
// reused, so a reader that sees the same tag before and after reading the
// object has read the object that tag named. Adding and removing, rarer and
// made by the threads that exist (the interface, the file-dialog link, the
// preview writer), keep the lock.
struct Slot {
  std::atomic<uint32_t> tag{0};
  std::atomic<void*> obj{nullptr};
  uint8_t generation = 0;  // of the last use, 0 only before the first; under the lock
};

constexpr uint32_t kBlockSlots = 256;
constexpr uint32_t kBlocks = 0x10000 / kBlockSlots;

struct Table {
  std::mutex lock;
  std::array<std::atomic<Slot*>, kBlocks> blocks{};
  std::atomic<uint32_t> used{1};   // slot 0 is never used: handle 0 is NULL
  std::deque<uint32_t> freeSlots;  // reused oldest first, so stale handles stay stale longest
};

Table& table() {
  static Table* t = new Table;  // lives to the end: handles may be used from static destructors
  return *t;
}

constexpr uint32_t slotOf(uint32_t h) { return h & 0xFFFF; }
constexpr uint8_t generationOf(uint32_t h) { return static_cast<uint8_t>((h >> 16) & 0xFF); }
constexpr Kind kindBits(uint32_t h) { return static_cast<Kind>((h >> 24) & 0x7F); }
constexpr uint32_t make(uint32_t slot, uint8_t gen, Kind k) {
  return slot | (static_cast<uint32_t>(gen) << 16) | (static_cast<uint32_t>(k) << 24);
}
constexpr uint32_t tagOf(Kind k, uint8_t gen) { return (static_cast<uint32_t>(k) << 8) | gen; }
constexpr uint32_t tagOf(uint32_t h) { return tagOf(kindBits(h), generationOf(h)); }
constexpr Kind kindOfTag(uint32_t tag) { return static_cast<Kind>(tag >> 8); }

Slot* slotAt(Table& t, uint32_t s) {
  if (s == 0 || s >= t.used.load(std::memory_order_acquire)) return nullptr;
  Slot* block = t.blocks[s / kBlockSlots].load(std::memory_order_acquire);
  return block ? &block[s % kBlockSlots] : nullptr;
}

// The object of a live handle, read without the lock; false when h is not live.
bool readLive(uint32_t h, void** obj) {
  if (h == 0 || (h & 0x80000000u)) return false;  // -1, -2 and other sentinels
  Slot* slot = slotAt(table(), slotOf(h));
  if (!slot) return false;
  const uint32_t want = tagOf(h);
  if (want == 0 || slot->tag.load(std::memory_order_acquire) != want) return false;
  void* o = slot->obj.load(std::memory_order_acquire);
  if (slot->tag.load(std::memory_order_acquire) != want) return false;
  *obj = o;
  return true;
}

}  // namespace

uint32_t add(Kind kind, void* obj) {
  Table& t = table();
  std::lock_guard g(t.lock);
  uint32_t s;
  if (!t.freeSlots.empty()) {
    s = t.freeSlots.front();
    t.freeSlots.pop_front();
  } else {
    s = t.used.load(std::memory_order_relaxed);
    if (s > 0xFFFF) return 0;
    std::atomic<Slot*>& block = t.blocks[s / kBlockSlots];
    if (!block.load(std::memory_order_relaxed)) block.store(new Slot[kBlockSlots], std::memory_order_release);
    t.used.store(s + 1, std::memory_order_release);
  }
  Slot& slot = *slotAt(t, s);
  slot.generation = static_cast<uint8_t>(slot.generation == 0xFF ? 1 : slot.generation + 1);
  slot.obj.store(obj, std::memory_order_relaxed);
  slot.tag.store(tagOf(kind, slot.generation), std::memory_order_release);
  return make(s, slot.generation, kind);
}

void* get(uint32_t h, Kind kind, uint32_t error) {
  void* obj = nullptr;
  if (kindBits(h) == kind && readLive(h, &obj)) return obj;
  if (error) SetLastError(error);
  return nullptr;
}

void* getBySlot(uint32_t h, Kind kind, uint32_t error) {
  uint32_t full = fullHandle(h, kind);
  return full ? get(full, kind, error) : get(h, kind, error);
}

uint32_t fullHandle(uint32_t h, Kind kind) {
  void* obj = nullptr;
  if (readLive(h, &obj)) return kindBits(h) == kind ? h : 0;
  if (h == 0 || h > 0xFFFF) return 0;
  Slot* slot = slotAt(table(), h);
  if (!slot) return 0;
  const uint32_t tag = slot->tag.load(std::memory_order_acquire);
  return tag && kindOfTag(tag) == kind ? make(h, static_cast<uint8_t>(tag & 0xFF), kind) : 0;
}

Kind kindOf(uint32_t h) {
  void* obj = nullptr;
  return readLive(h, &obj) ? kindBits(h) : Kind::None;
}

bool remove(uint32_t h, Kind kind) {
  Table& t = table();
  std::lock_guard g(t.lock);
  void* obj = nullptr;
  if (kindBits(h) != kind || !readLive(h, &obj)) return false;
  Slot& slot = *slotAt(t, slotOf(h));
  slot.tag.store(0, std::memory_order_release);
  slot.obj.store(nullptr, std::memory_order_relaxed);
  t.freeSlots.push_back(slotOf(h));
  return true;
}

uint32_t countLive(Kind kind) {
  Table& t = table();
  std::lock_guard g(t.lock);
  uint32_t n = 0;
  const uint32_t used = t.used.load(std::memory_order_relaxed);
  for (uint32_t s = 1; s < used; ++s)
    if (kindOfTag(slotAt(t, s)->tag.load(std::memory_order_relaxed)) == kind) ++n;
  return n;
}

}  // namespace platform::handles
