// The view-object module's start-up and its document built-ins from scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fe/class.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/event.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/viewseams.h"
#include "view/doc.h"
#include "view/vwobj.h"
#include "view/vwops.h"
#include "tests/model/model_testing.h"

namespace {

class VwOps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    sieveInit();
    first_ = feOps.count;
    vwInit();
    vwConnectModelSeams();
  }
  void TearDown() override {
    if (feOperandStack) feStackClear(feOperandStack);
    vwDocClose();
    docSeamsReset();
    grpClose();
    eventClose();
    feClose();
    sieveClose();
    objClassClose();
    viewSeamsReset();
  }
  static std::string opName(uint32_t k) {
    const char* text;
    int32_t n;
    feNameText(feOps.entries[k].name, &text, &n);
    return std::string(text, static_cast<size_t>(n));
  }
  uint32_t first_ = 0;
};

TEST_F(VwOps, RegistersItsBuiltinsInTheirFixedOrder) {
  std::vector<std::string> want;
  for (const VwOpName& op : vwBuiltinNames()) want.emplace_back(op.name);
  want.emplace_back("aWorldToScreen");
  for (const char* sheet : {"aDrawSheet", "aDrawSheetFlags", "aViewAllSheet", "aChangeSheetOrder",
                            "aCreateActiveSheet", "aNextSheet"})
    want.emplace_back(sheet);
  want.emplace_back("aChangeModelOrder");
  want.emplace_back("aDocAll");
  want.emplace_back("aInvertDisplay");
  std::vector<std::string> got;
  for (uint32_t k = first_; k < feOps.count; ++k) got.push_back(opName(k));
  EXPECT_EQ(got, want);
  EXPECT_EQ(vwBuiltinNames().front().name, std::string("aBringViewToFront"));
  EXPECT_EQ(vwBuiltinNames().size(), 84u);
  for (const char* cls : {"viewobj", "view", "sheet", "model", "document", "wplane", "file"}) {
    EXPECT_NE(objFindClass(cls), 0) << cls;
  }
  EXPECT_EQ(objClassParent(objFindClass("document")), objFindClass("viewobj"));
}

TEST_F(VwOps, ScriptErrorsAndStandIns) {
  struct Case {
    const char* script;
    int rc;
  } cases[] = {
      {"aCurDoc", -212},
      {"aCurView", -207},
      {"1 aRollView", -207},
      {"(x) aWrite", -212},
      {"(x) null 1.0 aImportViews", 275},
      {"null aNewDoc aCurDoc /nosuchkey get", -209},
      {"aCurDoc /grid get", 275},
      {"aCurDoc /dirty true put", -209},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(feExecute(c.script), c.rc) << c.script;
    feStackClear(feOperandStack);
  }
}

TEST_F(VwOps, DocumentsFromScripts) {
  ASSERT_EQ(feExecute("null aNewDoc null aNewDoc aDocNames"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"(Document 2)", "(Document 1)", "2"}));
  feStackClear(feOperandStack);

  ASSERT_EQ(feExecute("aCurDoc /title get aCurDocX"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"(Document 2)", "?", "true"}));
  feStackClear(feOperandStack);

  // A title another document has, in other case; then closing it.
  EXPECT_EQ(feExecute("aCurDoc /title (document 1) put"), -221);
  feStackClear(feOperandStack);
  ASSERT_EQ(feExecute("aCurDoc aRemoveDoc aDocNames aCurDocX"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"(Document 1)", "1", "false"}));
  feStackClear(feOperandStack);

  ASSERT_EQ(feExecute("aDefaultDoc /untitled get"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"true"}));
  feStackClear(feOperandStack);

  ASSERT_EQ(feExecute("[10 10 400 300] aOffsetWindowBBox aload pop 5 1 aAutoSaveConfig autoSaveAllDoc"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"10", "10", "400", "300"}));
  EXPECT_EQ(vwAutoSaveMinutes(), 0);
}

TEST_F(VwOps, CloseAllUntitledKeepsModifiedOnes) {
  Doc* a = vwNewDocument(HWND{});
  Doc* b = vwNewDocument(HWND{});
  b->flags |= kDocDirty;
  ASSERT_EQ(feExecute("aCloseAllUntitledDocs aDocNames"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"(Document 2)", "1"}));
  EXPECT_EQ(vwGetDocList(), b);
  (void)a;
}

}  // namespace
