/*
 * Checks the class registry, which gives records a numbered class, a parent and a method, and the
 * interpreter values that wrap such records. A message goes to the method of the record's class;
 * the chained test methods answer a few messages and hand the rest to their parent, until the root
 * replies with OBJ_NO_ANSWER. Interpreter operations such as feLength, feDictGet and feFree reach
 * a wrapped record through the same messages. Records live on the test's own stack, so the tests
 * follow reference counts and count free messages instead of releasing memory.
 */
#include "fe/class.h"

#include <string>
#include <vector>

#include "fe/exec.h"
#include "fe/op.h"
#include "fe_fixture.h"

namespace {

// The header comes first, so a pointer to the record can be read as a pointer to its class index
// and reference count.
struct Rec {
  ObjHeader h;
  int freed;
};

std::vector<std::string> seen;

// The parent is looked up from the name "curve", not from the record. For a line record the
// record's own class would give curve as parent again, and the message would circle without end.
int32_t curveMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  switch (msg) {
    case objmFree: static_cast<Rec*>(rec)->freed++; return 0;
    case objmFeLength: *reinterpret_cast<int32_t*>(a) = 3; return 0;
    case 900: seen.push_back("curve"); return 0;
    default: return objMeth(objClassParent(objFindClass("curve")), msg, rec, a, b, c);
  }
}
// Free and length messages are not handled here and pass up to curveMethod, which is how a line
// record still has length 3.
int32_t lineMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  switch (msg) {
    case 901: seen.push_back("line"); return 0;
    case objmFeHash: *reinterpret_cast<uint32_t*>(a) = 77; return 0;
    case objmAttrGet: feMakeInt(reinterpret_cast<FeObj*>(b), 5); return 0;
    default: return objMeth(objClassParent(objFindClass("line")), msg, rec, a, b, c);
  }
}
int32_t otherMethod(void*, int32_t, intptr_t, intptr_t, intptr_t) { return 11; }

class FeClass : public FeTest {
 protected:
  uint16_t gobject = 0, curve = 0, line = 0;
  // The registry adds its built-in aObjInClass to the system dictionary, so feSystemDict is set
  // before a class is defined. TearDown frees this duplicate.
  void SetUp() override {
    FeTest::SetUp();
    feDup(&systemdict, &feSystemDict);
    seen.clear();
  }
  void TearDown() override {
    feFree(&feSystemDict);
    objClassClose();
    feOpTableFree();
    FeTest::TearDown();
  }
  // Each definition needs the parent's index, so the chain is built from the top down. The null
  // method gives gobject the root's behaviour.
  void chain() {
    gobject = objClassDefD("gobject", 0, nullptr);
    curve = objClassDefD("curve", gobject, curveMethod);
    line = objClassDefD("line", curve, lineMethod);
  }
};

TEST_F(FeClass, RegistryStartsWithTheRootAndKeepsTheFirstParent) {
  // Index 0 belongs to the root, so the first class gets 1 and the count is 2.
  EXPECT_EQ(objClassDefD("gobject", 0, nullptr), 1);
  EXPECT_EQ(objClassCount(), 2);
  EXPECT_EQ(objFindClass("class"), 0) << "the root is never found by name";
  FeObj k = feTestName("aObjInClass"), v;
  EXPECT_EQ(feDictGet(&systemdict, &k, &v), 0) << "the registry brings its built-in";

  curve = objClassDefD("curve", 1, curveMethod);
  line = objClassDefD("line", curve, lineMethod);
  // Redefining a class keeps its index and its parent, although 0 is passed here, and replaces the
  // method.
  EXPECT_EQ(objClassDefD("line", 0, otherMethod), line);
  EXPECT_EQ(objClassParent(line), curve);
  Rec r{{line, 1}, 0};
  EXPECT_EQ(objMeth(line, 901, &r), 11) << "the new method answers";

  // A null method copies the parent's method as it is now.
  uint16_t arc = objClassDefD("arc", curve, nullptr);
  objClassDefD("curve", 0, otherMethod);
  EXPECT_EQ(objMeth(arc, 900, &r), 0);
  EXPECT_EQ(seen, std::vector<std::string>{"curve"});
  EXPECT_EQ(objMeth(curve, 900, &r), 11);
}

