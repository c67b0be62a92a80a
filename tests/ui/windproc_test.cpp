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
#include "model/ctab.h"
#include "platform/src/gdi_entry.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/mdi.h"
#include "tests/platform/golden_store.h"
#include "tests/ui/wind_fixture.h"
#include "ui/wind.h"
#include "gx/gx.h"

namespace {

using namespace wind_fixture;

// A test object answering message 220 from a table: per window message the
// answer, and an action run before answering.
struct Actor;
using Action = std::function<void(Actor&)>;
// The record goes to windAttach and comes back to actorMethod as a bare pointer, so the object
// header stays its first member. Both tables are searched by message in list order: of two answers
// for one message the later wins, while matching actions all run. A message in neither table is
// logged and answered 0, which lets the relay go on.
struct Actor {
  ObjHeader h;
  int32_t id;
  Wind* wind;
  std::vector<std::pair<UINT, int32_t>> answers;  // message, answer
  std::vector<std::pair<UINT, Action>> actions;
};
// Registered anew by each SetUp; actor() copies it into the record's header, so no actor can be
// made before SetUp has run.
uint16_t actorClass;
// Every (object, message, wParam, lParam) offered, in order.
struct Seen {
  int32_t id;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// One log shared by all actors of a test, so it shows the order between windows as well as between
// objects. Tests clear it after their set-up to leave out creation and activation messages. An
// lParam kept here may be a pointer that is valid only while its message is being handled.
std::vector<Seen> seen;

// The offer is logged before the actions run, so an action can find its own message in
// seen.back(), as the update rectangle test does. The answer is settled in a local before them
// too, because an action may delete the actor and the return must not read it.
int32_t actorMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* o = static_cast<Actor*>(rec);
  // A closing window's actors detach themselves, which gives back the reference each attachment
  // holds. The next line then returns 0, so the close notice never enters the log.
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

// The ids come out in the order of the offers, one entry per offer, so an object offered a message
// twice appears twice. All bits set in only stands for any wParam, so that one value cannot be
// filtered for.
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
    // With a step of 0, time moves only when a test advances it, which is what makes exact tick
    // counts possible. TearDown puts the step back to 1 for whatever runs next in the process.
    pt::setClockStep(0);
  }
  // Actors are detached before the base class takes the windows down and freed only after it, so
  // no window can call a freed record on the way. An actor whose window closed during the test
  // already left in actorMethod and is detached a second time here.
  void TearDown() override {
    pt::setClockStep(1);
    for (Actor* a : actors_) windDetach(a->wind, a);
    WindTest::TearDown();
    for (Actor* a : actors_) delete a;
    actors_.clear();
  }
  // The fixture owns the actor until TearDown or discard. Each attachment adds one reference to
  // the window, and actors attached one after another take their slots in that order, which is the
  // order of the ids the tests expect.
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
    // Taken off the list before the delete, or TearDown would detach and delete the actor again.
    std::erase(actors_, a);
    delete a;
  }
  // Any script text that leaves one integer on the operand stack will do; the value is popped, so
  // the stack is as deep afterwards as before. A failing script gives -1, which looks the same as
  // a script result of -1.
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

