// Script that a list box runs (its action, "delete", "onvis", "onlock",
// "dblclick") may rebuild or remove its own item or close the dialog's
// window: the list box keeps its dialog busy while the entries run and
// afterwards touches its dialog or window only while it is still attached.
#include "ui/lboxctl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/string.h"
#include "model/achkl.h"
#include "platform/win/controls.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "ui/uiutil.h"
#include "ui/windproc.h"
#include "gx/gx.h"

namespace {

constexpr int32_t kEntryMax = 254;  // characters kept of an entry
constexpr int32_t kColumnWidth = 20;
constexpr uint16_t kTypeCode = kCtlCommand;

enum Key : int32_t {
  kBbox = 1, kHScroll, kVScroll, kSize, kStyle, kFont, kEnable, kSel, kOnlyOne, kNoDisjoint, kList,
  kExtendDrag, kNoExtend, kUseSense, kNoNilHilite, kNoRect, kSpec, kDbox, kCheck, kCheckable, kLockList,
  kOnLockKey, kOnReorder, kVisList, kOnVisKey,
};

// The type text goes with the member that applyKey reads from the checked value: a "B" key is read
// from number, a "4i" key through ptr as four integers, and an "O" key through ptr as an object.
// The zero row ends the table.
constexpr AChklDef kKeys[] = {
    {kBbox, "bbox", "4i"},        {kHScroll, "hscroll", "B"},    {kVScroll, "vscroll", "B"},
    {kSize, "size", "I"},         {kStyle, "style", "S"},        {kFont, "font", "P"},
    {kEnable, "enable", "B"},     {kSel, "sel", "O"},            {kOnlyOne, "onlyone", "B"},
    {kNoDisjoint, "nodisjoint", "B"}, {kList, "list", "O"},      {kExtendDrag, "extenddrag", "B"},
    {kNoExtend, "noextend", "B"}, {kUseSense, "usesense", "B"},  {kNoNilHilite, "nonilhilite", "B"},
    {kNoRect, "norect", "B"},     {kSpec, "spec", "B"},          {kDbox, "dbox", "4i"},
    {kCheck, "check", "O"},       {kCheckable, "checkable", "B"}, {kLockList, "locklist", "O"},
    {kOnLockKey, "onlock", "O"},  {kOnReorder, "onreorder", "O"}, {kVisList, "vislist", "O"},
    {kOnVisKey, "onvis", "O"},    {0, nullptr, nullptr}};

// Keys that only set or clear a flag.
struct FlagKey {
  int32_t key;
  uint32_t flag;
};
constexpr FlagKey kFlagKeys[] = {
    {kHScroll, kLboxHScroll},       {kVScroll, kLboxVScroll}, {kOnlyOne, kLboxOnlyOne},
    {kNoDisjoint, kLboxNoDisjoint}, {kExtendDrag, kLboxExtendDrag}, {kNoExtend, kLboxNoExtend},
    {kUseSense, kLboxUseSense},     {kNoNilHilite, kLboxNoNilHilite}, {kNoRect, kLboxNoRect},
    {kSpec, kLboxSpec},             {kCheckable, kLboxCheckable}};

// 16 × 16 one-bit icons of the three columns, a set bit is ink.
constexpr uint16_t kVisIcon[16] = {0x0000, 0x0000, 0x0000, 0x07E0, 0x1818, 0x2004, 0x43C2, 0x8421,
                                   0x8421, 0x43C2, 0x2004, 0x1818, 0x07E0, 0x0000, 0x0000, 0x0000};
constexpr uint16_t kLockIcon[16] = {0x0000, 0x03C0, 0x0420, 0x0810, 0x0810, 0x0810, 0x1FF8, 0x1FF8,
                                    0x1E78, 0x1E78, 0x1F78, 0x1FF8, 0x1FF8, 0x0000, 0x0000, 0x0000};
constexpr uint16_t kCheckIcon[16] = {0x0000, 0x0000, 0x0002, 0x0006, 0x000E, 0x001C, 0x0038, 0x6070,
                                     0x70E0, 0x39C0, 0x1F80, 0x0F00, 0x0600, 0x0000, 0x0000, 0x0000};

// State shared by all list boxes: the class and key table that lboxInit sets up, the chain of
// records that the lookups by window and by id walk, and the icons made at the first drawing.
struct State {
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
  LboxCtl* list = nullptr;
  WNDPROC listProc = nullptr;  // the system list box's procedure, the same for all
  HBITMAP vis, lock, check;
  bool loaded = false;
};
State ls;

// Create marks values met while create walks the item's dictionary. Position, selection and column
// marks are skipped then: the box is already placed, and the others need the finished list of
// entries, so create applies them afterwards as Update.
enum class Apply { Create, Update };

// ---- Entries ------------------------------------------------------------------------------------

std::string entryText(HWND hwnd, int32_t index) {
  // LB_GETTEXTLEN leaves out the NUL and may report more than the text holds, hence the extra byte
  // and the cut at the first NUL below. A bad index gives -1 and so an empty text.
  const LRESULT n = SendMessageA(hwnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n) + 1, '\0');
  SendMessageA(hwnd, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The first entry with exactly the text, or -1.
int32_t findExact(const LboxCtl* c, const char* text, int32_t length) {
  // LB_FINDSTRINGEXACT ignores case, so the entries are read and compared one by one: "WALL" does
  // not find "Wall".
  const std::string want(text, static_cast<size_t>(length));
  const auto n = static_cast<int32_t>(SendMessageA(c->hwnd, LB_GETCOUNT, 0, 0));
  for (int32_t i = 0; i < n; ++i)
    if (entryText(c->hwnd, i) == want) return i;
  return -1;
}

// Redrawing off while the program changes a visible list; on again with
// the whole list invalidated.
struct Freeze {
  // A hidden window is left alone, because WM_SETREDRAW with TRUE would also make it visible. A
  // null handle is allowed and makes the whole object do nothing.
  explicit Freeze(HWND h) : hwnd(h), visible(h && IsWindowVisible(h)) {
    if (visible) SendMessageA(hwnd, WM_SETREDRAW, FALSE, 0);
  }
  ~Freeze() {
    if (visible) SendMessageA(hwnd, WM_SETREDRAW, TRUE, 0);
    if (hwnd) InvalidateRect(hwnd, nullptr, TRUE);
  }
  HWND hwnd;
  bool visible;
};

// Replaces all entries and keeps a single selection by its text, since its index may differ in the
// new list. The box is emptied before the value is checked, so a value of the wrong type returns
// FE_TYPECHECK with no entries left and count 0.
int fill(LboxCtl* c, const FeObj* list) {
  if (!c->hwnd) return 0;
  Freeze freeze(c->hwnd);
  std::string kept;
  bool keep = false;
  if (c->flags & kLboxOnlyOne) {
    const auto sel = static_cast<int32_t>(SendMessageA(c->hwnd, LB_GETCURSEL, 0, 0));
    if (sel >= 0) {
      kept = entryText(c->hwnd, sel);
      keep = true;
    }
  }
  SendMessageA(c->hwnd, LB_RESETCONTENT, 0, 0);
  c->count = 0;
  if (!feIs(list, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(list);
  for (int32_t i = 0; i < n; ++i)
    if (!feIs(feArrayAt(list, i), FeType::String)) return FE_TYPECHECK;
  c->count = n;
  char buffer[kEntryMax + 1];
  for (int32_t i = 0; i < n; ++i) {
    const char* text;
    int32_t length;
    uiValString(feArrayAt(list, i), &text, &length);
    length = std::min(length, kEntryMax);
    std::memcpy(buffer, text, static_cast<size_t>(length));
    buffer[length] = '\0';
    const LRESULT at = SendMessageA(c->hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(buffer));
    // New entries start with the shown-column bits and no marks, so filling the list again drops
    // the marks that columns set earlier.
    if (at >= 0) SendMessageA(c->hwnd, LB_SETITEMDATA, static_cast<WPARAM>(at), c->columns);
  }
  if (keep) {
    const int32_t at = findExact(c, kept.data(), static_cast<int32_t>(kept.size()));
    if (at >= 0) SendMessageA(c->hwnd, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  return 0;
}

// Elements may be indexes or entry texts, so the array that storeBack writes can be applied again.
// Elements that are neither, negative indexes and texts without a match are skipped without an
// error.
void select(LboxCtl* c, const FeObj* sel) {
  if (!c->hwnd || !feIs(sel, FeType::Array)) return;
  Freeze freeze(c->hwnd);
  const bool single = c->flags & kLboxOnlyOne;
  // While this flag is set, relayed ignores selection notices, so a change made by the program
  // does not run the action script.
  c->flags |= kLboxBusy;
  if (single) SendMessageA(c->hwnd, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  else SendMessageA(c->hwnd, LB_SETSEL, FALSE, -1);
  // Last to first, so with a single selection the first element wins.
  for (int32_t i = feArrayLength(sel) - 1; i >= 0; --i) {
    const FeObj* e = feArrayAt(sel, i);
    int32_t at = -1;
    const char* text;
    int32_t length;
    if (feIs(e, FeType::Int)) at = feValInt(e);
    else if (uiValString(e, &text, &length) == 0) at = findExact(c, text, length);
    else continue;
    if (at < 0) continue;
    if (single) SendMessageA(c->hwnd, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    else SendMessageA(c->hwnd, LB_SETSEL, TRUE, at);
  }
  c->flags &= ~kLboxBusy;
}

// Shows the column of state bit b and marks the entries the array names.
int columns(LboxCtl* c, const FeObj* names, uint32_t b) {
  if (!feIs(names, FeType::Array)) return FE_TYPECHECK;
  if (!c->hwnd) return 0;
  Freeze freeze(c->hwnd);
  // The low bits of an entry's data are its marks; the same bits 16 places higher say which
  // columns are shown. The shown bit is also kept in the record, so that entries added later by
  // fill have the column too.
  c->columns |= b << 16;
  const auto n = static_cast<int32_t>(SendMessageA(c->hwnd, LB_GETCOUNT, 0, 0));
  for (int32_t i = 0; i < n; ++i) {
    auto data = static_cast<uint32_t>(SendMessageA(c->hwnd, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    // Shows the column on every entry and clears its mark, so only the names given end up marked:
    // with b = 2, data 0x2 becomes 0x20000.
    SendMessageA(c->hwnd, LB_SETITEMDATA, static_cast<WPARAM>(i), ((data | (b << 16)) & ~b));
  }
  int rc = 0;
  for (int32_t k = 0; k < feArrayLength(names); ++k) {
    const char* text;
    int32_t length;
    if (uiValString(feArrayAt(names, k), &text, &length) != 0) {
      rc = FE_TYPECHECK;
      continue;
    }
    const std::string want(text, static_cast<size_t>(length));
    for (int32_t i = 0; i < n; ++i) {
      if (entryText(c->hwnd, i) != want) continue;
      auto data = static_cast<uint32_t>(SendMessageA(c->hwnd, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
      SendMessageA(c->hwnd, LB_SETITEMDATA, static_cast<WPARAM>(i), data | b);
    }
  }
  return rc;
}

// ---- Keys ---------------------------------------------------------------------------------------

void moveTo(LboxCtl* c, const int32_t* box) {
  uiRectCopy(box, c->box);
  dlgToWindow(c->dlg, c->box);
  if (c->hwnd) uiMoveWindow(c->hwnd, c->box);
}

int applyKey(LboxCtl* c, const FeObj* key, const FeObj* value, Apply when) {
  AChklValue rec;
  const int id = uiAChkl(ls.keys, key, value, &rec);
  if (id == 0) return 0;
  for (const FlagKey& f : kFlagKeys)
    if (f.key == id) {
      c->flags = rec.number ? c->flags | f.flag : c->flags & ~f.flag;
      return 0;
    }
  const auto* obj = static_cast<const FeObj*>(rec.ptr);
  switch (id) {
    case kBbox:
    case kDbox: {
      if (when == Apply::Create) return 0;
      int32_t box[4];
      uiRectCopy(static_cast<int32_t*>(rec.ptr), box);
      if (id == kDbox) uiDlgToPixels(box);
      moveTo(c, box);
      return 0;
    }
    case kSize:
    case kStyle:
    case kFont: return uiFontSpecPut(key, value, &c->font);
    case kEnable:
      c->flags = rec.number ? c->flags | kLboxEnabled : c->flags & ~kLboxEnabled;
      if (c->hwnd) EnableWindow(c->hwnd, rec.number ? TRUE : FALSE);
      return 0;
    case kList: return fill(c, obj);
    case kSel:
      if (when == Apply::Update) select(c, obj);
      return 0;
    case kCheck: return when == Apply::Update ? columns(c, obj, kLboxChecked) : 0;
    case kLockList: return when == Apply::Update ? columns(c, obj, kLboxLocked) : 0;
    case kVisList: return when == Apply::Update ? columns(c, obj, kLboxVisible) : 0;
    // The flag only notes that the item has this script; click tests it and runs the script by
    // name.
    case kOnLockKey: c->flags |= kLboxOnLock; return 0;
    case kOnReorder: c->flags |= kLboxOnReorder; return 0;
    case kOnVisKey: c->flags |= kLboxOnVis; return 0;
    default: return 0;
  }
}

int applyAtCreation(void* data, const FeObj* key, const FeObj* value, intptr_t) {
  return applyKey(static_cast<LboxCtl*>(data), key, value, Apply::Create);
}

// Applies the dictionary's value under the id's key as an update.
void applyLater(LboxCtl* c, const FeObj* item, int32_t id) {
  uiAChklApply(item, ls.keys, id,
               [](void* data, const FeObj* key, const FeObj* value, intptr_t) {
                 return applyKey(static_cast<LboxCtl*>(data), key, value, Apply::Update);
               },
               c, 0);
}

// ---- The record ---------------------------------------------------------------------------------

void unlink(LboxCtl* c) {
  for (LboxCtl** p = &ls.list; *p; p = &(*p)->next)
    if (*p == c) {
      *p = c->next;
      return;
    }
}

LboxCtl* findById(UINT id) {
  for (LboxCtl* c = ls.list; c; c = c->next)
    if (c->id == static_cast<uint16_t>(id)) return c;
  return nullptr;
}

bool itemBox(const FeObj* item, const char* key, int32_t* box) {
  AChklValue rec;
  const int32_t id = std::strcmp(key, "dbox") == 0 ? kDbox : kBbox;
  if (uiADictChkl(ls.keys, item, id, &rec) != id) return false;
  uiRectCopy(static_cast<int32_t*>(rec.ptr), box);
  return true;
}

LRESULT CALLBACK lboxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Builds record and window in a fixed order. The style is settled before the window exists,
// because the kind of selection cannot be changed on a finished list box. Subclassing comes next,
// then the item's keys, and last the selection, font and marks. If the window cannot be made, the
// record stays attached with a null hwnd, a case in which fill, select and columns change no
// entries.
int create(const CtlCreateArgs* args) {
  LboxCtl* c = nullptr;
  uAllocT(&c, nullptr, 1);
  c->cls = args->cls;
  c->flags = kLboxEnabled;
  c->item = args->index;
  c->dlg = args->dlg;
  c->next = ls.list;
  ls.list = c;
  c->id = static_cast<uint16_t>(dlgNewCtlId());
  args->slot->ctl = c;

  AChklValue rec;
  DWORD style = LBS_EXTENDEDSEL | LBS_MULTIPLESEL;
  if (uiADictChkl(ls.keys, args->item, kOnlyOne, &rec) == kOnlyOne && rec.number) {
    style = 0;
    c->flags |= kLboxOnlyOne;
  }
  if (uiADictChkl(ls.keys, args->item, kVScroll, &rec) == kVScroll && rec.number) style |= WS_VSCROLL;
  if (uiADictChkl(ls.keys, args->item, kHScroll, &rec) == kHScroll && rec.number) style |= WS_HSCROLL;

  // When the item has both boxes, dbox wins. It is turned into pixels before dlgToWindow converts
  // the result to window coordinates.
  if (itemBox(args->item, "dbox", c->box)) uiDlgToPixels(c->box);
  else itemBox(args->item, "bbox", c->box);
  dlgToWindow(c->dlg, c->box);

  style |= WS_CLIPSIBLINGS | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY;
  // The window asks for its entry height before it exists for us: the
  // record is found by its control id meanwhile.
  c->hwnd = windCreateControl(c->dlg->wind, "listbox", style, "", c->box, c->id);
  if (!c->hwnd) return 0;
  auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(c->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&lboxWndProc)));
  if (!ls.listProc) ls.listProc = previous;

  uiDictForAll(args->item, applyAtCreation, c, 0);
  // Entries must exist before they can be selected, and the dictionary may deliver sel ahead of
  // list. The column marks are applied late for the same reason.
  applyLater(c, args->item, kSel);
  c->hfont = uiFontOf(c->dlg, &c->font);
  // This message reaches lboxWndProc, which sets the entry height from the font, so the window has
  // to be subclassed by now.
  if (c->hfont) SendMessageA(c->hwnd, WM_SETFONT, static_cast<WPARAM>(c->hfont.v), FALSE);
  ShowWindow(c->hwnd, SW_SHOWNA);
  for (int32_t id : {kCheck, kLockList, kVisList}) applyLater(c, args->item, id);
  ShowWindow(c->hwnd, SW_SHOWNA);
  return 0;
}

// The record leaves the chain first, so messages sent while the window is destroyed find no record
// and go to the system procedure. The window may already be gone with its parent, hence the
// IsWindow test.
void destroy(LboxCtl* c) {
  unlink(c);
  if (c->hwnd && IsWindow(c->hwnd)) DestroyWindow(c->hwnd);
  uFree(&c);
}

// Answers 1 for any WM_COMMAND of this control, whatever its code, and 0 for other messages. The
// double-click state is recorded before the script runs, so that storeBack can report it. Nothing
// reads c after dlgExec, because the script may remove the item.
int32_t relayed(LboxCtl* c, UINT msg, WPARAM wParam) {
  if (msg != WM_COMMAND || LOWORD(wParam) != c->id) return 0;
  const WORD code = HIWORD(wParam);
  if ((code == LBN_SELCHANGE || code == LBN_DBLCLK) && !(c->flags & kLboxBusy)) {
    c->flags = code == LBN_DBLCLK ? c->flags | kLboxDblClick : c->flags & ~kLboxDblClick;
    dlgExec(c->dlg, c->item, "action");
  }
  return 1;
}

// Takes over value: it is freed here once stored, so the caller must not free it and may reuse the
// variable.
void put(LboxCtl* c, const char* key, FeObj* value) {
  uiSubDictPut(&c->dlg->dict, c->item, key, value);
  feFree(value);
}

// Writes the current box, selection and double-click state into the item's dictionary. The box is
// converted on a copy, so the record keeps its window coordinates. The selection becomes an array
// of indexes, empty when nothing is selected or there is no window.
void storeBack(LboxCtl* c) {
  FeObj v;
  int32_t box[4];
  uiRectCopy(c->box, box);
  dlgFromWindow(c->dlg, box);
  if (uiRectToArray(&v, box) == 0) put(c, "bbox", &v);
  std::vector<FeObj> sel;
  if (c->hwnd) {
    if (c->flags & kLboxOnlyOne) {
      const auto at = static_cast<int32_t>(SendMessageA(c->hwnd, LB_GETCURSEL, 0, 0));
      if (at >= 0) feMakeInt(&sel.emplace_back(), at);
    } else {
      const auto n = static_cast<int32_t>(SendMessageA(c->hwnd, LB_GETSELCOUNT, 0, 0));
      std::vector<int> at(static_cast<size_t>(std::max(n, 0)));
      if (n > 0) SendMessageA(c->hwnd, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(at.data()));
      for (int i : at) feMakeInt(&sel.emplace_back(), i);
    }
  }
  if (feMakeArray(&v, sel.data(), static_cast<int32_t>(sel.size())) == 0) put(c, "sel", &v);
  feMakeBool(&v, (c->flags & kLboxDblClick) != 0);
  put(c, "dblclk", &v);
}

int32_t layout(LboxCtl* c, int32_t sub, intptr_t a, intptr_t b) {
  switch (sub) {
    case kCtlStoreBack: storeBack(c); return 0;
    case kCtlMove:
      uiOffsetRect(c->box, static_cast<int32_t>(a), static_cast<int32_t>(b));
      if (c->hwnd) uiMoveWindow(c->hwnd, c->box);
      return 0;
    default: return 0;
  }
}

// Entry point of the class; what a, b and cc hold depends on msg. Creation makes its own record
// from the arguments and does not use rec. Messages without a case here go on to the parent class.
int32_t method(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t cc) {
  auto* c = static_cast<LboxCtl*>(rec);
  switch (msg) {
    case kObjmCtlCreate: return create(reinterpret_cast<const CtlCreateArgs*>(a));
    case kObjmCtlDestroy: destroy(c); return 0;
    case kObjmCtlMessage: return relayed(c, static_cast<UINT>(a), static_cast<WPARAM>(b));
    case kObjmCtlLayout: return layout(c, static_cast<int32_t>(a), b, cc);
    case kObjmCtlPlace:
      if (!c->hwnd) return 0;
      uiSetZOrder(c->hwnd, HWND{static_cast<uint32_t>(a)});
      *reinterpret_cast<HWND*>(b) = c->hwnd;
      return 1;
    case objmFeAPut: {
      const auto* path = reinterpret_cast<const FeObj*>(a);
      // A path of exactly two elements addresses a key of this item, the second element being the
      // key. Shorter paths are accepted without effect, longer ones refused.
      if (feArrayLength(path) > 2) return FE_LENGTHCHECK;
      if (feArrayLength(path) < 2) return 0;
      return applyKey(c, feArrayAt(path, 1), reinterpret_cast<const FeObj*>(b), Apply::Update);
    }
    default: return objMeth(objClassParent(ls.cls), msg, rec, a, b, cc);
  }
}

// ---- The window ---------------------------------------------------------------------------------

int32_t textHeight(HWND hwnd, HFONT font) {
  // Without a font, the one already in the device context is measured. Both callers take a result
  // of 0 as no measurement and keep the height they have.
  HDC dc = GetDC(hwnd);
  if (!dc) return 0;
  HGDIOBJ old = font ? SelectObject(dc, font) : HGDIOBJ{};
  SIZE size{};
  GetTextExtentPoint32A(dc, "X", 1, &size);
  if (font) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return size.cy;
}

// Runs an entry while the list box's dialog is busy; whether the list box
// is still attached afterwards.
bool runEntry(LboxCtl* c, const char* entry) {
  dlgExec(c->dlg, c->item, entry);
  return dlgCtlLive(c->dlg, c->item, c) && IsWindow(c->hwnd);
}

LRESULT passOn(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ls.listProc ? CallWindowProcA(ls.listProc, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT click(LboxCtl* c, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const int32_t x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
  print("lboxPt: %d,%d\n", x, y);
  DlgBusy busy(c->dlg);
  // The system procedure goes first, so it has handled the click before onvis or onlock runs. It
  // may itself set off the action script through the parent's notification, which is why the list
  // box is checked again before further use.
  const LRESULT r = passOn(hwnd, msg, wParam, lParam);
  if (!dlgCtlLive(c->dlg, c->item, c) || !IsWindow(hwnd)) return r;
  int32_t lockAt = 0;
  // Each column is 20 wide. With onvis present, x from 0 to 19 runs onvis and 20 to 39 runs
  // onlock; without it, onlock takes 0 to 19.
  if (c->flags & kLboxOnVis) {
    if (x >= 0 && x < kColumnWidth && !runEntry(c, "onvis")) return r;
    lockAt = kColumnWidth;
  }
  if ((c->flags & kLboxOnLock) && x >= lockAt && x < lockAt + kColumnWidth) runEntry(c, "onlock");
  return r;
}

LRESULT CALLBACK lboxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LboxCtl* c = lboxFind(hwnd);
  if (!c) return passOn(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_SETFONT: {
      const LRESULT r = passOn(hwnd, msg, wParam, lParam);
      // The height of fixed owner-drawn entries does not follow the font by itself, so it is set
      // again here.
      if (const int32_t h = textHeight(hwnd, HFONT{static_cast<uint32_t>(wParam)}); h > 0)
        SendMessageA(hwnd, LB_SETITEMHEIGHT, 0, h);
      return r;
    }
    case WM_KEYDOWN:
      if (wParam == VK_BACK || wParam == VK_DELETE) {
        DlgBusy busy(c->dlg);
        // The script runs before the system procedure sees the key, which is passed on only if the
        // list box survived.
        if (!runEntry(c, "delete")) return 0;
        return passOn(hwnd, msg, wParam, lParam);
      }
      if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE) {
        // Posted, not sent, so the parent acts on the key after this call has returned and cannot
        // remove the list box in the middle of the message. The system procedure does not get the
        // key, even when there is no parent.
        if (HWND parent = GetParent(hwnd)) PostMessageA(parent, WM_CHAR, wParam, 0);
        return 0;
      }
      return passOn(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN: return click(c, hwnd, msg, wParam, lParam);
    case WM_LBUTTONDBLCLK: {
      DlgBusy busy(c->dlg);
      if (!runEntry(c, "dblclick")) return 0;
      return passOn(hwnd, msg, wParam, lParam);
    }
    default: return passOn(hwnd, msg, wParam, lParam);
  }
}

// ---- Drawing ------------------------------------------------------------------------------------

HBITMAP icon(const uint16_t* rows) {
  uint8_t bits[32];
  // A one-bit bitmap takes its leftmost pixel from the top bit of the first byte, so each row is
  // stored high byte first: 0x07E0 becomes 0x07, 0xE0.
  for (int32_t i = 0; i < 16; ++i) {
    bits[2 * i] = static_cast<uint8_t>(rows[i] >> 8);
    bits[2 * i + 1] = static_cast<uint8_t>(rows[i]);
  }
  return CreateBitmap(16, 16, 1, 1, bits);
}

// Nothing runs the interpreter's exit hooks: the bitmaps live as long as
// the program.
void loadIcons() {
  if (ls.loaded) return;
  ls.loaded = true;
  ls.vis = icon(kVisIcon);
  ls.lock = icon(kLockIcon);
  ls.check = icon(kCheckIcon);
  feAddExitHook([] {
    DeleteObject(ls.vis);
    DeleteObject(ls.lock);
    DeleteObject(ls.check);
    ls.loaded = false;
  });
}

void drawEntry(const DRAWITEMSTRUCT* d) {
  // An item id of -1 stands for no entry, as when an empty list box gets the focus.
  if (static_cast<int32_t>(d->itemID) < 0) return;
  const std::string text = entryText(d->hwndItem, static_cast<int32_t>(d->itemID));
  const auto data = static_cast<uint32_t>(d->itemData);
  RECT r = d->rcItem;
  FillRect(d->hDC, &r, GetSysColorBrush(COLOR_WINDOW));
  SetBkColor(d->hDC, GetSysColor(COLOR_WINDOW));
  SetTextColor(d->hDC, GetSysColor(COLOR_WINDOWTEXT));
  struct Column {
    uint32_t shown, state;
    HBITMAP bitmap;
  } const cols[] = {{kLboxVisColumn, kLboxVisible, ls.vis},
                    {kLboxLockColumn, kLboxLocked, ls.lock},
                    {kLboxCheckColumn, kLboxChecked, ls.check}};
  for (const Column& col : cols) {
    if (!(data & col.shown)) continue;
    if (data & col.state) {
      GxRect box{r.left, r.top, r.left + kColumnWidth, r.bottom};
      gxDrawBitmap(d->hDC, col.bitmap, &box, 1);
    }
    // A shown column takes its width even on an unmarked entry, so the texts line up: with two
    // columns shown, each text starts 40 from the left edge.
    r.left += kColumnWidth;
  }
  DrawTextA(d->hDC, text.c_str(), static_cast<int>(text.size()), &r, 0);
  // Inverts the whole row, columns included, so it has to come after everything else is drawn.
  if (d->itemState & ODS_SELECTED) InvertRect(d->hDC, &d->rcItem);
}

}  // namespace

LboxCtl* lboxFind(HWND hwnd) {
  for (LboxCtl* c = ls.list; c; c = c->next)
    if (c->hwnd == hwnd) return c;
  return nullptr;
}

// Serves WM_MEASUREITEM and WM_DRAWITEM for the list boxes in the chain and returns 1; other
// messages and unknown controls give 0.
int32_t lboxDrawItem(UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_MEASUREITEM) {
    auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    const LboxCtl* c = findById(m->CtlID);
    if (!c) return 0;
    m->itemWidth = 200;
    // This height stands while the record has no window handle yet, as during creation; the
    // WM_SETFONT that create sends later sets the measured one.
    m->itemHeight = 19;
    if (c->hwnd) {
      if (int32_t h = textHeight(c->hwnd, HFONT{}); h > 0) m->itemHeight = static_cast<UINT>(h);
    }
    return 1;
  }
  if (msg != WM_DRAWITEM) return 0;
  const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  if (!lboxFind(d->hwndItem)) return 0;
  loadIcons();
  drawEntry(d);
  return 1;
}

void lboxInit() {
  ls.cls = objClassDefD("lboxctl", 0, method);
  // The old table is released first, so that running this function again does not leave it behind.
  uiAChklFree(&ls.keys);
  uiDefAChkl(&ls.keys, kKeys);
  ctlTypeDef("listbox", ls.cls, kTypeCode);
  uiSeams.lboxOwnerDraw = lboxDrawItem;
}
