// Plain-text files are outside input: each input is imported into a new
// text (the first byte's bit 2 chooses the insertion mode), once into a
// text that already holds characters, and the texts are freed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fe/exec.h"
#include "fuzz/file_input.h"
#include "model/ctm.h"
#include "model/gobj.h"
#include "platform/testing.h"
#include "tests/view/vwio_classes.h"
#include "text/txapi.h"
#include "text/txobj.h"
#include "text/txport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("textimport");
  gobjectSeams.textInit = txClassInit;
  if (!vwio_classes::start()) std::abort();
  if (feExecute("/aTextUpdateNameArray { } def") != 0) std::abort();
  ctmInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_input::write(data, size)) return 0;
  const std::string& p = fuzz_input::path();
  const int32_t mode = size > 0 ? data[0] & kTxImportJoinLines : 0;
  for (const char* start : {"", "held\nbefore"}) {
    GObj* obj = txMakeTextBox(start, static_cast<int32_t>(std::char_traits<char>::length(start)), 3, 1, nullptr,
                              nullptr);
    if (!obj) continue;
    txImportFile(txOf(obj), p.c_str(), static_cast<int32_t>(p.size()), mode);
    objFree(obj);
  }
  platform::testing::clearAnswers();
  return 0;
}
