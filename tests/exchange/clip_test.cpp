// Copy and paste headless, in a sheet window: what a copy puts on the
// clipboard (the metafile picture's mode and extents in inches and
// millimetres, the bitmap only of small selections, the marker only with the
// scratch document written), the paste bit, the missing per-user folder, and
// the pictures another program offers pasted at their size, and another
// instance's copy dropping the scratch group.
#include "exchange/clip.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include <chrono>

#include "exchange/pictfile.h"
#include "fe/exec.h"
#include "fe/script.h"
#include "exchange/picture.h"
#include "model/docvar.h"
#include "model/group.h"
#include "model/stream.h"
#include "model/units.h"
#include "platform/testing.h"
#include "platform/win/clipboard.h"
#include "platform/win/metafile.h"
#include "tests/exchange/picture_testing.h"
#include "tests/exchange/program_run.h"
#include "tests/kit/checker.h"
#include "ui/menucmd.h"
#include "ui/wind.h"
#include "view/vwsheet.h"

namespace {

HWND mainWindow = HWND{};
HWND theMainWindow() { return mainWindow; }
std::string scratchFile;
bool scratchAt(std::string* out) {
  *out = scratchFile;
  return !out->empty();
}

// The owner's answer to WM_DESTROYCLIPBOARD, as the program's windows give it.
LRESULT ownerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROYCLIPBOARD) {
    feExecuteX(feproc::kObjScratchReset);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the clipboard holds after a copy.
struct Held {
  bool text = false, bitmap = false, picture = false;
  std::string marker;
  METAFILEPICT pict{};
};

Held held() {
  Held h;
  if (!OpenClipboard(HWND{})) return h;
  if (HANDLE t = GetClipboardData(CF_TEXT)) {
    h.text = true;
    h.marker = static_cast<const char*>(GlobalLock(HGLOBAL(t.v)));
    GlobalUnlock(HGLOBAL(t.v));
  }
  h.bitmap = static_cast<bool>(GetClipboardData(CF_BITMAP));
  if (HANDLE p = GetClipboardData(CF_METAFILEPICT)) {
    h.picture = true;
    h.pict = *static_cast<const METAFILEPICT*>(GlobalLock(HGLOBAL(p.v)));
    GlobalUnlock(HGLOBAL(p.v));
  }
  CloseClipboard();
  return h;
}

class Clip : public picture_testing::PictureClasses {
 protected:
  void SetUp() override {
    PictureClasses::SetUp();
    platform::testing::clearClipboard();
    dir = checker::scratch("clip_unit");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    KX_ASSERT_CHECKER(checker::python({checker::script("exchange/pictfile_fixtures.py"), dir}));
    scratchFile = dir + "/bufferio.kx6";
    clipSeams.scratchPath = scratchAt;
    shown = sheet(model(), 400, 300);
    vwSetCurSheet(shown);
    mainWindow = shown->window;
    windFrameSeams.mainWnd = theMainWindow;
  }
  void TearDown() override {
    for (Group* g : groups) grpFree(g);
    clipExit();
    platform::testing::clearClipboard();
    clipSeamsReset();
    windFrameSeamsReset();
    unitPrefApply("$INTUNITS", UnitPrefValue{});
    std::filesystem::remove_all(dir);
    PictureClasses::TearDown();
  }
  // A group of one line from (0, 0) to (w, h), kept by the fixture.
  Group* lineGroup(double w, double h) {
    GObj* obj = &line(0, 0, w, h)->g;
    objRef(obj);  // the fixture frees it after the group
    Group* g = grpObj(obj);
    groups.push_back(g);
    return g;
  }
  // The one picture a paste made.
  PictureFrame* pasted() {
    Group* g = nullptr;
    EXPECT_EQ(clipPaste(&g), 0);
    GObj* obj = g ? getObj(g, 0) : nullptr;
    if (obj) keep(obj), objRef(obj);
    grpFree(g);
    return pictureOf(obj);
  }
  std::string dir;
  Sheet* shown = nullptr;
  std::vector<Group*> groups;
};

// The copy draws at the plot scale: a line of w inches is w * ppi * plot
// pixels wide on the clipboard's bitmap. A scratch document that cannot be
// written leaves the marker off the clipboard.
TEST_F(Clip, ACopyPutsThePictureAlwaysAndTheBitmapOfSmallSelections) {
  struct Case {
    const char* name;
    double width, height;
    bool metric;
    bool bitmap;
    bool written;  // the scratch document can be written
  } cases[] = {
      {"small", 2, 1, false, true, true},
      {"small in millimetres", 50.8, 25.4, true, true, true},
      {"wider than 4000 pixels", 200, 1, false, false, true},
      {"higher than 4000 pixels", 1, 200, false, false, true},
      {"no scratch document", 2, 1, false, true, false},
  };
  shown->scale = 0.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitPrefValue metric;
    metric.number = c.metric;
    unitPrefApply("$INTUNITS", metric);
    scratchFile = dir + (c.written ? "/bufferio.kx6" : "/missing/bufferio.kx6");
    std::filesystem::remove(scratchFile);
    const double zoom = shown->zoom;
    ASSERT_EQ(clipCopy(lineGroup(c.width, c.height)), 0);
    EXPECT_EQ(shown->zoom, zoom) << "the zoom is put back";
    const Held h = held();
    ASSERT_TRUE(h.picture);
    EXPECT_EQ(h.pict.mm, 7);
    // The envelope in inches at the plot scale, in 0.01 mm, rounded up.
    const double inches = c.metric ? 25.4 : 1;
    EXPECT_EQ(h.pict.xExt, static_cast<LONG>(std::ceil(c.width / inches * 0.5 * 2540)));
    EXPECT_EQ(h.pict.yExt, static_cast<LONG>(std::ceil(c.height / inches * 0.5 * 2540)));
    EXPECT_EQ(h.bitmap, c.bitmap);
    // Another instance is sent only to a scratch document this copy wrote.
    EXPECT_EQ(std::filesystem::exists(scratchFile), c.written);
    EXPECT_EQ(h.text, c.written);
    if (c.written) EXPECT_EQ(h.marker, kClipMarker);
    EXPECT_NE(clipScratch(), nullptr);
    EXPECT_EQ(pictImportCounter(), 0);
  }
}

