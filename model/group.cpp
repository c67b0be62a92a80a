/*
 * Keeps lists of objects as chains of chunks, each chunk's entries ending at the first null and
 * each entry holding a reference. A build runs from grpBegin through grpAdd to grpEnd; builds nest
 * because the shared builder stacks the unfinished outer one. Set operations, copies, record
 * reading, transformation and named lookups produce their groups this way. groupMethod spreads
 * class messages over the members, and grpRunGloopRaw lets interpreter procedures run for each
 * member. The first grpDefEnum registers the class, built-ins and field format, so it must precede
 * work that needs the group class.
 */
#include "model/group.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/message.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "model/achkl.h"
#include "model/damage.h"
#include "model/stream.h"
#include "model/viewseams.h"

namespace {

// Zero until grpStart has defined the class; isGroup answers false for everything while it is
// zero.
uint16_t groupCls = 0;
bool started = false;
AChklEntry* groupChkl = nullptr;
Group* keptGroup = nullptr;  // "aPushGroupFE", no reference held

// --- Chunks ----------------------------------------------------------------------

Group* newChunk(int32_t cap, uint16_t cls) {
  // One slot more than cap is allocated for the closing null. Nothing here writes that null, so
  // the block has to come back zeroed. cap is kept in a byte and must not exceed 255.
  Group* g = nullptr;
  uAlloc(&g, nullptr, 1, static_cast<int32_t>(sizeof(Group) + (cap + 1) * sizeof(GObj*)));
  g->head.cls = cls;
  g->cap = static_cast<uint8_t>(cap);
  return g;
}

bool isGroup(const void* rec) { return rec && groupCls != 0 && static_cast<const ObjHeader*>(rec)->cls == groupCls; }

// Accepts null, which callers treat as an empty group, whereas isGroup rejects it. Inner chunks
// carry another class, so passing one instead of the first chunk panics here.
bool checkGroup(const void* rec) {
  if (!rec || isGroup(rec)) return true;
  panic("expected group");
  return false;
}

// Flags live only in graphic objects; other instances (groups among them)
// are never locked, hidden or marked through their bytes.
bool isGobj(const void* rec) { return objInClass(rec, "gobject") > 0; }
bool hasFlag(const GObj* m, uint16_t flag) { return isGobj(m) && (m->flags & flag); }

// --- The builder -----------------------------------------------------------------

struct Saved {
  Group* chunk;
  int32_t count;
};
// The innermost build is held in chunk and count; stack keeps the outer ones, depth of them in use
// out of cap allocated.
struct Builder {
  Group* chunk = nullptr;
  int32_t count = 0;
  Saved* stack = nullptr;
  uint32_t cap = 0;
  int32_t depth = 0;
};
Builder builder;

constexpr int32_t kStackStep = 4;

int addCallback(GObj* obj, void*) {
  grpAdd(obj);
  return 0;
}

// Removes the members with the flag in place, chunk by chunk; the first
// chunk's count follows its entries so that glistAdd appends after them.
int32_t removeFlagged(Group* g, uint16_t flag) {
  // Kept entries slide down over removed ones. With A, L, B and only L flagged, w ends at 2 and
  // the slots read A, B, null. The fill includes the terminator slot, so no stale pointer survives
  // behind the kept entries. A chunk may end up empty but stays in the chain.
  int32_t removed = 0;
  for (Group* c = g; c; c = c->next) {
    GObj** e = grpEntries(c);
    int32_t w = 0;
    for (int32_t r = 0; e[r]; ++r) {
      if (hasFlag(e[r], flag)) {
        objDeRef(&e[r]);
        ++removed;
      } else {
        e[w++] = e[r];
      }
    }
    std::fill(e + w, e + c->cap + 1, nullptr);
    if (c == g) c->count = static_cast<uint8_t>(w);
  }
  return removed;
}

// --- The set operations' marks -----------------------------------------------------

// The temporary flag on graphic objects; other instances are remembered
// aside.
struct Marks {
  // Holds only instances outside the graphic object class, since those have no flags field to
  // mark.
  std::unordered_set<const void*> other;
  void set(GObj* m) {
    if (isGobj(m)) m->flags |= kGobjSetMark;
    else other.insert(m);
  }
  void clear(GObj* m) {
    if (isGobj(m)) m->flags &= static_cast<uint16_t>(~kGobjSetMark);
    else other.erase(m);
  }
  // The mark sits in the object itself, so two Marks in use at once would see each other's marks,
  // and every operation has to leave its members unmarked when it returns.
  bool test(const GObj* m) const { return isGobj(m) ? (m->flags & kGobjSetMark) != 0 : other.count(m) != 0; }
  void setAll(const Group* g) {
    grpForEach(g, [this](GObj* m) {
      set(m);
      return 0;
    });
  }
  void clearAll(const Group* g) {
    grpForEach(g, [this](GObj* m) {
      clear(m);
      return 0;
    });
  }
};

// Marks the members of a that are not in b.
void markOutside(Marks* marks, const Group* a, const Group* b) {
  // Order matters: clearing b second leaves marked just what a has alone. Members of b that are
  // absent from a are merely cleared again.
  marks->setAll(a);
  marks->clearAll(b);
}

// Clearing the mark on adding keeps each result member single: a = {1, 1, 2} and b = {2} give {1}.
// The same step leaves no marks behind, as every marked object is met in the walk.
int setDifference(void* a, void* b, void** out) {
  auto* ga = static_cast<Group*>(a);
  Marks marks;
  markOutside(&marks, ga, static_cast<Group*>(b));
  grpBegin();
  grpForEach(ga, [&](GObj* m) {
    if (marks.test(m)) {
      grpAdd(m);
      marks.clear(m);
    }
    return 0;
  });
  *out = grpEnd();
  return 0;
}

// Takes b whole, then what is still marked from a. With a = {1, 2, 2} and b = {2, 3}, the walk
// over b adds 2 and 3 and unmarks 2, then the walk over a adds 1. Duplicates within b are kept,
// those within a are not.
int setUnion(void* a, void* b, void** out) {
  auto* ga = static_cast<Group*>(a);
  Marks marks;
  marks.setAll(ga);
  grpBegin();
  grpForEach(static_cast<Group*>(b), [&](GObj* m) {
    grpAdd(m);
    marks.clear(m);
    return 0;
  });
  grpForEach(ga, [&](GObj* m) {
    if (marks.test(m)) {
      grpAdd(m);
      marks.clear(m);
    }
    return 0;
  });
  *out = grpEnd();
  return 0;
}

// The marks are cleared only after the walk, so that a member of a that is
// not in b stays out however often it occurs.
int setIntersection(void* a, void* b, void** out) {
  auto* ga = static_cast<Group*>(a);
  Marks marks;
  markOutside(&marks, ga, static_cast<Group*>(b));
  grpBegin();
  // Marked means "not in b" here, so the unmarked members are taken. Repeats in a survive: a = {1,
  // 2, 2} and b = {2} give {2, 2}.
  grpForEach(ga, [&](GObj* m) {
    if (!marks.test(m)) grpAdd(m);
    return 0;
  });
  marks.clearAll(ga);
  *out = grpEnd();
  return 0;
}

// --- Built-ins -------------------------------------------------------------------------

int opNamedGroup(intptr_t name, void** out) {
  // The name travels as an integer because the built-in is installed with it as a bound argument;
  // see the feInstallOpDS calls in grpStart.
  return opGroup(reinterpret_cast<const char*>(name), reinterpret_cast<Group**>(out));
}

int opCount(void* g, int32_t* out) { return grpCount(static_cast<Group*>(g), out); }

struct TypeCount {
  // Eight characters and the closing null, which typeOf gets from zero-initialising the struct.
  // Longer type names are cut.
  char type[9];
  int32_t count;
};

int countType(void* item, void* data);

// Counts the object itself, then descends into instances and clumps, whose members come back here
// through countType. An instance nested in a clump is therefore counted along with its own
// contents. The else keeps an object from being descended into twice.
int countInside(GObj* m, TypeCount* t) {
  if (objInClass(m, t->type) > 0) ++t->count;
  if (objInClass(m, "instanc2") > 0) objSeams.instEnumMembers(m, countType, t);
  else if (objInClass(m, "clump") > 0) objEnumMembers(m, countType, t, 0);
  return 0;
}

int countType(void* item, void* data) { return countInside(static_cast<GObj*>(item), static_cast<TypeCount*>(data)); }

TypeCount typeOf(FeText type) {
  TypeCount t{};
  std::memcpy(t.type, type.text, static_cast<size_t>(std::clamp(type.length, 0, 8)));
  return t;
}

// Looks at the group's direct members only; opTypeCountR also counts what lies inside clumps and
// instances.
int opTypeCount(void* g, FeText type, int32_t* out) {
  TypeCount t = typeOf(type);
  grpForEach(static_cast<Group*>(g), [&t](GObj* m) {
    if (objInClass(m, t.type) > 0) ++t.count;
    return 0;
  });
  *out = t.count;
  return 0;
}

int opTypeCountR(void* g, FeText type, int32_t* out) {
  // A null operand passes and counts as 0, while an object that is not a group gives -1 rather
  // than an error.
  if (g && !isGroup(g)) {
    *out = -1;
    return 0;
  }
  TypeCount t = typeOf(type);
  grpForEach(static_cast<Group*>(g), [&](GObj* m) { return countInside(m, &t); });
  *out = t.count;
  return 0;
}

// The result is a new group in each case: empty for null, a copy sharing the same members for a
// group, and a one-member group for an object.
int opGList(void* rec, void** out) {
  if (!rec) *out = grpObj(nullptr);
  else if (isGroup(rec)) *out = grpCopy(static_cast<Group*>(rec), 0);
  else *out = grpObj(static_cast<GObj*>(rec));
  return 0;
}

int opSetEmpty(intptr_t, void** out) { return opGList(nullptr, out); }

int opGListAppend(void* a, void* b, void** out) {
  grpBegin();
  grpAddGroup(static_cast<Group*>(a));
  if (isGroup(b)) grpAddGroup(static_cast<Group*>(b));
  else if (b) grpAdd(static_cast<GObj*>(b));
  *out = grpEnd();
  return 0;
}

// grpEqual returns 0 for equal groups, so the boolean pushed is true when the two differ.
int opSetCompare(void* a, void* b, int32_t* out) {
  *out = grpEqual(static_cast<Group*>(a), static_cast<Group*>(b)) != 0;
  return 0;
}

int opSignature(void* rec, int32_t* out) {
  // Adding the member signatures makes the result independent of member order. The sum is unsigned
  // so that overflow wraps instead of being undefined.
  uint32_t sum = 0;
  auto add = [&sum](GObj* m) {
    uint32_t s = 0;
    objSignature(m, &s);
    sum += s;
    return 0;
  };
  if (isGroup(rec)) grpForEach(static_cast<Group*>(rec), add);
  else if (rec) add(static_cast<GObj*>(rec));
  *out = static_cast<int32_t>(sum);
  return 0;
}

// Works on the operand itself: the group pushed back is the same one, now without its locked
// members.
int opGListRmLocked(void* g, void** out, int32_t* removed) {
  Group* group = static_cast<Group*>(g);
  return aGListRmLocked(group, reinterpret_cast<Group**>(out), removed);
}

int opPushGroupFE(void** out) {
  *out = keptGroup;
  return 0;
}

// --- Class "group" ---------------------------------------------------------------------

constexpr int16_t kIdLocked = 1;

// The first member that has the attribute answers, and returning 1 ends the walk. If none does,
// the caller gets the last member's error, or errSetIsEmpty when there was no member to ask.
int attrGet(Group* g, const FeObj* key, FeObj* value) {
  int rc = errSetIsEmpty;
  grpForEach(g, [&](GObj* m) {
    rc = objAttrGet(m, key, value);
    return rc == 0 ? 1 : 0;
  });
  return rc;
}

int attrPut(Group* g, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  // Locked members drop out of the group before the change, except when the attribute being set is
  // "locked" itself; otherwise nothing could be unlocked through a group.
  if (uiAIdl(groupChkl, key, &rec) != kIdLocked) {
    int32_t removed = 0;
    aGListRmLocked(g, &g, &removed);
  }
  // A separate pass, so that objUpdate has run for all members before the first attribute changes.
  grpForEach(g, [](GObj* m) {
    viewSeams.objUpdate(m, 1);
    return 0;
  });
  int rc = 0;
  grpForEach(g, [&](GObj* m) {
    rc = objAttrPut(m, key, value);
    return 0;
  });
  // A failure is reported only when one member remains after locked ones were dropped. With
  // several, a member that lacks the attribute does not fail the whole operation.
  return CountGroup(g) == 1 ? rc : 0;
}

// For each member, pushes the member and then a copy of the procedure, and runs it under the
// "@gloop" marker. grpRunProc returns 1 when the procedure ended the loop, which stops the walk.
int forAll(Group* g, const FeObj* proc) {
  if (!proc || !feIsExec(proc) || !isGroup(g)) return FE_TYPECHECK;
  return grpRunGloop([g, proc] {
    return grpForEach(g, [proc](GObj* m) {
      if (feFobPush(m) || fePushCopy(&feExecStack, proc)) return static_cast<int>(FE_LIMITCHECK);
      return grpRunProc();
    });
  });
}

int transform(Group* g, const double* matrix, void** slot, int32_t mode) {
  grpBegin();
  grpForEach(g, [&](GObj* m) {
    GObj* result = nullptr;  // each member starts from an empty slot
    objXform(m, matrix, &result, mode);
    if (result) grpAdd(result);
    return 0;
  });
  *slot = grpEnd();
  return 0;
}

// Every member is tried even after a failure; the last error seen is returned.
int store(Group* g) {
  int rc = 0;
  grpForEach(g, [&rc](GObj* m) {
    if (int r = objStore(m)) rc = r;
    return 0;
  });
  return rc;
}

int remove(Group* g) {
  // The depth taken beforehand shows whether "putSelectedValue" left a result. Without that
  // comparison, fePopBool could consume an operand belonging to the caller.
  const int32_t depth = feOperandStack ? feStackDepth(feOperandStack) : 0;
  feExecuteX("putSelectedValue");
  if (feOperandStack && feStackDepth(feOperandStack) > depth && fePopBool()) feExecuteX("10 aClearFeedback");
  int32_t locked = 0;
  // Locked members leave the group before the deletion pass, so neither objDelete nor the damage
  // below touches them. The count is kept for the warning at the end.
  aGListRmLocked(g, &g, &locked);
  feExecute("InstallDelFlags");
  grpForEach(g, [](GObj* m) {
    if (isGobj(m)) objDelete(m, 0);
    return 0;
  });
  feExecute("aGetSelTypeNameArrayDel");
  feExecute("aColMaskListUpdate");
  // Comes after the deletion and can still walk the members, because the group holds its own
  // references to them.
  grpDamage(g);
  if (locked) uError(106, "WLocked objects not deleted.", nullptr);
  objSeams.aIEReset();
  return 0;
}

// The meaning of a, b and c depends on the message: they carry pointers to keys, values, result
// slots or a matrix. objmCopy duplicates the members, unlike opGList, which shares them.
int32_t groupMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* g = static_cast<Group*>(rec);
  switch (msg) {
    case objmFree: grpFree(g); return 0;
    case objmAttrGet: return attrGet(g, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return attrPut(g, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmFeLength:
      if (!isGroup(g)) return FE_TYPECHECK;
      *reinterpret_cast<int32_t*>(a) = CountGroup(g);
      return 0;
    case objmFeForAll: return forAll(g, reinterpret_cast<const FeObj*>(a));
    case objmCopy: *reinterpret_cast<void**>(a) = grpCopy(g, 1); return 0;
    case objmXform:
      return transform(g, reinterpret_cast<const double*>(a), reinterpret_cast<void**>(b), static_cast<int32_t>(c));
    case objmStore: return store(g);
    case objmDelete: return remove(g);
    default: return OBJ_NOT_APPLICABLE;
  }
}

// --- The group field of document records ('G') ---------------------------------------

// Ends a build that a stream abort left open, dropping what it held.
struct OpenBuild {
  bool open = true;
  Group* end() {
    // Cleared before grpEnd so that the destructor does not end a second, outer build.
    open = false;
    return grpEnd();
  }
  ~OpenBuild() {
    if (open) grpFree(grpEnd());
  }
};

// The record is the member count followed by each member's own record; readGroup relies on this
// order.
int32_t writeGroup(IOStream* s, Group* g) {
  int32_t n = CountGroup(g);
  int32_t bytes = ioFormat(s, "i", &n);
  grpForEach(g, [&](GObj* m) {
    bytes += objWrite(m, s);
    return 0;
  });
  return bytes;
}

// Replaces the group in the slot, whose old reference is released and the new one counted. The
// size check runs first, so a bad count leaves the old group in place: with 10 bytes left, at most
// 5 members are believed.
int32_t readGroup(IOStream* s, Group** slot) {
  int32_t n = 0;
  int32_t bytes = ioFormat(s, "i", &n);
  // Every member takes two bytes at least.
  if (bytes < 0 || n < 0 || n > (s->size - s->pos) / 2) {
    ioAbort(s, errBadData, "SFile has been corrupted. Cannot read.", nullptr);
    return -1;
  }
  objDeRef(slot);
  grpBegin();
  OpenBuild build;
  for (int32_t i = 0; i < n; ++i) {
    int32_t end = 0;
    void* obj = nullptr;
    const int32_t r = objRead(s, &end, &obj);
    // A negative end stops the reading, and the members gathered so far still become the group.
    if (end < 0) break;
    if (!obj) continue;  // an unreadable object adds nothing
    grpAdd(static_cast<GObj*>(obj));
    if (r > 0) bytes += r;
  }
  *slot = build.end();
  objRef(*slot);
  return bytes;
}

// The argument is an array of count group slots, written or read in turn. A negative result from
// one slot ends the field at once.
int32_t formatGroup(IOStream* s, int32_t count, IoArgs& args) {
  const IoArg* a = args.take(IoArg::Kind::Ptr);
  if (!a) return -1;
  auto** slots = static_cast<Group**>(a->p);
  int32_t bytes = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t r = ioReading(s) ? readGroup(s, slots + i) : writeGroup(s, slots[i]);
    if (r < 0) return r;
    bytes += r;
  }
  return bytes;
}

// --- Named enumerators ---------------------------------------------------------------

constexpr int32_t kEnumBuckets = 32;
constexpr int32_t kEnumName = 8;
// The name fills its eight bytes without a closing null when it is that long, so length must be
// used to compare it.
struct EnumEntry {
  EnumEntry* next;
  char name[kEnumName];
  int32_t length;
  GrpEnumFn fn;
  int32_t value;
};
EnumEntry* buckets[kEnumBuckets];

// Callers pass the name already cut to kEnumName characters; hashing the full name would look in a
// different bucket.
uint32_t enumHash(const char* name, int32_t n) {
  uint32_t h = 2166136261u;
  for (int32_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(name[i])) * 16777619u;
  return h % kEnumBuckets;
}

// head refers to the bucket itself, so each bucket ends up null and the table can be filled again.
// The next pointer is read before the entry is freed.
void freeEnumerators() {
  for (EnumEntry*& head : buckets) {
    while (head) {
      EnumEntry* next = head->next;
      uFree(&head);
      head = next;
    }
  }
}

// The group module's start: the field format, the check list, the
// enumerator table, the class and the built-ins, in this order.
void grpStart() {
  started = true;
  ioDefFormat('G', formatGroup);
  static constexpr AChklDef kGroupChkl[] = {{kIdLocked, "locked", "B"}, {0, nullptr, nullptr}};
  uiDefAChkl(&groupChkl, kGroupChkl);
  // Empties the table, which is why grpDefEnum calls this start before linking its own entry.
  freeEnumerators();
  groupCls = objClassDefD("group", 0, groupMethod);
  feInstallOpDS<opNamedGroup>("aLast", "!P#Q", reinterpret_cast<intptr_t>("last"));
  feInstallOpDS<opNamedGroup>("aSelected", "!P#Q", reinterpret_cast<intptr_t>("selected"));
  feInstallOpDS<opNamedGroup>("aPtSelected", "!P#Q", reinterpret_cast<intptr_t>("ptselected"));
  feInstallOpDS<opNamedGroup>("aAll", "!P#Q", reinterpret_cast<intptr_t>("all"));
  feInstallOpDS<opCount>("aCount", "!Q[group]#I/group # count/");
  feInstallOpDS<opTypeCount>("aTypeCount", "!Q[group]S#I/group type # count/");
  feInstallOpDS<opTypeCountR>("aTypeCountR", "!Q[group]S#I/group type # count/");
  feInstallOpDS<opGList>("aGList", "!Q#Q");
  feInstallOpDS<opGListAppend>("aGListAppend", "!Q[group]Q#Q");
  feInstallOpDS<opSetEmpty>("aSetEmpty", "!P#Q", 0);
  feInstallOpDS<setDifference>("aGListNot", "!Q[group]Q[group]#Q");
  feInstallOpDS<setDifference>("aSetNot", "!Q[group]Q[group]#Q");
  feInstallOpDS<setUnion>("aSetUnion", "!Q[group]Q[group]#Q");
  feInstallOpDS<setIntersection>("aSetIntesect", "!Q[group]Q[group]#Q");
  feInstallOpDS<setIntersection>("aSetIntersect", "!Q[group]Q[group]#Q");
  feInstallOpDS<opSetCompare>("aSetCompare", "!Q[group]Q[group]#B");
  feInstallOpDS<opSignature>("aSignature", "!Q#I");
  feInstallOpDS<opGListRmLocked>("aGListRmLocked", "Q[group]#QI");
  feInstallOpDS<opPushGroupFE>("aPushGroupFE", "!#Q");
}

}  // namespace

