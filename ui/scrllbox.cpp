// Scrolling commits every row, and a row's action may remove the scroll box
// or release its dialog: the scroll keeps the outer dialog busy and holds
// the inner one across the commits, and goes on only while the scroll box
// is still attached.
#include "ui/scrllbox.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/alloc.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "model/achkl.h"
#include "platform/win/controls.h"
#include "platform/win/gdi.h"
#include "ui/ctlitem.h"
#include "ui/uiutil.h"
#include "gx/gx.h"

namespace {

enum SboxKey : int32_t { kKeyDbox = 2, kKeyRowHeight, kKeyHoffset, kKeyTopLine, kKeyItems, kKeyRowSpacing };

constexpr AChklDef kKeys[] = {{kKeyDbox, "dbox", "4i"},         {kKeyRowHeight, "rowheight", "I"},
                              {kKeyRowSpacing, "rowspacing", "I"}, {kKeyHoffset, "hoffset", "I"},
                              {kKeyTopLine, "topline", "I"},     {kKeyItems, "items", "O"},
                              {0, nullptr, nullptr}};

constexpr uint16_t kTypeCode = 0xFF;  // every kind, for the inner dialog
constexpr int32_t kRowInset = 12;     // the row's right edge short of the box: room for the bar
constexpr int32_t kBottom = 32000;

struct SboxState {
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
  SboxCtl* list = nullptr;
  WNDPROC innerProc = nullptr;  // the inner windows' own procedure
};
SboxState ss;

bool has(const SboxCtl* s, uint16_t flag) { return ctlHas(&s->h, flag); }
void setFlag(SboxCtl* s, uint16_t flag, bool on) { ctlSetFlag(&s->h, flag, on); }

int32_t pitch(const SboxCtl* s) { return s->rowHeight + s->rowSpacing; }

void scrollBar(SboxCtl* s) {
  if (!s->hwnd) return;
  if (has(s, kSboxRange)) SetScrollRange(s->hwnd, SB_VERT, 0, std::max(0, s->last), has(s, kSboxPos) ? FALSE : TRUE);
  if (has(s, kSboxPos)) SetScrollPos(s->hwnd, SB_VERT, s->shown, TRUE);
  setFlag(s, kSboxRange | kSboxPos, false);
}

// What a put of an inner item does, but the controls are placed once for
// all rows (placing after every row made binding quadratic).
void putRow(SboxCtl* s, const FeObj* key, const FeObj* value) {
  if (feDictPut(&s->inner->dict, key, value) == 0) dlgSetItem(s->inner, key, value);
}

// The element's row: its "dbox", then the element as inner item k + 1; an
// element that is no dictionary leaves its row empty.
void bindRow(SboxCtl* s, int32_t k, const FeObj* element) {
  FeObj key, none;
  feMakeInt(&key, k + 1);
  if (!feIs(element, FeType::Dict)) {
    feMakeNull(&none);
    putRow(s, &key, &none);
    return;
  }
  const int32_t y = s->rowSpacing / 2 + k * pitch(s);
  const int32_t box[4] = {s->hoffset, y, s->given[2] - s->given[0] - kRowInset, y + s->rowHeight};
  FeObj v;
  if (uiRectToArray(&v, box) == 0) {
    feDictPutName(element, "dbox", &v);
    feFree(&v);
  }
  putRow(s, &key, element);
}

int applyKey(SboxCtl* s, int32_t id, const AChklValue& rec) {
  switch (id) {
    case kKeyDbox:
      uiRectCopy(static_cast<const int32_t*>(rec.ptr), s->given);
      uiRectCopy(s->given, s->box);
      uiDlgToPixels(s->box);
      dlgToWindow(s->h.dlg, s->box);
      return 0;
    case kKeyRowHeight: s->rowHeight = rec.number; return 0;
    case kKeyRowSpacing: s->rowSpacing = rec.number; return 0;
    case kKeyHoffset: s->hoffset = rec.number; return 0;
    case kKeyTopLine: s->top = rec.number; return 0;
    case kKeyItems: {
      const auto* value = static_cast<const FeObj*>(rec.ptr);
      if (!feIs(value, FeType::Array)) return 0;
      FeObj old = s->items;
      feDup(value, &s->items);
      if (!feIs(&old, FeType::Empty)) feFree(&old);
      setFlag(s, kSboxItems, true);
      return 0;
    }
    default: return 0;
  }
}

int atCreation(void* ctl, const CtlKey& k) { return applyKey(static_cast<SboxCtl*>(ctl), k.id, k.rec); }

// Moves the inner window by dx, dy in the outer dialog's window.
void shiftInner(const SboxCtl* s, int32_t dx, int32_t dy) {
  if (!s->hwnd || (!dx && !dy)) return;
  RECT r{};
  GetWindowRect(s->hwnd, &r);
  POINT at{r.left, r.top};
  ScreenToClient(GetParent(s->hwnd), &at);
  const int32_t box[4] = {at.x + dx, at.y + dy, at.x + dx + r.right - r.left, at.y + dy + r.bottom - r.top};
  uiMoveWindow(s->hwnd, box);
}

int update(SboxCtl* s, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  const int id = feIs(key, FeType::Name) ? uiAIdl(ss.keys, key, &rec) : 0;
  if (id > 0 && uiAChkl(ss.keys, key, value, &rec) == id) applyKey(s, id, rec);
  int rc = 0;
  if ((id == 0 || id == kKeyDbox) && s->inner)
    rc = objMeth(dlgClass(), objmAttrPut, s->inner, reinterpret_cast<intptr_t>(key),
                 reinterpret_cast<intptr_t>(value));
  // The inner window places a "dbox" in its parent's pixels; the box lies
  // where the outer dialog's clip origin puts it.
  if (id == kKeyDbox && rc == 0 && s->inner && s->h.dlg->wind) shiftInner(s, s->h.dlg->clip[0], s->h.dlg->clip[1]);
  if (has(s, kSboxItems)) sboxLayout(s);
  return rc;
}

struct InnerHold {
  explicit InnerHold(DlgRec* d) : dlg(d) {
    if (dlg->ref != 255) ++dlg->ref;
  }
  ~InnerHold() { dlgRelease(dlg); }
  InnerHold(const InnerHold&) = delete;
  InnerHold& operator=(const InnerHold&) = delete;
  DlgRec* dlg;
};

// ---- Window -------------------------------------------------------------------------------------

bool scrollKeepingOutput(SboxCtl* s, int32_t t, HWND* back);

LRESULT passOn(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ss.innerProc ? CallWindowProcA(ss.innerProc, hwnd, msg, wParam, lParam)
                      : DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK sboxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
    if (HWND parent = GetParent(hwnd)) PostMessageA(parent, msg, wParam, lParam);
    return 0;
  }
  if (msg == WM_VSCROLL)
    if (SboxCtl* s = sboxFind(hwnd)) {
      int32_t t = s->top;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: t = s->top - 1; break;
        case SB_LINEDOWN: t = s->top + 1; break;
        case SB_PAGEUP: t = s->top - s->visible; break;
        case SB_PAGEDOWN: t = s->top + s->visible; break;
        case SB_THUMBTRACK:
          t = HIWORD(wParam);
          InvalidateRect(hwnd, nullptr, TRUE);
          break;
        case SB_TOP: t = 0; break;
        case SB_BOTTOM: t = kBottom; break;
        default: break;
      }
      HWND back{};
      const bool kept = scrollKeepingOutput(s, t, &back);
      if (!IsWindow(hwnd)) {
        if (kept) gxSetWindow(back);
        return 0;
      }
      const LRESULT r = passOn(hwnd, msg, wParam, lParam);
      // As the procedure does for itself: no output before leaves it the output.
      if (kept && back) gxSetWindow(back);
      return r;
    }
  return passOn(hwnd, msg, wParam, lParam);
}

