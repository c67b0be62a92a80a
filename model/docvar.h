// Document variables: the value records that carry interpreter values in
// document files, and the registry of preference variables whose owners
// read and write them in a document's variable section.
#pragma once

#include <cstdint>
#include <initializer_list>

struct FeObj;
struct IOStream;

// The kind that opens every value record.
enum FeValueKind : int32_t {
  kFeValNone = 0,
  kFeValBool = 1,
  kFeValInt = 2,
  kFeValReal = 3,
  kFeValName = 4,
  kFeValString = 5,
  kFeValArray = 6,
  kFeValDict = 7,
};

// What a value record may hold; a record beyond them is refused on both
// sides, so that a damaged file cannot ask for a huge body or deep recursion.
inline constexpr int32_t kFeValArrayMax = 32767;
inline constexpr int32_t kFeValDictMax = 3072;
inline constexpr int32_t kFeValStringMax = 65535;
inline constexpr int32_t kFeValDepthMax = 64;
// Names and strings are stored as 'S' from this format version on.
inline constexpr int32_t kFeValCountedVersion = 5;

// Writes the value record; without a stream only checks that it could be
// written. 0, or -1 for a value that cannot be (logged).
int32_t feWrite(const FeObj* v, IOStream* s);
// Reads one value record into *out (which holds nothing on entry); 0, or -1
// with *out left empty.
int32_t feRead(FeObj* out, IOStream* s);

// Variable records (type 0, the name as counted characters first). Reads
// the next record's head: 0 with the name, where its body starts and its
// length; or the abort's code (errBadData, "Tfile corrupted in var section")
// at the end of the file, at a record of another type or at a length beyond
// the file.
int32_t docVarRecordHead(IOStream* s, char (&name)[256], int64_t* start, int32_t* length);
// Moves to the record's end; false when the seek failed (the stream is
// aborted with errBadData, "TBad seek").
bool docVarRecordSkip(IOStream* s, int64_t end);

// A preference variable's owner: reads or writes the value of `name` for the
// document, with ioFormat, in either direction.
using DocVarFn = int32_t (*)(const char* name, void* doc, IOStream* s);

// The stream flag of a view import: the reader's own 0x10 for it is the
// engine's lock bit on a stream, so the reader carries it here instead.
inline constexpr uint32_t kDocVarViewImport = 0x10000;
// Whether a handler applies program-wide settings from (or writes them to)
// the stream: the preferences document's, and never a view import's.
bool docVarGlobalsApply(const IOStream* s);

// Appends each name with its handler to the registry, in order.
void docVarDef(DocVarFn handler, std::initializer_list<const char*> names);
// The handler registered for the name, or null.
DocVarFn docVarFind(const char* name);
// Calls fn for every registered name in registration order.
void docVarEach(void (*fn)(const char* name, DocVarFn handler, void* user), void* user);
void docVarClose();
