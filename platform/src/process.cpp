// Processes from /proc: the snapshot, process handles, times and waits.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <utility>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/src/kernel_object.h"
#include "platform/src/path_edge.h"
#include "platform/src/pipe_folder.h"
#include "platform/testing.h"
#include "platform/win/kernel.h"

namespace platform::process {
namespace {

namespace handles = platform::handles;

constexpr uint32_t currentProcessPseudo = 0xFFFFFFFFu;

struct Snapshot {
  std::vector<PROCESSENTRY32> entries;
  size_t next = 0;
};

platform::testing::ProcessFilter walkFilter = nullptr;

struct Process {
  int pid = 0;
  bool child = false;
  int pidfd = -1;  // names this process even after its id is reused; -1 without
};

// Open handles of children that took one of our dialog answers.
struct Answering {
  std::mutex lock;
  std::vector<uint32_t> handles;
};
Answering& answering() {
  static auto* a = new Answering;
  return *a;
}
void stopAwaiting(uint32_t h) {
  Answering& a = answering();
  std::lock_guard g(a.lock);
  std::erase(a.handles, h);
}

// Readable once the process has ended (zombies included).
bool pidfdEnded(int pidfd, int timeoutMs) {
  pollfd p{pidfd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0;
}

// Exit codes of children we reaped, until their last handle goes.
struct Children {
  std::mutex lock;
  std::vector<int> running;
  std::map<int, int> exitCodes;
  std::set<int> forgotten;  // running, but no handle left: drop the code when reaped
};
Children& children() {
  static auto* c = new Children;  // used until the end: no destructor order games
  return *c;
}

struct StatFields {
  char state = '?';
  int ppid = 0;
  uint64_t utime = 0, stime = 0, startTime = 0;
  uint32_t threads = 0;
};

// Fields of /proc/<pid>/stat; the name field may hold blanks and ")".
std::optional<StatFields> readStat(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string> f;  // f[0] is field 3 (state)
  size_t i = close + 2;
  while (i < line.size()) {
    size_t e = line.find(' ', i);
    if (e == std::string::npos) e = line.size();
    f.push_back(line.substr(i, e - i));
    i = e + 1;
  }
  if (f.size() < 20) return std::nullopt;
  StatFields s;
  s.state = f[0].empty() ? '?' : f[0][0];
  s.ppid = std::atoi(f[1].c_str());
  s.utime = std::strtoull(f[11].c_str(), nullptr, 10);
  s.stime = std::strtoull(f[12].c_str(), nullptr, 10);
  s.threads = static_cast<uint32_t>(std::strtoul(f[17].c_str(), nullptr, 10));
  s.startTime = std::strtoull(f[19].c_str(), nullptr, 10);
  return s;
}

// Base name of the executable, else the kernel's short name.
std::string processName(int pid) {
  std::string base = "/proc/" + std::to_string(pid);
  char buf[4096];
  ssize_t n = readlink((base + "/exe").c_str(), buf, sizeof buf - 1);
  if (n > 0) {
    std::string exe(buf, static_cast<size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
    return std::string(platform::paths::nameOf(exe));
  }
  std::ifstream in(base + "/comm");
  std::string comm;
  std::getline(in, comm);
  return comm;
}

bool ownedByUs(int pid) {
  struct stat st;
  return stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 && st.st_uid == getuid();
}

// Whether the process shares our folder of window sockets (the same
// runtime folder, display and login session): one in another cannot be
// reached by our windows, as it shows on another screen. An environment we
// cannot read counts as ours.
bool inOurSession(int pid) {
  if (pid == getpid()) return true;  // its environ file is the one we started with
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  if (!in) return true;
  struct Key {
    std::string_view name;
    std::string value;
    bool set = false;
  } keys[] = {{"XDG_RUNTIME_DIR=", {}, false}, {"DISPLAY=", {}, false}, {"XDG_SESSION_ID=", {}, false}};
  bool any = false;
  for (std::string entry; std::getline(in, entry, '\0');) {
    any = true;
    for (Key& k : keys)
      if (entry.starts_with(k.name)) {
        k.value = entry.substr(k.name.size());
        k.set = true;
      }
  }
  if (!any) return true;
  auto value = [](const Key& k) { return k.set ? k.value.c_str() : nullptr; };
  return platform::pipes::windowFolderFor(value(keys[0]), value(keys[1]), value(keys[2])) ==
         platform::pipes::windowFolder();
}

// 100-ns units since 1601 for a time in clock ticks after boot.
FILETIME fileTimeOfTicks(uint64_t ticks, bool sinceBoot) {
  static const uint64_t bootSeconds = [] {
    std::ifstream in("/proc/stat");
    std::string key;
    uint64_t value = 0;
    while (in >> key) {
      if (key == "btime") {
        in >> value;
        break;
      }
      in.ignore(1 << 20, '\n');
    }
    return value;
  }();
  const uint64_t hz = static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
  uint64_t t = ticks * 10000000ull / hz;
  if (sinceBoot) t += (bootSeconds + 11644473600ull) * 10000000ull;
  return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

void fillEntry(PROCESSENTRY32& e, int pid, const StatFields& s, const std::string& name) {
  e = PROCESSENTRY32{};
  e.th32ProcessID = static_cast<DWORD>(pid);
  e.cntThreads = s.threads;
  e.th32ParentProcessID = static_cast<DWORD>(s.ppid);
  e.pcPriClassBase = 8;
  std::snprintf(e.szExeFile, sizeof e.szExeFile, "%s", name.c_str());
}

bool closeSnapshot(uint32_t h) {
  auto* s = static_cast<Snapshot*>(handles::get(h, handles::Kind::Snapshot));
  if (!s || !handles::remove(h, handles::Kind::Snapshot)) return false;
  delete s;
  return true;
}

std::optional<int> reapedExitCode(int pid) {
  Children& c = children();
  std::lock_guard g(c.lock);
  auto it = c.exitCodes.find(pid);
  if (it == c.exitCodes.end()) return std::nullopt;
  return it->second;
}

bool alive(const Process& p) {
  if (p.child) {
    reapChildren();
    return !reapedExitCode(p.pid).has_value();
  }
  // Another parent's process: ended once gone or a zombie.
  if (p.pidfd >= 0) return !pidfdEnded(p.pidfd, 0);
  auto st = readStat(p.pid);
  return st && st->state != 'Z' && st->state != 'X';
}

bool closeProcess(uint32_t h) {
  auto* p = static_cast<Process*>(handles::get(h, handles::Kind::Process));
  if (!p || !handles::remove(h, handles::Kind::Process)) return false;
  stopAwaiting(h);
  if (p->child) {
    Children& c = children();
    std::lock_guard g(c.lock);
    if (!c.exitCodes.erase(p->pid)) c.forgotten.insert(p->pid);
  }
  if (p->pidfd >= 0) close(p->pidfd);
  delete p;
  return true;
}

uint32_t waitProcess(uint32_t h, uint32_t ms) {
  auto* p = static_cast<Process*>(handles::get(h, handles::Kind::Process, ERROR_INVALID_HANDLE));
  if (!p) return WAIT_FAILED;
  Process proc = *p;
  if (!alive(proc)) return WAIT_OBJECT_0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  uint32_t result = WAIT_TIMEOUT;
  for (;;) {
    if (!alive(proc)) {
      result = WAIT_OBJECT_0;
      break;
    }
    auto now = std::chrono::steady_clock::now();
    if (ms != INFINITE && now >= deadline) break;
    if (proc.pidfd >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
      if (pidfdEnded(proc.pidfd, ms == INFINITE || left > 1000 ? 1000 : static_cast<int>(left))) {
        if (proc.child) reapChildren();
        result = WAIT_OBJECT_0;
        break;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return result;
}

const bool registered = [] {
  platform::kernel::registerKind(handles::Kind::Snapshot, closeSnapshot, nullptr);
  platform::kernel::registerKind(handles::Kind::Process, closeProcess, waitProcess);
  return true;
}();

}  // namespace

uint32_t addHandle(int pid, bool child) {
  auto* p = new Process{pid, child, static_cast<int>(syscall(SYS_pidfd_open, pid, 0))};
  if (child) {
    Children& c = children();
    std::lock_guard g(c.lock);
    c.running.push_back(pid);
  }
  uint32_t h = handles::add(handles::Kind::Process, p);
  if (!h) {
    if (p->pidfd >= 0) close(p->pidfd);
    delete p;
  }
  return h;
}

void awaitAnswerFrom(uint32_t handle) {
  if (!handles::get(handle, handles::Kind::Process)) return;
  Answering& a = answering();
  std::lock_guard g(a.lock);
  a.handles.push_back(handle);
}

bool answerAwaited() {
  Answering& a = answering();
  std::lock_guard g(a.lock);
  return !a.handles.empty();
}

bool answeringChildRuns(int ms) {
  std::vector<uint32_t> open;
  {
    Answering& a = answering();
    std::lock_guard g(a.lock);
    open = a.handles;
  }
  for (uint32_t h : open) {
    auto* p = static_cast<Process*>(handles::get(h, handles::Kind::Process));
    if (p && alive(*p)) {
      const Process proc = *p;
      if (proc.pidfd >= 0) pidfdEnded(proc.pidfd, ms);
      else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      if (alive(proc)) return true;
    }
    stopAwaiting(h);
  }
  return false;
}

void reapChildren() {
  Children& c = children();
  std::lock_guard g(c.lock);
  for (size_t i = 0; i < c.running.size();) {
    int status = 0;
    pid_t r = waitpid(c.running[i], &status, WNOHANG);
    if (r == 0) {
      ++i;
      continue;
    }
    int code = 0;
    if (r > 0) code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!c.forgotten.erase(c.running[i])) c.exitCodes[c.running[i]] = code;
    c.running.erase(c.running.begin() + static_cast<ptrdiff_t>(i));
  }
}

}  // namespace platform::process

namespace proc = platform::process;
namespace handles = platform::handles;

namespace {

// The snapshot becomes a handle the caller closes; the table owns it then.
HANDLE handOut(std::unique_ptr<proc::Snapshot> snap) {
  uint32_t h = handles::add(handles::Kind::Snapshot, snap.get());
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  snap.release();
  return HANDLE(h);
}

}  // namespace

PLATFORM_API HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD /*processId*/) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto snap = std::make_unique<proc::Snapshot>();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc"), closedir);
  if (!dir) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  while (dirent* e = readdir(dir.get())) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*end || pid <= 0 || !proc::ownedByUs(static_cast<int>(pid)) || !proc::inOurSession(static_cast<int>(pid)))
      continue;
    auto st = proc::readStat(static_cast<int>(pid));
    if (!st) continue;  // ended meanwhile
    PROCESSENTRY32 entry;
    proc::fillEntry(entry, static_cast<int>(pid), *st, proc::processName(static_cast<int>(pid)));
    if (proc::walkFilter && !proc::walkFilter(entry.th32ProcessID, entry.th32ParentProcessID)) continue;
    snap->entries.push_back(entry);
  }
  return handOut(std::move(snap));
}

namespace platform::process {
namespace {

// Announced programs: "inst-<pid>" in the folder of window sockets, holding
// the executable's base name, share-locked by their process while it runs.
// An entry is made whole (locked, named) under "new-<pid>" and renamed into
// place: a listing by another process between the creation and the lock
// would take an unlocked entry for a dead program's and remove it.
constexpr std::string_view kInstancePrefix = "inst-";
constexpr std::string_view kNewInstancePrefix = "new-";

int& announcedFd() {
  static int fd = -1;
  return fd;
}

// An orderly end takes the entry away; after a crash the next listing does.
struct Announced {
  std::string path;
  int pid = 0;
  ~Announced() {
    if (pid == getpid()) ::unlink(path.c_str());  // never a forked child's parent's
  }
};
Announced& announced() {
  static Announced a;
  return a;
}

// Whether the process behind the entry still holds it; a stale entry (its
// process ended, the lock went with it) is removed.
bool entryHeld(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  // Only the entry looked at: a new program under the same id may have put
  // its own in place meanwhile.
  struct stat opened {}, now {};
  if (!held && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &now) == 0 && opened.st_dev == now.st_dev &&
      opened.st_ino == now.st_ino)
    ::unlink(path.c_str());
  ::close(fd);
  return held;
}

}  // namespace
}  // namespace platform::process

