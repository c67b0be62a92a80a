// Sheet window events: the table from a window's messages to sheet events,
// and the handler seen through a script that logs what it is given: clicks,
// point callbacks, keys and modifiers, panning with its cursor, paint, size,
// the command's end, the shutdown query and "aPostMesgEvent".
#include "view/vwevent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/log.h"
#include "fe/stack.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/event.h"
#include "platform/testing.h"
#include "ui/cursor.h"
#include "ui/etxtctl.h"
#include "ui/wind.h"
#include "view/doc.h"
#include "view/vwdraw.h"
#include "view/vwops.h"
#include "view/vwsheet.h"
#include "view/vwview.h"
#include "vwio_testing.h"

namespace {

using namespace vwio_testing;
namespace pt = platform::testing;

// Each coordinate goes through uint16_t so that a negative one stays in its own word: at(-5, -7)
// is 0xFFF9FFFB. Widened straight to 32 bits, the sign of x would fill y's half.
LPARAM at(int32_t x, int32_t y) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                             static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}

// A sheet whose window hands it its paint messages, as the window procedure
// of document windows does; the window stays to be painted, so that each
// update asks again.
Sheet* painted;

// While painted is null, paint messages go to DefWindowProcA too, which validates the window; a
// test sets painted when paints should reach the sheet.
LRESULT CALLBACK plainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT && painted && painted->window == h) {
    vwSheetWinMessage(painted, m, w, l);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// The client area's corner at (100, 50) of the screen.
HWND shownWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "vwEventTestWindow";
    RegisterClassA(&wc);
    registered = true;
  }
  // A popup without border or caption has its client area in its own corner, so a screen point
  // minus (100, 50) is a window point.
  return CreateWindowExA(0, "vwEventTestWindow", "sheet", WS_POPUP | WS_VISIBLE, 100, 50, 400, 300, HWND{},
                         HMENU{}, HINSTANCE{}, nullptr);
}

// Each procedure the handler runs logs its name and operands, one a line.
constexpr const char* kRecorder =
    "/onKey { (onKey) = exch == == } def "
    "/onModifier { (onModifier) = exch == == } def "
    "/aWheelZoomMinus { (aWheelZoomMinus) = } def "
    "/aWheelZoomPlus { (aWheelZoomPlus) = } def "
    "/aCursClaw { [/data (ABCDEFGHIJKLMNOPQRSTUVWXYZ012345) /x 1] aCursor } def";

struct Seen {
  int32_t point[2];
  void* value;
};
std::vector<Seen> clicks, moves;
std::vector<std::string> upkeep;

class SheetEvents : public DocWorld {
 protected:
  void SetUp() override {
    DocWorld::SetUp();
    ctmInit();
    gxInit();
    vwBuiltinsInit();
    vwViewConnectSeams();
    vwSheetConnectSeams();
    cursorInit();
    vwEventReset();
    clicks.clear(), moves.clear(), upkeep.clear();
    doc = newDoc();
    model = newModel(doc);
    window = shownWindow();
    SetActiveWindow(window);
    SetFocus(window);
    pump();
    sheet = vwNewSheet(doc, model, window);
    vwSetCurSheet(sheet);
    // In the recorder, exch puts the first operand on top so that it is printed first: a key of
    // 32833 with (A) is logged as onKey, 32833, (A).
    ASSERT_EQ(feExecute(kRecorder), 0);
    logged.clear();
  }
  void TearDown() override {
    if (feOperandStack) feStackClear(feOperandStack);
    // plainProc reads painted->window, so painted is cleared before the rest of the fixture is
    // taken down.
    painted = nullptr;
    uiSetEventHook(nullptr);
    vwEventReset();
    vwViewSeamsReset();
    vwSnapFeedbackSeamsReset();
    gxSeamsReset();
    uSetDebugFlags(0);
    DocWorld::TearDown();
    gxExit();
    ctmClose();
    if (window) DestroyWindow(window);
  }
  // On Windows a thread's key state changes as it takes key messages off its queue, so a test
  // pumps after pt::keyDown or pt::keyUp before it offers a message that depends on the key.
  static void pump() {
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE) || pt::pendingInput() > 0) {
      if (m.hwnd) DispatchMessageA(&m);
      m = MSG{};
    }
  }
  // The message as the window offers it to the sheet: the sheet's answer.
  int32_t offer(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The message goes straight to the sheet's class method and not through plainProc, so the
    // window's queue and the default handling play no part in the answer.
    return objMeth(sheet->head.cls, kObjmWinMessage, sheet, msg, static_cast<intptr_t>(wParam), lParam);
  }
  // What the procedures logged since the last call (the console ends its
  // lines with CR).
  std::string took() {
    std::string t = std::exchange(logged, std::string());
    std::replace(t.begin(), t.end(), '\r', '\n');
    return t;
  }
  // Where a sheet point shows, as the scripts see it.
  static std::pair<int32_t, int32_t> shownAt(double x, double y) {
    int32_t sx = 0, sy = 0;
    EXPECT_EQ(vwOpSheetToScreen(x, y, &sx, &sy), 0);
    return {sx, sy};
  }

  Doc* doc = nullptr;
  Model* model = nullptr;
  Sheet* sheet = nullptr;
  HWND window{};
};

