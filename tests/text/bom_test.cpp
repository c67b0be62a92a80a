// The bill-of-materials database built-ins run as script rows against the
// values they must leave (a failing row must leave the database as it was),
// the tag built-ins on objects and groups, tags through a save and reopen
// (read back by python3 too), and the tag functions the tables use.
#include "text/bom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "fe/array.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/attrlist.h"
#include "model/group.h"
#include "model/sieve.h"
#include "tests/kit/checker.h"
#include "tests/test_paths.h"
#include "tests/text/balloon_world.h"
#include "tests/text/tx_testing.h"
#include "view/vwsheet.h"

namespace {

// Deep equality of script values: bodies by content, dictionaries by keys.
bool same(const FeObj* a, const FeObj* b, int depth = 0) {
  // Anything nested deeper than 16 levels counts as unequal, which also ends the recursion on an
  // array or dictionary that holds itself. Types must match first, so a name and a string with the
  // same letters differ here.
  if (feTypeOf(a) != feTypeOf(b) || depth > 16) return false;
  switch (feTypeOf(a)) {
    case FeType::Array: {
      if (a->len != b->len) return false;
      for (int32_t k = 0; k < a->len; ++k)
        if (!same(feArrayAt(a, k), feArrayAt(b, k), depth + 1)) return false;
      return true;
    }
    case FeType::Dict: {
      // With equal counts it is enough to look up each key of a in b: no key of b can then be left
      // over, so the reverse pass is not needed.
      if (a->dict->count != b->dict->count) return false;
      for (int32_t i = 0; i < a->dict->cap; ++i) {
        const FeSlot* s = &a->dict->slots[i];
        // The entries lie scattered over cap slots and a free slot has a key of type Empty, so the
        // walk must go to cap, not to count.
        if (feTypeOf(&s->key) == FeType::Empty) continue;
        // The lookup goes by key, not by slot index, because two dictionaries with the same
        // entries may differ in capacity or in the order they were filled.
        const FeObj* other = feDictFindValue(b->dict, &s->key);
        if (!other || !same(&s->value, other, depth + 1)) return false;
      }
      return true;
    }
    // feEq gives 0 for equal values, hence the comparison.
    default: return feEq(a, b) == 0;
  }
}

// A copy sharing no body with the value.
FeObj deepCopy(const FeObj* v) {
  FeObj out;
  switch (feTypeOf(v)) {
    case FeType::Array:
      // The array is made at its full length first, then each element is written in place through
      // feGetPtr. The recursion gives every nested array and dictionary a body of its own.
      feMakeArray(&out, nullptr, v->len);
      for (int32_t k = 0; k < v->len; ++k) *feGetPtr(&out, k) = deepCopy(feArrayAt(v, k));
      return out;
    case FeType::Dict:
      // The copy takes the capacity of the source, not its count, so there is room for every
      // entry.
      feMakeDict(&out, v->dict->cap);
      for (int32_t i = 0; i < v->dict->cap; ++i) {
        const FeSlot* s = &v->dict->slots[i];
        if (feTypeOf(&s->key) == FeType::Empty) continue;
        FeObj value = deepCopy(&s->value);
        feDictPut(&out, &s->key, &value);
        // The local value is freed once it has been put; the dictionary keeps the entry without
        // it.
        feFree(&value);
      }
      return out;
    default: feDup(v, &out); return out;
  }
}

// The result is more than text for failure messages: BomTags::results joins these strings and the
// tests compare them exactly, so the format must stay. A string bolt gives (bolt), the name Size
// gives /Size, and a type without a case gives a question mark.
std::string show(const FeObj* v) {
  std::string out;
  switch (feTypeOf(v)) {
    case FeType::String: {
      const char* t;
      int32_t n;
      feValString(v, &t, &n);
      return "(" + std::string(t, static_cast<size_t>(n)) + ")";
    }
    case FeType::Name: {
      const char* t;
      int32_t n;
      feValNameStr(v, &t, &n);
      return "/" + std::string(t, static_cast<size_t>(n));
    }
    case FeType::Bool: return feValBool(v) ? "true" : "false";
    case FeType::Int: return std::to_string(v->i);
    case FeType::Array:
      out = "[";
      for (int32_t k = 0; k < v->len; ++k) out += " " + show(feArrayAt(v, k));
      return out + " ]";
    case FeType::Dict:
      out = "<<";
      // Entries come out in slot order, which need not be the order they were put in, so this text
      // suits messages and not comparisons; same() does those.
      for (int32_t i = 0; i < v->dict->cap; ++i) {
        const FeSlot* s = &v->dict->slots[i];
        if (feTypeOf(&s->key) != FeType::Empty) out += " " + show(&s->key) + " " + show(&s->value);
      }
      return out + " >>";
    default: return "?";
  }
}

// The operand stack, bottom first, taken off the stack.
std::vector<FeObj> takeStack() {
  // The caller owns the values and must free them, normally with release(). The stack is left
  // empty, which the next script of a table row relies on.
  std::vector<FeObj> out(static_cast<size_t>(feStackDepth(feOperandStack)));
  // Popping gives the top first, so the vector is filled from its end. With three values k runs 2,
  // 1, 0; with an empty stack the body never runs and the unsigned index does not wrap into use.
  for (size_t k = out.size(); k-- > 0;) fePopOpStack(&out[k]);
  return out;
}
void release(std::vector<FeObj>& values) {
  for (FeObj& v : values) feFree(&v);
  values.clear();
}

// Builders of expected values: the default attribute, a layout of default
// attributes, the default database.
constexpr const char* kHelpers =
    "/attr { [ (Default) true /stringtype true ] } def "
    "/L1 { [ << (Attribute 1) attr >> [ (Attribute 1) ] ] } def "
    "/D1 { [ << (Layout 1) L1 >> [ (Layout 1) ] ] } def "
    "/D2 { [ << (Layout 1) L1 (Layout 2) L1 >> [ (Layout 1) (Layout 2) ] ] } def "
    "/part { [ (Bolt) false /qttytype true ] } def ";

// Each test gets a fresh interpreter with the database built-ins and the helper procedures. The
// name db is not bound here: a test must define it before it calls db() or
// expectRefusedUnchanged().
class BomDb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    bomDatabaseInit();
    // The helpers are procedures, not values, so each mention of D1 or L1 runs its brackets again
    // and builds new bodies. Two databases made from D1 therefore share nothing that a change to
    // one could carry into the other.
    ASSERT_EQ(feExecute(kHelpers), 0);
  }
  void TearDown() override {
    // Values that a failed assertion left behind are dropped while the interpreter is still open.
    feStackClear(feOperandStack);
    feClose();
  }
  // The value the script leaves, taken off the stack.
  static FeObj value(const std::string& script) {
    // The check is an EXPECT because a function that returns a value cannot use ASSERT. After a
    // failure the code goes on and gives whatever is on top of the stack.
    EXPECT_EQ(feExecute(script.c_str()), 0) << script;
    FeObj v;
    // A script that leaves nothing yields null, so the caller always has a valid value to compare
    // and free.
    feMakeNull(&v);
    if (feStackDepth(feOperandStack) > 0) fePopOpStack(&v);
    return v;
  }
  // This is a handle on the live database, not a copy: its array body is the one the name db is
  // bound to, so changes made in place show through it.
  static FeObj db() { return value("db"); }
  // Runs the call, which must fail with the error and leave db deep-equal to
  // what it was.
  static void expectRefusedUnchanged(const char* call, int error) {
    FeObj d = db();
    // d follows the live database while before is cut loose from it, so a partial change made in
    // place by the failing call shows up as a difference between the two.
    FeObj before = deepCopy(&d);
    feStackClear(feOperandStack);
    EXPECT_EQ(feExecute(call), error);
    // A failing call may leave its operands behind; they must go before the next row runs.
    feStackClear(feOperandStack);
    EXPECT_TRUE(same(&d, &before)) << show(&d);
    feFree(&d);
    feFree(&before);
  }
};

