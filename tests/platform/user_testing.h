// Helpers shared by the USER tests: a failure collector, a message recorder
// and queue draining.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/win/kernel.h"
#include "platform/win/user.h"

namespace usertest {

// Collects failures reported by the layer instead of aborting.
inline std::vector<std::string>& failures() {
  static std::vector<std::string> list;
  return list;
}

inline void collectFailure(const char* message) { failures().push_back(message); }

// Installs the collecting handler for a scope.
struct CollectFailures {
  platform::testing::FailureHandler previous;
  CollectFailures() : previous(platform::testing::setFailureHandler(collectFailure)) { failures().clear(); }
  ~CollectFailures() { platform::testing::setFailureHandler(previous); }
};

// Takes every message that is waiting, and all scripted input, without
// dispatching; pending paints are validated so that the queue really empties.
inline std::vector<MSG> drain() {
  std::vector<MSG> out;
  MSG m;
  for (;;) {
    if (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
      if (m.message == WM_PAINT) ValidateRect(m.hwnd, nullptr);
      out.push_back(m);
    } else if (platform::testing::pendingInput() == 0) {
      return out;
    }
  }
}

// Runs the program's side of the loop (translating and dispatching) until
// the queue and the input script are used up.
inline void pump() {
  MSG m;
  for (;;) {
    if (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    } else if (platform::testing::pendingInput() == 0) {
      return;
    }
  }
}

// The messages among `msgs` that are not WM_PAINT.
inline std::vector<MSG> withoutPaint(const std::vector<MSG>& msgs) {
  std::vector<MSG> out;
  for (const MSG& m : msgs)
    if (m.message != WM_PAINT) out.push_back(m);
  return out;
}

struct Logged {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

inline std::vector<Logged>& logged() {
  static std::vector<Logged> list;
  return list;
}

// A test's own answer to a message; return true when it handled it.
using Override = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
inline Override& override() {
  static Override o;
  return o;
}

inline LRESULT loggingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  logged().push_back(Logged{h, m, w, l});
  LRESULT r = 0;
  if (override() && override()(h, m, w, l, &r)) return r;
  return DefWindowProcA(h, m, w, l);
}

inline ATOM registerLogging(const char* name, UINT style = 0, int wndExtra = 0) {
  WNDCLASSA wc;
  wc.style = style;
  wc.lpfnWndProc = loggingProc;
  wc.cbWndExtra = wndExtra;
  wc.lpszClassName = name;
  return RegisterClassA(&wc);
}

// The messages a window was sent or had dispatched, in order.
inline std::vector<UINT> messagesOf(HWND h) {
  std::vector<UINT> out;
  for (const Logged& l : logged())
    if (l.hwnd == h) out.push_back(l.msg);
  return out;
}

inline std::vector<UINT> messagesOf(HWND h, std::initializer_list<UINT> only) {
  std::vector<UINT> out;
  for (const Logged& l : logged())
    if (l.hwnd == h)
      for (UINT m : only)
        if (l.msg == m) out.push_back(l.msg);
  return out;
}

// Resets the recorder and the override at the start and end of a test.
struct Recorder {
  Recorder() { reset(); }
  ~Recorder() { reset(); }
  static void reset() {
    logged().clear();
    override() = nullptr;
  }
};

}  // namespace usertest
