// The command path and the command keys: commands found by menu id, item
// id, help id and text; the hooks that cancel or turn a command into help;
// key names, key texts and the command-key table with its image block; the
// message loop's filter.
#include "ui/menucmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/pmw.h"
#include "base/log.h"
#include "fe/newbio.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "tests/golden_update.h"
#include "tests/ui/cmdpath_xvfb/cmdpath_scripts.h"
#include "tests/ui/ui_fixture.h"
#include "ui/cmdkey.h"
#include "ui/help.h"
#include "ui/menu.h"
#include "view/doc.h"

namespace {

namespace pt = platform::testing;

// Console output gathered since the last clear(). A test that looks for a message clears this
// first, so that an earlier line cannot satisfy the search.
std::string logged;
// Stands in for the console writer through logSeams.consoleWrite. The text is taken by its length,
// so it need not end in a zero byte.
bool captureLog(const char* text, int32_t length) {
  logged.append(text, static_cast<size_t>(length));
  return true;
}

// One call of the event hook. `pointer` is read as a string for kind 4 only and copied at once;
// for other kinds, or a null pointer, `text` stays empty.
struct HookCall {
  int32_t kind;
  intptr_t a, b;
  std::string text;
};
std::vector<HookCall> hookCalls;
// What recordHook answers to kind 4. Non-zero cancels the command; other kinds get 0 whatever is
// set here.
int32_t hookAnswer = 0;
int32_t recordHook(int32_t kind, intptr_t a, intptr_t b, void* pointer) {
  hookCalls.push_back({kind, a, b, kind == 4 && pointer ? static_cast<const char*>(pointer) : ""});
  return kind == 4 ? hookAnswer : 0;
}

std::vector<MSG> probeMessages;
// Keeps commands and the messages from WM_KEYDOWN through WM_SYSKEYUP, a range that also holds
// WM_CHAR and WM_DEADCHAR but ends before WM_SYSCHAR. Recorded messages still go on to the default
// procedure.
LRESULT CALLBACK probeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND || (msg >= WM_KEYDOWN && msg <= WM_SYSKEYUP))
    probeMessages.push_back(MSG{hwnd, msg, wParam, lParam, 0, {}});
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// At namespace scope because the mainWnd seam is a lambda without captures and has to reach the
// window from there.
HWND probeWindow;

// Runs menu scripts with the log, the event hook and the beeps observable. These are process-wide,
// so SetUp clears what a test reads and TearDown puts back what a test may have changed.
class MenuCmdTest : public UiScriptTest {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    logged.clear();
    logSeams.consoleWrite = captureLog;
    hookCalls.clear();
    hookAnswer = 0;
    pt::clearBeeps();
    // `rec` stores the string on the stack in `seen`, so an item's procedure such as {(open) rec}
    // leaves a trace of having run. aMenuExec runs the procedure it is given; aMenuExecHelp only
    // notes the help id in `helped`.
    ASSERT_EQ(run("/seen () def /rec { /seen exch def } def /aMenuExec { exec } def "
                  "/aMenuExecHelp { /helped exch def } def /helped 0 def"),
              "");
  }
  void TearDown() override {
    // The hook, help mode and state word go back to neutral before the base class tears down, so
    // none of them reaches the next test.
    uiSetEventHook(nullptr);
    uiHelpMode(0);
    vwMenuStateSet(0);
    logSeamsReset();
    UiScriptTest::TearDown();
  }
  // A menu from its array, held by the script as /name.
  UiMenu* menu(const char* name, const std::string& array) {
    // For "kxfile" this becomes "/kxfile [...] aMenu def kxfile": the definition keeps the menu,
    // and the name at the end pushes it again for the C++ side to pop.
    const std::string script = "/" + std::string(name) + " " + array + " aMenu def " + name;
    EXPECT_EQ(feExecute(script.c_str()), 0) << array;
    FeObj v;
    if (feStackDepth(feOperandStack) == 0) return nullptr;
    fePop(feOperandStack, &v);
    // A borrowed pointer: feFree gives up the popped reference, and the script's definition is
    // what keeps the menu after that. Anything but an instance yields null.
    auto* m = feIs(&v, FeType::Instance) ? static_cast<UiMenu*>(v.inst) : nullptr;
    feFree(&v);
    return m;
  }
};

// Two menus: File with items of their own, Tools whose menu procedure
// stands for all its items.
class CommandTest : public MenuCmdTest {
 protected:
  // Between them the items cover the lookup cases: "&" and "~" inside texts, a greyed item, one
  // without a procedure, and one without a help id, which falls back to the menu's 50. Tools has
  // no help id itself, only its item has.
  void SetUp() override {
    MenuCmdTest::SetUp();
    file_ = menu("kxfile",
                 "[/name (File) /helpid 50"
                 " 1 [/text (&Open) /helpid 7 /proc {(open) rec}]"
                 " 2 [/text (Gr~ey) /helpid 8 /enable false /proc {(grey) rec}]"
                 " 3 [/text (Bare) /helpid 9]"
                 " 4 [/text (Inherits) /proc {(inherits) rec}]]");
    tools_ = menu("kxtools", "[/name (Tools) /proc {(tools) rec} 1 [/text (Measure) /helpid 20]]");
  }
  UiMenu* file_ = nullptr;
  UiMenu* tools_ = nullptr;
};

