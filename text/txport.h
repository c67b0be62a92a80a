// Plain text in and out of a text object: a file typed in at the caret of
// the edited text chunk by chunk, and a text's characters written to a
// file that replaces the old one only once it is whole.
#pragma once

#include <cstdint>
#include <string>

#include "text/txobj.h"

// Import reads at most this many bytes, in chunks of kTxImportChunk, and
// spins the busy cursor by kTxImportSpin units around each chunk.
inline constexpr int32_t kTxImportMax = 32768;
inline constexpr int32_t kTxImportChunk = 256;
inline constexpr int32_t kTxImportSpin = 32;

// Import mode bit passed to the insertion mode: a single line break is a space.
inline constexpr int32_t kTxImportJoinLines = 2;

// Export flags: only the selection, and the lines as laid out.
inline constexpr int32_t kTxExportSelection = 1;
inline constexpr int32_t kTxExportLines = 2;
// Export status: the selection was empty and nothing was written.
inline constexpr int32_t kTxExportEmptySelection = 2;

// The file calls of an export, so that tests can make each one fail. open
// creates a new file exclusively (the descriptor or -1); commit flushes it
// to the disk; rename replaces the target (true on success).
struct TxFileSeams {
  int (*open)(const char* path);
  int (*write)(int fd, const void* buffer, uint32_t count);
  int (*commit)(int fd);
  int (*close)(int fd);
  bool (*rename)(const char* from, const char* to);
};
extern TxFileSeams txFileSeams;
void txFileSeamsReset();

// Inserts the file (at most kTxImportMax bytes, warning when longer) at the
// caret of the edited text as typed characters, C0 control bytes other than
// TAB, CR and LF dropped. mode & kTxImportJoinLines becomes the insertion
// mode; afterwards it is 1 again. A user interrupt stops after the chunk
// being inserted. 0; -1 when the file cannot be read; FE_LIMITCHECK when a
// paragraph would pass its length (what came before stays).
int32_t txImportFile(TextObj* text, const char* path, int32_t length, int32_t mode);

// The characters an export writes: the paragraphs joined by LF, or with
// kTxExportLines each laid-out line ending in LF and one more LF between
// paragraphs. A text without cached lines is measured for its lines.
void txExportString(TextObj* text, int32_t flags, std::string* out);

// Writes the text (its selection with kTxExportSelection) to the file,
// replacing it whole or not at all. 0, with *status kTxExportEmptySelection
// when the selection was empty (the file is then left empty); -1 when the
// file cannot be created; 1 when a write, flush, close or rename failed
// (the old file stays as it was).
int32_t txExportFile(TextObj* text, const char* path, int32_t length, int32_t flags, int32_t* status);

// Writes the characters to a new sibling of the target made exclusively,
// which replaces the target only when every call on it succeeded: 0; -1
// when no sibling can be made; 1 when a write, flush, close or rename
// failed (the sibling is removed, the target stays as it was).
int32_t txWriteReplacing(const std::string& target, const std::string& chars);
