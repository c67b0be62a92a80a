// The headless display: no screen, no events except scripted input, which is
// injected one step at a time when the program finds its queue empty.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/src/backend.h"
#include "platform/src/clock.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/input.h"
#include "platform/src/kernel_object.h"
#include "platform/src/nonclient.h"
#include "platform/src/remote_window.h"
#include "platform/src/test_hooks.h"
#include "platform/src/user_internal.h"
#include "platform/testing.h"

namespace platform::backend {
namespace {

enum class Op { Move, Down, Up, KeyDown, KeyUp, Char, Wheel, Wait, Snap };

struct Step {
  Op op;
  int a = 0;
  int b = 0;
  std::string className = {}, file = {};  // Snap
  std::string title = {};                  // Snap by the window's title instead
};

// A snapshot, and the step after a wait, wait until the program waits for
// input with no paint pending and no timer due, rather than coming at a poll
// the program makes while it works (a drawing checks for Esc between
// objects). A wait is time the program has: on a display its timers fire and
// its windows paint meanwhile, so the step after it must not overtake them.
// Not for ever: a window that never validates, or a loop that only polls
// (a drag's), takes the step as it stands.
constexpr int kSettleRounds = 100;

struct Script {
  bool fileRead = false;
  std::deque<Step> steps;
  bool afterWait = false;  // the last step taken was a wait
  int rounds = 0;          // looks the next step has waited for the program to settle
};

Script& script() {
  static Script s;
  return s;
}

struct KeyName {
  const char* name;
  int vk;
};
constexpr KeyName kKeyNames[] = {
    {"esc", VK_ESCAPE},   {"escape", VK_ESCAPE}, {"enter", VK_RETURN},  {"return", VK_RETURN},
    {"tab", VK_TAB},      {"space", VK_SPACE},   {"shift", VK_SHIFT},   {"ctrl", VK_CONTROL},
    {"control", VK_CONTROL}, {"alt", VK_MENU},   {"pause", VK_PAUSE},   {"back", VK_BACK},
    {"backspace", VK_BACK}, {"delete", VK_DELETE}, {"insert", VK_INSERT}, {"home", VK_HOME},
    {"end", VK_END},      {"left", VK_LEFT},     {"right", VK_RIGHT},   {"up", VK_UP},
    {"down", VK_DOWN},    {"pageup", VK_PRIOR},  {"pagedown", VK_NEXT},
};

int keyFromName(const std::string& name) {
  if (name.empty()) return 0;
  for (const KeyName& k : kKeyNames)
    if (name == k.name) return k.vk;
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') return c - 32;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  }
  if ((name[0] == 'f' || name[0] == 'F') && name.size() <= 3) {
    int n = std::atoi(name.c_str() + 1);
    if (n >= 1 && n <= 12) return VK_F1 + n - 1;
  }
  char* end = nullptr;
  long v = std::strtol(name.c_str(), &end, 0);
  return (*end == '\0' && v > 0 && v < 256) ? static_cast<int>(v) : 0;
}

int buttonFromName(const std::string& name) {
  if (name == "left") return VK_LBUTTON;
  if (name == "right") return VK_RBUTTON;
  if (name == "middle") return VK_MBUTTON;
  return 0;
}

void addTyped(std::deque<Step>& out, std::string_view text) {
  for (unsigned char c : text) {
    int vk;
    bool shift;
    if (!input::keyForChar(c, &vk, &shift)) {
      out.push_back(Step{Op::Char, c});
      continue;
    }
    if (shift) out.push_back(Step{Op::KeyDown, VK_SHIFT});
    out.push_back(Step{Op::KeyDown, vk});
    out.push_back(Step{Op::KeyUp, vk});
    if (shift) out.push_back(Step{Op::KeyUp, VK_SHIFT});
  }
}

bool parseLine(const std::string& raw, std::deque<Step>& out) {
  std::istringstream in(raw);
  std::string word;
  if (!(in >> word) || word[0] == '#') return true;
  if (word == "type") {
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    addTyped(out, rest);
    return true;
  }
  std::string arg;
  if (word == "snap" || word == "snaptitled") {
    std::string name, file;
    if (!(in >> name)) return false;
    std::getline(in >> std::ws, file);
    while (!file.empty() && (file.back() == ' ' || file.back() == '\r')) file.pop_back();
    if (file.empty()) return false;
    if (word == "snap") out.push_back(Step{Op::Snap, 0, 0, name, file});
    else out.push_back(Step{Op::Snap, 0, 0, {}, file, name});
    return true;
  }
  if (word == "move") {
    int x, y;
    if (!(in >> x >> y)) return false;
    out.push_back(Step{Op::Move, x, y});
    return true;
  }
  if (!(in >> arg)) return false;
  if (word == "down" || word == "up" || word == "click") {
    int b = buttonFromName(arg);
    if (!b) return false;
    if (word != "up") out.push_back(Step{Op::Down, b});
    if (word != "down") out.push_back(Step{Op::Up, b});
    return true;
  }
  if (word == "key" || word == "keydown" || word == "keyup") {
    int vk = keyFromName(arg);
    if (!vk) return false;
    if (word != "keyup") out.push_back(Step{Op::KeyDown, vk});
    if (word != "keydown") out.push_back(Step{Op::KeyUp, vk});
    return true;
  }
  char* end = nullptr;
  long n = std::strtol(arg.c_str(), &end, 10);
  if (*end != '\0') return false;
  if (word == "wheel") {
    out.push_back(Step{Op::Wheel, static_cast<int>(n)});
    return true;
  }
  if (word == "wait" && n >= 0) {
    out.push_back(Step{Op::Wait, static_cast<int>(n)});
    return true;
  }
  return false;
}

void readInputFile(Script& s) {
  s.fileRead = true;
  const char* path = std::getenv("PLATFORM_INPUT");
  if (!path || !*path) return;
  std::ifstream in(path);
  if (!in) {
    hooks::fail(std::string("cannot read PLATFORM_INPUT file ") + path);
    return;
  }
  std::deque<Step> steps;
  for (std::string line; std::getline(in, line);)
    if (!parseLine(line, steps)) hooks::fail("unreadable input step \"" + line + "\"");
  steps.insert(steps.end(), s.steps.begin(), s.steps.end());
  s.steps = std::move(steps);
}

// Writes the snapshot a step asks for, once what waits to be painted is.
void snap(const Step& step) {
  const bool byTitle = !step.title.empty();
  HWND top = byTitle ? FindWindowA(nullptr, step.title.c_str()) : FindWindowA(step.className.c_str(), nullptr);
  if (!top || !platform::testing::writeClientPpm(top, step.file))
    hooks::fail("snap: no picture of a top-level window " +
                (byTitle ? "titled \"" + step.title : "of class \"" + step.className) + "\" for " + step.file);
}

bool settling(Script& s, bool programWaits) {
  if (s.steps.front().op != Op::Snap && !s.afterWait) return false;
  const bool busy = !programWaits || !user::queueIdle() || user::nextTimerDue(HWND{}) <= clock::now();
  return busy && s.rounds++ < kSettleRounds;
}

// Injects the next step; false when the script is finished or waits for a
// dialog's answer. programWaits: called because the program waits for
// input, not from a poll.
bool injectOne(bool programWaits) {
  Script& s = script();
  if (!s.fileRead) readInputFile(s);
  if (s.steps.empty() || process::answerAwaited()) return false;
  if (settling(s, programWaits)) return true;  // the program's work first
  Step step = s.steps.front();
  s.steps.pop_front();
  s.afterWait = step.op == Op::Wait;
  s.rounds = 0;
  switch (step.op) {
    case Op::Move: input::pointerMoved(POINT{step.a, step.b}); break;
    case Op::Down: input::buttonChanged(step.a, true); break;
    case Op::Up: input::buttonChanged(step.a, false); break;
    case Op::KeyDown: input::keyChanged(step.a, true); break;
    case Op::KeyUp: input::keyChanged(step.a, false); break;
    case Op::Char: input::charTyped(static_cast<unsigned char>(step.a)); break;
    case Op::Wheel: input::wheelTurned(step.a); break;
    case Op::Wait: clock::advance(static_cast<uint64_t>(step.a)); break;
    case Op::Snap: snap(step); break;
  }
  return true;
}

// How long one wait of the program's lasts at most while a dialog's
// answer is awaited: the other process ending wakes nothing here.
constexpr int kAnswerSlice = 10;

bool waitForPeersSet = false;
uint64_t waits = 0;

void poll(bool queueEmpty) {
  remote::serveAll();
  if (queueEmpty) injectOne(false);
}

bool waitForPeers() {
  static const bool fromEnvironment = [] {
    const char* v = std::getenv("PLATFORM_WAIT_FOR_PEERS");
    return v && *v == '1';
  }();
  return waitForPeersSet || fromEnvironment;
}

// One wait: the next scripted step, else the sockets of windows other
// processes may reach (only when asked to wait for peers: a listening
// socket alone keeps no run alive) until the deadline. The virtual clock
// jumps to the deadline instead of waiting.
bool wait(uint64_t deadline) {
  ++waits;
  if (process::answerAwaited()) {
    // The virtual clock stands still meanwhile: what the program does in
    // it must not depend on how long the other process takes.
    int ms = kAnswerSlice;
    if (!clock::isVirtual() && deadline != UINT64_MAX) {
      const uint64_t now = clock::now();
      ms = deadline <= now ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, kAnswerSlice));
    }
    if (scriptWaitsForAnswer(ms)) return true;
  }
  if (injectOne(true)) return true;
  const bool peers = waitForPeers();
  if (deadline == UINT64_MAX) return peers && remote::waitAndServe(-1);
  if (peers && !clock::isVirtual()) {
    const uint64_t now = clock::now();
    const int ms = deadline <= now ? 0 : static_cast<int>(std::min<uint64_t>(deadline - now, INT_MAX));
    if (remote::waitAndServe(ms)) return true;
  }
  clock::waitUntil(deadline);
  return true;
}

}  // namespace

