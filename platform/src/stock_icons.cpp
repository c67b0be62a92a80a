/*
 * Paints the 32 by 32 stock pictures with plain GDI calls, from no image data. draw picks a
 * picture by number and hands it to one of two painters: a filled disc with a single character, or
 * a small framed window with a coloured title bar. Both painters put the DC's earlier objects back
 * before they return.
 */
#include "platform/src/stock_icons.h"

#include "platform/win/gdi.h"

namespace platform::stock_icons {
namespace {

void sign(HDC dc, int x, int y, COLORREF fill, COLORREF ink, const char* mark) {
  HBRUSH brush = CreateSolidBrush(fill);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Ellipse(dc, x, y, x + kSize, y + kSize);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  // Deleted only once the old brush is selected again, since a brush must not be deleted while a
  // DC holds it.
  DeleteObject(brush);
  RECT r{x, y, x + kSize, y + kSize};
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldInk = SetTextColor(dc, ink);
  DrawTextA(dc, mark, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SetTextColor(dc, oldInk);
  SetBkMode(dc, oldMode);
}

// A small window: the application's and the system's own icon.
void window(HDC dc, int x, int y, COLORREF title) {
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, x + 2, y + 4, x + kSize - 2, y + kSize - 4);
  HBRUSH bar = CreateSolidBrush(title);
  // Lies just inside the one-pixel frame: for x = y = 0 the frame spans (2, 4) to (30, 28) and the
  // bar (3, 5) to (29, 11).
  RECT r{x + 3, y + 5, x + kSize - 3, y + 11};
  FillRect(dc, &r, bar);
  DeleteObject(bar);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

}  // namespace

bool draw(HDC dc, int x, int y, int id) {
  switch (id) {
    case 32512: window(dc, x, y, RGB(0, 0, 0x80)); return true;                        // IDI_APPLICATION
    case 32513: sign(dc, x, y, RGB(0xC0, 0, 0), RGB(0xFF, 0xFF, 0xFF), "X"); return true;  // IDI_HAND
    case 32514: sign(dc, x, y, RGB(0, 0, 0x80), RGB(0xFF, 0xFF, 0xFF), "?"); return true;  // IDI_QUESTION
    case 32515: sign(dc, x, y, RGB(0xFF, 0xC0, 0), RGB(0, 0, 0), "!"); return true;        // IDI_EXCLAMATION
    case 32516: sign(dc, x, y, RGB(0, 0, 0x80), RGB(0xFF, 0xFF, 0xFF), "i"); return true;  // IDI_ASTERISK
    case 32517: window(dc, x, y, RGB(0, 0x80, 0x80)); return true;                     // IDI_WINLOGO
    default: return false;
  }
}

}  // namespace platform::stock_icons
