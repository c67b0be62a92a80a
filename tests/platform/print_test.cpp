// The file printer: the print dialog's answers and errors, the set-up
// blocks' byte layouts, and print jobs read back by outside PDF tools.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "../pdf_check.h"
#include "platform/print_testing.h"
#include "platform/src/gdi_entry.h"
#include "platform/testing.h"
#include "platform/win/print.h"
#include "user_testing.h"

namespace {

namespace fs = std::filesystem;

// The length comes from GlobalSize, so the decoders see the block as it was allocated and not as
// the test assumes it to be. The handle stays the caller's to free.
std::vector<uint8_t> blockBytes(HGLOBAL h) {
  std::vector<uint8_t> out(GlobalSize(h));
  std::memcpy(out.data(), GlobalLock(h), out.size());
  GlobalUnlock(h);
  return out;
}

// Gives one test an empty output directory for its lifetime and clears the recorded print calls,
// so both listings hold that test's work alone. The path depends only on the process id and the
// environment belongs to the whole process, so a second object alive at the same time would wipe
// the first one's files.
struct PrintDir {
  fs::path dir = fs::temp_directory_path() / ("kxprint_" + std::to_string(::getpid()));
  PrintDir() {
    // A directory left behind by an earlier process with the same id would otherwise add its files
    // to files().
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("PLATFORM_PRINT_DIR", dir.c_str(), 1);
    platform::testing::clearPrintCalls();
  }
  ~PrintDir() {
    ::unsetenv("PLATFORM_PRINT_DIR");
    fs::remove_all(dir);
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, and the tests compare the whole list, so the names
    // are sorted first.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(PrintBlocks, DevModeHasTheStoredLayout) {
  DEVMODEA m;
  std::strcpy(m.dmDeviceName, "PDF file");
  m.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  m.dmPaperSize = DMPAPER_A4;
  m.dmOrientation = DMORIENT_LANDSCAPE;
  m.dmYResolution = 300;
  // Four different byte values show both the byte order and the place of the field: it fills
  // offsets 152 to 155, the last of the 156 bytes.
  m.dmPanningHeight = 0xA1B2C3D4;
  uint8_t bytes[kDevModeSize];
  // The filler makes a byte the encoder leaves unwritten visible: the zeros expected at offset 38
  // have to be stored, not merely found there.
  std::memset(bytes, 0xEE, sizeof bytes);
  platform::encodeDevMode(m, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "PDF file");
  // Numbers are stored low byte first: 300 is 0x012C and so reads 2C 01, while the two field flags
  // 1 and 2 combine to 03.
  const std::pair<size_t, std::vector<uint8_t>> at[] = {
      {32, {0x01, 0x04}},       // spec version
      {36, {156, 0}},           // dmSize
      {38, {0, 0}},             // no driver extra
      {40, {0x03, 0, 0, 0}},    // fields
      {44, {2, 0}},             // landscape
      {46, {9, 0}},             // A4
      {64, {0x2C, 0x01}},       // y resolution 300
      {152, {0xD4, 0xC3, 0xB2, 0xA1}},
  };
  for (const auto& [offset, want] : at)
    EXPECT_EQ(std::vector<uint8_t>(bytes + offset, bytes + offset + want.size()), want) << "offset " << offset;
  auto back = platform::decodeDevMode(bytes);
  ASSERT_TRUE(back);
  EXPECT_STREQ(back->dmDeviceName, "PDF file");
  EXPECT_EQ(back->dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(back->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(back->dmPanningHeight, 0xA1B2C3D4u);
  // One byte short of the full 156 has to be refused, or the decoder would read its last field
  // past the end of the span.
  EXPECT_FALSE(platform::decodeDevMode(std::span<const uint8_t>(bytes, 155)));
}

TEST(PrintBlocks, DevNamesOffsetsAndTheirTextsMustLieInside) {
  // The header is four 16-bit words: three offsets and the default flag, 8 bytes in all. The
  // driver text starts at 8; "pdf" and its NUL take 4 bytes, so the device starts at 12; "PDF
  // file" and its NUL take 9, so the output starts at 21. The block ends at 27.
  auto block = platform::encodeDevNames({"pdf", "PDF file", "FILE:", DN_DEFAULTPRN});
  EXPECT_EQ(block, (std::vector<uint8_t>{8, 0, 12, 0, 21, 0, 1, 0, 'p', 'd', 'f', 0, 'P', 'D', 'F', ' ', 'f', 'i',
                                         'l', 'e', 0, 'F', 'I', 'L', 'E', ':', 0}));
  auto names = platform::decodeDevNames(block);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->device, "PDF file");
  EXPECT_EQ(names->output, "FILE:");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> noNul = block;
  noNul.pop_back();
  std::vector<uint8_t> past = block;
  // Byte 2 is the low byte of the device offset, so the device text would start at 200 in a block
  // of 27 bytes.
  past[2] = 200;
  std::vector<uint8_t> intoHeader = block;
  // Byte 0 is the low byte of the driver offset; 2 would make the header's own words pass for
  // text.
  intoHeader[0] = 2;
  const Case bad[] = {{"shorter than the header", {8, 0, 8, 0}},
                      {"the last text without its NUL", noNul},
                      {"an offset past the end", past},
                      {"an offset inside the header", intoHeader}};
  for (const Case& c : bad) EXPECT_FALSE(platform::decodeDevNames(c.bytes)) << c.name;
}

TEST(PrintDialog, AnswersSetTheRecord) {
  struct Case {
    const char* name;
    DWORD flags;
    const char* answer;  // nullptr: none queued
    BOOL result;
    DWORD error;
    DWORD flagsAfter;
    WORD copies, from, to;
    short paper;
  };
  // Each row starts from pages 2 to 3 within the limits 1 to 5. An answer with a range turns
  // PD_PAGENUMS on, and "all" turns it off but leaves 2 and 3 in the record. In rows that return
  // FALSE the columns after the error are never compared, so their zeros say nothing about the
  // record.
  const Case cases[] = {
      {"copies and a range", 0, "print copies=2 from=1 to=2", TRUE, 0, PD_PAGENUMS, 2, 1, 2, DMPAPER_LETTER},
      {"the range shown is kept", PD_PAGENUMS, "print copies=1", TRUE, 0, PD_PAGENUMS, 1, 2, 3, DMPAPER_LETTER},
      {"all pages", PD_PAGENUMS, "print all", TRUE, 0, 0, 1, 2, 3, DMPAPER_LETTER},
      {"cancel", 0, "cancel", FALSE, 0, 0, 0, 0, 0, 0},
      {"none queued cancels", 0, nullptr, FALSE, 0, 0, 0, 0, 0, 0},
      {"set-up chooses A4", PD_PRINTSETUP, "print paper=a4", TRUE, 0, PD_PRINTSETUP, 1, 2, 3, DMPAPER_A4},
      {"a range outside the limits", 0, "print from=0 to=2", FALSE, CDERR_INITIALIZATION, 0, 0, 0, 0, 0},
      {"from after to", 0, "print from=3 to=2", FALSE, CDERR_INITIALIZATION, 0, 0, 0, 0, 0},
      {"copies in the set-up", PD_PRINTSETUP, "print copies=2", FALSE, CDERR_INITIALIZATION, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    usertest::CollectFailures collect;
    // Exactly one transcript entry is asserted for each row, so nothing may be carried over from
    // the row before.
    platform::testing::clearAnswers();
    if (c.answer) platform::testing::pushAnswer(c.answer);
    PRINTDLGA pd;
    pd.Flags = c.flags;
    pd.nMinPage = 1;
    pd.nMaxPage = 5;
    pd.nFromPage = 2;
    pd.nToPage = 3;
    EXPECT_EQ(PrintDlgA(&pd), c.result);
    EXPECT_EQ(CommDlgExtendedError(), c.error);
    ASSERT_EQ(platform::testing::transcript().size(), 1u);
    EXPECT_EQ(platform::testing::transcript()[0].kind, "print");
    // The transcript holds the flags as the caller passed them, hence c.flags and not pd.Flags,
    // which the answer may have changed by now.
    EXPECT_EQ(platform::testing::transcript()[0].type, c.flags);
    if (!c.result) {
      // A cancelled or refused dialog hands out no mode block, so this path has nothing to free.
      EXPECT_FALSE(pd.hDevMode);
      continue;
    }
    EXPECT_EQ(pd.Flags, c.flagsAfter);
    EXPECT_EQ(pd.nCopies, c.copies);
    EXPECT_EQ(pd.nFromPage, c.from);
    EXPECT_EQ(pd.nToPage, c.to);
    auto mode = platform::decodeDevMode(blockBytes(pd.hDevMode));
    ASSERT_TRUE(mode);
    EXPECT_STREQ(mode->dmDeviceName, "PDF file");
    EXPECT_EQ(mode->dmPaperSize, c.paper);
    EXPECT_EQ(GlobalSize(pd.hDevMode), kDevModeSize);
    auto names = platform::decodeDevNames(blockBytes(pd.hDevNames));
    ASSERT_TRUE(names);
    EXPECT_EQ(names->driver, "pdf");
    // On success both blocks belong to the caller, and a new record is made for the next row, so
    // they have to be freed here.
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
  }
  platform::testing::clearAnswers();
}

// Packs a mode naming the given device into a movable global block, the form in which a caller
// passes its earlier choice to PrintDlgA. The caller frees it.
HGLOBAL modeBlock(const char* device) {
  DEVMODEA m;
  std::strcpy(m.dmDeviceName, device);
  uint8_t bytes[kDevModeSize];
  platform::encodeDevMode(m, bytes);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof bytes);
  std::memcpy(GlobalLock(h), bytes, sizeof bytes);
  GlobalUnlock(h);
  return h;
}

TEST(PrintDialog, PrintersItCannotUse) {
  platform::testing::clearAnswers();
  PRINTDLGA pd;
  pd.hDevMode = modeBlock("Plotter 7");
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), PDERR_PRINTERNOTFOUND);
  EXPECT_TRUE(platform::testing::transcript().empty()) << "shown for another printer";

