// View navigation that tracks input points: a new view from a box dragged on
// the sheet ("aView", "aViewTrack"), a box for the scripts ("aViewTrackBox"),
// and a work plane set by clicking points ("aWPlaneTrack"). The view floor's
// rows reach these through vwToolOps.
#pragma once

#include <cstdint>

#include "classes/clstool.h"

// The tracking step of the box: count 1 takes corner A, 2 corner B, 3
// re-centres the box on the third point (scaled once per track by the
// scale); data is the scale (a double). Other counts give count - 3.
int viewBoxFeedback(IePoint* buffer, int32_t count, const IePoint* previous, int32_t flag, void* data);
// The box outline in the drawing mode; viewBoxErase draws it again in
// exclusive-or.
void viewBoxDraw(int32_t mode);
void viewBoxErase();
// The box's two device corners as the feedback last left them.
void viewBoxCorners(int32_t a[2], int32_t b[2]);

// The work plane's tracking step and feedback redraw (unfolding uses them
// too).
int wplaneTrackFeedback(IePoint* buffer, int32_t count, const IePoint* previous, int32_t flag, void* data);
void wplaneTrackDraw(int32_t mode);

// The vwToolOps entries.
int viewFromPoints(double scale, int32_t* made);
int viewTrack(const int32_t start[2], double scale, int32_t twoPoints, int32_t* made);
int viewTrackBox(const int32_t start[2], double box[4], int32_t* made);
int wplaneTrack(const int32_t start[2], int32_t onePoint, int32_t* done);
