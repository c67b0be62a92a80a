// The start-up splash: a picture and the program's about text in a window of
// class "bootwin", centred on the screen while the interface starts; the
// version and about texts for scripts.
#pragma once

#include <cstdint>

#include "platform/win/user.h"

// The icon size setting ("/Icons/IconsType"), read again each time the
// splash is shown or removed; the picture controls draw by it.
extern int32_t largeIconsSetting;

// The resource name of the splash picture.
inline constexpr char kSplashBitmap[] = "bootsplash_kestrune";

// What the splash needs of the frame, built above; the least defaults do
// nothing.
struct SplashSeams {
  int32_t (*showSpin)();
  int32_t (*hideSpin)();
  // Dispatches every pending message through the main loop's filter.
  void (*pumpMessages)();
};
extern SplashSeams splashSeams;
void splashSeamsReset();

// Shows (true) or removes (false) the splash; a second show or a removal
// without a splash changes nothing.
void uiBootWindow(int32_t show);
// While the splash is up (the frame's activation asks).
bool uiBootWindowShown();
HWND uiBootWindowHandle();
// The about text with the version in place of "^0", built once.
const char* uiBootText();

// The top of the text area, in pixels: an edition constant, 275 until
// the edition sets it; the next splash shown uses it.
void uiSplashSetTextTop(int32_t top);

// "aVersion", "aBootText", "aBootWindow".
void splashInit();
