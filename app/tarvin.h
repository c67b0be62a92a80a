// The program's entry: the edition check, per-user folder provisioning, the
// command line, the hand-off to an earlier instance, the traps and
// floating-point set-up, and the start and end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/types.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int show);

struct AppCommandLine {
  uint32_t switches = 0;  // bit (letter - 'a')
  bool leaveControlWord = false;
  std::string iniPath;    // the "i" switch's text, when given
  std::string docArg;     // the rest of the line, unchanged
};
AppCommandLine appParseCommandLine(std::string_view line);
// The full path of an INI file given on the command line, or empty when the
// name holds a wildcard, cannot be resolved or names no file.
std::string appCheckIniPath(const std::string& path);

// Per-user paths named after the program file: "<program>.<extension>".
std::string appProgramFileIn(const char* extension);
std::string appIniName();

void appPurgeUndoFiles();
// Whether a process of the other edition is running.
bool appOtherEditionRunning();
bool appIsOtherEdition(std::string_view processName);
void appCopyHostlink();
void appProvisionUserFolder();
// The language part of the user's locale, as the image and preference files
// are named ("Swedish", ... or "English(USA)").
std::string appUserLanguage();

// Whether a process of ours with "kestrune" in its name started before this one.
bool appEarlierInstance();
// Waits (bounded) for the earlier instance's frame and hands the name over;
// false when no frame appeared in time.
bool appHandOff(const std::string& name, uint32_t waitMs);
constexpr uint32_t kAppHandOffWaitMs = 30000;

// The floating-point control word start-up applies: every exception masked,
// so that division by zero gives infinity as the interpreter's operators need.
constexpr uint32_t kAppFpControlWord = 0x8001C;
constexpr uint32_t kAppFpMask = 0x8001C;

int doInit();
bool appRun(int (*start)(), HINSTANCE instance, HINSTANCE previous, const char* commandLine, int show);
