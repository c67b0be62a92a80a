/*
 * Draws a dialog's static text in a child window of its own class. create makes the record and the
 * window and stores the record's address in the window's extra bytes, where windowProc finds it
 * for painting. Keys change the record through applyKey, and keyFn asks for a repaint on updates.
 * paint fills the background, splits the text into lines and lets DrawTextA wrap them.
 * statTextInit must come before the first control, and statTextExit after the last window is gone.
 */
#include "ui/stxtctl.h"

#include <algorithm>
#include <cstring>

#include "base/alloc.h"
#include "fe/class.h"
#include "model/achkl.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "ui/ctlitem.h"
#include "ui/uifont.h"
#include "ui/uiutil.h"
#include "ui/wind.h"

namespace {

enum StxtKey : int32_t {
  kKeyBbox = 1,
  kKeyText = 2,
  kKeyJustify = 3,
  kKeySize = 4,
  kKeyStyle = 5,
  kKeyFont = 6,
  kKeyOutline = 7,
  kKeyEnable = 8,
  kKeyColor = 9,
  kKeyDbox = 10,
};

constexpr AChklDef kKeys[] = {{kKeyBbox, "bbox", "4i"},       {kKeyText, "text", "C"},    {kKeyJustify, "justify", "S"},
                              {kKeySize, "size", "I"},        {kKeyStyle, "style", "S"},  {kKeyFont, "font", "S"},
                              {kKeyOutline, "outline", "B"},  {kKeyEnable, "enable", "B"}, {kKeyColor, "color", "I"},
                              {kKeyDbox, "dbox", "4i"},       {0, nullptr, nullptr}};

constexpr char kWindowClass[] = "stxtctl";
constexpr int32_t kWindowClassKind = 3;
constexpr int32_t kTabBlanks = 4;
constexpr COLORREF kColourBits = 0xFFFFFF;

// Shared by all controls of the class: statTextInit fills it, and create and method read it.
struct StxtState {
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
};
StxtState ss;

void setFlag(StxtCtl* c, uint16_t flag, bool on) { ctlSetFlag(&c->h, flag, on); }
bool has(const StxtCtl* c, uint16_t flag) { return ctlHas(&c->h, flag); }

// Replaces the text with a copy. The old text is freed first, so the argument must not point into
// c->text. A length of zero or less leaves the control empty, and readers go by length because no
// terminator is stored.
void setText(StxtCtl* c, const char* text, int32_t length) {
  uFree(&c->text);
  c->length = 0;
  if (length <= 0) return;
  uAllocT(&c->text, nullptr, length);
  std::memcpy(c->text, text, static_cast<size_t>(length));
  c->length = length;
}

void applyKey(StxtCtl* c, const CtlKey& k) {
  const AChklValue& v = k.rec;
  [[maybe_unused]] const FeObj* key = k.key;
  [[maybe_unused]] const FeObj* value = k.value;
  [[maybe_unused]] const bool update = k.update;
  switch (const int id = k.id) {
    case kKeyBbox:
    case kKeyDbox:
      if (!update) return;
      // Works out the new box into the record first, then moves the window there if there is one.
      ctlKeyBox(v, id == kKeyDbox, c->h.dlg, c->box);
      if (c->hwnd) uiMoveWindow(c->hwnd, c->box);
      return;
    case kKeyText: setText(c, static_cast<const char*>(v.ptr), v.number); return;
    case kKeyJustify:
      // The code is a DrawTextA alignment flag, which paint combines directly with its other
      // format bits.
      c->justify = static_cast<uint16_t>(uiJustifyCode(static_cast<const char*>(v.ptr), v.number));
      return;
    case kKeySize:
    case kKeyStyle:
    // Size, style and font name all go into one font description, told apart by the key itself.
    case kKeyFont: uiFontSpecPut(key, value, &c->font); return;
    case kKeyOutline: setFlag(c, kStxtOutline, v.number); return;
    case kKeyEnable:
      setFlag(c, kStxtEnabled, v.number);
      if (c->hwnd) EnableWindow(c->hwnd, v.number);
      return;
    case kKeyColor: c->color = static_cast<uint16_t>(v.number); return;
    default: return;
  }
}

int keyFn(void* rec, const CtlKey& k) {
  auto* c = static_cast<StxtCtl*>(rec);
  applyKey(c, k);
  // The TRUE asks for erasing, which makes ps.fErase true in paint and so has setColours refill
  // the background under the old text.
  if (k.update && c->hwnd) InvalidateRect(c->hwnd, nullptr, TRUE);
  return 0;
}

// The colours of step one: the parent's background, or on a document window
// the document's, with the text inverted while black and white are swapped.
void setColours(const StxtCtl* c, HWND hwnd, HDC dc, bool erase) {
  RECT client{};
  GetClientRect(hwnd, &client);
  HWND parent = GetParent(hwnd);
  // Without a parent the name stays empty and the document branch is not taken. A longer class
  // name is cut to 15 characters, which still cannot equal "pmwdoc".
  char name[16] = "";
  if (parent) GetClassNameA(parent, name, sizeof name);
  const bool enabled = has(c, kStxtEnabled);
  if (std::strcmp(name, "pmwdoc") == 0) {
    if (erase) FillRect(dc, &client, uiDocBrush());
    if (!enabled) return;
    COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    // Flips the three colour bytes: black 0x000000 becomes white 0xFFFFFF.
    if (uiColorSeams.inverted()) ink ^= kColourBits;
    SetTextColor(dc, ink);
    return;
  }
  if (erase && parent) {
    // A class background may be a brush handle or a system colour index plus one; FillRect accepts
    // both.
    HBRUSH brush{static_cast<uint32_t>(GetClassLongPtrA(parent, GCLP_HBRBACKGROUND))};
    if (brush) FillRect(dc, &client, brush);
  }
  SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
}

// The state carried from line to line while painting; y is the top of the next line in client
// coordinates.
struct LineWalk {
  HDC dc;
  RECT client;
  UINT format;
  int32_t lineHeight;
  int32_t y = 0;
};

void drawLine(LineWalk& w, const char* line, int32_t n) {
  // An empty line has nothing to measure, so it moves down by the font's height.
  if (n == 0) {
    w.y += w.lineHeight;
    return;
  }
  RECT r = w.client;
  r.top = w.y;
  // DrawTextA returns the height it drew, wrapped rows included: with rows 16 high, a line wrapped
  // onto two rows moves y by 32.
  w.y += DrawTextA(w.dc, line, n, &r, w.format);
}

void paint(const StxtCtl* c, HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  setColours(c, hwnd, dc, ps.fErase);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont{};
  // The font must be selected before the metrics are read, or tmHeight would belong to another
  // font and empty lines would get the wrong height.
  if (c->hfont) oldFont = SelectObject(dc, c->hfont);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  LineWalk w{dc, RECT{}, static_cast<UINT>(c->justify) | DT_EXPANDTABS | DT_WORDBREAK, tm.tmHeight};
  GetClientRect(hwnd, &w.client);
  char line[kStxtLineMax];
  int32_t n = 0;
  for (int32_t i = 0; i < c->length; ++i) {
    const char ch = c->text[i];
    // Either character ends a line on its own, so "a\r\nb" gives "a", an empty line and "b".
    if (ch == '\r' || ch == '\n') {
      drawLine(w, line, n);
      n = 0;
    } else if (ch == '\t') {
      // A tab turns into four blanks wherever it stands, or fewer near the buffer's end: at n =
      // 254 only two fit, at 256 none.
      const int32_t blanks = std::min(kTabBlanks, kStxtLineMax - n);
      std::fill_n(line + n, blanks, ' ');
      n += blanks;
    } else if (n < kStxtLineMax) {
      line[n++] = ch;
    }
  }
  // Draws what follows the last break, which the loop itself has not drawn.
  drawLine(w, line, n);
  if (has(c, kStxtOutline)) {
    const RECT& r = w.client;
    // Right and bottom lie just outside the client area, hence the minus one: in a window of 100
    // by 20 the far corner is (99, 19).
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, r.right - 1, 0);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, 0, r.bottom - 1);
    LineTo(dc, 0, 0);
  }
  if (c->hfont) SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (const auto* c = reinterpret_cast<const StxtCtl*>(GetWindowLongPtrA(hwnd, 0))) paint(c, hwnd);
  else ValidateRect(hwnd, nullptr);
  return 0;
}

