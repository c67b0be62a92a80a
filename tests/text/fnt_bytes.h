// Stroke font files made byte by byte: the 28-byte header (above at byte 1,
// below at byte 2), then each glyph's record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fnt_bytes {

struct Glyph {
  uint8_t code;
  uint8_t advance;
  std::vector<uint8_t> commands;
};

// A ".FNT" image: the 28-byte header, then each record.
inline std::string fntBytes(uint8_t above, uint8_t below, const std::vector<Glyph>& glyphs) {
  std::string b(28, '\0');
  b[1] = static_cast<char>(above);
  b[2] = static_cast<char>(below);
  for (const Glyph& g : glyphs) {
    const size_t n = g.commands.size();
    b += static_cast<char>(g.code);
    b += static_cast<char>(g.advance);
    b += static_cast<char>(n >> 8);
    b += static_cast<char>(n & 0xFF);
    b.append(g.commands.begin(), g.commands.end());
  }
  return b;
}

}  // namespace fnt_bytes