// One script run for the table test. start runs between /db and def, so it must leave exactly one
// value; call and expect may leave several, which are compared position by position from the
// bottom.
struct Row {
  const char* what;
  const char* start;   // makes the database, bound to db
  const char* call;    // uses db
  const char* expect;  // the stack the call must leave
  // When set, the test also checks that the first result has the same array body as db, and that
  // db read again by its name holds the change. Rows that only read, or that make a new database,
  // leave it false.
  bool returnsDb;      // the first result is the database array itself
};

// A new name takes the lowest free number, judged by the array of names and not by the dictionary.
// In the row with odd names 1 and 3 are taken, while (Layout 2x) and (layout 2) do not take 2, so
// the result is (Layout 2). Deleting a layout removes its definition, but deleting an attribute
// only takes the name off the list; a new attribute then gets the number again and overwrites the
// leftover definition with the default.
const Row kRows[] = {
    {"the layout names", "D1", "db aBOMLayoutGetList", "[ (Layout 1) ]", false},
    {"a layout's attribute names", "D2", "db (Layout 2) aBOMLayoutGetDef", "[ (Attribute 1) ]", false},
    {"a new layout on the default database is number 2", "D1", "db aBOMLayoutNew", "D2 (Layout 2)", true},
    {"after layout 1 is deleted a new one is layout 1 again", "D2 (Layout 1) aBOMLayoutDelete", "db aBOMLayoutNew",
     "[ << (Layout 2) L1 (Layout 1) L1 >> [ (Layout 2) (Layout 1) ] ] (Layout 1)", true},
    {"only names written as the format writes them take a number",
     "[ << >> [ (Layout 01) (Layout 2x) (Layout 1) (Layout) (Layout 3) (layout 2) 5 ] ]", "db aBOMLayoutNew",
     "[ << (Layout 2) L1 >> [ (Layout 01) (Layout 2x) (Layout 1) (Layout) (Layout 3) (layout 2) 5 (Layout 2) ] ] "
     "(Layout 2)",
     true},
    {"deleting a layout", "D2", "db (Layout 1) aBOMLayoutDelete", "[ << (Layout 2) L1 >> [ (Layout 2) ] ]", true},
    {"deleting a layout that is not there", "D1", "db (Layout 9) aBOMLayoutDelete", "D1", true},
    {"renaming a layout keeps its place", "D2", "db (Layout 1) (Parts) aBOMLayoutRedefine",
     "[ << (Parts) L1 (Layout 2) L1 >> [ (Parts) (Layout 2) ] ] (Parts)", true},
    {"renaming a layout to its own name", "D1", "db (Layout 1) (Layout 1) aBOMLayoutRedefine", "D1 (Layout 1)", true},
    {"renaming a layout to an existing name", "D2", "db (Layout 2) (Layout 1) aBOMLayoutRedefine", "D2 (Layout 2)",
     true},
    {"the attribute names", "D1", "db (Layout 1) aBOMAttributeGetList", "[ (Attribute 1) ]", false},
    {"an attribute definition", "D1", "db (Layout 1) (Attribute 1) aBOMAttributeGetDef", "attr", false},
    {"a new attribute", "D1", "db (Layout 1) aBOMAttributeNew",
     "[ << (Layout 1) [ << (Attribute 1) attr (Attribute 2) attr >> [ (Attribute 1) (Attribute 2) ] ] >> "
     "[ (Layout 1) ] ] (Attribute 2)",
     true},
    {"deleting an attribute keeps its definition", "D1", "db (Layout 1) (Attribute 1) aBOMAttributeDelete",
     "[ << (Layout 1) [ << (Attribute 1) attr >> [ ] ] >> [ (Layout 1) ] ] true", true},
    {"deleting an attribute that is not there", "D1", "db (Layout 1) (Size) aBOMAttributeDelete", "D1 false", true},
    {"a new attribute after a delete takes the number again and the default",
     "D1 (Layout 1) (Attribute 1) (Attribute 1) part aBOMAttributeRedefine pop pop "
     "(Layout 1) (Attribute 1) aBOMAttributeDelete pop",
     "db (Layout 1) aBOMAttributeNew", "D1 (Attribute 1)", true},
    {"renaming an attribute moves and replaces its definition",
     "D1 (Layout 1) aBOMAttributeNew pop", "db (Layout 1) (Attribute 1) (Bolt) part aBOMAttributeRedefine",
     "[ << (Layout 1) [ << (Bolt) part (Attribute 2) attr >> [ (Bolt) (Attribute 2) ] ] >> [ (Layout 1) ] ] "
     "(Bolt) true",
     true},
    {"redefining under the same name replaces the definition", "D1",
     "db (Layout 1) (Attribute 1) (Attribute 1) part aBOMAttributeRedefine",
     "[ << (Layout 1) [ << (Attribute 1) part >> [ (Attribute 1) ] ] >> [ (Layout 1) ] ] (Attribute 1) true", true},
    {"renaming an attribute to an existing name gives the old name and false",
     "D1 (Layout 1) aBOMAttributeNew pop",
     "db (Layout 1) (Attribute 2) (Attribute 1) part aBOMAttributeRedefine",
     "[ << (Layout 1) [ << (Attribute 1) attr (Attribute 2) attr >> [ (Attribute 1) (Attribute 2) ] ] >> "
     "[ (Layout 1) ] ] (Attribute 2) false",
     true},
    {"the default database", "D1", "aBOMLayoutMakeDefaultDB", "D1", false},
};

