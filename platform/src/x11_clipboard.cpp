// The X CLIPBOARD selection, on a connection of its own with a hidden window.
//
// After a close with new data the hidden window owns CLIPBOARD and serves
// TARGETS, TIMESTAMP, and what the data offers: UTF8_STRING, STRING
// (Latin-1) and TEXT (as UTF-8) from a copy of the text, "image/bmp",
// "image/x-wmf" and our own picture record KESTRUNE_METAFILEPICT. A reply
// longer than one piece goes by INCR, one piece per deletion of the
// requestor's property. Requests are served whenever the program polls the
// display. Another program's data is fetched on demand, waiting at most two
// seconds for its answer and for each INCR piece; its text comes as UTF8_STRING or else STRING,
// converted to the code page. Losing the selection (SelectionClear) empties
// our side of the clipboard.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/backend.h"
#include "platform/src/clipboard.h"
#include "platform/src/codepage.h"
#include "platform/src/x11_backend.h"
#include "platform/win/kernel.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/src/x11_calls.h"

namespace platform::x11clip {
namespace {

using x11::xlib;

using Clock = std::chrono::steady_clock;

// Another program answers within this, and sends each INCR piece within it
// of the one before: a large transfer from a busy program may take longer
// as a whole, up to kForeignLimit.
constexpr auto kForeignWait = std::chrono::seconds(2);
constexpr auto kForeignLimit = std::chrono::seconds(30);
// Properties are read this much at a time: a whole INCR piece in one
// request, since each is a round trip.
constexpr size_t kPiece = 16 * 1024 * 1024;
// A reply longer than one piece goes by INCR: pieces as large as a request
// may carry, within these bounds.
constexpr size_t kMinServePiece = 64 * 1024;
constexpr size_t kMaxServePiece = 1024 * 1024;
// Another program's text beyond this is refused rather than held.
constexpr size_t kMaxForeign = size_t{64} << 20;
// An INCR transfer whose requestor stops taking pieces is dropped.
constexpr auto kTransferIdle = std::chrono::seconds(5);

struct Transfer {
  ::Window requestor = 0;
  Atom property = 0;
  Atom type = 0;
  std::shared_ptr<const std::string> bytes;
  size_t sent = 0;
  Clock::time_point last;
};

struct Conn {
  bool tried = false;
  ::Display* dpy = nullptr;
  ::Window win = 0;
  Atom clipboard = 0, targets = 0, utf8 = 0, text = 0, incr = 0, timestamp = 0, fetch = 0, stamp = 0;
  Atom bmp = 0, wmf = 0, record = 0;
  size_t servePiece = kMinServePiece;
  bool owned = false;
  Time ownedAt = 0;
  std::optional<std::string> held;  // the text we serve, in the code page
  std::shared_ptr<const std::string> bmpBytes, wmfBytes, recordBytes;  // null: not offered
  std::vector<Transfer> transfers;
  unsigned long drainedAt = 0;  // the next request's number when the events were last taken
};

Conn& conn() {
  static auto* c = new Conn;
  return *c;
}

int (*previousErrorHandler)(::Display*, XErrorEvent*) = nullptr;

// A requestor may go away during a transfer; such errors are no concern.
int ignoreOwnErrors(::Display* dpy, XErrorEvent* e) {
  if (dpy == conn().dpy) return 0;
  return previousErrorHandler ? previousErrorHandler(dpy, e) : 0;
}

bool ready() {
  Conn& c = conn();
  if (c.tried) return c.dpy != nullptr;
  c.tried = true;
  backend::current();  // the display is chosen before the first clipboard call
  if (!x11::active()) return false;
  c.dpy = xlib.XOpenDisplay(nullptr);
  if (!c.dpy) return false;
  previousErrorHandler = xlib.XSetErrorHandler(ignoreOwnErrors);
  c.win = xlib.XCreateSimpleWindow(c.dpy, DefaultRootWindow(c.dpy), -10, -10, 1, 1, 0, 0, 0);
  xlib.XSelectInput(c.dpy, c.win, PropertyChangeMask);
  c.clipboard = xlib.XInternAtom(c.dpy, "CLIPBOARD", False);
  c.targets = xlib.XInternAtom(c.dpy, "TARGETS", False);
  c.utf8 = xlib.XInternAtom(c.dpy, "UTF8_STRING", False);
  c.text = xlib.XInternAtom(c.dpy, "TEXT", False);
  c.incr = xlib.XInternAtom(c.dpy, "INCR", False);
  c.timestamp = xlib.XInternAtom(c.dpy, "TIMESTAMP", False);
  c.fetch = xlib.XInternAtom(c.dpy, "KESTRUNE_CLIPBOARD", False);
  c.stamp = xlib.XInternAtom(c.dpy, "KESTRUNE_TIMESTAMP", False);
  c.bmp = xlib.XInternAtom(c.dpy, "image/bmp", False);
  c.wmf = xlib.XInternAtom(c.dpy, "image/x-wmf", False);
  c.record = xlib.XInternAtom(c.dpy, "KESTRUNE_METAFILEPICT", False);
  long words = xlib.XExtendedMaxRequestSize(c.dpy);
  if (words == 0) words = xlib.XMaxRequestSize(c.dpy);
  c.servePiece = std::clamp<size_t>(static_cast<size_t>(words) * 4 / 2, kMinServePiece, kMaxServePiece);
  return true;
}

// ---- Text between the code page and X -------------------------------------

std::string toLatin1(std::string_view ansi) {
  std::string out;
  UINT page = GetACP();
  for (unsigned char b : ansi) {
    char32_t u = codepage::toUnicode(page, b);
    out += u < 0x100 ? static_cast<char>(u) : '?';
  }
  return out;
}

std::string fromLatin1(std::string_view bytes) {
  std::string out;
  UINT page = GetACP();
  for (unsigned char b : bytes) {
    int c = codepage::fromUnicode(page, b);
    out += c < 0 ? '?' : static_cast<char>(c);
  }
  return out;
}

// ---- Serving ----------------------------------------------------------------

void handle(Conn& c, XEvent& e);

void stopWatching(Conn& c, ::Window requestor) {
  for (const Transfer& t : c.transfers)
    if (t.requestor == requestor) return;
  xlib.XSelectInput(c.dpy, requestor, NoEventMask);
}

void putBytes(Conn& c, ::Window to, Atom property, Atom type, const char* bytes, size_t n) {
  xlib.XChangeProperty(c.dpy, to, property, type, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(bytes),
                       static_cast<int>(n));
}

// Writes the reply to `target` into the requestor's property; false to refuse.
bool reply(Conn& c, ::Window to, Atom property, Atom target) {
  if (target == c.targets) {
    std::vector<Atom> list{c.targets, c.timestamp};
    if (c.held) list.insert(list.end(), {c.utf8, XA_STRING, c.text});
    if (c.bmpBytes) list.push_back(c.bmp);
    if (c.wmfBytes) list.push_back(c.wmf);
    if (c.recordBytes) list.push_back(c.record);
    xlib.XChangeProperty(c.dpy, to, property, XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
    return true;
  }
  if (target == c.timestamp) {
    long when = static_cast<long>(c.ownedAt);
    xlib.XChangeProperty(c.dpy, to, property, XA_INTEGER, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&when),
                         1);
    return true;
  }
  Transfer t{to, property, target, nullptr, 0, Clock::now()};
  if (c.held && (target == c.utf8 || target == c.text)) {
    t.type = c.utf8;
    t.bytes = std::make_shared<const std::string>(codepage::ansiToUtf8(*c.held));
  } else if (c.held && target == XA_STRING) {
    t.bytes = std::make_shared<const std::string>(toLatin1(*c.held));
  } else if (target == c.bmp) {
    t.bytes = c.bmpBytes;
  } else if (target == c.wmf) {
    t.bytes = c.wmfBytes;
  } else if (target == c.record) {
    t.bytes = c.recordBytes;
  }
  if (!t.bytes) return false;
  if (t.bytes->size() <= c.servePiece) {
    putBytes(c, to, property, t.type, t.bytes->data(), t.bytes->size());
    return true;
  }
  xlib.XSelectInput(c.dpy, to, PropertyChangeMask);
  long size = static_cast<long>(t.bytes->size());
  xlib.XChangeProperty(c.dpy, to, property, c.incr, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
  c.transfers.push_back(std::move(t));
  return true;
}

void answer(Conn& c, const XSelectionRequestEvent& r) {
  // Clients of the oldest convention name no property: the target is used.
  Atom property = r.property != None ? r.property : r.target;
  bool ok = c.owned && r.selection == c.clipboard && r.owner == c.win && reply(c, r.requestor, property, r.target);
  XEvent n{};
  n.xselection.type = SelectionNotify;
  n.xselection.display = c.dpy;
  n.xselection.requestor = r.requestor;
  n.xselection.selection = r.selection;
  n.xselection.target = r.target;
  n.xselection.property = ok ? property : None;
  n.xselection.time = r.time;
  xlib.XSendEvent(c.dpy, r.requestor, False, NoEventMask, &n);
}

// The requestor took a piece: the next one, and after the last an empty one.
void nextPiece(Conn& c, const XPropertyEvent& e) {
  auto it = std::find_if(c.transfers.begin(), c.transfers.end(),
                         [&](const Transfer& t) { return t.requestor == e.window && t.property == e.atom; });
  if (it == c.transfers.end()) return;
  size_t n = std::min(c.servePiece, it->bytes->size() - it->sent);
  putBytes(c, it->requestor, it->property, it->type, it->bytes->data() + it->sent, n);
  it->sent += n;
  it->last = Clock::now();
  if (n > 0) return;
  ::Window requestor = it->requestor;
  c.transfers.erase(it);
  stopWatching(c, requestor);
}

int drain(Conn& c) {
  int n = 0;
  while (xlib.XPending(c.dpy)) {
    XEvent e;
    xlib.XNextEvent(c.dpy, &e);
    handle(c, e);
    ++n;
  }
  c.drainedAt = xlib.XNextRequest(c.dpy);
  return n;
}

void dropIdleTransfers(Conn& c) {
  auto now = Clock::now();
  for (size_t k = c.transfers.size(); k-- > 0;) {
    if (now - c.transfers[k].last < kTransferIdle) continue;
    ::Window requestor = c.transfers[k].requestor;
    c.transfers.erase(c.transfers.begin() + static_cast<std::ptrdiff_t>(k));
    stopWatching(c, requestor);
  }
}

void handle(Conn& c, XEvent& e) {
  switch (e.type) {
    case SelectionRequest: answer(c, e.xselectionrequest); break;
    case SelectionClear:
      if (e.xselectionclear.selection != c.clipboard || !c.owned) break;
      c.owned = false;
      c.held.reset();
      c.bmpBytes = c.wmfBytes = c.recordBytes = nullptr;
      clipboard::takenByOther();
      break;
    case PropertyNotify:
      if (e.xproperty.window != c.win && e.xproperty.state == PropertyDelete) nextPiece(c, e.xproperty);
      break;
    default: break;
  }
}

// Waits for an event `want` accepts, handling every other one meanwhile;
// false at the deadline.
bool waitFor(Conn& c, const std::function<bool(const XEvent&)>& want, XEvent* out, Clock::time_point deadline) {
  xlib.XFlush(c.dpy);
  for (;;) {
    while (xlib.XPending(c.dpy)) {
      xlib.XNextEvent(c.dpy, out);
      if (want(*out)) return true;
      handle(c, *out);
      if (Clock::now() >= deadline) return false;  // a stream of other events
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(c.dpy), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left + 1, INT_MAX)));
  }
}

// The server's time now, from a change to our own window's property.
Time serverTime(Conn& c) {
  xlib.XChangeProperty(c.dpy, c.win, c.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent e;
  auto stamped = [&](const XEvent& x) {
    return x.type == PropertyNotify && x.xproperty.window == c.win && x.xproperty.atom == c.stamp;
  };
  bool got = waitFor(c, stamped, &e, Clock::now() + kForeignWait);
  return got ? e.xproperty.time : CurrentTime;
}

// ---- Fetching -----------------------------------------------------------------

// Reads and deletes our fetch property: its type and its items' bytes (format
// 32 items as the client library gives them, one long each).
bool readProperty(Conn& c, std::string* out, Atom* type) {
  out->clear();
  long offset = 0;
  for (;;) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (xlib.XGetWindowProperty(c.dpy, c.win, c.fetch, offset, static_cast<long>(kPiece / 4), False, AnyPropertyType,
                                type, &format, &count, &after, &data) != Success)
      return false;
    size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    bool fits = out->size() + count * unit <= kMaxForeign;
    if (data && fits) out->append(reinterpret_cast<const char*>(data), count * unit);
    if (data) xlib.XFree(data);
    if (!fits) return false;
    offset += static_cast<long>(count * static_cast<unsigned long>(format) / 32);
    if (after == 0) break;
  }
  xlib.XDeleteProperty(c.dpy, c.win, c.fetch);
  return true;
}

// Asks the owner for `target` and reads the whole answer, INCR included.
bool convert(Conn& c, Atom target, std::string* bytes, Atom* type, Clock::time_point deadline) {
  xlib.XDeleteProperty(c.dpy, c.win, c.fetch);
  xlib.XConvertSelection(c.dpy, c.clipboard, target, c.fetch, c.win, CurrentTime);
  XEvent e;
  auto notified = [&](const XEvent& x) {
    return x.type == SelectionNotify && x.xselection.requestor == c.win && x.xselection.selection == c.clipboard;
  };
  if (!waitFor(c, notified, &e, deadline) || e.xselection.property == None) return false;
  if (!readProperty(c, bytes, type)) return false;
  if (*type != c.incr) return true;
  // Deleting the INCR property asked for the first piece.
  bytes->clear();
  const auto limit = Clock::now() + kForeignLimit;
  auto newPiece = [&](const XEvent& x) {
    return x.type == PropertyNotify && x.xproperty.window == c.win && x.xproperty.atom == c.fetch &&
           x.xproperty.state == PropertyNewValue;
  };
  for (;;) {
    std::string piece;
    Atom pieceType = None;
    deadline = std::min(Clock::now() + kForeignWait, limit);
    if (!waitFor(c, newPiece, &e, deadline) || !readProperty(c, &piece, &pieceType)) return false;
    if (piece.empty()) return true;
    if (bytes->size() + piece.size() > kMaxForeign) return false;
    *bytes += piece;
    *type = pieceType;
  }
}

bool foreignOwner(Conn& c) {
  ::Window owner = xlib.XGetSelectionOwner(c.dpy, c.clipboard);
  return owner != None && owner != c.win;
}

std::shared_ptr<const std::string> shared(std::string& bytes) {
  if (bytes.empty()) return nullptr;
  return std::make_shared<const std::string>(std::move(bytes));
}

}  // namespace

