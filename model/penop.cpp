/*
 * Carries script requests over to the pen table, the current document and the objects of a group.
 * The pen-size built-ins work through the shared width list and penWidthsSwap, while the arrowhead
 * one obtains a style index and writes it into each eligible object's style word. Document and
 * style words are reached through replaceable function pointers, and a null answer from them skips
 * that part of the work.
 */
#include "model/penop.h"

#include <algorithm>
#include <cstring>

#include "fe/api.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/pen.h"
#include "model/units.h"
#include "model/vect.h"
#include "model/viewseams.h"

namespace {

uint16_t* noDocument() { return nullptr; }
uint16_t* noStyleWord(GObj*) { return nullptr; }

}  // namespace

void arrowGetPrefs(double out[3]) {
  out[0] = out[1] = out[2] = 0;
  // The depth before the script runs is the mark for counting its results and for clearing them
  // away.
  const int32_t depth = feStackDepth(feOperandStack);
  const int rc = feExecute("aArrowPt aArrowHeight aArrowWidth");
  double values[3] = {0, 0, 0};
  bool numbers = rc == 0 && feStackDepth(feOperandStack) == depth + 3;
  // The script pushes the width last, so reading from the top down gives width, height, point
  // size, the order out expects.
  for (int i = 0; numbers && i < 3; ++i) numbers = feValNum(feStackPeek(feOperandStack, i), &values[i]) == 0;
  if (numbers) std::copy_n(values, 3, out);
  // Runs after a failure too, so that leftovers of the script do not stay on the caller's stack.
  while (feStackDepth(feOperandStack) > depth) {
    FeObj v;
    fePop(feOperandStack, &v);
    feFree(&v);
  }
}

namespace {

constexpr LineArrowSeams kLeastSeams = {
    .docArrowBits = noDocument,
    .arrowGetPrefs = arrowGetPrefs,
    .styleWord = noStyleWord,
};

// The first call of the program makes the style without sizes.
bool arrowPrefsAsked = false;

}  // namespace

LineArrowSeams lineArrowSeams = kLeastSeams;
void lineArrowSeamsReset() { lineArrowSeams = kLeastSeams; }
void lineArrowReset() { arrowPrefsAsked = false; }

int aListPenSizes(int32_t millimetres) {
  penSizeListBuild(millimetres != 0);
  // The rebuilt list holds the formatted widths in order.
  const char* list = penSizeList();
  for (int32_t i = 0; i < kPenCount; ++i) {
    const char* end = std::strchr(list, ';');
    // The last entry has no separator after it and runs to the end of the text.
    const auto length = static_cast<int32_t>(end ? end - list : std::strlen(list));
    if (int rc = feStrPush(list, length)) return rc;
    if (!end) break;
    list = end + 1;
  }
  return 0;
}

int aListPenSizesShown() { return aListPenSizes(unitShownMetric() ? 1 : 0); }

int aDefPenSizes(const FeObj* widths) {
  double values[kPenCount];
  int32_t count = kPenCount;
  // count goes in as the room in values and is read back as the number to use. Widths are applied
  // whenever it is positive, even if the result reports an error.
  const int result = feValReals(widths, &count, values);
  if (count > 0) {
    penWidthsSwap(count, values, nullptr);
    if (double* doc = penViewSeams.curDocPenWeights()) std::copy_n(values, count, doc);
  }
  return result;
}

int aLineArrow(void* group, int32_t kind, double, int32_t ends, int32_t on) {
  if (group && objInClass(group, "group") <= 0) return FE_TYPECHECK;
  // The document keeps the ends as given (1 start, 2 end); the style word
  // keeps them in its top two bits.
  if (uint16_t* docBits = lineArrowSeams.docArrowBits()) {
    *docBits = static_cast<uint16_t>((*docBits & ~ends) | (on ? ends : 0));
    if (!objSeams.selChanged()) objSeams.aResetSelection();
  }
  double normal[3] = {0, 0, 1};
  penViewSeams.workPlaneNormal(normal);
  // A normal that cannot be brought to unit length is replaced by the z axis.
  if (!vectNorm3(normal, normal)) vectSet3(normal, 0, 0, 1);
  double prefs[3] = {0, 0, 0};
  if (arrowPrefsAsked) lineArrowSeams.arrowGetPrefs(prefs);
  arrowPrefsAsked = true;
  const int32_t index = lnstyleFind(static_cast<uint8_t>(kind), static_cast<float>(prefs[2]),
                                    static_cast<float>(prefs[0]), static_cast<float>(prefs[1]), normal);
  if (index == 0) return -1;
  // The multiplication moves the ends into the top two bits: 1 gives 0x4000, 2 gives 0x8000, 3
  // gives 0xC000.
  const int32_t endBits = ends * kArrowAtStart;
  grpForEach(static_cast<const Group*>(group), [&](GObj* m) {
    if ((m->flags & kGobjLocked) || (objInClass(m, "line") <= 0 && objInClass(m, "arc") <= 0)) return 0;
    uint16_t* word = lineArrowSeams.styleWord(m);
    if (!word) return 0;
    // Only the named ends and the index change below: word 0x4005 with end 2 switched on and index
    // 7 becomes 0xC007. The index is replaced even when ends are switched off, and fits its mask
    // because the table stops at 2048 entries.
    viewSeams.objUpdate(m, 1);
    *word = static_cast<uint16_t>((*word & ~(endBits | kLineStyleIndexMask)) | (on ? endBits : 0) | index);
    return 0;
  });
  return 0;
}
