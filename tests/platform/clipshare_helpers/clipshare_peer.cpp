// Helper process of the shared-clipboard test: the second headless process
// on PLATFORM_CLIPBOARD_FILE. Writes what the clipboard shows to FILE
// (cliptest::clipboardView), then copies TEXT to it and exits 0.
//   ClipSharePeer FILE TEXT
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/win/clipboard.h"
#include "tests/platform/clip_picture_util.h"

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  // A test that gave up on us must not wait on us for ever.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    _exit(3);
  }).detach();
  std::string view = cliptest::clipboardView();
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 101;
  std::fwrite(view.data(), 1, view.size(), f);
  if (std::fclose(f) != 0) return 102;

  size_t n = std::strlen(argv[2]) + 1;
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, n);
  std::memcpy(GlobalLock(text), argv[2], n);
  GlobalUnlock(text);
  if (!OpenClipboard(HWND{})) return 103;
  bool ok = EmptyClipboard() && SetClipboardData(CF_TEXT, HANDLE(text.v));
  return CloseClipboard() && ok ? 0 : 104;
}
