// Two headless processes on one PLATFORM_CLIPBOARD_FILE: what one copies the
// other sees whole, owned by nobody of its own, and the first hears that its
// data was replaced. The file's framing refuses damaged bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/src/clip_share.h"
#include "platform/testing.h"
#include "platform/win/clipboard.h"
#include "platform/win/crt.h"
#include "tests/platform/clip_picture_util.h"
#include "tests/platform/kernel_test_util.h"
#include "tests/platform/user_testing.h"

namespace {

using namespace usertest;
namespace share = platform::clipshare;

class SharedClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::clearClipboard();
    setenv("PLATFORM_CLIPBOARD_FILE", (dir / "clipboard").c_str(), 1);
    static ATOM cls = registerLogging("SharedClipboardWindow");
    ASSERT_TRUE(cls);
    owner = CreateWindowExA(0, "SharedClipboardWindow", "a", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND{}, HMENU{},
                            HINSTANCE{}, nullptr);
    Recorder::reset();
  }
  void TearDown() override {
    unsetenv("PLATFORM_CLIPBOARD_FILE");
    platform::testing::clearClipboard();
    if (IsWindow(owner)) DestroyWindow(owner);
    drain();
  }
  // Runs the peer to its end: what it saw, and its exit code.
  int runPeer(const std::string& text, std::string* view) {
    std::string out = dir / "view";
    std::string helper = std::string(KX_TEST_BIN_DIR) + "/ClipSharePeer";
    intptr_t child = _spawnl(_P_NOWAIT, helper.c_str(), "ClipSharePeer", out.c_str(), text.c_str(), nullptr);
    if (child <= 0) return -1;
    HANDLE process(static_cast<uint32_t>(child));
    DWORD code = 99;
    if (WaitForSingleObject(process, 30000) != WAIT_OBJECT_0) return -2;  // a loaded machine starts slowly
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    std::ifstream in(out, std::ios::binary);
    view->assign(std::istreambuf_iterator<char>(in), {});
    return static_cast<int>(code);
  }
  bool told() { return !messagesOf(owner, {WM_DESTROYCLIPBOARD}).empty(); }

  kxtest::TempDir dir;
  HWND owner{};
  Recorder recorder;
};

TEST_F(SharedClipboard, AnotherProcessSeesOurCopyAndReplacesIt) {
  std::vector<uint32_t> px = cliptest::patternPixels(9, 4, 5);
  HBITMAP bitmap = cliptest::bitmapOf(9, 4, px);
  HMETAFILE mf = cliptest::smallMetafile();
  ASSERT_TRUE(OpenClipboard(owner));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
  std::memcpy(GlobalLock(text), "x\xB1y\0z", 6);  // every byte of the block, past its first NUL too
  GlobalUnlock(text);
  ASSERT_TRUE(SetClipboardData(CF_TEXT, HANDLE(text.v)));
  ASSERT_TRUE(SetClipboardData(CF_BITMAP, HANDLE(bitmap.v)));
  ASSERT_TRUE(SetClipboardData(CF_METAFILEPICT, HANDLE(cliptest::pictureBlock(MM_ANISOTROPIC, 7000, -3000, mf).v)));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), owner);

  // The peer sees what we see, but owned by nobody of its own.
  std::string ours = cliptest::clipboardView(owner);
  std::string expected = "owner 0" + ours.substr(ours.find('\n'));
  ASSERT_NE(ours.find("\nbitmap 9x4 "), std::string::npos) << ours;
  ASSERT_NE(ours.find("\npicture 8 7000 -3000 "), std::string::npos) << ours;
  ASSERT_NE(ours.find("\ntext 78b179007a00\n"), std::string::npos) << ours;
  std::string theirs;
  ASSERT_EQ(runPeer("from the peer", &theirs), 0);
  EXPECT_EQ(theirs, expected);

  // Its copy replaced ours: we hear it at our next poll, and our data goes.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!told() && std::chrono::steady_clock::now() < end) drain();
  EXPECT_TRUE(told()) << "no WM_DESTROYCLIPBOARD";
  EXPECT_EQ(GetObjectType(bitmap), 0u);
  EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), 0u);
  EXPECT_EQ(GetClipboardOwner(), HWND{});
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_EQ(cliptest::clipboardView(owner),
            "owner 0\ntext " + cliptest::hex("from the peer", 14) + "\n");

  // Copying again takes it back without telling anyone but the file.
  Recorder::reset();
  ASSERT_TRUE(OpenClipboard(owner));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), owner);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  drain();
  EXPECT_FALSE(told());
  const share::Contents* c = share::read();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pid, static_cast<uint32_t>(getpid()));
  EXPECT_TRUE(c->items.empty());
}

TEST(SharedClipboardFile, FramingRefusesDamagedBytes) {
  share::Contents c;
  c.pid = 4242;
  c.serial = 0x0102030405060708ull;
  c.items = {{CF_TEXT, {'a', 0}}, {CF_BITMAP, std::vector<uint8_t>(70, 7)}, {CF_METAFILEPICT, {}}};
  std::vector<uint8_t> b = share::encode(c);
  share::Contents back;
  ASSERT_TRUE(share::decode(b, &back));
  EXPECT_EQ(back.pid, 4242u);
  EXPECT_EQ(back.serial, c.serial);
  ASSERT_EQ(back.items.size(), 3u);
  EXPECT_EQ(back.find(CF_BITMAP)->bytes, c.items[1].bytes);
  EXPECT_EQ(back.find(CF_METAFILEPICT)->bytes.size(), 0u);
  EXPECT_EQ(back.find(99), nullptr);
  // Every cut, a byte too many, a count or length past the end.
  for (size_t n = 0; n < b.size(); ++n)
    EXPECT_FALSE(share::decode(std::span<const uint8_t>(b.data(), n), &back)) << n;
  std::vector<uint8_t> longer = b;
  longer.push_back(0);
  EXPECT_FALSE(share::decode(longer, &back));
  std::vector<uint8_t> count = b;
  count[20] = 4;
  EXPECT_FALSE(share::decode(count, &back));
  std::vector<uint8_t> length = b;
  length[24 + 4] = 0xFF;
  EXPECT_FALSE(share::decode(length, &back));
  std::vector<uint8_t> magic = b;
  magic[7] = '2';
  EXPECT_FALSE(share::decode(magic, &back));
}

}  // namespace
