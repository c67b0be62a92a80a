/*
 * Keeps a table of numbered cursor slots and the script class "cursor" whose objects can fill
 * them. cursorInit loads system cursors into the first slots and installs the two operators: one
 * builds an object from key and value pairs, the other puts it into a slot. Filling a slot makes a
 * Windows cursor from the object's picture and hot spot, and changing the hot spot makes it again
 * in each slot holding that object. uiSetCursor shows a slot and remembers it as current. Objects
 * also pass to and from the compiled image as fixed-size records.
 */
#include "ui/cursor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/alloc.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/newbio.h"
#include "fe/op.h"
#include "model/achkl.h"
#include "ui/wind.h"

namespace {

enum CursorKey : int16_t { kKeyData = 1, kKeyMask = 2, kKeyX = 3, kKeyY = 4 };
constexpr AChklDef kKeys[] = {
    {kKeyData, "data", "S"}, {kKeyMask, "mask", "S"}, {kKeyX, "x", "I"}, {kKeyY, "y", "I"}, {0, nullptr, nullptr}};

// A slot number bounds the table's growth.
constexpr int32_t kMaxSlots = 32767;
constexpr int32_t kPictureBytes = 32;  // the "data" text: 16 rows of 2 bytes

struct Slot {
  HCURSOR handle;
  CursorObj* object = nullptr;  // not a reference: freeing the object empties it
  bool made = false;            // the handle is ours to destroy
};

struct CursorState {
  std::vector<Slot> table;
  // Stays -1 until uiSetCursor first finds a table with slots.
  int32_t current = -1;
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
  // Shared by the cursors made here and filled by cursorInit. With its bits all 1, a picture's 1
  // bits invert the screen and its 0 bits leave it as it is.
  std::array<uint8_t, 128> andPlane{};
};
CursorState cs;

// System cursors by their ids (IDC_ARROW is 32512 ...).
constexpr struct {
  int32_t slot;
  uint16_t id;
} kSystemSlots[] = {
    {kCursorArrow, 32512},   {kCursorIBeam, 32513},    {3, 32512},           {4, 32512},
    {5, 32512},              {kCursorSize, 32640},     {kCursorIcon, 32641}, {kCursorSizeWE, 32644},
    {kCursorSizeNS, 32645},  {kCursorSizeNWSE, 32642}, {kCursorSizeNESW, 32643}, {kCursorWait, 32514},
    {kCursorCross, 32515},
};

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Makes the object's Windows cursor for the slot, shows it when the slot is
// current, and destroys the cursor it replaces when that was ours.
void buildSlot(int32_t slot) {
  // The slot must hold an object. The old handle is put aside first, because it may still be on
  // the screen while the new one is made.
  Slot& s = cs.table[static_cast<size_t>(slot)];
  const CursorObj* c = s.object;
  HCURSOR old = s.handle;
  const bool oldMade = s.made;
  s.handle = CreateCursor(windFrameSeams.instance(), c->hotX, c->hotY, 32, 32, cs.andPlane.data(), c->image.data());
  // When creation fails the slot has no handle, and if it is current the next line falls back to
  // slot 0.
  s.made = static_cast<bool>(s.handle);
  // Comes before DestroyCursor, since a cursor must not be destroyed while it is in use.
  if (slot == cs.current) uiSetCursor(slot);
  if (oldMade) DestroyCursor(old);
}

void cursorFree(CursorObj* c) {
  // Slots hold bare pointers, so those to this object are cleared before it is freed. Their
  // handles stay, and a slot goes on showing the same picture.
  for (Slot& s : cs.table)
    if (s.object == c) s.object = nullptr;
  uFree(&c);
}

int cursorGet(CursorObj* c, const FeObj* key, FeObj* out) {
  AChklValue rec;
  int id = uiAIdl(cs.keys, key, &rec);
  if (id == 0) return rec.error;
  if (id == kKeyX) rec.number = c->hotX;
  else if (id == kKeyY) rec.number = c->hotY;
  else return FE_TYPECHECK;
  return uiASetl(cs.keys, id, out, &rec) ? 0 : rec.error;
}

int cursorPut(CursorObj* c, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  int id = uiAChkl(cs.keys, key, value, &rec);
  if (id == 0) return rec.error;
  if (id == kKeyX) c->hotX = static_cast<uint16_t>(rec.number);
  else if (id == kKeyY) c->hotY = static_cast<uint16_t>(rec.number);
  else return 0;
  // Windows fixes the hot spot when a cursor is created, so a changed one needs a new cursor. The
  // search does not stop at the first match, because one object may sit in several slots.
  for (int32_t i = 0; i < static_cast<int32_t>(cs.table.size()); ++i)
    if (cs.table[static_cast<size_t>(i)].object == c) buildSlot(i);
  return 0;
}

// Only while the image is written (direction 1) or read (0).
int cursorImage(CursorObj* c, intptr_t direction, std::FILE* f, void** made) {
  uint8_t size[4];
  std::array<uint8_t, kCursorRecordSize> bytes;
  if (direction == 1) {
    const uint32_t n = kCursorRecordSize;
    // Low byte first, matching how the reading branch below puts the size together again.
    for (int k = 0; k < 4; ++k) size[k] = static_cast<uint8_t>(n >> (8 * k));
    cursorEncode(*c, bytes);
    if (feBWriteRec(f, feBTagInstSize, size, 1, 4) || feBWriteRec(f, feBTagInstBytes, bytes.data(), 1, kCursorRecordSize))
      return FE_IOERROR;
    return 0;
  }
  if (feBReadRec(f, feBTagInstSize, size, nullptr, 4, false, 1)) return FE_IOERROR;
  const uint32_t n = size[0] | size[1] << 8 | size[2] << 16 | static_cast<uint32_t>(size[3]) << 24;
  // A record of another size is refused before its bytes are read, so the fixed buffer is always
  // the right length for the read.
  if (n != kCursorRecordSize || feBReadRec(f, feBTagInstBytes, bytes.data(), nullptr, kCursorRecordSize, false, 1))
    return FE_IOERROR;
  // Allocated only after both reads have succeeded, so a failure leaves nothing to free and does
  // not touch *made.
  CursorObj* read = nullptr;
  uAllocT(&read, nullptr, 1);
  cursorDecode(bytes, read);
  *made = read;
  return 0;
}

int32_t cursorMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* cur = static_cast<CursorObj*>(rec);
  switch (msg) {
    case objmFree: cursorFree(cur); return 0;
    case objmAttrGet: return cursorGet(cur, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return cursorPut(cur, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmFeBWrite:
      return cursorImage(cur, a, reinterpret_cast<std::FILE*>(b), reinterpret_cast<void**>(c));
    default: return objMeth(objClassParent(cs.cls), msg, rec, a, b, c);
  }
}

}  // namespace

int32_t uiGetCursor() { return cs.current; }

int32_t uiSetCursor(int32_t index) {
  const auto n = static_cast<int32_t>(cs.table.size());
  // An index outside the table means "show the current one again": with 14 slots and slot 2
  // current, 99 sets slot 2. If there is no current slot yet, or the chosen one has no handle,
  // slot 0 is taken. The result is the slot really used.
  if (index < 0 || index >= n) index = cs.current;
  if (index < 0 || index >= n || !cs.table[static_cast<size_t>(index)].handle) index = 0;
  if (n == 0) {
    // Before the slots exist the arrow still shows.
    SetCursor(LoadCursorA(HINSTANCE{}, IDC_ARROW));
    return 0;
  }
  SetCursor(cs.table[static_cast<size_t>(index)].handle);
  cs.current = index;
  return index;
}

HCURSOR cursorHandle(int32_t slot) {
  if (slot < 0 || slot >= static_cast<int32_t>(cs.table.size())) return {};
  return cs.table[static_cast<size_t>(slot)].handle;
}

int cursorSetSlot(int32_t slot, CursorObj* object) {
  if (slot < 0 || slot > kMaxSlots) return FE_RANGECHECK;
  // Growing can move the slots, so the reference below is taken only afterwards. Slots skipped
  // over by the growth have no handle.
  if (slot >= static_cast<int32_t>(cs.table.size())) cs.table.resize(static_cast<size_t>(slot) + 1);
  Slot& s = cs.table[static_cast<size_t>(slot)];
  // Putting the same object in again makes no new cursor. Passing null only drops the link: the
  // slot keeps its handle and picture.
  if (s.object == object) return 0;
  s.object = object;
  if (object) buildSlot(slot);
  return 0;
}

uint16_t cursorClass() { return cs.cls; }

// Layout: class at 0, reference count at 2, flags at 3, width at 4, hot spot at 6 and 8, picture
// from 10. cursorDecode reads the same offsets, so the two must change together.
void cursorEncode(const CursorObj& c, std::span<uint8_t, kCursorRecordSize> out) {
  uint8_t* p = out.data();
  put16(p, c.cls);
  p[2] = c.ref;
  p[3] = c.flags;
  put16(p + 4, c.width);
  put16(p + 6, c.hotX);
  put16(p + 8, c.hotY);
  std::copy(c.image.begin(), c.image.end(), p + 10);
}

// The stored class number and reference count are passed over; the class number comes from the
// running program.
void cursorDecode(std::span<const uint8_t, kCursorRecordSize> in, CursorObj* c) {
  const uint8_t* p = in.data();
  // The value being read is the one reference.
  c->cls = cs.cls;
  c->ref = 1;
  c->flags = p[3];
  c->width = get16(p + 4);
  c->hotX = get16(p + 6);
  c->hotY = get16(p + 8);
  std::copy(p + 10, p + kCursorRecordSize, c->image.begin());
}

int cursorOpCursor(const FeObj* pairs, void** out) {
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(pairs);
  if (n % 2 != 0) return FE_LENGTHCHECK;
  CursorObj* c = nullptr;
  uAllocT(&c, nullptr, 1);
  c->cls = cs.cls;
  for (int32_t i = 0; i < n; i += 2) {
    AChklValue rec;
    int id = uiAChkl(cs.keys, feArrayAt(pairs, i), feArrayAt(pairs, i + 1), &rec);
    switch (id) {
      case kKeyData:
        // Data of any other length is ignored without an error, and the picture stays as it was.
        if (rec.number != kPictureBytes) break;
        // A 16 by 16 picture in the top-left corner of the 32 by 32 plane.
        for (int row = 0; row < 16; ++row)
          std::memcpy(&c->image[static_cast<size_t>(row * 4)], static_cast<const uint8_t*>(rec.ptr) + row * 2, 2);
        c->width = 32;
        break;
      // Accepted so that a list naming a mask is not refused, but its value is not used.
      case kKeyMask: break;
      case kKeyX: c->hotX = static_cast<uint16_t>(rec.number); break;
      case kKeyY: c->hotY = static_cast<uint16_t>(rec.number); break;
      // An unknown key or a wrong value abandons the half-built object; out is not written.
      default: uFree(&c); return rec.error;
    }
  }
  *out = c;
  return 0;
}

int cursorOpUseCursor(int32_t slot, void* object) {
  // The class is checked before the cast, since a script may pass an object of another class. Null
  // is let through and clears the slot's object.
  if (object && static_cast<ObjHeader*>(object)->cls != cs.cls) return FE_TYPECHECK;
  return cursorSetSlot(slot, static_cast<CursorObj*>(object));
}

void cursorClassInit() {
  // Frees an earlier key list first, so the class can be set up again.
  uiAChklFree(&cs.keys);
  cs.cls = objClassDefD("cursor", 0, cursorMethod);
  uiDefAChkl(&cs.keys, kKeys);
}

void cursorClassDeclare() { cs.cls = objClassDeclare("cursor", 0, cursorMethod); }

void cursorInit() {
  // Cursors made here are destroyed and the key list freed before the state is reset, which would
  // otherwise lose the handles and the pointer.
  for (const Slot& s : cs.table)
    if (s.made) DestroyCursor(s.handle);
  uiAChklFree(&cs.keys);
  cs = CursorState{};
  cursorClassInit();
  // Thirteen rows give 14 slots, so the highest slot a row may name is 13.
  cs.table.resize(std::size(kSystemSlots) + 1);
  // These are shared system cursors, so made stays false and buildSlot will not destroy them when
  // an object takes over the slot.
  for (const auto& s : kSystemSlots) cs.table[static_cast<size_t>(s.slot)].handle = LoadCursorA(HINSTANCE{}, MAKEINTRESOURCEA(s.id));
  uiSetCursor(kCursorArrow);
  feInstallOpDS<cursorOpUseCursor>("aUseCursor", "!IQ");
  feInstallOpDS<cursorOpCursor>("aCursor", "O#Q");
  cs.andPlane.fill(0xFF);
}
