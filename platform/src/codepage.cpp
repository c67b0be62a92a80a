/*
 * Converts between code pages 1251 and 1252, UTF-8 and UTF-16. Single bytes go through two small
 * tables plus ranges that map by arithmetic, and UTF-8 goes through one strict decoder. The
 * process page is a shared atomic that each conversion loads once at its start, so a change of
 * page never splits one string. The Win32 calls build the whole result in a local string before
 * they touch the caller's buffer.
 */
#include "platform/src/codepage.h"

#include <array>
#include <atomic>
#include <cstring>

#include "platform/win/kernel.h"

namespace platform::codepage {
namespace {

// Holds only 1252 or 1251, since setAnsiCodePage refuses the rest.
std::atomic<uint32_t> ansiPage{1252};

// Bytes 0x80-0x9F of cp1252; the five unassigned bytes map to the C1
// controls of the same value, as the system's own conversion does.
constexpr std::array<char16_t, 32> cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bytes 0x80-0xBF of cp1251; 0xC0-0xFF are U+0410-U+044F.
constexpr std::array<char16_t, 64> cp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

int32_t decodeUtf8(std::string_view text, size_t& i);

// Decodes one UTF-8 sequence at text[i] and advances i past it; for a
// malformed sequence -1, having passed only its first byte, so each bad
// byte is one replacement.
int32_t nextUtf8(std::string_view text, size_t& i) {
  size_t start = i;
  int32_t cp = decodeUtf8(text, i);
  // For E2 41 the decoder fails at 41; going back to just after E2 lets 41 decode as "A" next
  // time.
  if (cp < 0) i = start + 1;
  return cp;
}

// Needs i < text.size() on entry. On failure i may stand anywhere in the sequence, which is why
// callers go through nextUtf8.
int32_t decodeUtf8(std::string_view text, size_t& i) {
  auto b = static_cast<unsigned char>(text[i++]);
  if (b < 0x80) return b;
  int extra;
  int32_t cp;
  // The lead byte gives the count of continuation bytes and the top bits. E2 82 AC starts as 2,
  // becomes 0x82, then 0x20AC.
  if ((b & 0xE0) == 0xC0) {
    extra = 1;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3;
    cp = b & 0x07;
  } else {
    // A stray continuation byte, or F8 to FF, cannot start a sequence.
    return -1;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size()) return -1;
    auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3F);
    ++i;
  }
  // The smallest value each length may carry, indexed by continuation bytes. C0 80 decodes to 0,
  // below 0x80, so this overlong form is refused, as are surrogates and values past 0x10FFFF.
  static constexpr int32_t minimum[] = {0, 0x80, 0x800, 0x10000};
  if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

// Does no checking of its own: a surrogate passed in would be encoded as it stands, so callers
// replace those first.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The page a call means: CP_ACP and its aliases become the process page.
// 0 for a page we do not convert.
uint32_t effectivePage(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
      // The OEM page is the same as the ANSI page here.
      return ansiPage.load();
    case 1251:
    case 1252:
    case CP_UTF8:
      return codePage;
    default:
      return 0;
  }
}

}  // namespace

char32_t toUnicode(uint32_t codePage, unsigned char byte) {
  if (byte < 0x80) return byte;
  // The letters are contiguous from 0xC0, so 0xE0 gives 0x0410 + 0x20 = U+0430.
  if (codePage == 1251) return byte >= 0xC0 ? char32_t(0x0410 + (byte - 0xC0)) : char32_t(cp1251High[byte - 0x80]);
  return byte >= 0xA0 ? char32_t(byte) : char32_t(cp1252High[byte - 0x80]);
}

// The inverse of toUnicode: ranges first, then a search of the table, whose index plus 0x80 is the
// byte.
int fromUnicode(uint32_t codePage, char32_t ch) {
  if (ch < 0x80) return static_cast<int>(ch);
  if (codePage == 1251) {
    if (ch >= 0x0410 && ch <= 0x044F) return static_cast<int>(0xC0 + (ch - 0x0410));
    for (size_t i = 0; i < cp1251High.size(); ++i)
      if (cp1251High[i] == ch) return static_cast<int>(0x80 + i);
    return -1;
  }
  // U+0080 to U+009F are left to the table, where U+0081 is found but U+0080 is not and gives -1.
  if (ch >= 0xA0 && ch <= 0xFF) return static_cast<int>(ch);
  for (size_t i = 0; i < cp1252High.size(); ++i)
    if (cp1252High[i] == ch) return static_cast<int>(0x80 + i);
  return -1;
}

