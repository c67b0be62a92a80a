// The world of the undo tests, fuzz target and benchmark: pins (a point class
// under "curve" whose state is its point) in a model's spatial index.
#pragma once

#include <cstdint>

#include "base/alloc.h"
#include "fe/exec.h"
#include "fe/class.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/vect.h"
#include "view/undo.h"
#include "view/vwobj.h"

namespace undo_pins {

struct Pin {
  GObj g;
  double p[3];
};

inline uint16_t pinCls;
// While set, reading a pin's state delivers a new pin instead of filling it.
inline bool deliverOther;

inline int32_t pinMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* pin = static_cast<Pin*>(rec);
  switch (msg) {
    case objmNew: {
      Pin* made = nullptr;
      uAllocT(&made, nullptr, 1);
      *made = Pin{};
      *reinterpret_cast<GObj**>(a) = &made->g;
      break;
    }
    case objmEnvelope: {
      auto* box = reinterpret_cast<double*>(a);
      vectCopy3(pin->p, box);
      vectCopy3(pin->p, box + 3);
      return 0;
    }
    case objmIO: {
      auto* s = reinterpret_cast<IOStream*>(a);
      if (ioReading(s) && deliverOther) pin = reinterpret_cast<Pin*>(objNew(pinCls));
      const int32_t n = objMeth(curveClass(), msg, pin, a, b, c);
      return n < 0 ? n : n + ioFormat(s, "3d", pin->p);
    }
    default: break;
  }
  return objMeth(curveClass(), msg, rec, a, b, c);
}

// Starts the modules undo needs and makes current a spatial index over the
// cube of the given half-size, of the document record given; null when the
// interpreter does not start.
inline Sieve* pinWorldStart(double extent, int32_t bins, void* doc) {
  if (feInitFresh() != 0) return nullptr;
  objInit();
  sieveInit();
  vwViewObjClassesInit();
  undoInit();
  undoConnectSeams();
  pinCls = objClassDefD("tpin", curveClass(), pinMethod);
  double lo[3] = {-extent, -extent, -extent}, hi[3] = {extent, extent, extent};
  CompactBox keys;
  cboxMake(lo, hi, keys);
  Sieve* sieve = sieveMake(bins, keys, doc, 0);
  objRef(sieve);
  sieveSetCurrent(sieve);
  return sieve;
}

}  // namespace undo_pins
