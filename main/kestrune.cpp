// The program's entry: the arguments become the one command line the
// start-up parses, and the edition is chosen at build time.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/appinfo.h"
#include "app/tarvin.h"
#ifdef KX_EDITION_CUSTOM
#include "custom/custom.h"
#endif
#include "base/log.h"
#include "platform/testing.h"
#include "platform/win/kernel.h"
#include "platform/win/user.h"

namespace {
// Without a display nothing can ever reach the queue once it runs dry (no
// window manager, no input script): the loop then ends as if closed, and
// the terminal is the one place left to say why.
void nothingCanArrive(const char* message) { std::fprintf(stderr, "Kestrune: %s; closing\n", message); }
}  // namespace

int main(int argc, char** argv) {
  platform::heapOnHugePages();
  // The log's lines are traces for developers; without a console or a log
  // file they reach the terminal only when asked for.
  uLogSetTerminal(std::getenv("KESTRUNE_TRACE") != nullptr);
  platform::testing::setFailureHandler(nothingCanArrive);
#ifdef KX_EDITION_CUSTOM
  appSetEdition(kEditionCustom);
  customInit();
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