// `source` decides how `key` is read: as a menu or item id, as a help id, or as the help id of the
// menu whose items are searched for `text`.
TEST_F(CommandTest, FoundByMenuIdItemIdHelpIdAndText) {
  struct Case {
    const char* what;
    int32_t key, source;
    const char* text;
    int32_t result;
    const char* seen;
    size_t beeps;
  };
  // The last row falls back: no menu has help id 7, so the text "Bare" is ignored and the item
  // with help id 7, Open, runs. The row before it does find menu 50, and then a text without a
  // match is an error.
  const Case cases[] = {
      {"item id", file_->desc[1].id, kMenuSourceMenu, nullptr, 0, "open", 0},
      {"menu id runs the menu's proc", tools_->menuId, kMenuSourceMenu, nullptr, 0, "tools", 0},
      {"item of a menu with a proc", tools_->desc[1].id, kMenuSourceMenu, nullptr, 0, "tools", 0},
      {"help id", 7, kMenuSourceKey, nullptr, 0, "open", 0},
      {"no procedure", 9, kMenuSourceKey, nullptr, kMenuCmdNoProc, "", 0},
      {"greyed", 8, kMenuSourceKey, nullptr, kMenuCmdGreyed, "", 1},
      {"unknown item id", 0x7F01, kMenuSourceMenu, nullptr, kMenuCmdUnknown, "", 0},
      {"unknown help id", 4711, kMenuSourceKey, nullptr, kMenuCmdUnknown, "", 0},
      {"help id is not an item id", 7, kMenuSourceMenu, nullptr, kMenuCmdUnknown, "", 0},
      {"text, & skipped, any case", 50, kMenuSourceText, "oPEN", 0, "open", 0},
      {"text, ~ skipped", 50, kMenuSourceText, "GREY", kMenuCmdGreyed, "", 1},
      {"no text matches", 50, kMenuSourceText, "Close", kMenuCmdNoMatch, "", 0},
      {"no menu with the help id: by help id", 7, kMenuSourceText, "Bare", 0, "open", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pt::clearBeeps();
    // `seen` is emptied for each row, because a row that runs nothing would otherwise show the
    // procedure of the row before.
    ASSERT_EQ(run("/seen () def"), "");
    EXPECT_EQ(menuExecCmd(c.key, c.source, c.text), c.result);
    // run() shows the stack as text with strings in parentheses, so "()" means that no procedure
    // ran.
    EXPECT_EQ(run("seen"), "(" + std::string(c.seen) + ")");
    EXPECT_EQ(pt::beepHistory().size(), c.beeps);
    if (c.beeps) {
      EXPECT_EQ(pt::beepHistory()[0], MB_OK);
    }
  }
}

// The hook gets the command before its procedure runs: `a` is the help id, the pointer is the
// item's text with its mnemonic mark.
TEST_F(CommandTest, TheEventHookSeesTheHelpIdAndMayCancel) {
  uiSetEventHook(recordHook);
  struct Case {
    int32_t key, source;
    const char* text;
    intptr_t helpId;
    const char* itemText;
  };
  // Item 4 reports its menu's 50, Tools reports 0 as it has no help id, and a command found by
  // text reports 0xFFFF even though Open has help id 7.
  const Case cases[] = {
      {7, kMenuSourceKey, nullptr, 7, "&Open"},
      {file_->desc[4].id, kMenuSourceMenu, nullptr, 50, "&Inherits"},  // the menu's help id
      {tools_->menuId, kMenuSourceMenu, nullptr, 0, "Tools"},
      {50, kMenuSourceText, "open", 0xFFFF, "&Open"},
  };
  hookAnswer = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    hookCalls.clear();
    // A cancelled command returns 0 just as a completed one does, so only `seen` tells the two
    // apart.
    EXPECT_EQ(menuExecCmd(c.key, c.source, c.text), 0);
    ASSERT_EQ(hookCalls.size(), 1u);
    EXPECT_EQ(hookCalls[0].kind, 4);
    EXPECT_EQ(hookCalls[0].a, c.helpId);
    EXPECT_EQ(hookCalls[0].text, c.itemText);
    EXPECT_EQ(run("seen"), "()") << "cancelled";
  }
  // The same hook answering 0 lets the command through, which shows that the answer and not the
  // hook's presence stopped it.
  hookAnswer = 0;
  EXPECT_EQ(menuExecCmd(7, kMenuSourceKey, nullptr), 0);
  EXPECT_EQ(run("seen"), "(open)");
}

