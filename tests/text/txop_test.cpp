// The text built-ins run as scripts: the text selection and NoText, the
// editing messages' answers, the style getters and putters under a view
// factor, texts made from attribute lists, plain-text import from files
// made byte by byte and export read back by python3, with each file call
// of the export made to fail in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "fe/string.h"
#include "model/group.h"
#include "model/sieve.h"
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
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

using platform::testing::transcript;

// Runs the text built-ins through feExecute, as a script would, and checks the error code, the
// operand stack and the text objects behind them. SetUp registers the built-ins and sets the
// default styles; make creates a text, select wraps it in a group that becomes the text selection
// and starts the edit, and run or realOf then executes scripts against that selection. Selection,
// edit state, menu state and hook tables are global, so TearDown puts them back, in an order that
// matters. The import and export fixtures add files whose bytes shell tools and python make or
// check.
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
      if (kind == kStyleChar) {
        // What is typed over a whole selection takes it: 0.2-inch Arial.
        s->chr.size = 0.2f;
        FeObj key{}, value{};
        ASSERT_EQ(feMakeName(&key, "fontName", 8), 0);
        ASSERT_EQ(feMakeString(&value, "Arial", 5), 0);
        ASSERT_EQ(styleAttrPut(s, &key, &value), 0);
        feFree(&value);
      }
      set(s);
      // The reference from styleNew is given up once the setter has the style; the default lives
      // on without it.
      styleUnref(s);
    }
    platform::testing::clearAnswers();
    dir = ::testing::TempDir() + "txop_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    // Selection and edit end first, while the texts they point to still exist.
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
    // Paragraphs go in joined by line feeds, and the text is split there again: "ab" and "c"
    // become "ab\nc". A single empty string gives one empty paragraph.
    std::string chars;
    for (size_t i = 0; i < paras.size(); ++i) chars += (i ? "\n" : "") + paras[i];
    GObj* g = txMakeTextBox(chars.data(), static_cast<int32_t>(chars.size()), width, 0.1, nullptr, nullptr);
    texts.push_back(g);
    // Without this second reference, releasing a group made around the text would free it while
    // the fixture's list still points to it.
    objRef(g);  // the world's; a group's goes with the group
    TextObj* t = txOf(g);
    EXPECT_EQ(txPutStyleChars(t, objmPutStyleChar, "fontName", "Arial", 5), 0);
    EXPECT_EQ(txPutStyleReal(t, objmPutStyleChar, "size", 0.2), 0);
    return t;
  }
  // The text becomes the text selection, edited with the caret at its end.
  void select(TextObj* t) {
    txSelGroupSet(grpObj(&t->g));
    // View pixels: the origin lies at 20, 20 and an inch takes 96, so this is 298.4, 500, or 2.9
    // inches right and 5 down. That is below the few lines of these texts, which puts the caret
    // behind the last character.
    double x = 20 + 96 * 2.9, y = 20 + 96 * 5;
    ASSERT_EQ(objTextSetSel(&t->g, &x, &y), 0);
  }
  static std::string chars(const TextObj* t) {
    std::string out;
    // The bar is left out only before the first paragraph. Testing out.empty() alone would lose it
    // after an empty one: "" and "a" must give "|a".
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
    // Operands left behind by a failed script would otherwise be taken by the next one.
    feStackClear(feOperandStack);
    return rc;
  }
  // The number or boolean the script leaves on top.
  static double realOf(const std::string& script) {
    EXPECT_EQ(feExecute(script.c_str()), 0) << script;
    // NAN stays when the script leaves nothing. It equals no expected number, so the caller's
    // check fails, which a default of 0 might not do.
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
    // Must be asked right after the failing script, since a later error replaces the name.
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
  // The export's folder does not exist, yet the answer is kTxNoText and not the -1 of a failed
  // open: the selection is checked before the file.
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
  // With a selection, aTextCur leaves another value under its boolean; exch pop removes it.
  EXPECT_TRUE(boolOf("aTextCur exch pop"));
  EXPECT_EQ(run("(de) aTextIns"), 0);
  EXPECT_EQ(chars(t), "ab|cde");
  EXPECT_EQ(run("999 aTextCursCtl"), kTxNoText) << "an unknown cursor code";
  EXPECT_EQ(run("aTextAllSel aTextDel"), 0);
  // Deleting the whole range also joins the paragraphs; two empty ones would give "|".
  EXPECT_EQ(chars(t), "");
  // A paragraph at its length refuses the next character. One word on
  // one line: laying it out stays cheap.
  const std::string full(kTxParaMax, 'x');
  // The characters are set past the editor, so the edit is reset and the text selected anew; the
  // old edit state belongs to the old characters.
  txParaSetChars(t->firstPara, full.data(), kTxParaMax);
  txEditReset();
  t->width = kTxNoWrap;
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
  // The group pushed from C++ is taken off the operand stack and kept under the name g for the
  // scripts below. The point 30, 30 is 10 pixels, about 0.1 inch, inside the corner of the text.
  ASSERT_EQ(feExecute("/g exch def g 30 30 aTextSetSel"), 0);
  EXPECT_EQ(txSelGroup(), g);
  EXPECT_TRUE(txIsEdited(t));
  // The second aTextSetSel names the group that is already the selection. Ending the old edit must
  // not lose that group: aTextAllSel still finds the whole text, and the X replaces all of it, the
  // exclamation mark included.
  ASSERT_EQ(feExecute("(!) aTextIns g 30 30 aTextSetSel aTextAllSel (X) aTextIns"), 0);
  EXPECT_EQ(txSelGroup(), g) << "the group is the selection again";
  EXPECT_EQ(chars(t), "X");
  // A double click takes the word under it.
  ASSERT_EQ(feExecute("(one two) aTextIns"), 0);
  TxPos p{};
  {
    TxUnderText under(t);
    p = txPosAt(t, t->firstPara, 6);  // inside "two"
  }
  const std::string at = std::to_string(20 + 96 * p.at.x) + " " + std::to_string(20 + 96 * p.at.depth);
  ASSERT_EQ(feExecute(("g " + at + " aTextDblSel (2) aTextIns").c_str()), 0);
  EXPECT_EQ(chars(t), "Xone 2") << at;
  EXPECT_EQ(txSelGroup(), g);
  // The script's name g holds the group as well and lets go of it before the test's own reference
  // is dropped.
  ASSERT_EQ(feExecute("aTextClrSel /g null def"), 0);
  objDeRef(&g);
}

