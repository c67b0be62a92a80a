// Attribute access from native code by kind code, and objects made from
// key/value lists, against a class that keeps whatever it is given.
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "misc_testing.h"

namespace {

using misc_testing::AttrRec;
using misc_testing::attrFind;
using misc_testing::attrMethod;
using misc_testing::attrNew;
using misc_testing::classLog;
using misc_testing::MiscFixture;

// Drives objGetAttr, objPutAttr and objCreate against the "kxattr" class. Small helpers build
// interpreter values, ObjAttrTest puts them into one record through the class's own put message,
// and the tests read results back through the native calls or straight from the record's list. The
// counters in classLog show whether a call reached the class at all. The record lives strictly
// inside the interpreter's lifetime: it is made after the base SetUp and freed before the base
// TearDown.
FeObj num(double d) {
  FeObj v;
  feMakeReal(&v, d);
  return v;
}
FeObj num(int32_t i) {
  FeObj v;
  feMakeInt(&v, i);
  return v;
}
FeObj array(std::vector<FeObj> elems) {
  FeObj v;
  feMakeArray(&v, elems.data(), static_cast<int32_t>(elems.size()));
  return v;
}
FeObj text(const char* s) {
  FeObj v;
  feMakeString(&v, s, static_cast<int32_t>(std::strlen(s)));
  return v;
}
FeObj name(const char* s) {
  FeObj v;
  feMakeName(&v, s, static_cast<int32_t>(std::strlen(s)));
  return v;
}

class ObjAttrTest : public MiscFixture {
 protected:
  void SetUp() override {
    // Must come first: attrNew copies attrClass into the record, and the base SetUp is what
    // defines that class.
    MiscFixture::SetUp();
    rec_ = attrNew();
    // Values as scripts leave them: integers, reals, names, strings, arrays.
    store("count", num(7));
    store("ratio", num(2.5));
    store("kind", name("hello"));
    store("label", text("abc"));
    store("pt", array({num(1), num(2.5), num(-3)}));
    store("quad", array({num(1), num(2), num(3), num(4)}));
    store("nine", array({num(1), num(2), num(3), num(4), num(5), num(6), num(7), num(8), num(9)}));
    // Has the right length for three numbers but a string in the middle, so only a check of each
    // element can refuse it.
    store("mixed", array({num(1), text("x"), num(3)}));
    // The stores above counted as puts; clearing them leaves each test with only its own messages.
    classLog = {};
  }
  void TearDown() override {
    // Freed while the interpreter is still open, because freeing the record calls feFree on its
    // values.
    if (rec_) attrMethod(rec_, objmFree, 0, 0, 0);
    MiscFixture::TearDown();
  }
  void store(const char* key, FeObj value) {
    FeObj k = name(key);
    ASSERT_EQ(attrMethod(rec_, objmAttrPut, reinterpret_cast<intptr_t>(&k), reinterpret_cast<intptr_t>(&value), 0), 0);
    // The class keeps a duplicate of its own, so this one is released here.
    feFree(&value);
  }
  // Looks in the record directly, without a message. The pointer holds only until the next put
  // that adds a name, and is null for an absent one.
  const FeObj* stored(const char* key) { return attrFind(rec_, feNameIntern(key, static_cast<int32_t>(std::strlen(key)))); }
  AttrRec* rec_ = nullptr;
};

TEST_F(ObjAttrTest, GetConvertsByKind) {
  struct Case {
    const char* key;
    int32_t kind;
    int rc;
    std::vector<double> want;  // numbers read, when rc is 0
  };
  // An integer is widened for 'R' and 'E', so 7 reads as 7.0, but the real 2.5 is refused for 'I'.
  // Arrays must have the exact length: "quad" with four numbers fails as a triple, and "pt" with
  // three fails as a nine. Kinds that cannot be read give kObjBadKind even though the attribute
  // exists.
  const Case cases[] = {
      {"count", 'R', 0, {7}},
      {"count", 'E', 0, {7}},
      {"ratio", 'R', 0, {2.5}},
      {"count", 'I', 0, {7}},
      {"ratio", 'I', FE_TYPECHECK, {}},
      {"label", 'R', FE_TYPECHECK, {}},
      {"pt", kObjKind3D, 0, {1, 2.5, -3}},
      {"quad", kObjKind3D, FE_TYPECHECK, {}},
      {"mixed", kObjKind3D, FE_TYPECHECK, {}},
      {"count", kObjKind3D, FE_TYPECHECK, {}},
      {"nine", kObjKind9D, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"pt", kObjKind9D, FE_TYPECHECK, {}},
      {"count", 'Q', kObjBadKind, {}},
      {"count", 'H', kObjBadKind, {}},
      {"nosuch", 'R', errUnknownKey, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " kind " + std::to_string(c.kind));
    double d[9] = {};
    int32_t i = 0;
    // The target must fit the kind: 'I' writes an int32_t and the other readable kinds here write
    // doubles, up to the nine that d holds.
    void* out = c.kind == 'I' ? static_cast<void*>(&i) : static_cast<void*>(d);
    ASSERT_EQ(objGetAttr(rec_, c.key, c.kind, out, nullptr), c.rc);
    if (c.rc != 0) continue;
    if (c.kind == 'I') {
      EXPECT_EQ(i, static_cast<int32_t>(c.want[0]));
      continue;
    }
    for (size_t k = 0; k < c.want.size(); ++k) EXPECT_EQ(d[k], c.want[k]);
  }
}

TEST_F(ObjAttrTest, GetTextGivesANewCopyOfStringsAndNames) {
  for (auto [key, want] : {std::pair{"label", "abc"}, std::pair{"kind", "hello"}}) {
    char* s = nullptr;
    int32_t n = -1;
    ASSERT_EQ(objGetAttr(rec_, key, 'S', &s, &n), 0) << key;
    EXPECT_STREQ(s, want);
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(want)));
    // The text belongs to the caller, so each round releases its copy.
    uFree(&s);
  }
  char* s = nullptr;
  EXPECT_EQ(objGetAttr(rec_, "count", 'S', &s, nullptr), FE_TYPECHECK);
  // Still null, so a refused read leaves no text to release.
  EXPECT_EQ(s, nullptr);
}

