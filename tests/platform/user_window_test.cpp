/*
 * Pins down the window manager's visible behaviour: message order at creation and destruction,
 * geometry, Z order, activation, subclassing, extra storage and failure values. Most tests create
 * windows through the fixture's `make`, whose class procedure logs a message, offers it to the
 * test's override and then falls back to the default handling. A test usually clears the log,
 * makes one call and compares what was logged for a handle. The log and the override are shared
 * globals, so the fixture's recorder resets them around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/user_testing.h"

using usertest::logged;
using usertest::messagesOf;

namespace {

// Gives each test a freshly registered logging class and destroys its top-level windows
// afterwards. The recorder is reset only when the fixture object goes, after TearDown, so an
// override still runs for the destroy messages sent there. One that captures a test's locals by
// reference must not touch them on those messages.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 8 extra bytes are what the extra-bytes test indexes at 0 and 4.
    usertest::registerLogging("LogWnd", CS_DBLCLKS, 8);
    usertest::drain();
  }
  void TearDown() override {
    // The list may hold null handles from refused creations, or owned pop-ups that already went
    // with their owner. DestroyWindow just returns FALSE for those.
    for (HWND h : made_) DestroyWindow(h);
    usertest::drain();
    // This has to come after the windows are destroyed, because a class with a live window refuses
    // to be unregistered.
    UnregisterClassA("LogWnd", HINSTANCE{});
  }
  HWND make(DWORD style, HWND parent = HWND{}, int x = 10, int y = 10, int cx = 200, int cy = 150,
            UINT_PTR id = 0, DWORD exStyle = 0) {
    // The id travels in the menu argument, which for a child window is its identifier rather than
    // a menu.
    HWND h = CreateWindowExA(exStyle, "LogWnd", "title", style, x, y, cx, cy, parent,
                             HMENU(static_cast<uint32_t>(id)), HINSTANCE{}, nullptr);
    // Children are left out because destroying the parent destroys them too.
    if (!(style & WS_CHILD)) made_.push_back(h);
    return h;
  }
  usertest::Recorder recorder_;
  std::vector<HWND> made_;
};

// Compares the full message list, not a filtered one, so an additional or missing message fails
// the case. Top-level windows are asked for their size limits first and children are not; only the
// visible top-level window goes on to activation and focus.
TEST_F(WindowTest, CreationSendsItsMessagesInOrder) {
  struct Case {
    const char* name;
    DWORD style;
    bool child;
    std::vector<UINT> expected;
  };
  const Case cases[] = {
      {"hidden overlapped", WS_OVERLAPPEDWINDOW, false,
       {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}},
      {"visible overlapped", WS_OVERLAPPEDWINDOW | WS_VISIBLE, false,
       {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATEAPP,
        WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}},
      {"hidden child", WS_CHILD, true, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}},
      {"visible child", WS_CHILD | WS_VISIBLE, true,
       {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}},
  };
  HWND parent = make(WS_OVERLAPPED);
  for (const Case& c : cases) {
    // Clearing here leaves only this creation in the log. Messages the parent receives meanwhile
    // are dropped by the handle filter in messagesOf.
    logged().clear();
    HWND h = make(c.style, c.child ? parent : HWND{});
    ASSERT_TRUE(h) << c.name;
    EXPECT_EQ(messagesOf(h), c.expected) << c.name;
  }
}

TEST_F(WindowTest, CreateStructAndGeometryReachTheWindow) {
  HWND parent = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND{}, 100, 50, 400, 300);
  RECT wr, cr;
  ASSERT_TRUE(GetWindowRect(parent, &wr));
  EXPECT_EQ(wr.left, 100);
  EXPECT_EQ(wr.top, 50);
  EXPECT_EQ(wr.right, 500);
  EXPECT_EQ(wr.bottom, 350);
  // The client area is what AdjustWindowRectEx adds the frame around.
  ASSERT_TRUE(GetClientRect(parent, &cr));
  // Works backwards from the client rectangle: adding the frame must give the requested 400 by 300
  // again, whatever the frame's thickness is.
  RECT adjusted = cr;
  AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(adjusted.right - adjusted.left, 400);
  EXPECT_EQ(adjusted.bottom - adjusted.top, 300);

  CREATESTRUCTA seen;
  usertest::override() = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
    // Copies the structure during the message, since the pointer is only good while WM_CREATE is
    // being handled. Returning false afterwards lets the default handling continue.
    if (m == WM_CREATE) seen = *reinterpret_cast<CREATESTRUCTA*>(l);
    return false;
  };
  HWND child = make(WS_CHILD | WS_VISIBLE, parent, 5, 7, 30, 20, 0x12345);
  EXPECT_EQ(seen.x, 5);
  EXPECT_EQ(seen.y, 7);
  EXPECT_EQ(seen.cx, 30);
  EXPECT_EQ(seen.hwndParent, parent);
  EXPECT_STREQ(seen.lpszName, "title");
  EXPECT_EQ(GetWindowLongPtrA(child, GWLP_ID), 0x2345);  // a child's menu handle is its 16-bit id

  POINT p{0, 0};
  ClientToScreen(child, &p);
  POINT parentOrigin{0, 0};
  ClientToScreen(parent, &parentOrigin);
  // The child has no border, so its client origin is also its window corner and lies exactly 5 and
  // 7 pixels from the parent's client origin.
  EXPECT_EQ(p.x, parentOrigin.x + 5);
  EXPECT_EQ(p.y, parentOrigin.y + 7);
  EXPECT_EQ(WindowFromPoint(POINT{p.x + 1, p.y + 1}), child);
  ScreenToClient(child, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
}

// The two refusals unwind differently. FALSE from WM_NCCREATE stops before the client area is
// computed and sends only WM_NCDESTROY, while -1 from WM_CREATE sends WM_DESTROY as well.
TEST_F(WindowTest, CreationRefusedByTheProcedureLeavesNoWindow) {
  struct Case {
    UINT refuse;
    LRESULT with;
    std::vector<UINT> expected;
  };
  const Case cases[] = {
      {WM_NCCREATE, FALSE, {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCDESTROY}},
      {WM_CREATE, -1, {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (const Case& c : cases) {
    logged().clear();
    HWND seen{};
    usertest::override() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
      // CreateWindowExA returns null here, so the procedure is the only place where the test can
      // learn the handle.
      seen = h;
      if (m != c.refuse) return false;
      *r = c.with;
      return true;
    };
    EXPECT_FALSE(make(WS_OVERLAPPED));
    EXPECT_EQ(messagesOf(seen), c.expected);
    EXPECT_FALSE(IsWindow(seen));
  }
}

// Destroys the window from inside each creation message in turn. With `at` equal to 2 the expected
// list is WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_DESTROY, WM_NCDESTROY: creation must
// notice the loss and send nothing more.
TEST_F(WindowTest, AWindowItsProcedureDestroysDuringCreationGetsNoFurtherMessages) {
  const std::vector<UINT> creation{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE};
  for (size_t at = 0; at < creation.size(); ++at) {
    SCOPED_TRACE(at);
    logged().clear();
    HWND seen{};
    usertest::override() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
      seen = h;
      // DestroyWindow re-enters this override with WM_DESTROY and WM_NCDESTROY. Neither is in the
      // creation list, so the call does not recurse.
      if (m == creation[at]) DestroyWindow(h);
      return false;
    };
    EXPECT_FALSE(make(WS_OVERLAPPED));
    // The + 1 keeps the message during which the window was destroyed, since it was logged before
    // the override ran.
    std::vector<UINT> expected(creation.begin(), creation.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    expected.insert(expected.end(), {WM_DESTROY, WM_NCDESTROY});
    EXPECT_EQ(messagesOf(seen), expected);
    EXPECT_FALSE(IsWindow(seen));
  }
}

// Builds a frame with children a and b, a grandchild a1 under a, and an owned pop-up, then
// destroys only the frame.
TEST_F(WindowTest, DestroyGoesOwnedFirstThenParentBeforeChildrenAndNcDestroyChildrenFirst) {
  HWND frame = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND a = make(WS_CHILD | WS_VISIBLE, frame);
  HWND a1 = make(WS_CHILD, a);
  HWND b = make(WS_CHILD, frame);
  HWND owned = make(WS_POPUP | WS_VISIBLE, frame);
  ASSERT_TRUE(frame && a && a1 && b && owned);
  // Focus, capture, a timer and a property are attached to windows inside the tree, so destruction
  // has state to release. The focus and capture queries below must then return null.
  SetFocus(a1);
  SetCapture(b);
  SetTimer(a, 1, 100, nullptr);
  SetPropA(a, "key", HANDLE{42});
  logged().clear();

  ASSERT_TRUE(DestroyWindow(frame));
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& l : logged())
    if (l.msg == WM_DESTROY || l.msg == WM_NCDESTROY) order.emplace_back(l.hwnd, l.msg);
  // The owned pop-up is finished completely before the frame gets its first message. WM_DESTROY
  // then runs from the top down (frame, a, a1, b), and WM_NCDESTROY runs from the bottom up, so a1
  // comes before a and the frame comes last.
  std::vector<std::pair<HWND, UINT>> expected = {
      {owned, WM_DESTROY}, {owned, WM_NCDESTROY}, {frame, WM_DESTROY}, {a, WM_DESTROY},  {a1, WM_DESTROY},
      {b, WM_DESTROY},     {a1, WM_NCDESTROY},    {a, WM_NCDESTROY},   {b, WM_NCDESTROY}, {frame, WM_NCDESTROY},
  };
  EXPECT_EQ(order, expected);
  for (HWND h : {frame, a, a1, b, owned}) EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(GetFocus());
  EXPECT_FALSE(GetCapture());
  EXPECT_FALSE(GetActiveWindow());
  // Records may keep the handle: every later use fails quietly.
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(frame));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // The handles are already dead, so TearDown has nothing left to destroy.
  made_.clear();
}

// The nested call removes b while the frame is still handling its own WM_DESTROY. The walk over
// the children must cope with the changed list: b gets its pair of messages once, from the nested
// call, and a still gets its own.
TEST_F(WindowTest, ChildrenTheProcedureDestroysDuringItsDestroyAreNotVisitedAgain) {
  HWND frame = make(WS_OVERLAPPED);
  HWND a = make(WS_CHILD, frame);
  HWND b = make(WS_CHILD, frame);
  usertest::override() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (h == frame && m == WM_DESTROY) DestroyWindow(b);
    return false;
  };
  logged().clear();
  DestroyWindow(frame);
  EXPECT_EQ(messagesOf(b, {WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(messagesOf(a, {WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  made_.clear();
}

// Closing has two routes, a direct WM_CLOSE and the system command SC_CLOSE. With no override
// installed, both end in the default handling, which destroys the window.
TEST_F(WindowTest, CloseDestroysByDefault) {
  HWND h = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SendMessageA(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
  h = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(h));
  made_.clear();
}

// Records which subclass procedures saw WM_USER, in call order. Other messages pass through
// without an entry, so creation and destruction traffic does not disturb the comparison.
std::vector<std::string>& chain() {
  static std::vector<std::string> c;
  return c;
}
// A window procedure is a plain function pointer and cannot carry captured state, so the procedure
// each subclass forwards to is kept at namespace scope. Both must be set before their subclass
// receives a message.
WNDPROC firstPrevious = nullptr;
WNDPROC secondPrevious = nullptr;

LRESULT firstSubclass(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) chain().push_back("first");
  return CallWindowProcA(firstPrevious, h, m, w, l);
}
LRESULT secondSubclass(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) {
    chain().push_back("second");
    if (w == 99) return 7;  // swallowed here
  }
  return CallWindowProcA(secondPrevious, h, m, w, l);
}

TEST_F(WindowTest, SubclassingChainsThroughThePreviousProcedures) {
  HWND h = make(WS_OVERLAPPED);
  // Setting the procedure returns the one it replaces. After both calls a message runs through
  // secondSubclass, then firstSubclass, then loggingProc.
  firstPrevious = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(firstSubclass)));
  EXPECT_EQ(firstPrevious, usertest::loggingProc);
  secondPrevious = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(secondSubclass)));
  EXPECT_EQ(secondPrevious, firstSubclass);

  chain().clear();
  logged().clear();
  SendMessageA(h, WM_USER, 1, 0);
  EXPECT_EQ(chain(), (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(messagesOf(h), (std::vector<UINT>{WM_USER}));

  chain().clear();
  logged().clear();
  // With 99 the outer subclass returns 7 without forwarding, so neither the inner subclass nor the
  // logging procedure sees the message.
  EXPECT_EQ(SendMessageA(h, WM_USER, 99, 0), 7);
  EXPECT_EQ(chain(), (std::vector<std::string>{"second"}));
  EXPECT_TRUE(messagesOf(h).empty());

  // Posted messages reach the subclass too.
  chain().clear();
  PostMessageA(h, WM_USER, 1, 0);
  MSG m;
  // The filter takes only WM_USER for this window and leaves other waiting messages in the queue.
  ASSERT_TRUE(PeekMessageA(&m, h, WM_USER, WM_USER, PM_REMOVE));
  DispatchMessageA(&m);
  EXPECT_EQ(chain(), (std::vector<std::string>{"second", "first"}));

  // Unhooking restores the original.
  SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(usertest::loggingProc));
  chain().clear();
  SendMessageA(h, WM_USER, 1, 0);
  EXPECT_TRUE(chain().empty());
  // The class keeps its procedure for new windows.
  EXPECT_EQ(GetClassLongPtrA(h, GCLP_WNDPROC), reinterpret_cast<ULONG_PTR>(usertest::loggingProc));
}

// Indexes advance by 4 but each slot holds a full 8-byte value, so index 0 and index 4 must not
// share storage as they would in a plain byte array.
TEST_F(WindowTest, ExtraBytesHoldAPointerPerFourByteIndex) {
  HWND h = make(WS_OVERLAPPED);  // the class asks for 8 bytes: indexes 0 and 4
  const LONG_PTR big = 0x1122334455667788;
  SetWindowLongPtrA(h, 0, big);
  SetWindowLongPtrA(h, 4, -5);
  EXPECT_EQ(GetWindowLongPtrA(h, 0), big);  // the neighbour did not overwrite it
  EXPECT_EQ(GetWindowLongPtrA(h, 4), -5);
  // The 32-bit getter reads the same slot, and -5 fits, so it comes back unchanged.
  EXPECT_EQ(GetWindowLongA(h, 4), -5);

  struct Bad {
    int index;
  };
  // The three rejected indexes differ in kind: 8 lies just past the requested bytes, 2 is not a
  // multiple of 4, and -100 is negative without naming a known field.
  for (Bad b : {Bad{8}, Bad{2}, Bad{-100}}) {
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrA(h, b.index), 0) << b.index;
    EXPECT_EQ(GetLastError(), 1413u) << b.index;  // ERROR_INVALID_INDEX
  }
  // A 4-byte request still holds a whole pointer.
  WNDCLASSA wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.cbWndExtra = 4;
  wc.cbClsExtra = 4;
  wc.lpszClassName = "Four";
  ASSERT_TRUE(RegisterClassA(&wc));
  // Registered as "Four", created as "four" and unregistered as "FOUR": lookup ignores case in all
  // three calls.
  HWND four = CreateWindowExA(0, "four", "", WS_POPUP, 0, 0, 1, 1, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  ASSERT_TRUE(four);
  SetWindowLongPtrA(four, 0, big);
  EXPECT_EQ(GetWindowLongPtrA(four, 0), big);
  SetClassLongPtrA(four, 0, big);
  EXPECT_EQ(GetClassLongPtrA(four, 0), static_cast<ULONG_PTR>(big));
  // The reported size stays at the 4 bytes asked for, even though the slot holds a whole pointer.
  EXPECT_EQ(GetClassLongPtrA(four, GCL_CBWNDEXTRA), 4u);
  DestroyWindow(four);
  EXPECT_TRUE(UnregisterClassA("FOUR", HINSTANCE{}));
}

TEST_F(WindowTest, ClassesAreFoundWithoutCaseAndRefuseDuplicatesAndLiveUnregistering) {
  WNDCLASSA wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "mpKestrune";
  // A system colour index plus one stands in for a brush handle. It must come back unchanged from
  // GetClassLongPtrA below.
  wc.hbrBackground = HBRUSH(static_cast<uint32_t>(COLOR_APPWORKSPACE + 1));
  ATOM atom = RegisterClassA(&wc);
  ASSERT_NE(atom, 0);
  // Only the case of the name changes, so the second registration counts as a duplicate.
  wc.lpszClassName = "MPKESTRUNE";
  SetLastError(0);
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  HWND h = CreateWindowExA(0, "MpKestrune", "Main", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  ASSERT_TRUE(h);
  char name[32];
  // The name comes back as it was registered, not as CreateWindowExA spelled it. The returned
  // length of 10 leaves out the terminator.
  EXPECT_EQ(GetClassNameA(h, name, sizeof name), 10);
  EXPECT_STREQ(name, "mpKestrune");
  EXPECT_EQ(GetClassNameA(h, name, 4), 3);  // cut to the buffer
  EXPECT_STREQ(name, "mpK");
  EXPECT_EQ(GetClassLongPtrA(h, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_APPWORKSPACE + 1));
  // A null title matches any title, and a given title is compared without case, so "main" finds
  // "Main".
  EXPECT_EQ(FindWindowA("MPKESTRUNE", nullptr), h);
  EXPECT_EQ(FindWindowA("mpKestrune", "main"), h);
  EXPECT_FALSE(FindWindowA("mpKestrune", "other"));
  EXPECT_FALSE(FindWindowA("Shell_TrayWnd", nullptr));

  SetLastError(0);
  EXPECT_FALSE(UnregisterClassA("mpKestrune", HINSTANCE{}));  // a window still uses it
  EXPECT_EQ(GetLastError(), 1412u);
  DestroyWindow(h);
  // The same call that failed above succeeds once the last window of the class is gone.
  EXPECT_TRUE(UnregisterClassA("mpKestrune", HINSTANCE{}));
  SetLastError(0);
  EXPECT_FALSE(CreateWindowExA(0, "mpKestrune", "", WS_POPUP, 0, 0, 1, 1, HWND{}, HMENU{}, HINSTANCE{}, nullptr));
  EXPECT_EQ(GetLastError(), 1407u);  // ERROR_CANNOT_FIND_WND_CLASS
  // The built-in control names exist from the start.
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 1, 1, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  EXPECT_TRUE(edit);
  DestroyWindow(edit);
}

// Children and the owned pop-up are separate relations: the pop-up reports the frame as owner and
// parent, yet it is not a child and does not appear among the siblings.
TEST_F(WindowTest, GetWindowWalksSiblingsOwnerAndChildren) {
  HWND frame = make(WS_OVERLAPPED);
  HWND a = make(WS_CHILD, frame);
  HWND b = make(WS_CHILD, frame);
  HWND c = make(WS_CHILD, frame);
  HWND popup = make(WS_POPUP, frame);
  // Children are added at the bottom, so the first made is the first found.
  EXPECT_EQ(GetWindow(frame, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), HWND{});
  EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDLAST), c);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), frame);
  EXPECT_EQ(GetParent(b), frame);
  EXPECT_EQ(GetParent(popup), frame);  // a pop-up's parent is its owner
  EXPECT_EQ(GetParent(frame), HWND{});
  EXPECT_TRUE(IsChild(frame, b));
  EXPECT_FALSE(IsChild(frame, popup));
  EXPECT_EQ(GetWindow(frame, GW_ENABLEDPOPUP), HWND{});  // hidden
  ShowWindow(popup, SW_SHOWNA);
  EXPECT_EQ(GetWindow(frame, GW_ENABLEDPOPUP), popup);

  // Z order moves.
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(frame, GW_CHILD), c);
  SetWindowPos(c, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(frame, GW_CHILD), c);
  EXPECT_EQ(GetWindow(c, GW_HWNDLAST), a);
}

// Raising the owner must carry its pop-up along, giving popup, owner, other. Activation still goes
// to the owner that was named, not to the pop-up above it.
TEST_F(WindowTest, OwnedPopupsStayAboveTheirOwner) {
  HWND owner = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND popup = make(WS_POPUP | WS_VISIBLE, owner);
  HWND other = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(GetWindow(other, GW_HWNDFIRST), other);
  BringWindowToTop(owner);
  EXPECT_EQ(GetWindow(owner, GW_HWNDFIRST), popup);
  EXPECT_EQ(GetWindow(popup, GW_HWNDNEXT), owner);
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(WindowTest, SetWindowPosHonoursChangesFromTheProcedureAndSendsMoveAndSize) {
  HWND h = make(WS_POPUP | WS_VISIBLE, HWND{}, 0, 0, 100, 100);
  HWND child = make(WS_CHILD | WS_VISIBLE, h, 10, 10, 20, 20);
  usertest::override() = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
    // Rewrites the proposed width in place. The call asks for 300 by 200, so the window must end
    // up 123 wide with its height of 200 untouched.
    if (m == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(l)->cx = 123;
    // Returning false matters: WM_MOVE and WM_SIZE come from the default handling of
    // WM_WINDOWPOSCHANGED.
    return false;
  };
  logged().clear();
  ASSERT_TRUE(SetWindowPos(h, HWND{}, 40, 30, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE));
  EXPECT_EQ(messagesOf(h, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right - r.left, 123);
  EXPECT_EQ(r.bottom - r.top, 200);
  for (const auto& l : logged())
    if (l.hwnd == h && l.msg == WM_SIZE) {
      // WM_SIZE carries the client width in the low word. This pop-up has no frame, so the client
      // width equals the window width.
      EXPECT_EQ(LOWORD(static_cast<uint64_t>(l.lParam)), 123);
    }
  // Children move with their parent.
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 40);

  // Nothing changed: no move, no size.
  usertest::override() = nullptr;
  logged().clear();
  MoveWindow(h, 40, 30, 123, 200, TRUE);
  EXPECT_TRUE(messagesOf(h, {WM_MOVE, WM_SIZE}).empty());
}

// The limits apply both at creation and on a later move: 50 by 50 grows to 150 by 120, and 900 by
// 900 shrinks to 500 by 400.
TEST_F(WindowTest, MinMaxInfoLimitsSizing) {
  usertest::override() = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (m != WM_GETMINMAXINFO) return false;
    auto* mmi = reinterpret_cast<MINMAXINFO*>(l);
    mmi->ptMinTrackSize = POINT{150, 120};
    mmi->ptMaxTrackSize = POINT{500, 400};
    return true;
  };
  // The override must be in place before this call, because WM_GETMINMAXINFO is sent during
  // creation.
  HWND h = make(WS_OVERLAPPEDWINDOW, HWND{}, 0, 0, 50, 50);
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 150);
  EXPECT_EQ(r.bottom - r.top, 120);
  MoveWindow(h, 0, 0, 900, 900, TRUE);
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - r.top, 400);
}

TEST_F(WindowTest, ShowWindowStatesAndTheSizeTypeTheySend) {
  HWND h = make(WS_OVERLAPPEDWINDOW, HWND{}, 10, 10, 300, 200);
  // One step of a sequence run on a single window. Each step starts from the state the previous
  // one left, so the order of the table matters. ShowWindow returns the visibility before the
  // call, and a minimised window still counts as visible.
  struct Step {
    int cmd;
    BOOL wasVisible;
    bool iconic, zoomed;
    int sizeType;  // -1: no WM_SIZE
  };
  const Step steps[] = {
      {SW_SHOWNA, FALSE, false, false, -1},
      {SW_MAXIMIZE, TRUE, false, true, SIZE_MAXIMIZED},
      {SW_MINIMIZE, TRUE, true, false, SIZE_MINIMIZED},
      {SW_RESTORE, TRUE, false, false, SIZE_RESTORED},
      {SW_HIDE, TRUE, false, false, -1},
      {SW_HIDE, FALSE, false, false, -1},
  };
  for (const Step& s : steps) {
    logged().clear();
    EXPECT_EQ(ShowWindow(h, s.cmd), s.wasVisible) << s.cmd;
    EXPECT_EQ(IsIconic(h) != 0, s.iconic) << s.cmd;
    EXPECT_EQ(IsZoomed(h) != 0, s.zoomed) << s.cmd;
    std::vector<UINT> sizes = messagesOf(h, {WM_SIZE});
    if (s.sizeType < 0) {
      EXPECT_TRUE(sizes.empty()) << s.cmd;
    } else {
      // Exactly one WM_SIZE per state change; the loop below then checks its type.
      ASSERT_EQ(sizes.size(), 1u) << s.cmd;
      for (const auto& l : logged())
        if (l.msg == WM_SIZE) {
          EXPECT_EQ(static_cast<int>(l.wParam), s.sizeType) << s.cmd;
        }
    }
  }
  // Restored to where it was before maximising.
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right - r.left, 300);
  // A maximised window's client area spans the work area, also when it
  // was made maximised while hidden.
  RECT work, client;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  ShowWindow(h, SW_MAXIMIZE);
  GetClientRect(h, &client);
  EXPECT_EQ(client.right, work.right - work.left);
  HWND hidden = make(WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, HWND{}, 10, 10, 300, 200);
  EXPECT_TRUE(IsZoomed(hidden));
  EXPECT_FALSE(IsWindowVisible(hidden));
  GetClientRect(hidden, &client);
  EXPECT_EQ(client.right, work.right - work.left);
  // A window created maximised must still remember the size it was given, so restoring brings back
  // the width of 300.
  ShowWindow(hidden, SW_RESTORE);
  GetWindowRect(hidden, &r);
  EXPECT_EQ(r.right - r.left, 300);
}

// SW_SHOWNA makes a window visible without activating it, whereas SW_SHOW activates it. The hide
// in between makes the second window start hidden for the SW_SHOW step.
TEST_F(WindowTest, ShowWithoutActivatingLeavesTheActiveWindowAlone) {
  HWND first = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND second = make(WS_OVERLAPPEDWINDOW);
  ASSERT_EQ(GetActiveWindow(), first);
  ShowWindow(second, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(second));
  EXPECT_EQ(GetActiveWindow(), first);
  ShowWindow(second, SW_HIDE);
  ShowWindow(second, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), second);
  // Hiding the active window passes activation on.
  ShowWindow(second, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), first);
}

TEST_F(WindowTest, TextGoesThroughTheMessages) {
  HWND h = make(WS_OVERLAPPED);
  logged().clear();
  ASSERT_TRUE(SetWindowTextA(h, "Kestrune - drawing1"));
  // Setting the text must reach the procedure as WM_SETTEXT and cause no other message to this
  // window.
  EXPECT_EQ(messagesOf(h), (std::vector<UINT>{WM_SETTEXT}));
  EXPECT_EQ(GetWindowTextLengthA(h), 19);
  char buffer[8];
  // An 8-byte buffer has room for 7 characters and the terminator, so the 19-character title is
  // cut to "Kestrun".
  EXPECT_EQ(GetWindowTextA(h, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "Kestrun");
}

TEST_F(WindowTest, PropertiesByNameWithoutCase) {
  HWND h = make(WS_OVERLAPPED);
  EXPECT_TRUE(SetPropA(h, "Owner", HANDLE{7}));
  EXPECT_TRUE(SetPropA(h, "OWNER", HANDLE{9}));  // same name: replaced
  EXPECT_EQ(GetPropA(h, "owner"), HANDLE{9});
  // Removing a property returns the value it held, here the replacement 9. A later lookup finds
  // nothing, which shows that the second SetPropA did not add a second entry.
  EXPECT_EQ(RemovePropA(h, "Owner"), HANDLE{9});
  EXPECT_EQ(GetPropA(h, "owner"), HANDLE{});
}

// With CW_USEDEFAULT as x and as width, the zeros passed for y and height are not used. Two
// windows in a row must get the same width but different left edges.
TEST_F(WindowTest, CascadedDefaultPositionsDiffer) {
  HWND a = make(WS_OVERLAPPEDWINDOW, HWND{}, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0);
  HWND b = make(WS_OVERLAPPEDWINDOW, HWND{}, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0);
  RECT ra, rb;
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  EXPECT_NE(ra.left, rb.left);
  EXPECT_GT(ra.right - ra.left, 0);
  EXPECT_EQ(ra.right - ra.left, rb.right - rb.left);
}

// Every handle-taking call, given a bad handle, returns its failure value and
// sets ERROR_INVALID_WINDOW_HANDLE.
TEST_F(WindowTest, BadHandlesFailQuietly) {
  HWND dead = make(WS_OVERLAPPED);
  DestroyWindow(dead);
  made_.clear();
  // A live cursor handle is a valid handle of another kind, so a lookup that checked only for
  // liveness would wrongly accept it.
  HWND wrongKind(LoadCursorA(HINSTANCE{}, IDC_ARROW).v);
  ASSERT_TRUE(wrongKind);

  // Describes one call and what it must return for a bad handle. The wrapper widens each result to
  // 64 bits so that flags, handles and longs can be compared alike. IsWindow and IsWindowVisible
  // turn setsError off, so their last error is not checked.
  struct Call {
    const char* name;
    std::function<int64_t(HWND)> run;
    int64_t failure;
    bool nullIsValid;  // NULL means something for this call
    bool setsError = true;
    bool minusOneIsValid = false;  // a sentinel for this call
  };
  // Output buffers shared by the wrappers through reference captures. Their contents are never
  // checked.
  RECT r{0, 0, 1, 1};
  POINT p{};
  PAINTSTRUCT ps;
  char text[8];
  MSG m;
  const Call calls[] = {
      {"DestroyWindow", [](HWND h) { return DestroyWindow(h); }, FALSE, false},
      {"ShowWindow", [](HWND h) { return ShowWindow(h, SW_SHOW); }, FALSE, false},
      {"SetWindowPos", [](HWND h) { return SetWindowPos(h, HWND{}, 0, 0, 1, 1, SWP_NOZORDER); }, FALSE, false},
      {"MoveWindow", [](HWND h) { return MoveWindow(h, 0, 0, 1, 1, TRUE); }, FALSE, false},
      {"GetClientRect", [&](HWND h) { return GetClientRect(h, &r); }, FALSE, false},
      {"GetWindowRect", [&](HWND h) { return GetWindowRect(h, &r); }, FALSE, false},
      {"ClientToScreen", [&](HWND h) { return ClientToScreen(h, &p); }, FALSE, false},
      {"ScreenToClient", [&](HWND h) { return ScreenToClient(h, &p); }, FALSE, false},
      {"GetParent", [](HWND h) { return GetParent(h).v; }, 0, false},
      {"GetWindow", [](HWND h) { return GetWindow(h, GW_CHILD).v; }, 0, false},
      {"GetWindowLongPtrA", [](HWND h) { return GetWindowLongPtrA(h, GWL_STYLE); }, 0, false},
      {"SetWindowLongPtrA", [](HWND h) { return SetWindowLongPtrA(h, GWLP_USERDATA, 5); }, 0, false},
      {"GetClassLongPtrA", [](HWND h) { return static_cast<int64_t>(GetClassLongPtrA(h, GCL_STYLE)); }, 0, false},
      {"GetClassNameA", [&](HWND h) { return GetClassNameA(h, text, sizeof text); }, 0, false},
      {"SetWindowTextA", [](HWND h) { return SetWindowTextA(h, "x"); }, FALSE, false},
      {"GetWindowTextA", [&](HWND h) { return GetWindowTextA(h, text, sizeof text); }, 0, false},
      {"EnableWindow", [](HWND h) { return EnableWindow(h, FALSE); }, FALSE, false},
      {"IsWindowEnabled", [](HWND h) { return IsWindowEnabled(h); }, FALSE, false},
      {"IsWindow", [](HWND h) { return IsWindow(h); }, FALSE, false, false},
      {"IsWindowVisible", [](HWND h) { return IsWindowVisible(h); }, FALSE, false, false},
      {"SetPropA", [](HWND h) { return SetPropA(h, "p", HANDLE{1}); }, FALSE, false},
      {"GetPropA", [](HWND h) { return GetPropA(h, "p").v; }, 0, false},
      {"SendMessageA", [](HWND h) { return SendMessageA(h, WM_USER, 0, 0); }, 0, false},
      {"PostMessageA", [](HWND h) { return PostMessageA(h, WM_USER, 0, 0); }, FALSE, true},
      {"DefWindowProcA", [](HWND h) { return DefWindowProcA(h, WM_GETTEXTLENGTH, 0, 0); }, 0, false},
      {"CallWindowProcA", [](HWND h) { return CallWindowProcA(DefWindowProcA, h, WM_USER, 0, 0); }, 0, false},
      {"InvalidateRect", [](HWND h) { return InvalidateRect(h, nullptr, TRUE); }, FALSE, true},
      {"ValidateRect", [](HWND h) { return ValidateRect(h, nullptr); }, FALSE, false},
      {"GetUpdateRect", [&](HWND h) { return GetUpdateRect(h, &r, FALSE); }, FALSE, false},
      {"UpdateWindow", [](HWND h) { return UpdateWindow(h); }, FALSE, false},
      {"BeginPaint", [&](HWND h) { return BeginPaint(h, &ps).v; }, 0, false},
      {"EndPaint", [&](HWND h) { return EndPaint(h, &ps); }, FALSE, false},
      {"GetDC", [](HWND h) { return GetDC(h).v; }, 0, true},
      {"SetFocus", [](HWND h) { return SetFocus(h).v; }, 0, true},
      {"SetActiveWindow", [](HWND h) { return SetActiveWindow(h).v; }, 0, false},
      {"SetCapture", [](HWND h) { return SetCapture(h).v; }, 0, false},
      {"SetTimer", [](HWND h) { return static_cast<int64_t>(SetTimer(h, 1, 10, nullptr)); }, 0, true},
      {"KillTimer", [](HWND h) { return KillTimer(h, 1); }, FALSE, true},
      {"MessageBoxA", [](HWND h) { return MessageBoxA(h, "t", "c", MB_OK); }, 0, true},
      {"GetMessageA", [&](HWND h) { return GetMessageA(&m, h, 0, 0); }, -1, true, true, true},
      {"PeekMessageA", [&](HWND h) { return PeekMessageA(&m, h, 0, 0, PM_REMOVE); }, FALSE, true, true, true},
      {"IsIconic", [](HWND h) { return IsIconic(h); }, FALSE, false},
      {"IsZoomed", [](HWND h) { return IsZoomed(h); }, FALSE, false},
      {"IsChild", [](HWND h) { return IsChild(h, GetDesktopWindow()); }, FALSE, false},
      {"GetWindowTextLengthA", [](HWND h) { return GetWindowTextLengthA(h); }, 0, false},
      {"RemovePropA", [](HWND h) { return RemovePropA(h, "p").v; }, 0, false},
      {"BringWindowToTop", [](HWND h) { return BringWindowToTop(h); }, FALSE, false},
      {"SetForegroundWindow", [](HWND h) { return SetForegroundWindow(h); }, FALSE, false},
      {"GetWindowDC", [](HWND h) { return GetWindowDC(h).v; }, 0, true},
      {"ReleaseDC", [](HWND h) { return ReleaseDC(h, HDC{0x04000001u}); }, 0, true},
      {"InvalidateRgn", [](HWND h) { return InvalidateRgn(h, HRGN{}, TRUE); }, FALSE, true},
      {"GetWindowLongA", [](HWND h) { return GetWindowLongA(h, GWL_EXSTYLE); }, 0, false},
      {"SetWindowLongA", [](HWND h) { return SetWindowLongA(h, GWL_EXSTYLE, 0); }, 0, false},
      {"SetClassLongPtrA", [](HWND h) { return static_cast<int64_t>(SetClassLongPtrA(h, GCL_STYLE, 0)); }, 0, false},
  };
  const struct {
    const char* what;
    HWND h;
  } bad[] = {{"null", HWND{}}, {"-1", HWND{0xFFFFFFFFu}}, {"stale", dead}, {"wrong kind", wrongKind}};
  for (const Call& c : calls)
    for (const auto& b : bad) {
      // Leaves out handles that have a meaning of their own for the call. GetMessageA accepts both
      // null and -1, so it is tried only with the stale and the wrong-kind handle.
      if ((c.nullIsValid && !b.h) || (c.minusOneIsValid && b.h == HWND{0xFFFFFFFFu})) continue;
      // Cleared before each call so that an error left by the previous one cannot satisfy the
      // check.
      SetLastError(0);
      EXPECT_EQ(c.run(b.h), c.failure) << c.name << " with a " << b.what << " handle";
      if (c.setsError) {
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE) << c.name << " with a " << b.what;
      }
    }
}

}  // namespace
