// The view-object module's start-up and its document built-ins from scripts.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "fe/argcode.h"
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
#include "gx/gx.h"
#include "model/ctm.h"
#include "ui/wind.h"
#include "view/vwevent.h"
#include "view/vwsheet.h"
#include "view/vwview.h"
#include "vwio_testing.h"

namespace {

// Scripts are run through the interpreter and judged by their result code and the operands they
// leave, while native services are called directly. The first fixture starts the interpreter and
// the view module afresh, and remembers where the module's built-ins begin in the shared operator
// table. The second builds on a document world and adds a real window with a window record, so
// that boxes, centres and the output window have known pixel values. Operands are read before the
// stack is cleared, and the stack is cleared between scripts so that one case's leftovers cannot
// reach the next.
class VwOps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    sieveInit();
    // Taken after the interpreter's own operators are in the table and before the module adds its
    // own, so entries from here on belong to the module.
    first_ = feOps.count;
    vwInit();
    vwConnectModelSeams();
  }
  // Operands go first, while the documents and classes they may refer to still exist. The stack
  // pointer is tested because a failed start-up may have left none.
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
  // The name comes back as a pointer and a length, and the string is built from both, so no
  // terminator is relied on.
  static std::string opName(uint32_t k) {
    const char* text;
    int32_t n;
    feNameText(feOps.entries[k].name, &text, &n);
    return std::string(text, static_cast<size_t>(n));
  }
  uint32_t first_ = 0;
};

