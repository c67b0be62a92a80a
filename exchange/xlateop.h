// The script built-ins over the translator registry: running, listing and
// testing file names against the registered formats.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

// "aXlateIn" and "aXlateOut": the translator of that direction (the
// registration's constant) with the option word high << 24 | option; io is
// the result slot or the group. The callback's result, -1 without one.
int aXlateRun(int32_t direction, FeText name, FeText path, int32_t high, int32_t option, void* io);
// The two registrations' parameter lists around it.
int aXlateIn(int32_t direction, FeText name, FeText path, int32_t high, int32_t option, void** result);
int aXlateOut(int32_t direction, FeText name, FeText path, int32_t high, int32_t option, void* group);
// Pushes the names of the direction's translators, in table order.
int aXlateList(int32_t direction);
// Pushes copies of the array's strings and names, then name, pattern and type
// of each translator of the direction; FE_TYPECHECK for a non-array.
int aXlateFTypes(const FeObj* array, int32_t direction);
int aXlateTest(FeText path, FeText name, int32_t* out);
int aXlateTestFType(FeText path, FeText name, FeText fileType, int32_t* out);
int aFilePatMatch(FeText name, FeText pattern, int32_t* out);
// The writer's pattern; left unset without a writer.
int aXlateFileExtension(FeText name, FeText unused, FeTextOut* out);
// Bits 0x100, 0x200 and 0x400 of the writer entry; false without one.
int aXlateNeedsAccuracy(FeText name, int32_t* out);
int aXlateNeedsDataOption(FeText name, int32_t* out);
int aXlateNotWork(FeText name, int32_t* out);
