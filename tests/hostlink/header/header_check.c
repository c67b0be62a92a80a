/* The interface header as a C plug-in sees it: it must build with warnings
   as errors, and its translator type must take a C function. */
#include "hostlink/hostlink.h"

static int32_t reader(const char* path, int32_t length, uint32_t option, void* io) {
  (void)path;
  (void)option;
  (void)io;
  return length > 0 ? 0 : 1;
}

int32_t hostlinkHeaderCheck(void);
int32_t hostlinkHeaderCheck(void) {
  XlateProc proc = reader;
  FeObj value;
  _Static_assert(sizeof(FeObj) == 16, "script values are 16 bytes");
  _Static_assert(sizeof(HatchLineSet) == 64, "a hatch line set is 64 bytes");
  _Static_assert(sizeof(FeArgSlot) == 16, "built-in slots are 16 bytes");
  (void)value;
  return proc("a", 1, 0, 0);
}
