/*
 * Stores short keys with text values in one contiguous block and finds them by linear scan, adding
 * up entry lengths to reach each text. Lookups, flag changes, replacement and deletion all start
 * from attrListFind, and whatever needs more room goes through attrListGrow, which may replace the
 * block and update the owner's slot. Pointers into a list therefore go stale after a put or a
 * growth. Loading is a separate three-step path: begin, one call per stored entry, then end, with
 * the list held in the load record until the end hands it to the slot.
 */
#include "model/attrlist.h"

#include <algorithm>
#include <cstring>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "fe/obj.h"

// A list is one block: the header, entryCapacity 4-byte entries (the first
// count in use, in insertion order), then the text area, where each used
// entry's key bytes are followed at once by its value bytes, entry after
// entry with no gaps. An entry's text offset is therefore the sum of the
// lengths before it. The whole block stays below kAttrBlockLimit bytes.

namespace {

AttrEntry* entriesOf(AttrList* list) { return reinterpret_cast<AttrEntry*>(list + 1); }
const AttrEntry* entriesOf(const AttrList* list) { return reinterpret_cast<const AttrEntry*>(list + 1); }
// The text start depends on entryCapacity, so raising that capacity shifts the text within the
// block; derive this pointer again after any growth.
char* textOf(AttrList* list) { return reinterpret_cast<char*>(entriesOf(list) + list->entryCapacity); }
const char* textOf(const AttrList* list) {
  return reinterpret_cast<const char*>(entriesOf(list) + list->entryCapacity);
}

int64_t blockBytes(int64_t entries, int64_t text) {
  return static_cast<int64_t>(sizeof(AttrList)) + entries * static_cast<int64_t>(sizeof(AttrEntry)) + text;
}

// Both fields are 16 bits or less, so the sum cannot overflow the int32_t.
int32_t entryBytes(const AttrEntry& e) { return e.keyLength + e.valueLength; }

// Copies up to n bytes, stopping at a NUL; the rest of the n bytes is zeroed.
void copyText(char* to, const char* from, int32_t n) {
  int32_t k = 0;
  // A null source copies nothing, and the memset then zeroes the whole place.
  if (from)
    for (; k < n && from[k]; ++k) to[k] = from[k];
  std::memset(to + k, 0, static_cast<size_t>(n - k));
}

bool badKey(int32_t keyLength) { return keyLength < 0 || keyLength >= kAttrKeyMax; }

}  // namespace

int32_t attrListBlockSize(const AttrList* list) {
  return list ? static_cast<int32_t>(blockBytes(list->entryCapacity, list->textCapacity)) : 0;
}

AttrList* attrListGrow(AttrList** slot, int32_t entries, int32_t textBytes, int* error) {
  AttrList* old = *slot;
  // Also the path for shrinking requests: capacities are not reduced, so spare room is reused by
  // later puts.
  if (old && old->entryCapacity >= entries && old->textCapacity >= textBytes) return old;
  int64_t entryCap = std::max<int64_t>(entries, old ? old->entryCapacity : 0);
  int64_t textCap = std::max<int64_t>(textBytes, old ? old->textCapacity : 0);
  // Rounding to an even entry count makes the 4-byte entries fill a multiple of 8 bytes, so the
  // text starts at a multiple of 8 from the block's start. A request for 3 entries and 13 text
  // bytes becomes 4 and 16: 8 + 16 + 16 = 40 bytes.
  entryCap = (entryCap + 1) & ~int64_t{1};
  textCap = (textCap + 7) & ~int64_t{7};
  // The arguments themselves are tested for a negative, since the maximum above has already raised
  // one to at least 0. The limit also keeps both capacities within their uint16_t fields.
  if (entries < 0 || textBytes < 0 || blockBytes(entryCap, textCap) >= kAttrBlockLimit) {
    // Written on failure and left alone on success, so callers must set it to 0 beforehand.
    if (error) *error = FE_LIMITCHECK;
    return old;
  }
  AttrList* list = nullptr;
  uAlloc(&list, nullptr, static_cast<int32_t>(blockBytes(entryCap, textCap)), 1);
  list->entryCapacity = static_cast<uint16_t>(entryCap);
  list->textCapacity = static_cast<uint16_t>(textCap);
  // Without an old block, count and textUsed are not written here; attrListLoadEntry counts on
  // textUsed starting at 0.
  if (old) {
    list->count = old->count;
    list->textUsed = old->textUsed;
    // Entries and text are copied separately because the text begins at a different offset when
    // entryCapacity has changed.
    std::memcpy(entriesOf(list), entriesOf(old), old->count * sizeof(AttrEntry));
    std::memcpy(textOf(list), textOf(old), old->textUsed);
    uFree(slot);
  }
  *slot = list;
  return list;
}

void attrListFree(AttrList** slot) { uFree(slot); }

