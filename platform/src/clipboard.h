// The clipboard's two sides (internal): the in-process record behind the
// clipboard calls, and the X CLIPBOARD selection. The selection lives on an
// X connection of its own, so that waiting for another program's answer never
// takes the display's events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::clipboard {

// The forms a copy takes outside the process: code-page text, a BMP file, a
// placeable metafile, our own picture record (clip_picture.h).
enum class Form { Text, Bmp, Wmf, Record };
constexpr unsigned formBit(Form f) { return 1u << static_cast<unsigned>(f); }

// What we offer other programs; empty byte strings are not offered.
struct Offer {
  std::optional<std::string> text;  // up to its NUL
  std::string bmp, wmf, record;
};

// Another program took the clipboard: our owner gets WM_DESTROYCLIPBOARD and
// what we held is freed.
void takenByOther();
// At each message poll: a process that wrote the shared clipboard file and
// finds another's write there has lost the clipboard.
void poll();

}  // namespace platform::clipboard

namespace platform::x11clip {

// True under the X11 backend once the selection's connection is up.
bool enabled();
// Takes CLIPBOARD for what we offer (nothing for an empty clipboard).
void own(clipboard::Offer offer);
// Handles what the server has sent so far (a SelectionClear, requests).
void sync();
// The forms another program's TARGETS name (formBit), 0 when there is no
// other owner or no answer within 2 s.
unsigned foreignForms();
// Another program's data in a form, text converted to the code page; false
// when it has none or it did not come whole within 2 s.
bool foreignData(clipboard::Form form, std::string* bytes);

// For the display's wait and poll: the connection's descriptor (-1 when
// none), and serving the requests that have arrived (how many events);
// `readable` when a poll found the descriptor ready.
int pollFd();
int serve(bool readable);

}  // namespace platform::x11clip
