/*
 * Turns typed calls into messages to an object's class and keeps the rules that apply before the
 * class sees them. Many wrappers only pack their arguments, in a stack block where objSend's three
 * parameters are too few, and hand back the class's answer; deleting, selecting and attribute
 * changes first check the object's flags. The module's own state is the base check list, the
 * colour lock, the object being made and the bare-envelope depth. Services of other modules come
 * through objSeams, which starts with least defaults. objInit builds the check list that attribute
 * changes on locked objects need, and objClose shuts the classes down in a fixed order.
 */
#include "model/gobj.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/errcodes.h"
#include "base/log.h"
#include "base/message.h"
#include "base/translate.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "model/attrlist.h"
#include "model/ctm.h"
#include "model/damage.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/making.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "model/viewseams.h"

namespace {

constexpr int16_t kIdLocked = 1;
AChklEntry* baseChkl = nullptr;
int32_t colorLockCount = 0;
// While an object is being built it stands here, and objAttrPut leaves out the objUpdate call that
// other objects get.
GObj* making = nullptr;

// Messages carry their arguments as intptr_t, so pointers are cast here. Doubles and local blocks
// go by address and are valid only until the message returns; a class must copy what it wants to
// keep.
intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }

// --- Least defaults of the later modules' services ------------------------------

bool noRecordColor(int32_t*) { return false; }
bool noRecordWeights(double*) { return false; }
int32_t noLayer(const char*, int32_t) { return -1; }
const char* noNames() { return nullptr; }
const char* noLayerName(int32_t) { return nullptr; }
int32_t noColorPosition(int32_t) { return -1; }
bool selectionUnchanged() { return false; }
bool notSelByColor() { return false; }
void nothing() {}
void noInfoText(const char*, const char*, int32_t, int32_t) {}
void noInfoChoice(const char*, int32_t, char, int32_t, const char*) {}
void noInfoChoiceMore(const char*, int32_t, char, int32_t, const char*, int32_t) {}
void noInfoNumber(const char*, double, int32_t) {}
void noInfoPoint(const char*, const double*, int32_t) {}
void noSort(char*) {}
bool noAttn() { return false; }
int noMembers(GObj*, ObjEnumFn, void*) { return 0; }
bool noPlacement(GObj*, double*, double*) { return false; }
bool noDocIds(void*, uint8_t*, uint32_t**) { return false; }
double noArrows(GObj*) { return 0.0; }
void rememberNothing(int32_t, GObj*, Sieve*) {}
void rememberNoState(GObj*) {}
void setLayerField(GObj* obj, int32_t layer) { obj->layer = static_cast<uint8_t>(layer); }
int32_t noLayerMove(GObj*, const char*, int32_t) { return -1; }
int32_t everyLayerNamed(int32_t, int32_t) { return 1; }
int32_t layerZero() { return 0; }
void noWorkLayer(int32_t) {}
int32_t noColorName(const char*, int32_t) { return -1; }
const char* noName(int32_t) { return nullptr; }
void noSelect(int32_t) {}
void noPen(uint8_t) {}
double noWidth(int32_t) { return 0.0; }
int32_t thinnest(double) { return 0; }
double noWidest() { return 0.0; }
GObj* noDefaultObject() { return nullptr; }
uint8_t* noSelectionBytes(int32_t, int32_t) { return nullptr; }
void noCurObj(GObj*) {}
int noPtDraw(const double*, int32_t) { return 0; }

// The defaults lead callers onto their quiet paths: layerLookup answers -1, so objSelect finds no
// ".temp" layer, and penWeights answers false, so aGetEnvelope stops with FE_IOERROR.
constexpr ObjSeams kLeastObjSeams = {
    .selectionColor = noRecordColor,
    .penWeights = noRecordWeights,
    .layerLookup = noLayer,
    .layerNames = noNames,
    .layerIdToName = noLayerName,
    .colorNames = noNames,
    .colorPosition = noColorPosition,
    .lineFontNames = noNames,
    .penNames = noNames,
    .selChanged = selectionUnchanged,
    .aResetSelection = nothing,
    .selByColor = notSelByColor,
    .aIEReset = nothing,
    .infoAddText = noInfoText,
    .infoAddChoice = noInfoChoice,
    .infoAddChoiceMore = noInfoChoiceMore,
    .infoAddLength = noInfoNumber,
    .infoAddTextSize = noInfoNumber,
    .infoAddAngle = noInfoNumber,
    .infoAddReal = noInfoNumber,
    .infoAddPoint = noInfoPoint,
    .strListSort = noSort,
    .checkAttn = noAttn,
    .attnSuspended = noAttn,
    .instEnumMembers = noMembers,
    .instPlacement = noPlacement,
    .docIds = noDocIds,
    .arrowAllowance = noArrows,
    .undoRememberFn = rememberNothing,
    .undoRemember = rememberNoState,
    .layerNoSet = setLayerField,
    .layerNameSet = noLayerMove,
    .layerNoQuery = everyLayerNamed,
    .workLayer = layerZero,
    .setWorkLayer = noWorkLayer,
    .colorNameToIndex = noColorName,
    .colorIndexToName = noName,
    .linefontNameToNum = noColorName,
    .linefontNumToName = noName,
    .linefontSelect = noSelect,
    .penSelect = noPen,
    .penSizeGet = noWidth,
    .penSizeSet = thinnest,
    .widestPen = noWidest,
    .defaultObject = noDefaultObject,
    .selectionBytes = noSelectionBytes,
    .selByStyle = notSelByColor,
    .selByWeight = notSelByColor,
    .curObjRemove = noCurObj,
    .modelVarsChanged = nothing,
    .ptDraw = noPtDraw,
    .pointClose = nothing,
    .ellipseClose = nothing,
    .chainClose = nothing,
    .splineClose = nothing,
    .surfaceClose = nothing,
};

