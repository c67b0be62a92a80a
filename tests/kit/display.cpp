// The display-test kit. Every wait is by the clock, never by a count of
// tries: a loaded machine makes each try slower, not each step shorter.
// Clicks go through XTest as a press and a release in one request batch, so
// that no button is ever held long enough to start a control's repeat; keys
// and text go through xdotool, which knows the keyboard's mapping.
#include "tests/kit/display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// Runs the program under test in two ways, headless from a script of input lines and on an X
// server started for the tests, and checks that both draw the same. A list of Steps is the shared
// source: inputOf turns it into the headless script, and drive acts it out on the server,
// comparing pictures at the checkpoints. The order of calls matters: startServer gives the
// connection SetUp needs, the probes measure where client areas begin, and awaitStart then places
// the frame, which inputOf requires. Session folders live under home, which TearDown deletes, so
// pictures and logs worth keeping are copied to keptFolder first.
extern char** environ;

namespace kit {

using Clock = std::chrono::steady_clock;

// The condition is tried before the clock is looked at, so it is asked at least once even with ms
// at 0, and once more after the last sleep. The limit is not exact: a slow condition runs to its
// end before the time is checked.
bool until(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (done()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A file that is missing or cannot be opened reads as "", which lets awaitStart poll a log that
// may not be there yet.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

bool haveXdotool() { return ::access("/usr/bin/xdotool", X_OK) == 0; }

// Returns the raw wait status, or -1 when the process had to be killed. The process is reaped on
// both paths, so the pid must not be signalled or waited for afterwards. WIFEXITED(-1) is false,
// so callers that test for a clean exit treat a killed process as a failure without a separate
// check.
int waitOrKill(pid_t pid, int ms) {
  int status = -1;
  if (until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms)) return status;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

// Processor time used so far, user and system together, in milliseconds; -1 when the process has
// no stat file to read, as after it was reaped.
double cpuMs(pid_t pid) {
  const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');  // the name may hold blanks
  if (close == std::string::npos) return -1;
  // Skipping the bracket and the blank after it makes the first word read the state, which is why
  // the count below starts at 3.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // State is field 3; utime and stime are fields 14 and 15.
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14) utime = std::stoull(field);
    if (k == 15) stime = std::stoull(field);
  }
  // The two fields are in clock ticks: at 100 ticks a second, 150 + 50 ticks give 200 * 1000 / 100
  // = 2000 ms.
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Pictures.

uint32_t Snap::at(int col, int row) const {
  // The value for a place outside the picture has its top byte set, so it cannot equal a pixel
  // from readSnap, whose top byte is zero.
  if (col < 0 || row < 0 || col >= width || row >= height) return 0xDEADBEEF;
  return pixels[static_cast<size_t>(row * width + col)];
}

// Reads a binary PPM whose optional comment line carries the corner of the client area. A missing,
// cut short or different kind of file gives an empty Snap and no failure, so callers have to check
// for that themselves.
Snap readSnap(const fs::path& p) {
  Snap s;
  std::ifstream in(p, std::ios::binary);
  std::string magic, comment;
  int max = 0;
  in >> magic >> std::ws;
  if (in.peek() == '#') {
    std::getline(in, comment);
    // The '#' is dropped, the first word is read into comment just to get past it, and the next
    // two numbers are the corner: "# client 4 23" gives x = 4 and y = 23.
    std::istringstream(comment.substr(1)) >> comment >> s.x >> s.y;  // " client X Y"
  }
  in >> s.width >> s.height >> max;
  // Exactly one byte separates the header from the pixels. Skipping white space here instead would
  // swallow first pixels whose bytes happen to be 0x20 or 0x0A.
  in.get();
  if (magic != "P6" || max != 255) return Snap{};
  for (int i = 0; i < s.width * s.height; ++i) {
    unsigned char rgb[3];
    if (!in.read(reinterpret_cast<char*>(rgb), 3)) return Snap{};
    // Packed as 0x00RRGGBB, the form grabRect also produces, so the two can be compared directly:
    // bytes 12 34 56 (hex) become 0x123456.
    s.pixels.push_back(static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2]);
  }
  return s;
}

// The header takes width and height as given, without a check against px, so the caller must pass
// width * height pixels row by row. The top byte of each pixel is dropped.
void writePpm(const fs::path& to, const std::vector<uint32_t>& px, int width, int height) {
  std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (uint32_t p : px) bytes += {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
  writeFile(to, bytes);
}

// Text for a failure message: how many pixels differ and the smallest box around them, as left,
// top, right, bottom, both ends included. It starts with "; " because it is appended to a
// sentence.
std::string differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width) {
  if (a.size() != b.size()) return "; sizes differ";
  // The box starts inside out, so that the first difference sets all four sides. With width 10, a
  // lone difference at index 23 is x = 3, y = 2 and gives [3 2 3 2].
  int n = 0, x0 = width, y0 = static_cast<int>(a.size()) / std::max(width, 1), x1 = -1, y1 = -1;
  for (size_t i = 0; i < a.size(); ++i) {
    if (((a[i] ^ b[i]) & 0xFFFFFF) == 0) continue;
    const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
    ++n;
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  return "; " + std::to_string(n) + " pixels differ in [" + std::to_string(x0) + " " + std::to_string(y0) + " " +
         std::to_string(x1) + " " + std::to_string(y1) + "]";
}

// A looser comparison than equality, for pictures whose lines may come out slightly thicker or in
// another colour. Wanted ink must be there in some colour, and extra ink is accepted if it touches
// wanted ink. A line one pixel too thick passes, while the same line moved one pixel sideways
// fails, since its old place is now white.
bool sameInk(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& want, int width) {
  constexpr uint32_t kWhite = 0xFFFFFF;
  if (shown.size() != want.size() || width <= 0) return false;
  const int height = static_cast<int>(want.size()) / width;
  auto inkBeside = [&](int x, int y) {
    // The three by three neighbourhood is clamped to the picture, so a pixel at 0,0 looks at
    // columns and rows 0 to 1.
    for (int v = std::max(y - 1, 0); v <= std::min(y + 1, height - 1); ++v)
      for (int u = std::max(x - 1, 0); u <= std::min(x + 1, width - 1); ++u)
        if (want[static_cast<size_t>(v * width + u)] != kWhite) return true;
    return false;
  };
  for (size_t i = 0; i < want.size(); ++i) {
    // Past this test exactly one of the two pixels is white: either ink is missing, which fails at
    // once, or there is ink too many, which has to lie beside wanted ink.
    if (shown[i] == want[i] || (shown[i] != kWhite && want[i] != kWhite)) continue;
    const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
    if (shown[i] == kWhite || !inkBeside(x, y)) return false;
  }
  return true;
}

// The server.

bool Server::start(const char* screen) {
  // The reason is set before each stage that can fail, so that an early return leaves the right
  // text for SetUp to report.
  why = "Xvfb (/usr/bin/Xvfb) is not installed";
  if (::access("/usr/bin/Xvfb", X_OK) != 0) return false;
  why = "Xvfb did not start";
  // The server writes its display number into this pipe, so the write end must stay open in the
  // child under the same number. It is therefore made without close-on-exec, and the child closes
  // just the read end.
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const std::string fd = std::to_string(fds[1]);
  // -terminate: the server ends with its last client, so that a test
  // process that dies leaves no server behind.
  const char* argv[] = {"Xvfb",      "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                        "-terminate", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawn(&pid, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  int ready = 0;
  // Our copy of the write end is closed by now, so a server that dies ends the read instead of
  // blocking it. The 20 s apply to each byte, and a final ready of 0 is how the message below
  // tells a timeout from an early death. The bytes "103" and a newline give number "103" and
  // display ":103".
  while (rc == 0 && (ready = ::poll(&p, 1, 20000)) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  // With pid back at 0, stop has no process to signal.
  if (rc != 0) return pid = 0, false;
  if (number.empty()) {
    ::kill(pid, SIGKILL);  // an Xvfb that failed has ended already and keeps its status
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = 0;
    why = ready == 0 ? "Xvfb gave no display number within 20 s"
                     : "Xvfb " + required_tool::ended(status) + " before it gave its display number";
    return false;
  }
  display = ":" + number;
  dpy = XOpenDisplay(display.c_str());
  // The server is running at this point, so a refused connection has to go through stop, which
  // ends and reaps it.
  if (!dpy) return why = "Xvfb did not take connections", stop(), false;
  // A window may go between being listed and being asked about.
  XSetErrorHandler([](::Display*, XErrorEvent* e) { return e->error_code == BadWindow ? 0 : 1; });
  return true;
}

// Can be called again or after a failed start, as both dpy and pid are cleared. The connection is
// closed first; -terminate may then end the server before the signal, and the wait collects its
// status either way.
void Server::stop() {
  if (dpy) XCloseDisplay(dpy);
  dpy = nullptr;
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    if (waitOrKill(pid, 10000) == -1) std::cerr << "Xvfb did not end on SIGTERM and was killed\n";
  }
  pid = 0;
}

// Windows.

namespace {

// Calls `each` with every top-level window, its title ("" for none) and
// attributes, until it returns true; that window, or 0.
using EachTop = std::function<bool(::Window, const std::string&, const XWindowAttributes&)>;
::Window findTop(::Display* dpy, const EachTop& each) {
  ::Window root = DefaultRootWindow(dpy), parent, *children = nullptr, found = 0;
  unsigned n = 0;
  // Direct children of the root are what counts as top-level here; windows nested inside them are
  // not visited.
  if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes a{};
    // Xlib allocates the title, so it is copied into the string and released with XFree before the
    // next window.
    const std::string title = XFetchName(dpy, children[i], &name) && name ? name : "";
    if (name) XFree(name);
    // A window that vanished since the listing has no attributes to give and is passed over, so
    // callbacks do not see a half-filled structure.
    if (XGetWindowAttributes(dpy, children[i], &a) && each(children[i], title, a)) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

::Window findWindow(::Display* dpy, const std::string& title) {
  // The listing goes from bottom to top and stops at the first match, so of several viewable
  // windows with this title the lowest one is returned.
  return findTop(dpy, [&](::Window, const std::string& t, const XWindowAttributes& a) {
    return t == title && a.map_state == IsViewable;
  });
}

::Window findPrefixed(::Display* dpy, const std::string& prefix) {
  return findTop(dpy, [&](::Window, const std::string& t, const XWindowAttributes& a) {
    // Searching backwards from position 0 can match at position 0 alone, which makes this a test
    // for "starts with".
    return t.rfind(prefix, 0) == 0 && a.map_state == IsViewable;
  });
}

::Window popupMenu(::Display* dpy) {
  ::Window last = 0;  // the topmost, as the listing goes bottom to top
  findTop(dpy, [&](::Window w, const std::string& t, const XWindowAttributes& a) {
    if (t.empty() && a.override_redirect && a.map_state == IsViewable) last = w;
    // Returning false for each window keeps the walk going to the top of the stack, so the last
    // match stands.
    return false;
  });
  return last;
}

// Lends the keyboard a key for symbols it may lack, by taking over a keycode that has none and
// giving it back on destruction. When the keyboard has no free keycode, or its map cannot be read,
// code stays 0 and nothing is changed, so users must check code.
BoundKey::BoundKey(::Display* d, unsigned long lower, unsigned long upper) : dpy(d) {
  int first = 0, last = 0, per = 0;
  XDisplayKeycodes(dpy, &first, &last);
  KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(first), last - first + 1, &per);
  if (!map) return;
  for (int k = last; k >= first && !code; --k) {
    bool empty = true;
    // The map is a flat table of per symbols for each keycode. With first = 8 and per = 7, keycode
    // 10 owns entries 14 to 20, and it is free if they are all NoSymbol.
    for (int i = 0; i < per; ++i) empty = empty && map[(k - first) * per + i] == NoSymbol;
    if (empty) code = k;
  }
  XFree(map);
  if (!code) return;
  KeySym syms[2] = {lower, upper};
  XChangeKeyboardMapping(dpy, code, 2, syms, 1);
  // Waits until the server has handled the change; a key sent over another connection, as xdotool
  // does, could otherwise arrive before the new mapping.
  XSync(dpy, False);
}

// Uses the connection given to the constructor, so the object has to go before that connection is
// closed.
BoundKey::~BoundKey() {
  if (!code) return;
  KeySym none[2] = {NoSymbol, NoSymbol};
  XChangeKeyboardMapping(dpy, code, 2, none, 1);
  XSync(dpy, False);
}

std::string windowList(::Display* dpy) {
  std::string list;
  findTop(dpy, [&](::Window, const std::string& t, const XWindowAttributes& a) {
    if (a.map_state == IsViewable)
      list += "\n  \"" + t + "\" " + std::to_string(a.width) + "x" + std::to_string(a.height) + " at " +
              std::to_string(a.x) + "," + std::to_string(a.y) + (a.override_redirect ? " (override)" : "");
    return false;
  });
  return "windows on the server:" + (list.empty() ? std::string(" none") : list);
}

// Returns the window's origin on the root window, then its size. The origin is translated because
// the x and y among the attributes are relative to the parent and to the border's outer edge.
std::pair<Pixel, Pixel> placement(::Display* dpy, ::Window w) {
  int x = -1, y = -1;
  ::Window child;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, w, &a);
  return {{x, y}, {a.width, a.height}};
}

namespace {

// The rectangle of the window at x, y; the server sends only it.
std::vector<uint32_t> grabRect(::Display* dpy, ::Window w, int x, int y, int width, int height) {
  std::vector<uint32_t> px;
  if (!w || width <= 0 || height <= 0) return px;
  // The server refuses a rectangle that leaves the window, and the null image then becomes an
  // empty result. An empty vector thus means "no picture" to the callers, not a blank one.
  XImage* img = XGetImage(dpy, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                          ZPixmap);
  if (!img) return px;
  px.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  uint32_t* out = px.data();
  // Rows can be copied as whole words if the server's layout already is 0x00RRGGBB with the low
  // byte first; other layouts go through the slower XGetPixel. The top byte carries no colour and
  // is masked off in both branches, since it would spoil comparisons.
  const bool direct = img->bits_per_pixel == 32 && img->byte_order == LSBFirst && img->red_mask == 0xFF0000 &&
                      img->green_mask == 0xFF00 && img->blue_mask == 0xFF;
  for (int row = 0; row < height; ++row) {
    if (direct) {
      // Rows are found by bytes_per_line and not by width * 4, as an image may pad its rows.
      const auto* in = reinterpret_cast<const uint32_t*>(img->data + static_cast<ptrdiff_t>(row) * img->bytes_per_line);
      for (int col = 0; col < width; ++col) *out++ = in[col] & 0xFFFFFF;
    } else {
      for (int col = 0; col < width; ++col) *out++ = XGetPixel(img, col, row) & 0xFFFFFF;
    }
  }
  XDestroyImage(img);
  return px;
}

std::vector<uint32_t> grabSized(::Display* dpy, ::Window w, int width, int height) {
  return grabRect(dpy, w, 0, 0, width, height);
}

}  // namespace

std::vector<uint32_t> grab(::Display* dpy, ::Window w) {
  if (!w) return {};
  const Pixel size = placement(dpy, w).second;
  return grabSized(dpy, w, size.x, size.y);
}

// Waits until two pictures in a row are equal. The first one is compared with nothing, so success
// takes at least two grabs and some 200 ms.
bool settled(::Display* dpy, ::Window w, int ms) {
  std::vector<uint32_t> last;
  return until(
      [&] {
        // Far enough apart that a paint under way shows as a change.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<uint32_t> now = grab(dpy, w);
        // A window that is gone gives an empty picture each time; without the first test two of
        // those would count as settled.
        const bool same = !now.empty() && now == last;
        last = std::move(now);
        return same;
      },
      ms);
}

::Window awaitWindow(::Display* dpy, const std::string& title, int ms) {
  ::Window w = 0;
  // Appearing and settling get ms each, so the call may take about twice that long. A window that
  // keeps changing gives 0, the same as one that did not appear.
  if (!until([&] { return (w = findWindow(dpy, title)) != 0; }, ms)) return 0;
  return settled(dpy, w, ms) ? w : 0;
}

// A rectangle that sticks out of the window gives an empty result and is not clipped, so a
// non-empty one has exactly width * height pixels. Window 0 counts as 0x0.
std::vector<uint32_t> grabArea(::Display* dpy, ::Window w, int x, int y, int width, int height) {
  const Pixel size = w ? placement(dpy, w).second : Pixel{0, 0};
  if (x < 0 || y < 0 || x + width > size.x || y + height > size.y) return {};
  return grabRect(dpy, w, x, y, width, height);
}

// Asks the window to close the way a window manager does, so that the program runs its own closing
// code and its exit status can be checked.
void sendCloseRequest(::Display* dpy, ::Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, w, False, NoEventMask, &e);
  // expectExit waits on the process and makes no X call, so an event left in the client's buffer
  // would not get out.
  XFlush(dpy);
}

// The headless program's input.

namespace input {

// Holds the leading keys down around the last one and lets them go in reverse order: "Ctrl+S"
// becomes "keydown ctrl", "key s", "keyup ctrl". The text must name at least one key, since the
// last part is used unchecked.
std::string chord(const std::string& keys) {
  std::vector<std::string> parts;
  std::stringstream in(keys);
  for (std::string p; std::getline(in, p, '+');) {
    std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return std::tolower(c); });
    parts.push_back(p);
  }
  std::string out;
  for (size_t i = 0; i + 1 < parts.size(); ++i) out += "keydown " + parts[i] + "\n";
  out += "key " + parts.back() + "\n";
  // The test comes before the decrement, so the unsigned index stops at 0 without wrapping, and a
  // chord of one key writes no keyup line.
  for (size_t i = parts.size() - 1; i-- > 0;) out += "keyup " + parts[i] + "\n";
  return out;
}

std::string settle(int steps) {
  std::string s;
  for (int i = 0; i < steps; ++i) s += "wait 0\n";
  return s;
}

// A tracking loop with the snapper reads the queue several times a pass,
// and each empty read takes one step.
std::string pause(int ms) { return "wait " + std::to_string(ms) + "\n" + settle(64); }

std::string move(Pixel p) { return "move " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n"; }

std::string click() { return "down left\n" + pause(100) + "up left\n" + pause(100); }

// The button goes down at the first point, so the path must not be empty. There is a pause before
// each move and before the release, so that the program can take each position separately.
std::string drag(const std::vector<Pixel>& path) {
  std::string steps = move(path[0]) + "down left\n";
  for (size_t i = 1; i < path.size(); ++i) steps += pause(200) + move(path[i]);
  return steps + pause(200) + "up left\n";
}

}  // namespace input

std::string latin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      // Lead bytes C2 and C3 cover U+0080 to U+00FF, which fit in one byte: C3 A9 gives (3 << 6) |
      // 0x29 = 0xE9. Other bytes, and a lead byte at the very end, are copied unchanged.
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Builds the steps for drawing a rectangle from two opposite corners. With r0 at 10,10 and r2 at
// 50,30 the others are 50,10 and 10,30, and the closing double click goes to 12,11.
std::vector<Step> rectangle(int linesCell, Pixel r0, Pixel r2) {
  const Pixel r1 = {r2.x, r0.y}, r3 = {r0.x, r2.y};
  return {
      {"the connected lines tool", Act::PickTool, {}, "", Shows::Palette, "", linesCell},
      {"the rectangle's first corner", Act::Click, {r0}, "", Shows::Frame},
      {"its second corner", Act::Click, {r1}, "", Shows::Frame},
      {"its third corner", Act::Click, {r2}, "", Shows::Frame},
      {"its fourth corner", Act::Click, {r3}, "", Shows::Frame},
      {"closed on the first corner", Act::DoubleClick, {{r0.x + 2, r0.y + 1}}, "", Shows::Frame},
  };
}

// Zooming in and out again makes the frame repaint before the picture is taken, so the checkpoint
// compares a fresh drawing and not what earlier steps left on the screen.
std::vector<Step> redrawnCheckpoint(const char* name) {
  return {
      {"View > Zoom In", Act::Keys, {}, "alt+v z", Shows::Frame},
      {"View > Zoom Out", Act::Keys, {}, "alt+v o", Shows::Frame},
      {name, Act::Checkpoint},
  };
}

// The fixture.

void DisplayTest::startServer(const char* screen) {
  if (server.start(screen)) dpy = server.dpy, display = server.display;
}

void DisplayTest::SetUp() {
  // A server that could not be started shows up here, in each test, with the reason start left
  // behind.
  if (!dpy) KX_TOOL_MISSING(server.why.empty() ? std::string("Xvfb did not take connections") : server.why);
  const char* scratch = std::getenv("TEST_TMPDIR");
  // The process id keeps test processes that share the scratch folder apart; a leftover folder
  // from an earlier process with the same id is removed first.
  home = (scratch && *scratch ? fs::path(scratch) : fs::temp_directory_path()) /
         ("kxd_" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
}

void DisplayTest::TearDown() {
  // Still set if the test ended before expectExit collected the program. It is killed here so that
  // its windows are not found by the next test on the same server.
  if (onServer > 0) {
    ::kill(onServer, SIGKILL);
    ::waitpid(onServer, nullptr, 0);
  }
  onServer = 0;
  // A failed test's server run keeps its logs beside the pictures: what the
  // program did under the failing step is seldom in the message alone.
  if (HasFailure() && !xSession.dir.empty()) {
    if (fs::exists(xSession.log())) keepFile(xSession.log(), "program_stderr.txt");
    if (fs::exists(xSession.feLog())) keepFile(xSession.feLog(), "program_console.txt");
  }
  fs::remove_all(home);
}

// Starts from an empty folder, so a second session of the same name inherits no pictures, logs or
// answers from the first.
Session DisplayTest::makeSession(const std::string& name, const std::string& userIni) {
  Session r{home / name};
  fs::remove_all(r.dir);
  fs::create_directories(r.user() / "Kestrune");
  fs::create_directories(r.prints());
  fs::create_directories(r.dir / "sockets");
  // XDG_RUNTIME_DIR is required to be accessible to its owner alone, whatever the umask made of
  // the new folder.
  fs::permissions(r.dir / "sockets", fs::perms::owner_all, fs::perm_options::replace);
  writeFile(r.user() / "Kestrune" / "verinfo.dat", "8.4.3");  // keeps the INI
  writeFile(r.user() / "Kestrune" / "Kestrune.ini", userIni);
  return r;
}

pid_t DisplayTest::spawnIn(const Session& r, const std::vector<std::string>& args, bool onScreen, const char* program,
                           const std::vector<start_spawn::EnvChange>& more) {
  // The environment list below holds bare pointers into these strings, so they need names that
  // live until the spawn; c_str() on a temporary would dangle.
  const std::string user = r.user().string(), in = r.input().string(), answers = r.answers().string(),
                    prints = r.prints().string(), sockets = (r.dir / "sockets").string();
  std::vector<start_spawn::EnvChange> env{{"DISPLAY", onScreen ? display.c_str() : nullptr},
                                          {"PLATFORM_BACKEND", onScreen ? "x11" : "headless"},
                                          {"XDG_DATA_HOME", user.c_str()},
                                          {"XDG_RUNTIME_DIR", sockets.c_str()},
                                          {"PLATFORM_PRINT_DIR", prints.c_str()},
                                          {"PLATFORM_INPUT", onScreen ? nullptr : in.c_str()},
                                          {"PLATFORM_ANSWERS", fs::exists(r.answers()) ? answers.c_str() : nullptr}};
  env.insert(env.end(), more.begin(), more.end());
  return start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/" + program, args, env, r.dir, r.log());
}

void DisplayTest::runHeadless(const Session& r, const std::vector<std::string>& args, const std::string& steps,
                              const std::string& answers) {
  writeFile(r.input(), steps);
  // spawnIn passes the answers file on whenever it exists, so one left from an earlier run in this
  // session has to go. Both files must be written before the program is started.
  if (answers.empty()) fs::remove(r.answers());
  else writeFile(r.answers(), answers);
  const int status = waitOrKill(spawnIn(r, args, false), 120000);
  // ASSERT returns from this function alone, which is why the probes look at HasFatalFailure
  // before they read the pictures.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the headless program " << required_tool::ended(status) << "\n" << r.logs();
  expectCleanLog(r);
}

// Remembers the session and the pid, so that TearDown can save the logs of a failed test and end a
// program still running.
pid_t DisplayTest::startOnServer(const Session& r, const std::vector<std::string>& args) {
  xSession = r;
  return onServer = spawnIn(r, args, true);
}

::Window DisplayTest::awaitStart(const Session& r) {
  ::Window f = 0;
  EXPECT_TRUE(until([&] { return (f = findPrefixed(dpy, kFrame)) != 0; }, 60000)) << r.logs() << windowList(dpy);
  // The window can be up before the start-up scripts have run, so their log line is awaited as
  // well.
  EXPECT_TRUE(until([&] { return readAll(r.log()).find("[draft.fe] start") != std::string::npos; }, 60000))
      << r.logs();
  if (f) {
    const Pixel corner = placement(dpy, f).first;
    // A negative frameClient means that no probe has run, and frameAt is left as it was. Otherwise
    // a frame at 100,50 whose client area begins at 4,42 puts frameAt at 104,92.
    if (frameClient.x >= 0) frameAt = {corner.x + frameClient.x, corner.y + frameClient.y};
  }
  return f;
}

// Runs the program on copies of its scripts, with a definition of start appended to draft.fe, so
// the installed ones stay untouched. The INI written by makeSession is replaced as a whole, so
// other settings the test needs must come in iniMore.
pid_t DisplayTest::startFromSources(const Session& r, const std::string& start, const std::string& iniMore) {
  const fs::path scripts = r.dir / "scripts";
  fs::create_directories(scripts / "Languages");  // the script writes an image there
  fs::copy_file(fs::path(KX_PROGRAM_DIR) / "lang.fe", scripts / "lang.fe", fs::copy_options::overwrite_existing);
  writeFile(scripts / "draft.fe",
            readAll(fs::path(KX_PROGRAM_DIR) / "draft.fe") + "\n/start { aStartMenus " + start + " } def\n");
  writeFile(r.user() / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() + "/\n" + iniMore);
  return startOnServer(r, {"-f"});  // from the sources, not an image
}

void DisplayTest::expectExit(pid_t pid, const Session& r) {
  const int status = waitOrKill(pid);
  // The pid has been reaped and may be reused by the system; left set, it would make TearDown kill
  // whatever process has it then.
  if (pid == onServer) onServer = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the program " << (status == -1 ? "did not end within 10 s" : required_tool::ended(status)) << "\n"
      << r.logs();
  expectCleanLog(r);
}

void DisplayTest::expectQuits(pid_t pid, const Session& r) {
  keys("ctrl+q");
  expectExit(pid, r);
}

void DisplayTest::expectCloses(pid_t pid, const Session& r, const std::string& title) {
  const ::Window w = findWindow(dpy, title);
  // If the window is missing, this returns without waiting for the program, which is left for
  // TearDown to end.
  ASSERT_NE(w, 0u) << "no window \"" << title << "\" to close; " << windowList(dpy);
  sendCloseRequest(dpy, w);
  expectExit(pid, r);
}

void DisplayTest::expectCleanLog(const Session& r) {
  const std::string log = r.logs();
  EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
  program_log::expectNoBadHandles(log);
}

// The pictures come back in the order of names. One that was not written is an empty Snap in its
// place, so positions still match.
std::vector<Snap> DisplayTest::headlessStore(const std::string& program, const std::vector<std::string>& names) {
  std::vector<std::string> args;
  for (const std::string& n : names) args.push_back((home / (n + ".ppm")).string());
  const fs::path err = home / "store.txt";
  const pid_t pid = start_spawn::spawn(
      program, args, {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"}, {"XDG_DATA_HOME", home.c_str()}}, home,
      err);
  const int status = waitOrKill(pid, 30000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << program << " " << (status == -1 ? "did not end within 30 s" : required_tool::ended(status)) << "\n"
      << readAll(err);
  std::vector<Snap> snaps;
  for (const std::string& a : args) snaps.push_back(readSnap(a));
  return snaps;
}

// Takes headless pictures of the palette and the frame for the client corners in their headers. It
// has to run before awaitStart, which needs frameClient, and before cellOf, which needs paletteAt.
void DisplayTest::probeClientCorners() {
  const Session probe = makeSession("probe", ini);
  runHeadless(probe, {},
              input::settle() + input::chord("ctrl+n") + input::settle() + "snap pmwxtool " +
                  (probe.dir / "palette.ppm").string() + "\nsnap mpKestrune " + (probe.dir / "frame.ppm").string() +
                  "\n" + input::chord("ctrl+q"),
              "box IDNO\n");
  if (HasFatalFailure()) return;
  const Snap palette = readSnap(probe.dir / "palette.ppm"), frame = readSnap(probe.dir / "frame.ppm");
  // The product is positive only if both pictures were read, as an empty Snap has width 0.
  ASSERT_GT(palette.width * frame.width, 0) << probe.logs();
  paletteAt = {palette.x, palette.y};
  frameClient = {frame.x, frame.y};
}

// Measures the info palette and a dialog in the same way, in a session folder of its own. The
// dialog is closed with Escape before the View menu is opened.
void DisplayTest::probeInfoAndDialog() {
  const Session probe = makeSession("probe-windows", ini);
  // Dimension > GD&T... opens a dialog without a selection; View > Info
  // Palette ("I&nfo": "Input" has the I) the info palette, told from the
  // input palette, a window of the same class, by its title.
  runHeadless(probe, {},
              input::settle() + input::chord("ctrl+n") + input::settle() + input::chord("alt+i") +
                  input::pause(100) + "key g\n" + input::pause(300) + "snap pmwdlg " +
                  (probe.dir / "dialog.ppm").string() + "\nkey escape\n" + input::pause(300) +
                  input::chord("alt+v") + input::pause(100) + "key n\n" + input::pause(300) + "snaptitled Info " +
                  (probe.dir / "info.ppm").string() + "\n" + input::chord("ctrl+q"),
              "box IDNO\n");
  if (HasFatalFailure()) return;
  const Snap info = readSnap(probe.dir / "info.ppm"), dialog = readSnap(probe.dir / "dialog.ppm");
  ASSERT_GT(info.width * dialog.width, 0) << probe.logs();
  infoClient = {info.x, info.y};
  dialogClient = {dialog.x, dialog.y};
}

// Input on the server.

void DisplayTest::xdotool(const std::vector<std::string>& args) {
  const fs::path err = home / "xdotool.txt";
  const pid_t t = start_spawn::spawn("/usr/bin/xdotool", args, {{"DISPLAY", display.c_str()}}, home, err);
  const int status = waitOrKill(t, 10000);
  std::string line = "xdotool";
  for (const std::string& a : args) line += " " + a;
  // Records a failure without ending the test, so callers carry on after a key or text that was
  // not sent.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << line << " " << (status == -1 ? "did not end within 10 s" : required_tool::ended(status)) << "\n"
      << readAll(err);
}

void DisplayTest::keys(const std::string& chords) {
  std::vector<std::string> args = {"key"};
  for (const std::string& c : wordsOf(chords)) args.push_back(c);
  xdotool(args);
}

void DisplayTest::type(const std::string& text) { xdotool({"type", "--delay", "20", text}); }

void DisplayTest::moveTo(Pixel p) {
  XTestFakeMotionEvent(dpy, -1, p.x, p.y, CurrentTime);
  // Returns once the server has handled the move, so input sent next over another connection, such
  // as xdotool's, comes after it.
  XSync(dpy, False);
}

void DisplayTest::press(int button) {
  XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), True, CurrentTime);
  XSync(dpy, False);
}

void DisplayTest::release(int button) {
  XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), False, CurrentTime);
  XSync(dpy, False);
}