// Help mode is looked at before the greyed state: item 2 would otherwise beep and return
// kMenuCmdGreyed. One command uses the mode up.
TEST_F(CommandTest, HelpModeAsksForHelpOnceAndEnds) {
  uiHelpMode(1);
  EXPECT_EQ(menuExecCmd(8, kMenuSourceKey, nullptr), 0) << "help even for a greyed item";
  EXPECT_EQ(run("helped seen"), "8 ()");
  EXPECT_TRUE(pt::beepHistory().empty());
  // An argument of -1 asks for the mode without setting it.
  EXPECT_EQ(uiHelpMode(-1), 0) << "the mode ended";
  // aMenuSelf pushes the menu and then the item's index, so after exch and eq the stack reads 2,
  // true. It is set for a help request as well.
  EXPECT_EQ(run("aMenuSelf exch kxfile eq"), "2 true");
  EXPECT_EQ(menuExecCmd(7, kMenuSourceKey, nullptr), 0);
  // The second command runs its procedure and leaves `helped` at the 8 of the first.
  EXPECT_EQ(run("helped seen"), "8 (open)");
}

TEST_F(CommandTest, TheRunningCommandKnowsItsItemAndWhetherAKeyChoseIt) {
  // This aMenuExec notes the state while the command is running. The index lies on top of the
  // menu, so it is stored first; the procedure waits below both until exec.
  ASSERT_EQ(run("/aMenuExec { aMenuSelf /selfIndex exch def /selfMenu exch def aMenuCmdKey /byKey exch def exec }"
                " def"),
            "");
  EXPECT_EQ(menuExecCmd(7, kMenuSourceKey, nullptr), 0);
  EXPECT_EQ(run("selfMenu kxfile eq selfIndex byKey seen"), "true 1 true (open)");
  EXPECT_EQ(menuExecCmd(file_->desc[4].id, kMenuSourceMenu, nullptr), 0);
  EXPECT_EQ(run("selfMenu kxfile eq selfIndex byKey seen"), "true 4 false (inherits)");
  // Still the answer for the last command, which came from a menu; the value is not limited to the
  // time the procedure runs.
  EXPECT_EQ(run("aMenuCmdKey"), "false");
}

TEST_F(CommandTest, DoExecRunsAnItemAsIfChosen) {
  struct Case {
    const char* script;
    const char* result;
  };
  // A greyed item and one without a procedure give the script errors of their own, -3 and -1.
  // Error 265 covers a null menu and an index outside the items, here 0 and 5 for a menu whose
  // items run from 1 to 4.
  const Case cases[] = {
      {"kxfile 1 aMenuDoExec seen", "(open)"},
      {"kxtools 1 aMenuDoExec seen", "(tools)"},
      {"kxfile 2 aMenuDoExec", "error -3"},
      {"kxfile 3 aMenuDoExec", "error -1"},
      {"kxfile 0 aMenuDoExec", "error 265"},
      {"kxfile 5 aMenuDoExec", "error 265"},
      {"null 1 aMenuDoExec", "error 265"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run("/seen () def"), "");
    EXPECT_EQ(run(c.script), c.result) << c.script;
  }
  // An item run by script counts as chosen from the menu, not by a key.
  EXPECT_EQ(run("aMenuCmdKey"), "false");
}

// `popup` tells whether the number is a pull-down's handle or an item id. The result is 1 as soon
// as the entry is found, even when it has no help id and no help is asked for.
TEST_F(CommandTest, ContextHelpForTheHighlightedEntry) {
  // The handles used below exist once the menus are set on the bar, hence the check of hMenu right
  // after.
  ASSERT_EQ(run("[kxfile kxtools] aMenuSet"), "");
  ASSERT_TRUE(file_->hMenu);
  struct Case {
    int32_t idOrHandle;
    bool popup;
    int32_t result;
    int32_t helped;
  };
  const Case cases[] = {
      {file_->desc[1].id, false, 1, 7},
      {file_->desc[4].id, false, 1, 50},  // the menu's help id
      {tools_->desc[1].id, false, 1, 20},
      {static_cast<int32_t>(file_->hMenu.v), true, 1, 50},
      {static_cast<int32_t>(tools_->hMenu.v), true, 1, 0},  // no help id: nothing runs
      {0x7F01, false, 0, 0},
      {file_->menuId, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idOrHandle);
    ASSERT_EQ(run("/helped 0 def"), "");
    EXPECT_EQ(menuExecHelp(c.idOrHandle, c.popup), c.result);
    EXPECT_EQ(run("helped"), std::to_string(c.helped));
  }
}

