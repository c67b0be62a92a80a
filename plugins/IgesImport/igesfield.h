// Field readers: lines at an offset, fixed-column integers, free-format
// parameters (Hollerith strings, delimiters, the column limit), numbers, the
// Directory Entry's fields and the transform stack.
#pragma once

#include <cstdint>

// Reads the line at *offset into buf (kIgesLineBuf bytes), padded with
// blanks to the record width, and moves *offset to the next line; 1, or 0
// when the seek fails.
int32_t readstring(int32_t* offset, char* buf);
// Releases the file's bytes readstring read whole.
void igesImageFree();
// The integer of columns from + 1 to `to` (a half-open range from 0).
int32_t igesFieldInt(const char* line, int32_t from, int32_t to);
// The next free-format parameter of the record in buf into text
// (kIgesParamBuf bytes); *cursor is the column index, 0 once the record
// ended. Further lines are read as the column limit is reached.
void igesNextParam(int32_t* cursor, char* buf, char* text);
void igesParseInt(const char* text, int32_t* out);
// false (and 0) for a text that is no real of the file's form.
bool igesParseReal(const char* text, double* out);
bool igesIsNumber(const char* text);
// The remaining fields of the current entry from its first Directory Entry
// line; reads the second line at *offset (moved past it).
void igesReadEntry(const char* line, int32_t* offset);

// Pushes the current entry's transformation pointer when above 0.
void pushTForm();
int32_t igesStackDepth();
void igesSetStackDepth(int32_t depth);
// The 124 entity at the Directory Entry pointer as a 4 x 4 matrix (rows,
// last row 0 0 0 1); 1, or 0 for a pointer of 0 or less or one that cannot
// be fetched. The reader's position in its own record is kept.
int32_t readTransform(int32_t pointer, double* matrix);
// The Directory Entry of sequence number `seq` (its first line, and the
// form number of its second into *form when not null) and the first line of
// its Parameter Data with the cursor past the type; false when either is
// not indexed.
bool igesFetchEntity(int32_t seq, char* deLine, char* pdLine, int32_t* cursor, int32_t* form);