// A child window's rectangle in the client coordinates whose origin is the
// screen point `origin`.
RECT childBox(POINT origin, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  return RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
}

// What the rebinding invalidated while redraw was off is shown already by
// the pixels about to move: only the uncovered strip and what was waiting
// before the scroll paint again. The rows across the strip are held back
// from painting until the strip is erased: the device layer's own update
// would paint them twice.
std::vector<HWND> keepMovedRows(HWND inner, int32_t w, int32_t h, const RECT& strip, const RECT* pending) {
  ValidateRect(inner, nullptr);
  if (pending) InvalidateRect(inner, pending, TRUE);
  const RECT moved = strip.top <= 1 ? RECT{0, strip.bottom, w, h} : RECT{0, 1, w, strip.top};
  std::vector<HWND> across;
  POINT origin{0, 0};
  ClientToScreen(inner, &origin);
  for (HWND c = GetWindow(inner, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const RECT r = childBox(origin, c);
    const bool inMoved =
        r.left >= moved.left && r.top >= moved.top && r.right <= moved.right && r.bottom <= moved.bottom;
    const bool inStrip = r.top < strip.bottom && r.bottom > strip.top;
    if (inMoved || inStrip) ValidateRect(c, nullptr);
    if (inStrip) across.push_back(c);
  }
  for (HWND c : across) SendMessageA(c, WM_SETREDRAW, FALSE, 0);
  return across;
}

// A dialog's rows lie on the window's own background (not the document's
// brush the device layer would fill with), and the rows there paint again
// over it.
void eraseUncovered(HWND inner, const RECT& strip, const std::vector<HWND>& across) {
  if (HDC dc = GetDC(inner)) {
    IntersectClipRect(dc, strip.left, strip.top, strip.right, strip.bottom);
    SendMessageA(inner, WM_ERASEBKGND, dc.v, 0);
    ReleaseDC(inner, dc);
  }
  for (HWND c : across) {
    if (!IsWindow(c)) continue;
    SendMessageA(c, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(c, nullptr, TRUE);
    UpdateWindow(c);
  }
}

// ---- The record ---------------------------------------------------------------------------------

int create(const CtlCreateArgs* args) {
  SboxCtl* s = nullptr;
  uAllocT(&s, nullptr, 1);
  ctlHeadInit(&s->h, args, kSboxRange | kSboxPos);
  s->id = static_cast<uint16_t>(dlgNewCtlId());
  args->slot->ctl = s;
  AChklValue rec;
  if (uiADictChkl(ss.keys, args->item, kKeyDbox, &rec) == kKeyDbox) applyKey(s, kKeyDbox, rec);

  windSetChildParent(args->dlg->hwnd);
  void* inner = nullptr;
  const int rc = dlgOpDialog(args->item, &inner);
  windSetChildParent(HWND{});
  if (rc == 0 && inner) {
    s->inner = static_cast<DlgRec*>(inner);
    s->hwnd = s->inner->hwnd;
    ctlSubclass(s->hwnd, sboxWndProc, &ss.innerProc);
    if (s->inner->ref != 255) ++s->inner->ref;
    s->next = ss.list;
    ss.list = s;
  }
  ctlApplyItem(args->item, ss.keys, atCreation, s);
  if (s->inner && has(s, kSboxItems)) sboxLayout(s);
  return rc;
}

void destroy(SboxCtl* s) {
  if (s->hwnd && IsWindow(s->hwnd) && ss.innerProc)
    SetWindowLongPtrA(s->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ss.innerProc));
  s->hwnd = HWND{};
  for (SboxCtl** p = &ss.list; *p; p = &(*p)->next)
    if (*p == s) {
      *p = s->next;
      break;
    }
  if (s->inner) objMeth(dlgClass(), objmFree, s->inner, 0, 0, 0);
  if (!feIs(&s->items, FeType::Empty)) feFree(&s->items);
  uFree(&s);
}

int32_t placeBehind(SboxCtl* s, intptr_t after, intptr_t out) {
  HWND given{static_cast<uint32_t>(after)};
  if (s->hwnd) uiSetZOrder(s->hwnd, given);
  *reinterpret_cast<HWND*>(out) = s->hwnd ? s->hwnd : given;
  return 1;
}

int32_t method(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t cc) {
  auto* s = static_cast<SboxCtl*>(rec);
  switch (msg) {
    case kObjmCtlCreate: return create(reinterpret_cast<const CtlCreateArgs*>(a));
    case kObjmCtlDestroy: destroy(s); return 0;
    case kObjmCtlMessage:
      return s->inner ? dlgRelay(s->inner, static_cast<UINT>(a), static_cast<WPARAM>(b), static_cast<LPARAM>(cc)) : 0;
    case kObjmCtlLayout:
      if (a == kCtlCommit && s->inner) dlgBroadcast(s->inner, kCtlCommit, 0, 0);
      if (a == kCtlMove) {
        uiOffsetRect(s->box, static_cast<int32_t>(b), static_cast<int32_t>(cc));
        shiftInner(s, static_cast<int32_t>(b), static_cast<int32_t>(cc));
      }
      return 0;
    case kObjmCtlPlace: return placeBehind(s, a, b);
    case objmFeAPut: {
      const auto* path = reinterpret_cast<const FeObj*>(a);
      const int32_t n = feArrayLength(path);
      if (n > 2) return FE_LENGTHCHECK;
      return n == 2 ? update(s, feArrayAt(path, 1), reinterpret_cast<const FeObj*>(b)) : 0;
    }
    default: return objMeth(objClassParent(ss.cls), msg, rec, a, b, cc);
  }
}

}  // namespace

