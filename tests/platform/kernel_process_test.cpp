#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/crt.h"
#include "platform/win/kernel.h"
#include "tests/platform/kernel_test_util.h"

namespace {

const std::string peer = std::string(KX_TEST_BIN_DIR) + "/KxPeer";

uint64_t ticksOf(FILETIME t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// The snapshot entry of a process whose name contains `part` without case.
std::vector<PROCESSENTRY32> findByName(const char* part) {
  std::vector<PROCESSENTRY32> found;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32 e;
  for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
    if (strcasestr(e.szExeFile, part)) found.push_back(e);
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  CloseHandle(snap);
  return found;
}

// The children of ours whose short name is `name`, read from /proc; ended
// ones not yet waited for too, unless `live`.
std::vector<pid_t> childrenNamed(const std::string& name, bool live = false) {
  std::vector<pid_t> found;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid() && stat.substr(open + 1, close - open - 1) == name && !(live && state == 'Z'))
      found.push_back(std::atoi(stat.c_str()));
  }
  return found;
}
// One of them; 0 when none.
pid_t childRunning(const std::string& name) {
  const std::vector<pid_t> found = childrenNamed(name);
  return found.empty() ? 0 : found.front();
}

// The helpers a test started, ended and waited for when it leaves, by
// whatever assertion: left running, they would outlive the test by their
// sleep and stay listed for the tests after it.
struct Peers {
  std::vector<HANDLE> handles;
  HANDLE start(const char* mode, const char* arg) {
    const intptr_t child = _spawnl(_P_NOWAIT, peer.c_str(), "KxPeer", mode, arg, nullptr);
    if (child <= 0) return HANDLE{};
    handles.emplace_back(static_cast<uint32_t>(child));
    return handles.back();
  }
  ~Peers() {
    for (pid_t left : childrenNamed("KxPeer", true)) ::kill(left, SIGKILL);
    for (HANDLE h : handles) {
      WaitForSingleObject(h, 10000);
      CloseHandle(h);
    }
  }
};

// The announced programs of this display and session, by process id.
std::vector<PROCESSENTRY32> announced() {
  std::vector<PROCESSENTRY32> found;
  HANDLE snap = platform::createInstanceSnapshot();
  if (snap == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32 e;
  for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e)) found.push_back(e);
  CloseHandle(snap);
  return found;
}
// Our children among them.
std::vector<PROCESSENTRY32> announcedChildren() {
  std::vector<PROCESSENTRY32> ours;
  for (const PROCESSENTRY32& e : announced())
    if (e.th32ParentProcessID == static_cast<DWORD>(getpid())) ours.push_back(e);
  return ours;
}

