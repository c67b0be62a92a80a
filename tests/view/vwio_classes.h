// Object classes for documents in tests, benchmarks and fuzz targets: a
// segment class under "curve" ("tseg") counting the messages the reader
// sends, and a class holding a group ("tclump"); and the modules a document
// needs, started in order.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/alloc.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "model/cbox.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "view/doc.h"
#include "view/docdata.h"
#include "view/vwio.h"
#include "view/vwobj.h"
#include "view/wplane.h"

namespace vwio_classes {

struct TSeg {
  GObj g;
  double p0[3];
  double p1[3];
};
struct TClump {
  GObj g;
  int32_t label;
  Group* members;
};

inline constexpr double kRefusedX = -13.5;

struct Counts {
  int32_t styleUpdates = 0;
  int32_t unitConversions = 0;
  int32_t transforms = 0;
};
inline Counts counts;
inline uint16_t tsegCls, tclumpCls;

inline intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }

inline void boxOf(TSeg* t) {
  double lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = std::min(t->p0[i], t->p1[i]);
    hi[i] = std::max(t->p0[i], t->p1[i]);
  }
  cboxMake(lo, hi, t->g.box);
}

inline int32_t tsegMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* t = static_cast<TSeg*>(rec);
  switch (msg) {
    case objmNew: {
      TSeg* made = nullptr;
      uAllocT(&made, nullptr, 1);
      *reinterpret_cast<GObj**>(a) = &made->g;
      return objMeth(curveClass(), msg, rec, a, b, c);
    }
    case objmEnvelope: {
      auto* box = reinterpret_cast<double*>(a);
      for (int i = 0; i < 3; ++i) {
        box[i] = std::min(t->p0[i], t->p1[i]);
        box[i + 3] = std::max(t->p0[i], t->p1[i]);
      }
      return 0;
    }
    case objmIO: {
      const int32_t n = objMeth(curveClass(), msg, rec, a, b, c);
      if (n < 0) return n;
      auto* s = reinterpret_cast<IOStream*>(a);
      // "3d3d" without interpreting it.
      IoRun run;
      int32_t m = -1;
      if (ioRunBegin(s, &run)) {
        ioRunDoubles(run, t->p0, 3);
        ioRunDoubles(run, t->p1, 3);
        m = ioRunEnd(run);
      }
      // A segment starting at x = kRefusedX stands for a record its class refuses.
      if (ioReading(s) && t->p0[0] == kRefusedX) return -5;
      return n + m;
    }
    case objmXform: {
      ++counts.transforms;
      const auto* m = reinterpret_cast<const double*>(a);
      vectXform3(t->p0, m, t->p0);
      vectXform3(t->p1, m, t->p1);
      return 0;
    }
    case objmConvertUnits: ++counts.unitConversions; return 0;
    case kVwStyleUpdate: ++counts.styleUpdates; return 0;
    default: return objMeth(curveClass(), msg, rec, a, b, c);
  }
}

inline int32_t tclumpMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* k = static_cast<TClump*>(rec);
  switch (msg) {
    case objmNew: {
      TClump* made = nullptr;
      uAllocT(&made, nullptr, 1);
      *reinterpret_cast<GObj**>(a) = &made->g;
      return objMeth(gobjectClass(), msg, rec, a, b, c);
    }
    case objmFree: objDeRef(&k->members); return objMeth(gobjectClass(), msg, rec, a, b, c);
    case objmIO: {
      const int32_t n = objMeth(gobjectClass(), msg, rec, a, b, c);
      if (n < 0) return n;
      return n + ioFormat(reinterpret_cast<IOStream*>(a), "iG", &k->label, &k->members);
    }
    default: return objMeth(gobjectClass(), msg, rec, a, b, c);
  }
}

// The counter carries the tag in its top byte, as a document's does;
// without it every new id would search the whole index for a free one.
inline bool testIds(void*, uint8_t* tag, uint32_t** counter) {
  static uint32_t next = uint32_t{1} << 24;
  *tag = 1;
  *counter = &next;
  return true;
}

inline int32_t fileMethod(void*, int32_t, intptr_t, intptr_t, intptr_t) { return OBJ_NOT_APPLICABLE; }

// The interpreter, the object model, documents and the classes above.
inline bool start() {
  if (feInitFresh() != 0) return false;
  vertexTableInit();
  objInit();
  sieveInit();
  vwViewObjClassesInit();
  vwDocClassInit();
  vwWPlaneClassInit();
  docInit();
  objClassDefD("file", 0, fileMethod);
  tsegCls = objClassDefD("tseg", curveClass(), tsegMethod);
  tclumpCls = objClassDefD("tclump", gobjectClass(), tclumpMethod);
  objSeams.docIds = testIds;
  return feExecute("/aThermUpdate { pop } def") == 0;
}

inline TSeg* seg(double x0, double y0, double x1, double y1) {
  auto* t = reinterpret_cast<TSeg*>(objNew(tsegCls));
  const double p0[3] = {x0, y0, 0}, p1[3] = {x1, y1, 0};
  vectCopy3(p0, t->p0);
  vectCopy3(p1, t->p1);
  boxOf(t);
  return t;
}

}  // namespace vwio_classes
