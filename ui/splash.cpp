/*
 * Puts up and takes down a start-up window and builds the texts it and the script operations use.
 * uiBootWindow is the single switch: it calls show or remove according to sp, which holds the
 * window, its picture and text. show measures the text, sizes and centres the window and creates
 * it; splashProc paints from sp and takes the window down on a mouse click. The about text is
 * cached in sp and outlives the window.
 */
#include "ui/splash.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/alloc.h"
#include "base/ini.h"
#include "base/message.h"
#include "fe/argcode.h"
#include "fe/op.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "platform/win/resource.h"
#include "ui/wind.h"

int32_t largeIconsSetting = 0;

namespace {

constexpr char kSplashClass[] = "bootwin";
constexpr DWORD kSplashStyle = WS_POPUP | WS_DLGFRAME;
constexpr int32_t kAboutKind = 1, kVersionKind = 0;
constexpr int32_t kVersionMax = 511;
// The text stands below the picture's upper part; the window is at least the
// text's height and this much more.
constexpr LONG kTextLeft = 10, kTextMargin = 30, kHeightAboveText = 245;
LONG textTop = 275;  // an edition constant, set by uiSplashSetTextTop

// hwnd and shown are separate because creation can fail after shown is set. bitmap and text last
// from show to remove; font is a stock object and is not deleted.
struct Splash {
  HWND hwnd;
  HBITMAP bitmap;
  std::string text;
  RECT textRect{};
  bool shown = false;
  HFONT font;
  std::string bootText;
  bool bootTextMade = false;
};
Splash sp;

int32_t noSpin() { return 0; }
void noPump() {}
constexpr SplashSeams kSplashDefaults = {.showSpin = noSpin, .hideSpin = noSpin, .pumpMessages = noPump};

std::string version() {
  char buffer[kVersionMax + 1] = "";
  if (messageSeams.productInfo(kVersionKind, buffer, sizeof buffer, "???") != 0) return "???";
  return buffer;
}

void readIconsSetting() {
  char* value = nullptr;
  aGetIniString("/Icons/IconsType", "", &value);
  // A missing or empty entry leaves the present setting alone; a value that does not start with a
  // number sets 0.
  if (value && *value) largeIconsSetting = std::atoi(value);
  strFree(&value);
}

LRESULT splashProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      BITMAP bm{};
      if (sp.bitmap && GetObjectA(sp.bitmap, sizeof bm, &bm)) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, sp.bitmap);
        // The copy starts at the corner and ends at the paint area or the picture's edge,
        // whichever comes first: with a picture 400 wide and a paint area ending at 250, 250
        // columns are copied.
        BitBlt(dc, 0, 0, std::min(ps.rcPaint.right, bm.bmWidth), std::min(ps.rcPaint.bottom, bm.bmHeight), mem, 0, 0,
               SRCCOPY);
        // The picture is selected out again before its DC goes, so that remove can delete it
        // later.
        SelectObject(mem, old);
        DeleteDC(mem);
      }
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkMode(dc, TRANSPARENT);
      HGDIOBJ oldFont = SelectObject(dc, sp.font);
      RECT r = sp.textRect;
      DrawTextA(dc, sp.text.c_str(), static_cast<int>(sp.text.size()), &r, 0);
      SelectObject(dc, oldFont);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: uiBootWindow(0); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

// The widest line of the text, lines ending at a carriage return or a line
// feed.
LONG widestLine(HDC dc, const std::string& text) {
  LONG widest = 0;
  size_t start = 0;
  for (;;) {
    // Each break character ends a piece, so "ab\r\ncdef" is measured as "ab", an empty piece of
    // width 0, and "cdef". The piece after the last break counts too.
    size_t end = text.find_first_of("\r\n", start);
    size_t n = (end == std::string::npos ? text.size() : end) - start;
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data() + start, static_cast<int>(n), &size);
    widest = std::max(widest, size.cx);
    if (end == std::string::npos) return widest;
    start = end + 1;
  }
}