uint16_t grpClass() { return groupCls; }

// --- Building ----------------------------------------------------------------------------

int grpBegin() {
  // Room grows four levels beyond the current depth: the first build allocates 4 slots, and a
  // fifth nested one raises that to 8. Each grpBegin needs exactly one grpEnd, or the outer build
  // is never restored.
  if (builder.depth >= static_cast<int32_t>(builder.cap))
    uAllocT(&builder.stack, &builder.cap, builder.depth + kStackStep);
  builder.stack[builder.depth++] = Saved{builder.chunk, builder.count};
  builder.chunk = nullptr;
  builder.count = 0;
  return 0;
}

void grpAdd(GObj* obj) {
  // A full chunk is pushed behind a new one, so the latest members sit in the first chunk. After
  // kGrpChunk + 1 additions the first chunk holds one entry and its next holds the others.
  if (!builder.chunk || builder.count == kGrpChunk) {
    Group* c = newChunk(kGrpChunk, kGrpInnerChunk);
    c->next = builder.chunk;
    builder.chunk = c;
    builder.count = 0;
  }
  // A null is not stored, since it would end the chunk's entries early.
  if (!obj) return;
  grpEntries(builder.chunk)[builder.count++] = obj;
  objRef(obj);
}

Group* grpEnd() {
  if (builder.depth == 0) {
    panic("unbalanced grpBegin/grpEnd");
    return grpObj(nullptr);
  }
  // A build without members still yields a group, made of one chunk with no capacity. Only the
  // first chunk takes the group class and a count; the chunks behind it stay inner ones. The outer
  // build is then current again.
  Group* g = builder.chunk ? builder.chunk : newChunk(0, kGrpInnerChunk);
  g->head.cls = groupCls;
  g->count = static_cast<uint8_t>(builder.count);
  const Saved& s = builder.stack[--builder.depth];
  builder.chunk = s.chunk;
  builder.count = s.count;
  return g;
}

