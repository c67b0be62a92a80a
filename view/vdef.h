// View definitions: class "vdefs", a document's named view directions (a
// centre, an eye point and an up vector under a title), the standard set,
// and their records in document files.
#pragma once

#include <cstdint>

#include "fe/class.h"

struct Doc;
struct IOStream;
struct ListLink;

inline constexpr uint32_t kVdefLocked = 0x1;

// Errors of the definitions beyond the document's and the planes'.
inline constexpr int kVwBadTitle = -222;
inline constexpr int kVwAlreadyOwned = -229;

struct VDef {
  ObjHeader head;
  const ListLink* link;  // kVdefLink
  uint32_t flags;        // kVdefLocked
  char* title;           // owned; null until titled
  int32_t titleLen;
  VDef* next;
  Doc* doc;  // the owner, null until added
  double centre[3];
  double eyePt[3];  // once added, at distance 1 from the centre
  double up[3];
};

// The document's definitions (Doc::vdefs, VDef::next, VDef::doc).
extern const ListLink kVdefLink;

uint16_t vdefClass();
// Class "vdefs" and its attribute list.
void vdefClassInit();
// Fills the document's and the reader's seams with this module.
void vdefConnectSeams();

// A fresh record: centre (0, 0, 0), eye point (0, 0, 1), up (0, 1, 0),
// flags 0, no title, no owner, no reference.
VDef* vdefAlloc();
// Frees an unreferenced, ownerless record.
void vdefFree(VDef* def);
// Appends to the document's list and takes a reference: kVwNoCurDoc without
// a document, kVwAlreadyOwned when the definition has an owner, -218 when
// its eye point is its centre or its up vector lies along the direction,
// kVwTitleNotUnique when the document has the title (nothing added). An
// empty title becomes "View n"; the eye point moves to distance 1.
int vdefAdd(Doc* doc, VDef* def);
// Takes it out of its document and drops the list's reference (not freed);
// kVwNoCurDoc when it has no owner.
int vdefRemove(VDef* def);
// A new definition looking along direction (centre to eye), added to the
// document; title may be null. The record, or null when it was refused.
VDef* vdefMake(Doc* doc, const double direction[3], const double centre[3], const double up[3], const char* title);
// An unowned copy: centre, eye point, up, title and flags.
VDef* vdefCopy(const VDef* source);
// Copies of the source list's definitions, or the standard set without one.
void vdefInitDoc(Doc* doc, VDef* source);
// Removes every definition of the document, freeing those nobody else holds.
void vdefFreeAll(Doc* doc);
// The standard definitions appended, then every definition locked.
void vdefMakeStandard(Doc* doc);
// The definition with the title (any case, digit runs by value), or null.
VDef* vdefFind(const Doc* doc, const char* name, int32_t length);
// The title of the first definition looking along direction with that up
// vector, else "" (also for a null document).
const char* vdefNameOfDir(const Doc* doc, const double direction[3], const double up[3]);
// A fresh record looking as the current view looks; the defaults without one.
VDef* vdefFromView();

// The definitions of a document file: the count, then each record; on
// reading, added to the document unless it is null, the stream imports, the
// title is taken or the direction unusable. Bytes transferred.
int32_t vdefIO(Doc* doc, IOStream* s, bool write);
int32_t vdefRecIO(VDef* def, IOStream* s);
