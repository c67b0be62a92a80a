// MDI: activation pairs, the maximised state passing between children, the
// client filling the frame, ids and closing through the client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/mdi.h"
#include "user_testing.h"

namespace {

// One WM_MDIACTIVATE as it arrived: the window that got it, then the losing and gaining children
// from wParam and lParam. The defaulted comparison lets whole lists be matched in order.
struct Pair {
  HWND receiver;
  HWND losing;
  HWND gaining;
  bool operator==(const Pair&) const = default;
};

// The log is shared by the process because childProc is a plain function with no access to the
// fixture. SetUp clears it and take() drains it.
std::vector<Pair>& pairs() {
  static std::vector<Pair> list;
  return list;
}

// frameProc needs the client but receives only the frame, hence a global. It is null while the
// frame is being created and again after TearDown.
HWND gClient;

LRESULT frameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefFrameProcA(h, gClient, m, w, l); }

// Logs before handing the message on, so the list keeps the order of arrival even if the default
// handling sends more.
LRESULT childProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_MDIACTIVATE) pairs().push_back(Pair{h, HWND(static_cast<uint32_t>(w)), HWND(static_cast<uint32_t>(l))});
  return DefMDIChildProcA(h, m, w, l);
}

void PrintTo(const Pair& p, std::ostream* os) {
  *os << "{to " << p.receiver.v << ", losing " << p.losing.v << ", gaining " << p.gaining.v << "}";
}

class Mdi : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static initialiser registers the classes once, however many tests run in this process.
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = frameProc;
      wc.lpszClassName = "MdiTestFrame";
      RegisterClassA(&wc);
      wc.lpfnWndProc = childProc;
      wc.lpszClassName = "MdiTestDoc";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    pairs().clear();
    frame = CreateWindowExA(0, "MdiTestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                            800, 600, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
    ASSERT_TRUE(frame);
    // 4100 is the id given to the first child; later ones count up from it.
    CLIENTCREATESTRUCT ccs{HANDLE{}, 4100};
    gClient = CreateWindowExA(0, "mdiclient", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0, 0, frame,
                              HMENU(3244), HINSTANCE{}, &ccs);
    ASSERT_TRUE(gClient);
    RECT r;
    GetClientRect(frame, &r);
    // The client is created with no size, after the frame got its own. Sending the size again lets
    // DefFrameProcA fit the client to the frame.
    SendMessageA(frame, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
  }
  void TearDown() override {
    if (IsWindow(frame)) DestroyWindow(frame);
    gClient = HWND{};
  }

  // Goes through the client's WM_MDICREATE, not CreateWindowExA, so that the client gives the
  // child its id and activates it. A refused creation gives a null handle.
  HWND create(const char* title, DWORD style = 0) {
    MDICREATESTRUCTA mcs{"MdiTestDoc", title, HANDLE{}, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         style, 0};
    return HWND(static_cast<uint32_t>(SendMessageA(gClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs))));
  }
  // The handle is the message's result; the maximised state is written through lParam when a
  // pointer is given.
  HWND active(BOOL* maximised = nullptr) {
    return HWND(static_cast<uint32_t>(SendMessageA(gClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximised))));
  }
  // Copies and empties the log, so each expectation covers just the messages since the last call.
  std::vector<Pair> take() {
    std::vector<Pair> out = pairs();
    pairs().clear();
    return out;
  }

  HWND frame;
};

