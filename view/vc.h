// Shaded-display settings (the 16-byte view-control block) and default
// lights (46 little-endian doubles) of each document, the program's copies
// new documents take, and their field accessors.
#pragma once

#include <cstdint>

#include "view/docdata.h"

// Byte offsets of the view-control block.
enum VcField : int32_t {
  kVcShadeMode = 0,
  kVcHiddenMode = 1,
  kVcHiddenFont = 2,
  kVcDefLight = 3,
  kVcBgRed = 4,
  kVcBgGreen = 5,
  kVcBgBlue = 6,
  kVcBgSet = 7,  // bit 0x1: the background was set
  kVcHiSpeed = 8,
  kVcWidth = 9,
  kVcTextureId = 10,
};
inline constexpr uint8_t kVcBgSetBit = 0x1;
// The background while none was set.
inline constexpr int32_t kVcBgDefault = 76;

// Default lights: five of them, and their fields.
inline constexpr int32_t kVcLights = 5;
enum VcLightField : int32_t { kVcLightUse = 0, kVcLightType, kVcLightIntensity, kVcLightSource, kVcLightTarget };

// The program's blocks, which the HC built-ins change; vcGetDefaults and
// vcGetDefLights (docdata.h) read them. Reset for tests.
uint8_t* vcProgramControls();
uint8_t* vcProgramLights();
void vcResetDefaults();

// The current document's blocks, or null without a current document.
uint8_t* vcCurControls();
uint8_t* vcCurLights();

// The background colour as the getter gives it: 76, 76, 76 until one is set.
void vcBgColor(const uint8_t* controls, int32_t rgb[3]);
void vcSetBgColor(uint8_t* controls, const int32_t rgb[3]);

// Doubles of a light block by index (0 the mode).
double vcLightValue(const uint8_t* lights, int32_t index);
void vcSetLightValue(uint8_t* lights, int32_t index, double value);
// The index of a light's field (points: of their x); -1 for a light
// outside 0-4.
int32_t vcLightIndex(int32_t light, VcLightField field);

// Registers the 40 built-ins.
void vcInit();