  // The record still carries the mode block from the first call. Asking for the default requires
  // empty handles, so this fails with its own error and not with the one for an unknown printer.
  pd.Flags = PD_RETURNDEFAULT;
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(CommDlgExtendedError(), PDERR_RETDEFFAILURE);
  GlobalFree(pd.hDevMode);
  // Clearing the freed handle matters twice: the default is given only when no block is passed in,
  // and the old value no longer names a live block.
  pd.hDevMode = HGLOBAL{};
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  EXPECT_TRUE(PrintDlgA(&pd));
  EXPECT_TRUE(platform::testing::transcript().empty()) << "the default is asked without a dialog";
  // The default paper is Letter: 8.5 inches at 300 dots per inch are 2550 pixels.
  EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 2550);
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);

  ::setenv("PLATFORM_PRINTER_DEVICE", "", 1);
  PRINTDLGA none;
  EXPECT_FALSE(PrintDlgA(&none));
  EXPECT_EQ(CommDlgExtendedError(), PDERR_NODEFAULTPRN);
  char device[128];
  // The profile string and the dialog have to agree that there is no default printer, since
  // programs may ask either one.
  EXPECT_EQ(GetProfileStringA("windows", "device", "", device, sizeof device), 0u);
  ::unsetenv("PLATFORM_PRINTER_DEVICE");
  GetProfileStringA("windows", "device", "", device, sizeof device);
  EXPECT_STREQ(device, "PDF file,pdf,FILE:");
  // The default printer is back by this point, so the wrong size is the only reason left for the
  // call to fail.
  none.lStructSize = 10;
  EXPECT_FALSE(PrintDlgA(&none));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST(FilePrinter, MetricsByPaperAndOrientation) {
  struct Case {
    short paper, orientation;
    int w, h;
  };
  // Sizes are whole pixels at 300 dots per inch. Letter is 8.5 by 11 inches, giving 2550 by 3300.
  // A4 is 210 by 297 mm: 210 / 25.4 * 300 is 2480.3 and 297 / 25.4 * 300 is 3507.9, rounded to
  // 2480 and 3508. Landscape swaps the two.
  const Case cases[] = {{DMPAPER_LETTER, DMORIENT_PORTRAIT, 2550, 3300},
                        {DMPAPER_A4, DMORIENT_PORTRAIT, 2480, 3508},
                        {DMPAPER_A4, DMORIENT_LANDSCAPE, 3508, 2480}};
  for (const Case& c : cases) {
    DEVMODEA m;
    std::strcpy(m.dmDeviceName, "PDF file");
    m.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    m.dmPaperSize = c.paper;
    m.dmOrientation = c.orientation;
    // An information context has to measure just like a printing one, as programs lay out pages
    // with it before they open the printer.
    for (bool info : {false, true}) {
      HDC dc = info ? CreateICA("pdf", "PDF file", nullptr, &m) : CreateDCA("pdf", "PDF file", nullptr, &m);
      ASSERT_TRUE(dc);
      EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.w);
      EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.h);
      EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
      EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
      EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
      DeleteDC(dc);
    }
  }
  EXPECT_FALSE(CreateDCA("pdf", "Plotter 7", nullptr, nullptr));
  DEVMODEA other;
  std::strcpy(other.dmDeviceName, "Plotter 7");
  // The device argument is right here, but the mode names another printer; that mismatch alone
  // refuses the context.
  EXPECT_FALSE(CreateICA(nullptr, "PDF file", nullptr, &other));
  HDC ic = CreateICA(nullptr, "PDF file", nullptr, nullptr);
  DOCINFOA doc;
  doc.lpszDocName = "x";
  EXPECT_EQ(StartDocA(ic, &doc), SP_ERROR) << "an information context prints nothing";
  DeleteDC(ic);
}

