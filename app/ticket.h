// The support ticket: a plain-text description of the system, written to
// "Info.txt" and handed to the mail program as a mailto link.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the description reports; gathered by the caller from the version
// resources, the OS and the memory status.
struct TicketFacts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // UTC
  std::string title, version, osName, osVersion;
  int32_t processors = 0, processorType = 0;
  uint32_t memoryLoad = 0;  // percent in use
  uint64_t totalPhys = 0, availPhys = 0, totalPage = 0, availPage = 0, totalVirtual = 0, availVirtual = 0;  // bytes
};

// The link never grows past this many characters.
inline constexpr size_t kTicketLinkMax = 1023;

std::string ticketInfoText(const TicketFacts& facts);
// "mailto:" link to support with the description as body, line ends as
// "%0A"; a long description is cut, never inside an escape.
std::string ticketMailLink(std::string_view info);
// Writes folder/Info.txt, reads it back and passes the link to open.
// 0, or -1 when the file cannot be written or read.
int aSubmitTicket(const std::string& folder, const TicketFacts& facts, int (*open)(const char* link));
