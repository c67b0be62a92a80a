// Groups: the object lists of selections, query results and "Q[group]"
// arguments. A group is a chain of chunks, the newest first, each holding
// referenced objects up to a null; itself an instance of class "group".
#pragma once

#include <cstdint>

#include "fe/class.h"
#include "model/gobj.h"

struct Group {
  ObjHeader head;   // "group" in the first chunk (and in appended groups), else 0xFFFF
  uint8_t count;    // first chunk: its entries when the group was finished
  uint8_t cap;      // entries the chunk has room for, the null not counted
  Group* next;
  // cap + 1 entry slots follow, ending with a null.
};
inline GObj** grpEntries(Group* g) { return reinterpret_cast<GObj**>(g + 1); }
inline GObj* const* grpEntries(const Group* g) { return reinterpret_cast<GObj* const*>(g + 1); }

inline constexpr int32_t kGrpChunk = 25;
inline constexpr uint16_t kGrpInnerChunk = 0xFFFF;

uint16_t grpClass();

// The nestable builder.
extern "C" int grpBegin();
extern "C" void grpAdd(GObj* obj);
extern "C" Group* grpEnd();
extern "C" Group* grpObj(GObj* obj);
void grpAddGroup(const Group* g);
// Adds to a list the caller keeps, without the builder.
void glistAdd(GObj* obj, Group** slot);
extern "C" Group* glistCut(GObj* obj, Group** slot);
extern "C" Group* grpAppend(Group* a, Group* b);
extern "C" Group* grpCopy(const Group* g, int32_t dup);
void grpFree(Group* g);
extern "C" int32_t CountGroup(const Group* g);
extern "C" int grpCount(const Group* g, int32_t* out);
int grpEqual(const Group* a, const Group* b);
extern "C" GObj* getObj(const Group* chunk, int32_t i);
int aGListRmLocked(Group* g, Group** out, int32_t* removed);
Group* grpRmHidden(Group* g);
extern "C" Group* SetGroupFE(Group* g);
// 1 when the end points of the members pair up; null gives 1.
int grpIsClosed(const Group* g);
void grpDraw(const Group* g);
void grpDrawXor(const Group* g);
// Adds every member's box to the damage region.
void grpDamage(const Group* g);

// Walks the members in order; a non-zero result of fn stops and is returned.
template <class F>
int grpForEach(const Group* g, F&& fn) {
  for (; g; g = g->next)
    for (GObj* const* e = grpEntries(g); *e; ++e)
      if (int rc = fn(*e)) return rc;
  return 0;
}

// Runs body under the "@gloop" marker, at which exit and stop inside the
// procedures it runs end; a stop is then passed on. body's 1 (ended by exit
// or stop) gives 0, any other result is returned.
int grpRunGloopRaw(int (*body)(void* data), void* data);
template <class F>
int grpRunGloop(F body) {
  return grpRunGloopRaw([](void* d) { return (*static_cast<F*>(d))(); }, &body);
}
// Runs the procedure pushed on the execution stack; 1 when exit or stop ended it.
int grpRunProc();

// Named enumerators.
using GrpEnumCb = int (*)(GObj* obj, void* data);
using GrpEnumFn = int (*)(GrpEnumCb cb, void* data, int32_t value);
int grpEnum(const char* name, int32_t length, GrpEnumCb cb, void* data);
// The first definition of a run starts the group module.
int grpDefEnum(const char* name, GrpEnumFn fn, int32_t value);
extern "C" int opGroup(const char* name, Group** out);

// The group module's start also defines the group field of document
// records, format character 'G': a pointer to n group slots; each is written
// as its member count and the members' records, and read into a new group
// (the slot's old group released, the new one referenced).

// Forgets the module (enumerators, builder, class) so that the next
// grpDefEnum starts it again; the close chain runs it.
void grpClose();
