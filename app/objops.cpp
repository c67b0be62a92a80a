/*
 * Carries out the script operators that transform, store, flatten, select, duplicate, sweep and
 * clean up drawing objects. Groups are walked with grpForEach, and matrices arrive as argument
 * slots that fromSlots turns into doubles. Result groups are built by grpAdd between grpBegin and
 * grpEnd; grpAdd takes no group handle, so these calls must stay paired. Both clean-ups follow one
 * path: classify and hash the members, lay them out with buildTable, compare within runs of slots,
 * and return the survivors through finishCleanUp.
 */
#include "app/objops.h"

// Every operator reaches objects only through their class messages, so each
// class decides how it is transformed, copied, flattened and compared.
// Operators that skip locked objects work on a copy of the caller's group:
// the script's group stays as it was.
//
// The clean-up tables hold n + n/4 + 2 slots for n candidates, so at least
// one slot stays empty; after the rotation the last slot is one, and a run
// of occupied slots never wraps past the end.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/pmw.h"
#include "base/log.h"
#include "base/message.h"
#include "classes/arcsub.h"
#include "classes/classesc.h"
#include "classes/clstool.h"
#include "classes/ellipse.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/exec.h"
#include "fe/string.h"
#include "model/ctm.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "view/undo.h"
#include "view/vwdraw.h"
#include "view/vwobj.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

// The default hook makes no surface. addSplineSurface takes the null as nothing made, so aRSweep
// leaves the source curve in place.
GObj* noRevolve(GObj*, const double*, const double*, double) {
  print("[aRSweep] surfaces of revolution are not available; curve skipped\n");
  return nullptr;
}

constexpr ObjOpsSeams kObjOpsDefaults = {.revolve = noRevolve};

Group* asGroup(void* p) { return static_cast<Group*>(p); }

void fromSlots(const FeArgSlot* g, int n, double* d) {
  for (int i = 0; i < n; ++i) d[i] = g[i].r;
}
void toSlots(const double* d, int n, FeArgSlot* g) {
  for (int i = 0; i < n; ++i) g[i].r = d[i];
}

// Matrices are stored row by row with the offset in the fourth column: v = (5, 0, 2) gives m[3] =
// 5, m[7] = 0 and m[11] = 2.
void translation(const double v[3], double m[16]) {
  xformIdentN(4, m);
  m[3] = v[0];
  m[7] = v[1];
  m[11] = v[2];
}

// The caller's group without its locked members (a new group the caller frees).
Group* unlockedCopy(Group* g) {
  Group* work = grpCopy(g, 0);
  int32_t removed = 0;
  aGListRmLocked(work, &work, &removed);
  return work;
}

bool onTempLayer(const GObj* obj) {
  // A negative result means there is no such layer, and then no object counts as being on it.
  const int32_t temp = objSeams.layerLookup(".temp", 0);
  return temp >= 0 && obj->layer == temp;
}

bool isGroupRec(const void* rec) { return rec && static_cast<const ObjHeader*>(rec)->cls == grpClass(); }

// "Q<group>" takes any instance: a single object stands for a group of one.
struct Members {
  // A null argument stays null and is not owned. A single object is wrapped by grpObj, and only
  // that wrapper is freed at the end, never the caller's group.
  explicit Members(void* arg)
      : group(isGroupRec(arg) || !arg ? asGroup(arg) : grpObj(static_cast<GObj*>(arg))), own(group != arg) {}
  ~Members() {
    if (own) grpFree(group);
  }
  // A copy would free the same wrapper a second time.
  Members(const Members&) = delete;
  Members& operator=(const Members&) = delete;
  // Must stay declared before own: members are initialised in this order, and own compares the
  // finished group with the argument.
  Group* group;
  bool own;
};

void busyOn(const char* thermText) {
  classToolSeams.busy(true);
  if (thermText) feExecute(thermText);
}
void busyOff(bool therm) {
  if (therm) feExecute("aThermUnpost");
  classToolSeams.busy(false);
}

// --- Flags ---------------------------------------------------------------------

struct FlagChange {
  uint16_t flag;
  bool on;
};

// Sets or clears the flag instead of toggling it, so members that differed from their compound end
// up equal to it, through nested compounds too.
int setFlagInMembers(void* item, void* data) {
  auto* obj = static_cast<GObj*>(item);
  const auto* change = static_cast<const FlagChange*>(data);
  if (change->on) obj->flags |= change->flag;
  else obj->flags &= static_cast<uint16_t>(~change->flag);
  if (objIsCompound(obj)) objEnumMembers(obj, setFlagInMembers, data, 0);
  return 0;
}

