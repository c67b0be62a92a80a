// The ellipse and chain classes at their places in the curve init, for the
// fixtures that start the classes, and their closes.
#pragma once

#include "classes/chain.h"
#include "classes/ellipse.h"
#include "model/gobject.h"

namespace curves_testing {

// Before the classes start.
inline void wire() {
  gobjectSeams.ellipseInit = ellipseInit;
  gobjectSeams.chainInit = chainInit;
}
// Before the classes stop.
inline void close() {
  ellipseExit();
  chainExit();
}

}  // namespace curves_testing
