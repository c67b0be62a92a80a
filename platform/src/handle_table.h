// The one table behind every handle of the layer (internal).
#pragma once

#include <cstdint>

namespace platform::handles {

// The kind lives in bits 24-30 of a handle.
enum class Kind : uint8_t {
  None = 0,
  Window,
  Menu,
  Icon,  // icons and cursors
  DC,
  Pen,
  Brush,
  Font,
  Bitmap,
  Region,
  Palette,
  MetaFile,
  File,
  Pipe,
  Thread,
  Process,
  Snapshot,
  Module,
  Global,
  Event,
  GLContext,
  Hook,
  Other,
  RemoteWindow,  // a top-level window of a class in another process
};

// Stores obj under a fresh handle of the given kind; 0 when the table is full.
uint32_t add(Kind kind, void* obj);
// The object behind h when h is live and of the given kind, else nullptr.
// The failing case sets GetLastError to `error` unless it is 0.
void* get(uint32_t h, Kind kind, uint32_t error = 0);
// Like get, but also accepts the 16-bit slot alone (bitmap handles reach the
// scripts cut to their low word).
void* getBySlot(uint32_t h, Kind kind, uint32_t error = 0);
// The kind of a live handle, None when h is null, stale or unknown.
Kind kindOf(uint32_t h);
// The full live handle for a value that may be a bare slot; 0 when none.
uint32_t fullHandle(uint32_t h, Kind kind);
// Frees the slot; later uses of h fail. False when h was not live of that kind.
bool remove(uint32_t h, Kind kind);
// Live handles of a kind, in slot order (for enumeration and leak checks).
uint32_t countLive(Kind kind);

}  // namespace platform::handles
