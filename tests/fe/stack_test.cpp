/*
 * Drives FE stacks through growth, pooling, rolling and moves into arrays, and judges each step by
 * depth, capacity, block address and string reference counts. Growth replaces the block, so calls
 * that push take the address of the stack pointer, while peeks, pops and rolls take the pointer
 * itself. Entries are addressed from the top, with depth 0 as the newest. The growth, mark and
 * local tests count on finding the global stacks empty when they begin.
 */
#include <vector>

#include "fe_fixture.h"

namespace {

class FeStackTest : public FeTest {};

// Lists the entries bottom first by walking from the greatest depth down to 0. It reads the
// integer member without looking at the type, so the stack may hold integers alone.
std::vector<int32_t> ints(FeStack* s) {
  std::vector<int32_t> out;
  for (int32_t d = feStackDepth(s) - 1; d >= 0; --d) out.push_back(feStackPeek(s, d)->i);
  return out;
}

TEST_F(FeStackTest, The41stPushGrowsBy20AndOldAddressesStayReadable) {
  FeObj s = feTestStr("kept");
  for (int i = 0; i < 40; ++i) ASSERT_EQ(fePushCopy(&feOperandStack, &s), 0);
  FeStack* before = feOperandStack;
  EXPECT_EQ(before->cap, 40);
  // Depth 39 is the bottom entry and depth 0 the top one. Both addresses are taken in the old
  // block and read again after the stack has moved to a new one.
  FeObj* early = feStackPeek(feOperandStack, 39);
  FeObj* late = feStackPeek(feOperandStack, 0);
  FeObj i = feTestInt(41);
  ASSERT_EQ(fePushCopy(&feOperandStack, &i), 0);
  EXPECT_NE(feOperandStack, before);
  EXPECT_EQ(feOperandStack->cap, 60);
  EXPECT_EQ(feOperandStack->prev, before);
  EXPECT_EQ(feTestText(early), "kept");
  EXPECT_EQ(feTestText(late), "kept");
  EXPECT_EQ(feStackDepth(feOperandStack), 41);
  // The 40 copies and s itself make 41; the push that caused the growth was an integer and adds
  // nothing.
  EXPECT_EQ(s.str->head.ref, 41u) << "growth moves references, it does not copy them";
  feStackClear(feOperandStack);
  EXPECT_EQ(s.str->head.ref, 1u);
  feFree(&s);
}

TEST_F(FeStackTest, GrowthPast32766IsRefusedWithOneReport) {
  FeObj v = feTestInt(0);
  int rc = 0, pushed = 0;
  testing::internal::CaptureStderr();
  while ((rc = fePushFree(&feOperandStack, &v)) == 0) ++pushed;
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, FE_LIMITCHECK);
  // Capacity starts at 40 and grows by 20: after 1636 growths it is 40 + 32720 = 32760, and one
  // more would give 32780, past 32766.
  EXPECT_EQ(pushed, 32760);
  EXPECT_EQ(feStackDepth(feOperandStack), 32760);
  size_t first = log.find("FE stack overflow");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("FE stack overflow", first + 1), std::string::npos);
  EXPECT_EQ(fePushSlot(&feOperandStack), nullptr);
  fePopN(feOperandStack, 10);
  EXPECT_EQ(fePushFree(&feOperandStack, &v), 0) << "room below the limit is usable again";
}