int attrListFind(const AttrList* list, const char* key, int32_t keyLength, int32_t* index, int32_t* textOffset) {
  if (!list) return kAttrNoList;
  if (!key && keyLength > 0) return kAttrAbsent;
  const AttrEntry* e = entriesOf(list);
  const char* text = textOf(list);
  int32_t at = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    // Lengths are compared first, so a key that is a mere prefix of another does not match, and
    // neither does a negative or oversized length.
    if (e[i].keyLength == keyLength && std::memcmp(text + at, key, static_cast<size_t>(keyLength)) == 0) {
      if (index) *index = i;
      if (textOffset) *textOffset = at;
      return 0;
    }
    at += entryBytes(e[i]);
  }
  return kAttrAbsent;
}

int attrListEntry(const AttrList* list, int32_t i, const char** key, int32_t* keyLength, const char** value,
                  int32_t* valueLength) {
  if (!list || i < 0 || i >= list->count) return errNotFound;
  const AttrEntry* e = entriesOf(list);
  int32_t at = 0;
  for (int32_t k = 0; k < i; ++k) at += entryBytes(e[k]);
  const char* text = textOf(list) + at;
  if (key) *key = text;
  if (keyLength) *keyLength = e[i].keyLength;
  if (value) *value = text + e[i].keyLength;
  if (valueLength) *valueLength = e[i].valueLength;
  return 0;
}

int attrListGet(const AttrList* list, const char* key, int32_t keyLength, const char** value,
                int32_t* valueLength, int32_t* found) {
  int32_t i = 0, at = 0;
  // A null list and an absent key both end up as errNotFound here. The value outputs are required;
  // found may be null.
  if (attrListFind(list, key, keyLength, &i, &at) != 0) {
    *value = nullptr;
    *valueLength = 0;
    if (found) *found = 0;
    return errNotFound;
  }
  const AttrEntry& e = entriesOf(list)[i];
  *value = textOf(list) + at + e.keyLength;
  *valueLength = e.valueLength;
  if (found) *found = 1;
  return 0;
}

int attrListPut(AttrList** slot, const char* key, int32_t keyLength, const char* value, int32_t valueLength) {
  // A value that passes this test can still be too big for the block; attrListGrow then answers
  // FE_LIMITCHECK.
  if (badKey(keyLength) || valueLength < 0 || valueLength > kAttrValueMax) return FE_LENGTHCHECK;
  int32_t i = 0, at = 0;
  if (attrListFind(*slot, key, keyLength, &i, &at) == 0) {
    AttrList* list = *slot;
    int32_t oldLength = entriesOf(list)[i].valueLength;
    int32_t valueAt = at + keyLength;
    if (valueLength != oldLength) {
      int error = 0;
      // A shorter value passes straight through, as the capacity already suffices. A longer one
      // may move the block, so list is taken anew, while the offsets i, at and valueAt stay valid.
      list = attrListGrow(slot, list->count, list->textUsed - oldLength + valueLength, &error);
      if (error) return error;
      char* text = textOf(list);
      // Shifts the texts of all later entries to keep the area free of gaps. With textUsed 20,
      // valueAt 5 and a value going from 4 to 7 bytes, the 11 bytes at 9 move to 12 and textUsed
      // becomes 23.
      std::memmove(text + valueAt + valueLength, text + valueAt + oldLength,
                   static_cast<size_t>(list->textUsed - valueAt - oldLength));
      list->textUsed = static_cast<uint16_t>(list->textUsed - oldLength + valueLength);
      // Only the length changes, so the entry keeps its flags and its position.
      entriesOf(list)[i].valueLength = static_cast<uint16_t>(valueLength);
    }
    // The value is read after a possible growth and shift, so it must not point into this list's
    // own block.
    copyText(textOf(list) + valueAt, value, valueLength);
    return 0;
  }
  int32_t count = *slot ? (*slot)->count : 0;
  int32_t used = *slot ? (*slot)->textUsed : 0;
  int error = 0;
  // Nothing has been written yet, so a refusal leaves the list as it was.
  AttrList* list = attrListGrow(slot, count + 1, used + keyLength + valueLength, &error);
  if (error) return error;
  entriesOf(list)[count] = AttrEntry{static_cast<uint8_t>(keyLength), 0, static_cast<uint16_t>(valueLength)};
  char* text = textOf(list) + used;
  copyText(text, key, keyLength);
  copyText(text + keyLength, value, valueLength);
  list->count = static_cast<uint16_t>(count + 1);
  list->textUsed = static_cast<uint16_t>(used + keyLength + valueLength);
  return 0;
}

int attrListDelete(AttrList** slot, const char* key, int32_t keyLength) {
  if (badKey(keyLength)) return FE_LENGTHCHECK;
  int32_t i = 0, at = 0;
  if (int rc = attrListFind(*slot, key, keyLength, &i, &at)) return rc;
  AttrList* list = *slot;
  AttrEntry* e = entriesOf(list);
  // Taken before the entries close up, because e[i] then describes the next entry.
  int32_t gone = entryBytes(e[i]);
  char* text = textOf(list);
  // With textUsed 20, an entry at 5 and 6 bytes gone, the 9 bytes at 11 move down to 5. The block
  // keeps its capacity.
  std::memmove(text + at, text + at + gone, static_cast<size_t>(list->textUsed - at - gone));
  std::memmove(e + i, e + i + 1, (list->count - i - 1) * sizeof(AttrEntry));
  list->count = static_cast<uint16_t>(list->count - 1);
  list->textUsed = static_cast<uint16_t>(list->textUsed - gone);
  return 0;
}

