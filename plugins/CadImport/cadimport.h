// Claris CAD import, the plug-in's entry: the registration of the reader
// and the translator callback that runs one import.
#pragma once

#include <cstdint>

extern "C" {
// Export 1: registers ",Claris CAD,*,CAD2" as a reader; what the
// registration answers.
int32_t cadimport_init(void);
// The translator callback: reads the drawing at the counted path into a
// group left in *(group slot) io. A drawing that cannot be read leaves the
// slot alone and answers its error code (the file does not open, neither
// magic, a header cut short, a length past the end); otherwise 0.
int32_t cadReadCallback(const char* path, int32_t length, uint32_t option, void* io);
}
