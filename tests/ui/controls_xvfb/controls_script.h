// The dialog both sides of the controls' Xvfb test make: a static text of
// three lines, a check box that acts at the click, and default and cancel
// buttons whose actions print what ran.
#pragma once

inline constexpr const char* kControlsScript =
    "/kxc << /type /dialog /name (Controls) /dbox [20 20 170 70] "
    "0 << /type /stattext /bbox [10 10 180 70] /text (First line\\r\\nSecond line\\nThird line) >> "
    "1 << /type /check /bbox [10 75 150 95] /text (Snap to grid) /imm true /action { (check action) print } >> "
    "2 << /type /button /bbox [200 10 280 35] /text (OK) /default true /action { (ok action) print } >> "
    "3 << /type /button /bbox [200 45 280 70] /text (Cancel) /cancel true /action { (cancel action) print } >> "
    ">> aDialog def";

// Where the check box's mark is, in client coordinates.
inline constexpr int kControlsMark[4] = {10, 78, 23, 91};
