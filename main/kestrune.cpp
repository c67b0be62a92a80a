// The standard edition's entry point.
#include <cstdio>

int main() {
  std::puts("Kestrune: the program's start-up is not built yet; the platform layer and the core services are, and run under the test suite (./test.sh).");
  return 0;
}
