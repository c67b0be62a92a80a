// List boxes as scripts use them: filling, selecting, icon columns, the
// clicks on the columns, keys, store-back, and scripts that remove the list
// box or its dialog's window while it handles a click.
#include "ui/lboxctl.h"

#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "tests/ui/ctl_fixture.h"

namespace {

// Builds a dialog whose slot 0 is a list box, acts on that box by script puts or window messages,
// and compares what scripts read back, what the window holds and which script entries ran. Tests
// call list() first: scripts then reach the control it returns as item 0 of kxd. Entries that run
// append their names to kxran, so one comparison shows which ran and in what order. Control
// pointers belong to the dialog and hold only until a script replaces the item or lets the dialog
// go.
class LboxTest : public ctltest::Fixture {
 public:
  // A dialog whose item 0 is a list box of the keys given.
  LboxCtl* list(const std::string& keys) {
    // The box is 210 - 10 = 200 wide, the width the measuring test expects back.
    d_ = build("<< /type /dialog 0 << /type /listbox /bbox [10 10 210 110] " + keys + " >> >>");
    if (!d_ || d_->count < 1) return nullptr;
    return static_cast<LboxCtl*>(d_->slots[0].ctl);
  }
  // A path put of the key to the control itself: its answer.
  static int put(LboxCtl* c, const std::string& key, const std::string& value) {
    return putPath(c, "[0 /" + key + "]", value);
  }
  static int putPath(LboxCtl* c, const std::string& where, const std::string& value) {
    if (run(where + " " + value) != 0) return -1;
    FeObj v, path;
    // The value was pushed last, so it comes off first; both are freed below once the method has
    // returned, since it is given their addresses.
    fePop(feOperandStack, &v);
    fePop(feOperandStack, &path);
    const int rc = objMeth(c->cls, objmFeAPut, c, reinterpret_cast<intptr_t>(&path), reinterpret_cast<intptr_t>(&v));
    feFree(&v);
    feFree(&path);
    return rc;
  }
  // Reads the flag word of every entry from the window itself, in list order, so the result does
  // not depend on the control's record.
  std::vector<uint32_t> data(const LboxCtl* c) {
    std::vector<uint32_t> out;
    const auto n = static_cast<int32_t>(SendMessageA(c->hwnd, LB_GETCOUNT, 0, 0));
    for (int32_t i = 0; i < n; ++i)
      out.push_back(static_cast<uint32_t>(SendMessageA(c->hwnd, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
    return out;
  }
  DlgRec* d_ = nullptr;
};

// Each text spells its own index, so an expected selection such as [0 2] can be read as (zero) and
// (two).
constexpr char kFour[] = "/list [(zero) (one) (two) (three)]";

TEST_F(LboxTest, SelectionsAndFillsReadBackAsTheScriptSetThem) {
  struct Case {
    const char* name;
    const char* keys;
    const char* script;  // run on the dialog "kxd" after it is built
    const char* sel;
  } const cases[] = {
      {"single: the first element wins", "/onlyone true", "kxd [0 /sel] [3 1] aput", "[3]"},
      {"multiple: every element", "", "kxd [0 /sel] [3 1] aput", "[1 3]"},
      {"a text selects by its exact text", "", "kxd [0 /sel] [(two) (Two) /zero] aput", "[0 2]"},
      {"no match and out of range: nothing", "/onlyone true", "kxd [0 /sel] [(TWO) 9] aput", "[]"},
      {"not an array: ignored", "/onlyone true /sel [2]", "kxd [0 /sel] 1 aput", "[2]"},
      {"selection at creation", "/sel [0 2]", "", "[0 2]"},
      {"a refill still holding the text keeps it", "/onlyone true /sel [(two)]",
       "kxd [0 /list] [(x) (two) (y)] aput", "[1]"},
      {"a refill without it selects nothing", "/onlyone true /sel [1]", "kxd [0 /list] [(x) (y)] aput", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(list(std::string(kFour) + " " + c.keys));
    ASSERT_EQ(run(c.script), 0);
    // Indices come back in ascending order, not in the order put: [3 1] gives [1 3] in a multiple
    // list, while a single one keeps the 3.
    EXPECT_EQ(eval("kxd 0 get /sel get"), c.sel);
    EXPECT_EQ(eval("kxd 0 get /dblclk get"), "false");
  }
}

TEST_F(LboxTest, AListWithANonStringLeavesTheListEmpty) {
  for (const char* bad : {"[(a) 3 (b)]", "5"}) {
    SCOPED_TRACE(bad);
    LboxCtl* c = list(kFour);
    ASSERT_TRUE(c);
    // The good (a) ahead of the 3 is not kept either: window and record both end at zero entries.
    EXPECT_EQ(put(c, "list", bad), FE_TYPECHECK);
    EXPECT_EQ(SendMessageA(c->hwnd, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(c->count, 0);
  }
}

TEST_F(LboxTest, LongEntriesKeep254Characters) {
  LboxCtl* c = list("/list [(" + std::string(300, 'a') + ")]");
  ASSERT_TRUE(c);
  EXPECT_EQ(SendMessageA(c->hwnd, LB_GETTEXTLEN, 0, 0), 254);
}

TEST_F(LboxTest, ColumnListsSetTheEntriesBits) {
  LboxCtl* c = list(std::string(kFour) + " /vislist [(one) /three] /check [(zero)]");
  ASSERT_TRUE(c);
  // Giving a column's list turns the column on for all four entries; the state bits mark just the
  // entries named, here 1 and 3 visible and 0 checked.
  const uint32_t shown = kLboxVisColumn | kLboxCheckColumn;
  EXPECT_EQ(data(c), (std::vector<uint32_t>{shown | kLboxChecked, shown | kLboxVisible, shown,
                                            shown | kLboxVisible}));
  // Marking again clears the state bit first; a bad element is skipped and
  // reported at the end.
  EXPECT_EQ(put(c, "vislist", "[(two) 7 (zero)]"), FE_TYPECHECK);
  // The new list names 2 and 0, so 1 and 3 lose their visible bit, while entry 0 keeps its check.
  EXPECT_EQ(data(c), (std::vector<uint32_t>{shown | kLboxChecked | kLboxVisible, shown, shown | kLboxVisible,
                                            shown}));
  EXPECT_EQ(put(c, "locklist", "3"), FE_TYPECHECK);
  // An empty array is valid and marks nothing, yet the refill below shows the lock column on.
  EXPECT_EQ(put(c, "locklist", "[]"), 0);
  EXPECT_EQ(putPath(c, "[0 /list 1]", "(a)"), FE_LENGTHCHECK);
  // A refill gives every entry the columns shown, with no state.
  ASSERT_EQ(run("kxd [0 /list] [(a) (b)] aput"), 0);
  EXPECT_EQ(data(c), (std::vector<uint32_t>{shown | kLboxLockColumn, shown | kLboxLockColumn}));
}

TEST_F(LboxTest, ClicksOnTheColumnsRunTheirEntries) {
  struct Case {
    const char* name;
    const char* keys;
    int x;
    const char* ran;
  } const cases[] = {
      {"visible column", "onvis onlock", 5, "[onvis]"},
      {"lock column after the visible one", "onvis onlock", 25, "[onlock]"},
      {"lock column first without onvis", "onlock", 5, "[onlock]"},
      {"text", "onvis onlock", 45, "[]"},
      {"only onvis, lock column", "onvis", 25, "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string keys = kFour;
    for (std::string k : {"onvis", "onlock"})
      if (std::string(c.keys).find(k) != std::string::npos) keys += " /" + k + " " + logs(k);
    LboxCtl* l = list(keys);
    ASSERT_TRUE(l);
    ASSERT_EQ(run("/kxran [] def"), 0);
    testing::internal::CaptureStderr();
    // The low word carries x and the high word y. With both columns, 5 falls in the first, 25 in
    // the second and 45 in the text; without onvis the lock column moves to the first place.
    SendMessageA(l->hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(c.x, 3));
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(eval("kxran"), c.ran);
    EXPECT_NE(logged.find("lboxPt: " + std::to_string(c.x) + ",3\n"), std::string::npos) << logged;
  }
}

TEST_F(LboxTest, SelectionNotificationsRunTheActionUnlessTheProgramSelects) {
  LboxCtl* c = list(std::string(kFour) + " /action " + logs("action"));
  ASSERT_TRUE(c);
  ASSERT_EQ(run("/kxran [] def kxd [0 /sel] [1] aput"), 0);
  EXPECT_EQ(eval("kxran"), "[]");
  const LPARAM from = static_cast<LPARAM>(c->hwnd.v);
  // Sent as a list box notifies its parent: id in the low word, code in the high word, the window
  // in lParam.
  SendMessageA(d_->hwnd, WM_COMMAND, MAKEWPARAM(c->id, LBN_DBLCLK), from);
  EXPECT_EQ(eval("kxd 0 get /dblclk get"), "true");
  SendMessageA(d_->hwnd, WM_COMMAND, MAKEWPARAM(c->id, LBN_SELCHANGE), from);
  EXPECT_EQ(eval("kxd 0 get /dblclk get"), "false");
  SendMessageA(d_->hwnd, WM_COMMAND, MAKEWPARAM(c->id + 1, LBN_SELCHANGE), from);
  // Two runs, not three: the notification with id + 1 matches no list box here.
  EXPECT_EQ(eval("kxran"), "[action action]");
}

TEST_F(LboxTest, KeysGoToTheDialogAsCharactersAndDeleteRunsItsEntry) {
  LboxCtl* c = list(std::string(kFour) + " /delete " + logs("delete") + " /dblclick " + logs("dblclick"));
  ASSERT_TRUE(c);
  SetFocus(c->hwnd);
  SendMessageA(c->hwnd, WM_KEYDOWN, VK_TAB, 0);
  MSG m{};
  bool posted = false;
  while (PeekMessageA(&m, d_->hwnd, WM_CHAR, WM_CHAR, PM_REMOVE))
    if (m.wParam == VK_TAB) posted = true;
  EXPECT_TRUE(posted);
  // Focus stays put because the posted Tab has not been dispatched to the dialog.
  EXPECT_EQ(GetFocus(), c->hwnd);
  SendMessageA(c->hwnd, WM_KEYDOWN, VK_DELETE, 0);
  SendMessageA(c->hwnd, WM_LBUTTONDBLCLK, 0, MAKELPARAM(30, 3));
  EXPECT_EQ(eval("kxran"), "[delete dblclick]");
}

TEST_F(LboxTest, MeasuringFindsTheListBoxByItsId) {
  LboxCtl* c = list(kFour);
  ASSERT_TRUE(c);
  MEASUREITEMSTRUCT m{};
  m.CtlType = ODT_LISTBOX;
  m.CtlID = c->id;
  EXPECT_EQ(lboxDrawItem(WM_MEASUREITEM, c->id, reinterpret_cast<LPARAM>(&m)), 1);
  EXPECT_EQ(m.itemWidth, 200u);
  EXPECT_GT(m.itemHeight, 0u);
  // An id that no item of the dialog has must be answered as not handled.
  m.CtlID = c->id + 100;
  EXPECT_EQ(lboxDrawItem(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m)), 0);
}

// Under ASan a list box that used its record or window after its own script
// removed them reports a use after free.
TEST_F(LboxTest, ScriptsThatRemoveTheListBoxWhileItHandlesAClick) {
  struct Case {
    const char* name;
    const char* keys;
    int x;
  } const cases[] = {
      {"the action rebuilds its own item",
       "/action { kxd 0 0 0 [ << /type /listbox /list [(new)] >> ] aDialogSetItem }", 50},
      {"onvis closes the dialog's window", "/onvis { kxd /close true put }", 5},
      {"onlock releases the dialog", "/onlock { /kxd null def }", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LboxCtl* l = list(std::string(kFour) + " " + c.keys);
    ASSERT_TRUE(l);
    // Copied out first: the click's script can free the record behind l, so nothing may be read
    // through it afterwards.
    HWND h = l->hwnd;
    SendMessageA(h, WM_LBUTTONDOWN, 0, MAKELPARAM(c.x, 3));
    SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(c.x, 3));
    run("/kxd null def");
  }
}

}  // namespace

namespace {

TEST_F(LboxTest, TheOwnerDrawnListWithEveryColumn) {
  // Entry 0 is visible and checked, 1 locked, 2 visible and selected, 3 checked, so the picture
  // has marks on both plain and selected rows.
  d_ = build("<< /type /dialog /name (List) /dbox [60 60 160 110] 0 << /type /listbox /bbox [10 10 170 90] " +
             std::string(kFour) + " /vislist [(zero) (two)] /locklist [(one)] /check [(zero) (three)] /sel [2] >> >>");
  ASSERT_TRUE(d_);
  ctltest::expectShown(d_, "listbox_columns");
}

}  // namespace
