// The translator file-pattern matcher against a reference that turns each
// ";" alternative into a regular expression (literal bytes, ".*" for "*",
// ASCII letters folded beforehand). Input: pattern, a NUL, the name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "exchange/xlate.h"

namespace {

std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// Every byte as two hex digits, so that any byte is a plain literal of the
// expression and a star's run is a run of pairs.
std::string hexOf(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool alternativeByRegex(std::string_view alt, const std::string& name) {
  std::string expression;
  char before = 0;
  for (char c : folded(alt)) {
    // Stars in a row are one star; the expression's own backtracking grows
    // with each.
    if (c == '*' && before != '*') expression += "(?:..)*";
    if (c != '*') expression += hexOf(std::string_view(&c, 1));
    before = c;
  }
  return std::regex_match(hexOf(folded(name)), std::regex(expression));
}

bool reference(std::string_view pattern, const std::string& name) {
  size_t start = 0;
  for (;;) {
    size_t end = pattern.find(';', start);
    if (alternativeByRegex(pattern.substr(start, end - start), name)) return true;
    if (end == std::string_view::npos || end + 1 == pattern.size()) return false;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reference backtracks: keep its inputs small.
  if (size > 64) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\0');
  if (cut == std::string_view::npos) return 0;
  std::string_view pattern = input.substr(0, cut);
  std::string name(input.substr(cut + 1));
  size_t stars = 0;
  for (char c : pattern) stars += c == '*';
  if (stars > 6) return 0;
  if (xlatePatMatch(pattern, name) != reference(pattern, name)) {
    std::fprintf(stderr, "pattern and name disagree\n");
    std::abort();
  }
  return 0;
}