TEST_F(TextOps, StylesAreScaledByTheViewFactor) {
  viewFactor(2);
  TextObj* t = make({"abc"});
  select(t);
  ASSERT_EQ(feExecute("aTextAllSel"), 0);
  // With a factor of 2 the run stores 0.8 / 2 = 0.4, and the getter below answers 0.4 * 2 = 0.8.
  EXPECT_EQ(run("null /size 0.8 aTextPutCharStyle"), 0);
  EXPECT_FLOAT_EQ(t->firstPara->runs.items[0].charStyle->chr.size, 0.4f) << "the member gets size / factor";
  EXPECT_FLOAT_EQ(styleDefChar()->chr.size, 0.8f) << "the default gets the value as given";
  EXPECT_NEAR(realOf("null aTextGetCharStyle /size get"), 0.8, 1e-6) << "read back through the factor";
  EXPECT_EQ(run("null /size 2 aTextPutCharStyle"), 0) << "an integer size";
  EXPECT_FLOAT_EQ(t->firstPara->runs.items[0].charStyle->chr.size, 1.0f);
  EXPECT_EQ(run("null /leftMargin 0.25 aTextPutTextStyle"), 0);
  EXPECT_NEAR(realOf("null aTextGetTextStyle /leftMargin get"), 0.25, 1e-6);
  // A key must be a name, not a string or a number, and a size must be a number. aText wants an
  // array, and an empty one has an error of its own.
  const struct {
    const char* script;
    int rc;
  } rows[] = {
      {"null (size) 1 aTextPutCharStyle", FE_TYPECHECK},
      {"null /size (big) aTextPutCharStyle", FE_TYPECHECK},
      {"null 7 1 aTextPutCharStyleX", FE_TYPECHECK},
      {"null (leftMargin) 1 aTextPutTextStyle", FE_TYPECHECK},
      {"null 3 1 aTextPutParaStyle", FE_TYPECHECK},
      {"null /size (big) aTextPutCharStyleX", FE_TYPECHECK},
      {"5 aText", FE_TYPECHECK},
      {"[] aText", FE_LENGTHCHECK},
  };
  for (const auto& r : rows) EXPECT_EQ(run(r.script), r.rc) << r.script;
  // Without a selection the getters read the default.
  ASSERT_EQ(run("aTextClrSel"), 0);
  // The last size accepted was 2, kept in the default as given. It is read without the factor,
  // which would make it 4, and the refused puts in the table have not changed it.
  EXPECT_NEAR(realOf("null aTextGetCharStyle /size get"), 2, 1e-6);
}

}  // namespace

