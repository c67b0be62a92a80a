// The IGES conversions on any entity parameters a file may hold: counts,
// degrees, knots, weights, points and parameter ranges of 112 and 126
// entities. Only crashes, hangs and sanitizer reports count.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "freeform/igesconv.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "fuzz/value_feed.h"

namespace {

void exercise(Spline* s, ValueFeed& feed) {
  if (!s) return;
  double out[3];
  for (double t : {0.0, 1.0, feed.next(), feed.next()}) {
    splEval(s, t, 0, 1, out);
    splEval(s, t, 1, -1, out);
  }
  FreeSpline(s);
}

// A count as the entity holds it (16 bits), kept small enough that the
// arrays below hold what a count the conversion takes asks for.
int16_t count(const uint8_t* d, int16_t most) {
  const auto n = static_cast<int16_t>(d[0] | d[1] << 8);
  return n > most ? static_cast<int16_t>(n % (most + 1)) : n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  splTablesInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const bool raw = data[0] & 1, rising = data[0] & 2, parametric = data[0] & 4;
  ValueFeed feed{data + 6, size - 6, 0, raw, 1.0 / 64};
  if (parametric) {
    const int16_t n = count(data + 1, 400);
    const size_t segments = static_cast<size_t>(std::max<int16_t>(n, 0));
    std::vector<double> t(segments + 1), c(12 * segments + 1);
    for (size_t i = 0; i < t.size(); ++i)
      t[i] = rising && i > 0 ? t[i - 1] + std::fabs(feed.next()) : feed.next();
    for (double& v : c) v = feed.next();
    exercise(IGES112toTarvinSpline(n, t.data(), c.data()), feed);
    return 0;
  }
  const int16_t k = count(data + 1, 300);
  const int32_t m = static_cast<int8_t>(data[3]);
  const size_t points = static_cast<size_t>(std::max<int16_t>(k, 0)) + 1;
  std::vector<double> knots(points + 20), w(points), p(3 * points);
  for (size_t i = 0; i < knots.size(); ++i)
    knots[i] = rising && i > 0 ? knots[i - 1] + std::fabs(feed.next()) : feed.next();
  for (double& v : w) v = feed.next();
  for (double& v : p) v = feed.next();
  const double v0 = feed.next(), v1 = feed.next();
  exercise(IGES126toTarvinSpline(k, m, 0, 0, data[4] & 1, knots.data(), w.data(), p.data(), v0, v1), feed);
  return 0;
}