void DisplayTest::click(Pixel p, int count) {
  moveTo(p);
  for (int i = 0; i < count; ++i) {
    // The pause keeps two clicks apart as separate ones, yet close enough together to be taken for
    // a double click.
    if (i) rest(60);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
  }
}

// Whether some client holds the pointer: the server's own grab from a press
// in a window until its release, or the program's while one of its windows
// has the capture, which outlasts the release until the program takes it.
// Asked by a grab of the kit's own, which fails while another holds one and
// is undone at once otherwise. Right after a press it answers yes whether
// or not the program has read the press yet.
bool DisplayTest::programHoldsPointer() const {
  const int rc = XGrabPointer(dpy, DefaultRootWindow(dpy), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                              CurrentTime);
  if (rc == GrabSuccess) XUngrabPointer(dpy, CurrentTime);
  XSync(dpy, False);
  return rc == AlreadyGrabbed;
}

// The results of the waits are not looked at: after a timeout the drag goes on, and the caller has
// to check what it brought about. With shows at 0 the moves are paced by the rests alone.
void DisplayTest::drag(const std::vector<Pixel>& path, ::Window shows) {
  // The previous click's release taken first: its hold on the pointer would
  // pass for this press's.
  until([&] { return !programHoldsPointer(); }, 10000);
  moveTo(path[0]);
  press();
  // The server grabs the pointer at the press itself, so this only makes
  // sure the press has reached the server; the moves that follow wait for
  // the window to show them, and a program that reads the last move with
  // the release takes it where the button came up.
  until([&] { return programHoldsPointer(); }, 10000);
  for (size_t i = 1; i < path.size(); ++i) {
    rest(300);
    // Taken after the rest and right before the move, so that late drawing from the previous point
    // is less likely to pass for this one's.
    const std::vector<uint32_t> before = pixelsOf(shows);
    moveTo(path[i]);
    // Read with the button still held, the move shows: a release read with
    // it would end the drag where the move before it left it.
    if (shows) until([&] { return pixelsOf(shows) != before; }, 5000);
  }
  rest(300);
  release();
}

