/*
 * Picks the fast typing and deleting routines for a paragraph's alignment, and lets the whole set
 * be swapped for ones that refuse, which sends callers back to the full relayout.
 */
#include "text/txeditfast.h"

#include "model/style.h"
#include "text/txfast.h"
#include "text/txlayout.h"

namespace {

int32_t refuseInsert(TextObj*, TxPos*, const char*, int32_t) { return 0; }
int32_t refuseRoom(TextObj*, TextPara*, int32_t, double, double) { return 0; }
int32_t refusePullUp(TextObj*, TxPos*) { return 0; }
int32_t refuseErase(TextObj*, TxPos*, TxPos*) { return 0; }

constexpr TxFastPaths kRefusing{refuseInsert, refuseRoom, refusePullUp, refuseErase};

}  // namespace

// Rows stand in the order of the alignment values, since txFastPathsFor uses the value as index.
constexpr TxFastPaths kFast[3] = {
    {txFastInsertLeft, txMakeRoomLeft, txPullUpLeft, txFastDeleteLeft},
    {txFastInsertRight, txMakeRoomRight, txPullUpRight, txFastDeleteRight},
    {txFastInsertCentre, txMakeRoomCentre, txPullUpCentre, txFastDeleteCentre},
};

TxFastPaths txFastPaths[3] = {kFast[0], kFast[1], kFast[2]};

const TxFastPaths* txFastPathsFor(const TextPara* p) {
  // No paragraph or no style counts as left; a value outside the three gives null.
  const int16_t align = p && p->paraStyle ? p->paraStyle->para.align : kTxAlignLeft;
  return align >= kTxAlignLeft && align <= kTxAlignCentre ? &txFastPaths[align] : nullptr;
}

void txFastPathsReset() {
  for (int a = 0; a < 3; ++a) txFastPaths[a] = kFast[a];
}

void txFastPathsRefuse() {
  for (TxFastPaths& f : txFastPaths) f = kRefusing;
}