// Programs are found by what they announced, not by walking every process:
// one that only runs is not listed, one that announced is, under its
// executable's name, until it ends; a killed one's entry goes at the next
// listing.
TEST(KernelProcess, InstanceSnapshotListsAnnouncedProgramsUntilTheyEnd) {
  Peers peers;
  HANDLE quiet = peers.start("sleep", "20000"), loud = peers.start("announce", "20000");
  ASSERT_TRUE(quiet.v && loud.v);
  std::vector<PROCESSENTRY32> ours;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((ours = announcedChildren()).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(ours.size(), 1u);  // the quiet one is never listed
  EXPECT_STREQ(ours[0].szExeFile, "KxPeer");
  const pid_t pid = static_cast<pid_t>(ours[0].th32ProcessID);
  EXPECT_EQ(announcedChildren().size(), 1u);  // a second listing keeps a live one

  ::kill(pid, SIGKILL);
  EXPECT_EQ(WaitForSingleObject(loud, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(announcedChildren().empty());
}

// Programs that start while another lists them (a second start checking
// for a first, the edition check): each is listed, whole and named, never
// removed as a dead program's entry in the instant it is being made.
TEST(KernelProcess, ProgramsAnnouncingWhileAnotherListsAreAllListed) {
  kxtest::TempDir runtime;
  kxtest::EnvSet own("XDG_RUNTIME_DIR", runtime.path.c_str());
  Peers peers;
  ASSERT_TRUE(peers.start("list", "60000").v);
  constexpr size_t kAnnouncers = 40;
  for (size_t i = 0; i < kAnnouncers; ++i) ASSERT_TRUE(peers.start("announce", "60000").v);
  // The announcers are running once they are all our live children.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<PROCESSENTRY32> ours;
  while ((ours = announcedChildren()).size() < kAnnouncers && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ours.size(), kAnnouncers);
  for (const PROCESSENTRY32& e : ours) EXPECT_STREQ(e.szExeFile, "KxPeer") << e.th32ProcessID;
}

TEST(KernelProcess, SnapshotFindsAChildByNameWithoutCase) {
  intptr_t child = _spawnl(_P_NOWAIT, peer.c_str(), "KxPeer", "sleep", "20000", nullptr);
  ASSERT_GT(child, 0);
  HANDLE h(static_cast<uint32_t>(child));

  // Other tests may run helpers of the same name meanwhile: ours is our child.
  std::vector<PROCESSENTRY32> found;
  for (const PROCESSENTRY32& e : findByName("kxpeer"))
    if (e.th32ParentProcessID == GetCurrentProcessId()) found.push_back(e);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_STREQ(found[0].szExeFile, "KxPeer");
  EXPECT_GE(found[0].cntThreads, 1u);
  EXPECT_FALSE(findByName(("platform_tests")).empty());  // ourselves

  // The child was created after us, as the hand-off compares.
  FILETIME ours, theirs, exitTime, kernel, user;
  ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &ours, &exitTime, &kernel, &user));
  HANDLE opened = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, found[0].th32ProcessID);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(GetProcessTimes(opened, &theirs, &exitTime, &kernel, &user));
  EXPECT_GE(ticksOf(theirs), ticksOf(ours));
  // FILETIME counts from 1601: any time after 2020 is beyond this.
  EXPECT_GT(ticksOf(ours), 132223104000000000ull);
  EXPECT_EQ(ticksOf(exitTime), 0u);
  EXPECT_TRUE(CloseHandle(opened));

  EXPECT_EQ(WaitForSingleObject(h, 10), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  kill(static_cast<pid_t>(found[0].th32ProcessID), SIGTERM);
  EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));  // stale now
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A process with another folder of window sockets is out of reach of our
// windows (a start there must not wait to hand its document to it): the
// snapshot leaves it out, and keeps one that shares ours.
TEST(KernelProcess, SnapshotListsOnlyProcessesSharingOurWindowSockets) {
  kxtest::TempDir other;
  struct Saved {
    const char* name;
    bool set = false;
    std::string value;
  } saved[] = {{"XDG_RUNTIME_DIR", false, {}}, {"DISPLAY", false, {}}, {"XDG_SESSION_ID", false, {}}};
  for (Saved& v : saved)
    if (const char* was = std::getenv(v.name)) v.set = true, v.value = was;
  setenv("DISPLAY", ":5", 1);
  setenv("XDG_SESSION_ID", "2", 1);
  struct Case {
    const char* what;
    const char* var;  // set for the child only; null: none
    std::string value;
    bool listed;
  } cases[] = {{"same sockets", nullptr, "", true},
               {"another socket folder", "XDG_RUNTIME_DIR", other.path, false},
               {"another display", "DISPLAY", ":6", false},
               {"the same display's screen", "DISPLAY", ":5.0", true},
               {"another login session", "XDG_SESSION_ID", "9", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string before = c.var && std::getenv(c.var) ? std::getenv(c.var) : "";
    if (c.var) setenv(c.var, c.value.c_str(), 1);
    intptr_t child = _spawnl(_P_NOWAIT, peer.c_str(), "KxPeer", "sleep", "20000", nullptr);
    if (c.var) setenv(c.var, before.c_str(), 1);
    ASSERT_GT(child, 0);
    HANDLE h(static_cast<uint32_t>(child));
    // Ours once it runs the helper, read past the snapshot.
    pid_t pid = 0;
    for (int i = 0; i < 500 && !pid; ++i) {
      pid = childRunning("KxPeer");
      if (!pid) usleep(10000);
    }
    ASSERT_NE(pid, 0);
    bool listed = false;
    for (const PROCESSENTRY32& e : findByName("kxpeer")) listed = listed || e.th32ProcessID == DWORD(pid);
    EXPECT_EQ(listed, c.listed);
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    CloseHandle(h);
  }
  for (const Saved& v : saved)
    if (v.set) setenv(v.name, v.value.c_str(), 1);
    else unsetenv(v.name);
}

TEST(KernelProcess, SpawnPassesArgumentsExactlyAndWaitsEndWithTheChild) {
  kxtest::TempDir dir;
  std::string out = dir / "args";
  std::vector<std::string> args = {"two words", "a;b", "$HOME", "*", "\"quoted\"", ""};
  intptr_t child = _spawnl(_P_NOWAIT, peer.c_str(), "KxPeer", "args", out.c_str(), args[0].c_str(), args[1].c_str(),
                           args[2].c_str(), args[3].c_str(), args[4].c_str(), args[5].c_str(), nullptr);
  ASSERT_GT(child, 0);
  HANDLE h(static_cast<uint32_t>(child));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  DWORD code = 99;
  ASSERT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(h);

  std::string expected;
  for (const std::string& a : args) expected += a + '\0';
  EXPECT_EQ(kxtest::readFile(out), expected);
}

TEST(KernelProcess, WaitOnAnotherParentsProcessEndsWhenItExits) {
  // Started behind the layer's back and opened by id, as another instance
  // would be: the layer must not reap it, and it stays a zombie meanwhile.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sleep", "sleep", "0.3", static_cast<char*>(nullptr));
    _exit(127);
  }
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  ASSERT_TRUE(h);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);  // ends while a zombie too
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ASSERT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_NE(code, STILL_ACTIVE);
  CloseHandle(h);
  int status;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
}