TEST_F(BomDb, EachBuiltInLeavesWhatItsRowSays) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(feExecute((std::string("/db ") + r.start + " def").c_str()), 0);
    ASSERT_EQ(feExecute(r.call), 0);
    // The results must be off the stack before the expected script runs, or the second takeStack
    // would return both sets together.
    std::vector<FeObj> got = takeStack();
    ASSERT_EQ(feExecute(r.expect), 0);
    std::vector<FeObj> want = takeStack();
    // This one is an ASSERT because the loop below indexes both vectors up to the size of the
    // first.
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k)
      EXPECT_TRUE(same(&got[k], &want[k])) << "result " << k << ": " << show(&got[k]) << "\n want " << show(&want[k]);
    if (r.returnsDb) {
      FeObj d = db();
      // The outer array is written in place, so every script that holds the database sees the
      // change; equal content in a new array would not be enough.
      EXPECT_TRUE(feIs(&got[0], FeType::Array) && got[0].arr == d.arr) << "the array given is the one returned";
      EXPECT_TRUE(same(&d, &want[0])) << "and it holds the change";
      feFree(&d);
    }
    release(got);
    release(want);
  }
}

// Every built-in that takes the database, with good names.
const char* const kCalls[] = {
    "db aBOMLayoutGetList",
    "db (Layout 1) aBOMLayoutGetDef",
    "db aBOMLayoutNew",
    "db (Layout 1) aBOMLayoutDelete",
    "db (Layout 1) (Parts) aBOMLayoutRedefine",
    "db (Layout 1) aBOMAttributeGetList",
    "db (Layout 1) (Attribute 1) aBOMAttributeGetDef",
    "db (Layout 1) aBOMAttributeNew",
    "db (Layout 1) (Attribute 1) aBOMAttributeDelete",
    "db (Layout 1) (Attribute 1) (Bolt) part aBOMAttributeRedefine",
};

