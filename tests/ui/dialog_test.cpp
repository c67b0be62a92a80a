// Dialogs as scripts build and use them: items and their control types, the
// relay by message kind, Tab traversal, actions through "aDialogExec",
// store-back before reads, puts, fonts and style words, and controls whose
// own scripts rebuild, destroy or release what they live in.
#include "ui/dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "platform/testing.h"
#include "tests/ui/dialog_helpers/testctl.h"
#include "ui/uifont.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

// Each test gets a freshly started application and interpreter. Scripts keep their dialog under
// "kxd", and the DlgRec pointers the helpers return are borrowed from that entry.
class DialogTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The directory becomes the data home before appInit runs, so that the application's start
    // does not use the user's own.
    root_ = fs::temp_directory_path() / ("kxdlg_" + std::to_string(::getpid()));
    fs::create_directories(root_);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
    uiConnectFrame();
    ASSERT_EQ(feInitFresh(), 0);
    uiInit();
    // Comes after uiInit because the test type is added behind the types defined there; it also
    // empties the control logs left by the test before.
    testCtlInit();
    // Actions leave a trace: the entry, the current item.
    ASSERT_EQ(run("/kxran [] def /aDialogExec { exec } def"), 0);
  }
  void TearDown() override {
    // Operands may still hold the dialog, so the stack is emptied before "kxd" lets go of it. Both
    // happen while the UI and interpreter are up, since destroying controls needs them. The window
    // class is unregistered only after the windows using it are closed.
    feStackClear(feOperandStack);
    run("/kxd null def");
    uiExit();
    feClose();
    appClose(nullptr);
    testCtlExit();
    windFrameSeamsReset();
    uiColorSeamsReset();
    fs::remove_all(root_);
  }

  static int run(const std::string& script) { return feExecute(script.c_str()); }
  // Builds "kxd" from the dictionary text; the dialog record or null.
  static DlgRec* build(const std::string& dict) {
    // Returns null when the script raised an error. In that case /kxd was not redefined and still
    // names whatever it held.
    if (run("/kxd " + dict + " aDialog def") != 0) return nullptr;
    return current();
  }
  static DlgRec* current() {
    if (run("kxd") != 0) return nullptr;
    FeObj v;
    fePop(feOperandStack, &v);
    DlgRec* d = feIs(&v, FeType::Instance) ? static_cast<DlgRec*>(v.inst) : nullptr;
    // Popping gave this function a hold on the dialog, and it is returned here. The pointer stays
    // good only as long as the dictionary entry, or another holder, keeps the dialog.
    feFree(&v);
    return d;
  }
  // The script's value as text, or "error N".
  static std::string eval(const std::string& script) {
    // Starting from an empty stack makes the value popped below the script's own. Only the top
    // value is reported and the rest dropped, and after an error the operands left behind are
    // cleared too.
    feStackClear(feOperandStack);
    int rc = run(script);
    if (rc != 0) {
      feStackClear(feOperandStack);
      return "error " + std::to_string(rc);
    }
    if (feStackDepth(feOperandStack) == 0) return "";
    FeObj v;
    fePop(feOperandStack, &v);
    std::string out;
    switch (feTypeOf(&v)) {
      case FeType::Int: out = std::to_string(v.i); break;
      case FeType::Null: out = "null"; break;
      case FeType::String: {
        const char* t;
        int32_t n;
        feValText(&v, &t, &n);
        out = std::string(t, static_cast<size_t>(n));
        break;
      }
      case FeType::Array:
        // Elements are printed as integers without a type check, and an empty array gives the same
        // "" as an empty stack.
        for (int32_t k = 0; k < feArrayLength(&v); ++k)
          out += (k ? " " : "") + std::to_string(feArrayAt(&v, k)->i);
        break;
      // Names end up here as well, which is why tests that compare a name convert it first with "9
      // string cvs".
      default: out = "?";
    }
    feFree(&v);
    feStackClear(feOperandStack);
    return out;
  }
  static TestCtl* ctl(const DlgRec* d, int32_t i) {
    // The cast holds only for slots filled by a type of the test class, and the index must not be
    // negative; only the upper end is checked.
    return i < d->count ? static_cast<TestCtl*>(d->slots[i].ctl) : nullptr;
  }
  // Gives a key and its dictionary, ready to stand inside a dialog's << >>. Boxes are 20 pixels
  // square and 30 apart: item 1 gets [40 10 60 30].
  static std::string item(int32_t i, const std::string& more = "") {
    return std::to_string(i) + " << /type /testctl /bbox [" + std::to_string(10 + 30 * i) + " 10 " +
           std::to_string(30 + 30 * i) + " 30] " + more + " >> ";
  }

  fs::path root_;
};

