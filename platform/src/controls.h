// What the system control classes share (internal): notifying the parent,
// the parent's colours, the control's font, focus on a click, and a few
// drawing helpers. Every message a control sends itself goes through
// SendMessageA, so a subclassing procedure sees it.
#pragma once

#include <map>

#include "platform/win/controls.h"
#include "platform/win/gdi.h"

namespace platform::controls {

// Per-window state of a control class, kept by handle value and dropped at
// WM_NCDESTROY. Stale handles find nothing.
template <class State>
struct StateTable {
  std::map<uint32_t, State> byHandle;
  State* find(HWND h) {
    auto it = byHandle.find(h.v);
    return it == byHandle.end() ? nullptr : &it->second;
  }
  State& make(HWND h) { return byHandle[h.v]; }
  void drop(HWND h) { byHandle.erase(h.v); }
};

// WM_COMMAND (id, code) to the parent, lParam the control.
void notify(HWND control, WORD code);
// Asks the parent with `msg` (a WM_CTLCOLOR* message) for the brush and sets
// the DC's colours; falls back to DefWindowProcA's answer when the parent
// gives none. Disabled controls draw their text in COLOR_GRAYTEXT.
HBRUSH parentColours(HWND control, HDC dc, UINT msg);
// The font a control draws with: the one set by WM_SETFONT, else the GUI font.
HFONT drawingFont(HFONT set);
// A click on a control that takes the focus.
void focusOnClick(HWND control);
bool inside(const RECT& r, POINT p);
RECT clientRect(HWND h);
void fillColour(HDC dc, const RECT& r, int colour);
// The dotted rectangle that marks the focus.
void focusRect(HDC dc, const RECT& r);
// Drawing a control: at once on its own DC (when visible), and for WM_PAINT.
using DrawFn = void (*)(HDC dc, HWND control);
void drawNow(HWND control, DrawFn draw);
LRESULT paintMessage(HWND control, DrawFn draw);
// Registers one of the layer's own classes under a built-in name; run when
// the layer loads, before any program code.
bool registerBuiltIn(const char* name, WNDPROC proc, UINT style, int wndExtra = 0);
// A combo box's list: a hidden top-level pop-up "listbox" that takes no
// focus and tells `combo` (rather than its owner) LBN_SELCHANGE for every
// item the user clicks or a forwarded key selects.
HWND createDropList(HWND combo);
// The default answers of DefWindowProcA to WM_CTLCOLOR*.
LRESULT defaultColours(HDC dc, UINT msg);

}  // namespace platform::controls
