// Named tables: growable arrays of entries that each begin with a name,
// looked up case-blind, created on demand, renamed and freed in place, with
// a cached ";" list of their names. Layers and line fonts live in them.
#pragma once

#include <cstdint>

// Answers what an object refers to in a table (a layer table: the object's
// layer number).
using TblKeyFn = int32_t (*)(const void* obj);

struct NamedTbl {
  uint16_t cls;         // 0: entries held here; else the class answers 407 to 409
  int32_t count;        // entries in use, freed ones included
  int32_t capacity;     // entries allocated
  int32_t maximum;      // most entries allowed
  int32_t entrySize;    // bytes per entry, its name pointer first
  char* nameList;       // cached by tblNameList
  uint32_t nameListCapacity;
  int32_t nameListValid;
  TblKeyFn keyFn;
  uint8_t* entries;     // count × entrySize bytes, zero-filled when allocated
};

// Every entry starts with this: the table's own NUL-terminated copy of the
// name ("" for a freed entry). The entry's user bytes follow it.
struct TblEntryHead {
  char* name;
};

// The marker characters decorated layer lists put in front of names.
inline constexpr bool tblIsMarker(char c) {
  return c == '\x12' || c == static_cast<char>(0xCA) || c == static_cast<char>(0xA5);
}
inline constexpr int32_t kTblMaxEntries = 32767;
// Entries added at a time.
inline constexpr int32_t kTblGrowBy = 8;

// Services of modules that are not built yet.
struct TblSeams {
  // The current document's layer table: what a null table stands for.
  NamedTbl* (*curLayerTbl)();
};
extern TblSeams tblSeams;
void tblSeamsReset();

// A maximum outside 1..32766 allows 32767 entries. The entry size is raised
// to hold the name pointer and rounded up so each entry's pointer is aligned.
NamedTbl* tblNew(int32_t maximum, int32_t entrySize);
void tblFree(NamedTbl** tbl);

// Results are 0 or an error name (errNoTable, errBadName, errNotFound,
// errTableFull, errNameExists) or a class's own result. A null table stands
// for the current document's layer table.
extern "C" int tblName2Num(NamedTbl* tbl, const char* name, int32_t length, int32_t create, int32_t* out);
extern "C" int tblReName(NamedTbl* tbl, const char* oldName, int32_t oldLength, const char* newName, int32_t newLength);
int tblAdd(NamedTbl* tbl, const char* name, int32_t length);
// The name is the table's own string.
int tblNum2Name(NamedTbl* tbl, int32_t number, const char** text, int32_t* length);
// A new uAlloc'ed name the caller owns; -1 when none was free.
int tblGenName(NamedTbl* tbl, const char* templ, int32_t templLength, char** name, int32_t* length);

// The entry, or null for a null table or a number outside 0..count-1.
void* tblEntry(NamedTbl* tbl, int32_t number);
// Item i is entry i's name; internal (".") and freed entries are empty items.
const char* tblNameList(NamedTbl* tbl);
void tblSetKeyFn(NamedTbl* tbl, TblKeyFn fn, TblKeyFn* old);
int tblIsFull(const NamedTbl* tbl);