// The two tables use start differently. In kBadDatabases it makes the broken database; in
// kBadArguments it is the call itself, which may have a script in front that damages a sound
// database.
struct Bad {
  const char* what;
  const char* start;
  int error;
};
// The first row spreads the two elements of D1 with aload, pops the array that aload leaves on
// top, and adds 0, which makes three elements. A wrong length gives a length error; a wrong type
// of the whole or of one of its two elements gives a type error.
const Bad kBadDatabases[] = {
    {"three elements", "[ D1 aload pop 0 ]", FE_LENGTHCHECK},
    {"one element", "[ << >> ]", FE_LENGTHCHECK},
    {"not an array", "<< /a 1 >>", FE_TYPECHECK},
    {"a string", "(db)", FE_TYPECHECK},
    {"no dictionary first", "[ [ ] [ (Layout 1) ] ]", FE_TYPECHECK},
    {"no array second", "[ << (Layout 1) L1 >> (Layout 1) ]", FE_TYPECHECK},
};

TEST_F(BomDb, AMalformedDatabaseIsRefusedByEveryBuiltInAndLeftAsItWas) {
  for (const Bad& b : kBadDatabases)
    for (const char* call : kCalls) {
      SCOPED_TRACE(std::string(b.what) + ": " + call);
      // The database is built anew for each of the 60 pairs (6 databases, 10 calls), so a change
      // made by one call cannot hide or cause a failure in the next.
      ASSERT_EQ(feExecute((std::string("/db ") + b.start + " def").c_str()), 0);
      expectRefusedUnchanged(call, b.error);
    }
}

// Names and definitions a built-in cannot use, on a sound database.
const Bad kBadArguments[] = {
    {"a layout name as a name", "db /Layout1 aBOMLayoutGetDef", FE_TYPECHECK},
    {"a layout name as a number", "db 5 aBOMLayoutDelete", FE_TYPECHECK},
    {"a new layout name as a name", "db (Layout 1) /Parts aBOMLayoutRedefine", FE_TYPECHECK},
    {"renaming a layout that is not there", "db (Layout 9) (Parts) aBOMLayoutRedefine", FE_UNDEFINED},
    {"the attributes of a layout that is not there", "db (Layout 9) aBOMAttributeGetList", FE_UNDEFINED},
    {"an attribute of a layout that is not there", "db (Layout 9) aBOMAttributeNew", FE_UNDEFINED},
    {"an attribute that is not there", "db (Layout 1) (Size) aBOMAttributeGetDef", FE_UNDEFINED},
    {"an attribute name as an array", "db (Layout 1) [ ] aBOMAttributeDelete", FE_TYPECHECK},
    {"renaming an attribute that is not there", "db (Layout 1) (Size) (Bolt) part aBOMAttributeRedefine",
     FE_UNDEFINED},
    {"a definition that is not an array", "db (Layout 1) (Attribute 1) (Bolt) 7 aBOMAttributeRedefine",
     FE_TYPECHECK},
    {"a definition of three elements", "db (Layout 1) (Attribute 1) (Bolt) [ 1 2 3 ] aBOMAttributeRedefine",
     FE_LENGTHCHECK},
    {"a layout definition of three elements",
     "db 0 get (Layout 1) [ 1 2 3 ] put db (Layout 1) aBOMAttributeNew", FE_LENGTHCHECK},
    {"a layout definition that is a number", "db 0 get (Layout 1) 4 put db (Layout 1) (Attribute 1) "
     "aBOMAttributeGetDef", FE_TYPECHECK},
    {"a layout name longer than a name", "db 300 string aBOMLayoutDelete", FE_LIMITCHECK},
};

TEST_F(BomDb, BadNamesAndDefinitionsAreRefusedAndChangeNothing) {
  for (const Bad& b : kBadArguments) {
    SCOPED_TRACE(b.what);
    ASSERT_EQ(feExecute("/db D1 def"), 0);
    // The script's own damage comes first: the snapshot is taken after it.
    std::string call = b.start;
    // The last db with a blank before it starts the call proper. From "db 0 get (Layout 1) 4 put
    // db (Layout 1) (Attribute 1) aBOMAttributeGetDef" the part up to put runs first and must
    // succeed, and the rest is the call that must fail. A row with a single db at its start has no
    // blank before it, finds no split and runs whole.
    const size_t split = call.rfind(" db ");
    if (split != std::string::npos) {
      ASSERT_EQ(feExecute(call.substr(0, split).c_str()), 0);
      // The added 1 skips the blank that the search matched, so the call starts with db.
      call = call.substr(split + 1);
    }
    expectRefusedUnchanged(call.c_str(), b.error);
  }
}

