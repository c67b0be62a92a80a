// MDI: the "MDICLIENT" window keeps its document windows, one of them active;
// activation tells both the losing and the gaining child, and a maximised
// active child hands its state on to the next one.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/src/metrics.h"
#include "platform/src/user_internal.h"
#include "platform/src/window_class.h"
#include "platform/win/mdi.h"

namespace platform::mdi {
namespace {

// Runs MDI through messages: the frame and child procedures turn what they receive into WM_MDI*
// messages for the client window, and clientProc carries those out by creating, closing,
// activating or maximising children. The state of a client is shared by all three procedures,
// begins at WM_NCCREATE and is erased at WM_NCDESTROY; outside that span messages get default
// handling. Sending a message or showing a window can run program code that closes windows, so
// several steps check a handle or look the state up again before going on. Activation is the
// central step: it moves the maximised state, Z order and focus, then rebuilds the frame's title.
struct Client {
  HWND active;
  UINT firstId = 0;
  std::vector<HWND> byId;      // index i holds the child with id firstId + i
  std::string frameTitle;      // the frame's own title, before a maximised child's joins it
  bool frameTitleKnown = false;
};

// Keyed by the handle's number. The map is created on first use and never freed, so it works
// during static initialisation and still exists while other statics are destroyed at exit.
std::unordered_map<uint32_t, Client>& clients() {
  static auto* map = new std::unordered_map<uint32_t, Client>;
  return *map;
}

Client* clientState(HWND client) {
  auto it = clients().find(client.v);
  return it == clients().end() ? nullptr : &it->second;
}

// The MDI client a child belongs to, with its state.
Client* stateOfChild(HWND child, HWND* client) {
  *client = GetParent(child);
  return *client ? clientState(*client) : nullptr;
}

// Being in byId is what makes a window a child here. The IsWindow test also rejects a handle that
// is still listed although its window has gone.
bool isChildOf(const Client& c, HWND child) {
  return child && IsWindow(child) && std::find(c.byId.begin(), c.byId.end(), child) != c.byId.end();
}

// Clears a stale active handle before returning it, so callers get either null or a live child of
// this client.
HWND liveActive(Client& c) {
  if (c.active && !isChildOf(c, c.active)) c.active = HWND{};
  return c.active;
}

LPARAM param(HWND h) { return static_cast<LPARAM>(h.v); }
WPARAM wparam(HWND h) { return static_cast<WPARAM>(h.v); }

// The frame's title shows the maximised active child's title, as one bar.
void refreshFrameTitle(HWND client, Client& c) {
  HWND frame = GetParent(client);
  if (!frame) return;
  // The frame's own title is read once, before a child's title is first added. Reading it again
  // later would return the combined text and add the child's title twice.
  if (!c.frameTitleKnown) {
    char buffer[512];
    GetWindowTextA(frame, buffer, sizeof buffer);
    c.frameTitle = buffer;
    c.frameTitleKnown = true;
  }
  std::string text = c.frameTitle;
  HWND active = liveActive(c);
  if (active && IsZoomed(active)) {
    char child[512];
    // With a frame title "Editor" and a maximised child "a.txt" the bar reads "Editor - [a.txt]".
    // An untitled child adds nothing.
    GetWindowTextA(active, child, sizeof child);
    if (*child) text += std::string(" - [") + child + "]";
  }
  // The text goes straight to the default procedure. Sent to the frame as WM_SETTEXT, it would
  // reach DefFrameProcA, which would store the combined text as the frame's own title and call
  // this function again.
  DefWindowProcA(frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // A maximised child's system box and buttons sit on the frame's bar.
  DrawMenuBar(frame);
}

// A maximised child's client area covers the MDI client exactly; its frame
// and caption lie outside, hidden.
void fitMaximised(HWND client, HWND child) {
  RECT area;
  GetClientRect(client, &area);
  RECT r = area;
  auto style = static_cast<DWORD>(GetWindowLongPtrA(child, GWL_STYLE));
  auto exStyle = static_cast<DWORD>(GetWindowLongPtrA(child, GWL_EXSTYLE));
  // Grows the client area by the child's borders and caption. For an 800 by 600 area, 4-pixel
  // borders and a 20-pixel caption, r becomes (-4, -24, 804, 604), so the child is placed at -4,
  // -24 with size 808 by 628.
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  SetWindowPos(child, HWND{}, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void maximise(HWND client, HWND child) {
  if (!IsZoomed(child)) ShowWindow(child, SW_MAXIMIZE);
  if (IsWindow(child)) fitMaximised(client, child);
}

// Makes child the active one, or none if child is null. The losing child is told first, then the
// gaining one, and both get the same pair of handles in WM_MDIACTIVATE.
void activate(HWND client, Client& c, HWND child) {
  HWND old = liveActive(c);
  if (old == child) return;
  bool carryMax = old && IsZoomed(old);
  // Set before any message goes out, so a nested request for the same child, such as one caused by
  // SetFocus below, finds it already active and stops.
  c.active = child;
  if (child) {
    // The new one takes the maximised state before the old one gives it up,
    // so the client never shows restored windows in between.
    if (carryMax) maximise(client, child);
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (old) {
    if (carryMax && child) ShowWindow(old, SW_RESTORE);
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageA(old, WM_MDIACTIVATE, wparam(old), param(child));
  }
  // The losing child's handlers may have activated another child or closed this one. In that case
  // this child is not told that it is active and does not take the focus.
  if (child && c.active == child) {
    SendMessageA(child, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(child, WM_MDIACTIVATE, wparam(old), param(child));
    if (c.active == child && IsWindow(child)) {
      HWND focus = GetFocus();
      // Focus that is already on a control inside the child stays there.
      if (!focus || !IsChild(child, focus)) SetFocus(child);
    }
  }
  refreshFrameTitle(client, c);
}

// The next (or previous) visible child after `from` in Z order.
HWND neighbour(HWND client, HWND from, bool previous) {
  std::vector<HWND> order;
  for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (IsWindowVisible(h) && (GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_MDICHILD)) order.push_back(h);
  if (order.empty()) return {};
  auto at = std::find(order.begin(), order.end(), from);
  // A start window that is hidden or not in the list gives the topmost visible child.
  if (at == order.end()) return order.front();
  size_t n = order.size(), i = static_cast<size_t>(at - order.begin());
  // Wraps at both ends. With three children, next from index 2 is (2 + 1) % 3 = 0, and previous
  // from index 0 is (0 + 3 - 1) % 3 = 2. Adding n first keeps the unsigned value from going below
  // zero. A lone child would lead to itself, which is returned as null.
  size_t j = previous ? (i + n - 1) % n : (i + 1) % n;
  return j == i ? HWND{} : order[j];
}

HWND create(HWND client, Client& c, const MDICREATESTRUCTA* mcs) {
  if (!mcs || !mcs->szClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  DWORD clientStyle = static_cast<DWORD>(GetWindowLongPtrA(client, GWL_STYLE));
  DWORD style = mcs->style;
  if (!(clientStyle & MDIS_ALLCHILDSTYLES))
    style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  // The child is created hidden and in normal size. It is shown, maximised and activated only
  // after it is in byId, because activation accepts only listed children.
  style = (style | WS_CHILD | WS_CLIPSIBLINGS) & ~(WS_POPUP | WS_VISIBLE);
  bool wantMax = (style & WS_MAXIMIZE) != 0;
  style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
  HWND active = liveActive(c);
  if (active && IsZoomed(active)) wantMax = true;

  RECT area;
  GetClientRect(client, &area);
  int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
  if (x == CW_USEDEFAULT) {
    int step = metrics::get(SM_CYCAPTION) + metrics::get(SM_CYFRAME);
    // Default positions step down and right, and start over after eight children: with 3 children
    // the offset is 3 steps, with 8 it is 0 again. A default x replaces y as well.
    int n = static_cast<int>(c.byId.size() % 8);
    x = y = n * step;
  }
  if (cx == CW_USEDEFAULT) {
    // Three quarters of the client, so 800 by 600 gives 600 by 450. The minimum of 1 covers a
    // client that has no size yet. A default cx replaces cy as well.
    cx = std::max<int>(area.right * 3 / 4, 1);
    cy = std::max<int>(area.bottom * 3 / 4, 1);
  }
  // The next free id, taken from the number of children. This relies on destroy keeping the ids
  // without gaps.
  UINT id = c.firstId + static_cast<UINT>(c.byId.size());
  HWND child = CreateWindowExA(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, client,
                               HMENU(id), HINSTANCE(mcs->hOwner.v), const_cast<MDICREATESTRUCTA*>(mcs));
  if (!child) return {};
  // Creation sends messages that can close the client or the new child, so both are checked before
  // the child is listed.
  Client* alive = clientState(client);
  if (!alive || !IsWindow(child)) return {};
  alive->byId.push_back(child);
  ShowWindow(child, SW_SHOWNA);
  if (!IsWindow(child)) return {};
  // With a maximised active child, activation hands its state over.
  if (wantMax && !(active && IsZoomed(active))) maximise(client, child);
  if (IsWindow(child)) activate(client, *alive, child);
  return IsWindow(child) ? child : HWND{};
}

void destroy(HWND client, Client& c, HWND child) {
  if (!isChildOf(c, child)) return;
  if (liveActive(c) == child) {
    // The successor is activated while the closing child is still listed, so neighbour can start
    // from its place in the Z order and a maximised state can pass on.
    HWND next = neighbour(client, child, false);
    if (next) {
      activate(client, c, next);
    } else {
      c.active = HWND{};
      SendMessageA(child, WM_NCACTIVATE, FALSE, 0);
      SendMessageA(child, WM_MDIACTIVATE, wparam(child), 0);
      refreshFrameTitle(client, c);
    }
  }
  Client* alive = clientState(client);
  if (!alive) return;
  // Ids stay dense: the last child takes the id of the one that goes.
  auto at = std::find(alive->byId.begin(), alive->byId.end(), child);
  if (at != alive->byId.end()) {
    size_t index = static_cast<size_t>(at - alive->byId.begin());
    HWND last = alive->byId.back();
    alive->byId.pop_back();
    if (last != child) {
      // With firstId 100 and children 100, 101 and 102, closing 100 moves the last child to index
      // 0 and gives it id 100, leaving 100 and 101. The stored window id must change with the
      // index, since menu commands find a child by it.
      alive->byId[index] = last;
      SetWindowLongPtrA(last, GWLP_ID, static_cast<LONG_PTR>(alive->firstId + index));
    }
  }
  // The focus never goes with the child: it stays in the frame (the next
  // child, else the client), where the keys that follow still arrive as keys.
  if (HWND focus = GetFocus(); focus && (focus == child || IsChild(child, focus))) {
    HWND next = liveActive(*alive);
    SetFocus(next && next != child ? next : client);
  }
  DestroyWindow(child);
}

LRESULT CALLBACK clientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    // A fresh entry also replaces anything left under a reused handle number.
    clients()[hwnd.v] = Client{};
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  Client* c = clientState(hwnd);
  if (!c) return DefWindowProcA(hwnd, msg, wParam, lParam);
  HWND target(static_cast<uint32_t>(wParam));
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (cs && cs->lpCreateParams)
        c->firstId = static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams)->idFirstChild;
      return 0;
    }
    case WM_MDICREATE: return param(create(hwnd, *c, reinterpret_cast<const MDICREATESTRUCTA*>(lParam)));
    case WM_MDIDESTROY: destroy(hwnd, *c, target); return 0;
    case WM_MDIACTIVATE:
      // Here wParam names the child to activate. The same message sent by activate to a child is a
      // notice naming the losing and gaining windows.
      if (isChildOf(*c, target)) activate(hwnd, *c, target);
      return 0;
    case WM_MDISETMENU: {
      HWND frame = GetParent(hwnd);
      HMENU old = GetMenu(frame);
      HMENU bar(static_cast<uint32_t>(wParam));
      // A null menu leaves the frame's bar alone and just returns the current one. If SetMenu
      // fails the result is 0.
      if (bar && !SetMenu(frame, bar)) return 0;
      return static_cast<LRESULT>(old.v);
    }
    case WM_MDIGETACTIVE: {
      HWND active = liveActive(*c);
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = active && IsZoomed(active) ? TRUE : FALSE;
      return param(active);
    }
    case WM_MDINEXT: {
      // Without a valid child in wParam, as when the frame sends 0, the step starts from the
      // active child.
      HWND from = isChildOf(*c, target) ? target : liveActive(*c);
      if (!from) return 0;
      HWND next = neighbour(hwnd, from, lParam != 0);
      if (next && next != from) {
        // Going forward sends the current one to the back, so repeated
        // steps visit every child.
        if (!lParam) SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        activate(hwnd, *c, next);
      }
      return 0;
    }
    case WM_MDIMAXIMIZE:
      if (isChildOf(*c, target)) {
        maximise(hwnd, target);
        if (Client* again = clientState(hwnd)) refreshFrameTitle(hwnd, *again);
      }
      return 0;
    case WM_MDIRESTORE:
      if (isChildOf(*c, target)) {
        ShowWindow(target, SW_RESTORE);
        if (Client* again = clientState(hwnd)) refreshFrameTitle(hwnd, *again);
      }
      return 0;
    case WM_SIZE: {
      HWND active = liveActive(*c);
      // A maximised child does not follow the client's size by itself, so it is fitted again.
      if (active && IsZoomed(active)) fitMaximised(hwnd, active);
      return 0;
    }
    case WM_SETFOCUS: {
      HWND active = liveActive(*c);
      if (active) SetFocus(active);
      return 0;
    }
    case WM_NCDESTROY: {
      clients().erase(hwnd.v);
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

// Built in: registered when the layer loads, before any program code runs.
[[maybe_unused]] const bool registered = [] {
  WNDCLASSA wc{};
  wc.lpfnWndProc = clientProc;
  wc.lpszClassName = "MDICLIENT";
  // A system colour serves as a class brush as its index plus one, which keeps colour 0 distinct
  // from no brush.
  wc.hbrBackground = HBRUSH(static_cast<uint32_t>(COLOR_APPWORKSPACE + 1));
  if (!RegisterClassA(&wc)) return false;
  if (user::WindowClass* cls = user::findClass("MDICLIENT")) cls->builtIn = true;
  return true;
}();

}  // namespace
}  // namespace platform::mdi

using namespace platform::mdi;

// For a client with state, focus passes from frame to client, and from there to the active child.
// Messages not finished here, or sent without such a client, get the default handling.
PLATFORM_API LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam) {
  Client* c = client ? clientState(client) : nullptr;
  if (c) {
    switch (msg) {
      case WM_SIZE:
        MoveWindow(client, 0, 0, LOWORD(static_cast<uint64_t>(lParam)), HIWORD(static_cast<uint64_t>(lParam)), TRUE);
        return 0;
      case WM_SETFOCUS:
        SetFocus(client);
        return 0;
      case WM_SETTEXT:
        c->frameTitle = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        c->frameTitleKnown = true;
        refreshFrameTitle(client, *c);
        return TRUE;
      case WM_COMMAND: {
        // The window menu's document entries carry the children's ids.
        UINT id = LOWORD(wParam);
        // A high word of 0 marks a menu command. With firstId 100 and three children, ids 100 to
        // 102 activate a child, and 103 goes on to the default procedure. Testing id >= firstId
        // first keeps the unsigned subtraction from wrapping.
        if (HIWORD(wParam) == 0 && id >= c->firstId && id - c->firstId < c->byId.size()) {
          SendMessageA(client, WM_MDIACTIVATE, wparam(c->byId[id - c->firstId]), 0);
          return 0;
        }
        break;
      }
      case WM_SYSCOMMAND:
        // The low four bits of a WM_SYSCOMMAND wParam are used by the system, so they are masked
        // off before comparing.
        if ((wParam & 0xFFF0) == SC_NEXTWINDOW || (wParam & 0xFFF0) == SC_PREVWINDOW) {
          SendMessageA(client, WM_MDINEXT, 0, (wParam & 0xFFF0) == SC_PREVWINDOW);
          return 0;
        }
        break;
      default: break;
    }
  }
  return DefWindowProcA(frame, msg, wParam, lParam);
}

PLATFORM_API LRESULT DefMDIChildProcA(HWND child, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND client;
  Client* c = child ? stateOfChild(child, &client) : nullptr;
  if (!c) return DefWindowProcA(child, msg, wParam, lParam);
  switch (msg) {
    case WM_CHILDACTIVATE:
    case WM_SETFOCUS:
      // The test stops a loop: activate sets the focus, which comes back here with the child
      // already active.
      if (liveActive(*c) != child) SendMessageA(client, WM_MDIACTIVATE, wparam(child), 0);
      if (msg == WM_SETFOCUS) break;
      return 0;
    case WM_MOUSEACTIVATE: {
      LRESULT how = DefWindowProcA(child, msg, wParam, lParam);
      if (IsWindow(child) && liveActive(*c) != child) SendMessageA(client, WM_MDIACTIVATE, wparam(child), 0);
      return how;
    }
    // Closing goes through the client, so that a successor is activated and the ids are closed up
    // before the window is destroyed.
    case WM_CLOSE: SendMessageA(client, WM_MDIDESTROY, wparam(child), 0); return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(child, msg, wParam, lParam);
      // The default procedure has stored the new text by now, so the frame's title picks it up.
      if (Client* again = clientState(client); again && liveActive(*again) == child) refreshFrameTitle(client, *again);
      return r;
    }
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE: SendMessageA(client, WM_MDIMAXIMIZE, wparam(child), 0); return 0;
        case SC_RESTORE:
          // Only a maximised child is restored through the client, which also updates the frame's
          // title. A minimised one takes the default path.
          if (IsZoomed(child)) {
            SendMessageA(client, WM_MDIRESTORE, wparam(child), 0);
            return 0;
          }
          break;
        case SC_CLOSE: SendMessageA(child, WM_CLOSE, 0, 0); return 0;
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
          SendMessageA(client, WM_MDINEXT, wparam(child), (wParam & 0xFFF0) == SC_PREVWINDOW);
          return 0;
        default: break;
      }
      break;
    default: break;
  }
  return DefWindowProcA(child, msg, wParam, lParam);
}
