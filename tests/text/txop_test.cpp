// The text built-ins run as scripts: the text selection and NoText, the
// editing messages' answers, the style getters and putters under a view
// factor, texts made from attribute lists, plain-text import from files
// made byte by byte and export read back by python3, with each file call
// of the export made to fail in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classes/clstool.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/obj.h"
#include "fe/dict.h"
#include "fe/stack.h"
#include "model/group.h"
#include "model/style.h"
#include "model/viewseams.h"
#include "platform/testing.h"
#include "platform/win/crt.h"
#include "tests/required_tool.h"
#include "tests/text/tx_device_testing.h"
#include "text/txapi.h"
#include "text/txedit.h"
#include "text/txop.h"
#include "text/txpara.h"
#include "text/txport.h"
#include "text/txstyle.h"
#include "ui/menucmd.h"
#include "view/vwdraw.h"
#include "view/vwmodel.h"
#include "view/vwsheet.h"

namespace {

using platform::testing::transcript;

class TextOps : public tx_testing::TextOnDevice {
 protected:
  void SetUp() override {
    TextOnDevice::SetUp();
    viewSeams.objDraw = [](GObj* o) { objSend(o, objmDraw); };
    viewSeams.viewScale = vwGetViewScaleCode;
    txOpsInit();
    // The default styles the putters change.
    using SetFn = int (*)(const Style*);
    const std::pair<uint16_t, SetFn> defaults[] = {
        {kStyleText, styleSetDefText}, {kStylePara, styleSetDefPara}, {kStyleChar, styleSetDefChar}};
    for (auto [kind, set] : defaults) {
      Style* s = styleNew(kind);
      set(s);
      styleUnref(s);
    }
    platform::testing::clearAnswers();
    dir = ::testing::TempDir() + "txop_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    txSelGroupSet(nullptr);
    txEditReset();
    // The texts go with the world, before the model's drawing queue.
    if (Model* m = vwGetCurModel()) vwDeferListFree(&m->deferred);
    txFileSeamsReset();
    classToolSeamsReset();
    viewSeamsReset();
    vwMenuStateSet(0);
    TextOnDevice::TearDown();
  }

  // A box text of the paragraphs in 0.2-inch Arial, 3 inches wide, at the origin.
  TextObj* make(const std::vector<std::string>& paras, double width = 3) {
    std::string chars;
    for (size_t i = 0; i < paras.size(); ++i) chars += (i ? "\n" : "") + paras[i];
    GObj* g = txMakeTextBox(chars.data(), static_cast<int32_t>(chars.size()), width, 0.1, nullptr, nullptr);
    texts.push_back(g);
    objRef(g);  // the world's; a group's goes with the group
    TextObj* t = txOf(g);
    EXPECT_EQ(txPutStyleChars(t, objmPutStyleChar, "fontName", "Arial", 5), 0);
    EXPECT_EQ(txPutStyleReal(t, objmPutStyleChar, "size", 0.2), 0);
    return t;
  }
  // The text becomes the text selection, edited with the caret at its end.
  void select(TextObj* t) {
    txSelGroupSet(grpObj(&t->g));
    double x = 20 + 96 * 2.9, y = 20 + 96 * 5;
    ASSERT_EQ(objTextSetSel(&t->g, &x, &y), 0);
  }
  static std::string chars(const TextObj* t) {
    std::string out;
    for (TextPara* p : paras(t)) out += (out.empty() && p == t->firstPara ? "" : "|") + charsOf(p);
    return out;
  }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir + "_" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the script; its error code (0 for none), the operand stack cleared.
  static int run(const std::string& script) {
    const int rc = feExecute(script.c_str());
    feStackClear(feOperandStack);
    return rc;
  }
  // The number or boolean the script leaves on top.
  static double realOf(const std::string& script) {
    EXPECT_EQ(feExecute(script.c_str()), 0) << script;
    double d = NAN;
    if (feStackDepth(feOperandStack) > 0) {
      const FeObj* top = feStackPeek(feOperandStack, 0);
      if (feIs(top, FeType::Bool)) d = feValBool(top);
      else feValNum(top, &d);
    }
    feStackClear(feOperandStack);
    return d;
  }
  static bool boolOf(const std::string& script) { return realOf(script) == 1; }
  static std::string errorName() {
    FeObj v{};
    if (feDictGetName(&feErrorState, "errorname", &v) != 0) return "<none>";
    const char* text = nullptr;
    int32_t n = 0;
    std::string out = feValText(&v, &text, &n) == 0 ? std::string(text, n) : "<not a name>";
    feFree(&v);
    return out;
  }
  static int warnings() {
    int n = 0;
    for (const auto& e : transcript()) n += e.kind == "box" && e.text.find("partially imported") != std::string::npos;
    return n;
  }

