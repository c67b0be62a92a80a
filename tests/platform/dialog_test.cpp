// Dialogs: a modeless "Printing" dialog worked through IsDialogMessageA as a
// print loop does, a form of edit, check box, list, combo box and buttons
// for Tab order, Enter, Esc and mnemonics, modal boxes with timers, EndDialog
// and WM_QUIT, templates by name, the background colour, and stale handles.
#include <gtest/gtest.h>

#include "controls_test_util.h"
#include "platform/win/dialog.h"

namespace {

using usertest::logged;

// What the dialog procedure was told: the WM_COMMAND ids and codes.
struct Commands {
  std::vector<std::pair<int, WORD>> list;
  int timers = 0;
  // Overwritten at each timer tick, as is focusInside, so the last tick's reading is what a test
  // sees.
  bool ownerDisabledInside = false;
  HWND owner;
  int focusInside = 0;
  // From 0 upwards it is posted as a quit code during WM_INITDIALOG; -1 posts nothing.
  int quitCode = -1;
  HBRUSH background;
};
// A dialog procedure is a plain function without access to the fixture, so the fixture publishes
// its record here. It is null outside a test, and recordingProc checks for that before each use.
Commands* commands = nullptr;

// Records what arrives and acts only where a test asks for it through Commands or the creation
// parameter. WM_COMMAND is noted but never closes the dialog, so one dialog can take several Enter
// and Esc presses in a row.
INT_PTR recordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_INITDIALOG:
      if (commands && commands->quitCode >= 0) PostQuitMessage(commands->quitCode);
      // l is the last argument of the create call; only a 1 there starts the 10 ms timer that
      // leads to EndDialog.
      if (l == 1) SetTimer(h, 1, 10, nullptr);
      return TRUE;
    case WM_TIMER:
      if (!commands) return FALSE;
      commands->ownerDisabledInside = !IsWindowEnabled(commands->owner);
      commands->focusInside = GetDlgCtrlID(GetFocus());
      // The third tick ends the modal dialog, and 42 becomes the return value of the DialogBox
      // call.
      if (++commands->timers == 3) EndDialog(h, 42);
      return TRUE;
    case WM_COMMAND:
      // The low word is the control's id and the high word its notification code.
      if (commands) commands->list.emplace_back(LOWORD(static_cast<DWORD>(w)), HIWORD(static_cast<DWORD>(w)));
      return TRUE;
    case WM_CTLCOLORDLG:
      // For this message the procedure's return value is itself the brush handle; FALSE leaves the
      // default background.
      if (commands && commands->background) return static_cast<INT_PTR>(commands->background.v);
      return FALSE;
    default: return FALSE;
  }
}

// Cancel is both the only tab stop and the default button, so it gets the first focus and Enter
// presses it.
platform::DialogTemplateBuilder abortDlg() {
  platform::DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 20, 20, 120, 60,
                                    "Printing", 8, "MS Sans Serif");
  b.item(kDlgAtomStatic, "Print in progress", -1, SS_CENTER | WS_VISIBLE, 0, 10, 120, 10);
  b.item(kDlgAtomButton, "Cancel", IDCANCEL, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 40, 35, 40, 14);
  return b;
}

// These start well above IDOK (1) and IDCANCEL (2), which share the form with them.
enum : int { kEdit = 10, kCheck = 11, kList = 12, kCombo = 13, kLabel = 14 };

// The order of the items is the Tab order. The label stands directly before the edit because its
// mnemonic passes on to the next control that can take the focus. Both buttons are BS_PUSHBUTTON,
// so the form starts without a default button.
platform::DialogTemplateBuilder form() {
  platform::DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 200, 150, "Form");
  b.item(kDlgAtomStatic, "&Name:", kLabel, WS_VISIBLE, 5, 5, 40, 10);
  b.item(kDlgAtomEdit, "", kEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 50, 5, 100, 12);
  b.item(kDlgAtomButton, "&Check", kCheck, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 5, 20, 80, 10);
  b.item("listbox", "", kList, WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY, 5, 35, 80, 50);
  b.item(kDlgAtomComboBox, "", kCombo, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 100, 35, 80, 60);
  b.item(kDlgAtomButton, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 100, 120, 40, 14);
  b.item(kDlgAtomButton, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 150, 120, 40, 14);
  return b;
}

