/*
 * Checks conversions between ANSI bytes, UTF-16 and UTF-8 against glibc's iconv and against values
 * written out by hand. CP_ACP stands for one page held for the whole process, so the tests that
 * switch it with setAnsiCodePage put it back before they end. Later tests lean on that: one
 * expects 1252 on entry, and utf8ToAnsi takes its page from there too. A page number given
 * directly to a conversion does not depend on it.
 */
#include <iconv.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/src/codepage.h"
#include "platform/win/kernel.h"

namespace {

// glibc's converter as the reference for one byte; 0 when it has none.
char32_t referenceChar(const char* page, unsigned char byte) {
  iconv_t cd = iconv_open("UTF-32LE", page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[1] = {static_cast<char>(byte)};
  char out[4] = {};
  char* ip = in;
  char* op = out;
  size_t il = 1, ol = 4;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // Bytes left over in ol mean that no whole UTF-32 unit came out. The top byte is left out below
  // because code points end at 0x10FFFF.
  if (r == static_cast<size_t>(-1) || ol != 0) return 0;
  return static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8) |
         (static_cast<unsigned char>(out[2]) << 16);
}

TEST(KernelCodePage, TablesMatchTheReferenceForEveryByte) {
  struct Page {
    UINT number;
    const char* name;
  } pages[] = {{1252, "CP1252"}, {1251, "CP1251"}};
  // The page is the process's: the suite's next test expects it as it was.
  struct Restore {
    // Read when the struct is built, before the loop switches pages; the destructor also runs when
    // an ASSERT returns early.
    UINT page = GetACP();
    ~Restore() { platform::setAnsiCodePage(page); }
  } restore;
  for (const Page& p : pages) {
    ASSERT_TRUE(platform::setAnsiCodePage(p.number));
    for (int b = 0; b < 256; ++b) {
      char32_t ref = referenceChar(p.name, static_cast<unsigned char>(b));
      char in = static_cast<char>(b);
      WCHAR w = 0;
      ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &in, 1, &w, 1), 1);
      // Byte 0 really converts to U+0000, the value that also marks a gap, so it must go on to the
      // full check. A gap such as 0x81 in CP1252 is expected as U+0081 and skips the round trip.
      if (ref == 0 && b != 0) {
        EXPECT_EQ(w, b) << p.name << " unassigned byte " << b;  // kept as the C1 control
        continue;
      }
      EXPECT_EQ(w, ref) << p.name << " byte " << b;
      char back = 0;
      // Starts TRUE so that the call has to clear it.
      BOOL usedDefault = TRUE;
      ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, &w, 1, &back, 1, nullptr, &usedDefault), 1);
      EXPECT_EQ(static_cast<unsigned char>(back), b) << p.name;
      EXPECT_FALSE(usedDefault);
    }
  }
}

TEST(KernelCodePage, AnsiPageFollowsTheInterfaceLanguage) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_FALSE(platform::setAnsiCodePage(437));
  EXPECT_EQ(GetACP(), 1252u);
  const char cyr[] = "\xC0\xE1";  // А б in 1251, À á in 1252
  WCHAR w[2];
  MultiByteToWideChar(CP_ACP, 0, cyr, 2, w, 2);
  EXPECT_EQ(w[0], 0x00C0);
  ASSERT_TRUE(platform::setAnsiCodePage(1251));
  EXPECT_EQ(GetACP(), 1251u);
  MultiByteToWideChar(CP_ACP, 0, cyr, 2, w, 2);
  EXPECT_EQ(w[0], 0x0410);
  EXPECT_EQ(w[1], 0x0431);
  EXPECT_EQ(platform::codepage::ansiToUtf8("\xC0"), "\xD0\x90");
  // Also needed by the next line: under 1251 the byte 0x80 would be U+0402, not the euro sign.
  platform::setAnsiCodePage(1252);
  EXPECT_EQ(platform::codepage::ansiToUtf8("\xB1\x80"), "\xC2\xB1\xE2\x82\xAC");  // ± €
}

TEST(KernelCodePage, MissingCharactersBecomeTheDefault) {
  const WCHAR text[] = {u'a', 0x0416 /* Ж */, 0xD83D, 0xDE00 /* one emoji */, u'b', 0};
  char out[16];
  BOOL usedDefault = FALSE;
  // Five bytes: a, ? for U+0416, a single ? for the whole surrogate pair, b, and the NUL that
  // length -1 includes.
  int n = WideCharToMultiByte(1252, 0, text, -1, out, sizeof out, nullptr, &usedDefault);
  EXPECT_EQ(n, 5);
  EXPECT_STREQ(out, "a??b");
  EXPECT_TRUE(usedDefault);
  n = WideCharToMultiByte(1251, 0, text, -1, out, sizeof out, "*", nullptr);
  EXPECT_STREQ(out, "a\xC6*b");
  // Malformed UTF-8 and what the page lacks both become "?".
  EXPECT_EQ(platform::codepage::utf8ToAnsi("x\xE2\x82\xAC\xFF\xD0\x96y"), "x\x80??y");
}

TEST(KernelCodePage, SizesBuffersAndErrors) {
  // Size queries, with and without the NUL.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, nullptr, 0), 2);  // a surrogate pair
  const WCHAR w[] = {0x20AC, 0};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr), 4);

  WCHAR small[2];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // C0 80 is an overlong NUL, which UTF-8 forbids; the flag makes that an error.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC0\x80", 2, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC0\x80", 2, small, 2), 2);  // each bad byte replaced
  EXPECT_EQ(small[0], 0xFFFD);
  EXPECT_EQ(MultiByteToWideChar(932, 0, "a", 1, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 1, small, 2), 0);
}

}  // namespace