// mode 0 clears the flag where set, 1 sets it where clear, else toggles.
int changeFlag(void* group, int32_t mode, uint16_t flag, bool update, bool intoMembers) {
  grpForEach(asGroup(group), [&](GObj* m) {
    const bool set = m->flags & flag;
    if ((mode == 0 && !set) || (mode == 1 && set)) return 0;
    if (update) objUpdate(m, 1);
    if (intoMembers) {
      // !set is the state the object is about to take. Toggling a clear compound that holds one
      // set member leaves them all set.
      FlagChange change{flag, !set};
      setFlagInMembers(m, &change);
    } else {
      m->flags ^= flag;
    }
    return 0;
  });
  return 0;
}

// --- End points of sweeps --------------------------------------------------------

// The distinct end points of a group's curves, compounds' members included;
// at most kMaxGenerators, with one warning when more exist.
constexpr size_t kMaxGenerators = 1001;

struct EndPoints {
  std::vector<std::array<double, 3>> points;
  bool warned = false;
};

int addEnds(void* item, void* data) {
  auto* obj = static_cast<GObj*>(item);
  auto* ends = static_cast<EndPoints*>(data);
  if (objIsCompound(obj)) return objEnumMembers(obj, addEnds, data, 0);
  if (objInClass(obj, "curve") <= 0) return 0;
  for (double t : {0.0, 1.0}) {
    std::array<double, 3> p{};
    objEvalPt(obj, t, p.data());
    bool known = false;
    // Exact comparison: ends that differ only by rounding stay separate and each get a generator
    // line.
    for (const auto& q : ends->points) known = known || q == p;
    if (known) continue;
    if (ends->points.size() >= kMaxGenerators) {
      if (!ends->warned) uError(0, "WToo many generator lines", nullptr);
      ends->warned = true;
      return 0;
    }
    ends->points.push_back(p);
  }
  return 0;
}

EndPoints endPointsOf(Group* g) {
  EndPoints ends;
  grpForEach(g, [&](GObj* m) { return addEnds(m, &ends); });
  return ends;
}

// Stores a transformed copy of every member.
void storeCopies(Group* g, const double* m) {
  grpForEach(g, [m](GObj* obj) {
    GObj* copy = nullptr;
    if (objCopyXform(obj, m, &copy) == 0) objStore(copy);
    return 0;
  });
}

// --- Clean-up table ----------------------------------------------------------------

struct Slot {
  GObj* obj = nullptr;
  // The low eight bits of the hash, a quick filter before the real compare. A hash of 300 is kept
  // as 44, so different hashes can share a key.
  uint8_t key = 0;
  bool deleted = false;
};

// Open addressing with linear probing; rotated so that the last slot is empty.
std::vector<Slot> buildTable(const std::vector<GObj*>& objs, const std::vector<uint32_t>& keys) {
  const size_t n = objs.size();
  // Eight objects get 8 + 2 + 2 = 12 slots. The gaps end the probing below, and even no objects
  // give a table of two.
  std::vector<Slot> table(n + n / 4 + 2);
  for (size_t k = 0; k < n; ++k) {
    // Equal hashes start at the same slot and take the next gap, so they end up in one unbroken
    // run. The clean-ups depend on this.
    size_t i = keys[k] % table.size();
    while (table[i].obj) i = (i + 1) % table.size();
    table[i] = {objs[k], static_cast<uint8_t>(keys[k]), false};
  }
  // Finds the last empty slot and rotates it to the end, which joins a run that wrapped round.
  // With slots 11, 0 and 1 of 12 occupied, slot 10 is the empty one and the run moves to 0, 1 and
  // 2. Afterwards a slot's index no longer follows from its hash, so the table can be scanned but
  // not probed.
  size_t empty = table.size() - 1;
  while (table[empty].obj) --empty;
  std::rotate(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(empty + 1), table.end());
  return table;
}

bool zeroLength(GObj* obj) {
  double box[6];
  // An object whose envelope cannot be computed is kept.
  if (objRangeEnvelope(obj, 0, 1, box) != 0) return false;
  return box[0] == box[3] && box[1] == box[4] && box[2] == box[5];
}

