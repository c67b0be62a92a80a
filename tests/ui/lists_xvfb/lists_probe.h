// The dialog both sides of the program's lists Xvfb test make: a labelled
// field that prints its text on every change, a second field, and a list
// whose action prints the selection.
#pragma once

inline constexpr int kListsWidth = 200, kListsHeight = 200;

inline constexpr const char* kListsScript =
    "/aDialogExec { exec } def "
    "/kxl << /type /dialog /name (Lists) /bbox [100 100 300 300] "
    "0 << /type /edittext /bbox [60 10 190 30] /label (One) /imm true "
    "/action { (text ) print kxl 0 get /text get print (\\n) print } >> "
    "1 << /type /edittext /bbox [60 40 190 60] /label (Two) >> "
    "2 << /type /listbox /bbox [10 80 190 190] /onlyone true /list [(red) (green) (blue)] "
    "/action { (sel ) print kxl 2 get /sel get { 4 string cvs print } forall (\\n) print } >> >> aDialog def";
