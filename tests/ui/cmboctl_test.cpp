// Combo boxes as dialogs use them: where the combo and its label go, what a
// "text" does to a list-only or an editable combo, when "action" runs, the
// keys that must reach the dialog or stay in the combo, and an action that
// removes its own combo.
#include "ui/cmboctl.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fe/class.h"
#include "platform/win/controls.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "tests/ui/ctl_fixture.h"

namespace {

using ctltest::dialog;
using ctltest::pump;

// The window's rectangle in its parent's client coordinates.
RECT inParent(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  // ScreenToClient converts one point at a time, so the two corners go through it separately.
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(GetParent(hwnd), &a);
  ScreenToClient(GetParent(hwnd), &b);
  return RECT{a.x, a.y, b.x, b.y};
}

// Each test builds its dialog through make or build, works on the combo window in the record, and
// reads the outcome back through eval and marks(). Choosing from the list goes through real mouse
// messages, so that the control sees the same notifications as from a user.
class Combo : public ctltest::Fixture {
 protected:
  // Item 0 as a combo box with the keys; its record.
  CmboCtl* make(const std::string& keys, const std::string& more = "") {
    // Three entries, so the valid selections are 0 to 2; what is passed in more becomes further
    // items after item 0.
    DlgRec* d = build(dialog("0 << /type /combo /bbox [10 10 110 30] /list [(one) (two) (three)] " + keys +
                             " >> " + more));
    dlg = d;
    return d ? ctl<CmboCtl>(d, 0) : nullptr;
  }
  static bool dropped(const CmboCtl* c) { return SendMessageA(c->combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }
  // Clicks the combo open, then entry i of its dropped list.
  static void choose(const CmboCtl* c, int32_t i) {
    RECT r{};
    GetWindowRect(c->combo, &r);
    // Five pixels from the right edge lies on the arrow. In an editable combo a press further left
    // would land in the text field and not open the list.
    SendMessageA(c->combo, WM_LBUTTONDOWN, 0, MAKELPARAM(static_cast<WORD>(r.right - r.left - 5), 5));
    SendMessageA(c->combo, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(r.right - r.left - 5), 5));
    ASSERT_TRUE(dropped(c));
    // Index 0 asks for the height of a list entry; -1 would give that of the closed field.
    const auto h = static_cast<int32_t>(SendMessageA(c->combo, CB_GETITEMHEIGHT, 0, 0));
    // The dropped list is a window of its own, found by a point inside entry i: 2 pixels past the
    // combo's bottom edge, then i entries and half of one. With a height of 16, entry 2 is hit 2 +
    // 32 + 8 = 42 pixels below the combo.
    HWND list = WindowFromPoint(POINT{r.left + 5, r.bottom + 2 + i * h + h / 2});
    ASSERT_TRUE(list && list != c->combo);
    POINT at{r.left + 5, r.bottom + 2 + i * h + h / 2};
    // Mouse messages carry client coordinates, and the list's origin is not the combo's.
    ScreenToClient(list, &at);
    SendMessageA(list, WM_LBUTTONDOWN, 0, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
    SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
    pump();
  }
  static int32_t textWidth(const CmboCtl* c, const char* text) {
    HDC dc = GetDC(c->combo);
    // A fresh DC holds the system font. Without the combo's own font selected the measured width
    // would not be the one the label is laid out with.
    HGDIOBJ old = c->hfont ? SelectObject(dc, c->hfont) : HGDIOBJ{};
    SIZE s{};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
    if (c->hfont) SelectObject(dc, old);
    ReleaseDC(c->combo, dc);
    return s.cx;
  }
  DlgRec* dlg = nullptr;
};

TEST_F(Combo, TheWindowReachesBeyondTheBoxByTheOffsetAndDropsByTheListHeight) {
  // The offset widens the box on every side, 2 when not given: [10 10 110 30] becomes left 8, top
  // 8, right 112 and a field of 20 + 4 = 24. The bottom is the top plus the list height, 8 + 100,
  // or 10 + 60 in the second row. In the third, dbox wins over bbox and its numbers are doubled
  // here: [20 20 120 40] gives 18, 18, 122 and 118. Without a label text the label has no width
  // and sits at the combo's left edge.
  struct Case {
    const char* keys;
    CmboLayout want;
  } const cases[] = {
      {"", {{8, 8, 112, 108}, 24, {8, 10, 8, 30}}},
      {"/offset 0 /height 60", {{10, 10, 110, 70}, 20, {10, 10, 10, 30}}},
      {"/dbox [10 10 60 20] /bbox [0 0 5 5]", {{18, 18, 122, 118}, 24, {18, 20, 18, 40}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    CmboCtl* c = make(k.keys);
    ASSERT_TRUE(c && c->combo);
    const CmboLayout l = cmboLayout(c);
    EXPECT_EQ(std::vector<int32_t>(l.combo, l.combo + 4), std::vector<int32_t>(k.want.combo, k.want.combo + 4));
    EXPECT_EQ(l.field, k.want.field);
    EXPECT_EQ(std::vector<int32_t>(l.label, l.label + 4), std::vector<int32_t>(k.want.label, k.want.label + 4));
    // The bottom is not compared: the rectangle of a closed combo covers the field alone, while
    // the layout counts the dropped list too.
    const RECT r = inParent(c->combo);
    EXPECT_EQ(r.left, l.combo[0]);
    EXPECT_EQ(r.top, l.combo[1]);
    EXPECT_EQ(r.right, l.combo[2]);
    // An index of -1 asks for the field's height instead of an entry's.
    EXPECT_EQ(SendMessageA(c->combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), l.field);
    EXPECT_FALSE(c->labWnd) << "no label text, no label window";
  }
}

TEST_F(Combo, TheLabelEndsAtTheComboAndMovesWithIt) {
  CmboCtl* c = make("/label (Layer:)");
  ASSERT_TRUE(c && c->combo && c->labWnd);
  const int32_t width = textWidth(c, "Layer:");
  // A text measured as 0 wide would make the width checks below pass for an empty label.
  ASSERT_GT(width, 0);
  RECT r = inParent(c->labWnd);
  // The label's right edge is the combo's left, 10 - 2 = 8, and it is 3 pixels wider than its
  // text. Its top and bottom are those of the box, not of the grown combo.
  EXPECT_EQ(r.right, 8);
  EXPECT_EQ(r.right - r.left, width + 3);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.bottom, 30);

  // A new offset moves both windows: the combo to 10 - 5 = 5, with the label's right edge
  // following and its width unchanged.
  ASSERT_EQ(run("kxd [0 /offset] 5 aput"), 0);
  EXPECT_EQ(inParent(c->combo).left, 5);
  EXPECT_EQ(inParent(c->combo).top, 5);
  r = inParent(c->labWnd);
  EXPECT_EQ(r.right, 5);
  EXPECT_EQ(r.right - r.left, width + 3);

  HWND out{};
  EXPECT_EQ(objMeth(cmboClass(), kObjmCtlPlace, c, 0, reinterpret_cast<intptr_t>(&out)), 1);
  EXPECT_EQ(out, c->labWnd) << "the label is the last window placed";
}

TEST_F(Combo, AGivenTextSelectsAnEntryOrFillsTheField) {
  struct Case {
    const char* keys;
    const char* text;  // read back
    const char* sel;
    int32_t shown;     // the combo's own selection
  } const cases[] = {
      {"/text (two)", "two", "1", 1},
      {"/text (Two)", "null", "-1", -1},  // exactly the text
      {"/text (four)", "null", "-1", -1},
      {"/edit true /text (four)", "four", "-1", -1},
      {"/edit true", "", "-1", -1},
  };
  // A list-only combo takes a text only if an entry matches it to the letter, and otherwise reads
  // back null with no selection. Windows' own exact search ignores case, so it alone would wrongly
  // accept (Two). An editable combo takes any text and still has no selection.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    CmboCtl* c = make(k.keys);
    ASSERT_TRUE(c && c->combo);
    EXPECT_EQ(SendMessageA(c->combo, CB_GETCURSEL, 0, 0), k.shown);
    EXPECT_EQ(eval("kxd 0 get /text get"), k.text);
    EXPECT_EQ(eval("kxd 0 get /sel get"), k.sel);
    EXPECT_EQ(eval("kxd 0 get /dirty get"), "false");
  }
  CmboCtl* c = make("/edit true");
  ASSERT_TRUE(c);
  // A put fills the field through the same window a user types in, but must not leave the item
  // dirty.
  ASSERT_EQ(run("kxd [0 /text] (typed) aput"), 0);
  EXPECT_EQ(eval("kxd 0 get /text get"), "typed");
  EXPECT_EQ(eval("kxd 0 get /dirty get"), "false") << "a put is no typing";
}

TEST_F(Combo, AListReplacesTheEntriesAndRefusesWhatIsNoArray) {
  CmboCtl* c = make("");
  ASSERT_TRUE(c);
  // The number and the null are skipped, leaving "a", "b" and the long string at index 2, which is
  // cut from 300 to 255 characters.
  ASSERT_EQ(run("kxd [0 /list] [(a) /b 7 null (" + std::string(300, 'x') + ")] aput"), 0);
  ASSERT_EQ(SendMessageA(c->combo, CB_GETCOUNT, 0, 0), 3) << "strings and names only";
  EXPECT_EQ(SendMessageA(c->combo, CB_GETLBTEXTLEN, 2, 0), 255);
  FeObj path, value;
  // Leaves the path and then the value on the operand stack, so the value is popped first. Calling
  // the method directly gives its error code.
  ASSERT_EQ(run("[0 /list] (abc)"), 0);
  fePop(feOperandStack, &value);
  fePop(feOperandStack, &path);
  EXPECT_EQ(objMeth(cmboClass(), objmFeAPut, c, reinterpret_cast<intptr_t>(&path), reinterpret_cast<intptr_t>(&value)),
            FE_TYPECHECK);
  // A refused list must not have emptied the combo on the way.
  EXPECT_EQ(SendMessageA(c->combo, CB_GETCOUNT, 0, 0), 3);
  feFree(&path);
  // The value is still the string refused above, yet the answer is now the length error: the path
  // is checked before the value.
  ASSERT_EQ(run("[0 /list 1]"), 0);
  fePop(feOperandStack, &path);
  EXPECT_EQ(objMeth(cmboClass(), objmFeAPut, c, reinterpret_cast<intptr_t>(&path), reinterpret_cast<intptr_t>(&value)),
            FE_LENGTHCHECK);
  feFree(&path);
  feFree(&value);
}

TEST_F(Combo, ChoosingAnEntryRunsTheActionAtOnceWithImmElseAtTheCommit) {
  struct Case {
    const char* keys;
    const char* afterClick;
    const char* afterCommit;
  } const cases[] = {
      {"/imm true /edit true", "a", "a"},
      {"/imm true", "a", "a"},
      {"", "", "a"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    // kxseen is reset as well, so that a text left from the row before can't pass for the new one.
    ASSERT_EQ(run("/kxran [] def /kxseen null def"), 0);
    // The action notes the text before it marks, which shows whether the choice can already be
    // read while the action runs.
    CmboCtl* c = make(std::string(k.keys) + " /action { /kxseen kxd 0 get /text get def (a) 0 get kxmark }");
    ASSERT_TRUE(c && c->combo);
    choose(c, 2);
    EXPECT_FALSE(dropped(c));
    EXPECT_EQ(marks(), k.afterClick);
    if (*k.afterClick) {
      EXPECT_EQ(eval("kxseen"), "three") << "the action reads the new choice";
    }
    // With /imm the commit adds no second mark: running the action at the click has left nothing
    // to commit.
    ASSERT_EQ(run("kxd aDialogDirty"), 0);
    EXPECT_EQ(marks(), k.afterCommit);
    EXPECT_EQ(eval("kxd 0 get /sel get"), "2");
    EXPECT_EQ(eval("kxd 0 get /text get"), "three");
  }
}

TEST_F(Combo, TabMovesThroughCombosAndSkipsADisabledOne) {
  DlgRec* d = build(dialog("0 << /type /combo /edit true /text (first) /bbox [10 10 110 30] >> "
                           "1 << /type /combo /edit true /text (second) /bbox [10 40 110 60] >> "
                           "2 << /type /combo /enable false /bbox [10 70 110 90] >>"));
  ASSERT_TRUE(d);
  auto* c0 = ctl<CmboCtl>(d, 0);
  auto* c1 = ctl<CmboCtl>(d, 1);
  auto* c2 = ctl<CmboCtl>(d, 2);
  EXPECT_EQ(objMeth(cmboClass(), kObjmCtlLayout, c2, kCtlTakeFocus, 0, 0), -1);
  EXPECT_EQ(objMeth(cmboClass(), kObjmCtlLayout, c0, kCtlTakeFocus, 0, 0), 0);
  // The text field of an editable combo is a child window of its own, and it is that child which
  // holds the focus.
  HWND field = GetWindow(c0->combo, GW_CHILD);
  ASSERT_EQ(GetFocus(), field);
  // From item 0 Tab goes to item 1; from there it passes the disabled item 2 and wraps round to
  // item 0.
  for (CmboCtl* want : {c1, c0}) {
    // A real Tab reaches the focused field first.
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    // SendMessageA goes past the message loop, where TranslateMessage would make the character, so
    // WM_CHAR is sent by hand after the key.
    SendMessageA(GetFocus(), WM_CHAR, VK_TAB, 0);
    pump();
    field = GetWindow(want->combo, GW_CHILD);
    ASSERT_EQ(GetFocus(), field);
    DWORD start = 0, end = 0;
    SendMessageA(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    // The ends are the text lengths: "second" has 6 characters, "first" has 5.
    EXPECT_EQ(end, want == c1 ? 6u : 5u) << "taking the focus selects the whole text";
  }
}

TEST_F(Combo, EscClosesAnOpenListWithoutReachingTheDialogAndOpensAClosedOne) {
  struct Case {
    bool edit;
    bool open;       // before Esc
    bool openAfter;
  } const cases[] = {{false, true, false}, {true, true, false}, {false, false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "edit " << k.edit << " open " << k.open);
    ASSERT_EQ(run("/kxran [] def"), 0);
    // The cancel button is there as a witness: if Esc got through to the dialog, its "c" would
    // appear in the marks.
    CmboCtl* c = make(k.edit ? "/edit true" : "",
                      "1 << /type /button /bbox [10 100 80 120] /text (Cancel) /cancel true "
                      "/action { (c) 0 get kxmark } >>");
    ASSERT_TRUE(c && c->combo);
    // Esc goes to whichever window has the focus: the text field in the editable rows, the combo
    // itself in the others.
    ASSERT_EQ(objMeth(cmboClass(), kObjmCtlLayout, c, kCtlTakeFocus, 0, 0), 0);
    if (k.open) SendMessageA(c->combo, CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    // The character follows the key as it would from a keyboard; it too must not reach the dialog,
    // even after the key has closed the list.
    SendMessageA(GetFocus(), WM_CHAR, VK_ESCAPE, 0);
    pump();
    EXPECT_EQ(dropped(c), k.openAfter);
    EXPECT_EQ(marks(), "") << "Esc stays in the combo";
  }
}

TEST_F(Combo, ALabelClickGivesTheComboTheFocus) {
  CmboCtl* c = make("/edit true /label (Name)");
  ASSERT_TRUE(c && c->labWnd);
  // The label can't be typed in, so a press on it is passed on to the text field.
  SendMessageA(c->labWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(2, 2));
  pump();
  EXPECT_EQ(GetFocus(), GetWindow(c->combo, GW_CHILD));
}

TEST_F(Combo, AnActionThatRemovesItsOwnComboRunsClean) {
  // The action removes the item, puts a new combo in its place, or closes the whole dialog.
  for (const char* action : {"{ kxd 0 null put }", "{ kxd 0 << /type /combo /bbox [0 0 50 20] >> put }",
                             "{ kxd /close true put }"}) {
    SCOPED_TRACE(action);
    // /imm makes the action run inside the click, while the combo is still handling its own
    // notification.
    CmboCtl* c = make(std::string("/imm true /action ") + action);
    ASSERT_TRUE(c && c->combo);
    choose(c, 1);
    // Delivers what is still queued for the windows now gone. Nothing after the click may read c,
    // whose item the action has removed.
    pump();
  }
}

}  // namespace