TEST_F(SheetEvents, OneTableFromMessagesToEvents) {
  // Bit 29 of a key message's lParam is set while Alt is down, so the rows give Alt this way, and
  // Shift and Ctrl through vkHeld. 'A' is 0x41; key-down adds 0x8000, Shift 0x200 and Alt 0x800,
  // so Alt A is 0x8841. Ctrl leaves the key word alone and shows as 8 in modifiers. A typed 'a'
  // stays 'a'.
  constexpr LPARAM kAlt = 1 << 29;
  struct Case {
    const char* name;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    int vkHeld;  // a key held while the message comes, 0 none
    int32_t code;
    uint16_t key, ch, modifiers;
    int32_t x, y;  // the point of mouse messages
  } const cases[] = {
      {"Shift alone", WM_KEYDOWN, VK_SHIFT, 0, VK_SHIFT, 0, 0, 0, 0, 0, 0},
      {"Ctrl alone", WM_KEYDOWN, VK_CONTROL, 0, VK_CONTROL, 0, 0, 0, 0, 0, 0},
      {"Alt alone", WM_KEYDOWN, VK_MENU, kAlt, 0, 0, 0, 0, 0, 0, 0},
      {"Enter down", WM_KEYDOWN, VK_RETURN, 0, 0, kSevEnter, 0x800D, 13, 0, 0, 0},
      {"Enter's character", WM_CHAR, '\r', 0, 0, kSevEnter, 0x0D, 13, 0, 0, 0},
      {"line feed", WM_CHAR, '\n', 0, 0, kSevEnter, 0x0A, 10, 0, 0, 0},
      {"A down", WM_KEYDOWN, 'A', 0, 0, kSevKey, 0x8041, 'A', 0, 0, 0},
      {"a typed", WM_CHAR, 'a', 0, 0, kSevKey, 'a', 'a', 0, 0, 0},
      {"Shift A", WM_KEYDOWN, 'A', 0, VK_SHIFT, kSevKey, 0x8241, 'A', 2, 0, 0},
      {"Ctrl A", WM_KEYDOWN, 'A', 0, VK_CONTROL, kSevKey, 0x8041, 'A', 8, 0, 0},
      {"Alt A", WM_KEYDOWN, 'A', kAlt, 0, kSevKey, 0x8841, 'A', 0, 0, 0},
      {"Alt A as a system key", WM_SYSKEYDOWN, 'A', kAlt, 0, 0, 0, 0, 0, 0, 0},
      {"space down", WM_KEYDOWN, VK_SPACE, 0, 0, kSevSpaceDown, 0x8020, ' ', 0, 0, 0},
      {"space up", WM_KEYUP, VK_SPACE, 0, 0, kSevSpaceUp, 0x20, ' ', 0, 0, 0},
      {"A up", WM_KEYUP, 'A', 0, 0, 0, 0, 0, 0, 0, 0},
      {"move", WM_MOUSEMOVE, 0, at(12, 34), 0, kSevMouseMove, 0, 0, 0, 12, 34},
      {"captured move", WM_MOUSEMOVE, MK_LBUTTON, at(-5, -7), 0, kSevMouseMove, 0, 0, 0, -5, -7},
      {"left down", WM_LBUTTONDOWN, MK_LBUTTON, at(1, 2), 0, kSevLeftDown, 0, 0, 0, 1, 2},
      {"left double", WM_LBUTTONDBLCLK, MK_LBUTTON, at(1, 2), 0, kSevLeftDown, 0, 0, 0, 1, 2},
      {"left up", WM_LBUTTONUP, 0, at(3, 4), 0, kSevLeftUp, 0, 0, 0, 3, 4},
      {"right down", WM_RBUTTONDOWN, MK_RBUTTON, at(5, 6), 0, kSevRightDown, 0, 0, 0, 5, 6},
      {"right double", WM_RBUTTONDBLCLK, MK_RBUTTON, at(5, 6), 0, kSevRightDown, 0, 0, 0, 5, 6},
      {"right up", WM_RBUTTONUP, 0, at(5, 6), 0, kSevRightUp, 0, 0, 0, 5, 6},
      {"middle down", WM_MBUTTONDOWN, MK_MBUTTON, at(7, 8), 0, kSevMiddleDown, 0, 0, 0, 7, 8},
      {"middle double", WM_MBUTTONDBLCLK, MK_MBUTTON, at(7, 8), 0, kSevMiddleDown, 0, 0, 0, 7, 8},
      {"middle up", WM_MBUTTONUP, 0, at(7, 8), 0, kSevMiddleUp, 0, 0, 0, 7, 8},
      {"timer", WM_TIMER, 257, 0, 0, kSevEnter, 0, 0, 0, 0, 0},
      {"paint", WM_PAINT, 0, 0, 0, kSevPaint, 0, 0, 0, 0, 0},
      {"size", WM_SIZE, 0, at(400, 300), 0, kSevSize, 0, 0, 0, 0, 0},
      {"create", WM_CREATE, 0, 0, 0, kSevActivate, 0, 0, 0, 0, 0},
      {"end session", WM_QUERYENDSESSION, 0, 0, 0, kSevEndSession, 0, 0, 0, 0, 0},
      {"activate", WM_ACTIVATE, 1, 0, 0, kSevActivate, 0, 0, 0, 0, 0},
      {"deactivate", WM_ACTIVATE, 0, 0, 0, kSevDeactivate, 0, 0, 0, 0, 0},
      {"set cursor", WM_SETCURSOR, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    if (c.vkHeld) {
      pt::keyDown(c.vkHeld);
      pump();
    }
    SheetEvent e;
    HWND previous{};
    const UINT msg = c.msg;
    vwWinMsgToEvent(sheet, msg, c.wParam, c.lParam, &e, &previous);
    EXPECT_EQ(e.code, c.code) << c.name;
    if (c.code && msg >= WM_KEYFIRST && msg <= WM_KEYLAST) {
      EXPECT_EQ(e.key, c.key) << c.name;
      EXPECT_EQ(e.ch, c.ch) << c.name;
      EXPECT_EQ(e.modifiers, c.modifiers) << c.name;
    }
    if (c.code && msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) {
      EXPECT_EQ(e.point[0], c.x) << c.name;
      EXPECT_EQ(e.point[1], c.y) << c.name;
    }
    if (c.vkHeld) {
      // A key left down would reach the modifiers of the next rows.
      pt::keyUp(c.vkHeld);
      pump();
    }
  }

  // The wheel's point is on the screen: (150, 90) is (50, 40) of the window;
  // its delta is signed.
  for (const int delta : {-120, 120}) {
    SheetEvent e;
    // The delta travels in the high word of wParam: -120 becomes 0xFF88 there and comes back in
    // ch, which has to be read as int16_t to be negative again. The last argument may be null when
    // the previous window is not wanted.
    vwWinMsgToEvent(sheet, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), at(150, 90), &e, nullptr);
    EXPECT_EQ(e.code, kSevWheel);
    EXPECT_EQ(e.point[0], 50);
    EXPECT_EQ(e.point[1], 40);
    EXPECT_EQ(static_cast<int16_t>(e.ch), delta);
  }
  // An MDI child is activated when the window named last is its own.
  SheetEvent e;
  HWND previous{};
  // WM_MDIACTIVATE names the window losing activation in wParam and the one gaining it in lParam.
  // This call gives the sheet's window as gaining, the next one as losing, and then previous is
  // the window from wParam.
  vwWinMsgToEvent(sheet, WM_MDIACTIVATE, 0, static_cast<LPARAM>(window.v), &e, &previous);
  EXPECT_EQ(e.code, kSevActivate);
  vwWinMsgToEvent(sheet, WM_MDIACTIVATE, static_cast<WPARAM>(window.v), 0, &e, &previous);
  EXPECT_EQ(e.code, kSevDeactivate);
  EXPECT_EQ(previous, window);
}