// Instead of a copy made by deepCopy, the reference here is a second database built by the same
// script steps, so this test does not depend on the copying helper.
TEST_F(BomDb, AFailedChangeLeavesEveryPartOfTheDatabaseDeepEqual) {
  // A copy made element by element, with no body shared with the database.
  ASSERT_EQ(feExecute("/db D2 def db (Layout 1) aBOMAttributeNew pop pop /copy D2 def "
                      "copy (Layout 1) aBOMAttributeNew pop pop"),
            0);
  // The database is not rebuilt between these calls, so damage done by one of them would also fail
  // the rounds after it. Only the fact of an error is checked here; the tables above check which
  // one.
  for (const char* call : {"db (Layout 1) (Attribute 1) (Bolt) 7 aBOMAttributeRedefine",
                           "db (Layout 9) aBOMAttributeNew", "db (Layout 1) 300 string aBOMAttributeDelete",
                           "db (Layout 9) (Parts) aBOMLayoutRedefine"}) {
    SCOPED_TRACE(call);
    feStackClear(feOperandStack);
    EXPECT_NE(feExecute(call), 0);
    feStackClear(feOperandStack);
    FeObj d = db(), copy = value("copy");
    EXPECT_TRUE(same(&d, &copy)) << show(&d);
    feFree(&d);
    feFree(&copy);
  }
}

// The names and the dictionary are fetched before the change and must keep one entry each, though
// the database then has two layouts. A change swaps new bodies into the two places of the outer
// array, so a script that walks an old list is not disturbed.
TEST_F(BomDb, AChangeBuildsNewBodiesAndLeavesWhatScriptsHeldAlone) {
  ASSERT_EQ(feExecute("/db D1 def /names db 1 get def /layouts db 0 get def db aBOMLayoutNew pop pop"), 0);
  FeObj names = value("names"), layouts = value("layouts");
  EXPECT_EQ(names.len, 1) << "the old name array is not written";
  EXPECT_EQ(layouts.dict->count, 1) << "nor the old dictionary";
  feFree(&names);
  feFree(&layouts);
}

// The type is read from the flags after the first two elements, which may be written as names or
// as strings. An unknown flag, an array too short to have one and a value that is no array at all
// fall back to the string type.
TEST_F(BomDb, TheTypeFunctionAndTheDictionaryRemoval) {
  struct Case {
    const char* def;
    int32_t type;
  } types[] = {{"attr", kBomString},     {"[ () true /realtype true ]", kBomReal},
               {"part", kBomQuantity},    {"[ () true /othertype true ]", kBomString},
               {"[ () true (realtype) true ]", kBomReal}, {"[ 1 ]", kBomString}, {"7", kBomString}};
  for (const Case& c : types) {
    FeObj def = value(c.def);
    EXPECT_EQ(bomAttrType(&def), c.type) << c.def;
    feFree(&def);
  }

  FeObj dict = value("<< (Layout 1) 1 /x 2 3 4 >>"), key, out;
  feMakeString(&key, "Layout 1", 8);
  // The result is a new dictionary with the other entries and the same capacity; the one passed in
  // keeps all three. The name, the integer key and their values must come through unchanged.
  ASSERT_EQ(bomDictRemove(&dict, &key, &out), 0);
  FeObj want = value("<< /x 2 3 4 >>");
  EXPECT_TRUE(same(&out, &want)) << show(&out);
  EXPECT_EQ(out.dict->cap, dict.dict->cap);
  EXPECT_EQ(dict.dict->count, 3) << "the dictionary given is not changed";
  for (FeObj* v : {&dict, &key, &out, &want}) feFree(v);

  FeObj db = value("D1"), layout, attributes;
  feMakeString(&layout, "Layout 1", 8);
  // The result is the first element of the layout, its dictionary of definitions, and the caller
  // frees it like any other value.
  ASSERT_EQ(bomLayoutAttrDict(&db, &layout, &attributes), 0);
  FeObj l1 = value("L1 0 get");
  EXPECT_TRUE(same(&attributes, &l1));
  for (FeObj* v : {&db, &layout, &attributes, &l1}) feFree(v);
}

// --- Tags ---------------------------------------------------------------------------------

std::string tag(GObj* obj, const char* key) {
  const char* v = nullptr;
  int32_t n = 0, found = 0;
  attrListGet(obj->attrs, key, static_cast<int32_t>(std::strlen(key)), &v, &n, &found);
  return found ? std::string(v, static_cast<size_t>(n)) : "<none>";
}

// Counts what stores record for undo.
int undoRecords = 0;

