// The clipboard calls. One record holds it for the process: whether it is
// open and by which window, whether the data on it is ours (set since our
// last EmptyClipboard) or another program's, and our data: a CF_TEXT block,
// a CF_BITMAP bitmap and a CF_METAFILEPICT block naming its metafile, all
// owned by the clipboard and deleted when it is emptied.
//
// Another program's data is fetched only when asked for and converted into
// blocks and bitmaps that live until the clipboard is closed. Other programs
// are, in this order: X11 clients through the selection; the test hooks'
// stand-ins; other headless processes through the shared file
// (PLATFORM_CLIPBOARD_FILE). A close after a change hands our data, in the
// forms outside readers take, to the selection or the shared file.
#include <unistd.h>

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/src/clip_picture.h"
#include "platform/src/clip_share.h"
#include "platform/src/clipboard.h"
#include "platform/src/handle_table.h"
#include "platform/src/user_internal.h"
#include "platform/testing.h"
#include "platform/win/clipboard.h"
#include "platform/win/gdi.h"

namespace platform::clipboard {
namespace {

namespace user = platform::user;
namespace pic = platform::clippic;

// Data in the three formats; NULL where there is none.
struct Held {
  HGLOBAL text;
  HBITMAP bitmap;
  HGLOBAL picture;
};

struct State {
  bool open = false;
  HWND opener;
  bool ours = false;  // the clipboard is ours: `owner` and `data` hold it
  HWND owner;
  Held data;
  bool changed = false;  // changed since it was opened
  Held fetched;          // another program's, freed at the close
  uint64_t sharedSerial = 0;  // our write of the shared file, 0 when none
  // Headless stand-ins for other programs.
  bool foreignSet = false;
  Offer foreign;
  bool heldElsewhere = false;
};

State& state() {
  static auto* s = new State;
  return *s;
}

void freeHeld(Held& h) {
  if (h.text) GlobalFree(h.text);
  if (h.bitmap) DeleteObject(h.bitmap);
  pic::freePictureBlock(h.picture);
  h = Held{};
}

// The owner hears WM_DESTROYCLIPBOARD, then our data goes.
void giveUp(State& s) {
  HWND previous = s.ours ? s.owner : HWND();
  if (previous && user::lookup(previous, 0)) SendMessageA(previous, WM_DESTROYCLIPBOARD, 0, 0);
  freeHeld(s.data);
  s.owner = HWND();
  s.ours = false;
  s.sharedSerial = 0;
}

std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A block's bytes, all of them or up to the first NUL.
std::string blockBytes(HGLOBAL h, bool toNul) {
  SIZE_T size = GlobalSize(h);
  auto* p = static_cast<const char*>(GlobalLock(h));
  if (!p) return {};
  std::string text(p, toNul ? strnlen(p, size) : size);
  GlobalUnlock(h);
  return text;
}

HGLOBAL makeBlock(std::string_view bytes, bool addNul) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + (addNul ? 1 : 0));
  auto* p = static_cast<char*>(GlobalLock(h));
  if (!p) return HGLOBAL();
  std::memcpy(p, bytes.data(), bytes.size());
  if (addNul) p[bytes.size()] = 0;
  GlobalUnlock(h);
  return h;
}

bool requireOpen(const State& s) {
  if (s.open) return true;
  SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
  return false;
}

// ---- Other programs ------------------------------------------------------

enum class Source { None, X11, Hooks, Shared };

Source source(const State& s) {
  if (x11clip::enabled()) return Source::X11;
  if (s.foreignSet) return Source::Hooks;
  if (clipshare::enabled()) return Source::Shared;
  return Source::None;
}

// The shared file's format for a form; 0 for forms it does not carry.
uint32_t sharedFormat(Form f) {
  switch (f) {
    case Form::Text: return CF_TEXT;
    case Form::Bmp: return CF_BITMAP;
    case Form::Record: return CF_METAFILEPICT;
    case Form::Wmf: return 0;
  }
  return 0;
}

const std::string* hookForm(const Offer& o, Form f) {
  switch (f) {
    case Form::Text: return o.text ? &*o.text : nullptr;
    case Form::Bmp: return o.bmp.empty() ? nullptr : &o.bmp;
    case Form::Wmf: return o.wmf.empty() ? nullptr : &o.wmf;
    case Form::Record: return o.record.empty() ? nullptr : &o.record;
  }
  return nullptr;
}

// The forms another program offers (formBit), without fetching them.
unsigned foreignForms(const State& s) {
  switch (source(s)) {
    case Source::X11: return x11clip::foreignForms();
    case Source::Hooks: {
      unsigned forms = 0;
      for (Form f : {Form::Text, Form::Bmp, Form::Wmf, Form::Record})
        if (hookForm(s.foreign, f)) forms |= formBit(f);
      return forms;
    }
    case Source::Shared: {
      const clipshare::Contents* c = clipshare::read();
      unsigned forms = 0;
      for (Form f : {Form::Text, Form::Bmp, Form::Record})
        if (c && c->find(sharedFormat(f))) forms |= formBit(f);
      return forms;
    }
    case Source::None: break;
  }
  return 0;
}