TEST_F(ObjAttrTest, PutMakesTheValueTheKindNames) {
  const double p[3] = {4, 5, 6};
  EXPECT_EQ(objPutAttr(rec_, "r", 'R', 1.5), 0);
  EXPECT_EQ(objPutAttr(rec_, "i", 'I', int32_t{-3}), 0);
  EXPECT_EQ(objPutAttr(rec_, "h", 'H', int32_t{4}), 0);
  // Any sign of the 2 is gone afterwards: it is stored as a boolean that reads back as 1.
  EXPECT_EQ(objPutAttr(rec_, "b", 'B', int32_t{2}), 0);
  EXPECT_EQ(objPutAttr(rec_, "c", 'C', "text"), 0);
  // 'S' takes a length after the text, so three of the six characters are stored and "abc" is
  // expected; 'C' above takes the whole string.
  EXPECT_EQ(objPutAttr(rec_, "s", 'S', "abcdef", int32_t{3}), 0);
  EXPECT_EQ(objPutAttr(rec_, "n", 'N'), 0);
  EXPECT_EQ(objPutAttr(rec_, "p", kObjKind3D, p), 0);

  // The type is tested before the field, so a value of another type fails without its r being
  // read.
  EXPECT_TRUE(feIs(stored("r"), FeType::Real) && stored("r")->r == 1.5);
  EXPECT_TRUE(feIs(stored("i"), FeType::Int) && stored("i")->i == -3);
  EXPECT_TRUE(feIs(stored("h"), FeType::Int) && stored("h")->i == 4);
  EXPECT_TRUE(feIs(stored("b"), FeType::Bool) && feValBool(stored("b")) == 1);
  EXPECT_TRUE(feIs(stored("n"), FeType::Null));
  for (auto [key, want] : {std::pair{"c", "text"}, std::pair{"s", "abc"}}) {
    ASSERT_TRUE(feIs(stored(key), FeType::String)) << key;
    const char* t;
    int32_t n;
    feValString(stored(key), &t, &n);
    EXPECT_EQ(std::string(t, static_cast<size_t>(n)), want);
  }
  double back[3] = {};
  ASSERT_EQ(objGetAttr(rec_, "p", kObjKind3D, back, nullptr), 0);
  EXPECT_EQ(back[2], 6.0);
  EXPECT_TRUE(feIs(feArrayAt(stored("p"), 0), FeType::Real)) << "stored as reals";
}