TEST_F(FeClass, DispatchAndQueries) {
  chain();
  Rec r{{line, 1}, 0};
  EXPECT_EQ(objMeth(line, 900, &r), 0) << "passed up to curve";
  EXPECT_EQ(seen, std::vector<std::string>{"curve"});
  EXPECT_EQ(objMeth(line, 999, &r), OBJ_NO_ANSWER) << "nobody answers: the root's -303";
  EXPECT_EQ(objMeth(0, 900, &r), OBJ_NO_ANSWER);
  EXPECT_EQ(objMeth(999, 900, &r), OBJ_NO_ANSWER) << "an index past the table";
  EXPECT_EQ(objFindClass("nothing"), 0);

  struct InClass {
    uint16_t cls;
    const char* name;
    int result;
  } cases[] = {{line, "line", 1}, {line, "curve", 1}, {line, "gobject", 1}, {line, "class", 0},
               {curve, "line", 0}, {0, "class", 0}, {line, "lineXXXX", 0}};
  for (const InClass& c : cases) {
    Rec x{{c.cls, 1}, 0};
    EXPECT_EQ(objInClass(&x, c.name), c.result) << c.cls << " " << c.name;
  }

  // The size includes the terminator: 3 bytes hold "li" and 1 byte holds the empty string.
  struct Name {
    int32_t size;
    const char* text;
  } names[] = {{1, ""}, {3, "li"}, {9, "line"}, {100, "line"}};
  char buf[100];
  for (const Name& n : names) EXPECT_STREQ(objClassName(&r, buf, n.size), n.text) << n.size;
  // Names are kept to eight characters, so "verylongname" is stored and found as "verylong".
  uint16_t longName = objClassDefD("verylongname", 0, nullptr);
  Rec lr{{longName, 1}, 0};
  EXPECT_STREQ(objClassName(&lr, buf, 100), "verylong");
  EXPECT_EQ(objFindClass("verylong"), longName);

  Rec zero{{0, 1}, 0}, past{{500, 1}, 0};
  EXPECT_EQ(objClassCheck(nullptr), -1);
  EXPECT_EQ(objClassCheck(&zero), -2);
  EXPECT_EQ(objClassCheck(&past), -3);
  EXPECT_EQ(objClassCheck(&r), 0);
}

TEST_F(FeClass, InstanceValuesShareTheRecordCount) {
  chain();
  Rec r{{line, 1}, 0};
  FeObj v, copy;
  feFobMake(&v, &r);
  EXPECT_EQ(v.flags, 0x006);
  EXPECT_EQ(r.h.ref, 2);
  feDup(&v, &copy);
  EXPECT_EQ(r.h.ref, 3);
  feFree(&copy);
  feFree(&v);
  EXPECT_EQ(r.h.ref, 1);
  EXPECT_EQ(r.freed, 0);
  feFobMake(&v, &r);
  // Setting the count to 1 makes the value's reference the last one, so the next feFree has to
  // send objmFree.
  r.h.ref = 1;  // the native owner let go
  feFree(&v);
  EXPECT_EQ(r.freed, 1) << "the last release sends message 100";

  // One reference takes 254 to 255, where the count sticks: releases no longer lower it and no
  // free message is sent. Records that start at 255 in other tests can therefore leave their
  // values unfreed.
  Rec permanent{{line, 254}, 0};
  feFobMake(&v, &permanent);
  EXPECT_EQ(permanent.h.ref, 255);
  for (int i = 0; i < 300; ++i) feFree(&v);
  EXPECT_EQ(permanent.h.ref, 255);
  EXPECT_EQ(permanent.freed, 0);

  FeObj null;
  feFobMake(&null, nullptr);
  EXPECT_TRUE(feIs(&null, FeType::Null));
}

TEST_F(FeClass, ConvertChecksTheClass) {
  chain();
  Rec r{{line, 255}, 0}, c{{curve, 255}, 0};
  FeObj lineV, curveV, null, i = feTestInt(1);
  feFobMake(&lineV, &r);
  feFobMake(&curveV, &c);
  feMakeNull(&null);
  // A null name accepts an instance of any class, and a given name accepts descendants too, so a
  // line passes as "curve" but not the reverse. A null object succeeds with a null record.
  struct Case {
    const FeObj* v;
    const char* name;
    int rc;
    void* rec;
  } cases[] = {{&lineV, nullptr, 0, &r}, {&lineV, "curve", 0, &r}, {&curveV, "line", FE_TYPECHECK, nullptr},
               {&null, "line", 0, nullptr}, {&i, nullptr, FE_TYPECHECK, nullptr}};
  for (const Case& k : cases) {
    // Starting from a non-null pointer proves that the failing rows write null.
    void* out = &out;
    EXPECT_EQ(feFobConvert(k.v, k.name, &out), k.rc);
    EXPECT_EQ(out, k.rec);
  }
}

