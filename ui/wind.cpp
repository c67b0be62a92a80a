// A record lives from its creation until its last reference goes; the
// Windows window may go first (WM_DESTROY), after which the record has flag
// kWindClosed and a null handle, and every call on the handle does nothing.
// References: the creation's (handed to the script value by "aWind"), one per
// attachment, one per script value and one per window-procedure call in
// progress. Counts saturate: a record at 255 is permanent.
#include "ui/wind.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "base/message.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "fe/dictop.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/achkl.h"
#include "platform/win/gdi.h"
#include "platform/win/mdi.h"
#include "ui/dialog.h"
#include "ui/uifont.h"
#include "ui/uiutil.h"
#include "ui/windproc.h"
#include "gx/gx.h"

namespace {

// Ids start at 1 because a result of 0 from uiAChkl or uiAIdl means the key or its value was
// refused.
enum WindKey : int32_t {
  kKeyName = 1,
  kKeyBbox,
  kKeyType,
  kKeyOffset,
  kKeyVisible,
  kKeyShowUpdate,
  kKeyFocus,
  kKeyDbox,
  kKeyClose,
  kKeyWinddata,
  kKeyWind,
};

// Each WindKey id has one row, and the row with id 0 ends the table. The switches in takePair,
// windPut and windGet go by these ids, so a new key needs a row here and a case wherever it should
// have an effect.
constexpr AChklDef kKeys[] = {
    {kKeyName, "name", "C"},       {kKeyBbox, "bbox", "4i"},        {kKeyType, "type", "S"},
    {kKeyOffset, "offset", "4i"},  {kKeyVisible, "visible", "B"},   {kKeyShowUpdate, "showupdate", "B"},
    {kKeyFocus, "focus", "B"},     {kKeyDbox, "dbox", "4i"},        {kKeyClose, "close", "B"},
    {kKeyWinddata, "winddata", "O"}, {kKeyWind, "wind", "Q"},       {0, nullptr, nullptr}};

// Read both ways: name to kind when a type is set, kind to name when it is read. A kind without a
// row makes reading "type" fail with FE_UNDEFINED.
constexpr UiNameValue kKindNames[] = {
    {"doc", 1},      {"dialog", 2},     {"parm", 3},        {"tool", 4},         {"xtool", 5},
    {"ytool", 6},    {"stool", 7},      {"altdialog", 8},   {"testdialog", 9},   {"noclosetool", 10},
    {"scrollbox", 11}, {"feedbackbox", 12}, {nullptr, 0}};

// Everything the module shares between calls. windExit resets it all except cls and hook.
struct WindState {
  // Newest record first, linked through next; windFromHwnd relies on that order for printed pages.
  Wind* list = nullptr;
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
  // The parent for the next child window; windCreate uses it once and clears it.
  HWND childParent;
  // The result of the last countDialogs, kept so that a change from or to zero can be seen.
  int32_t visibleDialogs = 0;
  // The document window windCreate made last; windRelease clears it so that it can't point to a
  // freed record.
  Wind* lastDoc = nullptr;
  Wind* timerOwner = nullptr;
  bool grabActive = false;
  UiEventHook hook = nullptr;
};
WindState ws;

// ---- Least defaults of the frame seams -------------------------------------------------
HWND noWindow(const char*, DWORD, DWORD, const char*, const RECT*, int32_t, void*) { return {}; }
// The null handle makes windCreate report error 131 and leave the record without a window.
HWND noChild(HWND, const char*, DWORD, const char*, const RECT*, int32_t, void*) { return {}; }
void destroyWindow(HWND hwnd) { DestroyWindow(hwnd); }
ATOM registerPlain(const WNDCLASSA* wc, int32_t) {
  WNDCLASSA copy = *wc;
  copy.cbClsExtra = 4;
  return RegisterClassA(&copy);
}
HWND noHwnd() { return {}; }
HINSTANCE noInstance() { return {}; }
// False when there is no tray window; windCreate then leaves a small-caption tool window where it
// was placed.
bool trayRect(RECT* rect) {
  HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
  return tray && GetWindowRect(tray, rect);
}

constexpr WindFrameSeams kFrameDefaults = {
    .create = noWindow,
    .createChild = noChild,
    .destroy = destroyWindow,
    .registerClass = registerPlain,
    .mainWnd = noHwnd,
    .mdiClient = noHwnd,
    .instance = noInstance,
    .resInstance = noInstance,
    .taskBar = trayRect,
};

RECT toRect(const int32_t* r) { return RECT{r[0], r[1], r[2], r[3]}; }

// Does nothing for a record no longer listed, as when a script value frees it after windExit took
// it off the list.
void unlink(Wind* w) {
  for (Wind** p = &ws.list; *p; p = &(*p)->next)
    if (*p == w) {
      *p = w->next;
      return;
    }
}

// Compares addresses and doesn't read through w, so it can be asked about a pointer whose record
// may already be freed.
bool isLive(const Wind* w) {
  for (const Wind* r = ws.list; r; r = r->next)
    if (r == w) return true;
  return false;
}

// The outer rectangle around a client rectangle, by the kind's frame.
RECT outerRect(const Wind* w, const int32_t* client) {
  // A kind without a class row gets the client rectangle back unchanged.
  RECT r = toRect(client);
  if (w->kind == kWindXTool) return windToolFrame(r);
  if (const WindClassRow* row = windClassRow(w->kind))
    AdjustWindowRectEx(&r, row->style, w->kind == kWindDoc, row->exStyle);
  return r;
}

// Dialog-kind windows make every other program window unreachable while one
// is visible.
void countDialogs() {
  // Goes by the record flags, not by what Windows shows, so callers update the flags first. Other
  // windows are switched only when the count leaves or reaches zero: from 0 to 1 they are
  // disabled, from 1 to 2 nothing happens, from 1 to 0 they are enabled again.
  int32_t count = 0;
  for (const Wind* r = ws.list; r; r = r->next)
    if (r->kind == kWindDialog && r->hwnd && !(r->flags & (kWindHidden | kWindClosed))) ++count;
  if ((count == 0) != (ws.visibleDialogs == 0))
    for (const Wind* r = ws.list; r; r = r->next)
      if (r->kind != kWindDialog && r->hwnd) EnableWindow(r->hwnd, count == 0);
  ws.visibleDialogs = count;
}

// Must run while w->hwnd is still set, because KillTimer needs the handle. A record that doesn't
// own the timer is left alone.
void clearTimer(Wind* w) {
  if (ws.timerOwner != w) return;
  KillTimer(w->hwnd, kWindDocTimer);
  ws.timerOwner = nullptr;
}

void freeWinddata(Wind* w) {
  if (feIs(&w->winddata, FeType::Empty)) return;
  // The field is emptied before the value is freed, since freeing can release other windows and
  // lead back here; a second pass then finds nothing to free.
  FeObj v = w->winddata;
  w->winddata = FeObj{};
  feFree(&v);
}

// The window goes; WM_DESTROY finds no record, so its bookkeeping is done here.
void destroyWindowOf(Wind* w) {
  HWND h = w->hwnd;
  if (!h) return;
  // The record is marked closed before the window goes, so code called back during the destruction
  // sees a null handle.
  w->hwnd = HWND{};
  w->flags |= kWindClosed;
  // An off-screen record only borrows its drawing surface, so there is no window to destroy.
  if (w->kind == kWindOffscreen) return;
  SetWindowLongPtrA(h, 0, 0);
  gxForgetWindow(h);
  windFrameSeams.destroy(h);
}

// ---- Keys -----------------------------------------------------------------------------------

void putRect(Wind* w, int32_t id, const int32_t* value) {
  // Works on a copy because uiDlgToPixels converts in place. The rectangle given is the client
  // area, and the frame is added around it before the window is moved.
  if (!w->hwnd) return;
  int32_t r[4];
  uiRectCopy(value, r);
  if (id == kKeyDbox) uiDlgToPixels(r);
  RECT outer = outerRect(w, r);
  SetWindowPos(w->hwnd, HWND{}, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOZORDER);
}

// Offers every attached object the close; the window goes when all detached.
void closeWindow(Wind* w) {
  if (!w->hwnd) return;
  // The attached objects may detach in answer to the close and drop their references; this extra
  // one keeps the record alive until the end of the function.
  windRetain(w);
  for (int32_t i = 0; i < w->objectCount; ++i)
    if (void* o = w->objects[i]) objMeth(static_cast<ObjHeader*>(o)->cls, kObjmWinClose, o);
  bool attached = false;
  // Looked at again after the round of calls: one slot still filled is enough to keep the window
  // open.
  for (int32_t i = 0; i < w->objectCount; ++i) attached |= w->objects[i] != nullptr;
  if (attached) uError(0, "TCan't close window", nullptr);
  else if (w->kind == kWindOffscreen) {
    w->hwnd = HWND{};
    // Without a real window no WM_DESTROY will come, so the closed state is set by hand.
    w->flags |= kWindClosed;
  } else if (w->hwnd) {
    windFrameSeams.destroy(w->hwnd);
  }
  windDropRef(w);
}

// The key and value are checked against the table before the record itself. Most cases do nothing
// when the window is already gone, and "wind" falls to the default because it matters only at
// creation.
int windPut(Wind* w, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  int id = uiAChkl(ws.keys, key, value, &rec);
  if (id == 0) return rec.error;
  if (windCheck(w)) return FE_TYPECHECK;
  switch (id) {
    case kKeyName:
      if (w->hwnd) SetWindowTextA(w->hwnd, static_cast<const char*>(rec.ptr));
      break;
    case kKeyBbox:
    case kKeyDbox: putRect(w, id, static_cast<const int32_t*>(rec.ptr)); break;
    // Changes the kind in the record only; the window keeps the class and frame it was created
    // with. An unknown name is ignored here, while takePair refuses it.
    case kKeyType: {
      int32_t kind;
      if (uiLookupName(kKindNames, static_cast<const char*>(rec.ptr), rec.number, &kind))
        w->kind = static_cast<uint16_t>(kind);
      break;
    }
    case kKeyOffset: uiRectCopy(static_cast<const int32_t*>(rec.ptr), w->offsets); break;
    case kKeyVisible:
      if (!w->hwnd) break;
      if (!rec.number) {
        // The last document is activated before the dialog is hidden, so the activation has
        // somewhere to go inside the program.
        if (w->kind == kWindDialog && ws.lastDoc && ws.lastDoc->hwnd) windActivate(ws.lastDoc, 1);
        windShow(w->hwnd, 0);
      } else if (!IsWindowVisible(w->hwnd)) {
        windShow(w->hwnd, 1);
      }
      break;
    case kKeyShowUpdate: w->flags = rec.number ? (w->flags | kWindShowUpdate) : (w->flags & ~kWindShowUpdate); break;
    case kKeyFocus:
      if (rec.number) windActivate(w, 1);
      break;
    case kKeyClose:
      if (rec.number) closeWindow(w);
      break;
    case kKeyWinddata: {
      // Setting null just clears: the field stays Empty, which windGet reports as null again.
      freeWinddata(w);
      const auto* v = static_cast<const FeObj*>(rec.ptr);
      if (v && !feIs(v, FeType::Null)) feDup(v, &w->winddata);
      break;
    }
    default: break;
  }
  return 0;
}

int windGet(Wind* w, const FeObj* key, FeObj* out) {
  AChklValue rec;
  int id = uiAIdl(ws.keys, key, &rec);
  if (id == 0) return rec.error;
  if (windCheck(w)) return FE_TYPECHECK;
  // These locals stand outside the switch because rec.ptr points at them until uiASetl has built
  // the result.
  char title[256] = "";
  int32_t rect[4] = {0, 0, 0, 0};
  FeObj data;
  switch (id) {
    case kKeyName:
      if (w->hwnd) GetWindowTextA(w->hwnd, title, sizeof title);
      rec.ptr = title;
      break;
    case kKeyBbox:
    case kKeyDbox: {
      if (w->hwnd) {
        // The client rectangle is moved to screen coordinates first and only then, for "dbox",
        // turned into dialog units.
        windClientRect(w, rect);
        uiClientToScreenRect(w->hwnd, rect);
      }
      if (id == kKeyDbox) uiPixelsToDlg(rect);
      rec.ptr = rect;
      break;
    }
    case kKeyType: {
      const char* text;
      if (!uiLookupValue(kKindNames, w->kind, &text, &rec.number)) return FE_UNDEFINED;
      rec.ptr = const_cast<char*>(text);
      break;
    }
    case kKeyOffset: rec.ptr = w->offsets; break;
    case kKeyVisible: rec.number = windIsVisible(w); break;
    case kKeyFocus: rec.number = w->hwnd && GetActiveWindow() == w->hwnd; break;
    case kKeyWinddata:
      if (feIs(&w->winddata, FeType::Empty)) feMakeNull(&data);
      else data = w->winddata;
      rec.ptr = &data;
      break;
    // Keys such as "showupdate" and "close" can be set but not read.
    default: return FE_UNDEFINED;
  }
  return uiASetl(ws.keys, id, out, &rec) ? 0 : rec.error;
}

// A path's first key is the window's; the rest go on into its value.
int windAGet(Wind* w, const FeObj* path, FeObj* out) {
  if (int rc = fePathCheck(path)) return rc;
  if (int rc = windGet(w, feArrayAt(path, 0), out)) return rc;
  return fePathWalk(out, path, 1, feArrayLength(path));
}

int windAPut(Wind* w, const FeObj* path, const FeObj* value) {
  if (int rc = fePathCheck(path)) return rc;
  // A path of one key is a plain put. With a longer one the first key is read, and the write goes
  // into that value at the remaining keys without passing through windPut.
  if (feArrayLength(path) == 1) return windPut(w, feArrayAt(path, 0), value);
  FeObj cur;
  feMakeNull(&cur);
  if (int rc = windGet(w, feArrayAt(path, 0), &cur)) return rc;
  return fePathPutAt(&cur, path, 1, value);
}

// Messages not handled here go to the parent class, found through ws.cls. That is one reason the
// class id must outlive windExit.
int32_t windMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* w = static_cast<Wind*>(rec);
  switch (msg) {
    case objmFree: windRelease(w); return 0;
    case objmAttrGet: return windGet(w, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return windPut(w, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmFeAGet: return windAGet(w, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmFeAPut: return windAPut(w, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    default: return objMeth(objClassParent(ws.cls), msg, rec, a, b, c);
  }
}

// ---- "aWind" --------------------------------------------------------------------------------

struct WindArgs {
  int32_t rect[4] = {150, 150, 350, 350};
  char title[256] = "";
  int32_t kind = kWindDoc;
  int32_t visible = 1, showUpdate = 0, grab = 0;
  int32_t offsets[4] = {0, 0, 0, 0};
  bool dbox = false;
};

// One key and value; 0, or the error that ends the built-in. A dictionary
// skips pairs the array form refuses.
int takePair(WindArgs& args, const FeObj* key, const FeObj* value, bool array) {
  // The array form stops at a key that isn't a name, while a dictionary may hold other keys and
  // just has them skipped.
  if (!feIs(key, FeType::Name)) return array ? FE_TYPECHECK : 0;
  AChklValue rec;
  int id = uiAChkl(ws.keys, key, value, &rec);
  if (id == 0) return array ? rec.error : 0;
  switch (id) {
    case kKeyName: {
      // Cut to 255 characters so the terminator fits into title[256].
      int32_t n = std::min(rec.number, 255);
      std::memcpy(args.title, rec.ptr, static_cast<size_t>(n));
      args.title[n] = '\0';
      break;
    }
    case kKeyBbox:
      // "dbox" wins over "bbox" in either order: coming second it overwrites the rectangle, coming
      // first its flag blocks the other. This matters for dictionaries, whose pairs arrive in slot
      // order.
      if (!args.dbox) uiRectCopy(static_cast<const int32_t*>(rec.ptr), args.rect);
      break;
    case kKeyDbox:
      uiRectCopy(static_cast<const int32_t*>(rec.ptr), args.rect);
      uiDlgToPixels(args.rect);
      args.dbox = true;
      break;
    case kKeyType:
      // An unknown type name ends the built-in for both forms, unlike the other refusals, which a
      // dictionary skips.
      if (!uiLookupName(kKindNames, static_cast<const char*>(rec.ptr), rec.number, &args.kind))
        return FE_UNKNOWNKEY;
      break;
    case kKeyOffset: uiRectCopy(static_cast<const int32_t*>(rec.ptr), args.offsets); break;
    case kKeyVisible: args.visible = rec.number; break;
    case kKeyShowUpdate: args.showUpdate = rec.number; break;
    case kKeyFocus: args.grab = rec.number; break;
    case kKeyWind:
      // Takes effect through shared state: the handle waits in ws.childParent until windCreate
      // makes a child window.
      if (rec.ptr && windCheck(rec.ptr) == 0) windSetChildParent(static_cast<Wind*>(rec.ptr)->hwnd);
      break;
    default: break;  // "close" and "winddata" mean nothing before the window exists
  }
  return 0;
}

int readArgs(const FeObj* arg, WindArgs& args) {
  if (feIs(arg, FeType::Dict)) {
    const FeDict* d = arg->dict;
    for (int32_t i = 0; i < d->cap; ++i) {
      const FeSlot& slot = d->slots[i];
      // Walks the whole slot table, where an Empty value marks a slot without an entry.
      if (feIs(&slot.value, FeType::Empty)) continue;
      if (int rc = takePair(args, &slot.key, &slot.value, false)) return rc;
    }
    return 0;
  }
  if (!feIs(arg, FeType::Array)) return FE_TYPECHECK;
  // Pairs are taken two by two and a last key without a value is ignored: of five elements, 0 to 3
  // are used.
  for (int32_t i = 0; i + 1 < feArrayLength(arg); i += 2)
    if (int rc = takePair(args, feArrayAt(arg, i), feArrayAt(arg, i + 1), true)) return rc;
  return 0;
}

}  // namespace

WindFrameSeams windFrameSeams = kFrameDefaults;
void windFrameSeamsReset() { windFrameSeams = kFrameDefaults; }

Wind* windList() { return ws.list; }
uint16_t windClass() { return ws.cls; }

// Counting stops at 255, and windDropRef and windRelease leave such a record alone, so one that
// reaches 255 is never freed by count.
void windRetain(Wind* w) {
  if (w && w->ref != 255) ++w->ref;
}

// A count of 1 or 0 releases the record. Zero occurs right after windMake, before a script value
// has taken its reference.
void windDropRef(Wind* w) {
  if (!w || w->ref == 255) return;
  if (w->ref >= 2) --w->ref;
  else windRelease(w);
}

// Moves a window off the task bar by the bar's thickness, if the result stays inside the work
// area. The side is told from the bar's edges: a top above 0 means a bar at the bottom. A bar from
// 1040 to 1080 and a window from 900 to 1060 overlap, so the window's top becomes 900 - 40 = 860.
// A bar at the top, 0 to 40, moves a window at 10 down to 50. Bars at the sides change the left
// edge in the same way.
POINT windClearTaskBar(const RECT& o, const RECT& bar, const RECT& work) {
  POINT at{o.left, o.top};
  bool across = o.left < bar.right && o.right > bar.left;
  bool overlaps = (o.top > bar.top && o.top < bar.bottom) || (bar.top > o.top && bar.top < o.bottom);
  if (!across || !overlaps) return at;
  if (bar.top > 0) {
    int32_t top = o.top - (bar.bottom - bar.top);
    if (top > work.top) at.y = top;
  } else if (bar.bottom < work.bottom) {
    int32_t top = o.top + bar.bottom;
    if (top < work.bottom) at.y = top;
  } else if (bar.right < work.right) {
    int32_t left = o.left + bar.right;
    if (left < work.right) at.x = left;
  } else {
    int32_t left = o.left - (bar.right - bar.left);
    if (left > work.left) at.x = left;
  }
  return at;
}

void windCreate(const int32_t* rect, const char* title, int32_t kind, Wind** out, int32_t visible, int32_t grab,
                int32_t sizing) {
  Wind* w = nullptr;
  uAllocT(&w, nullptr, 1);
  w->cls = ws.cls;
  w->ref = 1;
  w->kind = static_cast<uint16_t>(kind);
  uiRectCopy(rect, w->box);
  // The record is linked and handed out before there is a window, so *out is set on failure too;
  // callers tell failure by the null handle.
  windLink(w);
  *out = w;

  const WindClassRow* row = windClassRow(kind);
  HWND h;
  if (row) {
    RECT r = outerRect(w, rect);
    if (row->creation == 3) {
      // The parent is taken and cleared before the call, so it can't be reused by a later child
      // window.
      HWND parent = ws.childParent;
      ws.childParent = HWND{};
      h = windFrameSeams.createChild(parent, row->name, row->style, title, &r, 0, w);
    } else {
      h = windFrameSeams.create(row->name, row->style | (sizing ? WS_THICKFRAME : 0), row->exStyle, title, &r,
                                row->creation, w);
    }
  }
  if (!row || !h) {
    uError(131, "WUnable to create new window", nullptr);
    return;
  }
  w->hwnd = h;
  // From here windFromHwnd can find the record from the handle.
  SetWindowLongPtrA(h, 0, reinterpret_cast<LONG_PTR>(w));
  windAdoptTimer(w);
  if (kind == kWindDoc) w->flags |= kWindActive;
  RECT wr{};
  GetWindowRect(h, &wr);
  // outer[2] and outer[3] hold the real width and height, read back because Windows may have
  // adjusted the size asked for.
  w->outer[2] = wr.right - wr.left;
  w->outer[3] = wr.bottom - wr.top;

  if (kind == kWindXTool) {
    RECT bar, work;
    POINT at{wr.left, wr.top};
    if (windFrameSeams.taskBar(&bar) && SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
      at = windClearTaskBar(wr, bar, work);
    MoveWindow(h, at.x, at.y, w->outer[2], w->outer[3], FALSE);
  }
  if (grab) {
    w->flags |= kWindGrab;
    SetCapture(h);
    ws.grabActive = true;
  }
  // Class device contexts are the windows' own: these colours persist.
  HWND previous;
  // The drawing layer's current window is shared, so it is saved here and put back once the new
  // window's colour is set.
  gxGetWindow(&previous);
  gxSetWindow(h);
  gxColor(7);
  if (HDC dc = GetDC(h)) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    ReleaseDC(h, dc);
  }
  gxSetWindow(previous);
  if (visible) windShow(h, visible);
  // Child windows (creation 3) neither become the last document nor take the activation here.
  if (row->creation != 3) {
    if (kind == kWindDoc) ws.lastDoc = w;
    // A tool window with the small caption leaves the activation where it is.
    if (kind != kWindXTool) SetActiveWindow(h);
  }
  windActivate(w, 1);
}

// Wraps a drawing surface in a record without creating a window. The hidden flag keeps windRelease
// from calling windShow on the surface. Only the size of the page is kept: 10, 20, 110, 220 gives
// a width of 100 and a height of 200.
Wind* windCreateOffscreen(HWND surface, const int32_t* page) {
  Wind* w = nullptr;
  uAllocT(&w, nullptr, 1);
  w->cls = ws.cls;
  w->ref = 1;
  w->flags = kWindHidden;
  w->kind = kWindOffscreen;
  w->hwnd = surface;
  w->width = page[2] - page[0];
  w->height = page[3] - page[1];
  windLink(w);
  return w;
}

// The window is created hidden, the script's "aNewWind" fills it, and only then is it shown. The
// creation's reference is still held while the script runs, so *out can be read afterwards even if
// the script drops its value.
void windNewDocWindow(const int32_t* rect, const char* title, Wind** out) {
  windCreate(rect, title, kWindDoc, out, 0, 0, 0);
  FeObj v;
  feFobMake(&v, *out);  // the script's own reference
  if (fePushFree(&feOperandStack, &v) == 0) feExecuteX("aNewWind");
  else feFree(&v);
  windShow((*out)->hwnd, 1);
}

// Drops one reference and takes the record apart when the last one goes. The order matters: hiding
// needs the record still listed and tied to its window so that dialogs are recounted, and the
// timer needs the handle. Unlinking and freeing come last.
int32_t windRelease(Wind* w) {
  if (!w || w->ref == 255) return 0;
  if (w->ref >= 2) {
    --w->ref;
    return 0;
  }
  // Messages sent while the window goes take and drop their reference on a
  // record that must not be released a second time.
  w->ref = 255;
  if (!(w->flags & kWindHidden)) windShow(w->hwnd, 0);
  clearTimer(w);
  if (ws.lastDoc == w) ws.lastDoc = nullptr;
  destroyWindowOf(w);
  if (w->flags & kWindGrab) {
    ws.grabActive = false;
    ReleaseCapture();
  }
  unlink(w);
  freeWinddata(w);
  uFree(&w->objects);
  uFree(&w);
  return 0;
}

// Reuses the first empty slot, otherwise grows the array by one. An object attached twice fills
// two slots and holds two references.
void windAttach(Wind* w, void* object) {
  if (!w || !object) return;
  int32_t slot = 0;
  while (slot < w->objectCount && w->objects[slot]) ++slot;
  if (slot == w->objectCount) uAllocT(&w->objects, &w->objectCap, ++w->objectCount);
  w->objects[slot] = object;
  windRetain(w);
}

// Clears each slot holding the object and drops one reference per slot. The extra reference taken
// first keeps the record alive while the loop still reads it; the end gives it back, which may
// free the record.
int32_t windDetach(Wind* w, void* object) {
  if (!w) return 0;
  windRetain(w);
  for (int32_t i = 0; i < w->objectCount; ++i)
    if (w->objects[i] == object) {
      w->objects[i] = nullptr;
      windDropRef(w);
    }
  if (w->ref == 255) return 0;
  if (w->ref >= 2) {
    --w->ref;
    return 0;
  }
  return windRelease(w);
}

// Fails for everything until windInit has set the class id, since a zero ws.cls is refused.
int windCheck(const void* w) {
  return w && ws.cls && static_cast<const Wind*>(w)->cls == ws.cls ? 0 : FE_TYPECHECK;
}

void windGetHwnd(const Wind* w, HWND* out) {
  if (w) *out = w->hwnd;
}

void windFromHwnd(HWND hwnd, Wind** out) {
  *out = nullptr;
  if (!hwnd) return;
  // This handle stands for the print port and carries no record pointer, so the list is searched
  // instead.
  if (hwnd == kGxPortWindow) {
    // A printed page: the newest off-screen record drawing on the port.
    for (Wind* r = ws.list; r; r = r->next) {
      if (r->kind == kWindOffscreen && r->hwnd == hwnd) {
        *out = r;
        return;
      }
    }
    return;
  }
  auto* w = reinterpret_cast<Wind*>(GetWindowLongPtrA(hwnd, 0));
  // isLive must come before windCheck, which reads the record: a pointer left in the window is
  // followed only if it is still on the list.
  if (w && isLive(w) && windCheck(w) == 0) *out = w;
}

void windClientRect(const Wind* w, int32_t* rect) {
  if (w->kind == kWindOffscreen) {
    rect[0] = rect[1] = 0;
    rect[2] = w->width;
    rect[3] = w->height;
    return;
  }
  RECT c{};
  if (w->hwnd) GetClientRect(w->hwnd, &c);
  rect[0] = c.left, rect[1] = c.top, rect[2] = c.right, rect[3] = c.bottom;
}

// Returns -1 when offsets shrink the client rectangle, and 0 when all four are zero. A client area
// of 400 by 300 with offsets 10, 20, 30, 40 gives 10, 20, 370, 260.
int32_t windDrawRect(const Wind* w, int32_t* rect) {
  if (w->kind == kWindScrollBox || w->kind == kWindFeedbackBox) return 0;
  windClientRect(w, rect);
  if (!w->offsets[0] && !w->offsets[1] && !w->offsets[2] && !w->offsets[3]) return 0;
  rect[0] += w->offsets[0];
  rect[1] += w->offsets[1];
  rect[2] -= w->offsets[2];
  rect[3] -= w->offsets[3];
  return -1;
}

int32_t windPtInDrawRect(const Wind* w, POINT point) {
  int32_t r[4];
  windDrawRect(w, r);
  GxRect g{r[0], r[1], r[2], r[3]};
  return gxPtInRect(point, &g);
}

void windClipRect(const Wind* w, const int32_t* rect, int32_t* out) {
  // Outside a paint there is no update area to cut to, so the rectangle passes through unchanged.
  if (!w->painting) {
    uiRectCopy(rect, out);
    return;
  }
  GxRect a{rect[0], rect[1], rect[2], rect[3]}, b{w->paint[0], w->paint[1], w->paint[2], w->paint[3]}, r;
  gxIntersectRect(&a, &b, &r);
  out[0] = r.left, out[1] = r.top, out[2] = r.right, out[3] = r.bottom;
}

void windSetPort(const Wind* w) { gxSetWindow(w ? w->hwnd : HWND{}); }

int32_t windIsVisible(const Wind* w) { return w && w->hwnd && IsWindowVisible(w->hwnd) ? 1 : 0; }

// The flag is changed before countDialogs, which reads it, and both come before ShowWindow. So
// when the last dialog is hidden the other windows are already enabled and can take the
// activation.
void windShow(HWND hwnd, int32_t show) {
  if (!hwnd) return;
  if (!show && GetCapture() == hwnd) ReleaseCapture();
  Wind* w;
  windFromHwnd(hwnd, &w);
  if (w) {
    w->flags = show ? (w->flags & ~kWindHidden) : (w->flags | kWindHidden);
    if (w->kind == kWindDialog) countDialogs();
  }
  ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
  if (!show && w && w->kind == kWindDoc && (w->flags & kWindActive)) {
    // A hidden document must not stay the active one, so the MDI client is told to move on to the
    // next.
    if (HWND client = windFrameSeams.mdiClient()) SendMessageA(client, WM_MDINEXT, hwnd.v, 0);
    w->flags &= ~kWindActive;
  }
}

// Document windows are MDI children and are activated through the MDI client. A small-caption tool
// window passes the activation to its owner instead of taking it. Does nothing once the window is
// gone.
void windActivate(Wind* w, int32_t flag) {
  if (!flag || !w || !w->hwnd) return;
  if (w->kind == kWindDoc) {
    if (HWND client = windFrameSeams.mdiClient()) SendMessageA(client, WM_MDIACTIVATE, w->hwnd.v, 0);
    return;
  }
  HWND target = w->kind == kWindXTool ? GetWindow(w->hwnd, GW_OWNER) : w->hwnd;
  if (target && GetActiveWindow() != target) SetActiveWindow(target);
}

void windSetTitle(Wind* w, const char* text, int32_t length) {
  if (!w || !w->hwnd) return;
  // The text comes with a length and may lack a terminator, which SetWindowTextA needs.
  std::string copy(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0);
  SetWindowTextA(w->hwnd, copy.c_str());
}

// The handles are collected first because WM_CLOSE can free records and change the list while it
// is being walked. Only the plain "tool" kind is closed.
void windCloseTools() {
  std::vector<HWND> tools;
  for (const Wind* r = ws.list; r; r = r->next)
    if (r->kind == kWindTool && r->hwnd) tools.push_back(r->hwnd);
  for (HWND h : tools) SendMessageA(h, WM_CLOSE, 0, 0);
}

HWND windCreateControl(Wind* w, const char* className, DWORD style, const char* text, const int32_t* rect,
                       int32_t id) {
  if (!w || !w->hwnd) return {};
  RECT r = toRect(rect);
  // The id is cut to 16 bits, the width WM_COMMAND has for a control id.
  return windFrameSeams.createChild(w->hwnd, className, style, text, &r, static_cast<uint16_t>(id), nullptr);
}

void windFullBox(const Wind*, int32_t* rect) {
  rect[0] = rect[1] = 0;
  rect[2] = rect[3] = 16384;
}

// The buffer holds 31 characters and a terminator, so titles are told apart by their first 31
// characters only. The first visible window that matches decides: if it doesn't hold exactly one
// dialog the result is null, and no later window is tried.
void* windFindDialog(const char* title) {
  for (const Wind* r = ws.list; r; r = r->next) {
    if (!r->hwnd || !IsWindowVisible(r->hwnd)) continue;
    char text[32];
    GetWindowTextA(r->hwnd, text, sizeof text);
    if (std::strncmp(text, title, 31) != 0) continue;
    void* found = nullptr;
    int32_t dialogs = 0;
    for (int32_t i = 0; i < r->objectCount && r->objects[i]; ++i)
      if (objInClass(r->objects[i], "dialog") == 1) {
        found = r->objects[i];
        ++dialogs;
      }
    return dialogs == 1 ? found : nullptr;
  }
  return nullptr;
}

// Each dialog is placed after the handle the one before it returned, so slot order becomes window
// order.
void windPlaceDialogs(Wind* w) {
  if (!w || !dlgClass()) return;
  HWND after{};
  for (int32_t i = 0; i < w->objectCount; ++i)
    if (void* o = w->objects[i]; o && static_cast<ObjHeader*>(o)->cls == dlgClass())
      after = dlgPlace(static_cast<DlgRec*>(o), after);
}

bool windIsKey(const FeObj* key) {
  AChklValue rec;
  // False before windInit and after windExit, when there is no key table.
  return ws.keys && uiAIdl(ws.keys, key, &rec) != 0;
}

void windLink(Wind* w) {
  w->next = ws.list;
  ws.list = w;
}

void windSetChildParent(HWND parent) { ws.childParent = parent; }
int32_t windVisibleDialogs() { return ws.visibleDialogs; }

// The counterpart of destroyWindowOf for a window that is going by itself: it cuts the tie both
// ways but doesn't destroy the window or free the record. The timer is stopped before the handle
// is cleared.
void windForget(Wind* w) {
  if (w->flags & kWindGrab) ReleaseCapture();
  clearTimer(w);
  w->flags |= kWindClosed;
  if (w->hwnd) SetWindowLongPtrA(w->hwnd, 0, 0);
  w->hwnd = HWND{};
  // A visible dialog that goes must not leave the other windows disabled.
  if (w->kind == kWindDialog) countDialogs();
}

Wind* windTimerOwner() { return ws.timerOwner; }
void windSetTimerOwner(Wind* w) { ws.timerOwner = w; }
bool windGrabActive() { return ws.grabActive; }
void windSetGrabActive(bool on) { ws.grabActive = on; }
Wind* windLastDoc() { return ws.lastDoc; }

int32_t uiEventHook(int32_t kind, intptr_t a, intptr_t b, void* pointer) {
  return ws.hook ? ws.hook(kind, a, b, pointer) : 0;
}

// Returns the hook that was set, so a caller can put it back or pass events on to it.
UiEventHook uiSetEventHook(UiEventHook hook) {
  UiEventHook was = ws.hook;
  ws.hook = hook;
  return was;
}

// On an error in the arguments or a failed creation *out is null.
int windOpWind(const FeObj* arg, void** out) {
  Wind* w = nullptr;
  int rc = windMake(arg, 0, &w);
  *out = w;
  return rc;
}

int windMake(const FeObj* arg, int32_t sizing, Wind** out) {
  WindArgs args;
  if (int rc = readArgs(arg, args)) return rc;
  Wind* w = nullptr;
  windCreate(args.rect, args.title, args.kind, &w, args.visible, args.grab, sizing);
  if (!w->hwnd) {
    // The creation's reference is the only one here, so this frees the record windCreate left
    // without a window.
    windRelease(w);
    return FE_IOERROR;
  }
  if (w->kind != kWindScrollBox && w->kind != kWindFeedbackBox) uiRectCopy(args.offsets, w->offsets);
  if (args.showUpdate) w->flags |= kWindShowUpdate;
  // The caller's value takes the creation's reference.
  w->ref = 0;
  *out = w;
  return 0;
}

int windInvertDisplay(int32_t on) {
  // Must come before uiDocBrush, which picks the brush by the inverted state.
  uiColorSeams.setInverted(on != 0);
  HBRUSH brush = uiDocBrush();
  for (const Wind* r = ws.list; r; r = r->next) {
    if (r->kind != kWindDoc || !r->hwnd) continue;
    // The class brush paints the background, so the window is also invalidated with erasing to
    // show the change.
    SetClassLongPtrA(r->hwnd, GCLP_HBRBACKGROUND, static_cast<LONG_PTR>(brush.v));
    InvalidateRect(r->hwnd, nullptr, TRUE);
  }
  return 0;
}

void windInit() {
  // The class id comes first, since records copy it from ws.cls and windCheck compares against it.
  ws.cls = objClassDefD("window", 0, windMethod);
  uiDefAChkl(&ws.keys, kKeys);
  windRegisterClasses();
}

void windExit() {
  // Freeing a value may release other windows: start again from the head.
  for (bool again = true; again;) {
    again = false;
    for (Wind* r = ws.list; r; r = r->next)
      if (!feIs(&r->winddata, FeType::Empty)) {
        freeWinddata(r);
        again = true;
        break;
      }
  }
  // Every window goes now. A record that a script value still holds stays
  // until the interpreter frees that value, which comes later at shutdown.
  while (Wind* w = ws.list) {
    // Taken off the list before its window is destroyed, so the loop moves on whatever the
    // destruction calls back.
    ws.list = w->next;
    w->next = nullptr;
    clearTimer(w);
    destroyWindowOf(w);
    if (w->flags & kWindGrab) ReleaseCapture();
    // Records with references left stay allocated, closed and without a handle; windRelease frees
    // them later and finds little left to undo.
    if (w->ref == 0) {
      uFree(&w->objects);
      uFree(&w);
    }
  }
  windUnregisterClasses();
  uiAChklFree(&ws.keys);
  // The class id survives the reset because values freed later still reach windMethod and
  // windCheck.
  const uint16_t cls = ws.cls;
  const UiEventHook hook = ws.hook;
  ws = WindState{};
  ws.cls = cls;
  ws.hook = hook;
}