class Dialogs : public ctltest::Parent {
 protected:
  void SetUp() override {
    // The base comes first, since seen.owner needs the parent window it provides.
    ctltest::Parent::SetUp();
    commands = &seen;
    seen.owner = parent;
  }
  void TearDown() override {
    // Cleared before the base is taken down, so a message arriving during that finds no record to
    // write to.
    commands = nullptr;
    ctltest::Parent::TearDown();
  }
  // The loop a program runs beside a modeless dialog.
  std::vector<BOOL> pumpThrough(HWND dlg, const char* input) {
    // Feeds the scripted keys through the loop and returns what IsDialogMessageA said to each
    // WM_KEYDOWN, in order. Keys pressed with Alt arrive as WM_SYSKEYDOWN and add no entry.
    platform::testing::queueInput(input);
    std::vector<BOOL> taken;
    MSG m;
    for (;;) {
      if (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
        // A message it takes has already been dealt with; dispatching it again would deliver the
        // key twice.
        BOOL took = IsDialogMessageA(dlg, &m);
        if (m.message == WM_KEYDOWN) taken.push_back(took);
        if (!took) {
          TranslateMessage(&m);
          DispatchMessageA(&m);
        }
      } else if (platform::testing::pendingInput() == 0) {
        // An empty message queue is not enough to stop on: scripted input may still be waiting,
        // and then the loop polls again.
        return taken;
      }
    }
  }
  Commands seen;
};

