/*
 * Carries one packet and its answer between processes of one user over a Unix socket whose path
 * comes from a window class name. send() connects, checks the peer's uid, writes header and data
 * as one packet and waits for eight reply bytes. serve() accepts the waiting connections and
 * passes each to serveOne(), which makes the same check, runs the receiver and replies, so a
 * connection carries one exchange at most. Both ends take the path from socketPath() and must
 * agree on its rules. A refused connection marks a leftover socket file, which listen() relies on
 * exists() to clear.
 */
#include "platform/src/xproc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/src/pipe_folder.h"
#include "platform/src/unique_fd.h"
#include "platform/win/kernel.h"

namespace platform::xproc {

// Made by listen() and owned by its caller until close(), which closes fd and deletes the object.
struct Listener {
  int fd = -1;
  std::string path;
  Receiver receiver;
  ino_t inode = 0;  // of the socket file we made, to remove only ours
};

namespace {

constexpr size_t headerBytes = 12;  // dwData (8) and cbData (4), little-endian
// Bounds how long one silent sender can hold up serve(), which handles connections one after
// another on the caller's thread.
constexpr int packetWaitMs = 1000;

std::atomic<testing::PeerUidFilter> uidFilter{nullptr};

using Fd = platform::UniqueFd;

// Shifting keeps the wire order independent of the host: 0x1234 in 4 bytes becomes 34 12 00 00.
void putLE(BYTE* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

uint64_t getLE(const BYTE* p, int bytes) {
  uint64_t v = 0;
  // Widened before the shift, because a BYTE promotes only to int and shifts of 32 and more would
  // be undefined.
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// The uid comes from the kernel, not from the peer's data; when it cannot be read, the peer counts
// as foreign.
bool peerIsUs(int fd, bool listenerSide) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  uint32_t uid = cred.uid;
  if (auto f = uidFilter.load()) uid = f(listenerSide, uid);
  return uid == geteuid();
}

// Class names compare without case; anything but letters, digits, "." "_"
// and "-" is escaped so a name can never leave the folder.
std::string socketPath(std::string_view className) {
  std::string folder = socketFolder();
  if (folder.empty()) return {};
  std::string lower(className);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  std::string path = folder + "/wnd-" + pipes::escapedName(lower, true);
  if (className.empty()) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return {};
  }
  return path;
}

// SOCK_SEQPACKET keeps packet boundaries, so one send is one receive. SOCK_NONBLOCK makes a full
// backlog show as EAGAIN in connectTo() and lets the accept loop in serve() end.
int newSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Removes a socket nobody answers on (never anything that is not a socket).
void removeStale(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
}

// Connects, retrying while the listener's backlog is full. The socket, or -1
// with errno.
int connectTo(const std::string& path, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    Fd s(newSocket());
    if (s.fd < 0) return -1;
    if (pipes::connectSocket(s.fd, path) == 0) return s.release();
    // The time is checked after the attempt, so a deadline of now still gives one try, as exists()
    // needs.
    if (errno != EAGAIN || std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Waits for input on fd until the deadline; false on time-out.
bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    pollfd p{fd, POLLIN, 0};
    // The cast above truncates, so 0.4 ms left reads as 0; adding 1 makes poll sleep instead of
    // spinning. A hang-up also counts as readable, so callers must expect an empty read.
    int r = poll(&p, 1, static_cast<int>(left.count()) + 1);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// Reads one packet from an accepted sender and answers it. True when the
// receiver ran.
bool serveOne(Listener* l, int fd) {
  if (!peerIsUs(fd, true)) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(packetWaitMs);
  if (!waitReadable(fd, deadline)) return false;
  // Room for the largest legal packet, 12 + 65536 bytes; anything longer sets MSG_TRUNC and is
  // dropped.
  std::vector<BYTE> buf(headerBytes + maxBytes);
  iovec iov{buf.data(), buf.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  ssize_t n;
  do {
    n = recvmsg(fd, &msg, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0 || (msg.msg_flags & MSG_TRUNC)) return false;  // probes send nothing
  auto packet = decodePacket(std::span<const BYTE>(buf.data(), static_cast<size_t>(n)));
  if (!packet) return false;
  // A sender that gave up waiting has closed its end: it will start on its
  // own, so its packet must not take effect here too.
  pollfd hup{fd, 0, 0};
  // poll reports hang-ups and errors even when no events are asked for, and the zero time-out
  // makes this a look, not a wait.
  if (poll(&hup, 1, 0) > 0 && (hup.revents & (POLLHUP | POLLERR))) return false;
  LRESULT result = l->receiver ? l->receiver(packet->dwData, packet->bytes) : 0;
  BYTE reply[8];
  putLE(reply, static_cast<uint64_t>(result), 8);
  (void)!::send(fd, reply, sizeof reply, MSG_NOSIGNAL);
  // Counts as delivered even if the reply was lost, since the receiver has already run.
  return true;
}

}  // namespace

std::optional<Packet> decodePacket(std::span<const BYTE> buffer) {
  if (buffer.size() < headerBytes) return std::nullopt;
  auto cb = static_cast<size_t>(getLE(buffer.data() + 8, 4));
  // The size check above keeps this subtraction from wrapping: a 15-byte buffer must announce
  // exactly 3 bytes.
  if (cb > maxBytes || cb != buffer.size() - headerBytes) return std::nullopt;
  return Packet{getLE(buffer.data(), 8), buffer.subspan(headerBytes)};
}

std::string socketFolder() {
  std::string folder = pipes::windowFolder();
  if (!pipes::makePrivateFolder(pipes::userFolder()) || !pipes::makePrivateFolder(folder)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  return folder;
}

Listener* listen(std::string_view className, Receiver receiver) {
  std::string path = socketPath(className);
  if (path.empty()) return nullptr;
  Fd s(newSocket());
  if (s.fd < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Binds at most twice. If the name is taken, exists() either finds a live listener or clears a
  // dead socket for the second try; a name still taken then went to another process.
  for (int attempt = 0;; ++attempt) {
    if (pipes::bindSocket(s.fd, path) == 0) break;
    if (errno != EADDRINUSE) {
      SetLastError(errno == ENAMETOOLONG ? ERROR_FILENAME_EXCED_RANGE : ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // exists() removes a socket nobody answers on; then the name is free.
    if (attempt > 0 || exists(className)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return nullptr;
    }
  }
  if (::listen(s.fd, 16) != 0) {
    unlink(path.c_str());
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st;
  // An inode of 0 stands for unknown; close() then finds no match and leaves the file alone.
  ino_t inode = lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  return new Listener{s.release(), std::move(path), std::move(receiver), inode};
}

int pollFd(const Listener* listener) { return listener ? listener->fd : -1; }

// Runs until accept4 fails, normally with EAGAIN once nobody waits. The receiver must not close
// this listener, because the loop uses it again afterwards.
int serve(Listener* l) {
  if (!l) return 0;
  int delivered = 0;
  for (;;) {
    Fd c(accept4(l->fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (c.fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return delivered;
    }
    if (serveOne(l, c.fd)) ++delivered;
  }
}

void close(Listener* l) {
  if (!l) return;
  // Only our own socket: another process may have taken the name since.
  struct stat onDisk;
  // The file goes before the descriptor is closed, so the name does not lead to a dead socket in
  // between.
  if (lstat(l->path.c_str(), &onDisk) == 0 && onDisk.st_ino == l->inode) unlink(l->path.c_str());
  ::close(l->fd);
  delete l;
}

bool exists(std::string_view className) {
  if (className.empty()) return false;
  std::string path = socketPath(className);
  if (path.empty()) return false;
  // No retry: a backlog full of waiting senders means a live listener too.
  Fd s(connectTo(path, std::chrono::steady_clock::now()));
  if (s.fd < 0) {
    // Saved first, because removeStale() makes calls that can overwrite errno.
    int err = errno;
    if (err == ECONNREFUSED) removeStale(path);
    return err == EAGAIN;
  }
  // The probe closes without sending, which serveOne() reads as zero bytes and drops.
  return peerIsUs(s.fd, false);
}

std::optional<LRESULT> send(std::string_view className, ULONG_PTR dwData, std::span<const BYTE> bytes,
                            int timeoutMs) {
  if (bytes.size() > maxBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  std::string path = socketPath(className);
  if (path.empty()) return std::nullopt;
  // One deadline covers both connecting and waiting for the reply: with 5000 ms, 2000 spent on a
  // full backlog leave 3000.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  Fd s(connectTo(path, deadline));
  if (s.fd < 0) {
    int err = errno;
    if (err == ECONNREFUSED) removeStale(path);
    SetLastError(err == EAGAIN ? ERROR_TIMEOUT : ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  if (!peerIsUs(s.fd, false)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  std::vector<BYTE> packet(headerBytes + bytes.size());
  putLE(packet.data(), dwData, 8);
  putLE(packet.data() + 8, bytes.size(), 4);
  if (!bytes.empty()) std::memcpy(packet.data() + headerBytes, bytes.data(), bytes.size());
  ssize_t sent;
  do {
    sent = ::send(s.fd, packet.data(), packet.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(packet.size())) {
    SetLastError(ERROR_BROKEN_PIPE);
    return std::nullopt;
  }
  if (!waitReadable(s.fd, deadline)) {
    // Returning closes the socket, and that hang-up tells serveOne() to drop a packet it has not
    // yet handed over.
    SetLastError(ERROR_TIMEOUT);
    return std::nullopt;
  }
  BYTE reply[8];
  ssize_t n;
  do {
    n = recv(s.fd, reply, sizeof reply, 0);
  } while (n < 0 && errno == EINTR);
  // Zero bytes here mean the listener closed the connection without answering, as it does for a
  // packet it drops.
  if (n != static_cast<ssize_t>(sizeof reply)) {
    SetLastError(ERROR_BROKEN_PIPE);
    return std::nullopt;
  }
  return static_cast<LRESULT>(getLE(reply, 8));
}

void testing::setPeerUidFilter(PeerUidFilter filter) { uidFilter.store(filter); }

}  // namespace platform::xproc
