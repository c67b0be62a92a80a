// Sleeps for argv[1] milliseconds (default 10 s).
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  int ms = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return 0;
}
