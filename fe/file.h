// File values: the body behind a file value, character input with its own
// push-back, and the file operators.
#pragma once

#include <cstdint>
#include <cstdio>

#include "fe/argcode.h"
#include "fe/obj.h"

constexpr int32_t FE_FILE_PUSHBACK = 4;

struct FeFile {
  FeBodyHead head;
  char mode;            // 'r' or 'w'
  std::FILE* stream;    // null once closed
  int32_t pushed;       // characters in back, the last pushed on top
  int32_t back[FE_FILE_PUSHBACK];
};

// Fills feFileOps so that the generic operations reach file bodies.
void feFileInit();
// feFileInit and the executor's close-on-unwind; the file operators are
// registered through the core list.
void feFileOpsInit();
void feFileClose();

// A new literal file value over the stream (null: a file that is closed).
int feMakeFile(FeObj* v, std::FILE* stream, char mode);
// Opens the counted path as the "file" operator does: mode 'r' or 'w' in
// text mode; FE_INVALIDFILENAME for a missing file, FE_LIMITCHECK when too many files are open, FE_INVALIDFILEACCESS
// for any other failure.
int feFileOpen(const char* path, int32_t length, char mode, FeObj* out);
inline std::FILE* feFileHandle(const FeObj* v) { return v->file->stream; }
void feFileShut(FeFile* f);

int feFileGetc(FeObj* v, int32_t* ch);
int feFileUngetc(FeObj* v, int32_t ch);

// Operator handlers, registered by the core table with the signatures noted.
int feOpFile(FeText path, FeText mode, FeObj* out);       // "SS#O"
int feOpCloseFile(const FeObj* f);                         // "O"
int feOpRead(const FeObj* f);                              // "O"
int feOpWrite(const FeObj* f, int32_t byte);               // "Oi"
int feOpWriteString(const FeObj* f, const FeObj* s);       // "OO"
int feOpWriteHexString(const FeObj* f, const FeObj* s);    // "OO"
int feOpReadLine(const FeObj* f, const FeObj* buffer, FeObj* line, int32_t* more);  // "OO#OB"
int feOpFlushFile(const FeObj* f);                         // "O"
int feOpResetFile(const FeObj* f);                         // "O"
int feOpStatus(const FeObj* f, int32_t* open);             // "O#B"
int feOpBytesAvailable(const FeObj* f, int32_t* n);        // "O#I"
int feOpCurrentFile(FeObj* out);                           // "#O"
int feOpRun(FeText path);                                  // "S"