TEST_F(Dialogs, ModelessPrintingDialogTakesEnterAndEsc) {
  auto b = abortDlg();
  DLGTEMPLATEA block = b.block();
  HWND dlg = CreateDialogIndirectParamA(HINSTANCE{}, &block, parent, recordingProc, 0);
  ASSERT_TRUE(dlg);
  char text[32] = {};
  GetWindowTextA(dlg, text, sizeof text);
  EXPECT_STREQ(text, "Printing");
  EXPECT_TRUE(IsWindowVisible(dlg));
  HWND cancel = GetDlgItem(dlg, IDCANCEL);
  ASSERT_TRUE(cancel);
  EXPECT_EQ(GetDlgCtrlID(cancel), IDCANCEL);
  EXPECT_EQ(GetFocus(), cancel);  // WM_INITDIALOG said TRUE: the first tab stop
  // The low word is the default button's id and the high word the flag that there is one, taken
  // from Cancel's BS_DEFPUSHBUTTON style.
  EXPECT_EQ(SendMessageA(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDCANCEL, DC_HASDEFID));
  // Finds the static by -1, although a template holds ids as 16-bit words.
  GetDlgItemTextA(dlg, -1, text, sizeof text);
  EXPECT_STREQ(text, "Print in progress");
  // The button stands where the dialog's units put its template place.
  RECT r;
  GetWindowRect(cancel, &r);
  POINT p{r.left, r.top};
  ScreenToClient(dlg, &p);
  // Cancel's template place, x 40, y 35, 40 wide and 14 high, written as edges: 40 + 40 = 80 and
  // 35 + 14 = 49.
  RECT want{40, 35, 80, 49};
  ASSERT_TRUE(MapDialogRect(dlg, &want));
  EXPECT_EQ(p.x, want.left);
  EXPECT_EQ(p.y, want.top);

  EXPECT_EQ(pumpThrough(dlg, "key enter\nkey esc"), (std::vector<BOOL>{TRUE, TRUE}));
  // Enter reaches IDCANCEL through the default button and Esc by its own rule, and both look like
  // a click.
  EXPECT_EQ(seen.list, (std::vector<std::pair<int, WORD>>{{IDCANCEL, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}));
  // A key for a window outside the dialog is not its business.
  MSG other{parent, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_FALSE(IsDialogMessageA(dlg, &other));
  EXPECT_FALSE(IsDialogMessageA(dlg, nullptr));
  EXPECT_FALSE(IsDialogMessageA(parent, &other));  // not a dialog
  DestroyWindow(dlg);
}

TEST_F(Dialogs, FormTabOrderEnterEscAndMnemonics) {
  auto b = form();
  DLGTEMPLATEA block = b.block();
  HWND dlg = CreateDialogIndirectParamA(HINSTANCE{}, &block, parent, recordingProc, 0);
  ASSERT_TRUE(dlg);
  HWND edit = GetDlgItem(dlg, kEdit), check = GetDlgItem(dlg, kCheck), list = GetDlgItem(dlg, kList);
  HWND combo = GetDlgItem(dlg, kCombo), ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL);
  // The label comes first in the template but is no tab stop, so the edit gets the focus.
  EXPECT_EQ(GetFocus(), edit);
  struct Step {
    const char* keys;
    HWND focus;
  };
  // The steps build on each other, each starting from the focus the last one left. The step with
  // two Shift+Tabs goes from Cancel over OK to the combo box's edit.
  const Step steps[] = {
      {"key tab", check},
      {"key tab", list},
      {"key tab", GetWindow(combo, GW_CHILD)},  // the combo box's edit takes its focus
      {"key tab", ok},
      {"key tab", cancel},
      {"key tab", edit},  // round again
      {"keydown shift\nkey tab\nkeyup shift", cancel},
      {"keydown shift\nkey tab\nkey tab\nkeyup shift", GetWindow(combo, GW_CHILD)},
      {"keydown shift\nkey tab\nkeyup shift", list},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    pumpThrough(dlg, s.keys);
    EXPECT_EQ(GetFocus(), s.focus);
  }
  // Added after the Tab steps; the list needs an item for the arrow key check at the end.
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));

  // Enter without a default button is IDOK; with one, that button's id.
  SetFocus(edit);
  // Drops the notifications that the Tab steps caused.
  seen.list.clear();
  pumpThrough(dlg, "key enter");
  SendMessageA(dlg, DM_SETDEFID, IDCANCEL, 0);
  // DM_SETDEFID must also change the button's own state, which WM_GETDLGCODE shows.
  EXPECT_EQ(SendMessageA(cancel, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, DLGC_DEFPUSHBUTTON);
  pumpThrough(dlg, "key enter\nkey esc");
  // Enter on a focused push button presses that one.
  SetFocus(ok);
  pumpThrough(dlg, "key enter");
  std::vector<std::pair<int, WORD>> pressed;
  // Keeps only the two buttons' commands, as other controls may have sent notifications while the
  // focus moved. In order they come from Enter with no default button, Enter with Cancel as
  // default, Esc, and Enter on the focused OK.
  for (auto c : seen.list)
    if (c.first == IDOK || c.first == IDCANCEL) pressed.push_back(c);
  EXPECT_EQ(pressed, (std::vector<std::pair<int, WORD>>{
                         {IDOK, BN_CLICKED}, {IDCANCEL, BN_CLICKED}, {IDCANCEL, BN_CLICKED}, {IDOK, BN_CLICKED}}));

  // Alt+C checks the box; Alt+N goes past the label to the edit.
  pumpThrough(dlg, "keydown alt\nkey c\nkeyup alt");
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(GetFocus(), check);
  pumpThrough(dlg, "keydown alt\nkey n\nkeyup alt");
  EXPECT_EQ(GetFocus(), edit);
  // Typed letters in the edit stay text, not mnemonics.
  pumpThrough(dlg, "type c");
  // A "c" taken as a mnemonic would have toggled the box back to unchecked.
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  char text[16] = {};
  GetDlgItemTextA(dlg, kEdit, text, sizeof text);
  EXPECT_STREQ(text, "c");
  // Arrows belong to the list when it has the focus.
  SetFocus(list);
  pumpThrough(dlg, "key down");
  EXPECT_EQ(GetFocus(), list);
  // Nothing was selected before, so Down picks the first item, index 0.
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
  DestroyWindow(dlg);
}

