/*
 * Implements the class "instanc2", which shows the contents of a symbol at a 4x4 placement without
 * holding the members itself. Messages arrive in instMethod, which answers them here or hands them
 * to the container class. Drawing and box tests walk the symbol's members with the placement
 * pushed on the transform stack, while envelopes and points are mapped by matrix. A parameter
 * change is first stored as pending values, and the next change message swaps the symbol for a
 * copy made with them. instInit has to run first, since instOf answers null until the class is
 * registered.
 */
#include "classes/instanc.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/message.h"
#include "classes/contain.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/array.h"
#include "fe/op.h"
#include "fe/string.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/cbox.h"
#include "model/ctm.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/stream.h"
#include "model/units.h"
#include "model/vect.h"
#include "view/docdata.h"
#include "view/vwdraw.h"
#include "view/wplane.h"

// The placement maps a contents point p to placement · (p − base point), or
// placement · p for a master placed without offset. Members are reached
// through 325 with that transform pushed, so drawing, picking and the box
// test see them where they stand.

namespace {

uint16_t instCls = 0;
AChklEntry* instAttrTbl = nullptr;
// The result of the latest symbCopyMake in place or instMake. Failures in changed and rehome are
// not recorded here.
int32_t lastResolveError = 0;

// kPt0 can be read here as the origin, but writing it goes to the container class, as do both
// directions of kCtlPts, which two names share.
enum InstAttr : int16_t { kPt0 = 1, kOrigin, kItemNo, kQuantity, kCtlPts };
constexpr AChklDef kInstAttrs[] = {{kPt0, "pt0", "3W"},       {kOrigin, "origin", "3W"},
                                   {kItemNo, "itemno", "S"},  {kQuantity, "quantity", "S"},
                                   {kCtlPts, "control-pts", "B"}, {kCtlPts, "xvis", "B"},
                                   {0, nullptr, nullptr}};

constexpr uint8_t kOldDefaultColor = 7;
// The colour value that leaves members their own colours; draw locks the colour for any other
// value.
constexpr uint8_t kOwnColors = 254;

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
// Runs the container class's method on the same record, so the message does not come back to
// instMethod.
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(containClass(), msg, rec, a, b, c);
}

void identity(double m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0 : 0.0;
}

// Matrices are stored by rows and act on column vectors, so the translation sits in elements 3, 7
// and 11.
void origin(const InstanceObj* k, double p[3]) {
  p[0] = k->placement[3];
  p[1] = k->placement[7];
  p[2] = k->placement[11];
}

// placement · offset: where the contents land.
void placed(const InstanceObj* k, double m[16]) {
  double offset[16];
  symbOffsetXform(k->symbol, offset);
  // xformMult takes the transform that is applied first as its first matrix; swapping the two
  // would move the base point after the rotation instead of before it.
  xformMult(4, offset, k->placement, m);
}

// The result is built in q first, so out may be the same array as p. The bottom row is not used,
// so m must be affine.
void mapPoint(const double m[16], const double p[3], double out[3]) {
  double q[3];
  for (int r = 0; r < 3; ++r) q[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
  vectCopy3(q, out);
}

// The bounding box of the eight corners of box mapped by m.
void mapBox(const double m[16], const double box[6], double out[6]) {
  for (int corner = 0; corner < 8; ++corner) {
    const double p[3] = {box[corner & 1 ? 3 : 0], box[corner & 2 ? 4 : 1], box[corner & 4 ? 5 : 2]};
    double q[3];
    mapPoint(m, p, q);
    if (corner == 0) {
      vectCopy3(q, out);
      vectCopy3(q, out + 3);
    } else {
      vectExpand3(q, out, out + 3);
    }
  }
}

// A symbol without a contents group counts as empty, just like one whose group has no members.
bool emptyContents(const InstanceObj* k) {
  const Group* g = symbContents(k->symbol);
  return !g || CountGroup(g) == 0;
}

bool hasWalls(const InstanceObj* k) {
  const SymbolMaster* m = symbMasterOf(k->symbol);
  return m && (m->flags & kSymbWalls);
}

void updateWalls(const InstanceObj* k, const double box[6]) {
  if (hasWalls(k)) instWallSeams.update(box, k->g.layer);
}

// A record already in the slot is used as it is; otherwise one of full instance size is allocated
// before the container class sees the slot. The placement and colour are set after the container's
// own setup so that they prevail.
int newInstance(void* rec, intptr_t slotArg) {
  auto** slot = reinterpret_cast<InstanceObj**>(slotArg);
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, slotArg);
  InstanceObj* k = *slot;
  if (!k) return rc;
  identity(k->placement);
  k->g.color = kOwnColors;
  return rc;
}