// Draws a page whose pixels tell it apart, and keeps its RGB bytes.
std::vector<uint8_t> drawPage(HDC dc, int n, bool keep) {
  // Colour and position both depend on n: page 1 is RGB(40, 200, 225) from x 100, page 2 is
  // RGB(80, 200, 195) from x 200. Pages swapped or written twice therefore cannot compare equal.
  HBRUSH b = CreateSolidBrush(RGB(40 * n, 200, 255 - 30 * n));
  RECT r{100 * n, 50, 100 * n + 300, 900};
  FillRect(dc, &r, b);
  DeleteObject(b);
  MoveToEx(dc, 0, 0, nullptr);
  // The diagonal crosses the whole Letter page of 2550 by 3300, so a cropped, shifted or scaled
  // page shows up as well.
  LineTo(dc, 2549, 3299);
  std::vector<uint8_t> rgb;
  // A page is 2550 * 3300 * 3 bytes, about 25 MB, so only the page that will be compared is
  // copied.
  if (!keep) return rgb;
  const platform::gdi::Surface* page = platform::gdi::dcSurface(dc);
  for (int y = 0; y < page->height; ++y)
    for (int x = 0; x < page->width; ++x) {
      // A surface pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. Page 2's
      // fill 0x50C8C3 comes out as the bytes 80, 200, 195, the order comparePage is given.
      uint32_t p = page->row(y)[x];
      rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    }
  return rgb;
}

