// Shows the splash headless and writes its whole window, as its backing
// store holds it, to a binary PPM: the pixels the real program must show.
#include <cstdlib>
#include <fstream>

#include "app/pmw.h"
#include "app/uistart.h"
#include "base/message.h"
#include "fe/exec.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/surface.h"
#include "platform/win/user.h"
#include "ui/splash.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ::setenv("PLATFORM_BACKEND", "headless", 1);
  messageSeams.productInfo = appProductInfo;
  uiConnectFrame();
  if (feInitFresh() != 0) return 3;
  uiInit();
  uiBootWindow(1);
  HWND splash = uiBootWindowHandle();
  if (!splash) return 4;
  UpdateWindow(splash);
  const platform::gdi::Surface* store = platform::gdi::windowStore(splash);
  if (!store) return 5;
  RECT wr{};
  GetWindowRect(splash, &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  std::ofstream out(argv[1], std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = store->row(y)[x];
      char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
  uiBootWindow(0);
  uiExit();
  feClose();
  return out ? 0 : 6;
}
