// The clipboard headless and the global memory blocks behind it: text and
// picture round trips, ownership and WM_DESTROYCLIPBOARD, data the clipboard
// deletes when emptied, other programs' text and pictures, and holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/src/clip_picture.h"
#include "platform/testing.h"
#include "platform/win/clipboard.h"
#include "tests/platform/clip_picture_util.h"
#include "tests/platform/user_testing.h"

namespace {

using namespace usertest;
namespace pt = platform::testing;

// Copies the bytes exactly and adds no terminator. The caller owns the block until
// SetClipboardData accepts it; after that it belongs to the clipboard and must not be freed here.
HGLOBAL blockOf(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// The clipboard's CF_TEXT block, all its bytes; "<none>" when there is none.
std::string clipboardBlock() {
  // Opened without a window. The two marker strings keep a clipboard that could not be opened
  // apart from one that has no text.
  if (!OpenClipboard(HWND{})) return "<closed>";
  HANDLE h = GetClipboardData(CF_TEXT);
  std::string out = "<none>";
  if (h) {
    HGLOBAL block(h.v);
    // The length comes from GlobalSize and not from a search for a NUL, so embedded and trailing
    // zeros show up. The copy is made before closing, because the block is the clipboard's.
    out.assign(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return out;
}

bool put(HWND owner, const std::string& bytes) {
  if (!OpenClipboard(owner)) return false;
  // Emptying comes first, as it is what makes the opening window the owner. If it fails, no block
  // is allocated.
  bool ok = EmptyClipboard() && SetClipboardData(CF_TEXT, HANDLE(blockOf(bytes).v));
  // CloseClipboard stands on the left so that it runs even when setting the data failed; otherwise
  // the clipboard would stay open for the next test.
  return CloseClipboard() && ok;
}

// Gives each test two windows of a message-logging class and an empty clipboard. The clipboard is
// shared by the whole process, so it is cleared both before and after.
class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    pt::clearClipboard();
    // Static, so the window class is registered once and shared by all the tests in this fixture.
    static ATOM cls = registerLogging("ClipboardTestWindow");
    ASSERT_TRUE(cls);
    a = CreateWindowExA(0, "ClipboardTestWindow", "a", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND{}, HMENU{},
                        HINSTANCE{}, nullptr);
    b = CreateWindowExA(0, "ClipboardTestWindow", "b", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND{}, HMENU{},
                        HINSTANCE{}, nullptr);
    // Comes after the windows are created, so that messages from their creation do not enter the
    // counts.
    Recorder::reset();
  }
  void TearDown() override {
    // A test that stopped at an ASSERT may still have the hold in place, so it is released before
    // the clipboard is cleared.
    pt::holdClipboardElsewhere(false);
    pt::clearClipboard();
    // Some tests destroy a window themselves, hence the check.
    for (HWND h : {a, b})
      if (IsWindow(h)) DestroyWindow(h);
    drain();
  }
  HWND a, b;
  Recorder recorder;
};

TEST_F(Clipboard, TextRoundTripsWithItsOwner) {
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  // The length of 4 takes in the literal's own NUL after three characters; without it std::string
  // would stop at the first NUL.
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
  // Exactly one: putting "one" found no earlier owner to tell, and putting "two" told a.
  EXPECT_EQ(messagesOf(a, {WM_DESTROYCLIPBOARD}).size(), 1u);
  EXPECT_TRUE(messagesOf(b, {WM_DESTROYCLIPBOARD}).empty());
  EXPECT_EQ(GetClipboardOwner(), b);
  // An owner that is gone is not written to, and owns nothing any more.
  DestroyWindow(b);
  EXPECT_EQ(GetClipboardOwner(), HWND{});
  // Emptying must also work when the last owner's window no longer exists.
  ASSERT_TRUE(put(a, "three"));
  EXPECT_EQ(clipboardBlock(), "three");
}

TEST_F(Clipboard, OtherProgramsTakeAndHoldIt) {
  ASSERT_TRUE(put(a, "ours"));
  // Seven characters go in and eight bytes come out below, the last being the added NUL. The
  // arrival also counts as emptying, so a is told and no window of ours owns the data.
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
  // The clipboard admits one opener at a time, even between windows of the same program.
  EXPECT_FALSE(OpenClipboard(b)) << "held open by a";
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(clipboardBlock(), "<none>");
}

TEST_F(Clipboard, CallsNeedItOpen) {
  // One valid block is offered again and again, so each refusal is due to the state, the format or
  // the size and not to a bad handle.
  HGLOBAL h = blockOf("x");
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_FALSE(SetClipboardData(CF_TEXT, HANDLE(h.v)));
  EXPECT_FALSE(GetClipboardData(CF_TEXT));
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_FALSE(SetClipboardData(CF_BITMAP, HANDLE(h.v))) << "a block is no bitmap";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetClipboardData(CF_METAFILEPICT, HANDLE(h.v))) << "too small for a picture";
  // Large enough to be a picture, but with a null metafile inside, which is checked separately
  // from the size.
  HGLOBAL noMetafile = cliptest::pictureBlock(MM_ANISOTROPIC, 1, 1, HMETAFILE{});
  EXPECT_FALSE(SetClipboardData(CF_METAFILEPICT, HANDLE(noMetafile.v)));
  EXPECT_FALSE(SetClipboardData(CF_TEXT, HANDLE{}));
  // A format other than the three handled here is refused with an error of its own, even though
  // the block is good.
  EXPECT_FALSE(SetClipboardData(49152, HANDLE(h.v)));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_TRUE(CloseClipboard());
  // GlobalFree returns a null handle on success, which shows that none of the refused calls took
  // or freed the block.
  EXPECT_EQ(GlobalFree(h), HGLOBAL{}) << "refused data stays the caller's";
  EXPECT_EQ(GlobalFree(noMetafile), HGLOBAL{});
}

// Our three formats as one copy of a drawing puts them.
struct Copy {
  // Members are initialised in the order they are declared, and later ones use earlier ones:
  // bitmap needs pixels, and picture needs metafile. Keep that order.
  std::vector<uint32_t> pixels = cliptest::patternPixels(7, 5);
  HBITMAP bitmap = cliptest::bitmapOf(7, 5, pixels);
  HMETAFILE metafile = cliptest::smallMetafile();
  HGLOBAL picture = cliptest::pictureBlock(MM_ANISOTROPIC, 5080, 2540, metafile);
  // The terminator is appended by hand, as blockOf adds none.
  HGLOBAL text = blockOf(std::string("Kestrune_key_for_buf_123456789") + '\0');

