/*
 * Tests the native side of the interpreter's interface: running formatted script text, pushing and
 * popping values, reading them into C++ types, and converting units and coordinates. The fixture
 * starts a fresh interpreter for each test, and some tests then replace entries of feApiSeams with
 * stubs that return recognisable constants or record how they were called. Results come back
 * through the operand stack, user dictionary entries or output arguments. Stubs and hooks record
 * into file-level or static vectors, which are therefore cleared before use, and TearDown puts the
 * replaced entries back.
 */
#include "fe/api.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/op.h"
#include "fe_fixture.h"

namespace {

std::vector<std::string> panics;
int panicHook(int32_t, int64_t, int64_t, void* text) {
  panics.emplace_back(static_cast<const char*>(text));
  return 1;
}

std::vector<int32_t> modes;
// Adding 100 makes a converted coordinate recognisable: 1 becomes 101 and 3 becomes 103, while an
// untouched vector keeps its values.
void recordMode(int32_t mode, const double in[3], double out[3]) {
  modes.push_back(mode);
  for (int k = 0; k < 3; ++k) out[k] = in[k] + 100;
}

// A started interpreter: the services run script and use its stacks.
class FeApi : public ::testing::Test {
 protected:
  // The hook goes in before feInitFresh, so panics raised during start-up are recorded as well.
  void SetUp() override {
    panics.clear();
    modes.clear();
    logSeams.uiEvent = panicHook;
    ASSERT_EQ(feInitFresh(), 0);
  }
  void TearDown() override {
    feClose();
    feApiSeamsReset();
    logSeamsReset();
  }
  // The array takes over the elements: callers free the array and not the strings they put in it,
  // as with mixed in ValueReaders.
  static FeObj array(std::vector<FeObj> elements) {
    FeObj a;
    EXPECT_EQ(feMakeArray(&a, elements.data(), static_cast<int32_t>(elements.size())), 0);
    return a;
  }
  static FeObj real(double d) {
    FeObj v;
    feMakeReal(&v, d);
    return v;
  }
  // Returns a plain copy of the top entry with no feDup, so the stack still owns the value and
  // callers do not free the result.
  static FeObj top() { return *feStackPeek(feOperandStack, 0); }
  static std::string lookup(const char* name) {
    FeObj v;
    if (feDictGetName(&feUserDict, name, &v) != 0) return "undefined";
    std::string s = std::to_string(feValInt(&v));
    feFree(&v);
    return s;
  }
};

TEST_F(FeApi, InitRegistersInOrder) {
  // A started interpreter can already have operators in the table, so the checks begin at the old
  // count and look at the added entries alone.
  const uint32_t before = feOps.count;
  feApiInit();

  const char* const expected[][2] = {
      {"aStringToLengthArray", "SP#O"}, {"aStringToAngleArray", "SP#O"},  {"aStringToAngleArray2", "SP#O"},
      {"aStringToFactorArray", "SP#O"}, {"aAngleArrayToString", "OP#S"},  {"aLengthArrayToString", "OP#S"},
      {"aFactorArrayToString", "OP#S"}, {"aPostFEWindow", "!"},           {"aSetLogFile", "O"},
      {"aDebugProc", "!i"},             {"IsJIS", "!#I"},                  {"aGetCurAppVer", "!#I"}};
  ASSERT_EQ(feOps.count - before, std::size(expected));
  for (uint32_t k = 0; k < std::size(expected); ++k) {
    const FeOpEntry& e = feOps.entries[before + k];
    const char* text;
    int32_t n;
    feNameText(e.name, &text, &n);
    EXPECT_EQ(std::string(text, static_cast<size_t>(n)), expected[k][0]) << k;
    EXPECT_STREQ(e.signature, expected[k][1]) << k;
  }
}

// The parser stubs answer with different constants, so the result tells which service a built-in
// called: 1 for lengths, 2 for both angle parsers, 3 for factors. The formatter stubs print the
// last argument they receive, which shows 255 passed for lengths and -1 for angles and factors.
TEST_F(FeApi, ArrayBuiltInsUseTheUnitsServices) {
  feApiInit();
  // Each built-in reaches its own parser or formatter, at default precision.
  feApiSeams.stringToLength = [](const char*, int32_t, double* out) {
    *out = 1;
    return 0;
  };
  feApiSeams.stringToAngle = [](const char*, int32_t, double* out) {
    *out = 2;
    return 0;
  };
  feApiSeams.expEval = [](const char*, int32_t, double* out) {
    *out = 3;
    return 0;
  };
  feApiSeams.lengthToStr = [](double, char* b, int32_t size, int32_t code) {
    std::snprintf(b, static_cast<size_t>(size), "L%d", code);
    return 0;
  };
  feApiSeams.angleToStr = [](double, char* b, int32_t size, int32_t type) {
    std::snprintf(b, static_cast<size_t>(size), "A%d", type);
    return 0;
  };
  feApiSeams.scalarToStr = [](double, char* b, int32_t size, int32_t digits) {
    std::snprintf(b, static_cast<size_t>(size), "F%d", digits);
    return 0;
  };
  struct Case {
    const char* script;
    const char* result;
  } cases[] = {{"(x) aStringToLengthArray 0 get", "1"},     {"(x) aStringToAngleArray 0 get", "2"},
               {"(x) aStringToAngleArray2 0 get", "2"},    {"(x) aStringToFactorArray 0 get", "3"},
               {"[1 2] aLengthArrayToString", "L255; L255"}, {"[1] aAngleArrayToString", "A-1"},
               {"[1] aFactorArrayToString", "F-1"}};
  for (const Case& c : cases) {
    ASSERT_EQ(feExecute(c.script), 0) << c.script;
    FeObj v;
    fePop(feOperandStack, &v);
    std::string got = feIs(&v, FeType::String) ? feTestText(&v) : std::to_string(static_cast<int>(feValReal(&v)));
    EXPECT_EQ(got, c.result) << c.script;
    feFree(&v);
  }
}

TEST_F(FeApi, ExecfRunsOnlyWhatFits) {
  EXPECT_EQ(feExecf("/x %d def", 42), 0);
  EXPECT_EQ(lookup("x"), "42");
  EXPECT_EQ(feExecf("nosuchname"), FE_UNDEFINED) << "the error comes back";

  // The text with its terminator must fit the 2560-byte buffer.
  const std::string fits = "/y 1 def" + std::string(2559 - 8, ' ');
  // "/y 1 def" is 8 characters and 2551 blanks make it 2559, which leaves one byte for the
  // terminator.
  EXPECT_EQ(feExecf("%s", fits.c_str()), 0);
  EXPECT_EQ(lookup("y"), "1");
  // One more blank gives 2560 characters, or 2561 bytes with the terminator.
  const std::string cut = "/z 1 def" + std::string(2560 - 8, ' ');
  EXPECT_EQ(feExecf("%s", cut.c_str()), FE_LIMITCHECK);
  EXPECT_EQ(lookup("z"), "undefined") << "a text that does not fit runs nothing";
}

TEST_F(FeApi, ValueReaders) {
  FeObj i = feTestInt(7), r = real(2.5), s = feTestStr("abcdef"), n = feTestName("nm");
  FeObj view;
  // An interval of 3 from offset 2 is "cde", so reading view checks that both the offset and the
  // length are honoured.
  ASSERT_EQ(feGetInterval(&s, 2, 3, &view), 0);

  const char* text = "untouched";
  int32_t len = -1;
  struct TextCase {
    const FeObj* v;
    int rc;
    std::string text;
  } texts[] = {{&view, 0, "cde"}, {&n, 0, "nm"}, {&i, FE_TYPECHECK, "untouched"}};
  for (const TextCase& c : texts) {
    // "untouched" has 9 characters, so the type error row shows that neither the pointer nor the
    // length was written. A null value behaves differently: it clears both, as checked after the
    // loop.
    text = "untouched";
    len = 9;
    EXPECT_EQ(feValText(c.v, &text, &len), c.rc);
    EXPECT_EQ(std::string(text, static_cast<size_t>(len)), c.text);
  }
  EXPECT_EQ(feValText(nullptr, &text, &len), FE_TYPECHECK);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(len, 0);

  double d = -1;
  int32_t l = -1;
  EXPECT_EQ(feValNum(&i, &d), 0);
  EXPECT_EQ(d, 7.0);
  EXPECT_EQ(feValNum(&r, &d), 0);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(feValNum(&s, &d), FE_TYPECHECK);
  EXPECT_EQ(d, 2.5) << "untouched on failure";
  EXPECT_EQ(feValLong(&i, &l), 0);
  EXPECT_EQ(l, 7);
  EXPECT_EQ(feValLong(&r, &l), FE_TYPECHECK) << "a real is not an integer";
  EXPECT_EQ(l, 7);

  FeObj three = array({feTestInt(1), real(2.5), feTestInt(3)});
  FeObj two = array({feTestInt(1), feTestInt(2)});
  FeObj mixed = array({feTestInt(1), feTestStr("x"), feTestInt(3)});
  double v3[3] = {-1, -1, -1};
  EXPECT_EQ(feValVect3(&three, v3), 0);
  EXPECT_EQ(v3[1], 2.5);
  for (const FeObj* bad : {&two, &mixed, &i}) {
    double out[3] = {-1, -1, -1};
    EXPECT_EQ(feValVect3(bad, out), FE_TYPECHECK);
    EXPECT_EQ(out[0], -1) << "nothing written on failure";
  }
  double v9[9];
  EXPECT_EQ(feValReal9(&three, v9), FE_TYPECHECK) << "exactly nine";

  // The count goes in as the capacity of out and comes back as the number of elements read. A
  // result of -1 covers two cases: more elements than room, as with three and a capacity of 2, and
  // a non-number in the array, as with mixed, where reading stops after the first element.
  struct RealsCase {
    const FeObj* v;
    int32_t n;
    int rc;
    int32_t read;
  } reals[] = {{&three, 2, -1, 2}, {&three, 5, 0, 3}, {&three, 3, 0, 3}, {&mixed, 5, -1, 1}, {&i, 5, FE_TYPECHECK, 0}};
  for (const RealsCase& c : reals) {
    double out[5] = {};
    int32_t n = c.n;
    EXPECT_EQ(feValReals(c.v, &n, out), c.rc) << c.n;
    EXPECT_EQ(n, c.read) << c.n;
  }

  // This is a plain copy that shares the body of s. ClearFeObj zeroes the copy without releasing
  // the body, since s is still freed below.
  FeObj cleared = s;
  EXPECT_EQ(ClearFeObj(&cleared), 0);
  EXPECT_EQ(cleared.flags, 0);
  EXPECT_EQ(cleared.bits, 0u);

  for (FeObj* v : {&s, &view, &three, &two, &mixed}) feFree(v);
}

TEST_F(FeApi, StackServices) {
  // Values other than a boolean true read as 0, even the integer 1, and the value leaves the stack
  // in each case.
  struct PopCase {
    const char* script;
    int result;
  } bools[] = {{"true", 1}, {"false", 0}, {"1", 0}, {"(t)", 0}};
  for (const PopCase& c : bools) {
    ASSERT_EQ(feExecute(c.script), 0);
    EXPECT_EQ(fePopBool(), c.result) << c.script;
    EXPECT_EQ(feStackDepth(feOperandStack), 0) << c.script << ": popped and released";
  }
  EXPECT_EQ(fePopBool(), 0) << "an empty stack is false";

  int32_t n = -1;
  feLongPush(-5);
  EXPECT_EQ(feLongPop(&n), 0);
  EXPECT_EQ(n, -5);
  feRealPush(1.5);
  EXPECT_EQ(feLongPop(&n), FE_TYPECHECK);
  EXPECT_EQ(feStackDepth(feOperandStack), 0) << "a real is popped all the same";
  EXPECT_EQ(feLongPop(&n), FE_STACKUNDERFLOW);

  EXPECT_EQ(feStrPush("abc", 3), 0);
  FeObj t = top();
  EXPECT_EQ(feTestText(&t), "abc");
  EXPECT_EQ(feMarkPush(), 0);
  EXPECT_TRUE(feIs(feStackPeek(feOperandStack, 0), FeType::Mark));
  EXPECT_EQ(feFobPush(nullptr), 0);
  EXPECT_TRUE(feIs(feStackPeek(feOperandStack, 0), FeType::Null));
  feStackClear(feOperandStack);

  const double values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int32_t count : {0, 3, 9}) {
    FeObj a;
    ASSERT_EQ(feMakeRealArray(&a, values, count), 0);
    ASSERT_EQ(a.len, count);
    for (int32_t k = 0; k < count; ++k) {
      EXPECT_TRUE(feIs(feArrayAt(&a, k), FeType::Real));
      EXPECT_EQ(feValReal(feArrayAt(&a, k)), values[k]);
    }
    feFree(&a);
  }
}

