// The default window procedure.

#include <algorithm>
#include <cstring>

#include "platform/src/controls.h"
#include "platform/src/input.h"
#include "platform/src/menu_track.h"
#include "platform/src/metrics.h"
#include "platform/src/nonclient.h"
#include "platform/src/scrollbar.h"
#include "platform/src/user_gdi_hooks.h"
#include "platform/src/user_internal.h"

namespace platform::user {
namespace {

// Gives messages that a window procedure leaves alone their default effect, from frame geometry
// and title text to cursors and system commands. Presses on the frame and Alt keys mostly become
// WM_SYSCOMMAND, sent back through the window's own procedure before the case here acts on it.
// Size changes are bounded in WM_WINDOWPOSCHANGING and reported as WM_MOVE and WM_SIZE in
// WM_WINDOWPOSCHANGED. The flag here is shared by all windows and lasts from one key message to
// the next: a lone Alt press sets it and the release reads it.
bool& altAlone() {
  static bool alone = false;
  return alone;
}

// Opposite borders and corners share a cursor because they size along the same line. The caption,
// the menu and other hits get the arrow.
LPCSTR cursorForHit(int hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return IDC_ARROW;
  }
}

}  // namespace
}  // namespace platform::user

using namespace platform::user;
namespace metrics = platform::metrics;