// Closing the frame is a command like any other: WM_CLOSE looks for help id 162 as a key would, so
// aMenuCmdKey is true afterwards. The menu holding the item need not be on the bar.
TEST_F(CommandTest, TheFramesCloseRunsTheItemWithHelpId162) {
  ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
  HWND frame = appMainWnd();
  menu("kxexit", "[/name (File) 1 [/text (Exit) /helpid 162 /proc {(exit) rec}]]");
  EXPECT_EQ(SendMessageA(frame, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(run("seen aMenuCmdKey"), "(exit) true");
  EXPECT_TRUE(IsWindow(frame)) << "the script decides what closing does";
  // A menu command reaches the same path; one no menu knows goes on to the
  // default procedure.
  ASSERT_EQ(run("/seen () def"), "");
  // The high word 0 marks a choice from a menu, which is why aMenuCmdKey now reads false.
  SendMessageA(frame, WM_COMMAND, MAKEWPARAM(file_->desc[1].id, 0), 0);
  EXPECT_EQ(run("seen aMenuCmdKey"), "(open) false");
  SendMessageA(frame, WM_COMMAND, MAKEWPARAM(0x7F01, 0), 0);
  appClose(nullptr);
  // The frame's end posts the quit the next test's menu loop would meet.
  MSG m;
  while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
  }
}

TEST_F(CommandTest, TheFrameAsksHelpForTheHighlightedEntryWhileF1IsDown) {
  ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
  HWND frame = appMainWnd();
  ASSERT_EQ(run("[kxfile kxtools] aMenuSet"), "");
  // A bar of the test's own gives the File pull-down a known position, 0. WM_MENUSELECT names a
  // pull-down by its position in the parent menu, but a plain item by its id.
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, file_->hMenu.v, "File");
  // Runs the scripted key events through the queue, so that F1 is down or up before the next
  // messages are sent.
  auto deliver = [] {
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE) || pt::pendingInput() > 0) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  };
  struct Case {
    WPARAM highlighted;
    HMENU in;
    bool f1;
    int32_t helped;
  };
  const Case cases[] = {
      {MAKEWPARAM(file_->desc[1].id, MF_HILITE), file_->hMenu, true, 7},
      {MAKEWPARAM(0, MF_HILITE | MF_POPUP), bar, true, 50},  // the pull-down by its position on the bar
      {MAKEWPARAM(file_->desc[1].id, MF_HILITE), file_->hMenu, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.helped);
    if (c.f1) pt::keyDown(VK_F1);
    deliver();
    // Reset after F1 has been delivered, so that only the two messages below can account for a
    // help request.
    ASSERT_EQ(run("/helped 0 def"), "");
    // WM_MENUSELECT names the highlighted entry and WM_ENTERIDLE follows, as from an open menu.
    // The last row sends the same pair with F1 up and must leave `helped` at 0.
    SendMessageA(frame, WM_MENUSELECT, c.highlighted, static_cast<LPARAM>(c.in.v));
    SendMessageA(frame, WM_ENTERIDLE, MSGF_MENU, 0);
    EXPECT_EQ(run("helped"), std::to_string(c.helped));
    // Released within the row, or the last one would find F1 still down.
    if (c.f1) pt::keyUp(VK_F1);
    deliver();
  }
  RemoveMenu(bar, 0, MF_BYPOSITION);  // the pull-down stays the menu bar's
  DestroyMenu(bar);
  appClose(nullptr);
  MSG m;
  while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
  }
}

// ---- Key names and key texts ---------------------------------------------------------------

TEST(CmdKeyParse, NamesWithModifiersInAnyOrder) {
  struct Case {
    const char* name;
    int32_t code;
  };
  // The low byte is the virtual key; above it Alt adds 0x100, Shift 0x200 and Ctrl, written "cmd",
  // 0x400. So cmd+shift+F5 is 0x400 + 0x200 + 0x74 = 0x674. A modifier named twice sets its bit
  // once, letters ignore case, and "F" without a number is the letter.
  const Case cases[] = {
      {"cmd+shift+F5", 0x674}, {"shift+cmd+F5", 0x674}, {"alt+x", 0x158}, {"a", 0x41},
      {"Z", 0x5A},             {"7", 0x37},             {";", 0xBA},     {"]", 0xDD},
      {"\\", 0xDC},            {"F1", 112},             {"F24", 135},    {"cmd+alt+cmd+/", 0x5BF},
      {"F", 0x46},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cmdKeyParse(c.name, static_cast<int32_t>(std::strlen(c.name))), c.code) << c.name;
}

// F-keys end at F24. F145 shows why the range matters: counted on from F1 = 112 it would give 256,
// which is no longer a key but the Alt bit. Modifier names are lower case only, and a modifier
// needs a key after it.
TEST_F(MenuCmdTest, UnknownKeyNamesAreRefused) {
  for (const char* name : {"F0", "F25", "F145", "F99999", "num1", "", "cmd+", "ab", "Cmd+a", "~"}) {
    logged.clear();
    EXPECT_EQ(cmdKeyParse(name, static_cast<int32_t>(std::strlen(name))), -1) << name;
    EXPECT_NE(logged.find("unknown keycode string"), std::string::npos) << name;
  }
}

TEST_F(MenuCmdTest, KeyTexts) {
  struct Case {
    uint16_t code;
    const char* text;
  };
  const Case cases[] = {
      {0x674, "Shift+Ctrl+F5"}, {0x721, "Alt+Shift+Ctrl+Page Up"}, {0x45F, "Ctrl+???"}, {0x4BA, "Ctrl+;"},
      {0x20D, "Shift+Enter"},   {0x141, "Alt+A"},                  {0x87, "F24"},      {0x420, "Ctrl+Space"},
      {0x2E, "DEL"},
  };
  for (const Case& c : cases) EXPECT_EQ(cmdKeyFormat(c.code), c.text) << std::hex << c.code;
}

