// The whole-file scan: line ends, line reading, and the index of Directory
// Entry and Parameter Data line positions kept in two temporary files.
#pragma once

#include <cstdint>
#include <cstdio>

// The line-end type from the start of the stream (IgesLineEnd); the stream
// is left where it was read to.
int32_t igesDetectLineEnd(FILE* in);
// Reads one line of the type into buf (kIgesLineBuf bytes, NUL-terminated,
// terminator not stored); the characters read, -1 at the end of the file.
int32_t igesReadLine(FILE* in, int32_t lineEnd, char* buf);
// Fills buf with blanks from `length` up to the record width and ends it.
void igesPadLine(char* buf, int32_t length);

// Creates both index files (unique names, created exclusively in the
// per-user folder) and their blocks; false when one cannot be made.
bool igesIndexOpen();
// Closes and deletes both files and frees the blocks, whatever was made.
void igesIndexClose();
bool fptrStore(int32_t stream, int32_t line, int32_t offset);
// 0 for a line number below 1 or beyond the lines stored, else 1.
int32_t fptrGet(int32_t stream, int32_t line, int32_t* offset);
bool fptrSave(int32_t stream);

// The line index's traffic since the last reset, for the benchmark: index
// blocks read back from their files, and seeks in the IGES file.
struct IgesIndexTraffic {
  int64_t blockLoads = 0;
  int64_t seeks = 0;
};
extern IgesIndexTraffic igesIndexTraffic;

enum IgesScanResult : int32_t { kIgesScanOk = 0, kIgesScanFailed = 1, kIgesScanAborted = 2 };
// Opens the file of igesState.path and scans it: section letters, counts,
// sequence checks, the index. Warnings and log lines as it goes.
int32_t igesReadFile();
// The same on a stream already open (igesState.in), for the fuzz target.
int32_t igesScanStream();
