// Named pipes, threads and their cancellation, and the open and save dialogs
// in their least form.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing.h"
#include "platform/win/commdlg.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"
#include "platform/win/pipes.h"
#include "platform/win/threads.h"
#include "user_testing.h"

namespace {

namespace fs = std::filesystem;

// Gives every test a runtime folder of its own, so its pipes cannot meet those of another test or
// process. PLATFORM_PIPE_NS is cleared because it would name a different folder.
class Pipes : public ::testing::Test {
 protected:
  void SetUp() override {
    static int fixtures = 0;
    // The process id keeps parallel runs apart, the counter keeps fixtures within one run apart.
    root = fs::temp_directory_path() / ("kxpp" + std::to_string(getpid()) + "_" + std::to_string(++fixtures));
    fs::remove_all(root);
    fs::create_directories(root / "run");
    // Replaces the mode instead of adding to it, so the folder ends as 0700 whatever the umask
    // was.
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::unsetenv("PLATFORM_PIPE_NS");
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form does not throw, so a failed clean-up cannot fail the test.
    fs::remove_all(root, ec);
  }
  // Where the layer puts this process's sockets, one file per pipe name. Holds while
  // XDG_RUNTIME_DIR is the one SetUp chose.
  fs::path folder() { return root / "run/winplatform" / ("pipes-" + std::to_string(getpid())); }
  // One instance in message mode, with 2000-byte buffers and a default timeout of 1000 ms. The
  // caller closes the handle, or finds INVALID_HANDLE_VALUE and asks GetLastError.
  static HANDLE makePipe(const char* name) {
    return CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 2000, 2000, 1000,
                            nullptr);
  }
  fs::path root;
};

// Serves one connection: every message read is answered with "re:" and it.
struct Server {
  // Shared by the test and its server thread without a lock. The test sets pipe before
  // CreateThread and reads the other fields after waiting for the thread to end; that order is
  // what keeps it free of races.
  HANDLE pipe = INVALID_HANDLE_VALUE;
  ULONG client = 0;
  DWORD connectError = 0;
  DWORD readError = 0;
  std::vector<std::string> got;
};
// Thread procedure. The exit code tells how far it came: 1 when no client connected, 7 after a
// connection was served to its end.
DWORD serveOne(LPVOID p) {
  auto* s = static_cast<Server*>(p);
  if (!ConnectNamedPipe(s->pipe, nullptr)) {
    s->connectError = GetLastError();
    return 1;
  }
  GetNamedPipeClientProcessId(s->pipe, &s->client);
  char buffer[64];
  DWORD n = 0;
  // Any failed read ends the loop: the client hanging up, or a cancel from another thread.
  // Messages must fit in the 64 bytes.
  while (ReadFile(s->pipe, buffer, sizeof buffer, &n, nullptr)) {
    s->got.emplace_back(buffer, n);
    std::string reply = "re:" + s->got.back();
    WriteFile(s->pipe, reply.data(), static_cast<DWORD>(reply.size()), &n, nullptr);
  }
  // Saved before DisconnectNamedPipe, which may set an error of its own.
  s->readError = GetLastError();
  DisconnectNamedPipe(s->pipe);
  return 7;
}

