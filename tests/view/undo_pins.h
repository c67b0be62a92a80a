// Pins, the graphic objects of the undo tests and fuzz target: a point class
// under "curve" whose state is its point.
#pragma once

#include <cstdint>

#include "base/alloc.h"
#include "fe/class.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/stream.h"
#include "model/vect.h"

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

inline void pinClassInit() { pinCls = objClassDefD("tpin", curveClass(), pinMethod); }

}  // namespace undo_pins