// The field's seam, the field's default rule and the sheet's vwKeyEvent get the same message and
// must agree on the key. WM_SYSKEYDOWN counts as a key here, though vwWinMsgToEvent makes no sheet
// event of it.
TEST_F(SheetEvents, EditFieldsPackKeysByTheSameRule) {
  vwEventConnectSeams();
  struct Case {
    UINT msg;
    WPARAM key;
    LPARAM lParam;
  } const cases[] = {{WM_CHAR, 'a', 0}, {WM_KEYDOWN, VK_LEFT, 0}, {WM_CHAR, 'a', 1 << 29}, {WM_KEYDOWN, 'Q', 1 << 29},
                       {WM_SYSKEYDOWN, 'Q', 1 << 29}};
  for (const Case& c : cases) {
    EtxtKeyEvent field, least;
    etxtKeyEventSeam.keyEvent(c.msg, c.key, c.lParam, &field);
    etxtDefaultKeyEvent(c.msg, c.key, c.lParam, &least);
    SheetEvent e;
    vwKeyEvent(c.msg, c.key, c.lParam, &e);
    EXPECT_EQ(field.kind, kSevKey) << c.key;
    EXPECT_EQ(field.key, least.key) << c.key;
    EXPECT_EQ(field.key, e.key) << c.key;
    EXPECT_EQ(field.ch, static_cast<char>(c.key)) << c.key;
  }
  etxtSeamsReset();
}