bool enabled() { return ready(); }

void own(clipboard::Offer offer) {
  if (!ready()) return;
  Conn& c = conn();
  c.held = std::move(offer.text);
  c.bmpBytes = shared(offer.bmp);
  c.wmfBytes = shared(offer.wmf);
  c.recordBytes = shared(offer.record);
  c.ownedAt = serverTime(c);
  xlib.XSetSelectionOwner(c.dpy, c.clipboard, c.win, c.ownedAt);
  c.owned = xlib.XGetSelectionOwner(c.dpy, c.clipboard) == c.win;
}

void sync() {
  if (!ready()) return;
  xlib.XSync(conn().dpy, False);
  serve(true);
}

unsigned foreignForms() {
  if (!ready()) return 0;
  Conn& c = conn();
  std::string bytes;
  Atom type = None;
  if (!foreignOwner(c) || !convert(c, c.targets, &bytes, &type, Clock::now() + kForeignWait) || type != XA_ATOM)
    return 0;
  std::vector<Atom> list(bytes.size() / sizeof(Atom));
  std::memcpy(list.data(), bytes.data(), list.size() * sizeof(Atom));
  unsigned forms = 0;
  for (Atom a : list) {
    if (a == c.utf8 || a == XA_STRING || a == c.text) forms |= clipboard::formBit(clipboard::Form::Text);
    if (a == c.bmp) forms |= clipboard::formBit(clipboard::Form::Bmp);
    if (a == c.wmf) forms |= clipboard::formBit(clipboard::Form::Wmf);
    if (a == c.record) forms |= clipboard::formBit(clipboard::Form::Record);
  }
  return forms;
}

