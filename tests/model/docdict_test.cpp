// Class "docdict" from scripts: get, put and forall over a document's
// "$PARAMS" list, exit and stop inside forall, and a document that is gone.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fe/class.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/docdict.h"

#include "model_testing.h"

namespace {

// The documents the seam knows, by id.
std::map<uint32_t, AttrList*> documents;

// Hands out the address of the map's own list pointer, so a put can replace the list head in
// place. Null is the answer for a document that is gone.
AttrList** paramsOf(uint32_t id) {
  auto it = documents.find(id);
  return it == documents.end() ? nullptr : &it->second;
}

// Indexing the map creates a missing entry with a null list, so the first put for an id also
// creates the document.
int put(uint32_t doc, const std::string& k, const std::string& v) {
  return attrListPut(&documents[doc], k.data(), static_cast<int32_t>(k.size()), v.data(),
                     static_cast<int32_t>(v.size()));
}

// A non-zero answer from attrListGet means the key was not found. Indexing adds an empty document
// for an unknown id, so do not use this to check that a document is gone.
std::string valueOf(uint32_t doc, const std::string& k) {
  const char* v;
  int32_t n;
  if (attrListGet(documents[doc], k.data(), static_cast<int32_t>(k.size()), &v, &n, nullptr)) return "<absent>";
  return std::string(v, static_cast<size_t>(n));
}

class Docdict : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    docdictInit();
    docdictSeams.params = paramsOf;
    put(7, "width", "10");
    put(7, "title", "Plan A");
    put(7, "rev", "3");
    FeObj dd;
    ASSERT_EQ(docdictMake(7, &dd), 0);
    // The object goes through the operand stack so that the script below can bind it to the name
    // dd, which the tests then use.
    fePushFree(&feOperandStack, &dd);
    ASSERT_EQ(feExecute("/dd exch def"), 0);
  }
  void TearDown() override {
    feClose();
    objClassClose();
    docdictSeamsReset();
    // The map holds bare pointers, so clearing it would not release the lists; each is freed
    // first.
    for (auto& [id, list] : documents) attrListFree(&list);
    documents.clear();
  }
  // Clearing the stack first means modelOperands shows only what this script left, even after an
  // earlier script failed halfway.
  int run(const char* text) {
    feStackClear(feOperandStack);
    return feExecute(text);
  }
};

TEST_F(Docdict, GetAndPut) {
  EXPECT_EQ(run("dd /width get dd (title) get"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"(10)", "(Plan A)"}));
  EXPECT_EQ(run("dd /nope get"), FE_UNDEFINED);
  EXPECT_EQ(run("dd 5 get"), FE_TYPECHECK);
  EXPECT_EQ(run("dd /width (12) put dd /new /value put"), 0);
  EXPECT_EQ(valueOf(7, "width"), "12");
  EXPECT_EQ(valueOf(7, "new"), "value");
  // A value has to be a string or a name; the number 12 is refused, although the string (12) was
  // accepted above.
  EXPECT_EQ(run("dd /width 12 put"), FE_TYPECHECK);
  // The key has 26 letters and 7 digits, 33 characters in all, which is too long.
  EXPECT_EQ(run("dd (abcdefghijklmnopqrstuvwxyz0123456) (v) put"), FE_LENGTHCHECK);
  EXPECT_EQ(run("dd type /dd dd length"), FE_UNIMPLEMENTED);  // not a sequence
}

TEST_F(Docdict, ForAllRunsOncePerKeyWithNameAndValue) {
  EXPECT_EQ(run("mark dd {} forall counttomark"), 0);
  // The mark prints as "?". Three keys push a name and a value each, which gives the count of 6.
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"?", "/width", "(10)", "/title", "(Plan A)", "/rev", "(3)", "6"}));
  // The procedure may change the list it walks.
  EXPECT_EQ(run("0 dd { pop dd exch (x) put 1 add } forall"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"3"}));
  EXPECT_EQ(valueOf(7, "rev"), "x");
}

