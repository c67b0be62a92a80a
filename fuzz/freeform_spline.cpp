// The spline constructors and evaluation on any order, count, knots and
// coordinates: what plug-ins, scripts and file readers may hand MakeSpline.
// Only crashes, hangs and sanitizer reports count.
#include <cstdint>
#include <vector>

#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "fuzz/value_feed.h"

namespace {

// Takes ownership of s and frees it at the end. Null returns at once, so a constructor's refusal
// can be passed straight in.
void exercise(Spline* s, ValueFeed& feed) {
  if (!s) return;
  double out[4];
  for (int i = 0; i < 6; ++i) {
    // The first three rounds use 0, 0.5 and 1; the other three take their parameter from the feed.
    const double t = i < 3 ? i / 2.0 : feed.next();
    for (int32_t type = -1; type <= 3; ++type) {
      splEval(s, t, type, i % 2 ? 1 : -1, out);
      if (Spline* b = splLinkedForm(s)) splEval(b, t, type, 1, out);
    }
  }
  // Splitting and knot insertion change only the copy, which is evaluated again afterwards.
  Spline* copy = nullptr;
  splineCopy(s, &copy);
  splSplitSpan(copy, feed.next());
  if (Spline* b = splLinkedForm(copy)) {
    splInsertKnot(b, feed.next());
    splEval(b, feed.next(), 1, 1, out);
  }
  splEval(copy, feed.next(), 2, -1, out);
  FreeSpline(copy);
  FreeSpline(s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  splTablesInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The byte is read as signed, so 0xFF gives order -1 and negative orders reach the constructors.
  const int32_t order = static_cast<int8_t>(data[0]);
  const int32_t count = (data[1] | data[2] << 8) % 3000;
  const bool rational = data[3] & 1, raw = data[3] & 2, bspline = data[3] & 4;
  ValueFeed feed{data + 4, size - 4, 0, raw, 1.0 / 64};
  // A negative order counts as zero here, so the sum cannot wrap. Order 4 with count 10 gives 14
  // knots, and the extra element keeps the arrays non-empty at count 0.
  const size_t knotCount = static_cast<size_t>(std::max(0, order) + count);
  std::vector<double> knots(knotCount + 1), x(count + 1), y(count + 1), z(count + 1), w(count + 1);
  for (double& k : knots) k = feed.next();
  for (int32_t i = 0; i < count; ++i) {
    x[i] = feed.next();
    y[i] = feed.next();
    z[i] = feed.next();
    w[i] = feed.next();
  }
  const double* weights = rational ? w.data() : nullptr;
  if (bspline) {
    Spline* b = splMakeBSpline(order, count, data[3] & 8, x.data(), y.data(), z.data(), weights, knots.data());
    if (b && !(b->splineFlags & kSplPiecewise)) {
      Spline* p = splToPiecewise(b);
      // If the conversion gives null, b is still held here and must be freed.
      if (!p) FreeSpline(b);
      exercise(p, feed);
    } else {
      exercise(b, feed);
    }
  } else {
    exercise(MakeSpline(order, count, data[3] & 8, x.data(), y.data(), z.data(), weights, knots.data()), feed);
  }
  return 0;
}