TEST_F(Clip, ThePasteBitFollowsTheClipboardAndTheScratchGroup) {
  vwMenuStateSet(0x1);
  clipPasteMenu();
  EXPECT_EQ(vwMenuState(), 0x1u) << "nothing to paste";
  ASSERT_EQ(clipCopy(lineGroup(1, 1)), 0);
  EXPECT_EQ(vwMenuState(), 0x1u | kClipPasteBit);
  platform::testing::clearClipboard();
  clipPasteMenu();
  EXPECT_EQ(vwMenuState(), 0x1u | kClipPasteBit) << "the scratch group alone";
  clipReset();
  EXPECT_EQ(clipScratch(), nullptr);
  EXPECT_EQ(vwMenuState(), 0x1u) << "reset with an empty clipboard";
  platform::testing::foreignClipboardText("from elsewhere");
  clipPasteMenu();
  EXPECT_EQ(vwMenuState(), 0x1u | kClipPasteBit) << "another program's text";
  vwMenuStateSet(0);
}

TEST_F(Clip, WithoutAPerUserFolderCopyAndPasteSayNoTempFile) {
  clipSeams.scratchPath = [](std::string*) { return false; };
  const size_t before = platform::testing::transcript().size();
  EXPECT_EQ(clipCopy(lineGroup(1, 1)), kClipNoTempFile);
  Group* g = nullptr;
  EXPECT_EQ(clipPaste(&g), kClipNoTempFile);
  EXPECT_EQ(g, nullptr);
  const auto& boxes = platform::testing::transcript();
  ASSERT_EQ(boxes.size(), before + 2);
  EXPECT_EQ(boxes[before].text, "Can not create temp file");
  EXPECT_EQ(clipScratch(), nullptr) << "nothing was copied";
  EXPECT_EQ(pictImportCounter(), 0) << "nor placed";
}

// Another program's pictures come at their own size: a bitmap (w + 4) / ppi
// inches, a metafile its extent / 2540 inches, in millimetres 25.4 times as
// many units; both divided by the plot scale.
TEST_F(Clip, AnotherProgramsPicturesArePastedAtTheirSize) {
  HDC screen = GetDC(HWND{});
  const double ppi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(HWND{}, screen);
  shown->scale = 2;
  for (const bool metric : {false, true}) {
    SCOPED_TRACE(metric ? "millimetres" : "inches");
    UnitPrefValue unit;
    unit.number = metric;
    unitPrefApply("$INTUNITS", unit);
    const double k = (metric ? 25.4 : 1) / 2;
    double w = 0, h = 0;

    platform::testing::foreignClipboardBitmap(readFile(dir + "/in24.bmp"));
    PictureFrame* b = pasted();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->g.head.cls, bitmapClass());
    pictureSize(b, &w, &h);
    EXPECT_NEAR(w, (37 + 4) / ppi * k, 1e-9);
    EXPECT_NEAR(h, (21 + 4) / ppi * k, 1e-9);

    platform::testing::foreignClipboardMetafile(readFile(dir + "/place.wmf"));
    PictureFrame* m = pasted();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->g.head.cls, metaClass());
    pictureSize(m, &w, &h);
    EXPECT_NEAR(w, 2 * k, 1e-9);
    EXPECT_NEAR(h, 1 * k, 1e-9);
  }
}

