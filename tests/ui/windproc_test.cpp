// The common window procedure: the relay of every message to the attached
// objects, keys, commands, the document timer and its automatic save, mouse
// moves, painting, the tool window's frame and grabbing windows.
#include "ui/windproc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/mdi.h"
#include "tests/ui/wind_fixture.h"
#include "ui/wind.h"

namespace {

using namespace wind_fixture;

// A test object answering message 220 from a table: per window message the
// answer, and an action run before answering.
struct Actor;
using Action = std::function<void(Actor&)>;
struct Actor {
  ObjHeader h;
  int32_t id;
  Wind* wind;
  std::vector<std::pair<UINT, int32_t>> answers;  // message, answer
  std::vector<std::pair<UINT, Action>> actions;
};
uint16_t actorClass;
// Every (object, message, wParam, lParam) offered, in order.
struct Seen {
  int32_t id;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> seen;

int32_t actorMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* o = static_cast<Actor*>(rec);
  if (msg == kObjmWinClose) windDetach(o->wind, o);
  if (msg != kObjmWinMessage) return 0;
  const UINT m = static_cast<UINT>(a);
  seen.push_back({o->id, m, static_cast<WPARAM>(b), static_cast<LPARAM>(c)});
  int32_t answer = 0;
  for (auto& [k, v] : o->answers)
    if (k == m) answer = v;
  for (auto& [k, act] : o->actions)
    if (k == m) act(*o);
  return answer;
}

std::vector<int32_t> seenIds(UINT msg, WPARAM only = ~WPARAM{}) {
  std::vector<int32_t> out;
  for (const Seen& s : seen)
    if (s.msg == msg && (only == ~WPARAM{} || s.wParam == only)) out.push_back(s.id);
  return out;
}

class WindProcTest : public WindTest {
 public:
  void SetUp() override {
    WindTest::SetUp();
    actorClass = objClassDefD("wactor", 0, actorMethod);
    seen.clear();
    pt::setClockStep(0);
  }
  void TearDown() override {
    pt::setClockStep(1);
    for (Actor* a : actors_) windDetach(a->wind, a);
    WindTest::TearDown();
    for (Actor* a : actors_) delete a;
    actors_.clear();
  }
  Actor* actor(Wind* w, int32_t id) {
    auto* a = new Actor{{actorClass, 255}, id, w, {}, {}};
    actors_.push_back(a);
    windAttach(w, a);
    return a;
  }
  // Detached actors the test frees at once: a relay that read them again
  // would read freed memory.
  void discard(Actor* a) {
    windDetach(a->wind, a);
    std::erase(actors_, a);
    delete a;
  }
  int32_t scriptInt(const char* name) {
    if (run(name) != 0) return -1;
    FeObj v;
    fePop(feOperandStack, &v);
    return v.i;
  }
  std::vector<Actor*> actors_;
};

// ---- The relay --------------------------------------------------------------------------------

constexpr UINT kAsk = WM_USER + 7;

TEST_F(WindProcTest, ObjectsAreOfferedEveryMessageInSlotOrderUntilOneAnswers) {
  struct Case {
    const char* name;
    std::function<void(WindProcTest&, std::vector<Actor*>&)> setup;
    std::vector<int32_t> offered;
  };
  const Case cases[] = {
      {"every object in slot order", [](WindProcTest&, std::vector<Actor*>&) {}, {1, 2, 3}},
      {"the first non-zero answer stops",
       [](WindProcTest&, std::vector<Actor*>& a) { a[1]->answers = {{kAsk, 5}}; }, {1, 2}},
      {"a handler detaching the next object",
       [](WindProcTest& t, std::vector<Actor*>& a) {
         Actor* next = a[1];
         a[0]->actions = {{kAsk, [&t, next](Actor&) { t.discard(next); }}};
       },
       {1, 3}},
      {"a handler detaching itself",
       [](WindProcTest& t, std::vector<Actor*>& a) {
         a[1]->actions = {{kAsk, [&t](Actor& self) { t.discard(&self); }}};
       },
       {1, 2, 3}},
      {"a handler attaching an object: it is offered the same message",
       [](WindProcTest& t, std::vector<Actor*>& a) {
         a[2]->actions = {{kAsk, [&t](Actor& self) { t.actor(self.wind, 4); }}};
       },
       {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wind* w = make("<< /type /tool >>");
    ASSERT_TRUE(w);
    std::vector<Actor*> a{actor(w, 1), actor(w, 2), actor(w, 3)};
    c.setup(*this, a);
    const uint8_t ref = w->ref;
    seen.clear();
    SendMessageA(w->hwnd, kAsk, 0, 0);
    EXPECT_EQ(seenIds(kAsk), c.offered);
    const int32_t attached = static_cast<int32_t>(std::count_if(
        w->objects, w->objects + w->objectCount, [](void* o) { return o != nullptr; }));
    EXPECT_EQ(w->ref, ref + attached - 3) << "one reference per attachment; the message's is back";
    EXPECT_EQ(windNesting(), 0);
  }
}

TEST_F(WindProcTest, AHandlerClosingItsOwnWindowRunsClean) {
  Wind* w = make("<< /type /tool >>");
  ASSERT_TRUE(w);
  Actor* a = actor(w, 1);
  actor(w, 2);
  a->actions = {{kAsk, [this, w](Actor&) { put(w, "close", "true"); }}};
  const uint8_t ref = w->ref;
  SendMessageA(w->hwnd, kAsk, 0, 0);
  EXPECT_TRUE(w->flags & kWindClosed);
  EXPECT_FALSE(w->hwnd);
  EXPECT_EQ(seenIds(kAsk), (std::vector<int32_t>{1})) << "the second left with the window";
  EXPECT_EQ(w->ref, ref - 2) << "the two attachments are gone, the message's reference dropped";
}

// ---- Keys and commands ----------------------------------------------------------------------

struct HelpFake {
  static inline int32_t mode = 0;
  static inline std::vector<std::pair<int32_t, int32_t>> calls;  // request, aModeSelectSetup runs then
  static inline WindProcTest* test = nullptr;
  static int32_t call(int32_t request) {
    calls.push_back({request, test->scriptInt("modeRuns")});
    const int32_t was = mode;
    if (request == 0 || request == 1) mode = request;
    return was;
  }
};

TEST_F(WindProcTest, KeysReachTheParentAndHelpModeKeysStayUnseen) {
  ASSERT_EQ(run("/modeRuns 0 def /aModeSelectSetup { /modeRuns modeRuns 1 add def } def"), 0);
  HelpFake::mode = 0;
  HelpFake::calls.clear();
  HelpFake::test = this;
  uiSeams.uiHelpMode = HelpFake::call;
  Wind* tool = make("<< /type /tool >>");
  ASSERT_TRUE(tool);
  windSetChildParent(tool->hwnd);
  Wind* box = make("<< /type /scrollbox /bbox [0 0 50 50] >>");
  ASSERT_TRUE(box);
  actor(tool, 1);
  actor(box, 2);

  for (UINT m : {WM_KEYDOWN, WM_KEYUP, WM_CHAR}) SendMessageA(box->hwnd, m, 'A', 0);
  EXPECT_EQ(seenIds(WM_KEYDOWN), (std::vector<int32_t>{2, 1})) << "unconsumed keys go on to the parent";
  EXPECT_EQ(seenIds(WM_KEYUP), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(seenIds(WM_CHAR), (std::vector<int32_t>{2, 1}));

  seen.clear();
  pt::keyDown(VK_SHIFT);
  pump();
  ASSERT_LT(GetKeyState(VK_SHIFT), 0);
  SendMessageA(box->hwnd, WM_KEYDOWN, VK_F1, 0);
  pt::keyUp(VK_SHIFT);
  pump();
  EXPECT_EQ(HelpFake::mode, 1);
  SendMessageA(box->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(HelpFake::mode, 0);
  EXPECT_TRUE(seenIds(WM_KEYDOWN, VK_F1).empty()) << "neither key reaches an object or the parent";
  EXPECT_TRUE(seenIds(WM_KEYDOWN, VK_ESCAPE).empty());
  SendMessageA(box->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(seenIds(WM_KEYDOWN, VK_ESCAPE), (std::vector<int32_t>{2, 1})) << "Esc outside help mode is a key";
  // Each Esc ran the mode set-up before asking to leave help mode, the
  // parent's too.
  EXPECT_EQ(HelpFake::calls, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {0, 1}, {0, 2}, {0, 3}}));
}

struct CmdFake {
  static inline std::vector<std::vector<int32_t>> calls;
  static inline int32_t answer = 0;
  static int32_t call(int32_t key, int32_t source, const char* text) {
    calls.push_back({key, source, text ? 1 : 0});
    return answer;
  }
};

TEST_F(WindProcTest, CommandsGoToTheCommandPathAndControlNotificationsToTheObjects) {
  CmdFake::calls.clear();
  uiSeams.menuExecCmd = CmdFake::call;
  Wind* w = make("<< /type /tool >>");
  ASSERT_TRUE(w);
  actor(w, 1);
  CmdFake::answer = 0;
  SendMessageA(w->hwnd, WM_COMMAND, MAKEWPARAM(123, 1), 0);
  EXPECT_EQ(CmdFake::calls, (std::vector<std::vector<int32_t>>{{123, 1, 0}}));
  EXPECT_TRUE(seenIds(WM_COMMAND).empty());

  CmdFake::calls.clear();
  HWND control = windCreateControl(w, "BUTTON", WS_CHILD, "b", std::array<int32_t, 4>{0, 0, 10, 10}.data(), 7);
  ASSERT_TRUE(control);
  SendMessageA(w->hwnd, WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), static_cast<LPARAM>(control.v));
  EXPECT_TRUE(CmdFake::calls.empty()) << "a control's notification never reaches the command path";
  EXPECT_EQ(seenIds(WM_COMMAND), (std::vector<int32_t>{1}));

  // A program command is done; -2 is Windows' own, so the window closes.
  CmdFake::answer = 0;
  SendMessageA(w->hwnd, WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(5, 9));
  EXPECT_TRUE(w->hwnd);
  EXPECT_EQ(CmdFake::calls.back(), (std::vector<int32_t>{SC_CLOSE, 9, 0}));
  EXPECT_TRUE(seenIds(WM_SYSCOMMAND).empty());
  CmdFake::answer = -2;
  SendMessageA(w->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(seenIds(WM_SYSCOMMAND), (std::vector<int32_t>{1}));
  EXPECT_EQ(seenIds(WM_CLOSE), (std::vector<int32_t>{1}));
}

// ---- The document timer and the automatic save ---------------------------------------------

TEST_F(WindProcTest, TheActiveDocumentWindowAloneTicks) {
  struct Case {
    uint32_t debugFlags;
    int32_t ticksIn600ms;
  };
  for (const Case& c : {Case{0, 6}, Case{0x1000, 2}}) {
    SCOPED_TRACE(c.debugFlags);
    uSetDebugFlags(c.debugFlags);
    Wind* a = make("<< /type /doc /name (A) >>");
    ASSERT_TRUE(a);
    actor(a, 1);
    pump();
    seen.clear();
    for (int i = 0; i < 60; ++i) {
      pt::advanceClock(10);
      pump();
    }
    EXPECT_EQ(seenIds(WM_TIMER).size(), static_cast<size_t>(c.ticksIn600ms));
    EXPECT_EQ(windTimerOwner(), a);

    Wind* b = make("<< /type /doc /name (B) >>");
    ASSERT_TRUE(b);
    actor(b, 2);
    pump();
    seen.clear();
    for (int i = 0; i < 60; ++i) {
      pt::advanceClock(10);
      pump();
    }
    const std::vector<int32_t> ticks = seenIds(WM_TIMER);
    EXPECT_EQ(ticks.size(), static_cast<size_t>(c.ticksIn600ms));
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 1), 0) << "activating B killed A's timer";
    EXPECT_EQ(windTimerOwner(), b);
    drop();
    uSetDebugFlags(0);
  }
}

TEST_F(WindProcTest, TheAutomaticSaveRunsOnlyAtTopLevelOnceAnInterval) {
  constexpr UINT kBusy = WM_USER + 9;
  ASSERT_EQ(run("/saves 0 def /autoSaveSave { /saves saves 1 add def } def"), 0);
  Wind* doc = make("<< /type /doc >>");
  ASSERT_TRUE(doc);
  Actor* a = actor(doc, 1);
  a->actions = {{kBusy, [](Actor&) { feExecute("aDispatch"); }}};
  pump();
  windSetAutoSave(1);

  pt::advanceClock(60000);
  SendMessageA(doc->hwnd, kBusy, 0, 0);
  EXPECT_FALSE(seenIds(WM_TIMER).empty()) << "the tick ran inside the handler";
  EXPECT_EQ(scriptInt("saves"), 0) << "never inside a nested call";
  pt::advanceClock(100);
  pump();
  EXPECT_EQ(scriptInt("saves"), 1);
  for (int i = 0; i < 10; ++i) {
    pt::advanceClock(5000);
    pump();
  }
  EXPECT_EQ(scriptInt("saves"), 1) << "the next waits a full interval";
  pt::advanceClock(10000);
  pump();
  EXPECT_EQ(scriptInt("saves"), 2);
  windSetAutoSave(0);
}

// ---- The mouse --------------------------------------------------------------------------------

TEST_F(WindProcTest, QueuedMovesCollapseIntoTheLastForTheirWindowOnly) {
  Wind* a = make("<< /type /tool /name (A) >>");
  Wind* b = make("<< /type /tool /name (B) >>");
  ASSERT_TRUE(a && b);
  actor(a, 1);
  pump();
  a->flags |= kWindActive;
  seen.clear();
  for (int i = 0; i < 10; ++i) {
    PostMessageA(a->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(i, 2 * i));
    if (i % 3 == 0) PostMessageA(b->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(i, i));
  }
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, a->hwnd, 0, 0, PM_REMOVE));
  DispatchMessageA(&m);
  ASSERT_EQ(seenIds(WM_MOUSEMOVE), (std::vector<int32_t>{1}));
  EXPECT_EQ(seen.back().lParam, MAKELPARAM(9, 18));
  EXPECT_FALSE(PeekMessageA(&m, a->hwnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
  int32_t left = 0;
  while (PeekMessageA(&m, b->hwnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) ++left;
  EXPECT_EQ(left, 4);
}

}  // namespace
