// The clipboard as other X programs see it, on a private Xvfb with xclip as
// the other program: our text reads as UTF-8, theirs arrives in the code
// page, large texts pass both ways, and taking the selection from us empties
// our side with WM_DESTROYCLIPBOARD. Pictures: our bitmap reads as a BMP file
// that netpbm decodes to its pixels, our metafile picture as a placeable
// metafile wmf2svg converts; their BMP and placeable metafiles arrive as our
// formats, malformed ones as nothing, and a 20 MB bitmap passes both ways.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/src/clip_picture.h"
#include "platform/src/x11_backend.h"
#include "platform/win/clipboard.h"
#include "tests/platform/clip_picture_util.h"
#include "tests/platform/kernel_test_util.h"
#include "tests/platform/user_testing.h"

#include "tests/kit/display.h"

namespace {

using namespace usertest;

constexpr const char* kXclip = "/usr/bin/xclip";

// Turns the program's loop until `done` or `seconds` have passed.
bool pumpUntil(const std::function<bool()>& done, int seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(2000);
  }
  return true;
}

// xclip on the clipboard selection with `args`, fed `input` on its standard
// input; its output is read as it comes while the program's loop turns.
struct Xclip {
  pid_t pid = 0;
  int out = -1;
  std::string output;
  int status = -1;

  explicit Xclip(std::vector<std::string> args, const std::string& input = {}) {
    int in[2], o[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(o, O_CLOEXEC) != 0) return;
    std::vector<char*> argv{const_cast<char*>("xclip"), const_cast<char*>("-selection"),
                            const_cast<char*>("clipboard")};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, o[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, kXclip, &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(o[1]);
    for (size_t at = 0; pid && at < input.size();) {
      ssize_t n = write(in[1], input.data() + at, input.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(in[1]);
    out = o[0];
    fcntl(out, F_SETPIPE_SZ, 1 << 20);  // large outputs in few turns of the loop
    fcntl(out, F_SETFL, O_NONBLOCK);
  }
  ~Xclip() {
    if (pid && !ended()) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  bool ended() {
    char buf[65536];
    for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) output.append(buf, static_cast<size_t>(n));
    if (status >= 0) return true;
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) != pid) return false;
    status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    return true;
  }
  // Waits for the end while our loop serves the selection.
  bool finish(int seconds = 10) { return pumpUntil([&] { return ended(); }, seconds) && (ended(), status == 0); }
};

HGLOBAL textBlock(const std::string& text) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
  std::memcpy(GlobalLock(h), text.data(), text.size());
  GlobalUnlock(h);
  return h;
}

class X11Clipboard : public kit::DisplayTest {
 protected:
  static void SetUpTestSuite() {
    startServer();
    if (!dpy) return;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("PLATFORM_BACKEND", "x11", 1);
  }
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (access(kXclip, X_OK) != 0) KX_TOOL_MISSING("xclip (/usr/bin/xclip) is not installed");
    static ATOM cls = registerLogging("X11ClipboardWindow");
    ASSERT_TRUE(cls);
    owner = CreateWindowExA(0, "X11ClipboardWindow", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND{}, HMENU{},
                            HINSTANCE{}, nullptr);
    ASSERT_TRUE(owner);
    ASSERT_TRUE(platform::x11::active());
    Recorder::reset();
  }
  void TearDown() override {
    if (owner) DestroyWindow(owner);
    DisplayTest::TearDown();
  }

  void put(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(SetClipboardData(CF_TEXT, HANDLE(textBlock(text).v)));
    EXPECT_TRUE(CloseClipboard());
  }
  // The clipboard's text up to its NUL.
  std::string get() {
    if (!OpenClipboard(owner)) return "<not open>";
    HANDLE h = GetClipboardData(CF_TEXT);
    std::string text = "<none>";
    if (h) {
      text = static_cast<const char*>(GlobalLock(HGLOBAL(h.v)));
      GlobalUnlock(HGLOBAL(h.v));
    }
    CloseClipboard();
    return text;
  }
  bool told() { return !messagesOf(owner, {WM_DESTROYCLIPBOARD}).empty(); }
  // Ours, then xclip's copy of `bytes` as `target` once it has taken the
  // selection from us.
  void theirs(std::unique_ptr<Xclip>& xclip, const std::string& target, const std::string& bytes) {
    put("ours");
    Recorder::reset();
    xclip = std::make_unique<Xclip>(std::vector<std::string>{"-i", "-quiet", "-t", target}, bytes);
    // xclip takes the selection once it has read all of its input.
    ASSERT_TRUE(pumpUntil([&] { return told(); }, 60)) << "xclip did not take the selection";
  }
  // A bitmap and a metafile picture besides the text, as a copy puts them.
  void putPictures(HBITMAP bitmap, HMETAFILE mf, LONG x, LONG y) {
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(SetClipboardData(CF_TEXT, HANDLE(textBlock("marker").v)));
    EXPECT_TRUE(SetClipboardData(CF_BITMAP, HANDLE(bitmap.v)));
    EXPECT_TRUE(SetClipboardData(CF_METAFILEPICT, HANDLE(cliptest::pictureBlock(MM_ANISOTROPIC, x, y, mf).v)));
    EXPECT_TRUE(CloseClipboard());
  }
  // The clipboard's bitmap: its pixels, empty when there is none.
  std::vector<uint32_t> bitmapPixels(SIZE* size = nullptr) {
    std::vector<uint32_t> px;
    if (!OpenClipboard(owner)) return px;
    HBITMAP bmp(HGDIOBJ(GetClipboardData(CF_BITMAP).v));
    if (bmp) px = cliptest::pixelsOf(bmp);
    if (bmp && size) *size = cliptest::sizeOf(bmp);
    CloseClipboard();
    return px;
  }

  HWND owner{};
  Recorder recorder;
  kxtest::TempDir dir;
};

