// Named-attribute lists: short keys with text values, packed into one
// relocatable block per owner (a drawing object, a document's "$PARAMS").
#pragma once

#include <cstdint>

// The block: this header, entryCapacity entries, then textCapacity bytes of
// text. A null list is an empty one.
struct AttrList {
  uint16_t count;
  uint16_t entryCapacity;  // even
  uint16_t textUsed;
  uint16_t textCapacity;   // a multiple of 8
};
struct AttrEntry {
  uint8_t keyLength;  // below kAttrKeyMax
  uint8_t flags;
  uint16_t valueLength;
};

inline constexpr int32_t kAttrKeyMax = 32;          // keys are shorter
inline constexpr int32_t kAttrValueMax = 65535;
inline constexpr int32_t kAttrBlockLimit = 32768;   // blocks stay below it
// Entry flag: not changed by attribute puts nor the info palette. The other
// bits belong to the scripts.
inline constexpr uint8_t kAttrReadOnly = 0x01;

// Results besides 0: -1 not found, -2 null list.
inline constexpr int kAttrAbsent = -1;
inline constexpr int kAttrNoList = -2;

int attrListFind(const AttrList* list, const char* key, int32_t keyLength, int32_t* index, int32_t* textOffset);
// 0, or errNotFound for a null list or an index not below the count. The
// texts point into the block and are not NUL-terminated.
int attrListEntry(const AttrList* list, int32_t i, const char** key, int32_t* keyLength, const char** value,
                  int32_t* valueLength);
int attrListGet(const AttrList* list, const char* key, int32_t keyLength, const char** value,
                int32_t* valueLength, int32_t* found);
// 0; FE_LENGTHCHECK for a key of 32 bytes or more or a value over 65535;
// FE_LIMITCHECK when the block would reach 32768 bytes (nothing changes).
// A NUL in the key or value ends its copy; the rest of its place is zeroed.
int attrListPut(AttrList** slot, const char* key, int32_t keyLength, const char* value, int32_t valueLength);
int attrListDelete(AttrList** slot, const char* key, int32_t keyLength);
int attrListSetFlags(AttrList** slot, const char* key, int32_t keyLength, uint8_t mask, int32_t on);
int attrListTestFlags(AttrList** slot, const char* key, int32_t keyLength, uint8_t mask, int32_t* out);
// A null source frees the destination's list; a source without entries and
// text leaves it as it is.
int attrListCopy(const AttrList* src, AttrList** dst);
// Makes room for this many entries and text bytes, keeping the contents.
// A block that would reach 32768 bytes sets *error to FE_LIMITCHECK and
// leaves the list as it was.
AttrList* attrListGrow(AttrList** slot, int32_t entries, int32_t textBytes, int* error);
void attrListFree(AttrList** slot);
// Bytes of the block.
int32_t attrListBlockSize(const AttrList* list);

// A stored list is its header (0, 0, the count and textUsed; all 0 for a
// null list) followed by each entry's key and value in order (attrListEntry);
// entry flags are not stored.
//
// Reading a stored list: the header's fields, then each stored entry, then
// the end. The slot gets the list only when every entry agreed with the
// header; an oversized or inconsistent list is read to its end and dropped.
struct AttrListLoad {
  AttrList* list;
  int32_t count;     // entries the header declares
  int32_t textSize;  // text bytes it declares
  int32_t entriesRead;
  int32_t textRead;
  int error;         // the first fault met, 0 while the list is sound
};
// Frees the slot's list. Returns how many entries follow in the record (0
// when the first field is not 0), or errBadData for a negative count or size.
int attrListLoadBegin(AttrListLoad* load, AttrList** slot, int32_t first, int32_t count, int32_t textSize);
void attrListLoadEntry(AttrListLoad* load, const char* key, int32_t keyLength, const char* value,
                       int32_t valueLength);
// 0 with the list in the slot (null for an empty one); FE_LIMITCHECK for an
// oversized list or errBadData for one whose entries disagreed with its
// header, the slot then left null.
int attrListLoadEnd(AttrListLoad* load, AttrList** slot);