TEST_F(Docdict, ExitAndStopEndAtTheMarker) {
  EXPECT_EQ(run("0 dd { pop pop 1 add exit } forall (after)"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"1", "(after)"}));
  // The stop passes through the forall up to stopped, which pushes true. The count of 1 stays
  // below it because a stop does not clear the operands.
  EXPECT_EQ(run("{ 0 dd { pop pop 1 add stop } forall (not here) } stopped (after)"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"1", "true", "(after)"}));
  // A loop around the forall is not left by an exit inside it.
  EXPECT_EQ(run("0 2 { dd { pop pop exit } forall 1 add } repeat"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"2"}));
  // An error inside the procedure ends the forall as a stop does.
  EXPECT_EQ(run("{ dd { pop pop 1 0 idiv } forall (not here) } stopped"), 0);
  ASSERT_FALSE(modelOperands().empty());
  EXPECT_EQ(modelOperands().back(), "true");
  // The interpreter must still run a plain script after the error.
  EXPECT_EQ(run("(done)"), 0);
}

TEST_F(Docdict, ADocumentThatIsGoneAnswersUndefined) {
  // The list is freed before its map entry goes; from then on paramsOf answers null.
  attrListFree(&documents[7]);
  documents.erase(7);
  EXPECT_EQ(run("dd /width get"), FE_UNDEFINED);
  EXPECT_EQ(run("dd /width (1) put"), FE_UNDEFINED);
  EXPECT_EQ(run("dd { pop pop } forall"), FE_UNDEFINED);
  // Before documents exist at all.
  docdictSeamsReset();
  EXPECT_EQ(run("dd /width get"), FE_UNDEFINED);
}

// Runs as an operator inside the forall and frees the very list being walked, so the walk must
// look the document up again after each pass and not keep a pointer into it.
int closeDocument() {
  attrListFree(&documents[7]);
  documents.erase(7);
  return 0;
}

TEST_F(Docdict, ADocumentClosedDuringForAllEndsIt) {
  ASSERT_EQ(feInstallOpDS<closeDocument>("tCloseDocument", ""), 0);
  // One pass has run when the document goes. The loop then ends quietly with 0, unlike a forall
  // that starts on a missing document and answers FE_UNDEFINED.
  EXPECT_EQ(run("0 dd { pop pop 1 add tCloseDocument } forall (after)"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"1", "(after)"}));
}

TEST_F(Docdict, MessagesSentDirectly) {
  FeObj dd;
  ASSERT_EQ(feDictGetName(&feUserDict, "dd", &dd), 0);
  void* rec = dd.inst;
  FeObj literal;
  // A literal array is not a procedure, so the message must refuse it instead of running it.
  ASSERT_EQ(feExecute("[]"), 0);
  fePop(feOperandStack, &literal);
  EXPECT_EQ(objMeth(docdictClass(), objmFeForAll, rec, reinterpret_cast<intptr_t>(&literal)), FE_TYPECHECK);
  feFree(&literal);
  // Names only, stopped by a non-zero answer that is passed back.
  static std::vector<std::string> names;
  names.clear();
  auto collect = [](const FeObj* name, void*) {
    const char* s;
    int32_t n;
    feValNameStr(name, &s, &n);
    names.emplace_back(s, static_cast<size_t>(n));
    return names.size() == 2 ? 99 : 0;
  };
  // The message takes its arguments as integers, so the lambda is first turned into a function
  // pointer that can be cast.
  int (*fn)(const FeObj*, void*) = collect;
  // The callback answers 99 at the second name, so the third key, rev, is never visited.
  EXPECT_EQ(objMeth(docdictClass(), objmEnumAttrs, rec, reinterpret_cast<intptr_t>(fn), 0), 99);
  EXPECT_EQ(names, (std::vector<std::string>{"width", "title"}));
  EXPECT_EQ(objMeth(docdictClass(), 999, rec), OBJ_NO_ANSWER);
  // rec points into dd, so dd is freed only after the last message.
  feFree(&dd);
}

}  // namespace