TEST_F(SheetEvents, ClicksReachOnKeyOrTheWaitingCallbackOnce) {
  static int token;
  const VwMoveHook move{[](const int32_t p[2], void* v) { moves.push_back({{p[0], p[1]}, v}); }};
  const VwClickHook click{[](const int32_t p[2], void* v) { clicks.push_back({{p[0], p[1]}, v}); }};

  // A press runs onKey with a number in the key's place, 4096 for the left button and 4101 for the
  // right, and an empty string, since no character was typed.
  EXPECT_EQ(offer(WM_LBUTTONDOWN, MK_LBUTTON, at(40, 30)), 1);
  EXPECT_EQ(took(), "onKey\n4096\n()\n");

  // The hooks serve one click. While they wait, moves go to the move hook; the click then goes to
  // the click hook in place of onKey and clears both, so the next press is the script's again.
  vwSetEventHooks(move, click, &token);
  EXPECT_EQ(offer(WM_MOUSEMOVE, 0, at(41, 31)), 1);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].point[0], 41);
  EXPECT_EQ(moves[0].value, &token);
  EXPECT_EQ(offer(WM_LBUTTONDOWN, MK_LBUTTON, at(42, 32)), 1);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].point[0], 42);
  EXPECT_EQ(clicks[0].point[1], 32);
  EXPECT_EQ(clicks[0].value, &token);
  EXPECT_EQ(took(), "") << "the callback takes the click instead of the script";
  offer(WM_MOUSEMOVE, 0, at(43, 33));
  EXPECT_EQ(moves.size(), 1u) << "the click cleared the move callback";
  EXPECT_EQ(offer(WM_LBUTTONDOWN, MK_LBUTTON, at(44, 34)), 1);
  EXPECT_EQ(clicks.size(), 1u);
  EXPECT_EQ(took(), "onKey\n4096\n()\n") << "the callback was used once";

  // A click that goes to the script clears the move callback too.
  vwSetEventHooks(move, VwClickHook{}, nullptr);
  offer(WM_LBUTTONDOWN, MK_LBUTTON, at(44, 34));
  took();
  offer(WM_MOUSEMOVE, 0, at(45, 35));
  EXPECT_EQ(moves.size(), 1u);

  struct Case {
    const char* name;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    int32_t answer;
    const char* logged;
  } const cases[] = {
      {"left with the middle button down", WM_LBUTTONDOWN, MK_LBUTTON | MK_MBUTTON, at(40, 30), 0, ""},
      {"left outside the drawing area", WM_LBUTTONDOWN, MK_LBUTTON, at(-3, 30), 0, ""},
      {"right click", WM_RBUTTONDOWN, MK_RBUTTON, at(40, 30), 0, "onKey\n4101\n()\n"},
      {"right outside", WM_RBUTTONDOWN, MK_RBUTTON, at(40, 900), 0, ""},
      {"A down", WM_KEYDOWN, 'A', 0, 1, "onKey\n32833\n(A)\n"},
      {"b typed", WM_CHAR, 'b', 0, 1, "onKey\n98\n(b)\n"},
  };
  // The answer does not tell whether the script ran: a right click runs onKey and still answers 0.
  // 32833 is 0x8041, A with the key-down bit, while the typed b keeps its plain 98.
  for (const Case& c : cases) {
    EXPECT_EQ(offer(c.msg, c.wParam, c.lParam), c.answer) << c.name;
    EXPECT_EQ(took(), c.logged) << c.name;
  }

  // The UI event hook vetoes button-downs.
  uiSetEventHook([](int32_t kind, intptr_t, intptr_t, void*) { return kind == 5 ? 1 : 0; });
  EXPECT_EQ(offer(WM_LBUTTONDOWN, MK_LBUTTON, at(40, 30)), 0);
  offer(WM_RBUTTONDOWN, MK_RBUTTON, at(40, 30));
  EXPECT_EQ(took(), "");
}

