#include "view/vwio.h"

// A document's object data, after the 64-byte header, is one run of fields
// in a fixed order; which fields a file has depends on the document
// revision (the class revision of "file"), and a few on the format version:
//
//   name, [4] window rectangle, printer setup, [1] unused list, [8] view
//   definitions, [13] flags, [v5] style bracket begin, models, [v5] style
//   bracket end, sheets (each with its views), colour table.
//
// Nothing in that run carries its own length, so every count taken from a
// file is checked against the bytes left before it is used: a damaged
// count aborts the read with errBadData instead of walking off the data.

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/message.h"
#include "fe/class.h"
#include "fe/script.h"
#include "model/docvar.h"
#include "model/edition.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/units.h"
#include "model/vect.h"
#include "platform/win/user.h"
#include "view/doc.h"
#include "view/docdata.h"
#include "gx/gx.h"
#include "ui/wind.h"
#include "view/modelvars.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

bool noSpin(int32_t) { return false; }
void noBusy(bool) {}
bool notInterrupted() { return false; }
void noTranslating(int32_t) {}
HWND noWindow(Doc*, Sheet*, const RECT*) { return HWND{}; }
bool keepBlock(const uint8_t*, int32_t) { return true; }

constexpr VwIoSeams kIoDefaults = {
    .spin = noSpin,
    .busy = noBusy,
    .interrupted = notInterrupted,
    .translating = noTranslating,
    .newDocWindow = noWindow,
    .printerBlockOk = keepBlock,
    .vdefIO = vwVdefIONone,
    .planesIO = vwWPlanesIONone,
};

constexpr int32_t kStrField = 64;  // names before revision 10
constexpr int32_t kPrinterBlocks = 2;

Group* exportGroup;
std::vector<GObj*> held;

// Format version 0 stores no class revisions, and its documents are always
// written at revision 6: read as such, or none of their fields would line up.
uint16_t revisionOf(IOStream* s) {
  if (ioReading(s) && s->version == 0) return 6;
  return ioClassVersion(s, objFindClass("file"), 0);
}

// Bytes of the file not read yet.
int64_t bytesLeft(const IOStream* s) { return s->size - s->pos; }

// A count taken from the file: each item takes at least one byte.
int32_t checkedCount(IOStream* s, int32_t count) {
  if (count < 0 || count > bytesLeft(s)) ioAbort(s, errBadData, nullptr, nullptr);
  return count;
}

int32_t readCount(IOStream* s) {
  int32_t n = 0;
  ioFormat(s, "i", &n);
  return checkedCount(s, n);
}

bool atEnd(const IOStream* s) { return ioAtEnd(s); }

void rectToShorts(const RECT& r, int16_t out[4]) {
  const LONG v[4] = {r.left, r.top, r.right, r.bottom};
  for (int i = 0; i < 4; ++i) out[i] = static_cast<int16_t>(std::clamp<LONG>(v[i], INT16_MIN, INT16_MAX));
}
RECT shortsToRect(const int16_t v[4]) { return RECT{v[0], v[1], v[2], v[3]}; }

RECT screenRect() {
  GxRect g;
  gxGetScreenRect(&g);
  return RECT{g.left, g.top, g.right, g.bottom};
}

// Which classes are view objects (the view class or one below it), worked
// out once per save rather than once per object saved.
class ViewClasses {
 public:
  ViewClasses() : isView_(static_cast<size_t>(std::max(objClassCount(), 0))) {
    const uint16_t view = vwViewClass();
    // The walk up is bounded: every class of the table is asked, and a
    // damaged parent chain must not hang a save.
    for (size_t k = 1; k < isView_.size(); ++k) {
      uint16_t c = static_cast<uint16_t>(k);
      for (size_t steps = 0; c && c != view && steps < isView_.size(); ++steps) c = objClassParent(c);
      isView_[k] = c != 0 && c == view;
    }
  }
  bool has(const GObj* obj) const { return obj->head.cls < isView_.size() && isView_[obj->head.cls]; }

 private:
  std::vector<uint8_t> isView_;
};

// Opens a stream whose aborts end here, runs the body on it and closes it:
// 0 or the first error.
template <class F>
int32_t withStream(const char* path, int32_t length, uint32_t flags, int32_t version, F&& body) {
  IoExit exit;
  IOStream* s = nullptr;
  try {
    if (int32_t rc = ioOpen(&s, path, length, flags, version, &exit)) {
      ioDiscard(s);
      return rc;
    }
    body(s);
    return ioClose(s);
  } catch (const IoAbort& abort) {
    if (abort.exit != &exit) throw;
    return abort.code;
  }
}

// ---- Writing -------------------------------------------------------------

uint16_t writeRevision(uint32_t flags, int32_t version) {
  uint16_t r = version >= 3 ? kVwDocRevision : version == 0 ? 6 : version == 1 ? 5 : 0;
  if ((flags & kIoOldRevision) && !(flags & kIoSaveCopy)) r = std::min(r, kVwOldRevisionMax);
  return r;
}

