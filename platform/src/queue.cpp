// The UI thread's message queue. Retrieval order: posted messages (FIFO),
// WM_QUIT once no posted message remains, display input (FIFO), WM_PAINT
// (synthesised, parents first), WM_TIMER (synthesised, last).

#include <deque>
#include <string>
#include <vector>

#include "platform/src/backend.h"
#include "platform/src/clipboard.h"
#include "platform/src/clock.h"
#include "platform/src/input.h"
#include "platform/src/remote_window.h"
#include "platform/src/test_hooks.h"
#include "platform/src/user_internal.h"
#include "platform/win/threads.h"

namespace platform::user {
namespace {

struct InputMsg {
  MSG msg;
  int vk = 0;  // a key or button whose state changes when the message is retrieved
  bool down = false;
  RoutedKey key = RoutedKey::No;
};

struct Queue {
  std::deque<MSG> posted;
  std::deque<InputMsg> input;
  bool quitPending = false;
  int quitCode = 0;
  MSG last;  // the last retrieved message, for GetMessagePos and GetMessageTime
  // Input messages queued so far, a move merged into the one waiting
  // included: a wait for new input counts these, not the queue's length.
  uint64_t arrived = 0;
  std::vector<std::string> registered;
};

Queue& queue() {
  // Lives to the end, as the window tree does: windows destroyed from static
  // destructors (a message box still open at exit) drop their messages here.
  static Queue* q = new Queue;
  return *q;
}

constexpr HWND kThreadOnly = kThreadMessagesOnly;

bool inRange(UINT message, UINT min, UINT max) {
  return (min == 0 && max == 0) || (message >= min && message <= max);
}

// Whether a message for `target` passes the window filter.
bool windowMatches(HWND target, HWND filter, const Window* filterWindow) {
  if (!filter) return true;
  if (filter == kThreadOnly) return !target;
  if (!target) return false;
  Window* w = lookup(target, 0);
  return w && isDescendant(filterWindow, w);
}

void stamp(MSG& m) {
  m.time = static_cast<DWORD>(clock::now());
  m.pt = input::cursorPos();
}

struct PaintSearch {
  const Window* filterWindow;
  Window* found;
};

bool peek(MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  Queue& q = queue();
  const Window* filterWindow = nullptr;
  if (filter && filter != kThreadOnly) filterWindow = lookup(filter);
  if (filter && filter != kThreadOnly && !filterWindow) return false;

  pollDisplay();
  input::routeBacklog();

  for (auto it = q.posted.begin(); it != q.posted.end();) {
    if (it->hwnd && !lookup(it->hwnd, 0)) {  // its window died meanwhile
      it = q.posted.erase(it);
      continue;
    }
    if (inRange(it->message, min, max) && windowMatches(it->hwnd, filter, filterWindow)) {
      *out = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
    ++it;
  }

  if (q.quitPending && q.posted.empty() && inRange(WM_QUIT, min, max) && (!filter || filter == kThreadOnly)) {
    *out = MSG{};
    out->message = WM_QUIT;
    out->wParam = static_cast<WPARAM>(static_cast<int64_t>(q.quitCode));
    stamp(*out);
    if (remove) q.quitPending = false;
    return true;
  }

  for (auto it = q.input.begin(); it != q.input.end();) {
    if (it->key != RoutedKey::No && !input::routeKey(it->msg, it->key == RoutedKey::System)) {
      if (it->vk) input::syncKeyState(it->vk, it->down);  // no window takes it: the key still changed
      it = q.input.erase(it);
      continue;
    }
    if (it->msg.hwnd && !lookup(it->msg.hwnd, 0)) {
      it = q.input.erase(it);
      continue;
    }
    if (inRange(it->msg.message, min, max) && windowMatches(it->msg.hwnd, filter, filterWindow)) {
      *out = it->msg;
      if (remove) {
        if (it->vk) input::syncKeyState(it->vk, it->down);
        q.input.erase(it);
      }
      return true;
    }
    ++it;
  }

  if (inRange(WM_PAINT, min, max) && filter != kThreadOnly) {
    PaintSearch search{filterWindow, nullptr};
    forEachWindow(
        [](Window* w, void* ctx) {
          auto* s = static_cast<PaintSearch*>(ctx);
          if (!s->found && needsPaint(w) && (!s->filterWindow || isDescendant(s->filterWindow, w))) s->found = w;
        },
        &search);
    if (search.found) {
      *out = MSG{};
      out->hwnd = search.found->handle;
      out->message = WM_PAINT;
      stamp(*out);
      return true;
    }
  }

  if (inRange(WM_TIMER, min, max) && takeTimer(out, filter, remove)) return true;
  return false;
}

void remember(const MSG& m) {
  queue().last = m;
  if (m.message != WM_TIMER) timersNoteActivity();
}

}  // namespace

void setMessagePos(POINT pt) { queue().last.pt = pt; }

bool filterMatches(HWND target, HWND filter) {
  Window* f = filter && filter != kThreadOnly ? lookup(filter, 0) : nullptr;
  return windowMatches(target, filter, f);
}

void queueInput(const MSG& msg, int vk, bool keyDown, RoutedKey key) {
  InputMsg m{msg, vk, keyDown, key};
  stamp(m.msg);
  ++queue().arrived;
  auto& input = queue().input;
  // A move still waiting for the same window is only ever out of date.
  if (msg.message == WM_MOUSEMOVE && !input.empty() && input.back().msg.message == WM_MOUSEMOVE &&
      input.back().msg.hwnd == msg.hwnd) {
    input.back() = m;
    return;
  }
  input.push_back(m);
}

void pollDisplay() {
  clipboard::poll();
  Queue& q = queue();
  backend::current().pollEvents(q.posted.empty() && q.input.empty() && !q.quitPending && input::backlogSize() == 0);
}

bool buttonMessageWaiting() {
  for (const InputMsg& m : queue().input)
    if (m.vk == VK_LBUTTON || m.vk == VK_RBUTTON || m.vk == VK_MBUTTON) return true;
  return false;
}

bool queueIdle() {
  Queue& q = queue();
  if (!q.posted.empty() || !q.input.empty() || q.quitPending || input::backlogSize() != 0) return false;
  bool paint = false;
  forEachWindow([](Window* w, void* ctx) { *static_cast<bool*>(ctx) = *static_cast<bool*>(ctx) || needsPaint(w); },
                &paint);
  return !paint;
}

void dropMessagesFor(HWND h) {
  Queue& q = queue();
  std::erase_if(q.posted, [h](const MSG& m) { return m.hwnd == h; });
  std::erase_if(q.input, [h](const InputMsg& m) { return m.key == RoutedKey::No && m.msg.hwnd == h; });
}

}  // namespace platform::user

using namespace platform::user;

PLATFORM_API BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  checkThread("PeekMessageA");
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool remove = (removeFlags & PM_REMOVE) != 0;
  if (!peek(msg, hwnd, filterMin, filterMax, remove)) return FALSE;
  if (remove) remember(*msg);
  return TRUE;
}