Group* grpObj(GObj* obj) {
  Group* g = newChunk(1, groupCls);
  if (obj) {
    grpEntries(g)[0] = obj;
    g->count = 1;
    objRef(obj);
  }
  return g;
}

void grpAddGroup(const Group* g) {
  grpForEach(g, [](GObj* m) {
    grpAdd(m);
    return 0;
  });
}

// Appends without a build. When a new first chunk is needed, the slot is changed to point to it,
// so other copies of the old pointer would miss the new member.
void glistAdd(GObj* obj, Group** slot) {
  if (!obj) return;  // a null entry would end the chunk early
  Group* first = *slot;
  // A chunk of an empty or one-object group has no room for more.
  if (!first || first->count >= first->cap) {
    Group* c = newChunk(kGrpChunk, groupCls);
    c->next = first;
    *slot = first = c;
  }
  grpEntries(first)[first->count++] = obj;
  objRef(obj);
}

// Drops every occurrence of the object. The new group takes its references before the old one is
// freed, so the remaining members never lose their last reference in between. The old group is
// freed directly, so nobody else may still hold it.
Group* glistCut(GObj* obj, Group** slot) {
  grpBegin();
  grpForEach(*slot, [obj](GObj* m) {
    if (m != obj) grpAdd(m);
    return 0;
  });
  Group* g = grpEnd();
  grpFree(*slot);
  *slot = g;
  return g;
}

