// The dialog both sides of the program's combo and scroll box Xvfb test
// make: an editable combo box whose action prints the chosen entry, and a
// scroll box of 50 rows, static texts and check boxes in turn.
#pragma once

inline constexpr int kComboWidth = 200, kComboHeight = 200;
// The scroll box in pixels: dialog units [5 25 95 95] at 8 x 16 base units.
inline constexpr int kBoxRight = 190, kBoxBottom = 190;

inline constexpr const char* kComboScript =
    "/aDialogExec { exec } def "
    "/kxrows [ 0 1 49 { /kxi exch def kxi 2 mod 0 eq { << /type /stattext /text kxi 3 string cvs >> } "
    "  { << /type /check /text kxi 3 string cvs >> } ifelse } for ] def "
    "/kxc << /type /dialog /name (Combos) /bbox [100 100 300 300] "
    "0 << /type /combo /edit true /bbox [10 10 150 30] /height 90 /list [(red) (green) (blue)] /imm true "
    "/action { (sel ) print kxc 0 get /sel get 4 string cvs print (\\n) print } >> "
    "1 << /type /scrollbox /dbox [5 25 95 95] /rowheight 10 /rowspacing 2 /items kxrows >> >> aDialog def";
