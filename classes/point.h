// The point class ("point", a curve drawn as a marker bitmap) and the origin
// ("origin", a point that is never drawn), with their built-ins.
#pragma once

#include <cstdint>

#include "classes/classesc.h"
#include "fe/obj.h"
#include "model/gobj.h"

struct Vertex;

struct PointObj {
  GObj g;
  Vertex* v;
};

uint16_t pointClass();
uint16_t originClass();
// The marker a point of the style (the low five bits of its style byte) shows.
int32_t ptMarkerOfStyle(int32_t style);
int32_t pointMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
int32_t originMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);

// "aPointMake", "aOriginMake" ("O#Q"): a new point or origin set up by the
// array of key/value pairs.
int aPointMake(const FeObj* pairs, void** out);
int aOriginMake(const FeObj* pairs, void** out);

// Registers "point", "aPointMake", "origin" and "aOriginMake" (the curve
// init's "pointInit"); pointExit frees the check list ("pointClose").
void pointInit();
void pointExit();
