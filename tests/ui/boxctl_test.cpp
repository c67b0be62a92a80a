// The controls without a window: go-away, resize and activate turn the
// dialog window's close, size and activation into the item's "action".
#include "ui/boxctl.h"

#include "tests/ui/ctl_fixture.h"

namespace {

using BoxCtlTest = ctltest::Fixture;

// Sends window messages straight to the window of a built dialog and reads from the script side
// what ran: the items' actions add marks to kxran, which eval gives back as an array. The hook's
// records are kept at namespace scope, so the close test empties them before it installs
// recordHook and puts the former hook back right after its one message.
std::vector<std::pair<int32_t, intptr_t>> hookCalls;
// Keeps the event kind and the second argument, which is the item's index: 3 in the close test.
int32_t recordHook(int32_t kind, intptr_t, intptr_t b, void*) {
  hookCalls.emplace_back(kind, b);
  return 1;  // ignored
}

TEST_F(BoxCtlTest, TheTypesFollowTheDialogsBuiltInsInOrder) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < ctlTypeCount(); ++i) names.emplace_back(ctlTypeRow(i)->name, 0, 12);
  auto at = [&](const char* n) { return std::find(names.begin(), names.end(), std::string(n)) - names.begin(); };
  // A name not found gets the index names.size(). Checking the end of the chain is enough, since
  // each name before it must lie below the next: a missing one would break its own comparison.
  ASSERT_LT(at("therm"), static_cast<ptrdiff_t>(names.size()));
  EXPECT_LT(at("resize"), at("goaway"));
  EXPECT_LT(at("goaway"), at("slider"));
  EXPECT_LT(at("slider"), at("activate"));
  EXPECT_LT(at("activate"), at("therm"));
}

TEST_F(BoxCtlTest, CloseRunsTheGoAwayActionAndKeepsTheWindowOpen) {
  DlgRec* d = buildItems("3 << /type /goaway /action " + logs("close") + " >>");
  ASSERT_TRUE(d && d->hwnd);
  hookCalls.clear();
  UiEventHook was = uiSetEventHook(recordHook);
  SendMessageA(d->hwnd, WM_CLOSE, 0, 0);
  uiSetEventHook(was);
  EXPECT_TRUE(IsWindow(d->hwnd));
  EXPECT_EQ(eval("kxran"), "[close]");
  EXPECT_EQ(hookCalls, (std::vector<std::pair<int32_t, intptr_t>>{{kUiEventGoAway, 3}}));
}

TEST_F(BoxCtlTest, SizingRunsTheResizeActionUnlessMinimised) {
  DlgRec* d = buildItems("0 << /type /resize /action " + logs("size") + " >>");
  ASSERT_TRUE(d && d->hwnd);
  SendMessageA(d->hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
  // The minimised size must leave no mark, so that the one mark expected after the restored size
  // can come from that message alone.
  EXPECT_EQ(eval("kxran"), "[]");
  SendMessageA(d->hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
  EXPECT_EQ(eval("kxran"), "[size]");
}

TEST_F(BoxCtlTest, ActivationSetsTheValueAndRunsTheAction) {
  DlgRec* d = buildItems("1 << /type /activate /action " + logs("act") + " >>");
  ASSERT_TRUE(d && d->hwnd);
  struct Case {
    UINT msg;
    WPARAM w;
    bool dialogInL;
    const char* value;
  } const cases[] = {
      {WM_ACTIVATE, WA_INACTIVE, false, "false"},
      {WM_ACTIVATE, WA_ACTIVE, false, "true"},
      {WM_MDIACTIVATE, 0, false, "false"},
      {WM_MDIACTIVATE, 0, true, "true"},
  };
  // The expected value flips from row to row, so a message that changed nothing would show from
  // the second row on. For WM_MDIACTIVATE the state comes from lParam, the window being activated:
  // the dialog's own handle gives true, 0 gives false.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Emptied for each row, so that one mark means one run.
    ASSERT_EQ(run("/kxran [] def"), 0);
    SendMessageA(d->hwnd, c.msg, c.w, c.dialogInL ? static_cast<LPARAM>(d->hwnd.v) : 0);
    EXPECT_EQ(eval("kxran"), "[act]");
    EXPECT_EQ(eval("kxd 1 get /value get"), c.value);
  }
}

// The action replaces every item (itself too) while the activation is relayed.
TEST_F(BoxCtlTest, AnActivateActionThatRebuildsTheDialogRunsClean) {
  // The mark follows aDialogSetItem, so it also shows that the script ran on to its end after its
  // own item had been replaced.
  const std::string rebuild =
      "{ kxd 0 0 0 [ << /type /activate >> << /type /resize >> ] aDialogSetItem /rebuilt kxadd }";
  DlgRec* d = buildItems("0 << /type /activate /action " + rebuild + " >> 1 << /type /goaway >>");
  ASSERT_TRUE(d && d->hwnd);
  SendMessageA(d->hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(eval("kxran"), "[rebuilt]");
  SendMessageA(d->hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(eval("kxran"), "[rebuilt]") << "the new item has no action";
}

}  // namespace
