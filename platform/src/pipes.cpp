// Named pipes as message-mode local sockets (SOCK_SEQPACKET) in a private
// folder: one per running program, so two programs never take each other's
// messages, and a peer of another user is never served.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/src/handle_table.h"
#include "platform/src/kernel_object.h"
#include "platform/src/pipe_folder.h"
#include "platform/src/thread_io.h"
#include "platform/src/unique_fd.h"
#include "platform/win/kernel.h"
#include "platform/win/pipes.h"

namespace platform::pipes {
namespace {

namespace handles = platform::handles;

// One server end. The listener and its socket file last as long as the handle, while `conn` holds
// at most one client at a time and `clientPid` is 0 without one.
struct Pipe {
  UniqueFd listener;
  UniqueFd conn;
  std::string path;
  ULONG clientPid = 0;
};

// rmdir removes only an empty folder, so it stays while a pipe's socket file is still in it.
void removeOwnFolder() { rmdir(ownFolder().c_str()); }

// The NAME of "\\.\pipe\NAME" in `folder` when it is a plain file name.
std::optional<std::string> pipeFile(LPCSTR name, const std::string& folder) {
  constexpr std::string_view prefix = "\\\\.\\pipe\\";
  // The prefix is compared without case, and a name that is nothing but the prefix is refused.
  // "\\.\PIPE\jobs" gives "<folder>/jobs".
  if (!name || std::strlen(name) <= prefix.size() || strncasecmp(name, prefix.data(), prefix.size()) != 0)
    return std::nullopt;
  std::string_view rest(name + prefix.size());
  // The rest becomes a file name directly, so separators and dot names, which would lead out of
  // the folder, are refused.
  if (rest == "." || rest == ".." || rest.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
  return folder + "/" + std::string(rest);
}

bool peerIsOurUser(int fd, ULONG* pid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // The kernel supplies these credentials, so the peer cannot choose what is reported here.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) return false;
  if (pid) *pid = static_cast<ULONG>(cred.pid);
  return true;
}

Pipe* pipeOf(HANDLE h) { return static_cast<Pipe*>(handles::get(h.v, handles::Kind::Pipe, ERROR_INVALID_HANDLE)); }

bool closePipe(uint32_t h) {
  auto* p = static_cast<Pipe*>(handles::get(h, handles::Kind::Pipe));
  // Only the call that succeeds in removing the handle goes on to delete the object. The socket
  // file needs its own unlink because closing a socket leaves the file behind.
  if (!p || !handles::remove(h, handles::Kind::Pipe)) return false;
  unlink(p->path.c_str());
  delete p;
  return true;
}

// Registration happens during static initialisation, through the lambda's side effect; the value
// itself carries nothing.
const bool registered = [] {
  platform::kernel::registerKind(handles::Kind::Pipe, closePipe, nullptr);
  return true;
}();

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

std::string userFolder() { return userFolderFor(std::getenv("XDG_RUNTIME_DIR")); }

std::string userFolderFor(const char* runtime) {
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/winplatform";
  return "/tmp/winplatform-" + std::to_string(geteuid());
}

// "%" is escaped too, so two different texts never give the same name. Without keepDash, "a-b"
// becomes "a%2db".
std::string escapedName(std::string_view text, bool keepDash) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        (keepDash && c == '-')) {
      out += static_cast<char>(c);
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

namespace {

// The display without its screen number: ":1" and ":1.0" are one display.
std::string_view displayOnly(std::string_view display) {
  size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return display;
  // The dot is searched for only after the last colon, so dots in a host name survive:
  // "build.box:1.0" gives "build.box:1".
  size_t dot = display.find('.', colon);
  return dot == std::string_view::npos ? display : display.substr(0, dot);
}

}  // namespace

std::string windowFolderFor(const char* runtime, const char* display, const char* session) {
  std::string name = "display-";
  name += display && display[0] ? escapedName(displayOnly(display), false) : "none";
  // Dashes inside the parts are escaped, so "-session-" can only be the separator. Display ":1.0"
  // with session "2" gives "display-%3a1-session-2".
  if (session && session[0]) name += "-session-" + escapedName(session, false);
  return userFolderFor(runtime) + "/" + name;
}

std::string windowFolder() {
  return windowFolderFor(std::getenv("XDG_RUNTIME_DIR"), std::getenv("DISPLAY"), std::getenv("XDG_SESSION_ID"));
}

// Another user must not be able to plant or read sockets here.
bool privateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  // The mask covers the set-id and sticky bits as well, so a folder with mode 01700 is refused.
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) == 0700;
}

bool makePrivateFolder(const std::string& path) {
  // An existing path is no failure yet, as privateFolder decides whether it will do. Only the last
  // component is created, so callers make the outer folder first.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return privateFolder(path);
}

std::string ownFolder() { return userFolder() + "/pipes-" + std::to_string(getpid()); }

namespace {

// Runs `call` with the address of the socket file `path`. A path too long
// for a socket address (a deep runtime folder) is named through a
// descriptor of its folder, which stays open for the call.
int atAddress(const std::string& path, int (*call)(int, const sockaddr*, socklen_t), int fd) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string shortPath = path;
  platform::UniqueFd folder;
  // The field has to hold the terminating zero too, so a path exactly as long as the field already
  // takes the detour.
  if (path.size() >= sizeof a.sun_path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
      errno = ENAMETOOLONG;
      return -1;
    }
    // O_PATH only names the folder and needs no read permission on it. With descriptor 5, a long
    // path ending in "/a.sock" becomes "/proc/self/fd/5/a.sock", which is 22 characters. The
    // descriptor must stay open until `call` returns, or the short path would lead nowhere.
    folder.fd = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) return -1;
    shortPath = "/proc/self/fd/" + std::to_string(folder.fd) + path.substr(slash);
    // The detour shortens only the folder, so a very long file name can still fail.
    if (shortPath.size() >= sizeof a.sun_path) {
      errno = ENAMETOOLONG;
      return -1;
    }
  }
  std::memcpy(a.sun_path, shortPath.c_str(), shortPath.size() + 1);
  return call(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

}  // namespace

