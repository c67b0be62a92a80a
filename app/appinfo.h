// The constants in which the two editions differ. The executable picks one
// before WinMain runs.
#pragma once

#include <cstdint>

struct AppEdition {
  const char* programName;     // the per-user INI and image are named after it
  const char* otherEdition;    // refuses to run beside a process of this name
  const char* languagesFolder; // the language images in the program folder
  const char* versionStamp;    // "verinfo.dat"
  const char* hostlinkFolder;  // this edition's plug-in interface library
  const char* title;           // string 16
  const char* buildDate;       // string 19
  const char* version[3];      // strings 21, 22, 23
  int32_t splashTextTop;       // the splash's text area, pixels from its top
  const char* xcmdName;        // "aXCMDPath" appends it cut to the argument's length; null: the argument
};

constexpr AppEdition kEditionStandard = {
    "Kestrune", "KestruneCustom", "Languages", "8.4.3", "standart", "Kestrune v8 SP1", "October 22, 2008",
    {"8", "4", "3"}, 275, nullptr};
constexpr AppEdition kEditionCustom = {
    "KestruneCustom", "Kestrune", "Languages_wT4", "8.4.2", "custom", "Kestrune Customizable v8 SP1",
    "October 06, 2008", {"8", "4", "2"}, 240, "XCMD"};

const AppEdition& appEdition();
// Also installs the edition's product strings and hands its constants to
// the modules that use them.
void appSetEdition(const AppEdition& edition);