// Each case gets a fresh window with actors 1, 2 and 3. What the cases pin is that the relay copes
// with a slot list changing under it: a removed object is not read again, and one added during the
// message still gets its turn.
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
    // Taken when the three actors are attached but no message is under way, so the later
    // difference shows only what the handlers changed.
    const uint8_t ref = w->ref;
    seen.clear();
    SendMessageA(w->hwnd, kAsk, 0, 0);
    EXPECT_EQ(seenIds(kAsk), c.offered);
    // Detaching can leave an empty slot, so the filled ones are counted rather than objectCount
    // trusted. With one actor discarded 2 are left and the expected count is ref - 1; with the
    // fourth attached it is ref + 1.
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
  // The close runs while the relay is still inside the first actor's answer. The record must
  // outlive its window here: the checks below read flags and ref after hwnd has been cleared.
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
  // Requests 0 and 1 set the mode, any other only asks, and the answer is always the mode before
  // the call. Reading modeRuns at the moment of the call is what lets the test prove that the
  // set-up script ran first. The test pointer must be set before the seam is installed.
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
  // Set before the scroll box is made, so that the box becomes a child of the tool window and has
  // a parent to hand its keys to.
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
  // The F1 message itself says nothing about Shift; the window procedure has to ask the key state.
  // That state changes only once the queued key press has been pumped, hence the pump and the
  // check before F1 is sent.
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
  // The text is reduced to whether there was one, so no pointer is kept beyond the call. The
  // answer is set by the test and decides whether the window procedure treats the command as done.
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
  // The low word 123 is the command and the high word 1 its source, as the recorded call shows.
  // What makes this a command is the lParam of 0; below, the control's handle stands there and the
  // same message goes to the objects instead.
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
  // The source handed on is the high word of lParam, so 9 is recorded and 5 is dropped. With the
  // answer 0 the message ends there and the window stays. After -2 the objects see WM_SYSCOMMAND,
  // and the default handling turns SC_CLOSE into the WM_CLOSE they are offered next.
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
    size_t ticksIn600ms;
  };
  // A new document window becomes the active one; the ticks that follow in
  // 600 ms, by whose window.
  auto activateNew = [this](const char* name, int32_t id) {
    Wind* w = make(std::string("<< /type /doc /name (") + name + ") >>");
    EXPECT_TRUE(w);
    if (w) actor(w, id);
    pump();
    // Cleared only after the pump that activates the window, so ticks of the previous owner before
    // the switch do not count.
    seen.clear();
    for (int i = 0; i < 60; ++i) {
      pt::advanceClock(10);
      pump();
    }
    return std::make_pair(w, seenIds(WM_TIMER));
  };
  for (const Case& c : {Case{0, 5}, Case{0x1000, 2}}) {
    SCOPED_TRACE(c.debugFlags);
    uSetDebugFlags(c.debugFlags);
    const auto [a, ticksA] = activateNew("A", 1);
    // The expected list is the same id repeated, such as {1, 1, 1, 1, 1}, so a single tick offered
    // to another window's actor breaks the equality as surely as a wrong count does.
    EXPECT_EQ(ticksA, std::vector<int32_t>(c.ticksIn600ms, 1));
    EXPECT_EQ(windTimerOwner(), a);
    const auto [b, ticksB] = activateNew("B", 2);
    EXPECT_EQ(ticksB, std::vector<int32_t>(c.ticksIn600ms, 2)) << "activating B killed A's timer";
    EXPECT_EQ(windTimerOwner(), b);
    drop();
    uSetDebugFlags(0);
  }
}

