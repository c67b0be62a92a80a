// Fixture of the drawing-layer tests: the layer started and ended around each
// test, panic reports collected instead of shown, and memory DCs made the
// output through a port.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "tests/platform/gdi_test_util.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "gx/gxtext.h"

namespace gxtest {

using gditest::kBlack;
using gditest::kWhite;
using gditest::MemDc;
namespace gdi = platform::gdi;

inline std::vector<std::string>& panics() {
  static std::vector<std::string> list;
  return list;
}

inline int takePanic(int32_t kind, int64_t, int64_t, void* data) {
  if (kind != kUiEventPanic) return 0;
  panics().push_back(static_cast<const char*>(data));
  return 1;
}

// The layer as start-up leaves it; gxExit and the seams put back at the end.
struct GxLayer {
  decltype(logSeams.uiEvent) previous;
  GxLayer() : previous(logSeams.uiEvent) {
    panics().clear();
    logSeams.uiEvent = takePanic;
    gxSeamsReset();
    gxInit();
  }
  ~GxLayer() {
    gxExit();
    dpMouseReset();
    gxSeamsReset();
    logSeams.uiEvent = previous;
  }
};

// The drawing state (mode, pen, colours) as the test found it, put back at its
// end, so a test drawing in exclusive-or leaves the next one drawing plainly.
struct StateKept {
  StateKept() { gxPushState(); }
  ~StateKept() { gxPopState(); }
  StateKept(const StateKept&) = delete;
  StateKept& operator=(const StateKept&) = delete;
};

// A memory DC pushed as the output port at `ppi` pixels per inch.
struct PortOn {
  explicit PortOn(HDC dc, double ppi = 75, GxRect page = {0, 0, 1000, 1000}) {
    const double res[2] = {ppi, -ppi};
    gxPushPort(dc, res, &page);
  }
  ~PortOn() { gxPopPort(); }
};

struct GxTest : ::testing::Test {
  GxLayer layer;
};

// Pixels of a memory DC, for comparing whole images.
inline std::vector<uint32_t> snapshot(const MemDc& m) { return m.pixels(); }

// Colour index 1 of the basic table, as the default seam gives it.
constexpr COLORREF kRed = RGB(255, 0, 0);

}  // namespace gxtest