bool foreignData(const State& s, Form f, std::string* out) {
  switch (source(s)) {
    case Source::X11: return x11clip::foreignData(f, out);
    case Source::Hooks:
      if (const std::string* b = hookForm(s.foreign, f)) {
        *out = *b;
        return true;
      }
      return false;
    case Source::Shared: {
      const clipshare::Contents* c = clipshare::read();
      const clipshare::Item* i = c ? c->find(sharedFormat(f)) : nullptr;
      if (!i) return false;
      out->assign(i->bytes.begin(), i->bytes.end());
      return true;
    }
    case Source::None: break;
  }
  return false;
}

// Another program's metafile picture: our record first (another instance
// of ours), else a placeable or bare metafile.
bool foreignPicture(const State& s, unsigned forms, pic::Picture* out) {
  std::string bytes;
  if ((forms & formBit(Form::Record)) && foreignData(s, Form::Record, &bytes) &&
      pic::pictureFromRecord(bytesOf(bytes), out))
    return true;
  return (forms & formBit(Form::Wmf)) && foreignData(s, Form::Wmf, &bytes) &&
         pic::pictureFromPlaceable(bytesOf(bytes), out);
}

// Text as a block: the shared file carries the other process's block as it
// was; other programs' text gets a NUL.
HGLOBAL foreignText(const State& s) {
  std::string text;
  if (!foreignData(s, Form::Text, &text)) return HGLOBAL();
  return makeBlock(text, source(s) != Source::Shared);
}

bool foreignAvailable(const State& s, UINT format) {
  unsigned forms = foreignForms(s);
  std::string bytes;
  pic::Picture picture;
  switch (format) {
    case CF_TEXT: return forms & formBit(Form::Text);
    case CF_BITMAP:
      // Malformed data offers nothing: the bytes are fetched and checked.
      return (forms & formBit(Form::Bmp)) && foreignData(s, Form::Bmp, &bytes) && pic::bmpValid(bytesOf(bytes));
    case CF_METAFILEPICT: return foreignPicture(s, forms, &picture);
    default: return false;
  }
}

// ---- Handing our data out ---------------------------------------------------

// For the X selection: the text up to its NUL, and the placeable metafile
// other programs read; for the shared file: the whole text block, and only
// our record, which another process reads first.
Offer offerOf(const State& s, bool selection) {
  Offer o;
  if (s.data.text) o.text = blockBytes(s.data.text, selection);
  if (s.data.bitmap) {
    std::vector<uint8_t> bmp = pic::bmpFromBitmap(s.data.bitmap);
    o.bmp.assign(bmp.begin(), bmp.end());
  }
  pic::Picture p;
  if (s.data.picture && pic::pictureOfBlock(s.data.picture, &p)) {
    std::vector<uint8_t> record = pic::recordFromPicture(p);
    o.record.assign(record.begin(), record.end());
    if (selection) {
      std::vector<uint8_t> wmf = pic::placeableFromPicture(p);
      o.wmf.assign(wmf.begin(), wmf.end());
    }
  }
  return o;
}

void publish(State& s) {
  if (x11clip::enabled()) {
    x11clip::own(offerOf(s, true));
    return;
  }
  if (!clipshare::enabled() || !s.ours) return;
  Offer o = offerOf(s, false);
  std::vector<clipshare::Item> items;
  auto add = [&](uint32_t format, const std::string& b) {
    items.push_back({format, std::vector<uint8_t>(b.begin(), b.end())});
  };
  if (o.text) add(CF_TEXT, *o.text);
  if (!o.bmp.empty()) add(CF_BITMAP, o.bmp);
  if (!o.record.empty()) add(CF_METAFILEPICT, o.record);
  s.sharedSerial = clipshare::write(std::move(items));
}

// Whether another headless process has written the shared file since we did.
void syncShared(State& s) {
  if (!s.ours || !s.sharedSerial || source(s) != Source::Shared) return;
  const clipshare::Contents* c = clipshare::read();
  if (c && c->pid == static_cast<uint32_t>(getpid()) && c->serial == s.sharedSerial) return;
  giveUp(s);
}

void sync(State& s) {
  x11clip::sync();
  syncShared(s);
}

// The handle a SetClipboardData caller gives, checked for its format.
bool acceptable(UINT format, HANDLE data) {
  switch (format) {
    case CF_TEXT: return platform::handles::get(data.v, platform::handles::Kind::Global) != nullptr;
    case CF_BITMAP: return platform::handles::fullHandle(data.v, platform::handles::Kind::Bitmap) != 0;
    case CF_METAFILEPICT: {
      pic::Picture p;
      return pic::pictureOfBlock(HGLOBAL(data.v), &p);
    }
    default: return false;
  }
}

void release(UINT format, Held& h) {
  Held one;
  if (format == CF_TEXT) std::swap(one.text, h.text);
  if (format == CF_BITMAP) std::swap(one.bitmap, h.bitmap);
  if (format == CF_METAFILEPICT) std::swap(one.picture, h.picture);
  freeHeld(one);
}

