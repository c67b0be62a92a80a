// Push buttons as dialogs use them: one default and one cancel per dialog,
// Return and Esc relayed to the dialog, clicks and presses with the script
// they run, the pop-up button that never keeps the focus, buttons whose own
// script removes them, and the owner-drawn forms' pixels.
#include "ui/btnctl.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "fe/class.h"
#include "platform/win/controls.h"
#include "tests/ui/ctl_fixture.h"
#include "ui/chkctl.h"
#include "ui/windproc.h"

namespace {

using ctltest::dialog;

// Item i as a button at (10 + 60 i, 10), marking its action with a letter
// of its own ("a" + i) and its press with the capital.
std::string button(int32_t i, const std::string& keys) {
  // Item 0 marks "a" for its action and "A" for its press, item 2 "c" and "C", so the string from
  // marks() tells which buttons ran, which half of the click, and in what order.
  const char mark = static_cast<char>('a' + i), down = static_cast<char>('A' + i);
  // Item 1 gets the box [70 10 120 30]: each button is 50 wide and 20 high, with 10 between
  // neighbours.
  return std::to_string(i) + " << /type /button /bbox [" + std::to_string(10 + 60 * i) + " 10 " +
         std::to_string(60 + 60 * i) + " 30] /text (B" + std::to_string(i) + ") /action { (" + mark +
         ") 0 get kxmark } /down { (" + down + ") 0 get kxmark } " + keys + " >> ";
}

// The helpers ask the window rather than the record, so a test can hold what is shown against the
// flags in the record.
class Button : public ctltest::Fixture {
 protected:
  // The mask leaves the button type alone, so that it can be compared whole with one BS_ value
  // whatever other style bits are set.
  static DWORD style(const BtnCtl* b) { return GetWindowLongPtrA(b->hwnd, GWL_STYLE) & BS_TYPEMASK; }
  static int32_t width(const BtnCtl* b) {
    RECT r{};
    GetWindowRect(b->hwnd, &r);
    return r.right - r.left;
  }
};

TEST_F(Button, ASecondDefaultDemotesTheFirstWhichKeepsItsLargerWindow) {
  DlgRec* d = build(dialog(button(0, "/default true") + button(1, "")));
  ASSERT_TRUE(d);
  auto* first = ctl<BtnCtl>(d, 0);
  auto* second = ctl<BtnCtl>(d, 1);
  EXPECT_EQ(style(first), BS_DEFPUSHBUTTON);
  EXPECT_EQ(width(first), 52) << "grown by a pixel each side";
  EXPECT_EQ(width(second), 50);

  for (const char* key : {"default", "hilite"}) {
    SCOPED_TRACE(key);
    ASSERT_EQ(run(std::string("kxd [1 /") + key + "] true aput"), 0);
    EXPECT_EQ(style(first), BS_PUSHBUTTON);
    // Losing the mark does not shrink the window again: 50 plus a pixel each side stays 52.
    EXPECT_EQ(width(first), 52);
    EXPECT_FALSE(first->h.flags & (kBtnDefault | kBtnHilite));
    EXPECT_EQ(style(second), BS_DEFPUSHBUTTON);
    EXPECT_EQ(width(second), 52);
    // Either key sets both flags, and the demoted button above loses both.
    EXPECT_EQ(second->h.flags & (kBtnDefault | kBtnHilite), kBtnDefault | kBtnHilite);
    // Item 0 gets the default back here, so that the second key starts from the same state as the
    // first. The two swaps undo each other before the variables are read again: first is item 0
    // throughout the checks.
    std::swap(first, second);
    ASSERT_EQ(run("kxd [0 /default] true aput"), 0);
    std::swap(first, second);
    ASSERT_EQ(run("kxd [1 /default] false aput"), 0) << "only moves a button that is not the default";
  }
  ASSERT_EQ(run("kxd [1 /default] true aput kxd [1 /default] false aput"), 0);
  EXPECT_EQ(style(second), BS_DEFPUSHBUTTON) << "false keeps the marks";
  // The new box is 30 wide and the window 32, yet the script reads back the box it put, without
  // the growth.
  ASSERT_EQ(run("kxd [1 /bbox] [10 40 40 60] aput"), 0);
  EXPECT_EQ(width(second), 32) << "a default moved stays grown";
  EXPECT_EQ(eval("kxd 1 get /bbox get"), "[10 40 40 60]");
}

TEST_F(Button, ReturnRunsTheDefaultsActionAndEscTheCancels) {
  DlgRec* d = build(dialog(button(0, "/default true") + button(1, "/cancel true") + button(2, "/cancel true") +
                           "3 << /type /check /bbox [10 40 100 60] /action { (c) 0 get kxmark } >>"));
  ASSERT_TRUE(d);
  EXPECT_FALSE(ctl<BtnCtl>(d, 1)->h.flags & kBtnCancel) << "the second cancel took the mark";
  // The rows send to windows taken once here; nothing in the loop rebuilds the dialog.
  HWND dlg = d->hwnd;
  struct Case {
    HWND to;
    UINT msg;
    WPARAM key;
    const char* marks;
  } const cases[] = {
      {dlg, WM_KEYDOWN, VK_RETURN, "a"},                      // as an edit field relays it
      {dlg, WM_KEYDOWN, VK_ESCAPE, "c"},
      {ctl<BtnCtl>(d, 1)->hwnd, WM_KEYDOWN, VK_RETURN, "a"},  // a button posts it on
      {ctl<BtnCtl>(d, 0)->hwnd, WM_KEYDOWN, VK_ESCAPE, "c"},
      {ctl<ChkCtl>(d, 3)->hwnd, WM_KEYDOWN, VK_RETURN, ""},   // a character: nothing runs
      {dlg, WM_CHAR, VK_RETURN, ""},
      {dlg, WM_KEYDOWN, VK_SPACE, ""},
  };
  // Return and Esc count for the dialog as WM_KEYDOWN only. A check box hands Return on as
  // WM_CHAR, so that row runs nothing, just like the WM_CHAR sent to the dialog directly.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.msg << " " << c.key << " -> " << c.marks);
    ASSERT_EQ(run("/kxran [] def"), 0);
    SendMessageA(c.to, c.msg, c.key, 0);
    // A button posts the key on instead of sending it, so its mark is there only after the queue
    // has been worked off.
    ctltest::pump();
    EXPECT_EQ(marks(), c.marks);
  }
  // Item 0 keeps its default mark while disabled; Return must then run nothing rather than turn to
  // another button.
  ASSERT_EQ(run("/kxran [] def kxd [0 /enable] false aput"), 0);
  SendMessageA(dlg, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(marks(), "") << "a disabled default";
}

// Filled by a hook without captures, hence at namespace scope: the event kind, the dialog's record
// and the item's index.
std::vector<std::tuple<int32_t, intptr_t, intptr_t>> hookSeen;
int32_t menuCommands = 0;

TEST_F(Button, AClickReportsToTheHookAndAPressRunsDownWithTheButtonsHandle) {
  DlgRec* d = build(dialog(button(0, "") + button(1, "")));
  ASSERT_TRUE(d);
  hookSeen.clear();
  UiEventHook old = uiSetEventHook([](int32_t kind, intptr_t a, intptr_t b, void*) {
    hookSeen.emplace_back(kind, a, b);
    return 0;
  });
  menuCommands = 0;
  // Counts what the frame would take for a menu command. It must still be 0 at the end, although
  // clicks and presses travel as WM_COMMAND, the message menus use too.
  uiSeams.menuExecCmd = [](int32_t, int32_t, const char*) {
    ++menuCommands;
    return 0;
  };
  // Item 1 is used so that its index in the hook's record differs from a plain 0.
  BtnCtl* b = ctl<BtnCtl>(d, 1);
  SendMessageA(b->hwnd, BM_CLICK, 0, 0);
  EXPECT_EQ(marks(), "b");
  ASSERT_EQ(hookSeen.size(), 1u);
  EXPECT_EQ(hookSeen[0], std::make_tuple(kUiEventButton, reinterpret_cast<intptr_t>(d), intptr_t{1}));

  // A click by item index (with a handle, so that it is no menu command).
  SendMessageA(d->hwnd, WM_COMMAND, MAKEWPARAM(0, kBtnClickItem), static_cast<LPARAM>(d->hwnd.v));
  // The low word 0 names item 0, so its "a" joins the "b" of the earlier click.
  EXPECT_EQ(marks(), "ba");

  ASSERT_EQ(run("/kxran [] def"), 0);
  // Empties the queue first, so that the WM_COMMAND found below can only be the one posted by the
  // press.
  ctltest::pump();
  SendMessageA(b->hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  MSG m{};
  // PM_NOREMOVE leaves the message queued: the pump below still has to deliver it, and only then
  // does /down run.
  ASSERT_TRUE(PeekMessageA(&m, d->hwnd, WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, MAKEWPARAM(b->id, kBtnPressed));
  EXPECT_EQ(m.lParam, static_cast<LPARAM>(b->hwnd.v)) << "reaches the dialog, not the menus";
  ctltest::pump();
  SendMessageA(b->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  // The press comes first and the action at the release, which lies inside the button and so makes
  // a click.
  EXPECT_EQ(marks(), "Bb");
  EXPECT_EQ(menuCommands, 0);
  uiSetEventHook(old);
}

TEST_F(Button, APopUpButtonHandsTheFocusToItsDialog) {
  DlgRec* d = build(dialog(button(0, "/popup true") + button(1, "")));
  ASSERT_TRUE(d);
  for (int32_t i : {0, 1}) {
    BtnCtl* b = ctl<BtnCtl>(d, i);
    SetFocus(b->hwnd);
    // True is expected for item 1 alone, the ordinary button; the pop-up one has already passed
    // the focus on when SetFocus returns.
    EXPECT_EQ(GetFocus() == b->hwnd, i == 1) << i;
    SendMessageA(b->hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    ctltest::pump();
    SendMessageA(b->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(GetFocus() == b->hwnd, i == 1) << i;
  }
  // Giving the focus away in the middle of a click must not lose the release: item 0 still runs
  // both of its scripts.
  EXPECT_EQ(marks(), "AaBb");
  EXPECT_EQ(objMeth(btnClass(), kObjmCtlLayout, ctl<BtnCtl>(d, 1), kCtlGiveFocus, 0, 0), 1);
}

TEST_F(Button, ScriptThatRemovesItsOwnButtonRunsClean) {
  // The mark stands after the removal, so "x" proves that the script went on to its end without
  // its button.
  const std::string remove = "{ kxd 0 0 0 [null] aDialogSetItem (x) 0 get kxmark }";
  // A plain, a pop-up and an owner-drawn pop-up button each go through the same removal.
  for (const char* form : {"", "/popup true", "/popup true /square true"}) {
    SCOPED_TRACE(form);
    ASSERT_EQ(run("/kxran [] def"), 0);
    DlgRec* d = build(dialog("0 << /type /button /bbox [10 10 60 30] /down " + remove + " /action " + remove +
                             " " + form + " >>"));
    ASSERT_TRUE(d);
    // The window handle is taken before the press, because the record can't be read once the
    // script has removed the item.
    HWND h = ctl<BtnCtl>(d, 0)->hwnd;
    SendMessageA(h, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    ctltest::pump();
    EXPECT_EQ(marks(), "x");
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(ctl<BtnCtl>(d, 0), nullptr);
  }
  // The same by click and by Return.
  DlgRec* d = build(dialog("0 << /type /button /bbox [10 10 60 30] /default true /action " + remove + " >>"));
  ASSERT_TRUE(d);
  // Return reaches the default's action through the dialog, without a mouse message to the button.
  SendMessageA(d->hwnd, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(ctl<BtnCtl>(d, 0), nullptr);
}

TEST_F(Button, OwnerDrawnFormsDrawTheirMarks) {
  DlgRec* d = build(dialog(button(0, "/square true") + button(1, "/shadow true") +
                           button(2, "/square true /popup true") + button(3, "/square true /enable false")));
  ASSERT_TRUE(d);
  const char* names[] = {"button_square", "button_shadow", "button_popup", "button_square_disabled"};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    // Each of these keys makes the window owner-drawn, so the pixels compared below come from the
    // control's own painting.
    EXPECT_EQ(GetWindowLongPtrA(ctl<BtnCtl>(d, i)->hwnd, GWL_STYLE) & BS_TYPEMASK,
              static_cast<LONG_PTR>(BS_OWNERDRAW));
    ctltest::expectGolden(names[i], ctl<BtnCtl>(d, i)->hwnd);
  }
  EXPECT_TRUE(ctl<BtnCtl>(d, 1)->h.flags & kBtnNoTab) << "a shadowed button is no tab stop";
  // Asked to take the focus, a control answers -1 to refuse and 0 when it has taken it.
  EXPECT_EQ(objMeth(btnClass(), kObjmCtlLayout, ctl<BtnCtl>(d, 1), kCtlTakeFocus, 0, 0), -1);
  EXPECT_EQ(objMeth(btnClass(), kObjmCtlLayout, ctl<BtnCtl>(d, 0), kCtlTakeFocus, 0, 0), 0);
  // Zeroed first, so the size can only come from the answer: item 2's box [130 10 180 30] gives 50
  // by 20.
  MEASUREITEMSTRUCT mi{};
  mi.CtlType = ODT_BUTTON;
  mi.CtlID = ctl<BtnCtl>(d, 2)->id;
  EXPECT_EQ(SendMessageA(d->hwnd, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi)), 0);
  EXPECT_EQ(mi.itemWidth, 50u);
  EXPECT_EQ(mi.itemHeight, 20u);
}

}  // namespace
