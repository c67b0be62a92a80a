// Claris CAD import, the plug-in's entry.
#include "plugins/CadImport/cadimport.h"

#include "plugins/CadImport/cadconvert.h"
#include "plugins/CadImport/cadfile.h"
#include "plugins/CadImport/cadhost.h"

namespace {

// One import at a time, on the program's main thread.
CadReader* current = nullptr;

}  // namespace

int32_t cadimport_init(void) { return xlateLoad(",Claris CAD,*,CAD2", cadReadCallback, 1); }

int32_t cadReadCallback(const char* path, int32_t length, uint32_t option, void* io) {
  (void)option;
  char* copy = nullptr;
  feCString(&copy, path, length);
  current = cadReaderOpen(copy);
  int32_t result = 0;
  if (!cadReaderParse(current, copy)) {
    result = current->failure;
  } else if (!cadReadObjects(current)) {
    result = kCadBadData;
  } else {
    grpBegin();
    cadConvertAll(&current->doc);
    *static_cast<Group**>(io) = grpEnd();
  }
  cadReaderClose(current);
  current = nullptr;
  uFree(&copy);
  return result;
}
