// Hatch pattern files: the common text format of named patterns, each a list
// of rows of numbers, turned into hatch styles for "aDefHatch".
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

struct Style;

inline constexpr int32_t kHatchPatLineMax = 255;  // characters of a line that count
inline constexpr int32_t kHatchPatRowMax = 16;    // numbers of a row

struct HatchPatRow {
  int32_t count;
  double v[kHatchPatRowMax];
};

// The numbers of one family row: their count (at most 16) in out->count.
void hatchPatParseRow(const char* line, HatchPatRow* out);

// A new hatch style (no references) of the rows, at least one; the warnings
// name the file path.
Style* hatchPatBuild(std::span<const HatchPatRow> rows, const char* path);

// Called for each pattern with rows, in file order, with its name and its
// new style (no references yet).
using HatchPatFn = void (*)(const char* name, int32_t length, Style* style, void* data);

// Reads every pattern of the open file; path is for the warnings.
void hatchPatReadFile(std::FILE* file, const char* path, HatchPatFn fn, void* data);
// Opens the counted path as text and reads it: 0, or -1 when it does not open.
int hatchPatRead(const char* path, int32_t length, HatchPatFn fn, void* data);
