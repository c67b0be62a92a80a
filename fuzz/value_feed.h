// Numbers for the fuzz targets from their input, read round and round: as
// 16-bit steps of a fraction (repeats are common), or as raw doubles (any
// bit pattern: not finite, huge, tiny).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct ValueFeed {
  const uint8_t* data;
  size_t size, at = 0;
  bool raw;
  double step;
  double next() {
    if (size == 0) return 0;
    if (raw) {
      uint8_t b[8];
      for (uint8_t& c : b) c = data[at++ % size];
      double d;
      std::memcpy(&d, b, sizeof d);
      return d;
    }
    const int16_t v = static_cast<int16_t>(data[at % size] | data[(at + 1) % size] << 8);
    at += 2;
    return v * step;
  }
};
