// Context-help mode and the help built-ins: pages of a help file, and files
// and addresses opened with the desktop's handler.
#pragma once

#include <cstdint>

// 1 enters help mode, 0 leaves it (the cursor is shown again when the mode
// changes); any other request only asks. Returns the mode before.
int32_t uiHelpMode(int32_t request);

// The help built-ins.
void helpInit();
