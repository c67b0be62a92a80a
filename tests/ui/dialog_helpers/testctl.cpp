/*
 * Implements a window control whose behaviour the item's dictionary scripts, so that tests can see
 * what a dialog does to its controls. The dialog reaches it through one method function, which
 * creates the record and its child window, passes on relayed messages and layout requests, and
 * frees both. The window finds its record through a pointer in its extra bytes, set after creation
 * and cleared before destruction. What happened is kept in lists shared by the whole process,
 * which testCtlInit empties.
 */
#include "tests/ui/dialog_helpers/testctl.h"

#include <cstring>
#include <string>

#include "base/alloc.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "fe/string.h"
#include "platform/win/gdi.h"
#include "ui/uiutil.h"

namespace {

constexpr char kWindowClass[] = "kxtestctl";
constexpr COLORREF kColours[] = {RGB(200, 30, 30), RGB(30, 160, 30), RGB(30, 30, 200), RGB(200, 160, 0),
                                 RGB(0, 160, 160), RGB(160, 0, 160), RGB(120, 120, 120), RGB(250, 120, 60)};
uint16_t cls = 0;

std::vector<std::pair<int32_t, UINT>> events;
std::vector<int32_t> destroyed;
std::vector<int32_t> destroyedRefs;

// A missing key and a value that is no integer both give 0, so callers cannot tell them from a
// stored 0.
int32_t itemInt(const DlgRec* d, int32_t item, const char* key) {
  FeObj v;
  if (uiSubDictGet(&d->dict, item, key, &v)) return 0;
  int32_t n = feIs(&v, FeType::Int) ? feValInt(&v) : 0;
  feFree(&v);
  return n;
}

bool itemHas(const DlgRec* d, int32_t item, const char* key) {
  FeObj v;
  if (uiSubDictGet(&d->dict, item, key, &v)) return false;
  feFree(&v);
  return true;
}

bool itemRect(const FeObj* item, const char* key, int32_t* rect) {
  FeObj v;
  if (feDictGetName(item, key, &v)) return false;
  bool ok = feIs(&v, FeType::Array) && feArrayLength(&v) == 4;
  for (int32_t k = 0; ok && k < 4; ++k) {
    ok = feIs(feArrayAt(&v, k), FeType::Int);
    if (ok) rect[k] = feValInt(feArrayAt(&v, k));
  }
  feFree(&v);
  return ok;
}

int create(const CtlCreateArgs* args) {
  TestCtl* c = nullptr;
  uAllocT(&c, nullptr, 1);
  c->h.cls = args->cls;
  c->h.item = args->index;
  c->h.dlg = args->dlg;
  // A "dbox" is in dialog units and is converted to pixels; a "bbox" is taken as pixels. With
  // neither, the right and bottom edges are set to 20.
  if (itemRect(args->item, "dbox", c->box)) uiDlgToPixels(c->box);
  else if (!itemRect(args->item, "bbox", c->box)) c->box[2] = c->box[3] = 20;
  dlgToWindow(args->dlg, c->box);
  c->id = dlgNewCtlId();
  std::string text;
  FeObj v;
  if (feDictGetName(args->item, "text", &v) == 0) {
    const char* t;
    int32_t n;
    if (uiValString(&v, &t, &n) == 0) text.assign(t, static_cast<size_t>(n));
    feFree(&v);
  }
  c->hwnd = windCreateControl(args->dlg->wind, kWindowClass, 0, text.c_str(), c->box, c->id);
  if (c->hwnd) {
    // Messages sent during creation arrive before this line and find a null record, which the
    // window procedure has to allow for.
    SetWindowLongPtrA(c->hwnd, 0, reinterpret_cast<LONG_PTR>(c));
    ShowWindow(c->hwnd, SW_SHOWNA);
  }
  // The slot gets the record even if no window could be made, which is why the other functions
  // test hwnd before using it.
  args->slot->ctl = c;
  return 0;
}

void destroy(TestCtl* c) {
  destroyed.push_back(c->h.item);
  // The dialog's count is read before the record is freed; the tests use it to see what was
  // released by this point.
  destroyedRefs.push_back(c->h.dlg->ref);
  // The window may already have gone with its parent. The pointer is cleared first so that
  // messages sent by the destruction do not reach a record about to be freed.
  if (c->hwnd && IsWindow(c->hwnd)) {
    SetWindowLongPtrA(c->hwnd, 0, 0);
    DestroyWindow(c->hwnd);
  }
  uFree(&c);
}

int32_t relayed(TestCtl* c, UINT msg) {
  // The dialog and index are copied before the action runs, because the script may remove this
  // control or put another in its place. Only if the slot still holds this one is its "answer"
  // read; otherwise the result is 0, not consumed.
  DlgRec* d = c->h.dlg;
  const int32_t item = c->h.item;
  events.emplace_back(item, msg);
  if (itemHas(d, item, "action")) dlgExec(d, item, "action");
  ++c->after;  // the record outlives its own script
  return dlgCtlLive(d, item, c) ? itemInt(d, item, "answer") : 0;
}

int32_t layout(TestCtl* c, int32_t sub, intptr_t a, intptr_t b) {
  DlgRec* d = c->h.dlg;
  switch (sub) {
    case kCtlStoreBack: {
      // Text longer than 255 characters is cut here, since the buffer also holds the terminator.
      char text[256] = "";
      if (c->hwnd) GetWindowTextA(c->hwnd, text, sizeof text);
      FeObj v;
      if (feMakeString(&v, text, static_cast<int32_t>(std::strlen(text))) == 0) {
        uiSubDictPut(&d->dict, c->h.item, "text", &v);
        feFree(&v);
      }
      return 0;
    }
    case kCtlMove:
      // The stored box is shifted even without a window, so it remains the position that tests
      // read.
      uiOffsetRect(c->box, static_cast<int32_t>(a), static_cast<int32_t>(b));
      if (c->hwnd) MoveWindow(c->hwnd, c->box[0], c->box[1], c->box[2] - c->box[0], c->box[3] - c->box[1], TRUE);
      return 0;
    case kCtlCommit: dlgExec(d, c->h.item, "action"); return 0;
    case kCtlTakeFocus:
      if (!c->hwnd) return -1;
      SetFocus(c->hwnd);
      return 0;
    case kCtlGiveFocus: return c->hwnd && GetFocus() == c->hwnd ? 1 : 0;
    default: return 0;
  }
}

int32_t method(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t cc) {
  auto* c = static_cast<TestCtl*>(rec);
  switch (msg) {
    case kObjmCtlCreate: return create(reinterpret_cast<const CtlCreateArgs*>(a));
    case kObjmCtlDestroy: destroy(c); return 0;
    case kObjmCtlMessage: return relayed(c, static_cast<UINT>(a));
    case kObjmCtlLayout: return layout(c, static_cast<int32_t>(a), b, cc);
    case kObjmCtlPlace:
      if (!c->hwnd) return 0;
      uiSetZOrder(c->hwnd, HWND{static_cast<uint32_t>(a)});
      *reinterpret_cast<HWND*>(b) = c->hwnd;
      return 1;
    case objmFeAPut: {
      const auto* path = reinterpret_cast<const FeObj*>(a);
      // The path is the item index and a key, as in [0 /text]; anything deeper is refused. "text"
      // also goes to the window, or the next store-back would overwrite the put value with the old
      // window text.
      if (feArrayLength(path) > 2) return FE_LENGTHCHECK;
      const char* key;
      int32_t n;
      const char* t;
      int32_t tn;
      if (c->hwnd && uiValString(feArrayAt(path, 1), &key, &n) == 0 && std::string(key, n) == "text" &&
          uiValString(reinterpret_cast<const FeObj*>(b), &t, &tn) == 0)
        SetWindowTextA(c->hwnd, std::string(t, static_cast<size_t>(tn)).c_str());
      return 0;
    }
    default: return objMeth(objClassParent(cls), msg, rec, a, b, cc);
  }
}

LRESULT windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* c = reinterpret_cast<TestCtl*>(GetWindowLongPtrA(hwnd, 0));
  switch (msg) {
    // Painting fills the whole client area, so there is nothing to erase beforehand.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r{};
      GetClientRect(hwnd, &r);
      HBRUSH fill = CreateSolidBrush(testCtlColour(c ? c->h.item : 0));
      FillRect(dc, &r, fill);
      DeleteObject(fill);
      if (GetFocus() == hwnd) {
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        // Two frames, the second one pixel further in, make a border two pixels wide.
        for (int k = 0; k < 2; ++k) {
          RECT f{r.left + k, r.top + k, r.right - k, r.bottom - k};
          FrameRect(dc, &f, black);
        }
        DeleteObject(black);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETFOCUS:
    // The frame depends on the focus, so gaining or losing it needs a repaint.
    case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
      // Keys go to the dialog's window, which handles Tab and relays the others; kept here, they
      // would end at the focused control.
      if (HWND parent = GetParent(hwnd)) return SendMessageA(parent, msg, wParam, lParam);
      return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

std::vector<std::pair<int32_t, UINT>>& testCtlLog() { return events; }
std::vector<int32_t>& testCtlDestroyed() { return destroyed; }
std::vector<int32_t>& testCtlDestroyedRefs() { return destroyedRefs; }

// The cast to unsigned keeps a negative index inside the table: with eight colours, item 9 takes
// entry 1 and item -1 entry 7.
COLORREF testCtlColour(int32_t item) { return kColours[static_cast<uint32_t>(item) % std::size(kColours)]; }

uint16_t testCtlInit() {
  cls = objClassDefD("tstctl", 0, method);
  WNDCLASSA wc{};
  wc.lpfnWndProc = &windowProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  wc.lpszClassName = kWindowClass;
  RegisterClassA(&wc);
  // The low seven bits are the message kinds, 0x01 to 0x40; the type needs the class number
  // obtained above.
  ctlTypeDef("testctl", cls, kCtlTabStop | 0x7F);
  events.clear();
  destroyed.clear();
  destroyedRefs.clear();
  return cls;
}

void testCtlExit() { UnregisterClassA(kWindowClass, HINSTANCE{}); }
