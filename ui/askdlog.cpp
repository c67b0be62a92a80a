/*
 * Shows message boxes for scripts and for native code. uiOpAskDlog reads its array of key and
 * value pairs through a key table, fills in missing texts and turns the pressed button into a
 * number; uiAlert needs no answer. Both end in showBox, which takes the splash down first.
 */
#include "ui/askdlog.h"

#include <string>

#include "base/message.h"
#include "fe/array.h"
#include "model/achkl.h"
#include "platform/win/user.h"
#include "ui/splash.h"
#include "ui/wind.h"

namespace {

enum AskKey : int32_t { kAskTitle = 1, kAskMessage = 2 };
constexpr AChklDef kAskDefs[] = {{kAskTitle, "title", "C"}, {kAskMessage, "message", "C"}, {0, nullptr, nullptr}};
AChklEntry* askKeys = nullptr;

}  // namespace

namespace {

std::string programTitle() {
  char buffer[256] = "";
  messageSeams.productInfo(2, buffer, sizeof buffer, "");
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

// The splash stays above every other window: a box shown while it is up (a
// document named on the command line that fails to open) would sit hidden
// under it, and the program would seem to hang.
int showBox(const std::string& text, const std::string& title, UINT type) {
  if (uiBootWindowShown()) uiBootWindow(0);
  return MessageBoxA(windFrameSeams.mainWnd(), text.c_str(), title.c_str(), type);
}

}  // namespace

int uiOpAskDlog(const FeObj* pairs, int32_t* answer) {
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(pairs);
  if (n % 2 != 0) return FE_LENGTHCHECK;
  // The key table is built on the first call and kept in askKeys for later ones.
  if (!askKeys) uiDefAChkl(&askKeys, kAskDefs);
  std::string title, message;
  bool hasTitle = false, hasMessage = false;
  for (int32_t i = 0; i < n; i += 2) {
    AChklValue rec;
    const int id = uiAIdl(askKeys, feArrayAt(pairs, i), &rec);
    // Keys without an id are skipped, but a known key with a bad value ends the call before a box
    // is shown.
    if (id == 0) continue;
    if (!uiAChkl(askKeys, feArrayAt(pairs, i), feArrayAt(pairs, i + 1), &rec)) return rec.error;
    // Copied by length, as the value is given as a pointer and a count.
    std::string text(static_cast<const char*>(rec.ptr), static_cast<size_t>(rec.number));
    if (id == kAskTitle) {
      title = std::move(text);
      hasTitle = true;
    } else {
      message = std::move(text);
      hasMessage = true;
    }
  }
  if (!hasTitle) title = programTitle();
  if (!hasMessage) message = "???";
  switch (showBox(message, title, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
    case IDOK: *answer = 1; break;
    case IDNO: *answer = 0; break;
    case IDCANCEL: *answer = -1; break;
    default: *answer = -2; break;
  }
  return 0;
}

void uiAlert(const std::string& text) {
  showBox(text, programTitle(), MB_OK | MB_ICONEXCLAMATION);
}

int uiOpAlertBox(FeText message) {
  // A negative length is taken as empty text, since the cast would turn it into a huge size.
  uiAlert(std::string(message.text, static_cast<size_t>(message.length > 0 ? message.length : 0)));
  return 0;
}
