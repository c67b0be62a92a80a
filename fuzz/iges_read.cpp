// The IGES reader over any bytes: the scan and its line index, the Global
// section, the view table and the pass over the Directory Entries with the
// curve and surface readers and their placement, the notes, dimensions and
// structure entities (texts measured without fonts), as an import runs them.
// Warnings answer at once; the log, the index files and the error log go to
// a private folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/log.h"
#include "classes/fill.h"
#include "dimension/adimen.h"
#include "dimension/arclendi.h"
#include "dimension/dimen.h"
#include "dimension/ldimen.h"
#include "fe/exec.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/style.h"
#include "model/gobject.h"
#include "platform/testing.h"
#include "plugins/IgesImport/igesin.h"
#include "plugins/IgesImport/igesscan.h"
#include "plugins/IgesImport/igesstate.h"
#include "tests/plugins/iges_world.h"
#include "text/txobj.h"

namespace {

bool dropLog(const char*, int32_t) { return true; }
void answerNothing(const char*) {}

bool start() {
  setenv("PLATFORM_BACKEND", "headless", 1);
  std::string dir = "/tmp/kxfuzzigesXXXXXX";
  if (!mkdtemp(dir.data())) std::abort();
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  logSeams.consoleWrite = dropLog;
  platform::testing::setFailureHandler(answerNothing);
  if (feInitFresh() != 0) std::abort();
  // The first enumerator starts the group module.
  if (grpDefEnum("all", [](GrpEnumCb, void*, int32_t) { return 0; }, 0) != 0) std::abort();
  // The classes of the curves, texts and dimensions the readers make.
  gobjectSeams.textInit = txClassInit;
  gobjectSeams.dimInit = dimInit;
  gobjectSeams.dimClose = dimClose;
  dimSubclassSeams.ldimenInit = ldimenInit;
  dimSubclassSeams.adimenInit = adimenInit;
  dimSubclassSeams.arclendiInit = arclendiInit;
  styleClassInit();
  if (feExecute("/aTextUpdateNameArray { } def /aAngularDimUpdateNameArray { } def "
                "/aLinearDimUpdateNameArray { } def /aRadialDimUpdateNameArray { } def "
                "/aFillUpdateNameArray { } def") != 0)
    std::abort();
  if (!iges_world::startCurveClasses()) std::abort();
  fillInit();
  if (feExecute("/aThermPost { } def /aThermUpdate { pop } def /aThermUnpost { } def") != 0) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = start();
  (void)ready;
  FILE* stream = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::tmpfile();
  if (!stream) return 0;
  igesStateReset();
  static char path[] = "fuzz.igs";
  igesState.path = path;
  igesState.in = stream;
  grpBegin();
  igesReadScanned(igesScanStream());
  objFree(grpEnd());
  igesState.path = nullptr;
  return 0;
}
