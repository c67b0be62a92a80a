/* Translators for plug-ins in plain C: the callback type and the call that
   registers one. hostlink/hostlink.h repeats both for plug-ins; keep them
   the same (the hostlink tests include the two together). */
#ifndef KX_HOSTLINK_XLATE_H
#define KX_HOSTLINK_XLATE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A translator: the path as bytes and length (no NUL; copy it to keep it),
   the option word, and io (a reader's result slot, or the group a writer
   writes). 0 is success; any other value is raised as the built-in's
   error. */
typedef int32_t (*XlateProc)(const char* path, int32_t length, uint32_t option, void* io);

/* Registers a translator from ",Name,pattern,TYPE" (the first character is
   the separator); flags: low byte 1 reader, 0 writer; 0x100 needs accuracy,
   0x200 needs a data option, 0x400 not working. 0, or -1 for a descriptor
   with fewer than three fields. */
int32_t xlateLoad(const char* descriptor, XlateProc proc, int32_t flags);

#ifdef __cplusplus
}
#endif

#endif
