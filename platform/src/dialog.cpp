// Dialogs: the class "#32770", creation from templates, the modal loop, the
// item calls and the keyboard interface of IsDialogMessageA.
//
// The dialog procedure is asked first; what it leaves (returns FALSE for)
// gets the default handling. For most messages a TRUE answer's result is
// DWLP_MSGRESULT; for WM_INITDIALOG and WM_CTLCOLOR* the answer itself is
// the result.

#include <cstring>
#include <map>
#include <string>

#include "platform/src/controls.h"
#include "platform/src/dialog_template.h"
#include "platform/src/modal.h"
#include "platform/win/gdi_text.h"
#include "platform/win/kernel.h"

namespace platform::dialogs {
namespace {

// Builds dialogs from binary templates and runs them, modal or modeless. create() reads the
// template, makes the window and its controls and sends WM_INITDIALOG; runModal() adds a message
// loop that ends when EndDialog has marked the dialog or its window is gone. The window's messages
// pass through dialogProc, which asks the application's procedure first and defaultHandling
// second. Per-dialog state sits in one table, made at WM_NCCREATE and dropped at WM_NCDESTROY, so
// code that has called a handler must look its entry up again. IsDialogMessageA turns keys into
// focus moves and button presses.
constexpr const char* kDialogClass = "#32770";
constexpr DWORD kErrorControlIdNotFound = 1421;

// Dialog units are a quarter of the dialog font's average character width
// across and an eighth of its height down; a template without a font of its
// own is drawn with the system font, whose base units GetDialogBaseUnits
// gives.
struct BaseUnits {
  int x, y;
  // The division cuts: with x = 7, 50 units give 350 / 4 = 87 pixels.
  int across(int units) const { return units * x / 4; }
  int down(int units) const { return units * y / 8; }
};

BaseUnits systemUnits() {
  const DWORD units = static_cast<DWORD>(GetDialogBaseUnits());
  return BaseUnits{LOWORD(units), HIWORD(units)};
}

// State of one dialog window, owned by the table below. References to it die with the entry at
// WM_NCDESTROY.
struct Dialog {
  DLGPROC proc = nullptr;
  // Set by EndDialog, which leaves the window in place; the modal loop watches it and reads the
  // result before destroying the window.
  bool ended = false;
  INT_PTR result = 0;
  int defId = 0;  // 0: the first default push button found
  HFONT font;     // made from the template's font, deleted with the dialog
  BaseUnits units = systemUnits();
  HWND initialFocus;  // taken once the dialog shows and is active
  HWND lastFocus;     // given back when the dialog is active again
};

controls::StateTable<Dialog>& dialogs() {
  static controls::StateTable<Dialog> table;
  return table;
}

// Carries the procedure through lpCreateParams. It lives on create()'s stack, so dialogProc copies
// the pointer out during WM_NCCREATE.
struct Creation {
  DLGPROC proc;
};

// The range test relies on the WM_CTLCOLOR* messages being numbered in one run from MSGBOX to
// STATIC.
bool answerIsResult(UINT msg) {
  return msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC);
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)); }

bool isDialog(HWND h) { return dialogs().find(h) != nullptr; }

int idOf(HWND h) { return static_cast<int>(GetWindowLongPtrA(h, GWLP_ID)); }

// With a message, the control can answer for that one key; with null it tells its general kind.
LRESULT dlgCode(HWND h, const MSG* m) {
  return SendMessageA(h, WM_GETDLGCODE, m ? m->wParam : 0, reinterpret_cast<LPARAM>(m));
}

// Asks by message rather than reading the state, so the dialog procedure can name another button.
// Returns null if there is no default or no control has that id.
HWND defaultButton(HWND dlg) {
  LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
  if (HIWORD(static_cast<DWORD>(def)) != DC_HASDEFID) return {};
  return GetDlgItem(dlg, LOWORD(static_cast<DWORD>(def)));
}

