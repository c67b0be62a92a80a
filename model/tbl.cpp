/*
 * Keeps named entries in one growable array and finds them by a linear, case-blind scan. Creating
 * and looking up share one path, tblName2Num, which tblAdd and tblReName also use for their
 * checks; a name change clears the flag behind the cached name list, which is rebuilt when next
 * asked for. A table with a class number hands lookups and listing to that class instead of using
 * its own entries. Growth may move the array, so an entry pointer should not be kept across a
 * create.
 */
#include "model/tbl.h"

#include <cstring>
#include <string>
#include <string_view>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/message.h"
#include "base/strutil.h"
#include "fe/class.h"
#include "model/strlist.h"

// Entry numbers are positions in the entry array and never move: freeing an
// entry only empties its name, and growth adds zero-filled entries at the
// end. Every entry below count has a name string (possibly "").

namespace {

NamedTbl* noLayerTbl() { return nullptr; }

constexpr TblSeams kStandIns{.curLayerTbl = noLayerTbl};

NamedTbl* orLayers(NamedTbl* tbl) { return tbl ? tbl : tblSeams.curLayerTbl(); }

TblEntryHead* head(NamedTbl* tbl, int32_t n) {
  return reinterpret_cast<TblEntryHead*>(tbl->entries + static_cast<size_t>(n) * static_cast<size_t>(tbl->entrySize));
}

const char* nameOf(NamedTbl* tbl, int32_t n) {
  const char* s = head(tbl, n)->name;
  return s ? s : "";
}

// Works on the caller's own pointer and length, so a name made only of markers ends with length 0
// and is refused as empty.
void stripMarkers(const char** name, int32_t* length) {
  while (*length > 0 && tblIsMarker(**name)) ++*name, --*length;
}

void listEntries(void* data, StrListItemFn item, void* sink) {
  auto* tbl = static_cast<NamedTbl*>(data);
  for (int32_t n = 0; n < tbl->count; ++n) {
    const char* s = nameOf(tbl, n);
    if (*s == '.') item(sink, "", 0);
    else item(sink, s, static_cast<int32_t>(std::strlen(s)));
  }
}

bool candidateFree(NamedTbl* tbl, const char* candidate) {
  for (int32_t n = 0; n < tbl->count; ++n)
    if (alphacmp(nameOf(tbl, n), candidate) == 0) return false;
  return true;
}

}  // namespace

TblSeams tblSeams = kStandIns;
void tblSeamsReset() { tblSeams = kStandIns; }

NamedTbl* tblNew(int32_t maximum, int32_t entrySize) {
  NamedTbl* tbl = nullptr;
  uAllocT(&tbl, nullptr, 1);
  tbl->maximum = maximum >= 1 && maximum < kTblMaxEntries ? maximum : kTblMaxEntries;
  constexpr int32_t align = alignof(TblEntryHead);
  if (entrySize < static_cast<int32_t>(sizeof(TblEntryHead))) entrySize = sizeof(TblEntryHead);
  // With 8-byte alignment a size of 13 becomes (13 + 7) / 8 * 8 = 16.
  tbl->entrySize = (entrySize + align - 1) / align * align;
  return tbl;
}

void tblFree(NamedTbl** slot) {
  NamedTbl* tbl = *slot;
  if (!tbl) return;
  // Only the names are freed with the array; whatever the user bytes of an entry point to has to
  // be released by the caller beforehand.
  for (int32_t n = 0; n < tbl->count; ++n) strFree(&head(tbl, n)->name);
  uFree(&tbl->nameList);
  uFree(&tbl->entries);
  uFree(slot);
}

int tblName2Num(NamedTbl* tbl, const char* name, int32_t length, int32_t create, int32_t* out) {
  tbl = orLayers(tbl);
  if (!tbl) return errNoTable;
  if (tbl->cls)
    return objMeth(tbl->cls, objmNameToNum, tbl, reinterpret_cast<intptr_t>(name), length,
                   reinterpret_cast<intptr_t>(out));
  if (!name || length < 0) length = 0;
  stripMarkers(&name, &length);
  if (length == 0) return errBadName;
  int32_t lastFree = -1;
  for (int32_t n = 0; n < tbl->count; ++n) {
    const char* s = nameOf(tbl, n);
    // The scan goes on past a free entry, since the name may still exist further on; of several
    // free entries the last one is reused.
    if (!*s) lastFree = n;
    else if (alphaEq(s, std::string_view(name, static_cast<size_t>(length)))) {
      if (out) *out = n;
      return 0;
    }
  }
  if (!create) return errNotFound;
  int32_t n = lastFree;
  // Freed entries are taken first, so the array grows only when none is left and count has reached
  // capacity.
  if (n < 0) {
    if (tbl->count >= tbl->maximum) return errTableFull;
    if (tbl->count == tbl->capacity) {
      uint32_t cap = static_cast<uint32_t>(tbl->capacity);
      uAlloc(&tbl->entries, &cap, tbl->capacity + kTblGrowBy, tbl->entrySize);
      tbl->capacity = static_cast<int32_t>(cap);
    }
    n = tbl->count++;
  }
  // A reused entry keeps its user bytes: only the name changes.
  strMake(name, length, &head(tbl, n)->name);
  tbl->nameListValid = 0;
  if (out) *out = n;
  return 0;
}

