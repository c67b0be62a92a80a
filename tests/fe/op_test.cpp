/*
 * Checks operators made from a C++ handler and a signature string. Installing one compiles the
 * signature, compares it with the handler's parameters and enters the operator in the system
 * dictionary; a call then converts operands from the stack, runs the handler and pushes its
 * outputs. The handlers note what they received in the shared vector calls, which tests clear
 * before they read it. Most expectations compare the return code with the printed operand stack,
 * since a failed call has to leave its operands in place.
 */
#include <string>
#include <vector>

#include "base/alloc.h"
#include "fe/api.h"
#include "fe/op.h"
#include "fe_fixture.h"

namespace {

class FeOp : public FeTest {
 protected:
  // Makes feSystemDict refer to the fixture's systemdict, so that what registration enters there
  // is what op() finds. With feEnterOps false, a registration is only compared with the existing
  // entry.
  void SetUp() override {
    FeTest::SetUp();
    feDup(&systemdict, &feSystemDict);
    feEnterOps = true;
  }
  // Resets the hooks and the mismatch count that tests change, so that none leak into the next
  // test, and runs the base teardown last. feEnterOps is not reset here because SetUp sets it
  // again.
  void TearDown() override {
    feStackClear(feOperandStack);
    feFree(&feSystemDict);
    feOpTableFree();
    feInstOps = FeInstOps{};
    feOpMismatches = 0;
    feApiSeamsReset();
    FeTest::TearDown();
  }
  FeObj op(const char* name) {
    FeObj k = feTestName(name), v;
    EXPECT_EQ(feDictGet(&systemdict, &k, &v), 0) << name;
    return v;
  }
  // ASSERT_EQ returns from this helper only, so the calling test goes on after a failed push.
  void push(FeObj v) { ASSERT_EQ(fePushFree(&feOperandStack, &v), 0); }
  void pushInts(std::initializer_list<int32_t> ns) {
    for (int32_t n : ns) push(feTestInt(n));
  }
  // Prints from the deepest operand to the top, so the rightmost text is the top of the stack. It
  // clears feTestOut for every operand; output a test wants to check must be read before this
  // call.
  std::string stackText() {
    std::string out;
    for (int32_t d = feStackDepth(feOperandStack) - 1; d >= 0; --d) {
      feTestOut().clear();
      fePrint(feStackPeek(feOperandStack, d), 1);
      out += feTestOut() + (d ? " " : "");
    }
    return out;
  }
};

// Handlers.
std::vector<std::string> calls;
int addI(int32_t a, int32_t b, int32_t* out) {
  *out = a + b;
  return 0;
}
int takeReal(double r) {
  calls.push_back(std::to_string(r));
  return 0;
}
int takeInt(int32_t n) {
  calls.push_back(std::to_string(n));
  return 0;
}
// Takes raw slots: the two elements of an A{II} group arrive as consecutive slots, not as an
// array.
int pair(const FeArgSlot* g) {
  calls.push_back(std::to_string(g[0].i) + "," + std::to_string(g[1].i));
  return 0;
}
int paramToInst(intptr_t param, void** out) {
  calls.push_back(reinterpret_cast<const char*>(param));
  *out = nullptr;
  return 0;
}
// The record is static because the instance on the stack still points to it after the handler
// returns.
int giveInst(void** out) {
  static int record;
  *out = &record;
  return 0;
}
int three(int32_t a, int32_t b, int32_t c) {
  calls.push_back(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
  return 0;
}
int boolConst(int32_t b) {
  calls.push_back(b ? "true" : "false");
  return 0;
}
int inst(void* rec) {
  calls.push_back(rec ? "record" : "null");
  return 0;
}
// Writes its output and then reports an error, which shows whether a call keeps or drops the
// output of a failing handler.
int fails(int32_t, int32_t* out) {
  *out = 42;
  return 5;
}
int twoOut(int32_t* a, int32_t* b) {
  *a = 1;
  *b = 2;
  return 0;
}
int point(FeArgSlot* g) {
  g[0].r = 1;
  g[1].r = 2;
  g[2].r = 3;
  return 0;
}
int bare() {
  calls.push_back("bare");
  return FE_RANGECHECK;
}
int first() { return 1; }
int second() { return 2; }
// An S argument carries its length, while a C argument is read up to its terminating zero. The
// result is one character longer than the input, so abc gives abc! with length 4.
int texts(FeText s, const char* c, FeTextOut* out) {
  calls.push_back(std::string(s.text, s.length) + "|" + c);
  out->length = s.length + 1;
  out->text = strMake(nullptr, out->length, nullptr);
  std::memcpy(out->text, s.text, static_cast<size_t>(s.length));
  out->text[s.length] = '!';
  return 0;
}
// Reads a.values[0], r.values[1] and t.texts[0] without looking at the counts, so the arrays
// passed in need at least 1, 2 and 1 elements.
int arrays(FeIntArray a, FeRealArray r, FeTextArray t) {
  std::string s = std::to_string(a.count) + ":" + std::to_string(a.values[0]) + " " + std::to_string(r.count) +
                  ":" + std::to_string(r.values[1]) + " " + std::to_string(t.count) + ":" +
                  std::string(t.texts[0].text, t.texts[0].length);
  calls.push_back(s);
  return 0;
}
// Does nothing, so the return code of a c20 or c21 call tells only whether the operands could be
// converted.
int cgroup(const FeArgSlot*) { return 0; }
int objCopy(const FeObj* in, FeObj* out) {
  feDup(in, out);
  return 0;
}

// The operand count is the number of stack entries a call pops. A group counts once whatever it
// holds, a repeat counts each time, and constants and outputs count nothing: I<1>II needs 2 and
// A{A{I}I} needs 1. The item limit applies to the whole signature, so 200I 57I fails just as 257I
// does. The last two rows differ by one level of nesting, and only the deeper one is refused.
TEST_F(FeOp, SignatureGrammar) {
  struct Case {
    const char* sig;
    int rc;
    int32_t operands;
  } cases[] = {
      {"O", 0, 1},           {"II#I", 0, 2},       {"!P#Q", 0, 0},        {"I<1>II", 0, 2},
      {"B<false>", 0, 0},    {"A{II}", 0, 1},      {"AP{3D}", 0, 1},      {"#AP{3D}", 0, 0},
      {"Q[group]", 0, 1},    {" I \t\r\nL ", 0, 2}, {"4I", 0, 4},          {"#2I", 0, 0},
      {"AI AR AS Ai", 0, 4}, {"I<abc>", 0, 1},     {"OO#O /a \\/ note/", 0, 2}, {"A{A{I}I}", 0, 1},
      {"0I", FE_SYNTAXERROR, 0},   {"X", FE_SYNTAXERROR, 0},      {"D", FE_SYNTAXERROR, 0},
      {"#P", FE_SYNTAXERROR, 0},   {"#AI", FE_SYNTAXERROR, 0},    {"#I<1>", FE_SYNTAXERROR, 0},
      {"#Q[x]", FE_SYNTAXERROR, 0}, {"2A{I}", FE_SYNTAXERROR, 0}, {"A I", FE_SYNTAXERROR, 0},
      {"S<abc", FE_SYNTAXERROR, 0}, {"Q[abc", FE_SYNTAXERROR, 0}, {"I/abc", FE_SYNTAXERROR, 0},
      {"A{I", FE_SYNTAXERROR, 0},  {"}", FE_SYNTAXERROR, 0},      {"#A{O}", FE_SYNTAXERROR, 0},
      {"257I", FE_SYNTAXERROR, 0}, {"200I 57I", FE_SYNTAXERROR, 0}, {"I#I#I", FE_SYNTAXERROR, 0},
      {"A{A{A{A{A{A{A{A{A{A{A{A{A{A{A{A{A{I}}}}}}}}}}}}}}}}}", FE_SYNTAXERROR, 0},
      {"A{A{A{A{A{A{A{A{A{A{A{A{A{A{A{A{I}}}}}}}}}}}}}}}}", 0, 1},
  };
  for (const Case& c : cases) {
    FeArgCode code;
    EXPECT_EQ(feArgCompile(c.sig, &code), c.rc) << c.sig;
    // Refused signatures are checked by return code alone; the 0 in their rows is a filler.
    if (c.rc == 0) {
      EXPECT_EQ(code.operands, c.operands) << c.sig;
    }
  }
}

// The text in angle brackets is converted by the item's type. For B, a beginning of the word true
// such as tr gives 1, but trux gives 0. For I, -3.9 is cut towards zero to -3, 16#FF is read in
// base 16 as 255, and 1e20 is held at INT32_MAX. For R, e2 without leading digits is 100. I<abc>
// is no number, so the item stays an ordinary operand.
TEST_F(FeOp, Constants) {
  struct Case {
    const char* sig;
    bool constant;
    int32_t i;
    double r;
    const char* text;
  } cases[] = {
      {"B<false>", true, 0, 0, ""}, {"B<true>", true, 1, 0, ""},  {"B<tr>", true, 1, 0, ""},
      {"B<trux>", true, 0, 0, ""},  {"I<-3.9>", true, -3, 0, ""}, {"I<16#FF>", true, 255, 0, ""},
      {"I<abc>", false, 0, 0, ""},  {"R<2.5>", true, 0, 2.5, ""}, {"R<e2>", true, 0, 100, ""},
      {"S<a\\tb\\101\\)>", true, 0, 0, "a\tbA)"}, {"O<1>", false, 0, 0, ""},
      {"I<1e20>", true, INT32_MAX, 0, ""},
  };
  for (const Case& c : cases) {
    FeArgCode code;
    ASSERT_EQ(feArgCompile(c.sig, &code), 0) << c.sig;
    const FeArgItem& it = code.inputs[0];
    EXPECT_EQ(it.constant, c.constant) << c.sig;
    if (!c.constant) continue;
    EXPECT_EQ(it.ivalue, c.i) << c.sig;
    EXPECT_EQ(it.rvalue, c.r) << c.sig;
    EXPECT_EQ(it.text, c.text) << c.sig;
  }
  FeArgCode code;
  // Only the part after the colon is kept as the class name.
  ASSERT_EQ(feArgCompile("2Q[ns:group]", &code), 0);
  EXPECT_EQ(code.inputs[0].text, "group");
  EXPECT_EQ(code.inputs[1].text, "") << "the annotation names the first item only";
  ASSERT_EQ(feArgCompile("2S<ab>", &code), 0);
  EXPECT_EQ(code.inputs[1].text, "ab") << "a constant repeats with its item";
  EXPECT_EQ(code.operands, 0);
}

// addI takes two integers and gives one, so a real input, a missing output and a second output are
// each refused. These signatures are well formed; the syntax error comes from comparing them with
// the handler's parameters.
TEST_F(FeOp, HandlersMustFitTheirSignature) {
  EXPECT_EQ((feInstallOpDS<addI>("add1", "II#I")), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ((feInstallOpDS<addI>("add2", "IR#I")), FE_SYNTAXERROR);
  EXPECT_EQ((feInstallOpDS<addI>("add3", "II")), FE_SYNTAXERROR);
  EXPECT_EQ((feInstallOpDS<addI>("add4", "II#II")), FE_SYNTAXERROR);
  EXPECT_EQ((feInstallOpDS<bare>("bare", "I")), FE_SYNTAXERROR);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("does not fit"), std::string::npos);
  EXPECT_EQ(feOps.count, 1u) << "no entry for a refused registration";

  feTestOut().clear();
  // A signature that cannot be parsed is reported through the interpreter's own output, not on
  // stderr like a misfit.
  EXPECT_EQ((feInstallOpDS<takeInt>("bad", "Z")), FE_SYNTAXERROR);
  EXPECT_EQ(feTestOut(), "[feMakeOp] Error: name 'bad', argstr 'Z'\n");
}

TEST_F(FeOp, OperandsConvertAndFailuresPutThemBack) {
  calls.clear();
  ASSERT_EQ((feInstallOpDS<addI>("addi", "II#I")), 0);
  ASSERT_EQ((feInstallOpDS<takeReal>("real", "R")), 0);
  ASSERT_EQ((feInstallOpDS<takeInt>("int", "I")), 0);
  ASSERT_EQ((feInstallOpDS<pair>("pair", "A{II}")), 0);
  FeObj addi = op("addi"), real = op("real"), integer = op("int"), p = op("pair");
  EXPECT_EQ(addi.flags, 0x11B);

  pushInts({7});
  EXPECT_EQ(feOpCall(&addi), FE_STACKUNDERFLOW);
  EXPECT_EQ(stackText(), "7");
  // The 7 put back by the failed call is still there, so one more integer is enough: 7 + 5 = 12.
  pushInts({5});
  EXPECT_EQ(feOpCall(&addi), 0);
  EXPECT_EQ(stackText(), "12");
  feStackClear(feOperandStack);

  pushInts({3});
  EXPECT_EQ(feOpCall(&real), 0);
  EXPECT_EQ(calls.back(), "3.000000");
  FeObj r;
  // An integer is accepted where a real is wanted, but not the reverse: even the whole number 3.0
  // fails for I. It prints as 3, like an integer.
  feMakeReal(&r, 3.0);
  push(r);
  EXPECT_EQ(feOpCall(&integer), FE_TYPECHECK);
  EXPECT_EQ(stackText(), "3");
  feStackClear(feOperandStack);

  // A{II} wants exactly two integers. Three or one elements fail on length; {1, 2.5} has the right
  // length and fails on the type of its second element.
  struct Group {
    std::vector<double> elems;
    bool real;
    int rc;
  } groups[] = {{{1, 2, 3}, false, FE_LENGTHCHECK}, {{1, 2.5}, true, FE_TYPECHECK},
                {{1}, false, FE_LENGTHCHECK},       {{4, 5}, false, 0}};
  for (const Group& g : groups) {
    FeObj a;
    ASSERT_EQ(feMakeArray(&a, nullptr, static_cast<int32_t>(g.elems.size())), 0);
    for (size_t k = 0; k < g.elems.size(); ++k) {
      FeObj e;
      if (g.real && k == 1) feMakeReal(&e, g.elems[k]);
      else feMakeInt(&e, static_cast<int32_t>(g.elems[k]));
      feArrayPut(&a, static_cast<int32_t>(k), &e);
    }
    push(a);
    EXPECT_EQ(feOpCall(&p), g.rc);
    EXPECT_EQ(feStackDepth(feOperandStack), g.rc ? 1 : 0) << "the array is back after a failure";
    feStackClear(feOperandStack);
  }
  EXPECT_EQ(calls.back(), "4,5");
}

TEST_F(FeOp, ParameterConstantsAndInstances) {
  calls.clear();
  static int retained;
  retained = 0;
  feInstOps.retain = [](void*) { ++retained; };
  // Release has nothing to do because the records in this test are static variables.
  feInstOps.release = [](void*) {};
  // Returns 0, meaning not a member, for group and 1 for other classes. The same record is
  // therefore refused by grp and accepted by line.
  feInstOps.inClass = [](void*, const char* cls) { return std::strcmp(cls, "group") == 0 ? 0 : 1; };
  // The pointer travels as an integer parameter and is read only when the operator runs, so the
  // text must outlive the registration.
  static const char kLast[] = "last";
  ASSERT_EQ((feInstallOpDS<paramToInst>("param", "!P#Q", reinterpret_cast<intptr_t>(kLast))), 0);
  ASSERT_EQ((feInstallOpDS<giveInst>("give", "#Q")), 0);
  ASSERT_EQ((feInstallOpDS<three>("three", "I<1>II")), 0);
  ASSERT_EQ((feInstallOpDS<boolConst>("no", "B<false>")), 0);
  ASSERT_EQ((feInstallOpDS<boolConst>("yes", "B<true>")), 0);
  ASSERT_EQ((feInstallOpDS<inst>("grp", "Q[group]")), 0);
  ASSERT_EQ((feInstallOpDS<inst>("line", "Q[line]")), 0);

  pushInts({9});
  FeObj o = op("param");
  ASSERT_EQ(feOpCall(&o), 0);
  EXPECT_EQ(calls.back(), "last");
  EXPECT_EQ(stackText(), "9 -null-") << "nothing popped; a null record gives null";
  o = op("give");
  ASSERT_EQ(feOpCall(&o), 0);
  EXPECT_TRUE(feIs(feStackPeek(feOperandStack, 0), FeType::Instance));
  EXPECT_EQ(retained, 1);
  feStackClear(feOperandStack);

  // The constant fills the first parameter without touching the stack; 2 and 3 go to the remaining
  // two in the order they were pushed.
  pushInts({2, 3});
  o = op("three");
  ASSERT_EQ(feOpCall(&o), 0);
  EXPECT_EQ(calls.back(), "1 2 3");
  EXPECT_EQ(feStackDepth(feOperandStack), 0);
  o = op("no");
  ASSERT_EQ(feOpCall(&o), 0);
  EXPECT_EQ(calls.back(), "false");
  o = op("yes");
  ASSERT_EQ(feOpCall(&o), 0);
  EXPECT_EQ(calls.back(), "true");

  FeObj null, record{};
  feMakeNull(&null);
  // Null passes as a null pointer although the hook answers 0 for group, so the class test does
  // not apply to it.
  push(null);
  o = op("grp");
  ASSERT_EQ(feOpCall(&o), 0);
  EXPECT_EQ(calls.back(), "null");
  static int rec;
  record.flags = 0x006;
  record.inst = &rec;
  push(record);
  EXPECT_EQ(feOpCall(&o), FE_TYPECHECK) << "an instance of an unrelated class";
  // The refused record is still on the stack, and line takes it from there without another push.
  o = op("line");
  ASSERT_EQ(feOpCall(&o), 0);
  EXPECT_EQ(calls.back(), "record");
}

// A leading ! makes the call ignore the handler's return code. The handler returns 5 after writing
// 42: keep pushes the 42 and succeeds, while raise passes on the 5 and drops the output.
TEST_F(FeOp, ResultsAndTheIgnoreFlag) {
  calls.clear();
  ASSERT_EQ((feInstallOpDS<fails>("keep", "!I#I")), 0);
  ASSERT_EQ((feInstallOpDS<fails>("raise", "I#I")), 0);
  ASSERT_EQ((feInstallOpDS<twoOut>("two", "#II")), 0);
  ASSERT_EQ((feInstallOpDS<point>("pt", "#AP{3D}")), 0);
  ASSERT_EQ((feInstallOpDS<bare>("bare", "")), 0);

  pushInts({1});
  FeObj o = op("keep");
  EXPECT_EQ(feOpCall(&o), 0);
  EXPECT_EQ(stackText(), "42");
  o = op("raise");
  EXPECT_EQ(feOpCall(&o), 5);
  EXPECT_EQ(stackText(), "42") << "the operand is back and nothing pushed";
  feStackClear(feOperandStack);

  o = op("two");
  ASSERT_EQ(feOpCall(&o), 0);
  EXPECT_EQ(stackText(), "1 2");
  feStackClear(feOperandStack);

  feApiSeams.wpXVect = [](int32_t mode, const double* in, double* out) {
    EXPECT_EQ(mode, 2) << "a point output goes from world to work-plane coordinates";
    for (int k = 0; k < 3; ++k) out[k] = in[k] * 10;
  };
  o = op("pt");
  ASSERT_EQ(feOpCall(&o), 0);
  EXPECT_EQ(stackText(), "[10 20 30 ]");
  FeObj* arr = feStackPeek(feOperandStack, 0);
  // Whole reals print like integers, so the printed text alone cannot prove the element type.
  EXPECT_TRUE(feIs(feArrayAt(arr, 0), FeType::Real));
  feStackClear(feOperandStack);

  pushInts({4});
  o = op("bare");
  EXPECT_EQ(feOpCall(&o), FE_RANGECHECK);
  EXPECT_EQ(calls.back(), "bare");
  EXPECT_EQ(stackText(), "4") << "nothing popped for an empty signature";
}

TEST_F(FeOp, TextsArraysAndTemporaries) {
  calls.clear();
  ASSERT_EQ((feInstallOpDS<texts>("texts", "SC#S")), 0);
  ASSERT_EQ((feInstallOpDS<arrays>("arrays", "AI AR AS")), 0);
  ASSERT_EQ((feInstallOpDS<cgroup>("c20", "A{20C}")), 0);
  ASSERT_EQ((feInstallOpDS<cgroup>("c21", "A{21C}")), 0);
  ASSERT_EQ((feInstallOpDS<objCopy>("obj", "O#O")), 0);

  // A name is accepted where S asks for a text.
  push(feTestName("abc"));
  push(feTestStr("de"));
  FeObj o = op("texts");
  ASSERT_EQ(feOpCall(&o), 0);
  EXPECT_EQ(calls.back(), "abc|de");
  EXPECT_EQ(stackText(), "(abc!)");
  feStackClear(feOperandStack);

  FeObj ai, ar, as, e;
  ASSERT_EQ(feMakeArray(&ai, nullptr, 2), 0);
  e = feTestInt(7);
  feArrayPut(&ai, 0, &e);
  feArrayPut(&ai, 1, &e);
  // The array mixes the integer 7 with the real 0.5; AR converts the integer elements to reals.
  ASSERT_EQ(feMakeArray(&ar, nullptr, 2), 0);
  feArrayPut(&ar, 0, &e);
  feMakeReal(&e, 0.5);
  feArrayPut(&ar, 1, &e);
  ASSERT_EQ(feMakeArray(&as, nullptr, 1), 0);
  e = feTestStr("txt");
  feArrayPut(&as, 0, &e);
  push(ai);
  push(ar);
  push(as);
  o = op("arrays");
  ASSERT_EQ(feOpCall(&o), 0);
  EXPECT_EQ(calls.back(), "2:7 2:0.500000 1:txt");

  // Both arrays match the length in their signature, so the refusal of 21 comes from the number of
  // C items one call can take, not from a length check.
  for (int n : {20, 21}) {
    FeObj a;
    ASSERT_EQ(feMakeArray(&a, nullptr, n), 0);
    for (int k = 0; k < n; ++k) {
      FeObj s = feTestStr("x");
      feArrayPut(&a, k, &s);
    }
    push(a);
    o = op(n == 20 ? "c20" : "c21");
    EXPECT_EQ(feOpCall(&o), n == 20 ? 0 : FE_TYPECHECK) << n;
    feStackClear(feOperandStack);
  }

  // Follows the reference count: s holds one and the pushed copy a second. The handler's duplicate
  // replaces the popped operand, and clearing the stack drops it, so 1 must remain. A leaked
  // operand would leave 2.
  FeObj s = feTestStr("shared");
  fePushCopy(&feOperandStack, &s);
  o = op("obj");
  ASSERT_EQ(feOpCall(&o), 0);
  EXPECT_EQ(feStackPeek(feOperandStack, 0)->str, s.str);
  feStackClear(feOperandStack);
  EXPECT_EQ(s.str->head.ref, 1u) << "the popped operand was released";
  feFree(&s);
}

TEST_F(FeOp, RegisteringANameTwice) {
  feTestOut().clear();
  ASSERT_EQ((feInstallOpDS<first>("dup", "")), 0);
  ASSERT_EQ((feInstallOpDS<second>("dup", "")), 0);
  EXPECT_EQ(feTestOut(), "[feInstallOpDict] Warning: Operator dup defined more than once.\n");
  FeObj o = op("dup");
  EXPECT_EQ(feOpCall(&o), 2) << "the later registration answers";
  // The first entry stays in the table, so the indexes of operators registered earlier do not
  // shift.
  EXPECT_EQ(feOps.count, 2u);

  // Names entered from an image under other indexes are reported.
  feEnterOps = false;
  // The dictionary still holds dup under index 1 while this registration takes index 2. The report
  // therefore names dup on both sides: the indexes differ, not the names.
  testing::internal::CaptureStderr();
  ASSERT_EQ((feInstallOpDS<first>("dup", "")), 0);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(feOpMismatches, 1u);
  EXPECT_NE(log.find("name mismatch dup!=dup"), std::string::npos);
}

TEST_F(FeOp, PrintingAndEquality) {
  ASSERT_EQ((feInstallOpDS<first>("first", "")), 0);
  ASSERT_EQ((feInstallOpDS<second>("second", "")), 0);
  FeObj a = op("first"), b = op("second"), i = feTestInt(0);
  EXPECT_EQ(printed(&a, 1), "--first--");
  EXPECT_EQ(printed(&a, 0), "first");
  feTestOut().clear();
  feOpPrint(&b, 1);
  EXPECT_EQ(feTestOut(), "--second--");
  // The comparison returns 0 for equal, like an error code, and not a truth value.
  EXPECT_EQ(feOpEqual(&a, &a), 0);
  EXPECT_EQ(feOpEqual(&a, &b), FE_NOTEQUAL);
  // The operator registered first has index 0, the same number as this integer, so the types must
  // be compared as well.
  EXPECT_EQ(feOpEqual(&a, &i), FE_NOTEQUAL);
}

// A built-in registered through the C form plug-ins call: its handler reads
// one slot per signature item, inputs in order then outputs, and what it
// leaves in an output slot reaches the operand stack.
// "text count #text": the text repeated count times; a negative count fails
// with the handler's own code.
int repeatSlots(FeArgSlot* slots) {
  const FeText in = slots[0].s;
  const int32_t count = slots[1].i;
  // Returns before the output slot is written, so a failing call leaves no text behind to be
  // released.
  if (count < 0) return -7;
  FeTextOut& out = slots[2].sout;
  out.length = in.length * count;
  out.text = static_cast<char*>(uAlloc(nullptr, nullptr, out.length + 1, 1));
  // Cycles through the input, so ab with count 3 fills 6 characters. With an empty input the
  // output length is 0 and the loop never reaches the division by in.length.
  for (int32_t k = 0; k < out.length; ++k) out.text[k] = in.text[k % in.length];
  return 0;
}

TEST_F(FeOp, CHandlerReadsItsSlotsInSignatureOrder) {
  ASSERT_EQ(feInstallOpDS("repeat", repeatSlots, "SI#S", 0), 0);
  FeObj repeat = op("repeat");
  push(feTestStr("ab"));
  pushInts({3});
  ASSERT_EQ(feOpCall(&repeat), 0);
  EXPECT_EQ(stackText(), "(ababab)");
  feStackClear(feOperandStack);
  push(feTestStr("ab"));
  pushInts({-1});
  EXPECT_EQ(feOpCall(&repeat), -7);
}

TEST_F(FeOp, CFormWithoutHandlerOrWithABadSignatureRegistersNothing) {
  EXPECT_EQ(feInstallOpDS("none", nullptr, "I", 0), FE_TYPECHECK);
  EXPECT_EQ(feInstallOpDS("bad", repeatSlots, "Z", 0), FE_SYNTAXERROR);
  EXPECT_EQ(feOps.count, 0u);
}

}  // namespace

namespace {

// A handler that makes many operators, as a lazy marker or a plug-in does,
// so that the table holding its own entry moves while it runs.
int growTable(int32_t n, int32_t* out) {
  // Each round adds a table entry even if the name exists already, so a second run in the same
  // test grows the table again.
  for (int32_t i = 0; i < n; ++i) {
    const std::string name = "grown" + std::to_string(i);
    if (int rc = feInstallOpDS<addI>(name.c_str(), "II#I")) return rc;
  }
  *out = n + 1;
  return 0;
}
int growTableMixed(int32_t n, const FeObj* o, int32_t* out) {
  (void)o;
  return growTable(n, out);
}

// A call must not keep a pointer into the operator table while the handler runs, because the
// outputs are still to be converted after the table has moved. The result 250 + 1 = 251 shows that
// the signature was still readable.
TEST_F(FeOp, AResultIsPushedWhenTheHandlerMovedTheOperatorTable) {
  ASSERT_EQ((feInstallOpDS<growTable>("grow", "I#I")), 0);
  ASSERT_EQ((feInstallOpDS<growTableMixed>("growmixed", "IO#I")), 0);
  for (const char* name : {"grow", "growmixed"}) {
    FeObj g = op(name);
    pushInts({250});
    // growmixed takes an extra object operand, which must lie above the count.
    if (std::string(name) == "growmixed") pushInts({0});
    ASSERT_EQ(feOpCall(&g), 0) << name;
    EXPECT_EQ(stackText(), "251") << name;
    feStackClear(feOperandStack);
  }
}

}  // namespace
