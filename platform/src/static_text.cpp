// The "static" class: text left, centred or right-aligned, broken at words,
// "&" underlining the next letter unless SS_NOPREFIX.

#include <string>

#include "platform/src/controls.h"

namespace platform::controls {
namespace {

// One entry per live control, made at WM_NCCREATE and dropped at WM_NCDESTROY. The font handle is
// only remembered here; nothing in this class deletes it.
struct Static {
  HFONT font;
};

StateTable<Static>& statics() {
  static StateTable<Static> table;
  return table;
}

void draw(HDC dc, HWND h) {
  Static* s = statics().find(h);
  if (!s) return;
  HFONT font = drawingFont(s->font);
  auto style = static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE));
  RECT r = clientRect(h);
  HBRUSH brush = parentColours(h, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &r, brush);
  // The extra byte takes the terminating null, and the returned length then cuts it off: "Name"
  // needs 5 bytes and ends as 4.
  std::string text(static_cast<size_t>(GetWindowTextLengthA(h)) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(h, text.data(), static_cast<int>(text.size()))));
  UINT format = DT_WORDBREAK | DT_EXPANDTABS;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: format |= DT_CENTER; break;
    case SS_RIGHT: format |= DT_RIGHT; break;
    default: break;
  }
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  HGDIOBJ old = SelectObject(dc, font);
  // Transparent, so the glyphs leave the background just filled with the parent's brush showing.
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  SelectObject(dc, old);
}

void redraw(HWND h) { drawNow(h, draw); }

LRESULT staticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Static* s = statics().find(h);
  // Without an entry, before WM_NCCREATE or after WM_NCDESTROY, the default procedure answers, so
  // the cases below that use s never see null.
  if (!s && msg != WM_NCCREATE) return DefWindowProcA(h, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE: statics().make(h); return DefWindowProcA(h, msg, wParam, lParam);
    case WM_NCDESTROY: statics().drop(h); return DefWindowProcA(h, msg, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETFONT:
      s->font = HFONT(static_cast<uint32_t>(wParam));
      if (LOWORD(static_cast<uint64_t>(lParam))) redraw(h);
      return 0;
    case WM_GETFONT: return s->font.v;
    case WM_SETTEXT: {
      // The text must be stored first, because draw reads it back from the window.
      LRESULT r = DefWindowProcA(h, msg, wParam, lParam);
      redraw(h);
      return r;
    }
    case WM_ENABLE: redraw(h); return 0;
    // draw fills the whole client area itself, so nothing is left to erase.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintMessage(h, draw);
    default: return DefWindowProcA(h, msg, wParam, lParam);
  }
}

[[maybe_unused]] const bool registered = registerBuiltIn("static", staticProc, 0);

}  // namespace
}  // namespace platform::controls
