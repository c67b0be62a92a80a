// Input state and the entry points a display backend feeds (internal).
#pragma once

#include "platform/src/user_internal.h"
#include "platform/testing.h"

namespace platform::input {

POINT cursorPos();
// A key or button change takes effect for GetKeyState when the message that
// carries it is retrieved.
void syncKeyState(int vk, bool down);
// The character a key makes on a US layout under the synchronous Shift and
// Ctrl state; 0 when none.
int charForKey(int vk);
// The key (and whether Shift is needed) that types a character on a US
// layout; false when no key types it.
bool keyForChar(unsigned char c, int* vk, bool* shift);

// Mouse input held back while a button message waits to be read goes to
// its windows once none does; the queue calls this before it reads.
void routeBacklog();
size_t backlogSize();

// Display events in screen coordinates.
void pointerMoved(POINT screen);
void buttonChanged(int vkButton, bool down);
void keyChanged(int vk, bool down);
void charTyped(unsigned char byte);  // a code-page byte that no key makes
// Points a key or character message at the window it goes to as it is
// read (`system`: its keys make it a system key); false when none takes it.
bool routeKey(MSG& m, bool system);
void wheelTurned(int delta);

// The planes of a live cursor CreateCursor made; null for system cursors.
const testing::CursorImage* createdCursorImage(HCURSOR cursor);

}  // namespace platform::input
