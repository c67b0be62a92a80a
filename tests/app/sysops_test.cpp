// The system built-ins as scripts call them.
#include "app/sysops.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/appinfo.h"
#include "app/pmw.h"
#include "base/ini.h"
#include "base/sysbase.h"
#include "fe/array.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "platform/testing.h"
#include "platform/win/clipboard.h"
#include "platform/win/kernel.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

// A value as text: numbers, (strings), true/false, [arrays].
std::string show(const FeObj* v) {
  char buf[64];
  switch (feTypeOf(v)) {
    case FeType::Int: return std::to_string(v->i);
    // Only reals use the buffer. %g keeps six significant digits and drops trailing zeros, so 1.5
    // shows as 1.5 and a difference past the sixth digit does not show.
    case FeType::Real: std::snprintf(buf, sizeof buf, "%g", v->r); return buf;
    case FeType::Bool: return v->u16 ? "true" : "false";
    case FeType::String: {
      const char* text;
      int32_t length;
      // The text is taken by its length, not up to a NUL, so the result shows the whole string the
      // value holds.
      feValString(v, &text, &length);
      return "(" + std::string(text, static_cast<size_t>(length)) + ")";
    }
    case FeType::Array: {
      std::string out = "[";
      // Elements are counted from v->start, so an array value that begins partway into its storage
      // shows just its own part. The call on each element makes nested arrays show nested
      // brackets.
      for (int32_t k = 0; k < v->len; ++k) out += (k ? " " : "") + show(&feArrElems(v->arr)[v->start + k]);
      return out + "]";
    }
    default: return "?";
  }
}

// Gives each test its own folder tree, INI file and newly started interpreter. A test runs script
// text through stack() and compares the line it returns, with with() filling in the folder names
// that differ from run to run.
class SysOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes that run side by side out of each
    // other's folders.
    root = fs::temp_directory_path() /
           ("kxsysops_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "pgm");
    ::setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
    ::setenv("PLATFORM_COMMON_APPDATA", (root / "common").c_str(), 1);
    // The slash is added because fs::path gives the folder without one, and aPgmPath is expected
    // to return PGM/part.kx6.
    aSetPgmPath((root / "pgm").string().append("/").c_str());
    appSetEdition(kEditionStandard);  // an earlier test may have left the other
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // uiIniSetup gets its path. The semicolon in the Screen value is deliberate: aGetIniString
    // must return it as part of the value.
    std::ofstream(root / "set.ini") << "[Defaults]\nScreen=FULL ; wide\n[Palette]\n";
    std::string ini = (root / "set.ini").string();
    uiIniSetup(ini.c_str(), static_cast<int32_t>(ini.size()));
    // The interpreter alone, as these tests expect it: a start-up run earlier
    // in the process leaves its services (the interrupt poll) connected.
    feSeamsReset();
    // The operators go into the interpreter that this call starts, so both registering calls come
    // after it. uiSysInit supplies aGetByOS and aGetByProduct, uiBuiltinsInit most of the others
    // used here.
    ASSERT_EQ(feInitFresh(), 0);
    uiSysInit();
    uiBuiltinsInit();
  }
  // The spin count and the attention flag are brought back to zero along with the interpreter, so
  // a test that stops halfway does not pass a raised count or flag to the next one.
  void TearDown() override {
    feClose();
    uiIniClose();
    while (dpSpinCount() > 0) dpHideSpin();
    evSetAttn(0);
    fs::remove_all(root);
  }

  // The stack as one line, values in order.
  std::string stack(const std::string& text) {
    // A failing script does not end the helper: the operands it left are still collected, so a
    // case can check both the error number and that the operands are back on the stack.
    int rc = feExecute(text.c_str());
    std::vector<std::string> values;
    while (feStackDepth(feOperandStack) > 0) {
      FeObj v;
      fePop(feOperandStack, &v);
      // Values come off from the top, so each goes in at the front: the script "1 2" pops 2, then
      // 1, and reads "1 2".
      values.insert(values.begin(), show(&v));
      feFree(&v);
    }
    std::string out = rc ? "error " + std::to_string(rc) + ":" : "";
    // No blank follows the colon of an error prefix, which gives "error 273:(/Defaults) (v1)".
    for (const std::string& v : values) out += (out.empty() || out.back() == ':' ? "" : " ") + v;
    return out;
  }
  // Each search starts again from the beginning of the text, so a folder path must not itself
  // contain PGM, HOME or COMMON; the loop would then never run out of matches.
  std::string with(std::string expected) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"PGM", (root / "pgm").string()},
                              {"HOME", (root / "home").string()},
                              {"COMMON", (root / "common").string()}})
      for (size_t at; (at = expected.find(key)) != std::string::npos;) expected.replace(at, key.size(), value);
    return expected;
  }

  fs::path root;
};

