// The folders that hold this program's named pipes and the sockets of its
// windows (internal).
#pragma once

#include <string>
#include <string_view>

namespace platform::pipes {

// The user's folder: $XDG_RUNTIME_DIR/winplatform (when that is an absolute
// path), else /tmp/winplatform-<uid>. Only worked out: nothing is created.
std::string userFolder();
// The same for a process whose XDG_RUNTIME_DIR is `runtime` (null: unset).
std::string userFolderFor(const char* runtime);
// The folder of window sockets inside the user's: one for each display and,
// where XDG_SESSION_ID is set, each login session, so that a program finds
// and hands documents only to programs showing on its own screen.
std::string windowFolder();
// The same for a process with these XDG_RUNTIME_DIR, DISPLAY and
// XDG_SESSION_ID (null: unset).
std::string windowFolderFor(const char* runtime, const char* display, const char* session);
// Any bytes as a part of a file name: letters, digits, "." and "_" kept
// ("-" too with keepDash), the rest escaped as "%xx", so it never leaves
// its folder.
std::string escapedName(std::string_view text, bool keepDash);
// A real folder (not a symlink), ours and closed to everyone else (0700).
bool privateFolder(const std::string& path);
// Makes the folder when missing, then checks it as privateFolder does.
bool makePrivateFolder(const std::string& path);

// Bind and connect a local socket to the socket file `path`, however deep its
// folder (a socket address holds only 107 bytes). 0, or -1 with errno.
int bindSocket(int fd, const std::string& path);
int connectSocket(int fd, const std::string& path);

// <userFolder>/pipes-<pid>. Only worked out: nothing is created.
std::string ownFolder();

}  // namespace platform::pipes
