#include <cstdio>

#include "fe/file.h"
#include "tools/info.h"

// "aGetInfo" ("O"): a non-null argument forces the palette open.
int aGetInfo(const FeObj* arg) {
  infoRefresh(arg && !feIs(arg, FeType::Null), arg);
  return 0;
}

// "aDump" ("OQ<group>").
int aDump(const FeObj* file, void* objOrGroup) {
  if (!file || !feIs(file, FeType::File)) return FE_TYPECHECK;
  std::FILE* out = feFileHandle(file);
  if (!out) return FE_IOERROR;
  return infoDump(out, objOrGroup);
}
