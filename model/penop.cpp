#include "model/penop.h"

#include <algorithm>
#include <cstring>

#include "fe/api.h"
#include "model/pen.h"

int aListPenSizes(int32_t millimetres) {
  penSizeListBuild(millimetres != 0);
  // The rebuilt list holds the formatted widths in order.
  const char* list = penSizeList();
  for (int32_t i = 0; i < kPenCount; ++i) {
    const char* end = std::strchr(list, ';');
    const auto length = static_cast<int32_t>(end ? end - list : std::strlen(list));
    if (int rc = feStrPush(list, length)) return rc;
    if (!end) break;
    list = end + 1;
  }
  return 0;
}

int aDefPenSizes(const FeObj* widths) {
  double values[kPenCount];
  int32_t count = kPenCount;
  const int result = feValReals(widths, &count, values);
  if (count > 0) {
    penWidthsSwap(count, values, nullptr);
    if (double* doc = penViewSeams.curDocPenWeights()) std::copy_n(values, count, doc);
  }
  return result;
}