// The fixed order and signatures as the compiled image binds them: the view
// table, the document additions, then what the classes and the start-up
// register after it.
struct Registered {
  const char* name;
  const char* signature;
};
// The whole sequence is compared, so a built-in that is added, dropped or moved needs the same
// change at the same place here. Rows such as aGraphicsW and aGraphicsH differ in the constant
// between angle brackets, which lets one native function serve several names.
constexpr Registered kRegistered[] = {
      {"aBringViewToFront", "Q[view]i<0>"},
      {"aChangeScale", "I<0>RI<0>"},
      {"aCreatPlot", "!A{II}"},
      {"aCurDoc", "i<0>#"},
      {"aCurDocX", "!i<1>#B"},
      {"aDefaultDoc", "i<2>#"},
      {"aCurModelX", "!#B"},
      {"aCurSheet", "#Q"},
      {"aCurView", "#Q"},
      {"aCurWPlane", "#Q"},
      {"aDocNames", "#I"},
      {"aEdit", "S"},
      {"aFileRead", "S"},
      {"aFileIsUnique", "S#B"},
      {"aExportTarvin", "SQ[group]Bii"},
      {"aFitPlot", "#R"},
      {"aGetViewScale", "i<1>#R"},
      {"aGetWindowName", "#S"},
      {"aGraphicCenter", "#II"},
      {"aGraphicsBox", "#IIII"},
      {"aGraphicsH", "I<1>#I/- # height/"},
      {"aGraphicsW", "I<0>#I/- # width/"},
      {"aImportOmbrel", "Si#Q"},
      {"aImportViews", "SQ[group]R"},
      {"aInvalAll", "!"},
      {"aModelWithName", "S#Q"},
      {"aNewDoc", "Q"},
      {"aOffsetWindowBBox", "A{IIII}#A{IIII}"},
      {"aPlaneToWorld", "!i<0>A{DDD}I<0>#A{DDD}"},
      {"aPlaneToWorldV", "!i<1>A{DDD}I<0>#A{DDD}"},
      {"aWorldToPlane", "!i<2>A{DDD}I<0>#A{DDD}"},
      {"aWorldToPlaneV", "!i<3>A{DDD}I<0>#A{DDD}"},
      {"aPostMesgEvent", "!I"},
      {"aPullString", "!S#S"},
      {"aRemoveDoc", "Q[document]"},
      {"aRollSheet", "I"},
      {"aRollView", "I"},
      {"aScaleSheet2", "Q[sheet]RIIIII"},
      {"aScaleView2", "Q[view]RIIIII"},
      {"aScrollAdjust", "!II"},
      {"aScrollSheet", "Q[sheet]II"},
      {"aScrollView", "Q[view]II"},
      {"aSendViewToBack", "Q[view]i<1>"},
      {"aSetScrollBars", "!"},
      {"aSetViewModel", "Q[view]Q[model]"},
      {"aSheetCorners3", "A{4I}A{4I}"},
      {"aSheetToScreen", "RR#II"},
      {"aSheetWithName", "S#Q"},
      {"aSortNames", "O#O"},
      {"aSwitchViewIndices", ""},
      {"aUnfoldTrack", "A{II}#B"},
      {"aVDefToView", "Q[vdefs]B"},
      {"aView", "R#B"},
      {"aViewAllView", "I"},
      {"aViewBox", "i<0>#IIII"},
      {"aViewCenter", "i<1>#II"},
      {"aViewCorners3", "A{4I}A{4I}"},
      {"aViewDirFind", "S#B"},
      {"aViewDirSet", "Q[vdefs]B<false>"},
      {"aViewHeight", "i<3>#I"},
      {"aViewToSheet", "#Q"},
      {"aViewTrack", "!A{II}RB#B"},
      {"aViewTrackBox", "!A{II}#A{DDDD}B"},
      {"aViewWidth", "i<2>#I"},
      {"aWPlaneFind", "S#Q"},
      {"aWPlaneNames", "!#I"},
      {"aWPlaneTrack", "A{II}i#B"},
      {"aWrite", "S"},
      {"aViewTrackPan", "!A{II}Q[view]"},
      {"aCurViewX", "!#B"},
      {"aSetWPlane", "!Q[wplane]"},
      {"aSheetCopy", "!Q[sheet]Q[document]#Q"},
      {"aViewFlattenEx", "Q[view]Q[sheet]#Q"},
      {"aClipCorners", "Q[group]A{4R}A{3R}R#Q"},
      {"aModelCopy", "Q[model]#Q"},
      {"aGetUnfoldInfo", "!#A{RRR}A{RRR}A{RRR}"},
      {"aSetCurViewIndex", "Q"},
      {"aSetDrawLayerPriority", "!O#l"},
      {"aStartLayerSortDraw", "!"},
      {"aEndLayerSortDraw", "!"},
      // the document additions
      {"aSaveAllUntitled", ""},
      {"autoSaveAllDoc", ""},
      {"aAutoSaveConfig", "II"},
      {"aCloseAllUntitledDocs", "!"},
      // class "view"
      {"aWorldToScreen", "!A{DDD}#A{DDD}"},
      // class "sheet"
      {"aDrawSheet", "Q[sheet]i<-1>"},
      {"aDrawSheetFlags", "Q[sheet]i"},
      {"aViewAllSheet", "I"},
      {"aChangeSheetOrder", "!Q[sheet]I#"},
      {"aCreateActiveSheet", "!"},
      {"aNextSheet", "!"},
      // class "model"
      {"aChangeModelOrder", "!Q[model]I#"},
      // the trackball
      {"aGetTBallMode", "!#I"},
      {"aSetTBallMode", "!I"},
      {"aViewControlDraw", "!A{4I}"},
      {"aViewControlTrack", "!A{II}A{4I}"},
      {"aViewRotate", "!A{II}A{4I}"},
      {"aDocAll", "!P#Q"},
      {"aInvertDisplay", "!B"},
};


TEST_F(VwOps, RegistersItsBuiltinsInTheirFixedOrder) {
  std::vector<std::pair<std::string, std::string>> want, got;
  for (const Registered& r : kRegistered) want.emplace_back(r.name, r.signature);
  // A null signature is taken as an empty string, so a row such as aSwitchViewIndices matches
  // either form.
  for (uint32_t k = first_; k < feOps.count; ++k)
    got.emplace_back(opName(k), feOps.entries[k].signature ? feOps.entries[k].signature : "");
  EXPECT_EQ(got, want);
  // The terms follow the sections of the table: 80 for the view table, 4 document additions, 1 for
  // view, 6 for sheet, 1 for model, 5 for the trackball and 2 last, 99 in all. The sum catches a
  // row lost from the table and the registration alike.
  EXPECT_EQ(std::size(kRegistered), 80u + 4u + 1u + 6u + 1u + 5u + 2u);
  // A class index of 0 means that the name was not found.
  for (const char* cls : {"viewobj", "view", "sheet", "model", "document", "wplane", "vdefs", "file"}) {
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
      {"(x) null 1.0 aImportViews", -212},
      {"null aNewDoc aCurDoc /nosuchkey get", -209},
      {"aCurDoc /grid get", 275},
      {"aCurDoc /dirty true put", -209},
      {"0 aChangeScale", -225},
      {"-1 aChangeScale", -225},
      // The tools floor is not connected here: its rows answer 275.
      {"aViewToSheet", 275},
      {"null null aViewFlattenEx", 275},
      {"null [0 1 1 0] [0 0 0] 0 aClipCorners", 275},
  };
  // The rows share one interpreter and its documents, so their order matters. The first five
  // expect no document; the sixth creates one, and the /grid and /dirty rows after it need that
  // document to get past aCurDoc. A failed script may leave operands behind, hence the clearing
  // after each row.
  for (const Case& c : cases) {
    EXPECT_EQ(feExecute(c.script), c.rc) << c.script;
    feStackClear(feOperandStack);
  }
}

