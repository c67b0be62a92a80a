/*
 * Turns a message text or string resource into a message box and expands the carets in texts.
 * uError and uErrorYesNo both take the kind from the first character and prefer a string resource
 * to the text; uError alone also translates the text and runs it through uSubstMessage. uSubstArgs
 * is independent of the boxes and builds a new text from numbered arguments. Product texts come
 * through messageSeams, which reads the string resources by default.
 */
#include "base/message.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/alloc.h"
#include "base/log.h"
#include "base/translate.h"
#include "platform/win/resource.h"
#include "platform/win/user.h"

namespace {

// The unsigned cast keeps toupper defined for characters above 127. An empty text gives NUL, which
// is no kind and so ends in the plain error box.
char kindOf(const char* text) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

std::string cut(std::string_view text) { return std::string(text.substr(0, kMsgMax)); }

// The result belongs to the translation table or points into the argument, so the argument must
// stay alive and the result must not be freed.
const char* translated(const char* text) {
  const char* out = nullptr;
  translate(0, text, &out);
  return out ? out : text;
}

// The program's string resources; the instance is ignored by the platform
// until start-up hands out its resource instance.
std::string resourceString(uint32_t id) {
  char buffer[kMsgMax + 1] = {};
  int n = LoadStringA(HINSTANCE{}, id, buffer, sizeof buffer);
  return std::string(buffer, static_cast<size_t>(n > 0 ? n : 0));
}

// The string resource `id`, when it names one.
bool loadString(int32_t id, std::string& out) {
  // An empty resource counts as missing, so the caller falls back to its own text.
  if (id == 0) return false;
  out = resourceString(static_cast<uint32_t>(id));
  return !out.empty();
}

// The version (kind 0) or the title (kind 2), at most 31 characters.
std::string productText(int32_t kind) {
  char buffer[32] = {};
  messageSeams.productInfo(kind, buffer, sizeof buffer, "");
  // A replaced productInfo may fill the buffer to its last byte, so the end is forced here.
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

int productInfoFromResources(int32_t kind, char* buffer, int32_t size, const char*) {
  if (size <= 0) return 0;
  // Kind 2 is one resource; any other kind joins three with dots, so "3", "1" and "4" give
  // "3.1.4".
  std::string text = kind == 2 ? resourceString(16)
                               : resourceString(21) + "." + resourceString(22) + "." + resourceString(23);
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 0;
}
constexpr MessageSeams kMessageDefaults = {.productInfo = productInfoFromResources};

// A caret at the very end passes `at` equal to the size, which substr allows and answers with an
// empty view; one further would throw.
bool startsWith(std::string_view text, size_t at, std::string_view key) {
  return text.substr(at, key.size()) == key;
}

HWND boxOwner() { return GetFocus(); }

}  // namespace

MessageSeams messageSeams = kMessageDefaults;
void messageSeamsReset() { messageSeams = kMessageDefaults; }

std::string uSubstMessage(std::string_view message, const char* arg, std::string_view title,
                          std::string_view version) {
  std::string out(message);
  size_t i = 0;
  while (i < out.size()) {
    if (out[i] != '^') {
      ++i;
      continue;
    }
    if (i + 1 < out.size() && out[i + 1] == '^') {
      // The surviving caret is read again, so "^^0" still takes the argument.
      out.erase(i, 1);
      continue;
    }
    std::string_view value;
    size_t keyLength;
    if (startsWith(out, i + 1, "0")) {
      value = arg ? arg : "";
      keyLength = 2;
    } else if (startsWith(out, i + 1, "{PROG}")) {
      value = title;
      keyLength = 7;
    } else if (startsWith(out, i + 1, "{VERSION}")) {
      value = version;
      keyLength = 10;
    } else {
      // A caret with no known key after it, or at the end of the text, stays as it is.
      ++i;
      continue;
    }
    // Stops before the text would outgrow kMsgMax: in 250 characters, a 13-character title for
    // "^{PROG}" would give 250 - 7 + 13 = 256. This key and all later ones then remain unexpanded.
    if (out.size() - keyLength + value.size() > static_cast<size_t>(kMsgMax)) break;
    out.replace(i, keyLength, value);
    // Steps over the inserted value, so an argument that itself contains "^0" is not expanded
    // again and cannot loop.
    i += value.size();
  }
  return out;
}

int uError(int32_t id, const char* text, const char* arg) {
  if (!text) text = "";
  char kind = kindOf(text);
  if (kind == static_cast<char>(MsgKind::Trace) && uDebugFlags() == 0) return 0;

  std::string message;
  // The kind letter is dropped before the lookup, so translation tables hold these texts without
  // it. An empty text has no letter to skip.
  if (!loadString(id, message)) message = cut(translated(text[0] ? text + 1 : text));
  message = uSubstMessage(message, arg, productText(2), productText(0));

  const char* title = "Error Alert";
  UINT icon = MB_ICONSTOP;
  switch (static_cast<MsgKind>(kind)) {
    case MsgKind::Info:
      title = "Information";
      icon = MB_ICONINFORMATION;
      break;
    case MsgKind::Warning:
    case MsgKind::Trace:
      title = "Warning";
      icon = MB_ICONEXCLAMATION;
      break;
    case MsgKind::Fatal:
      break;
  }
  int result = MessageBoxA(boxOwner(), message.c_str(), translated(title), MB_OK | icon);
  // The quit is posted only after the box is closed, and uError still returns, so callers must be
  // able to carry on until the message loop sees it.
  if (kind == static_cast<char>(MsgKind::Fatal)) {
    PostQuitMessage(0);
    PostQuitMessage(-1);
  }
  return result;
}

bool uErrorYesNo(int32_t id, const char* text, const char* /*arg*/) {
  if (!text) text = "";
  char kind = kindOf(text);
  std::string message;
  if (!loadString(id, message)) message = cut(text[0] ? text + 1 : text);
  // Here T is neither suppressed nor a warning: it takes the stop icon, like F and unknown
  // letters.
  UINT icon = kind == 'I' ? MB_ICONINFORMATION : kind == 'W' ? MB_ICONEXCLAMATION : MB_ICONSTOP;
  return MessageBoxA(boxOwner(), message.c_str(), nullptr, MB_YESNO | icon) == IDNO;
}

char* uSubstArgs(const char* text, int32_t length, int32_t count, const char* const* args,
                 const int32_t* lengths) {
  if (!text || length < 0) length = 0;
  if (!args || count < 0) count = 0;
  auto argument = [&](int32_t n) -> std::string_view {
    if (n >= count || !args[n]) return {};
    if (lengths) return {args[n], static_cast<size_t>(lengths[n] > 0 ? lengths[n] : 0)};
    return args[n];
  };
  // Built apart from the input, so carets inside arguments are not read again: "a^1b" with "x" and
  // "yz" gives "ayzb".
  std::string out;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == '^' && i + 1 < length && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      out += argument(text[i + 1] - '0');
      ++i;
    } else {
      out += text[i];
    }
  }
  // Checked while the size is still a size_t, before it is narrowed to int32_t for uAlloc.
  if (out.size() >= kUAllocLimit) uOutOfMemory();
  char* result = nullptr;
  uAlloc(&result, nullptr, static_cast<int32_t>(out.size() + 1), 1);
  std::memcpy(result, out.data(), out.size());
  return result;
}