int tblReName(NamedTbl* tbl, const char* oldName, int32_t oldLength, const char* newName, int32_t newLength) {
  tbl = orLayers(tbl);
  if (!tbl) return errNoTable;
  if (!newName || newLength < 0) newLength = 0;
  // An empty new name skips this check: renaming to "" is how an entry is freed. A name already
  // present is refused unless it is the entry's own, so "Wall" may become "WALL".
  if (newLength != 0 && tblName2Num(tbl, newName, newLength, 0, nullptr) != errNotFound) {
    bool itself = oldName && oldLength >= 0 &&
                  alphaEq(std::string_view(oldName, static_cast<size_t>(oldLength)),
                          std::string_view(newName, static_cast<size_t>(newLength)));
    if (!itself) return errNameExists;
  }
  int32_t n = 0;
  if (int rc = tblName2Num(tbl, oldName, oldLength, 0, &n)) return rc;
  // A class table answered the lookup; its entries are not held here.
  if (tbl->cls) return 0;
  strMake(newName, newLength, &head(tbl, n)->name);
  tbl->nameListValid = 0;
  return 0;
}

int tblAdd(NamedTbl* tbl, const char* name, int32_t length) {
  if (length == 0) return errBadName;
  // tblName2Num with create set returns an existing entry without complaint, so a duplicate has to
  // be looked for first.
  if (tblName2Num(tbl, name, length, 0, nullptr) == 0) return errNameExists;
  return tblName2Num(tbl, name, length, 1, nullptr);
}

void* tblEntry(NamedTbl* tbl, int32_t number) {
  if (!tbl || number < 0 || number >= tbl->count) return nullptr;
  return head(tbl, number);
}

int tblNum2Name(NamedTbl* tbl, int32_t number, const char** text, int32_t* length) {
  if (!tbl) return errNoTable;
  if (tbl->cls)
    return objMeth(tbl->cls, objmNumToName, tbl, number, reinterpret_cast<intptr_t>(text),
                   reinterpret_cast<intptr_t>(length));
  if (number < 0 || number >= tbl->count) {
    *text = "";
    *length = 0;
    return errNotFound;
  }
  *text = nameOf(tbl, number);
  *length = static_cast<int32_t>(std::strlen(*text));
  return 0;
}

const char* tblNameList(NamedTbl* tbl) {
  if (!tbl) return "";
  if (tbl->cls) {
    const char* result = "";
    objMeth(tbl->cls, objmNameList, tbl, reinterpret_cast<intptr_t>(&result));
    return result ? result : "";
  }
  if (!tbl->nameListValid) {
    strListMake(&tbl->nameList, &tbl->nameListCapacity, listEntries, tbl);
    tbl->nameListValid = 1;
  }
  return tbl->nameList;
}

void tblSetKeyFn(NamedTbl* tbl, TblKeyFn fn, TblKeyFn* old) {
  if (old) *old = tbl ? tbl->keyFn : nullptr;
  if (tbl && fn) tbl->keyFn = fn;
}

// Freed entries count as used, so a table reported full can still take a new name by reusing one.
int tblIsFull(const NamedTbl* tbl) { return tbl && tbl->count >= tbl->maximum ? 1 : 0; }

// Tries numbers in the template until no entry bears the result: 1 to 10, then 20, 30 and so on,
// looking below the first free multiple of ten. With 1 to 12 taken, 20 is free and the search from
// 11 gives 13. Candidates not returned are freed here.
int tblGenName(NamedTbl* tbl, const char* templ, int32_t templLength, char** name, int32_t* length) {
  *name = nullptr;
  *length = 0;
  tbl = orLayers(tbl);
  if (!tbl) return errNoTable;
  auto freeCandidate = [&](int32_t number) {
    std::string digits = std::to_string(number);
    const char* args[] = {digits.c_str()};
    char* candidate = uSubstArgs(templ, templLength, 1, args, nullptr);
    if (candidateFree(tbl, candidate)) return candidate;
    uFree(&candidate);
    return static_cast<char*>(nullptr);
  };
  // The first free number of the nine below a multiple of ten.
  auto belowTen = [&](int32_t d) {
    char* c = nullptr;
    for (int32_t k = d - 9; k < d && !c; ++k) c = freeCandidate(k);
    return c;
  };
  char* found = nullptr;
  for (int32_t k = 1; k <= 10 && !found; ++k) found = freeCandidate(k);
  // A taken multiple of ten stands for its whole run of ten: that run is
  // passed over without looking below it.
  int64_t multiples = static_cast<int64_t>(tbl->count) + 10;
  int64_t d = 20;
  for (int64_t i = 0; i < multiples && !found; ++i, d += 10) {
    if (char* c = freeCandidate(static_cast<int32_t>(d))) {
      found = belowTen(static_cast<int32_t>(d));
      if (found) uFree(&c);
      else found = c;
    }
  }
  if (!found) found = belowTen(static_cast<int32_t>(d));
  // Reached when every candidate was taken, as happens when the template's text does not change
  // with the number and an entry already has it.
  if (!found) return -1;
  *name = found;
  *length = static_cast<int32_t>(std::strlen(found));
  return 0;
}
