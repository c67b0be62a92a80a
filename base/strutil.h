// Text helpers: name comparison for sorted lists (case-insensitive, with
// digit runs ordered by value, so "Layer 9" comes before "Layer 10") and the
// backslash escapes of string text.
#pragma once

#include <cstdint>
#include <string_view>

// Compares at most n characters, folding only A to Z. Where the texts first
// differ (after the first character) and both continue with digits to their
// end (or to the n-th character), the digit runs order by value, a leading
// zero counting as a digit: "a7" < "a07" < "a10". Otherwise the folded
// characters decide, and a text that ends first orders first.
int alphancmp(const char* a, const char* b, int32_t n);
// alphancmp over the longer of the two texts.
extern "C" int alphacmp(const char* a, const char* b);
// qsort comparator over an array of const char*: alphacmp, ties broken by
// byte order, so the order is total.
int alphaSortCmp(const void* a, const void* b);
// Same length and equal under alphancmp.
bool alphaEq(std::string_view a, std::string_view b);

// The byte a backslash escape of string text stands for: \b \f \n \r \t,
// and the drafting symbols \* degree, \+ plus-minus, \- soft hyphen and
// \@ diameter (code page 1252). -1 for any other character: an octal digit
// starts up to three of them, a line end continues the text, and any other
// character stands for itself.
constexpr int strEscape(int c) {
  switch (c) {
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case '*': return 176;
    case '+': return 177;
    case '-': return 173;
    case '@': return 216;
    default: return -1;
  }
}
constexpr bool strIsOctal(int c) { return c >= '0' && c <= '7'; }
