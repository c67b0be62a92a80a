// The dialog both sides of the Xvfb test make: three test controls placed in
// dialog units.
#pragma once

inline constexpr const char* kDialogProbeScript =
    "/aDialogExec { exec } def "
    "/kxd << /type /dialog /name (Controls) /dbox [60 60 160 110] "
    "0 << /type /testctl /dbox [5 5 25 20] >> 1 << /type /testctl /dbox [35 5 55 20] >> "
    "2 << /type /testctl /dbox [65 5 85 20] >> >> aDialog def";
