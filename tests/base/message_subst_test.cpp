/*
 * Checks the two functions that fill caret markers into message text. uSubstMessage takes one
 * argument, a program name and a version, and returns a string that substitution may not push past
 * 255 characters. uSubstArgs takes a counted text and an array of numbered arguments, and returns
 * allocated text that the caller gives back with uFree. The cases are rows of tables, and a
 * failing row prints its input text.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/alloc.h"
#include "base/message.h"

namespace {

TEST(MessageSubst, CaretKeys) {
  struct Case {
    const char* text;
    const char* arg;
    const char* result;
  };
  const Case cases[] = {
      {"Error reading object of type ^0", "line", "Error reading object of type line"},
      {"^0 and ^0", "x", "x and x"},
      {"missing ^0.", nullptr, "missing ."},
      {"^{PROG} is still active", nullptr, "Kestrune v8 SP1 is still active"},
      {"Version ^{VERSION}", nullptr, "Version 8.4.3"},
      {"{PROG} {VERSION} ^{prog}", nullptr, "{PROG} {VERSION} ^{prog}"},
      {"100^^", nullptr, "100^"},
      // The caret left by "^^" is read again.
      {"^^0", "arg", "arg"},
      {"^^{PROG}", nullptr, "Kestrune v8 SP1"},
      {"a^b^", "x", "a^b^"},
      {"^1 ^", "x", "^1 ^"},
      // Substituted text is not scanned again.
      {"[^0]", "^0^^", "[^0^^]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(uSubstMessage(c.text, c.arg, "Kestrune v8 SP1", "8.4.3"), c.result) << c.text;
}

TEST(MessageSubst, StopsBeforePassing255Characters) {
  std::string head(250, 'h');
  // 250 + 5 = 255 fits.
  EXPECT_EQ(uSubstMessage(head + "^0", "12345", "", ""), head + "12345");
  // 250 + 6 would pass: this and everything after it stays as written.
  EXPECT_EQ(uSubstMessage(head + "^0^^", "123456", "", ""), head + "^0^^");
  // Earlier substitutions stand.
  std::string text = "^0" + std::string(245, 'h') + "^{PROG}";
  // The argument gives 2 characters and the filler 245, so the 10 of the program name would make
  // 257. The marker is left as written, while the "ab" already put in remains.
  EXPECT_EQ(uSubstMessage(text, "ab", "0123456789", ""), "ab" + std::string(245, 'h') + "^{PROG}");
}

TEST(MessageSubst, SubstArgsReplacesNumberedArguments) {
  const char* args[] = {"3", "selected", "x"};
  const int32_t lengths[] = {1, 3, 1};
  struct Case {
    std::string text;
    int32_t count;
    const int32_t* lengths;
    std::string result;
  };
  // A number at or past the count yields nothing, so ^9 with three arguments disappears. With null
  // lengths an argument is taken whole; a length of 3 cuts "selected" to "sel". In "^^0" the first
  // caret is copied and the second still starts a marker, giving "^3", whereas uSubstMessage drops
  // the first.
  const Case cases[] = {
      {"^0 ^1 objects", 2, nullptr, "3 selected objects"},
      {"^0 ^1 objects", 1, nullptr, "3  objects"},
      {"^0 ^1 objects", 2, lengths, "3 sel objects"},
      {"^1^0^1", 2, nullptr, "selected3selected"},
      {"^9 left", 3, nullptr, " left"},
      {"cost ^ and ^x ^", 3, nullptr, "cost ^ and ^x ^"},
      {"no args ^0", 0, nullptr, "no args "},
      {"^^0", 1, nullptr, "^3"},
      {"", 2, nullptr, ""},
  };
  for (const Case& c : cases) {
    char* s = uSubstArgs(c.text.data(), static_cast<int32_t>(c.text.size()), c.count, args, c.lengths);
    EXPECT_EQ(std::string(s), c.result) << c.text << " with " << c.count;
    uFree(&s);
  }
  // Only `length` bytes of the text count.
  char* s = uSubstArgs("^0 and more", 2, 1, args, nullptr);
  EXPECT_STREQ(s, "3");
  uFree(&s);
}

}  // namespace
