#include "platform/src/handle_table.h"

#include <deque>
#include <mutex>
#include <vector>

#include "platform/win/kernel.h"

namespace platform::handles {
namespace {

struct Slot {
  void* obj = nullptr;
  Kind kind = Kind::None;
  uint8_t generation = 0;  // 0 only before first use
};

struct Table {
  std::mutex lock;
  std::vector<Slot> slots{Slot{}};  // slot 0 is never used: handle 0 is NULL
  std::deque<uint32_t> freeSlots;   // reused oldest first, so stale handles stay stale longest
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

// Caller holds the lock.
Slot* live(Table& t, uint32_t h) {
  if (h == 0 || (h & 0x80000000u)) return nullptr;  // -1, -2 and other sentinels
  uint32_t s = slotOf(h);
  if (s == 0 || s >= t.slots.size()) return nullptr;
  Slot& slot = t.slots[s];
  if (slot.kind == Kind::None || slot.generation != generationOf(h) || slot.kind != kindBits(h)) return nullptr;
  return &slot;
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
    if (t.slots.size() > 0xFFFF) return 0;
    s = static_cast<uint32_t>(t.slots.size());
    t.slots.push_back(Slot{});
  }
  Slot& slot = t.slots[s];
  slot.generation = static_cast<uint8_t>(slot.generation == 0xFF ? 1 : slot.generation + 1);
  slot.kind = kind;
  slot.obj = obj;
  return make(s, slot.generation, kind);
}

void* get(uint32_t h, Kind kind, uint32_t error) {
  Table& t = table();
  {
    std::lock_guard g(t.lock);
    Slot* slot = live(t, h);
    if (slot && slot->kind == kind) return slot->obj;
  }
  if (error) SetLastError(error);
  return nullptr;
}

void* getBySlot(uint32_t h, Kind kind, uint32_t error) {
  uint32_t full = fullHandle(h, kind);
  return full ? get(full, kind, error) : get(h, kind, error);
}

uint32_t fullHandle(uint32_t h, Kind kind) {
  Table& t = table();
  std::lock_guard g(t.lock);
  if (live(t, h)) return kindBits(h) == kind ? h : 0;
  if (h == 0 || h > 0xFFFF || h >= t.slots.size()) return 0;
  const Slot& slot = t.slots[h];
  return slot.kind == kind ? make(h, slot.generation, kind) : 0;
}

Kind kindOf(uint32_t h) {
  Table& t = table();
  std::lock_guard g(t.lock);
  Slot* slot = live(t, h);
  return slot ? slot->kind : Kind::None;
}

bool remove(uint32_t h, Kind kind) {
  Table& t = table();
  std::lock_guard g(t.lock);
  Slot* slot = live(t, h);
  if (!slot || slot->kind != kind) return false;
  slot->kind = Kind::None;
  slot->obj = nullptr;
  t.freeSlots.push_back(slotOf(h));
  return true;
}

uint32_t countLive(Kind kind) {
  Table& t = table();
  std::lock_guard g(t.lock);
  uint32_t n = 0;
  for (const Slot& s : t.slots)
    if (s.kind == kind) ++n;
  return n;
}

}  // namespace platform::handles
