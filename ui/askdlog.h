// The yes/no/cancel question box of the scripts.
#pragma once

#include <cstdint>
#include <string>

#include "fe/argcode.h"
#include "fe/obj.h"

// "aAskDlog" ([key value ...]): "title" and "message" (a later pair wins);
// 1 Yes or OK, 0 No, -1 Cancel, -2 anything else.
int uiOpAskDlog(const FeObj* pairs, int32_t* answer);

// "aAlertBox" (message): the message in a box with OK alone, owned by the
// main frame window and titled with the program title; it waits for the OK.
int uiOpAlertBox(FeText message);
// The same box from native code.
void uiAlert(const std::string& text);
