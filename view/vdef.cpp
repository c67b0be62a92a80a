/*
 * Keeps the named view directions of a document: makes them, finds them by title or direction,
 * edits them as attributes and reads and writes them in files. A definition starts in vdefAlloc
 * with no owner, is filled from the current view, a copy, a file record or given values, and joins
 * a document only through vdefAdd, which checks it, names it if needed, links it and takes the
 * list's reference. vdefRemove undoes that but does not free, so its callers free the definition
 * once its count is 0. vdefClassInit must run before the first vdefAlloc, which stamps the class
 * into each definition, and vdefConnectSeams hooks the code into documents, files and views.
 */
#include "view/vdef.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/message.h"
#include "base/strutil.h"
#include "base/translate.h"
#include "fe/stack.h"
#include "model/achkl.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/stream.h"
#include "model/vect.h"
#include "view/doc.h"
#include "view/vwio.h"
#include "view/vwlist.h"
#include "view/vwobj.h"
#include "view/vwops.h"
#include "view/vwview.h"
#include "view/wplane.h"

// A definition in a document always looks along a unit direction: its eye
// point lies at distance 1 from its centre, and its up vector is not along
// that direction. Adding, every put and reading keep it so.

const ListLink kVdefLink = VW_LIST_LINK(VDef, next, doc, Doc, vdefs);