void show() {
  splashSeams.showSpin();
  sp.text = uiBootText();
  sp.font = HFONT{GetStockObject(ANSI_VAR_FONT).v};
  HDC desk = GetDC(HWND{});
  HGDIOBJ oldFont = SelectObject(desk, sp.font);
  RECT calc{0, 0, 0, 0};
  // Only the height is used from this calculation; the width comes from widestLine.
  DrawTextA(desk, sp.text.c_str(), static_cast<int>(sp.text.size()), &calc, DT_CALCRECT | DT_EXTERNALLEADING);
  LONG width = widestLine(desk, sp.text) + kTextMargin;
  SelectObject(desk, oldFont);
  ReleaseDC(HWND{}, desk);
  LONG height = calc.bottom - calc.top + kHeightAboveText;
  const HINSTANCE instance = windFrameSeams.resInstance();
  sp.bitmap = LoadBitmapA(instance, kSplashBitmap);
  BITMAP bm{};
  if (sp.bitmap && GetObjectA(sp.bitmap, sizeof bm, &bm)) {
    // The window grows to hold the larger of text and picture in each direction: a text width of
    // 330 with a picture 400 wide gives 400.
    height = std::max(height, bm.bmHeight);
    width = std::max(width, bm.bmWidth);
  }
  sp.textRect = RECT{kTextLeft, textTop, width, height};
  // This centres the client area: 400 wide on a screen of 1024 gives left 312 and right 712.
  // AdjustWindowRectEx then widens the rectangle by the frame.
  RECT win{(GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0};
  win.right = win.left + width;
  win.bottom = win.top + height;
  AdjustWindowRectEx(&win, kSplashStyle, FALSE, 0);
  WNDCLASSA wc{};
  wc.lpfnWndProc = splashProc;
  wc.hInstance = windFrameSeams.instance();
  wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  // A system colour used as a class brush is given as its index plus one.
  wc.hbrBackground = HBRUSH{static_cast<uint32_t>(COLOR_WINDOW + 1)};
  wc.lpszClassName = kSplashClass;
  RegisterClassA(&wc);
  // Set before the window is created, so uiBootWindowShown already answers true to messages sent
  // during creation. If creation fails it stays set, and uiBootWindow(0) still reaches remove to
  // free the bitmap and the class.
  sp.shown = true;
  sp.hwnd = CreateWindowExA(0, kSplashClass, "", kSplashStyle, win.left, win.top, win.right - win.left,
                            win.bottom - win.top, HWND{}, HMENU{}, windFrameSeams.instance(), nullptr);
  if (!sp.hwnd) return;
  // A picture only: the keyboard stays where it is (the console, say).
  ShowWindow(sp.hwnd, SW_SHOWNA);
  UpdateWindow(sp.hwnd);
}

void remove() {
  // The flag and handle are cleared before DestroyWindow, so a call of uiBootWindow(0) from a
  // message sent meanwhile does not remove the splash twice.
  sp.shown = false;
  HWND hwnd = sp.hwnd;
  sp.hwnd = HWND{};
  DestroyWindow(hwnd);
  // A class can be unregistered only once its windows are gone, so this follows DestroyWindow; the
  // next show registers it again.
  UnregisterClassA(kSplashClass, windFrameSeams.instance());
  DeleteObject(sp.bitmap);
  sp.bitmap = HBITMAP{};
  sp.text.clear();
  sp.text.shrink_to_fit();
  splashSeams.hideSpin();
  // Comes last, when sp is already emptied, since dispatched messages may call back into
  // uiBootWindow.
  splashSeams.pumpMessages();
}

int giveText(const std::string& text, FeTextOut* out) {
  out->length = static_cast<int32_t>(text.size());
  out->text = strMake(text.data(), out->length, nullptr);
  return 0;
}
int opVersion(FeTextOut* out) { return giveText(version(), out); }
int opBootText(FeTextOut* out) { return giveText(uiBootText(), out); }
int opBootWindow(int32_t on) {
  uiBootWindow(on);
  return 0;
}

}  // namespace

SplashSeams splashSeams = kSplashDefaults;
void splashSeamsReset() { splashSeams = kSplashDefaults; }

void uiBootWindow(int32_t on) {
  // Runs on each call, even one that neither shows nor removes anything.
  readIconsSetting();
  if (on && !sp.hwnd && !sp.shown) show();
  else if (!on && (sp.hwnd || sp.shown)) remove();
}

bool uiBootWindowShown() { return sp.shown; }
HWND uiBootWindowHandle() { return sp.hwnd; }

const char* uiBootText() {
  // A flag marks the text as made, because an empty text is a valid result and would otherwise be
  // built again each time. The string is not changed afterwards, so the returned pointer stays
  // good.
  if (!sp.bootTextMade) {
    char about[1024] = "";
    messageSeams.productInfo(kAboutKind, about, sizeof about, "");
    const std::string v = version();
    const char* args[] = {v.c_str()};
    char* text = uSubstArgs(about, static_cast<int32_t>(std::strlen(about)), 1, args, nullptr);
    sp.bootText = text ? text : "";
    uFree(&text);
    sp.bootTextMade = true;
  }
  return sp.bootText.c_str();
}

void uiSplashSetTextTop(int32_t top) { textTop = top; }

void splashInit() {
  feInstallOpDS<opVersion>("aVersion", "!#S");
  feInstallOpDS<opBootText>("aBootText", "!#S");
  feInstallOpDS<opBootWindow>("aBootWindow", "!B");
}