TEST_F(Pipes, OneCallIsOneMessageEachWay) {
  HANDLE pipe = makePipe("\\\\.\\pipe\\t1");
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  struct stat st;
  // lstat does not follow a link, so this checks the folder itself: it must exist once the first
  // pipe does, closed to everyone but its owner.
  ASSERT_EQ(lstat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  Server s;
  s.pipe = pipe;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, serveOne, &s, 0, &id);
  ASSERT_TRUE(thread);
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  // No client has called yet, so the thread cannot have got past its connect and must still be
  // running.
  EXPECT_EQ(code, STILL_ACTIVE);

  char reply[6] = {};
  DWORD n = 0;
  // The prefix is written PIPE here and pipe above, so its case must not matter. The call
  // connects, sends, reads one reply and hangs up; the five bytes leave out the NUL.
  EXPECT_FALSE(CallNamedPipeA("\\\\.\\PIPE\\t1", const_cast<char*>("hello"), 5, reply, sizeof reply, &n, 1000));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);  // "re:hello" cut to six bytes
  // The reply is eight bytes. The first six are handed over and n counts what was stored, not the
  // full length.
  EXPECT_EQ(std::string(reply, n), "re:hel");
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(s.got, std::vector<std::string>{"hello"});
  // Client and server are threads of one process here, so the client's id is our own.
  EXPECT_EQ(s.client, static_cast<ULONG>(getpid()));
  // CallNamedPipeA closes its end after the reply, which the server's next read sees as a broken
  // pipe.
  EXPECT_EQ(s.readError, ERROR_BROKEN_PIPE);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_TRUE(CloseHandle(pipe));
  // Closing the server handle also removes the socket file, which is why the next call finds no
  // such pipe.
  EXPECT_FALSE(fs::exists(folder() / "t1"));
  // Nobody listens any more.
  EXPECT_FALSE(CallNamedPipeA("\\\\.\\pipe\\t1", const_cast<char*>("x"), 1, reply, sizeof reply, &n, 30));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A runtime folder deeper than a socket address holds (a test tree, a long
// home) still carries pipes.
TEST_F(Pipes, ADeepRuntimeFolderStillCarriesMessages) {
  // The two long parts alone take 120 characters, more than the 108 bytes of sun_path on Linux, so
  // the socket's full path cannot go into an address directly.
  fs::path deep = root / std::string(60, 'd') / std::string(60, 'e') / "run";
  fs::create_directories(deep);
  fs::permissions(deep, fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  HANDLE pipe = makePipe("\\\\.\\pipe\\kx-picker-0123456789abcdef");
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
  Server s;
  s.pipe = pipe;
  HANDLE thread = CreateThread(nullptr, 0, serveOne, &s, 0, nullptr);
  ASSERT_TRUE(thread);
  char reply[16] = {};
  DWORD n = 0;
  EXPECT_TRUE(CallNamedPipeA("\\\\.\\pipe\\kx-picker-0123456789abcdef", const_cast<char*>("deep"), 4, reply,
                             sizeof reply, &n, 1000));
  EXPECT_EQ(std::string(reply, n), "re:deep");
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_TRUE(CloseHandle(pipe));
  // The socket file is gone but its folder stays. The path is spelled out because folder() still
  // points below the fixture's own run folder.
  EXPECT_TRUE(fs::is_empty(deep / "winplatform" / ("pipes-" + std::to_string(getpid()))));
}

TEST_F(Pipes, NamesThatAreNoPlainFileNameAreRefused) {
  // In order: an empty name, a slash, the parent folder, a second backslash, a prefix with forward
  // slashes, and no prefix at all. Letting a separator or dot-dot through could put the socket
  // outside the pipe folder.
  for (const char* name : {"\\\\.\\pipe\\", "\\\\.\\pipe\\a/b", "\\\\.\\pipe\\..", "\\\\.\\pipe\\a\\b", "//./pipe/x",
                           "mynamedpipe"}) {
    EXPECT_EQ(makePipe(name), INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << name;
  }
  // Refusal is required here, but the error code is left open.
  std::string tooLong = "\\\\.\\pipe\\" + std::string(120, 'n');
  EXPECT_EQ(makePipe(tooLong.c_str()), INVALID_HANDLE_VALUE);
}

TEST_F(Pipes, AFolderThatIsNotPrivateIsRefused) {
  // The layer's folder a symlink to another folder of ours.
  fs::create_directories(root / "elsewhere");
  // The target is ours and has mode 0700, so the link itself is the sole reason left to refuse it.
  fs::permissions(root / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory_symlink(root / "elsewhere", root / "run/winplatform");
  EXPECT_EQ(makePipe("\\\\.\\pipe\\s"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Nothing may have been created through the link either.
  EXPECT_TRUE(fs::is_empty(root / "elsewhere"));

  // A folder named to a child that others may enter.
  fs::create_directories(root / "open");
  // Mode 0750: the group may list and enter the folder.
  fs::permissions(root / "open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);
  ::setenv("PLATFORM_PIPE_NS", (root / "open").c_str(), 1);
  char reply[4];
  DWORD n;
  EXPECT_FALSE(CallNamedPipeA("\\\\.\\pipe\\s", const_cast<char*>("x"), 1, reply, sizeof reply, &n, 30));
  // No pipe named s exists there, so getting access denied instead of file not found shows that
  // the folder is judged before the name is looked up.
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ::unsetenv("PLATFORM_PIPE_NS");
}

// A blocked connect or read ends at once when another thread cancels it.
TEST_F(Pipes, CancelEndsABlockedConnectOrRead) {
  // One pipe serves both rounds, so a cancelled connect must leave it fit for the next client.
  HANDLE pipe = makePipe("\\\\.\\pipe\\c");
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  // Without a client the thread blocks in ConnectNamedPipe. With one that connects and sends
  // nothing, it gets through to ReadFile and blocks there.
  for (bool connectFirst : {false, true}) {
    SCOPED_TRACE(connectFirst ? "read" : "connect");
    int client = -1;
    if (connectFirst) {
      // A plain socket stands in for the client. SOCK_SEQPACKET keeps message boundaries, and
      // connect succeeds before the server thread starts because the pipe already listens.
      client = socket(AF_UNIX, SOCK_SEQPACKET, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::string path = (folder() / "c").string();
      // Copies the closing NUL too; path and NUL together must fit in sun_path.
      std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
      ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    Server s;
    s.pipe = pipe;
    HANDLE thread = CreateThread(nullptr, 0, serveOne, &s, 0, nullptr);
    // A null handle is refused and must not disturb the thread just started.
    EXPECT_FALSE(CancelSynchronousIo(HANDLE{}));
    // Until the thread blocks there is nothing to cancel.
    while (!CancelSynchronousIo(thread)) {
      ASSERT_EQ(GetLastError(), ERROR_NOT_FOUND);
      // Serves as a one-millisecond pause between tries and as a check that the thread has not
      // ended by itself, which would make the loop endless.
      ASSERT_EQ(WaitForSingleObject(thread, 1), WAIT_TIMEOUT);
    }
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    // Each round looks at the error of the call that was meant to block.
    EXPECT_EQ(connectFirst ? s.readError : s.connectError, ERROR_OPERATION_ABORTED);
    EXPECT_TRUE(s.got.empty());
    CloseHandle(thread);
    // Closed after the thread has ended, so the read was ended by the cancel and not by a hang-up.
    if (client >= 0) close(client);
  }
  CloseHandle(pipe);
}

// A child started with _spawnl finds our pipes; its process id is the one
// the server sees.
TEST_F(Pipes, ASpawnedChildReachesThePipe) {
  HANDLE pipe = makePipe("\\\\.\\pipe\\child");
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  Server s;
  s.pipe = pipe;
  HANDLE thread = CreateThread(nullptr, 0, serveOne, &s, 0, nullptr);
  // The child takes the folder from PLATFORM_PIPE_NS, which SetUp removed, so the value it finds
  // was put there for the spawn. It waits for the reply before it exits and thereby hangs up.
  const char* code =
      "import os,socket\n"
      "s=socket.socket(socket.AF_UNIX,socket.SOCK_SEQPACKET)\n"
      "s.connect(os.environ['PLATFORM_PIPE_NS']+'/child')\n"
      "s.send(b'from child')\n"
      "s.recv(100)\n";
  // With _P_NOWAIT the result is a process handle, or -1 on failure. The second python3 is the
  // child's argv[0], and the null pointer ends the argument list.
  intptr_t child = _spawnl(_P_NOWAIT, "/usr/bin/python3", "python3", "-c", code, nullptr);
  ASSERT_GT(child, 0);
  HANDLE process(static_cast<uint32_t>(child));
  // serveOne returns after the child has hung up, so its results are complete here.
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(s.got, std::vector<std::string>{"from child"});
  // The server's number is the system's process id, not the handle _spawnl returned, so the handle
  // is translated first.
  EXPECT_EQ(s.client, GetProcessId(process));
  EXPECT_EQ(GetProcessId(GetCurrentProcess()), static_cast<DWORD>(getpid()));
  EXPECT_EQ(GetProcessId(HANDLE{}), 0u);
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
  CloseHandle(thread);
  CloseHandle(pipe);
}

DWORD recordOwnId(LPVOID p) {
  *static_cast<DWORD*>(p) = GetCurrentThreadId();
  return 0;
}

// A creator that does not ask for the id does not wait for the thread to
// run; one that asks gets the id the thread itself sees.
TEST(Threads, TheIdHandedBackIsTheThreadsOwn) {
  for (bool ask : {true, false}) {
    SCOPED_TRACE(ask ? "id asked for" : "no id asked for");
    DWORD seen = 0, handed = 0;
    HANDLE thread = CreateThread(nullptr, 0, recordOwnId, &seen, 0, ask ? &handed : nullptr);
    ASSERT_TRUE(thread);
    // The new thread writes into seen on this stack, so the wait must come before it is read and
    // before it goes out of scope.
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_NE(seen, 0u);
    EXPECT_NE(seen, GetCurrentThreadId());
    if (ask) {
      EXPECT_EQ(handed, seen);
    }
    EXPECT_TRUE(CloseHandle(thread));
  }
}

TEST(FileTitle, NameAfterTheLastSeparator) {
  struct Case {
    const char* path;
    WORD size;
    short result;
    const char* title;
  };
  // The result is 0 on success, the needed size when the buffer is too small, and negative for a
  // path with no file name. For part.kx6 that is 8 characters and a NUL, so 9 against a size of 8.
  const Case cases[] = {
      {"C:\\work\\part.kx6", 64, 0, "part.kx6"}, {"/w/a/b.txt", 64, 0, "b.txt"}, {"plain", 64, 0, "plain"},
      {"/w/part.kx6", 8, 9, nullptr},  // the size it needs with its NUL
      {"/w/", 64, -1, nullptr},        {"", 64, -1, nullptr},
  };
  for (const Case& c : cases) {
    // The marker text shows that a failed call leaves the caller's buffer alone.
    char title[64] = "untouched";
    EXPECT_EQ(GetFileTitleA(c.path, title, c.size), c.result) << c.path;
    EXPECT_STREQ(title, c.title ? c.title : "untouched") << c.path;
  }
}

TEST(FileDialogs, HeadlessAnswersTable) {
  struct Case {
    bool save;
    const char* answer;  // queued; nullptr: none
    const char* folder;
    const char* ext;
    DWORD size;
    BOOL ok;
    const char* path;
    DWORD error;
  };
  // The default extension may come with or without its dot: .kx6 must give part.kx6 and not two
  // dots. The last row needs 9 bytes for /w/a.kx6 and its NUL but offers 5, so it fails with an
  // error instead of counting as a cancel.
  const Case cases[] = {
      {false, "open /w/a.kx6", "/w", nullptr, 260, TRUE, "/w/a.kx6", 0},
      {true, "save part", "/w", ".kx6", 260, TRUE, "/w/part.kx6", 0},       // folder and extension added
      {true, "save /x/part.old", "/w", "kx6", 260, TRUE, "/x/part.old", 0},  // an extension of its own
      {true, "cancel", "/w", "kx6", 260, FALSE, "", 0},
      {false, nullptr, "/w", nullptr, 260, FALSE, "", 0},  // nothing queued: cancelled
      {false, "open /w/a.kx6", "/w", nullptr, 5, FALSE, "", FNERR_BUFFERTOOSMALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? c.answer : "none");
    usertest::CollectFailures collect;
    // Answers and transcript must start empty in each round, because exactly one transcript entry
    // is expected below.
    platform::testing::clearAnswers();
    if (c.answer) platform::testing::pushAnswer(c.answer);
    char name[260] = "";
    char title[260] = "";
    OPENFILENAMEA r;
    r.lStructSize = kOpenFileNameSize;
    // Pairs of label and pattern, each ended by a NUL, with an empty string closing the list. The
    // transcript shows each pair as one filter line.
    r.lpstrFilter = "Drawings\0*.kx6\0All files\0*.*\0\0";
    r.nFilterIndex = 1;
    r.lpstrFile = name;
    r.nMaxFile = c.size;
    r.lpstrFileTitle = title;
    r.nMaxFileTitle = sizeof title;
    r.lpstrInitialDir = c.folder;
    r.lpstrDefExt = c.ext;
    r.Flags = c.save ? OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY : OFN_FILEMUSTEXIST;
    EXPECT_EQ(c.save ? GetSaveFileNameA(&r) : GetOpenFileNameA(&r), c.ok);
    EXPECT_STREQ(name, c.path);
    // A false result with error 0 is a cancel; a nonzero error is a real failure.
    EXPECT_EQ(CommDlgExtendedError(), c.error);
    ASSERT_EQ(platform::testing::transcript().size(), 1u);
    const auto& shown = platform::testing::transcript()[0];
    EXPECT_EQ(shown.kind, c.save ? "save" : "open");
    EXPECT_EQ(shown.type, r.Flags);
    // The extension is reported as the caller passed it, with its dot if it had one.
    EXPECT_EQ(shown.text, std::string("filter=Drawings|*.kx6\nfilter=All files|*.*\nfolder=/w\nname=\next=") +
                              (c.ext ? c.ext : ""));
    if (c.ok) {
      EXPECT_STREQ(title, std::strrchr(c.path, '/') + 1);
      // nFileOffset is the index of the name within the full path: 3 for /w/a.kx6.
      EXPECT_EQ(std::string(name + r.nFileOffset), title);
    }
  }
  platform::testing::clearAnswers();
  OPENFILENAMEA wrong;
  // The size field is how the call tells a usable structure, so a wrong value must be refused with
  // its own error code.
  wrong.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameA(&wrong));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

}  // namespace