void markSelectionChanged() {
  if (!objSeams.selChanged()) objSeams.aResetSelection();
}

// --- "center.x": one coordinate of a point attribute -----------------------------

int putCoordinate(GObj* obj, const char* key, int32_t n, const FeObj* value, int refused) {
  // Reads the whole point, replaces one number and puts the point back: "center.y" = 7 on (1, 2,
  // 3) puts (1, 7, 3) under "center". The messages go out directly because objAttrPut has already
  // done its lock test and objUpdate step. refused, the code of the first attempt, is returned if
  // the base name cannot be made.
  FeObj base;
  if (feMakeName(&base, key, n - 2) != 0) return refused;
  FeObj current;
  feMakeNull(&current);
  objSend(obj, objmAttrGet, arg(&base), arg(&current));
  double p[3];
  double v = 0;
  int rc = feValVect3(&current, p);
  if (rc == 0) rc = feValNum(value, &v);
  if (rc == 0) {
    const char axis = key[n - 1];
    if (axis >= 'x' && axis <= 'z') p[axis - 'x'] = v;
    FeObj point;
    rc = feMakeRealArray(&point, p, 3);
    if (rc == 0) {
      rc = objSend(obj, objmAttrPut, arg(&base), arg(&point));
      feFree(&point);
    }
  }
  feFree(&current);
  feFree(&base);
  return rc;
}

// --- Info-palette fields ---------------------------------------------------------

// The position of the first entry of a ";"-list that begins with name, or
// the number of entries.
int32_t positionIn(std::string_view list, const char* name) {
  int32_t i = 0;
  for (size_t at = 0; !list.empty() && at <= list.size(); ++i) {
    // The min turns a missing ';' into the end of the list, so the last entry is compared too and
    // the next position ends the loop. In "red;green;blue", "green" gives 1 and an unknown name
    // gives 3.
    size_t end = std::min(list.find(';', at), list.size());
    if (name && list.substr(at, end - at).starts_with(name)) return i;
    at = end + 1;
  }
  return i;
}

// Translates once and keeps the text in the caller's string, which is static in objInfoFields, so
// the pointer stays valid after the return. The original text stands in when translate leaves a
// null.
const char* translated(std::string* kept, const char* text) {
  if (kept->empty()) {
    const char* out = text;
    translate(0, text, &out);
    *kept = out ? out : text;
  }
  return kept->c_str();
}

// Entries with an empty key or one starting with '.' are left out. Shown names are cut to 31
// characters, '@' included, so the read-only test has to use the full key.
void namedAttrFields(GObj* obj, bool locked) {
  for (int32_t i = 0;; ++i) {
    const char* key;
    const char* value;
    int32_t keyLength;
    int32_t valueLength;
    if (attrListEntry(obj->attrs, i, &key, &keyLength, &value, &valueLength) != 0) return;
    if (keyLength == 0 || key[0] == '.') continue;
    std::string name = "@" + std::string(key, static_cast<size_t>(keyLength));
    name.resize(std::min<size_t>(name.size(), 31));
    int32_t readOnly = 0;
    attrListTestFlags(&obj->attrs, key, keyLength, kAttrReadOnly, &readOnly);
    const bool editable = !locked && !readOnly;
    objSeams.infoAddText(name.c_str(), value, valueLength, editable ? 1 : 0);
  }
}

// --- "aGetEnvelope" --------------------------------------------------------------

bool narrowedByPen(GObj* m) {
  return objInClass(m, "curve") > 0 || objInClass(m, "volume") > 0 || objInClass(m, "nurbsurf") > 0 ||
         objInClass(m, "wall") > 0;
}