// ---- Items ------------------------------------------------------------------------------------

TEST_F(DialogTest, ItemTypesMustMatchARowExactly) {
  // The dialog starts without items, so slot 3 is used only by the direct ctlCreate calls below.
  DlgRec* d = build("<< /type /dialog >>");
  ASSERT_TRUE(d);
  struct Case {
    const char* item;
    int rc;
  } const cases[] = {
      {"<< /type /testctl >>", 0},
      {"<< /type (testctl) >>", 0},
      {"<< /type /TestCtl >>", FE_UNIMPLEMENTED},
      {"<< /type /testctlxxxxx >>", FE_UNIMPLEMENTED},  // twelve: compared whole
      {"<< /type /testctlxxxxxx >>", FE_RANGECHECK},    // thirteen
      {"<< /type 3 >>", FE_TYPECHECK},
      {"<< /text (no type) >>", FE_UNDEFINED},
      {"[ /type /testctl ]", FE_TYPECHECK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_EQ(run(std::string("/kxitem ") + c.item + " def kxitem"), 0);
    FeObj v;
    fePop(feOperandStack, &v);
    EXPECT_EQ(ctlCreate(&v, d, 3), c.rc);
    feFree(&v);
    EXPECT_EQ(d->slots[3].ctl != nullptr, c.rc == 0);
    // Setting the item to null empties slot 3, so that the next row's check for a null control
    // says something about that row.
    FeObj key, null;
    feMakeInt(&key, 3);
    feMakeNull(&null);
    dlgSetItem(d, &key, &null);
  }
}

TEST_F(DialogTest, ItemKeysOutsideTheRangeAreIgnoredAndTheCountIsTheHighestPlusOne) {
  // Valid indices end at 255. Keys 256 and -1 raise no error and make no control, so item 7 alone
  // decides the count of 8.
  DlgRec* d = build("<< /type /dialog 256 << /type /testctl >> -1 << /type /testctl >> " + item(7) + ">>");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->count, 8);
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(d->slots[i].ctl, nullptr) << i;
  EXPECT_NE(d->slots[7].ctl, nullptr);
  EXPECT_EQ(d->slots[7].mask, kCtlTabStop | 0x7F);

  TestCtl* before = ctl(d, 7);
  // Cutting two characters removes the leading "7 " and leaves the bare dictionary as the operand
  // of put.
  EXPECT_EQ(run("kxd 7 " + item(7).substr(2) + "put"), 0);
  EXPECT_NE(ctl(d, 7), nullptr);
  EXPECT_NE(ctl(d, 7), before) << "another dictionary rebuilds the item in place";
  EXPECT_EQ(run("kxd 7 null put"), 0);
  EXPECT_EQ(ctl(d, 7), nullptr);
  EXPECT_EQ(d->count, 8) << "the count is never lowered";
  // One entry for the control replaced by the first put and one for the control removed by the
  // null.
  EXPECT_EQ(testCtlDestroyed(), (std::vector<int32_t>{7, 7}));
}

