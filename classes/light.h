// Light objects ("light", under "gobject"): ambient, point, parallel and spot
// lights for the shaded display, drawn as a symbol with handles at the
// origin and, for directional lights, at the target.
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "model/gobj.h"

struct Vertex;

enum LightType : uint8_t { kLightAmbient = 0, kLightPoint = 1, kLightParallel = 2, kLightSpot = 3 };
inline constexpr int32_t kLightTypes = 4;

// Selected-handle bits.
inline constexpr uint8_t kLightOriginHandle = 0x1;
inline constexpr uint8_t kLightTargetHandle = 0x2;

inline constexpr int32_t kLightClassVersion = 1;

// The frame is row-major: its columns are the axes (x towards the target),
// each as long as the symbol scale, and its last column the origin.
struct LightObj {
  GObj g;
  uint8_t selected;
  uint8_t type;
  double intensity;
  double color[3];
  double frame[16];
  Vertex* target;
};

uint16_t lightClass();
int32_t lightMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The light, or null when the object is not one.
LightObj* lightOf(GObj* obj);

// Turns the frame's x axis along the direction, keeping its origin and
// scale; FE_UNDEFINED (frame unchanged) for a direction shorter than 1e-30.
int lightAim(double frame[16], const double direction[3]);
// Makes the three axes as long as the scale.
void lightSetScale(double frame[16], double scale);
double lightScale(const double frame[16]);
// The transform the type's symbol is drawn with: the whole frame for
// parallel and spot lights, only the scale and origin for the others.
void lightSymbolXform(const LightObj* l, double out[16]);
// The type's symbol, made a single point when the scripts gave none.
GObj* lightSymbol(int32_t type);
// Makes the group's clump the type's symbol: 0, FE_LIMITCHECK for a type
// outside 0-3, FE_UNDEFINED when no clump was made.
int lightSetSymbol(int32_t type, void* group);
void lightSymbolsFree();

// A new light: identity frame, target (1, 0, 0).
GObj* lightMakeDefault();
void lightTarget(const LightObj* l, double out[3]);

// What the other edition reads of a light's frame.
extern "C" {
void lightGetOrigin(const double frame[16], double out[3]);
void lightGetDirection(const double frame[16], double out[3]);
}

// Damages the boxes of the current model's volumes, surfaces, clumps and
// placed instances, which the shaded display lights.
void lightEraseSolids();

// "aLightMake", "aLightTrack", "aLightSource".
void lightBuiltinsInit();

// Defines the class, its built-ins, check list and type choices.
void lightClassInit();
// Releases the symbols and the check list.
void lightExit();