  // After this succeeds the clipboard owns all the handles, so the struct has no destructor to
  // free them. The metafile is not set on its own: it goes along inside the picture block.
  bool put(HWND owner) const {
    if (!OpenClipboard(owner)) return false;
    bool ok = EmptyClipboard() && SetClipboardData(CF_METAFILEPICT, HANDLE(picture.v)) &&
              SetClipboardData(CF_TEXT, HANDLE(text.v)) && SetClipboardData(CF_BITMAP, HANDLE(bitmap.v));
    return CloseClipboard() && ok;
  }
  // Whether the clipboard still holds each, or has deleted it.
  bool bitmapAlive() const { return GetObjectType(bitmap) == OBJ_BITMAP; }
  // A null buffer only asks for the size, which is 0 once the metafile is deleted.
  bool metafileAlive() const { return GetMetaFileBitsEx(metafile, 0, nullptr) != 0; }
  bool blocksAlive() const { return GlobalSize(picture) != 0 && GlobalSize(text) != 0; }
};

TEST_F(Clipboard, PicturesRoundTripAndGoWhenEmptied) {
  Copy copy;
  ASSERT_TRUE(copy.put(a));
  for (UINT format : {CF_TEXT, CF_BITMAP, CF_METAFILEPICT}) EXPECT_TRUE(IsClipboardFormatAvailable(format)) << format;
  // Opened by b while a remains the owner: reading does not change ownership, as the check after
  // closing confirms.
  ASSERT_TRUE(OpenClipboard(b));
  EXPECT_EQ(GetClipboardData(CF_BITMAP), HANDLE(copy.bitmap.v)) << "the clipboard's own bitmap";
  HANDLE picture = GetClipboardData(CF_METAFILEPICT);
  // The same handle comes back, not a copy, so the reader must not free it.
  ASSERT_EQ(picture, HANDLE(copy.picture.v));
  METAFILEPICT mp = cliptest::pictureOf(HGLOBAL(picture.v));
  EXPECT_EQ(mp.mm, MM_ANISOTROPIC);
  EXPECT_EQ(mp.xExt, 5080);
  EXPECT_EQ(mp.yExt, 2540);
  EXPECT_EQ(mp.hMF, copy.metafile);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), a);
  EXPECT_TRUE(copy.bitmapAlive() && copy.metafileAlive() && copy.blocksAlive()) << "closing frees nothing of ours";

  // Setting a format again replaces (and deletes) only what it held; a
  // bitmap handle cut to 16 bits, as scripts hold them, counts whole.
  HBITMAP second = cliptest::bitmapOf(2, 2, cliptest::patternPixels(2, 2));
  ASSERT_TRUE(OpenClipboard(a));
  // Only the low 16 bits are passed in, yet the full handle is returned and stored.
  EXPECT_EQ(SetClipboardData(CF_BITMAP, HANDLE(second.v & 0xFFFF)), HANDLE(second.v));
  EXPECT_EQ(GetClipboardData(CF_BITMAP), HANDLE(second.v));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(copy.bitmapAlive());
  EXPECT_TRUE(copy.metafileAlive() && copy.blocksAlive());

  // Another copy empties the clipboard: the previous owner hears of it and
  // every handle it held goes stale.
  ASSERT_TRUE(put(b, "b's"));
  EXPECT_EQ(messagesOf(a, {WM_DESTROYCLIPBOARD}).size(), 1u);
  // The replacement bitmap had become the clipboard's too, so it goes with the rest, and the
  // metafile goes along with the block that named it.
  EXPECT_EQ(GetObjectType(second), 0u);
  EXPECT_FALSE(copy.metafileAlive());
  EXPECT_EQ(GlobalSize(copy.picture), 0u);
  for (UINT format : {CF_BITMAP, CF_METAFILEPICT}) EXPECT_FALSE(IsClipboardFormatAvailable(format)) << format;
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_EQ(GetClipboardData(CF_BITMAP), HANDLE{});
  EXPECT_EQ(GetClipboardData(CF_METAFILEPICT), HANDLE{});
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, OtherProgramsPicturesArriveAsOurFormats) {
  ASSERT_TRUE(put(a, "ours"));
  std::vector<uint32_t> px = cliptest::patternPixels(6, 3, 9);
  HBITMAP theirs = cliptest::bitmapOf(6, 3, px);
  std::vector<uint8_t> bmp = platform::clippic::bmpFromBitmap(theirs);
  // The original is deleted before the bytes are offered, so the bitmap fetched below has to be
  // built from them.
  DeleteObject(theirs);
  pt::foreignClipboardBitmap(bmp);
  EXPECT_EQ(messagesOf(a, {WM_DESTROYCLIPBOARD}).size(), 1u);
  EXPECT_EQ(GetClipboardOwner(), HWND{});
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_METAFILEPICT));
  ASSERT_TRUE(OpenClipboard(a));
  HBITMAP got(HGDIOBJ(GetClipboardData(CF_BITMAP).v));
  ASSERT_TRUE(got);
  // The pixels are read while the clipboard is open, since the bitmap made from foreign data is
  // deleted at the close.
  EXPECT_EQ(cliptest::pixelsOf(got), px);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetObjectType(got), 0u) << "a fetched bitmap lives until the close";

  // A placeable metafile of 2 x 1 inches (1440 units per inch).
  HMETAFILE mf = cliptest::smallMetafile();
  std::vector<uint8_t> wmf = cliptest::metafileBytes(mf);
  DeleteMetaFile(mf);
  // The extents are in hundredths of a millimetre, 2540 to the inch, so 5080 by 2540 is 2 by 1
  // inches, or 2880 by 1440 placeable units. The same extents must come back after the trip.
  std::vector<uint8_t> placeable = platform::clippic::placeableFromPicture({MM_ANISOTROPIC, 5080, 2540, wmf});
  pt::foreignClipboardMetafile(placeable);
  // The new picture replaces the earlier bitmap; it is not added beside it.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_METAFILEPICT));
  EXPECT_EQ(GetClipboardOwner(), HWND{});
  ASSERT_TRUE(OpenClipboard(a));
  HGLOBAL block(GetClipboardData(CF_METAFILEPICT).v);
  ASSERT_TRUE(block);
  METAFILEPICT mp = cliptest::pictureOf(block);
  EXPECT_EQ(mp.mm, MM_ANISOTROPIC);
  EXPECT_EQ(mp.xExt, 5080);
  EXPECT_EQ(mp.yExt, 2540);
  EXPECT_EQ(cliptest::metafileBytes(mp.hMF), wmf);
  EXPECT_TRUE(CloseClipboard());

  // Malformed pictures offer nothing, and give nothing when asked anyway.
  std::vector<uint8_t> truncated(bmp.begin(), bmp.end() - 1);
  pt::foreignClipboardBitmap(truncated);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_EQ(GetClipboardData(CF_BITMAP), HANDLE{});
  EXPECT_TRUE(CloseClipboard());
  // Metafile sizes count 16-bit words, so two bytes remove exactly one word and leave the length
  // even.
  std::vector<uint8_t> cut(placeable.begin(), placeable.end() - 2);
  pt::foreignClipboardMetafile(cut);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_METAFILEPICT));
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_EQ(GetClipboardData(CF_METAFILEPICT), HANDLE{});
  EXPECT_TRUE(CloseClipboard());
}

