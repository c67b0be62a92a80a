// Edit text fields as scripts use them: clean and dirty text, actions on
// commit and on every change, typed values in units, the keys an "onkey"
// procedure takes, the unique active and bold marks, labels and Tab.
#include "ui/etxtctl.h"

#include <string>

#include "platform/win/controls.h"
#include "tests/ui/ctl_fixture.h"
#include "tests/ui/wind_fixture.h"
#include "ui/windproc.h"

namespace {

// Builds a dialog of edit fields from script text, drives it with window messages as a user would,
// and reads the outcome back through scripts that reach the same dialog as kxd. A test calls
// fields() or build() first, since field() reads the record kept in d_. Typing goes straight to a
// field's window, and its effect is checked in the window's text, in the item's keys and in kxran,
// the list to which the logged procedures add their names.
class EtxtTest : public ctltest::Fixture {
 public:
  // Some tests replace the key event and menu command hooks, which are global; they are put back
  // before the base fixture goes down, so that the next test does not run with them.
  void TearDown() override {
    etxtSeamsReset();
    uiSeamsReset();
    ctltest::Fixture::TearDown();
  }
  // A dialog of edit texts, one per key text, items 0, 1, ...
  EtxtCtl* fields(std::initializer_list<std::string> keys) {
    std::string dict = "<< /type /dialog ";
    int32_t i = 0;
    for (const std::string& k : keys) {
      // Item i spans 10 + 30i to 30 + 30i, so item 1 lies at 40 to 60 and neighbours stay 10
      // apart.
      const std::string top = std::to_string(10 + 30 * i), bottom = std::to_string(30 + 30 * i);
      dict += std::to_string(i) + " << /type /edittext /bbox [60 " + top + " 160 " + bottom + "] " + k + " >> ";
      ++i;
    }
    d_ = build(dict + ">>");
    // Null when the dialog could not be built, which is why the tests assert the result before
    // they use it.
    return d_ ? field(0) : nullptr;
  }
  // The cast is unchecked: d_ must be set and item i must be an edit text, not a button.
  EtxtCtl* field(int32_t i) const { return static_cast<EtxtCtl*>(d_->slots[i].ctl); }
  // Sends the characters alone, without key-down messages, and straight to the window procedure,
  // so each one has been handled when the call returns. Meant for ASCII text.
  static void type(const EtxtCtl* c, const std::string& text) {
    for (char ch : text) SendMessageA(c->hwnd, WM_CHAR, static_cast<WPARAM>(ch), 1);
  }
  // Reads the window's text, not the item's /text key; text beyond 255 characters would be cut.
  static std::string shown(const EtxtCtl* c) {
    char text[256] = "";
    GetWindowTextA(c->hwnd, text, sizeof text);
    return text;
  }
  // The dialog built last. Nothing here clears it when a script closes the dialog, so it must not
  // be read after such a script.
  DlgRec* d_ = nullptr;
};

TEST_F(EtxtTest, PutTextIsCleanTypedTextIsDirtyAndCommitsOnce) {
  EtxtCtl* c = fields({"/text (start) /action " + logs("action")});
  ASSERT_TRUE(c);
  EXPECT_EQ(eval("kxd 0 get /dirty get"), "false");
  // A put from a script replaces the text but counts as clean; only typing sets the dirty mark.
  ASSERT_EQ(run("kxd [0 /text] (from the script) aput"), 0);
  EXPECT_EQ(eval("kxd 0 get /dirty get"), "false");
  EXPECT_EQ(shown(c), "from the script");
  SetFocus(c->hwnd);
  type(c, "ab");
  EXPECT_EQ(eval("kxd 0 get /dirty get"), "true");
  EXPECT_EQ(eval("kxran"), "[]");
  // The first call commits the typed text and runs the action; the second finds nothing dirty, so
  // the log holds one entry, not two.
  ASSERT_EQ(run("kxd aDialogDirty kxd aDialogDirty"), 0);
  EXPECT_EQ(eval("kxran"), "[action]");
  EXPECT_EQ(eval("kxd 0 get /dirty get"), "false");
}

TEST_F(EtxtTest, ImmediateFieldsRunTheActionOnEveryChange) {
  EtxtCtl* c = fields({"/imm true /action " + logs("action")});
  ASSERT_TRUE(c);
  SetFocus(c->hwnd);
  type(c, "xyz");
  EXPECT_EQ(eval("kxran"), "[action action action]");
}

TEST_F(EtxtTest, TypedValuesAreReadAndPutValuesShownInTheFieldsUnits) {
  EtxtCtl* c = fields({"/edittype (int) /value 5"});
  ASSERT_TRUE(c);
  EXPECT_EQ(shown(c), "5");
  SetFocus(c->hwnd);
  // Selecting everything makes the typed text replace the old: the field reads 42, not 5 with 42
  // added to it.
  SendMessageA(c->hwnd, EM_SETSEL, 0, -1);
  type(c, "42");
  EXPECT_EQ(eval("kxd 0 get /value get"), "42");
  EXPECT_EQ(eval("kxd 0 get /error get"), "false");
  SendMessageA(c->hwnd, EM_SETSEL, 0, -1);
  type(c, "abc");
  EXPECT_EQ(eval("kxd 0 get /error get"), "true");
  EXPECT_EQ(eval("kxd 0 get /value get"), "42") << "a failed read keeps the value";
  // A put value replaces the unreadable text as well, and so ends the error state.
  ASSERT_EQ(run("kxd [0 /value] 17 aput"), 0);
  EXPECT_EQ(shown(c), "17");
  EXPECT_EQ(eval("kxd 0 get /error get"), "false");
}

TEST_F(EtxtTest, ALengthFieldReadsLengths) {
  EtxtCtl* c = fields({"/edittype (len)"});
  ASSERT_TRUE(c);
  SetFocus(c->hwnd);
  type(c, "25");
  EXPECT_EQ(eval("kxd 0 get /error get"), "false");
  // The value is a real even though 25 was typed without a decimal point.
  EXPECT_EQ(eval("kxd 0 get /value get type"), "realtype");
  // The text is now 25q, which is no length; the value keeps its type while the error is set.
  type(c, "q");
  EXPECT_EQ(eval("kxd 0 get /error get"), "true");
  EXPECT_EQ(eval("kxd 0 get /value get type"), "realtype");
}

TEST_F(EtxtTest, OnKeyTakesTheKeysAndTheDialogKeepsReturnTabAndEsc) {
  // The procedure gets the key code with the character as a string on top of it, so it stores the
  // string first. The second field is there for Tab to move to.
  EtxtCtl* c = fields({"/onkey { /kxch exch def /kxcode exch def } /text (x)", ""});
  ASSERT_TRUE(c);
  // Both names start with neutral values, so a procedure that never ran shows up as 0 and an empty
  // string.
  ASSERT_EQ(run("/kxcode 0 def /kxch () def"), 0);
  // Wraps the default reading of the key and fixes the modifiers, so the expected code does not
  // depend on the keyboard's state.
  etxtKeyEventSeam.keyEvent = [](UINT msg, WPARAM wParam, LPARAM lParam, EtxtKeyEvent* out) {
    etxtDefaultKeyEvent(msg, wParam, lParam, out);
    out->modifiers = 2;  // Shift
  };
  SetFocus(c->hwnd);
  SendMessageA(c->hwnd, WM_CHAR, 'q', 1);
  EXPECT_EQ(shown(c), "x") << "the character is not inserted";
  // The modifier code sits above the low 16 bits: 2 * 65536 + 113 = 131185 for Shift and q.
  EXPECT_EQ(eval("kxcode"), std::to_string(2 * 65536 + 'q'));
  EXPECT_EQ(eval("kxch"), "q");
  // Tab still reaches the dialog and moves on to the next field.
  SendMessageA(c->hwnd, WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(GetFocus(), field(1)->hwnd);
  EXPECT_EQ(eval("kxd aDialogActive"), "true");
  // The built-in leaves the item number below true, or false when no item is active; the pop
  // uncovers the number.
  EXPECT_EQ(eval("kxd aDialogActive pop"), "1");
}

// Return and Esc are the dialog's even when "onkey" takes every other key:
// the default and cancel buttons run, and the procedure never sees them.
TEST_F(EtxtTest, OnKeyLeavesReturnAndEscToTheDialogsButtons) {
  // This procedure drops its two arguments and adds its own name to kxran, so the log tells
  // whether a button's action or the key procedure ran.
  d_ = build("<< /type /dialog 0 << /type /edittext /bbox [60 10 160 30] /text (x) "
             "/onkey { pop pop /kxran [ kxran aload pop /onkey ] def } >> "
             "1 << /type /button /bbox [10 40 60 60] /default true /action " + logs("ok") + " >> "
             "2 << /type /button /bbox [70 40 120 60] /cancel true /action " + logs("cancel") + " >> >>");
  ASSERT_TRUE(d_);
  EtxtCtl* c = field(0);
  struct Case {
    UINT msg;
    WPARAM key;
    const char* ran;
  } const cases[] = {
      {WM_KEYDOWN, VK_RETURN, "[ok]"},
      {WM_KEYDOWN, VK_ESCAPE, "[cancel]"},
      {WM_CHAR, '\r', "[]"},  // the character after the key: already handled
      {WM_CHAR, 27, "[]"},
      {WM_CHAR, 'q', "[onkey]"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.msg << " " << k.key);
    // The log starts empty for each key, so an entry can only come from the message sent below.
    ASSERT_EQ(run("/kxran [] def"), 0);
    SetFocus(c->hwnd);
    SendMessageA(c->hwnd, k.msg, k.key, 1);
    wind_fixture::pump();
    EXPECT_EQ(eval("kxran"), k.ran);
    EXPECT_EQ(shown(c), "x");
  }
}

TEST_F(EtxtTest, TheActiveAndBoldMarksStayOnOneField) {
  EtxtCtl* c = fields({"/active true", "", "/bold true /label (Bold)"});
  ASSERT_TRUE(c);
  EXPECT_EQ(eval("kxd aDialogActive pop"), "0");
  EXPECT_EQ(eval("kxd aDialogBold pop"), "2");
  // Activating item 1 must clear two marks elsewhere: the active one on item 0 and the bold one on
  // item 2.
  ASSERT_EQ(run("kxd [1 /active] true aput"), 0);
  EXPECT_FALSE(c->h.flags & kEtxtActive);
  EXPECT_EQ(eval("kxd aDialogActive pop"), "1");
  EXPECT_EQ(eval("kxd aDialogBold"), "false") << "activation takes the bold mark away";
  // The later of two bold puts wins, and the earlier field loses its mark.
  ASSERT_EQ(run("kxd [0 /bold] true aput kxd [2 /bold] true aput"), 0);
  EXPECT_EQ(eval("kxd aDialogBold pop"), "2");
  EXPECT_FALSE(c->h.flags & kEtxtBold);
  // Taking a mark away hands it to no other field.
  ASSERT_EQ(run("kxd [1 /active] false aput kxd [2 /bold] false aput"), 0);
  EXPECT_EQ(eval("kxd aDialogActive"), "false");
  EXPECT_EQ(eval("kxd aDialogBold"), "false");
}

TEST_F(EtxtTest, TheStoredBoxIsTheBoxAsGivenAfterATranslation) {
  ASSERT_TRUE(fields({"/label (Name)"}));
  ASSERT_EQ(run("kxd /xlate [15 25] put"), 0);
  // Scripts get back the numbers they gave; adding the translation would have made the box [75 35
  // 175 55].
  EXPECT_EQ(eval("kxd 0 get /bbox get"), "[60 10 160 30]");
}

TEST_F(EtxtTest, ALabelClickActivatesTheFieldAndRunsNoMenuCommand) {
  // Static because the hook below captures nothing and could not reach a local; it therefore keeps
  // its value between runs and is set to 0 by hand.
  static int commands;
  commands = 0;
  uiSeams.menuExecCmd = [](int32_t, int32_t, const char*) {
    ++commands;
    return 0;
  };
  EtxtCtl* c = fields({"", "/label (Width)"});
  ASSERT_TRUE(c);
  EtxtCtl* labelled = field(1);
  ASSERT_TRUE(labelled->labWnd);
  EXPECT_LT(labelled->label[0], labelled->field[0]);
  // The click goes to the label's own window. WM_COMMAND messages it may have posted are then
  // dispatched, so one wrongly taken for a menu command would be counted.
  SendMessageA(labelled->labWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(2, 2));
  MSG m;
  while (PeekMessageA(&m, HWND{}, WM_COMMAND, WM_COMMAND, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_EQ(GetFocus(), labelled->hwnd);
  EXPECT_EQ(eval("kxd aDialogActive pop"), "1");
  EXPECT_EQ(commands, 0);
}

TEST_F(EtxtTest, DefaultKeyEvents) {
  struct Case {
    UINT msg;
    WPARAM key;
    LPARAM lParam;
    int32_t kind;
    uint16_t word;
  } const cases[] = {
      {WM_CHAR, 'a', 0, 3, 'a'},
      {WM_KEYDOWN, VK_LEFT, 0, 3, 0x8000 + VK_LEFT},
      {WM_CHAR, 'a', 1 << 29, 3, 0x800 + 'a'},
      {WM_CHAR, VK_RETURN, 0, 19, VK_RETURN},
      {WM_KEYDOWN, VK_SHIFT, 0, 0, 0},
      {WM_LBUTTONDOWN, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EtxtKeyEvent e;
    etxtDefaultKeyEvent(c.msg, c.key, c.lParam, &e);
    EXPECT_EQ(e.kind, c.kind) << c.msg << " " << c.key;
    // With kind 0 the key word means nothing and is not compared.
    if (c.kind) {
      EXPECT_EQ(e.key, c.word) << c.msg << " " << c.key;
    }
  }
}

}  // namespace

namespace {

TEST_F(EtxtTest, AFieldWithLabelOutlineAndBoldMark) {
  d_ = build("<< /type /dialog /name (Edit) /dbox [60 60 160 110] 0 << /type /edittext /bbox [70 20 170 40] "
             "/label (Width) /text (12.5) /bold true >> >>");
  ASSERT_TRUE(d_);
  ctltest::expectShown(d_, "edittext_label_bold");
}

}  // namespace

namespace {

// Under ASan a field that used its record or window after its own script
// removed them reports a use after free.
TEST_F(EtxtTest, ScriptsThatRemoveTheFieldWhileItTakesAKey) {
  // The three scripts replace the item, close the dialog from inside the key procedure, and drop
  // the dialog altogether, each while the field is still handling the character.
  for (const char* keys : {"/imm true /action { kxd 0 0 0 [ << /type /edittext /text (new) >> ] aDialogSetItem }",
                           "/onkey { pop pop kxd /close true put }", "/imm true /action { /kxd null def }"}) {
    SCOPED_TRACE(keys);
    EtxtCtl* c = fields({keys});
    ASSERT_TRUE(c);
    // Copied beforehand because the script run by the first message may free the record behind c;
    // the Tab then goes to a handle that may no longer name a window.
    HWND h = c->hwnd;
    SetFocus(h);
    SendMessageA(h, WM_CHAR, 'z', 1);
    SendMessageA(h, WM_KEYDOWN, VK_TAB, 1);
    run("/kxd null def");
  }
}

}  // namespace

namespace {

// Dark pixels of the control's place in its top-level window's store, as
// the paints left them (nothing is painted here).
int inked(HWND control) {
  // Climbs from the control to the window that is no child, since that one's store is read.
  HWND top = control;
  while ((GetWindowLongPtrA(top, GWL_STYLE) & WS_CHILD) && GetParent(top)) top = GetParent(top);
  const platform::gdi::Surface* store = platform::gdi::windowStore(top);
  RECT tr{}, cr{};
  GetWindowRect(top, &tr);
  GetWindowRect(control, &cr);
  int n = 0;
  for (LONG y = cr.top; store && y < cr.bottom; ++y)
    for (LONG x = cr.left; x < cr.right; ++x) {
      // Window rectangles are in screen coordinates, so the top window's corner is taken off to
      // index its store.
      const uint32_t p = store->row(y - tr.top)[x - tr.left];
      // Dark means that red, green and blue are all below 0x60; a mid grey of 0x80 does not count.
      if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) ++n;
    }
  return n;
}

// Text put into a field of a dialog on the screen shows once the paints are
// done, also when the dialog itself waits to be painted: its background
// does not cover the field.
TEST_F(EtxtTest, TextPutIntoAFieldOfAVisibleDialogShows) {
  EtxtCtl* c = fields({"/text ()", "/text ()"});
  ASSERT_TRUE(c);
  ShowWindow(d_->hwnd, SW_SHOW);
  ctltest::pump();
  // The ink of an empty field, such as its outline. Both fields have the same size and start
  // empty, so this one count serves for both.
  const int blank = inked(c->hwnd);
  ASSERT_EQ(run("kxd [0 /text] (MMMM) aput"), 0);
  ctltest::pump();
  EXPECT_GT(inked(c->hwnd), blank + 20) << "the text shows";
  // Leaves the dialog waiting for a full repaint, background included, at the moment the text is
  // put.
  InvalidateRect(d_->hwnd, nullptr, TRUE);
  ASSERT_EQ(run("kxd [1 /text] (MMMM) aput"), 0);
  ctltest::pump();
  EXPECT_GT(inked(field(1)->hwnd), blank + 20) << "the dialog's paint came after the text";
  EXPECT_GT(inked(c->hwnd), blank + 20) << "and left the first field as it was";
}

}  // namespace