// Tests work on a document with one model and a current sheet. Scripts reach the objects through
// the name q, which bind() sets to a group and bindBare() to a single object.
class BomTags : public vwio_testing::DocWorld {
 protected:
  void SetUp() override {
    DocWorld::SetUp();
    bomInit();
    doc = newDoc();
    model = newModel(doc);
    Sheet* s = vwNewSheet(doc, model, HWND{});
    vwSetCurView(s->draftView);
    // The model's sieve is made current so that a store made by a built-in has a place to go;
    // TearDown unsets it before the document world is taken down.
    sieveSetCurrent(model->sieve);
    undoRecords = 0;
    // The hook only counts. Each call stands for one object stored, which lets a test tell how
    // many members a built-in stored and whether it stored at all.
    objSeams.undoRememberFn = [](int32_t, GObj*, Sieve*) { ++undoRecords; };
  }
  void TearDown() override {
    // The script side lets go first, the stack and then q, and only then does the test drop its
    // own references to the held objects.
    feStackClear(feOperandStack);
    feExecute("/q null def");
    for (GObj*& o : held) objDeRef(&o);
    sieveSetCurrent(nullptr);
    DocWorld::TearDown();
  }
  // A segment in the model, or one outside it that the test holds.
  GObj* part(bool stored = true) {
    GObj* g = &seg(0, 0, 1, 1)->g;
    if (stored) return store(model, g);
    // An object outside the model has nothing else to keep it alive, so the test takes a reference
    // that lasts until TearDown, past any group that is freed or bound over.
    objRef(g);
    held.push_back(g);
    return g;
  }
  std::vector<GObj*> held;
  // A group of the objects bound to /q.
  static void bind(const std::vector<GObj*>& objs) {
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    pushInstance(grpEnd());
    ASSERT_EQ(feExecute("/q exch def"), 0);
  }
  // The bare object (no group) bound to /q.
  static void bindBare(GObj* obj) {
    pushInstance(obj);
    ASSERT_EQ(feExecute("/q exch def"), 0);
  }
  // The stack takes a reference of its own.
  static void pushInstance(void* rec) {
    FeObj v{};
    v.flags = static_cast<uint16_t>(FeType::Instance);
    v.inst = rec;
    fePushOpStack(&v);
  }
  // Everything on the stack is joined, bottom first, so leftovers from an earlier script would
  // show in the text. A string bolt under the number 2 gives "(bolt) 2".
  static std::string results(const char* script) {
    EXPECT_EQ(feExecute(script), 0) << script;
    std::vector<FeObj> got = takeStack();
    std::string out;
    for (FeObj& v : got) out += (out.empty() ? "" : " ") + show(&v);
    release(got);
    return out;
  }

  Doc* doc = nullptr;
  Model* model = nullptr;
};

// The value comes from the first member that has the tag, and the count stops at two, enough to
// tell one holder from several. Bolt, nut and washer give "(bolt) 2" although three hold it; two
// untagged parts before washer and bolt give "(washer) 2". Without a holder, or on null, the
// result is an empty string and 0.
TEST_F(BomTags, GetCountsHoldersUpToTwo) {
  GObj* a = part();
  GObj* b = part();
  GObj* c = part();
  attrListPut(&a->attrs, "Name", 4, "bolt", 4);
  attrListPut(&b->attrs, "Name", 4, "nut", 3);
  attrListPut(&c->attrs, "Name", 4, "washer", 6);
  struct Case {
    std::vector<GObj*> objs;
    const char* want;
  } cases[] = {
      {{a, b, c}, "(bolt) 2"},
      {{c}, "(washer) 1"},
      {{part(), b, part()}, "(nut) 1"},
      {{part(), part(), c, a}, "(washer) 2"},
      {{part()}, "() 0"},
  };
  for (const Case& k : cases) {
    bind(k.objs);
    EXPECT_EQ(results("q (Name) aBOMTagGet"), k.want);
  }
  bindBare(part());
  EXPECT_EQ(results("q (Name) aBOMTagGet"), "() 0");
  bindBare(a);
  EXPECT_EQ(results("q (Name) aBOMTagGet"), "(bolt) 1");
  EXPECT_EQ(results("null (Name) aBOMTagGet"), "() 0");
}

TEST_F(BomTags, TestLooksAtTheFirstMemberForAnyName) {
  GObj* a = part();
  GObj* b = part();
  attrListPut(&b->attrs, "Size", 4, "M6", 2);
  bind({a, b});
  EXPECT_EQ(results("q [ (Size) ] aBOMTagTest"), "false") << "only the first member counts";
  bind({b, a});
  EXPECT_EQ(results("q [ (Name) (Size) ] aBOMTagTest"), "true");
  EXPECT_EQ(results("q [ /Size ] aBOMTagTest"), "true");
  // An element that is neither string nor name is passed over without an error. b has no Name, so
  // the answer is false.
  EXPECT_EQ(results("q [ 5 (Name) ] aBOMTagTest"), "false");
  EXPECT_EQ(results("q [ ] aBOMTagTest"), "false");
  EXPECT_EQ(feExecute("q (Size) aBOMTagTest"), FE_TYPECHECK);
}