// set keeps the first box apart from later ones: merging into zeros would pull the origin into the
// envelope. The first merge takes p and q as they are, so p has to be the lower corner.
struct Envelope {
  double lo[3];
  double hi[3];
  bool set = false;
  void merge(const double* p, const double* q) {
    if (!set) {
      vectCopy3(p, lo);
      vectCopy3(q, hi);
      set = true;
      return;
    }
    vectExpand3(p, lo, hi);
    vectExpand3(q, lo, hi);
  }
};

// box holds three lower and then three upper coordinates, zeroed first so that a class that writes
// nothing yields a point at the origin. For the classes in narrowedByPen each side moves inward: 0
// to 10 with a margin of 0.5 becomes 0.5 to 9.5.
void memberBox(GObj* m, double margin, double box[6]) {
  std::fill_n(box, 6, 0.0);
  objEnvelope(m, box);
  if (!narrowedByPen(m)) return;
  for (int i = 0; i < 3; ++i) {
    box[i] += margin;
    box[i + 3] -= margin;
  }
}

struct SymbolWalk {
  double margin;
  Envelope box;
};

int symbolMember(void* item, void* data) {
  auto* w = static_cast<SymbolWalk*>(data);
  double b[6];
  memberBox(static_cast<GObj*>(item), w->margin, b);
  w->box.merge(b, b + 3);
  return 0;
}

// A placed instance: its symbol's box, moved by the symbol's origin and
// mapped corner by corner, so that a turned instance stays enclosed.
void instanceBox(GObj* inst, double margin, Envelope* out) {
  SymbolWalk w{margin, {}};
  objSeams.instEnumMembers(inst, symbolMember, &w);
  double origin[3] = {0, 0, 0};
  double m[16];
  xformIdentN(4, m);
  objSeams.instPlacement(inst, origin, m);
  if (!w.box.set) return;
  double lo[3];
  double hi[3];
  vectSub3(w.box.lo, origin, lo);
  vectSub3(w.box.hi, origin, hi);
  // Bit 0 of corner picks x, bit 1 y and bit 2 z; 5 (binary 101) is high x, low y, high z. Two
  // corners would not do: for a square from 0 to 2 turned by 45 degrees, lo and hi both land on x
  // = 0, while the other two corners reach 1.41 to either side.
  for (int corner = 0; corner < 8; ++corner) {
    const double p[3] = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]};
    double q[3];
    vectXform3(p, m, q);
    out->merge(q, q);
  }
}

// Takes a group member by member, or a single object. The margin is the widest of the eight pen
// weights divided by viewScale(4): 0.5 at a scale of 2 gives 0.25. A null record or an empty group
// gives six zeros.
int aGetEnvelope(void* rec, FeArgSlot* out) {
  double weights[8];
  if (!objSeams.penWeights(weights)) return FE_IOERROR;
  double margin = 0;
  for (double w : weights) margin = std::max(margin, w);
  margin /= viewSeams.viewScale(4);
  Envelope result;
  auto contribute = [&](GObj* m) {
    if (objInClass(m, "instanc2") > 0) {
      instanceBox(m, margin, &result);
    } else {
      double b[6];
      memberBox(m, margin, b);
      result.merge(b, b + 3);
    }
    return 0;
  };
  if (rec && objInClass(rec, "group") > 0) grpForEach(static_cast<Group*>(rec), contribute);
  else if (rec) contribute(static_cast<GObj*>(rec));
  for (int i = 0; i < 3; ++i) {
    out[i].r = result.set ? result.lo[i] : 0;
    out[i + 3].r = result.set ? result.hi[i] : 0;
  }
  return 0;
}

// --- World linearisation ---------------------------------------------------------

struct WorldLine {
  ObjPtFn moveTo;
  ObjPtFn lineTo;
  void* data;
};

// The current transformation is read anew for each point, so changes made to it during the walk
// take effect. fn gets a mapped copy, and its code goes back to the walk.
int mapped(ObjPtFn fn, const double* p, void* data) {
  double q[3];
  const double* out = ctmCurOut();
  if (out) vectXform3(p, out, q);
  else vectCopy3(p, q);
  return fn(q, data);
}
int worldMove(const double* p, void* data) {
  auto* w = static_cast<WorldLine*>(data);
  return mapped(w->moveTo, p, w->data);
}
int worldLine(const double* p, void* data) {
  auto* w = static_cast<WorldLine*>(data);
  return mapped(w->lineTo, p, w->data);
}

// The classes that hold resources close in this order once they exist.
struct ObjCloseStep {
  const char* name;
  void (*fn)();
};
void pointCloseStep() { objSeams.pointClose(); }
void ellipseCloseStep() { objSeams.ellipseClose(); }
void chainCloseStep() { objSeams.chainClose(); }
void surfaceCloseStep() { objSeams.surfaceClose(); }
void splineCloseStep() { objSeams.splineClose(); }
constexpr ObjCloseStep kSubclassCloses[] = {
    {"surfaceClose", surfaceCloseStep}, {"splineClose", splineCloseStep}, {"polylineClose", chainCloseStep},
    {"ellipseClose", ellipseCloseStep}, {"pointClose", pointCloseStep},
};

}  // namespace