void DisplayTest::rest(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Tools sit in two columns of cells 28 pixels apart, and 15 is about the middle of one. Tool 5 is
// in column 1, row 2, so 43,71 is added to the two corners.
Pixel DisplayTest::cellOf(int tool) const {
  return {toolsAt.x + paletteAt.x + (tool % 2) * 28 + 15, toolsAt.y + paletteAt.y + (tool / 2) * 28 + 15};
}

::Window DisplayTest::frame() const {
  // The exact title is tried first, so that another window whose title merely starts the same is
  // not picked while the new drawing's frame exists.
  const ::Window f = findWindow(dpy, kFrameNew);
  return f ? f : findPrefixed(dpy, kFrame);
}

// Steps.

std::string DisplayTest::inputOf(const std::vector<Step>& steps, const Session& r) const {
  // Positions are made from where the frame stands on the server, so that both runs point at the
  // same places. That is known once awaitStart has run.
  EXPECT_TRUE(frameAt.x >= 0 && frameAt.y >= 0) << "the steps were made input before the server's frame was placed";
  std::string in;
  for (const Step& s : steps) {
    switch (s.act) {
      case Act::Keys:
        for (const std::string& c : wordsOf(s.text)) in += input::chord(c) + input::pause(100);
        in += input::settle();
        break;
      case Act::PickTool:
        in += input::move(cellOf(s.tool)) + "click left\n" + input::pause(300);
        break;
      case Act::Click:
        in += input::move(onScreen(s.at[0])) + input::pause(100) + input::click() + input::pause(500);
        break;
      case Act::DoubleClick:
        in += input::move(onScreen(s.at[0])) + input::pause(100) + "down left\nup left\ndown left\nup left\n" +
              input::pause(600);
        break;
      case Act::Drag: {
        std::vector<Pixel> path;
        for (Pixel p : s.at) path.push_back(onScreen(p));
        in += input::drag(path) + input::pause(600);
        break;
      }
      // The headless script gets the text in Latin-1, whereas drive hands xdotool the step's text
      // as it is.
      case Act::Type:
        in += "type " + latin1(s.text) + "\n" + input::pause(100);
        break;
      case Act::Checkpoint:
        in += input::move(parked) + input::pause(600) + "snap mpKestrune " + r.snap(s.what).string() + "\n";
        break;
      case Act::PopupCheckpoint:
        // The class of a pop-up menu's window.
        in += input::pause(300) + "snap #32768 " + r.snap(s.what).string() + "\n";
        break;
      case Act::Gap:
        break;
    }
  }
  return in;
}

// Acts out the steps one at a time, waiting after each for the effect it names before going on,
// and stops at the first that shows nothing. A checkpoint that differs is recorded as a failure,
// but the later steps still run.
void DisplayTest::drive(const std::vector<Step>& steps, const Session& headless) {
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const ::Window palette = findWindow(dpy, "Tools"), popup = popupMenu(dpy);
    // Taken before the input is sent; a quick change would otherwise already be in the "before"
    // picture, and the wait for a difference would run out.
    const std::vector<uint32_t> frameBefore = pixelsOf(frame()), paletteBefore = pixelsOf(palette),
                                popupBefore = pixelsOf(popup);
    switch (s.act) {
      case Act::Keys:
        for (const std::string& c : wordsOf(s.text)) keys(c);
        break;
      case Act::PickTool:
        click(cellOf(s.tool));
        break;
      case Act::Click:
        click(onScreen(s.at[0]));
        break;
      case Act::DoubleClick:
        click(onScreen(s.at[0]), 2);
        break;
      case Act::Drag: {
        std::vector<Pixel> path;
        for (Pixel p : s.at) path.push_back(onScreen(p));
        drag(path, frame());
        break;
      }
      case Act::Type:
        type(s.text);
        break;
      case Act::Checkpoint:
        // The pointer is parked at the same place as in the headless script, so that nothing under
        // it is drawn differently.
        moveTo(parked);
        expectCheckpoint(headless, s.what, frame());
        // Checkpoints do their own waiting, so the wait for an effect below is skipped.
        continue;
      case Act::PopupCheckpoint:
        expectCheckpoint(headless, s.what, popup);
        continue;
      case Act::Gap:
        std::cout << "Step left out until its tools exist: " << s.what << "\n";
        continue;
    }
    bool shown = true;
    switch (s.shows) {
      // The frame is looked up again on each try, because its title, or the window itself, may
      // change with the step.
      case Shows::Frame: shown = until([&] { return pixelsOf(frame()) != frameBefore; }, 10000); break;
      case Shows::Palette: shown = until([&] { return pixelsOf(palette) != paletteBefore; }, 10000); break;
      case Shows::Title: shown = until([&] { return findWindow(dpy, s.title) != 0; }, 20000); break;
      case Shows::TitleGone: shown = until([&] { return findWindow(dpy, s.title) == 0; }, 20000); break;
      case Shows::Popup: shown = until([&] { return popupMenu(dpy) != 0; }, 10000); break;
      case Shows::PopupMark: shown = until([&] { return pixelsOf(popup) != popupBefore; }, 10000); break;
      case Shows::PopupGone:
        // The menu vanishing is not enough: the frame must also differ from before the step, so
        // the command has to have shown its effect.
        shown = until([&] { return popupMenu(dpy) == 0 && pixelsOf(frame()) != frameBefore; }, 10000);
        break;
      case Shows::Nothing: break;
    }
    if (!shown) {
      const ::Window f = frame();
      const Pixel size = f ? placement(dpy, f).second : Pixel{0, 0};
      FAIL() << "the step showed nothing: " << s.what << "; the frame is "
             << keep("unshown_x.ppm", pixelsOf(f), size.x, size.y).string() << "\n"
             << windowList(dpy) << "\n"
             << xSession.logs();
    }
  }
}