TEST_F(BomTags, SetPutsOnEveryMemberAndStoresAndReportsTheFirstFailure) {
  // 31 characters is the longest key that is taken. With 32 the call fails before any member gets
  // the tag.
  const std::string key31(31, 'k'), key32(32, 'k');
  // The parts start outside the model, so the flag checked below can only come from the store that
  // the built-in makes.
  GObj* objs[3] = {part(false), part(false), part(false)};
  bind({objs[0], objs[1], objs[2]});
  ASSERT_EQ(feExecute(("q (" + key31 + ") (A-17) aBOMTagSet").c_str()), 0);
  for (GObj* o : objs) {
    EXPECT_EQ(tag(o, key31.c_str()), "A-17");
    EXPECT_TRUE(o->flags & kGobjInSieve) << "stored";
  }
  EXPECT_EQ(undoRecords, 3);

  EXPECT_EQ(feExecute(("q (" + key32 + ") (x) aBOMTagSet").c_str()), FE_LENGTHCHECK);
  for (GObj* o : objs) EXPECT_EQ(tag(o, key32.c_str()), "<none>");

  // The first member's put fails, the last one's succeeds: the error is
  // reported and the store still follows.
  GObj* full = part(false);
  GObj* fine = part(false);
  // A list already holding 32000 bytes has no room for the value of 2000, while an object with an
  // empty list has. That gives one member whose put fails and one whose put succeeds.
  const std::string big(32000, 'v');
  ASSERT_EQ(attrListPut(&full->attrs, "big", 3, big.data(), static_cast<int32_t>(big.size())), 0);
  bind({full, fine});
  undoRecords = 0;
  ASSERT_EQ(feExecute("/v 2000 string def q (Name) v aBOMTagSet"), FE_LIMITCHECK);
  EXPECT_EQ(tag(full, "Name"), "<none>");
  EXPECT_EQ(tag(fine, "Name").size(), 2000u);
  EXPECT_TRUE(fine->flags & kGobjInSieve);
  // Both members are stored, also the one whose put failed: the store covers the whole group once
  // the last put has succeeded.
  EXPECT_EQ(undoRecords, 2);

  // The last put fails: nothing is stored.
  GObj* loose = part(false);
  GObj* full2 = part(false);
  ASSERT_EQ(attrListPut(&full2->attrs, "big", 3, big.data(), static_cast<int32_t>(big.size())), 0);
  bind({loose, full2});
  undoRecords = 0;
  EXPECT_EQ(feExecute("q (Name) v aBOMTagSet"), FE_LIMITCHECK);
  // The put on the first member is not taken back when a later one fails; only the store is left
  // out. The outcome of the last put decides, whatever the earlier ones gave.
  EXPECT_EQ(tag(loose, "Name").size(), 2000u);
  EXPECT_FALSE(loose->flags & kGobjInSieve);
  EXPECT_EQ(undoRecords, 0);
}

// A single object is stored only if it had the key. A group of two or more is stored whole, so
// below both a and b are recorded though only b had the tag.
TEST_F(BomTags, DeleteOnAnObjectWithoutTheKeyStoresNothing) {
  GObj* lone = part(false);
  attrListPut(&lone->attrs, "Other", 5, "x", 1);
  bindBare(lone);
  ASSERT_EQ(feExecute("q (Name) aBOMTagDelete"), 0);
  EXPECT_FALSE(lone->flags & kGobjInSieve);
  bind({lone});
  ASSERT_EQ(feExecute("q (Name) aBOMTagDelete"), 0);
  EXPECT_EQ(undoRecords, 0) << "a group of one is one object";
  EXPECT_EQ(tag(lone, "Other"), "x");

  ASSERT_EQ(feExecute("q (Other) aBOMTagDelete"), 0);
  EXPECT_EQ(tag(lone, "Other"), "<none>");
  EXPECT_TRUE(lone->flags & kGobjInSieve);
  EXPECT_EQ(undoRecords, 1);

  GObj* a = part(false);
  GObj* b = part(false);
  attrListPut(&b->attrs, "Name", 4, "nut", 3);
  bind({a, b});
  undoRecords = 0;
  ASSERT_EQ(feExecute("q (Name) aBOMTagDelete"), 0);
  EXPECT_EQ(tag(b, "Name"), "<none>");
  EXPECT_EQ(undoRecords, 2) << "a group is stored again";
}

