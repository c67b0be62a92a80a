// The arc and circle tools: the tracking steps of the centre-point and
// tangent arcs (message 401), the feedback setups of the three arc
// constructions (415), the rubber band the tools draw, and the built-ins
// "aCtrPtArc", "aMakeTanPtArc", "aCircleCtrPt" and "aCircle2Pt".
#pragma once

#include <cstdint>

#include "classes/arc.h"
#include "classes/clstool.h"
#include "fe/argcode.h"

// Message 401 of "arcctr" and "arctan": step 0 new point, 1 moved point, 2
// the buffer's feedback redrawn; the slot receives the arc being made.
int32_t arcctrTrack(intptr_t step, const IeTrackRec* t, GObj** slot);
int32_t arctanTrack(intptr_t step, const IeTrackRec* t, GObj** slot);
// Message 415 of the three: the arc's values as texts for the script's
// feedback box.
int32_t arcFeedbackSetup(ArcObj* a);

// The rubber band of the tools: the segment p-q in line font 1, pen 0.
void trackDrawSegment(const double* p, const double* q);

// The built-ins: true, and a group of the one new arc (not stored) on the
// operand stack, when the tool made one.
int aCtrPtArc(const FeArgSlot* screen, FeText unused, int32_t* made);
int aMakeTanPtArc(const FeArgSlot* screen, int32_t* made);
int aCircleTool(const FeArgSlot* screen, int32_t fixed, const FeArgSlot* vector, int32_t mode, int32_t* made);

// Registers the four built-ins (the arc init's last step).
void arcToolsInit();