ObjSeams objSeams = kLeastObjSeams;
void objSeamsReset() { objSeams = kLeastObjSeams; }

// --- Reference counting -------------------------------------------------------------

void objRef(void* obj) {
  auto* h = static_cast<ObjHeader*>(obj);
  if (h && h->ref != kRefPermanent) ++h->ref;
}

void objDeRef(void* slot) {
  if (!slot) return;
  auto** p = static_cast<ObjHeader**>(slot);
  // The holder's pointer is cleared before the count drops, so code that runs during objFree
  // cannot reach the object through it.
  ObjHeader* h = *p;
  *p = nullptr;
  // A count of 0 belongs to no holder: counting it down would make it
  // permanent.
  if (!h || h->ref == kRefPermanent || h->ref == 0) return;
  if (--h->ref == 0) objFree(h);
}

int objFree(void* obj) {
  if (!obj) return 0;
  if (objInClass(obj, "curve") > 0 && (static_cast<GObj*>(obj)->flags & kGobjInSieve))
    return uError(0, "STried to free object still in the sieve!", nullptr);
  return objSend(obj, objmFree);
}

// --- Wrappers --------------------------------------------------------------------

int objSend(const void* obj, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  // obj must not be null: its header is read at once to find the class. objCopy, objStore,
  // objSelect and objFree make that test themselves, but many other wrappers do not.
  auto* h = static_cast<const ObjHeader*>(obj);
  return objMeth(h->cls, msg, const_cast<void*>(obj), a, b, c);
}

// No object exists yet to name the class, so the message goes by class id, with a pointer to a
// local copy of the id in the object's place. The result stays null when the class makes nothing.
GObj* objNew(uint16_t classId) {
  uint16_t id = classId;
  GObj* result = nullptr;
  objMeth(classId, objmNew, &id, arg(&result));
  return result;
}

int objCopy(GObj* obj, GObj** slot) { return obj ? objSend(obj, objmCopy, arg(slot)) : 0; }

GObj* objDup(GObj* obj) {
  GObj* copy = nullptr;
  objCopy(obj, &copy);
  return copy;
}

int objCopyXform(GObj* obj, const double* matrix, GObj** out) {
  GObj* copy = nullptr;
  objCopy(obj, &copy);
  if (!copy) return -1;
  // A transformation may answer with a different object. slot then differs from copy, and a copy
  // that nobody holds (ref 0) is freed here; that also covers a null slot, reported as -2. The
  // caller's pointer is written only on success.
  GObj* slot = copy;
  objXform(copy, matrix, &slot, -1);
  if (slot != copy && copy->head.ref == 0) objFree(copy);
  if (!slot) return -2;
  *out = slot;
  return 0;
}

int objXform(GObj* obj, const double* matrix, GObj** slot, int32_t mode) {
  return objSend(obj, objmXform, arg(matrix), arg(slot), mode);
}

int objStore(GObj* obj) { return obj ? objSend(obj, objmStore) : errBadArg; }

// The order matters: a locked object is refused before anything changes, and the selection, the
// deferred drawing and the damage are dealt with while the object still exists.
int objDelete(GObj* obj, int32_t damage) {
  if (obj->flags & kGobjLocked) return errLocked;
  if (obj->flags & kGobjSelected) markSelectionChanged();
  viewSeams.drawDeferredDelete(obj);
  if (damage) objDamage(obj);
  return objSend(obj, objmDelete);
}

// Mode 0 deselects, 1 selects and 2 toggles; a request with nothing to change returns 0 without a
// message. Hidden or masked objects cannot be newly selected but can still be deselected. Other
// modes skip these tests and count as a deselection.
int objSelect(GObj* obj, int32_t mode) {
  if (!obj) return 0;
  const bool selected = obj->flags & kGobjSelected;
  const bool selectable = !(obj->flags & (kGobjHidden | kGobjMasked));
  bool deselect = true;
  switch (mode) {
    case 0:
      if (!selected) return 0;
      break;
    case 1:
      if (selected || !selectable) return 0;
      deselect = false;
      break;
    case 2:
      if (!selected && !selectable) return 0;
      deselect = selected;
      break;
    default: break;
  }
  bool temporary = false;
  if (deselect) {
    // An object on the ".temp" layer is meant to go when it is deselected. The layer is looked at
    // before the message, and objDelete runs after it, so the class still answers for a living
    // object.
    const int32_t temp = objSeams.layerLookup(".temp", 1);
    temporary = temp >= 0 && obj->layer == temp;
  }
  markSelectionChanged();
  int rc = objSend(obj, objmSelect, mode);
  if (temporary) objDelete(obj, 1);
  return rc;
}