// Code-page text over 300 KB, with bytes above 0x7F.
std::string largeText() {
  std::string text;
  while (text.size() < 300 * 1024) text += "line \xB1\xE9 " + std::to_string(text.size()) + "\n";
  return text;
}

std::string utf8Of(const std::string& cp1252) {
  std::string out;
  for (unsigned char c : cp1252) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {  // only Latin-1 letters in these texts
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

TEST_F(X11Clipboard, OurTextReadsAsUtf8) {
  put("\xB1 and \xE9");
  Xclip read({"-o"});
  ASSERT_TRUE(read.finish());
  EXPECT_EQ(read.output, "\xC2\xB1 and \xC3\xA9");
  Xclip latin1({"-o", "-t", "STRING"});
  ASSERT_TRUE(latin1.finish());
  EXPECT_EQ(latin1.output, "\xB1 and \xE9");
  Xclip targets({"-o", "-t", "TARGETS"});
  ASSERT_TRUE(targets.finish());
  EXPECT_NE(targets.output.find("UTF8_STRING"), std::string::npos) << targets.output;
}

TEST_F(X11Clipboard, TheirTextArrivesInTheCodePageAndEmptiesOurs) {
  put("ours");
  EXPECT_EQ(GetClipboardOwner(), owner);
  Xclip write({"-i", "-quiet"}, "x\xE2\x82\xAC\xE4\xB8\x80");  // x, the euro sign, a CJK character
  ASSERT_TRUE(pumpUntil([&] { return told(); })) << "no WM_DESTROYCLIPBOARD";
  EXPECT_EQ(GetClipboardOwner(), HWND{});
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(get(), "x\x80?");
  // Taking it back ends xclip, which then has nothing to serve.
  put("back");
  EXPECT_TRUE(pumpUntil([&] { return write.ended(); }));
}

TEST_F(X11Clipboard, LargeTextsPassBothWays) {
  std::string text = largeText();
  put(text);
  Xclip read({"-o"});
  ASSERT_TRUE(read.finish());
  EXPECT_EQ(read.output.size(), utf8Of(text).size());
  EXPECT_TRUE(read.output == utf8Of(text));

  Xclip write({"-i", "-quiet"}, utf8Of(text));
  ASSERT_TRUE(pumpUntil([&] { return told(); }));
  std::string back = get();
  EXPECT_EQ(back.size(), text.size());
  EXPECT_TRUE(back == text);
}

// ---- Pictures ---------------------------------------------------------------

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A program's standard output and exit status (sh -c).
struct Ran {
  std::string out;
  int status = -1;
};
Ran run(const std::string& command) {
  Ran r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  r.status = pclose(p);
  return r;
}

bool have(const char* tool) { return access(tool, X_OK) == 0; }

// A binary PPM's size and 0x00RRGGBB pixels (maxval 255); empty when it is
// not one.
std::vector<uint32_t> ppmPixels(const std::string& ppm, int* w, int* h) {
  int maxval = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", w, h, &maxval, &used) != 3 || maxval != 255) return {};
  size_t at = static_cast<size_t>(used) + 1, n = static_cast<size_t>(*w) * static_cast<size_t>(*h);
  if (ppm.size() < at + 3 * n) return {};
  std::vector<uint32_t> px(n);
  for (size_t k = 0; k < n; ++k) {
    auto c = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(ppm[at + 3 * k + i])); };
    px[k] = c(0) << 16 | c(1) << 8 | c(2);
  }
  return px;
}