TEST_F(MenuCmdTest, ItemsShowTheirCommandKeyAfterABackspace) {
  // Each pair ties a key, given as a string or a name, to a help id, and items find their key
  // through that id.
  ASSERT_EQ(run("[ (cmd+S) 7 /(cmd+shift+F5) 8 ] aCmdKeys"), "");
  UiMenu* m = menu("kxfile",
                   "[/name (File) 1 [/text (Save) /helpid 7] 2 [/helpid 8 /text (Print)]"
                   " 3 [/text (Own\\010F9) /helpid 7] 4 [/text (Plain) /helpid 9]]");
  ASSERT_EQ(run("[kxfile] aMenuSet"), "");
  // Mnemonics are the menus' own.
  EXPECT_STREQ(m->desc[1].text, "&Save\bCtrl+S");
  // Here /helpid stands before /text in the array, so the order of the two does not matter.
  EXPECT_STREQ(m->desc[2].text, "&Print\bShift+Ctrl+F5");
  // The script's \010 is a backspace: the item brings a key text of its own, which is kept
  // although help id 7 has Ctrl+S.
  EXPECT_STREQ(m->desc[3].text, "&Own\bF9");
  // P is taken by Print, so the mnemonic moves on to the l. Help id 9 has no key, so nothing is
  // appended.
  EXPECT_STREQ(m->desc[4].text, "P&lain");
  // The script reads back its own text, without mnemonic or key.
  EXPECT_EQ(run("kxfile [1 /text] aget"), "(Save)");
  char shown[64] = "";
  GetMenuStringA(m->hMenu, m->desc[1].id, shown, sizeof shown, MF_BYCOMMAND);
  EXPECT_TRUE(std::string(shown).ends_with("Save\bCtrl+S")) << shown;
  // A text put later gets the key again.
  ASSERT_EQ(run("kxfile [1 /text] (Store) aput"), "");
  // The new text gets the key but no mnemonic.
  EXPECT_STREQ(m->desc[1].text, "Store\bCtrl+S");
}

// The pull-down the program test opens on the X server shows these pixels.
platform::gdi::Surface shownPullDown;
// TrackPopupMenu runs a loop of its own, and WM_ENTERIDLE, with the menu's window in lParam, is
// the chance to read the open menu. The pixels are copied because the window goes away with the
// menu, and a width other than 0 stops a second copy.
LRESULT CALLBACK pullDownOwner(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ENTERIDLE && shownPullDown.width == 0) {
    HWND popup{static_cast<uint32_t>(lParam)};
    if (const platform::gdi::Surface* s = platform::gdi::windowStore(popup)) {
      platform::gdi::surfaceAllocate(shownPullDown, s->width, s->height, false, 0);
      for (int32_t y = 0; y < s->height; ++y) std::copy_n(s->row(y), s->width, shownPullDown.row(y));
    }
    // Queued even when no pixels could be read: without the Escape TrackPopupMenu would not
    // return.
    pt::queueInput("key esc");
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(MenuCmdTest, ThePullDownShowsKeyTextsRightAligned) {
  // The keys are entered before the menu is made, so that its items can pick up their key texts.
  ASSERT_EQ(run(kxvfb::kKeysScript), "");
  ASSERT_EQ(run(std::string(kxvfb::kMenuScript) + " [kxtools] aMenuSet"), "");
  UiMenu* tools = menu("kxtools", "kxtools");
  ASSERT_TRUE(tools && tools->hMenu);
  WNDCLASSA wc{};
  wc.lpfnWndProc = pullDownOwner;
  wc.lpszClassName = "kxPullDownOwner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, "kxPullDownOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, HWND{}, HMENU{},
                               HINSTANCE{}, nullptr);
  ASSERT_TRUE(owner);
  // Width 0 arms the copy in pullDownOwner.
  shownPullDown = {};
  TrackPopupMenu(tools->hMenu, TPM_LEFTBUTTON, 20, 20, 0, owner, nullptr);
  DestroyWindow(owner);
  // A class can be unregistered only after its last window is destroyed, hence this order.
  UnregisterClassA("kxPullDownOwner", HINSTANCE{});
  // Still 0 if the menu never showed or its pixels could not be read; there would be nothing to
  // compare.
  ASSERT_GT(shownPullDown.width, 0);
  const std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(out);
  const std::string name = "cmdkey_pulldown";
  EXPECT_EQ(platform::goldenCompare(shownPullDown, std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png",
                                    out + "/" + name + ".actual.png", out + "/" + name + ".diff.png",
                                    golden_update::on()),
            "");
}

// ---- The command-key table ------------------------------------------------------------------

