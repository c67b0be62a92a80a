// Printing from scripts: copies and page ranges through the print dialog's
// answers, the PDF the file printer writes (read by pdfinfo, qpdf and
// pdftoppm), the page metrics, the set-up a document keeps and its check,
// and a cancel in the "Printing" dialog.
#include "ui/print.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../pdf_check.h"
#include "app/pmw.h"
#include "app/uistart.h"
#include "base/alloc.h"
#include "base/log.h"
#include "fe/class.h"
#include "fe/array.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/event.h"
#include "model/sieve.h"
#include "platform/print_testing.h"
#include "platform/src/gdi_entry.h"
#include "platform/testing.h"
#include "platform/win/dialog.h"
#include "platform/win/print.h"
#include "ui/uifont.h"
#include "ui/wind.h"
#include "view/doc.h"
#include "view/vwobj.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

// What the test hook saw, and the pixels it drew on one chosen call.
struct HookLog {
  // One entry per hook call, in call order, so its size is also the 1-based number of the current
  // call.
  std::vector<int32_t> pages;
  std::vector<void*> data;
  int keepCall = 0;  // 1-based call whose page is kept; 0 none
  std::vector<uint8_t> kept;
  bool cancelOnFirst = false;
} hookLog;

// Written by the setModeless seam and null while no dialog is registered. It has to be a global
// because the seam is a plain function pointer, which a capturing lambda would not fit.
HWND abortDialog;
std::string logText;

