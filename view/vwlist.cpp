/*
 * Links, unlinks and gathers members of singly linked lists without knowing their types. The
 * descriptor in each member gives the byte offsets through which its next pointer, its owner and
 * the owner's head are reached. A member's owner must therefore be set before it is inserted or
 * unlinked. Inserting and unlinking change links only and take or drop no references.
 */
#include "view/vwlist.h"

#include <cstring>
#include <vector>

#include "base/log.h"
#include "fe/array.h"
#include "view/doc.h"
#include "view/vwobj.h"

const ListLink kVwSheetLink = VW_LIST_LINK(Sheet, next, doc, Doc, sheets);
const ListLink kVwModelLink = VW_LIST_LINK(Model, next, doc, Doc, models);

namespace {

// Fields are reached through their offsets; copying the bytes keeps that
// well defined whatever the member's type.
void* field(const void* rec, size_t at) {
  void* p;
  std::memcpy(&p, static_cast<const char*>(rec) + at, sizeof p);
  return p;
}
void setField(void* rec, size_t at, void* p) { std::memcpy(static_cast<char*>(rec) + at, &p, sizeof p); }

const ListLink* linkOf(const void* member) {
  const ListLink* link = member ? static_cast<const ListLink*>(field(member, kListLinkAt)) : nullptr;
  if (!link) panic("bad vsd");
  return link;
}

}  // namespace

int vwListInsert(void* member, int32_t position) {
  const ListLink* link = linkOf(member);
  if (!link) return -1;
  char* owner = static_cast<char*>(field(member, link->owner));
  if (!owner) return kVwNoOwner;
  void* first = field(owner, link->head);
  if (position == 0 || !first) {
    setField(member, link->next, first);
    setField(owner, link->head, member);
    return 0;
  }
  // Negative positions count as past the end.
  void* after = first;
  // Position 1 skips the loop and links after the first member; position 2 steps once and links
  // after the second.
  for (uint32_t n = 1; n < static_cast<uint32_t>(position); ++n) {
    void* next = field(after, link->next);
    if (!next) break;
    after = next;
  }
  setField(member, link->next, field(after, link->next));
  setField(after, link->next, member);
  return 0;
}

int vwListUnlink(void* member) {
  const ListLink* link = linkOf(member);
  if (!link) return -1;
  char* owner = static_cast<char*>(field(member, link->owner));
  // A slot is a record plus an offset, so removing the head needs no case of its own.
  if (!owner) return kVwNoOwner;
  // The slot that points at the current member: the head, then each next.
  void* slotRec = owner;
  size_t slotAt = link->head;
  for (void* at = field(owner, link->head); at; at = field(at, link->next)) {
    if (at == member) {
      setField(slotRec, slotAt, field(member, link->next));
      // The owner pointer stays set, so the member can be inserted again at another position.
      setField(member, link->next, nullptr);
      return 0;
    }
    slotRec = at;
    slotAt = link->next;
  }
  return kVwNotInList;
}

int vwListToArray(void* first, FeObj* out) {
  std::vector<FeObj> items;
  if (first) {
    const ListLink* link = linkOf(first);
    if (!link) return -1;
    for (void* at = first; at; at = field(at, link->next)) feFobMake(&items.emplace_back(), at);
  }
  const int rc = feMakeArray(out, items.data(), static_cast<int32_t>(items.size()));
  if (rc) {
    // The values are released here only when no array could be made from them.
    for (FeObj& v : items) feFree(&v);
  }
  return rc;
}
