// Helper process for the kernel tests.
//   KxPeer sleep MS                      sleeps, exits 0
//   KxPeer announce MS                   announces itself as a running program,
//                                        sleeps, exits 0
//   KxPeer list MS                       lists the announced programs over and
//                                        over for MS, exits 0
//   KxPeer exit CODE                     exits with CODE
//   KxPeer args FILE ARG...              writes each ARG followed by a NUL to FILE
//   KxPeer send CLASS DWDATA HEXBYTES    sends one packet; exits with the result,
//                                        or 200 when the send failed
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/src/xproc.h"
#include "platform/win/kernel.h"

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  std::string mode = argv[1];
  if (mode == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return 0;
  }
  if (mode == "announce") {
    if (!platform::announceInstance()) return 103;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return 0;
  }
  if (mode == "list") {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[2]));
    while (std::chrono::steady_clock::now() < end) CloseHandle(platform::createInstanceSnapshot());
    return 0;
  }
  if (mode == "exit") return std::atoi(argv[2]);
  if (mode == "args") {
    FILE* f = std::fopen(argv[2], "wb");
    if (!f) return 101;
    for (int i = 3; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f);
    return std::fclose(f) == 0 ? 0 : 102;
  }
  if (mode == "send" && argc == 5) {
    std::vector<BYTE> bytes;
    for (const char* h = argv[4]; h[0] && h[1]; h += 2) {
      char pair[3] = {h[0], h[1], 0};
      bytes.push_back(static_cast<BYTE>(std::strtoul(pair, nullptr, 16)));
    }
    auto r = platform::xproc::send(argv[2], std::strtoull(argv[3], nullptr, 0), bytes);
    return r ? static_cast<int>(*r) : 200;
  }
  return 100;
}