TEST_F(SheetEvents, KeysCarryTheModifiersAndModifierChangesRunOnModifier) {
  const int32_t depth = feStackDepth(feOperandStack);
  pt::keyDown(VK_CONTROL);
  pump();
  took();
  EXPECT_EQ(offer(WM_KEYDOWN, 'A', 0), 1);
  // Ctrl came: changed 8 / 8 and now 8 / 8; then the key with 8 x 65536.
  EXPECT_EQ(took(), "onModifier\n1\n1\nonKey\n" + std::to_string(8 * 65536 + 0x8041) + "\n(A)\n");
  offer(WM_CHAR, 1, 0);  // Ctrl+A's character
  EXPECT_EQ(took(), "onKey\n" + std::to_string(8 * 65536 + 1) + "\n(\\1)\n") << "no change, no onModifier";
  // Modifier keys give no event of their own, so the change is noticed with the next message, here
  // a mouse move.
  pt::keyDown(VK_SHIFT);
  pump();
  offer(WM_MOUSEMOVE, 0, at(40, 30));
  // Both: the word is 1; changed 8 ^ 1 = 9, over 8 is 1; now 1 / 8 is 0.
  EXPECT_EQ(took(), "onModifier\n1\n0\n");
  pt::keyUp(VK_SHIFT);
  pt::keyUp(VK_CONTROL);
  pump();
  offer(WM_MOUSEMOVE, 0, at(40, 30));
  // Letting both go takes the word from 1 to 0. The change is 1, and 1 / 8 is 0, so onModifier
  // runs though both operands are 0.
  EXPECT_EQ(took(), "onModifier\n0\n0\n");
  EXPECT_EQ(feStackDepth(feOperandStack), depth) << "the mark is cleared";
}

