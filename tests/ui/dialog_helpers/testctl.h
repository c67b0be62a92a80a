// A dialog control for tests: a child window filled with a colour of its
// item index and framed while it has the focus; a tab stop that stores its
// window text back under "text", runs "action" on a commit and on every
// relayed message (then answers the item's "answer", 0 without one), and
// records what it was relayed.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/win/user.h"
#include "ui/dialog.h"

struct TestCtl {
  CtlHead h;
  HWND hwnd;
  int32_t id;
  int32_t box[4];
  int32_t after;  // relayed messages seen to their end
};

// Relayed messages: (item, message).
std::vector<std::pair<int32_t, UINT>>& testCtlLog();
// Controls destroyed (202), by item.
std::vector<int32_t>& testCtlDestroyed();
// The dialog's reference count each of those saw.
std::vector<int32_t>& testCtlDestroyedRefs();

// The colour of an item's control.
COLORREF testCtlColour(int32_t item);

// Registers class "tstctl", its window class, and the type "testctl"
// (every message kind and a tab stop) after the types already defined.
uint16_t testCtlInit();
void testCtlExit();