// Joins the two chains without copying. The chunks of b then belong to the result and must not be
// freed through b as well. With a null, b itself is returned.
Group* grpAppend(Group* a, Group* b) {
  if (!a) return b ? b : grpObj(nullptr);
  Group* last = a;
  while (last->next) last = last->next;
  last->next = b;
  return a;
}

// With dup set the members are duplicated, otherwise both groups share them. A record that is not
// a group panics and gives an empty group.
Group* grpCopy(const Group* g, int32_t dup) {
  if (!checkGroup(g)) return grpObj(nullptr);
  grpBegin();
  grpForEach(g, [dup](GObj* m) {
    grpAdd(dup ? objDup(m) : m);
    return 0;
  });
  return grpEnd();
}

void grpFree(Group* g) {
  // Only the first chunk is checked, since the inner ones carry a different class and would fail
  // the test.
  if (!g || !checkGroup(g)) return;
  while (g) {
    Group* next = g->next;
    for (GObj** e = grpEntries(g); *e; ++e) objDeRef(e);
    uFree(&g);
    g = next;
  }
}

// Counts entries up to each null, because the count field is kept up only for the first chunk.
int32_t CountGroup(const Group* g) {
  if (!checkGroup(g)) return 0;
  int32_t n = 0;
  for (; g; g = g->next)
    for (GObj* const* e = grpEntries(g); *e; ++e) ++n;
  return n;
}