TEST_F(FeApi, InstancesPushedHoldAReference) {
  static int freed;
  freed = 0;
  uint16_t cls = objClassDefD("probe", 0, [](void*, int32_t msg, intptr_t, intptr_t, intptr_t) {
    if (msg == objmFree) ++freed;
    return 0;
  });
  // The test holds one reference. The push adds the second and clearing the stack drops it again,
  // so the count goes 1, 2, 1 and no free message is sent.
  ObjHeader rec{cls, 1};
  ASSERT_EQ(feFobPush(&rec), 0);
  EXPECT_EQ(rec.ref, 2);
  feStackClear(feOperandStack);
  EXPECT_EQ(rec.ref, 1);
  EXPECT_EQ(freed, 0);
  objClassClose();
}

TEST_F(FeApi, WorkPlaneConversions) {
  feApiSeams.wpXVect = recordMode;
  // The marshaller's kinds and the push modes both map onto the four
  // conversions; anything else leaves the values alone.
  struct Case {
    // Kinds 257 and 258 are kinds 1 and 2 plus 256, and that step moves the mode by 2: 1 gives 0,
    // 257 gives 2.
    int32_t kind;
    int32_t mode;  // -1: not converted
  } kinds[] = {{1, 0}, {2, 1}, {257, 2}, {258, 3}, {0, -1}, {3, -1}, {256, -1}};
  for (const Case& c : kinds) {
    modes.clear();
    panics.clear();
    double xyz[3] = {1, 2, 3};
    feArgWPConvert(xyz, c.kind);
    if (c.mode < 0) {
      EXPECT_TRUE(modes.empty()) << c.kind;
      EXPECT_EQ(xyz[0], 1) << c.kind;
      EXPECT_EQ(panics, std::vector<std::string>{"bad flag"}) << c.kind;
    } else {
      EXPECT_EQ(modes, std::vector<int32_t>{c.mode}) << c.kind;
      EXPECT_EQ(xyz[2], 103) << c.kind;
      EXPECT_TRUE(panics.empty()) << c.kind;
    }
  }

  // Here the numbering differs from feArgWPConvert: mode 0 selects conversion 3 and mode 1 selects
  // conversion 2. Modes 2 and -1 still succeed and push the vector as given.
  struct PushCase {
    int32_t mode;
    int32_t wp;  // -1: pushed unchanged
  } pushes[] = {{0, 3}, {1, 2}, {2, -1}, {-1, -1}};
  for (const PushCase& c : pushes) {
    modes.clear();
    const double xyz[3] = {1, 2, 3};
    ASSERT_EQ(feVect3Push(c.mode, xyz), 0);
    FeObj a = top();
    ASSERT_TRUE(feIs(&a, FeType::Array));
    ASSERT_EQ(a.len, 3);
    EXPECT_TRUE(feIs(feArrayAt(&a, 0), FeType::Real));
    EXPECT_EQ(feValReal(feArrayAt(&a, 0)), c.wp < 0 ? 1 : 101) << c.mode;
    EXPECT_EQ(modes, c.wp < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.wp}) << c.mode;
    feStackClear(feOperandStack);
  }
}