// The control a mnemonic names: the next tab stop after a static, or itself.
HWND mnemonicTarget(HWND dlg, char key) {
  // Folds ASCII letters only, whatever the locale.
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c) || !IsWindowEnabled(c)) continue;
    char text[256] = {};
    GetWindowTextA(c, text, sizeof text);
    const char* amp = text;
    bool found = false;
    // "&&" stands for a plain ampersand and is passed over; the first single "&" decides. "Save &&
    // E&xit" therefore answers to x, and an "&" at the very end names nothing.
    while ((amp = std::strchr(amp, '&')) != nullptr) {
      if (amp[1] == '&') {
        amp += 2;
        continue;
      }
      found = amp[1] && lower(amp[1]) == lower(key);
      break;
    }
    if (!found) continue;
    // Both labels and group boxes can report DLGC_STATIC, so the class name tells them apart.
    if (dlgCode(c, nullptr) & DLGC_STATIC) {
      char cls[16] = {};
      GetClassNameA(c, cls, sizeof cls);
      if (std::strcmp(cls, "static") == 0) return GetNextDlgTabItem(dlg, c, FALSE);
      continue;  // a group box names nothing
    }
    return c;
  }
  return {};
}

// Selects the whole text of an edit control, so that typing replaces it.
void focusControl(HWND c) {
  SetFocus(c);
  if (dlgCode(c, nullptr) & DLGC_HASSETSEL) SendMessageA(c, EM_SETSEL, 0, -1);
}

// The dialog gets WM_COMMAND even if no control has this id, with a null handle. Escape thus works
// in a dialog without a Cancel button, while a disabled button only beeps.
void pressButton(HWND dlg, int id) {
  HWND button = GetDlgItem(dlg, id);
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), static_cast<LPARAM>(button.v));
}

bool mnemonic(HWND dlg, char key) {
  HWND c = mnemonicTarget(dlg, key);
  if (!c) return false;
  LRESULT code = dlgCode(c, nullptr);
  if (code & DLGC_BUTTON) {
    // Push buttons are clicked without being given the focus here; check boxes and radio buttons
    // take it first.
    if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) SetFocus(c);
    SendMessageA(c, BM_CLICK, 0, 0);
  } else {
    focusControl(c);
  }
  return true;
}

bool contains(HWND dlg, HWND h) { return h && (h == dlg || IsChild(dlg, h)); }

// The dialog's own control holding `h` (a combo box for its edit).
HWND ownControl(HWND dlg, HWND h) {
  while (h && GetParent(h) != dlg) h = GetParent(h);
  // Null if the climb ran out of parents, which is also the outcome for the dialog itself.
  return h;
}

void paintBackground(HWND h, HDC dc) {
  // The brush is asked for by message so that the dialog procedure can choose it; zero falls back
  // to the button face colour.
  HBRUSH brush{static_cast<uint32_t>(SendMessageA(h, WM_CTLCOLORDLG, dc.v, static_cast<LPARAM>(h.v)))};
  if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
  RECT r = controls::clientRect(h);
  FillRect(dc, &r, brush);
}