// Points and origins always have a box of one point: they are not curves of
// no length.
bool mayBeDegenerate(GObj* obj) { return objInClass(obj, "point") <= 0 && objInClass(obj, "origin") <= 0; }

// The clean-up's class tests, answered once per class.
struct CleanUpClasses {
  enum : uint8_t { kUnknown = 0, kPass = 1, kCandidate = 2, kMayBeDegenerate = 4 };
  std::vector<uint8_t> known;
  // Answers are cached by class number alone, so one instance must be used with a single value of
  // dimensions, as each clean-up does with its own.
  uint8_t of(GObj* obj, bool dimensions) {
    const uint16_t cls = obj->head.cls;
    // Growing comes before the reference below is taken; a resize after it would leave the
    // reference dangling.
    if (cls >= known.size()) known.resize(cls + 1u, kUnknown);
    uint8_t& k = known[cls];
    if (k == kUnknown) {
      const bool candidate = objInClass(obj, "curve") > 0 || (dimensions && objInClass(obj, "dimen") > 0);
      k = candidate ? static_cast<uint8_t>(kCandidate | (mayBeDegenerate(obj) ? kMayBeDegenerate : 0)) : kPass;
    }
    return k;
  }
};

// Completes the group the clean-up opened with grpBegin. Objects that were passed through are
// already in it, and the survivors follow in table order, not in the caller's order.
Group* finishCleanUp(const std::vector<Slot>& table) {
  for (const Slot& s : table)
    if (s.obj && !s.deleted) grpAdd(s.obj);
  return grpEnd();
}

// --- Linear duplication --------------------------------------------------------------

struct DupPair {
  int32_t count;
  double vector[3];
};