int grpCount(const Group* g, int32_t* out) {
  *out = CountGroup(g);
  return 0;
}

// Returns 0 for equal and -1 for different, comparing chunk by chunk, so the order and the split
// into chunks matter. A missing chunk reads as an empty one through kNone, which makes null equal
// to an empty group.
int grpEqual(const Group* a, const Group* b) {
  if (a == b) return 0;
  static GObj* const kNone = nullptr;
  auto entries = [](const Group* c) { return c ? grpEntries(c) : &kNone; };
  do {
    GObj* const* ea = entries(a);
    GObj* const* eb = entries(b);
    while (*ea && *ea == *eb) ++ea, ++eb;
    if (*ea || *eb) return -1;
    a = a ? a->next : nullptr;
    b = b ? b->next : nullptr;
  } while (a || b);
  return 0;
}

GObj* getObj(const Group* chunk, int32_t i) { return grpEntries(chunk)[i]; }

int aGListRmLocked(Group* g, Group** out, int32_t* removed) {
  *removed = removeFlagged(g, kGobjLocked);
  *out = g;
  return 0;
}

// Edits the group in place, and warns only if something was removed.
Group* grpRmHidden(Group* g) {
  if (g && removeFlagged(g, kGobjHidden) > 0) uError(102, "WInvisible objects ignored.", nullptr);
  return g;
}

