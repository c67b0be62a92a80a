// A built-in registered through the C form: its handler reads one slot per
// signature item, inputs in order then outputs, and what it returns in an
// output slot reaches the operand stack; a missing handler or a signature
// that does not compile registers nothing.
#include <gtest/gtest.h>

#include "base/alloc.h"
#include "fe/op.h"
#include "tests/fe/fe_fixture.h"

namespace {

class CFormOp : public FeTest {
 protected:
  void SetUp() override {
    FeTest::SetUp();
    feDup(&systemdict, &feSystemDict);
    feEnterOps = true;
  }
  void TearDown() override {
    feStackClear(feOperandStack);
    feFree(&feSystemDict);
    feOpTableFree();
    feOpMismatches = 0;
    FeTest::TearDown();
  }
  int call(const char* name) {
    FeObj k = feTestName(name), v;
    EXPECT_EQ(feDictGet(&systemdict, &k, &v), 0) << name;
    return feOpCall(&v);
  }
};

// "text count #text": the text repeated count times; a count below 0 fails
// with the handler's own code.
int repeat(FeArgSlot* slots) {
  const FeText in = slots[0].s;
  const int32_t count = slots[1].i;
  if (count < 0) return -7;
  FeTextOut& out = slots[2].sout;
  out.length = in.length * count;
  out.text = static_cast<char*>(uAlloc(nullptr, nullptr, out.length + 1, 1));
  for (int32_t k = 0; k < out.length; ++k) out.text[k] = in.text[k % in.length];
  return 0;
}

TEST_F(CFormOp, HandlerReadsItsSlotsInSignatureOrder) {
  ASSERT_EQ(feInstallOpDS("repeat", repeat, "SI#S", 0), 0);
  FeObj s = feTestStr("ab");
  ASSERT_EQ(fePushFree(&feOperandStack, &s), 0);
  FeObj n = feTestInt(3);
  ASSERT_EQ(fePushFree(&feOperandStack, &n), 0);
  ASSERT_EQ(call("repeat"), 0);
  ASSERT_EQ(feStackDepth(feOperandStack), 1);
  EXPECT_EQ(feTestText(feStackPeek(feOperandStack, 0)), "ababab");
  feStackClear(feOperandStack);

  s = feTestStr("ab");
  ASSERT_EQ(fePushFree(&feOperandStack, &s), 0);
  n = feTestInt(-1);
  ASSERT_EQ(fePushFree(&feOperandStack, &n), 0);
  EXPECT_EQ(call("repeat"), -7);
}

TEST_F(CFormOp, NoHandlerOrABadSignatureRegistersNothing) {
  EXPECT_EQ(feInstallOpDS("none", nullptr, "I", 0), FE_TYPECHECK);
  EXPECT_EQ(feInstallOpDS("bad", repeat, "Z", 0), FE_SYNTAXERROR);
  EXPECT_EQ(feOps.count, 0u);
}

}  // namespace
