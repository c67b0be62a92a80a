#pragma once

#include <cstddef>
#include <cstdint>

// One fuzz target: its name (the file's, fuzz/<name>.cpp), its input entry
// and its start-up entry (null when it has none).
struct KxFuzzTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
  int (*init)(int* argc, char*** argv);
};

// Every target, ended by a row of nulls.
extern const KxFuzzTarget kxFuzzTargets[];