TEST_F(MenuCmdTest, CmdKeysErrorsAndPairsKeptUnhashedUntilACallCompletes) {
  struct Case {
    const char* script;
    const char* result;
  };
  // In order: no array, a key without its command, a string as the command, a real number as the
  // key, and a key that does not fit into 16 bits (70000 > 65535).
  const Case errors[] = {
      {"(a) aCmdKeys", "error 269"},
      {"[ (a) ] aCmdKeys", "error 280"},
      {"[ (a) (b) ] aCmdKeys", "error 269"},
      {"[ 1.5 2 ] aCmdKeys", "error 269"},
      {"[ 70000 2 ] aCmdKeys", "error 267"},
  };
  for (const Case& c : errors) EXPECT_EQ(run(c.script), c.result) << c.script;

  // One pair makes two entries, since entry 0 is reserved. It also shows that the failed calls
  // above added nothing.
  ASSERT_EQ(run("[ /a 1 ] aCmdKeys"), "");
  const std::vector<uint8_t> stored(cmdKeyBlockBytes().begin(), cmdKeyBlockBytes().end());
  EXPECT_EQ(stored.size(), 2u * kCmdKeyEntryBytes);
  logged.clear();
  // The call stops at F25 with b and c already appended and d not reached: entry 0, a, b and c
  // make 4. Neither the hash chains nor the stored block follow until a call completes.
  EXPECT_EQ(run("[ (b) 2 (c) 3 (F25) 4 (d) 5 ] aCmdKeys"), "error -1");
  EXPECT_NE(logged.find("unknown keycode string"), std::string::npos);
  EXPECT_EQ(cmdKeyTable().size(), 4u) << "b and c appended";
  uint16_t command = 0;
  EXPECT_TRUE(cmdKeyCommand('A', &command));
  EXPECT_FALSE(cmdKeyCommand('B', &command)) << "not hashed";
  EXPECT_EQ(std::vector<uint8_t>(cmdKeyBlockBytes().begin(), cmdKeyBlockBytes().end()), stored) << "not stored";

  // The completing call hashes and stores everything pending, so b is found now too. A key may
  // also be given as its code, even one without a name: 16#45F is Ctrl plus 0x5F.
  ASSERT_EQ(run("[ 16#45F 6 ] aCmdKeys"), "");
  EXPECT_TRUE(cmdKeyCommand('B', &command));
  EXPECT_EQ(command, 2);
  EXPECT_TRUE(cmdKeyCommand(0x45F, &command));
  EXPECT_EQ(command, 6);
  EXPECT_EQ(cmdKeyBlockBytes().size(), 5u * kCmdKeyEntryBytes);
}

// The first entry a linear search finds.
bool linearKey(uint16_t code, uint16_t* command) {
  const auto t = cmdKeyTable();
  // Entry 0 is skipped: it stands for no key, and a link of 0 ends a chain.
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i].key == code) return *command = t[i].command, true;
  return false;
}
bool linearCommand(uint16_t command, uint16_t* code) {
  const auto t = cmdKeyTable();
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i].command == command) return *code = t[i].key, true;
  return false;
}
// The chains must give what the scan gives, so of several entries for one key or command the first
// one wins. Codes up to 0x7FF cover each low byte with each mix of the three modifiers. On a miss
// only the result is compared, not the output value.
void expectChainsAgreeWithLinearSearch() {
  for (uint32_t code = 0; code <= 0x7FF; ++code) {
    uint16_t viaChain = 0, viaScan = 0;
    const bool found = linearKey(static_cast<uint16_t>(code), &viaScan);
    ASSERT_EQ(cmdKeyCommand(static_cast<uint16_t>(code), &viaChain), found) << code;
    if (found) {
      ASSERT_EQ(viaChain, viaScan) << code;
    }
  }
  for (uint32_t command = 0; command <= 700; ++command) {
    uint16_t viaChain = 0, viaScan = 0;
    const bool found = linearCommand(static_cast<uint16_t>(command), &viaScan);
    ASSERT_EQ(cmdKeyOfCommand(static_cast<uint16_t>(command), &viaChain), found) << command;
    if (found) {
      ASSERT_EQ(viaChain, viaScan) << command;
    }
  }
}