TEST_F(ObjAttrTest, PutOfAnUnlistedKindSendsNothing) {
  EXPECT_EQ(objPutAttr(rec_, "x", 'Q', int32_t{1}), -1);
  // Nine numbers can be read with this kind but not put.
  EXPECT_EQ(objPutAttr(rec_, "x", kObjKind9D, nullptr), -1);
  EXPECT_EQ(classLog.puts, 0);
  // Together with the count of zero this shows the kind is rejected before the class is asked.
  EXPECT_EQ(stored("x"), nullptr);
}

TEST_F(ObjAttrTest, PutPassesTheClassRefusalOn) {
  // The class's own code comes back unchanged, distinct from the -1 for an unlisted kind.
  EXPECT_EQ(objPutAttr(rec_, "fixed", 'I', int32_t{1}), errReadOnly);
}

TEST_F(MiscFixture, ObjCreateBuildsTheListAndCreatesThroughTheClass) {
  void* made = nullptr;
  // Arguments come as key, kind and value, with a null in place of a key to end the list.
  ASSERT_EQ(objCreate(&made, "type", 'C', "kxattr", "x", 'I', int32_t{3}, "ratio", 'R', 0.5, nullptr), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(classLog.creates, 1);
  int32_t x = 0;
  double ratio = 0;
  EXPECT_EQ(objGetAttr(made, "x", 'I', &x, nullptr), 0);
  EXPECT_EQ(objGetAttr(made, "ratio", 'R', &ratio, nullptr), 0);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(ratio, 0.5);
  attrMethod(made, objmFree, 0, 0, 0);

  void* none = nullptr;
  // Each of these calls fails for a different reason: an unlisted kind, no "type" entry, an
  // unknown class, and a "type" that is an integer.
  EXPECT_EQ(objCreate(&none, "type", 'C', "kxattr", "x", 'Q', int32_t{1}, nullptr), -1);
  EXPECT_EQ(objCreate(&none, "x", 'I', int32_t{1}, nullptr), FE_UNDEFINED);
  EXPECT_EQ(objCreate(&none, "type", 'C', "nosuch", nullptr), -2);
  EXPECT_EQ(objCreate(&none, "type", 'I', int32_t{4}, nullptr), FE_TYPECHECK);
  // The length 6 cuts the text to "kxattr", so the class is found and the create runs until
  // "fixed" is refused.
  EXPECT_EQ(objCreate(&none, "type", 'S', "kxattrXYZ", int32_t{6}, "fixed", 'I', int32_t{0}, nullptr), errReadOnly);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(classLog.creates, 2) << "only the last reached the class";
}

TEST_F(MiscFixture, ScriptsCreateObjectsAndReachTheirAttributes) {
  EXPECT_EQ(runScript("objattr.fe"), "");
  // Created objects are released with the values that held them.
  int created = classLog.creates;
  // Replaces whatever "p" held, since an object still referenced there would not yet show in
  // frees.
  EXPECT_EQ(run("/p null def"), 0);
  // A refused create adds one to creates and its clean-up adds one to frees, so the two counts can
  // be compared directly.
  EXPECT_EQ(classLog.frees, created) << "every object made, the refused one included, is freed";
}

}  // namespace
