/*
 * Runs the xproc message passing over Unix sockets end to end: a listener hands an accepted packet
 * to a callback, and the callback's result travels back as the return value of send. The fixture
 * points the environment at a temporary folder, the recorder callback writes what arrived into a
 * Received, and serveUntil pumps the listener. An answer comes only while the listener is being
 * served, so a test that expects one sends from a child process or a std::async thread and serves
 * on its own thread. Sends that are expected to fail early, and exists probes, run directly on the
 * test thread.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/xproc.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"
#include "tests/platform/kernel_test_util.h"

namespace {

namespace xproc = platform::xproc;

// The same value is spelled out as text in the argument list for KxPeer further down, so the two
// must change together.
constexpr ULONG_PTR tagPELM = 0x50454C4D;  // "PELM", most significant byte first

// Counts the calls but keeps only the last packet, so a check on dwData or bytes says something
// about one packet only while calls is known to be 1. Tests reset calls by hand when they reuse
// the record.
struct Received {
  int calls = 0;
  ULONG_PTR dwData = 0;
  std::vector<BYTE> bytes;
};

// The callback holds r by reference and result by value, so the Received has to outlive the
// listener; the tests declare it first for that reason.
xproc::Receiver recorder(Received& r, LRESULT result) {
  return [&r, result](ULONG_PTR dwData, std::span<const BYTE> bytes) {
    ++r.calls;
    r.dwData = dwData;
    // The span is only a view, so the bytes are copied out to be compared after the callback has
    // returned. An earlier packet's bytes are replaced, not appended to.
    r.bytes.assign(bytes.begin(), bytes.end());
    return result;
  };
}

// Serves until `done` holds or the time is up, as a message loop would.
template <class Done>
void serveUntil(xproc::Listener* l, Done done, int ms = 10000) {
  // Running out of time is not reported here: the function just returns, and the caller's next
  // expectation has to show the failure.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < end) {
    pollfd p{xproc::pollFd(l), POLLIN, 0};
    // The wait is cut into slices of 20 ms so that done is asked again even when no packet
    // arrives, as when it watches a future that fails without reaching the callback.
    if (poll(&p, 1, 20) > 0) xproc::serve(l);
  }
}

class Xproc : public ::testing::Test {
 protected:
  kxtest::TempDir dir;
  // The display and session name the sockets' folder: the suite's own,
  // given back after.
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  // These members are initialised before SetUp runs, so they hold the values from before the test.
  // An unset variable is kept as an empty string, which TearDown turns back into an unset one.
  std::string session = std::getenv("XDG_SESSION_ID") ? std::getenv("XDG_SESSION_ID") : "";
  // The display ":7" appears in the socket path as "display-%3a7", and with the session variable
  // unset the folder name has no session part. socketFile relies on both.
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
    setenv("DISPLAY", ":7", 1);
    unsetenv("XDG_SESSION_ID");
  }
  void TearDown() override {
    // A failed ASSERT leaves the test body early, so the filter is cleared here too; otherwise it
    // would go on rejecting peers in the next test.
    xproc::testing::setPeerUidFilter(nullptr);
    for (auto [name, value] : {std::pair{"DISPLAY", &display}, std::pair{"XDG_SESSION_ID", &session}})
      if (value->empty()) unsetenv(name);
      else setenv(name, value->c_str(), 1);
  }
  // The name must be given as it stands on disk, lower-cased and escaped: "mpKestrune" is looked
  // up as "mpkestrune".
  std::string socketFile(const std::string& name) { return dir / ("winplatform/display-%3a7/wnd-" + name); }
};

TEST_F(Xproc, TwoProcessesHandOverADocumentNameByteForByte) {
  Received got;
  xproc::Listener* l = xproc::listen("mpKestrune", recorder(got, 1));
  ASSERT_NE(l, nullptr);
  struct stat st;
  ASSERT_EQ(stat((dir / "winplatform").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A cp1252 name with blanks, quotes and a backslash, and its NUL.
  const std::string name = std::string("\"C:\\Docs\\Plan \xE9tage.kx6\"") + '\0';
  // The name ends in a NUL, which a command-line argument cannot carry, so it goes to the child as
  // hex digits: the quote becomes 22, 0xE9 becomes e9 and the NUL 00.
  std::string hex;
  // The unsigned type matters: as a negative char, 0xE9 would be widened with its sign and print
  // as ffffffe9, which does not fit the three-byte buffer.
  for (unsigned char c : name) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  std::string peer = std::string(KX_TEST_BIN_DIR) + "/KxPeer";
  // The child must run alongside this process, since its send needs the loop below to serve it.
  // The class name is in capitals to show that case does not count.
  intptr_t child = _spawnl(_P_NOWAIT, peer.c_str(), "KxPeer", "send", "MPKESTRUNE", "0x50454C4D", hex.c_str(), nullptr);
  ASSERT_GT(child, 0);
  HANDLE h(static_cast<uint32_t>(child));
  serveUntil(l, [&] { return got.calls > 0; });
  // The loop above ends as soon as the callback has run; this wait gives the child time to take
  // the answer and exit before its exit code is read.
  ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  CloseHandle(h);

  EXPECT_EQ(got.calls, 1);
  EXPECT_EQ(got.dwData, tagPELM);
  EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), name);
  EXPECT_EQ(code, 1u);  // the sender received our result
  xproc::close(l);
  EXPECT_FALSE(kxtest::exists(socketFile("mpkestrune")));
}

TEST_F(Xproc, SocketFolderThatIsNotPrivateIsRefused) {
  std::string folder = dir / "winplatform";
  std::string elsewhere = dir / "elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  // The mode cases call chmod after mkdir because the umask trims the mode given to mkdir: under
  // umask 077, 0755 would come out as 0700, a folder that is private after all.
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"symlink to a private folder", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0); }},
      {"mode 0755", [&] { ASSERT_EQ(mkdir(folder.c_str(), 0755), 0); chmod(folder.c_str(), 0755); }},
      {"mode 0710", [&] { ASSERT_EQ(mkdir(folder.c_str(), 0710), 0); chmod(folder.c_str(), 0710); }},
      {"a plain file", [&] { kxtest::writeFile(folder, ""); }},
  };
  for (const Case& c : cases) {
    // remove_all deletes a symlink itself and not what it points to, so "elsewhere" survives from
    // the first case for the checks in the later ones.
    std::filesystem::remove_all(folder);
    c.make();
    Received got;
    // Cleared so that the code checked below must come from this listen and not from the previous
    // case.
    SetLastError(0);
    EXPECT_EQ(xproc::listen("mpKestrune", recorder(got, 1)), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.what;
    EXPECT_FALSE(xproc::exists("mpKestrune")) << c.what;
    const BYTE b[] = {1};
    EXPECT_FALSE(xproc::send("mpKestrune", 0, b).has_value()) << c.what;
    // A default-constructed directory_iterator is the end iterator, so equality means "elsewhere"
    // is empty: nothing was created through the symlink.
    EXPECT_EQ(std::filesystem::directory_iterator(elsewhere), std::filesystem::directory_iterator()) << c.what;
  }
  // Without XDG_RUNTIME_DIR the folder is per user under /tmp.
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(xproc::socketFolder(), "/tmp/winplatform-" + std::to_string(geteuid()) + "/display-%3a7");
}

// The sockets are per display and login session: a program on another
// screen is never found nor handed a document; the same display named with
// its screen number is the same.
TEST_F(Xproc, OnlyProgramsOnTheSameDisplayAndSessionMeet) {
  setenv("XDG_SESSION_ID", "3", 1);
  Received got;
  xproc::Listener* l = xproc::listen("mpKestrune", recorder(got, 1));
  ASSERT_NE(l, nullptr);
  const std::string socket = dir / "winplatform/display-%3a7-session-3/wnd-mpkestrune";
  EXPECT_TRUE(kxtest::exists(socket));
  struct Case {
    const char* display;
    const char* session;  // null: unset
    bool meets;
  } cases[] = {
      {":7", "3", true},   {":7.0", "3", true}, {":8", "3", false},
      {":7", "4", false},  {":7", nullptr, false}, {"", "3", false},
  };
  // The listener stays where it was opened while the environment changes around it, so these cases
  // show that exists and send work out the folder anew from the current variables.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.display) + " session " + (c.session ? c.session : "unset"));
    setenv("DISPLAY", c.display, 1);
    if (c.session) setenv("XDG_SESSION_ID", c.session, 1);
    else unsetenv("XDG_SESSION_ID");
    EXPECT_EQ(xproc::exists("mpKestrune"), c.meets);
    if (!c.meets) {
      const BYTE b[] = {'x', 0};
      EXPECT_FALSE(xproc::send("mpKestrune", tagPELM, b, 200).has_value());
    }
  }
  EXPECT_EQ(got.calls, 0);
  // The last case left DISPLAY empty; the listener's own display and session are put back before
  // it is closed.
  setenv("DISPLAY", ":7", 1);
  setenv("XDG_SESSION_ID", "3", 1);
  xproc::close(l);
  EXPECT_FALSE(kxtest::exists(socket));
}

TEST_F(Xproc, ADeepRuntimeFolderStillCarriesPackets) {
  // The two parts alone make 121 characters with their separator, more than the 108 bytes Linux
  // gives sun_path, so the full socket path cannot be put into an address directly.
  const std::string deep = dir / (std::string(60, 'd') + "/" + std::string(60, 'e'));
  std::filesystem::create_directories(deep);
  std::filesystem::permissions(deep, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  Received got;
  xproc::Listener* l = xproc::listen("mpKestrune", recorder(got, 5));
  ASSERT_NE(l, nullptr) << GetLastError();
  EXPECT_TRUE(xproc::exists("mpKestrune"));
  const BYTE name[] = {'a', 0};
  // The launch policy forces a thread. A deferred call would start only at get(), and the loop
  // below would never see the future as ready.
  auto sent = std::async(std::launch::async, [&] { return xproc::send("mpKestrune", tagPELM, name, 3000); });
  serveUntil(l, [&] { return sent.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
  EXPECT_EQ(sent.get(), std::optional<LRESULT>(5));
  EXPECT_EQ(got.calls, 1);
  xproc::close(l);
}

// These filters replace the peer's uid on one side of the connection: listenerSide is true when
// the listener checks a sender, false when a sender checks the listener. Adding 1 makes the peer
// look like another user.
uint32_t foreignOnListenerSide(bool listenerSide, uint32_t uid) { return listenerSide ? uid + 1 : uid; }
uint32_t foreignOnSenderSide(bool listenerSide, uint32_t uid) { return listenerSide ? uid : uid + 1; }

TEST_F(Xproc, PeersOfAnotherUserAreDropped) {
  Received got;
  xproc::Listener* l = xproc::listen("mpKestrune", recorder(got, 1));
  ASSERT_NE(l, nullptr);
  const BYTE name[] = {'a', 0};

  xproc::testing::setPeerUidFilter(foreignOnListenerSide);
  auto sent = std::async(std::launch::async, [&] {
    auto r = xproc::send("mpKestrune", tagPELM, name, 3000);
    // The last error is read on the sending thread, since it belongs to the thread whose call
    // failed.
    return std::make_pair(r, GetLastError());
  });
  serveUntil(l, [&] { return sent.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
  auto [result, error] = sent.get();
  EXPECT_FALSE(result.has_value());
  // The listener drops the connection without an answer, which the sender sees as a broken pipe
  // and not as a time-out.
  EXPECT_EQ(error, ERROR_BROKEN_PIPE);
  EXPECT_EQ(got.calls, 0);

  // The sender refuses a listener of another user before sending anything.
  xproc::testing::setPeerUidFilter(foreignOnSenderSide);
  SetLastError(0);
  EXPECT_FALSE(xproc::send("mpKestrune", tagPELM, name, 3000).has_value());
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(xproc::exists("mpKestrune"));
  xproc::serve(l);
  EXPECT_EQ(got.calls, 0);

  // With the filter gone the same listener must still work, so dropping foreign peers has not
  // disturbed it.
  xproc::testing::setPeerUidFilter(nullptr);
  auto ok = std::async(std::launch::async, [&] { return xproc::send("mpKestrune", tagPELM, name, 3000); });
  serveUntil(l, [&] { return got.calls > 0; });
  EXPECT_EQ(ok.get(), std::optional<LRESULT>(1));
  xproc::close(l);
}

TEST_F(Xproc, OneListenerPerClassAndDeadSocketsAreRemoved) {
  Received got;
  xproc::Listener* first = xproc::listen("mpKestrune", recorder(got, 1));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(xproc::exists("MPKestrune"));
  EXPECT_EQ(xproc::listen("mpkestrune", recorder(got, 2)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // A start-up polls for the class while the owner is still busy: probes
  // beyond the owner's backlog answer at once instead of waiting.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(xproc::exists("mpKestrune")) << i;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  xproc::serve(first);  // the probes leave nothing to deliver
  EXPECT_EQ(got.calls, 0);
  xproc::close(first);
  EXPECT_FALSE(xproc::exists("mpKestrune"));

  // A socket left by a process that died: nobody answers, so it goes.
  std::string stale = socketFile("mpkestrune");
  // Closing a bound Unix socket leaves its file behind, which imitates a dead owner. The bind
  // needs the folder that the first listener created, so this part has to come after it.
  int s = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, stale.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  close(s);
  ASSERT_TRUE(kxtest::exists(stale));
  const BYTE b[] = {1};
  EXPECT_FALSE(xproc::send("mpKestrune", 0, b).has_value());
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(kxtest::exists(stale));

  // A class name cannot reach outside the folder.
  xproc::Listener* odd = xproc::listen("../Odd Class", recorder(got, 1));
  ASSERT_NE(odd, nullptr);
  // The slash becomes %2f and the blank %20 while the dots stay, so the name remains a single path
  // component.
  EXPECT_TRUE(kxtest::exists(socketFile("..%2fodd%20class")));
  xproc::close(odd);
  EXPECT_EQ(xproc::listen(std::string(200, 'x'), recorder(got, 1)), nullptr);
  EXPECT_EQ(xproc::listen("", recorder(got, 1)), nullptr);
}

TEST_F(Xproc, PacketSizesTimeOutsAndMalformedPackets) {
  Received got;
  xproc::Listener* l = xproc::listen("mpKestrune", recorder(got, -7));
  ASSERT_NE(l, nullptr);

  // Exactly maxBytes must pass and one byte more must be refused. The last byte differs from the
  // fill, so a lost or shifted end would show.
  std::vector<BYTE> largest(xproc::maxBytes, 0xAB);
  largest.back() = 0;
  auto big = std::async(std::launch::async, [&] { return xproc::send("mpKestrune", ~ULONG_PTR(0), largest); });
  serveUntil(l, [&] { return got.calls > 0; });
  EXPECT_EQ(big.get(), std::optional<LRESULT>(-7));  // the 64-bit result arrives whole
  EXPECT_EQ(got.dwData, ~ULONG_PTR(0));
  EXPECT_EQ(got.bytes, largest);

  std::vector<BYTE> tooBig(xproc::maxBytes + 1);
  EXPECT_FALSE(xproc::send("mpKestrune", 0, tooBig).has_value());
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Nobody serves: the sender gives up after its time.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(xproc::send("mpKestrune", 0, std::span<const BYTE>(largest).first(4), 200).has_value());
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // Its packet, still queued, is not delivered once it has gone.
  got.calls = 0;
  xproc::serve(l);
  EXPECT_EQ(got.calls, 0);

  // Packets whose count disagrees with their bytes, or too short, are dropped.
  for (std::vector<BYTE> raw : {std::vector<BYTE>{1, 2, 3}, std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1}}) {
    // The first packet has three bytes, too few for a header. The second holds eight zero bytes of
    // dwData, a little-endian count of 9 and then a single byte.
    int s = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, socketFile("mpkestrune").c_str());
    // The connection and the packet are queued by the kernel, so both calls succeed before serve
    // has run on this same thread.
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::send(s, raw.data(), raw.size(), 0), static_cast<ssize_t>(raw.size()));
    xproc::serve(l);
    BYTE reply[8];
    EXPECT_EQ(recv(s, reply, sizeof reply, 0), 0);  // closed without an answer
    close(s);
  }
  EXPECT_EQ(got.calls, 0);
  xproc::close(l);
}

}  // namespace
