/* A plug-in's C frame between the program's allocator and the place the
   out-of-memory abandon is caught, built as plug-ins are (C with unwind
   tables, -fexceptions). */
#include "hostlink/hostlink.h"

int32_t hostlinkAllocThroughC(int32_t count, int32_t* reached);
int32_t hostlinkAllocThroughC(int32_t count, int32_t* reached) {
  int32_t* block = 0;
  uint32_t capacity = 0;
  uAlloc(&block, &capacity, count, (int32_t)sizeof *block);
  *reached = 1;
  uFree(&block);
  return (int32_t)capacity;
}
