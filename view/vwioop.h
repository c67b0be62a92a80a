// The file built-ins of documents: save, open, the already-open check,
// import into the current document and export in an older revision.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

struct Doc;

// The open document the path names: an untitled one by its title in any
// case, a saved one by its absolute path exactly (this file system tells
// "A.kx6" from "a.kx6").
Doc* vwFindOpenDoc(const char* path, int32_t length);

// aWrite: the current document to the path (format version 6).
extern "C" int fileWrite(FeText path);
// aEdit: activates the document when it is open, else opens it.
extern "C" int fileRead(FeText path);
// aFileRead: opens the file without looking for an open copy.
int fileReadAgain(FeText path);
int aFileIsUnique(FeText path, int32_t* unique);
int aImportOmbrel(FeText path, int32_t curvesOnly, void** group);
int aExportTarvin(FeText path, void* group, int32_t whole, int32_t openFlags, int32_t version);
