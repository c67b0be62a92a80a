// Intrusive lists of a document's parts (its sheets and models, a model's
// work planes, a document's view directions): each member carries a pointer
// to its kind's static descriptor, which says where the member keeps its next
// pointer and its owner, and where the owner keeps the list's head.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fe/class.h"
#include "fe/obj.h"

struct ListLink {
  size_t next;   // the member's next pointer
  size_t owner;  // the member's owner pointer
  size_t head;   // the list's first member, in the owner
};

inline constexpr int kVwNoOwner = -226;
inline constexpr int kVwNotInList = -227;

// Every member keeps its descriptor (const ListLink* link) right after its
// object header, so that the list functions find it without knowing the kind.
struct ListMemberHead {
  ObjHeader head;
  const ListLink* link;
};
inline constexpr size_t kListLinkAt = offsetof(ListMemberHead, link);

consteval ListLink vwListLinkMake(size_t linkAt, size_t next, size_t owner, size_t head) {
  // Not a constant expression, so a misplaced descriptor fails to compile.
  if (linkAt != kListLinkAt) throw "a list member keeps its descriptor right after its header";
  return {next, owner, head};
}
// The descriptor of a list kind: Member's fields `next` and `owner`, and the
// head field of Owner. Used as `constexpr ListLink kX = VW_LIST_LINK(...)`.
#define VW_LIST_LINK(Member, nextField, ownerField, Owner, headField)                                 \
  vwListLinkMake(offsetof(Member, link), offsetof(Member, nextField), offsetof(Member, ownerField), \
                 offsetof(Owner, headField))

// The document's sheets (Doc::sheets, Sheet::next, Sheet::doc) and models
// (Doc::models, Model::next, Model::doc).
extern const ListLink kVwSheetLink;
extern const ListLink kVwModelLink;

// Links the member into its owner's list: at the head for position 0 or an
// empty list, else after the position-th member (after the last when there
// are fewer, so -1 appends). kVwNoOwner without an owner; -1 ("bad vsd"
// reported) when the member has no descriptor.
int vwListInsert(void* member, int32_t position);
// Takes the member out of its owner's list and clears its next pointer;
// kVwNoOwner without an owner, kVwNotInList when it is not in the list.
int vwListUnlink(void* member);
// An array of a class-instance value for each member from first to the end
// (empty for none); -1 ("bad vsd" reported) when first has no descriptor.
int vwListToArray(void* first, FeObj* out);
