// Message boxes. Headless, a box is answered from the test hooks' queue and
// recorded in the transcript; with nothing queued it takes its default button.

#include <string>

#include "platform/src/backend.h"
#include "platform/src/msgbox_ui.h"
#include "platform/src/test_hooks.h"
#include "platform/src/user_internal.h"
#include "platform/win/kernel.h"
#include "platform/win/user.h"

namespace {

struct BoxButtons {
  int ids[3];
  int count;
  int escape;  // the answer Esc gives, 0 when Esc does nothing
};

// Indexed by the type bits of the flags.
constexpr BoxButtons kButtons[] = {
    {{IDOK}, 1, IDOK},                       // MB_OK
    {{IDOK, IDCANCEL}, 2, IDCANCEL},         // MB_OKCANCEL
    {{IDABORT, IDRETRY, IDIGNORE}, 3, 0},    // MB_ABORTRETRYIGNORE
    {{IDYES, IDNO, IDCANCEL}, 3, IDCANCEL},  // MB_YESNOCANCEL
    {{IDYES, IDNO}, 2, 0},                   // MB_YESNO
    {{IDRETRY, IDCANCEL}, 2, IDCANCEL},      // MB_RETRYCANCEL
};

constexpr const char* kIdNames[] = {"", "IDOK", "IDCANCEL", "IDABORT", "IDRETRY", "IDIGNORE", "IDYES", "IDNO"};

int idFromName(const std::string& name) {
  for (int id = IDOK; id <= IDNO; ++id)
    if (name == kIdNames[id]) return id;
  return 0;
}

}  // namespace

PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (owner && !platform::user::lookup(owner)) return 0;
  UINT buttonsType = type & MB_TYPEMASK;
  if (buttonsType >= std::size(kButtons)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const BoxButtons& box = kButtons[buttonsType];

  platform::testing::TranscriptEntry entry;
  entry.kind = "box";
  entry.title = caption ? caption : "Error";
  entry.text = text ? text : "";
  entry.type = type;
  entry.owner = owner;

  // A default button past the last one falls back to the first, as Enter does.
  UINT defIndex = (type & MB_DEFMASK) >> 8;
  int result = box.ids[defIndex < static_cast<UINT>(box.count) ? defIndex : 0];

  platform::hooks::Answer answer;
  if (platform::hooks::takeAnswer(&answer)) {
    int wanted = 0;
    if (answer.kind == "box") wanted = idFromName(answer.argument);
    else if (answer.kind == "cancel") wanted = box.escape;
    bool fits = false;
    for (int i = 0; i < box.count; ++i) fits = fits || box.ids[i] == wanted;
    if (!fits) {
      entry.answer = answer.kind + (answer.argument.empty() ? "" : " " + answer.argument);
      std::string message = "answer \"" + entry.answer + "\" does not fit the message box \"" + entry.title +
                            "\": \"" + entry.text + "\"";
      platform::hooks::record(std::move(entry));
      platform::hooks::fail(message);
      return 0;
    }
    result = wanted;
  } else if (platform::backend::onX11()) {
    // On a real display the user answers.
    result = platform::msgbox_ui::run(owner, text, caption, type, std::span<const int>(box.ids, box.count), result,
                                      box.escape);
  }
  entry.answer = std::string("box ") + kIdNames[result];
  platform::hooks::record(std::move(entry));
  return result;
}