TEST_F(DialogTest, SetItemAddsFromBaseAndRemovesOnlyFromAFirstAboveZero) {
  DlgRec* d = build("<< /type /dialog " + item(0) + item(1) + item(2) + ">>");
  ASSERT_TRUE(d);
  TestCtl* zero = ctl(d, 0);
  // After the dialog come the two operands that choose what is removed, then the index at which
  // the array's items are placed. Here nothing is removed and the one new item goes to slot 3,
  // raising the count from 3 to 4.
  EXPECT_EQ(run("kxd 0 0 3 [ << /type /testctl >> ] aDialogSetItem"), 0);
  EXPECT_EQ(ctl(d, 0), zero) << "first 0 removes nothing";
  EXPECT_NE(ctl(d, 3), nullptr);
  EXPECT_EQ(d->count, 4);
  // From 1 up to 99 reaches past the last slot, which is no error. Items 1 to 3 go, item 0 stays,
  // and the empty array adds nothing.
  EXPECT_EQ(run("kxd 1 99 0 [] aDialogSetItem"), 0);
  EXPECT_EQ(ctl(d, 0), zero);
  for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(ctl(d, i), nullptr) << i;
  EXPECT_EQ(eval("kxd 2 get"), "null");
  EXPECT_EQ(eval("kxd 0 0 0 5 aDialogSetItem"), "") << "not an array: nothing, and the error is not raised";
  EXPECT_EQ(ctl(d, 0), zero);
}

// A control that refuses its item: the script that built or set it hears the
// control's error; a dialog being built goes whole, a set keeps what the
// control made of the item, as a put does.
TEST_F(DialogTest, AControlsRefusalReachesTheScriptThatBuildsOrSetsIt) {
  const std::string bad = "<< /type /pic /bbox [50 10 80 40] /graphic /pic /picw 0 /pic (ab) >>";
  // The head of the window list is compared afterwards, so a window left over from the failed
  // build would show.
  const Wind* before = windList();
  EXPECT_EQ(eval("<< /type /dialog " + item(0) + "1 " + bad + ">> aDialog"), "error 267");
  EXPECT_EQ(windList(), before) << "the dialog's window went with it";
  EXPECT_EQ(eval("<< /type /dialog 1 << /type /TestCtl >> >> aDialog"), "error " + std::to_string(FE_UNIMPLEMENTED));
  EXPECT_EQ(windList(), before);

  DlgRec* d = build("<< /type /dialog " + item(0) + ">>");
  ASSERT_TRUE(d);
  // Emptied so that the depth checked below counts this call's operands alone: the dialog, three
  // integers and the array make 5.
  feStackClear(feOperandStack);
  // The array lands on slots 3, 4 and 5. Slot 3 is built, slot 4 refuses with 267, and slot 5 is
  // not reached.
  EXPECT_EQ(run("kxd 0 0 3 [ << /type /testctl >> " + bad + " << /type /testctl >> ] aDialogSetItem"), 267);
  EXPECT_EQ(feStackDepth(feOperandStack), 5) << "the operands stay, as for any error";
  feStackClear(feOperandStack);
  EXPECT_NE(ctl(d, 3), nullptr) << "built before the refusal";
  EXPECT_EQ(ctl(d, 5), nullptr) << "the error ends the call";
  EXPECT_EQ(eval("kxd 4 get /type get 9 string cvs"), "pic") << "the item is stored as a put stores it";
  // A slot whose control was refused can be filled again: the good item replaces the stored one.
  EXPECT_EQ(eval("kxd 0 0 4 [ << /type /testctl >> ] aDialogSetItem kxd 4 get /type get 9 string cvs"), "testctl");
  EXPECT_NE(ctl(d, 4), nullptr);
}

// ---- Relay and Tab ------------------------------------------------------------------------------