bool platform::announceInstance() {
  int& fd = proc::announcedFd();
  if (fd >= 0) return true;
  std::string folder = platform::pipes::windowFolder();
  if (!platform::pipes::makePrivateFolder(platform::pipes::userFolder()) ||
      !platform::pipes::makePrivateFolder(folder))
    return false;
  const std::string id = std::to_string(getpid());
  const std::string path = folder + "/" + std::string(proc::kInstancePrefix) + id,
                    made = folder + "/" + std::string(proc::kNewInstancePrefix) + id;
  ::unlink(made.c_str());  // a dead process's, under a reused id
  int f = ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (f < 0) return false;
  const std::string name = proc::processName(getpid());
  // The rename replaces a dead process's entry under a reused id.
  if (::flock(f, LOCK_SH) != 0 || ::write(f, name.data(), name.size()) != static_cast<ssize_t>(name.size()) ||
      ::rename(made.c_str(), path.c_str()) != 0) {
    ::close(f);
    ::unlink(made.c_str());
    return false;
  }
  fd = f;
  proc::announced().path = path;
  proc::announced().pid = getpid();
  return true;
}

HANDLE platform::createInstanceSnapshot() {
  auto snap = std::make_unique<proc::Snapshot>();
  const std::string folder = platform::pipes::windowFolder();
  if (DIR* dir = ::opendir(folder.c_str())) {
    std::vector<std::string> entries;
    while (dirent* e = ::readdir(dir))
      if (std::string_view(e->d_name).starts_with(proc::kInstancePrefix)) entries.push_back(e->d_name);
    ::closedir(dir);
    for (const std::string& entry : entries) {
      char* end = nullptr;
      long pid = std::strtol(entry.c_str() + proc::kInstancePrefix.size(), &end, 10);
      if (*end || pid <= 0) continue;
      const std::string path = folder + "/" + entry;
      // Our own entry is locked through our own descriptor: it counts as held.
      if (pid != getpid() && !proc::entryHeld(path)) continue;
      if (pid == getpid() && proc::announcedFd() < 0) continue;
      auto st = proc::readStat(static_cast<int>(pid));
      if (!st) continue;
      std::ifstream in(path);
      std::string name;
      std::getline(in, name);
      PROCESSENTRY32 out;
      proc::fillEntry(out, static_cast<int>(pid), *st, name);
      if (proc::walkFilter && !proc::walkFilter(out.th32ProcessID, out.th32ParentProcessID)) continue;
      snap->entries.push_back(out);
    }
  }
  return handOut(std::move(snap));
}