int objEnvelope(GObj* obj, double* box) { return objSend(obj, objmEnvelope, arg(box)); }
namespace {
// A counter and not a flag, so that a nested objGeomEnvelope leaves the outer one bare when it
// ends. Classes can ask objEnvelopeIsBare while they answer objmEnvelope.
int bareDepth = 0;
}
int objGeomEnvelope(GObj* obj, double* box) {
  ++bareDepth;
  const int rc = objEnvelope(obj, box);
  --bareDepth;
  return rc;
}
bool objEnvelopeIsBare() { return bareDepth > 0; }

int objRangeEnvelope(GObj* obj, double t0, double t1, double* box) {
  return objSend(obj, objmRangeEnvelope, arg(&t0), arg(&t1), arg(box));
}

int objEvalPt(GObj* obj, double t, double* point) { return objEval(obj, t, 0, 0, point); }

int objEval(GObj* obj, double t, int32_t order, int32_t flag, double* out) {
  vectZero3(out);
  ObjEvalBlock block{t, order, flag, out};
  return objSend(obj, objmEval, arg(&block));
}

int objNearestPt(GObj* obj, const double* point, void* a, void* b, void* c, void* d, void* e) {
  ObjNearest3dBlock block{point, a, b, c, d, e};
  return objSend(obj, objmNearest3d, arg(&block));
}

int objReParam(GObj* obj, double t0, double t1, GObj** slot) {
  // The slot may come in empty or holding obj itself; another object there could be lost when the
  // class writes its result.
  if (*slot && *slot != obj) panic("bad rtnObj in objReParam");
  return objSend(obj, objmReParam, arg(&t0), arg(&t1), arg(slot));
}

int objLength(GObj* obj, double t0, double t1, double tol, double* out) {
  ObjLengthBlock block{t0, t1, tol, out};
  int rc = objSend(obj, objmLength, arg(&block));
  // A class without the tolerance form is asked again with objmLength2, which takes no tolerance.
  // Other codes, errors included, go straight back.
  if (rc != errNoMethod) return rc;
  return objSend(obj, objmLength2, arg(&t0), arg(&t1), arg(out));
}

int objSetLength(GObj* obj, double length, GObj** slot) {
  *slot = obj;
  return objSend(obj, objmSetLength, arg(&length), arg(slot));
}

int objNearest2d(GObj* obj, const double* point, void* a, void* b, double* out1, double* out2, void* e) {
  if (out1) *out1 = -1.0;
  if (out2) *out2 = -1.0;
  ObjNearest2dBlock block{point, a, b, out1, out2, e};
  return objSend(obj, objmNearest2d, arg(&block));
}

int objPick(GObj* obj) { return objSend(obj, objmPickTest); }

int objChanged(GObj* obj, int32_t queue) {
  // The flag is cleared last, after the class and the deferred drawing have had their turn with
  // it. The code returned is the drawing's, or 0 without queue; the class's answer is dropped.
  objSend(obj, objmChanged);
  int rc = queue ? viewSeams.objDrawDeferred(obj) : 0;
  obj->flags &= static_cast<uint16_t>(~kGobjChanged);
  return rc;
}

int objEnumPts(GObj* obj, ObjEnumFn fn, void* data, intptr_t a) {
  return objSend(obj, objmEnumPts, arg(reinterpret_cast<void*>(fn)), arg(data), a);
}
int objRelinkVerts(GObj* obj, intptr_t a) { return objSend(obj, objmRelinkVerts, a); }
int objEnumMembers(GObj* obj, ObjEnumFn fn, void* data, intptr_t a) {
  return objSend(obj, objmEnumMembers, arg(reinterpret_cast<void*>(fn)), arg(data), a);
}
int objIsClosed(GObj* obj) { return objSend(obj, objmIsClosed); }
// Only an answer of 1 counts as yes, so an error code turns into 0. objIsClosed above hands the
// raw code on.
int objIsCompound(GObj* obj) { return objSend(obj, objmIsCompound) == 1 ? 1 : 0; }
int objBoxTest(GObj* obj, const void* box) { return objSend(obj, objmBoxTest, 0, arg(box)); }

int objPtSelect(GObj* obj, intptr_t a, int32_t clear, intptr_t b) {
  int32_t color = 0;
  if (viewSeams.objectColors()) viewSeams.gxColor(obj->color);
  else if (objSeams.selectionColor(&color)) viewSeams.gxColor(color);
  if (clear) feExecuteX("10 aClearFeedback");
  return objSend(obj, objmPtSelect, a, clear, b);
}