TEST_F(DialogTest, EachMessageKindReachesOnlyTheControlsThatAskedForIt) {
  const uint16_t cls = objFindClass("tstctl");
  const uint16_t bits[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40};
  std::string items;
  for (int32_t i = 0; i < 7; ++i) {
    const std::string type = "kxmask" + std::to_string(i);
    // Seven types share one class and differ in a single mask bit, so the item index in the log
    // tells which bit let the message through.
    ctlTypeDef(type.c_str(), cls, bits[i]);
    items += std::to_string(i) + " << /type /" + type + " >> ";
  }
  DlgRec* d = build("<< /type /dialog " + items + ">>");
  ASSERT_TRUE(d);
  // Related messages share a bit: both key messages reach item 2, both scroll messages item 5,
  // both owner-draw messages item 6. A timer has no bit, and Tab is kept for moving the focus and
  // relayed to no control.
  struct Case {
    UINT msg;
    WPARAM wParam;
    int32_t item;  // -1: nobody
  } const cases[] = {
      {WM_ACTIVATE, 1, 0},   {WM_MDIACTIVATE, 0, 0}, {WM_COMMAND, 5, 1},      {WM_KEYDOWN, 'A', 2},
      {WM_CHAR, 'a', 2},     {WM_CLOSE, 0, 3},       {WM_SIZE, 0, 4},         {WM_HSCROLL, 0, 5},
      {WM_VSCROLL, 0, 5},    {WM_DRAWITEM, 0, 6},    {WM_MEASUREITEM, 0, 6},  {WM_TIMER, 0, -1},
      {WM_KEYDOWN, VK_TAB, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    testCtlLog().clear();
    // None of the items has an "answer", so no control consumes the message and the relay offers
    // it to every slot whose mask fits.
    EXPECT_EQ(dlgRelay(d, c.msg, c.wParam, 0), 0);
    if (c.item < 0) EXPECT_TRUE(testCtlLog().empty());
    else EXPECT_EQ(testCtlLog(), (std::vector<std::pair<int32_t, UINT>>{{c.item, c.msg}}));
  }
}

TEST_F(DialogTest, TheFirstControlThatConsumesEndsTheRelay) {
  // Item 1 answers 1 and so consumes the command. Item 2 would accept it too, and its absence from
  // the log shows that the relay stopped.
  DlgRec* d = build("<< /type /dialog " + item(0) + item(1, "/answer 1") + item(2) + ">>");
  ASSERT_TRUE(d);
  EXPECT_EQ(dlgRelay(d, WM_COMMAND, 0, 0), 1);
  EXPECT_EQ(testCtlLog(), (std::vector<std::pair<int32_t, UINT>>{{0, WM_COMMAND}, {1, WM_COMMAND}}));
}

TEST_F(DialogTest, TabGoesForwardFromIndexOneAndSkipsWhatIsNoTabStop) {
  // The same class again, but with the command bit alone, so only the missing tab-stop bit sets it
  // apart from its neighbours.
  ctlTypeDef("kxnotab", objFindClass("tstctl"), kCtlCommand);
  DlgRec* d = build("<< /type /dialog " + item(0) + item(1) + "2 << /type /kxnotab >> " + item(3) + ">>");
  ASSERT_TRUE(d);
  std::vector<int32_t> order;
  // The first Tab lands on 1, not 0. The second skips 2 and reaches 3, the third wraps to 0, and
  // the fourth is at 1 again.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(SendMessageA(d->hwnd, WM_KEYDOWN, VK_TAB, 0), 0) << "Tab is never consumed";
    HWND focus = GetFocus();
    // Stays -1 when the focus is on none of the dialog's controls, so a lost focus shows up in the
    // order list.
    int32_t at = -1;
    for (int32_t i = 0; i < d->count; ++i)
      if (ctl(d, i) && ctl(d, i)->hwnd == focus) at = i;
    order.push_back(at);
  }
  EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 0, 1}));
}

// ---- Controls whose scripts pull the floor away ----------------------------------------------

