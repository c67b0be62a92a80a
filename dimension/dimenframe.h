// The text frame as the dimension classes meet it: whether a point lies in
// the four-corner frame, and a segment pulled back to the frame's border.
// Corners in textCorners' order: top left, top right, bottom right, bottom
// left. The edge planes hold the view direction; geometry in the frame's own
// plane meets them the same whatever that direction, so the classes pass
// their plane normal.
#pragma once

// Inside when on the positive side of all four edge planes or of none.
bool dimPtInTextFrame(const double corners[12], const double point[3], const double view[3]);
// The segment runs from start (outside) to end (inside): end moves back to
// the border; a start inside the frame pulls the end onto the start.
void dimClipToTextFrame(const double corners[12], const double start[3], double end[3], const double view[3]);
