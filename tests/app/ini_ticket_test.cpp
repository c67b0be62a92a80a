// The support ticket's description and mail link.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/ticket.h"
#include "base/ini.h"
#include "fe/exec.h"
#include "platform/win/kernel.h"

namespace {

// Checks how facts about the machine become a text description, how that text becomes a mail link
// of limited length, and how submitting writes the first to Info.txt and passes the second to an
// opener. These fixed facts feed the layout and submit tests, so a value changed here changes the
// text expected in DescriptionLayout. The version tests cover the names the description carries,
// and the last test runs the whole path from an interpreter command with the running system's own
// facts.
TicketFacts sampleFacts() {
  TicketFacts f;
  f.year = 2026, f.month = 3, f.day = 7, f.hour = 9, f.minute = 5, f.second = 0;
  f.title = "Kestrune v8 SP1";
  f.version = "8.4.3";
  f.osName = "Windows XP";
  f.osVersion = "5.1.2600";
  f.processors = 4;
  f.processorType = 586;
  f.memoryLoad = 37;
  // Sizes are bytes here and whole megabytes in the text: 8 << 30 prints as 8192, 2047 << 20 as
  // 2047.
  f.totalPhys = 8ull << 30;
  f.availPhys = (3ull << 30) + 1048575;  // a part megabyte is dropped
  f.totalPage = 2ull << 30;
  f.availPage = 1ull << 30;
  f.totalVirtual = 2047ull << 20;
  f.availVirtual = 2000ull << 20;
  return f;
}

const std::string kDashes(61, '-');

TEST(Ticket, DescriptionLayout) {
  // Date and time parts carry no leading zeros. The percent sign is already escaped as %25, since
  // the same text goes into the link, and only the memory block ends its lines with \r\n.
  const std::string want = "\n" + kDashes + "\n" + "Date : 2026-3-7  Time : 9:5:0 \n" + kDashes + "\n" +
                           "Kestrune v8 SP1\n8.4.3\nApplication build date : October 22, 2008\n" + kDashes +
                           "\n" + "OS : Windows XP\nOS Build Version : 5.1.2600\n" + kDashes + "\n" +
                           "4 processor(s), type 586.\r\n"
                           "37%25 memory in use.\r\n"
                           "8192 MBytes physical memory.\r\n"
                           "3072 MBytes physical memory free.\r\n"
                           "2048 MBytes paging file.\r\n"
                           "1024 MBytes paging file free.\r\n"
                           "2047 MBytes user address space.\r\n"
                           "2000 MBytes user address space free.\r\n";
  EXPECT_EQ(ticketInfoText(sampleFacts()), want);
}

TEST(Ticket, LinkCarriesEveryLineAndStaysInItsBuffer) {
  const std::string link = ticketMailLink("one\r\ntwo 50%25\n\nlast");
  EXPECT_EQ(link.substr(0, 7), "mailto:");
  const std::string body = link.substr(link.find("&body=") + 6);
  // Both \r\n and \n become one %0A, the empty line keeps its own, and "last" gains one though the
  // input ends without a newline. The existing %25 is not escaped again.
  EXPECT_EQ(body, " %0A %0A %0Aone%0Atwo 50%25%0A%0Alast%0A");

  // Long descriptions are cut at the limit, never through an escape.
  for (size_t filler = 900; filler < 1000; ++filler) {
    // Each length shifts the run of escapes by one character against the limit, so the cut is
    // tried at different places within an escape.
    const std::string info = std::string(filler, 'x') + "\n%25%25%25%25\n";
    const std::string cut = ticketMailLink(info);
    EXPECT_LE(cut.size(), kTicketLinkMax) << filler;
    // An escape takes three characters: a last '%' at index 10 needs a link of at least 13.
    const size_t pct = cut.rfind('%');
    EXPECT_LE(pct + 3, cut.size()) << filler << ": " << cut.substr(cut.size() - 5);
  }
}

TEST(Ticket, SubmitWritesInfoAndOpensTheLink) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "kxticket-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  // Static, so that the lambda can use it without a capture and still convert to a plain function
  // pointer.
  static std::string opened;
  opened.clear();
  auto open = [](const char* link) {
    opened = link;
    // The opener's 42 must not show in the result, which is 0 once the file is written.
    return 42;
  };
  EXPECT_EQ(aSubmitTicket(tmpl, sampleFacts(), open), 0);
  // Binary mode keeps the \r\n line ends for the exact comparison.
  std::ifstream f(tmpl + "/Info.txt", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, ticketInfoText(sampleFacts()));
  EXPECT_EQ(opened, ticketMailLink(written));
  EXPECT_NE(opened.find("37%25 memory in use.%0A"), std::string::npos);