TEST_F(WindProcTest, TheTimerSleepsWhileNothingIsPending) {
  // The script's save procedure is replaced by a counter, so the test can count automatic saves
  // without writing a document.
  ASSERT_EQ(run("/saves 0 def /autoSaveSave { /saves saves 1 add def } def"), 0);
  Wind* doc = make("<< /type /doc >>");
  ASSERT_TRUE(doc);
  actor(doc, 1);
  pump();
  // The ticks in the next `ms`, 10 ms at a time.
  auto ticksIn = [](int ms) {
    seen.clear();
    for (int t = 0; t < ms; t += 10) {
      pt::advanceClock(10);
      pump();
    }
    return seenIds(WM_TIMER).size();
  };
  EXPECT_EQ(ticksIn(3000), 5u) << "a command ends on the first tick; four more find nothing";
  EXPECT_EQ(ticksIn(3000), 0u);

  PostMessageA(doc->hwnd, WM_USER + 3, 0, 0);
  // The posted message is handled in the first 10 ms step and starts the timer again. At roughly
  // 100 ms a tick, the first comes about 110 ms in and the second just after the 200 ms are over;
  // the remaining four follow in the next line.
  EXPECT_EQ(ticksIn(200), 1u) << "a message wakes it";
  EXPECT_EQ(ticksIn(3000), 4u);

  struct Blink {
    static bool on() { return true; }
  };
  uiSeams.blinking = Blink::on;
  PostMessageA(doc->hwnd, WM_USER + 3, 0, 0);
  EXPECT_GE(ticksIn(3000), 29u) << "a blinking selection keeps it going";
  uiSeams.blinking = [] { return false; };
  // One tick and not five: nothing woke the timer afresh, so the first tick that finds no blinking
  // puts it back to sleep.
  EXPECT_EQ(ticksIn(3000), 1u);

  windSetAutoSave(1);
  // An interval of 1 is one minute. The five ticks are the usual run before sleep; 59000 + 1000 ms
  // then reach the due time exactly, and one tick wakes, saves and sleeps again. The second minute
  // has no run of idle ticks at all, only the one that saves.
  EXPECT_EQ(ticksIn(59000), 5u) << "asleep until the save falls due";
  EXPECT_EQ(scriptInt("saves"), 0);
  EXPECT_EQ(ticksIn(1000), 1u);
  EXPECT_EQ(scriptInt("saves"), 1);
  EXPECT_EQ(ticksIn(59000), 0u);
  EXPECT_EQ(ticksIn(1000), 1u);
  EXPECT_EQ(scriptInt("saves"), 2);
  windSetAutoSave(0);
}

