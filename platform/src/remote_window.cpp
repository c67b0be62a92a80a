#include "platform/src/remote_window.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/src/backend.h"
#include "platform/src/handle_table.h"
#include "platform/src/user_internal.h"
#include "platform/src/window_class.h"
#include "platform/src/xproc.h"

namespace platform::remote {
namespace {

namespace handles = platform::handles;

std::string key(std::string_view name) {
  std::string k(name);
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return k;
}

const char* const kSessionVariable = "PLATFORM_HEADLESS_SESSION";

// Set as the library loads, so the processes a program starts before it
// makes any window still share its session.
const std::string& session() {
  static const std::string id = [] {
    const char* inherited = std::getenv(kSessionVariable);
    if (inherited && *inherited) return std::string(inherited);
    std::string mine = std::to_string(getpid());
    setenv(kSessionVariable, mine.c_str(), 1);
    return mine;
  }();
  return id;
}
[[maybe_unused]] const std::string& sessionAtLoad = session();

// The name other processes reach a class by. Headless programs are a
// session of their own, shared only with the processes they start, so runs
// side by side never find each other's windows.
std::string socketName(std::string_view className) {
  if (std::strcmp(backend::current().name, "headless") != 0) return std::string(className);
  return session() + "-" + std::string(className);
}

struct Listening {
  xproc::Listener* listener = nullptr;  // null when the socket was refused
  int windows = 0;
};

struct Peer {
  std::string className;  // as the socket names it
};

struct State {
  std::map<std::string, Listening> listening;  // by class name without case
  std::map<std::string, HWND> peers;           // one remote handle per class
  int serving = 0;
  std::vector<xproc::Listener*> closeAfterServing;
  std::vector<pollfd> fds;  // of `listening`, rebuilt when it changes
  bool fdsStale = true;
};

State& state() {
  static auto* s = new State;  // handles may be used from static destructors
  return *s;
}

bool isTopLevel(const user::Window* w) { return w->parent == &user::desktop(); }

LRESULT deliver(const std::string& className, ULONG_PTR dwData, std::span<const BYTE> bytes) {
  user::Window* w = nullptr;
  for (user::Window* o : user::desktop().children)
    if (o->cls && !o->destroying && user::equalNoCase(o->cls->name, className)) {
      w = o;
      break;
    }
  if (!w) return 0;
  COPYDATASTRUCT cds;
  cds.dwData = dwData;
  cds.cbData = static_cast<DWORD>(bytes.size());
  // The receiver may treat the block as a buffer of its own for the call.
  std::vector<BYTE> copy(bytes.begin(), bytes.end());
  cds.lpData = copy.empty() ? nullptr : copy.data();
  return user::callProc(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

const std::string* classOf(HWND h) {
  auto* p = static_cast<Peer*>(handles::get(h.v, handles::Kind::RemoteWindow));
  return p ? &p->className : nullptr;
}

}  // namespace

void topLevelCreated(const user::Window* w) {
  if (!w->cls || !isTopLevel(w) || w->cls->builtIn) return;
  Listening& l = state().listening[key(w->cls->name)];
  if (l.windows++ > 0) return;
  state().fdsStale = true;
  std::string name = w->cls->name;
  // Another process already owning the class keeps it; ours stays local.
  l.listener = xproc::listen(socketName(name), [name](ULONG_PTR dwData, std::span<const BYTE> bytes) {
    return deliver(name, dwData, bytes);
  });
}

void topLevelReleased(const user::Window* w) {
  if (!w->cls || !isTopLevel(w) || w->cls->builtIn) return;
  auto& all = state().listening;
  auto it = all.find(key(w->cls->name));
  if (it == all.end() || --it->second.windows > 0) return;
  state().fdsStale = true;
  // A receiver that destroys its window must not free the listener serving it.
  if (state().serving > 0) state().closeAfterServing.push_back(it->second.listener);
  else xproc::close(it->second.listener);
  all.erase(it);
}

int serveAll() {
  std::vector<pollfd> fds;
  addPollFds(fds);
  if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0) return 0;
  return serveReady(fds);
}

void addPollFds(std::vector<pollfd>& fds) {
  State& st = state();
  if (st.fdsStale) {
    st.fds.clear();
    for (auto& [name, l] : st.listening)
      if (l.listener) st.fds.push_back(pollfd{xproc::pollFd(l.listener), POLLIN, 0});
    st.fdsStale = false;
  }
  fds.insert(fds.end(), st.fds.begin(), st.fds.end());
}

// Only listeners with senders waiting are served: an accept on each would
// cost a socket made and dropped every time the queue is looked at.
int serveReady(std::span<const pollfd> fds) {
  State& st = state();
  std::vector<xproc::Listener*> now;
  for (const pollfd& p : fds)
    if (p.revents & (POLLIN | POLLERR | POLLHUP))
      for (auto& [name, l] : st.listening)
        if (l.listener && xproc::pollFd(l.listener) == p.fd) now.push_back(l.listener);
  if (now.empty()) return 0;
  int delivered = 0;
  ++st.serving;
  // A window procedure run by serve may create or destroy windows; only
  // listeners still open are served.
  for (xproc::Listener* l : now) {
    bool open = false;
    for (auto& [name, still] : st.listening) open = open || still.listener == l;
    if (open) delivered += xproc::serve(l);
  }
  if (--st.serving == 0) {
    for (xproc::Listener* l : st.closeAfterServing) xproc::close(l);
    st.closeAfterServing.clear();
  }
  return delivered;
}

bool waitAndServe(int timeoutMs) {
  std::vector<pollfd> fds;
  addPollFds(fds);
  if (fds.empty()) return false;
  int r;
  do r = ::poll(fds.data(), fds.size(), timeoutMs);
  while (r < 0 && errno == EINTR);
  if (r > 0) serveReady(fds);
  return true;
}

HWND find(const char* className) {
  if (!className || IS_INTRESOURCE(className) || !*className) return {};
  std::string name = socketName(className);
  if (!xproc::exists(name)) return {};
  HWND& h = state().peers[key(className)];
  if (!classOf(h)) {
    auto* p = new Peer{name};
    h = HWND(handles::add(handles::Kind::RemoteWindow, p));
    if (!h) delete p;
  }
  return h;
}

bool isRemote(HWND h) { return handles::kindOf(h.v) == handles::Kind::RemoteWindow; }

bool isAlive(HWND h) {
  const std::string* cls = classOf(h);
  return cls && xproc::exists(*cls);
}

LRESULT send(HWND h, UINT message, WPARAM, LPARAM lParam) {
  const std::string* cls = classOf(h);
  if (!cls || message != WM_COPYDATA) return 0;
  auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (!cds || (cds->cbData && !cds->lpData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::span<const BYTE> bytes(static_cast<const BYTE*>(cds->lpData), cds->cbData);
  return xproc::send(*cls, cds->dwData, bytes).value_or(0);
}

}  // namespace platform::remote
