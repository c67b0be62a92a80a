/*
 * Turns the document file commands into calls of the reader and writer, choosing the current
 * document around each call. Opening can first look for an open copy and activate it; otherwise a
 * new document is linked, filled and made current, or removed again when the read fails. Import
 * and export work through the document that is current.
 */
#include "view/vwioop.h"

#include <cstring>

#include "base/alloc.h"
#include "base/sysbase.h"
#include "model/group.h"
#include "view/doc.h"
#include "view/vwio.h"
#include "view/vwobj.h"

namespace {

// A path that cannot be made absolute matches nothing. Both full paths belong to this function,
// which frees them.
bool samePath(const char* a, int32_t an, const char* b, int32_t bn) {
  char* fa = uiFullPath(a, an);
  char* fb = uiFullPath(b, bn);
  const bool same = fa && fb && std::strcmp(fa, fb) == 0;
  uFree(&fa);
  uFree(&fb);
  return same;
}

int openFile(FeText path, bool lookFirst) {
  if (lookFirst) {
    if (Doc* open = vwFindOpenDoc(path.text, path.length)) {
      vwSetCurDoc(open);
      return 0;
    }
  }
  // May be null, so the fallback to the default document below lasts only for the removal.
  Doc* const before = vwGetCurDoc();
  vwPushView(vwGetCurView());
  vwSetCurDoc(vwGetDefaultDoc());
  Doc* doc = vwDocNew();
  vwDocLink(doc);
  vwIoSeams.busy(true);
  int rc = vwReadDoc(doc, path.text, path.length, 0);
  vwIoSeams.busy(false);
  doc->flags &= ~kDocDirty;
  if (rc) {
    // Dropped while another document is current: a removal that leaves none
    // current closes the tool windows, and a failed open changes nothing.
    vwSetCurDoc(before ? before : vwGetDefaultDoc());
    vwDocRemove(doc);
    vwSetCurDoc(before);
  }
  vwPopView();
  // The document read is the one the script goes on with, whether or not a
  // window of its took the activation meanwhile.
  if (!rc) vwSetCurDoc(doc);
  return rc;
}

}  // namespace

Doc* vwFindOpenDoc(const char* path, int32_t length) {
  for (Doc* d = vwGetDocList(); d; d = d->next) {
    // The title search must arrive at this very document, not merely at some match.
    if (d->flags & kDocUntitled) {
      if (d == vwFindDoc(nullptr, path, length)) return d;
    } else if (samePath(d->name, d->nameLen, path, length)) {
      return d;
    }
  }
  return nullptr;
}

int fileWrite(FeText path) {
  Doc* doc = vwGetCurDoc();
  if (!doc) return kVwNoCurDoc;
  vwIoSeams.busy(true);
  int rc = vwWriteDoc(doc, path.text, path.length, 0, 6);
  vwIoSeams.busy(false);
  return rc;
}

int fileRead(FeText path) { return openFile(path, true); }
int fileReadAgain(FeText path) { return openFile(path, false); }

int aFileIsUnique(FeText path, int32_t* unique) {
  Doc* open = vwFindOpenDoc(path.text, path.length);
  if (open) vwSetCurDoc(open);
  *unique = open == nullptr;
  return 0;
}

// Without a current document the answer is 0 with a null group, so callers must test the group
// too.
int aImportOmbrel(FeText path, int32_t curvesOnly, void** group) {
  *group = nullptr;
  if (!vwGetCurDoc()) return 0;
  Group* g = nullptr;
  vwPushView(vwGetCurView());
  // Only the value 1 selects curves; other nonzero values import everything.
  int rc = vwImportFile(path.text, path.length, curvesOnly == 1, &g);
  vwPopView();
  *group = g;
  return rc;
}

int aExportTarvin(FeText path, void* group, int32_t whole, int32_t openFlags, int32_t version) {
  return vwExportOld(path.text, path.length, static_cast<Group*>(group), whole != 0,
                     static_cast<uint32_t>(openFlags), version);
}
