// The line tool's side of the line module: tracking and feedback messages,
// construction lines, the mid-point mode, and the line preferences.
#pragma once

#include <cstdint>

#include "fe/obj.h"

struct GObj;
struct LineObj;

// Messages 401 (tracking) and 415 (feedback setup) of class "line".
int32_t lineToolMessage(LineObj* l, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
void lineSetMidPointMode(int32_t on);
int32_t lineGetMidPointMode();
// An infinite line at angle (turns) in the work plane, offset sideways,
// clipped to the current view; on "Construction" in line font 1. A null point
// takes the current model's current point; null without one or a view.
extern "C" GObj* constrLine(const double* point, double angle, double offset, const FeObj* attrs);
// Registers the line tool's built-ins and preference variables.
void lineToolInit();
