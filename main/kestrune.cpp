// The program's entry: the arguments become the one command line the
// start-up parses, and the edition is chosen at build time.
#include <string>

#include "app/appinfo.h"
#include "app/tarvin.h"
#include "base/log.h"
#include "platform/testing.h"
#include "platform/win/user.h"

namespace {
// Without a display nothing can ever reach the queue once it runs dry (no
// window manager, no input script): the loop then ends as if closed.
void nothingCanArrive(const char* message) { print("Kestrune: %s; closing\n", message); }
}  // namespace

int main(int argc, char** argv) {
  platform::testing::setFailureHandler(nothingCanArrive);
#ifdef KX_EDITION_CUSTOM
  appSetEdition(kEditionCustom);
#else
  appSetEdition(kEditionStandard);
#endif
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!line.empty()) line += ' ';
    // A name with blanks travels quoted, as the document argument expects.
    if (arg.find_first_of(" \t") != std::string::npos && arg.front() != '"')
      line += '"' + arg + '"';
    else
      line += arg;
  }
  return WinMain(HINSTANCE{}, HINSTANCE{}, line.c_str(), SW_SHOW);
}