TEST_F(MenuCmdTest, FiveHundredKeysFoundThroughTheChainsAndCarriedByTheImage) {
  // A fixed seed lets a failure be repeated. Keys and commands may be drawn more than once, which
  // puts the first-entry rule to the test.
  std::mt19937 random(43);
  // Half in a second call: appending keeps what is there.
  for (int call = 0; call < 2; ++call) {
    std::string pairs;
    for (int i = 0; i < 250; ++i)
      pairs += std::to_string(random() % 0x800) + " " + std::to_string(1 + random() % 600) + " ";
    ASSERT_EQ(run("[ " + pairs + "] aCmdKeys"), "");
  }
  // 500 pairs and entry 0: a repeated key is appended, not replaced.
  ASSERT_EQ(cmdKeyTable().size(), 501u);
  expectChainsAgreeWithLinearSearch();

  // Copied, because the table is taken down before it is read back from the image.
  const std::vector<CmdKey> before(cmdKeyTable().begin(), cmdKeyTable().end());
  const std::string image = (root_ / "keys.feb").string();
  ASSERT_EQ(run("(" + image + ") aBOut"), "");
  uiExit();
  feClose();
  const FeExecSeams kept = feExecSeams;
  // Only this feInit is to read the image from the file, so the seams are put back straight after
  // it.
  feExecSeams.imageRead = feBReadPath;
  ASSERT_EQ(feInit(image.c_str(), static_cast<int32_t>(image.size())), 0);
  feExecSeams = kept;
  uiInit();
  const auto after = cmdKeyTable();
  ASSERT_EQ(after.size(), before.size());
  // Links are not compared here; the search over the chains below covers them.
  for (size_t i = 1; i < after.size(); ++i) {
    EXPECT_EQ(after[i].key, before[i].key) << i;
    EXPECT_EQ(after[i].command, before[i].command) << i;
  }
  expectChainsAgreeWithLinearSearch();
}

// Lays entries out as in the stored block: four 16-bit values each, low byte first. `extra` adds
// filler bytes for a tail that is no whole entry.
std::vector<uint8_t> block(std::initializer_list<CmdKey> entries, size_t extra = 0) {
  std::vector<uint8_t> out;
  for (const CmdKey& e : entries)
    for (uint16_t v : {e.key, e.command, e.nextKey, e.nextCommand}) {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    }
  out.resize(out.size() + extra, 0xEE);
  return out;
}

TEST_F(MenuCmdTest, CorruptBlocksGiveATableWhoseChainsEnd) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t entries;
  };
  // Only whole entries count, and there is always at least entry 0: 12 bytes give one entry, 27
  // give three. Entry 0 is cleared whatever the block holds there. In the last row entries 1 and 2
  // point at each other, so following the stored links would never end.
  const Case cases[] = {
      {"empty", {}, 1},
      {"shorter than an entry", std::vector<uint8_t>(7, 0xFF), 1},
      {"one entry and a part", block({{0x41, 1, 1, 1}}, 4), 1},
      {"links past the count", block({{0, 0, 0, 0}, {0x41, 1, 0xFFFF, 9}, {0x42, 2, 40, 40}}), 3},
      {"links in a cycle", block({{7, 7, 2, 2}, {0x41, 1, 2, 2}, {0x41, 2, 1, 1}}, 3), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cmdKeyLoad(c.bytes);
    const auto t = cmdKeyTable();
    ASSERT_EQ(t.size(), c.entries);
    EXPECT_EQ(t[0].key, 0);
    EXPECT_EQ(t[0].command, 0);
    for (const CmdKey& e : t) {
      // A link past the table would be read out of bounds by the first lookup that follows it.
      EXPECT_LT(e.nextKey, t.size());
      EXPECT_LT(e.nextCommand, t.size());
    }
    expectChainsAgreeWithLinearSearch();
    EXPECT_EQ(cmdKeyBlockBytes().size(), c.entries * kCmdKeyEntryBytes);
  }
  // The table is still that of the last row, where 0x41 stands for command 1 and then for 2.
  uint16_t command = 0;
  ASSERT_TRUE(cmdKeyCommand(0x41, &command));
  EXPECT_EQ(command, 1) << "the first of two entries for one key";
}

// ---- The message loop's filter --------------------------------------------------------------

