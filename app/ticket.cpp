#include "app/ticket.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kSeparator = "-------------------------------------------------------------\n";
// Placeholder until the support service's address is fixed.
constexpr const char* kSupportAddress = "support@kestrune.example";
constexpr const char* kBuildDate = "October 22, 2008";
constexpr uint64_t kMegabyte = 1024 * 1024;

template <class... Args>
void appendf(std::string& out, const char* format, Args... args) {
  char buf[256];
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  if (n > 0) out.append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

int megabytes(uint64_t bytes) { return static_cast<int>(bytes / kMegabyte); }

}  // namespace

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

std::string ticketMailLink(std::string_view info) {
  std::string link = std::string("mailto:") + kSupportAddress + "?Subject=Support Ticket&body= %0A %0A %0A";
  auto add = [&link](std::string_view piece) {
    if (link.size() + piece.size() > kTicketLinkMax) {
      // Cut, but not through a "%XX" escape, which would spoil the link.
      size_t room = kTicketLinkMax - link.size();
      const size_t pct = piece.substr(0, room).rfind('%');
      if (pct != std::string_view::npos && pct + 3 > room) room = pct;
      link.append(piece.substr(0, room));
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
    if (stop > start && info[stop - 1] == '\r') --stop;
    if (!add(info.substr(start, stop - start)) || !add("%0A")) break;
    start = next;
  }
  return link;
}

int aSubmitTicket(const std::string& folder, const TicketFacts& facts, int (*open)(const char* link)) {
  const std::string path = folder + "/Info.txt";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << ticketInfoText(facts);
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
