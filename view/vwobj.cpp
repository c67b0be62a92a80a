/*
 * Links sheets and views into documents, counts the references to them, and keeps the current
 * sheet, view and model in agreement. A sheet holds a reference to each view in its list and the
 * view stack holds another; a view is freed when its last reference goes. Making a view current
 * brings its sheet, model and document along, while making a sheet current picks one of its views,
 * so a shared flag stops the two directions from calling each other without end. Window work that
 * depends on higher code goes through a replaceable table of functions.
 */
#include "view/vwobj.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "base/message.h"
#include "base/translate.h"
#include "model/cbox.h"
#include "model/ctm.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/vect.h"
#include "model/sieve.h"
#include "gx/gx.h"
#include "ui/menucmd.h"
#include "view/doc.h"
#include "view/modelvars.h"
#include "view/vwdraw.h"
#include "view/vwsheet.h"
#include "view/vwview.h"

namespace {

void noAttach(Sheet* sheet, HWND window) {
  sheet->window = window;
  sheet->shown = static_cast<bool>(window);
}
void noSheetWork(Sheet*) {}
void noActivate(View*) {}
void noOutline(Sheet*, bool) {}
int32_t onePage(Sheet*) { return 1; }
int noPrinting(Sheet*, int32_t, void*, void*) { return kVwNoCurSheet; }
void noFit(Sheet*, const int32_t*, const int32_t*) {}

constexpr VwSheetSeams kStoreOnly = {.attachWindow = noAttach,
                                     .fitDraftView = noSheetWork,
                                     .setTitle = noSheetWork,
                                     .activateView = noActivate,
                                     .invalidate = noSheetWork,
                                     .pageOutline = noOutline,
                                     .pageCount = onePage,
                                     .printPage = noPrinting,
                                     .fitBox = noFit};

uint16_t viewObjCls, sheetCls;
// These two pointers hold no reference, so unlinkView, freeSheet and vwDeleteSheet clear them
// before the record they name can go.
Sheet* curSheet;
View* curView;
std::vector<View*> viewStack;  // each entry holds a reference
constexpr size_t kViewStackGrowBy = 8;
bool settingSheet;

// The view's sheet, its document and its model become current.
void setSheetAndModel(View* view) {
  curSheet = view->sheet;
  vwSetCurModel(view->model);
  Doc* doc = curSheet->doc;
  // The flag makes a vwSetCurSheet call coming out of vwSetCurDoc return at once. When
  // vwSetCurSheet itself led here the flag is already set, and that function sets the document
  // afterwards.
  if (doc && doc != vwGetCurDoc() && !settingSheet) {
    settingSheet = true;
    vwSetCurDoc(doc);
    settingSheet = false;
  }
}

struct Redraw {
  void (*fn)(void*);
  void* arg;
};
std::vector<Redraw> redraws;
constexpr size_t kRedrawGrowBy = 5;

template <class T>
bool isA(const T* rec, uint16_t cls) {
  return rec && cls && rec->head.cls == cls;
}

// Counting stops at 255 because one more would wrap the byte to 0; drop never lowers it from
// there.
void take(ObjHeader& h) {
  if (h.ref < 255) ++h.ref;
}
// Drops a reference; true when it was the last.
bool drop(ObjHeader& h) {
  if (h.ref == 255) return false;
  if (h.ref > 0) --h.ref;
  return h.ref == 0;
}

bool sameName(const char* a, int32_t an, const char* b, int32_t bn) {
  return an == bn && std::memcmp(a, b, static_cast<size_t>(an)) == 0;
}

// Walks the addresses of the links instead of the items, so the head of the list needs no case of
// its own.
template <class T>
bool unlinkFrom(T** list, T* item) {
  for (; *list; list = &(*list)->next) {
    if (*list == item) {
      *list = item->next;
      item->next = nullptr;
      return true;
    }
  }
  return false;
}

int sheetTitleTaken(void* context, const char* text, int32_t length) {
  for (Sheet* s = static_cast<Doc*>(context)->sheets; s; s = s->next) {
    if (sameName(s->title, s->titleLen, text, length)) return 1;
  }
  return 0;
}

void releaseView(View* v) {
  if (drop(v->head)) vwViewFree(v);
}

void unlinkView(View* v) {
  Sheet* s = v->sheet;
  if (!s || !unlinkFrom(&s->views, v)) return;
  --s->viewCount;
  // The draft view takes over when the active view goes; when the draft itself goes, no view is
  // active. This must precede the clearing of draftView, which it compares against.
  if (s->activeView == v) s->activeView = s->draftView == v ? nullptr : s->draftView;
  if (s->draftView == v) s->draftView = nullptr;
  if (s->doc) vwFreeNumber(s->doc, v->number);
  v->sheet = nullptr;
  v->flags &= ~kViewPlaced;
  if (curView == v) curView = nullptr;
  // Gives back the reference vwStoreView took. It comes last because it may free the view.
  releaseView(v);
}

void freeSheet(Sheet* s) {
  vwSheetDetachWindow(s);
  // At most three passes: a view whose record no longer names this sheet
  // stays in the list, and must not hold the loop for ever.
  for (int pass = 0; pass < 3 && s->views; ++pass) {
    for (View* v = s->views; v;) {
      // unlinkView clears next and may free the view, so the successor is read first.
      View* next = v->next;
      unlinkView(v);
      v = next;
    }
  }
  if (curSheet == s) curSheet = nullptr;
  strFree(&s->title);
  uFree(&s);
}

int32_t viewObjMethod(void* rec, int32_t msg, intptr_t, intptr_t, intptr_t) {
  if (msg != objmFree) return OBJ_NOT_APPLICABLE;
  uFree(&rec);
  return 0;
}

// A free message drops one reference and no more, so a sheet that its document still holds
// survives it.
int32_t sheetMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (msg == objmFree) {
    vwSheetRelease(static_cast<Sheet*>(rec));
    return 0;
  }
  const int32_t rc = vwSheetMessage(static_cast<Sheet*>(rec), msg, a, b, c);
  return rc == kSheetNotMine ? OBJ_NOT_APPLICABLE : rc;
}

}  // namespace

