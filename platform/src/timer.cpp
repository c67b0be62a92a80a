// Timers on the layer's clock. A timer yields at most one pending WM_TIMER:
// the message is synthesised when due and the timer restarts when it is taken.
// Each remembers whether it came round since the queue last gave out anything
// else. On the virtual clock, timers that keep coming round with nothing
// else happening fire as fast as the processor allows and nobody is there
// to make anything else happen; after enough such rounds (a handler that
// counts its ticks has had its chance) that is no reason to keep a headless
// run alive.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/src/clock.h"
#include "platform/src/user_internal.h"

namespace platform::user {
namespace {

constexpr UINT kMinimumElapse = 10;
constexpr UINT kMaximumElapse = 0x7FFFFFFF;
constexpr int kIdleRounds = 100;

struct Timer {
  HWND hwnd;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint64_t due = 0;
  bool firedSinceActivity = false;
};

struct Timers {
  std::vector<Timer> list;
  UINT_PTR nextThreadId = 1;
  int idleRounds = 0;  // rounds every timer made since anything else happened
};

Timers& timers() {
  static Timers t;
  return t;
}

bool matches(const Timer& t, HWND filter) { return filterMatches(t.hwnd, filter); }

}  // namespace

uint64_t nextTimerDue(HWND filter) {
  uint64_t due = UINT64_MAX;
  for (const Timer& t : timers().list)
    if (matches(t, filter)) due = std::min(due, t.due);
  return due;
}

bool takeTimer(MSG* out, HWND filter, bool remove) {
  uint64_t now = clock::now();
  Timer* best = nullptr;
  for (Timer& t : timers().list)
    if (t.due <= now && matches(t, filter) && (!best || t.due < best->due)) best = &t;
  if (!best) return false;
  *out = MSG{};
  out->hwnd = best->hwnd;
  out->message = WM_TIMER;
  out->wParam = best->id;
  out->lParam = reinterpret_cast<LPARAM>(best->proc);
  out->time = static_cast<DWORD>(now);
  if (remove) {
    best->due = now + best->elapse;
    best->firedSinceActivity = true;
  }
  return true;
}

void timersNoteActivity() {
  for (Timer& t : timers().list) t.firedSinceActivity = false;
  timers().idleRounds = 0;
}

bool timersOnlyRepeat(HWND filter) {
  Timers& all = timers();
  bool any = false;
  for (const Timer& t : all.list) {
    if (!matches(t, filter)) continue;
    if (!t.firedSinceActivity) return false;
    any = true;
  }
  if (!any) return false;
  for (Timer& t : all.list) t.firedSinceActivity = false;
  return ++all.idleRounds >= kIdleRounds;
}

void killTimersOf(HWND h) {
  std::erase_if(timers().list, [h](const Timer& t) { return t.hwnd == h; });
}

}  // namespace platform::user

using namespace platform::user;

PLATFORM_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (hwnd && !lookup(hwnd)) return 0;
  Timers& all = timers();
  elapse = std::clamp(elapse, kMinimumElapse, kMaximumElapse);
  uint64_t due = platform::clock::now() + elapse;
  if (!hwnd) {
    // Thread timers: an id that names one restarts it; any other gets a fresh id.
    for (Timer& t : all.list)
      if (!t.hwnd && t.id == id && id) {
        t.elapse = elapse;
        t.proc = proc;
        t.due = due;
        t.firedSinceActivity = false;
        return id;
      }
    UINT_PTR fresh = all.nextThreadId++;
    all.list.push_back(Timer{hwnd, fresh, elapse, proc, due});
    return fresh;
  }
  for (Timer& t : all.list)
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = due;
      t.firedSinceActivity = false;
      return id ? id : 1;
    }
  all.list.push_back(Timer{hwnd, id, elapse, proc, due});
  return id ? id : 1;
}

PLATFORM_API BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  if (hwnd && !lookup(hwnd)) return FALSE;
  auto& list = timers().list;
  auto it = std::find_if(list.begin(), list.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == list.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  list.erase(it);
  return TRUE;
}