TEST_F(FeStackTest, FortyEntryBlocksArePooled) {
  FeStack* a = nullptr;
  feStackNew(&a, 40);
  FeStack* block = a;
  FeObj s = feTestStr("x");
  ASSERT_EQ(fePushCopy(&a, &s), 0);
  feStackFree(&a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(s.str->head.ref, 1u) << "freeing the stack released its entries";
  FeStack* b = nullptr;
  feStackNew(&b, 40);
  EXPECT_EQ(b, block);
  EXPECT_EQ(feStackDepth(b), 0);
  // Only four are kept.
  FeStack* many[6] = {};
  for (auto& m : many) feStackNew(&m, 40);
  for (auto& m : many) feStackFree(&m);
  feStackFree(&b);
  uint64_t allocs = feAllocCount;
  for (auto& m : many) feStackNew(&m, 40);
  // The pool was filled from seven freed blocks but kept four, so six new stacks take those four
  // and allocate two.
  EXPECT_EQ(feAllocCount - allocs, 2u);
  for (auto& m : many) feStackFree(&m);
  feFree(&s);
}

TEST_F(FeStackTest, Roll) {
  struct Case {
    int32_t n, j;
    std::vector<int32_t> after;
    int rc;
  } cases[] = {
      {3, 1, {1, 2, 5, 3, 4}, 0},   {3, -1, {1, 2, 4, 5, 3}, 0}, {5, 7, {4, 5, 1, 2, 3}, 0},
      {3, 3, {1, 2, 3, 4, 5}, 0},   {0, 2, {1, 2, 3, 4, 5}, 0},  {-1, 1, {1, 2, 3, 4, 5}, FE_RANGECHECK},
      {6, 1, {1, 2, 3, 4, 5}, FE_STACKUNDERFLOW},
  };
  for (const Case& c : cases) {
    feStackClear(feOperandStack);
    for (int32_t i = 1; i <= 5; ++i) {
      FeObj v = feTestInt(i);
      fePushFree(&feOperandStack, &v);
    }
    // The top n entries turn by j places towards the top, with wraparound: for n 5 and j 7 the
    // shift is 7 mod 5 = 2, giving 4 5 1 2 3. A refused roll must leave the order as it was.
    EXPECT_EQ(feStackRoll(feOperandStack, c.n, c.j), c.rc) << c.n << " " << c.j;
    EXPECT_EQ(ints(feOperandStack), c.after) << c.n << " " << c.j;
  }
}

TEST_F(FeStackTest, MarksArraysAndCopies) {
  FeObj mark, v, arr, empty{};
  feMakeMark(&mark);
  int32_t n;
  EXPECT_EQ(feCountToType(feOperandStack, FeType::Mark, &n), FE_UNMATCHEDMARK);
  fePushFree(&feOperandStack, &mark);
  for (int32_t i = 1; i <= 3; ++i) {
    v = feTestInt(i);
    fePushFree(&feOperandStack, &v);
  }
  ASSERT_EQ(fePushCopy(&feOperandStack, &empty), 0);
  EXPECT_EQ(feStackDepth(feOperandStack), 4) << "an empty value is not pushed";
  ASSERT_EQ(feCountToType(feOperandStack, FeType::Mark, &n), 0);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(fePushDepthCopy(&feOperandStack, 2), 0);
  EXPECT_EQ(feStackPeek(feOperandStack, 0)->i, 1);
  fePopN(feOperandStack, 1);

  FeObj s = feTestStr("s");
  fePushFree(&feOperandStack, &s);
  // The stack holds mark, 1, 2, 3, s. The top four move over with the deepest first, so index 0 is
  // 1 and index 3 is s, and the mark stays behind.
  ASSERT_EQ(feStackToArray(feOperandStack, 4, &arr), 0);
  EXPECT_EQ(feStackDepth(feOperandStack), 1);
  EXPECT_EQ(feArrayAt(&arr, 0)->i, 1);
  EXPECT_EQ(feArrayAt(&arr, 3)->str, s.str);
  EXPECT_EQ(s.str->head.ref, 1u) << "the reference moved into the array";
  // One entry is left and two are asked for, so the call fails and must not take the one that is
  // there.
  EXPECT_EQ(feStackToArray(feOperandStack, 2, &v), FE_STACKUNDERFLOW);
  EXPECT_EQ(feStackDepth(feOperandStack), 1);
  feFree(&arr);
}

TEST_F(FeStackTest, LocalTop) {
  FeObj out, null, d;
  EXPECT_EQ(feLocalTop(&out), FE_TYPECHECK);
  feMakeNull(&null);
  fePushFree(&feLocalStack, &null);
  // A null on top gives the same error as an empty stack, and feLocalDict answers nullptr for it.
  EXPECT_EQ(feLocalTop(&out), FE_TYPECHECK);
  EXPECT_EQ(feLocalDict(), nullptr);
  ASSERT_EQ(feMakeDict(&d, 4), 0);
  fePushFree(&feLocalStack, &d);
  ASSERT_EQ(feLocalTop(&out), 0);
  EXPECT_EQ(out.dict, d.dict);
  EXPECT_EQ(feLocalDict(), d.dict);
}

}  // namespace
