// WM_COPYDATA between processes of one user.
//
// A process that owns a top-level window of a class listens on the socket
// "wnd-<class>" in the user's socket folder; another process finds the class
// by that socket and sends one packet (dwData, cbData and the bytes), then
// waits for the receiver's LRESULT. The window layer wires FindWindowA and
// SendMessageA(WM_COPYDATA) onto this:
//   - creating the first top-level window of a class: listen(class, receiver);
//     the message loop polls pollFd() and calls serve(), which runs the
//     receiver on that thread (it builds the COPYDATASTRUCT and sends
//     WM_COPYDATA to the window);
//   - destroying the last one: close();
//   - FindWindowA(class, NULL) with no window of ours: exists(class), and a
//     remote handle that remembers the class;
//   - SendMessageA(remote, WM_COPYDATA, ...): send(class, dwData, bytes).
//
// The folder is $XDG_RUNTIME_DIR/winplatform (/tmp/winplatform-<uid> without
// XDG_RUNTIME_DIR): made 0700 when missing; refused when it is a symlink, not
// ours or open to others. Peers of another uid are dropped on both ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace platform::xproc {

constexpr size_t maxBytes = 65536;
constexpr int sendTimeoutMs = 5000;

// Called with each packet received; returns the result sent back.
using Receiver = std::function<LRESULT(ULONG_PTR dwData, std::span<const BYTE> bytes)>;

struct Listener;

// The socket folder, checked (and made when missing); empty when refused,
// with GetLastError set.
std::string socketFolder();

// Listens for the class (names compare without case). nullptr when the
// folder is refused, the name does not fit a socket path, or a live process
// already listens for the class (ERROR_ALREADY_EXISTS).
Listener* listen(std::string_view className, Receiver receiver);
// Readable while senders wait.
int pollFd(const Listener* listener);
// Serves every sender waiting now and returns the number of packets
// delivered. A sender gets at most a second to deliver its packet; a
// malformed or over-long packet, a peer of another uid, and the packet of a
// sender that has stopped waiting are dropped.
int serve(Listener* listener);
// Stops listening and removes the socket; nullptr is ignored.
void close(Listener* listener);

// Whether a live process listens for the class; a socket nobody answers on
// is removed.
bool exists(std::string_view className);
// Sends one packet and waits for the result. nullopt on failure, with
// GetLastError: ERROR_FILE_NOT_FOUND (no listener), ERROR_TIMEOUT,
// ERROR_ACCESS_DENIED (folder or peer refused), ERROR_BROKEN_PIPE (dropped),
// ERROR_INVALID_PARAMETER (more than maxBytes).
std::optional<LRESULT> send(std::string_view className, ULONG_PTR dwData, std::span<const BYTE> bytes,
                            int timeoutMs = sendTimeoutMs);

// A packet as it travels: dwData (8 bytes) and cbData (4), little-endian,
// then exactly cbData bytes.
struct Packet {
  ULONG_PTR dwData = 0;
  std::span<const BYTE> bytes;  // inside the buffer decoded
};
// nullopt when the buffer is not exactly one well-formed packet.
std::optional<Packet> decodePacket(std::span<const BYTE> buffer);

namespace testing {
// Maps the uid a peer presents before it is compared with ours, so a test
// can make a peer fail the check. nullptr restores the real check.
using PeerUidFilter = uint32_t (*)(bool listenerSide, uint32_t peerUid);
void setPeerUidFilter(PeerUidFilter filter);
}  // namespace testing

}  // namespace platform::xproc