int objPtSelectOne(GObj* obj, intptr_t a, intptr_t b, intptr_t c) { return objSend(obj, objmPtLock, a, b, c); }
int objPtMove(GObj* obj, const double* vec, intptr_t a, intptr_t b) {
  return objSend(obj, objmPtMove, arg(vec), a, b);
}
int objPtXform(GObj* obj, const double* matrix, intptr_t q) { return objSend(obj, objmPtXform, arg(matrix), q); }
int objPtEnumSel(GObj* obj, ObjEnumFn fn, void* data, intptr_t a) {
  return objSend(obj, objmPtEnumSel, arg(reinterpret_cast<void*>(fn)), arg(data), a);
}
int objEditBegin(GObj* obj, intptr_t q) { return objSend(obj, objmEditBegin, q); }
int objEditEnd(GObj* obj, intptr_t p) { return objSend(obj, objmEditEnd, p); }

int objLinearize(GObj* obj, double tol, ObjPtFn moveTo, ObjPtFn lineTo, void* data) {
  ObjLinearizeBlock block{tol, moveTo, lineTo, data};
  return objSend(obj, objmLinearize, arg(&block));
}

int objFlatten(GObj* obj, GObj** slot) { return objSend(obj, objmFlatten, arg(slot)); }

int objTypeName(GObj* obj, const char** out) {
  *out = "???";
  int rc = objSend(obj, objmTypeName, arg(out));
  const char* text = *out;
  translate(0, text, out);
  return rc;
}

int objPerp(GObj* obj, const double* in1, const double* in2, double* out1, double* out2, int32_t options) {
  ObjTangentBlock block{in1, in2, out1, out2, options};
  return objSend(obj, objmPerp, arg(&block));
}
int objTanParallel(GObj* obj, const double* in1, const double* in2, double* out1, double* out2, int32_t options) {
  ObjTangentBlock block{in1, in2, out1, out2, options};
  return objSend(obj, objmTanParallel, arg(&block));
}
int objTanFromPt(GObj* obj, const double* in1, const double* in2, double* out1, double* out2, int32_t options) {
  ObjTangentBlock block{in1, in2, out1, out2, options};
  return objSend(obj, objmTanFromPt, arg(&block));
}
int objEnumSnapPts(GObj* obj, ObjEnumFn fn, void* data, intptr_t a) {
  return objSend(obj, objmEnumSnapPts, arg(reinterpret_cast<void*>(fn)), arg(data), a);
}
int objToSpline(GObj* obj, double tol, GObj** slot) { return objSend(obj, objmToSpline, arg(&tol), arg(slot)); }
int objEnumEdges(GObj* obj, ObjEnumFn fn, void* data) {
  return objSend(obj, objmEnumEdges, arg(reinterpret_cast<void*>(fn)), arg(data));
}
int objConvertUnits(GObj* obj, intptr_t a, intptr_t b, intptr_t c) {
  return objSend(obj, objmConvertUnits, a, b, c);
}
int objPtDelMark(GObj* obj, intptr_t a) { return objSend(obj, objmPtDelMark, 0, 0, a); }

int objSignature(GObj* obj, uint32_t* out) {
  // Only graphic objects carry a box to sum.
  if (objSend(obj, objmSignature, arg(out)) == 0 || objInClass(obj, "gobject") <= 0) return 0;
  // Each coordinate is cut to a whole number and weighted by its place: box (1.9, 0, 0, 2, 0, 0)
  // gives 1 * 1693 + 2 * 4327 = 10347. A move within one unit may therefore not show, and the
  // unsigned sum wraps on overflow.
  static constexpr uint32_t kWeights[6] = {1693, 2017, 701, 4327, 5639, 1327};
  uint32_t sum = 0;
  for (int i = 0; i < 6; ++i) sum += static_cast<uint32_t>(static_cast<int32_t>(obj->box[i])) * kWeights[i];
  *out = sum;
  return 0;
}

int objAttrGet(GObj* obj, const FeObj* key, FeObj* value) { return objSend(obj, objmAttrGet, arg(key), arg(value)); }

GObj* objMaking(GObj* obj) {
  GObj* before = making;
  making = obj;
  return before;
}

int objAttrPut(GObj* obj, const FeObj* key, const FeObj* value) {
  if (obj->flags & kGobjLocked) {
    AChklValue rec;
    // On a locked object "locked" itself must stay writable, or the object could not be unlocked
    // again.
    if (uiAIdl(baseChkl, key, &rec) != kIdLocked) return errLocked;
  }
  // Comes before the message, while the object still has its old values.
  if (obj != making) viewSeams.objUpdate(obj, 1);
  const int rc = objSend(obj, objmAttrPut, arg(key), arg(value));
  if (rc == 0) return 0;
  const char* k;
  int32_t n;
  // What the class refuses gets a second chance as a coordinate: the key must be text longer than
  // 2 with '.' second from the end, like "center.x". Otherwise the first code stands.
  const bool textKey = feIs(key, FeType::Name) || feIs(key, FeType::String);
  if (!textKey || feValText(key, &k, &n) != 0 || n <= 2 || k[n - 2] != '.') return rc;
  return putCoordinate(obj, k, n, value, rc);
}

