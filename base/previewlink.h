// What the document writer and the thumbnail reader agree on: the 56-byte
// trailer that ends a saved document's preview block, its CRC-16/ARC and
// the chunk size both sides stream in. Header only, so the thumbnail program
// takes it without the rest of the core.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

inline constexpr int32_t kPreviewTrailerSize = 56;
inline constexpr int32_t kPreviewSections = 10;
inline constexpr uint32_t kPreviewKind = 1;
inline constexpr char kPreviewMagic[8] = {'~', 'Q', '@', 'd', '2', '!', 'h', '\0'};
inline constexpr int32_t kPreviewChunk = 16384;

// Field offsets inside the trailer; every field is little-endian.
inline constexpr int32_t kPreviewKindAt = 40;
inline constexpr int32_t kPreviewCrcAt = 44;
inline constexpr int32_t kPreviewMagicAt = 48;

// The trailer as numbers. The sections lie, in order, directly before it.
struct PreviewTrailer {
  uint32_t lengths[kPreviewSections] = {};  // lengths[0]: the compressed preview
  uint32_t kind = kPreviewKind;
  uint32_t check = 0;  // the CRC in the low 16 bits, the high 16 zero
  char magic[8] = {};
};

inline uint32_t previewLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void previewPutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline PreviewTrailer previewTrailerDecode(const uint8_t* p) {
  PreviewTrailer t;
  for (int i = 0; i < kPreviewSections; ++i) t.lengths[i] = previewLe32(p + 4 * i);
  t.kind = previewLe32(p + kPreviewKindAt);
  t.check = previewLe32(p + kPreviewCrcAt);
  std::memcpy(t.magic, p + kPreviewMagicAt, sizeof t.magic);
  return t;
}

// The trailer's 56 bytes, its magic always ours.
inline void previewTrailerEncode(const PreviewTrailer& t, uint8_t* p) {
  for (int i = 0; i < kPreviewSections; ++i) previewPutLe32(p + 4 * i, t.lengths[i]);
  previewPutLe32(p + kPreviewKindAt, t.kind);
  previewPutLe32(p + kPreviewCrcAt, t.check);
  std::memcpy(p + kPreviewMagicAt, kPreviewMagic, sizeof kPreviewMagic);
}

namespace previewlink_detail {
// Slicing by eight: table k gives a byte's CRC followed by k zero bytes, so
// eight bytes cost eight independent lookups instead of a chain of eight.
inline constexpr int kCrcSlices = 8;
inline constexpr auto kCrcTables = [] {
  std::array<std::array<uint16_t, 256>, kCrcSlices> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xA001 : c >> 1;
    t[0][i] = static_cast<uint16_t>(c);
  }
  for (int k = 1; k < kCrcSlices; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
  return t;
}();
static_assert(kCrcTables[0][1] == 0xC0C1);
}  // namespace previewlink_detail

// CRC-16/ARC (reflected 0xA001, from 0, no final XOR), continued from crc.
inline uint16_t previewCrc(std::span<const uint8_t> bytes, uint16_t crc = 0) {
  const auto& t = previewlink_detail::kCrcTables;
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  for (; n >= previewlink_detail::kCrcSlices; n -= previewlink_detail::kCrcSlices, p += previewlink_detail::kCrcSlices) {
    const uint32_t x = crc ^ (p[0] | p[1] << 8);
    crc = static_cast<uint16_t>(t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
                                t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; n > 0; --n, ++p) crc = static_cast<uint16_t>(t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8));
  return crc;
}