struct Writer {
  IOStream* s;
  Doc* doc;
  uint16_t rev;
  Group* only;  // selection export
};

void writePrinter(const Writer& w) {
  IOStream* s = w.s;
  if (w.rev >= 15) {
    int32_t blocks = kPrinterBlocks;
    ioFormat(s, "i", &blocks);
    for (int i = 0; i < kPrinterBlocks; ++i) {
      int32_t size = w.doc->printer[i] ? w.doc->printerSize[i] : 0;
      ioFormat(s, "i", &size);
      if (size > 0) ioFormat(s, "*c", size, w.doc->printer[i]);
    }
  } else if (w.rev >= 5) {
    int32_t none = 0;
    ioFormat(s, "i", &none);
  }
}

// The objects of a model a save writes (all but view objects) in the order
// the index or the group gives them. One walk lists them for the count and
// the writing: following the index's chains costs a cache miss per object.
// What the user had selected is no part of the drawing: a document keeps
// no selection, written or read, so that a reopened drawing starts with
// nothing selected.
constexpr uint16_t kSelectionFlags = kGobjSelected | kGobjPtsSelected;

// The object's selection left out of its record while it is written, and
// given back after, even when the write is abandoned.
class SelectionLeftOut {
 public:
  explicit SelectionLeftOut(GObj* obj) : obj_(obj), kept_(obj->flags & kSelectionFlags) {
    obj_->flags &= static_cast<uint16_t>(~kSelectionFlags);
  }
  ~SelectionLeftOut() { obj_->flags |= kept_; }
  SelectionLeftOut(const SelectionLeftOut&) = delete;
  SelectionLeftOut& operator=(const SelectionLeftOut&) = delete;

 private:
  GObj* obj_;
  uint16_t kept_;
};

class SavedObjects {
 public:
  void add(GObj* obj) {
    if (!views_.has(obj)) objs_.push_back(obj);
  }
  int32_t count() const { return static_cast<int32_t>(objs_.size()); }
  void write(IOStream* s) const {
    for (GObj* obj : objs_) {
      SelectionLeftOut out(obj);
      objWrite(obj, s);
      vwIoSeams.spin(1);
    }
  }

 private:
  ViewClasses views_;
  std::vector<GObj*> objs_;
};

int addSaved(GObj* obj, void* data) {
  static_cast<SavedObjects*>(data)->add(obj);
  return 0;
}

void writeObjects(IOStream* s, const SavedObjects& objs) {
  int32_t count = objs.count();
  ioFormat(s, "l", &count);
  objs.write(s);
}

void writeModel(const Writer& w, Model* m) {
  IOStream* s = w.s;
  vwIOStr(&m->name, &m->nameLen, s);
  if (w.rev >= 6) {
    ModelVars* vars = nullptr;
    modelVarsIO(s, &vars);
  }
  if (w.rev >= 10) vwIoSeams.planesIO(m, s);
  SavedObjects objs;
  if (!(s->flags & kIoSaveCopy)) {
    if (w.only) grpForEach(w.only, [&](GObj* o) { return addSaved(o, &objs); });
    else if (m->sieve) sieveEnum(m->sieve, addSaved, &objs, -1, nullptr, 0, 0);
  }
  writeObjects(s, objs);
}

int32_t modelIndex(const Doc* doc, const Model* m) {
  int32_t i = 0;
  for (const Model* x = doc->models; x; x = x->next, ++i)
    if (x == m) return i;
  return 0;
}

// The four window-independent transforms a view record carries.
std::array<double*, 4> storedMatrices(View* v) {
  return {v->viewToSheet, v->sheetToView, v->worldToView, v->viewToWorld};
}

void writeView(const Writer& w, View* v, const Model* only) {
  IOStream* s = w.s;
  ViewZoom& z = v->zoom[0];
  vwIOStr(&v->name, &v->nameLen, s);
  int32_t model = only ? 0 : modelIndex(w.doc, v->model);
  // The reader knows the draft view by its zero box; it fits it to the window
  // again.
  double box[4] = {0, 0, 0, 0};
  if (!(v->flags & kViewDraft)) std::copy_n(v->box, 4, box);
  ioFormat(s, "4d i", box, &model);
  if (w.rev >= 2) ioFormat(s, "i", &v->number);
  if (w.rev >= 12) {
    int16_t zero = 0;
    ioFormat(s, "s s 3d s 3d d d", &v->renderMode, &v->perspective, v->perspEye, &zero, v->second, &v->perspDist,
             &v->perspAngle);
  }
  double eyePoint[3];
  vectAdd3(z.centre, z.eye, eyePoint);
  ioFormat(s, "d 2d 3d 3d 3d", &z.scale, z.offset, eyePoint, z.centre, z.up);
  for (double* m : storedMatrices(v)) ioFormat(s, "16d", m);
}

RECT sheetRect(const Sheet* sh) {
  RECT r = sh->rect;
  if (sh->window) GetWindowRect(sh->window, &r);
  return r;
}