  EXPECT_EQ(aSubmitTicket(tmpl + "/missing", sampleFacts(), open), -1);
  fs::remove_all(tmpl);
}

TEST(OsVersion, KnownVersionsAndTheRest) {
  struct Case {
    uint32_t platform, major, minor, build;
    const char* name;
    int32_t code;
  };
  // Neighbouring builds pin the edges of each range: 949 is unknown, 950 plain Windows 95, 1080
  // still SP1 and 1081 OSR2. Code 0 goes with the unknown name.
  const Case cases[] = {
      {1, 4, 0, 950, "Windows 95", 1},
      {1, 4, 0, 0x040003B7, "Windows 95 SP1", 2},  // 951 in the low half
      {1, 4, 0, 1080, "Windows 95 SP1", 2},
      {1, 4, 0, 1081, "Windows 95 OSR2", 3},
      {1, 4, 0, 949, "unknown Windows version", 0},
      {1, 4, 10, 1998, "Windows 98", 4},
      {1, 4, 10, 2182, "Windows 98 SP1", 5},
      {1, 4, 10, 2183, "Windows 98 SE", 6},
      {1, 4, 90, 3000, "Windows ME", 7},
      {2, 3, 51, 1057, "Windows NT 3.51", 101},
      {2, 4, 0, 1381, "Windows NT 4", 102},
      {2, 5, 0, 2195, "Windows 2000", 103},
      {2, 5, 1, 2600, "Windows XP", 104},
      {2, 5, 2, 3790, "Windows 2003 Server", 105},
      {2, 6, 0, 6000, "unknown Windows version", 0},
      {3, 7, 0, 0, "Windows CE", 201},
      {0, 0, 0, 0, "unknown Windows version", 0},
  };
  for (const Case& c : cases) {
    UOsName n = uOSClassify(c.platform, c.major, c.minor, c.build);
    EXPECT_STREQ(n.name, c.name) << c.platform << " " << c.major << "." << c.minor << "." << c.build;
    EXPECT_EQ(n.code, c.code) << c.name;
  }
}

// This system answers as no Windows version the program knows.
TEST(OsVersion, RunningSystemIsTheUnknownVersion) {
  char name[32], version[32];
  // Starts at -1 so that the 0 expected below proves the call wrote it.
  int32_t code = -1;
  ASSERT_EQ(uOSVersion(name, &code, version), 1);
  EXPECT_STREQ(name, "unknown Windows version");
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(version, "0.0.0");
  EXPECT_EQ(uOSVersion(nullptr, &code, version), 0);
  OSVERSIONINFOA info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(std::string(info.szCSDVersion).rfind("Linux ", 0), 0u) << info.szCSDVersion;
}

// The built-in writes the description into the per-user folder and opens
// the mail link made from it.
TEST(Ticket, BuiltInWritesInfoIntoTheUserFolderAndOpensTheLink) {
  namespace fs = std::filesystem;
  fs::path home = fs::temp_directory_path() / ("kxticketop_" + std::to_string(::getpid()));
  fs::remove_all(home);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  static std::string opened;
  opened.clear();
  // Replaced before the command runs, so no real mail program is started; the reset below keeps
  // later tests from inheriting it.
  ticketSeams.openLink = [](const char* link) {
    opened = link;
    return 0;
  };
  ASSERT_EQ(feInitFresh(), 0);
  ticketInit();
  EXPECT_EQ(feExecute("aSubmitTicket"), 0);
  feClose();
  ticketSeamsReset();
  std::ifstream f(home / "Kestrune" / "Info.txt", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Date and memory figures differ between runs, so only fixed pieces are matched; the link is
  // rebuilt from the file just read.
  EXPECT_NE(written.find("OS : unknown Windows version\nOS Build Version : 0.0.0\n"), std::string::npos) << written;
  EXPECT_NE(written.find(" MBytes physical memory.\r\n"), std::string::npos);
  EXPECT_EQ(opened, ticketMailLink(written));
  fs::remove_all(home);
}

}  // namespace