PLATFORM_API LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = lookup(hwnd);
  if (!w) return 0;
  Hold hold;
  bool child = (w->style & WS_CHILD) != 0;
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_NCCALCSIZE: {
      w->ownFrame = false;
      auto* r = reinterpret_cast<RECT*>(lParam);  // also the first rectangle of NCCALCSIZE_PARAMS
      if (r) *r = platform::nonclient::clientFromWindow(w, *r);
      return 0;
    }
    case WM_NCHITTEST: return platform::nonclient::hitTest(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: platform::nonclient::paint(w); return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SETTEXT:
      w->title = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      return TRUE;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      // wParam counts the closing NUL, so a buffer of 4 takes "Hel" from "Hello" and the result is
      // 3. Zero is turned away first because wParam - 1 would wrap.
      if (!buffer || wParam == 0) return 0;
      size_t n = std::min(w->title.size(), static_cast<size_t>(wParam - 1));
      std::memcpy(buffer, w->title.data(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->title.size());
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty pair validates the update region. Without it the window would stay invalid and
      // WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls ? w->cls->background : HBRUSH{};
      // Zero tells the sender that the background has not been erased.
      if (!brush) return 0;
      if (fillRectHook && wParam) {
        // The fill starts at the client area's own origin, so only the size of w->client is used.
        RECT r{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
        fillRectHook(HDC(static_cast<uint32_t>(wParam)), &r, brush);
      }
      return 1;
    }
    case WM_NCLBUTTONDOWN: {
      // The command's low four bits carry the detail: HTCAPTION for a move, and for sizing a
      // border number from 1 (HTLEFT) to 8 (HTBOTTOMRIGHT). WM_SYSCOMMAND takes them off again
      // with 0xFFF0 and 0xF.
      int hit = static_cast<int>(wParam);
      if (hit == HTCAPTION) SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
      else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE | static_cast<WPARAM>(hit - HTLEFT + 1), lParam);
      else if (hit == HTCLOSE || hit == HTMINBUTTON || hit == HTMAXBUTTON)
        platform::nonclient::trackButton(w, hit, hwnd, platform::nonclient::captionButton(w, hit));
      else if (hit == HTHSCROLL || hit == HTVSCROLL)
        platform::scrollbar::trackWindowBar(w, hit, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      else if (hit == HTMENU || hit == HTSYSMENU)
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU | static_cast<WPARAM>(hit), lParam);
      return 0;
    }
    case WM_NCLBUTTONDBLCLK: {
      int hit = static_cast<int>(wParam);
      // A double click toggles between maximized and restored. Whatever is not handled here counts
      // as a plain press, so a fast second click on a caption button still works.
      if (hit == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
        SendMessageA(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      else if (hit == HTSYSMENU)
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      else
        return DefWindowProcA(hwnd, WM_NCLBUTTONDOWN, wParam, lParam);
      return 0;
    }
    case WM_SETCURSOR: {
      // Hit codes are signed. Without the cast to SHORT, HTERROR (-2) would arrive as 65534 and
      // miss the test below.
      int hit = static_cast<SHORT>(LOWORD(static_cast<uint64_t>(lParam)));
      // The parent may choose first, except on a sizing border.
      if (child && (hit < HTLEFT || hit > HTBOTTOMRIGHT)) {
        if (SendMessageA(w->parent->handle, WM_SETCURSOR, wParam, lParam)) return TRUE;
        // The parent's handler may have destroyed this window, so it is checked before w is read
        // again.
        if (!isAlive(w)) return TRUE;
      }
      // Only the window under the pointer applies its own cursor.
      if (static_cast<uint32_t>(wParam) != hwnd.v) return FALSE;
      // Without a class cursor the answer is FALSE and the current cursor stays.
      if (hit == HTCLIENT) {
        if (w->cls && w->cls->cursor) {
          SetCursor(w->cls->cursor);
          return TRUE;
        }
        return FALSE;
      }
      if (hit == HTERROR) return FALSE;
      SetCursor(LoadCursorA(HINSTANCE{}, cursorForHit(hit)));
      return TRUE;
    }
    case WM_MOUSEACTIVATE:
      if (child) {
        // Each parent that leaves the message to this default asks its own parent in turn. The
        // first answer that is not zero wins; otherwise the window is activated.
        LRESULT r = SendMessageA(w->parent->handle, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_MOUSEWHEEL:
      // The wheel climbs from child to parent until a procedure handles it or a window without
      // WS_CHILD ends the climb.
      if (child) return SendMessageA(w->parent->handle, WM_MOUSEWHEEL, wParam, lParam);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE:
      // The state is stored for hidden windows too; only the repaint depends on visibility.
      w->ncActive = wParam != 0;
      if (isVisibleTree(w)) platform::nonclient::paint(w);
      return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return platform::controls::defaultColours(HDC(static_cast<uint32_t>(wParam)), msg);
    case WM_SETREDRAW: w->redraw = wParam != 0; return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_KEYDOWN: altAlone() = false; return 0;
    // Bit 30 of lParam marks a key that was already down, so an Alt held long enough to repeat
    // clears the flag and its release opens nothing. Bit 29 says Alt is held, which tells Alt+F4
    // from other keys that arrive here, such as F10.
    case WM_SYSKEYDOWN:
      // Alt pressed and let go with nothing between enters the menu bar.
      altAlone() = wParam == static_cast<WPARAM>(VK_MENU) && !(lParam & (1 << 30));
      if (wParam == static_cast<WPARAM>(VK_F4) && (lParam & (1 << 29))) {
        SendMessageA(topLevelOf(w)->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SYSKEYUP:
      // F10 needs no flag. The command goes to the top-level window, whichever child has the
      // focus.
      if ((wParam == static_cast<WPARAM>(VK_MENU) && altAlone()) || wParam == static_cast<WPARAM>(VK_F10)) {
        altAlone() = false;
        SendMessageA(topLevelOf(w)->handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSCHAR: {
      // A character typed with Alt means that Alt was not alone, so its release must not enter the
      // menu bar as well.
      altAlone() = false;
      if (wParam == '\r' || wParam == 27) return 0;
      // Alt+"-" opens an MDI child's system menu; every other letter goes to the frame's bar.
      Window* target = topLevelOf(w);
      // The walk stops below the top-level window and takes the nearest MDI child. If there is
      // none, "-" goes to the frame like any other character.
      if (wParam == '-')
        for (Window* a = w; a && a != target; a = a->parent)
          if (a->exStyle & WS_EX_MDICHILD) {
            target = a;
            break;
          }
      SendMessageA(target->handle, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam & 0xFF));
      return 0;
    }
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_MOUSEMENU:
        case SC_KEYMENU: platform::menu::systemCommand(w, wParam, lParam); return 0;
        case SC_MOVE:
        case SC_SIZE:
          // A minimized or maximized window keeps its place, so the command is dropped.
          if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
            // A press passes its screen point; from the keyboard the loop starts where the cursor is.
            POINT from = lParam ? POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)} : platform::input::cursorPos();
            sizeMoveLoop(w, static_cast<UINT>(wParam & 0xFFF0), static_cast<int>(wParam & 0xF), from);
          }
          return 0;
        default: return 0;
      }
    case WM_WINDOWPOSCHANGING: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      // With SWP_NOSIZE the cx and cy fields carry no size and must be left alone.
      if (wp && !(wp->flags & SWP_NOSIZE) && metrics::tracksMinMax(w->style)) {
        MINMAXINFO mmi = metrics::defaultMinMax();
        // The window's procedure may change the defaults before they are applied.
        SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        // std::clamp needs its low bound not to exceed its high one. If a handler sets a minimum
        // of 200 and a maximum of 100, std::max raises the high bound to 200 and the width becomes
        // 200.
        wp->cx = std::clamp(wp->cx, static_cast<int>(mmi.ptMinTrackSize.x),
                            std::max<int>(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        wp->cy = std::clamp(wp->cy, static_cast<int>(mmi.ptMinTrackSize.y),
                            std::max<int>(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      if (!(wp->flags & SWP_NOMOVE)) {
        // WM_MOVE reports the client area's corner, not the frame's, relative to the parent. A
        // negative value survives as its low 16 bits, which GET_X_LPARAM reads back as signed.
        POINT origin = toClient(w->parent, POINT{w->client.left, w->client.top});
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
      }
      // The WM_MOVE handler may have destroyed the window.
      if (!(wp->flags & SWP_NOSIZE) && isAlive(w)) {
        UINT type = (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED;
        SendMessageA(hwnd, WM_SIZE, type,
                     MAKELPARAM(static_cast<WORD>(w->client.right - w->client.left),
                                static_cast<WORD>(w->client.bottom - w->client.top)));
      }
      return 0;
    }
    default: return 0;
  }
}