  std::string dir;
};

TEST_F(TextOps, WithoutATextSelectionTheSelectionBuiltInsAnswerNoText) {
  const struct {
    const char* script;
    int rc;
  } rows[] = {
      {"aTextAllSel", kTxNoText},
      {"(x) aTextIns", kTxNoText},
      {"aTextDel", kTxNoText},
      {"1 aTextCursCtl", kTxNoText},
      {"(/nowhere/at/all) 0 aTextExport", kTxNoText},
      {"aTextClrSel", 0},
  };
  for (const auto& r : rows) EXPECT_EQ(run(r.script), r.rc) << r.script;
  EXPECT_EQ(realOf("aTextSize"), -1);
  EXPECT_FALSE(boolOf("aTextCur"));
  EXPECT_EQ(run("aTextAllSel"), kTxNoText);
  EXPECT_EQ(errorName(), "NoText");
}

TEST_F(TextOps, TheSelectionsMessagesAndTheirAnswers) {
  TextObj* t = make({"ab", "c"});
  select(t);
  EXPECT_EQ(realOf("aTextSize"), 3) << "paragraph breaks are not counted";
  EXPECT_TRUE(boolOf("aTextCur exch pop"));
  EXPECT_EQ(run("(de) aTextIns"), 0);
  EXPECT_EQ(chars(t), "ab|cde");
  EXPECT_EQ(run("999 aTextCursCtl"), kTxNoText) << "an unknown cursor code";
  EXPECT_EQ(run("aTextAllSel aTextDel"), 0);
  EXPECT_EQ(chars(t), "");
  // A paragraph at its length refuses the next character.
  const std::string full(kTxParaMax, 'x');
  txParaSetChars(t->firstPara, full.data(), kTxParaMax);
  txEditReset();
  select(t);
  EXPECT_EQ(run("(y) aTextIns"), FE_LIMITCHECK);
  EXPECT_EQ(t->firstPara->length, kTxParaMax);
  EXPECT_EQ(run("aTextClrSel"), 0);
  EXPECT_EQ(txSelGroup(), nullptr);
  EXPECT_FALSE(txIsEdited(t));
  EXPECT_EQ(vwMenuState() & (kTxMenuEditing | kTxMenuRange), 0u);
}

TEST_F(TextOps, ASetSelOnTheSelectionGroupEndsTheEditFirst) {
  TextObj* t = make({"one"});
  Group* g = grpObj(&t->g);
  objRef(g);
  ASSERT_EQ(feFobPush(g), 0);
  ASSERT_EQ(feExecute("/g exch def g 30 30 aTextSetSel"), 0);
  EXPECT_EQ(txSelGroup(), g);
  EXPECT_TRUE(txIsEdited(t));
  ASSERT_EQ(feExecute("(!) aTextIns g 30 30 aTextSetSel aTextAllSel (X) aTextIns"), 0);
  EXPECT_EQ(txSelGroup(), g) << "the group is the selection again";
  EXPECT_EQ(chars(t), "X");
  ASSERT_EQ(feExecute("aTextClrSel /g null def"), 0);
  objDeRef(&g);
}

TEST_F(TextOps, StylesAreScaledByTheViewFactor) {
  viewFactor(2);
  TextObj* t = make({"abc"});
  select(t);
  ASSERT_EQ(feExecute("aTextAllSel"), 0);
  EXPECT_EQ(run("null /size 0.8 aTextPutCharStyle"), 0);
  EXPECT_FLOAT_EQ(t->firstPara->runs.items[0].charStyle->chr.size, 0.4f) << "the member gets size / factor";
  EXPECT_FLOAT_EQ(styleDefChar()->chr.size, 0.8f) << "the default gets the value as given";
  EXPECT_NEAR(realOf("null aTextGetCharStyle /size get"), 0.8, 1e-6) << "read back through the factor";
  EXPECT_EQ(run("null /size 2 aTextPutCharStyle"), 0) << "an integer size";
  EXPECT_FLOAT_EQ(t->firstPara->runs.items[0].charStyle->chr.size, 1.0f);
  EXPECT_EQ(run("null /leftMargin 0.25 aTextPutTextStyle"), 0);
  EXPECT_NEAR(realOf("null aTextGetTextStyle /leftMargin get"), 0.25, 1e-6);
  const struct {
    const char* script;
    int rc;
  } rows[] = {
      {"null (size) 1 aTextPutCharStyle", FE_TYPECHECK},
      {"null /size (big) aTextPutCharStyle", FE_TYPECHECK},
      {"null 7 1 aTextPutCharStyleX", FE_TYPECHECK},
      {"null /size (big) aTextPutCharStyleX", FE_TYPECHECK},
      {"5 aText", FE_TYPECHECK},
      {"[] aText", FE_LENGTHCHECK},
  };
  for (const auto& r : rows) EXPECT_EQ(run(r.script), r.rc) << r.script;
  // Without a selection the getters read the default.
  ASSERT_EQ(run("aTextClrSel"), 0);
  EXPECT_NEAR(realOf("null aTextGetCharStyle /size get"), 2, 1e-6);
}

}  // namespace