void setDefault(HWND dlg, Dialog& d, int id) {
  // The old button must be found before defId changes, since the search reads defId. It also loses
  // its look before the new one gains it, so naming the same button twice leaves it drawn as
  // default.
  HWND old = defaultButton(dlg);
  d.defId = id;
  if (old && (dlgCode(old, nullptr) & DLGC_DEFPUSHBUTTON)) SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  HWND now = GetDlgItem(dlg, id);
  if (now && (dlgCode(now, nullptr) & DLGC_UNDEFPUSHBUTTON)) SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

LRESULT defaultHandling(HWND h, Dialog& d, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: paintBackground(h, HDC(static_cast<uint32_t>(wParam))); return 1;
    case WM_CTLCOLORDLG: return controls::defaultColours(HDC(static_cast<uint32_t>(wParam)), msg);
    // Closing counts as pressing Cancel: the dialog procedure decides what happens, and a disabled
    // Cancel button keeps the dialog open.
    case WM_CLOSE: pressButton(h, IDCANCEL); return 0;
    case WM_ACTIVATE:
      if (LOWORD(static_cast<DWORD>(wParam)) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Remembered only if it lies inside the dialog, for WM_SETFOCUS to restore later.
        if (focus && IsChild(h, focus)) d.lastFocus = focus;
      }
      return DefWindowProcA(h, msg, wParam, lParam);
    case WM_SETFOCUS: {
      // The dialog passes the focus on to a control.
      auto mine = [h](HWND c) { return c && IsChild(h, c); };
      // The control asked for at start comes first, then the last one focused, then the first tab
      // stop. Each is checked again because it may have been destroyed since. The initial wish is
      // cleared below, so it counts once.
      HWND to = mine(d.initialFocus) ? d.initialFocus : mine(d.lastFocus) ? d.lastFocus : HWND{};
      d.initialFocus = HWND{};
      if (!to) to = GetNextDlgTabItem(h, HWND{}, FALSE);
      if (to) focusControl(to);
      return 0;
    }
    case DM_GETDEFID: {
      // An id that was set wins without a search. Otherwise the first child that reports itself a
      // default push button is taken, and a plain 0, without DC_HASDEFID, means there is none.
      if (d.defId) return MAKELONG(static_cast<WORD>(d.defId), DC_HASDEFID);
      for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (dlgCode(c, nullptr) & DLGC_DEFPUSHBUTTON) return MAKELONG(static_cast<WORD>(idOf(c)), DC_HASDEFID);
      return 0;
    }
    case DM_SETDEFID: setDefault(h, d, static_cast<int>(wParam)); return TRUE;
    case WM_NCDESTROY: {
      // Copied out first because drop() ends the state that d refers to. The controls are already
      // destroyed at this point, so none still draws with the font.
      HFONT font = d.font;
      dialogs().drop(h);
      if (font) DeleteObject(font);
      return DefWindowProcA(h, msg, wParam, lParam);
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
  }
}

LRESULT dialogProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    // The state starts here. Messages that arrive before WM_NCCREATE find no entry and get the
    // window default.
    Dialog& d = dialogs().make(h);
    if (auto* c = static_cast<const Creation*>(cs->lpCreateParams)) d.proc = c->proc;
    // The stored procedure only fills the window slot; each message reads the slot, so a program
    // can replace its procedure with SetWindowLongPtrA.
    SetWindowLongPtrA(h, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(d.proc));
  }
  Dialog* d = dialogs().find(h);
  if (!d) return DefWindowProcA(h, msg, wParam, lParam);
  if (auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(h, DWLP_DLGPROC))) {
    // Cleared before each call, so a TRUE without a result set by the procedure returns 0 and not
    // a value left from an earlier message.
    SetWindowLongPtrA(h, DWLP_MSGRESULT, 0);
    INT_PTR answer = proc(h, msg, wParam, lParam);
    if (answer) return answerIsResult(msg) ? answer : GetWindowLongPtrA(h, DWLP_MSGRESULT);
    // The procedure may have destroyed the dialog, and the old pointer with it.
    if (!(d = dialogs().find(h))) return DefWindowProcA(h, msg, wParam, lParam);
  }
  return defaultHandling(h, *d, msg, wParam, lParam);
}

// Initialising this constant registers the class during static initialisation. DLGWINDOWEXTRA
// reserves the bytes behind the DWLP_ slots used above.
[[maybe_unused]] const bool registered =
    controls::registerBuiltIn(kDialogClass, dialogProc, CS_DBLCLKS, DLGWINDOWEXTRA);