bool foreignData(clipboard::Form form, std::string* out) {
  if (!ready()) return false;
  Conn& c = conn();
  if (!foreignOwner(c)) return false;
  auto deadline = Clock::now() + kForeignWait;
  Atom type = None;
  switch (form) {
    case clipboard::Form::Text:
      for (Atom target : {c.utf8, static_cast<Atom>(XA_STRING)}) {
        std::string bytes;
        if (!convert(c, target, &bytes, &type, deadline)) continue;
        if (type == c.utf8) *out = codepage::utf8ToAnsi(bytes);
        else if (type == XA_STRING) *out = fromLatin1(bytes);
        else continue;
        return true;
      }
      return false;
    case clipboard::Form::Bmp: return convert(c, c.bmp, out, &type, deadline);
    case clipboard::Form::Wmf: return convert(c, c.wmf, out, &type, deadline);
    case clipboard::Form::Record: return convert(c, c.record, out, &type, deadline);
  }
  return false;
}

int pollFd() {
  Conn& c = conn();
  return c.dpy ? ConnectionNumber(c.dpy) : -1;
}

// Nothing can wait unseen while the socket shows nothing, Xlib holds no
// event and no request (whose reply may have read events in) went out since
// the last drain.
int serve(bool readable) {
  Conn& c = conn();
  if (!c.dpy) return 0;
  if (!readable && xlib.XQLength(c.dpy) == 0 && xlib.XNextRequest(c.dpy) == c.drainedAt && c.transfers.empty())
    return 0;
  int n = drain(c);
  dropIdleTransfers(c);
  xlib.XFlush(c.dpy);
  return n;
}

}  // namespace platform::x11clip
