// Every dialog and palette the shipped scripts open, in the whole program
// started headless from the shipped sources: each control lies inside the
// window's client area, and each text drawn in a box (static texts, push
// buttons, check boxes) fits the box as measured with the control's font.
// A dialog made too small for what it holds is caught, so the check is no
// blind one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/appinfo.h"
#include "app/pmw.h"
#include "app/tarvin.h"
#include "base/sysbase.h"
#include "e2e_testing.h"
#include "fe/api.h"
#include "platform/testing.h"
#include "platform/win/controls.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "ui/stxtctl.h"

namespace {

using namespace e2e;

// Opens a document, so that the dialogs that need one open.
constexpr char kPart[] = R"(
/kxStart /start load def
/start {
  kxStart
  /kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc
} def
)";

struct DialogCase {
  const char* title;  // the window's title
  const char* open;   // script text that shows it
  const char* close;  // script text that closes it
};

// The settings dialogs close alike.
constexpr const char* kSetClose = "aSetDlgClose";

const DialogCase kDialogs[] = {
    {"Units", "aUnitsDialog", kSetClose},
    {"Grid", "aGridDialog", kSetClose},
    {"Snaps", "aSnapsDialog", kSetClose},
    {"Automatic Save", "aAutoSaveDialog", kSetClose},
    {"Layers", "aLayersDialog", kSetClose},
    {"Pen and Colour", "aPenDialog", kSetClose},
    {"Folders", "exFoldersDialog", kSetClose},
    {"Export PDF", "exPdfDialog", kSetClose},
    {"Dimension Settings", "dmSettingsDialog", kSetClose},
    {"GD&T", "dmGDTDialog", "dmGDTClose"},
    {"Resolve", "(Two dimensions fix the same length; the second is shown highlighted.) {} {} dmExplain",
     "dmExplClose"},
    {"Move", "edMoveAsk", "edAskClose"},
    {"Rotate", "edRotateAsk", "edAskClose"},
    {"Scale", "edScaleAsk", "edAskClose"},
    {"Corner Sizes", "edCornerAsk", "edAskClose"},
    {"Revolve", "(Revolve) [ (Angle in degrees) 360 ] {} edAsk", "edAskClose"},
    {"Face from Selection", "(Face from Selection) [ (Type: 0 loop, 1 trimmed, 2 hole) 0 ] {} edAsk", "edAskClose"},
    {"Grid Preview",
     "(Grid Preview) [ (Divisions along sides 1 and 3) 4 (Divisions along sides 2 and 4) 3 ] {} edAsk",
     "edAskClose"},
    {"Hatch Pattern", "edHatchPattern", "edPatClose"},
    {"Saving", "(Saving) edThermPost", "edThermUnpost"},
    {"Balloon Settings", "txBallDialog", kSetClose},
    {"Table Options", "bmOptionsDialog", kSetClose},
    {"Bill of Materials Layouts", "bmLayoutDialog", kSetClose},
    {"IGES 4.0", "/(IGES 4.0) /xlFormat exch store xlFormat [ (Skip annotations) xlSkipNotes 0 aSetCheck ] {} "
                 "aSetDlgOpen",
     kSetClose},
    {"IGES 4.0", "/(IGES 4.0) /xlFormat exch store xlFormat [ (Decimals:) xlDecimals 4 string cvs 0 aSetEdit ] {} "
                 "aSetDlgOpen",
     kSetClose},
    {"EPS", "/(EPS) xlExportAsk", kSetClose},
    {"Bitmaps", "/(Bitmaps) xlExportAsk", kSetClose},
    {"Tools", "tlPostToolPalette", "tlToolClose"},
    {"Info", "aPostInfoPalette", "aInfoClose"},
    {"Input", "aPostInputPalette", "aInputClose"},
    // The tags of a part tagged and selected; the document is saved after,
    // so that the exit asks nothing.
    {"Bill of Materials Tags",
     "[ /pt0 [ 0 0 0 ] /pt1 [ 1 1 0 ] ] aLineMake dup aStore "
     "kxBOMDatabase kxBOMLayout aBOMAttributeGetList 0 get (Bolt) aBOMTagSet aDocAll 1 aSelect bmTagDialog",
     "aSetDlgClose aSelected 0 aSelect (tagged.kx6) aWrite"},
};