bool scriptWaitsForAnswer(int ms) { return process::answerAwaited() && process::answeringChildRuns(ms); }

const Backend& headless() {
  static const Backend b{"headless", poll, wait, true};
  return b;
}

}  // namespace platform::backend

namespace platform::testing {

void queueInput(std::string_view lines) {
  std::istringstream in{std::string(lines)};
  for (std::string line; std::getline(in, line);)
    if (!backend::parseLine(line, backend::script().steps)) hooks::fail("unreadable input step \"" + line + "\"");
}

void mouseMove(int x, int y) { backend::script().steps.push_back({backend::Op::Move, x, y}); }
void mouseDown(int vkButton) { backend::script().steps.push_back({backend::Op::Down, vkButton}); }
void mouseUp(int vkButton) { backend::script().steps.push_back({backend::Op::Up, vkButton}); }
void keyDown(int vk) { backend::script().steps.push_back({backend::Op::KeyDown, vk}); }
void keyUp(int vk) { backend::script().steps.push_back({backend::Op::KeyUp, vk}); }
void typeText(std::string_view text) { backend::addTyped(backend::script().steps, text); }
void wheel(int delta) { backend::script().steps.push_back({backend::Op::Wheel, delta}); }
void waitInput(uint32_t milliseconds) {
  backend::script().steps.push_back({backend::Op::Wait, static_cast<int>(milliseconds)});
}

bool writeClientPpm(HWND topLevel, const std::string& path) {
  const gdi::Surface* store = gdi::windowStore(topLevel);
  if (!store) return false;
  RECT wr{}, client{};
  GetWindowRect(topLevel, &wr);
  GetClientRect(topLevel, &client);
  POINT origin{0, 0};
  ClientToScreen(topLevel, &origin);
  const int sx = origin.x - wr.left, sy = origin.y - wr.top;
  if (sx < 0 || sy < 0 || sy + client.bottom > store->height || sx + client.right > store->width) return false;
  // The offset in the part of the window a display shows as its own.
  const user::Window* w = user::lookup(topLevel, 0);
  if (!w) return false;
  const RECT shown = nonclient::presentedRect(w);
  std::ofstream out(path, std::ios::binary);
  out << "P6\n# client " << origin.x - shown.left << " " << origin.y - shown.top << "\n" << client.right << " "
      << client.bottom << "\n255\n";
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) {
      const uint32_t p = store->row(sy + y)[sx + x];
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
  return static_cast<bool>(out);
}

size_t pendingInput() {
  backend::Script& s = backend::script();
  if (!s.fileRead) backend::readInputFile(s);
  return s.steps.size();
}

void clearInput() {
  backend::Script& s = backend::script();
  s = backend::Script{};
}

}  // namespace platform::testing

void platform::testing::setWaitForPeers(bool on) { platform::backend::waitForPeersSet = on; }
uint64_t platform::backend::headlessWaits() { return waits; }