void sboxLayout(SboxCtl* s) {
  if (!s->inner || !feIs(&s->items, FeType::Array)) return;
  s->count = feArrayLength(&s->items);
  const int32_t p = pitch(s);
  s->visible = p > 0 ? (s->given[3] - s->given[1] + s->rowSpacing) / p : s->count;
  const int32_t last = s->count - s->visible;
  // A top line from a script may lie outside the items.
  s->top = std::clamp(s->top, 0, std::max(0, last));
  if (s->top != s->shown) {
    setFlag(s, kSboxPos, true);
    s->shown = s->top;
  }
  if (last != s->last) {
    setFlag(s, kSboxRange | kSboxPos, true);
    s->last = last;
  }
  const int32_t end = std::min(s->top + s->visible, s->count);
  int32_t k = 0;
  for (; s->top + k < end; ++k) {
    // A row's build may run script that replaces "items": read it afresh.
    if (!feIs(&s->items, FeType::Array) || s->top + k >= feArrayLength(&s->items)) break;
    FeObj element;
    feDup(feArrayAt(&s->items, s->top + k), &element);
    bindRow(s, k, &element);
    feFree(&element);
    if (!s->inner) return;
  }
  for (int32_t j = k + 1; j <= s->visible; ++j) {
    FeObj key, none;
    feMakeInt(&key, j);
    feMakeNull(&none);
    putRow(s, &key, &none);
  }
  windPlaceDialogs(s->inner->wind);
  scrollBar(s);
}