TEST_F(VwOps, DocumentsFromScripts) {
  // The newest document is listed first, and the count lies on top of the names.
  ASSERT_EQ(feExecute("null aNewDoc null aNewDoc aDocNames"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"(Document 2)", "(Document 1)", "2"}));
  feStackClear(feOperandStack);

  // With a current document aCurDocX leaves the object and true; the object has no text form and
  // shows as "?".
  ASSERT_EQ(feExecute("aCurDoc /title get aCurDocX"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"(Document 2)", "?", "true"}));
  feStackClear(feOperandStack);

  // A title another document has, in other case; then closing it.
  EXPECT_EQ(feExecute("aCurDoc /title (document 1) put"), -221);
  feStackClear(feOperandStack);
  // Removing the current document does not make the remaining one current. aCurDocX then leaves a
  // lone false, where aCurDoc would end the script with an error.
  ASSERT_EQ(feExecute("aCurDoc aRemoveDoc aDocNames aCurDocX"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"(Document 1)", "1", "false"}));
  feStackClear(feOperandStack);

  // The default document can be read even though no document is current at this point.
  ASSERT_EQ(feExecute("aDefaultDoc /untitled get"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"true"}));
  feStackClear(feOperandStack);

  // The rectangle comes back unchanged. "aload pop" spreads the returned array over the stack and
  // drops the array itself, so its four numbers can be compared as operands.
  ASSERT_EQ(feExecute("[10 10 400 300] aOffsetWindowBBox aload pop 5 1 aAutoSaveConfig autoSaveAllDoc"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"10", "10", "400", "300"}));
  EXPECT_EQ(vwAutoSaveMinutes(), 0);
}

TEST_F(VwOps, CloseAllUntitledKeepsModifiedOnes) {
  // The script closes this document because it is untitled and unmodified, so the pointer is not
  // followed afterwards.
  Doc* a = vwNewDocument(HWND{});
  Doc* b = vwNewDocument(HWND{});
  // The dirty flag is the one difference between the two documents, and it is what keeps this one
  // open.
  b->flags |= kDocDirty;
  ASSERT_EQ(feExecute("aCloseAllUntitledDocs aDocNames"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"(Document 2)", "1"}));
  EXPECT_EQ(vwGetDocList(), b);
  (void)a;
}

// ---- The window and geometry services ------------------------------------------------

LRESULT CALLBACK boxProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// A popup at (50, 60), 400 x 300, with room for a window record.
HWND boxWindow() {
  // A window class name can be registered once per process, while this function runs for several
  // tests and twice within some.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = boxProc;
    // These extra bytes hold one pointer at offset 0, where the fixture stores the window record.
    wc.cbWndExtra = sizeof(void*);
    wc.lpszClassName = "vwOpsBoxWindow";
    RegisterClassA(&wc);
    registered = true;
  }
  // A popup without a border has a client area as large as the window, starting at (50, 60) on the
  // screen. The expected boxes depend on both facts.
  return CreateWindowExA(0, "vwOpsBoxWindow", "box", WS_POPUP | WS_VISIBLE, 50, 60, 400, 300, HWND{}, HMENU{},
                         HINSTANCE{}, nullptr);
}