// Shows and activates the dialog, then gives the focus WM_INITDIALOG asked for.
void show(HWND dlg) {
  ShowWindow(dlg, SW_SHOW);
  if (!(styleOf(dlg) & WS_CHILD)) SetActiveWindow(dlg);
  // Showing and activating run handlers: the dialog may be gone by now, or WM_SETFOCUS may have
  // used up initialFocus already.
  Dialog* d = dialogs().find(dlg);
  if (!d || !d->initialFocus) return;
  HWND focus = d->initialFocus;
  d->initialFocus = HWND{};
  if (focus && IsChild(dlg, focus)) focusControl(focus);
}

HFONT templateFont(const Template& t) {
  if (!(t.style & DS_SETFONT) || t.face.empty()) return {};
  LOGFONTA lf{};
  // Points to pixels at 96 per inch, rounded: 8 points give (768 + 36) / 72 = 11. The minus sign
  // asks for character height without the internal leading.
  lf.lfHeight = -((t.pointSize * 96 + 36) / 72);
  lf.lfWeight = FW_NORMAL;
  // lf is zeroed and its last byte is left out of the copy, so a long name is cut but still ends
  // in NUL.
  std::strncpy(lf.lfFaceName, t.face.c_str(), sizeof lf.lfFaceName - 1);
  return CreateFontIndirectA(&lf);
}

// The font's base units as measured: the average width of the 52 letters,
// rounded, and the line height.
BaseUnits measuredUnits(HFONT font) {
  if (!font) return systemUnits();
  HDC dc = CreateCompatibleDC(HDC{});
  HGDIOBJ old = SelectObject(dc, font);
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE size{};
  TEXTMETRICA tm{};
  const bool measured = GetTextExtentPoint32A(dc, kLetters, 52, &size) && GetTextMetricsA(dc, &tm);
  // The font is taken out of the DC before the DC goes, as a font still selected cannot be deleted
  // properly later.
  SelectObject(dc, old);
  DeleteDC(dc);
  if (!measured || size.cx <= 0 || tm.tmHeight <= 0) return systemUnits();
  // Rounds cx / 52 to the nearest whole: 338 pixels give 338 / 26 = 13, then 14 / 2 = 7, for an
  // average of 6.5.
  return BaseUnits{(size.cx / 26 + 1) / 2, tm.tmHeight};
}