int objErase(GObj* obj) {
  if (obj->flags & kGobjHidden) return 0;
  if (obj->viewNo != 0 && obj->viewNo != viewSeams.vwGetCurModelNo()) return 0;
  return objSend(obj, objmErase);
}

int objTextSetSel(GObj* obj, double* x, double* y) { return objSend(obj, objmTextSetSel, arg(x), arg(y)); }
int objTextDblSel(GObj* obj, double* x, double* y) { return objSend(obj, objmTextDblSel, arg(x), arg(y)); }
int objTextAllSel(GObj* obj) { return objSend(obj, objmTextAllSel); }
int objTextClrSel(GObj* obj) { return objSend(obj, objmTextClrSel); }
int objTextIns(GObj* obj, const char* text, int32_t length) {
  return objSend(obj, objmTextIns, arg(text), length);
}
int objTextDel(GObj* obj) { return objSend(obj, objmTextDel); }
int objTextCopySel(GObj* obj, GObj** slot) { return objSend(obj, objmTextCopySel, arg(slot)); }
int objTextPaste(GObj* obj, GObj* textObj) { return objSend(obj, objmTextPaste, arg(textObj)); }
int objTextGetString(GObj* obj, char** text, int32_t* length, intptr_t a) {
  return objSend(obj, objmTextGetString, arg(text), arg(length), a);
}
int objTextCursCtl(GObj* obj, int32_t code) { return objSend(obj, objmTextCursCtl, code); }
int objGetStyleText(GObj* obj, void* out) { return objSend(obj, objmGetStyleText, arg(out)); }
int objGetStylePara(GObj* obj, void* out) { return objSend(obj, objmGetStylePara, arg(out)); }
int objGetStyleChar(GObj* obj, void* out) { return objSend(obj, objmGetStyleChar, arg(out)); }
int objPutStyleText(GObj* obj, const void* style, intptr_t a) { return objSend(obj, objmPutStyleText, arg(style), a); }
int objPutStylePara(GObj* obj, const void* style, intptr_t a) { return objSend(obj, objmPutStylePara, arg(style), a); }
int objPutStyleChar(GObj* obj, const void* style, intptr_t a) { return objSend(obj, objmPutStyleChar, arg(style), a); }

// --- Other operations ------------------------------------------------------------

