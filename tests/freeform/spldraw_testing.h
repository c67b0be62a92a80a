// Drawing splines without a window: the output transform set to the
// identity (world units are device units, as vwWorldToScreen then agrees)
// and every device moveto and lineto caught by a plot hook.
#pragma once

#include <vector>

#include "gx/gxplot.h"
#include "model/ctm.h"

namespace spldraw_testing {

struct Plotted {
  int32_t isLine;
  double x, y;
  bool operator==(const Plotted&) const = default;
};

inline std::vector<Plotted> plotted;
inline void record(int32_t isLine, const double* p) { plotted.push_back({isLine, p[0], p[1]}); }

// While it lives: identity output transform, and the hook records when asked.
struct IdentityOut {
  explicit IdentityOut(bool hook = true) {
    ctmInit();
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ctmSet(identity, 0);
    gxPlotReset();
    plotted.clear();
    if (hook) gxSetHook(kGxPlotHook, record);
  }
  ~IdentityOut() {
    gxPlotReset();
    ctmClose();
  }
  IdentityOut(const IdentityOut&) = delete;
  IdentityOut& operator=(const IdentityOut&) = delete;
};

}  // namespace spldraw_testing