// Returns null if the template is refused, the owner is no window, creation fails or a handler
// destroys the dialog on the way.
HWND create(LPCDLGTEMPLATEA block, HWND owner, DLGPROC proc, LPARAM init) {
  Template t;
  std::string why;
  if (!block || !block->data || !readTemplate(std::span<const BYTE>(block->data, block->size), &t, &why)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  if (owner && !IsWindow(owner)) return {};
  // The window is made hidden, so its controls and WM_INITDIALOG come before the first showing.
  // t.style keeps the bit for the test at the end.
  DWORD style = t.style & ~WS_VISIBLE;
  HFONT font = templateFont(t);
  const BaseUnits u = measuredUnits(font);
  // The template gives the size of the client area; the call below grows it by the frame.
  RECT r{0, 0, u.across(t.cx), u.down(t.cy)};
  AdjustWindowRectEx(&r, style, FALSE, t.exStyle);
  int width = r.right - r.left, height = r.bottom - r.top;
  POINT at{u.across(t.x), u.down(t.y)};
  if (style & WS_CHILD) {
    // at stays in the parent's client coordinates
  } else if ((style & DS_CENTER) || !owner) {
    // Centres on the owner's window, or on the screen without one. For an owner from 100 to 900
    // and a width of 300, the left edge is 100 + (800 - 300) / 2 = 350.
    RECT o{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner) GetWindowRect(owner, &o);
    at = POINT{o.left + (o.right - o.left - width) / 2, o.top + (o.bottom - o.top - height) / 2};
  } else {
    // Otherwise the position counts from the corner of the owner's client area.
    ClientToScreen(owner, &at);
  }
  Creation creation{proc};
  const char* cls = t.className.empty() ? kDialogClass : t.className.c_str();
  HWND dlg = CreateWindowExA(t.exStyle, cls, t.title.c_str(), style, at.x, at.y, width, height, owner, HMENU{},
                             HINSTANCE{}, &creation);
  if (!dlg) {
    // No dialog state holds the font yet, so it has to be deleted here.
    if (font) DeleteObject(font);
    return {};
  }
  // From here the state owns the font and WM_NCDESTROY deletes it. A template may name a class
  // that dialogProc does not serve; then there is no state, and the font is dropped before any
  // control can use it.
  if (Dialog* d = dialogs().find(dlg)) {
    d->font = font;
    d->units = u;
  } else if (font) {
    DeleteObject(font);
    font = HFONT{};
  }
  for (const TemplateItem& item : t.items) {
    HWND c = CreateWindowExA(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
                             u.across(item.x), u.down(item.y), u.across(item.cx), u.down(item.cy), dlg,
                             HMENU(static_cast<uint32_t>(item.id)), HINSTANCE{}, nullptr);
    // Creating a child can run the dialog's handlers, which may destroy it. The font went with the
    // state in that case.
    if (!IsWindow(dlg)) return {};
    if (c && font) SendMessageA(c, WM_SETFONT, font.v, FALSE);
  }
  HWND first = GetNextDlgTabItem(dlg, HWND{}, FALSE);
  // TRUE leaves the focus to the dialog, FALSE means the procedure has placed it.
  bool focusFirst = SendMessageA(dlg, WM_INITDIALOG, first.v, init) != 0;
  Dialog* d = dialogs().find(dlg);
  if (!d) return {};
  if (focusFirst) d->initialFocus = GetNextDlgTabItem(dlg, HWND{}, FALSE);
  if (t.style & WS_VISIBLE) show(dlg);
  return IsWindow(dlg) ? dlg : HWND{};
}

// A missing entry also ends the loop, which covers a dialog destroyed without EndDialog.
bool modalDone(void* ctx) {
  HWND dlg = *static_cast<HWND*>(ctx);
  Dialog* d = dialogs().find(dlg);
  return !d || d->ended;
}

INT_PTR runModal(LPCDLGTEMPLATEA block, HWND owner, DLGPROC proc, LPARAM init) {
  HWND dlg = create(block, owner, proc, init);
  // -1 reports that no dialog could be made.
  if (!dlg) return -1;
  Dialog* d = dialogs().find(dlg);
  // Skipped if WM_INITDIALOG has already called EndDialog.
  if (d && !d->ended) show(dlg);
  user::runModal(owner, modalDone, &dlg, [](MSG* m, void* ctx) {
    return IsDialogMessageA(*static_cast<HWND*>(ctx), m) != FALSE;
  });
  // The loop ran handlers, so the entry is looked up afresh. The result must be read before
  // DestroyWindow drops it; a dialog that is already gone gives 0.
  d = dialogs().find(dlg);
  INT_PTR result = d ? d->result : 0;
  DestroyWindow(dlg);
  return result;
}

std::map<std::string, std::vector<BYTE>>& resources() {
  static std::map<std::string, std::vector<BYTE>> byName;
  return byName;
}

// The block points into the map's own bytes and holds until the name is replaced or removed.
// create() reads it into a Template before it runs any handler.
bool resource(LPCSTR name, DLGTEMPLATEA* out) {
  if (!name) return false;
  auto it = resources().find(name);
  if (it == resources().end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  *out = DLGTEMPLATEA{it->second.data(), it->second.size()};
  return true;
}

// The control after (or before) `from` in the children's order, wrapping,
// that `fits` takes; `from` itself when no other does.
template <class Fits>
HWND step(HWND dlg, HWND from, bool previous, Fits fits) {
  std::vector<HWND> all;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
  // Also guards the arithmetic below, where n = 0 would wrap n - 1 and divide by zero.
  if (all.empty()) return {};
  // Without a starting control, the search begins just outside the list. Going forward, at = n - 1
  // makes the first try index 0; going back, at = 0 makes it n - 1.
  size_t n = all.size(), at = n - 1;
  if (from)
    for (size_t i = 0; i < n; ++i)
      if (all[i] == from) at = i;
  if (!from && previous) at = 0;
  // k runs up to n, so the last one tried is the starting control itself.
  for (size_t k = 1; k <= n; ++k) {
    size_t i = previous ? (at + n - k) % n : (at + k) % n;
    if (fits(all[i])) return all[i];
  }
  return {};
}

bool usable(HWND c) { return IsWindowVisible(c) && IsWindowEnabled(c); }

}  // namespace
}  // namespace platform::dialogs