void freeInstance(InstanceObj* k) {
  objDeRef(&k->symbol);
  strFree(&k->itemNo);
  strFree(&k->quantity);
  symbParamsFree(k->pendingCount, &k->pending);
  k->pendingCount = 0;
}

// Names must match exactly, and the first match wins. Entries without a name are passed over.
const SymbParam* findParam(const SymbParam* params, int32_t count, std::string_view name) {
  for (int32_t i = 0; i < count; ++i)
    if (params[i].name && name == params[i].name) return params + i;
  return nullptr;
}

// Looks up the key in three places in turn: this class's table, the container class, then the
// symbol's parameters. A parameter with the same name as a container attribute is therefore hidden
// by it. When nothing matches, the container's error is returned.
int attrGet(InstanceObj* k, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(instAttrTbl, key, &v);
  // Declared outside the switch because v.ptr may point to it until uiASetl has read the value.
  double p[3];
  switch (id) {
    case kPt0:
    case kOrigin:
      origin(k, p);
      v.ptr = p;
      v.number = 3;
      break;
    case kItemNo:
    case kQuantity: {
      char* text = id == kItemNo ? k->itemNo : k->quantity;
      v.ptr = text ? text : const_cast<char*>("");
      v.number = text ? static_cast<int32_t>(std::strlen(text)) : 0;
      break;
    }
    default: {
      const int rc = parent(objmAttrGet, k, arg(key), arg(out), c);
      const char* name;
      int32_t length;
      if (rc == 0 || feValText(key, &name, &length) != 0) return rc;
      const char* symName;
      int32_t count;
      const SymbParam* params;
      symbParams(k->symbol, &symName, &count, &params);
      const SymbParam* hit = findParam(params, count, std::string_view(name, static_cast<size_t>(length)));
      if (!hit) return rc;
      // This is the value in the current symbol; a number still pending shows up after the next
      // change.
      feMakeReal(out, hit->value);
      return 0;
    }
  }
  uiASetl(instAttrTbl, id, out, &v);
  return 0;
}

void setText(char** slot, const AChklValue& v) {
  strFree(slot);
  if (v.ptr) strMake(static_cast<const char*>(v.ptr), v.number, slot);
}

// A number given under a parameter's name waits as a pending value until
// the next recompute makes the copy for it.
int putParam(InstanceObj* k, const FeObj* key, const FeObj* value, int rc) {
  const char* name;
  int32_t length;
  double number;
  if (feValText(key, &name, &length) != 0 || feValNum(value, &number) != 0) return rc;
  print("setattr: key: %.*s, value: %g\n", static_cast<int>(length), name, number);
  const char* symName;
  int32_t count;
  const SymbParam* params;
  symbParams(k->symbol, &symName, &count, &params);
  const std::string_view n(name, static_cast<size_t>(length));
  // Neither an attribute nor a parameter, so the container's error stands.
  if (!findParam(params, count, n)) return rc;
  // The first write copies the whole current set, and later writes go into the same copy. With
  // width 2 and height 3, setting width to 5 and then height to 4 leaves 5 and 4 pending for a
  // single rebuild.
  if (!k->pending) {
    k->pending = symbParamsCopy(count, params);
    k->pendingCount = count;
  }
  auto* p = const_cast<SymbParam*>(findParam(k->pending, k->pendingCount, n));
  if (p) p->value = number;
  k->g.flags |= kGobjChanged;
  return 0;
}