int create(const CtlCreateArgs* args) {
  StxtCtl* c = nullptr;
  uAllocT(&c, nullptr, 1);
  ctlHeadInit(&c->h, args, kStxtEnabled);
  c->id = static_cast<uint16_t>(dlgNewCtlId());
  ctlItemBox(ss.keys, args->item, kKeyDbox, kKeyBbox, args->dlg, c->box);
  c->hwnd = windCreateControl(args->dlg->wind, kWindowClass, WS_CLIPSIBLINGS, "", c->box, c->id);
  if (c->hwnd) SetWindowLongPtrA(c->hwnd, 0, reinterpret_cast<LONG_PTR>(c));
  args->slot->ctl = c;
  // The keys are applied before the font is looked up, because they fill the description in
  // c->font that uiFontOf reads.
  ctlApplyItem(args->item, ss.keys, keyFn, c);
  c->hfont = uiFontOf(args->dlg, &c->font);
  if (c->hwnd) ShowWindow(c->hwnd, SW_SHOWNA);
  return 0;
}

void destroy(StxtCtl* c) {
  if (c->hwnd && IsWindow(c->hwnd)) {
    // The window forgets the record before it is destroyed, so messages sent during destruction
    // cannot reach memory about to be freed.
    SetWindowLongPtrA(c->hwnd, 0, 0);
    DestroyWindow(c->hwnd);
  }
  uFree(&c->text);
  uFree(&c);
}