TEST_F(FeClass, InterpreterOperationsReachTheClass) {
  chain();
  Rec r{{line, 255}, 0}, c{{curve, 255}, 0};
  FeObj lineV, curveV, out, t;
  feFobMake(&lineV, &r);
  feFobMake(&curveV, &c);
  ASSERT_EQ(feType(&lineV, &t), 0);
  const char* text;
  int32_t n;
  feValNameStr(&t, &text, &n);
  EXPECT_EQ(std::string(text, n), "linetype");
  EXPECT_EQ(printed(&lineV, 1), "-line-");
  uint32_t h = 0;
  feHash(&lineV, &h);
  EXPECT_EQ(h, 77u);
  uint32_t h1 = 0, h2 = 0;
  feHash(&curveV, &h1);
  feHash(&curveV, &h2);
  EXPECT_EQ(h1, h2) << "a class without a hash still hashes the same each time";
  int32_t len = 0;
  ASSERT_EQ(feLength(&lineV, &len), 0);
  EXPECT_EQ(len, 3);
  FeObj key = feTestName("size");
  ASSERT_EQ(feDictGet(&lineV, &key, &out), 0);
  EXPECT_EQ(out.i, 5);
  EXPECT_EQ(feMaxLength(&lineV, &len), FE_UNIMPLEMENTED) << "no class in the chain answers";

  // The registry's own built-in.
  FeObj k = feTestName("aObjInClass"), op, name = feTestStr("curve"), other = feTestStr("arc");
  ASSERT_EQ(feDictGet(&systemdict, &k, &op), 0);
  for (FeObj* cls : {&name, &other}) {
    // The built-in takes the instance first and the class name on top; "curve" is an ancestor of
    // line, "arc" is not.
    fePushCopy(&feOperandStack, &lineV);
    fePushCopy(&feOperandStack, cls);
    ASSERT_EQ(feOpCall(&op), 0);
    FeObj result;
    fePop(feOperandStack, &result);
    EXPECT_EQ(feValBool(&result), cls == &name);
  }
  feFree(&name);
  feFree(&other);
}

// A class that records what reaches it and answers as the case asks.
struct Sent {
  int32_t msg;
  intptr_t a, b, c;
};
std::vector<Sent> sent;
int32_t answer;
// The character is written just for a successful feGetc; in the other cases the method returns
// answer and leaves the arguments alone.
int32_t recordMethod(void*, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  sent.push_back({msg, a, b, c});
  if (msg == objmFeGetc && answer == 0) *reinterpret_cast<int32_t*>(a) = 'x';
  return answer;
}

TEST_F(FeClass, MessagesCarryTheirArgumentsAndResults) {
  uint16_t cls = objClassDefD("recorder", 0, recordMethod);
  Rec r{{cls, 255}, 0};
  FeObj v, key = feTestName("k"), value = feTestInt(9), out;
  feFobMake(&v, &r);

  sent.clear();
  answer = 0;
  int32_t ch = 0;
  EXPECT_EQ(feGetc(&v, &ch), 0);
  EXPECT_EQ(ch, 'x');
  EXPECT_EQ(feUngetc(&v, 'y'), 0);
  EXPECT_EQ(feDictPut(&v, &key, &value), 0);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].msg, objmFeGetc);
  EXPECT_EQ(sent[0].a, reinterpret_cast<intptr_t>(&ch));
  EXPECT_EQ(sent[1].msg, objmFeUngetc);
  EXPECT_EQ(sent[1].a, 'y');
  EXPECT_EQ(sent[2].msg, objmAttrPut);
  EXPECT_EQ(sent[2].a, reinterpret_cast<intptr_t>(&key));
  EXPECT_EQ(sent[2].b, reinterpret_cast<intptr_t>(&value));
  EXPECT_EQ(sent[2].c, 0);

  // Not applying (-1) and nobody answering (-303) are "unimplemented" to a
  // script; the class's own errors pass unchanged. A failed get leaves null.
  struct Case {
    int32_t answer;
    int rc;
  } cases[] = {{0, 0}, {-1, FE_UNIMPLEMENTED}, {OBJ_NO_ANSWER, FE_UNIMPLEMENTED}, {-4152, -4152}, {FE_RANGECHECK, FE_RANGECHECK}};
  for (const Case& c : cases) {
    answer = c.answer;
    out = feTestInt(1);
    EXPECT_EQ(feDictGet(&v, &key, &out), c.rc) << c.answer;
    if (c.rc) {
      EXPECT_TRUE(feIs(&out, FeType::Null)) << c.answer;
    }
    int32_t n;
    EXPECT_EQ(feLength(&v, &n), c.rc) << c.answer;
  }
}

