/*
 * Builds a support ticket from the machine's facts and hands it to the desktop as a mail link. The
 * registered operator gathers the facts, which are rendered as plain text, written to Info.txt in
 * the temporary folder, read back and folded into a length-limited link. That link goes to the
 * opener held in a replaceable global seam, which starts xdg-open by default. The system's name
 * comes from a pure classification of its version numbers, kept apart from the call that queries
 * them.
 */
#include "app/ticket.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/pmw.h"
#include "base/sysbase.h"
#include "fe/op.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"

namespace {

constexpr const char* kSeparator = "-------------------------------------------------------------\n";
// Placeholder until the support service's address is fixed.
constexpr const char* kSupportAddress = "support@kestrune.example";
constexpr const char* kBuildDate = "October 22, 2008";
constexpr uint64_t kMegabyte = 1024 * 1024;

// The arguments pass through C varargs, so give it plain numbers or C strings, not std::string.
// snprintf returns the length it wanted, not what it stored: a 300-character result is clamped to
// the 255 characters that buf holds before its terminator.
template <class... Args>
void appendf(std::string& out, const char* format, Args... args) {
  char buf[256];
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  if (n > 0) out.append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

// Rounds down: 1,572,864 bytes give 1.
int megabytes(uint64_t bytes) { return static_cast<int>(bytes / kMegabyte); }

}  // namespace

// The text serves both as the file and as the mail body. Title, version and system name are joined
// directly, so the 255-character limit of appendf does not cut them. Numbers are not padded: five
// past nine reads 9:5:0.
std::string ticketInfoText(const TicketFacts& f) {
  std::string t = "\n";
  t += kSeparator;
  appendf(t, "Date : %i-%i-%i  ", f.year, f.month, f.day);
  appendf(t, "Time : %i:%i:%i \n", f.hour, f.minute, f.second);
  t += kSeparator;
  t += f.title + "\n" + f.version + "\n";
  t += std::string("Application build date : ") + kBuildDate + "\n";
  t += kSeparator;
  t += "OS : " + f.osName + "\nOS Build Version : " + f.osVersion;
  t += "\n";
  t += kSeparator;
  // "%25" is the percent sign already escaped for the mail link.
  appendf(t, "%d processor(s), type %d.\r\n", f.processors, f.processorType);
  appendf(t, "%d%%25 memory in use.\r\n", static_cast<int>(f.memoryLoad));
  appendf(t, "%d MBytes physical memory.\r\n", megabytes(f.totalPhys));
  appendf(t, "%d MBytes physical memory free.\r\n", megabytes(f.availPhys));
  appendf(t, "%d MBytes paging file.\r\n", megabytes(f.totalPage));
  appendf(t, "%d MBytes paging file free.\r\n", megabytes(f.availPage));
  appendf(t, "%d MBytes user address space.\r\n", megabytes(f.totalVirtual));
  appendf(t, "%d MBytes user address space free.\r\n", megabytes(f.availVirtual));
  return t;
}

// Turns each line of info into its text plus "%0A", dropping a carriage return before the newline.
// Stops at the first piece that does not fit, so a long ticket loses its end and the link stays
// within kTicketLinkMax.
std::string ticketMailLink(std::string_view info) {
  std::string link = std::string("mailto:") + kSupportAddress + "?Subject=Support Ticket&body= %0A %0A %0A";
  auto add = [&link](std::string_view piece) {
    if (link.size() + piece.size() > kTicketLinkMax) {
      // Cut, but not through a "%XX" escape, which would spoil the link.
      size_t room = kTicketLinkMax - link.size();
      // With room for 10 characters and the last '%' at index 8, the escape would need 11, so the
      // cut moves back to 8; at index 7 it fits whole.
      const size_t pct = piece.substr(0, room).rfind('%');
      if (pct != std::string_view::npos && pct + 3 > room) room = pct;
      link.append(piece.substr(0, room));
      // The caller must stop on false: a cut link may have a byte or two spare, and a later short
      // piece would slip in after the gap.
      return false;
    }
    link.append(piece);
    return true;
  };
  size_t start = 0;
  while (start < info.size()) {
    size_t end = info.find('\n', start);
    const size_t next = end == std::string_view::npos ? info.size() : end + 1;
    if (end == std::string_view::npos) end = info.size();
    size_t stop = end;
    // The stop > start test keeps an empty line from looking at the character before it.
    if (stop > start && info[stop - 1] == '\r') --stop;
    if (!add(info.substr(start, stop - start)) || !add("%0A")) break;
    start = next;
  }
  return link;
}

// Returns -1 when the file cannot be written or read back, otherwise 0, whatever the opener
// answers. A null opener leaves just the file.
int aSubmitTicket(const std::string& folder, const TicketFacts& facts, int (*open)(const char* link)) {
  const std::string path = folder + "/Info.txt";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << ticketInfoText(facts);
    // Closed before the test so that an error in the final flush is seen too.
    out.close();
    if (!out) return -1;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  std::stringstream text;
  text << in.rdbuf();
  const std::string link = ticketMailLink(text.str());
  if (open) open(link.c_str());
  return 0;
}

// Code 0 marks an unknown system, which includes NT versions above 5.2.
UOsName uOSClassify(uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build) {
  constexpr UOsName kUnknown{"unknown Windows version", 0};
  // For example, 0x040A07CE becomes 0x07CE, which is 1998.
  build &= 0xFFFF;  // the 9x systems keep the version in the upper half
  switch (platformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
      if (major != 4) return kUnknown;
      if (minor < 10) {
        if (build == 950) return {"Windows 95", 1};
        if (build > 950 && build <= 1080) return {"Windows 95 SP1", 2};
        if (build > 1080) return {"Windows 95 OSR2", 3};
        return kUnknown;
      }
      if (minor == 10) {
        if (build == 1998) return {"Windows 98", 4};
        if (build > 1998 && build <= 2182) return {"Windows 98 SP1", 5};
        if (build >= 2183) return {"Windows 98 SE", 6};
        return kUnknown;
      }
      return minor == 90 ? UOsName{"Windows ME", 7} : kUnknown;
    case VER_PLATFORM_WIN32_NT:
      if (major == 3 && minor == 51) return {"Windows NT 3.51", 101};
      if (major == 4 && minor == 0) return {"Windows NT 4", 102};
      if (major == 5 && minor == 0) return {"Windows 2000", 103};
      if (major == 5 && minor == 1) return {"Windows XP", 104};
      if (major == 5 && minor == 2) return {"Windows 2003 Server", 105};
      return kUnknown;
    case VER_PLATFORM_WIN32_CE: return {"Windows CE", 201};
    default: return kUnknown;
  }
}

// Both text buffers must hold 32 bytes. On a 0 return nothing has been written to them or to code.
int uOSVersion(char* name, int32_t* code, char* version) {
  if (!name || !code || !version) return 0;
  OSVERSIONINFOA info;
  if (!GetVersionExA(&info)) return 0;
  UOsName n = uOSClassify(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
  std::snprintf(name, 32, "%s", n.name);
  *code = n.code;
  std::snprintf(version, 32, "%u.%u.%u", info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber & 0xFFFF);
  return 1;
}

TicketFacts ticketGatherFacts() {
  TicketFacts f;
  SYSTEMTIME now;
  // GetSystemTime gives UTC, so the ticket's date and time may differ from the user's clock.
  GetSystemTime(&now);
  f.year = now.wYear, f.month = now.wMonth, f.day = now.wDay;
  f.hour = now.wHour, f.minute = now.wMinute, f.second = now.wSecond;
  char text[256];
  appProductInfo(2, text, sizeof text, "");
  f.title = text;
  appProductInfo(0, text, sizeof text, "");
  f.version = text;
  // Starting empty matters: if the version query fails, the ticket carries blank system fields
  // instead of stray memory.
  char name[32] = "", version[32] = "";
  int32_t code = 0;
  uOSVersion(name, &code, version);
  f.osName = name;
  f.osVersion = version;
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  f.processors = static_cast<int32_t>(si.dwNumberOfProcessors);
  f.processorType = static_cast<int32_t>(si.dwProcessorType);
  MEMORYSTATUS ms;
  GlobalMemoryStatus(&ms);
  f.memoryLoad = ms.dwMemoryLoad;
  f.totalPhys = ms.dwTotalPhys, f.availPhys = ms.dwAvailPhys;
  f.totalPage = ms.dwTotalPageFile, f.availPage = ms.dwAvailPageFile;
  f.totalVirtual = ms.dwTotalVirtual, f.availVirtual = ms.dwAvailVirtual;
  return f;
}

namespace {

// An argument vector, never a shell: the link is program-made but carries
// the system's texts.
int openWithDesktop(const char* link) {
  // The second "xdg-open" is the program's own argv[0]. The closing null is cast because a
  // variadic call needs a real pointer there.
  intptr_t process = _spawnl(_P_NOWAIT, "/usr/bin/xdg-open", "xdg-open", link, static_cast<const char*>(nullptr));
  if (process < 0) return -1;
  // Only gives up the handle; the started program runs on.
  CloseHandle(HANDLE{static_cast<uint32_t>(process)});
  return 0;
}

int opSubmitTicket() {
  char folder[kUiPathMax];
  uiTmpPath("", folder);
  std::string f = folder;
  while (!f.empty() && f.back() == '/') f.pop_back();
  // The seam is read at each call, so a replacement takes effect at once. The folder comes without
  // its trailing slash because "/Info.txt" is appended to it.
  return aSubmitTicket(f, ticketGatherFacts(), ticketSeams.openLink);
}

constexpr TicketSeams kTicketDefaults = {.openLink = openWithDesktop};

}  // namespace

TicketSeams ticketSeams = kTicketDefaults;
void ticketSeamsReset() { ticketSeams = kTicketDefaults; }

void ticketInit() { feInstallOpDS<opSubmitTicket>("aSubmitTicket", "!"); }