void writeSheet(const Writer& w, Sheet* sh, View* onlyView) {
  IOStream* s = w.s;
  SheetFileValues& f = sh->file;
  vwIOStr(&sh->title, &sh->titleLen, s);
  uint8_t hadWindow = sh->window ? 1 : 0;
  int16_t r[4];
  rectToShorts(sheetRect(sh), r);
  ioFormat(s, "c 4s", &hadWindow, r);
  std::vector<View*> views;
  if (onlyView) {
    views.push_back(onlyView);
  } else {
    for (View* v = sh->views; v; v = v->next)
      if (v != sh->activeView) views.push_back(v);
    if (sh->activeView) views.push_back(sh->activeView);
  }
  int32_t count = static_cast<int32_t>(views.size());
  ioFormat(s, "i", &count);
  for (View* v : views) writeView(w, v, onlyView ? v->model : nullptr);
  int32_t zero[2] = {0, 0};
  ioFormat(s, "3d 2l", f.origin, zero);
  double scale = sh->scale * 72.0;
  ioFormat(s, "d 16d 16d", &scale, f.matrices[0], f.matrices[1]);
  // The plot bounds and page settings are the sheet's own; the other values
  // go back as they were read.
  std::copy_n(sh->plotBounds, 4, f.page);
  f.settings[0] = sh->pagesAcross, f.settings[1] = sh->pagesDown, f.settings[2] = sh->plotDir;
  if (w.rev >= 3) ioFormat(s, "4d d", f.page, &f.page[4]);
  if (w.rev >= 11) ioFormat(s, "3c", f.settings);
}

void writeBody(const Writer& w) {
  IOStream* s = w.s;
  Doc* doc = w.doc;
  vwIOStr(&doc->name, &doc->nameLen, s);
  if (w.rev >= 4) {
    RECT screen;
    vwDocScreenRect(doc, &screen);
    int16_t r[4];
    rectToShorts(screen, r);
    ioFormat(s, "4s", r);
  }
  writePrinter(w);
  if (w.rev >= 1) {
    int32_t unused = 0;
    ioFormat(s, "i", &unused);
  }
  if (w.rev == 8) vwIoSeams.vdefIO(doc, s, true);
  if (w.rev >= 13) {
    uint32_t flags = doc->flags & ~kDocPreview;
    ioFormat(s, "l", &flags);
  }
  if (s->version >= 5) docDataOwners.styleBracket(s, 1);
  View* cur = vwGetCurView();
  Model* onlyModel = w.only ? (cur ? cur->model : doc->models) : nullptr;
  int32_t models = 0;
  for (Model* m = doc->models; m; m = m->next) ++models;
  if (w.only) models = onlyModel ? 1 : 0;
  ioFormat(s, "i", &models);
  if (w.only) {
    if (onlyModel) writeModel(w, onlyModel);
  } else {
    for (Model* m = doc->models; m; m = m->next) writeModel(w, m);
  }
  if (s->version >= 5) docDataOwners.styleBracket(s, 0);
  int32_t sheets = 0;
  Sheet* onlySheet = w.only && cur ? cur->sheet : nullptr;
  if (w.only) sheets = onlySheet ? 1 : 0;
  else
    for (Sheet* sh = doc->sheets; sh; sh = sh->next) ++sheets;
  ioFormat(s, "i", &sheets);
  if (onlySheet) writeSheet(w, onlySheet, cur);
  else if (!w.only)
    for (Sheet* sh = doc->sheets; sh; sh = sh->next) writeSheet(w, sh, nullptr);
  if (DocData* dd = docDataOf(doc); dd && dd->colorTable) docDataOwners.colorTableIO(s, &dd->colorTable);
}

// ---- Reading -------------------------------------------------------------

struct Renumber {
  int32_t stored;
  int32_t model;
  int32_t now;
};

struct Reader {
  Doc* doc = nullptr;
  IOStream* s = nullptr;
  int32_t flags = 0;
  uint16_t rev = 0;
  bool import = false;
  bool ended = false;  // the data ended early
  uint32_t fileFlags = 0;
  int64_t dataStart = 0;
  RECT fileRect{};
  Sheet* toOpen = nullptr;
  std::vector<Model*> models;
  std::vector<std::vector<GObj*>> objects;  // per model, each with a reference
  std::vector<Renumber> renumber;
  std::vector<Sheet*> sheets;  // read but not attached (imports)
  Group** into = nullptr;
};

Reader* reading;  // the read under way, for vwReadModel's progress