std::string ppmOf(int w, int h, const std::vector<uint32_t>& px) {
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (uint32_t v : px) {
    ppm += static_cast<char>(v >> 16);
    ppm += static_cast<char>(v >> 8);
    ppm += static_cast<char>(v);
  }
  return ppm;
}

std::string asString(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

#define NEEDS(tool) \
  if (!have(tool)) KX_TOOL_MISSING(std::string(tool) + " is not installed")

TEST_F(X11Clipboard, OurPicturesReadAsBmpAndPlaceableMetafile) {
  NEEDS("/usr/bin/file");
  NEEDS("/usr/bin/bmptopnm");
  NEEDS("/usr/bin/wmf2svg");
  std::vector<uint32_t> px = cliptest::patternPixels(37, 23, 3);
  HBITMAP bitmap = cliptest::bitmapOf(37, 23, px);
  HMETAFILE mf = cliptest::smallMetafile();
  putPictures(bitmap, mf, 10583, 7938);  // about 4 x 3 inches

  Xclip targets({"-o", "-t", "TARGETS"});
  ASSERT_TRUE(targets.finish());
  for (const char* name : {"UTF8_STRING", "image/bmp", "image/x-wmf", "KESTRUNE_METAFILEPICT"})
    EXPECT_NE(targets.output.find(std::string(name) + "\n"), std::string::npos) << name << " in\n" << targets.output;

  Xclip bmp({"-o", "-t", "image/bmp"});
  ASSERT_TRUE(bmp.finish());
  std::string bmpPath = dir / "ours.bmp";
  writeBytes(bmpPath, bmp.output);
  Ran kind = run("/usr/bin/file -b " + bmpPath);
  EXPECT_EQ(kind.out.rfind("PC bitmap", 0), 0u) << kind.out;
  Ran pnm = run("/usr/bin/bmptopnm " + bmpPath + " 2>/dev/null");
  ASSERT_EQ(pnm.status, 0);
  int w = 0, h = 0;
  EXPECT_TRUE(ppmPixels(pnm.out, &w, &h) == px) << "bmptopnm's pixels differ";
  EXPECT_EQ(w, 37);
  EXPECT_EQ(h, 23);

  Xclip wmf({"-o", "-t", "image/x-wmf"});
  ASSERT_TRUE(wmf.finish());
  std::string wmfPath = dir / "ours.wmf", svgPath = dir / "ours.svg";
  writeBytes(wmfPath, wmf.output);
  ASSERT_GE(wmf.output.size(), 22u);
  EXPECT_EQ(wmf.output.substr(22), asString(cliptest::metafileBytes(mf))) << "the metafile after the header";
  Ran svg = run("/usr/bin/wmf2svg -o " + svgPath + " " + wmfPath + " 2>&1");
  EXPECT_EQ(svg.status, 0) << svg.out;
  EXPECT_NE(readFile(svgPath).find("<svg"), std::string::npos);
}

TEST_F(X11Clipboard, TheirBmpArrivesAsABitmapAndBrokenOnesAsNothing) {
  NEEDS("/usr/bin/ppmtobmp");
  std::vector<uint32_t> px = cliptest::patternPixels(41, 17, 7);
  std::string ppmPath = dir / "theirs.ppm";
  writeBytes(ppmPath, ppmOf(41, 17, px));
  Ran bmp = run("/usr/bin/ppmtobmp " + ppmPath + " 2>/dev/null");
  ASSERT_EQ(bmp.status, 0);
  ASSERT_EQ(bmp.out.rfind("BM", 0), 0u);

  std::unique_ptr<Xclip> xclip;
  theirs(xclip, "image/bmp", bmp.out);
  EXPECT_EQ(GetClipboardOwner(), HWND{});
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_METAFILEPICT));
  SIZE size{};
  EXPECT_TRUE(bitmapPixels(&size) == px) << "the pixels differ";
  EXPECT_EQ(size.cx, 41);
  EXPECT_EQ(size.cy, 17);

  std::string truncated = bmp.out.substr(0, bmp.out.size() - 5);
  theirs(xclip, "image/bmp", truncated);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_TRUE(bitmapPixels().empty());
}