// Clicks the dialog's Cancel button with scripted input and pumps until the
// click has arrived.
void clickCancel() {
  // The click goes to the middle of the button in screen coordinates, so it takes the same path as
  // a real mouse click and not a direct command message.
  RECT r;
  GetWindowRect(GetDlgItem(abortDialog, IDCANCEL), &r);
  pt::mouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  pt::mouseDown(VK_LBUTTON);
  pt::mouseUp(VK_LBUTTON);
  MSG m;
  // Scripted input can still be pending while the queue yields no message, so both are tested.
  // Stopping at the first empty peek could return before the button has seen the click.
  while (pt::pendingInput() > 0 || PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE)) {
    if (!PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) continue;
    // IsDialogMessageA dispatches the messages it handles, so translating and dispatching those
    // again would deliver them twice.
    if (!IsDialogMessageA(abortDialog, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
}

// Draws its page number: a bar of n tenths of the page's width in a colour
// of its own, and n small squares.
int testHook(void* window, int32_t page, void* data, void* port) {
  // The drawing depends on the page number alone, so copies of a page are identical and different
  // pages can be told apart.
  auto* p = static_cast<PrintPort*>(port);
  EXPECT_EQ(static_cast<Wind*>(window)->kind, kWindOffscreen);
  hookLog.pages.push_back(page);
  hookLog.data.push_back(data);
  // Red is 30 times the page number, so the components fit in a byte up to page 8 (240, 90, 90);
  // page 9 would need 270.
  HBRUSH b = CreateSolidBrush(RGB(30 * page, 90, 250 - 20 * page));
  // On a 2550 x 3300 page, page 2 gives left 127, top 330, right 127 + 510 = 637 and bottom 660.
  RECT bar{p->page[2] / 20, p->page[3] / 10, p->page[2] / 20 + p->page[2] * page / 10, p->page[3] / 5};
  FillRect(p->dc, &bar, b);
  for (int k = 0; k < page; ++k) {
    RECT square{300 + 200 * k, 1200, 400 + 200 * k, 1300};
    FillRect(p->dc, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  // The created brush is ours to delete; the stock brush used for the squares is not.
  DeleteObject(b);
  // The page was pushed above, so the size is at least 1 here and a keepCall of 0 matches no call.
  if (static_cast<int>(hookLog.pages.size()) == hookLog.keepCall) {
    const platform::gdi::Surface* s = platform::gdi::dcSurface(p->dc);
    // Written in place: a whole page appended three bytes at a time cost
    // more than printing it.
    const size_t at = hookLog.kept.size();
    // Three bytes a pixel, rows from y = 0 down: a 2550 x 3300 page takes 25,245,000 bytes.
    hookLog.kept.resize(at + 3 * static_cast<size_t>(s->width) * static_cast<size_t>(s->height));
    uint8_t* out = hookLog.kept.data() + at;
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x) {
        // Bits 16 to 23 go out first, then 8 to 15, then 0 to 7; the top byte of the word is
        // dropped.
        const uint32_t v = s->row(y)[x];
        *out++ = uint8_t(v >> 16);
        *out++ = uint8_t(v >> 8);
        *out++ = uint8_t(v);
      }
  }
  // The click comes after the page is drawn but before the hook returns. The hook still returns 0,
  // so what stops the job is the cancel and not the hook's result.
  if (hookLog.cancelOnFirst && hookLog.pages.size() == 1) clickCancel();
  return 0;
}

// Wires the printing code to the interpreter, the documents and a scripted print dialog, with PDF
// output going to a private folder. hookLog and logText are globals, so SetUp clears them; the
// interpreter is started afresh for each test. Tests queue dialog answers with pushAnswer, execute
// a script through run, and then look at the hook's log, the recorded print calls and the output
// folder.
class Printing : public ::testing::Test {
 protected:
  // The process id keeps test processes running side by side out of each other's folders.
  fs::path dir_ = fs::temp_directory_path() / ("kxuiprint_" + std::to_string(::getpid()));
  // The interpreter's own interrupt check, put back by TearDown; this one seam is restored by
  // hand.
  bool (*savedAttnPending_)() = nullptr;

  void SetUp() override {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    ::setenv("PLATFORM_PRINT_DIR", (dir_ / "out").c_str(), 1);
    pt::clearAnswers();
    pt::clearPrintCalls();
    hookLog = HookLog{};
    logText.clear();
    logSeams.consoleWrite = [](const char* text, int32_t n) {
      logText.append(text, static_cast<size_t>(n));
      return true;
    };
    // The program's own interrupt flag, raised by the interpreter.
    printSeams.setAttn = evSetAttn;
    vwDocConnectPrint();
    savedAttnPending_ = feSeams.attnPending;
    feSeams.attnPending = evAttnPending;
    // A swap: it registers the new dialog and hands back the one registered before. Registering
    // null is what makes abortDialog false again after a job.
    printSeams.setModeless = [](HWND d) {
      HWND was = abortDialog;
      abortDialog = d;
      return was;
    };
    ASSERT_EQ(feInitFresh(), 0);
    sieveInit();
    vwViewObjClassesInit();
    vwDocClassInit();
    uiInit();
    uiSetPrintHook(testHook);
  }
  void TearDown() override {
    // Closes in the reverse order of SetUp: the user interface first, then documents and the
    // sieve, and the interpreter after them.
    uiExit();
    vwDocClose();
    docSeamsReset();
    sieveClose();
    eventClose();
    feClose();
    objClassClose();
    windFrameSeamsReset();
    uiColorSeamsReset();
    printSeamsReset();
    feSeams.attnPending = savedAttnPending_;
    // A cancel leaves the flag raised, and it would interrupt the scripts of the next test.
    evSetAttn(0);
    logSeamsReset();
    pt::clearAnswers();
    pt::clearInput();
    ::unsetenv("PLATFORM_PRINT_DIR");
    ::unsetenv("PLATFORM_PRINTER_DEVICE");
    fs::remove_all(dir_);
  }

  static Doc* openDoc() {
    Doc* d = vwDocNew();
    vwDocLink(d);
    vwSetCurDoc(d);
    return d;
  }
  static std::string show(const FeObj* v) {
    if (feIs(v, FeType::Int)) return std::to_string(v->i);
    if (feIs(v, FeType::Bool)) return v->i ? "true" : "false";
    if (feIs(v, FeType::Array)) {
      std::string out;
      // Nested arrays are flattened by the recursion: [1 [2 3]] shows as "1 2 3".
      for (int32_t k = 0; k < feArrayLength(v); ++k) out += (k ? " " : "") + show(feArrayAt(v, k));
      return out;
    }
    return "?";
  }
  // Runs the script: its error, or what it left as text.
  static std::string run(const std::string& script) {
    int rc = feExecute(script.c_str());
    std::vector<std::string> values;
    // The stack is emptied even after an error, so leftovers do not appear in the result of the
    // next run.
    while (feStackDepth(feOperandStack) > 0) {
      FeObj v;
      fePop(feOperandStack, &v);
      // Popping gives the top value first; inserting at the front restores the order in which the
      // script left them.
      values.insert(values.begin(), show(&v));
      feFree(&v);
    }
    if (rc) return "error " + std::to_string(rc);
    std::string out;
    for (const std::string& s : values) out += (out.empty() ? "" : " ") + s;
    return out;
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_ / "out")) out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(Printing, CopiesOfARangeMakeOnePdfOfThePagesInOrder) {
  if (!pdf_check::haveTools()) KX_TOOL_MISSING("pdfinfo, qpdf or pdftoppm");
  pt::pushAnswer("print copies=2 from=1 to=2");
  hookLog.keepCall = 3;  // the second copy's first page, page 3 of the file
  // The key /other is not one the command knows, and the expected 0 shows that it is tolerated.
  EXPECT_EQ(run("[/name (Site plan) /minpage 1 /maxpage 3 /other 7] aPrint"), "0");
  EXPECT_EQ(hookLog.pages, (std::vector<int32_t>{1, 2, 1, 2}));
  EXPECT_NE(logText.find("Printing copy:1\n"), std::string::npos) << logText;
  EXPECT_NE(logText.find("Printing copy:2\n"), std::string::npos) << logText;
  ASSERT_EQ(files(), std::vector<std::string>{"Site plan.pdf"});
  const std::string pdf = (dir_ / "out" / "Site plan.pdf").string();
  // 2550 x 3300 pixels at 300 dots per inch are 8.5 x 11 inches, or 612 x 792 points. Two copies
  // of two pages make the four.
  EXPECT_EQ(pdf_check::summary(pdf), "4 pages of 612 x 792 points, structure sound");
  EXPECT_EQ(pdf_check::comparePage(pdf, 3, 300, hookLog.kept, 2550, 3300, (dir_ / "render").string()), "same");
  EXPECT_FALSE(abortDialog) << "the abort dialog is unregistered";
}

TEST_F(Printing, TheRangeGivenAndTheRangeChosen) {
  struct Case {
    const char* name;
    const char* script;
    const char* answer;
    bool pageNums;  // shown with PD_PAGENUMS
    std::vector<int32_t> pages;
    size_t files;
  };
  // PD_PAGENUMS is expected when the script's range is narrower than its limits, as 2 to 3 within
  // 1 to 5. The third case expects it clear although the answer picks page 2: the transcript holds
  // the flags the dialog was opened with, not the choice made in it.
  const Case cases[] = {
      {"part of the range", "[/minpage 1 /maxpage 5 /frompage 2 /topage 3] aPrint", "print copies=1", true, {2, 3}, 1},
      {"the whole range", "[/minpage 1 /maxpage 5 /frompage 1 /topage 5] aPrint", "print copies=1", false,
       {1, 2, 3, 4, 5}, 1},
      {"a page chosen", "[/minpage 1 /maxpage 5] aPrint", "print from=2 to=2", false, {2}, 1},
      {"cancelled", "[/minpage 1 /maxpage 5 /frompage 2 /topage 3] aPrint", "cancel", true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    // Exactly one dialog is expected below on each pass, so the transcript has to start empty
    // here.
    pt::clearAnswers();
    hookLog = HookLog{};
    pt::pushAnswer(c.answer);
    // A cancelled dialog also gives 0, so the page list and the file count are what tell it from a
    // printed job.
    EXPECT_EQ(run(c.script), "0");
    ASSERT_EQ(pt::transcript().size(), 1u);
    EXPECT_EQ((pt::transcript()[0].type & PD_PAGENUMS) != 0, c.pageNums);
    EXPECT_EQ(pt::transcript()[0].type & (PD_RETURNDC | PD_NOSELECTION | PD_NOWARNING),
              PD_RETURNDC | PD_NOSELECTION | PD_NOWARNING);
    EXPECT_EQ(hookLog.pages, c.pages);
    EXPECT_EQ(files().size(), c.files);
  }
}

TEST_F(Printing, ArgumentsAndTheHookless) {
  // 269 is expected for a value of the wrong type, whether the argument itself or a key's value,
  // and 280 for a key with no value after it. All three fail before a dialog is shown.
  EXPECT_EQ(run("5 aPrint"), "error 269");
  EXPECT_EQ(run("[/minpage] aPrint"), "error 280");
  EXPECT_EQ(run("[/minpage (x)] aPrint"), "error 269");
  EXPECT_TRUE(pt::transcript().empty());
  uiSetPrintHook(nullptr);
  pt::clearPrintCalls();
  pt::pushAnswer("print copies=1");
  EXPECT_EQ(run("[/name (" + std::string(300, 'n') + ")] aPrint"), "0");
  // The 300-letter name is cut to 255. Without a hook the job is opened and closed with no
  // StartPage between.
  EXPECT_EQ(pt::printCalls(), (std::vector<std::string>{"StartDoc " + std::string(255, 'n'), "EndDoc"}));
  EXPECT_TRUE(files().empty()) << "no page, no file";
}

TEST_F(Printing, PageInfoFollowsThePrinter) {
  ::setenv("PLATFORM_PRINTER_DEVICE", "", 1);
  // The fallback is the same 8.5 x 11 inch page as the default printer's, at 100 dots per inch
  // instead of 300.
  EXPECT_EQ(run("aPageInfo"), "0 0 850 1100 100 100") << "no printer";
  ::unsetenv("PLATFORM_PRINTER_DEVICE");
  EXPECT_EQ(run("aPageInfo"), "0 0 2550 3300 300 300");
  pt::pushAnswer("print paper=a4");
  EXPECT_EQ(run("aPageSetup"), "true");
  EXPECT_EQ(run("aPageInfo"), "0 0 2550 3300 300 300") << "no document keeps the choice";
  Doc* doc = openDoc();
  pt::pushAnswer("cancel");
  EXPECT_EQ(run("aPageSetup"), "false");
  EXPECT_FALSE(doc->printer[1]);
  pt::pushAnswer("print paper=a4");
  EXPECT_EQ(run("aPageSetup"), "true");
  // A4 is 210 x 297 mm; at 300 dots per inch that is 2480.3 x 3507.9, rounded to 2480 x 3508.
  EXPECT_EQ(run("aPageInfo"), "0 0 2480 3508 300 300");
  EXPECT_EQ(pt::transcript().back().type, PD_PRINTSETUP | PD_NOWARNING);
}

uint32_t field(const uint8_t* b, int at) {
  // Reads a little-endian 32-bit value. The top byte is widened to unsigned first, since shifting
  // a byte of 128 or more by 24 would reach the sign bit of an int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(Printing, TheDocumentKeepsTheSetUpAndItsCheckedCopyReadsBack) {
  Doc* doc = openDoc();
  pt::pushAnswer("print paper=a4 orientation=portrait");
  ASSERT_EQ(run("aPageSetup"), "true");
  // The names take 8 bytes of offsets and flags plus three NUL-terminated strings, 4 + 9 + 6, so
  // 27, and the whole block is 20 + 156 + 27 = 203 bytes.
  const size_t names = platform::encodeDevNames({"pdf", "PDF file", "FILE:", DN_DEFAULTPRN}).size();
  ASSERT_EQ(doc->printerSize[1], static_cast<int32_t>(20 + 156 + names));
  const uint8_t* b = doc->printer[1];
  // The 20-byte header holds a 1, the size of the names, the size of the mode, and the offsets of
  // the mode (20) and of the names (20 + 156 = 176).
  EXPECT_EQ(field(b, 0), 1u);
  EXPECT_EQ(field(b, 4), names);
  EXPECT_EQ(field(b, 8), 156u);
  EXPECT_EQ(field(b, 12), 20u);
  EXPECT_EQ(field(b, 16), 176u);

  // As a document file brings it back: the same bytes with another
  // program's addresses, accepted by the reader's check.
  std::vector<uint8_t> stored(b, b + doc->printerSize[1]);
  // These bytes fall in the two offset fields, at 12 and 16. The check has to accept the block
  // regardless, so a reader must place the parts by their sizes and not by these fields.
  stored[12] = 0x78;
  stored[19] = 0x9A;
  ASSERT_TRUE(uiPrintSetupCheck(stored.data(), static_cast<int32_t>(stored.size())));
  Doc* other = openDoc();
  // The new document already holds a copy of the current one's block, which must be freed before
  // the pointer is overwritten.
  uFree(&other->printer[1]);
  uAllocT(&other->printer[1], nullptr, static_cast<int32_t>(stored.size()));
  std::memcpy(other->printer[1], stored.data(), stored.size());
  other->printerSize[1] = static_cast<int32_t>(stored.size());
  EXPECT_EQ(run("aPageInfo"), "0 0 2480 3508 300 300");
  pt::pushAnswer("print copies=1");
  EXPECT_EQ(run("[] aPrint"), "0");
  EXPECT_EQ(field(other->printer[1], 12), 20u) << "stored again with its own offsets";
  EXPECT_EQ(field(other->printer[1], 16), 176u);
  Doc* copy = openDoc();
  EXPECT_EQ(copy->printerSize[1], other->printerSize[1]) << "a new document takes the current one's";
}

// A sound block, then damaged ones.
std::vector<uint8_t> setupBlock(const char* device, uint16_t dmSize = 156) {
  DEVMODEA m;
  std::strcpy(m.dmDeviceName, device);
  // Alters the size recorded inside the mode; the header below still gives kDevModeSize, so a
  // value other than 156 makes the two disagree.
  m.dmSize = dmSize;
  uint8_t mode[kDevModeSize];
  platform::encodeDevMode(m, mode);
  std::vector<uint8_t> names = platform::encodeDevNames({"pdf", device, "FILE:", 0});
  // Zeroed, and the offset fields at 12 and 16 stay zero, which the check accepts.
  std::vector<uint8_t> b(20);
  auto put = [&b](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, 1);
  put(4, static_cast<uint32_t>(names.size()));
  put(8, kDevModeSize);
  b.insert(b.end(), mode, mode + kDevModeSize);
  b.insert(b.end(), names.begin(), names.end());
  return b;
}

TEST_F(Printing, DamagedSetUpsAreDroppedAndAnotherPrinterFallsBackOnce) {
  std::vector<uint8_t> good = setupBlock("PDF file");
  ASSERT_TRUE(uiPrintSetupCheck(good.data(), static_cast<int32_t>(good.size())));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> bad;
  // One byte less than the header, so even the size fields cannot all be read.
  bad.push_back({"19 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 19)});
  {
    std::vector<uint8_t> w = good;  // 20 + names + mode wraps to the block size in 32 bits
    // For the 203-byte block, names is 383 and mode 4294967096; 20 + 383 + 4294967096 wraps to
    // 203, the true size. A check adding in 32 bits would accept it.
    const uint32_t names = static_cast<uint32_t>(w.size()) - 20 + 200, mode = 0u - 200u;
    for (int i = 0; i < 4; ++i) {
      w[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(names >> (8 * i));
      w[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(mode >> (8 * i));
    }
    bad.push_back({"sizes wrapping in 32 bits", w});
  }
  {
    std::vector<uint8_t> w = good;
    // The names start at 176 and are 27 bytes long, so an offset of 200 from their start points
    // outside the block.
    w[176 + 2] = 200;  // the device name's offset
    bad.push_back({"an offset past the end", w});
  }
  {
    std::vector<uint8_t> w = good;
    // The last byte is the NUL that ends "FILE:"; without it a string read would run off the
    // block.
    w.back() = 'x';
    bad.push_back({"a name without its NUL", w});
  }
  bad.push_back({"a wrong dmSize", setupBlock("PDF file", 148)});
  {
    std::vector<uint8_t> w = good;
    w.resize(w.size() - 1);
    bad.push_back({"a block shorter than its sizes", w});
  }
  for (const Case& c : bad)
    EXPECT_FALSE(uiPrintSetupCheck(c.bytes.data(), static_cast<int32_t>(c.bytes.size()))) << c.name;
  EXPECT_FALSE(uiPrintSetupCheck(nullptr, 0));

  // Another device's set-up is sound but names a printer there is not: the
  // dialog is asked for the default printer once, and that is stored.
  Doc* doc = openDoc();
  std::vector<uint8_t> plotter = setupBlock("Plotter 7");
  ASSERT_TRUE(uiPrintSetupCheck(plotter.data(), static_cast<int32_t>(plotter.size())));
  uAllocT(&doc->printer[1], nullptr, static_cast<int32_t>(plotter.size()));
  std::memcpy(doc->printer[1], plotter.data(), plotter.size());
  doc->printerSize[1] = static_cast<int32_t>(plotter.size());
  EXPECT_EQ(run("aPageInfo"), "0 0 850 1100 100 100") << "the plotter cannot be asked";
  pt::pushAnswer("print copies=1");
  // With no range in the script, a single page numbered 1 is expected.
  EXPECT_EQ(run("[] aPrint"), "0");
  EXPECT_EQ(hookLog.pages, std::vector<int32_t>{1});
  ASSERT_EQ(pt::transcript().size(), 1u) << "one dialog, for the default printer";
  EXPECT_EQ(run("aPageInfo"), "0 0 2550 3300 300 300");
}

// The script that printed stops with the interrupt as soon as "aPrint"
// returns, caught by stopped like any error; once the flag is cleared (the
// main loop does it for its next message) scripts run again.
TEST_F(Printing, CancelStopsAfterThePageItInterruptedAndStopsTheScript) {
  // Both scripts return the interrupt to the caller, even the one that wraps the print in stopped.
  const struct {
    const char* script;
    const char* result;
  } cases[] = {
      {"[/name (Three) /minpage 1 /maxpage 3] aPrint /after true def", "error 277"},
      {"{ [/name (Three) /minpage 1 /maxpage 3] aPrint /after true def } stopped /caught exch def", "error 277"},
  };
  for (const auto& c : cases) {
    hookLog = HookLog{};
    hookLog.cancelOnFirst = true;
    pt::clearPrintCalls();
    pt::pushAnswer("print copies=1");
    EXPECT_EQ(run(c.script), c.result) << c.script;
    EXPECT_EQ(hookLog.pages, std::vector<int32_t>{1});
    EXPECT_TRUE(evAttn());
    // There is no EndPage: the job is aborted inside the page on which the cancel came, and no
    // file is left.
    EXPECT_EQ(pt::printCalls(), (std::vector<std::string>{"StartDoc Three", "StartPage", "AbortDoc"}));
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(abortDialog);
    evSetAttn(0);
    // The false shows that the definition after aPrint did not run; the true, that the error
    // recorded was the interrupt.
    EXPECT_EQ(run("/after where $error /errorname get /interrupt eq"), "false true") << c.script;
  }
  EXPECT_EQ(run("caught"), "true") << "stopped caught the interrupt";
}

TEST_F(Printing, AFolderThatCannotTakeTheFilePrintsNothing) {
  ::setenv("PLATFORM_PRINT_DIR", (dir_ / "missing").c_str(), 1);
  pt::pushAnswer("print copies=1");
  // The script still gets 0, so the failure shows in the absence of hook calls and print calls.
  // Even StartDoc is not recorded.
  EXPECT_EQ(run("[] aPrint"), "0");
  EXPECT_TRUE(hookLog.pages.empty());
  EXPECT_TRUE(pt::printCalls().empty());
  EXPECT_FALSE(abortDialog);
}

TEST_F(Printing, TheDataObjectReachesTheHook) {
  Doc* doc = openDoc();
  FeObj v;
  feFobMake(&v, doc);
  // The object is on the operand stack before the script starts, so the script needs exch to bring
  // it above the name for def.
  fePushFree(&feOperandStack, &v);
  pt::pushAnswer("print copies=1");
  EXPECT_EQ(run("/kxdoc exch def [/data kxdoc] aPrint"), "0");
  EXPECT_EQ(hookLog.data, std::vector<void*>{doc});
}

}  // namespace