void readPrinter(Reader& r) {
  IOStream* s = r.s;
  if (r.rev >= 15) {
    int32_t blocks = readCount(s);
    for (int32_t i = 0; i < blocks; ++i) {
      int32_t size = readCount(s);
      std::vector<uint8_t> bytes(static_cast<size_t>(size));
      if (size > 0) ioFormat(s, "*c", size, bytes.data());
      if (r.import || i >= kPrinterBlocks) continue;
      if (i == 1 && !vwIoSeams.printerBlockOk(bytes.data(), size)) size = 0;
      uFree(&r.doc->printer[i]);
      r.doc->printerSize[i] = 0;
      if (size > 0) {
        uAllocT(&r.doc->printer[i], nullptr, size);
        std::memcpy(r.doc->printer[i], bytes.data(), static_cast<size_t>(size));
        r.doc->printerSize[i] = size;
      }
    }
  } else if (r.rev >= 5) {
    int32_t size = readCount(s);
    if (size > 0 && !ioSeek(s, s->pos + size)) ioAbort(s, errBadData, nullptr, nullptr);
  }
}

void readUnusedList(Reader& r) {
  IOStream* s = r.s;
  int32_t n = readCount(s);
  for (int32_t i = 0; i < n; ++i) {
    char* name = nullptr;
    int32_t len = 0;
    vwIOStr(&name, &len, s);
    strFree(&name);
    int16_t a;
    double b[4], c[3], d[3];
    ioFormat(s, "s 4d 3d 3d", &a, b, c, d);
  }
}

bool inProgressScript;

void progress(IOStream* s) {
  int64_t span = s->size > 0 ? s->size : 1;
  int32_t pct = static_cast<int32_t>(std::clamp<int64_t>(s->pos * 100 / span, 0, 100));
  {
    struct Marked {
      Marked() { inProgressScript = true; }
      ~Marked() { inProgressScript = false; }
    } marked;
    feProcRunInt(feproc::kThermUpdate, pct);
  }
  if (vwIoSeams.interrupted()) ioAbort(s, FE_INTERRUPT, nullptr, nullptr);
}

// Creates the view in its model and sheet under the stored number.
View* newView(Sheet* sh, Model* m, const double* box, int32_t number) {
  View* v = vwViewAlloc();
  std::memcpy(v->box, box, sizeof v->box);
  v->number = number;
  if (vwStoreView(v, sh, m) != 0) {
    vwViewFree(v);
    return nullptr;
  }
  eventBroadcast(kEvViewCreated, v);
  return v;
}

// A name read from the file, freed unless taken (every field may abort).
struct ReadName {
  char* text = nullptr;
  int32_t length = 0;
  ~ReadName() { strFree(&text); }
  // Moves the name into the slot (an empty one when the file had none).
  void giveTo(char** slot, int32_t* len) {
    strFree(slot);
    if (text) {
      *slot = text;
      *len = length;
      text = nullptr;
    } else {
      strMake("", 0, slot);
      *len = 0;
    }
  }
};

void readView(Reader& r, Sheet* sh) {
  IOStream* s = r.s;
  ReadName name;
  vwIOStr(&name.text, &name.length, s);
  double box[4];
  int32_t model = 0, number = 0;
  ioFormat(s, "4d i", box, &model);
  if (r.rev >= 2) ioFormat(s, "i", &number);
  if (model < 0 || model >= static_cast<int32_t>(r.models.size())) model = 0;
  View* v = newView(sh, r.models[static_cast<size_t>(model)], box, number);
  // A view the document has no number left for is read past and dropped.
  View scratch{};
  View* into = v ? v : &scratch;
  if (v) {
    name.giveTo(&v->name, &v->nameLen);
    if (r.rev >= 2 && v->number != number) r.renumber.push_back({number, model, v->number});
  }
  if (r.rev >= 12) {
    int16_t ignored = 0;
    ioFormat(s, "s s 3d s 3d d d", &into->renderMode, &into->perspective, into->perspEye, &ignored, into->second,
             &into->perspDist, &into->perspAngle);
    // Mode 1 is never kept; the shaded mode only where the edition draws it.
    if (into->renderMode == 1 || (into->renderMode == 2 && !editionSeams.keepsRenderMode(into->renderMode)))
      into->renderMode = into->perspective = 0;
  }
  ViewZoom& z = into->zoom[0];
  double eyePoint[3];
  ioFormat(s, "d 2d 3d 3d 3d", &z.scale, z.offset, eyePoint, z.centre, z.up);
  vectSub3(eyePoint, z.centre, z.eye);
  for (double* m : storedMatrices(into)) ioFormat(s, "16d", m);
  into->flags |= kViewStale;
}

// The list is newest first; the file's order is kept.
void reverseViews(Sheet* sh) {
  View* prev = nullptr;
  for (View* v = sh->views; v;) {
    View* next = v->next;
    v->next = prev;
    prev = v;
    v = next;
  }
  sh->views = prev;
}

// The box alone: a draft view the edition keeps shaded is still the draft view.
bool placedAtZero(const View* v) {
  return v->box[0] == 0 && v->box[1] == 0 && v->box[2] == 0 && v->box[3] == 0;
}

