// Copy and paste in the real program, headless, on one shared clipboard
// file: tests/exchange/clip.fe copies and pastes within an instance and
// leaves a copy of two lines on the clipboard, which this test then reads
// (the marker text, the metafile picture and its extents, the bitmap and
// the metafile played against it and against the reviewed image
// tests/golden/clip_copy_played.png) and which a second instance pastes from
// the scratch document (clip_peer.fe).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "exchange/clip.h"
#include "platform/testing.h"
#include "platform/win/clipboard.h"
#include "platform/win/gdi.h"
#include "platform/win/metafile.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "program_run.h"
#include "tests/exchange/pdf_files.h"
#include "tests/golden_update.h"
#include "tests/kit/checker.h"
#include "tests/scripts/scripts_testing.h"

namespace {

namespace fs = std::filesystem;
using pdf_files::slurp;
using program_run::replaced;

// The facts file: one line a fact, its name first.
std::map<std::string, std::vector<double>> readFacts(const fs::path& path) {
  std::map<std::string, std::vector<double>> out;
  std::istringstream in(slurp(path.string()));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    for (double v; words >> v;) out[name].push_back(v);
  }
  return out;
}

// Every pixel of the bitmap, row by row.
std::vector<COLORREF> pixelsOf(HBITMAP bitmap, int w, int h) {
  HDC dc = CreateCompatibleDC(HDC{});
  HGDIOBJ old = SelectObject(dc, bitmap);
  std::vector<COLORREF> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
  SelectObject(dc, old);
  DeleteDC(dc);
  return px;
}

// The metafile played into a w x h bitmap on the window colour; *golden
// the comparison of that bitmap with the reviewed image `name`.
std::vector<COLORREF> played(HMETAFILE meta, int w, int h, const std::string& name, std::string* golden) {
  HDC screen = GetDC(HWND{});
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(HWND{}, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT all{0, 0, w, h};
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportExtEx(dc, w, h, nullptr);
  PlayMetaFile(dc, meta);
  const std::string out = kxPath(KX_TEST_BIN_DIR, "/golden-out");
  std::filesystem::create_directories(out);
  const platform::gdi::Surface* surface = platform::gdi::dcSurface(dc);
  *golden = surface ? platform::goldenCompare(*surface, kxPath(KX_SOURCE_DIR, ("/tests/golden/" + name + ".png").c_str()),
                                              out + "/" + name + ".actual.png", out + "/" + name + ".diff.png",
                                              golden_update::on())
                    : "no surface";
  SelectObject(dc, old);
  DeleteDC(dc);
  std::vector<COLORREF> px = pixelsOf(bitmap, w, h);
  DeleteObject(bitmap);
  return px;
}

class ClipProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = checker::scratch("clip_program");
    fs::remove_all(dir);
    fs::create_directories(dir / "home" / "scripts");
    platform::testing::clearClipboard();
    setenv("PLATFORM_CLIPBOARD_FILE", (dir / "clipboard").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PLATFORM_CLIPBOARD_FILE");
    platform::testing::clearClipboard();
    if (!HasFailure()) fs::remove_all(dir);
  }
  // Runs the script part in an instance on the shared home folder.
  void run(const char* script, const char* verdictsName) {
    const std::string part = replaced(slurp(kxPath(KX_SOURCE_DIR, script)), "DIR", dir.string());
    const fs::path home = dir / "home", verdicts = home / verdictsName;
    const pid_t pid = scripts_testing::spawnShipped(home, part, verdicts, "");
    ASSERT_EQ(start_spawn::waitExit(pid, 120000), 0);
    scripts_testing::expectVerdictsOk(verdicts, scripts_testing::readAll(home / "err.txt"));
  }
  fs::path dir;
};

TEST_F(ClipProgram, CopiesAndPastesWithinAndBetweenInstances) {
  ASSERT_NO_FATAL_FAILURE(run("/tests/exchange/clip.fe", "verdicts.txt"));
  EXPECT_TRUE(fs::exists(dir / "home" / "Kestrune" / kClipScratchDoc));
  const auto facts = readFacts(dir / "facts.txt");
  ASSERT_EQ(facts.count("envelope"), 1u);
  ASSERT_EQ(facts.count("plotscale"), 1u);
  const std::vector<double>& e = facts.at("envelope");
  ASSERT_EQ(e.size(), 6u);
  const double plot = facts.at("plotscale").at(0);

  // What the last copy left for everyone else.
  ASSERT_TRUE(OpenClipboard(HWND{}));
  HGLOBAL text(GetClipboardData(CF_TEXT).v);
  ASSERT_TRUE(text);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), kClipMarker);
  GlobalUnlock(text);
  HGLOBAL block(GetClipboardData(CF_METAFILEPICT).v);
  ASSERT_TRUE(block);
  const METAFILEPICT pict = *static_cast<const METAFILEPICT*>(GlobalLock(block));
  GlobalUnlock(block);
  EXPECT_EQ(pict.mm, 7);
  EXPECT_EQ(pict.xExt, static_cast<LONG>(std::ceil((e[3] - e[0]) * plot * kClipExtentPerInch)));
  EXPECT_EQ(pict.yExt, static_cast<LONG>(std::ceil((e[4] - e[1]) * plot * kClipExtentPerInch)));
  const HBITMAP bitmap(GetClipboardData(CF_BITMAP).v);
  ASSERT_TRUE(bitmap);
  BITMAP bm{};
  ASSERT_TRUE(GetObjectA(bitmap, sizeof bm, &bm));
  const std::vector<COLORREF> drawn = pixelsOf(bitmap, bm.bmWidth, bm.bmHeight);
  std::string golden;
  const std::vector<COLORREF> replay = played(pict.hMF, bm.bmWidth, bm.bmHeight, "clip_copy_played", &golden);
  CloseClipboard();
  const COLORREF back = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
  int inked = 0, differing = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    inked += drawn[i] != back;
    differing += drawn[i] != replay[i];
  }
  EXPECT_GT(inked, bm.bmWidth);  // two lines across it
  EXPECT_EQ(differing, 0) << "of " << inked << " inked pixels";
  // The played metafile as reviewed: the two lines corner to corner and
  // from the left middle to a quarter along the bottom.
  EXPECT_EQ(golden, "");

  // A second instance on the same home folder pastes the two lines.
  ASSERT_NO_FATAL_FAILURE(run("/tests/exchange/clip_peer.fe", "peer.txt"));
}

}  // namespace