int32_t layout(StxtCtl* c, int32_t sub, intptr_t a, intptr_t b) {
  switch (sub) {
    case kCtlStoreBack: ctlStoreBox(&c->h, c->box); return 0;
    case kCtlMove: ctlMove(c->hwnd, c->box, a, b); return 0;
    default: return 0;
  }
}

int32_t method(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t cc) {
  auto* c = static_cast<StxtCtl*>(rec);
  switch (msg) {
    case kObjmCtlCreate: return create(reinterpret_cast<const CtlCreateArgs*>(a));
    case kObjmCtlDestroy: destroy(c); return 0;
    case kObjmCtlMessage: return 0;
    case kObjmCtlLayout: return layout(c, static_cast<int32_t>(a), b, cc);
    case kObjmCtlPlace: return ctlPlace(c->hwnd, a, b);
    case objmFeAPut:
      return ctlPathPut(reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), ss.keys, keyFn, c);
    default: return objMeth(objClassParent(ss.cls), msg, rec, a, b, cc);
  }
}

}  // namespace

// Valid only after statTextInit has defined the class.
uint16_t stxtClass() { return ss.cls; }

void statTextInit() {
  ss.cls = objClassDefD("stxtctl", 0, method);
  uiAChklFree(&ss.keys);
  uiDefAChkl(&ss.keys, kKeys);
  // No background brush is set, so the default handling of WM_ERASEBKGND erases nothing and
  // BeginPaint reports the erase still due; setColours does it.
  WNDCLASSA wc{};
  wc.lpfnWndProc = &windowProc;
  wc.cbWndExtra = sizeof(LONG_PTR);  // the record
  wc.hInstance = windFrameSeams.instance();
  wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  wc.lpszClassName = kWindowClass;
  windFrameSeams.registerClass(&wc, kWindowClassKind);
  ctlTypeDef("stattext", ss.cls, 0);
}

void statTextExit() {
  // Windows refuses to unregister a class while a window of it exists.
  UnregisterClassA(kWindowClass, windFrameSeams.instance());
  uiAChklFree(&ss.keys);
}
