// Conversions at the layer's edge between code-page bytes and Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::codepage {

// The Unicode character of a byte in code page 1252 or 1251 (another page is
// taken as 1252).
char32_t toUnicode(uint32_t codePage, unsigned char byte);
// The byte for a character, or -1 when the page lacks it.
int fromUnicode(uint32_t codePage, char32_t ch);

// Bytes in the ANSI code page to UTF-8 (window titles, the X clipboard).
std::string ansiToUtf8(std::string_view text);
// UTF-8 to the ANSI code page; what the page lacks, and malformed UTF-8,
// become "?".
std::string utf8ToAnsi(std::string_view text);

}  // namespace platform::codepage