namespace {

// What sboxScrollTo does. When it moved or erased pixels it leaves the inner
// window the output, with the rest of the drawing state as it found it, and
// answers true with the window to go back to in `back`: the scroll request
// goes on to the inner window's own procedure, which then makes no device
// context of its own either.
bool scrollKeepingOutput(SboxCtl* s, int32_t t, HWND* back) {
  t = std::max(std::min(t, s->last), 0);
  if (t == s->top || !s->inner) return false;
  DlgRec* outer = s->h.dlg;
  const uint16_t item = s->h.item;
  DlgRec* inner = s->inner;
  const int32_t old = s->top;
  // The busy outer dialog keeps a removed scroll box's record until we are
  // done; a reference (not a busy hold, which would keep the old rows'
  // windows until after the pixels moved) keeps the inner dialog.
  DlgBusy holdOuter(outer);
  InnerHold holdInner(inner);
  HWND hwnd = s->hwnd;
  // The pixels about to move must be the rows' own: a click can come before
  // the paint of an earlier scroll or of the first showing.
  if (hwnd) UpdateWindow(hwnd);
  RECT pending{};
  const bool hadPending = hwnd && GetUpdateRect(hwnd, &pending, FALSE);
  if (hwnd) SendMessageA(hwnd, WM_SETREDRAW, FALSE, 0);
  dlgBroadcast(inner, kCtlStoreBack, 0, 0);
  dlgBroadcast(inner, kCtlCommit, 0, 0);
  if (!dlgCtlLive(outer, item, s)) return false;
  s->top = t;
  sboxLayout(s);
  if (!hwnd || !IsWindow(hwnd)) return false;
  // The inner window is the output from here: what it is sent (redraw on
  // again, the paint the move leaves) finds it set and makes no device
  // context of its own.
  GxState saved;
  gxSaveState(&saved);
  gxSetWindow(hwnd);
  SendMessageA(hwnd, WM_SETREDRAW, TRUE, 0);
  const int32_t w = s->box[2] - s->box[0], h = s->box[3] - s->box[1];
  if (std::abs(old - t) < s->visible) {
    const int32_t line = pitch(s) * HIWORD(static_cast<DWORD>(GetDialogBaseUnits())) / 8;
    const int32_t dy = line * (old - t);
    const RECT strip = dy < 0 ? RECT{0, std::max(1, h + dy), w, h} : RECT{0, 1, w, std::min(h, 1 + dy)};
    const std::vector<HWND> across = keepMovedRows(hwnd, w, h, strip, hadPending ? &pending : nullptr);
    const GxRect r{0, 1, w, h};
    gxScrollRect(&r, POINT{0, dy}, false);
    eraseUncovered(hwnd, strip, across);
  } else {
    const GxRect r{0, 0, w, h};
    gxRect(kGxRectEraseInvalidate, &r);
  }
  *back = saved.window;
  saved.window = hwnd;
  gxRestoreState(&saved);
  return true;
}

}  // namespace

void sboxScrollTo(SboxCtl* s, int32_t t) {
  HWND back{};
  if (scrollKeepingOutput(s, t, &back)) gxSetWindow(back);
}

SboxCtl* sboxFind(HWND hwnd) {
  for (SboxCtl* s = ss.list; s; s = s->next)
    if (s->hwnd == hwnd) return s;
  return nullptr;
}

uint16_t sboxClass() { return ss.cls; }

void scrollBoxInit() {
  ss.cls = objClassDefD("scrllbox", 0, method);
  uiAChklFree(&ss.keys);
  uiDefAChkl(&ss.keys, kKeys);
  ctlTypeDef("scrollbox", ss.cls, kTypeCode);
}
