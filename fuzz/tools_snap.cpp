// Snap strings come from scripts and preferences: each input is a radius, a
// cursor pixel, an optional last point and a string, snapped over a small
// drawing of crossing lines and circles in a sheet window.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/file_input.h"
#include "tests/tools/snap_world.h"

namespace {

snap_world::World* world = nullptr;

int16_t word(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("snap");
  world = new snap_world::World(300, 200);
  if (!world->ok) std::abort();
  for (int i = 0; i < 12; ++i) {
    world->line(20 + 20 * i, 10, 280 - 15 * i, 190);
    world->line(10, 15 + 14 * i, 290, 180 - 9 * i);
    world->circle(40 + 20 * i, 100, 6 + 3 * i);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 11;
  if (size < kHead) return 0;
  SnapState s{};
  daBegin(&s);
  s.hitRadius = snapClampRadius(word(data));
  s.screen[0] = word(data + 2);
  s.screen[1] = word(data + 4);
  if (data[10] & 1) {
    s.prevPts = static_cast<Vect3*>(std::malloc(sizeof(Vect3)));
    if (s.prevPts) {
      snap_world::World::at(word(data + 6), word(data + 8), s.prevPts[0]);
      s.prevCap = s.prevCount = 1;
    }
  }
  const size_t length = std::min(size - kHead, sizeof s.snapStr - 1);
  std::memset(s.snapStr, 0, sizeof s.snapStr);
  std::memcpy(s.snapStr, data + kHead, length);
  daSnap(&s);
  daEnd(&s);
  std::free(s.prevPts);
  std::free(s.dirs);
  return 0;
}
