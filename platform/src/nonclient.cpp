// The default non-client area: one layout from the metrics table serves
// WM_NCCALCSIZE, hit-testing and painting, so they always agree with each
// other and with AdjustWindowRectEx.

#include "platform/src/nonclient.h"

#include <algorithm>
#include <string>

#include "platform/src/menu.h"
#include "platform/src/metrics.h"
#include "platform/src/scrollbar.h"
#include "platform/win/gdi.h"

namespace platform::nonclient {
namespace {

using user::Window;

// The right and bottom edges are outside, so boxes that share an edge, such as minBox and maxBox,
// cannot both claim a point. An empty rectangle contains no point, which lets hitTest try absent
// parts without checking for them.
bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Bar items are padded on both sides of their text.
constexpr int kBarPad = 8;
// Caption buttons: inset from the caption band, minimise and maximise touch,
// a gap before close.
constexpr int kButtonInset = 2;

// A WS_CHILD window gets no bar, whatever its menu field holds.
bool hasBar(const Window* w) { return !(w->style & WS_CHILD) && menu::lookup(w->menu, 0); }

// The boxes use the coordinates passed to layoutBar and stay empty when `child` is null.
struct BarButtons {
  HWND child;
  RECT sysBox{}, minBox{}, restoreBox{}, closeBox{};
};

// Lays the bar's items out in rows from (left, top), `width` wide; returns
// the number of rows (at least one). A maximised MDI child's system box
// leads the first row, its buttons end it.
int layoutBar(Window* w, int left, int top, int width, BarButtons* buttons) {
  menu::Menu* m = menu::lookup(w->menu, 0);
  int rowHeight = metrics::get(SM_CYMENU);
  // This sends a message to the MDI client, so laying out a bar runs a window procedure before it
  // returns.
  HWND child = barChild(w);
  int x = left, y = top, right = left + width;
  int buttonW = metrics::get(SM_CXSIZE) - 2, buttonH = metrics::get(SM_CYSIZE) - 4;
  if (buttons) *buttons = BarButtons{child};
  if (child) {
    RECT box{x, y, x + metrics::get(SM_CXSIZE), y + rowHeight};
    if (buttons) {
      buttons->sysBox = box;
      int by = y + (rowHeight - buttonH) / 2;
      // The boxes are placed from the right edge leftwards. With right = 400 and buttonW = 16,
      // close spans 382 to 398, restore 364 to 380 and minimise 348 to 364.
      buttons->closeBox = RECT{right - kButtonInset - buttonW, by, right - kButtonInset, by + buttonH};
      buttons->restoreBox = RECT{buttons->closeBox.left - kButtonInset - buttonW, by, buttons->closeBox.left - kButtonInset, by + buttonH};
      buttons->minBox = RECT{buttons->restoreBox.left - buttonW, by, buttons->restoreBox.left, by + buttonH};
    }
    x = box.right;
    // Keeps first-row items clear of the three buttons: in the same example 48 + 6 comes off, so
    // items end at 346, two pixels before the minimise box.
    right -= 3 * buttonW + 3 * kButtonInset;
  }
  if (!m) return 1;
  // A memory DC is enough for measuring. It needs the same font that paintBar draws with, or the
  // item widths would not fit their text.
  HDC dc = CreateCompatibleDC(HDC{});
  HGDIOBJ old = SelectObject(dc, menu::font());
  int rows = 1;
  for (menu::Item& item : m->items) {
    int itemW = (item.flags & MF_OWNERDRAW) ? static_cast<int>(item.measuredSize.cx)
                                             : menu::textWidth(dc, menu::labelOf(item)) + 2 * kBarPad;
    // The first item of a row never wraps, so one wider than the bar takes a row to itself instead
    // of leaving an empty row before it. Beside a child's system box, the first row starts after
    // that box.
    bool rowStart = x == left || (child && rows == 1 && x == left + metrics::get(SM_CXSIZE));
    // With a 200 pixel bar and items 90, 80 and 60 wide, the first two end at 170; the third would
    // reach 230, so it opens a second row.
    if (!rowStart && (x + itemW > right || (item.flags & (MF_MENUBREAK | MF_MENUBARBREAK)))) {
      ++rows;
      x = left;
      y += rowHeight;
      // The child's buttons take room in the first row only, so later rows get the full width
      // back.
      right = left + width;
    }
    // The rectangle is stored in the menu item itself and is what paintBar draws from, so it is
    // only as fresh as the last layout.
    item.rect = RECT{x, y, x + itemW, y + rowHeight};
    x += itemW;
  }
  // The original font goes back first, because a DC should not be deleted with a foreign object
  // still selected.
  SelectObject(dc, old);
  DeleteDC(dc);
  return rows;
}

HBRUSH brush(int colour) { return GetSysColorBrush(colour); }

void fill(HDC dc, const RECT& r, int colour) { FillRect(dc, &r, brush(colour)); }

}  // namespace

// The top and left lines stop one pixel short, so the top-right and bottom-left corner pixels take
// the bottomRight colour.
void edge(HDC dc, const RECT& r, int topLeft, int bottomRight) {
  fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

namespace {

RECT inset(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// A raised (or, pressed, sunken) button face.
void buttonFace(HDC dc, const RECT& r, bool pressed) {
  // Pressing puts the dark colours at the top left of both nested edges, so the light seems to
  // fall into the button.
  if (pressed) {
    edge(dc, r, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT);
    edge(dc, inset(r, 1), COLOR_BTNSHADOW, COLOR_3DLIGHT);
  } else {
    edge(dc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    edge(dc, inset(r, 1), COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
  }
  fill(dc, inset(r, 2), COLOR_BTNFACE);
}

enum class Glyph { Close, Maximise, Minimise, Restore };

void glyph(HDC dc, const RECT& box, Glyph g, bool pressed, bool enabled) {
  // A pressed sign moves one pixel right and down with the sunken face: in a box from 10 to 26, cx
  // goes from 18 to 19.
  int cx = (box.left + box.right) / 2 + (pressed ? 1 : 0), cy = (box.top + box.bottom) / 2 + (pressed ? 1 : 0);
  int ink = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
  switch (g) {
    case Glyph::Close:
      // Draws seven rows, each with a two-pixel run on both diagonals; at i = 0 the runs coincide
      // and form the crossing.
      for (int i = -3; i <= 3; ++i) {
        fill(dc, RECT{cx + i - 1, cy + i - 1, cx + i + 1, cy + i}, ink);
        fill(dc, RECT{cx - i - 1, cy + i - 1, cx - i + 1, cy + i}, ink);
      }
      break;
    case Glyph::Maximise: {
      RECT r{cx - 5, cy - 5, cx + 4, cy + 4};
      FrameRect(dc, &r, brush(ink));
      // Doubles the top line of the frame so that it reads as a title bar.
      fill(dc, RECT{r.left, r.top + 1, r.right, r.top + 2}, ink);
      break;
    }
    case Glyph::Minimise: fill(dc, RECT{cx - 4, cy + 2, cx + 2, cy + 4}, ink); break;
    case Glyph::Restore: {
      RECT back{cx - 3, cy - 5, cx + 4, cy + 1}, front{cx - 5, cy - 2, cx + 2, cy + 4};
      FrameRect(dc, &back, brush(ink));
      fill(dc, RECT{back.left, back.top + 1, back.right, back.top + 2}, ink);
      // Clears the inside of the front window before framing it, otherwise the lines of the back
      // window would show through.
      fill(dc, inset(front, 1), COLOR_BTNFACE);
      FrameRect(dc, &front, brush(ink));
      fill(dc, RECT{front.left, front.top + 1, front.right, front.top + 2}, ink);
      break;
    }
  }
}

// The system box: a small window sign with a bar across.
void systemBox(HDC dc, const RECT& box) {
  int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  RECT face{cx - 6, cy - 6, cx + 6, cy + 6};
  fill(dc, face, COLOR_BTNFACE);
  FrameRect(dc, &face, brush(COLOR_BTNTEXT));
  fill(dc, RECT{cx - 4, cy - 1, cx + 4, cy + 1}, COLOR_BTNTEXT);
}

void paintButtons(HDC dc, const RECT& minBox, const RECT& maxBox, const RECT& closeBox, bool maximised,
                  DWORD style, int pressed) {
  // An empty box means the window lacks that button. A box that is present without its style bit
  // still gets a face, but a grey sign.
  if (!isEmpty(minBox)) {
    buttonFace(dc, minBox, pressed == HTMINBUTTON);
    glyph(dc, minBox, Glyph::Minimise, pressed == HTMINBUTTON, (style & WS_MINIMIZEBOX) != 0);
  }
  if (!isEmpty(maxBox)) {
    buttonFace(dc, maxBox, pressed == HTMAXBUTTON);
    glyph(dc, maxBox, maximised ? Glyph::Restore : Glyph::Maximise, pressed == HTMAXBUTTON,
          (style & WS_MAXIMIZEBOX) != 0);
  }
  if (!isEmpty(closeBox)) {
    buttonFace(dc, closeBox, pressed == HTCLOSE);
    glyph(dc, closeBox, Glyph::Close, pressed == HTCLOSE, true);
  }
}

void paintBar(HDC dc, Window* w, const Layout& l) {
  fill(dc, l.bar, COLOR_MENU);
  BarButtons buttons;
  // layoutOf discards the button boxes, so the bar is laid out again here with the same origin and
  // width; this also refreshes the item rectangles used below.
  layoutBar(w, l.bar.left, l.bar.top, l.bar.right - l.bar.left, &buttons);
  if (buttons.child) {
    systemBox(dc, buttons.sysBox);
    // The child's style decides whether the minimise and restore signs are grey, while the pressed
    // state comes from the frame, where trackButton records it.
    Window* c = user::lookup(buttons.child, 0);
    DWORD style = c ? c->style : 0;
    paintButtons(dc, buttons.minBox, buttons.restoreBox, buttons.closeBox, true, style, w->pressedButton);
  }
  menu::Menu* m = menu::lookup(w->menu, 0);
  if (!m) return;
  HGDIOBJ old = SelectObject(dc, menu::font());
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < m->items.size(); ++i) {
    const menu::Item& item = m->items[i];
    RECT r = item.rect;
    bool hot = static_cast<int>(i) == w->barHot;
    if (item.flags & MF_OWNERDRAW) continue;
    if (hot) fill(dc, r, COLOR_HIGHLIGHT);
    // Grey wins over hot: a greyed item under the highlight keeps its grey text.
    SetTextColor(dc, GetSysColor((item.flags & MF_GRAYED) ? COLOR_GRAYTEXT
                                 : hot                    ? COLOR_HIGHLIGHTTEXT
                                                          : COLOR_MENUTEXT));
    std::string label = menu::labelOf(item);
    DrawTextA(dc, label.c_str(), static_cast<int>(label.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(dc, old);
}

void paintCaption(HDC dc, Window* w, const Layout& l) {
  bool active = w->ncActive;
  fill(dc, l.caption, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  if (!isEmpty(l.sysBox)) systemBox(dc, l.sysBox);
  paintButtons(dc, l.minBox, l.maxBox, l.closeBox, (w->style & WS_MAXIMIZE) != 0, w->style, w->pressedButton);
  RECT text = l.caption;
  text.left = (isEmpty(l.sysBox) ? l.caption.left : l.sysBox.right) + 2;
  // Ends the text two pixels before the leftmost button. Empty boxes must be skipped, since their
  // left of 0 would pull the text's right edge to -2.
  for (const RECT* b : {&l.minBox, &l.maxBox, &l.closeBox})
    if (!isEmpty(*b)) text.right = std::min(text.right, b->left - 2);
  if (text.right <= text.left || w->title.empty()) return;
  HGDIOBJ old = SelectObject(dc, menu::font());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  // DT_NOPREFIX shows an ampersand in a title as it is, whereas in the bar's labels it marks the
  // letter to underline.
  DrawTextA(dc, w->title.c_str(), static_cast<int>(w->title.size()), &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, old);
}

void paintFrame(HDC dc, Window* w, const RECT& all, int frame) {
  if (frame <= 0) return;
  // WS_DLGFRAME is one of the bits of WS_CAPTION, so captioned windows get the raised frame too. A
  // frame of 4 has two shaded edges and then two plain lines in the border colour.
  if (w->style & (WS_THICKFRAME | WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) {
    edge(dc, all, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    if (frame > 1) edge(dc, inset(all, 1), COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    for (int i = 2; i < frame; ++i) {
      RECT r = inset(all, i);
      FrameRect(dc, &r, brush(COLOR_ACTIVEBORDER));
    }
  } else {
    for (int i = 0; i < frame; ++i) {
      RECT r = inset(all, i);
      FrameRect(dc, &r, brush(COLOR_WINDOWFRAME));
    }
  }
}

}  // namespace

// Asks only the first MDICLIENT among the children. `maximised` starts as FALSE, so a client that
// does not answer the message yields no child.
HWND barChild(Window* frame) {
  if (frame->style & WS_CHILD) return {};
  for (Window* c : frame->children) {
    if (!c->cls || !user::equalNoCase(c->cls->name, "MDICLIENT")) continue;
    BOOL maximised = FALSE;
    auto active = HWND(static_cast<uint32_t>(SendMessageA(c->handle, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised))));
    return maximised ? active : HWND{};
  }
  return {};
}

// Everything hangs from the top edge, so the width alone is enough. With width 200, frame 4 and
// caption 18, the caption spans 4 to 196, close 179 to 194, maximise 162 to 177 and minimise 147
// to 162.
Layout layoutOf(Window* w, int width) {
  Layout l;
  l.frame = metrics::frameSize(w->style, w->exStyle);
  int f = l.frame;
  int caption = metrics::captionHeight(w->style, w->exStyle);
  int top = f;
  if (caption) {
    l.caption = RECT{f, f, width - f, f + caption};
    bool tool = (w->exStyle & WS_EX_TOOLWINDOW) != 0;
    int bh = caption - 5, bw = bh + 2, by = f + kButtonInset;
    int right = width - f - kButtonInset;
    // A tool window with WS_SYSMENU gets a close button but no system box.
    if (w->style & WS_SYSMENU) {
      l.closeBox = RECT{right - bw, by, right, by + bh};
      right = l.closeBox.left - kButtonInset;
      if (!tool) l.sysBox = RECT{f + 1, f + 1, f + caption - 1, f + caption - 1};
    }
    // Either style bit makes room for both boxes; paintButtons greys the one whose bit is missing.
    if (!tool && (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
      l.maxBox = RECT{right - bw, by, right, by + bh};
      l.minBox = RECT{right - 2 * bw, by, right - bw, by + bh};
    }
    top += caption;
  }
  if (hasBar(w)) {
    // A window narrower than its two frames gets a bar of width 0 rather than a negative one.
    int barWidth = std::max(width - 2 * f, 0);
    int rows = layoutBar(w, f, top, barWidth, nullptr);
    l.bar = RECT{f, top, f + barWidth, top + rows * metrics::get(SM_CYMENU)};
  }
  return l;
}

RECT clientFromWindow(Window* w, const RECT& window) {
  RECT r = metrics::clientFromWindow(window, w->style, w->exStyle);
  if (hasBar(w)) {
    Layout l = layoutOf(w, window.right - window.left);
    // The metrics rectangle leaves out the bar, so its rows come off the top here. The top stops
    // at the bottom edge: from 122 with a 38 pixel bar and bottom 150, it becomes 150 and the
    // client area is empty.
    r.top = std::min(r.top + (l.bar.bottom - l.bar.top), std::max(r.bottom, r.top));
  }
  return r;
}

int hitTest(Window* w, POINT pt) {
  if (!inside(w->window, pt)) return HTNOWHERE;
  if (w->style & WS_MINIMIZE) return HTCAPTION;
  // Tested before the frame, so a client area that reaches into the frame band still counts as
  // client.
  if (inside(w->client, pt)) return HTCLIENT;
  const RECT& r = w->window;
  int frame = metrics::frameSize(w->style, w->exStyle);
  bool inFrame = pt.x < r.left + frame || pt.x >= r.right - frame || pt.y < r.top + frame || pt.y >= r.bottom - frame;
  if (inFrame) {
    if (!(w->style & WS_THICKFRAME)) return HTBORDER;
    // Corners reach along the edges as far as a caption button is wide.
    int corner = metrics::get(SM_CYCAPTION) + frame;
    // With SM_CYCAPTION 19 and frame 4, a corner reaches 23 pixels: on the top edge of a window at
    // 0, x = 15 gives HTTOPLEFT and x = 100 gives HTTOP. In a window too narrow for two corners,
    // left is tried first.
    bool left = pt.x < r.left + corner, right = pt.x >= r.right - corner;
    bool top = pt.y < r.top + corner, bottom = pt.y >= r.bottom - corner;
    if (pt.y < r.top + frame) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (pt.y >= r.bottom - frame) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (pt.x < r.left + frame) return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
    return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
  }
  Layout l = layoutOf(w, r.right - r.left);
  // The layout counts from the window's corner, while `pt` and the window and client rectangles
  // are in screen coordinates.
  POINT p{pt.x - r.left, pt.y - r.top};
  if (inside(l.caption, p)) {
    if (inside(l.sysBox, p)) return HTSYSMENU;
    if (inside(l.closeBox, p)) return HTCLOSE;
    if (inside(l.maxBox, p)) return HTMAXBUTTON;
    if (inside(l.minBox, p)) return HTMINBUTTON;
    return HTCAPTION;
  }
  if (inside(l.bar, p)) return HTMENU;
  // The bars lie between client area and frame. Where both meet, the vertical one answers because
  // it is tested first.
  if ((w->style & WS_VSCROLL) && pt.x >= w->client.right) return HTVSCROLL;
  if ((w->style & WS_HSCROLL) && pt.y >= w->client.bottom) return HTHSCROLL;
  return HTBORDER;
}

void paint(Window* w) {
  HDC dc = GetWindowDC(w->handle);
  if (!dc) return;
  int width = w->window.right - w->window.left, height = w->window.bottom - w->window.top;
  // The window DC has its origin at the window's corner, so the layout's rectangles can be drawn
  // unshifted.
  Layout l = layoutOf(w, width);
  RECT all{0, 0, width, height};
  paintFrame(dc, w, all, l.frame);
  if (!isEmpty(l.caption)) paintCaption(dc, w, l);
  if (!isEmpty(l.bar)) paintBar(dc, w, l);
  scrollbar::paintWindowBars(w, dc);
  ReleaseDC(w->handle, dc);
}

RECT captionButton(Window* w, int hit) {
  Layout l = layoutOf(w, w->window.right - w->window.left);
  RECT r = hit == HTCLOSE ? l.closeBox : hit == HTMAXBUTTON ? l.maxBox : hit == HTMINBUTTON ? l.minBox : RECT{};
  // Shifting moves opposite edges equally, so the rectangle of an absent button stays empty.
  return RECT{r.left + w->window.left, r.top + w->window.top, r.right + w->window.left, r.bottom + w->window.top};
}

int barButtonAt(Window* frame, POINT screen, RECT* box) {
  if (!barChild(frame)) return 0;
  Layout l = layoutOf(frame, frame->window.right - frame->window.left);
  BarButtons b;
  layoutBar(frame, l.bar.left, l.bar.top, l.bar.right - l.bar.left, &b);
  POINT p{screen.x - frame->window.left, screen.y - frame->window.top};
  struct Part {
    const RECT& r;
    int hit;
  };
  for (const Part& part : {Part{b.sysBox, HTSYSMENU}, Part{b.minBox, HTMINBUTTON}, Part{b.restoreBox, HTMAXBUTTON},
                           Part{b.closeBox, HTCLOSE}})
    if (inside(part.r, p)) {
      // `box` is written only on a hit; when the result is 0 it keeps its old contents.
      if (box)
        *box = RECT{part.r.left + frame->window.left, part.r.top + frame->window.top, part.r.right + frame->window.left,
                    part.r.bottom + frame->window.top};
      return part.hit;
    }
  return 0;
}

void raisedEdge(HDC dc, const RECT& r) {
  edge(dc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
  edge(dc, inset(r, 1), COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
}

void invalidate(Window* w) {
  if (!user::isVisibleTree(w)) return;
  // Only sets a flag: needsPaint reads it, and BeginPaint clears it before sending WM_NCPAINT.
  w->ncPending = true;
}

void menuChanged(HWND hwnd) {
  Window* w = user::lookup(hwnd, 0);
  if (!w || (w->style & WS_CHILD)) return;
  RECT client = clientFromWindow(w, w->window);
  // A change in the number of bar rows moves only the client's top, or its height in a very low
  // window, so the sides need no comparison. SWP_FRAMECHANGED makes the client area be calculated
  // again although size and position stay.
  if (client.top != w->client.top || client.bottom != w->client.bottom)
    SetWindowPos(hwnd, HWND{}, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // SetWindowPos runs window procedures, which may have destroyed the window.
  if (user::isAlive(w)) invalidate(w);
}

void trackButton(Window* w, int hit, HWND target, const RECT& box) {
  user::Hold hold;
  HWND h = w->handle;
  // Paints at once instead of through ncPending, and only when the state changes, so moving the
  // mouse within the button does not redraw the frame.
  auto show = [w](int pressed) {
    if (w->pressedButton == pressed) return;
    w->pressedButton = pressed;
    paint(w);
  };
  show(hit);
  SetCapture(h);
  bool over = true;
  MSG m;
  // The loop also ends when a dispatched handler destroys the window or the capture goes
  // elsewhere.
  while (user::isAlive(w) && GetCapture() == h) {
    BOOL got = GetMessageA(&m, HWND{}, 0, 0);
    if (got == 0) {
      // GetMessageA has already taken the quit request off the queue, so it is posted again with
      // its exit code for the outer loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (got < 0) break;
    if (m.hwnd == h && (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP)) {
      // `m.pt` is in screen coordinates like `box`. The release updates `over` as well, before it
      // ends the loop.
      over = inside(box, m.pt);
      show(over ? hit : 0);
      if (m.message == WM_LBUTTONUP) break;
    } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN || m.message == WM_KEYUP ||
               m.message == WM_CHAR) {
      // Keys wait until the button is let go.
    } else {
      DispatchMessageA(&m);
    }
  }
  // Another window may hold the capture by now, and it must keep it.
  if (GetCapture() == h) ReleaseCapture();
  if (!user::isAlive(w)) return;
  show(0);
  if (!over) return;
  UINT command = hit == HTCLOSE ? SC_CLOSE : hit == HTMINBUTTON ? SC_MINIMIZE : SC_MAXIMIZE;
  // `target` may be another window than `w`, such as the maximised MDI child, and may have gone
  // during the loop, so its handle is looked up only now.
  Window* t = user::lookup(target, 0);
  // The maximise button toggles. The bar's restore box also arrives as HTMAXBUTTON and becomes
  // SC_RESTORE here, because its child is maximised.
  if (command == SC_MAXIMIZE && t && (t->style & WS_MAXIMIZE)) command = SC_RESTORE;
  if (t) SendMessageA(target, WM_SYSCOMMAND, command, MAKELPARAM(static_cast<WORD>(m.pt.x), static_cast<WORD>(m.pt.y)));
}

// WS_CAPTION consists of two bits, one of them WS_BORDER, so both must be set; a window with just
// a border is not decorated.
bool isDecorated(const user::Window* w) { return (w->style & WS_CAPTION) == WS_CAPTION && !w->ownFrame; }

RECT presentedRect(const user::Window* w) {
  if (!isDecorated(w)) return w->window;
  int frame = metrics::frameSize(w->style, w->exStyle);
  int caption = metrics::captionHeight(w->style, w->exStyle);
  // The top matches where layoutOf starts the bar, so the bar stays in. With frame 4 and caption
  // 18, a window at 100, 100 to 500, 400 gives 104, 122 to 496, 396.
  return RECT{w->window.left + frame, w->window.top + frame + caption, w->window.right - frame,
              w->window.bottom - frame};
}

}  // namespace platform::nonclient