namespace {

uint16_t vdefCls;
// Built from kVdefChkl by vdefClassInit; attrGet and attrPut both look keys up in it.
AChklEntry* vdefChkl;

// The old title is freed before the copy is made, so text must not point into it. The length is
// taken from the caller, not counted.
void setTitle(VDef* d, const char* text, int32_t length) {
  strFree(&d->title);
  strMake(text, length, &d->title);
  d->titleLen = length;
}

void direction(const VDef* d, double out[3]) { vectSub3(d->eyePt, d->centre, out); }

// The one test shared by adding, putting and reading, so the three agree on which directions are
// acceptable.
bool usable(const double eyeFromCentre[3], const double up[3]) { return vwDirectionOk(eyeFromCentre, up); }

// The standard directions (centre to eye) and up vectors.
struct Standard {
  const char* title;
  // Centre to eye, of any length: vdefMakeStandard scales it, turning the isometric (1, -1, 0.707)
  // into about (0.632, -0.632, 0.447).
  double dir[3];
  double up[3];
};
// Top and Bottom look along z, so their up vector is y; z would lie along the direction and be
// refused.
constexpr Standard kStandard[] = {
    {"Isometric", {1, -1, 0.707106781}, {0, 0, 1}},
    {"Right", {1, 0, 0}, {0, 0, 1}},
    {"Left", {-1, 0, 0}, {0, 0, 1}},
    {"Front", {0, -1, 0}, {0, 0, 1}},
    {"Back", {0, 1, 0}, {0, 0, 1}},
    {"Top", {0, 0, 1}, {0, 1, 0}},
    {"Bottom", {0, 0, -1}, {0, 1, 0}},
    {"Trimetric", {0.764351, -0.5124, 0.391424}, {0, 0, 1}},
};

// Callback for vwUniqueName, which gets the document as an untyped pointer.
int titleTaken(void* doc, const char* text, int32_t length) {
  return vdefFind(static_cast<const Doc*>(doc), text, length) ? 1 : 0;
}

// --- Attributes ----------------------------------------------------------------------

enum VdefKey : int16_t {
  kKeyEyePt = 4,
  kKeyCentre = 5,
  kKeyTitle = 6,
  kKeyUp = 31,
  kKeyNormal = 32,
  kKeyLock = 38,
  kKeyOrder = 105,
};

// "upVect" and "up" share one id and so reach the same value. The row with id 0 ends the table.
constexpr AChklDef kVdefChkl[] = {{kKeyCentre, "ctr", "3D"},     {kKeyEyePt, "eyePt", "3D"},
                                  {kKeyUp, "upVect", "3D"},      {kKeyUp, "up", "3D"},
                                  {kKeyNormal, "normal", "3D"},  {kKeyTitle, "title", "S"},
                                  {kKeyLock, "lock", "B"},       {kKeyOrder, "order", "I"},
                                  {0, nullptr, nullptr}};

// rec may point into the local v or at the definition's own title, so uiASetl has to run before
// this returns.
int attrGet(VDef* d, const FeObj* key, FeObj* out) {
  AChklValue rec;
  const int id = uiAIdl(vdefChkl, key, &rec);
  double v[3];
  switch (id) {
    case kKeyCentre: rec.ptr = vectCopy3(d->centre, v); break;
    case kKeyEyePt: rec.ptr = vectCopy3(d->eyePt, v); break;
    case kKeyUp: rec.ptr = vwWPXVect(3, d->up, nullptr, v); break;
    case kKeyNormal:
      // The normal is not stored; it is worked out from the eye point and the centre.
      direction(d, v);
      rec.ptr = vwWPXVect(3, v, nullptr, v);
      break;
    case kKeyTitle:
      rec.ptr = d->title;
      rec.number = d->title ? d->titleLen : 0;
      break;
    case kKeyLock: rec.number = (d->flags & kVdefLocked) != 0; break;
    default: return kVwBadKey;  // none, or written only ("order")
  }
  uiASetl(vdefChkl, id, out, &rec);
  return 0;
}

// A plane vector given to a put, in the world and of unit length; false
// when it has no length.
bool worldUnit(const double* given, double out[3]) {
  vwWPXVect(1, given, nullptr, out);
  const double m = vectMag3(out);
  // Written as !(m > 0) so that a NaN length fails too, which m <= 0 would let pass; the second
  // test stops an infinite length.
  if (!(m > 0) || !std::isfinite(m)) return false;
  vectScale3(1 / m, out, out);
  return true;
}

int putTitle(VDef* d, const char* text, int32_t length) {
  if (length <= 0) return kVwBadTitle;
  const VDef* same = vdefFind(d->doc, text, length);
  // A definition may be given its own title again. One without a document finds no rivals here;
  // vdefAdd checks its title later.
  if (same && same != d) return kVwTitleNotUnique;
  setTitle(d, text, length);
  return 0;
}

int putValue(VDef* d, int id, const AChklValue& rec) {
  const auto* given = static_cast<const double*>(rec.ptr);
  // The geometry is changed in copies and stored only after the check at the end, so a refused put
  // leaves the definition as it was.
  double centre[3], eye[3], up[3];
  vectCopy3(d->centre, centre);
  vectCopy3(d->eyePt, eye);
  vectCopy3(d->up, up);
  switch (id) {
    case kKeyCentre: vectCopy3(given, centre); break;
    case kKeyEyePt: vectCopy3(given, eye); break;
    case kKeyUp:
      if (!worldUnit(given, up)) return kVwBadValue;
      break;
    case kKeyNormal: {
      double n[3];
      if (!worldUnit(given, n)) return kVwBadValue;
      // The eye is laid off from the present centre: centre (2, 0, 0) and unit normal (0, 0, 1)
      // give eye (2, 0, 1). A centre put after the normal turns the direction again, so put the
      // centre first.
      vectAdd3(centre, n, eye);
      break;
    }
    case kKeyTitle: return putTitle(d, static_cast<const char*>(rec.ptr), rec.number);
    case kKeyLock:
      d->flags = rec.number ? d->flags | kVdefLocked : d->flags & ~kVdefLocked;
      return 0;
    case kKeyOrder:
      // A place in the order means something only within a document's list.
      if (!d->doc) return kVwNoOwner;
      vwListUnlink(d);
      return vwListInsert(d, rec.number);
    default: return kVwBadKey;
  }
  double dir[3];
  vectSub3(eye, centre, dir);
  // Checks the combination, since a new up vector can be fine by itself and still lie along the
  // direction.
  if (!usable(dir, up)) return kVwBadValue;
  vectCopy3(centre, d->centre);
  vectCopy3(eye, d->eyePt);
  vectCopy3(up, d->up);
  return 0;
}

int attrPut(VDef* d, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  const int id = uiAChkl(vdefChkl, key, value, &rec);
  // Id 0 means the key was not resolved; only the undefined case is turned into this module's own
  // code, other errors pass through.
  if (id == 0) return rec.error == FE_UNDEFINED ? kVwBadKey : rec.error;
  if (rec.error) return rec.error;
  // The lock itself stays writable, or a locked definition could never be unlocked.
  if ((d->flags & kVdefLocked) && id != kKeyLock) return kVwLocked;
  const int rc = putValue(d, id, rec);
  // Sent for each successful put, title, lock and order included, not just for a changed
  // direction.
  if (rc == 0) eventBroadcast(kEvViewDirChanged, d);
  return rc;
}

// The new definition is handed out before the list is applied, so out is set even when a put
// fails. It belongs to no document until objmStore.
int createVdef(const FeObj* list, VDef** out) {
  VDef* d = vdefFromView();
  *out = d;
  return objAttrPutList(reinterpret_cast<GObj*>(d), list);
}

int32_t vdefMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* d = static_cast<VDef*>(rec);
  switch (msg) {
    case objmFree:
      // Refused while anyone holds a reference, the document's list included.
      if (d->head.ref != 0) return -1;
      vdefFree(d);
      return 0;
    case objmAttrGet: return attrGet(d, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return attrPut(d, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmStore: return vdefAdd(vwGetCurDoc(), d);
    case objmDelete: {
      // Nobody else holding it, the list's reference was the last.
      const int rc = vdefRemove(d);
      // If someone still holds it, it lives on without a document and can be freed later through
      // objmFree.
      if (rc == 0 && d->head.ref == 0) vdefFree(d);
      return rc;
    }
    case objmCreate: return createVdef(reinterpret_cast<const FeObj*>(a), reinterpret_cast<VDef**>(b));
    default: return objMeth(vwViewObjClass(), msg, rec, a, b, c);
  }
}

// --- Files -------------------------------------------------------------------------------

// A record read and not yet given to a document is freed when the read
// stops inside it.
struct ReadRecord {
  VDef* def = vdefAlloc();
  // This also frees records that readOne drops or vdefAdd refuses, as both still have no document.
  // After a successful vdefAdd the document is set and the list owns the record.
  ~ReadRecord() {
    if (def && !def->doc && def->head.ref == 0) vdefFree(def);
  }
};

// The record is read whole before anything is decided, so a dropped one still leaves the stream at
// the next record and its bytes are counted.
void readOne(Doc* doc, IOStream* s, int32_t* bytes) {
  ReadRecord r;
  *bytes += vdefRecIO(r.def, s);
  double dir[3];
  direction(r.def, dir);
  // Titles already present, and directions nothing can be seen along, are
  // dropped without a word.
  if (!doc || (s->flags & kIoImport) || !usable(dir, r.def->up)) return;
  // Tested here because vdefAdd would report the duplicate through uError. A record without a
  // title passes and is named by vdefAdd.
  if (r.def->title && vdefFind(doc, r.def->title, r.def->titleLen)) return;
  vdefAdd(doc, r.def);
}

int32_t docVdefIO(Doc* doc, IOStream* s, bool write) { return vdefIO(doc, s, write); }

}  // namespace

uint16_t vdefClass() { return vdefCls; }

void vdefClassInit() {
  // Freeing the earlier table first lets this run more than once.
  uiAChklFree(&vdefChkl);
  uiDefAChkl(&vdefChkl, kVdefChkl);
  vdefCls = objClassDefD("vdefs", vwViewObjClass(), vdefMethod);
}

void vdefConnectSeams() {
  docVdefSeams.initDoc = vdefInitDoc;
  docVdefSeams.freeAll = vdefFreeAll;
  vwIoSeams.vdefIO = docVdefIO;
  vwViewSeams.dirName = [](View* v) {
    // Starts null so that a view with no document gets the empty name from vdefNameOfDir.
    Doc* doc = nullptr;
    vwGetViewDoc(v, &doc);
    return vdefNameOfDir(doc, v->zoom[0].eye, v->zoom[0].up);
  };
}

// Returns a definition with no owner and no reference taken. The default looks along z with y up,
// which is already usable with the centre at the origin.
VDef* vdefAlloc() {
  VDef* d = nullptr;
  uAllocT(&d, nullptr, 1);
  d->head.cls = vdefCls;
  d->link = &kVdefLink;
  vectSet3(d->eyePt, 0, 0, 1);
  vectSet3(d->up, 0, 1, 0);
  return d;
}

// Neither unlinks nor looks at the count, so the definition must be out of its list and
// unreferenced.
void vdefFree(VDef* def) {
  if (!def) return;
  strFree(&def->title);
  uFree(&def);
}

// All refusals come before the first link or reference, so on an error the definition still
// belongs to the caller, who must free it.
int vdefAdd(Doc* doc, VDef* def) {
  if (!doc) return kVwNoCurDoc;
  if (def->doc) return kVwAlreadyOwned;
  double dir[3];
  direction(def, dir);
  if (!usable(dir, def->up)) return kVwBadValue;
  if (!def->title || def->titleLen == 0) {
    vwUniqueName(&def->title, &def->titleLen, "View ^0", titleTaken, doc);
  } else if (vdefFind(doc, def->title, def->titleLen)) {
    uError(0, "TVDIR '^0' already exists", def->title);
    return kVwTitleNotUnique;
  }
  // vwListInsert is given no document, so the owner has to be set before the call.
  def->doc = doc;
  vwListInsert(def, -1);
  objRef(def);
  vectNorm3(dir, dir);
  // Moves the eye to distance 1: centre (1, 0, 0) with eye (1, 0, 4) becomes eye (1, 0, 1). Done
  // before the event, so listeners see the final values.
  vectAdd3(def->centre, dir, def->eyePt);
  eventBroadcast(kEvViewDirCreated, def);
  return 0;
}

int vdefRemove(VDef* def) {
  if (!def->doc) return kVwNoCurDoc;
  vwListUnlink(def);
  def->doc = nullptr;
  eventBroadcast(kEvViewDirDeleted, def);
  // Drops the reference vdefAdd took, after the event so that the listeners still see it counted.
  // Permanent counts are left alone.
  if (def->head.ref != kRefPermanent && def->head.ref > 0) --def->head.ref;
  return 0;
}

// Returns null when vdefAdd refuses, having freed the definition; otherwise the pointer belongs to
// the document. The direction may have any length, as vdefAdd rescales it.
VDef* vdefMake(Doc* doc, const double direction[3], const double centre[3], const double up[3], const char* title) {
  VDef* d = vdefAlloc();
  vectCopy3(centre, d->centre);
  vectAdd3(centre, direction, d->eyePt);
  vectCopy3(up, d->up);
  if (title) setTitle(d, title, static_cast<int32_t>(std::strlen(title)));
  if (vdefAdd(doc, d) != 0) {
    vdefFree(d);
    return nullptr;
  }
  return d;
}

// The lock is copied, but not the owner, list place or count. Since the title is the same, adding
// the copy to the source's own document is refused.
VDef* vdefCopy(const VDef* source) {
  VDef* d = vdefAlloc();
  vectCopy3(source->centre, d->centre);
  vectCopy3(source->eyePt, d->eyePt);
  vectCopy3(source->up, d->up);
  if (source->title) setTitle(d, source->title, source->titleLen);
  d->flags = source->flags;
  return d;
}

void vdefInitDoc(Doc* doc, VDef* source) {
  if (!source) {
    vdefMakeStandard(doc);
    return;
  }
  // source is the head of a list, and the whole chain is copied in order; a copy that is refused
  // is freed and the rest go on.
  for (const VDef* s = source; s; s = s->next) {
    VDef* d = vdefCopy(s);
    if (vdefAdd(doc, d) != 0) vdefFree(d);
  }
}

void vdefFreeAll(Doc* doc) {
  // Takes the head afresh each round because vdefRemove unlinks it. Definitions held elsewhere
  // survive without a document.
  while (VDef* d = doc->vdefs) {
    vdefRemove(d);
    if (d->head.ref == 0) vdefFree(d);
  }
}

void vdefMakeStandard(Doc* doc) {
  const double origin[3] = {0, 0, 0};
  for (const Standard& s : kStandard) {
    const char* title = s.title;
    // Falls back to the built-in title when translation fails or yields nothing.
    if (translate(0, s.title, &title) != 0 || !title) title = s.title;
    double dir[3];
    vectNorm3(s.dir, dir);
    vdefMake(doc, dir, origin, s.up, title);
  }
  // Locks everything in the list, not only what was just made, so this is meant to run before the
  // document has definitions of its own.
  for (VDef* d = doc->vdefs; d; d = d->next) d->flags |= kVdefLocked;
}

VDef* vdefFind(const Doc* doc, const char* name, int32_t length) {
  for (VDef* d = doc ? doc->vdefs : nullptr; d; d = d->next) {
    // Lengths must match first, so "Top" does not find "Top 2".
    if (d->title && d->titleLen == length && alphancmp(d->title, name, length) == 0) return d;
  }
  return nullptr;
}

const char* vdefNameOfDir(const Doc* doc, const double direction[3], const double up[3]) {
  double u[3];
  // Only up is scaled here; direction is compared as given and must already have unit length.
  vectNorm3(up, u);
  for (const VDef* d = doc ? doc->vdefs : nullptr; d; d = d->next) {
    double dir[3];
    vectSub3(d->eyePt, d->centre, dir);
    // For unit vectors the dot product is 1 when they coincide; 1e-15 allows an angle of about
    // 4.5e-8 radians, little more than rounding. The first match in list order wins.
    if (std::fabs(vectDot3(u, d->up) - 1) < 1e-15 && std::fabs(vectDot3(direction, dir) - 1) < 1e-15)
      return d->title ? d->title : "";
  }
  return "";
}

VDef* vdefFromView() {
  VDef* d = vdefAlloc();
  if (const View* v = vwGetCurView()) {
    const ViewZoom& z = v->zoom[0];
    vectCopy3(z.centre, d->centre);
    // The view keeps its eye as an offset from the centre, while a definition stores a point,
    // hence the sum. Without a current view the defaults of vdefAlloc remain.
    vectAdd3(z.centre, z.eye, d->eyePt);
    vectCopy3(z.up, d->up);
  }
  return d;
}

int32_t vdefRecIO(VDef* def, IOStream* s) {
  int32_t n = vwIOStr(&def->title, &def->titleLen, s);
  // Serves both directions: the flags pass through a signed local for the "i" format and are
  // stored back, which changes nothing when writing. The order of title, flags, centre, eye and up
  // is the file layout.
  int32_t flags = static_cast<int32_t>(def->flags);
  n += ioFormat(s, "i 3d 3d 3d", &flags, def->centre, def->eyePt, def->up);
  def->flags = static_cast<uint32_t>(flags);
  return n;
}

int32_t vdefIO(Doc* doc, IOStream* s, bool write) {
  int32_t count = 0;
  if (write) {
    // The count stands before the records, so the list is walked once to count and again to write.
    for (const VDef* d = doc ? doc->vdefs : nullptr; d; d = d->next) ++count;
    int32_t n = ioFormat(s, "i", &count);
    for (VDef* d = doc ? doc->vdefs : nullptr; d; d = d->next) n += vdefRecIO(d, s);
    return n;
  }
  int32_t n = ioFormat(s, "i", &count);
  // Every record takes more than one byte.
  if (count < 0 || count > s->size - s->pos) ioAbort(s, errBadData, nullptr, nullptr);
  // count is the number of records in the file, not of definitions added: of 8 records with 2
  // titles already present, 6 join the document but all 8 are read and counted in n.
  for (int32_t i = 0; i < count; ++i) readOne(doc, s, &n);
  return n;
}
