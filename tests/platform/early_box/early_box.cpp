// A program whose first call to the layer is a message box, before it has
// made any window: the box must come up on the display named by DISPLAY.
// Its exit status is the button chosen.
#include "platform/win/user.h"

int main() { return MessageBoxA(HWND{}, "Before any window", "Early box", MB_OKCANCEL); }