// Made too small on purpose: a field running past the right edge, and a
// static text longer than its box.
const DialogCase kTooSmall = {
    "Too Small",
    "/kxWind << /type /dialog /name (Too Small) /bbox [ 100 100 400 200 ] >> aWind def "
    "<< /wind kxWind 1 << /type /edittext /bbox [ 170 12 400 34 ] /text (wide) /label (Wide:) >> "
    "2 << /type /stattext /bbox [ 20 60 60 78 ] /text (A text much longer than its box) >> >> aDialog /kxDlg exch def",
    "kxWind /close true put"};

std::string text(const RECT& r) {
  return "[" + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom) + "]";
}

std::string classOf(HWND h) {
  char name[32] = "";
  GetClassNameA(h, name, sizeof name);
  return name;
}

std::string windowText(HWND h) {
  char buffer[512] = "";
  GetWindowTextA(h, buffer, sizeof buffer);
  return buffer;
}

// The text's size drawn on one line, or wrapped at `wrapWidth` (> 0), with
// the font selected into `dc`.
SIZE measured(HDC dc, const std::string& s, int wrapWidth) {
  RECT r{0, 0, wrapWidth > 0 ? wrapWidth : 0, 0};
  const UINT format = DT_CALCRECT | DT_EXPANDTABS | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &r, format);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// What does not fit one text-bearing control, "" when all fits.
std::string textFault(HWND c) {
  RECT box;
  GetClientRect(c, &box);
  const std::string cls = classOf(c);
  HDC dc = GetDC(c);
  std::string fault;
  auto tooWide = [&](const std::string& what, int need, int have) {
    if (need > have)
      fault += " text \"" + what + "\" needs " + std::to_string(need) + " pixels, has " + std::to_string(have) + ";";
  };
  if (cls == "stxtctl") {
    const auto* s = reinterpret_cast<const StxtCtl*>(GetWindowLongPtrA(c, 0));
    if (s && s->length > 0) {
      HGDIOBJ old = s->hfont ? SelectObject(dc, s->hfont) : HGDIOBJ{};
      const std::string all(s->text, static_cast<size_t>(s->length));
      // Lines break at returns; each may wrap at blanks, but no word may be
      // cut, and the wrapped lines must fit the box's height.
      int height = 0;
      size_t from = 0;
      while (from <= all.size()) {
        size_t end = all.find_first_of("\r\n", from);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(from, end - from);
        size_t w = 0;
        while (w < line.size()) {
          size_t e = line.find(' ', w);
          if (e == std::string::npos) e = line.size();
          if (e > w) tooWide(line.substr(w, e - w), measured(dc, line.substr(w, e - w), 0).cx, box.right);
          w = e + 1;
        }
        height += line.empty() ? measured(dc, "X", 0).cy : measured(dc, line, box.right).cy;
        from = end + 1;
      }
      if (height > box.bottom)
        fault += " text \"" + all + "\" needs " + std::to_string(height) + " pixels down, has " +
                 std::to_string(box.bottom) + ";";
      if (s->hfont) SelectObject(dc, old);
    }
  } else if (cls == "button") {
    const std::string label = windowText(c);
    HFONT font{static_cast<uint32_t>(SendMessageA(c, WM_GETFONT, 0, 0))};
    HGDIOBJ old = font ? SelectObject(dc, font) : HGDIOBJ{};
    const DWORD kind = static_cast<DWORD>(GetWindowLongPtrA(c, GWL_STYLE)) & BS_TYPEMASK;
    const bool checkable = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                           kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE;
    constexpr int kMark = 13 + 4;  // the box or circle and the gap after it
    if (!label.empty()) {
      const SIZE size = measured(dc, label, 0);
      tooWide(label, size.cx, box.right - (checkable ? kMark : 0));
      if (size.cy > box.bottom)
        fault += " text \"" + label + "\" needs " + std::to_string(size.cy) + " pixels down, has " +
                 std::to_string(box.bottom) + ";";
    }
    if (font) SelectObject(dc, old);
  }
  ReleaseDC(c, dc);
  return fault;
}