TEST_F(SheetEvents, PanningScrollsByTheMouseMovementAndGivesTheCursorBack) {
  const auto origin = shownAt(0, 0);
  EXPECT_EQ(offer(WM_MOUSEMOVE, 0, at(100, 100)), 1);
  uiSetCursor(kCursorCross);
  offer(WM_MBUTTONDOWN, MK_MBUTTON, at(100, 100));
  EXPECT_EQ(uiGetCursor(), 3);
  EXPECT_EQ(GetCapture(), window) << "the drag is held past the window's edges";
  // Each step is taken from the last point, not from the press: (100, 100) to (130, 120) scrolls
  // by 30 and 20, and from there to (-10, 110) by -140 and -10, which makes -110 and 10 together.
  offer(WM_MOUSEMOVE, MK_MBUTTON, at(130, 120));
  EXPECT_EQ(shownAt(0, 0), std::make_pair(origin.first + 30, origin.second + 20));
  // Past the left edge: the step is -140, not 65536 - 140.
  offer(WM_MOUSEMOVE, MK_MBUTTON, at(-10, 110));
  EXPECT_EQ(shownAt(0, 0), std::make_pair(origin.first - 110, origin.second + 10));
  offer(WM_MBUTTONUP, 0, at(-10, 110));
  EXPECT_EQ(uiGetCursor(), kCursorCross);
  EXPECT_NE(GetCapture(), window);
  offer(WM_MOUSEMOVE, 0, at(50, 50));
  EXPECT_EQ(shownAt(0, 0), std::make_pair(origin.first - 110, origin.second + 10)) << "a plain move";

  // Space and the left button; the repeated key-down keeps the first cursor.
  uiSetCursor(kCursorCross);
  offer(WM_KEYDOWN, VK_SPACE, 0);
  // Bit 30 of lParam marks a key that was already down, as auto-repeat sends it. Were the cursor
  // saved again here, space-up would put back the panning cursor.
  offer(WM_KEYDOWN, VK_SPACE, 1 << 30);
  EXPECT_EQ(uiGetCursor(), 3);
  EXPECT_EQ(offer(WM_LBUTTONDOWN, MK_LBUTTON, at(50, 50)), 0) << "no click while panning";
  offer(WM_MOUSEMOVE, MK_LBUTTON, at(60, 70));
  EXPECT_EQ(shownAt(0, 0), std::make_pair(origin.first - 100, origin.second + 30));
  // Letting space go ends the panning although the left button is still down: the move that
  // follows carries MK_LBUTTON and scrolls nothing.
  offer(WM_KEYUP, VK_SPACE, 0);
  EXPECT_EQ(uiGetCursor(), kCursorCross);
  offer(WM_MOUSEMOVE, MK_LBUTTON, at(80, 80));
  EXPECT_EQ(shownAt(0, 0), std::make_pair(origin.first - 100, origin.second + 30)) << "space let go";
  EXPECT_EQ(took(), "") << "panning runs no click";
}

TEST_F(SheetEvents, WheelStepsZoomInAndOut) {
  offer(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), at(150, 90));
  offer(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), at(150, 90));
  EXPECT_EQ(took(), "aWheelZoomMinus\naWheelZoomPlus\n");
}