PLATFORM_API BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  checkThread("GetMessageA");
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hwnd && hwnd != kThreadOnly && !lookup(hwnd)) return -1;
  for (;;) {
    if (peek(msg, hwnd, filterMin, filterMax, true)) {
      remember(*msg);
      return msg->message != WM_QUIT;
    }
    uint64_t due = inRange(WM_TIMER, filterMin, filterMax) ? nextTimerDue(hwnd) : UINT64_MAX;
    // On the virtual clock timers that keep firing with nothing else
    // happening would fire on as fast as the processor allows, and nobody is
    // there to make anything else happen.
    if (due != UINT64_MAX && platform::clock::isVirtual() && timersOnlyRepeat(hwnd)) due = UINT64_MAX;
    if (!platform::backend::current().waitEvents(due)) {
      platform::hooks::fail(
          "GetMessageA would wait forever: the queue is empty and no posted message, scripted input or new "
          "timer can arrive");
      *msg = MSG{};
      msg->message = WM_QUIT;
      return FALSE;
    }
  }
}

// A wait for the user: new input ends it, and on the headless display the
// scripted user takes the next step meanwhile, whatever the queue holds.
PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD wakeMask) {
  checkThread("MsgWaitForMultipleObjects");
  if (count != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  Queue& q = queue();
  const uint64_t before = q.arrived;
  const size_t backlog = platform::input::backlogSize();
  const uint64_t deadline = milliseconds == INFINITE ? UINT64_MAX : platform::clock::now() + milliseconds;
  for (;;) {
    if ((wakeMask & QS_INPUT) && (q.arrived > before || platform::input::backlogSize() > backlog))
      return WAIT_OBJECT_0;
    if (platform::clock::now() >= deadline) return WAIT_TIMEOUT;
    if (!platform::backend::current().waitEvents(deadline)) {
      platform::clock::waitUntil(deadline);
      return WAIT_TIMEOUT;
    }
    pollDisplay();
  }
}

PLATFORM_API BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  checkThread("PostMessageA");
  if (hwnd && !lookup(hwnd)) return FALSE;
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  stamp(m);
  queue().posted.push_back(m);
  return TRUE;
}

PLATFORM_API void PostQuitMessage(int exitCode) {
  Queue& q = queue();
  q.quitPending = true;
  q.quitCode = exitCode;
}

PLATFORM_API LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  checkThread("SendMessageA");
  if (platform::remote::isRemote(hwnd)) return platform::remote::send(hwnd, message, wParam, lParam);
  Window* w = lookup(hwnd);
  if (!w) return 0;
  return callProc(w, message, wParam, lParam);
}

PLATFORM_API LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // A timer procedure travels in lParam.
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    if (msg->hwnd && !lookup(msg->hwnd)) return 0;
    proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;
  Window* w = lookup(msg->hwnd);
  if (!w) return 0;
  return callProc(w, msg->message, msg->wParam, msg->lParam);
}

PLATFORM_API BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
  int ch = platform::input::charForKey(static_cast<int>(msg->wParam));
  if (ch > 0) {
    MSG c = *msg;
    c.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    c.wParam = static_cast<WPARAM>(ch);
    queue().posted.push_back(c);
  }
  return TRUE;
}

PLATFORM_API DWORD GetMessagePos() {
  const MSG& m = queue().last;
  return MAKELONG(static_cast<WORD>(m.pt.x), static_cast<WORD>(m.pt.y));
}

PLATFORM_API LONG GetMessageTime() { return static_cast<LONG>(queue().last.time); }

PLATFORM_API UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& names = queue().registered;
  for (size_t i = 0; i < names.size(); ++i)
    if (equalNoCase(names[i], name)) return static_cast<UINT>(0xC000 + i);
  if (names.size() >= 0x4000) return 0;
  names.emplace_back(name);
  return static_cast<UINT>(0xC000 + names.size() - 1);
}