TEST_F(WindProcTest, TheAutomaticSaveRunsOnlyAtTopLevelOnceAnInterval) {
  constexpr UINT kBusy = WM_USER + 9;
  ASSERT_EQ(run("/saves 0 def /autoSaveSave { /saves saves 1 add def } def"), 0);
  Wind* doc = make("<< /type /doc >>");
  ASSERT_TRUE(doc);
  Actor* a = actor(doc, 1);
  // aDispatch handles waiting messages from inside the handler, so the timer tick arrives while
  // the window procedure is already busy with kBusy. That is the nested call in which a save must
  // not start, although the full minute has passed.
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
  // Ten steps of 5000 ms make 50000, still short of the minute counted from the late save; the
  // 10000 after the loop complete it. A schedule counted from the first due time would not be told
  // apart by the steps alone, so the checks stand on both sides of the limit.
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
  // Window a gets ten moves, the last at (9, 18); b gets one at i = 0, 3, 6 and 9, four in all,
  // mixed in between. Taking out a's first move must sweep up its other nine and offer only the
  // last position, while b's four stay queued.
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

// ---- Painting and the system's messages ------------------------------------------------------

namespace paint_log {
struct Entry {
  std::string name;
  std::vector<int64_t> args;
  uint64_t at;
};
std::vector<Entry> calls;
// Each drawing call is stamped with the simulated clock, so the time between the two inversions
// can be measured.
void sink(void*, const platform::gdi::CallRecord& c) { calls.push_back({c.name, c.args, pt::clockNow()}); }
}  // namespace paint_log

TEST_F(WindProcTest, PaintingGivesTheObjectsTheUpdateAreaAndShowUpdateFlashesIt) {
  Wind* w = make("<< /type /tool /bbox [100 100 300 200] /showupdate true >>");
  ASSERT_TRUE(w);
  actor(w, 1);
  UpdateWindow(w->hwnd);
  HDC dc = GetDC(w->hwnd);  // the class's own context: the one painting uses
  // A window without a store gives an empty list. The check on before is therefore needed, or the
  // comparison at the end could pass with nothing on either side.
  auto pixels = [&] {
    const platform::gdi::Surface* s = platform::gdi::windowStore(w->hwnd);
    std::vector<uint32_t> out;
    for (int32_t y = 0; s && y < s->height; ++y) out.insert(out.end(), s->row(y), s->row(y) + s->width);
    return out;
  };
  const std::vector<uint32_t> before = pixels();
  ASSERT_FALSE(before.empty());
  paint_log::calls.clear();
  platform::gdi::setCallSink(dc, paint_log::sink, nullptr);
  // The flash waits between its two inversions and nobody advances the clock during UpdateWindow,
  // so here the clock has to move by itself.
  pt::setClockStep(1);
  seen.clear();
  const RECT area{10, 20, 60, 50};
  InvalidateRect(w->hwnd, &area, FALSE);
  UpdateWindow(w->hwnd);
  platform::gdi::setCallSink(dc, nullptr, nullptr);

  ASSERT_EQ(seenIds(WM_PAINT), (std::vector<int32_t>{1}));
  // The handler ran inside the paint: the rectangle it was given is gone by now.
  std::vector<paint_log::Entry> inverts;
  for (const auto& c : paint_log::calls)
    if (c.name == "InvertRect") inverts.push_back(c);
  // Inverting the same rectangle twice restores every pixel, which is why the store must equal its
  // earlier content once both calls are done.
  ASSERT_EQ(inverts.size(), 2u);
  EXPECT_EQ(inverts[0].args, (std::vector<int64_t>{10, 20, 60, 50}));
  EXPECT_EQ(inverts[1].args, inverts[0].args);
  EXPECT_GE(inverts[1].at - inverts[0].at, 300u);
  EXPECT_EQ(pixels(), before);
  EXPECT_EQ(w->painting, 0);
  ReleaseDC(w->hwnd, dc);
}

TEST_F(WindProcTest, TheUpdateRectangleReachesTheObjects) {
  Wind* w = make("<< /type /tool /bbox [100 100 300 200] >>");
  ASSERT_TRUE(w);
  Actor* a = actor(w, 1);
  UpdateWindow(w->hwnd);
  RECT got{};
  // The rectangle is copied inside the handler, since the pointer in lParam is good only during
  // the paint.
  a->actions = {{WM_PAINT, [&got](Actor&) { got = *reinterpret_cast<const RECT*>(seen.back().lParam); }}};
  const RECT area{5, 6, 70, 40};
  InvalidateRect(w->hwnd, &area, FALSE);
  UpdateWindow(w->hwnd);
  EXPECT_EQ(std::vector<LONG>({got.left, got.top, got.right, got.bottom}), std::vector<LONG>({5, 6, 70, 40}));
}

// Each message makes its window the output for the handlers and gives the
// previous one back after; neither switch may lose the drawing state set
// before it, whether or not anything drew in between.
TEST_F(WindProcTest, HandlersDrawInTheirWindowWithTheStateSetBeforeAndTheOutputComesBack) {
  for (const bool handlerDraws : {true, false}) {
    SCOPED_TRACE(handlerDraws ? "the handler draws" : "the handler only looks");
    Wind* a = make("<< /type /tool /bbox [100 100 300 200] >>");
    Wind* b = make("<< /type /tool /bbox [350 100 550 200] >>");
    ASSERT_TRUE(a && b);
    UpdateWindow(a->hwnd);
    UpdateWindow(b->hwnd);
    // The colour is chosen once, for window a, and never set again. Both the frame the handler
    // draws in b and the one drawn in a afterwards must come out in it, so a switch of output that
    // dropped the colour would show in either window.
    gxSetWindow(a->hwnd);
    gxColor(1);
    const COLORREF ink = gxGetRGB() & 0xFFFFFF;  // without the palette flag
    ASSERT_NE(ink, GetSysColor(COLOR_BTNFACE));
    // Pixel (2, 2) is the frame's corner and (5, 5) lies inside it, so the two reads tell a frame
    // from a filled rectangle.
    const GxRect frame{2, 2, 12, 12};
    HWND seenOutput{};
    actor(b, 1)->actions = {{kAsk, [&](Actor&) {
                               gxGetWindow(&seenOutput);
                               if (handlerDraws) gxRect(kGxRectFrame, &frame);
                             }}};
    SendMessageA(b->hwnd, kAsk, 0, 0);
    EXPECT_EQ(seenOutput, b->hwnd);
    HWND output{};
    gxGetWindow(&output);
    EXPECT_EQ(output, a->hwnd);
    gxRect(kGxRectFrame, &frame);
    for (Wind* w : {a, b}) {
      HDC dc = GetDC(w->hwnd);
      const bool drawn = w == a || handlerDraws;
      EXPECT_EQ(GetPixel(dc, 2, 2) == ink, drawn) << (w == a ? "the window given back" : "the handler's window");
      EXPECT_NE(GetPixel(dc, 5, 5), ink) << "a frame, not a fill";
      ReleaseDC(w->hwnd, dc);
    }
    gxSetWindow(HWND{});
  }
}

TEST_F(WindProcTest, SystemMessages) {
  Wind* w = make("<< /type /tool /bbox [100 100 300 200] >>");
  Wind* x = make("<< /type /xtool /bbox [200 200 300 260] >>");
  ASSERT_TRUE(w && x);
  Actor* a = actor(w, 1);
  UpdateWindow(x->hwnd);

  MINMAXINFO mmi{};
  SendMessageA(w->hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  EXPECT_EQ(std::make_pair(mmi.ptMinTrackSize.x, mmi.ptMinTrackSize.y), std::make_pair(200, 120));
  mmi = MINMAXINFO{};
  SendMessageA(x->hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // The box 200..300 by 200..260 is 100 by 60 of client area; the window style's frame is added to
  // get the outer size that the limit is given in.
  RECT outer{0, 0, 100, 60};
  const WindClassRow* row = windClassRow(kWindXTool);
  AdjustWindowRectEx(&outer, row->style, FALSE, row->exStyle);
  EXPECT_EQ(std::make_pair(mmi.ptMaxTrackSize.x, mmi.ptMaxTrackSize.y),
            std::make_pair(outer.right - outer.left, outer.bottom - outer.top))
      << "the small-caption window grows no larger than its box";

  // Another window changed the palette: ours is realised and drawn again.
  ColorTable* table = ctabNew();
  ctabSetCur(table);
  // Clears any pending update, so that GetUpdateRect reports only what the palette message brings
  // about. The wParam names the window that made the change; a window that repainted for its own
  // change could set itself off again.
  ValidateRect(w->hwnd, nullptr);
  RECT dirty{};
  SendMessageA(w->hwnd, WM_PALETTECHANGED, w->hwnd.v, 0);
  EXPECT_FALSE(GetUpdateRect(w->hwnd, &dirty, FALSE)) << "its own change is not repainted";
  SendMessageA(w->hwnd, WM_PALETTECHANGED, x->hwnd.v, 0);
  EXPECT_TRUE(GetUpdateRect(w->hwnd, &dirty, FALSE));
  UpdateWindow(w->hwnd);
  ctabFree(table);

  // An object that is not done keeps the session going, and says so.
  a->answers = {{WM_QUERYENDSESSION, 1}};
  pt::clearAnswers();
  // The message box's answer has to be queued before the message is sent, because the box opens
  // inside the call. The object's non-zero answer becomes a result of 0, which refuses the end of
  // the session.
  pt::pushAnswer("box IDOK");
  EXPECT_EQ(SendMessageA(w->hwnd, WM_QUERYENDSESSION, 0, 0), 0);
  ASSERT_FALSE(pt::transcript().empty());
  EXPECT_NE(pt::transcript().back().text.find("is still active"), std::string::npos)
      << pt::transcript().back().text;

  ASSERT_EQ(run("/resets 0 def /aObjScratchReset { /resets resets 1 add def } def"), 0);
  SendMessageA(w->hwnd, WM_DESTROYCLIPBOARD, 0, 0);
  EXPECT_EQ(scriptInt("resets"), 1);
}

// ---- The tool window with the small caption ------------------------------------------------

TEST_F(WindProcTest, TheSmallCaptionFrame) {
  Wind* x = make("<< /type /xtool /bbox [200 200 300 260] >>");
  ASSERT_TRUE(x);
  RECT wr{};
  GetWindowRect(x->hwnd, &wr);
  // The client box 200, 200, 300, 260 grows by one pixel on the left, right and bottom and by 13
  // at the top, where the caption stands.
  EXPECT_EQ(std::vector<LONG>({wr.left, wr.top, wr.right, wr.bottom}), std::vector<LONG>({199, 187, 301, 261}));
  struct Hit {
    int x, y;
    LRESULT code;
  };
  // Right and bottom are exclusive: x = 300 is still the frame line and 301 is outside. The line
  // at x = 211 parts the close box from the caption, and the one at y = 199 parts the caption from
  // the client area.
  const Hit hits[] = {
      {250, 230, 1}, {200, 200, 1}, {299, 259, 1},    // client
      {205, 192, 3}, {200, 188, 3},                  // close box
      {250, 192, 2}, {212, 188, 2}, {299, 198, 2},    // caption
      {211, 192, 18}, {199, 230, 18}, {250, 199, 18}, {300, 260, 18}, {250, 187, 18},  // frame lines
      {198, 230, 0}, {301, 230, 0}, {250, 261, 0},  // outside
  };
  for (const Hit& h : hits)
    EXPECT_EQ(SendMessageA(x->hwnd, WM_NCHITTEST, 0, MAKELPARAM(h.x, h.y)), h.code) << h.x << "," << h.y;

  RECT proposed{199, 187, 301, 261};
  // With FALSE, lParam is a plain rectangle, the window's on the way in and the client's on the
  // way out. kWindToolFrameMessage goes the opposite way, so the two must stay exact inverses.
  EXPECT_EQ(SendMessageA(x->hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&proposed)), 0);
  EXPECT_EQ(std::vector<LONG>({proposed.left, proposed.top, proposed.right, proposed.bottom}),
            std::vector<LONG>({200, 200, 300, 260}));
  RECT client{200, 200, 300, 260};
  EXPECT_EQ(SendMessageA(x->hwnd, kWindToolFrameMessage, 0, reinterpret_cast<LPARAM>(&client)), 0);
  EXPECT_EQ(std::vector<LONG>({client.left, client.top, client.right, client.bottom}),
            std::vector<LONG>({199, 187, 301, 261}));

  UpdateWindow(x->hwnd);
  SendMessageA(x->hwnd, WM_NCACTIVATE, TRUE, 0);
  goldentest::expectStore("xtool_frame_active", x->hwnd);
  SendMessageA(x->hwnd, WM_NCACTIVATE, FALSE, 0);
  // The test on the real X server compares its window with this same inactive image, so a change
  // to the golden changes what both expect.
  goldentest::expectStore("xtool_frame_inactive", x->hwnd);
}

TEST_F(WindProcTest, TheSmallCaptionAloneActivatesAndOnlyWhilePressed) {
  Wind* doc = make("<< /type /doc >>");
  Wind* x = make("<< /type /xtool /bbox [200 200 300 260] >>");
  ASSERT_TRUE(doc && x);
  actor(x, 1);
  pump();
  HWND frame = appMainWnd();
  ASSERT_EQ(GetActiveWindow(), frame);
  const uint8_t ref = x->ref;

  seen.clear();
  // Includes two clicks on one spot, so a double click in the client area is covered as well: it
  // neither activates nor closes the window.
  pt::queueInput("move 250 230\nclick left\nclick left\nmove 260 240\nclick left");
  pump();
  EXPECT_EQ(GetActiveWindow(), frame) << "a click into the client leaves the activation where it was";
  EXPECT_TRUE(seenIds(WM_ACTIVATE).empty());
  EXPECT_FALSE(seenIds(WM_LBUTTONDOWN).empty());
  EXPECT_EQ(x->ref, ref);

  seen.clear();
  // The wait keeps this press from being taken as the second half of a double click, which on the
  // caption would close the window.
  pt::queueInput("wait 1000\nmove 250 192\ndown left\nup left");
  pump();
  std::vector<WPARAM> states;
  for (const Seen& s : seen)
    if (s.msg == WM_ACTIVATE) states.push_back(LOWORD(s.wParam));
  ASSERT_FALSE(states.empty());
  EXPECT_NE(states.front(), WPARAM{WA_INACTIVE}) << "the press activates";
  EXPECT_EQ(states.back(), WPARAM{WA_INACTIVE}) << "the release hands the activation back";
  EXPECT_EQ(GetActiveWindow(), frame);
  EXPECT_EQ(SendMessageA(appMdiClient(), WM_MDIGETACTIVE, 0, 0), static_cast<LRESULT>(doc->hwnd.v));
  EXPECT_FALSE(x->flags & kWindActive);
  EXPECT_EQ(x->ref, ref);

  pt::queueInput("wait 1000\nmove 250 192\nclick left\nclick left");
  pump();
  EXPECT_TRUE(x->flags & kWindClosed) << "a double click on the caption closes";
}

TEST_F(WindProcTest, EachButtonReleasesTheCaptureItsPressTookUnlessAWindowGrabs) {
  Wind* w = make("<< /type /tool /bbox [100 100 300 200] >>");
  ASSERT_TRUE(w);
  for (auto [down, up] : {std::pair{WM_LBUTTONDOWN, WM_LBUTTONUP}, std::pair{WM_RBUTTONDOWN, WM_RBUTTONUP}}) {
    SendMessageA(w->hwnd, down, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(GetCapture(), w->hwnd) << down;
    SendMessageA(w->hwnd, up, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(GetCapture(), HWND{}) << up;
  }
  // A window made with focus true takes the capture and holds it. The releases that gave the
  // capture up in the loop above must now leave it with g.
  Wind* g = make("<< /type /tool /bbox [400 100 500 200] /focus true >>");
  ASSERT_TRUE(g);
  for (UINT m : {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONUP}) {
    SendMessageA(w->hwnd, m, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(GetCapture(), g->hwnd) << "the grab keeps the capture at " << m;
  }
}

// ---- Grabbing windows -----------------------------------------------------------------------

TEST_F(WindProcTest, AGrabbingWindowPassesTheMouseOnAndClosesOnAPressOutside) {
  Wind* other = make("<< /type /tool /name (Other) /bbox [400 100 500 200] >>");
  Wind* g = make("<< /type /tool /name (Grab) /bbox [100 100 300 200] /focus true >>");
  ASSERT_TRUE(other && g);
  actor(other, 2);
  pump();
  EXPECT_EQ(GetCapture(), g->hwnd);
  EXPECT_TRUE(windGrabActive());

  seen.clear();
  pt::queueInput("move 450 150\nmove 455 152");
  pump();
  std::vector<UINT> order;
  // The mouse is captured by g, so actor 2 sees these messages only because g passes them to the
  // window under the pointer. Activation and other messages are filtered out before the order is
  // compared.
  for (const Seen& s : seen)
    if (s.id == 2 && (s.msg == WM_SETCURSOR || s.msg == WM_MOUSEMOVE)) order.push_back(s.msg);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], WM_SETCURSOR);
  EXPECT_EQ(order[1], WM_MOUSEMOVE);
  EXPECT_EQ(GetCapture(), g->hwnd) << "the grab takes the capture back";

  // A window of another program.
  HWND foreign = CreateWindowExA(0, "STATIC", "elsewhere", WS_POPUP | WS_VISIBLE, 600, 400, 100, 100, HWND{},
                                 HMENU{}, HINSTANCE{}, nullptr);
  ASSERT_TRUE(foreign);
  pt::clearBeeps();
  pt::queueInput("move 650 450\nclick left");
  pump();
  EXPECT_EQ(pt::beepHistory().size(), 1u);
  EXPECT_TRUE(g->flags & kWindClosed);
  DestroyWindow(foreign);
}

}  // namespace
