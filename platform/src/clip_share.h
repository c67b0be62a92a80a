// The clipboard shared by headless processes through one file (internal),
// named by PLATFORM_CLIPBOARD_FILE: the last process to close the clipboard
// with new data wrote it, whole, with its process id.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::clipshare {

// One format's data: CF_TEXT the block's bytes, CF_BITMAP a BMP file,
// CF_METAFILEPICT the picture record (clip_picture.h).
struct Item {
  uint32_t format = 0;
  std::vector<uint8_t> bytes;
};

struct Contents {
  uint32_t pid = 0;
  uint64_t serial = 0;  // tells one write of a process from its next
  std::vector<Item> items;
  const Item* find(uint32_t format) const;
};

// Whether PLATFORM_CLIPBOARD_FILE names a file.
bool enabled();
// Writes the items as this process's, whole or not at all; the serial of the
// write, 0 when it failed.
uint64_t write(std::vector<Item> items);
// The file as last written; read again only when it has changed. Null when
// it is missing or malformed.
const Contents* read();

// The file's bytes: "KXCLIPB1", the process id (32 bits), the serial (64
// bits), the item count (32 bits), then for each item its format and byte
// count (32 bits each) and its bytes; little-endian.
std::vector<uint8_t> encode(const Contents& c);
bool decode(std::span<const uint8_t> bytes, Contents* out);

}  // namespace platform::clipshare