TEST_F(SheetEvents, PaintSizeEnterAndTheShutdownQuery) {
  static int drawn;
  drawn = 0;
  eventInstall(kEvKindMask | kEvVerbMask, kEvSheetDrawn, [](int32_t, void*) { ++drawn; });
  static Sheet* watched;
  watched = sheet;
  // The logged width shows the order of the work: the window starts 400 wide, so "idle 1 300"
  // needs screenBox to be updated before the idle call.
  vwSelIdleSeam.selIdle = [](int32_t kind) {
    upkeep.push_back("idle " + std::to_string(kind) + " " + std::to_string(watched->screenBox[2]));
  };
  docUiSeams.cmdEnd = [] { upkeep.push_back("cmdEnd"); };

  EXPECT_EQ(offer(WM_PAINT, 0, 0), 0);
  EXPECT_EQ(drawn, 1);
  gxSeams.isPrinting = [] { return 3; };
  offer(WM_PAINT, 0, 0);
  EXPECT_EQ(drawn, 1) << "nothing drawn while printing";
  gxSeamsReset();

  // plainProc does not pass WM_SIZE to the sheet, so the window is really resized first and the
  // message then offered by hand.
  SetWindowPos(window, HWND{}, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  pump();
  upkeep.clear();
  offer(WM_SIZE, 0, at(300, 200));
  EXPECT_EQ(sheet->screenBox[2], 300);
  // Return's key-down, its character and the timer tick are all kSevEnter, so each ends the
  // command first and then makes the idle call of kind 2; the size gives kind 1 and the plain move
  // kind 0.
  offer(WM_KEYDOWN, VK_RETURN, 0);
  offer(WM_CHAR, '\r', 0);
  offer(WM_TIMER, 257, 0);
  offer(WM_MOUSEMOVE, 0, at(10, 10));
  const std::vector<std::string> expected = {"idle 1 300", "cmdEnd", "idle 2 300", "cmdEnd",
                                             "idle 2 300", "cmdEnd", "idle 2 300", "idle 0 300"};
  EXPECT_EQ(upkeep, expected);
  // Return's character alone reaches the script too (a tool may end its
  // own command there); the key-down and the tick do not.
  EXPECT_EQ(took(), "onKey\n13\n(\\r)\n");

  doc->flags &= ~kDocDirty;
  EXPECT_EQ(offer(WM_QUERYENDSESSION, 0, 0), 0);
  doc->flags |= kDocDirty;
  EXPECT_EQ(offer(WM_QUERYENDSESSION, 0, 0), 1);
}

TEST_F(SheetEvents, CodeZeroAndEventsDuringAReadsProgressAreNotDispatched) {
  static int handled;
  handled = 0;
  vwSetSheetHandler([](Sheet*, SheetEvent*) {
    ++handled;
    return 7;
  });
  SheetEvent e{};
  EXPECT_EQ(vwDispatchSheetEvent(sheet, &e), 0);
  e.code = kSevPaint;
  EXPECT_EQ(vwDispatchSheetEvent(sheet, &e), 7);
  EXPECT_EQ(handled, 1);

  // A read's progress script that updates the window: the paint waits.
  Doc* a = newDoc();
  Model* m = newModel(a);
  vwNewSheet(a, m, HWND{});
  for (int i = 0; i < 40; ++i) store(m, &seg(i, 0, i + 1, 1)->g);
  const std::string p = path("progress.kx6");
  ASSERT_EQ(write(a, p), 0);
  // The progress script drops its operand and updates the window. With painted set, plainProc
  // hands that paint to the sheet, so handled would rise if the event were dispatched during the
  // read.
  ASSERT_EQ(feExecute("/aThermUpdate { pop 0 aPostMesgEvent } def"), 0);
  painted = sheet;
  Doc* b = newDoc();
  vwSetCurSheetWin(window);
  handled = 0;
  InvalidateRect(window, nullptr, TRUE);
  ASSERT_EQ(read(b, p), 0);
  EXPECT_EQ(handled, 0);
  // The window is made current and invalid again, so that this run starts like the one above but
  // outside a read. It shows that the 0 there comes from the read and not from a script that never
  // paints.
  vwSetCurSheetWin(window);
  InvalidateRect(window, nullptr, TRUE);
  ASSERT_EQ(feExecute("1 aThermUpdate"), 0);
  EXPECT_EQ(handled, 1) << "outside a read the same script paints";

  vwSetSheetHandler(nullptr);
  painted = nullptr;
  EXPECT_EQ(offer(WM_LBUTTONDOWN, MK_LBUTTON, at(40, 30)), 1) << "the built-in handler again";
}

TEST_F(SheetEvents, PostMesgEventRepaintsAtOnceOrTellsItIsNotThere) {
  InvalidateRect(window, nullptr, TRUE);
  // painted is null here, so the repaint ends in DefWindowProcA, which validates the window and
  // leaves GetUpdateRect nothing to report.
  EXPECT_EQ(feExecute("0 aPostMesgEvent"), 0);
  RECT r{};
  EXPECT_FALSE(GetUpdateRect(window, &r, FALSE)) << "painted at once";

  pt::clearAnswers();
  EXPECT_EQ(feExecute("1 aPostMesgEvent"), 0);
  EXPECT_TRUE(pt::transcript().empty()) << "silent without the debug flag";
  uSetDebugFlags(1);
  // The message box takes this prepared answer, so the test does not wait for a click. With or
  // without the box, the script itself ends without an error.
  pt::pushAnswer("box IDOK");
  EXPECT_EQ(feExecute("1 aPostMesgEvent"), 0);
  ASSERT_EQ(pt::transcript().size(), 1u);
  EXPECT_EQ(pt::transcript()[0].text, "aPostEvent: unimplemented");
}

}  // namespace