TEST_F(FeApi, UnitKinds) {
  // The units services see the dimension each kind asks for.
  static std::vector<int32_t> dims;
  dims.clear();
  // Hands out a buffer from strMake, which the loop below releases with strFree. The number is cut
  // to an integer, so 2.5 shows up as "v2".
  feApiSeams.cv2s = [](double v, int32_t dim, char** text, int32_t* length) {
    dims.push_back(dim);
    std::string s = "v" + std::to_string(static_cast<int>(v));
    *length = static_cast<int32_t>(s.size());
    *text = strMake(s.data(), *length, nullptr);
    return 0;
  };
  feApiSeams.cs2v = [](const char* text, int32_t length, int32_t dim, double* out) {
    dims.push_back(dim);
    if (length == 3 && std::string(text, 3) == "bad") return -4135;
    *out = std::strtod(std::string(text, static_cast<size_t>(length)).c_str(), nullptr);
    return 0;
  };

  FeObj i = feTestInt(12), r = real(2.5), s = feTestStr("x");
  // Angles are held as turns and written in degrees: 2.5 * 360 = 900. Neither they nor integers
  // pass through cv2s, which is why dims collects just three entries.
  struct ToText {
    const char* kind;
    const FeObj* v;
    int rc;
    const char* text;
  } toText[] = {{"len", &r, 0, "v2"},          {"lenght", &i, 0, "v12"},   {"sca", &i, 0, "v12"},
                {"ang", &r, 0, "900"},         {"int", &i, 0, "12"},       {"int", &r, FE_TYPECHECK, nullptr},
                {"len", &s, FE_TYPECHECK, nullptr}, {"mm", &i, -1, nullptr}, {"xyz", &i, -1, nullptr}};
  for (const ToText& c : toText) {
    char* text = nullptr;
    int32_t len = -1;
    EXPECT_EQ(unitValToStr(c.kind, c.v, &text, &len), c.rc) << c.kind;
    if (c.text) {
      ASSERT_NE(text, nullptr) << c.kind;
      EXPECT_EQ(std::string(text, static_cast<size_t>(len)), c.text) << c.kind;
      EXPECT_EQ(text[len], '\0');
    } else {
      EXPECT_EQ(text, nullptr) << c.kind;
    }
    strFree(&text);
  }
  EXPECT_EQ(dims, (std::vector<int32_t>{1, 1, 0})) << "lengths in dimension 1, plain values in 0";

  // Angles go the other way, 90 / 360 = 0.25. Integers round halves upwards, so 2.5 gives 3 and
  // -2.5 gives -2, and 1e12 stops at 2147483647. On failure out keeps its Empty type.
  struct ToValue {
    const char* kind;
    const char* text;
    int rc;
    FeType type;
    double value;
  } toValue[] = {{"len", "2.5", 0, FeType::Real, 2.5},      {"sca", "3", 0, FeType::Real, 3},
                 {"ang", "90", 0, FeType::Real, 0.25},      {"int", "2.5", 0, FeType::Int, 3},
                 {"int", "-2.5", 0, FeType::Int, -2},       {"int", "1e12", 0, FeType::Int, 2147483647},
                 {"len", "bad", -4135, FeType::Empty, 0},   {"in", "1", -1, FeType::Empty, 0}};
  for (const ToValue& c : toValue) {
    FeObj out{};
    EXPECT_EQ(unitStrToVal(c.kind, c.text, static_cast<int32_t>(std::strlen(c.text)), &out), c.rc) << c.text;
    EXPECT_EQ(feTypeOf(&out), c.type) << c.text;
    if (c.type != FeType::Empty) {
      EXPECT_EQ(feNumVal(&out), c.value) << c.text;
    }
  }
  feFree(&s);
}

}  // namespace