namespace {
BOOL snapshotEntry(HANDLE snapshot, LPPROCESSENTRY32 entry, bool first) {
  auto* s = static_cast<proc::Snapshot*>(handles::get(snapshot.v, handles::Kind::Snapshot, ERROR_INVALID_HANDLE));
  if (!s) return FALSE;
  if (!entry || entry->dwSize != sizeof(PROCESSENTRY32)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  if (first) s->next = 0;
  if (s->next >= s->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *entry = s->entries[s->next++];
  return TRUE;
}
}  // namespace

PLATFORM_API BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry) { return snapshotEntry(snapshot, entry, true); }
PLATFORM_API BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry) { return snapshotEntry(snapshot, entry, false); }

PLATFORM_API DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
PLATFORM_API HANDLE GetCurrentProcess() { return HANDLE(proc::currentProcessPseudo); }

PLATFORM_API HANDLE OpenProcess(DWORD /*access*/, BOOL /*inheritHandle*/, DWORD processId) {
  int pid = static_cast<int>(processId);
  struct stat st;
  if (pid <= 0 || stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HANDLE();
  }
  if (st.st_uid != getuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return HANDLE();
  }
  uint32_t h = proc::addHandle(pid, false);
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return HANDLE(h);
}

namespace {
// The pid behind a process handle or the pseudo handle; 0 when invalid.
int pidOf(HANDLE process, bool* child = nullptr) {
  if (process.v == proc::currentProcessPseudo) {
    if (child) *child = false;
    return getpid();
  }
  auto* p = static_cast<proc::Process*>(handles::get(process.v, handles::Kind::Process, ERROR_INVALID_HANDLE));
  if (!p) return 0;
  if (child) *child = p->child;
  return p->pid;
}
}  // namespace