std::string ansiToUtf8(std::string_view text) {
  uint32_t page = ansiPage.load();
  std::string out;
  out.reserve(text.size());
  for (char c : text) appendUtf8(out, toUnicode(page, static_cast<unsigned char>(c)));
  return out;
}

std::string utf8ToAnsi(std::string_view text) {
  uint32_t page = ansiPage.load();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    int32_t cp = nextUtf8(text, i);
    int b = cp < 0 ? -1 : fromUnicode(page, static_cast<char32_t>(cp));
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

}  // namespace platform::codepage

namespace cp = platform::codepage;

bool platform::setAnsiCodePage(UINT codePage) {
  // UTF-8 is refused because ansiToUtf8 converts one byte at a time.
  if (codePage != 1252 && codePage != 1251) return false;
  cp::ansiPage.store(codePage);
  return true;
}

PLATFORM_API UINT GetACP() { return cp::ansiPage.load(); }

PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbMultiByte, LPWSTR dst,
                                     int cchWideChar) {
  uint32_t page = cp::effectivePage(codePage);
  // A zero source length is an error, while a zero destination size asks for the length needed, so
  // dst may then be null.
  if (!page || !src || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the NUL is converted and counted too; with an explicit length nothing is added, and
  // the result has no terminator unless the source held one.
  size_t len = cbMultiByte == -1 ? std::strlen(src) + 1 : static_cast<size_t>(cbMultiByte);
  std::string_view text(src, len);
  std::u16string out;
  out.reserve(len);
  if (page == CP_UTF8) {
    for (size_t i = 0; i < text.size();) {
      int32_t c = cp::nextUtf8(text, i);
      if (c < 0) {
        if (flags & MB_ERR_INVALID_CHARS) {
          SetLastError(ERROR_NO_UNICODE_TRANSLATION);
          return 0;
        }
        out += u'\uFFFD';
      } else if (c >= 0x10000) {
        // U+1F600 less 0x10000 is 0xF600: the top ten bits, 0x3D, give D83D and the low ten,
        // 0x200, give DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
      } else {
        out += static_cast<char16_t>(c);
      }
    }
  } else {
    for (char c : text) out += static_cast<char16_t>(cp::toUnicode(page, static_cast<unsigned char>(c)));
  }
  if (cchWideChar == 0) return static_cast<int>(out.size());
  // A short buffer is left untouched rather than partly filled.
  if (out.size() > static_cast<size_t>(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size() * sizeof(WCHAR));
  return static_cast<int>(out.size());
}

PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR src, int cchWideChar, LPSTR dst,
                                     int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  uint32_t page = cp::effectivePage(codePage);
  // UTF-8 can encode every character, so asking for a default character with it is an error.
  if (!page || !src || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && !dst) ||
      (page == CP_UTF8 && (defaultChar || usedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t len = 0;
  if (cchWideChar == -1) {
    while (src[len]) ++len;
    ++len;
  } else {
    len = static_cast<size_t>(cchWideChar);
  }
  char fallback = defaultChar ? *defaultChar : '?';
  bool usedDefault = false;
  std::string out;
  out.reserve(len);
  for (size_t i = 0; i < len; ++i) {
    char32_t c = src[i];
    // The i + 1 < len test keeps a high surrogate at the very end from reading past the source; it
    // then counts as lone.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Neither code page has U+FFFD, so there it comes out as the fallback byte.
      c = 0xFFFD;  // a lone surrogate
    }
    if (page == CP_UTF8) {
      cp::appendUtf8(out, c);
      continue;
    }
    int b = cp::fromUnicode(page, c);
    if (b < 0) {
      out += fallback;
      usedDefault = true;
    } else {
      out += static_cast<char>(b);
    }
  }
  // Set before the size checks, so a length query reports it as well.
  if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  if (cbMultiByte == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}