TEST_F(Mdi, ActivationSendsPairsToLosingAndGainingChild) {
  HWND a = create("A");
  // With no child active before, the losing side is null and there is one message, not two.
  EXPECT_EQ(take(), (std::vector<Pair>{{a, HWND{}, a}}));
  HWND b = create("B");
  // Both children get the same pair, the losing one first: A and then B are told "losing A,
  // gaining B".
  EXPECT_EQ(take(), (std::vector<Pair>{{a, a, b}, {b, a, b}}));
  HWND c = create("C");
  EXPECT_EQ(take(), (std::vector<Pair>{{b, b, c}, {c, b, c}}));

  // Each step starts from the Z order the previous one left, so steps can't be reordered or
  // dropped alone. For WM_MDINEXT, lParam 0 sends the active child to the bottom (A C B becomes C
  // B A), and 1 raises the bottom one.
  struct Step {
    const char* what;
    UINT msg;
    HWND wParam;
    LPARAM lParam;
    std::vector<Pair> expected;
    HWND activeAfter;
  };
  // Z order after the creations: C, B, A.
  const Step steps[] = {
      {"activate A", WM_MDIACTIVATE, a, 0, {{c, c, a}, {a, c, a}}, a},  // Z: A C B
      {"activate A again", WM_MDIACTIVATE, a, 0, {}, a},
      {"next", WM_MDINEXT, HWND{}, 0, {{a, a, c}, {c, a, c}}, c},       // Z: C B A
      {"previous", WM_MDINEXT, HWND{}, 1, {{c, c, a}, {a, c, a}}, a},   // Z: A C B
      {"destroy inactive B", WM_MDIDESTROY, b, 0, {}, a},
      {"destroy active A", WM_MDIDESTROY, a, 0, {{a, a, c}, {c, a, c}}, c},
      {"destroy the last", WM_MDIDESTROY, c, 0, {{c, c, HWND{}}}, HWND{}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    SendMessageA(gClient, s.msg, s.wParam.v, s.lParam);
    EXPECT_EQ(take(), s.expected);
    EXPECT_EQ(active(), s.activeAfter);
    // After the last child is destroyed there is no active one to compare the focus with.
    if (s.activeAfter) {
      EXPECT_EQ(GetFocus(), s.activeAfter);
    }
  }
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(IsWindow(b));
  EXPECT_FALSE(IsWindow(c));
}

TEST_F(Mdi, NextVisitsEveryChildInTurn) {
  HWND a = create("A");
  HWND b = create("B");
  HWND c = create("C");
  std::vector<HWND> seen;
  for (int i = 0; i < 6; ++i) {
    SendMessageA(gClient, WM_MDINEXT, 0, 0);
    seen.push_back(active());
  }
  // Creation leaves the order C B A. Each step puts the active child at the bottom: B A C, then A
  // C B, then C B A again, so the cycle repeats after three. Merely swapping the top two would
  // never reach A.
  EXPECT_EQ(seen, (std::vector<HWND>{b, a, c, b, a, c}));
}

TEST_F(Mdi, MaximisedStatePassesToTheNextActiveChild) {
  HWND a = create("A", WS_MAXIMIZE);
  BOOL max = FALSE;
  EXPECT_EQ(active(&max), a);
  EXPECT_TRUE(max);
  EXPECT_TRUE(IsZoomed(a));

  // A maximised child's client area is the MDI client's.
  RECT clientArea, childArea;
  GetClientRect(gClient, &clientArea);
  GetClientRect(a, &childArea);
  EXPECT_EQ(childArea.right, clientArea.right);
  EXPECT_EQ(childArea.bottom, clientArea.bottom);
  // Equal sizes alone would allow an offset; equal screen origins show that the child's borders
  // and caption lie outside the client.
  POINT origin{0, 0};
  ClientToScreen(a, &origin);
  POINT clientOrigin{0, 0};
  ClientToScreen(gClient, &clientOrigin);
  EXPECT_EQ(origin.x, clientOrigin.x);
  EXPECT_EQ(origin.y, clientOrigin.y);

  char title[128];
  GetWindowTextA(frame, title, sizeof title);
  EXPECT_STREQ(title, "Frame - [A]");

  // Created without WS_MAXIMIZE: it takes the state from A, which is restored in turn, so just one
  // child is maximised at a time.
  HWND b = create("B");  // made while the active one is maximised
  EXPECT_TRUE(IsZoomed(b));
  EXPECT_FALSE(IsZoomed(a));
  GetWindowTextA(frame, title, sizeof title);
  EXPECT_STREQ(title, "Frame - [B]");

  SendMessageA(gClient, WM_MDIACTIVATE, a.v, 0);
  EXPECT_TRUE(IsZoomed(a));
  EXPECT_FALSE(IsZoomed(b));

  SendMessageA(gClient, WM_MDINEXT, 0, 0);
  EXPECT_EQ(active(&max), b);
  EXPECT_TRUE(max);
  EXPECT_FALSE(IsZoomed(a));

  SendMessageA(gClient, WM_MDIDESTROY, b.v, 0);
  EXPECT_EQ(active(&max), a);
  EXPECT_TRUE(max) << "the destroyed maximised child hands its state on";

  // Restoring keeps A active but takes its title out of the frame's caption.
  SendMessageA(a, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(active(&max), a);
  EXPECT_FALSE(max);
  GetWindowTextA(frame, title, sizeof title);
  EXPECT_STREQ(title, "Frame");

  HWND c = create("C");
  EXPECT_FALSE(IsZoomed(c)) << "a restored active child does not make the next one maximised";
}

TEST_F(Mdi, FrameTitleChangesKeepTheChildsPart) {
  HWND a = create("A", WS_MAXIMIZE);
  // Only the frame's own part is replaced. The child's part is added again, and renaming the child
  // later still finds "Renamed" as the base.
  SetWindowTextA(frame, "Renamed");
  char title[128];
  GetWindowTextA(frame, title, sizeof title);
  EXPECT_STREQ(title, "Renamed - [A]");
  SetWindowTextA(a, "A2");
  GetWindowTextA(frame, title, sizeof title);
  EXPECT_STREQ(title, "Renamed - [A2]");
}

TEST_F(Mdi, ClientFillsTheFrameAndKeepsAMaximisedChildFitted) {
  HWND a = create("A", WS_MAXIMIZE);
  // Nothing is sent to the client here: the move alone must resize it through the frame's WM_SIZE,
  // and the maximised child after it.
  MoveWindow(frame, 10, 10, 640, 480, TRUE);
  RECT frameArea, clientWin, clientArea, childArea;
  GetClientRect(frame, &frameArea);
  GetWindowRect(gClient, &clientWin);
  // GetWindowRect gives screen coordinates, so the frame's client origin is converted before
  // comparing.
  POINT origin{0, 0};
  ClientToScreen(frame, &origin);
  EXPECT_EQ(clientWin.left, origin.x);
  EXPECT_EQ(clientWin.top, origin.y);
  EXPECT_EQ(clientWin.right - clientWin.left, frameArea.right);
  EXPECT_EQ(clientWin.bottom - clientWin.top, frameArea.bottom);
  GetClientRect(gClient, &clientArea);
  GetClientRect(a, &childArea);
  EXPECT_EQ(childArea.right, clientArea.right);
  EXPECT_EQ(childArea.bottom, clientArea.bottom);
}

TEST_F(Mdi, IdsStayDenseAndSelectChildrenFromTheFrame) {
  HWND a = create("A");
  HWND b = create("B");
  HWND c = create("C");
  EXPECT_EQ(GetWindowLongPtrA(a, GWLP_ID), 4100);
  EXPECT_EQ(GetWindowLongPtrA(b, GWLP_ID), 4101);
  EXPECT_EQ(GetWindowLongPtrA(c, GWLP_ID), 4102);
  // Removing 4100 leaves 4101 and 4102. C moves to 4100 and B keeps 4101, so ids have no gap but
  // do not follow creation order.
  SendMessageA(gClient, WM_MDIDESTROY, a.v, 0);
  EXPECT_EQ(GetWindowLongPtrA(c, GWLP_ID), 4100);
  EXPECT_EQ(GetWindowLongPtrA(b, GWLP_ID), 4101);
  // C is active at this point, so the command really has to switch to B by its id.
  SendMessageA(frame, WM_COMMAND, 4101, 0);
  EXPECT_EQ(active(), b);
}

TEST_F(Mdi, ClosingAChildGoesThroughTheClient) {
  HWND a = create("A");
  HWND b = create("B");
  // Drops the pairs from the two creations, leaving those of the close alone.
  take();
  SendMessageA(b, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(active(), a);
  // The same pairs as for WM_MDIDESTROY on an active child: the closing one is still told that it
  // loses.
  EXPECT_EQ(take(), (std::vector<Pair>{{b, b, a}, {a, b, a}}));
}

// The focus moves to the next child, or to the client when none is left;
// never to nothing, after which keys would no longer arrive as keys.
TEST_F(Mdi, ClosingTheFocusedChildLeavesTheFocusInTheFrame) {
  HWND a = create("A");
  HWND b = create("B");
  SetFocus(b);
  SendMessageA(b, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(GetFocus(), a);
  SendMessageA(a, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(GetFocus(), gClient);
}

// Returning to the program by clicking a document that was not the active one.
TEST_F(Mdi, ClickIntoTheInactiveFrameActivatesTheChildUnderThePointer) {
  HWND a = create("A");
  HWND b = create("B");
  // The children are set apart so that the click at 50,50 in A can't land on B, which is active
  // and above it.
  MoveWindow(a, 0, 0, 200, 200, TRUE);
  MoveWindow(b, 300, 0, 200, 200, TRUE);
  // A second top-level window takes the activation away, so the click has to bring back both the
  // frame and the right child.
  HWND other = CreateWindowExA(0, "static", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 900, 600, 200, 200,
                               HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  SetActiveWindow(other);
  ASSERT_EQ(GetActiveWindow(), other);
  POINT p{50, 50};
  ClientToScreen(a, &p);
  platform::testing::mouseMove(p.x, p.y);
  platform::testing::mouseDown(VK_LBUTTON);
  platform::testing::mouseUp(VK_LBUTTON);
  // The queue is emptied before the checks, so that what the click posted has been handled.
  MSG m;
  while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_EQ(GetActiveWindow(), frame);
  EXPECT_EQ(active(), a);
  EXPECT_EQ(GetFocus(), a);
  DestroyWindow(other);
}

TEST_F(Mdi, MessagesAboutStrangersChangeNothing) {
  HWND a = create("A");
  // Has the children's class but the frame as its parent, so the client doesn't own it. Any
  // activation sent to it would show up in the log.
  HWND stranger = CreateWindowExA(0, "MdiTestDoc", "X", WS_CHILD, 0, 0, 10, 10, frame, HMENU(7), HINSTANCE{}, nullptr);
  take();
  SendMessageA(gClient, WM_MDIACTIVATE, stranger.v, 0);
  SendMessageA(gClient, WM_MDIACTIVATE, 0x7FFFFFFF, 0);
  SendMessageA(gClient, WM_MDIDESTROY, stranger.v, 0);
  // A null structure and an unregistered class both give 0 and leave the active child as it was.
  EXPECT_EQ(SendMessageA(gClient, WM_MDICREATE, 0, 0), 0);
  MDICREATESTRUCTA missing{"NoSuchClass", "?", HANDLE{}, 0, 0, 10, 10, 0, 0};
  EXPECT_EQ(SendMessageA(gClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&missing)), 0);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(active(), a);
  EXPECT_TRUE(IsWindow(stranger));
  // A frame procedure handed a dead client still works as DefWindowProcA.
  EXPECT_EQ(DefFrameProcA(frame, HWND(0x12345), WM_SIZE, 0, MAKELPARAM(10, 10)), 0);
  // The client refused to destroy this window above, yet its own WM_CLOSE must still end it.
  EXPECT_EQ(DefMDIChildProcA(stranger, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(stranger));
}

}  // namespace