VwSheetSeams vwSheetSeams = kStoreOnly;
void vwSheetSeamsReset() { vwSheetSeams = kStoreOnly; }

bool vwDropRef(ObjHeader& head) { return drop(head); }

// Tries 1, 2, 3 and so on until test answers 0. With the format "Sheet ^0" and a sheet already
// titled "Sheet 1", the slot receives "Sheet 2" and the length 7. The old name is freed only once
// its replacement is known.
void vwUniqueName(char** slot, int32_t* length, const char* format, VwNameTest test, void* context) {
  const char* text = nullptr;
  // A translation that fails or lacks the marker is passed over for the untranslated format; a
  // format without the marker panics.
  if (translate(0, format, &text) != 0 || !std::strstr(text, "^0")) text = format;
  const char* at = std::strstr(text, "^0");
  if (!at) panic("vwUniqueName: no ^0 in '%s'", format);
  for (int n = 1;; ++n) {
    std::string name(text, static_cast<size_t>(at - text));
    name += std::to_string(n);
    name += at + 2;
    const auto len = static_cast<int32_t>(name.size());
    if (test(context, name.data(), len) == 0) {
      strFree(slot);
      strMake(name.data(), len, slot);
      *length = len;
      return;
    }
  }
}

// --- Sheets and views ----------------------------------------------------------

Sheet* vwSheetAlloc() {
  Sheet* s = nullptr;
  uAllocT(&s, nullptr, 1);
  s->head.cls = sheetCls;
  s->link = &kVwSheetLink;
  strMake("", 0, &s->title);
  vwSheetDefaults(s);
  return s;
}

int32_t vwNewSheetMeth(uint16_t, Sheet** out) {
  *out = vwSheetAlloc();
  return 0;
}

// The title is settled before the sheet is linked, since afterwards the sheet would find its own
// title taken.
int vwShStore(Sheet* sheet, Doc* doc, int32_t append) {
  if (sheet->titleLen == 0 || sheetTitleTaken(doc, sheet->title, sheet->titleLen)) {
    vwUniqueName(&sheet->title, &sheet->titleLen, "Sheet ^0", sheetTitleTaken, doc);
  }
  sheet->doc = doc;
  take(sheet->head);
  vwListInsert(sheet, append ? -1 : 0);
  // Views placed while the sheet had no document were given no number by vwStoreView, so they get
  // one now, and their models are stored if they have no document.
  for (View* v = sheet->views; v; v = v->next) {
    // Beyond the last number a view binds no objects of its own.
    v->number = std::max(vwAllocNumber(doc, v->number), 0);
    Model* m = v->model;
    if (m && !m->doc) vwModelStore(m, doc);
  }
  return 0;
}

