// Writes the image the real program reads: start-up runs from the text
// sources exactly as in the program, and once it is ready the image goes to
// the path given. Exit code 0 when it was written.
#include <string>

#include "app/appinfo.h"
#include "app/pmw.h"
#include "app/tarvin.h"
#include "base/sysbase.h"
#include "fe/newbio.h"
#include "platform/testing.h"

namespace {
const char* target;
int written = -1;
void writeWhenReady(const char* step) {
  if (std::string(step) != "ready") return;
  written = feBWrite(target);
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}
void nothingCanArrive(const char*) {}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  target = argv[1];
  platform::testing::setFailureHandler(nothingCanArrive);
  appSetEdition(kEditionStandard);
  aSetPgmPath(kxPath(KX_PROGRAM_DIR, "/"));  // the program's folder, not the helper's
  appSeams.trace = writeWhenReady;
  WinMain(HINSTANCE{}, HINSTANCE{}, "-f", SW_SHOW);
  return written == 0 ? 0 : 1;
}
