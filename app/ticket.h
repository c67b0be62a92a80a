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

// A Windows version by the table of the versions the program knows: its name
// and code ("unknown Windows version" and 0 for any other).
struct UOsName {
  const char* name;
  int32_t code;
};
UOsName uOSClassify(uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build);
// The running system's name (room for 32 characters), code and version text
// "major.minor.build" (room for 32). 1, or 0 when a pointer is null or the
// system does not answer.
int uOSVersion(char* name, int32_t* code, char* version);

// The facts of the running system and program, now.
TicketFacts ticketGatherFacts();
struct TicketSeams {
  // Opens the mail link. Default: the desktop's opener; tests put their own in.
  int (*openLink)(const char* link);
};
extern TicketSeams ticketSeams;
// Puts every seam back to its default.
void ticketSeamsReset();
// Registers "aSubmitTicket".
void ticketInit();
