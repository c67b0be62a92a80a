// The command keys and the menu the program test's script makes; the unit
// test draws the same pull-down headless for the reference image.
#pragma once

namespace kxvfb {

// Defined at top level, before the shipped script writes the image.
inline constexpr char kKeysScript[] = "[ /(cmd+shift+F5) 30 /(cmd+Q) 162 ] aCmdKeys";
// Made in "start": the item with help id 30 writes a line to kxOut.
inline constexpr char kMenuScript[] =
    "/kxtools [/name /(Tools) 1 [/text /(Redraw) /helpid 30 /proc { kxOut /(redraw ran\\n) writestring kxOut "
    "flushfile }] 2 [/text /(-)] 3 [/text /(Exit) /helpid 162 /proc { quit }]] aMenu def";

}  // namespace kxvfb
