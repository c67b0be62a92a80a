// The clipboard headless and the global memory blocks behind it: text round
// trips, ownership and WM_DESTROYCLIPBOARD, other programs' text and holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/testing.h"
#include "platform/win/clipboard.h"
#include "tests/platform/user_testing.h"

namespace {

using namespace usertest;
namespace pt = platform::testing;

HGLOBAL blockOf(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// The clipboard's CF_TEXT block, all its bytes; "<none>" when there is none.
std::string clipboardBlock() {
  if (!OpenClipboard(HWND{})) return "<closed>";
  HANDLE h = GetClipboardData(CF_TEXT);
  std::string out = "<none>";
  if (h) {
    HGLOBAL block(h.v);
    out.assign(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return out;
}

bool put(HWND owner, const std::string& bytes) {
  if (!OpenClipboard(owner)) return false;
  bool ok = EmptyClipboard() && SetClipboardData(CF_TEXT, HANDLE(blockOf(bytes).v));
  return CloseClipboard() && ok;
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    pt::clearClipboard();
    static ATOM cls = registerLogging("ClipboardTestWindow");
    ASSERT_TRUE(cls);
    a = CreateWindowExA(0, "ClipboardTestWindow", "a", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND{}, HMENU{},
                        HINSTANCE{}, nullptr);
    b = CreateWindowExA(0, "ClipboardTestWindow", "b", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND{}, HMENU{},
                        HINSTANCE{}, nullptr);
    Recorder::reset();
  }
  void TearDown() override {
    pt::holdClipboardElsewhere(false);
    pt::clearClipboard();
    for (HWND h : {a, b})
      if (IsWindow(h)) DestroyWindow(h);
    drain();
  }
  HWND a, b;
  Recorder recorder;
};

TEST_F(Clipboard, TextRoundTripsWithItsOwner) {
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(put(a, std::string("x\xB1\xE9", 4)));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_EQ(GetClipboardOwner(), a);
  EXPECT_EQ(clipboardBlock(), std::string("x\xB1\xE9", 4));
  // Blocks are the bytes as set: no NUL added, embedded NULs kept.
  ASSERT_TRUE(put(a, std::string("ab\0cd", 5)));
  EXPECT_EQ(clipboardBlock(), std::string("ab\0cd", 5));
  ASSERT_TRUE(put(a, "abc"));
  EXPECT_EQ(clipboardBlock(), "abc");
}

TEST_F(Clipboard, EmptyingTellsThePreviousOwner) {
  ASSERT_TRUE(put(a, "one"));
  ASSERT_TRUE(put(b, "two"));
  EXPECT_EQ(messagesOf(a, {WM_DESTROYCLIPBOARD}).size(), 1u);
  EXPECT_TRUE(messagesOf(b, {WM_DESTROYCLIPBOARD}).empty());
  EXPECT_EQ(GetClipboardOwner(), b);
  // An owner that is gone is not written to, and owns nothing any more.
  DestroyWindow(b);
  EXPECT_EQ(GetClipboardOwner(), HWND{});
  ASSERT_TRUE(put(a, "three"));
  EXPECT_EQ(clipboardBlock(), "three");
}

TEST_F(Clipboard, OtherProgramsTakeAndHoldIt) {
  ASSERT_TRUE(put(a, "ours"));
  pt::foreignClipboardText("theirs\x80");
  EXPECT_EQ(messagesOf(a, {WM_DESTROYCLIPBOARD}).size(), 1u);
  EXPECT_EQ(GetClipboardOwner(), HWND{});
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  // Another program's text arrives NUL-terminated.
  EXPECT_EQ(clipboardBlock(), std::string("theirs\x80\0", 8));

  pt::holdClipboardElsewhere(true);
  EXPECT_FALSE(OpenClipboard(a));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  pt::holdClipboardElsewhere(false);
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_FALSE(OpenClipboard(b)) << "held open by a";
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(clipboardBlock(), "<none>");
}

TEST_F(Clipboard, CallsNeedItOpen) {
  HGLOBAL h = blockOf("x");
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_FALSE(SetClipboardData(CF_TEXT, HANDLE(h.v)));
  EXPECT_FALSE(GetClipboardData(CF_TEXT));
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_FALSE(SetClipboardData(CF_BITMAP, HANDLE(h.v))) << "not yet a format of the clipboard";
  EXPECT_FALSE(SetClipboardData(CF_TEXT, HANDLE{}));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GlobalFree(h), HGLOBAL{});
}

TEST(GlobalMemory, BlocksBehindHandles) {
  HGLOBAL h = GlobalAlloc(GHND, 5);
  ASSERT_TRUE(h);
  EXPECT_EQ(GlobalSize(h), 5u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(p[k], 0) << "zero-filled";
  EXPECT_EQ(GlobalLock(h), p) << "a block never moves";
  EXPECT_TRUE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_EQ(GlobalFree(h), HGLOBAL{});
  // A freed handle is refused everywhere.
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(h), h);

  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(GlobalSize(empty), 0u);
  EXPECT_NE(GlobalLock(empty), nullptr);
  GlobalFree(empty);
  EXPECT_FALSE(GlobalAlloc(GMEM_MOVEABLE, SIZE_T{1} << 40));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace
