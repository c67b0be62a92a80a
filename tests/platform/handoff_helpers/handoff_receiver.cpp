// Helper process of the hand-off tests: owns a top-level "mpKestrune" window
// and sits in its message loop. The first WM_COPYDATA is written to FILE
// (dwData as 8 little-endian bytes, then the bytes) and answered with
// cbData * 100 + 7; the window is destroyed within the call and the program
// exits 0.
//   HandoffReceiver FILE
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/testing.h"
#include "platform/win/user.h"

namespace {

const char* outFile = nullptr;

LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    FILE* f = std::fopen(outFile, "wb");
    if (!f) return 0;
    for (int i = 0; i < 8; ++i) std::fputc(static_cast<int>((cds->dwData >> (8 * i)) & 0xFF), f);
    std::fwrite(cds->lpData, 1, cds->cbData, f);
    std::fclose(f);
    DestroyWindow(hwnd);  // closing inside the call must not end the delivery
    return static_cast<LRESULT>(cds->cbData) * 100 + 7;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  outFile = argv[1];
  // A test that gave up on us must not leave us holding its output pipe.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    _exit(3);
  }).detach();
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "mpKestrune";
  if (!RegisterClassA(&wc)) return 101;
  if (!CreateWindowExA(0, "mpKestrune", "Main", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, HWND{}, HMENU{}, HINSTANCE{}, nullptr))
    return 102;
  platform::testing::setWaitForPeers(true);
  MSG m;
  while (GetMessageA(&m, HWND{}, 0, 0) > 0) DispatchMessageA(&m);
  return static_cast<int>(m.wParam);
}
