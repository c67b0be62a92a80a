// System metrics and colours: a fixed classic scheme at 96 dpi, the same
// under every backend so that layouts match; the screen and work area are a
// fixed 1920 x 1080 headless and the display's own on X11.

#include "platform/src/metrics.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/src/backend.h"
#include "platform/win/kernel.h"

namespace platform::metrics {
namespace {

// The size used until a backend calls setDisplay, and for a dimension it reports as zero or less.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

struct Metric {
  int index;
  int value;
};

// Searched from the front by get. Metrics that depend on the screen or work area are not listed
// here but computed there.
constexpr Metric kMetrics[] = {
    {SM_CXVSCROLL, 16},
    {SM_CYHSCROLL, 16},
    {SM_CYCAPTION, 19},
    {SM_CXBORDER, 1},
    {SM_CYBORDER, 1},
    {SM_CXDLGFRAME, 3},
    {SM_CYDLGFRAME, 3},
    {SM_CYVTHUMB, 16},
    {SM_CXHTHUMB, 16},
    {SM_CXICON, 32},
    {SM_CYICON, 32},
    {SM_CXCURSOR, 32},
    {SM_CYCURSOR, 32},
    {SM_CYMENU, 19},
    {SM_MOUSEPRESENT, 1},
    {SM_CYVSCROLL, 16},
    {SM_CXHSCROLL, 16},
    {SM_SWAPBUTTON, 0},
    {SM_CXMIN, 112},
    {SM_CYMIN, 27},
    {SM_CXSIZE, 18},
    {SM_CYSIZE, 18},
    {SM_CXFRAME, 4},
    {SM_CYFRAME, 4},
    {SM_CXMINTRACK, 112},
    {SM_CYMINTRACK, 27},
    {SM_CXDOUBLECLK, 4},
    {SM_CYDOUBLECLK, 4},
    {SM_CXICONSPACING, 75},
    {SM_CYICONSPACING, 75},
    {SM_CMOUSEBUTTONS, 3},
    {SM_CXEDGE, 2},
    {SM_CYEDGE, 2},
    {SM_CXSMICON, 16},
    {SM_CYSMICON, 16},
    {SM_CYSMCAPTION, 15},
    {SM_CXSMSIZE, 12},
    {SM_CYSMSIZE, 14},
    {SM_CXMENUSIZE, 18},
    {SM_CYMENUSIZE, 18},
    {SM_CXMINIMIZED, 160},
    {SM_CYMINIMIZED, 24},
    {SM_CXMENUCHECK, 13},
    {SM_CYMENUCHECK, 13},
    {SM_MOUSEWHEELPRESENT, 1},
    {SM_CMONITORS, 1},
};

// The position is the COLOR_ index, so an entry must not be added or dropped in the middle. The
// filler at 25 keeps COLOR_HOTLIGHT at 26.
constexpr COLORREF kColors[] = {
    RGB(192, 192, 192),  // COLOR_SCROLLBAR
    RGB(0, 128, 128),    // COLOR_BACKGROUND
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(192, 192, 192),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),        // COLOR_3DDKSHADOW
    RGB(192, 192, 192),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(192, 192, 192),  // 25, unused
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(16, 132, 208),   // COLOR_GRADIENTACTIVECAPTION
    RGB(181, 181, 181),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 0, 128),      // COLOR_MENUHILIGHT
    RGB(192, 192, 192),  // COLOR_MENUBAR
};

struct Display {
  int width = kScreenWidth;
  int height = kScreenHeight;
  // Null when the backend has no work area to offer; workArea then answers with the screen.
  bool (*workArea)(RECT*) = nullptr;
};

Display& display() {
  static Display d;
  return d;
}

// The display as the chosen backend tells it.
const Display& chosenDisplay() {
  // Called for its effect, with the result dropped: a backend that reports through setDisplay must
  // have been chosen before the values are read.
  backend::current();
  return display();
}

}  // namespace

int screenWidth() { return chosenDisplay().width; }
int screenHeight() { return chosenDisplay().height; }

void setDisplay(int width, int height, bool (*workArea)(RECT*)) {
  // Uses display() and not chosenDisplay(), so a backend can call this while it is being chosen
  // without asking for the current backend again.
  Display& d = display();
  d.width = width > 0 ? width : kScreenWidth;
  d.height = height > 0 ? height : kScreenHeight;
  d.workArea = workArea;
}

RECT workArea() {
  const Display& d = chosenDisplay();
  RECT screen{0, 0, d.width, d.height};
  RECT r;
  // r has no value until the callback succeeds, so it is not read before that.
  if (!d.workArea || !d.workArea(&r)) return screen;
  // Only what lies on the screen, and never nothing.
  r = RECT{std::max(r.left, screen.left), std::max(r.top, screen.top), std::min(r.right, screen.right),
           std::min(r.bottom, screen.bottom)};
  // An area wholly off the screen clips to nothing: left 1920 on a 1920-wide screen gives left and
  // right both 1920, and the whole screen is returned instead.
  return (r.right > r.left && r.bottom > r.top) ? r : screen;
}