// Takes no reference: the caller has to keep the group alive for as long as "aPushGroupFE" may
// push it.
Group* SetGroupFE(Group* g) {
  keptGroup = g;
  return g;
}

// Pairs up curve ends: an end that meets an open one cancels it, and the group is closed when none
// is left. For a triangle, the open list holds 2 ends after the first side, 2 after the second and
// 0 after the third. A curve whose ends coincide cancels itself, and an empty group counts as
// closed.
int grpIsClosed(const Group* g) {
  constexpr double kTolerance = 0.00001;
  std::vector<std::array<double, 3>> open;
  auto offer = [&open](const double* p) {
    auto near = [p](const std::array<double, 3>& q) {
      return std::fabs(q[0] - p[0]) < kTolerance && std::fabs(q[1] - p[1]) < kTolerance &&
             std::fabs(q[2] - p[2]) < kTolerance;
    };
    auto it = std::find_if(open.begin(), open.end(), near);
    if (it != open.end()) open.erase(it);
    else open.push_back({p[0], p[1], p[2]});
  };
  grpForEach(g, [&](GObj* m) {
    double p[3];
    objEvalPt(m, 0.0, p);
    offer(p);
    objEvalPt(m, 1.0, p);
    offer(p);
    return 0;
  });
  return open.empty() ? 1 : 0;
}