TEST(FilePrinter, PagesBecomeAPdfTheToolsRead) {
  if (!pdf_check::haveTools()) KX_TOOL_MISSING("pdfinfo, qpdf or pdftoppm");
  PrintDir out;
  HDC dc = CreateDCA("pdf", "PDF file", nullptr, nullptr);
  DOCINFOA doc;
  doc.lpszDocName = "Plan/Level 1";
  ASSERT_GT(StartDocA(dc, &doc), 0);
  // The refused calls must not disturb the open job: the same context goes on to print both pages.
  EXPECT_EQ(StartDocA(dc, &doc), SP_ERROR) << "one job at a time";
  EXPECT_EQ(EndPage(dc), SP_ERROR) << "no page started";
  std::vector<uint8_t> second;
  for (int n = 1; n <= 2; ++n) {
    ASSERT_GT(StartPage(dc), 0);
    std::vector<uint8_t> rgb = drawPage(dc, n, n == 2);
    if (n == 2) second = std::move(rgb);
    ASSERT_GT(EndPage(dc), 0);
  }
  EXPECT_EQ(out.files().size(), 1u) << "the temporary sibling";
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  // The slash in the document name becomes an underscore, as it would otherwise name a
  // subdirectory. The temporary file counted before EndDoc is gone, and only the finished name is
  // left.
  ASSERT_EQ(out.files(), std::vector<std::string>{"Plan_Level 1.pdf"});
  std::string pdf = (out.dir / "Plan_Level 1.pdf").string();
  // PDF sizes are in points, 72 to the inch: 2550 / 300 * 72 is 612 and 3300 / 300 * 72 is 792.
  EXPECT_EQ(pdf_check::summary(pdf), "2 pages of 612 x 792 points, structure sound");
  EXPECT_EQ(pdf_check::comparePage(pdf, 2, 300, second, 2550, 3300, (out.dir / "render").string()), "same");
  // The record keeps the document name as given, slash included, and has no entry for the
  // StartDocA and EndPage calls that were refused.
  EXPECT_EQ(platform::testing::printCalls(),
            (std::vector<std::string>{"StartDoc Plan/Level 1", "StartPage", "EndPage", "StartPage", "EndPage",
                                      "EndDoc " + pdf}));
}

