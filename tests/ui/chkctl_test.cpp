// Check boxes and radio buttons as dialogs use them: who toggles on a click,
// when "action" runs (at the click or at the commit), and what the dialog
// reads back.
#include "ui/chkctl.h"

#include <gtest/gtest.h>

#include <vector>

#include "fe/class.h"
#include "platform/win/controls.h"
#include "tests/ui/ctl_fixture.h"

namespace {

using ctltest::dialog;

// Builds small dialogs of check boxes, clicks them with BM_CLICK and compares three accounts of
// the result: the mark the window shows, the keys the script reads from kxd, and the letters its
// actions left in kxran. A click either runs the action at once or leaves the item dirty; in the
// latter case aDialogDirty commits it, running the action and clearing the flag. Puts from the
// script go the other way, from the key to the window, and count as no click.
class CheckBox : public ctltest::Fixture {
 protected:
  // Item 0 as a check box with the extra keys; its record.
  ChkCtl* make(const std::string& keys) {
    // The extra keys come last, after the action, so a row can add any key to the same basic item.
    DlgRec* d = build(dialog("0 << /type /check /bbox [10 10 110 30] /text (Snap) "
                             "/action { (a) 0 get kxmark } " + keys + " >>"));
    return d ? ctl<ChkCtl>(d, 0) : nullptr;
  }
  // Sent, not posted, so the toggle and any immediate action are over when this returns.
  static void click(const ChkCtl* c) { SendMessageA(c->hwnd, BM_CLICK, 0, 0); }
  static bool shownChecked(const ChkCtl* c) { return SendMessageA(c->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }
};

TEST_F(CheckBox, AClickTogglesOrRunsTheActionByAutoAndImm) {
  struct Case {
    const char* keys;
    bool checked;       // after one click
    const char* marks;  // actions run by the click
  } const cases[] = {
      {"", true, ""},                             // a check box gets "auto"
      {"/radio true", false, "a"},                // a radio button gets "imm"
      {"/auto false", false, ""},
      {"/radio true /imm false", false, ""},
      {"/radio true /auto true", true, "a"},
      {"/imm true", true, "a"},
      {"/check true", false, ""},
  };
  // "auto" decides whether the click toggles and "imm" whether it runs the action; the two are
  // independent. A plain radio button therefore runs its action and stays unchecked, and one with
  // both keys does both. With neither, as in "/auto false", a click leaves no trace.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    ASSERT_EQ(run("/kxran [] def"), 0);
    ChkCtl* c = make(k.keys);
    ASSERT_TRUE(c && c->hwnd);
    click(c);
    EXPECT_EQ(shownChecked(c), k.checked);
    EXPECT_EQ(eval("kxd 0 get /check get"), k.checked ? "true" : "false");
    EXPECT_EQ(marks(), k.marks);
  }
}

TEST_F(CheckBox, TheCommitRunsTheActionOnceForAnyNumberOfClicks) {
  ChkCtl* c = make("");
  ASSERT_TRUE(c);
  EXPECT_EQ(eval("kxd 0 get /dirty get"), "false");
  click(c);
  // The second click brings the mark back to where it was, yet the item stays dirty: the flag
  // records that there were clicks, not that the state differs.
  click(c);
  EXPECT_EQ(marks(), "");
  EXPECT_EQ(eval("kxd 0 get /dirty get"), "true");
  ASSERT_EQ(run("kxd aDialogDirty"), 0);
  EXPECT_EQ(marks(), "a");
  EXPECT_EQ(eval("kxd 0 get /dirty get"), "false");
  ASSERT_EQ(run("kxd aDialogDirty"), 0);
  EXPECT_EQ(marks(), "a") << "nothing clicked since";
}

TEST_F(CheckBox, PuttingCheckSetsTheMarkAndClearsDirty) {
  ChkCtl* c = make("");
  ASSERT_TRUE(c);
  click(c);
  // One script puts and then reads: the flag set by the click must be gone once the put is done.
  ASSERT_EQ(eval("kxd [0 /check] false aput kxd 0 get /dirty get"), "false");
  EXPECT_FALSE(shownChecked(c));
  // With the flag clear the commit has nothing to run, even though the put changed the mark.
  ASSERT_EQ(run("kxd [0 /check] true aput kxd aDialogDirty"), 0);
  EXPECT_TRUE(shownChecked(c));
  EXPECT_EQ(marks(), "") << "a put is no click";
  // Builds the path [0 /check 1], one element longer than the key allows.
  FeObj path[3], value, array;
  feMakeInt(&path[0], 0);
  feMakeName(&path[1], "check", 5);
  feMakeInt(&path[2], 1);
  ASSERT_EQ(feMakeArray(&array, path, 3), 0);
  // The box is checked at this point, so a false that got through would show in the last check.
  feMakeBool(&value, false);
  EXPECT_EQ(objMeth(chkClass(), objmFeAPut, c, reinterpret_cast<intptr_t>(&array), reinterpret_cast<intptr_t>(&value)),
            FE_LENGTHCHECK);
  feFree(&array);
  EXPECT_TRUE(shownChecked(c)) << "a path past the key changes nothing";
}

TEST_F(CheckBox, ReadsGiveTheBoxInItemCoordinatesAndFollowPuts) {
  ChkCtl* c = make("/dirty true");
  ASSERT_TRUE(c);
  EXPECT_EQ(eval("kxd 0 get /bbox get"), "[10 10 110 30]");
  EXPECT_EQ(eval("kxd 0 get /dirty get"), "true");
  ASSERT_EQ(run("kxd [0 /bbox] [20 40 120 60] aput"), 0);
  RECT r{};
  GetWindowRect(c->hwnd, &r);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(eval("kxd 0 get /bbox get"), "[20 40 120 60]");
  ASSERT_EQ(run("kxd [0 /radio] true aput"), 0);
  // BS_RADIOBUTTON is the type Windows does not check by itself on a click.
  EXPECT_EQ(GetWindowLongPtrA(c->hwnd, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG_PTR>(BS_RADIOBUTTON));
}

TEST_F(CheckBox, DialogKeysGoToTheDialogAsCharacters) {
  ChkCtl* c = make("");
  ASSERT_TRUE(c);
  HWND parent = GetParent(c->hwnd);
  for (WPARAM key : {VK_TAB, VK_RETURN, VK_ESCAPE}) {
    SendMessageA(c->hwnd, WM_KEYDOWN, key, 0);
    MSG m{};
    // Each message is taken out of the queue, so the next key, and the letter after the loop,
    // start with none left over.
    ASSERT_TRUE(PeekMessageA(&m, parent, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(m.message, WM_CHAR);
    EXPECT_EQ(m.wParam, key);
  }
  SendMessageA(c->hwnd, WM_KEYDOWN, 'A', 0);
  MSG m{};
  // An ordinary letter stays with the check box and never gets to the parent.
  EXPECT_FALSE(PeekMessageA(&m, parent, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
}

// A control made again goes to the bottom of its window's children; placing
// the dialog's controls puts it back among the others in item order.
TEST_F(CheckBox, AControlMadeAgainTakesItsItemsPlaceInTheOrder) {
  for (int32_t again : {0, 1, 2}) {
    SCOPED_TRACE(again);
    DlgRec* d = build(dialog("0 << /type /check /bbox [10 10 110 30] >> 1 << /type /check /bbox [10 40 110 60] >> "
                             "2 << /type /check /bbox [10 70 110 90] >>"));
    ASSERT_TRUE(d && d->hwnd);
    ASSERT_EQ(run("kxd " + std::to_string(again) + " << /type /check /bbox [10 100 110 120] >> put"), 0);
    std::vector<HWND> want, got;
    // Collected after the put, since the control made again has a new window.
    for (int32_t i = 0; i < 3; ++i) want.push_back(ctl<ChkCtl>(d, i)->hwnd);
    // GW_CHILD gives the topmost child and GW_HWNDNEXT the one below it, so the walk yields the
    // children from top to bottom.
    for (HWND w = GetWindow(d->hwnd, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) got.push_back(w);
    EXPECT_EQ(got, want);
  }
}

}  // namespace
