// Interpolation through any point buffer: repeats, points that are not
// finite, huge or equal, given end vectors, strides, and counts up to the
// largest buffer the counts allow and one more; then the result is cut,
// reversed and joined. Only crashes, hangs and sanitizer reports count.
#include <cstdint>

#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "freeform/splinterp.h"
#include "freeform/splsplit.h"
#include "fuzz/value_feed.h"
#include "platform/testing.h"

namespace {

void exercise(Spline* s, ValueFeed& feed) {
  if (!s) return;
  double out[3];
  for (int i = 0; i < 4; ++i) splEval(s, feed.next(), i % 3, i % 2 ? 1 : -1, out);
  Spline* piece = nullptr;
  splineReParam(s, feed.next(), feed.next(), &piece);
  Spline* reversed = nullptr;
  splReverse(s, &reversed);
  FreeSpline(splJoin(s, reversed));
  Spline* raised = splRaiseOrder(piece);
  if (raised != piece) FreeSpline(raised);
  FreeSpline(reversed);
  FreeSpline(piece);
  FreeSpline(s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  splTablesInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int32_t count = (data[0] | data[1] << 8) % (kSplMaxThroughPoints + 2);
  const bool raw = data[2] & 1, given = data[2] & 2, ramp = data[2] & 4;
  const int32_t stride = data[2] & 8 ? 2 + data[3] % 3 : 3;
  ValueFeed feed{data + 4, size - 4, 0, raw, 1.0 / 64};
  XPolyLine* buffer = AllocXPolyLine(count, data[3] % 4);
  for (int32_t i = 0; i < count; ++i) {
    double* p = buffer->points + 3 * i;
    // A ramp spreads long buffers, which a short input would otherwise
    // fill with the same few points over and over.
    for (int c = 0; c < 3; ++c) p[c] = feed.next() + (ramp && c == 0 ? i : 0);
  }
  buffer->pointCount = static_cast<int16_t>(count);
  for (int32_t m = 0; m < buffer->markCapacity; ++m) {
    buffer->markVertices[m] = static_cast<int16_t>(data[(4 + 2 * m) % size] | data[(5 + 2 * m) % size] << 8);
    buffer->markCount = static_cast<int16_t>(m + 1);
  }
  const double start[3] = {feed.next(), feed.next(), feed.next()}, end[3] = {feed.next(), feed.next(), feed.next()};
  exercise(splInterpolate(buffer, stride, given ? kSplGivenEnds : kSplNaturalEnds, start, end), feed);
  FreeXPolyLine(buffer);
  platform::testing::clearBeeps();
  return 0;
}