int readDupSpec(const FeObj* spec, std::vector<DupPair>* pairs) {
  if (!feIs(spec, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(spec);
  if (n % 2 != 0 || n > 8) return FE_LENGTHCHECK;
  for (int32_t i = 0; i < n; i += 2) {
    double count = 0, v[3] = {};
    if (feValNum(feArrayAt(spec, i), &count) != 0) return FE_TYPECHECK;
    int32_t three = 3;
    if (feValReals(feArrayAt(spec, i + 1), &three, v) != 0 || three != 3) return FE_TYPECHECK;
    DupPair p{static_cast<int32_t>(count), {}};
    // A negative count repeats the other way: -3 with (1, 0, 0) becomes 3 with (-1, 0, 0).
    if (p.count < 0) {
      p.count = -p.count;
      vectScale3(-1, v, v);
    }
    // The count includes the original, so 0 is taken as 1, which makes no copies.
    if (p.count == 0) p.count = 1;
    vwWPXVect(1, v, nullptr, p.vector);
    pairs->push_back(p);
  }
  return 0;
}

}  // namespace

ObjOpsSeams objOpsSeams = kObjOpsDefaults;
void objOpsSeamsReset() { objOpsSeams = kObjOpsDefaults; }

// Multiplies m on the right by a translation, so only the fourth column changes: a matrix scaling
// by 2 with v = (1, 0, 0) gains 2 in r[3]. Working in r allows out to be m itself.
double* xformPreTranslate(const double* m, const double* v, double* out) {
  double r[16];
  std::memcpy(r, m, sizeof r);
  for (int row = 0; row < 3; ++row)
    r[4 * row + 3] += m[4 * row] * v[0] + m[4 * row + 1] * v[1] + m[4 * row + 2] * v[2];
  std::memcpy(out, r, sizeof r);
  return out;
}

// --- Transform, delete, store ---------------------------------------------------------

int aTransform(void* group, const FeArgSlot* matrixSlots, int32_t copy) {
  double m[16];
  fromSlots(matrixSlots, 16, m);
  if (copy) {
    // Copies come from the caller's own group, so locked objects are copied too; those on the
    // temporary layer are left out.
    grpForEach(asGroup(group), [&m](GObj* obj) {
      if (onTempLayer(obj)) return 0;
      GObj* made = nullptr;
      objCopy(obj, &made);
      if (!made) return 0;
      // objXform may keep made in slot, put another object there or set it to null. A copy that
      // was replaced and has no references is freed here, since it was never stored.
      GObj* slot = made;
      objXform(made, m, &slot, 0);
      if (slot != made && made->head.ref == 0) objFree(made);
      if (!slot) return 0;
      objChanged(slot, 0);
      objStore(slot);
      return 0;
    });
  } else {
    Group* work = unlockedCopy(asGroup(group));
    // Undo has to record the objects before the first one changes.
    undoRememberGroup(work, 1);
    grpForEach(work, [&m](GObj* obj) {
      GObj* slot = obj;
      objXform(obj, m, &slot, 0);
      if (!slot) return 0;
      objChanged(slot, 1);
      // A different object in slot takes the old one's place in the drawing; an object changed in
      // place needs neither call.
      if (slot != obj) {
        objDelete(obj, 1);
        objStore(slot);
      }
      return 0;
    });
    grpFree(work);
  }
  vertexClearForward();
  return 0;
}

// Unlike aTransform this works on the caller's group itself: locked members are transformed too,
// and an entry is rewritten when the transform yields another object. The entries of each block
// end with a null, and next leads to the following block.
int grpXform(void* group, const double* matrix) {
  for (Group* c = asGroup(group); c; c = c->next)
    for (GObj** e = grpEntries(c); *e; ++e) {
      GObj* obj = *e;
      GObj* slot = obj;
      objXform(obj, matrix, &slot, 0);
      if (!slot) continue;
      objChanged(slot, 1);
      if (slot == obj) continue;
      if (obj->flags & kGobjInSieve) {
        objDelete(obj, 1);
        objStore(slot);
      }
      // The new object gains its reference before the old one loses its own. objDeRef works on the
      // entry itself, so the entry is written last.
      objRef(slot);
      objDeRef(e);
      *e = slot;
    }
  vertexClearForward();
  return 0;
}

int aDelete(void* obj) { return obj ? objSend(obj, objmDelete) : 0; }

int aStore(void* obj) { return obj ? objSend(obj, objmStore) : 0; }

int aSetLength(void* group, double length) {
  // The test is on the size, so negative lengths pass and only those near zero are refused, before
  // anything is touched.
  if (std::fabs(length) < 1e-8) return FE_RANGECHECK;
  Group* work = unlockedCopy(asGroup(group));
  grpForEach(work, [length](GObj* obj) {
    if (objInClass(obj, "curve") <= 0) return 0;
    objUpdate(obj, 1);
    GObj* slot = obj;
    objSetLength(obj, length, &slot);
    return 0;
  });
  grpFree(work);
  return 0;
}

// --- Flatten ----------------------------------------------------------------------------

int aFlatten(void* group, void** out) {
  *out = nullptr;
  if (!group || !isGroupRec(group)) {
    panic("expected group in aFlatten");
    return 0;
  }
  // A hatch is flattened only when it is alone in the group.
  const bool several = CountGroup(asGroup(group)) >= 2;
  Group* result = nullptr;
  Group* work = grpCopy(asGroup(group), 0);
  // Flattened in world coordinates: the output transform is cleared meanwhile.
  ctmPush();
  ctmKeep(1);
  ctmClear();
  grpForEach(work, [&](GObj* obj) {
    if (several && objInClass(obj, "hatch") > 0) return 0;
    Group* flat = nullptr;
    // The pieces come back as a group through a GObj pointer. The source is deleted only once
    // there are pieces to replace it; a group returned along with an error is freed if nothing
    // refers to it.
    if (objFlatten(obj, reinterpret_cast<GObj**>(&flat)) == 0 && flat) {
      objDelete(obj, 1);
      result = grpAppend(result, flat);
    } else if (flat && flat->head.ref == 0) {
      objFree(flat);
    }
    return 0;
  });
  ctmKeep(-1);
  ctmPop();
  grpFree(work);
  *out = result ? result : grpObj(nullptr);
  return 0;
}

// Makes the pieces as copies under an identity matrix while mode 3 is in force. They are returned
// but not stored here, and the sources stay.
int aFlattenGroup(void* arg, void** out) {
  Members group(arg);
  double identity[16];
  xformIdentN(4, identity);
  dxModeSet(3);
  grpBegin();
  grpForEach(group.group, [&identity](GObj* obj) {
    GObj* made = nullptr;
    if (objCopyXform(obj, identity, &made) == 0) grpAdd(made);
    return 0;
  });
  *out = grpEnd();
  dxModeSet(0);
  return 0;
}

// --- Selecting by type, flags, masks, attributes ------------------------------------------

int aGetType(void* obj, FeText cls, void** out) {
  *out = nullptr;
  // At most eight characters are used and the ninth byte stays zero to end the string. Longer
  // names are cut, which is why the arc test below reads cls.text.
  char name[9] = {};
  std::memcpy(name, cls.text, static_cast<size_t>(std::clamp(cls.length, 0, 8)));
  if (!obj) return 0;
  if (!isGroupRec(obj)) {
    if (objInClass(obj, name) > 0) *out = obj;
    return 0;
  }
  // Elliptical arcs: a name of ten or more characters "el…" with 'c' tenth.
  const bool ellArc = cls.length >= 10 && cls.text[0] == 'e' && cls.text[1] == 'l' && cls.text[9] == 'c';
  grpBegin();
  grpForEach(asGroup(obj), [&](GObj* m) {
    bool take = objInClass(m, name) > 0;
    if (!take && ellArc && objInClass(m, "ellipse") > 0) {
      const auto* e = reinterpret_cast<const EllipseObj*>(m);
      // A full turn is about 6.2832 radians, so a span of 3.14 is taken as an arc and a complete
      // ellipse is not.
      take = e->t1 - e->t0 < 6.28;
    }
    if (take) grpAdd(m);
    return 0;
  });
  *out = grpEnd();
  return 0;
}

// The last two arguments set the reach: this one goes into compounds, locking stays on the object
// itself, and aSetUnSelect also leaves out objUpdate.
int aSetXVis(void* group, int32_t mode) { return changeFlag(group, mode, kGobjCtlPtsShown, true, true); }
int aSetLock(void* group, int32_t mode) { return changeFlag(group, mode, kGobjLocked, true, false); }
int aSetUnSelect(void* group, int32_t mode) { return changeFlag(group, mode, kGobjMasked, false, false); }

namespace {

// Marks bit in table[n] for every listed name that has a number below the
// table's size; numbers beyond it belong to no object present.
template <class Lookup>
int markListed(const FeObj* list, uint8_t bit, std::vector<uint8_t>& table, Lookup lookup) {
  if (feIs(list, FeType::Null)) return 0;
  for (int32_t i = 0; i < feArrayLength(list); ++i) {
    const FeObj* v = feArrayAt(list, i);
    const char* text = nullptr;
    int32_t length = 0;
    if (feIs(v, FeType::Name)) feValNameStr(v, &text, &length);
    else if (feIs(v, FeType::String)) feValString(v, &text, &length);
    else continue;
    const int32_t n = lookup(std::string(text, static_cast<size_t>(length)));
    if (n >= 0 && static_cast<size_t>(n) < table.size()) table[static_cast<size_t>(n)] |= bit;
  }
  return 0;
}

}  // namespace

int aSetSelMask(const FeObj* classes, const FeObj* layers, const FeObj* colors) {
  for (const FeObj* list : {classes, layers, colors})
    if (!feIs(list, FeType::Null) && !feIs(list, FeType::Array)) return FE_TYPECHECK;
  Group* all = nullptr;
  opGroup("all", &all);
  const bool none = feIs(classes, FeType::Null) && feIs(layers, FeType::Null) && feIs(colors, FeType::Null);
  std::vector<uint8_t> table;
  if (!none) {
    // One table serves class, layer and colour numbers, told apart by bits 1, 2 and 4. Its size
    // covers the largest number found on the objects, so the matching loop needs no range check.
    size_t size = 1;
    grpForEach(all, [&size](GObj* m) {
      size = std::max({size, size_t{m->head.cls} + 1, size_t{m->layer} + 1, size_t{m->color} + 1});
      return 0;
    });
    table.assign(size, 0);
    markListed(classes, 1, table, [](const std::string& name) {
      return static_cast<int32_t>(objFindClass(name.substr(0, 8).c_str()));
    });
    markListed(layers, 2, table, [](const std::string& name) { return objSeams.layerLookup(name.c_str(), 0); });
    markListed(colors, 4, table, [](const std::string& name) {
      if (name == "COLOR_NONE") return int32_t{254};
      return objSeams.colorNameToIndex(name.c_str(), static_cast<int32_t>(name.size()));
    });
  }
  grpForEach(all, [&](GObj* m) {
    // The old mask goes first, so three null lists unmask everything. A null list sets no
    // restriction, while an empty array matches nothing and masks every object.
    m->flags &= static_cast<uint16_t>(~kGobjMasked);
    if (none) return 0;
    const bool match = (feIs(classes, FeType::Null) || (table[m->head.cls] & 1)) &&
                       (feIs(layers, FeType::Null) || (table[m->layer] & 2)) &&
                       (feIs(colors, FeType::Null) || (table[m->color] & 4));
    if (!match) m->flags |= kGobjMasked;
    return 0;
  });
  grpFree(all);
  return 0;
}

int aSetAttr(void* group, const FeObj* pairs) {
  if (!group || !isGroupRec(group) || !feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  if (feArrayLength(pairs) % 2 != 0) return FE_LENGTHCHECK;
  // Locked and hidden members leave the working copy, and the pairs are then sent to that group as
  // a whole, in list order.
  Group* work = grpRmHidden(unlockedCopy(asGroup(group)));
  int rc = 0;
  for (int32_t i = 0; i + 1 < feArrayLength(pairs); i += 2)
    rc = objSend(work, objmAttrPut, reinterpret_cast<intptr_t>(feArrayAt(pairs, i)),
                 reinterpret_cast<intptr_t>(feArrayAt(pairs, i + 1)));
  grpFree(work);
  return rc;
}

// A later line overwrites the results of an earlier one, so the last counts; without a line the
// outputs stay untouched. negated is the start point times -1, not the normal reversed.
int aGetLineNormal(void* group, FeArgSlot* start, FeArgSlot* normal, FeArgSlot* negated) {
  bool found = false;
  grpForEach(asGroup(group), [&](GObj* m) {
    if (objInClass(m, "line") <= 0) return 0;
    double p[3], tangent[3], n[3], across[3], minus[3];
    objEvalPt(m, 0, p);
    objEval(m, 0, 1, 0, tangent);
    vwWPVect(2, n);
    vectCross(tangent, n, across);
    vectScale3(-1, p, minus);
    toSlots(p, 3, start);
    toSlots(across, 3, normal);
    toSlots(minus, 3, negated);
    found = true;
    return 0;
  });
  return found ? 0 : -1;
}

int aSetPort() {
  vwSetCurView(vwGetCurView());
  return 0;
}

// --- Copies, arrays, sweeps ---------------------------------------------------------------------

int aDuplicate(void* group, void** out) {
  grpBegin();
  grpForEach(asGroup(group), [](GObj* obj) {
    if (onTempLayer(obj)) return 0;
    GObj* copy = nullptr;
    objCopy(obj, &copy);
    if (copy) grpAdd(copy);
    return 0;
  });
  *out = grpEnd();
  return 0;
}

// Each pair multiplies what the earlier ones made: counts 3 and 2 turn one object into 3 and then
// 6. The specification is read in full before busyOn, so a bad one can return at once.
int aLinearDup(void* group, const FeObj* spec) {
  std::vector<DupPair> pairs;
  if (int rc = readDupSpec(spec, &pairs)) return rc;
  int64_t total = 1;
  for (const DupPair& p : pairs) total *= p.count;
  busyOn("(Duplicate) aThermPost");
  Group* current = grpCopy(asGroup(group), 0);
  int64_t made = 0;
  int rc = 0;
  for (const DupPair& p : pairs) {
    grpBegin();
    // The sources go in first, so that the next pair repeats them along with their copies.
    grpAddGroup(current);
    for (int32_t j = 1; j < p.count && rc == 0; ++j) {
      double offset[3], m[16];
      vectScale3(j, p.vector, offset);
      translation(offset, m);
      grpForEach(current, [&m](GObj* obj) {
        GObj* copy = nullptr;
        if (objCopyXform(obj, m, &copy) == 0) {
          objStore(copy);
          grpAdd(copy);
        }
        return 0;
      });
      ++made;
      char text[64];
      std::snprintf(text, sizeof text, "%ld aThermUpdate", static_cast<long>(made * 100 / total));
      feExecute(text);
      // An interruption stops the work after the current step; copies already stored remain.
      if (classToolSeams.spin(1)) rc = FE_INTERRUPT;
    }
    Group* next = grpEnd();
    grpFree(current);
    current = next;
    if (rc) break;
  }
  grpFree(current);
  busyOff(true);
  return rc;
}

int aLSweep(void* group, const FeArgSlot* vector, int32_t) {
  Members members(group);
  double v[3], m[16], identity[16];
  fromSlots(vector, 3, v);
  busyOn(nullptr);
  vwXformTranslate(xformIdentN(4, identity), v, m);
  storeCopies(members.group, m);
  // Distinct end points give one line each, so curves that meet at a corner share it. For p = (1,
  // 0, 0) and v = (0, 0, 5) the line ends at (1, 0, 5).
  for (const auto& p : endPointsOf(members.group).points) {
    double q[3];
    vectAdd3(p.data(), v, q);
    objStore(lineMake(p.data(), q));
  }
  busyOff(false);
  return 0;
}

namespace {

void rotation(const double* centre, const double* axis, double turns, double* m) {
  double c = 1, s = 0, identity[16];
  uCosSin(turns, &c, &s);
  xformRotate(xformIdentN(4, identity), centre, axis, c, s, m);
}

void generatorArcs(Group* g, const double* centre, const double* axis, double turns, bool full) {
  double unit[3], normal[3], m[16];
  if (!vectNorm3(axis, unit)) return;
  // For a negative angle the normal is reversed, so that the arc runs the same way as the
  // rotation.
  vectScale3(turns < 0 ? -1 : 1, unit, normal);
  rotation(centre, axis, turns, m);
  for (const auto& p : endPointsOf(g).points) {
    double d[3], foot[3], off[3], end[3];
    vectSub3(p.data(), centre, d);
    // foot is the nearest point on the axis and becomes the arc's centre: with the centre at the
    // origin, the axis along z and p = (3, 0, 5), it is (0, 0, 5).
    vectScale3(vectDot3(d, unit), unit, foot);
    vectAdd3(centre, foot, foot);
    vectSub3(p.data(), foot, off);
    // Points closer than 1e-10 to the axis would give an arc with no radius.
    if (vectDot3(off, off) < 1e-20) continue;
    vectXform3(p.data(), m, end);
    GObj* arc = nullptr;
    arcFromCenter(&arc, p.data(), foot, end, normal, full ? 1 : 0);
    objStore(arc);
  }
}

int addSplineSurface(void* item, void* data);

struct Revolve {
  const double* centre;
  const double* axis;
  double turns;
  // Holds the top-level group member once for each surface made, so a compound can appear several
  // times in a row.
  std::vector<GObj*> swept;
  GObj* top;
};

int addSplineSurface(void* item, void* data) {
  auto* obj = static_cast<GObj*>(item);
  auto* r = static_cast<Revolve*>(data);
  if (objIsCompound(obj)) return objEnumMembers(obj, addSplineSurface, data, 0);
  if (objInClass(obj, "curve") <= 0) return 0;
  GObj* spline = nullptr;
  objToSpline(obj, 0, &spline);
  if (!spline) return 0;
  objRef(spline);
  GObj* surface = objOpsSeams.revolve(spline, r->centre, r->axis, r->turns);
  objDeRef(&spline);
  if (!surface) return 0;
  objStore(surface);
  r->swept.push_back(r->top);
  return 0;
}

}  // namespace

int aRSweep(void* group, const FeArgSlot* centreSlots, const FeArgSlot* axisSlots, double turns, int32_t count,
            int32_t mode) {
  Members members(group);
  double centre[3], axis[3];
  fromSlots(centreSlots, 3, centre);
  fromSlots(axisSlots, 3, axis);
  busyOn(nullptr);
  if (mode == 0) {
    const bool full = std::fabs(turns) > 0.9999999;
    // A full turn ends where it began, so the last step is left out: count 4 over 1 turn gives
    // 0.25, 0.5 and 0.75. A partial sweep reaches its end: count 3 over 0.5 gives 0.25 and 0.5.
    // With count 1 the loop never runs, so steps of 0 is not divided by.
    const int32_t steps = full ? count : count - 1;
    for (int32_t i = 1; i < count; ++i) {
      double m[16];
      rotation(centre, axis, i * turns / steps, m);
      storeCopies(members.group, m);
    }
    generatorArcs(members.group, centre, axis, turns, full);
  } else {
    // Only the sources that became a surface are deleted: a missing surface
    // loses nothing.
    Revolve r{centre, axis, turns, {}, nullptr};
    grpForEach(members.group, [&r](GObj* m) {
      r.top = m;
      return addSplineSurface(m, &r);
    });
    // Entries for one compound are neighbours, so comparing with the previous one is enough to
    // delete it once.
    GObj* last = nullptr;
    for (GObj* obj : r.swept)
      if (obj != last) aDelete(last = obj);
  }
  busyOff(false);
  return 0;
}

// --- Clean-up ------------------------------------------------------------------------------------

uint32_t objOpsBoxHash(const double box[6]) {
  constexpr uint32_t kModulus = 346711;
  uint32_t h = 0;
  int n = 0;
  // Takes x and y of both corners and leaves z out, so boxes that differ only in z share a hash
  // and the compare must tell them apart.
  for (int corner : {0, 1, 3, 4}) {
    uint8_t bytes[sizeof(double)];
    std::memcpy(bytes, &box[corner], sizeof bytes);
    for (uint8_t b : bytes) {
      h = h * 9 + b;
      // The 32 bytes are reduced for the last time after the 30th, so the result can be larger
      // than the modulus.
      if (++n % 5 == 0) h %= kModulus;
    }
  }
  return h;
}

int aCleanUp(void* arg, void** out) {
  Members group(arg);
  grpBegin();
  std::vector<GObj*> candidates;
  std::vector<uint32_t> keys;
  long zero = 0;
  CleanUpClasses classes;
  grpForEach(group.group, [&](GObj* obj) {
    const uint8_t kind = classes.of(obj, true);
    if (kind == CleanUpClasses::kPass) {
      grpAdd(obj);
      return 0;
    }
    double box[6] = {};
    objRangeEnvelope(obj, 0, 1, box);
    if ((kind & CleanUpClasses::kMayBeDegenerate) && box[0] == box[3] && box[1] == box[4] && box[2] == box[5]) {
      objDelete(obj, 1);
      ++zero;
      return 0;
    }
    candidates.push_back(obj);
    keys.push_back(objOpsBoxHash(box));
    return 0;
  });
  print("Remove Duplicates: %ld \"Zero Length\" deletions\n", zero);
  std::vector<Slot> table = buildTable(candidates, keys);
  long compares = 0, duplicates = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    Slot& s = table[i];
    if (!s.obj || s.deleted) continue;
    // The first empty slot ends the run, and equal hashes never lie beyond it. Of two duplicates
    // the earlier slot is deleted and the later one is kept for its own turn, so three equal
    // objects lose two.
    for (size_t j = i + 1; j < table.size() && table[j].obj; ++j) {
      const Slot& t = table[j];
      if (t.deleted || t.key != s.key || t.obj->head.cls != s.obj->head.cls) continue;
      ++compares;
      if (objSend(s.obj, objmCompare, reinterpret_cast<intptr_t>(t.obj)) == 0) {
        objDelete(s.obj, 1);
        s.deleted = true;
        ++duplicates;
        break;
      }
    }
  }
  print("Remove Duplicates: %ld compares, %ld \"Duplicate\" deletions\n", compares, duplicates);
  *out = finishCleanUp(table);
  return 0;
}

int aCleanUp2(void* arg, void** out) {
  Members group(arg);
  grpBegin();
  std::vector<GObj*> candidates;
  std::vector<uint32_t> keys;
  CleanUpClasses classes;
  grpForEach(group.group, [&](GObj* obj) {
    const uint8_t kind = classes.of(obj, false);
    if (kind == CleanUpClasses::kPass) {
      grpAdd(obj);
      return 0;
    }
    if ((kind & CleanUpClasses::kMayBeDegenerate) && zeroLength(obj)) {
      objDelete(obj, 1);
      return 0;
    }
    // Objects that could merge must give equal hashes, and 0 sends an object straight to the
    // result. The test is on the full hash, since the eight bits kept in the table may be 0 for
    // others.
    const auto key = static_cast<uint32_t>(objSend(obj, objmCarrierHash));
    if (key == 0) {
      grpAdd(obj);
      return 0;
    }
    candidates.push_back(obj);
    keys.push_back(key);
    return 0;
  });
  std::vector<Slot> table = buildTable(candidates, keys);
  long visited = 0, compared = 0, deletions = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    Slot& s = table[i];
    if (!s.obj || s.deleted) continue;
    for (size_t j = i + 1; j < table.size() && table[j].obj; ++j) {
      Slot& t = table[j];
      ++visited;
      if (t.deleted || t.key != s.key || t.obj->head.cls != s.obj->head.cls) continue;
      ++compared;
      GObj* slot = t.obj;
      // The later object absorbs the earlier one and is visited in its turn, so a chain of pieces
      // can collapse step by step into the last.
      if (objSend(t.obj, objmMerge, reinterpret_cast<intptr_t>(s.obj), reinterpret_cast<intptr_t>(&slot)) == 0) {
        objDelete(s.obj, 1);
        s.deleted = true;
        ++deletions;
        break;
      }
    }
  }
  print("cleanup2: %ld/%ld compares, %ld deletions\n", visited, compared, deletions);
  *out = finishCleanUp(table);
  return 0;
}
