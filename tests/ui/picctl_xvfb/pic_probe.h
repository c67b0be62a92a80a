// The dialog both sides of the picture Xvfb test make: a cue picture whose
// entries print, a slider whose action prints the part hit, and a
// thermometer the picture's "draw" fills to 40 after every paint.
#pragma once

inline constexpr const char* kPicProbeScript =
    "/aDialogExec { exec } def "
    "/kxd << /type /dialog /name (Pictures) /bbox [100 100 300 200] "
    "0 << /type /pic /bbox [10 10 50 40] /graphic /framerect /pattern <AA55AA55AA55AA55> /cue true "
    "/down { (pic down) print } /up { (pic up) print } /draw { kxd [2 /value] 40 aput } >> "
    "1 << /type /slider /bbox [10 60 190 76] "
    "/action { (slider part ) print kxd 1 get /part get 4 string cvs print ( value ) print "
    "kxd 1 get /value get 4 string cvs print (\\n) print } >> "
    "2 << /type /therm /bbox [60 10 190 30] /color 4 >> >> aDialog def";