void grpDraw(const Group* g) {
  if (g && objInClass(g, "group") <= 0) {
    panic("expected group");
    return;
  }
  grpForEach(g, [](GObj* m) {
    // Returning 1 abandons the remaining members once an interruption is pending, unless such
    // checks are suspended.
    if (!objSeams.attnSuspended() && objSeams.checkAttn()) return 1;
    if (!hasFlag(m, kGobjHidden)) viewSeams.objDraw(m);
    return 0;
  });
}

void grpDrawXor(const Group* g) {
  viewSeams.gxPushState();
  viewSeams.gxMode(2);
  grpDraw(g);
  viewSeams.gxPopState();
}

// --- The "@gloop" marker ------------------------------------------------------------------

namespace {
// The marker only marks a place on the execution stack; grpRunGloopRaw takes it off itself, so
// executing it is an internal error.
int gloopRun() {
  panic("@gloop run");
  return 0;
}
}  // namespace

// Expects the procedure to be on top of the execution stack already. The 1 for a terminated loop
// is turned into success by grpRunGloopRaw.
int grpRunProc() {
  uint16_t flags = 0;
  feExecLoop(feStackDepth(feExecStack), &flags);
  return (flags & FE_TERMINATED) ? 1 : 0;
}

int grpRunGloopRaw(int (*body)(void* data), void* data) {
  static FeObj gloop;
  const FeObj* marker = feLazyMarker<gloopRun>(&gloop, "@gloop", FE_LOOP | FE_STOPPED);
  // The nested runs may move the execution stack: the entry being executed
  // is found again by its place afterwards.
  int32_t current = -1;
  if (feExecCurrent == feStackEntries(feExecStack) + feExecStack->top) current = feExecStack->top;
  if (fePushCopy(&feExecStack, marker)) return FE_LIMITCHECK;
  const int32_t markerAt = feExecStack->top;
  const int rc = body(data);
  uint16_t flags = 0;
  // If the stack is already below the marker, it has been unwound and there is nothing to remove.
  // Otherwise the flags are read first, because popping discards the marker together with whatever
  // was left above it.
  if (feExecStack->top >= markerAt) {
    flags = feStackEntries(feExecStack)[markerAt].flags;
    while (feExecStack->top >= markerAt) fePopN(feExecStack, 1);
  }
  if (current >= 0 && current <= feExecStack->top) feExecCurrent = feStackEntries(feExecStack) + current;
  // A stop that reached the marker is raised again here, so that it carries on to the enclosing
  // context after the loop has been cleaned up.
  if (flags & FE_BYSTOP) {
    if (fePushCopy(&feExecStack, feStopMarker())) return FE_LIMITCHECK;
    feExecChanged();
  }
  return rc == 1 ? 0 : rc;
}