// The table's key is identified first and the value checked against its type afterwards, so a
// wrong type is reported with the table's error and never reaches the parameters.
int attrPut(InstanceObj* k, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(instAttrTbl, key, &v);
  if (id == kOrigin || id == kItemNo || id == kQuantity) {
    if (uiAChkl(instAttrTbl, key, value, &v) != id) return v.error;
    if (id == kOrigin) {
      const auto* p = static_cast<const double*>(v.ptr);
      // Only the translation is replaced; the rotation in the other elements stays.
      k->placement[3] = p[0];
      k->placement[7] = p[1];
      k->placement[11] = p[2];
      k->g.flags |= kGobjChanged;
    } else {
      setText(id == kItemNo ? &k->itemNo : &k->quantity, v);
    }
    return 0;
  }
  // The container class has the first say, and putParam tries the key as a parameter name only
  // after it has refused.
  const int rc = parent(objmAttrPut, k, arg(key), arg(value), c);
  return rc == 0 ? 0 : putParam(k, key, value, rc);
}

int drawMember(void* item, void*) {
  objDraw(static_cast<GObj*>(item));
  return 0;
}

int draw(InstanceObj* k, intptr_t a, intptr_t b, intptr_t c) {
  parent(objmDraw, k, a, b, c);
  // The start value means no lock if gxGetParam leaves it alone. The container's draw has to come
  // first, as the colour read here is the one in force after it.
  int32_t color = kOwnColors;
  gxGetParam(0, &color);
  const bool lock = color != kOwnColors;
  // The lock is raised by 1 and lowered by 1, so the two calls must stay paired around the
  // members.
  if (lock) objColorLock(1);
  objEnumMembers(&k->g, drawMember, nullptr, 0);
  if (lock) objColorLock(-1);
  return 0;
}

int enumMembers(InstanceObj* k, ObjEnumFn fn, void* data, intptr_t all) {
  if (!k->symbol) return 0;
  double m[16], t[16];
  placed(k, m);
  // ctmConcat is given the transposed matrix, with the translation in elements 12 to 14 instead of
  // 3, 7 and 11.
  xformTranspose(4, m, t);
  ctmPush();
  ctmConcat(t);
  // The callback's result is kept until the transform is popped, so a walk that stops early leaves
  // the stack balanced. Shown control points force the last argument to 1, whatever the caller
  // asked for.
  const int rc = symbObjEnum(k->symbol, fn, data, (k->g.flags & kGobjCtlPtsShown) ? 1 : static_cast<int32_t>(all));
  ctmPop();
  return rc;
}

// Answers just for the full range 0 to 1. The caller's box is widened, not set, so it must hold a
// start value; it stays untouched when no visible member has an envelope.
int rangeEnvelope(InstanceObj* k, double t0, double t1, double* box) {
  if (t0 != 0.0 || t1 != 1.0) return -1;
  double joined[6];
  bool any = false;
  grpForEach(symbContents(k->symbol), [&](GObj* o) {
    if (o->flags & kGobjHidden) return 0;
    // Starts inside out, so that the first point put into it sets both ends.
    double r[6] = {1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
    if (objRangeEnvelope(o, 0, 1, r) != 0) return 0;
    if (!any) std::copy_n(r, 6, joined);
    vectExpand3(r, joined, joined + 3);
    vectExpand3(r + 3, joined, joined + 3);
    any = true;
    return 0;
  });
  if (!any) return 0;
  double m[16], p[3];
  placed(k, m);
  for (int corner : {0, 3}) {
    mapPoint(m, joined + corner, p);
    vectExpand3(p, box, box + 3);
  }
  return 0;
}

int envelope(InstanceObj* k, double* box) {
  // Without a symbol the envelope is a zero box at the world origin, not an inverted one.
  if (!k->symbol) {
    std::fill_n(box, 6, 0.0);
    return 0;
  }
  double b[6];
  symbEnvelope(k->symbol, b);
  // The symbol's box is shifted already: only the placement is left.
  mapBox(k->placement, b, box);
  return 0;
}

// Adds a byte count but lets an error replace the sum: 40 and 12 give 52, 40 and -1 give -1. The
// caller must not go on adding to a negative n.
int32_t add(int32_t n, int32_t m) { return m < 0 ? m : n + m; }

// The order is the record format: the container's part, symbol and placement, then the two texts,
// which records of version 0 lack.
int32_t io(InstanceObj* k, IOStream* s, intptr_t b) {
  const uint16_t v = ioClassVersion(s, instCls, kInstClassVersion);
  int32_t n = parent(objmIO, k, arg(s), b);
  if (n <= 0) return n;
  const bool reading = ioReading(s);
  if (reading && v < 2 && k->g.color == kOldDefaultColor) k->g.color = kOwnColors;
  n = add(n, ioFormat(s, "Y16d", &k->symbol, k->placement));
  if (n >= 0 && v >= 1) n = add(n, ioFormat(s, "SS", &k->itemNo, &k->quantity));
  // An instance of an empty master is dropped by clearing the caller's slot, while n still reports
  // what was read. The test is left out while the symbol section itself is being read.
  if (reading && n >= 0 && !symbReadingSection() && emptyContents(k)) {
    uError(0, "TRemoved Instance referencing an EMPTY Master Symbol.", nullptr);
    if (b) *reinterpret_cast<void**>(b) = nullptr;
  }
  return n;
}

int copy(InstanceObj* k, GObj** slot) {
  if (!*slot) newInstance(k, arg(slot));
  InstanceObj* c = instOf(*slot);
  if (!c) return 0;
  parent(objmCopy, k, arg(slot));
  // The copy shares the symbol. The new reference is taken before the old one is released, and
  // nothing happens if the container's copy already set the same symbol.
  if (c->symbol != k->symbol) {
    if (k->symbol) objRef(k->symbol);
    objDeRef(&c->symbol);
    c->symbol = k->symbol;
  }
  std::copy_n(k->placement, 16, c->placement);
  return 0;
}

// Runs before the container class handles the change, while g.box still holds the earlier box. If
// the box moved, walls are updated at both the old and the new place.
void changed(InstanceObj* k) {
  if (hasWalls(k)) {
    double now[6], was[6];
    envelope(k, now);
    // The new box is put into the compact form of the stored one, so that the two can be compared
    // byte for byte.
    CompactBox keys;
    cboxMake(now, now + 3, keys);
    if (std::memcmp(keys, k->g.box, sizeof keys) != 0) {
      cboxToDoubles(6, k->g.box, was);
      updateWalls(k, was);
      updateWalls(k, now);
    }
  }
  if (!k->pending) return;
  const char* name;
  int32_t count;
  const SymbParam* params;
  symbParams(k->symbol, &name, &count, &params);
  SymbolMaster* m = symbFind(name, static_cast<int32_t>(std::strlen(name)), 0);
  // Returns before the pending values are cleared, so they stay for a later change.
  if (!m) {
    uError(0, "WCannot find symbol master [^0]", name);
    return;
  }
  // symbCopyMake takes over the array. The fields are cleared first so that freeInstance cannot
  // free it a second time.
  SymbParam* pending = k->pending;
  const int32_t n = k->pendingCount;
  k->pending = nullptr;
  k->pendingCount = 0;
  if (symbCopyMake(m, n, pending, &k->symbol) != 0) uError(0, "TFailed to resolve symbol", nullptr);
}

int xform(InstanceObj* k, const double* m, GObj** slot) {
  double p[16];
  // The new transform is applied after the existing placement. The instance is moved in place, so
  // the slot gets this same object back.
  xformMult(4, k->placement, m, p);
  std::copy_n(p, 16, k->placement);
  k->g.flags |= kGobjChanged;
  if (slot) *slot = &k->g;
  return 0;
}

// Carries the matrix and the caller's callback through the single data pointer of objEnumPts.
struct PlacedPoints {
  double m[16];
  ObjEnumFn fn;
  void* data;
};

int placedPoint(void* item, void* data) {
  auto* w = static_cast<PlacedPoints*>(data);
  // The mapped point lives just for the callback's call, so a callback that needs it later must
  // copy it.
  double q[3];
  mapPoint(w->m, static_cast<const double*>(item), q);
  return w->fn ? w->fn(q, w->data) : 0;
}

int enumPts(InstanceObj* k, ObjEnumFn fn, void* data, intptr_t index) {
  PlacedPoints w{{}, fn, data};
  placed(k, w.m);
  grpForEach(symbContents(k->symbol), [&](GObj* o) {
    // The index returned by one member is passed to the next, and the last value is the result for
    // the whole instance.
    index = objEnumPts(o, placedPoint, &w, index);
    return 0;
  });
  return static_cast<int>(index);
}

struct BoxTestArgs {
  intptr_t a, b, c;
};

int boxTestMember(void* item, void* data) {
  auto* o = static_cast<GObj*>(item);
  const auto* t = static_cast<const BoxTestArgs*>(data);
  if (o->flags & kGobjHidden) return 0;
  // Turns the answer round: a member that passes gives 0 and the walk goes on, one that fails
  // gives 1 and ends it. Hidden members do not count.
  return objSend(o, objmBoxTest, t->a, t->b, t->c) == 1 ? 0 : 1;
}

// Moving instances between documents: the current document gets its own
// master of the name, with the same contents, base point and placing.
void rehome(InstanceObj* k) {
  SymbolMaster* from = symbMasterOf(k->symbol);
  DocData* dd = docDataCur();
  if (!from || !dd) return;
  // Masters are compared by address, so one of the same name from another document does not count
  // as present.
  for (auto* m = static_cast<SymbolMaster*>(dd->symbols); m; m = m->next)
    if (m == from) return;
  SymbolMaster* own = nullptr;
  if (symbDefine(from->contents, from->name, static_cast<int32_t>(std::strlen(from->name)), from->base, &own) != 0 ||
      !own)
    return;
  own->placeFlags = from->placeFlags;
  own->id = from->id;
  const char* name;
  int32_t count;
  const SymbParam* params;
  symbParams(k->symbol, &name, &count, &params);
  // The parameters are copied first because they belong to the symbol that this call replaces.
  symbCopyMake(own, count, symbParamsCopy(count, params), &k->symbol);
}

int info(InstanceObj* k) {
  // As an unsigned number -49 has every bit set except 0x10 and 0x20.
  objInfoFields(&k->g, static_cast<uint32_t>(-49));
  double p[3];
  origin(k, p);
  objSeams.infoAddPoint("origin", p, 1);
  const char* name;
  int32_t count;
  const SymbParam* params;
  symbParams(k->symbol, &name, &count, &params);
  for (int32_t i = 0; i < count; ++i) objSeams.infoAddLength(params[i].name ? params[i].name : "", params[i].value, 1);
  return 0;
}

// ---- Built-ins -------------------------------------------------------------------------

// Name/value pairs of the array; a value that is not a number is a length
// expression.
int paramsFromArray(const FeObj* array, int32_t* count, SymbParam** out) {
  *count = 0;
  *out = nullptr;
  if (!feIs(array, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(array);
  // Four entries make two pairs; three are refused. An empty array is valid and leaves a null list
  // with count 0.
  if (n % 2 != 0) return FE_LENGTHCHECK;
  if (n == 0) return 0;
  SymbParam* params = nullptr;
  uAllocT(&params, nullptr, n / 2);
  for (int32_t i = 0; i < n / 2; ++i) {
    const char* text;
    int32_t length;
    if (feValText(feArrayAt(array, 2 * i), &text, &length) == 0) strMake(text, length, &params[i].name);
    const FeObj* v = feArrayAt(array, 2 * i + 1);
    if (feValNum(v, &params[i].value) != 0 && feValText(v, &text, &length) == 0)
      aStringToLength(text, length, &params[i].value);
  }
  *count = n / 2;
  *out = params;
  return 0;
}

// Builds the instance in order: parameters, object, symbol, placement, flags, then objChanged, so
// that the change sees the finished record. A symbol that fails to resolve does not fail the call;
// aInstanceError reports it.
int place(const FeObj* array, FeText name, const double* loc, const double* dir, void** out) {
  *out = nullptr;
  int32_t count = 0;
  SymbParam* params = nullptr;
  if (int rc = paramsFromArray(array, &count, &params)) return rc;
  GObj* made = objNew(instCls);
  InstanceObj* k = instOf(made);
  if (!k) {
    symbParamsFree(count, &params);
    return -1;
  }
  // The parameters are handed over here, so the failure paths below free the object but not the
  // array.
  lastResolveError = symbCopyMake(symbFind(name.text, name.length, 1), count, params, &k->symbol);
  double r[16];
  identity(r);
  if (dir) {
    double d[2] = {dir[0], dir[1]};
    // The direction is reduced to length 1 in x and y, and its z is ignored: (3, 4) becomes (0.6,
    // 0.8). A zero vector is left alone and caught by the next test.
    const double length = std::hypot(d[0], d[1]);
    if (length > 0 && std::isfinite(length)) {
      d[0] /= length;
      d[1] /= length;
    }
    if (std::hypot(d[0], d[1]) < 0.5) {
      uError(0, "TBad direction vector", nullptr);
      objFree(made);
      return errBadArg;
    }
    // A turn about z that carries the x axis onto the direction: for (0, 1) the point (1, 0) goes
    // to (0, 1).
    r[0] = d[0];
    r[1] = -d[1];
    r[4] = d[1];
    r[5] = d[0];
  }
  double frame[16];
  identity(frame);
  double axes[3][3];
  for (int w = 0; w < 3; ++w) vwWPVect(w, axes[w]);
  for (int row = 0; row < 3; ++row) {
    // The work plane's axes become the columns and loc the translation, so loc is taken in world
    // coordinates and is not turned by the plane.
    for (int col = 0; col < 3; ++col) frame[4 * row + col] = axes[col][row];
    frame[4 * row + 3] = loc ? loc[row] : 0.0;
  }
  xformMult(4, r, frame, k->placement);
  // One member with shown control points is enough to set the flag, which makes enumMembers ask
  // for the full walk.
  const int shown = grpForEach(symbContents(k->symbol), [](GObj* o) { return (o->flags & kGobjCtlPtsShown) ? 1 : 0; });
  if (shown) k->g.flags |= kGobjCtlPtsShown;
  objChanged(made, 0);
  *out = grpObj(made);
  return 0;
}

int aInstance(const FeObj* array, FeText name, const FeArgSlot* loc, const FeArgSlot* dir, void** out) {
  const double l[3] = {loc[0].r, loc[1].r, loc[2].r}, d[3] = {dir[0].r, dir[1].r, dir[2].r};
  return place(array, name, l, d, out);
}

// The two unused arguments keep the operand layout. The instance stands at the world origin,
// turned with the work plane.
int aInstance2(const FeObj* array, FeText name, intptr_t, intptr_t, void** out) {
  return place(array, name, nullptr, nullptr, out);
}

// Reading the state does not clear it; it stays until the next instance is made or instInit runs.
int aInstanceError(int32_t* out) {
  *out = lastResolveError != 0;
  return 0;
}

int aInstanceName(void* inst, FeObj* out) {
  const char* name;
  int32_t count;
  const SymbParam* params;
  // The cast relies on the operand type "Q[instanc2]" given at registration.
  symbParams(static_cast<InstanceObj*>(inst)->symbol, &name, &count, &params);
  return feMakeString(out, name, static_cast<int32_t>(std::strlen(name)));
}

// A callback that does nothing, so updateWalls can call the seam without a null test.
InstWallSeams kLeastWallSeams = {.update = [](const double*, int32_t) {}};

}  // namespace

InstWallSeams instWallSeams = kLeastWallSeams;
void instWallSeamsReset() { instWallSeams = kLeastWallSeams; }

uint16_t instClass() { return instCls; }
int32_t instLastResolveError() { return lastResolveError; }

// Tests instCls first, so before instInit the answer is null for every object.
InstanceObj* instOf(GObj* obj) {
  return obj && instCls && objInClass(obj, "instanc2") > 0 ? reinterpret_cast<InstanceObj*>(obj) : nullptr;
}

int32_t instMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* k = static_cast<InstanceObj*>(rec);
  switch (msg) {
    // What this class owns is released first, while the record still exists; the container class
    // finishes the job.
    case objmFree: freeInstance(k); return parent(msg, rec, a, b, c);
    case objmAttrGet: return attrGet(k, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(k, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: return newInstance(rec, a);
    case objmDraw: return draw(k, a, b, c);
    case objmRangeEnvelope:
      return rangeEnvelope(k, *reinterpret_cast<const double*>(a), *reinterpret_cast<const double*>(b),
                           reinterpret_cast<double*>(c));
    case objmEnvelope: return envelope(k, reinterpret_cast<double*>(a));
    case objmIO: return io(k, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: return copy(k, reinterpret_cast<GObj**>(a));
    case objmChanged: changed(k); return parent(msg, rec, a, b, c);
    case objmXform: return xform(k, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmEnumPts: return enumPts(k, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c);
    case objmEnumMembers: return enumMembers(k, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c);
    case objmBoxTest: {
      BoxTestArgs t{a, b, c};
      // The walk gives 0 when no member failed, so an instance without members passes with 1.
      return objEnumMembers(&k->g, boxTestMember, &t, 1) ? 0 : 1;
    }
    case objmStore: {
      // The container's result is kept and returned whatever rehome manages to do. Walls follow
      // last, as they depend on the symbol the instance ends up with.
      const int rc = parent(msg, rec, a, b, c);
      rehome(k);
      if (hasWalls(k)) {
        double box[6];
        envelope(k, box);
        updateWalls(k, box);
      }
      return rc;
    }
    case objmDelete:
      // Walls are updated before the container class removes the instance, while its envelope can
      // still be worked out.
      if (hasWalls(k)) {
        double box[6];
        envelope(k, box);
        updateWalls(k, box);
      }
      return parent(msg, rec, a, b, c);
    case objmInfo: return info(k);
    case objmTypeName: *reinterpret_cast<const char**>(a) = "symbol"; return 0;
    default: return parent(msg, rec, a, b, c);
  }
}

// Takes over params in every case: freed when no object can be made, otherwise passed to
// symbCopyMake. Without a matrix the placement stays the identity. objChanged is not called here,
// and a failed symbol is seen only through the last resolve error.
GObj* instMake(SymbolMaster* master, int32_t count, SymbParam* params, const double* matrix) {
  GObj* made = objNew(instCls);
  InstanceObj* k = instOf(made);
  if (!k) {
    symbParamsFree(count, &params);
    return nullptr;
  }
  lastResolveError = symbCopyMake(master, count, params, &k->symbol);
  if (matrix) std::copy_n(matrix, 16, k->placement);
  return made;
}

int instSeamMembers(GObj* inst, ObjEnumFn fn, void* data) {
  InstanceObj* k = instOf(inst);
  if (!k) return 0;
  // Members are given in the symbol's own coordinates, with no transform pushed, unlike
  // objEnumMembers.
  return grpForEach(symbContents(k->symbol), [&](GObj* o) { return fn(o, data); });
}

bool instSeamPlacement(GObj* inst, double at[3], double matrix[16]) {
  InstanceObj* k = instOf(inst);
  if (!k) return false;
  double offset[16];
  symbOffsetXform(k->symbol, offset);
  // The offset moves by minus the base point, so a translation of (-2, -3, 0) gives the base point
  // (2, 3, 0). The matrix is the placement alone, and the caller has to subtract the base point
  // first.
  for (int i = 0; i < 3; ++i) at[i] = -offset[4 * i + 3];
  std::copy_n(k->placement, 16, matrix);
  return true;
}

bool instDropsQuietly(void* obj) {
  InstanceObj* k = instOf(static_cast<GObj*>(obj));
  return k && emptyContents(k);
}

void instInit() {
  // Frees the table of an earlier start, so that instInit can run again.
  uiAChklFree(&instAttrTbl);
  uiDefAChkl(&instAttrTbl, kInstAttrs);
  instCls = objClassDefD("instanc2", containClass(), instMethod);
  lastResolveError = 0;
  feInstallOpDS<aInstance>("aInstance", "OS AP{3D} A{3D}#Q/array name loc dir # group/");
  feInstallOpDS<aInstance2>("aInstance2", "OSPP#Q/array name # group/");
  feInstallOpDS<aInstanceError>("aInstanceError", "!#B/- # bool/");
  feInstallOpDS<aInstanceName>("aInstanceName", "Q[instanc2]#O");
}

// The class number stays set, so instOf still recognises instances after this.
void instExit() { uiAChklFree(&instAttrTbl); }