int bindSocket(int fd, const std::string& path) { return atAddress(path, ::bind, fd); }
int connectSocket(int fd, const std::string& path) { return atAddress(path, ::connect, fd); }

}  // namespace platform::pipes

namespace pp = platform::pipes;

PLATFORM_API HANDLE CreateNamedPipeA(LPCSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                                     DWORD /*outBufferSize*/, DWORD /*inBufferSize*/, DWORD /*defaultTimeout*/,
                                     SECURITY_ATTRIBUTES* /*security*/) {
  // Only message pipes are offered. Any of the access bits will do, because the socket carries
  // both directions whichever was asked for.
  if ((openMode & PIPE_ACCESS_DUPLEX) == 0 || !(pipeMode & PIPE_TYPE_MESSAGE) || maxInstances == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string folder = pp::ownFolder();
  auto path = pp::pipeFile(name, folder);
  if (!path) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  // The order matters: the program's folder lies inside the user's, and each call creates just one
  // level.
  if (!pp::makePrivateFolder(pp::userFolder()) || !pp::makePrivateFolder(folder)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  static std::once_flag cleanup;
  std::call_once(cleanup, [] { std::atexit(pp::removeOwnFolder); });

  // The listener is non-blocking so that ConnectNamedPipe can try accept first and wait only when
  // nobody is there.
  platform::UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.fd < 0 || pp::bindSocket(fd.fd, *path) != 0) {
    // bind refuses a path that already exists, so a second pipe of the same name is reported as
    // busy.
    SetLastError(errno == EADDRINUSE     ? ERROR_PIPE_BUSY
                 : errno == ENAMETOOLONG ? ERROR_INVALID_NAME
                                         : ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // maxInstances affects only how many clients may queue. From here on the socket file exists, so
  // each failure path has to unlink it.
  if (listen(fd.fd, maxInstances == 1 ? 1 : 16) != 0) {
    unlink(path->c_str());
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto* p = new pp::Pipe;
  // The descriptor moves into the Pipe, and closePipe becomes responsible for it once the handle
  // has been added.
  p->listener.fd = fd.release();
  p->path = *path;
  uint32_t h = platform::handles::add(platform::handles::Kind::Pipe, p);
  if (!h) {
    unlink(p->path.c_str());
    delete p;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return HANDLE(h);
}

PLATFORM_API BOOL ConnectNamedPipe(HANDLE pipe, OVERLAPPED* overlapped) {
  pp::Pipe* p = pp::pipeOf(pipe);
  if (!p) return FALSE;
  if (overlapped) return pp::fail(ERROR_NOT_SUPPORTED);
  // The current client has to be dropped with DisconnectNamedPipe before another can be accepted.
  if (p->conn.fd >= 0) return pp::fail(ERROR_PIPE_CONNECTED);
  for (;;) {
    // A client already waiting is taken without blocking: a cancel meant
    // for a wait that never happened would otherwise be spent on nothing
    // while the read that follows blocks.
    platform::UniqueFd c(accept4(p->listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (c.fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!platform::threadio::waitFd(p->listener.fd, POLLIN)) return FALSE;
        // Readiness is only a hint, since the client may have gone again, so accept is retried and
        // may lead to another wait.
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return pp::fail(ERROR_BROKEN_PIPE);
    }
    ULONG pid = 0;
    if (!pp::peerIsOurUser(c.fd, &pid)) continue;  // dropped unseen
    // On Linux an accepted socket does not inherit the listener's non-blocking flag. WriteFile may
    // therefore block in send, while ReadFile asks for non-blocking behaviour on its own call.
    p->conn.fd = c.release();
    p->clientPid = pid;
    return TRUE;
  }
}

PLATFORM_API BOOL DisconnectNamedPipe(HANDLE pipe) {
  pp::Pipe* p = pp::pipeOf(pipe);
  if (!p) return FALSE;
  // Only the connection goes. The listener and socket file stay, so ConnectNamedPipe can serve the
  // next client on the same handle. Without a client this still succeeds.
  if (p->conn.fd >= 0) close(p->conn.release());
  p->clientPid = 0;
  return TRUE;
}

PLATFORM_API BOOL GetNamedPipeClientProcessId(HANDLE pipe, ULONG* processId) {
  pp::Pipe* p = pp::pipeOf(pipe);
  if (!p || !processId) return FALSE;
  if (p->conn.fd < 0) return pp::fail(ERROR_PIPE_NOT_CONNECTED);
  *processId = p->clientPid;
  return TRUE;
}

namespace platform::pipes {
namespace {
// The connection's socket for a read or write; -1, with the error set, when
// there is none.
int connectedSocket(HANDLE file, OVERLAPPED* overlapped, LPDWORD count) {
  // The count is cleared before any check, so a caller that ignores the result sees zero bytes.
  if (count) *count = 0;
  Pipe* p = pipeOf(file);
  if (!p) return -1;
  DWORD error = overlapped ? ERROR_NOT_SUPPORTED : p->conn.fd < 0 ? ERROR_PIPE_NOT_CONNECTED : 0;
  if (error == 0) return p->conn.fd;
  SetLastError(error);
  return -1;
}
}  // namespace
}  // namespace platform::pipes

PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, OVERLAPPED* overlapped) {
  int fd = pp::connectedSocket(file, overlapped, read);
  if (fd < 0) return FALSE;
  if (!platform::threadio::waitFd(fd, POLLIN)) return FALSE;
  // MSG_TRUNC makes recv return the message's full length even when the buffer is smaller. A
  // 100-byte message read into 64 bytes gives n = 100, a count of 64 and ERROR_MORE_DATA. The
  // socket drops the other 36 bytes, so the next read starts at the next message.
  ssize_t n = recv(fd, buffer, size, MSG_TRUNC | MSG_DONTWAIT);
  if (n <= 0) return pp::fail(ERROR_BROKEN_PIPE);
  DWORD got = static_cast<DWORD>(n) > size ? size : static_cast<DWORD>(n);
  if (read) *read = got;
  if (static_cast<size_t>(n) > size) return pp::fail(ERROR_MORE_DATA);
  return TRUE;
}

PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, OVERLAPPED* overlapped) {
  int fd = pp::connectedSocket(file, overlapped, written);
  if (fd < 0) return FALSE;
  ssize_t n;
  // One send is one message, so it must not be split. MSG_NOSIGNAL turns a vanished peer into an
  // error return instead of a SIGPIPE that could end the process.
  do n = send(fd, buffer, size, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  if (n < 0) return pp::fail(ERROR_BROKEN_PIPE);
  if (written) *written = static_cast<DWORD>(n);
  return TRUE;
}

// WriteFile keeps no buffer of its own, so only the handle is checked. This does not wait for the
// peer to read.
PLATFORM_API BOOL FlushFileBuffers(HANDLE file) { return pp::pipeOf(file) ? TRUE : FALSE; }

PLATFORM_API BOOL CallNamedPipeA(LPCSTR name, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD read,
                                 DWORD timeout) {
  if (read) *read = 0;
  // The variable names the folder of the program to call. Unset or empty, the call goes to a pipe
  // of this same process.
  const char* ns = std::getenv("PLATFORM_PIPE_NS");
  std::string folder = ns && *ns ? std::string(ns) : pp::ownFolder();
  auto path = pp::pipeFile(name, folder);
  if (!path) return pp::fail(ERROR_INVALID_NAME);
  // The caller never creates the folder. If it is missing, the call fails at once without using
  // the timeout.
  if (!pp::privateFolder(folder)) return pp::fail(ERROR_ACCESS_DENIED);
  if (timeout == NMPWAIT_USE_DEFAULT_WAIT) timeout = 1000;

  platform::UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (fd.fd < 0) return pp::fail(ERROR_NOT_ENOUGH_MEMORY);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  // A missing file or a refused connection can mean that the server is still starting, so these
  // are retried every 10 ms. A timeout of 25 ms gives attempts at about 0, 10, 20 and 30 ms. The
  // deadline covers connecting only, not the wait for a reply.
  while (pp::connectSocket(fd.fd, *path) != 0) {
    if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN && errno != EINTR)
      return pp::fail(ERROR_ACCESS_DENIED);
    if (timeout != NMPWAIT_WAIT_FOREVER && std::chrono::steady_clock::now() >= deadline)
      return pp::fail(ERROR_FILE_NOT_FOUND);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The check comes before the send, so another user's process never receives the message.
  if (!pp::peerIsOurUser(fd.fd, nullptr)) return pp::fail(ERROR_ACCESS_DENIED);
  ssize_t n;
  do n = send(fd.fd, in, inSize, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  if (n < 0) return pp::fail(ERROR_BROKEN_PIPE);
  do n = recv(fd.fd, out, outSize, MSG_TRUNC);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return pp::fail(ERROR_BROKEN_PIPE);
  if (read) *read = static_cast<size_t>(n) > outSize ? outSize : static_cast<DWORD>(n);
  if (static_cast<size_t>(n) > outSize) return pp::fail(ERROR_MORE_DATA);
  return TRUE;
}