// --- Named enumerators -------------------------------------------------------------------

int grpEnum(const char* name, int32_t length, GrpEnumCb cb, void* data) {
  // Names count only up to eight characters, here as in grpDefEnum: "ptselected" is stored and
  // looked up as "ptselect". Names that agree in their first eight characters are the same entry.
  const int32_t n = std::clamp(length, 0, kEnumName);
  for (EnumEntry* e = buckets[enumHash(name, n)]; e; e = e->next)
    if (e->length == n && std::memcmp(e->name, name, static_cast<size_t>(n)) == 0) return e->fn(cb, data, e->value);
  return print("[grpEnum] No entry for group '%.*s'\n", static_cast<int>(length), name);
}

int grpDefEnum(const char* name, GrpEnumFn fn, int32_t value) {
  if (!started) grpStart();
  EnumEntry* e = nullptr;
  uAllocT(&e, nullptr, 1);
  e->length = static_cast<int32_t>(strnlen(name, kEnumName));
  std::memcpy(e->name, name, static_cast<size_t>(e->length));
  e->fn = fn;
  e->value = value;
  // Linked at the front of the bucket, so a later definition of the same name hides the earlier
  // one.
  EnumEntry*& head = buckets[enumHash(e->name, e->length)];
  e->next = head;
  head = e;
  return 0;
}

// Collects what the enumerator reports through addCallback. An unknown name prints a message and
// gives an empty group.
int opGroup(const char* name, Group** out) {
  grpBegin();
  grpEnum(name, static_cast<int32_t>(std::strlen(name)), addCallback, nullptr);
  *out = grpEnd();
  return 0;
}

void grpClose() {
  freeEnumerators();
  uFree(&builder.stack);
  // Resets cap along with the freed stack; otherwise the next grpBegin would take the old slots as
  // still allocated.
  builder = Builder{};
  uiAChklFree(&groupChkl);
  // The class index stays: values the interpreter still holds free their
  // groups when it closes, after this.
  keptGroup = nullptr;
  // Lets the next grpDefEnum run grpStart again.
  started = false;
}