class FilterTest : public MenuCmdTest {
 protected:
  // Makes a probe window play the frame, so that a command made by the filter arrives in
  // probeProc. It takes the focus, as scripted keys go to the focus window, and messages from its
  // creation are pumped away before the test starts recording.
  void SetUp() override {
    MenuCmdTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = probeProc;
    wc.lpszClassName = "kxCmdProbe";
    RegisterClassA(&wc);
    probeWindow = CreateWindowExA(0, "kxCmdProbe", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, HWND{}, HMENU{},
                                  HINSTANCE{}, nullptr);
    ASSERT_TRUE(probeWindow);
    SetActiveWindow(probeWindow);
    SetFocus(probeWindow);
    windFrameSeams.mainWnd = [] { return probeWindow; };
    pump();
    probeMessages.clear();
    taken.clear();
  }
  void TearDown() override {
    DestroyWindow(probeWindow);
    UnregisterClassA("kxCmdProbe", HINSTANCE{});
    MenuCmdTest::TearDown();
  }
  // Every scripted step delivered as the main loop does.
  void pump() {
    MSG m;
    for (;;) {
      if (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
        // Non-zero means the filter has used the message up; it is then neither translated nor
        // dispatched.
        if (menuFilterMsg(&m)) {
          taken.push_back(m);
          continue;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
      } else if (pt::pendingInput() == 0) {
        // An empty queue alone is not the end, as scripted input may still be waiting to become
        // messages.
        return;
      }
    }
  }
  bool probeSaw(UINT message, WPARAM wParam) const {
    return std::any_of(probeMessages.begin(), probeMessages.end(),
                       [&](const MSG& m) { return m.message == message && m.wParam == wParam; });
  }
  std::vector<MSG> taken;
};

TEST_F(FilterTest, ACommandKeyBecomesACommandOfTheFrame) {
  ASSERT_EQ(run("[ (cmd+shift+F5) 30 (alt+x) 31 ] aCmdKeys"), "");
  // The modifiers go down first, so that their state is known when F5 arrives. Of the six events
  // only the press of F5 is taken.
  pt::keyDown(VK_CONTROL);
  pt::keyDown(VK_SHIFT);
  pt::keyDown(VK_F5);
  pt::keyUp(VK_F5);
  pt::keyUp(VK_SHIFT);
  pt::keyUp(VK_CONTROL);
  pump();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].message, WM_KEYDOWN);
  EXPECT_EQ(taken[0].wParam, static_cast<WPARAM>(VK_F5));
  // The low word is the command from the table; the 1 in the high word marks it as coming from a
  // key.
  EXPECT_TRUE(probeSaw(WM_COMMAND, MAKEWPARAM(30, 1)));
  EXPECT_FALSE(probeSaw(WM_KEYDOWN, VK_F5)) << "not dispatched";
  EXPECT_TRUE(probeSaw(WM_KEYDOWN, VK_SHIFT)) << "Shift alone passes";
  EXPECT_TRUE(probeSaw(WM_KEYDOWN, VK_CONTROL));

  // F5 alone is not a command key.
  probeMessages.clear();
  taken.clear();
  pt::keyDown(VK_F5);
  pt::keyUp(VK_F5);
  pump();
  EXPECT_TRUE(taken.empty());
  EXPECT_TRUE(probeSaw(WM_KEYDOWN, VK_F5));

  // A system key carries the Alt bit.
  MSG alt{probeWindow, WM_SYSKEYDOWN, 'X', 0, 0, {}};
  EXPECT_EQ(menuFilterMsg(&alt), 1);
  // Without that bit the code is 0x58, which is not in the table, while Alt+X is 0x158.
  MSG plain{probeWindow, WM_KEYDOWN, 'X', 0, 0, {}};
  EXPECT_EQ(menuFilterMsg(&plain), 0);
}

TEST_F(FilterTest, TheEventHookSeesKeyMessagesButNotDeadCharacters) {
  uiSetEventHook(recordHook);
  const UINT messages[] = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_DEADCHAR, WM_SYSKEYDOWN, WM_SYSKEYUP,
                           WM_MOUSEMOVE, WM_SYSCHAR};
  for (UINT message : messages) {
    // Sent without a window: for key presses and releases the filter fills in the focus window.
    MSG m{HWND{}, message, 'K', 0x1234, 0, {}};
    EXPECT_EQ(menuFilterMsg(&m), 0);
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) {
      EXPECT_EQ(m.hwnd, probeWindow) << "the focus window, " << message;
    }
  }
  std::vector<intptr_t> seen;
  for (const HookCall& c : hookCalls) {
    EXPECT_EQ(c.kind, 6);
    EXPECT_EQ(c.b, 'K');
    seen.push_back(c.a);
  }
  // Besides WM_DEADCHAR, the mouse move and WM_SYSCHAR are missing from the list.
  EXPECT_EQ(seen, (std::vector<intptr_t>{WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP}));

  hookCalls.clear();
  MSG shift{probeWindow, WM_KEYDOWN, VK_SHIFT, 0, 0, {}};
  EXPECT_EQ(menuFilterMsg(&shift), 0);
  EXPECT_TRUE(hookCalls.empty()) << "a modifier alone ends before the hook";
}

TEST_F(FilterTest, TheUpdateHookRunsOncePerChangeOfTheStateWord) {
  // The hook appends the word to `runs`: aload spreads the old array on the stack, pop drops the
  // array itself, and the brackets gather a new one.
  ASSERT_EQ(run("/runs [] def /aMenuUpdateHook { /word exch def /runs [ runs aload pop word ] def } def"), "");
  struct Step {
    uint32_t word;
    UINT message;
  };
  // The word starts at 0, so the first step is no change. It then goes to 1, 9, 0 and 0x40, four
  // runs for ten messages, however many messages arrive while it stays the same.
  const Step steps[] = {
      {0, WM_MOUSEMOVE}, {1, WM_PAINT},     {1, WM_KEYUP},   {1, WM_MOUSEMOVE}, {1, WM_TIMER},
      {1, WM_KEYDOWN},   {9, WM_LBUTTONDOWN}, {9, WM_RBUTTONDOWN}, {0, WM_SYSKEYDOWN}, {0x40, WM_MBUTTONDOWN},
  };
  for (const Step& s : steps) {
    vwMenuStateSet(s.word);
    MSG m{probeWindow, s.message, 'K', 0, 0, {}};
    menuFilterMsg(&m);
  }
  EXPECT_EQ(run("runs aload pop"), "1 9 0 64");
  EXPECT_EQ(run("count"), "0") << "nothing above the mark is left";
}

}  // namespace
