// Shared by the print dialog and the file printer (internal).
#pragma once

#include <string>

#include "platform/win/print.h"

namespace platform::print {

// The "windows" "device" profile value: "PDF file,pdf,FILE:", or the
// PLATFORM_PRINTER_DEVICE override (empty: no printer).
std::string deviceProfile();
// True when the profile names the file printer as device, driver and port.
bool haveDefaultPrinter();
// Paper and orientation of a set-up; Letter portrait for fields it leaves out.
void pageOf(const DEVMODEA* mode, short* paper, short* orientation);

}  // namespace platform::print