// Adds the graphics, window and view layers to the document world, together with one window and
// its record.
class VwServices : public vwio_testing::DocWorld {
 protected:
  void SetUp() override {
    DocWorld::SetUp();
    ctmInit();
    gxInit();
    windInit();
    vwBuiltinsInit();
    vwViewConnectSeams();
    vwSheetConnectSeams();
    window = boxWindow();
    // The window's record, found from its handle as the window layer finds
    // its own; its drawing rectangle inset by 10, 20, 30, 40.
    const int32_t page[4] = {0, 0, 400, 300};
    record = windCreateOffscreen(window, page);
    // The insets count inwards from the page's edges: left 10, top 20, right 400 - 30 = 370,
    // bottom 300 - 40 = 260.
    record->offsets[0] = 10, record->offsets[1] = 20, record->offsets[2] = 30, record->offsets[3] = 40;
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(record));
  }
  void TearDown() override {
    if (feOperandStack) feStackClear(feOperandStack);
    vwViewSeamsReset();
    DocWorld::TearDown();
    // The window must let go of the record before the record is released, and the window itself
    // goes last.
    SetWindowLongPtrA(window, 0, 0);
    windRelease(record);
    windExit();
    gxExit();
    ctmClose();
    DestroyWindow(window);
  }
  // A document whose sheet shows in the window.
  Sheet* withSheet() {
    Doc* doc = newDoc();
    Sheet* sheet = vwNewSheet(doc, newModel(doc), window);
    // The window built-ins reach the window through the current sheet, so making the sheet is not
    // enough.
    vwSetCurSheet(sheet);
    return sheet;
  }
  // The script's result code and the operands it left, as text.
  static std::pair<int, std::vector<std::string>> run(const char* script) {
    const int rc = feExecute(script);
    // The operands are turned into text before the clear below discards them.
    std::vector<std::string> out = modelOperands();
    feStackClear(feOperandStack);
    return {rc, out};
  }
  HWND window{};
  Wind* record = nullptr;
};

TEST_F(VwServices, WindowBoxByKind) {
  // Kind 1 is the page less the insets, and kind 2 the client area moved to the screen: 50 + 400 =
  // 450 and 60 + 300 = 360. An unknown kind such as 7 gives the same box as kind 0. A null window
  // fails, yet still writes a box of one pixel.
  struct Case {
    bool null;
    int32_t kind;
    int rc;
    std::array<int32_t, 4> box;
  } cases[] = {
      {true, 1, -1, {0, 0, 1, 1}},
      {false, 0, 0, {0, 0, 400, 300}},
      {false, 1, 0, {10, 20, 370, 260}},   // the drawing rectangle, client pixels
      {false, 2, 0, {50, 60, 450, 360}},   // the client rectangle on the screen
      {false, 7, 0, {0, 0, 400, 300}},
  };
  // A second window is made the output beforehand, so a call that switches the output and forgets
  // to switch back is noticed.
  HWND other = boxWindow();
  gxSetWindow(other);
  for (const Case& c : cases) {
    // The filler -9 occurs in no expected box, so a box left unwritten fails the comparison.
    std::array<int32_t, 4> box{-9, -9, -9, -9};
    EXPECT_EQ(vwGetWindowBox(c.null ? HWND{} : window, c.kind, box.data()), c.rc) << c.kind;
    EXPECT_EQ(box, c.box) << "kind " << c.kind << (c.null ? " null" : "");
    HWND now{};
    gxGetWindow(&now);
    EXPECT_EQ(now, other) << "the output window comes back";
  }
  gxSetWindow(HWND{});
  DestroyWindow(other);
}