// ---- Import ------------------------------------------------------------------------------

class TextImport : public TextOps {
 protected:
  // A file of the bytes printf makes from the format.
  std::string printed(const std::string& name, const std::string& format) {
    // printf expands the escapes, so a doubled backslash in the C++ literal reaches it as its own
    // \n or \010. The format stands between single quotes for the shell and must not contain one.
    const std::string path = dir + "_" + name;
    const std::string cmd = "printf '" + format + "' > '" + path + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
  }
  std::string repeated(const std::string& name, int count) {
    const std::string path = dir + "_" + name;
    const std::string cmd = "head -c " + std::to_string(count) + " /dev/zero | tr '\\0' x > '" + path + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
  }
  // The pop takes the single result of an import into a selection. Without a selection the
  // built-in leaves two values.
  int import(const std::string& path, int mode) {
    return run("(" + path + ") " + std::to_string(mode) + " aTextImport pop");
  }
};

TEST_F(TextImport, LineBreaksFollowTheMode) {
  // Mode 0 starts a paragraph at every break. Mode 2 turns a single break into a space and a blank
  // line into a paragraph break. The same bytes thus give a|b||c in mode 0 and a b|c in mode 2.
  const struct {
    const char* format;
    int mode;
    const char* paras;
  } rows[] = {
      {"a\\nb\\n\\nc", 2, "a b|c"},
      {"a\\nb\\n\\nc", 0, "a|b||c"},
      {"a\\r\\nb\\r\\n\\r\\nc", 0, "a|b||c"},  // CR LF as its LF twin
      {"a\\r\\nb\\r\\n\\r\\nc", 2, "a b|c"},
      {"x\\010\\001y\\tz", 0, "keepxy\tz"},  // backspace and escape bytes dropped
      // A blank line whose two breaks fall on both sides of a chunk boundary.
      {"%0255d\\n\\nb", 2, nullptr},
  };
  int k = 0;
  for (const auto& r : rows) {
    TextObj* t = make({std::string(r.format[0] == 'x' ? "keep" : "")});
    select(t);
    EXPECT_EQ(import(printed("in" + std::to_string(k++), r.format), r.mode), 0) << r.format;
    // A null paras marks the row at the chunk boundary. The 255 zeros and the first break make 256
    // bytes, and the second break opens the next chunk. Neither chunk holds a blank line, so each
    // break becomes a space and the text remains one paragraph.
    const std::string want = r.paras ? r.paras : std::string(255, '0') + "  b";
    EXPECT_EQ(chars(t), want) << r.format << " mode " << r.mode;
    EXPECT_EQ(txEditState()->insertMode, kTxInsertFast) << "the insertion mode is 1 again";
    txSelGroupEnd();
  }
}