TEST_F(FeClass, InstancesPrintAndCompareByRecord) {
  chain();
  Rec a{{line, 255}, 0}, b{{line, 255}, 0};
  FeObj va, va2, vb, null, i = feTestInt(0);
  feFobMake(&va, &a);
  feFobMake(&va2, &a);
  feFobMake(&vb, &b);
  feMakeNull(&null);
  EXPECT_EQ(printed(&va, 0), "--nostringvalue--");
  EXPECT_EQ(printed(&va, 1), "-line-");
  EXPECT_EQ(feEq(&va, &va2), 0);
  for (const FeObj* other : {&vb, &null, &i}) {
    EXPECT_EQ(feEq(&va, other), FE_NOTEQUAL);
    EXPECT_EQ(feEq(other, &va), FE_NOTEQUAL);
  }

  // As dictionary keys two records of one class stay apart, and the key
  // holds a reference of its own until the dictionary goes.
  Rec counted{{line, 1}, 0};
  FeObj d, vc, one = feTestInt(1), two = feTestInt(2), got;
  feFobMake(&vc, &counted);
  ASSERT_EQ(feMakeDict(&d, 4), 0);
  ASSERT_EQ(feDictPut(&d, &va, &one), 0);
  ASSERT_EQ(feDictPut(&d, &vc, &two), 0);
  // The test, vc and the dictionary key hold one reference each, which makes 3.
  EXPECT_EQ(counted.h.ref, 3);
  ASSERT_EQ(feDictGet(&d, &vc, &got), 0);
  EXPECT_EQ(got.i, 2);
  // va, vc and vb hash alike, since lineMethod returns 77 for each, so the lookup has to tell them
  // apart by record.
  EXPECT_EQ(feDictGet(&d, &vb, &got), FE_UNDEFINED);
  feFree(&vc);
  feFree(&d);
  EXPECT_EQ(counted.h.ref, 1);
  EXPECT_EQ(counted.freed, 0);
}

// An instance executed with the close-on-unwind flag is a source of script
// text, read and pushed back through messages 101 and 102.
struct Source {
  ObjHeader h;
  std::string text;
  size_t at;
  int ungets;
};
// Pushing back is accepted for the character just before at and moves at down by one; another
// character, or a push at the start, is a range error. The read goes through unsigned char, so
// bytes above 127 do not turn negative.
int32_t sourceMethod(void* rec, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  auto* s = static_cast<Source*>(rec);
  switch (msg) {
    case objmFeGetc:
      if (s->at >= s->text.size()) return FE_EOF;
      *reinterpret_cast<int32_t*>(a) = static_cast<unsigned char>(s->text[s->at++]);
      return 0;
    case objmFeUngetc:
      ++s->ungets;
      if (s->at == 0 || s->text[s->at - 1] != static_cast<char>(a)) return FE_RANGECHECK;
      --s->at;
      return 0;
    default: return OBJ_NO_ANSWER;
  }
}

TEST(FeClassSource, ExecutingAnInstanceReadsItsText) {
  ASSERT_EQ(feInitFresh(), 0);
  uint16_t cls = objClassDefD("source", 0, sourceMethod);
  Source src{{cls, 255}, "/fromSource 42 def", 0, 0};
  FeObj v;
  feFobMake(&v, &src);
  v.flags |= FE_EXEC | FE_CLOSEUNWIND;
  EXPECT_EQ(feExecObj(&v), 0);
  // Characters given back are read again, so at still ends at the full length.
  EXPECT_EQ(src.at, src.text.size()) << "read to the end";
  EXPECT_GT(src.ungets, 0) << "the scanner gives back the character after each token";
  FeObj got;
  ASSERT_EQ(feDictGetName(&feUserDict, "fromSource", &got), 0);
  EXPECT_EQ(got.i, 42);
  feClose();
  objClassClose();
}

}  // namespace