int get(int index) {
  // The sizing border, 4 in the table, which the tracking and maximized sizes below build on.
  int frame = 0;
  for (const Metric& m : kMetrics)
    if (m.index == SM_CXFRAME) frame = m.value;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return screenWidth();
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return screenHeight();
    // With the 1920-wide screen this is 1920 + 3 * 4 = 1932.
    case SM_CXMAXTRACK: return screenWidth() + 3 * frame;
    case SM_CYMAXTRACK: return screenHeight() + 3 * frame;
    default: break;
  }
  // Kept apart from the switch above so that the desktop is asked for its work area only when one
  // of these four is wanted.
  if (index == SM_CXFULLSCREEN || index == SM_CYFULLSCREEN || index == SM_CXMAXIMIZED || index == SM_CYMAXIMIZED) {
    RECT w = workArea();
    switch (index) {
      case SM_CXFULLSCREEN: return w.right - w.left;
      // The client height of a maximized window: a 1080-high work area less the 19-pixel caption
      // leaves 1061.
      case SM_CYFULLSCREEN: return w.bottom - w.top - get(SM_CYCAPTION);
      // The frame hangs over both edges, so a 1920-wide work area gives 1928.
      case SM_CXMAXIMIZED: return w.right - w.left + 2 * frame;
      default: return w.bottom - w.top + 2 * frame;
    }
  }
  for (const Metric& m : kMetrics)
    if (m.index == index) return m.value;
  // An unknown index reads as 0, which callers cannot tell from a metric whose value is 0, such as
  // SM_SWAPBUTTON.
  return 0;
}

MINMAXINFO defaultMinMax() {
  MINMAXINFO m;
  m.ptMaxSize = POINT{get(SM_CXMAXIMIZED), get(SM_CYMAXIMIZED)};
  // Pushes the frame off the screen: a window 1928 wide placed at -4 has its inner area from 0 to
  // 1920.
  m.ptMaxPosition = POINT{-get(SM_CXFRAME), -get(SM_CYFRAME)};
  m.ptMinTrackSize = POINT{get(SM_CXMINTRACK), get(SM_CYMINTRACK)};
  m.ptMaxTrackSize = POINT{get(SM_CXMAXTRACK), get(SM_CYMAXTRACK)};
  return m;
}

// Edges from the extended style add to the frame, but only one frame kind counts, the sizing
// border first. WS_CAPTION contains the WS_BORDER and WS_DLGFRAME bits, so a captioned window gets
// 3, or 4 with a sizing border; a client edge adds 2.
int frameSize(DWORD style, DWORD exStyle) {
  int size = 0;
  if (exStyle & WS_EX_CLIENTEDGE) size += get(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) size += get(SM_CXBORDER);
  if (style & WS_THICKFRAME) size += get(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) size += get(SM_CXDLGFRAME);
  else if (style & WS_BORDER) size += get(SM_CXBORDER);
  return size;
}

int captionHeight(DWORD style, DWORD exStyle) {
  // WS_CAPTION is two bits, and both must be set; a window with just WS_BORDER has no caption.
  if ((style & WS_CAPTION) != WS_CAPTION) return 0;
  return (exStyle & WS_EX_TOOLWINDOW) ? get(SM_CYSMCAPTION) : get(SM_CYCAPTION);
}

RECT clientFromWindow(const RECT& window, DWORD style, DWORD exStyle) {
  int frame = frameSize(style, exStyle);
  // A captioned window of 200 x 100 at 0, 0 has a frame of 3 and a caption of 19, which gives 3,
  // 22, 197, 97; a vertical scroll bar then moves the right side to 181.
  RECT r{window.left + frame, window.top + frame + captionHeight(style, exStyle), window.right - frame,
         window.bottom - frame};
  if (style & WS_VSCROLL) r.right -= get(SM_CXVSCROLL);
  if (style & WS_HSCROLL) r.bottom -= get(SM_CYHSCROLL);
  // A window smaller than its decorations gets an empty client rectangle, not one with its sides
  // crossed.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

}  // namespace platform::metrics

namespace metrics = platform::metrics;

PLATFORM_API int GetSystemMetrics(int index) { return metrics::get(index); }

PLATFORM_API DWORD GetSysColor(int index) {
  // An index outside the table gives 0, the same value as black, and sets no error.
  if (index < 0 || index >= static_cast<int>(std::size(metrics::kColors))) return 0;
  return metrics::kColors[index];
}

PLATFORM_API BOOL SystemParametersInfoA(UINT action, UINT, LPVOID value, UINT) {
  // The work area is the one setting answered; any other action fails, as does a null target.
  if (action != SPI_GETWORKAREA || !value) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<RECT*>(value) = metrics::workArea();
  return TRUE;
}

PLATFORM_API BOOL win_hasDisplay() { return std::strcmp(platform::backend::current().name, "headless") != 0; }

// Grows a client rectangle to its window, the reverse of clientFromWindow except that a menu bar
// is added and scroll bar styles are ignored. With a caption, 0, 0, 100, 50 becomes -3, -22, 103,
// 53, and a menu moves the top to -41.
PLATFORM_API BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int frame = metrics::frameSize(style, exStyle);
  rect->left -= frame;
  rect->right += frame;
  rect->bottom += frame;
  rect->top -= frame + metrics::captionHeight(style, exStyle) + (menu ? metrics::get(SM_CYMENU) : 0);
  return TRUE;
}

PLATFORM_API BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
  return AdjustWindowRectEx(rect, style, menu, 0);
}