using namespace platform::dialogs;

PLATFORM_API HWND CreateDialogIndirectParamA(HINSTANCE, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc, LPARAM init) {
  return create(tmpl, owner, proc, init);
}

PLATFORM_API INT_PTR DialogBoxIndirectParamA(HINSTANCE, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc, LPARAM init) {
  return runModal(tmpl, owner, proc, init);
}

// Names are looked up in the table that setDialogResource fills; the instance plays no part.
PLATFORM_API HWND CreateDialogParamA(HINSTANCE, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init) {
  DLGTEMPLATEA block;
  return resource(name, &block) ? create(&block, owner, proc, init) : HWND{};
}

PLATFORM_API INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init) {
  DLGTEMPLATEA block;
  return resource(name, &block) ? runModal(&block, owner, proc, init) : -1;
}

PLATFORM_API BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!IsWindow(dialog) || !rect) {
    if (!rect) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A window that is no dialog of ours maps by the system font.
  const platform::dialogs::Dialog* d = platform::dialogs::dialogs().find(dialog);
  // With units of 6 by 13, the point (4, 8) maps to 4 * 6 / 4 = 6 and 8 * 13 / 8 = 13.
  const auto u = d ? d->units : platform::dialogs::systemUnits();
  *rect = RECT{u.across(rect->left), u.down(rect->top), u.across(rect->right), u.down(rect->bottom)};
  return TRUE;
}

// Marks and hides the dialog but does not destroy it, since the call usually comes from inside the
// dialog's own procedure. runModal() destroys a modal dialog; a modeless one stays until its
// program does so.
PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result) {
  Dialog* d = dialogs().find(dialog);
  if (!d) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  d->ended = true;
  d->result = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// Goes straight to the default handling without asking the dialog procedure about this message
// again.
PLATFORM_API LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  Dialog* d = dialogs().find(dialog);
  return d ? defaultHandling(dialog, *d, msg, wParam, lParam) : DefWindowProcA(dialog, msg, wParam, lParam);
}

// Looks at direct children only, and the first match wins if ids repeat. Ids are compared as
// 16-bit words, the width in which WM_COMMAND carries them, so -1 finds 0xFFFF.
PLATFORM_API HWND GetDlgItem(HWND dialog, int id) {
  if (!IsWindow(dialog)) return {};
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (static_cast<WORD>(idOf(c)) == static_cast<WORD>(id)) return c;
  SetLastError(kErrorControlIdNotFound);
  return {};
}

PLATFORM_API int GetDlgCtrlID(HWND control) {
  if (!IsWindow(control) || !(styleOf(control) & WS_CHILD)) return 0;
  return idOf(control);
}

PLATFORM_API BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

PLATFORM_API UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  // Emptied first, so a missing control leaves an empty string instead of old bytes.
  if (buffer && size > 0) buffer[0] = '\0';
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(GetWindowTextA(c, buffer, size)) : 0;
}

PLATFORM_API LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageA(c, msg, wParam, lParam) : 0;
}

PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog)) return {};
  return step(dialog, control, previous, [](HWND c) { return usable(c) && (styleOf(c) & WS_TABSTOP); });
}