// Gives the window time to come to show the headless picture, pixel for pixel or, with anyInk, by
// the looser rule of sameInk. On failure both pictures are kept and named in the message.
void DisplayTest::expectShows(::Window w, const Snap& want, const std::string& name, bool anyInk) {
  ASSERT_FALSE(want.empty()) << "no headless picture " << name;
  ASSERT_NE(w, 0u) << "no window on the server for " << name << "; " << windowList(dpy);
  std::string difference;
  if (until([&] {
        const std::vector<uint32_t> shown = clientArea(dpy, w, want);
        // Overwritten on each try, so the message describes the last comparison made before time
        // ran out.
        difference = differences(shown, want.pixels, want.width);
        return anyInk ? sameInk(shown, want.pixels, want.width) : shown == want.pixels;
      }))
    return;
  const Pixel size = placement(dpy, w).second;
  const fs::path headless = keep(name + "_headless.ppm", want.pixels, want.width, want.height);
  const std::vector<uint32_t> shown = clientArea(dpy, w, want);
  // An empty area cannot be drawn as a picture, so the whole window is kept instead to show what
  // was there.
  const fs::path x = shown.empty() ? keep(name + "_x_whole.ppm", grab(dpy, w), size.x, size.y)
                                   : keep(name + "_x.ppm", shown, want.width, want.height);
  ADD_FAILURE() << name << ": the server's window " << size.x << "x" << size.y << " does not come to show the "
                << want.width << "x" << want.height << " client area at " << want.x << "," << want.y << difference
                << "; the pictures are " << headless.string() << " and " << x.string();
}

void DisplayTest::expectCheckpoint(const Session& headless, const std::string& name, ::Window w, bool anyInk) {
  expectShows(w, readSnap(headless.snap(name)), "checkpoint_" + name, anyInk);
}

// Lies outside home, so its contents outlast TearDown. Slashes in the names of parameterised tests
// become nested folders, and code running outside a test shares "suite".
fs::path DisplayTest::keptFolder() const {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder =
      fs::path(KX_KEPT_DIR) / (t ? std::string(t->test_suite_name()) + "." + t->name() : std::string("suite"));
  fs::create_directories(folder);
  return folder;
}

fs::path DisplayTest::keep(const std::string& name, const std::vector<uint32_t>& px, int width, int height) const {
  const fs::path to = keptFolder() / name;
  writePpm(to, px, width, height);
  return to;
}

fs::path DisplayTest::keepFile(const fs::path& from, const std::string& name) const {
  const fs::path to = keptFolder() / name;
  std::error_code ec;
  // With an error code given, a failed copy does not throw, so TearDown still gets to its
  // clean-up. The path is returned whether or not the file is there.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return to;
}

}  // namespace kit