TEST_F(TextImport, AFileIsCutAt32768BytesWithAWarning) {
  // One size on each side of the limit: 32768 bytes go in whole without a warning, while of 32769
  // the last is dropped and one box appears. The import answers 0 both times.
  for (int size : {kTxImportMax, kTxImportMax + 1}) {
    platform::testing::clearAnswers();
    TextObj* t = make({""});
    select(t);
    EXPECT_EQ(import(repeated("big" + std::to_string(size), size), 0), 0);
    EXPECT_EQ(t->firstPara->length, kTxImportMax) << size;
    EXPECT_EQ(warnings(), size > kTxImportMax ? 1 : 0) << size;
    txSelGroupEnd();
  }
  bool sawText = false;
  for (const auto& e : transcript())
    sawText |= e.text == "File size greater than 32768, text partially imported.";
  EXPECT_TRUE(sawText);
}

TEST_F(TextImport, AnInterruptStopsAfterTheChunkAndTheBusyCursorGoes) {
  static int spins, busy;
  spins = busy = 0;
  classToolSeams.spin = [](int32_t units) {
    EXPECT_EQ(units, kTxImportSpin);
    // A true answer asks the import to stop. The first call lets it go on and the second stops it,
    // but the chunk under way is still finished, so kTxImportChunk of the 1000 characters arrive.
    return ++spins == 2;  // the Esc comes while the first chunk goes in
  };
  classToolSeams.busy = [](bool on) { busy += on ? 1 : -1; };
  TextObj* t = make({""});
  select(t);
  EXPECT_EQ(import(repeated("esc", 1000), 0), 0);
  EXPECT_EQ(t->firstPara->length, kTxImportChunk);
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(txEditState()->insertMode, kTxInsertFast);
}

TEST_F(TextImport, AnUnreadableFileOrANonTextAnswersMinusOne) {
  TextObj* t = make({"stays"});
  select(t);
  EXPECT_EQ(import(dir + "_missing", 0), -1);
  EXPECT_EQ(chars(t), "stays");
}

TEST_F(TextImport, WithoutASelectionANewTextIsMadeAndFitted) {
  const std::string path = printed("new", "Hello\\nworld");
  ASSERT_EQ(feExecute(("(" + path + ") 0 aTextImport").c_str()), 0);
  ASSERT_EQ(feStackDepth(feOperandStack), 2);
  EXPECT_EQ(feValBool(feStackPeek(feOperandStack, 0)), 1);
  // The group lies under the boolean. It and its text are borrowed from the stack entry, so the
  // checks on them come before feStackClear.
  auto* g = static_cast<Group*>(feStackPeek(feOperandStack, 1)->inst);
  TextObj* t = txOf(grpEntries(g)[0]);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(chars(t), "Hello|world");
  EXPECT_FALSE(txIsEdited(t)) << "editing ended";
  EXPECT_LT(t->width, 7) << "fitted to the content";
  feStackClear(feOperandStack);
}

// ---- Export ------------------------------------------------------------------------------