// What this instance copied stays its own to paste: a copy taken back by
// another program drops the scratch group.
TEST_F(Clip, AnotherProgramTakingTheClipboardLeavesOnlyItsData) {
  ASSERT_EQ(clipCopy(lineGroup(1, 1)), 0);
  Group* g = nullptr;
  ASSERT_EQ(clipPaste(&g), 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(CountGroup(g), 1);
  EXPECT_NE(getObj(g, 0)->head.cls, metaClass()) << "our own copy, not our picture";
  grpFree(g);
  platform::testing::foreignClipboardMetafile(readFile(dir + "/place.wmf"));
  EXPECT_NE(pasted(), nullptr) << "their picture";
}

}  // namespace

namespace {

// Another instance on the shared clipboard file copies: this one hears it at
// its next poll, through its window, and drops its scratch group.
TEST_F(Clip, AnotherInstancesCopyDropsOurScratchGroup) {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ownerProc;
    wc.lpszClassName = "clipOwnerWindow";
    return RegisterClassA(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  mainWindow = CreateWindowExA(0, "clipOwnerWindow", "owner", WS_POPUP, 0, 0, 10, 10, HWND{}, HMENU{}, HINSTANCE{},
                               nullptr);
  ASSERT_TRUE(mainWindow);
  const std::filesystem::path home = std::filesystem::path(dir) / "home";
  std::filesystem::create_directories(home / "scripts");
  setenv("PLATFORM_CLIPBOARD_FILE", (dir + "/clipboard").c_str(), 1);
  struct Unset {
    ~Unset() { unsetenv("PLATFORM_CLIPBOARD_FILE"); }
  } unset;

  ASSERT_EQ(clipCopy(lineGroup(1, 1)), 0);
  ASSERT_NE(clipScratch(), nullptr);
  const pid_t pid = scripts_testing::spawnShipped(
      home, scripts_testing::readAll(kxPath(KX_SOURCE_DIR, "/tests/exchange/clip_peer_copy.fe")), home / "verdicts.txt",
      "");
  ASSERT_EQ(start_spawn::waitExit(pid, 120000), 0);
  scripts_testing::expectVerdictsOk(home / "verdicts.txt", scripts_testing::readAll(home / "err.txt"));
  // Polled as the message loop polls, until told (a loaded machine is slow).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (MSG m; clipScratch() && std::chrono::steady_clock::now() < end;)
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_EQ(clipScratch(), nullptr);
  EXPECT_NE(GetClipboardOwner(), mainWindow);
  DestroyWindow(mainWindow);
}

}  // namespace

namespace {

// "$SCRATCHTOWORKLAYER" is taken over from the preferences
// document alone.
TEST_F(Clip, OnlyThePreferencesDocumentSetsTheWorkLayerFlag) {
  const std::string file = dir + "/flag.kx6";
  clipSetToWorkLayer(true);
  IOStream* s = nullptr;
  ASSERT_EQ(ioOpen(&s, file.c_str(), static_cast<int32_t>(file.size()), kIoWrite, 6, nullptr), 0);
  clipToWorkLayerIO("$SCRATCHTOWORKLAYER", nullptr, s);
  ASSERT_EQ(ioClose(s), 0);
  struct Row {
    const char* what;
    uint32_t flags;
    bool taken;
  };
  for (const Row& r : {Row{"an ordinary document", 0, false}, Row{"a view import", kIoSaveCopy | kDocVarViewImport, false},
                       Row{"a locked preferences file", kIoSaveCopy | kIoLocked, false},
                       Row{"the preferences document", kIoSaveCopy, true}}) {
    clipSetToWorkLayer(false);
    IoExit exit;
    ASSERT_EQ(ioOpen(&s, file.c_str(), static_cast<int32_t>(file.size()), kIoRead | r.flags, 0, &exit), 0);
    clipToWorkLayerIO("$SCRATCHTOWORKLAYER", nullptr, s);
    ioClose(s);
    EXPECT_EQ(clipToWorkLayer(), r.taken) << r.what;
  }
  EXPECT_NE(docVarFind("$SCRATCHTOWORKLAYER"), nullptr) << "registered with the picture classes";
}

}  // namespace