HANDLE handleOf(UINT format, const Held& h) {
  switch (format) {
    case CF_TEXT: return HANDLE(h.text.v);
    case CF_BITMAP: return HANDLE(h.bitmap.v);
    case CF_METAFILEPICT: return HANDLE(h.picture.v);
    default: return HANDLE();
  }
}

bool knownFormat(UINT format) { return format == CF_TEXT || format == CF_BITMAP || format == CF_METAFILEPICT; }

}  // namespace

void takenByOther() { giveUp(state()); }

void poll() { syncShared(state()); }

}  // namespace platform::clipboard

namespace clip = platform::clipboard;

PLATFORM_API BOOL OpenClipboard(HWND owner) {
  platform::user::checkThread("OpenClipboard");
  if (owner && !platform::user::lookup(owner)) return FALSE;
  clip::State& s = clip::state();
  clip::sync(s);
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
  s.foreignSet = false;
  s.foreign = clip::Offer{};
  s.ours = true;
  s.owner = s.opener;
  s.changed = true;
  return TRUE;
}

PLATFORM_API HANDLE SetClipboardData(UINT format, HANDLE data) {
  clip::State& s = clip::state();
  if (!clip::requireOpen(s)) return HANDLE();
  // A bitmap handle cut to its low 16 bits, as scripts hold them, is kept whole.
  if (format == CF_BITMAP && platform::handles::fullHandle(data.v, platform::handles::Kind::Bitmap))
    data = HANDLE(platform::handles::fullHandle(data.v, platform::handles::Kind::Bitmap));
  if (!clip::knownFormat(format) || !clip::acceptable(format, data)) {
    SetLastError(clip::knownFormat(format) ? ERROR_INVALID_HANDLE : ERROR_NOT_SUPPORTED);
    return HANDLE();
  }
  if (!s.ours) {  // set without emptying: the data replaces another program's
    s.ours = true;
    s.owner = HWND();
    s.foreignSet = false;
    s.foreign = clip::Offer{};
  }
  if (clip::handleOf(format, s.data) != data) clip::release(format, s.data);
  if (format == CF_TEXT) s.data.text = HGLOBAL(data.v);
  if (format == CF_BITMAP) s.data.bitmap = HBITMAP(HGDIOBJ(data.v));
  if (format == CF_METAFILEPICT) s.data.picture = HGLOBAL(data.v);
  s.changed = true;
  return data;
}

PLATFORM_API HANDLE GetClipboardData(UINT format) {
  clip::State& s = clip::state();
  if (!clip::requireOpen(s)) return HANDLE();
  if (!clip::knownFormat(format)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return HANDLE();
  }
  if (s.ours) return clip::handleOf(format, s.data);
  clip::release(format, s.fetched);
  if (format == CF_TEXT) {
    s.fetched.text = clip::foreignText(s);
  } else if (format == CF_BITMAP) {
    std::string bmp;
    if ((clip::foreignForms(s) & clip::formBit(clip::Form::Bmp)) && clip::foreignData(s, clip::Form::Bmp, &bmp))
      s.fetched.bitmap = platform::clippic::bitmapFromBmp(clip::bytesOf(bmp));
  } else {
    platform::clippic::Picture p;
    if (clip::foreignPicture(s, clip::foreignForms(s), &p)) s.fetched.picture = platform::clippic::blockOfPicture(p);
  }
  return clip::handleOf(format, s.fetched);
}

PLATFORM_API BOOL IsClipboardFormatAvailable(UINT format) {
  clip::State& s = clip::state();
  clip::syncShared(s);
  if (s.ours) return clip::handleOf(format, s.data) ? TRUE : FALSE;
  return clip::foreignAvailable(s, format) ? TRUE : FALSE;
}

PLATFORM_API HWND GetClipboardOwner() {
  clip::State& s = clip::state();
  clip::sync(s);
  return s.ours && platform::user::lookup(s.owner, 0) ? s.owner : HWND();
}

PLATFORM_API BOOL CloseClipboard() {
  clip::State& s = clip::state();
  if (!clip::requireOpen(s)) return FALSE;
  s.open = false;
  clip::freeHeld(s.fetched);
  if (s.changed) clip::publish(s);
  s.changed = false;
  return TRUE;
}

namespace platform::testing {

namespace {
// Another program copies: what it offers replaces everything before.
clip::Offer& foreignCopy() {
  clip::State& s = clip::state();
  clip::giveUp(s);
  s.foreignSet = true;
  s.foreign = clip::Offer{};
  return s.foreign;
}
}  // namespace

void foreignClipboardText(std::string_view text) { foreignCopy().text = std::string(text); }

void foreignClipboardBitmap(std::span<const uint8_t> bmp) { foreignCopy().bmp.assign(bmp.begin(), bmp.end()); }

void foreignClipboardMetafile(std::span<const uint8_t> wmf) { foreignCopy().wmf.assign(wmf.begin(), wmf.end()); }

void holdClipboardElsewhere(bool held) { clip::state().heldElsewhere = held; }

void clearClipboard() {
  clip::State& s = clip::state();
  clip::freeHeld(s.data);
  clip::freeHeld(s.fetched);
  s = clip::State{};
}

}  // namespace platform::testing