TEST(GlobalMemory, BlocksBehindHandles) {
  // GHND combines moveable with zero-filled, which the loop below relies on.
  HGLOBAL h = GlobalAlloc(GHND, 5);
  ASSERT_TRUE(h);
  EXPECT_EQ(GlobalSize(h), 5u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(p[k], 0) << "zero-filled";
  // This second lock raises the count to 2 and so needs two unlocks.
  EXPECT_EQ(GlobalLock(h), p) << "a block never moves";
  // Returns true while a lock remains, here one of two. The next call drops the last lock and
  // returns false with ERROR_SUCCESS; one more is an error. The return value alone does not tell
  // those two apart.
  EXPECT_TRUE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_EQ(GlobalFree(h), HGLOBAL{});
  // A freed handle is refused everywhere.
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  // On failure GlobalFree hands back the handle it was given, the reverse of the null that means
  // success.
  EXPECT_EQ(GlobalFree(h), h);

  // An empty block is still a valid one: it can be locked, although its size of 0 looks the same
  // as that of a freed handle.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(GlobalSize(empty), 0u);
  EXPECT_NE(GlobalLock(empty), nullptr);
  GlobalFree(empty);
  // A request for 2^40 bytes, one tebibyte, must fail cleanly with a null handle and an error
  // code.
  EXPECT_FALSE(GlobalAlloc(GMEM_MOVEABLE, SIZE_T{1} << 40));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace
