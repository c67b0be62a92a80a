/*
 * Answers object messages for surfaces by asking their members, and hands on to the gobject class
 * what it does not handle. surfaceMethod is the single entry: it treats style changes and
 * envelopes itself, sends four geometric questions to the container's method and gives fixed
 * answers to three more. surfaceInit must run before surfaceClass gives a usable id, and it passes
 * that id to the subclass inits through replaceable hooks, which surfaceExit mirrors.
 */
#include "classes/surface.h"

#include "classes/contain.h"
#include "model/achkl.h"
#include "model/cbox.h"
#include "model/gobject.h"
#include "model/vect.h"

// A surface has no fields of its own: its members are its subclasses'. The
// questions a container answers from its members (nearest, box test,
// linearising, flattening) are the container's steps, which reach the
// members through 325 as they do for a surface.

namespace {

uint16_t surfaceCls = 0;
AChklEntry* surfaceAttrTbl = nullptr;

constexpr int16_t kCtlPts = 6;
// Two names may share an id, as linefont and pattern share 3; putAttr only asks whether the id is
// positive and not kCtlPts, so both reach the edges alike.
constexpr AChklDef kSurfaceAttrs[] = {
    {1, "layerno", "I"}, {2, "colorno", "I"},     {3, "linefont", "S"},   {3, "pattern", "S"},
    {4, "color", "S"},   {5, "linewidth", "I"},   {5, "weight", "I"},     {kCtlPts, "control-pts", "B"},
    {7, "layer", "S"},   {8, "linefontno", "I"},  {0, nullptr, nullptr}};

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }

struct EdgePut {
  const FeObj* key;
  const FeObj* value;
  bool refused;
};

// A style key reaches every boundary curve first; one that refuses leaves
// the surface as it was.
int putAttr(GObj* s, const FeObj* key, const FeObj* value) {
  AChklValue v;
  const int id = uiAIdl(surfaceAttrTbl, key, &v);
  if (id > 0 && id != kCtlPts) {
    EdgePut put{key, value, false};
    objEnumEdges(
        s,
        [](void* item, void* data) {
          auto* p = static_cast<EdgePut*>(data);
          // The callback's own answer stays 0 and a refusal is kept in the flag, so it is
          // remembered whatever the later edges answer.
          if (objAttrPut(static_cast<GObj*>(item), p->key, p->value) != 0) p->refused = true;
          return 0;
        },
        &put);
    if (put.refused) return FE_UNDEFINED;
  }
  return objMeth(gobjectClass(), objmAttrPut, s, arg(key), arg(value));
}

int envelope(GObj* s, double* box) {
  SurfaceBox u;
  objEnumMembers(
      s,
      [](void* item, void* data) {
        static_cast<SurfaceBox*>(data)->add(static_cast<GObj*>(item));
        return 0;
      },
      &u, 0);
  u.get(box);
  return 0;
}

void noSubclass(uint16_t) {}
void noExit() {}
constexpr SurfaceSeams kLeastSurfaceSeams = {
    .pcurveInit = noSubclass, .nurbsurfInit = noSubclass, .pcurveExit = noExit, .nurbsurfExit = noExit};

}  // namespace

SurfaceSeams surfaceSeams = kLeastSurfaceSeams;
void surfaceSeamsReset() { surfaceSeams = kLeastSurfaceSeams; }

uint16_t surfaceClass() { return surfaceCls; }

void SurfaceBox::add(GObj* member) {
  double b[6] = {};
  objEnvelope(member, b);
  cboxMake(b, b + 3, member->box);
  // The first member replaces the starting zeros instead of being joined to them; otherwise
  // members spanning 5 to 7 and 6 to 9 in x would give 0 to 9 rather than 5 to 9.
  if (!any) {
    vectCopy3(b, lo);
    vectCopy3(b + 3, hi);
    any = true;
    return;
  }
  vectExpand3(b, lo, hi);
  vectExpand3(b + 3, lo, hi);
}

void SurfaceBox::get(double box[6]) const {
  vectCopy3(lo, box);
  vectCopy3(hi, box + 3);
}

int32_t surfaceMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* s = static_cast<GObj*>(rec);
  switch (msg) {
    case objmAttrPut: return putAttr(s, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmEnvelope: return envelope(s, reinterpret_cast<double*>(a));
    case objmNearest2d:
    case objmBoxTest:
    case objmLinearize:
    case objmFlatten: return containMethod(rec, msg, a, b, c);
    case objmIsCompound: return 1;
    case objmEnumEdges: return 0;
    case objmCompare: return -1;
    default: return objMeth(gobjectClass(), msg, rec, a, b, c);
  }
}

void surfaceInit(uint16_t parent) {
  surfaceCls = objClassDefD("surface", parent, surfaceMethod);
  surfaceSeams.pcurveInit(surfaceCls);
  surfaceSeams.nurbsurfInit(surfaceCls);
  // Drops the table of an earlier init, so that repeated inits do not pile up lists.
  uiAChklFree(&surfaceAttrTbl);
  uiDefAChkl(&surfaceAttrTbl, kSurfaceAttrs);
}

void surfaceExit() {
  surfaceSeams.pcurveExit();
  surfaceSeams.nurbsurfExit();
  uiAChklFree(&surfaceAttrTbl);
}