TEST_F(Dialogs, ModalRunsTimersWithTheOwnerDisabledAndReturnsEndDialogsValue) {
  auto b = form();
  DLGTEMPLATEA block = b.block();
  // The parameter 1 makes recordingProc start its timer. Without it nothing here would end the
  // dialog and the call would not return.
  INT_PTR r = DialogBoxIndirectParamA(HINSTANCE{}, &block, parent, recordingProc, 1);
  EXPECT_EQ(r, 42);
  EXPECT_EQ(seen.timers, 3);
  EXPECT_TRUE(seen.ownerDisabledInside);
  // The owner was disabled while the dialog ran and has to be usable again afterwards.
  EXPECT_TRUE(IsWindowEnabled(parent));
  EXPECT_EQ(seen.focusInside, kEdit);
}

TEST_F(Dialogs, QuitInsideAModalDialogIsPostedAgain) {
  // Makes recordingProc post the quit message during WM_INITDIALOG, so it is already waiting when
  // the modal loop begins.
  seen.quitCode = 7;
  auto b = abortDlg();
  DLGTEMPLATEA block = b.block();
  // No EndDialog ran, so there is no chosen result and the call gives 0.
  EXPECT_EQ(DialogBoxIndirectParamA(HINSTANCE{}, &block, parent, recordingProc, 0), 0);
  MSG m;
  // The modal loop must hand the quit on to the program's outer loop with its code. Removing it
  // here also keeps it from a later test.
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_TRUE(IsWindowEnabled(parent));
}

