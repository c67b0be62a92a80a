// Announces itself as a running program under its own name, as the program
// does at start-up, then sleeps for argv[1] milliseconds (default 10 s).
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/win/kernel.h"

int main(int argc, char** argv) {
  if (!platform::announceInstance()) return 3;
  int ms = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return 0;
}
