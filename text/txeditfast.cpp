#include "text/txeditfast.h"

#include "model/style.h"
#include "text/txlayout.h"

namespace {

int32_t refuseInsert(TextObj*, TxPos*, const char*, int32_t) { return 0; }
int32_t refuseRoom(TextObj*, TextPara*, int32_t, double, double) { return 0; }
int32_t refusePullUp(TextObj*, TxPos*) { return 0; }
int32_t refuseErase(TextObj*, TxPos*, TxPos*) { return 0; }

constexpr TxFastPaths kRefusing{refuseInsert, refuseRoom, refusePullUp, refuseErase};

}  // namespace

TxFastPaths txFastPaths[3] = {kRefusing, kRefusing, kRefusing};

const TxFastPaths* txFastPathsFor(const TextPara* p) {
  const int16_t align = p && p->paraStyle ? p->paraStyle->para.align : kTxAlignLeft;
  return align >= kTxAlignLeft && align <= kTxAlignCentre ? &txFastPaths[align] : nullptr;
}

void txFastPathsReset() {
  for (TxFastPaths& f : txFastPaths) f = kRefusing;
}