// attrListPut and attrListDelete do not look at flags, so a caller that honours kAttrReadOnly has
// to test it first.
int attrListSetFlags(AttrList** slot, const char* key, int32_t keyLength, uint8_t mask, int32_t on) {
  int32_t i = 0;
  if (int rc = attrListFind(*slot, key, keyLength, &i, nullptr)) return rc;
  uint8_t& flags = entriesOf(*slot)[i].flags;
  flags = static_cast<uint8_t>(on ? flags | mask : flags & ~mask);
  return 0;
}

int attrListTestFlags(AttrList** slot, const char* key, int32_t keyLength, uint8_t mask, int32_t* out) {
  int32_t i = 0;
  int rc = attrListFind(*slot, key, keyLength, &i, nullptr);
  // Gives 1 when at least one bit of the mask is set; out stays untouched when the key is not
  // found.
  if (rc == 0 && out) *out = (entriesOf(*slot)[i].flags & mask) ? 1 : 0;
  return rc;
}

int attrListCopy(const AttrList* src, AttrList** dst) {
  if (!src) {
    attrListFree(dst);
    return 0;
  }
  if (src->count == 0 && src->textUsed == 0) return 0;
  // Must come before the counts are cleared: copying a list onto itself would otherwise empty its
  // own source.
  if (*dst == src) return 0;
  int error = 0;
  // Emptied first, so that growth does not copy what is about to be
  // replaced; put back when the source does not fit.
  AttrList saved = *dst ? **dst : AttrList{};
  if (*dst) (*dst)->count = (*dst)->textUsed = 0;
  AttrList* list = attrListGrow(dst, src->count, src->textUsed, &error);
  if (error) {
    // Restoring the header is enough, since a refused growth leaves the entries and text in place.
    if (*dst) **dst = saved;
    return error;
  }
  // Whole entries are copied, so flags travel with the list, unlike in a stored one.
  std::memcpy(entriesOf(list), entriesOf(src), src->count * sizeof(AttrEntry));
  std::memcpy(textOf(list), textOf(src), src->textUsed);
  list->count = src->count;
  list->textUsed = src->textUsed;
  return 0;
}

int attrListLoadBegin(AttrListLoad* load, AttrList** slot, int32_t first, int32_t count, int32_t textSize) {
  attrListFree(slot);
  *load = AttrListLoad{};
  if (first != 0) return 0;
  if (count < 0 || textSize < 0) return errBadData;
  load->count = count;
  load->textSize = textSize;
  if (count == 0 && textSize == 0) return 0;
  if (blockBytes(count, textSize) >= kAttrBlockLimit) load->error = FE_LIMITCHECK;
  else attrListGrow(&load->list, count, textSize, &load->error);
  // The count is returned even after an error, so that the caller still reads past every stored
  // entry.
  return count;
}

void attrListLoadEntry(AttrListLoad* load, const char* key, int32_t keyLength, const char* value,
                       int32_t valueLength) {
  // Counted even after a fault.
  int32_t n = load->entriesRead++;
  if (load->error) return;
  // The sum is taken in 64 bits so that a huge valueLength cannot wrap. Staying within textSize
  // also keeps the text inside the capacity reserved at the start.
  bool fits = n < load->count && !badKey(keyLength) && valueLength >= 0 &&
              static_cast<int64_t>(keyLength) + valueLength <= load->textSize - load->textRead;
  if (!fits || !load->list) {
    load->error = errBadData;
    return;
  }
  AttrList* list = load->list;
  char* text = textOf(list) + list->textUsed;
  copyText(text, key, keyLength);
  copyText(text + keyLength, value, valueLength);
  entriesOf(list)[n] = AttrEntry{static_cast<uint8_t>(keyLength), 0, static_cast<uint16_t>(valueLength)};
  list->count = static_cast<uint16_t>(n + 1);
  list->textUsed = static_cast<uint16_t>(list->textUsed + keyLength + valueLength);
  load->textRead += keyLength + valueLength;
}

int attrListLoadEnd(AttrListLoad* load, AttrList** slot) {
  // Catches a list that ends early: 3 entries declared and 2 read, or text bytes left over. An
  // earlier error is kept.
  if (!load->error && (load->entriesRead != load->count || load->textRead != load->textSize))
    load->error = errBadData;
  // The slot receives load->list just below, so a failed load relies on this free to null it.
  if (load->error) attrListFree(&load->list);
  attrListFree(slot);
  *slot = load->list;
  // Ownership has passed to the slot; clearing the record leaves a single owner.
  load->list = nullptr;
  return load->error;
}
