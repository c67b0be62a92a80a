/*
 * Measures texts with the fonts a script asks for, on the desktop's device context, and turns
 * pixel sizes into dialog units. A font string is parsed into a UiFontSpec, a font is fetched for
 * it, and a DesktopText keeps that font selected while the measuring calls run. Results go out
 * through pointers. The script functions return 0 even when no context could be had, and the sizes
 * are then 0.
 */
#include "ui/uistr.h"

#include "platform/win/controls.h"
#include "platform/win/gdi_text.h"
#include "platform/win/user.h"
#include "ui/dialog.h"
#include "ui/uifont.h"

namespace {

// The desktop's context with the font selected; put back on destruction.
class DesktopText {
 public:
  explicit DesktopText(HFONT font) : window_(GetDesktopWindow()), dc_(GetDC(window_)) {
    if (dc_ && font) old_ = SelectObject(dc_, font);
  }
  ~DesktopText() {
    if (!dc_) return;
    if (old_) SelectObject(dc_, old_);
    ReleaseDC(window_, dc_);
  }
  DesktopText(const DesktopText&) = delete;
  DesktopText& operator=(const DesktopText&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
  HGDIOBJ old_{};
};

// Callers widen to 64 bits before multiplying. Adding den - 1 rounds up: 9 pixels at a base unit
// of 8 give (36 + 7) / 8 = 5 dialog units across, where the exact value is 4.5.
int32_t ceilDiv(int64_t num, int32_t den) {
  if (den <= 0 || num <= 0) return 0;
  return static_cast<int32_t>((num + den - 1) / den);
}

}  // namespace

extern "C" int uiStrSize(FeText font, FeText style, int32_t size, FeText text, int32_t* width, int32_t* ascent,
                         int32_t* descent, int32_t* leading) {
  UiFontSpec spec{};
  uiFontStringPut(font.text, font.length, &spec);
  DesktopText dt(uiGetFont(spec.font, size, uiStyleBits(style.text, style.length)));
  SIZE extent{};
  TEXTMETRICA tm{};
  if (dt.dc()) {
    GetTextExtentPoint32A(dt.dc(), text.text, text.length, &extent);
    GetTextMetricsA(dt.dc(), &tm);
  }
  *width = extent.cx;
  *ascent = tm.tmAscent;
  *descent = tm.tmDescent;
  *leading = tm.tmInternalLeading;
  return 0;
}

int32_t uiPixelsToDialogX(int32_t pixels, int32_t baseUnit) { return ceilDiv(4 * int64_t{pixels}, baseUnit); }
int32_t uiPixelsToDialogY(int32_t pixels, int32_t baseUnit) { return ceilDiv(8 * int64_t{pixels}, baseUnit); }

int uiOpStringWH(FeText font, FeText text, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
  if (text.length <= 0) return 0;
  UiFontSpec spec{};
  uiFontStringPut(font.text, font.length, &spec);
  DesktopText dt(uiFontOf(nullptr, &spec));
  if (!dt.dc()) return 0;
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT draws nothing and grows the empty rectangle to the size of the text block.
  DrawTextA(dt.dc(), text.text, text.length, &r, DT_CALCRECT | DT_EXTERNALLEADING);
  const LONG units = GetDialogBaseUnits();
  *width = uiPixelsToDialogX(r.right - r.left, LOWORD(units));
  *height = uiPixelsToDialogY(r.bottom - r.top, HIWORD(units));
  return 0;
}

int uiOpDialogUnits(int32_t* horizontal, int32_t* vertical) {
  const LONG units = GetDialogBaseUnits();
  *horizontal = LOWORD(units);
  *vertical = HIWORD(units);
  return 0;
}
