// The clipboard's two sides (internal): the in-process record behind the
// clipboard calls, and the X CLIPBOARD selection. The selection lives on an
// X connection of its own, so that waiting for another program's answer never
// takes the display's events.
#pragma once

#include <optional>
#include <string>

namespace platform::clipboard {

// Another program took the clipboard: our owner gets WM_DESTROYCLIPBOARD and
// what we held is freed.
void takenByOther();

}  // namespace platform::clipboard

namespace platform::x11clip {

// True under the X11 backend once the selection's connection is up.
bool enabled();
// Takes CLIPBOARD for text in the code page, or for an empty clipboard.
void own(std::optional<std::string> text);
// Handles what the server has sent so far (a SelectionClear, requests).
void sync();
// Whether another program holds text on CLIPBOARD, and that text converted
// to the code page; false when there is none or it did not come in 2 s.
bool foreignHasText();
bool foreignText(std::string* text);

// For the display's wait and poll: the connection's descriptor (-1 when
// none), and serving the requests that have arrived (how many events);
// `readable` when a poll found the descriptor ready.
int pollFd();
int serve(bool readable);

}  // namespace platform::x11clip