TEST_F(VwServices, GeometryBuiltins) {
  using Out = std::vector<std::string>;
  struct Case {
    const char* script;
    int rc;
    Out out;
  };
  // With no current sheet there is no window to measure, and the scripts fail without leaving
  // operands.
  const Case without[] = {
      {"aGraphicsBox", -206, {}}, {"aGraphicCenter", -206, {}}, {"aGraphicsW", -206, {}},
      {"aGraphicsH", -206, {}},
  };
  for (const Case& c : without) EXPECT_EQ(run(c.script), std::make_pair(c.rc, c.out)) << c.script;
  Doc* doc = newDoc();
  Sheet* windowless = vwNewSheet(doc, newModel(doc), HWND{});
  vwSetCurSheet(windowless);
  EXPECT_EQ(run("aGraphicsBox").first, -206) << "a sheet without a window";
  EXPECT_EQ(run("aGraphicCenter").first, -206);

  withSheet();
  // These follow from the inset box (10, 20, 370, 260): width 370 - 10 = 360, height 260 - 20 =
  // 240, and centre (380 / 2, 280 / 2) = (190, 140).
  const Case with[] = {
      {"aGraphicsBox", 0, {"10", "20", "370", "260"}},
      {"aGraphicCenter", 0, {"190", "140"}},
      {"aGraphicsW", 0, {"360"}},
      {"aGraphicsH", 0, {"240"}},
  };
  for (const Case& c : with) EXPECT_EQ(run(c.script), std::make_pair(c.rc, c.out)) << c.script;
  // The constant is the registration's own; only native callers give others.
  for (int32_t which : {2, -1, 256}) {
    int32_t out = -9;
    EXPECT_EQ(vwOpGraphicsExtent(which, &out), -1) << which;
    EXPECT_EQ(out, -9);
  }
}

TEST_F(VwServices, ActivateAndRestoreTheOutputWindow) {
  HWND other = boxWindow();
  gxSetWindow(other);
  ActivateCurView();  // no view: nothing changes, and nothing to put back
  vwRestoreWindow();
  HWND now{};
  gxGetWindow(&now);
  EXPECT_EQ(now, other);

  withSheet();
  // Set again once the sheet exists, so that the change seen next is the work of ActivateCurView.
  // The activation remembers this window, and the matching restore puts it back.
  gxSetWindow(other);
  ActivateCurView();
  gxGetWindow(&now);
  EXPECT_EQ(now, window);
  vwRestoreWindow();
  gxGetWindow(&now);
  EXPECT_EQ(now, other);
  gxSetWindow(HWND{});
  DestroyWindow(other);
}

TEST_F(VwServices, ZoomScale) {
  // Without a view the call returns 1, not a negative error, and writes 0 over this starting
  // value.
  double scale = -1;
  EXPECT_EQ(vwGetZoomScale(&scale), 1);
  EXPECT_EQ(scale, 0.0);
  Sheet* sheet = withSheet();
  View* v = vwGetCurView();
  ASSERT_NE(v, nullptr);
  // The result is the product of the view's own scale and the sheet's zoom: 2.0 * 1.5 = 3.0.
  v->zoom[0].scale = 2.0;
  sheet->zoom = 1.5;
  EXPECT_EQ(vwGetZoomScale(&scale), 0);
  EXPECT_EQ(scale, 3.0);
}

TEST_F(VwServices, ListEnvelope) {
  // Nines show that a null group writes zeros and does not leave the box alone.
  double box[6] = {9, 9, 9, 9, 9, 9};
  vwListEnvelope(nullptr, box);
  EXPECT_EQ(std::vector<double>(box, box + 6), std::vector<double>(6, 0.0)) << "no group";
  // Two chunks' worth of segments: every chunk counts, not only the first.
  grpBegin();
  // Segment i runs from (i, -i) to (i + 1, 2i). At i = 29 the ends are (29, -29) and (30, 58),
  // which set the lowest y and the highest x and y; the lowest x is 0, from the first segment. An
  // envelope that stopped early would miss three of these limits.
  for (int i = 0; i < 30; ++i) grpAdd(&seg(i, -i, i + 1, 2 * i)->g);
  Group* g = grpEnd();
  vwListEnvelope(g, box);
  EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{0, -29, 0, 30, 58, 0}));
  grpFree(g);
}

TEST_F(VwServices, PointAndMoveProcs) {
  // Lambdas without captures turn into plain function pointers, which is why the stored callbacks
  // can be compared for equality.
  const VwClickHook click{[](const int32_t*, void*) {}};
  const VwMoveHook move{[](const int32_t*, void*) {}};
  vwSetPointProc(click);
  EXPECT_EQ(vwGetPointProc().fn, click.fn);
  vwSetMoveProc(move);
  EXPECT_EQ(vwGetPointProc().fn, click.fn) << "setting the move callback keeps the point callback";
  // An empty hook removes the point callback.
  vwSetPointProc(VwClickHook{});
  EXPECT_EQ(vwGetPointProc().fn, nullptr);
  vwEventReset();
}

}  // namespace