Sheet* vwNewSheet(Doc* doc, Model* model, HWND window) {
  Sheet* s = vwSheetAlloc();
  vwShStore(s, doc, 1);
  if (window) {
    vwSheetSeams.attachWindow(s, window);
  } else {
    for (Sheet* o = doc->sheets; o; o = o->next) {
      if (o->window) {
        s->rect = o->rect;
        break;
      }
    }
  }
  View* draft = vwGetNewView2(model, s, nullptr, true);
  if (s == curSheet) vwSetCurView(draft);
  return s;
}

int vwDeleteSheet(Sheet* sheet) {
  if (!isA(sheet, sheetCls)) return kVwBadObject;
  if (int rc = vwListUnlink(sheet)) return rc;
  Doc* doc = sheet->doc;
  eventBroadcast(kEvSheetDeleted, sheet);
  // The numbers go back while the document is still known. Clearing sheet->doc afterwards keeps
  // unlinkView from giving them back a second time.
  for (View* v = sheet->views; v; v = v->next) vwFreeNumber(doc, v->number);
  sheet->doc = nullptr;
  // A sheet a script still holds outlives its document: left active, its
  // view would be made current again by the next window event, with a
  // model whose document is gone.
  if (View* active = vwActiveView(); active && active->sheet == sheet) vwSheetSeams.activateView(nullptr);
  vwSheetDetachWindow(sheet);
  if (curSheet == sheet) {
    curSheet = nullptr;
    if (curView && curView->sheet == sheet) curView = nullptr;
  }
  vwSheetRelease(sheet);
  return 0;
}

void vwSheetRelease(Sheet* sheet) {
  if (drop(sheet->head)) freeSheet(sheet);
}

// The number is claimed first, so a document without free numbers returns its error before the
// view or the sheet has changed. New views go in at the head of the list.
int vwStoreView(View* view, Sheet* sheet, Model* model) {
  Doc* doc = sheet->doc;
  if (doc) {
    const int32_t n = vwAllocNumber(doc, view->number);
    if (n < 0) return n;
    view->number = n;
    doc->flags |= kDocDirty | kDocAutoDirty;
  }
  view->next = sheet->views;
  sheet->views = view;
  view->sheet = sheet;
  if (view->model != model) vwViewSetModel(view, model);
  take(view->head);
  view->flags |= kViewPlaced | kViewStale;
  // Runs on the step from one view to two, also when the count has fallen back in between, but not
  // for a third or later view.
  if (++sheet->viewCount == 2 && sheet->draftView) vwViewDirSet(sheet->draftView, nullptr, nullptr, nullptr, false);
  return 0;
}

View* vwGetNewView2(Model* model, Sheet* sheet, const double* box, bool draft) {
  View* v = vwViewAlloc();
  if (box) {
    // The second and fourth values trade places in the call. The centre is the middle of the
    // resulting box: 0 to 10 across and 6 down to 0 gives (5, 3).
    vwSetViewSheetbox(v, box[0], box[3], box[2], box[1]);
    ViewZoom& z = v->zoom[0];
    z.centre[0] = (v->box[0] + v->box[2]) / 2;
    z.centre[1] = (v->box[1] + v->box[3]) / 2;
  }
  if (vwStoreView(v, sheet, model) != 0) {
    vwViewFree(v);
    return nullptr;
  }
  if (draft) {
    v->flags |= kViewDraft;
    sheet->draftView = v;
    if (!sheet->activeView) sheet->activeView = v;
    // The fit runs before the screen box and transforms are computed, so that they start from the
    // box it leaves.
    vwSheetSeams.fitDraftView(sheet);
  }
  vwUpdateScreenBox(v);
  vwSetViewXforms(v, true);
  eventBroadcast(kEvViewCreated, v);
  return v;
}

// --- Current sheet, view and model -------------------------------------------------

Sheet* vwGetCurSheet() { return curSheet; }
View* vwGetCurView() { return curView; }

void vwSetCurView(View* view) {
  // The same view with valid transforms needs no rebuild, but the sheet and model are still
  // compared, because either can be changed without passing through here.
  if (view && view == curView && !(view->flags & kViewStale)) {
    if (curSheet != view->sheet || vwGetCurModel() != view->model) setSheetAndModel(view);
    vwClipToView(view);
    return;
  }
  if (!view) {
    curView = nullptr;
    vwSetCurModel(nullptr);
    return;
  }
  if (!view->sheet) {
    panic("View has no Sheet!");
    return;
  }
  vwClipToView(view);
  curView = view;
  setSheetAndModel(view);
  if (const Doc* doc = view->sheet->doc; doc && (doc->flags & kDocAlignPlane)) vwPlaneSeams.alignTempPlane(view);
  vwViewUpdateXforms(view);
  if (ctmCurOut()) ctmSet(view->worldToScreen, static_cast<uint32_t>(view->changes));
  if (!(view->flags & kViewDraft)) vwMenuStateSet(vwMenuState() | 0x200);
}

void vwSetCurSheet(Sheet* sheet) {
  if (settingSheet) return;
  settingSheet = true;
  curSheet = sheet;
  if (sheet) {
    if (sheet->window) {
      gxSetWindow(sheet->window);
      vwSetCurSheetWin(sheet->window);
    }
    for (View* v = sheet->views; v; v = v->next) {
      if (v != sheet->draftView) vwUpdateScreenBox(v);
    }
    if (!curView || curView->sheet != sheet) vwSetCurView(sheet->activeView ? sheet->activeView : sheet->draftView);
    // setSheetAndModel leaves the document alone while settingSheet is set, so it is made current
    // here.
    if (sheet->doc && sheet->doc != vwGetCurDoc()) vwSetCurDoc(sheet->doc);
  } else {
    vwSetCurSheetWin(HWND{});
  }
  settingSheet = false;
}

// The view being replaced is saved with a reference, so it outlives a removal from its sheet.
// Having no current view is saved as null and restored as such. The first eight places are
// reserved silently; later growth is logged.
void vwPushView(View* view) {
  if (viewStack.size() == viewStack.capacity() && viewStack.capacity() >= kViewStackGrowBy) {
    print("TGrowing view stack\n");
  }
  if (viewStack.size() == viewStack.capacity()) viewStack.reserve(viewStack.size() + kViewStackGrowBy);
  if (curView) take(curView->head);
  viewStack.push_back(curView);
  vwSetCurView(view);
}

void vwPopView() {
  if (viewStack.empty()) {
    uError(0, "SView stack underflow", nullptr);
    return;
  }
  View* v = viewStack.back();
  viewStack.pop_back();
  // A view removed meanwhile is not made current again.
  if (!v || v->sheet) vwSetCurView(v);
  // The reference is dropped only after the view has been used; it can be the last one if the view
  // left its sheet meanwhile.
  if (v) releaseView(v);
}

void vwFreeViewStack() {
  while (!viewStack.empty()) {
    View* v = viewStack.back();
    viewStack.pop_back();
    if (v) releaseView(v);
  }
  viewStack.shrink_to_fit();
  curView = nullptr;
  curSheet = nullptr;
  vwForgetCurModel();
}

void vwUnlinkView(View* view) { unlinkView(view); }

void vwAddRedraw(void (*fn)(void* arg), void* arg) {
  for (const Redraw& r : redraws)
    if (r.fn == fn && r.arg == arg) return;
  if (redraws.size() == redraws.capacity()) {
    redraws.reserve(redraws.size() + kRedrawGrowBy);
    print("realloc redraw arrays, %d\n", static_cast<int>(redraws.capacity()));
  }
  redraws.push_back({fn, arg});
}

void vwRunRedraws() {
  // A callback may register another; it runs from the next redraw on.
  const size_t n = redraws.size();
  // Each entry is looked up by index, because a callback that registers another can move the
  // vector's storage.
  for (size_t i = 0; i < n; ++i) redraws[i].fn(redraws[i].arg);
}

void vwRedrawsClear() {
  redraws.clear();
  redraws.shrink_to_fit();
}

uint16_t vwViewObjClass() { return viewObjCls; }
uint16_t vwSheetClass() { return sheetCls; }

void vwViewObjClassesInit() {
  viewObjCls = objClassDefD("viewobj", 0, viewObjMethod);
  vwViewClassInit();
  sheetCls = objClassDefD("sheet", viewObjCls, sheetMethod);
  vwSheetClassInit();
  vwModelClassInit();
}