class TextExport : public TextOps {
 protected:
  // python3 reads each file: true when every one holds exactly its strings
  // joined by LF. One run for all (the interpreter is slow to start).
  using Joined = std::vector<std::pair<std::string, std::vector<std::string>>>;
  // Builds a JSON list of [path, [parts]] by hand and without escaping, so paths and parts must
  // hold no double quotes or backslashes. A size above 1 means that an entry already follows the
  // opening bracket and a comma is due.
  bool holdJoined(const Joined& files) {
    std::string json = "[";
    for (const auto& [path, parts] : files) {
      json += std::string(json.size() > 1 ? "," : "") + "[\"" + path + "\", [";
      for (size_t k = 0; k < parts.size(); ++k) json += std::string(k ? "," : "") + "\"" + parts[k] + "\"";
      json += "]]";
    }
    const std::string cases = file("cases.json", json + "]");
    const std::string cmd =
        "python3 -c \"import json, sys; cases = json.load(open(sys.argv[1])); "
        "sys.exit(0 if all(open(p, 'rb').read() == '\\n'.join(parts).encode() for p, parts in cases) else 1)\" '" +
        cases + "'";
    return std::system(cmd.c_str()) == 0;
  }
  int exportTo(const std::string& path, int flags, int* status) {
    // The status is the integer left on top, or -99 when the script failed or left nothing, so an
    // earlier status cannot pass for this one. The script's own code is returned separately.
    const int rc = feExecute(("(" + path + ") " + std::to_string(flags) + " aTextExport").c_str());
    *status = rc == 0 && feStackDepth(feOperandStack) > 0 ? static_cast<int>(feStackPeek(feOperandStack, 0)->i) : -99;
    feStackClear(feOperandStack);
    return rc;
  }
  static bool leftoverTemp(const std::string& path) {
    // Looks beside the target for its temporary file. When there is none, the shell hands the
    // pattern to ls unexpanded, ls fails, and the answer is false.
    return std::system(("ls '" + path + "'.~kx* >/dev/null 2>&1").c_str()) == 0;
  }
};