TEST_F(Dialogs, EscapeEndsAModalDialogThroughItsProcedure) {
  // A static member function of a local struct converts to the plain function pointer a dialog
  // procedure has to be.
  struct Local {
    static INT_PTR proc(HWND h, UINT m, WPARAM w, LPARAM) {
      if (m == WM_INITDIALOG) return TRUE;
      if (m == WM_COMMAND && LOWORD(static_cast<DWORD>(w)) == IDCANCEL) {
        EndDialog(h, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
  };
  platform::setDialogResource("AbortDlg", abortDlg().bytes());
  // Queued in advance, because DialogBoxParamA returns only once the dialog has ended.
  platform::testing::queueInput("key esc");
  EXPECT_EQ(DialogBoxParamA(HINSTANCE{}, "AbortDlg", parent, Local::proc, 0), IDCANCEL);
  EXPECT_EQ(DialogBoxParamA(HINSTANCE{}, "NoSuchDlg", parent, Local::proc, 0), -1);
  // Setting empty bytes withdraws the template, so the same name that worked above now creates
  // nothing.
  platform::setDialogResource("AbortDlg", {});
  EXPECT_FALSE(CreateDialogParamA(HINSTANCE{}, "AbortDlg", parent, Local::proc, 0));
}

struct UnitsCase {
  const char* name;
  WORD points;  // 0: no font of its own, the system font
  const char* face;
};

// Dialog units follow the font the dialog is drawn with: a template that
// gives a text about four units a letter holds it whatever the font's size,
// every control inside the client area, and MapDialogRect maps as the
// controls were placed. Without a font the system font's units hold (two
// pixels each way).
TEST_F(Dialogs, DialogUnitsFollowTheDialogsFont) {
  const UnitsCase cases[] = {
      {"system font", 0, nullptr}, {"8 points", 8, "MS Sans Serif"}, {"20 points", 20, "Liberation Sans"}};
  constexpr char kText[] = "Print in progress";
  for (const UnitsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // DS_SETFONT says that the template carries a point size and face, so it is set only when
    // there are some.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_VISIBLE | (c.points ? DS_SETFONT : 0);
    platform::DialogTemplateBuilder b(style, 10, 10, 100, 60, "Units", c.points, c.face);
    // The text has 17 characters for 84 units, a little under 5 units each.
    b.item(kDlgAtomStatic, kText, kLabel, SS_LEFT | WS_VISIBLE, 8, 8, 84, 10);
    b.item(kDlgAtomButton, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_VISIBLE, 50, 38, 42, 14);
    DLGTEMPLATEA block = b.block();
    HWND dlg = CreateDialogIndirectParamA(HINSTANCE{}, &block, parent, recordingProc, 0);
    ASSERT_TRUE(dlg);
    RECT client;
    GetClientRect(dlg, &client);
    // A template's size is that of the client area, without the caption, so mapping 100 by 60
    // units must give the client rectangle exactly.
    RECT whole{0, 0, 100, 60};
    ASSERT_TRUE(MapDialogRect(dlg, &whole));
    EXPECT_EQ(client.right, whole.right);
    EXPECT_EQ(client.bottom, whole.bottom);
    for (int id : {static_cast<int>(kLabel), static_cast<int>(IDCANCEL)}) {
      HWND c = GetDlgItem(dlg, id);
      RECT r;
      GetWindowRect(c, &r);
      // Both corners are converted from screen to client coordinates, so they can be compared with
      // the client area's edges.
      POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
      ScreenToClient(dlg, &corners[0]);
      ScreenToClient(dlg, &corners[1]);
      EXPECT_GE(corners[0].x, 0);
      EXPECT_GE(corners[0].y, 0);
      EXPECT_LE(corners[1].x, client.right);
      EXPECT_LE(corners[1].y, client.bottom);
    }
    HWND label = GetDlgItem(dlg, kLabel);
    RECT box;
    GetClientRect(label, &box);
    // The label's place as edges: 8 + 84 = 92 and 8 + 10 = 18. Only the differences count below,
    // since a client rectangle starts at 0.
    RECT want{8, 8, 92, 18};
    ASSERT_TRUE(MapDialogRect(dlg, &want));
    EXPECT_EQ(box.right, want.right - want.left);
    HDC dc = GetDC(label);
    // Measures with the font the label reports for itself; a fresh DC would otherwise measure with
    // its default font.
    HGDIOBJ old = SelectObject(dc, HFONT{static_cast<uint32_t>(SendMessageA(label, WM_GETFONT, 0, 0))});
    SIZE size{};
    // sizeof counts the terminator, which is not drawn, hence the 1 less.
    GetTextExtentPoint32A(dc, kText, static_cast<int>(sizeof kText - 1), &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    EXPECT_LE(size.cx, box.right) << "the text is cut";
    EXPECT_LE(size.cy, box.bottom) << "the text is cut";
    DestroyWindow(dlg);
  }
}

TEST_F(Dialogs, BackgroundFromWmCtlColorDlg) {
  seen.background = CreateSolidBrush(RGB(10, 200, 30));
  auto b = abortDlg();
  DLGTEMPLATEA block = b.block();
  HWND dlg = CreateDialogIndirectParamA(HINSTANCE{}, &block, parent, recordingProc, 0);
  // Paints at once, so the pixel can be read without running a message loop.
  UpdateWindow(dlg);
  HDC dc = GetDC(dlg);
  // The point (2, 2) lies above the static text, which starts 10 units down, so only background is
  // there.
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(10, 200, 30));
  ReleaseDC(dlg, dc);
  DestroyWindow(dlg);
  // The procedure returns this brush whenever the dialog asks, so it is deleted only after the
  // dialog is gone.
  DeleteObject(seen.background);
}

TEST_F(Dialogs, StaleHandlesFailQuietly) {
  auto b = abortDlg();
  DLGTEMPLATEA block = b.block();
  HWND dlg = CreateDialogIndirectParamA(HINSTANCE{}, &block, parent, recordingProc, 0);
  // Fetched while the dialog lives; destroying the dialog destroys its children too, so both
  // handles are stale below.
  HWND cancel = GetDlgItem(dlg, IDCANCEL);
  DestroyWindow(dlg);
  MSG m{cancel, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_FALSE(IsDialogMessageA(dlg, &m));
  EXPECT_FALSE(EndDialog(dlg, 1));
  EXPECT_FALSE(GetDlgItem(dlg, IDCANCEL));
  EXPECT_FALSE(SetDlgItemTextA(dlg, IDCANCEL, "x"));
  // Filled beforehand to show that the failing call still writes an empty string.
  char text[8] = "zz";
  EXPECT_EQ(GetDlgItemTextA(dlg, IDCANCEL, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(SendDlgItemMessageA(dlg, IDCANCEL, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(GetDlgCtrlID(cancel), 0);
  EXPECT_FALSE(CreateDialogIndirectParamA(HINSTANCE{}, &block, dlg, recordingProc, 0));  // a gone owner
  // None of the calls on dead handles reached the procedure as a WM_COMMAND.
  EXPECT_TRUE(seen.list.empty());
}

}  // namespace
