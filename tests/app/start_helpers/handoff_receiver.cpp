// An instance of the program that records the documents handed to it: it
// starts as the program does, marks when it is ready, writes each document
// it is asked to open to the record file and then closes.
#include <fstream>
#include <string>

#include "app/appinfo.h"
#include "app/pmw.h"
#include "app/tarvin.h"
#include "base/sysbase.h"
#include "platform/testing.h"

namespace {
std::string record;
void markReady(const char* step) {
  if (std::string(step) == "ready") std::ofstream(record + ".ready") << "ready\n";
}
int recordOpen(const char* name, int32_t length) {
  std::ofstream(record, std::ios::app) << std::string(name, static_cast<size_t>(length)) << "\n";
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  record = argv[1];
  appSetEdition(kEditionStandard);
  aSetPgmPath(kxPath(KX_PROGRAM_DIR, "/"));
  appSeams.trace = markReady;
  appSeams.fileRead = recordOpen;
  return WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW);
}
