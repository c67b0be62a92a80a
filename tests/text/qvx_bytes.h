// Shape tables made byte by byte: the 30-byte header with the entry count at
// 28, the index of (number, length) pairs, then each shape's name and
// commands, all little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvx_bytes {

struct Shape {
  uint16_t number;
  std::string name;
  std::vector<uint8_t> commands;
  bool nul = true;      // the name ends in a NUL
  int32_t length = -1;  // the index's length when not -1 (else the bytes')
};

inline void le16(std::string& b, uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8 & 0xFF);
}

// A ".QVX" image; `count` overrides the header's entry count (-1: the
// shapes'), and `extra` index entries of zeros follow the shapes' own.
inline std::string qvxBytes(const std::vector<Shape>& shapes, int32_t count = -1, int32_t extra = 0) {
  std::string b(28, '\0');
  le16(b, count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(shapes.size() + extra));
  std::string data;
  for (const Shape& s : shapes) {
    std::string bytes = s.name;
    if (s.nul) bytes += '\0';
    bytes.append(s.commands.begin(), s.commands.end());
    le16(b, s.number);
    le16(b, s.length >= 0 ? static_cast<uint32_t>(s.length) : static_cast<uint32_t>(bytes.size()));
    data += bytes;
  }
  b += std::string(4 * static_cast<size_t>(extra), '\0');
  return b + data;
}

}  // namespace qvx_bytes
