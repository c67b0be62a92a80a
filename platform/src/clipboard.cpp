// The clipboard calls. One record holds it for the process: whether it is
// open and by which window, whether the text on it is ours (set since our
// last EmptyClipboard) or another program's, and our CF_TEXT block. Under X11
// a close after a change hands a copy of the text to the selection side;
// another program's text is fetched only when asked for, into a block that
// lives until the clipboard is closed. Headless, other programs are the test
// hooks' stand-ins.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/clipboard.h"
#include "platform/src/handle_table.h"
#include "platform/src/user_internal.h"
#include "platform/testing.h"
#include "platform/win/clipboard.h"

namespace platform::clipboard {
namespace {

namespace user = platform::user;

struct State {
  bool open = false;
  HWND opener;
  bool ours = false;     // the clipboard is ours: `owner` and `text` hold it
  HWND owner;
  HGLOBAL text;          // our CF_TEXT, NULL when none
  bool changed = false;  // changed since it was opened
  HGLOBAL fetched;       // another program's text, freed at the close
  // Headless stand-ins for other programs.
  std::optional<std::string> foreign;
  bool heldElsewhere = false;
};

State& state() {
  static auto* s = new State;
  return *s;
}

void freeBlock(HGLOBAL& h) {
  if (h) GlobalFree(h);
  h = HGLOBAL();
}

// The owner hears WM_DESTROYCLIPBOARD, then our text goes.
void giveUp(State& s) {
  HWND previous = s.ours ? s.owner : HWND();
  if (previous && user::lookup(previous, 0)) SendMessageA(previous, WM_DESTROYCLIPBOARD, 0, 0);
  freeBlock(s.text);
  s.owner = HWND();
  s.ours = false;
}

// The text of a block: its bytes up to the first NUL within its size.
std::string blockText(HGLOBAL h) {
  SIZE_T size = GlobalSize(h);
  auto* p = static_cast<const char*>(GlobalLock(h));
  if (!p) return {};
  std::string text(p, strnlen(p, size));
  GlobalUnlock(h);
  return text;
}

HGLOBAL makeBlock(const std::string& text) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  auto* p = static_cast<char*>(GlobalLock(h));
  if (!p) return HGLOBAL();
  std::memcpy(p, text.c_str(), text.size() + 1);
  GlobalUnlock(h);
  return h;
}

bool requireOpen(const State& s) {
  if (s.open) return true;
  SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
  return false;
}

}  // namespace

void takenByOther() { giveUp(state()); }

}  // namespace platform::clipboard

namespace clip = platform::clipboard;

PLATFORM_API BOOL OpenClipboard(HWND owner) {
  platform::user::checkThread("OpenClipboard");
  if (owner && !platform::user::lookup(owner)) return FALSE;
  platform::x11clip::sync();
  clip::State& s = clip::state();
  if (s.heldElsewhere || (s.open && s.opener != owner)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  s.open = true;
  s.opener = owner;
  return TRUE;
}

PLATFORM_API BOOL EmptyClipboard() {
  clip::State& s = clip::state();
  if (!clip::requireOpen(s)) return FALSE;
  clip::giveUp(s);
  s.foreign.reset();
  s.ours = true;
  s.owner = s.opener;
  s.changed = true;
  return TRUE;
}

PLATFORM_API HANDLE SetClipboardData(UINT format, HANDLE data) {
  clip::State& s = clip::state();
  if (!clip::requireOpen(s)) return HANDLE();
  HGLOBAL block(data.v);
  if (format != CF_TEXT || !platform::handles::get(block.v, platform::handles::Kind::Global)) {
    SetLastError(format != CF_TEXT ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
    return HANDLE();
  }
  if (!s.ours) {  // set without emptying: the text replaces another program's
    s.ours = true;
    s.owner = HWND();
    s.foreign.reset();
  }
  if (s.text != block) clip::freeBlock(s.text);
  s.text = block;
  s.changed = true;
  return data;
}

PLATFORM_API HANDLE GetClipboardData(UINT format) {
  clip::State& s = clip::state();
  if (!clip::requireOpen(s)) return HANDLE();
  if (format != CF_TEXT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return HANDLE();
  }
  if (s.ours) return HANDLE(s.text.v);
  std::string text;
  bool found = platform::x11clip::enabled() ? platform::x11clip::foreignText(&text) : s.foreign.has_value();
  if (!found) return HANDLE();
  if (!platform::x11clip::enabled()) text = *s.foreign;
  clip::freeBlock(s.fetched);
  s.fetched = clip::makeBlock(text);
  return HANDLE(s.fetched.v);
}

PLATFORM_API BOOL IsClipboardFormatAvailable(UINT format) {
  clip::State& s = clip::state();
  if (format != CF_TEXT) return FALSE;
  if (s.ours) return s.text ? TRUE : FALSE;
  if (platform::x11clip::enabled()) return platform::x11clip::foreignHasText() ? TRUE : FALSE;
  return s.foreign.has_value() ? TRUE : FALSE;
}

PLATFORM_API HWND GetClipboardOwner() {
  platform::x11clip::sync();
  clip::State& s = clip::state();
  return s.ours && platform::user::lookup(s.owner, 0) ? s.owner : HWND();
}

PLATFORM_API BOOL CloseClipboard() {
  clip::State& s = clip::state();
  if (!clip::requireOpen(s)) return FALSE;
  s.open = false;
  clip::freeBlock(s.fetched);
  if (s.changed && platform::x11clip::enabled()) {
    std::optional<std::string> text;
    if (s.text) text = clip::blockText(s.text);
    platform::x11clip::own(std::move(text));
  }
  s.changed = false;
  return TRUE;
}

namespace platform::testing {

void foreignClipboardText(std::string_view text) {
  clip::State& s = clip::state();
  clip::giveUp(s);
  s.foreign = std::string(text);
}

void holdClipboardElsewhere(bool held) { clip::state().heldElsewhere = held; }

void clearClipboard() {
  clip::State& s = clip::state();
  clip::freeBlock(s.text);
  clip::freeBlock(s.fetched);
  s = clip::State{};
}

}  // namespace platform::testing
