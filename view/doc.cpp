/*
 * Keeps the open documents: the list of them, the current one and the preferences document that
 * new ones are copied from. A record from vwDocNew joins the list through vwDocLink, which gives
 * it a unique name and a reference; vwDocRemove takes it apart in order and the last release frees
 * it. vwSetCurDoc is the switch that sends events and hands over undo, while several functions
 * here set curDoc directly for a short while to avoid both. File reading and writing, undo,
 * windows and view definitions are reached through replaceable tables of functions, whose defaults
 * do nothing or report failure. Scripts reach a document through docMethod, which reads and writes
 * its attributes by key.
 */
#include "view/doc.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/message.h"
#include "base/strutil.h"
#include "base/translate.h"
#include "fe/array.h"
#include "fe/obj.h"
#include "fe/string.h"
#include "model/achkl.h"
#include "base/sysbase.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/sieve.h"
#include "ui/windproc.h"
#include "ui/menucmd.h"
#include "ui/print.h"
#include "view/docdata.h"
#include "gx/gx.h"
#include "view/modelvars.h"
#include "view/vwobj.h"
#include "view/vwsheet.h"

namespace {

constexpr int kUnimplemented = 275;

void* noUndo(Doc*, const char*, const char*) { return nullptr; }
void undoNothing(Doc*) {}
void nothing() {}
void noWindows(void (*)(POINT, void*), void*) {}
HWND noWindow(void*) { return HWND{}; }
void noActivate(HWND) {}
void noHook(int (*)(void*, int32_t, void*, void*)) {}
void noVdefs(Doc*, VDef*) {}
// The answer is the one error vwGetDefaultDoc passes over in silence, so without a file module the
// preferences document simply starts empty.
int noRead(Doc*, const char*, int32_t) { return errCannotOpenFile; }
int noWrite(Doc*, const char*) { return kUnimplemented; }

void rememberNothing(void (*)(void*, int32_t, void*), void*, int32_t, void*) {}

constexpr DocUndoSeams kUndoOff = {
    .create = noUndo, .store = undoNothing, .load = undoNothing, .free = undoNothing, .rememberFn = rememberNothing};
constexpr DocUiSeams kNoUi = {.cmdEnd = nothing,
                              .closeToolWindows = nothing,
                              .forEachWindowCorner = noWindows,
                              .windowOf = noWindow,
                              .activateWindow = noActivate,
                              .eraseCurView = nothing,
                              .setPrintHook = noHook};
constexpr DocVdefSeams kNoVdefs = {.initDoc = noVdefs, .freeAll = undoNothing};
constexpr DocFileSeams kNoFiles = {.read = noRead, .write = noWrite};
constexpr DocSliceOwners kNoSlices = {.grid = nullptr, .units = nullptr, .snap = nullptr};

uint16_t docCls;
AChklEntry* docChkl;
Doc* docList;
Doc* curDoc;
Doc* defaultDoc;
bool switchLock;
// Starts at 0 and goes back there in vwDocClose.
int32_t undoCounter;  // the next candidate pair starts here
uint8_t lastTag;

// docCls is 0 until vwDocClassInit has run; testing it keeps a zeroed header from passing as a
// document before then.
bool isDoc(const void* rec) { return rec && docCls && static_cast<const ObjHeader*>(rec)->cls == docCls; }

// The old name is freed before the new one is made, so text must not point into doc->name.
void setName(Doc* doc, const char* text, int32_t length) {
  strFree(&doc->name);
  strMake(text, length, &doc->name);
  doc->nameLen = length;
}

// Tags name documents to records that may outlive them; 0 is never one.
uint8_t nextTag() {
  // After 255 comes 1, so a tag can come round again once 255 more have been given out.
  lastTag = static_cast<uint8_t>(lastTag == 255 ? 1 : lastTag + 1);
  return lastTag;
}

// Both numbers of a document count. The preferences document has to be asked separately because it
// is not in docList.
bool undoNumberUsed(int32_t n) {
  auto uses = [n](const Doc* d) { return d->undoNo[0] == n || d->undoNo[1] == n; };
  // The preferences document is current while new ones are made.
  if (defaultDoc && uses(defaultDoc)) return true;
  for (Doc* d = docList; d; d = d->next) {
    if (uses(d)) return true;
  }
  return false;
}

// Two undo-file numbers no open document uses, from the program-wide
// counter (pairs from 0 by two, restarting at 1 past 98); false when every
// pair is taken.
bool takeUndoNumbers(int32_t out[2]) {
  // The counter runs 0, 2 ... 98, then 1, 3 ... 97 and back to 1, so 100 tries from 0 pass through
  // both rounds. Both numbers of a candidate are tested because the rounds overlap: a document
  // holding 2 and 3 blocks the odd pairs 1, 2 and 3, 4.
  for (int tries = 0; tries < 100; ++tries) {
    const int32_t c = undoCounter;
    undoCounter = c + 2 > 98 ? 1 : c + 2;
    if (!undoNumberUsed(c) && !undoNumberUsed(c + 1)) {
      out[0] = c;
      out[1] = c + 1;
      return true;
    }
  }
  return false;
}

// On failure undoNo stays kDocNoUndo, so vwSetCurDoc tries again at a later switch. On success the
// numbers stay claimed even if create returns null, and that document is not tried again. Numbers
// 4 and 5 give undof04.tmp and undof05.tmp.
void makeUndo(Doc* doc) {
  int32_t n[2];
  if (!takeUndoNumbers(n)) {
    uError(0, "WNo undo file is free: this document has no undo.", nullptr);
    return;
  }
  doc->undoNo[0] = n[0];
  doc->undoNo[1] = n[1];
  char f1[16], f2[16];
  std::snprintf(f1, sizeof f1, "undof%02d.tmp", static_cast<int>(n[0]));
  std::snprintf(f2, sizeof f2, "undof%02d.tmp", static_cast<int>(n[1]));
  doc->undo = docUndoSeams.create(doc, f1, f2);
}

// Called by release when no reference is left. Undo goes first, then sheets, models and view
// definitions, and the record itself last, since the steps before it still read its fields.
void docFree(Doc* doc) {
  // A record that never went through aRemoveDoc (a failed preferences read,
  // one a script made) still has its drawing settings to let go of.
  if (doc->data) eventBroadcast(kEvDocRemoved, doc);
  if (doc->undo) docUndoSeams.free(doc);
  // The loop ends at the first sheet that cannot be deleted; without that test it would spin on
  // the same sheet forever.
  while (doc->sheets && vwDeleteSheet(doc->sheets) == 0) {
  }
  vwDeleteModels(doc);
  if (doc->vdefs) docVdefSeams.freeAll(doc);
  strFree(&doc->name);
  uFree(&doc->printer[0]);
  uFree(&doc->printer[1]);
  uFree(&doc->numbers);
  uFree(&doc);
}

// The result tells whether the document was in the list, and so whether the reference taken by
// vwDocLink is still there to be released.
bool unlink(Doc* doc) {
  for (Doc** p = &docList; *p; p = &(*p)->next) {
    if (*p == doc) {
      *p = doc->next;
      doc->next = nullptr;
      return true;
    }
  }
  return false;
}

// A count of 255 is stuck: vwDocLink does not raise it and it is not lowered here, so such a
// document is not freed this way. A count already at 0 is not wrapped round to 255 but frees the
// document as well.
void release(Doc* doc) {
  if (doc->head.ref == 255) return;
  if (doc->head.ref > 0) --doc->head.ref;
  if (doc->head.ref == 0) docFree(doc);
}

// --- Class "document" ---------------------------------------------------------

enum DocKey : int16_t {
  kKeyTitle = 6,
  kKeyClosedSheets = 10,
  kKeySheets = 11,
  kKeyModels = 12,
  kKeyDirty = 20,
  kKeyUntitled = 21,
  kKeyVdefs = 22,
  kKeyPlotShow = 26,
  kKeyShowPlane = 100,
  kKeyAlignPlane = 101,
  kKeyPreview = 102,
  kKeyGrid = 107,
  kKeyUnits = 109,
  kKeySnap = 110,
};

constexpr AChklDef kDocChkl[] = {
    {kKeyTitle, "title", "S"},          {kKeyClosedSheets, "closedSheets", "O"},
    {kKeySheets, "sheets", "O"},        {kKeyModels, "models", "O"},
    {kKeyDirty, "dirty", "B"},          {kKeyUntitled, "untitled", "B"},
    {kKeyVdefs, "vdefs", "O"},          {kKeyPlotShow, "plotshow", "B"},
    {kKeyShowPlane, "showplane", "B"},  {kKeyAlignPlane, "alignplane", "B"},
    {kKeyPreview, "preview", "B"},      {kKeyGrid, "grid", "Q"},
    {kKeyUnits, "units", "Q"},          {kKeySnap, "snap", "Q"},
    {0, nullptr, nullptr}};

// 0 means the key is not a flag; attrGet relies on that to answer the flag keys before its switch.
uint32_t flagOf(int32_t id) {
  switch (id) {
    case kKeyDirty: return kDocDirty;
    case kKeyUntitled: return kDocUntitled;
    case kKeyPlotShow: return kDocPlotShow;
    case kKeyShowPlane: return kDocShowPlane;
    case kKeyAlignPlane: return kDocAlignPlane;
    case kKeyPreview: return kDocPreview;
    default: return 0;
  }
}

int sliceOf(int (*owner)(Doc*, FeObj*), Doc* doc, FeObj* out) {
  return owner ? owner(doc, out) : kUnimplemented;
}

// The elements pass to the array only when it could be made; on failure they are still ours and
// are freed here.
int toArray(std::vector<FeObj>& items, FeObj* out) {
  const int rc = feMakeArray(out, items.data(), static_cast<int32_t>(items.size()));
  if (rc) {
    for (FeObj& v : items) feFree(&v);
  }
  return rc;
}

// A closed sheet is one without a window; with closedOnly false the whole list goes out, windows
// or not.
int sheetArray(Doc* doc, bool closedOnly, FeObj* out) {
  if (!closedOnly) return vwListToArray(doc->sheets, out);
  std::vector<FeObj> items;
  for (Sheet* s = doc->sheets; s; s = s->next) {
    if (s->window) continue;
    feFobMake(&items.emplace_back(), s);
  }
  return toArray(items, out);
}



// The key list turns the script's key into a number, 0 when it knows none. The grid, units and
// snap values are asked from their owners, and answer kUnimplemented while no owner is connected.
int attrGet(Doc* doc, const FeObj* key, FeObj* out) {
  if (!isDoc(doc)) return kVwBadObject;
  AChklValue rec;
  const int id = uiAIdl(docChkl, key, &rec);
  if (id == 0) return kVwBadKey;
  if (uint32_t flag = flagOf(id)) {
    feMakeBool(out, (doc->flags & flag) != 0);
    return 0;
  }
  switch (id) {
    case kKeyTitle: return feMakeString(out, doc->name ? doc->name : "", doc->nameLen);
    case kKeyClosedSheets:
    case kKeySheets: return sheetArray(doc, id == kKeyClosedSheets, out);
    case kKeyModels: return vwListToArray(doc->models, out);
    case kKeyVdefs: return vwListToArray(doc->vdefs, out);
    case kKeyGrid: return sliceOf(docSliceOwners.grid, doc, out);
    case kKeyUnits: return sliceOf(docSliceOwners.units, doc, out);
    case kKeySnap: return sliceOf(docSliceOwners.snap, doc, out);
    default: return kVwBadKey;
  }
}

int attrPut(Doc* doc, const FeObj* key, const FeObj* value) {
  if (!isDoc(doc)) return kVwBadObject;
  AChklValue rec;
  const int id = uiAChkl(docChkl, key, value, &rec);
  // An id of 0 can mean an unknown key or another error; just the undefined case is reported as
  // kVwBadKey.
  if (id == 0) return rec.error == FE_UNDEFINED ? kVwBadKey : rec.error;
  if (rec.error) return rec.error;
  switch (id) {
    case kKeyTitle: {
      const int rc = vwDocSetTitle(doc, static_cast<const char*>(rec.ptr), rec.number);
      // The title is stored first because the captions are refreshed from the document; a refused
      // title leaves them alone.
      if (rc == 0) {
        for (Sheet* s = doc->sheets; s; s = s->next) vwSheetSeams.setTitle(s);
      }
      return rc;
    }
    case kKeyPlotShow:
    case kKeyShowPlane:
    case kKeyAlignPlane:
    case kKeyPreview: {
      const uint32_t flag = flagOf(id);
      const uint32_t before = doc->flags;
      doc->flags = rec.number ? before | flag : before & ~flag;
      // Setting a flag to the value it has ends here, without redrawing or an event.
      if (before == doc->flags) return 0;
      if (id == kKeyShowPlane || id == kKeyAlignPlane) {
        View* view = vwGetCurView();
        // Changing the align plane also marks the current view stale, which a change of the show
        // plane does not need.
        if (id == kKeyAlignPlane && view) view->flags |= kViewStale;
        for (Sheet* s = doc->sheets; s; s = s->next) vwSheetSeams.invalidate(s);
        eventBroadcast(kEvDocDisplayChanged, doc);
      } else {
        // The page outline follows whether either page flag is set.
        const uint32_t page = kDocPlotShow | kDocPreview;
        Sheet* sheet = vwGetCurSheet();
        // What counts is whether the pair as a whole turned on or off. With plotshow already on,
        // turning preview on leaves the pair on both before and after, so the outline is not
        // touched.
        if (doc == curDoc && sheet && sheet->window && ((before & page) != 0) != ((doc->flags & page) != 0)) {
          vwSheetSeams.pageOutline(sheet, (doc->flags & page) != 0);
        }
      }
      return 0;
    }
    default: return kVwBadKey;  // read-only
  }
}

// objmFree drops one reference and does not by itself destroy the document. objmNew hands out a
// record that is not linked, so it is in no list and has no unique name yet.
int32_t docMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  auto* doc = static_cast<Doc*>(rec);
  switch (msg) {
    case objmFree: release(doc); return 0;
    case objmAttrGet: return attrGet(doc, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return attrPut(doc, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmNew: *reinterpret_cast<void**>(a) = vwDocNew(); return 0;
    default: return OBJ_NOT_APPLICABLE;
  }
}

}  // namespace

DocUndoSeams docUndoSeams = kUndoOff;
DocUiSeams docUiSeams = kNoUi;
DocSliceOwners docSliceOwners = kNoSlices;
DocFileSeams docFileSeams = kNoFiles;
DocVdefSeams docVdefSeams = kNoVdefs;

void docSeamsReset() {
  docFileSeams = kNoFiles;
  docUndoSeams = kUndoOff;
  docUiSeams = kNoUi;
  docSliceOwners = kNoSlices;
  docVdefSeams = kNoVdefs;
}

// Connects the print module to the current document's second printer block. docSetup lends out the
// document's own pointer, without a copy.
void vwDocConnectPrint() {
  printSeams.docSetup = [](const uint8_t** block, int32_t* size) {
    const Doc* doc = curDoc;
    if (!doc) return false;
    *block = doc->printer[1];
    *size = doc->printerSize[1];
    return true;
  };
  // The document takes over the block and frees it later. The old block goes first, so the new one
  // must not be the pointer docSetup gave out. With no current document the answer is false and
  // the block stays with the caller.
  printSeams.storeDocSetup = [](uint8_t* block, int32_t size) {
    if (!curDoc) return false;
    uFree(&curDoc->printer[1]);
    curDoc->printer[1] = block;
    curDoc->printerSize[1] = size;
    return true;
  };
}

uint16_t vwDocClass() { return docCls; }

void vwDocClassInit() {
  if (!docChkl) uiDefAChkl(&docChkl, kDocChkl);
  docCls = objClassDefD("document", vwViewObjClass(), docMethod);
}

Doc* vwGetCurDoc() { return curDoc; }
Doc* vwGetDocList() { return docList; }

Doc* vwFindDoc(void*, const char* name, int32_t length) {
  for (Doc* d = docList; d; d = d->next) {
    if (d->nameLen == length && alphancmp(d->name, name, length) == 0) return d;
  }
  return nullptr;
}

// Makes an unlinked, untitled document with an empty name. Printer blocks and the kDocInherited
// flags come from the current document, if there is one. The event goes out last, when its
// receivers can rely on these fields.
Doc* vwDocNew() {
  Doc* doc = nullptr;
  uAllocT(&doc, nullptr, 1);
  doc->head.cls = docCls;
  setName(doc, "", 0);
  doc->flags = kDocUntitled;
  doc->undoNo[0] = doc->undoNo[1] = kDocNoUndo;
  doc->tag = nextTag();
  if (curDoc) {
    for (int i = 0; i < 2; ++i) {
      if (curDoc->printerSize[i] <= 0) continue;
      // Each document needs a block of its own, because docFree frees both; sharing the pointer
      // would free it twice.
      uAlloc(&doc->printer[i], nullptr, curDoc->printerSize[i], 1);
      std::memcpy(doc->printer[i], curDoc->printer[i], static_cast<size_t>(curDoc->printerSize[i]));
      doc->printerSize[i] = curDoc->printerSize[i];
    }
    doc->flags |= curDoc->flags & kDocInherited;
  }
  eventBroadcast(kEvDocCreated, doc);
  return doc;
}

// The reference taken here stands for the list and is dropped by whoever unlinks the document.
// Naming and the uniqueness check come before the insertion, as the search would otherwise find
// the document itself.
void vwDocLink(Doc* doc) {
  if (doc->head.ref < 255) ++doc->head.ref;
  if (doc->flags & kDocUntitled) {
    vwUniqueName(&doc->name, &doc->nameLen, "Document ^0",
                 [](void*, const char* text, int32_t n) { return vwFindDoc(nullptr, text, n) ? 1 : 0; }, nullptr);
  }
  // A document with a title of its own is not renamed, so the caller must have made sure that no
  // open document has that name.
  if (vwFindDoc(nullptr, doc->name, doc->nameLen)) panic("documents don't have unique names");
  doc->next = docList;
  docList = doc;
  vwUpdateDocState();
}

// Returns the former state so that nested users can put it back rather than simply unlock.
bool vwDocSwitchLock(bool on) {
  const bool was = switchLock;
  switchLock = on;
  return was;
}

// A locked switch also returns 0, so success does not prove that doc is current now.
int vwSetCurDoc(Doc* doc) {
  if (switchLock || doc == curDoc) return 0;
  if (curDoc) {
    eventBroadcast(kEvDocCurAboutToChange, curDoc);
    // The undo hand-over takes place when one document replaces another: the outgoing state is
    // stored before the incoming one is loaded. Undo is made on demand here, since vwDocNew leaves
    // the numbers at kDocNoUndo.
    if (doc) {
      docUndoSeams.store(curDoc);
      if (!doc->undo && doc->undoNo[0] == kDocNoUndo) makeUndo(doc);
      if (doc->undo) docUndoSeams.load(doc);
    }
  }
  curDoc = doc;
  if (!doc) return 0;
  const Sheet* sheet = vwGetCurSheet();
  // The first sheet is chosen only when the current sheet belongs elsewhere, so a caller that
  // already picked a sheet of this document keeps it. curDoc is set before this, so a nested call
  // for the same document returns at once.
  if (doc->sheets && (!sheet || sheet->doc != doc)) vwSetCurSheet(doc->sheets);
  eventBroadcast(kEvDocCurSet, doc);
  return 0;
}

// Giving a document the name it already has is allowed. Any accepted title ends its untitled
// state, which also makes it eligible for the automatic save.
int vwDocSetTitle(Doc* doc, const char* name, int32_t length) {
  Doc* other = vwFindDoc(nullptr, name, length);
  if (other && other != doc) return kVwTitleNotUnique;
  setName(doc, name, length);
  doc->flags &= ~kDocUntitled;
  return 0;
}

namespace {

// Runs a script procedure with a record pushed first.
void runWith(void* rec, const char* proc) {
  FeObj v;
  feFobMake(&v, rec);
  if (!feOperandStack || fePushFree(&feOperandStack, &v) != 0) {
    feFree(&v);
    return;
  }
  feExecuteX(proc);
}

// The text a script procedure leaves on the operand stack, at most max
// characters; false when it fails or leaves none.
bool scriptText(const char* proc, int32_t max, std::string* out) {
  // The depth before the call shows whether the procedure left something; without it an older
  // operand would be taken for the answer.
  const int32_t depth = feOperandStack ? feStackDepth(feOperandStack) : 0;
  if (feExecuteX(proc) != 0 || !feOperandStack || feStackDepth(feOperandStack) <= depth) return false;
  FeObj v;
  fePopOpStack(&v);
  // The value is popped and freed whatever its type, so an answer that is not a string does not
  // stay on the stack.
  bool ok = feIs(&v, FeType::String);
  if (ok) {
    const char* text;
    int32_t n;
    feValString(&v, &text, &n);
    out->assign(text, static_cast<size_t>(std::min(n, max)));
  }
  feFree(&v);
  return ok;
}

// The reference taken here is the one defaultDoc keeps, as the preferences document has none from
// the list. An empty view is pushed around the read so that the caller's current view comes back
// afterwards.
Doc* readPrefs(const std::string& path, int* rc) {
  Doc* doc = vwDocNew();
  ++doc->head.ref;
  vwPushView(nullptr);
  *rc = docFileSeams.read(doc, path.c_str(), kDocOpenPrefs);
  vwPopView();
  return doc;
}

}  // namespace

Doc* vwDefaultDocIfRead() { return defaultDoc; }

// Reads the preferences on the first call and returns the same document later. The path comes from
// the script aPrefFile, else from the user's home. If reading fails, the half-read record is
// dropped and a fresh one read, from the aPrefFileErr path if there is one, else from the same
// path again. Even a second failure yields a usable document.
Doc* vwGetDefaultDoc() {
  if (defaultDoc) return defaultDoc;
  std::string path;
  if (scriptText("aPrefFile", 512, &path)) {
    print("[vwGetDefaultDoc] prefs file='%.*s'\n", static_cast<int>(path.size()), path.data());
  } else {
    char* user = nullptr;
    int32_t n = 0;
    if (userHomePath("Prefs.kx6", 9, &user, &n) == 0 && user) path.assign(user, static_cast<size_t>(n));
    uFree(&user);
  }
  int rc = 0;
  Doc* doc = readPrefs(path, &rc);
  if (rc != 0) {
    std::string other;
    if (scriptText("aPrefFileErr", 255, &other)) path = other;
    release(doc);
    doc = readPrefs(path, &rc);
  }
  doc->flags |= kDocUntitled;
  if (rc != 0 && rc != errCannotOpenFile) uError(0, "WError reading preference file '^0'", path.c_str());
  // Set before the model, the sheet and the hook, so that a call nested in any of them gets this
  // document instead of reading the file again.
  defaultDoc = doc;
  if (!doc->models) {
    Model* m = nullptr;
    vwNewModel(&m);
    vwModelStore(m, doc);
  }
  if (!doc->sheets) vwNewSheet(doc, doc->models, HWND{});
  eventBroadcast(kEvDocPrefsRead, doc);
  FeObj text;
  if (feOperandStack && feMakeString(&text, path.data(), static_cast<int32_t>(path.size())) == 0) {
    const int32_t depth = feStackDepth(feOperandStack);
    if (fePushFree(&feOperandStack, &text) != 0) {
      feFree(&text);
    } else if (feExecuteX("aLoadPrefsHook") != 0 && feStackDepth(feOperandStack) > depth) {
      // Without the hook the path would be left to whoever runs next.
      fePopN(feOperandStack, feStackDepth(feOperandStack) - depth);
    }
  }
  return doc;
}

// The copy is unlinked, untitled and without the source's name. Models are copied first, then view
// definitions, then sheets, and the colours last.
Doc* vwDocCopy(Doc* source) {
  Doc* doc = vwDocNew();
  for (Model* m = source->models; m; m = m->next) {
    Model* copy = nullptr;
    aModelCopy(m, &copy);
    vwModelStore(copy, doc);
  }
  for (int i = 0; i < 2; ++i) {
    // vwDocNew filled these from the current document, which need not be the source, so they are
    // replaced, and left empty where the source has none.
    uFree(&doc->printer[i]);
    doc->printerSize[i] = 0;
    if (source->printerSize[i] <= 0) continue;
    uAlloc(&doc->printer[i], nullptr, source->printerSize[i], 1);
    std::memcpy(doc->printer[i], source->printer[i], static_cast<size_t>(source->printerSize[i]));
    doc->printerSize[i] = source->printerSize[i];
  }
  doc->flags = (doc->flags & ~kDocInherited) | (source->flags & kDocInherited);
  docVdefSeams.initDoc(doc, source->vdefs);
  for (Sheet* s = source->sheets; s; s = s->next) {
    Sheet* copy = nullptr;
    vwSheetCopy(s, doc, &copy);
  }
  docDataCopyColors(source, doc);
  return doc;
}

// The preferences document is made current first, then copied; vwDocLink names the copy. The
// window is attached before the draft view is fitted to it.
Doc* vwNewDocument(HWND window) {
  vwSetCurDoc(vwGetDefaultDoc());
  Doc* doc = vwDocCopy(defaultDoc);
  vwDocLink(doc);
  Sheet* first = doc->sheets;
  if (window && first) vwSheetSeams.attachWindow(first, window);
  if (first && first->draftView) {
    vwSetCurView(first->draftView);
    vwSheetSeams.fitDraftView(first);
  }
  vwUpdateDocState();
  // Clears the mark on whichever document the calls above left current, so that setting it up does
  // not count as an edit.
  if (curDoc) curDoc->flags &= ~kDocDirty;
  return doc;
}

// Closes the windows, deletes sheets and models, leaves the list and then drops its own reference.
// The record can live on if a script value still holds it, so it is emptied here rather than left
// to docFree.
int vwDocRemove(Doc* doc) {
  if (!isDoc(doc)) return kVwBadObject;
  ++doc->head.ref;  // held until the end, whatever the scripts do
  feExecuteX("aClearSelection");
  for (Sheet* s = doc->sheets; s; s = s->next) {
    if (s->window) runWith(s, "aKillSheet");
  }
  while (doc->sheets && vwDeleteSheet(doc->sheets) == 0) {
  }
  View* cur = vwGetCurView();
  if (cur && cur->sheet && cur->sheet->doc == doc) vwSheetSeams.activateView(nullptr);
  eventBroadcast(kEvDocRemoved, doc);
  Doc* const wasCurrent = curDoc;
  // The models are deleted with their own document as the current one. curDoc is set directly,
  // because vwSetCurDoc would send events and switch undo for a document that is going away.
  curDoc = doc;
  vwDeleteModels(doc);
  curDoc = wasCurrent;
  // A document closed before, or the preferences one, has no list reference.
  if (unlink(doc)) release(doc);
  if (wasCurrent == doc) {
    vwSetCurView(nullptr);
    curDoc = nullptr;
  }
  docVdefSeams.freeAll(doc);
  release(doc);
  // If another document is still current, its first sheet with a window takes over, with its
  // active view or else the draft view. With none current the tool windows close.
  if (curDoc) {
    for (Sheet* s = curDoc->sheets; s; s = s->next) {
      if (!s->window) continue;
      View* v = s->activeView ? s->activeView : s->draftView;
      vwSetCurView(v);
      vwSheetSeams.activateView(v);
      break;
    }
  } else {
    docUiSeams.closeToolWindows();
  }
  vwUpdateDocState();
  return 0;
}

// Returns -1 for a null document or one without any window; a sheet that has a window but no view
// still gets its window activated.
int vwDocMakeActive(Doc* doc) {
  for (Sheet* s = doc ? doc->sheets : nullptr; s; s = s->next) {
    if (!s->window) continue;
    View* v = s->activeView ? s->activeView : s->draftView;
    if (v) {
      vwSetCurView(v);
      vwSheetSeams.activateView(v);
    }
    docUiSeams.activateWindow(s->window);
    return 0;
  }
  return -1;
}

// The old data is handed out before it is replaced and nothing is freed here, so a caller that
// replaces it must take care of the old one.
void vwDocDx(Doc* doc, DocData** replacement, DocData** out) {
  if (!doc) return;
  if (out) *out = doc->data;
  if (replacement) doc->data = *replacement;
}

// Returns the window that was set before, for the caller to restore; without a sheet window the
// setting stays as it is.
HWND vwSetSheetPort() {
  HWND previous{};
  gxGetWindow(&previous);
  const Sheet* sheet = vwGetCurSheet();
  if (sheet && sheet->window) gxSetWindow(sheet->window);
  return previous;
}

// data is a sheet or a document, told apart by the class in its header. Pages count from 1 across
// the sheets: with sheets of 3 and 2 pages, page 4 is page 1 of the second, and page 6 gives
// kVwNoCurSheet.
int vwPrintPage(void* window, int32_t page, void* data, void* port) {
  if (!data || page < 1) return kVwNoCurSheet;
  const uint16_t cls = static_cast<const ObjHeader*>(data)->cls;
  Sheet* first = nullptr;
  if (cls == vwSheetClass()) first = static_cast<Sheet*>(data);
  else if (isDoc(data)) first = static_cast<Doc*>(data)->sheets;
  // A document's sheets follow one another in page order.
  for (Sheet* s = first; s; s = cls == vwSheetClass() ? nullptr : s->next) {
    const int32_t n = vwSheetSeams.pageCount(s);
    if (page <= n) return vwSheetSeams.printPage(s, page, window, port);
    page -= n;
  }
  return kVwNoCurSheet;
}

int uNoOp() { return 0; }

void vwDocSetModified() {
  // Two marks are needed because the automatic save clears one and leaves the other, as the
  // document's own file is still out of date.
  if (curDoc) curDoc->flags |= kDocDirty | kDocAutoDirty;
}

// Bit 0x1 says that a document is open, 0x100 that the current sheet has more than one view; the
// other bits are kept. While the list is empty, each call sends kEvDocAllGone and ends the running
// command.
void vwUpdateDocState() {
  const Sheet* sheet = vwGetCurSheet();
  uint32_t menu = vwMenuState();
  menu = sheet && sheet->viewCount > 1 ? menu | 0x100 : menu & ~0x100u;
  vwMenuStateSet(docList ? menu | 0x1 : menu & ~0x1u);
  if (docList) return;
  eventBroadcast(kEvDocAllGone, nullptr);
  docUiSeams.cmdEnd();
}

namespace {

int markCarried(GObj* obj, void* data) {
  static_cast<std::bitset<256>*>(data)->set(obj->viewNo);
  return 0;
}

}  // namespace

// wanted is a wish: if it is in range and free it is taken, otherwise the lowest free number from
// 1 is. One bit stands for each number, so 70 is bit 6 of word 2. Returns kVwOutOfRange when none
// is left.
int32_t vwAllocNumber(Doc* doc, int32_t wanted) {
  constexpr int32_t kWords = (kVwMaxViewNumber + 1) / 32;
  if (doc->numberWords < kWords) {
    auto cap = static_cast<uint32_t>(doc->numberWords);
    uAlloc(&doc->numbers, &cap, kWords, static_cast<int32_t>(sizeof(uint32_t)));
    doc->numberWords = kWords;
  }
  auto used = [doc](int32_t n) { return (doc->numbers[n / 32] >> (n % 32)) & 1; };
  int32_t n = wanted;
  if (n < 1 || n > kVwMaxViewNumber || used(n)) {
    // Objects left bound to a removed view (locked ones outlive it) must not
    // turn up in an unrelated new one.
    std::bitset<256> carried;
    for (Model* m = doc->models; m; m = m->next) {
      if (m->sieve) sieveEnum(m->sieve, markCarried, &carried, -1, nullptr, 0, 0);
    }
    n = 1;
    while (n <= kVwMaxViewNumber && (used(n) || carried.test(static_cast<size_t>(n)))) ++n;
    if (n > kVwMaxViewNumber) {
      uError(0, "SThis document has no view number left: a document holds at most 255 views.", nullptr);
      return kVwOutOfRange;
    }
  }
  doc->numbers[n / 32] |= 1u << (n % 32);
  return n;
}

void vwFreeNumber(Doc* doc, int32_t number) {
  // Zero, negative numbers and those beyond the table are ignored, so a view that was given no
  // number can be passed too.
  if (number <= 0 || number / 32 >= doc->numberWords) return;
  doc->numbers[number / 32] &= ~(1u << (number % 32));
}

std::string vwAutoSavePath(std::string_view name) {
  const size_t cut = name.find_last_of("\\/");
  const std::string_view folder = cut == std::string_view::npos ? std::string_view() : name.substr(0, cut + 1);
  std::string file(cut == std::string_view::npos ? name : name.substr(cut + 1));
  auto endsInSav = [&file] { return file.size() >= 4 && alphaEq(std::string_view(file).substr(file.size() - 4), ".sav"); };
  if (file.size() == 255 && endsInSav()) {
    file.back() = '_';
  } else {
    if (file.size() > 251) file.resize(251);
    if (endsInSav()) {
      file.back() = '_';
    } else {
      const size_t dot = file.rfind('.');
      if (dot != std::string::npos) file.resize(dot);
      file += ".sav";
    }
  }
  return std::string(folder) + file;
}

namespace {

constexpr int32_t kCascadeStep = 18;
constexpr int32_t kCascadeNear = 6;
constexpr int32_t kCascadeMin = 40;

struct Cascade {
  int32_t* box;
  bool moved;
};

void cascadeOne(POINT corner, void* data) {
  auto* c = static_cast<Cascade*>(data);
  int32_t* b = c->box;
  // Both distances must be within 6 for the corners to count as overlapping. Against a window at
  // 103, 98, a box at 100, 100 moves to 118, 118.
  if (std::abs(corner.x - b[0]) > kCascadeNear || std::abs(corner.y - b[1]) > kCascadeNear) return;
  // Only the left and top edges move, so the box shrinks by 18 at each step. This limit is what
  // ends the loop in vwOffsetWindowBox when windows keep matching.
  if (b[2] - b[0] < kCascadeMin || b[3] - b[1] < kCascadeMin) return;
  b[0] += kCascadeStep;
  b[1] += kCascadeStep;
  c->moved = true;
}

}  // namespace

// The passes repeat until one moves nothing, because a shifted box may land on a window that was
// visited earlier in the same pass.
void vwOffsetWindowBox(int32_t box[4]) {
  Cascade c{box, true};
  while (c.moved) {
    c.moved = false;
    docUiSeams.forEachWindowCorner(cascadeOne, &c);
  }
}

// The window procedure's timer does the saving, so the interval is its state.
void vwAutoSaveConfig(int32_t kind, int32_t value) {
  // A value outside 1 to 3600 leaves the interval as it was; it does not turn saving off.
  if ((kind == 1 || kind == 2 || kind == 9) && value >= 1 && value <= 3600) windSetAutoSave(value);
  if (kind == 5) windSetAutoSave(0);
}

int32_t vwAutoSaveMinutes() { return windAutoSaveMinutes(); }

// Saves titled documents that changed since their last automatic save, and stops at the first
// failure with its code. The lock keeps vwSetCurDoc from switching during a write, while curDoc is
// set directly without events.
int vwAutoSaveAll() {
  const bool wasLocked = switchLock;
  Doc* const before = curDoc;
  switchLock = true;
  int rc = 0;
  for (Doc* d = docList; d && rc == 0; d = d->next) {
    const uint32_t need = kDocDirty | kDocAutoDirty;
    if ((d->flags & need) != need || (d->flags & kDocUntitled)) continue;
    curDoc = d;
    const uint32_t flags = d->flags;
    const std::string path = vwAutoSavePath(std::string_view(d->name, static_cast<size_t>(d->nameLen)));
    rc = docFileSeams.write(d, path.c_str());
    // The flags from before the write are put back, so whatever the writer did to them is undone
    // and kDocDirty stays set. After a failure kDocAutoDirty is not cleared here, which leaves the
    // document due for the next round.
    if (rc == 0) d->flags = flags & ~kDocAutoDirty;
  }
  curDoc = before;
  switchLock = wasLocked;
  return rc;
}

void vwSaveAllUntitled() {
  Doc* const before = curDoc;
  for (Doc* d = docList; d; d = d->next) {
    if (!(d->flags & kDocUntitled)) continue;
    curDoc = d;  // without events
    feExecuteX("aAutoSaveAs");
  }
  curDoc = before;
}

void vwCloseAllUntitled() {
  for (Doc* d = docList; d;) {
    // Fetched beforehand, because vwDocRemove unlinks the document and may free it.
    Doc* next = d->next;
    // Just the untitled documents without changes go; one with unsaved edits stays open.
    if ((d->flags & (kDocUntitled | kDocDirty)) == kDocUntitled) vwDocRemove(d);
    d = next;
  }
}

void vwDocClose() {
  // The lock is lifted and curDoc cleared first, so nothing below works on a current document that
  // has been freed.
  switchLock = false;
  curDoc = nullptr;
  // Only the module's own references: the interpreter frees the documents
  // its values still hold when it closes.
  while (docList) {
    Doc* d = docList;
    unlink(d);
    release(d);
  }
  if (defaultDoc) release(defaultDoc);
  defaultDoc = nullptr;
  vwFreeViewStack();
  modelVarsClose();
  vwRedrawsClear();
  vwMenuStateSet(0);
  // The counters and the save interval return to their starting values, so a later start in the
  // same process begins afresh.
  undoCounter = 0;
  lastTag = 0;
  windSetAutoSave(0);
  uiAChklFree(&docChkl);
}