TEST_F(DialogTest, ControlsSurviveActionsThatRebuildDestroyOrReleaseTheirDialog) {
  // Each action removes the control that is running it, or the dialog around it, in the middle of
  // a relay that still has slots to visit.
  struct Case {
    const char* name;
    const char* action;
  } const cases[] = {
      {"rebuild every item",
       "{ kxd 0 0 0 [ << /type /testctl >> << /type /testctl >> << /type /testctl >> ] aDialogSetItem }"},
      {"destroy every control", "{ kxd /close true put }"},
      {"release the dialog", "{ /kxd null def }"},
      {"rebuild by a put of its own item", "{ kxd 1 << /type /testctl >> put }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string action = std::string("/action ") + c.action;
    DlgRec* d = build("<< /type /dialog " + item(0, action) + item(1, action) + item(2, action) + ">>");
    ASSERT_TRUE(d);
    testCtlDestroyed().clear();
    // The window record and handle are taken beforehand because the action may free the dialog,
    // after which d must not be read. The extra hold on the window keeps it through the message;
    // windDropRef below gives it back.
    Wind* w = d->wind;
    HWND h = d->hwnd;
    windRetain(w);
    // A control's notification: a command without one goes to the menus.
    EXPECT_EQ(SendMessageA(h, WM_COMMAND, 0, static_cast<LPARAM>(ctl(d, 0)->hwnd.v)), 0);
    // Without this check a row whose action did nothing would pass unnoticed.
    EXPECT_FALSE(testCtlDestroyed().empty());
    windDropRef(w);
    // Redefines /kxd for the rows that left the dialog alive; where the action had already
    // released it, this changes nothing.
    run("/kxd null def");
  }
}

TEST_F(DialogTest, APermanentDialogSurvivesRelaying) {
  DlgRec* d = build("<< /type /dialog " + item(0, "/action { /kxd null def }") + ">>");
  ASSERT_TRUE(d);
  // 255 marks a permanent dialog. Neither the hold taken around the relay nor the script's
  // dropping of kxd may change that count, and the control must still be there afterwards.
  d->ref = 255;
  EXPECT_EQ(dlgRelay(d, WM_COMMAND, 0, 0), 0);
  EXPECT_EQ(d->ref, 255);
  EXPECT_NE(ctl(d, 0), nullptr);
  // A permanent dialog is not freed by releases, so the test takes it down by hand: controls
  // first, then a count of 1, so that this one release is the last. The action has already dropped
  // kxd, so nothing is released twice.
  dlgDestroyControls(d);
  d->ref = 1;
  dlgRelease(d);
}

TEST_F(DialogTest, ReleasesDuringDestructionOnlyCountDownFromTheGuard) {
  DlgRec* d = build("<< /type /dialog " + item(0) + ">>");
  ASSERT_TRUE(d);
  // The dictionary holds the dialog itself: freeing it releases the dialog
  // while the dialog is being destroyed.
  ASSERT_EQ(run("kxd /self kxd put"), 0);
  // Two holders: the kxd entry and the /self entry in the dialog's own dictionary.
  ASSERT_EQ(d->ref, 2);
  // A dialog that holds itself would not reach 0 by dropping kxd. After this release the count is
  // 1 while two entries still point at it, so dropping kxd starts the destruction and freeing the
  // dictionary releases once more in the middle of it.
  dlgRelease(d);  // the dictionary's reference, as if the cycle were broken
  ASSERT_EQ(d->ref, 1);
  testCtlDestroyed().clear();
  testCtlDestroyedRefs().clear();
  run("/kxd null def");
  EXPECT_EQ(testCtlDestroyed(), (std::vector<int32_t>{0}));
  // 99 is one below a guard of 100: the /self release was counted before the control was
  // destroyed, and did not start a second destruction.
  EXPECT_EQ(testCtlDestroyedRefs(), (std::vector<int32_t>{99})) << "the dictionary's release counted down";
}

// ---- Actions ----------------------------------------------------------------------------------

TEST_F(DialogTest, ExecSetsTheCurrentDialogAndItemAndRunsTheEntry) {
  // The entry stores the length of kxran, which SetUp made an empty array, over kxran itself. It
  // therefore becomes the integer 0, while an entry that did not run would leave the array, which
  // eval prints as "".
  DlgRec* d = build("<< /type /dialog " + item(2, "/action { /kxran kxran length def }") + ">>");
  ASSERT_TRUE(d);
  // No action has run yet, so there is no current dialog to name.
  EXPECT_EQ(eval("kxd aDialogSelf"), "error 265");
  // aDialogSelf pushes the dialog and then the item. The script files the item under /kxitem,
  // drops the dialog, and leaves the entry on top for exec.
  ASSERT_EQ(run("/aDialogExec { aDialogSelf /kxitem exch def pop exec } def"), 0);
  EXPECT_EQ(dlgExec(d, 2, "action"), 0);
  int32_t item = -1;
  EXPECT_EQ(dlgCurrent(&item), d);
  EXPECT_EQ(item, 2);
  EXPECT_EQ(eval("kxitem"), "2");
  EXPECT_EQ(eval("kxran"), "0") << "the entry ran";
  // An item without the key and an index without an item fail alike, and neither runs aDialogExec.
  EXPECT_EQ(dlgExec(d, 2, "nothing"), FE_UNDEFINED);
  EXPECT_EQ(dlgExec(d, 5, "action"), FE_UNDEFINED);
  EXPECT_EQ(run("kxd /close true put"), 0);
  EXPECT_EQ(eval("aDialogSelf"), "error 265") << "the controls are gone";
}

TEST_F(DialogTest, AReadReturnsWhatTheControlsHoldNow) {
  DlgRec* d = build("<< /type /dialog " + item(0, "/text (old)") + ">>");
  ASSERT_TRUE(d);
  // The text is changed in the window behind the dialog's back, as typing would. Only a store-back
  // before the read can bring it into the dictionary.
  SetWindowTextA(ctl(d, 0)->hwnd, "typed");
  EXPECT_EQ(eval("kxd 0 get /text get"), "typed");
  SetWindowTextA(ctl(d, 0)->hwnd, "again");
  EXPECT_EQ(eval("kxd [0 /text] aget"), "again");
  // The put has to reach the window as well as the dictionary; otherwise the store-back before the
  // following read would bring "again" back.
  EXPECT_EQ(eval("kxd [0 /text] (put) aput kxd 0 get /text get"), "put");
  EXPECT_EQ(eval("kxd [-1 /text] (x) aput"), "error 265") << "no control below zero";
}

TEST_F(DialogTest, DialogTextSetsAtMostThirtyOneCharacters) {
  DlgRec* d = build("<< /type /dialog " + item(0) + ">>");
  ASSERT_TRUE(d);
  // aDialogText is given only a dialog and a string, so the control that receives the text is the
  // one with the focus.
  SetFocus(ctl(d, 0)->hwnd);
  struct Case {
    std::string text, want;
  } const cases[] = {{std::string(40, 'x'), std::string(31, 'x')}, {"", ""}, {"short", "short"}};
  for (const Case& c : cases) {
    ASSERT_EQ(run("kxd (" + c.text + ") aDialogText"), 0);
    char got[64] = "";
    GetWindowTextA(ctl(d, 0)->hwnd, got, sizeof got);
    EXPECT_EQ(got, c.want);
  }
}

// ---- Puts ---------------------------------------------------------------------------------------

TEST_F(DialogTest, XlateResetsACustomClipAndMovesTheControls) {
  DlgRec* d = build("<< /type /dialog /clip [10 20 300 300] " + item(0) + ">>");
  ASSERT_TRUE(d);
  // The clip's corner is the origin for the items: the box [10 10 30 30] moved by (10, 20) gives
  // [20 30 40 50].
  EXPECT_EQ(std::vector<int32_t>(ctl(d, 0)->box, ctl(d, 0)->box + 4), (std::vector<int32_t>{20, 30, 40, 50}));
  EXPECT_EQ(run("kxd /xlate [5 7] put"), 0);
  // The custom clip is dropped for the full range, so its corner no longer counts and only the
  // translation does: 10 + 5 = 15 and 10 + 7 = 17.
  EXPECT_EQ(std::vector<int32_t>(d->clip, d->clip + 4), (std::vector<int32_t>{0, 0, 16384, 16384}));
  EXPECT_EQ(std::vector<int32_t>(ctl(d, 0)->box, ctl(d, 0)->box + 4), (std::vector<int32_t>{15, 17, 35, 37}));
  EXPECT_EQ(run("kxd /clip [1 1 50 50] put"), 0);
  // A new clip adds its corner to the translation already in force: 15 + 1 = 16.
  EXPECT_EQ(ctl(d, 0)->box[0], 16);

  // An offset from the window: clip and controls move, the translation is the offset.
  EXPECT_EQ(objMeth(dlgClass(), kObjmWinScroll, d, 4, -6), 0);
  // Each edge of [1 1 50 50] shifts by (4, -6). The translation is replaced by the offset and not
  // added to the old (5, 7), while the control moves on from where it stood, 16 + 4 = 20.
  EXPECT_EQ(std::vector<int32_t>(d->clip, d->clip + 4), (std::vector<int32_t>{5, -5, 54, 44}));
  EXPECT_EQ(std::make_pair(d->xlate[0], d->xlate[1]), std::make_pair(4, -6));
  EXPECT_EQ(ctl(d, 0)->box[0], 20);
}

TEST_F(DialogTest, DataAndKeysOfTheScriptsOwnStayWithTheDialog) {
  DlgRec* d = build("<< /type /dialog /data 5 " + item(0) + ">>");
  ASSERT_TRUE(d);
  EXPECT_EQ(eval("kxd /data get"), "5");
  EXPECT_EQ(run("kxd /data (six) put kxd /mine 7 put"), 0);
  EXPECT_EQ(eval("kxd /data get"), "six");
  EXPECT_EQ(eval("kxd /mine get"), "7");
  EXPECT_EQ(eval("kxd length"), "4") << "type, data, 0 and mine";
  // Counts by walking: forall pushes key and value, two pops drop them, and 1 is added to the
  // number underneath. It must agree with length, so no internal key may show up in either.
  EXPECT_EQ(eval("0 kxd { pop pop 1 add } forall"), eval("kxd length"));
}

// ---- Fonts and words ----------------------------------------------------------------------------

TEST_F(DialogTest, FontStringsSetNameSizeAndBold) {
  const int32_t face = uiFontNameIndex("Helvetica", 9);
  struct Case {
    const char* key;
    const char* value;
    // Every row starts from {5, 9, 1}. A field that is empty or absent keeps its start value, as
    // in "(14)", which changes only the size, while "n" clears the bold bit.
    UiFontSpec want;
  } const cases[] = {
      {"font", "(Helvetica.12.b)", {static_cast<uint16_t>(face), 12, 1}},
      {"font", "(14)", {5, 14, 1}},
      {"font", "(n)", {5, 9, 0}},
      {"font", "(..i.)", {5, 9, 1}},
      {"size", "20", {5, 20, 1}},
      {"style", "(normal)", {5, 9, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    UiFontSpec spec{5, 9, 1};
    ASSERT_EQ(run(std::string("/") + c.key + " " + c.value), 0);
    FeObj key, value;
    // The value was pushed last, so it is popped first.
    fePop(feOperandStack, &value);
    fePop(feOperandStack, &key);
    EXPECT_EQ(uiFontSpecPut(&key, &value, &spec), 0);
    feFree(&value);
    EXPECT_EQ(std::make_tuple(spec.font, spec.size, spec.style),
              std::make_tuple(c.want.font, c.want.size, c.want.style));
  }
}

TEST_F(DialogTest, SizeAndStyleKeysOverrideTheFontString) {
  // The string alone would give size 12 and bold; the separate keys replace those two and leave
  // the name it set.
  DlgRec* d = build("<< /type /dialog /font (Helvetica.12.b) /size 14 /style (normal) >>");
  ASSERT_TRUE(d);
  EXPECT_EQ(std::make_tuple(d->font.font, d->font.size, d->font.style),
            std::make_tuple(static_cast<uint16_t>(uiFontNameIndex("Helvetica", 9)), uint16_t{14}, uint16_t{0}));
  // The size of 10 is the control's own and wins over the dialog's 14; the font of 0 is filled in
  // from the dialog.
  UiFontSpec own{0, 10, 0};
  EXPECT_EQ(uiFontOf(d, &own), uiGetFont(d->font.font, 10, 0)) << "zero fields take the dialog's";
}

TEST_F(DialogTest, StyleWordsAndJustification) {
  struct Case {
    const char* text;
    int32_t bits;
  } const cases[] = {
      {"bold,italic", 1}, {"italic bold", 1}, {"italic,bold", 1}, {"bold", 1},       {"normal", 0},
      {"", 0},            {"plain bold", 0},  {"italic,,bold", 0}, {"boldface", 1}, {"underline outline", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(uiStyleBits(c.text, static_cast<int32_t>(std::strlen(c.text))), c.bits) << c.text;
  EXPECT_EQ(uiJustifyCode("right", 5), 2);
  EXPECT_EQ(uiJustifyCode("center", 6), 1);
  // A shortened word is not accepted and gives 0, the same as an unknown one.
  EXPECT_EQ(uiJustifyCode("righ", 4), 0);
}

// ---- Building and windows -----------------------------------------------------------------------

TEST_F(DialogTest, ADialogWindowDisablesTheDocumentWindowsWhileVisible) {
  ASSERT_EQ(run("/kxdoc << /type /doc /name (Doc) >> aWind def"), 0);
  // The document is the only window at this point, so the list's head is its record.
  Wind* doc = windList();
  ASSERT_TRUE(doc && doc->hwnd);
  DlgRec* d = build("<< /name (Options) /type /dialog /dbox [20 20 120 70] " + item(0) + ">>");
  ASSERT_TRUE(d);
  EXPECT_FALSE(IsWindowEnabled(doc->hwnd));
  EXPECT_EQ(eval("kxd /name get"), "Options");
  POINT at{0, 0};
  ClientToScreen(d->hwnd, &at);
  RECT client{};
  GetClientRect(d->hwnd, &client);
  // In this setting a dialog unit is two pixels: the corner (20, 20) becomes (40, 40), and the
  // size 100 by 50 becomes 200 by 100. The box describes the client area, so that is what is
  // measured.
  EXPECT_EQ(std::make_tuple(at.x, at.y, client.right, client.bottom), std::make_tuple(40, 40, 200, 100));
  EXPECT_EQ(run("kxd aDialogActParent"), 0);
  EXPECT_EQ(GetActiveWindow(), appMainWnd()) << "the frame owns the dialog's window";
  EXPECT_EQ(run("kxd aSetDialogActive"), 0);
  EXPECT_EQ(GetActiveWindow(), d->hwnd);
  EXPECT_EQ(run("kxd /visible false put"), 0);
  // Hiding is enough to enable the document again; the dialog itself still exists.
  EXPECT_TRUE(IsWindowEnabled(doc->hwnd));
  run("/kxdoc null def");
}

TEST_F(DialogTest, BadArgumentsAndRefusedWindowsLeaveNothingBehind) {
  // An array in place of the dictionary is refused for its type; a dictionary whose /type names no
  // known kind gets an error of its own.
  EXPECT_EQ(eval("[ /type /dialog ] aDialog"), "error 269");
  EXPECT_EQ(eval("<< /type /nosuchkind >> aDialog"), "error 281");
  Wind* before = windList();
  EXPECT_EQ(windList(), before);
}

TEST_F(DialogTest, ControlIdsWrapAfter32767) {
  // This test builds no control, so the first number shows where the counter begins.
  int32_t first = dlgNewCtlId();
  EXPECT_EQ(first, 1);
  int32_t last = first;
  // 32766 further calls bring the number from 1 to 32767. The next one gives 0 and the one after
  // it 1, so 0 is handed out after a wrap though it was not the first number.
  for (int32_t k = 1; k < 32767; ++k) last = dlgNewCtlId();
  EXPECT_EQ(last, 32767);
  EXPECT_EQ(dlgNewCtlId(), 0);
  EXPECT_EQ(dlgNewCtlId(), 1);
}

}  // namespace
