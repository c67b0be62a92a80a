// The interface's start-up: every init keeps its place, and the built-ins of
// the inits that exist are registered in exactly their order (the compiled
// image holds operators by index).
#include "app/uistart.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fe/exec.h"
#include "fe/name.h"
#include "fe/op.h"
#include "app/pmw.h"
#include "platform/win/user.h"
#include "ui/uifont.h"
#include "ui/wind.h"

namespace {

// Pairs an init step with the operators it registers. A step with an empty list still matters,
// because its place in the sequence is checked.
struct Group {
  const char* step;
  std::vector<std::string> builtins;  // "name signature"
};

// Every built-in of the interface, by the init that registers it.
const std::vector<Group> kGroups = {
    {"uiBrushInit", {}},
    {"splashInit", {"aVersion !#S", "aBootText !#S", "aBootWindow !B"}},
    {"eventInit",
     {"aMultiClick !#I", "aEventPos !#2I", "aEventMod !#I", "aEventTime !#I", "aCurPos !#2I", "aCurSnapPoint !#2I",
      "aCurMod !#I", "aCurTime !#I", "aWaitMouseUp !I#B", "aWaitMouseMove !I#B", "aMousePos !#2I",
      "aPressDrags !III#B", "aPressHeld !I#B"}},
    {"copyFileInit", {"aCopyFile !SS#I"}},
    {"helpInit",
     {"aHelpSearch C", "aHelpContents C", "aHelpIndex C", "aHelpContext CI", "aHelpWinHelp ICI", "aHelpShowFile C",
      "aHelpShowURL C"}},
    {"scrollBoxInit", {}},
    {"comboInit", {}},
    {"cursorInit", {"aUseCursor !IQ", "aCursor O#Q"}},
    {"uiSysInit", {"aGetByOS O#O", "aGetByProduct O#O", "aReboot !S", "aAlertBox !S"}},
    {"windInit", {}},
    {"menuInit",
     {"aSetTwoByteFlag !I#", "aMenuFindName OS#Q", "aMenuListPointer !#Q", "aMenuPrintSum !", "aMenuPrint !",
      "aMenuLog !", "aMenuCheckOne QIO#I", "aMenuSetSelf !QI", "aMenuSelf #QI", "aMenuPopUp !Q[menu]3I", "aMenu O#Q",
      "aMenuByName S#Q", "aMenuDraw Q#i", "aMenuDoExec QI", "aMenuSet O", "aCmdKeys O"}},
    {"dlgInit",
     {"aDialog O#Q", "aDialogDirty !Q", "aDialogSelf #QI", "aDialogText !QS", "aDialogSetSelf !Q[dialog]I",
      "aDialogSetItem QIIIO#", "aDialogFreeze !QB", "aSetDialogActive !Q"}},
    {"buttonInit", {}},
    {"statTextInit", {}},
    {"checkBoxInit", {}},
    {"editTextInit", {"aDialogActive !Q"}},
    {"listBoxInit", {}},
    {"resizeInit", {}},
    {"goAwayInit", {}},
    {"sliderInit", {}},
    {"activateInit", {}},
    {"thermoInit", {}},
    {"picInit", {}},
    {"printInit", {"aPrint O#I", "aPageSetup !#B", "aPageInfo !#A{4I}2I", "aPrintedFile !#SS"}},
    {"uiBuiltinsInit",
     {"aAskDlog O#I",         "aDialogBold !Q",        "aGetFileStat !S",        "aSetFileStat !3S2IBB#I",
      "aSeek 2IO",            "aDeleteFile !S#I",      "aRenameFile !SS#I",      "aCreateDir !S#I",
      "aCreateFile SSS#I",    "aMenuCmdKey !#B",       "aMenuMask !I",           "aGetMenuSet #O",
      "aDialogActParent !Q[dialog]", "aParsePath !S#O", "aMakePath O#O",         "aFilterFiles 4SBO",
      "aFilterFiles2 4SBO",   "aRemoveRepeat O#O",     "aTrkBox 2I#4I",          "aDelay !I",
      "aSecs !#I",            "aSecsToDate !I#7I",     "aDateToSecs !7I#I",      "aBeep !",
      "aSound O",             "aStrSize !SSIS#IIII",   "aBCtr !A{4R}#2R",        "aBRnd !A{4R}#A{4I}",
      "aPgmInfo !#OBO",       "aSetPgmPath !S",        "aPgmPath !S#S",          "aXCMDPath !S#S",
      "aUserHomePath !S#S",   "aAllUserHomePath !S#S", "aScreenSize !#A{4I}",    "aShowSpin !B",
      "aSpin2 !I#B",          "aSpin !I#B",            "aSetAttn !i",            "aPutScrap SS",
      "aGetScrap S#O",        "aWind O#Q",             "aDispatch !",            "aPutFilePicker OO",
      "aGetFilePicker OO",    "aSliderSize !#II",      "aStringWH !SS#II",       "aLoadDLL C",
      "aUnloadDLL C",         "aDialogUnits !#II",     "aGetIniString CC#C",     "aPutIniString CC",
      "aFrameClientBox !#A{4I}"}},
};

// The class registry's own built-in arrives with the first class any init
// registers; it is the interpreter's, not the interface's.
constexpr const char* kRegistryBuiltin = "aObjInClass !QS#B";

// Builds the "name signature" form used in the table, so a changed signature fails the comparison
// just as a changed name does.
std::string opText(uint32_t k) {
  const char* text;
  int32_t n;
  feNameText(feOps.entries[k].name, &text, &n);
  return std::string(text, static_cast<size_t>(n)) + " " + feOps.entries[k].signature;
}

TEST(UiStart, InitsKeepTheirPlacesAndRegisterTheirBuiltinsInOrder) {
  size_t all = 0;
  for (const Group& g : kGroups) all += g.builtins.size();
  // Guards the table itself: an entry lost from it would otherwise go unnoticed when its step has
  // no function, since such a step adds nothing to the wanted list.
  EXPECT_EQ(all, 112u) << "the table above holds the whole interface";

  std::vector<std::string> steps, want;
  for (const DraftStep& s : uiInitSteps()) {
    steps.emplace_back(s.name);
    // Turning one side into a std::string makes this compare characters; two plain character
    // pointers would compare addresses.
    auto g = std::find_if(kGroups.begin(), kGroups.end(),
                          [&](const Group& x) { return s.name == std::string(x.step); });
    ASSERT_NE(g, kGroups.end()) << s.name;
    // A step without a function keeps its place but registers nothing, so its operators are not
    // expected yet. Once it gets a function, its whole list is wanted at this point in the order.
    if (s.fn) want.insert(want.end(), g->builtins.begin(), g->builtins.end());
  }
  std::vector<std::string> groupSteps;
  for (const Group& g : kGroups) groupSteps.emplace_back(g.step);
  // Whole sequences are compared, so a step that is missing, added, repeated or moved fails here,
  // even if it registers no operators.
  EXPECT_EQ(steps, groupSteps);

  ASSERT_EQ(feInitFresh(), 0);
  // Taken after the interpreter has started, so its own operators lie below this index and only
  // those added by uiInit are examined.
  const uint32_t first = feOps.count;
  uiInit();
  std::vector<std::string> got;
  int registry = 0;
  for (uint32_t k = first; k < feOps.count; ++k) {
    std::string op = opText(k);
    // Its position depends on which init registers the first class, so it is left out of the
    // ordered comparison and only counted. It must turn up exactly once.
    if (op == kRegistryBuiltin) ++registry;
    else got.push_back(op);
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(registry, 1);
  // The interface is closed while the interpreter still runs, the reverse of the order in which
  // they were started.
  uiExit();
  feClose();
  uiColorSeamsReset();
}

TEST(UiStart, ExitStepsKeepTheirPlaces) {
  std::vector<std::string> steps;
  for (const DraftStep& s : uiExitSteps()) steps.emplace_back(s.name);
  // The order is part of the check, as it is for the inits: the same names in another sequence
  // fail.
  EXPECT_EQ(steps, (std::vector<std::string>{"printExit", "picExit", "exitHook", "editTextExit", "statTextExit",
                                             "menuExit", "windExit", "comboExit", "uiFontExit"}));
}

// The console may hold the focus when the interface starts: registering the
// document class makes and drops a window, and must leave the focus alone.
TEST(UiStart, StartingLeavesTheFocusWhereItWas) {
  namespace fs = std::filesystem;
  // The process id keeps the data folder apart from that of another test process running at the
  // same time.
  fs::path home = fs::temp_directory_path() / ("kxuistart_" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  // The main window has to exist first, because the console below is created with it as owner.
  ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
  HWND console = CreateWindowExA(0, "edit", "console", WS_POPUP | WS_CAPTION | WS_VISIBLE, 600, 10, 200, 100,
                                 appMainWnd(), HMENU{}, HINSTANCE{}, nullptr);
  ASSERT_TRUE(console);
  SetActiveWindow(console);
  SetFocus(console);
  // Confirms the starting state. Without it, the checks after uiInit could not tell a focus that
  // was taken away from one the console never had.
  ASSERT_EQ(GetFocus(), console);
  // The frame is connected before uiInit runs, so the start-up under test is one with a real main
  // window.
  uiConnectFrame();
  ASSERT_EQ(feInitFresh(), 0);
  uiInit();
  EXPECT_EQ(GetFocus(), console);
  // The active window is checked as well as the focus, since making and dropping a window could
  // disturb either.
  EXPECT_EQ(GetActiveWindow(), console);
  uiExit();
  feClose();
  // The console goes before appClose, while the window that owns it is still there.
  DestroyWindow(console);
  appClose(nullptr);
  // The frame and colour connections outlast the interpreter, so they are reset for the tests that
  // follow in this process.
  windFrameSeamsReset();
  uiColorSeamsReset();
  fs::remove_all(home);
}

}  // namespace
