// The scanner over script text, which may come from any file a user opens
// with run or token.
#include <cstdint>
#include <cstring>

#include "fe/dict.h"
#include "fe/name.h"
#include "fe/obj.h"
#include "fe/scan.h"
#include "fe/stack.h"
#include "fe/string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > FE_STRING_MAX) return 0;
  feSeams.message = [](const char*) {};
  feStacksInit();
  FeObj systemdict, userdict, key, value;
  feMakeDict(&systemdict, 50);
  feMakeDict(&userdict, 50);
  fePushCopy(&feDictStack, &systemdict);
  fePushCopy(&feDictStack, &userdict);
  feMakeName(&key, "x", 1);
  feMakeInt(&value, 1);
  feDictDef(&key, &value);

  FeObj source;
  feMakeString(&source, data, static_cast<int32_t>(size));
  for (;;) {
    FeObj token;
    if (feScanNext(&source, &token) != 0) break;
    feFree(&token);
  }
  feFree(&source);
  feFree(&systemdict);
  feFree(&userdict);
  feStacksClose();
  feScanClose();
  feNameClose();
  return 0;
}
