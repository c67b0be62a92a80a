#include "view/vc.h"

#include <algorithm>
#include <bit>
#include <iterator>

// The light block is 46 doubles as little-endian bytes, whatever the host:
// the mode; use, type and intensity of lights 0-4; their sources (3 each);
// their targets (3 each). Integer settings are stored as doubles too.

namespace {

// Shade mode, hidden-line mode and font, default light, background, its
// flag, hi-speed, width, texture, reserved.
constexpr uint8_t kViewControls[kDocViewControlBytes] = {1, 2, 2, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};

constexpr double kLights[kDocLightBytes / 8] = {
    0,                                                         // mode
    1, 1, 1, 0, 0,                                             // used
    0, 2, 2, 0, 0,                                             // ambient, parallel, parallel
    0.4, 0.9, 0.6, 0, 0,                                       // intensity
    0, 0, 0, 0.25, -1, 0.5, -0.25, 1, -0.5, 0, 0, 0, 0, 0, 0,  // sources
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,               // targets
};

constexpr int32_t kFieldStart[] = {1, 6, 11, 16, 31};
constexpr int32_t kFieldWidth[] = {1, 1, 1, 3, 3};

uint8_t programControls[kDocViewControlBytes];
uint8_t programLights[kDocLightBytes];
bool programSet = false;

void ensureProgram() {
  if (!programSet) vcResetDefaults();
}

}  // namespace

void vcResetDefaults() {
  std::copy_n(kViewControls, kDocViewControlBytes, programControls);
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kLights)); ++i) vcSetLightValue(programLights, i, kLights[i]);
  programSet = true;
}

uint8_t* vcProgramControls() {
  ensureProgram();
  return programControls;
}

uint8_t* vcProgramLights() {
  ensureProgram();
  return programLights;
}

const uint8_t* vcGetDefaults(int32_t) { return vcProgramControls(); }
const uint8_t* vcGetDefLights(int32_t) { return vcProgramLights(); }

uint8_t* vcCurControls() {
  DocData* dd = docDataCur();
  return dd ? dd->viewControls : nullptr;
}

uint8_t* vcCurLights() {
  DocData* dd = docDataCur();
  return dd ? dd->lights : nullptr;
}

void vcBgColor(const uint8_t* controls, int32_t rgb[3]) {
  const bool set = controls[kVcBgSet] & kVcBgSetBit;
  for (int32_t i = 0; i < 3; ++i) rgb[i] = set ? controls[kVcBgRed + i] : kVcBgDefault;
}

void vcSetBgColor(uint8_t* controls, const int32_t rgb[3]) {
  for (int32_t i = 0; i < 3; ++i) controls[kVcBgRed + i] = static_cast<uint8_t>(rgb[i]);
  controls[kVcBgSet] |= kVcBgSetBit;
}

double vcLightValue(const uint8_t* lights, int32_t index) {
  uint64_t bits = 0;
  for (int32_t b = 7; b >= 0; --b) bits = bits << 8 | lights[8 * index + b];
  return std::bit_cast<double>(bits);
}

void vcSetLightValue(uint8_t* lights, int32_t index, double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  for (int32_t b = 0; b < 8; ++b) lights[8 * index + b] = static_cast<uint8_t>(bits >> (8 * b));
}

int32_t vcLightIndex(int32_t light, VcLightField field) {
  if (light < 0 || light >= kVcLights) return -1;
  return kFieldStart[field] + kFieldWidth[field] * light;
}