int objAttrPutList(GObj* obj, const FeObj* array) {
  if (!array || feIs(array, FeType::Null)) return 0;
  if (!feIs(array, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(array);
  if (n % 2 != 0) return FE_LENGTHCHECK;
  // The pairs go past objAttrPut, so there is no lock test, no objUpdate and no "center.x" form
  // here. An odd length is refused before the first pair is sent; the codes of single pairs are
  // not reported.
  for (int32_t i = 0; i < n; i += 2) objSend(obj, objmAttrPut, arg(feArrayAt(array, i)), arg(feArrayAt(array, i + 1)));
  return 0;
}

// Gives dst the looks of src, while its class, count and viewNo stay its own. Of the flags only
// those in kGobjCopiedFlags come from src, and kGobjChanged is set in any case.
int objCopyHeader(const GObj* src, GObj* dst) {
  dst->style = src->style;
  dst->color = src->color;
  dst->layer = src->layer;
  std::copy_n(src->box, 6, dst->box);
  dst->flags = static_cast<uint16_t>((dst->flags & ~kGobjCopiedFlags) | (src->flags & kGobjCopiedFlags) |
                                     kGobjChanged);
  attrListCopy(src->attrs, &dst->attrs);
  return 0;
}

void objFreeAttrs(GObj* obj) { attrListFree(&obj->attrs); }

// Style 2 with colour 3 gives 94 + 69 = 163. Equal values do not prove equal looks: style 23 with
// colour 0 and style 0 with colour 47 both give 1081.
int32_t objStyleHash(const GObj* obj) { return obj->style * 47 + obj->color * 23; }

// 0 means the pen colour is settled, either by a lock from objColorLock or by the selection colour
// set here; -1 means it was left as it was.
int objSelectPen() {
  if (colorLockCount != 0) return 0;
  int32_t color = 0;
  if (!objSeams.selByColor() || viewSeams.objectColors() || !objSeams.selectionColor(&color)) return -1;
  viewSeams.gxColorRaw(color);
  return 0;
}

int32_t objColorLock(int32_t delta) {
  const int32_t previous = colorLockCount;
  colorLockCount += delta;
  return previous;
}

int objEnumAttrs(ObjAttrNameFn fn, void* data, const char* keys, const AChklEntry* checkList, uint16_t classId,
                 GObj* obj) {
  // The parent's attributes come first, asked of the same object. A parent without an answer does
  // not keep this class's own keys from following.
  if (classId != 0) {
    const int rc = objMeth(objClassParent(classId), objmEnumAttrs, obj, arg(reinterpret_cast<void*>(fn)), arg(data));
    // The root answers no message: the walk of the parents ends there.
    if (rc != 0 && rc != OBJ_NO_ANSWER && rc != OBJ_NOT_APPLICABLE) return rc;
  }
  // keys holds one check-list id per character and ends at 0. The cast keeps ids above 127
  // positive. Ids the list does not know are skipped, and a nonzero code from fn ends the walk.
  for (const char* k = keys; k && *k; ++k) {
    FeObj name;
    if (uiAChklName(checkList, static_cast<uint8_t>(*k), &name) != 0) continue;
    if (int rc = fn(&name, data)) return rc;
  }
  return 0;
}

int objInfoFields(GObj* obj, uint32_t what) {
  static std::string lockChoices;
  static std::string shownChoices;
  const bool locked = obj->flags & kGobjLocked;
  const int32_t edit = locked ? 0 : 1;
  if (what & 0x02)
    objSeams.infoAddChoice("locked", locked ? 1 : 0, 'B', 2, translated(&lockChoices, "unlocked;locked"));
  if (what & 0x04) {
    const char* names = objSeams.layerNames();
    // A copy, because strListSort works in place; the position is taken after sorting, to match
    // the list the palette gets.
    std::string list = names ? names : "";
    objSeams.strListSort(list.data());
    objSeams.infoAddChoice("layer", positionIn(list, objSeams.layerIdToName(obj->layer)), 'S', edit, list.c_str());
  }
  if (what & 0x08) {
    // The stored bytes 254 and 255 go to colorPosition as -2 and -1. Coming back, -2 becomes -254
    // and other negative positions become 255, so the least default's -1 gives 255.
    const int32_t id = obj->color == 254 ? -2 : obj->color == 255 ? -1 : obj->color;
    int32_t position = objSeams.colorPosition(id);
    if (position == -2) position = -254;
    else if (position < 0) position = 255;
    const char* names = objSeams.colorNames();
    objSeams.infoAddChoiceMore("color", position, 'S', edit, names ? names : "", -1);
  }
  if (what & 0x10) {
    const char* names = objSeams.lineFontNames();
    // style packs two values: the low five bits are the pattern, the bits above them the weight.
    // 0x65 is pattern 5 and weight 3.
    objSeams.infoAddChoice("pattern", obj->style & 0x1F, 'S', edit, names ? names : "");
  }
  if (what & 0x20) {
    const char* names = objSeams.penNames();
    objSeams.infoAddChoice("weight", obj->style >> 5, 'I', edit, names ? names : "");
  }
  if (what & 0x40)
    objSeams.infoAddChoice("control-pts", (obj->flags & kGobjCtlPtsShown) ? 1 : 0, 'B', edit,
                           translated(&shownChoices, "hidden;visible"));
  if (what & 0x01) namedAttrFields(obj, locked);
  return 0;
}

void objDrawAllViews(GObj* obj) {
  if (obj->flags & kGobjHidden) return;
  viewSeams.vwDrawInModelViews(nullptr, 0, [](void* o) { viewSeams.objDraw(static_cast<GObj*>(o)); }, obj);
}

GObj* gobjFlatten(GObj* obj) {
  // The class flattens under a cleared transformation. ctmKeep and ctmPush are undone in reverse
  // order whatever the class answers; its code is dropped, and a null result tells that it
  // produced nothing.
  ctmPush();
  ctmKeep(1);
  ctmClear();
  GObj* slot = nullptr;
  objSend(obj, objmFlatten, arg(&slot));
  ctmKeep(-1);
  ctmPop();
  return slot;
}

int objLinearizeWorld(GObj* obj, double tol, ObjPtFn moveTo, ObjPtFn lineTo, void* data) {
  ctmPush();
  ctmClear();
  WorldLine w{moveTo, lineTo, data};
  const int rc = objLinearize(obj, tol, worldMove, worldLine, &w);
  ctmPop();
  return rc;
}

// --- Start-up and shutdown ---------------------------------------------------------

const AChklEntry* objBaseChkl() { return baseChkl; }

void objInit() {
  static constexpr AChklDef kBase[] = {{kIdLocked, "locked", "B"}, {0, nullptr, nullptr}};
  // An existing list is kept, so a second objInit does not build another over it.
  if (!baseChkl) uiDefAChkl(&baseChkl, kBase);
  gobjectInit();
  cboxEmpty(damageRegion());
}

void objClose() {
  // The subclasses go first, then the sieve and the groups, and last the gobject class.
  for (const ObjCloseStep& step : kSubclassCloses)
    if (step.fn) step.fn();
  sieveClose();
  grpClose();
  gobjectClose();
  // The keys are names of this interpreter; a later start interns them anew.
  uiAChklFree(&baseChkl);
}

// Stands apart from objInit, which does not register the operator: both have to be called.
void envelopeInit() { feInstallOpDS<aGetEnvelope>("aGetEnvelope", "Q#A{6R}"); }
