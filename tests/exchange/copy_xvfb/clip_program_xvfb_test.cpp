// A copy in the real program on a private X server: xclip reads the marker
// text and, as image/bmp, the selection's bitmap, whose pixels (through
// bmptopnm) equal those of the same copy made headless, read back from the
// shared clipboard file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/clip.h"
#include "platform/win/clipboard.h"
#include "platform/win/gdi.h"
#include "tests/kit/checker.h"
#include "tests/kit/display.h"

namespace {

using namespace kit;

// The bytes a command writes, or nothing when it fails.
std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  return pclose(p) == 0 ? out : std::string();
}

// The pixels of a binary PPM (maxval 255) as 0xRRGGBB, row by row.
std::vector<uint32_t> ppmPixels(const std::string& ppm, int* width, int* height) {
  int w = 0, h = 0, maxval = 0, at = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &at) != 3 || maxval != 255) return {};
  const size_t start = static_cast<size_t>(at) + 1;
  if (ppm.size() < start + 3 * static_cast<size_t>(w) * static_cast<size_t>(h)) return {};
  std::vector<uint32_t> px;
  for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) {
    const auto* b = reinterpret_cast<const uint8_t*>(ppm.data() + start + 3 * i);
    px.push_back(uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2]);
  }
  *width = w;
  *height = h;
  return px;
}

// The headless copy's bitmap as 0xRRGGBB, from the shared clipboard file.
std::vector<uint32_t> sharedBitmap(int* width, int* height) {
  std::vector<uint32_t> px;
  if (!OpenClipboard(HWND{})) return px;
  const HBITMAP bitmap(GetClipboardData(CF_BITMAP).v);
  BITMAP bm{};
  if (bitmap && GetObjectA(bitmap, sizeof bm, &bm)) {
    HDC dc = CreateCompatibleDC(HDC{});
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < bm.bmHeight; ++y)
      for (int x = 0; x < bm.bmWidth; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        px.push_back(uint32_t{GetRValue(c)} << 16 | uint32_t{GetGValue(c)} << 8 | GetBValue(c));
      }
    SelectObject(dc, old);
    DeleteDC(dc);
    *width = bm.bmWidth;
    *height = bm.bmHeight;
  }
  CloseClipboard();
  return px;
}

class ClipProgramXvfb : public DisplayTest {
 protected:
  // The shipped scripts with a start that copies three lines, saves them
  // (nothing to ask at the end) and says so.
  void scripts(const Session& r) {
    const fs::path folder = r.dir / "scripts";
    fs::create_directories(folder / "Languages");
    fs::copy_file(fs::path(KX_PROGRAM_DIR) / "lang.fe", folder / "lang.fe", fs::copy_options::overwrite_existing);
    const std::string copied = (r.dir / "copied").string();
    writeFile(folder / "draft.fe",
              readAll(fs::path(KX_PROGRAM_DIR) / "draft.fe") +
                  "\n/kxStart /start load def /start { kxStart aFileNew"
                  " [ /pt0 [ 0 0 0 ] /pt1 [ 1 0.5 0 ] ] aLineMake aStore"
                  " [ /pt0 [ 0 0.5 0 ] /pt1 [ 0.25 0 0 ] ] aLineMake aStore"
                  " [ /pt0 [ 0.5 0 0 ] /pt1 [ 0.5 0.5 0 ] ] aLineMake aStore"
                  " aAll aObjScratchCopy (" + (r.dir / "lines.kx6").string() + ") aWrite (" + copied +
                  ") (w) file closefile } def\n");
    std::string userIni = kSmallIni;
    userIni.insert(userIni.find('\n') + 1, "FEPath=" + folder.string() + "/\n");
    writeFile(r.user() / "Kestrune" / "Kestrune.ini", userIni);
  }
};

TEST_F(ClipProgramXvfb, OtherClientsGetTheMarkerAndTheHeadlessCopysBitmap) {
  for (const char* tool : {"xclip", "bmptopnm"})
    if (checker::located(tool).empty()) KX_TOOL_MISSING(std::string(tool) + " (xclip, netpbm)");
  frameAt = {0, 0};

  const Session h = makeSession("headless", kSmallIni);
  scripts(h);
  const std::string shared = (h.dir / "clipboard").string();
  // This process reads the file as another headless program would: left to
  // choose, it would read the clipboard of whatever display the run was
  // started on.
  setenv("PLATFORM_BACKEND", "headless", 1);
  setenv("PLATFORM_CLIPBOARD_FILE", shared.c_str(), 1);
  runHeadless(h, {"-f"}, input::settle() + input::settle() + input::chord("ctrl+q"), "box IDNO\n");
  int hw = 0, hh = 0;
  const std::vector<uint32_t> headless = sharedBitmap(&hw, &hh);
  unsetenv("PLATFORM_CLIPBOARD_FILE");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(headless.empty()) << "the headless copy put a bitmap\n" << h.logs();

  const Session x = makeSession("x", kSmallIni);
  scripts(x);
  const pid_t pid = startOnServer(x, {"-f"});
  ASSERT_TRUE(until([&] { return fs::exists(x.dir / "copied"); }, 60000)) << "the copy ran\n" << x.logs();
  const std::string env = "DISPLAY=" + display + " ";
  EXPECT_EQ(commandOutput(env + "xclip -o -selection clipboard -t UTF8_STRING"), kClipMarker);
  const std::string ppm =
      commandOutput(env + "xclip -o -selection clipboard -t image/bmp | bmptopnm 2>/dev/null");
  int w = 0, hgt = 0;
  const std::vector<uint32_t> onServer = ppmPixels(ppm, &w, &hgt);
  EXPECT_EQ(w, hw);
  EXPECT_EQ(hgt, hh);
  if (w == hw && hgt == hh) EXPECT_TRUE(onServer == headless) << differences(onServer, headless, w);
  expectQuits(pid, x);
}

}  // namespace
