// Mouse polling for the tracking loops: the position in the current output
// window and whether a button is held, or scripted positions played back one
// every 100 ms.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

// Position in client coordinates of the output window (screen coordinates
// while a port is current); 1 while the left or right button is down.
extern "C" int32_t dpGetMouse(POINT* point);
// As dpGetMouse, but a waiting button-up message counts as released. A null
// point gives the button state alone.
int32_t dpPollMouse(POINT* point);
// For a loop that follows a press, `point` holding where it last saw the
// pointer: as dpGetMouse (dpPollMouse when `poll`), except that a release
// still waiting to be taken is held once more at the point where the button
// came up, unless the loop saw the pointer there already. A loaded machine
// reads the last moves of a drag together with its release: the loop then
// follows the drag as far as the hand went before it sees the button up.
// Asked again where it already answered the same point, it sleeps until
// input comes (50 ms at most) before it looks: a loop resting with the
// button held costs no processor time.
int32_t dpFollowMouse(POINT* point, bool poll);
// As dpGetMouse, but without taking input: the position of the last message
// taken and the button as the messages taken left it.
int32_t dpMouseNow(POINT* point);
// 1 while scripted positions are queued or a button is down.
int32_t dpMouseDown();
// Whether a left or right button-up message waits to be taken: the button
// the messages taken so far hold down is up for the user already.
bool dpButtonUpWaiting();
// Appends scripted positions: 0, or -1 for a count below 1 or no points.
extern "C" int32_t dpQueueMouse(int32_t count, const POINT* points);
// Drops the scripted positions (shutdown and tests).
void dpMouseReset();