PLATFORM_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog) || !control) return {};
  // The group runs from the last WS_GROUP at or before the control to the
  // next WS_GROUP.
  HWND first = control;
  // If no earlier sibling has WS_GROUP, the group begins with the first child.
  while (!(styleOf(first) & WS_GROUP)) {
    HWND prev = GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  std::vector<HWND> group;
  for (HWND c = first; c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (c != first && (styleOf(c) & WS_GROUP)) break;
    group.push_back(c);
  }
  size_t n = group.size(), at = 0;
  for (size_t i = 0; i < n; ++i)
    if (group[i] == control) at = i;
  // Wraps inside the group: of three controls, going back from index 0 tries (0 + 3 - 1) % 3 = 2.
  // If no other control is usable, the starting one is returned.
  for (size_t k = 1; k < n; ++k) {
    HWND c = group[previous ? (at + n - k) % n : (at + k) % n];
    if (usable(c)) return c;
  }
  return control;
}

// TRUE means the message has been dealt with, dispatching included, so the caller must not
// dispatch it again. FALSE means that nothing was done with it.
PLATFORM_API BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
  if (!msg || !isDialog(dialog) || !contains(dialog, msg->hwnd)) return FALSE;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  // Tab and group steps walk the direct children, so the focus is first raised from, say, a combo
  // box's edit to the combo box.
  HWND focus = ownControl(dialog, GetFocus());
  if (msg->message == WM_KEYDOWN) {
    LRESULT code = dlgCode(msg->hwnd, msg);
    HWND control = ownControl(dialog, msg->hwnd);
    // The inner window and the control around it both have a say in which keys they keep.
    if (control && control != msg->hwnd) code |= dlgCode(control, msg);
    bool wantsAll = (code & DLGC_WANTALLKEYS) != 0;
    switch (msg->wParam) {
      case VK_TAB:
        // Leaving the switch leads to the dispatch at the end, which gives the key to the control.
        if (wantsAll || (code & DLGC_WANTTAB)) break;
        if (HWND next = GetNextDlgTabItem(dialog, focus, shift)) focusControl(next);
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if (wantsAll || (code & DLGC_WANTARROWS)) break;
        bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
        HWND next = GetNextDlgGroupItem(dialog, focus, back);
        if (next && next != focus) {
          SetFocus(next);
          // Moving onto an automatic radio button also selects it; other controls only take the
          // focus.
          if ((dlgCode(next, nullptr) & DLGC_RADIOBUTTON) &&
              (styleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            SendMessageA(next, BM_CLICK, 0, 0);
        }
        return TRUE;
      }
      case VK_RETURN: {
        if (wantsAll) break;
        // A focused push button wins, then the dialog's default button, and IDOK remains if
        // neither exists.
        int id = IDOK;
        if (focus && (dlgCode(focus, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) id = idOf(focus);
        else if (HWND def = defaultButton(dialog)) id = idOf(def);
        pressButton(dialog, id);
        return TRUE;
      }
      case VK_ESCAPE:
        if (wantsAll) break;
        pressButton(dialog, IDCANCEL);
        return TRUE;
      default: break;
    }
  } else if (msg->message == WM_SYSCHAR) {
    // An unmatched letter goes on to dispatch, where the default window procedure can hand it to
    // the menu bar.
    if (mnemonic(dialog, static_cast<char>(msg->wParam))) return TRUE;
  } else if (msg->message == WM_CHAR) {
    // Without Alt a letter is a mnemonic where the focus takes no characters.
    if (!(dlgCode(msg->hwnd, msg) & (DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTALLKEYS)) &&
        mnemonic(dialog, static_cast<char>(msg->wParam)))
      return TRUE;
  }
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

namespace platform {

void setDialogResource(const char* name, std::span<const BYTE> tmpl) {
  if (!name) return;
  // An empty span removes the name. Otherwise the bytes are copied, so the caller's buffer need
  // not last; the layout is checked only when a dialog is created from it.
  if (tmpl.empty()) dialogs::resources().erase(name);
  else dialogs::resources()[name].assign(tmpl.begin(), tmpl.end());
}

}  // namespace platform