TEST(FilePrinter, EndingsThatLeaveNoFileOrKeepTheOldOne) {
  PrintDir out;
  DOCINFOA doc;
  doc.lpszDocName = "Same";
  // Runs one whole job on a context of its own, so no state passes from one ending to the next
  // except the files in the directory.
  auto job = [&](bool page, bool abort) {
    HDC dc = CreateDCA(nullptr, "PDF file", nullptr, nullptr);
    EXPECT_GT(StartDocA(dc, &doc), 0);
    if (page) {
      StartPage(dc);
      EndPage(dc);
    }
    EXPECT_GT(abort ? AbortDoc(dc) : EndDoc(dc), 0);
    DeleteDC(dc);
  };
  job(false, false);
  EXPECT_TRUE(out.files().empty()) << "no pages, no file";
  job(true, true);
  EXPECT_TRUE(out.files().empty()) << "an aborted job leaves nothing";
  // Neither EndPage nor EndDoc is called: deleting the context with a page still open has to drop
  // the job and its temporary file.
  HDC left = CreateDCA(nullptr, "PDF file", nullptr, nullptr);
  StartDocA(left, &doc);
  StartPage(left);
  DeleteDC(left);
  EXPECT_TRUE(out.files().empty()) << "a job whose context goes is abandoned";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the next job looks for a free name.
  std::ofstream(out.dir / "Same.pdf") << "keep";
  // With Same.pdf taken, the first job becomes "Same (2).pdf" and the second "Same (3).pdf"; the
  // existing file is not written over.
  job(true, false);
  job(true, false);
  EXPECT_EQ(out.files(), (std::vector<std::string>{"Same (2).pdf", "Same (3).pdf", "Same.pdf"}));
  std::ifstream kept(out.dir / "Same.pdf");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "keep");

  ::setenv("PLATFORM_PRINT_DIR", (out.dir / "missing").c_str(), 1);
  HDC dc = CreateDCA(nullptr, "PDF file", nullptr, nullptr);
  // An output directory that does not exist fails at StartDocA, before any page is drawn, and
  // StartPage then finds no job to add to.
  EXPECT_EQ(StartDocA(dc, &doc), SP_ERROR);
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  DeleteDC(dc);
}

TEST(FilePrinter, TheQueueReceivesTheFileByArgumentVector) {
  PrintDir out;
  fs::path bin = out.dir / "bin";
  fs::create_directories(bin);
  fs::path log = out.dir / "lp.log";
  // The script writes each argument it receives on a line of its own. An argument split at its
  // spaces would give extra lines, and an expanded one would read differently.
  std::ofstream(bin / "lp") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string()
                            << "'\n";
  fs::permissions(bin / "lp", fs::perms::owner_all);
  // PATH is copied into a string because setenv may invalidate the pointer getenv returned, and
  // the old value is needed again for the restore.
  std::string path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  ::setenv("PLATFORM_LP_QUEUE", "office; rm -rf x", 1);
  HDC dc = CreateDCA(nullptr, "PDF file", nullptr, nullptr);
  DOCINFOA doc;
  // The quote and the dollar sign, like the semicolon and spaces in the queue name, mean something
  // to a shell. They arrive unchanged only if lp is started with an argument list.
  doc.lpszDocName = "It's $HOME";
  StartDocA(dc, &doc);
  StartPage(dc);
  EndPage(dc);
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  ::setenv("PATH", path.c_str(), 1);
  ::unsetenv("PLATFORM_LP_QUEUE");
  // The log is read at once with no waiting, so the test counts on lp having finished by the time
  // the job is closed.
  std::ifstream in(log);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  EXPECT_EQ(args, (std::vector<std::string>{"-d", "office; rm -rf x", (out.dir / "It's $HOME.pdf").string()}));
}

}  // namespace