// Every fault of the window's controls, one per line; "" when all fits.
std::string faults(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  std::string all;
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    RECT r;
    GetWindowRect(c, &r);
    if (r.right <= r.left || r.bottom <= r.top) continue;  // an empty slot
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(window, &corners[0]);
    ScreenToClient(window, &corners[1]);
    const RECT in{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    std::string fault;
    if (in.left < 0 || in.top < 0 || in.right > client.right || in.bottom > client.bottom)
      fault += " at " + text(in) + " outside the client area " + text(client) + ";";
    fault += textFault(c);
    if (!fault.empty()) all += classOf(c) + " \"" + windowText(c) + "\":" + fault + "\n";
  }
  return all;
}

struct Seen {
  std::string title;
  bool shown = false;
  std::string faults;
};

std::vector<DialogCase> pending;
std::vector<Seen> seen;

void pump() {
  for (MSG m; PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE);) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// At "ready" the document is open: each dialog is shown, looked at and
// closed in turn, then the program is asked to end.
void lookAtDialogs(const char* step) {
  if (std::string(step) != "ready") return;
  for (const DialogCase& c : pending) {
    Seen s;
    s.title = c.title;
    feExecf("{ %s } stopped pop", c.open);
    pump();
    HWND window = FindWindowA(nullptr, c.title);
    s.shown = window && IsWindowVisible(window);
    if (s.shown) s.faults = faults(window);
    feExecf("{ %s } stopped pop", c.close);
    pump();
    seen.push_back(s);
  }
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

class DialogFit : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kxdlgfit_" + std::to_string(::getpid()));
    fs::remove_all(root);
    pgm = root / "pgm";
    fs::create_directories(root / "home");
    for (const char* f : {"KestruneCustom.ini", "lang.fe", kImage}) writeFile(pgm / f, readFile(kProgramDir / f));
    writeFile(pgm / "Kestrune.ini",
              "[Defaults]\nScreen=Default\nScreenTop=0\nScreenLeft=0\nScreenHeight=600\nScreenWidth=800\n");
    writeFile(pgm / "draft.fe", "/(" + (kProgramDir / "draft.fe").string() + ") run\n" + kPart);
    ::setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    aSetPgmPath((pgm.string() + "/").c_str());
    appSetEdition(kEditionStandard);
    appSeamsReset();
    appSeams.trace = lookAtDialogs;
    fs::current_path(root);
    platform::testing::clearAnswers();
    platform::testing::clearInput();
    seen.clear();
  }
  void TearDown() override {
    appSeamsReset();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
  }

  // Shows the dialogs in the running program; what each showed.
  std::vector<Seen> look(const std::vector<DialogCase>& dialogs) {
    pending = dialogs;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "-f", SW_SHOW), 0);
    for (MSG m; PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE);) {
    }
    log = ::testing::internal::GetCapturedStderr() + readFile(root / "fe.log");
    return seen;
  }

  fs::path root, pgm;
  std::string log;
};

TEST_F(DialogFit, EveryShippedDialogHoldsItsControlsAndTheirTexts) {
  const std::vector<Seen> shown = look(std::vector<DialogCase>(std::begin(kDialogs), std::end(kDialogs)));
  ASSERT_EQ(shown.size(), std::size(kDialogs)) << log;
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(std::string(kDialogs[i].title) + " (" + kDialogs[i].open + ")");
    EXPECT_TRUE(shown[i].shown) << log;
    EXPECT_EQ(shown[i].faults, "");
  }
  for (const auto& box : platform::testing::transcript()) ADD_FAILURE() << "message box: " << box.text;
}

TEST_F(DialogFit, AControlTooBigForItsDialogIsCaught) {
  const std::vector<Seen> shown = look({kTooSmall});
  ASSERT_EQ(shown.size(), 1u) << log;
  ASSERT_TRUE(shown[0].shown) << log;
  EXPECT_NE(shown[0].faults.find("edit \"wide\": at"), std::string::npos) << shown[0].faults;
  EXPECT_NE(shown[0].faults.find("text \"A text much longer than its box\""), std::string::npos)
      << shown[0].faults;
}

}  // namespace