int platform::process::pidOfHandle(uint32_t h) { return pidOf(HANDLE(h)); }

PLATFORM_API BOOL GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel,
                                  FILETIME* user) {
  int pid = pidOf(process);
  if (!pid) return FALSE;
  auto st = proc::readStat(pid);
  if (!st) {
    SetLastError(ERROR_ACCESS_DENIED);  // the process has ended and gone
    return FALSE;
  }
  if (creation) *creation = proc::fileTimeOfTicks(st->startTime, true);
  if (exit) *exit = FILETIME{};
  if (kernel) *kernel = proc::fileTimeOfTicks(st->stime, false);
  if (user) *user = proc::fileTimeOfTicks(st->utime, false);
  return TRUE;
}

PLATFORM_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  bool child = false;
  int pid = pidOf(process, &child);
  if (!pid) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (child) {
    proc::reapChildren();
    if (auto code = proc::reapedExitCode(pid)) {
      *exitCode = static_cast<DWORD>(*code);
      return TRUE;
    }
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  // Another parent's process: only whether it still runs is known.
  auto* p = static_cast<proc::Process*>(handles::get(process.v, handles::Kind::Process));
  *exitCode = proc::alive(p ? *p : proc::Process{pid, false}) ? STILL_ACTIVE : 0;
  return TRUE;
}

void platform::testing::setProcessFilter(ProcessFilter accept) { proc::walkFilter = accept; }