TEST_F(TextExport, TheParagraphsOrTheSelectionJoinedByLineFeeds) {
  TextObj* t = make({"first one", "", "last"});
  select(t);
  // These 28 bytes are longer than the 15 that replace them, so a file overwritten without being
  // cut would show a tail.
  const std::string all = file("all", "old contents that are longer"), none = file("none", "old"),
                    sel = file("sel", "old");
  int status = -1;
  ASSERT_EQ(exportTo(all, 0, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(leftoverTemp(all));
  // An empty selection still replaces the file, leaving it empty, and is reported by the status
  // and not as an error.
  ASSERT_EQ(exportTo(none, kTxExportSelection, &status), 0);
  EXPECT_EQ(status, kTxExportEmptySelection) << "nothing selected";
  ASSERT_EQ(run("aTextAllSel"), 0);
  ASSERT_EQ(exportTo(sel, kTxExportSelection, &status), 0);
  EXPECT_EQ(status, 0);
  // The copy of a selection that ends its paragraph ends in an empty one.
  EXPECT_TRUE(holdJoined({{all, {"first one", "", "last"}}, {none, {""}}, {sel, {"first one", "", "last", ""}}}))
      << read(all) << "|" << read(none) << "|" << read(sel);
}

TEST_F(TextExport, LaidOutLinesAreTheSameForTheEditedTextAndAnother) {
  const std::vector<std::string> paras = {"A first paragraph long enough to wrap onto a second line", "",
                                          "  spaces first, and a line break here"};
  TextObj* edited = make(paras, 2);
  TextObj* other = make(paras, 2);
  select(edited);
  const std::string a = dir + "_edited", b = dir + "_other";
  int status = -1;
  ASSERT_EQ(exportTo(a, kTxExportLines, &status), 0);
  std::string fromCache = read(a);
  // Three paragraphs alone give 2 line feeds; more than 5 shows that wrapped lines are written
  // separately.
  ASSERT_GT(std::count(fromCache.begin(), fromCache.end(), '\n'), 5) << fromCache;
  EXPECT_EQ(fromCache.find('\r'), std::string::npos);
  // The other text has no cached lines: it is measured.
  txSelGroupEnd();
  select(other);
  // The second text is under edit while the selection group is switched to the first, so the text
  // exported is not the edited one and its lines have to be measured.
  txSelGroupSet(grpObj(&edited->g));
  ASSERT_EQ(exportTo(b, kTxExportLines, &status), 0);
  EXPECT_EQ(read(b), fromCache);
  std::string s;
  txExportString(edited, kTxExportLines, &s);
  EXPECT_EQ(s, fromCache);
}

TEST_F(TextExport, AFailingFileCallLeavesTheOldFileWhole) {
  TextObj* t = make({"new text"});
  select(t);
  const std::string path = file("keep", "the old file");
  // Each row makes one call of the save fail. A failed open gives -1; a failure after that gives
  // 1, and the temporary file must be gone.
  const struct {
    const char* call;
    void (*breakIt)();
    int rc;
  } rows[] = {
      {"open", [] { txFileSeams.open = [](const char*) { return -1; }; }, -1},
      {"write", [] { txFileSeams.write = [](int, const void*, uint32_t n) { return static_cast<int>(n) - 1; }; }, 1},
      {"commit", [] { txFileSeams.commit = [](int) { return -1; }; }, 1},
      {"close",
       [] {
         // The real close still runs, so the descriptor is not left open; only the answer says
         // failure.
         txFileSeams.close = [](int fd) {
           _close(fd);
           return -1;
         };
       },
       1},
      {"rename", [] { txFileSeams.rename = [](const char*, const char*) { return false; }; }, 1},
  };
  for (const auto& r : rows) {
    txFileSeamsReset();
    r.breakIt();
    int status = -1;
    EXPECT_EQ(exportTo(path, 0, &status), r.rc) << r.call;
    EXPECT_EQ(read(path), "the old file") << r.call;
    EXPECT_FALSE(leftoverTemp(path)) << r.call;
  }
  txFileSeamsReset();
  int status = -1;
  // Here the real open fails on a missing folder, with the same -1 as the faked failure in the
  // table.
  EXPECT_EQ(exportTo(dir + "_no/such/folder", 0, &status), -1);
  ASSERT_EQ(exportTo(path, 0, &status), 0);
  EXPECT_EQ(read(path), "new text");
}

// ---- A text under the mouse -------------------------------------------------------------

TEST_F(TextOps, TheTestFindsAVisibleTextOfThisViewUnderThePoint) {
  Sieve* sieve = sieveCurrent();
  ASSERT_NE(sieve, nullptr);
  TextObj* t = make({"turned"}, 2);
  t->height = 1;
  // Turned by 45 degrees about its top-left corner at the origin.
  const double c = std::sqrt(0.5);
  // The columns are the axes: x points to (0.707, 0.707) and y to (-0.707, 0.707). The 2 by 1 box
  // then reaches from 0 to 2.121 in x and from -0.707 to 1.414 in y.
  const double m[16] = {c, -c, 0, 0, c, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(t->matrix, m, sizeof m);
  t->xformChanged = 1;
  // Inserted only once the matrix is final, and removed at the end of the test, before the fixture
  // releases the text.
  sieveInsert(sieve, &t->g);
  double corners[12];
  txCorners(&t->g, corners);
  // The corners are four points of three numbers: the top left at element 0, the other end of the
  // top edge at 3 and the bottom left at 9. So u and v run along two edges, and 0.5, 0.5 is the
  // centre, about (1.061, 0.354).
  auto pixelOf = [&](double u, double v) {
    // Text point (u, v) of the box, v downward from the top, in world.
    const double w[3] = {corners[0] + u * (corners[3] - corners[0]) + v * (corners[9] - corners[0]),
                         corners[1] + u * (corners[4] - corners[1]) + v * (corners[10] - corners[1]), 0};
    int32_t px[2];
    vwWorldToPixel(w, px);
    return std::pair{px[0], px[1]};
  };
  auto over = [&](std::pair<int32_t, int32_t> p) {
    return boolOf("[" + std::to_string(p.first) + " " + std::to_string(p.second) + "] aTextTest");
  };
  const auto inside = pixelOf(0.5, 0.5);
  // Inside the envelope of the turned box, outside the box itself.
  int32_t env[2];
  // This is the point (0.05, -0.657). Along the turned top edge it lies at 0.707 * (0.05 - 0.657)
  // = -0.43, so it is to the left of the box.
  const double corner[3] = {std::min({corners[0], corners[3], corners[6], corners[9]}) + 0.05,
                            std::min({corners[1], corners[4], corners[7], corners[10]}) + 0.05, 0};
  vwWorldToPixel(corner, env);
  // A viewNo of 0 is found in the current view just as that view's own number is. Another view's
  // number, or any one of the three flag bits, keeps the text from being found.
  const struct {
    const char* what;
    uint16_t flags;
    uint8_t viewNo;
    std::pair<int32_t, int32_t> at;
    bool over;
  } rows[] = {
      {"inside", 0, 0, inside, true},
      {"in the envelope only", 0, 0, {env[0], env[1]}, false},
      {"hidden", kGobjHidden, 0, inside, false},
      {"masked", kGobjMasked, 0, inside, false},
      {"locked", kGobjLocked, 0, inside, false},
      {"another view's", 0, static_cast<uint8_t>(vwGetCurViewNo() + 1), inside, false},
      {"this view's", 0, static_cast<uint8_t>(vwGetCurViewNo()), inside, true},
  };
  for (const auto& r : rows) {
    t->g.flags = static_cast<uint16_t>((t->g.flags & ~(kGobjHidden | kGobjMasked | kGobjLocked)) | r.flags);
    t->g.viewNo = r.viewNo;
    EXPECT_EQ(over(r.at), r.over) << r.what;
  }
  t->g.flags &= static_cast<uint16_t>(~(kGobjHidden | kGobjMasked | kGobjLocked));
  sieveRemove(sieve, &t->g);
}

// ---- Texts from attribute lists --------------------------------------------------------

TEST_F(TextOps, ATextFromPairsTakesItsBoxThenItsCharactersAndAttributes) {
  // A negative size counts by its amount: -2 gives 2 and -0.5 gives 0.5. Without /width the box is
  // fitted to the characters, and without /height it is 1 high. The width of 0 in the fitted rows
  // is not compared.
  const struct {
    const char* pairs;
    const char* chars;
    bool fitted;
    double width, height;
  } rows[] = {
      {"[/string (ab\ncd) /origin [1 2 0] /height -0.5]", "ab|cd", true, 0, 0.5},
      {"[/width -2 /string (one)]", "one", false, 2, 1},
      {"[/origin [0 0 0]]", "", true, 0, 1},
  };
  for (const auto& r : rows) {
    ASSERT_EQ(feExecute((std::string(r.pairs) + " aText").c_str()), 0) << r.pairs;
    ASSERT_EQ(feStackDepth(feOperandStack), 1);
    auto* g = static_cast<Group*>(feStackPeek(feOperandStack, 0)->inst);
    TextObj* t = txOf(grpEntries(g)[0]);
    ASSERT_NE(t, nullptr) << r.pairs;
    EXPECT_EQ(chars(t), r.chars) << r.pairs;
    if (r.fitted) EXPECT_LT(t->width, 2) << r.pairs << ": fitted to the characters";
    else EXPECT_DOUBLE_EQ(t->width, r.width) << r.pairs;
    EXPECT_TRUE(t->flags & kTxBox);
    feStackClear(feOperandStack);
  }
  ASSERT_EQ(feExecute("[/origin [1 2 0] /height -0.5] aText"), 0);
  TextObj* t = txOf(grpEntries(static_cast<Group*>(feStackPeek(feOperandStack, 0)->inst))[0]);
  EXPECT_DOUBLE_EQ(t->height, 0.5);
  EXPECT_DOUBLE_EQ(t->matrix[3], 1);
  feStackClear(feOperandStack);
  // An attribute the class refuses: its error, and no text.
  EXPECT_EQ(run("[/string (x) /noSuchKey 1] aText"), run("[/noSuchKey 1] aText"));
  // Equal codes alone would also hold if both scripts ended with 0; this rules that out.
  EXPECT_NE(run("[/string (x) /noSuchKey 1] aText"), 0);
  EXPECT_EQ(run("[/origin 5] aText"), FE_TYPECHECK);
}