TEST_F(BomTags, ReadCopyAndAnyTag) {
  GObj* a = part();
  attrListPut(&a->attrs, ".posno", 6, "12345678901234567890", 20);
  attrListPut(&a->attrs, "Name", 4, "bolt", 4);
  GObj* other = part();
  grpBegin();
  grpAdd(a);
  grpAdd(other);
  Group* g = grpEnd();
  char text[kBomTagReadSize];
  // The buffer is filled first so that a missing terminator, or a buffer left untouched when the
  // tag is absent, would show in the comparisons.
  std::memset(text, 'x', sizeof text);
  EXPECT_TRUE(bomTagRead(g, ".posno", text));
  // bomTagRead cuts to the fixed buffer: of 20 digits the first 15 remain, and then the
  // terminator. bomTagCopy below gives all 20.
  EXPECT_STREQ(text, "123456789012345");
  EXPECT_FALSE(bomTagRead(g, ".ID", text));
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(bomTagRead(a, "Name", text));
  EXPECT_STREQ(text, "bolt");
  char* copy = nullptr;
  EXPECT_TRUE(bomTagCopy(g, ".posno", &copy));
  EXPECT_STREQ(copy, "12345678901234567890");
  strFree(&copy);
  // The copy is an allocated empty string even when the tag is missing, so the caller frees it
  // whatever the result.
  EXPECT_FALSE(bomTagCopy(g, "Size", &copy));
  EXPECT_STREQ(copy, "");
  strFree(&copy);
  EXPECT_EQ(bomFirstObject(g), a);
  EXPECT_EQ(bomFirstObject(a), a);
  EXPECT_EQ(bomFirstObject(nullptr), nullptr);
  FeObj names;
  ASSERT_EQ(feExecute("[ (Size) (Name) ]"), 0);
  fePopOpStack(&names);
  EXPECT_TRUE(bomHasAnyTag(a, &names));
  EXPECT_FALSE(bomHasAnyTag(other, &names));
  feFree(&names);
  EXPECT_FALSE(bomIsBomBalloon(a)) << "a segment with .posno is no balloon";
  grpFree(g);
}

// Tags are attributes of the objects: they travel with the document.
TEST_F(BomTags, TagsSurviveASaveAndReopen) {
  // Both parts get two tags through the group, then b alone gets a third, so the file holds two
  // lists of different length. The checker's output also fixes their order, which is the order the
  // tags were set in.
  GObj* a = part();
  GObj* b = part();
  bind({a, b});
  ASSERT_EQ(feExecute("q (Part No) (A-17) aBOMTagSet q (.ID) (41) aBOMTagSet"), 0);
  bind({b});
  ASSERT_EQ(feExecute("q (Qty) (3) aBOMTagSet"), 0);
  feStackClear(feOperandStack);
  ASSERT_EQ(feExecute("/q null def"), 0);
  const std::string p = path("tags.kx6");
  ASSERT_EQ(write(doc, p), 0);

  const checker::Run found = checker::python({checker::script("text/bom_tags.py"), p});
  KX_ASSERT_CHECKER(found);
  EXPECT_EQ(found.out, "Part No=A-17|.ID=41\nPart No=A-17|.ID=41|Qty=3\n");

  Doc* back = newDoc();
  ASSERT_EQ(read(back, p), 0);
  std::vector<std::string> lists;
  for (GObj* o : objectsOf(back->models))
    lists.push_back(tag(o, "Part No") + " " + tag(o, ".ID") + " " + tag(o, "Qty"));
  std::sort(lists.begin(), lists.end());
  EXPECT_EQ(lists, (std::vector<std::string>{"A-17 41 3", "A-17 41 <none>"}));
}

// --- Balloons -----------------------------------------------------------------------------

class BomBalloon : public balloon_world::BalloonWorld {
 protected:
  void SetUp() override {
    BalloonWorld::SetUp();
    // Bound to an empty procedure, so running this name in these tests does nothing.
    ASSERT_EQ(feExecute("/aBalloonsUpdateNameArray { } def"), 0);
  }
  GObj* balloon(int kind, const char* t1, const char* t2) {
    return &BalloonWorld::balloon(kind, {0, 0, 0}, {2, 1, 0}, 1.0, t1, t2)->g;
  }
};

TEST_F(BomBalloon, ABomBalloonIsABalloonWithAPositionNumber) {
  GObj* plain = balloon(0, "4", "");
  GObj* bom = balloon(0, "4", "");
  attrListPut(&bom->attrs, ".posno", 6, "4", 1);
  EXPECT_FALSE(bomIsBomBalloon(plain));
  EXPECT_TRUE(bomIsBomBalloon(bom));
  EXPECT_FALSE(bomIsBomBalloon(nullptr));
}

// All five balloons are given the second label 9, but only kinds 6 and 7 return it; the others
// give an empty string, as does a label number of 3 or a null balloon. The text is allocated in
// every case and must be freed.
TEST_F(BomBalloon, TheSecondLabelOnlyForTheDividedFrames) {
  struct Case {
    int kind;
    const char* second;
  } cases[] = {{0, ""}, {1, ""}, {5, ""}, {6, "9"}, {7, "9"}};
  for (const Case& c : cases) {
    GObj* b = balloon(c.kind, "12", "9");
    char* text = nullptr;
    // Starts at -1 so that a length that was never written cannot pass for 0.
    int32_t n = -1;
    bomBallText(b, 1, &text, &n);
    EXPECT_STREQ(text, "12") << c.kind;
    EXPECT_EQ(n, 2);
    strFree(&text);
    bomBallText(b, 2, &text, &n);
    EXPECT_STREQ(text, c.second) << c.kind;
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(c.second)));
    strFree(&text);
    bomBallText(b, 3, &text, &n);
    EXPECT_STREQ(text, "");
    strFree(&text);
  }
  char* text = nullptr;
  int32_t n = -1;
  bomBallText(nullptr, 1, &text, &n);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(n, 0);
  strFree(&text);
}

}  // namespace
