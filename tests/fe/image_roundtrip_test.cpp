/*
 * Writes systemdict and the modules' blocks to an image, restarts from it and checks that the same
 * graph, names, operators and blocks come back. It also checks that a second write gives identical
 * bytes and that operators registered late do not spoil the registration check. The other tests
 * cover the order of the callbacks before a write, the setting that turns the write off, and a
 * failed write, which has to keep the previous image.
 */
#include <cstring>

#include "base/alloc.h"
#include "base/ini.h"
#include "image_fixture.h"

namespace imagetest {
namespace {

class FeImageRoundTrip : public FeImage {
 protected:
  // Procedures, nested dictionaries, strings and arrays shared between
  // entries, a view into a shared string, every scalar, an instance.
  void buildScript() {
    FeObj shared = feTestStr("shared text");
    FeObj sub;
    // "shared " takes 7 characters, so the view from 7 with length 4 reads "text" from the same
    // body.
    ASSERT_EQ(feGetInterval(&shared, 7, 4, &sub), 0);
    FeObj proc;
    FeObj body[4] = {feTestInt(2), feTestInt(3), {}, {}};
    FeObj key;
    // The procedure holds tAdd as an operator value but tNeg as a name, so both forms go through
    // the image.
    ASSERT_EQ(feDictGetName(&systemdict, "tAdd", &body[2]), 0);
    ASSERT_EQ(feMakeNameX(&body[3], "tNeg"), 0);
    ASSERT_EQ(feMakeArray(&proc, body, 4), 0);
    proc.flags |= FE_EXEC;

    FeObj deeper, inner;
    ASSERT_EQ(feMakeDict(&deeper, 8), 0);
    ASSERT_EQ(feMakeDict(&inner, 20), 0);
    ASSERT_EQ(feDictPutName(&deeper, "text", &shared), 0);
    FeObj r, b, m, n, nm;
    feMakeReal(&r, -2.5e-300);
    feMakeBool(&b, 1);
    feMakeMark(&m);
    feMakeNull(&n);
    nm = feTestName("literal");
    for (FeObj* v : {&r, &b, &m, &n, &nm, &deeper, &proc, &sub}) {
      // Each put under nm replaces the one before, so /literal ends up holding sub, the last value
      // in the list.
      ASSERT_EQ(feDictPut(&inner, &nm, v), 0);
      key = feTestInt(static_cast<int32_t>(v - &r));
      ASSERT_EQ(feDictPut(&inner, &key, v), 0);
    }
    def("inner", inner);
    def("deeper", deeper);
    def("proc", proc);
    def("s1", shared);
    FeObj again;
    // def frees the value it is given, so the second entry needs a reference of its own.
    feDup(&shared, &again);
    def("s2", again);
    def("sub", sub);
    def("empty", feTestStr(""));

    // The class writes the fields low byte first: -7 as f9 ff ff ff and 1 << 30 as 00 00 00 40,
    // which tests both the sign and the top byte.
    auto* pt = new Point{{pointClass, 0}, -7, 1 << 30};
    FeObj inst;
    feFobMake(&inst, pt);
    def("pt", inst);
  }
};

TEST_F(FeImageRoundTrip, FreshInterpreterStartsWithTheSameSystemdict) {
  buildScript();
  static const char poolData[] = "Hallo\0Hello\0";
  static const uint8_t records[] = {1, 2, 3, 4, 5};
  feBSetBlock("xlate-str", poolData, sizeof poolData);
  translateSeams.setBlock("xlate-buf", records, sizeof records);

  // The description includes reference counts, so the references that restart itself takes to the
  // dictionary have to match those held here.
  std::string before = describe(&feSystemDict);
  uint32_t namesBefore = feNames.count;
  ASSERT_EQ(feBWrite(image.c_str()), 0);
  EXPECT_NE(feTestOut().find("Statistics from [fe.dir:newbio.c] feBOutOp:\nStatus = 0\n"), std::string::npos);

  ASSERT_EQ(restart(image), 0) << (errors().empty() ? "" : errors()[0]);
  EXPECT_EQ(describe(&feSystemDict), before);
  EXPECT_EQ(feNames.count, namesBefore);
  EXPECT_TRUE(errors().empty());

  // Shared bodies are one body again, with a count of the references read.
  FeObj s1, s2, sub;
  ASSERT_EQ(feDictGetName(&systemdict, "s1", &s1), 0);
  ASSERT_EQ(feDictGetName(&systemdict, "s2", &s2), 0);
  ASSERT_EQ(feDictGetName(&systemdict, "sub", &sub), 0);
  EXPECT_EQ(s1.str, s2.str);
  EXPECT_EQ(s1.str, sub.str);
  EXPECT_EQ(feTestText(&sub), "text");
  // The six are text in deeper, s1, s2, sub, and the two entries of inner that hold sub: /literal
  // and its integer key.
  EXPECT_EQ(s1.str->head.ref, 6u + 3u) << "six entries hold it, and the three copies taken here";

  // Names interned after the read hash to the chains the image restored.
  EXPECT_EQ(feNameFind("literal", 7), feTestName("literal").u16);
  // Indices run on from the count: after 50 names the next is 51. Had "literal" been interned a
  // second time above, this one would be 52.
  EXPECT_EQ(feTestName("brand new").u16, namesBefore + 1);
  // New bodies get ids above every id read.
  FeObj fresh = feTestStr("x");
  EXPECT_GT(fresh.str->head.id, s1.str->head.id);
  feFree(&fresh);
  feFree(&s1);
  feFree(&s2);
  feFree(&sub);

  // Operators still call their handlers.
  FeObj add;
  ASSERT_EQ(feDictGetName(&systemdict, "tAdd", &add), 0);
  FeObj two = feTestInt(2), three = feTestInt(3);
  ASSERT_EQ(fePushFree(&feOperandStack, &two), 0);
  ASSERT_EQ(fePushFree(&feOperandStack, &three), 0);
  ASSERT_EQ(feOpCall(&add), 0);
  ASSERT_EQ(feStackDepth(feOperandStack), 1);
  EXPECT_EQ(feStackPeek(feOperandStack, 0)->i, 5);
  feStackClear(feOperandStack);

  // Each block comes back exactly once, through either interface.
  void* data;
  int32_t size;
  ASSERT_EQ(feBGetBlock("xlate-str", &data, &size), 0);
  EXPECT_EQ(std::string(static_cast<char*>(data), static_cast<size_t>(size)),
            std::string(poolData, sizeof poolData));
  // The caller owns the block it was handed and frees it.
  uFree(&data);
  EXPECT_EQ(feBGetBlock("xlate-str", &data, &size), -1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
  ASSERT_EQ(translateSeams.getBlock("xlate-buf", &data, &size), 0);
  EXPECT_EQ(std::memcmp(data, records, sizeof records), 0);
  uFree(&data);
  EXPECT_EQ(translateSeams.getBlock("xlate-buf", &data, &size), -1);
}

TEST_F(FeImageRoundTrip, OperatorsRegisteredAfterTheInitsStayOutOfTheHash) {
  // A start without an image: the check marks the end of the inits' list.
  ASSERT_EQ(feImageCheckRegistration(image.c_str()), 0);
  FeObj late;
  // The 10 is the length of "lateMarker". restart does not register this operator, so if the hash
  // covered it, the check would refuse the image.
  ASSERT_EQ(feMakeOp<tNeg>(&late, "lateMarker", 10, "I#I"), 0);
  ASSERT_EQ(feBWrite(image.c_str()), 0);
  EXPECT_EQ(restart(image), 0);
  EXPECT_TRUE(errors().empty());
}

TEST_F(FeImageRoundTrip, WritingTheReadImageAgainGivesTheSameBytes) {
  buildScript();
  ASSERT_EQ(feBWrite(image.c_str()), 0);
  // The bytes are read now because the second write goes to the same path.
  std::string first = slurp(image);
  ASSERT_EQ(restart(image), 0);
  ASSERT_EQ(feBWrite(image.c_str()), 0);
  EXPECT_EQ(slurp(image), first);
}

// Each callback adds its letter here, so the string records the order in which they ran.
std::string calls;
int32_t preparingA(void*, int32_t msg, intptr_t, intptr_t, intptr_t) {
  if (msg != objmFeBPrepare) return OBJ_NO_ANSWER;
  calls += "A";
  return 0;
}
int32_t preparingB(void*, int32_t msg, intptr_t, intptr_t, intptr_t) {
  if (msg != objmFeBPrepare) return OBJ_NO_ANSWER;
  calls += "B";
  return 0;
}

TEST_F(FeImageRoundTrip, PreBuildCallbacksThenClassesHighestFirstThenTheFile) {
  calls.clear();
  uint16_t a = objClassDefD("prepA", 0, preparingA);
  // The order of the class numbers is asserted first, since "highest first" means B before A only
  // if prepB has the larger number.
  ASSERT_LT(a, objClassDefD("prepB", a, preparingB));
  // Being static, it can be used by the lambda without a capture. The block is set during the
  // write and must still reach the file, which shows that callbacks run before the blocks are
  // written out.
  static int32_t value = 0;
  feBAddPreBuild(
      [](intptr_t data) {
        calls += "p";
        value = static_cast<int32_t>(data);
        feBSetBlock("late", &value, sizeof value);
      },
      41);
  ASSERT_EQ(feBWrite(image.c_str()), 0);
  EXPECT_EQ(calls, "pBA");
  ASSERT_EQ(restart(image), 0);
  void* data;
  int32_t size;
  ASSERT_EQ(feBGetBlock("late", &data, &size), 0);
  ASSERT_EQ(size, 4);
  EXPECT_EQ(*static_cast<int32_t*>(data), 41);
  uFree(&data);
}

TEST_F(FeImageRoundTrip, SkipFebBuildOtherThanFalseWritesNothing) {
  // Lower-case false and an empty value suppress the write just as TRUE does, and the operator
  // still returns 0, so the calling script sees no error.
  for (const char* setting : {"TRUE", "false", ""}) {
    std::string ini = dir + "/Kestrune.ini";
    spill(ini, std::string("[Defaults]\nSkipFebBuild=") + setting + "\n");
    uiIniSetup(ini.c_str(), static_cast<int32_t>(ini.size()));
    FeObj path = feTestStr(image.c_str());
    FeObj op;
    ASSERT_EQ(feDictGetName(&systemdict, "aBOut", &op), 0);
    ASSERT_EQ(fePushFree(&feOperandStack, &path), 0);
    EXPECT_EQ(feOpCall(&op), 0) << setting;
    EXPECT_FALSE(std::filesystem::exists(image)) << setting;
    uiIniClose();
  }
}

TEST_F(FeImageRoundTrip, FailedWriteLeavesThePreviousImage) {
  ASSERT_EQ(feBWrite(image.c_str()), 0);
  std::string good = slurp(image);
  // A file value cannot be written into a dictionary key position; an
  // unreachable class cannot write its instance.
  auto* pt = new Point{{pointClass, 0}, 1, 2};
  FeObj inst;
  feFobMake(&inst, pt);
  // Defining the class name again puts in a method that answers only objmFree: the write gets no
  // answer for the instance, yet TearDown can still release it.
  objClassDefD("pointcls", 0, [](void* rec, int32_t msg, intptr_t, intptr_t, intptr_t) -> int32_t {
    if (msg == objmFree) delete static_cast<Point*>(rec);
    return msg == objmFree ? 0 : OBJ_NO_ANSWER;
  });
  def("broken", inst);
  // Clearing the output keeps the searches below from matching text of the first, successful
  // write.
  feTestOut().clear();
  EXPECT_EQ(feBWrite(image.c_str()), FE_IOERROR);
  EXPECT_NE(feTestOut().find("dict key: /broken, value: -pointcls- not output\r"), std::string::npos) << feTestOut();
  EXPECT_NE(feTestOut().find("Status = 273\n"), std::string::npos);
  EXPECT_EQ(slurp(image), good);
  EXPECT_EQ(std::filesystem::directory_iterator(dir)->path(), image) << "temporary file left behind";
  // A missing folder gives a different code from a value that cannot be written.
  EXPECT_EQ(feBWrite((dir + "/missing/x.feb").c_str()), FE_INVALIDFILEACCESS);
}

}  // namespace
}  // namespace imagetest