TEST(KernelProcess, SpawnWaitAndFailures) {
  EXPECT_EQ(_spawnl(_P_WAIT, peer.c_str(), "KxPeer", "exit", "7", nullptr), 7);
  errno = 0;
  EXPECT_EQ(_spawnl(_P_NOWAIT, "/nonexistent/program", "x", nullptr), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(_spawnl(5, peer.c_str(), "KxPeer", nullptr), -1);

  EXPECT_FALSE(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0));
  if (getuid() != 0) {
    EXPECT_FALSE(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 1));  // another user's (init)
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 e;
  e.dwSize = 8;
  EXPECT_FALSE(Process32First(snap, &e));
  EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
  EXPECT_EQ(WaitForSingleObject(snap, 0), WAIT_FAILED);  // snapshots are never signalled
  CloseHandle(snap);
}

TEST(KernelProcess, HandleTakingCallsRefuseNullStaleAndWrongKindHandles) {
  HANDLE stale = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_TRUE(CloseHandle(stale));
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_TRUE(process);
  struct Case {
    const char* what;
    HANDLE h;
    bool isProcess, isSnapshot;
  } cases[] = {
      {"null", HANDLE(), false, false},
      {"-1", INVALID_HANDLE_VALUE, false, false},
      {"stale", stale, false, false},
      {"garbage", HANDLE(0x0C0DE123), false, false},
      {"process", process, true, false},
      {"snapshot", snapshot, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PROCESSENTRY32 e;
    if (!c.isSnapshot) {
      EXPECT_FALSE(Process32First(c.h, &e));
      EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
      EXPECT_FALSE(Process32Next(c.h, &e));
    }
    if (!c.isProcess) {
      FILETIME t[4];
      if (c.h != INVALID_HANDLE_VALUE) {  // -1 is this process, as on Windows
        EXPECT_FALSE(GetProcessTimes(c.h, &t[0], &t[1], &t[2], &t[3]));
        DWORD code;
        EXPECT_FALSE(GetExitCodeProcess(c.h, &code));
      }
      EXPECT_EQ(WaitForSingleObject(c.h, 0), WAIT_FAILED);
    }
    // Kernel handles are no modules.
    HMODULE asModule(c.h.v);
    EXPECT_EQ(GetProcAddress(asModule, "GetLastError"), nullptr);
    EXPECT_FALSE(FreeLibrary(asModule));
    char buf[MAX_PATH];
    if (c.h) {
      EXPECT_EQ(GetModuleFileNameA(asModule, buf, sizeof buf), 0u);
    }
  }
  EXPECT_TRUE(CloseHandle(process));
  EXPECT_TRUE(CloseHandle(snapshot));
  EXPECT_FALSE(CloseHandle(snapshot));
}

TEST(KernelModule, ProgramFileNameComesFromProc) {
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(HMODULE(), buf, sizeof buf);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::string(buf, n), std::string(KX_TEST_BIN_DIR) + "/platform_tests");
  char small[5];
  EXPECT_EQ(GetModuleFileNameA(HMODULE(), small, sizeof small), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small), std::string(buf, 4));
}

}  // namespace
