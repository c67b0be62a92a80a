// User messages: the message boxes of uError and uErrorYesNo, the caret
// substitutions of their texts and of uSubstArgs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The first letter of a message text, upper-cased; never shown.
enum class MsgKind : char {
  Info = 'I',
  Warning = 'W',
  Trace = 'T',  // a warning shown only while the interpreter's debug flags are set
  Fatal = 'F',  // an error box after which the program quits
};

// Longest message shown, in characters.
constexpr int32_t kMsgMax = 255;

// Shows the message `text` (or string resource `id` when it exists) in a box
// of the kind its first letter names, with "^0" replaced by `arg`. Returns
// the box's result, 0 for a suppressed T message.
extern "C" int uError(int32_t id, const char* text, const char* arg);
// Asks yes or no; true when the user answered No.
bool uErrorYesNo(int32_t id, const char* text, const char* arg);
// Replaces each "^n" (one digit) by args[n]; a missing argument vanishes.
// `lengths` may be null (C lengths). The result is the caller's, from uAlloc.
char* uSubstArgs(const char* text, int32_t length, int32_t count, const char* const* args,
                 const int32_t* lengths);

// The substitutions of uError applied to `message` (already cut to kMsgMax):
// "^0", "^^", "^{PROG}" and "^{VERSION}".
std::string uSubstMessage(std::string_view message, const char* arg, std::string_view title,
                          std::string_view version);

// What messages need of the floors above; start-up wires each.
struct MessageSeams {
  // Product texts (kind 0 version, 2 title) into the buffer. Default: read
  // from the string resources.
  int (*productInfo)(int32_t kind, char* buffer, int32_t size, const char* fallback);
};
extern MessageSeams messageSeams;
// Puts every seam back to its default.
void messageSeamsReset();
