// Windows of other processes, reached by class through xproc (internal):
// the listeners of our own top-level classes and the remote handles that
// FindWindowA gives for classes only another process owns.
#pragma once

#include <poll.h>

#include <span>
#include <vector>

#include "platform/win/user.h"

namespace platform::user {
struct Window;
}

namespace platform::remote {

// Called as a top-level window is made and as it is released: the first of
// a class starts listening for it, the last one stops.
void topLevelCreated(const user::Window* w);
void topLevelReleased(const user::Window* w);

// Delivers every packet waiting now; the number delivered.
int serveAll();
// Adds the sockets to wait on beside the display to `fds` (for reading).
void addPollFds(std::vector<pollfd>& fds);
// Delivers what waits on the sockets that `fds`, as addPollFds gave them and
// polled since, show ready; the number delivered.
int serveReady(std::span<const pollfd> fds);
// Waits until a packet arrives or `timeoutMs` passes (-1: forever) and
// delivers it. False when nothing listens, so nothing can arrive.
bool waitAndServe(int timeoutMs);

// A remote handle for the class when another process listens for it, else 0.
HWND find(const char* className);
bool isRemote(HWND h);
// Whether the peer behind a remote handle still listens.
bool isAlive(HWND h);
// WM_COPYDATA goes to the peer; every other message returns 0.
LRESULT send(HWND h, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::remote