TEST_F(SysOps, ResultsOnTheStack) {
  struct Case {
    const char* script;
    const char* expected;  // PGM, HOME and COMMON stand for the folders
  };
  // The cases share one interpreter and one INI file and run in this order. Rounding adds a half
  // and cuts toward zero: -1.7 becomes -1.2, then -1, while 2.5 becomes 3. aBCtr gives half the
  // box's width and height: (4 - 1) / 2 = 1.5 and (7 - 2) / 2 = 2.5. aPgmPath drops trailing
  // blanks where aXCMDPath keeps them, and INI names match in either case.
  const Case cases[] = {
      {"[0.5 1.49 -0.5 -1.5] aBRnd", "[1 1 0 -1]"},
      {"[-1.7 2.5 1e300 -1e300] aBRnd", "[-1 3 2147483647 -2147483648]"},  // cut, never undefined
      {"[1 2 4 7] aBCtr", "1.5 2.5"},
      {"(part.kx6  ) aPgmPath", "(PGM/part.kx6)"},
      {"(part.kx6  ) aXCMDPath", "(PGM/part.kx6  )"},
      {"(x.fe) aUserHomePath", "(HOME/Kestrune/x.fe)"},
      {"(x.fe) aAllUserHomePath", "(COMMON/Kestrune/x.fe)"},
      {"(/defaults/SCREEN) (Default) aGetIniString", "(FULL ; wide)"},
      {"(/Defaults) (none) aGetIniString", "(none)"},
      {"(/Defaults/New) (v1) aPutIniString (/Defaults/New) () aGetIniString", "(v1)"},
      {"(/Defaults) (v1) aPutIniString", "error 273:(/Defaults) (v1)"},
      // Before there is a frame the documents' area is the whole screen.
      {"aFrameClientBox", "[0 0 1920 1080]"},
      // No button held: the box ends where it began.
      {"1 2 aTrkBox", "1 2 1 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(stack(c.script), with(c.expected)) << c.script;
  // SetUp makes only the pgm folder, so the Layouts folder must have been made by the program's
  // own code.
  EXPECT_TRUE(fs::is_directory(root / "common" / "Kestrune" / "Layouts"));
}

// The program file, and the words of the command line after the switches.
TEST_F(SysOps, ProgramInformation) {
  struct Case {
    const char* docArg;
    const char* words;
  };
  // Quotes hold blanks inside one word, a run of blanks separates words once, and a quote left
  // open reaches to the end of the line.
  const Case cases[] = {
      {"", "[]"},
      {"\"my part.kx6\" second  third", "[(my part.kx6) (second) (third)]"},
      {"a \"open ended", "[(a) (open ended)]"},
  };
  // The returned length leaves out the closing NUL, so path and n together give exactly the text
  // aPgmInfo should push.
  char path[4096];
  DWORD n = GetModuleFileNameA(HMODULE{}, path, sizeof path);
  for (const Case& c : cases) {
    appSetDocArg(c.docArg);
    EXPECT_EQ(stack("aPgmInfo"), "(" + std::string(path, n) + ") false " + c.words) << c.docArg;
  }
  // The argument belongs to the process, not to the interpreter, so it is emptied for later tests.
  appSetDocArg("");
}

// Program times count seconds from 1980-01-01 00:00 local time.
TEST_F(SysOps, ProgramTime) {
  const char* tz = std::getenv("TZ");
  // The text is copied because setenv may invalidate what getenv returned. Afterwards tz only
  // tells whether the variable was set at all.
  std::string kept = tz ? tz : "";
  ::setenv("TZ", "Europe/Stockholm", 1);
  ::tzset();
  uiSysInit();  // the epoch follows the zone
  // The seventh value is the day of the week counted from Sunday as 0: 1 January 1980 was a
  // Tuesday.
  EXPECT_EQ(stack("0 aSecsToDate"), "1980 1 1 0 0 0 2");
  // The weekday passed here, 6, is wrong for the date and makes no difference to the result.
  EXPECT_EQ(stack("1980 1 1 0 0 0 6 aDateToSecs"), "0");
  // 366 days of 86400 seconds are 31622400, and one more second gives 31622401.
  EXPECT_EQ(stack("1981 1 1 0 0 1 0 aDateToSecs"), "31622401");  // 1980 was a leap year
  EXPECT_EQ(stack("31622401 aSecsToDate"), "1981 1 1 0 0 1 4");
  std::string now = stack("aSecs");
  EXPECT_GT(std::stoll(now), 1300000000);  // after 2021
  if (tz) ::setenv("TZ", kept.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST_F(SysOps, ByEditionAndSystem) {
  struct Case {
    const char* script;
    const char* expected;
  };
  // aGetByOS wants two entries and aGetByProduct five, so three are refused with 267, and a value
  // that is no array with 269. The operands stay on the stack each time.
  const Case cases[] = {
      {"[(win9x) (winNT)] aGetByOS", "(winNT)"},
      {"[0 1 2 3 4] aGetByProduct", "2"},
      {"[1 2 3] aGetByOS", "error 267:[1 2 3]"},
      {"[1 2 3] aGetByProduct", "error 267:[1 2 3]"},
      {"7 aGetByOS", "error 269:7"},
  };
  for (const Case& c : cases) EXPECT_EQ(stack(c.script), c.expected) << c.script;
}

// The Custom edition appends its own name, cut to the argument's length,
// whatever the argument says.
TEST_F(SysOps, EditionsDifferInTheXcmdPathAndTheProductEntry) {
  struct Case {
    const AppEdition* edition;
    const char* script;
    const char* expected;
  };
  const Case cases[] = {
      {&kEditionStandard, "(abc) aXCMDPath", "(PGM/abc)"},
      {&kEditionStandard, "(abcdef) aXCMDPath", "(PGM/abcdef)"},
      {&kEditionCustom, "(abc) aXCMDPath", "(PGM/XCM)"},
      {&kEditionCustom, "(abcdef) aXCMDPath", "(PGM/XCMD)"},
      {&kEditionCustom, "() aXCMDPath", "(PGM/)"},
      {&kEditionStandard, "[0 1 2 3 4] aGetByProduct", "2"},
      {&kEditionCustom, "[0 1 2 3 4] aGetByProduct", "0"},
  };
  for (const Case& c : cases) {
    appSetEdition(*c.edition);
    EXPECT_EQ(stack(c.script), with(c.expected)) << c.edition->programName << ": " << c.script;
  }
  appSetEdition(kEditionStandard);
}

TEST_F(SysOps, ProgramFolderCanBeSet) {
  EXPECT_EQ(stack("(/opt/kx/) aSetPgmPath (a.fe) aPgmPath"), "(/opt/kx/a.fe)");
}

TEST_F(SysOps, BusyCursorAndInterrupt) {
  EXPECT_EQ(stack("true aShowSpin"), "");
  EXPECT_EQ(dpSpinCount(), 1);
  EXPECT_EQ(stack("false aShowSpin false aShowSpin"), "");
  // The second hide has no matching show and must leave the count at zero.
  EXPECT_EQ(dpSpinCount(), 0);  // never below zero
  EXPECT_EQ(stack("40 aSpin2"), "false");
  EXPECT_EQ(dpSpinUnits(), 8);
  // aSpin answers with the attention flag, which aSetAttn sets from the script.
  EXPECT_EQ(stack("1 aSetAttn 0 aSpin"), "true");
  EXPECT_EQ(stack("0 aSetAttn 0 aSpin"), "false");
}

// Delays read the tick count and take no messages.
TEST_F(SysOps, DelayEndsOnTheTickCountOrItsWrap) {
  ASSERT_TRUE(pt::clockIsVirtual());
  // The message is posted before any delay and looked for at the end: a delay that ran a message
  // loop would have taken it.
  ASSERT_TRUE(PostMessageA(HWND{}, WM_USER, 0, 0));
  uint64_t before = pt::clockNow();
  EXPECT_EQ(stack("50 aDelay"), "");
  EXPECT_GE(pt::clockNow() - before, 50u);
  EXPECT_LT(pt::clockNow() - before, 55u);
  before = pt::clockNow();
  EXPECT_EQ(stack("0 aDelay -5 aDelay"), "");
  EXPECT_LT(pt::clockNow() - before, 5u);

  // Started 10 ms before the 32-bit tick count next wraps, a long delay ends
  // there (the clock is the process's: earlier tests may have moved it on).
  const uint64_t wrap = ((pt::clockNow() + 10) >> 32 << 32) + (uint64_t{1} << 32);
  // Adding 10 before rounding keeps this difference positive. With the clock 5 ms short of a wrap,
  // the wrap after that one is chosen; the nearer one would make the unsigned subtraction run
  // below zero.
  pt::advanceClock(wrap - 10 - pt::clockNow());
  EXPECT_EQ(stack("1000 aDelay"), "");
  // Ten milliseconds pass instead of 1000; a delay that ignored the wrap would end 990 ms after
  // it.
  EXPECT_GE(pt::clockNow(), wrap);
  EXPECT_LT(pt::clockNow(), wrap + 5);

  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, HWND{}, WM_USER, WM_USER, PM_REMOVE)) << "the posted message was taken";
}

TEST_F(SysOps, DelayTakesWallTimeOnTheRealClock) {
  pt::useRealClock(true);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(stack("200 aDelay"), "");
  auto waited = std::chrono::steady_clock::now() - start;
  pt::useRealClock(false);
  // There is no upper bound, since a busy machine may wake the process late.
  EXPECT_GE(waited, std::chrono::milliseconds(200));
}

TEST_F(SysOps, BeepsAreTheSystemBeep) {
  // The history belongs to the process and may hold beeps of earlier tests.
  pt::clearBeeps();
  EXPECT_EQ(stack("aBeep"), "");
  EXPECT_EQ(pt::beepHistory(), std::vector<uint32_t>{MB_OK});
  EXPECT_EQ(stack("(any sound) aSound"), "");
  EXPECT_EQ(pt::beepHistory(), (std::vector<uint32_t>{MB_OK, MB_OK}));
}

HGLOBAL blockOf(const std::string& bytes) {
  // Exactly the given bytes are allocated, with no closing NUL, which the "no NUL" case relies on.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// What another part of the program put on the clipboard: the bytes as they are.
void setBlock(HWND owner, const std::string& bytes) {
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  // A successful call hands the block to the clipboard, so it is not freed here.
  SetClipboardData(CF_TEXT, HANDLE(blockOf(bytes).v));
  CloseClipboard();
}

UINT gDestroyClipboards = 0;
LRESULT countingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DESTROYCLIPBOARD) ++gDestroyClipboards;
  return DefWindowProcA(h, m, w, l);
}

TEST_F(SysOps, ClipboardText) {
  struct Case {
    const char* name;
    std::function<void()> before;
    const char* script;
    const char* expected;
  };
  // Error 273 covers a wrong format name, no text and a clipboard held elsewhere, while an empty
  // block is a valid empty string. Text of 65535 characters passes and 70000 gives 270. The
  // explicit length 5 keeps the bytes after the NUL, which the reader must then cut.
  const Case cases[] = {
      {"round trip", nullptr, "(two words) (TEXT) aPutScrap (TEXT) aGetScrap", "(two words)"},
      {"put format", nullptr, "(a) (text) aPutScrap", "error 267:(a) (text)"},
      {"get format", [] { setBlock(HWND{}, "abc"); }, "(text) aGetScrap", "error 273:(text)"},
      {"empty", nullptr, "(TEXT) aGetScrap", "error 273:(TEXT)"},
      {"emptied", [] { setBlock(HWND{}, ""); }, "(TEXT) aGetScrap", "()"},
      {"held elsewhere", [] { setBlock(HWND{}, "abc"), pt::holdClipboardElsewhere(true); }, "(TEXT) aGetScrap",
       "error 273:(TEXT)"},
      {"no NUL", [] { setBlock(HWND{}, "abc"); }, "(TEXT) aGetScrap", "(abc)"},
      {"embedded NUL", [] { setBlock(HWND{}, std::string("ab\0cd", 5)); }, "(TEXT) aGetScrap", "(ab)"},
      {"other program", [] { pt::foreignClipboardText("theirs"); }, "(TEXT) aGetScrap", "(theirs)"},
      {"longest", [] { pt::foreignClipboardText(std::string(65535, 'x')); }, "(TEXT) aGetScrap length", "65535"},
      {"too long", [] { pt::foreignClipboardText(std::string(70000, 'x')); }, "(TEXT) aGetScrap",
       "error 270:(TEXT)"},
  };
  for (const Case& c : cases) {
    pt::clearClipboard();
    if (c.before) c.before();
    EXPECT_EQ(stack(c.script), c.expected) << c.name;
    // Released after each case, or the cases after "held elsewhere" would find the clipboard still
    // taken.
    pt::holdClipboardElsewhere(false);
  }

  // The window that owned the clipboard is told that it no longer does.
  WNDCLASSA wc{};
  wc.lpfnWndProc = countingProc;
  wc.lpszClassName = "SysOpsClipboardOwner";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND owner = CreateWindowExA(0, "SysOpsClipboardOwner", "", 0, 0, 0, 10, 10, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  setBlock(owner, "before");
  // Zeroed after setBlock, so only the emptying done by aPutScrap is counted.
  gDestroyClipboards = 0;
  EXPECT_EQ(stack("(after) (TEXT) aPutScrap (TEXT) aGetScrap"), "(after)");
  EXPECT_EQ(gDestroyClipboards, 1u);
  // The window goes first, because a class cannot be unregistered while a window of it exists.
  DestroyWindow(owner);
  UnregisterClassA("SysOpsClipboardOwner", HINSTANCE{});  // classes are the process's
  pt::clearClipboard();
}

}  // namespace