TEST_F(X11Clipboard, TheirPlaceableMetafileArrivesWithItsBoxSize) {
  NEEDS("/usr/bin/python3");
  // A placeable metafile of 3 x 1.5 inches (box 4320 x 2160 at 1440 units
  // per inch, corner at -100, 50) holding a bare rectangle, from python3.
  std::string wmfPath = dir / "theirs.wmf";
  const std::string script =
      "import struct,sys\n"
      "recs=struct.pack('<IHhhhh',7,0x041B,60,80,10,20)+struct.pack('<IH',3,0)\n"
      "body=struct.pack('<HHHIHIH',1,9,0x300,9+len(recs)//2,0,7,0)+recs\n"
      "head=struct.pack('<IHhhhhHI',0x9AC6CDD7,0,-100,50,4220,2210,1440,0)\n"
      "s=0\n"
      "for (w,) in struct.iter_unpack('<H',head): s^=w\n"
      "open(sys.argv[1],'wb').write(head+struct.pack('<H',s)+body)\n";
  ASSERT_EQ(run("/usr/bin/python3 -c \"" + script + "\" " + wmfPath).status, 0);
  std::string wmf = readFile(wmfPath);
  ASSERT_EQ(wmf.size(), 22u + 18 + 14 + 6);

  std::unique_ptr<Xclip> xclip;
  theirs(xclip, "image/x-wmf", wmf);
  EXPECT_EQ(GetClipboardOwner(), HWND{});
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_METAFILEPICT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(OpenClipboard(owner));
  HGLOBAL block(GetClipboardData(CF_METAFILEPICT).v);
  ASSERT_TRUE(block);
  METAFILEPICT mp = cliptest::pictureOf(block);
  EXPECT_EQ(mp.mm, MM_ANISOTROPIC);
  EXPECT_EQ(mp.xExt, 7620);
  EXPECT_EQ(mp.yExt, 3810);
  EXPECT_EQ(asString(cliptest::metafileBytes(mp.hMF)), wmf.substr(22));
  CloseClipboard();

  // Cut inside its records: nothing.
  theirs(xclip, "image/x-wmf", wmf.substr(0, wmf.size() - 4));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_METAFILEPICT));
}

// About 21 MB of BMP each way, by INCR in both directions.
TEST_F(X11Clipboard, LargeBitmapsPassBothWays) {
  constexpr int kW = 2600, kH = 2700;
  std::vector<uint32_t> px = cliptest::patternPixels(kW, kH, 11);
  HBITMAP bitmap = cliptest::bitmapOf(kW, kH, px);
  std::string file = asString(platform::clippic::bmpFromBitmap(bitmap));
  ASSERT_GT(file.size(), 20u << 20);
  putPictures(bitmap, cliptest::smallMetafile(), 1000, 1000);
  Xclip read({"-o", "-t", "image/bmp"});
  ASSERT_TRUE(read.finish(60));
  EXPECT_EQ(read.output.size(), file.size());
  EXPECT_TRUE(read.output == file);

  std::unique_ptr<Xclip> xclip;
  std::vector<uint32_t> other = cliptest::patternPixels(kW, kH, 12);
  HBITMAP theirBitmap = cliptest::bitmapOf(kW, kH, other);
  std::string theirFile = asString(platform::clippic::bmpFromBitmap(theirBitmap));
  DeleteObject(theirBitmap);
  theirs(xclip, "image/bmp", theirFile);
  SIZE size{};
  EXPECT_TRUE(bitmapPixels(&size) == other) << "the pixels differ";
  EXPECT_EQ(size.cx, kW);
  EXPECT_EQ(size.cy, kH);
}

}  // namespace