void readSheet(Reader& r) {
  IOStream* s = r.s;
  ReadName title;
  vwIOStr(&title.text, &title.length, s);
  uint8_t hadWindow = 0;
  int16_t rs[4];
  ioFormat(s, "c 4s", &hadWindow, rs);
  Sheet* sh = vwSheetAlloc();
  title.giveTo(&sh->title, &sh->titleLen);
  sh->rect = shortsToRect(rs);
  vwFitToScreen(&sh->rect);
  if (r.import) r.sheets.push_back(sh);
  else vwShStore(sh, r.doc, 1);
  int32_t views = readCount(s);
  for (int32_t i = 0; i < views; ++i) readView(r, sh);
  reverseViews(sh);
  View* draft = nullptr;
  View* last = nullptr;
  for (View* v = sh->views; v; v = v->next) {
    if (!draft && placedAtZero(v)) draft = v;
    last = v;
  }
  if (!draft) draft = last;
  if (draft) {
    draft->flags |= kViewDraft;
    sh->draftView = draft;
    sh->activeView = last;
    if (draft->zoom[0].scale != 1.0) {
      print("TAdjusting vw_scale\n");
      draft->zoom[0].scale = 1.0;
      draft->flags |= kViewStale;
    }
  }
  SheetFileValues& f = sh->file;
  int32_t ignored[2];
  ioFormat(s, "3d 2l", f.origin, ignored);
  double scale = 72.0;
  ioFormat(s, "d 16d 16d", &scale, f.matrices[0], f.matrices[1]);
  sh->scale = scale / 72.0;
  if (r.rev >= 3) {
    ioFormat(s, "4d d", f.page, &f.page[4]);
    std::copy_n(f.page, 4, sh->plotBounds);
  }
  if (r.rev >= 11) {
    ioFormat(s, "3c", f.settings);
    sh->pagesAcross = f.settings[0], sh->pagesDown = f.settings[1], sh->plotDir = f.settings[2];
  }
  if (hadWindow && !r.import) r.toOpen = sh;
}

void readModels(Reader& r) {
  IOStream* s = r.s;
  int32_t count = readCount(s);
  r.models.reserve(static_cast<size_t>(count) + 1);
  for (int32_t i = 0; i < count && !r.ended; ++i) {
    Model* m = nullptr;
    vwNewModel(&m);
    if (r.import) {
      objRef(m);
    } else {
      vwModelStore(m, r.doc);
    }
    r.models.push_back(m);
    r.objects.emplace_back();
    int32_t end = 0;
    int32_t rc = vwReadModel(m, s, &end);
    if (end) r.ended = true;
    if (rc) ioAbort(s, rc, nullptr, nullptr);
  }
}

// Every object bound to a stored number of a renumbered view follows it.
void renumberViews(Reader& r) {
  for (const Renumber& n : r.renumber) {
    if (n.model < 0 || n.model >= static_cast<int32_t>(r.objects.size())) continue;
    for (GObj* o : r.objects[static_cast<size_t>(n.model)])
      if (o->viewNo == n.stored) o->viewNo = static_cast<uint8_t>(n.now);
  }
  r.renumber.clear();
}

void releaseHeld() {
  for (GObj*& o : held) objDeRef(&o);
  held.clear();
}

// Replaces the object in its slot by what a message put there.
void takeReplacement(GObj*& slot, GObj* made) {
  if (!made || made == slot) return;
  objRef(made);
  objDeRef(&slot);
  slot = made;
}

void convertUnits(Reader& r) {
  const int32_t fileMetric = r.s->units & 1;
  const int32_t metric = unitGetMetric() ? 1 : 0;
  if (!r.import || fileMetric == metric) return;
  const double k = fileMetric ? 1.0 / 25.4 : 25.4;
  const double m[16] = {k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1};
  vwIoSeams.translating(1);
  for (auto& list : r.objects) {
    for (GObj*& o : list) {
      GObj* made = nullptr;
      objXform(o, m, &made, 0);
      takeReplacement(o, made);
      o->flags |= kGobjChanged;
      made = nullptr;
      objSend(o, objmConvertUnits, fileMetric, metric, reinterpret_cast<intptr_t>(&made));
      takeReplacement(o, made);
    }
  }
  vwIoSeams.translating(0);
}

// Indexes (or hands to the caller's group) every object read, then lets the
// reading reference go.
void placeObjects(Reader& r) {
  for (size_t i = 0; i < r.objects.size(); ++i) {
    auto& list = r.objects[i];
    // Older files stored the selection of their day.
    for (GObj* o : list)
      if (o) o->flags &= static_cast<uint16_t>(~kSelectionFlags);
    Sieve* sieve = r.models[i]->sieve;
    // Inserted backwards: a bin puts its newest object first, so the index
    // walks them in file order and a save writes them back in that order.
    if (r.import) {
      for (auto it = list.rbegin(); it != list.rend(); ++it) grpAdd(*it);
    } else if (sieve) {
      std::reverse(list.begin(), list.end());
      // In slices, each let go while its objects are still in the cache: a
      // pass of its own over a large model costs a cache miss per object.
      constexpr size_t kSlice = 256;
      for (size_t at = 0; at < list.size(); at += kSlice) {
        const std::span<GObj*> slice = std::span(list).subspan(at, std::min(kSlice, list.size() - at));
        sieveInsertMany(sieve, slice);
        for (GObj*& o : slice) objDeRef(&o);
      }
    }
    for (GObj*& o : list) objDeRef(&o);  // what the slices let go is null already
    list.clear();
  }
}

void releaseModels(Reader& r) {
  if (r.import)
    for (Model*& m : r.models) objDeRef(&m);
  r.models.clear();
  for (Sheet* sh : r.sheets) vwSheetRelease(sh);
  r.sheets.clear();
}

void openFirstSheet(Reader& r) {
  Doc* doc = r.doc;
  Sheet* sh = r.toOpen ? r.toOpen : doc->sheets;
  if (!sh) return;
  doc->flags &= ~kDocUntitled;
  RECT rect = sh->rect;
  if (rect.right <= rect.left || rect.bottom <= rect.top) rect = r.fileRect;
  vwFitToScreen(&rect);
  if (HWND w = vwIoSeams.newDocWindow(doc, sh, &rect)) {
    vwSheetSeams.attachWindow(sh, w);
    // The sheet holds the window now; the reference its making handed over goes.
    Wind* made = nullptr;
    windFromHwnd(w, &made);
    windDropRef(made);
  }
  vwSetCurDoc(doc);
}

void readBody(Reader& r) {
  IOStream* s = r.s;
  Doc* doc = r.doc;
  r.rev = revisionOf(s);
  r.dataStart = s->pos;
  char* name = nullptr;
  int32_t len = 0;
  vwIOStr(&name, &len, s);
  strFree(&name);
  if (r.rev >= 4) {
    int16_t rs[4];
    ioFormat(s, "4s", rs);
    r.fileRect = shortsToRect(rs);
  } else {
    r.fileRect = screenRect();
  }
  vwFitToScreen(&r.fileRect);
  readPrinter(r);
  if (r.rev >= 1) readUnusedList(r);
  if (r.rev == 8) vwIoSeams.vdefIO(r.import ? nullptr : doc, s, false);
  if (r.rev >= 13) ioFormat(s, "l", &r.fileFlags);
  if (atEnd(s)) ioAbort(s, errFileTruncated, nullptr, nullptr);
  if (s->version >= 5) docDataOwners.styleBracket(s, 1);
  readModels(r);
  if (s->version >= 5 && !r.ended) docDataOwners.styleBracket(s, 0);
  if (r.models.empty()) ioAbort(s, errBadData, nullptr, nullptr);
  if (!r.ended) {
    int32_t sheets = readCount(s);
    for (int32_t i = 0; i < sheets; ++i) readSheet(r);
  }
  if (!r.import && !doc->sheets) {
    Sheet* sh = vwNewSheet(doc, doc->models, HWND{});
    if (View* draft = sh->draftView) {
      for (GObj* o : r.objects.front())
        if (o->viewNo) o->viewNo = draft->number;
    }
  }
  if (doc->sheets && doc->sheets->draftView && !r.import) vwSetCurView(doc->sheets->draftView);
  // Storing the views marked the document changed; what it holds is the file.
  if (r.rev >= 13 && !r.import) doc->flags = r.fileFlags & ~kDocPreview;
  if (!r.ended && !r.import) {
    if (DocData* dd = docDataOf(doc); dd && dd->colorTable) docDataOwners.colorTableIO(s, &dd->colorTable);
  }
  renumberViews(r);
  for (auto& list : r.objects)
    for (GObj* o : list) objSend(o, kVwStyleUpdate, reinterpret_cast<intptr_t>(s));
  releaseHeld();
  convertUnits(r);
}

// Owns the reader's leftovers on every way out, an abort included.
struct ReadCleanup {
  Reader& r;
  ~ReadCleanup() {
    for (auto& list : r.objects)
      for (GObj*& o : list) objDeRef(&o);
    r.objects.clear();
    releaseHeld();
    releaseModels(r);
    reading = nullptr;
  }
};

}  // namespace

VwIoSeams vwIoSeams = kIoDefaults;
void vwIoSeamsReset() { vwIoSeams = kIoDefaults; }

bool vwIoInProgressScript() { return inProgressScript; }

int32_t vwWPlanesIONone(Model*, IOStream* s) {
  int32_t count = 0, current = -1;
  if (!ioReading(s)) return ioFormat(s, "ii", &count, &current);
  int32_t n = ioFormat(s, "ii", &count, &current);
  checkedCount(s, count);
  for (int32_t i = 0; i < count; ++i) {
    int32_t end = 0;
    void* plane = nullptr;
    objRead(s, &end, &plane);
    objFree(plane);
    if (end) break;
  }
  return n;
}

int32_t vwVdefIONone(Doc*, IOStream* s, bool write) {
  int32_t count = 0;
  if (write) return ioFormat(s, "i", &count);
  int32_t n = ioFormat(s, "i", &count);
  checkedCount(s, count);
  for (int32_t i = 0; i < count; ++i) {
    char* name = nullptr;
    int32_t len = 0;
    n += vwIOStr(&name, &len, s);
    strFree(&name);
    int32_t flags;
    double v[9];
    n += ioFormat(s, "i 3d 3d 3d", &flags, v, v + 3, v + 6);
  }
  return n;
}

int32_t vwVdefSegment(IOStream* s, int32_t op) {
  if (op != kIoSegRead && op != kIoSegWrite) return 0;
  int32_t zero = 0;
  ioFormat(s, "i", &zero);
  Doc* doc = vwGetCurDoc();
  if (op == kIoSegRead && (s->flags & kIoImport)) doc = nullptr;
  vwIoSeams.vdefIO(doc, s, op == kIoSegWrite);
  return 0;
}

int32_t vwIOStr(char** slot, int32_t* length, IOStream* s) {
  if (revisionOf(s) >= 10) {
    int32_t n = ioFormat(s, "S", slot);
    if (ioReading(s)) *length = *slot ? static_cast<int32_t>(std::strlen(*slot)) : 0;
    return n;
  }
  char field[kStrField] = {};
  if (!ioReading(s)) {
    if (*slot) std::strncpy(field, *slot, kStrField - 1);
    return ioFormat(s, "*c", kStrField, field);
  }
  int32_t n = ioFormat(s, "*c", kStrField, field);
  int32_t len = static_cast<int32_t>(strnlen(field, kStrField));
  strFree(slot);
  strMake(field, len, slot);
  *length = len;
  return n;
}

void vwSetExportGroup(Group* group) { exportGroup = group; }

void vwDocScreenRect(const Doc* doc, RECT* out) {
  if (doc)
    for (const Sheet* sh = doc->sheets; sh; sh = sh->next)
      if (sh->window && GetWindowRect(sh->window, out)) return;
  *out = screenRect();
}

void vwFitToScreen(RECT* r) {
  const RECT screen = screenRect();
  if (r->right - r->left < 99 || r->bottom - r->top <= 80) {
    *r = screen;
    return;
  }
  auto shift = [](LONG& lo, LONG& hi, LONG min, LONG max) {
    if (hi > max) {
      lo -= hi - max;
      hi = max;
    }
    if (lo < min) {
      hi += min - lo;
      lo = min;
    }
    hi = std::min(hi, max);
  };
  shift(r->left, r->right, screen.left, screen.right);
  shift(r->top, r->bottom, screen.top, screen.bottom);
}

void vwReadHoldObj(GObj* obj) {
  if (!obj) return;
  objRef(obj);
  held.push_back(obj);
}

int32_t vwWriteDoc(Doc* doc, const char* path, int32_t length, uint32_t openFlags, int32_t version) {
  if (!doc) return kVwNoCurDoc;
  Group* only = exportGroup;
  exportGroup = nullptr;
  const int32_t rc = withStream(path, length, (openFlags & ~kIoDirection) | kIoWrite, version, [&](IOStream* s) {
    Writer w{s, doc, writeRevision(openFlags, s->version), only};
    ioClassVersion(s, objFindClass("file"), w.rev);
    writeBody(w);
  });
  if (rc == 0 && !(openFlags & kIoSaveCopy)) doc->flags &= ~(kDocDirty | kDocUntitled);
  return rc;
}

int32_t vwReadModel(Model* model, IOStream* s, int32_t* end) {
  *end = 0;
  vwIOStr(&model->name, &model->nameLen, s);
  const uint16_t rev = revisionOf(s);
  if (rev >= 6) {
    // Models keep no working record of their own yet; an abort frees it too.
    struct Vars {
      ModelVars* rec = nullptr;
      ~Vars() { modelVarsFree(&rec); }
    } vars;
    modelVarsIO(s, &vars.rec);
  }
  if (rev >= 10) vwIoSeams.planesIO(model, s);
  int32_t count = 0;
  ioFormat(s, "l", &count);
  checkedCount(s, count);
  std::vector<GObj*>* into = reading ? &reading->objects.back() : nullptr;
  const bool curvesOnly = reading && (reading->flags & (kVwReadImport | kVwReadCurvesOnly)) ==
                                         (kVwReadImport | kVwReadCurvesOnly);
  const int32_t step = std::clamp(count / 16, 1, 500);
  int32_t untilProgress = step;  // counted down: a division per object shows in the read
  bool asked = false, ignore = false;
  for (int32_t i = 0; i < count; ++i) {
    void* obj = nullptr;
    int32_t e = 0;
    int32_t rc = objRead(s, &e, &obj);
    if (e) {
      print("[vwReadModel] read %ld out of %ld items\n", static_cast<long>(i), static_cast<long>(count));
      uError(0, "SUnexpected EOF", nullptr);
      *end = 1;
      break;
    }
    if (rc < 0 && !ignore) {
      if (asked) return errBadData;
      asked = true;
      ignore = !uErrorYesNo(0, "WImproper Graphics found - Ignore them?", nullptr);
      if (!ignore) {
        objFree(obj);
        return errBadData;
      }
    }
    if (obj) {
      auto* g = static_cast<GObj*>(obj);
      if (curvesOnly && objInClass(g, "curve") <= 0) {
        objFree(g);
      } else {
        objRef(g);
        if (into) into->push_back(g);
        else objDeRef(&g);
      }
    }
    const bool due = --untilProgress == 0;
    if (due) untilProgress = step;
    if (due || i + 1 == count) progress(s);
  }
  return 0;
}

namespace {

int32_t readDoc(Doc* doc, const char* path, int32_t length, int32_t readFlags, Group** into) {
  if (!doc) return kVwNoCurDoc;
  View* keptView = vwGetCurView();
  Doc* keptDoc = vwGetCurDoc();
  vwPushView(keptView);
  vwSetCurDoc(doc);
  Reader r;
  r.doc = doc;
  r.flags = readFlags;
  r.import = (readFlags & kVwReadImport) != 0;
  r.into = into;
  // The lock and raw bits are the engine's own, never the reader's.
  uint32_t streamFlags = static_cast<uint32_t>(readFlags & 0xFFFF) & ~(kIoDirection | kIoLocked | kIoRaw);
  if (readFlags & kVwReadViews) streamFlags |= kDocVarViewImport;
  int32_t rc = 0;
  {
    ReadCleanup cleanup{r};
    reading = &r;
    rc = withStream(path, length, streamFlags | kIoRead, 0, [&](IOStream* s) {
      r.s = s;
      readBody(r);
    });
    if (rc == 0) {
      if (r.import) grpBegin();
      placeObjects(r);
      if (r.import) {
        Group* g = grpEnd();
        if (into) *into = g;
        else grpFree(g);
      } else {
        strFree(&doc->name);
        strMake(path, length, &doc->name);
        doc->nameLen = length;
      }
    }
  }
  if (rc == 0) {
    feProcRunInt(feproc::kThermUpdate, 100);
    vwUpdateDocState();
    if (!(readFlags & (kVwReadImport | kVwReadPrefs))) openFirstSheet(r);
  }
  vwPopView();
  // Without a view to go back to, the document that was current is; a
  // failed read must not leave a document its caller frees current.
  if (!keptView && (rc || (readFlags & (kVwReadImport | kVwReadPrefs)))) vwSetCurDoc(keptDoc);
  return rc;
}

}  // namespace

int32_t vwReadDoc(Doc* doc, const char* path, int32_t length, int32_t readFlags) {
  return readDoc(doc, path, length, readFlags, nullptr);
}

int32_t vwImportFile(const char* path, int32_t length, bool curvesOnly, Group** out) {
  *out = nullptr;
  Doc* doc = vwGetCurDoc();
  if (!doc) return 0;
  return readDoc(doc, path, length, kVwReadImport | (curvesOnly ? kVwReadCurvesOnly : 0), out);
}

int32_t vwExportOld(const char* path, int32_t length, Group* group, bool whole, uint32_t openFlags,
                    int32_t version) {
  Doc* doc = vwGetCurDoc();
  bool prefs = false;
  if (!doc) {
    if (!(openFlags & kIoSaveCopy)) return kVwNoCurDoc;
    doc = vwGetDefaultDoc();
    vwSetCurDoc(doc);
    prefs = true;
  }
  vwIoSeams.busy(true);
  int32_t rc;
  if (whole) {
    rc = vwWriteDoc(doc, path, length, openFlags | kIoOldRevision, version);
  } else {
    rc = withStream(path, length, (openFlags & ~kIoDirection) | kIoWrite, version, [&](IOStream* s) {
      Writer w{s, doc, std::min<uint16_t>(writeRevision(openFlags, s->version), 6), group};
      ioClassVersion(s, objFindClass("file"), w.rev);
      char* empty = nullptr;
      int32_t emptyLen = 0;
      vwIOStr(&empty, &emptyLen, s);
      if (w.rev >= 4) {
        int16_t r[4];
        rectToShorts(screenRect(), r);
        ioFormat(s, "4s", r);
      }
      writePrinter(w);
      int32_t zero = 0, one = 1;
      if (w.rev >= 1) ioFormat(s, "i", &zero);
      ioFormat(s, "i", &one);
      vwIOStr(&empty, &emptyLen, s);
      if (w.rev >= 6) ioFormat(s, "i", &zero);
      SavedObjects objs;
      grpForEach(group, [&](GObj* o) { return addSaved(o, &objs); });
      writeObjects(s, objs);
      ioFormat(s, "i", &zero);
    });
  }
  vwIoSeams.busy(false);
  if (prefs) vwSetCurDoc(nullptr);
  return rc;
}

int vwDocFileRead(Doc* doc, const char* path, int32_t readFlags) {
  return vwReadDoc(doc, path, static_cast<int32_t>(std::strlen(path)), readFlags);
}

int vwDocFileWrite(Doc* doc, const char* path) {
  return vwWriteDoc(doc, path, static_cast<int32_t>(std::strlen(path)), 0, kIoMaxVersion);
}
