// Two classes for exercising the document stream: "tpoint" with mixed fields
// (integers, a double, a string, two vertices, named attributes) and
// "tgroup", whose record holds member records. The stream tests, the reader's
// fuzz target and the stream benchmark share them.
#pragma once

#include <cstdlib>
#include <cstring>

#include "base/alloc.h"
#include "fe/class.h"
#include "model/attrlist.h"
#include "model/stream.h"
#include "model/vertex.h"

namespace stream_classes {

// The header is the first member because dropObj and the group code cast a bare record pointer to
// ObjHeader*.
struct TPoint {
  ObjHeader h;
  int32_t a;
  int16_t b;
  double d;
  char* name;
  // The two slots must stay adjacent: "2V" gets p->v once and steps from the first to the second.
  Vertex* v[2];
  AttrList* attrs;
};

struct TGroup {
  ObjHeader h;
  int32_t count;
  // The 16 slots are the limit that the reading branch of tgroupMethod checks a stored count
  // against.
  void* members[16];
};

inline uint16_t tpointCls, tgroupCls;

// Null is accepted, and an object whose ref is not 0 is left alone, since something else still
// holds it.
inline void dropObj(void* obj) {
  if (obj && static_cast<ObjHeader*>(obj)->ref == 0) objMeth(static_cast<ObjHeader*>(obj)->cls, objmFree, obj);
}

// Message objmNew: `rec` points at the class id, `slot` at the result.
template <class T>
int32_t newRecord(void* rec, intptr_t slot) {
  // Zeroed memory matters: pointers start null and ref and count start at 0, so a record can be
  // read into, or freed half filled, without further setup.
  auto* made = static_cast<T*>(std::calloc(1, sizeof(T)));
  made->h.cls = *static_cast<uint16_t*>(rec);
  *reinterpret_cast<void**>(slot) = made;
  return 0;
}

inline int32_t tpointMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  switch (msg) {
    case objmNew:
      return newRecord<TPoint>(rec, a);
    case objmFree: {
      auto* p = static_cast<TPoint*>(rec);
      strFree(&p->name);
      vertexRelease(&p->v[0]);
      vertexRelease(&p->v[1]);
      attrListFree(&p->attrs);
      std::free(p);
      return 0;
    }
    case objmIO: {
      auto* p = static_cast<TPoint*>(rec);
      auto* s = reinterpret_cast<IOStream*>(a);
      (void)b;
      // Writing enters revision 2 for the class; reading gives back the revision the file holds,
      // which decides below whether attributes follow.
      uint16_t revision = ioClassVersion(s, p->h.cls, 2);
      int32_t n = ioFormat(s, "is d S 2V", &p->a, &p->b, &p->d, &p->name, p->v);
      // A refused format ends the record here, before its negative result could be mixed into the
      // byte count.
      if (n < 0) return n;
      if (revision >= 2) n += attrListIO(&p->attrs, s);
      return n;
    }
  }
  return OBJ_NO_ANSWER;
}

inline int32_t tgroupMethod(void* rec, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  switch (msg) {
    case objmNew:
      return newRecord<TGroup>(rec, a);
    case objmFree: {
      auto* g = static_cast<TGroup*>(rec);
      for (int32_t i = 0; i < g->count; ++i) {
        // dropObj skips an object that is still referenced, so the group gives up its hold first.
        static_cast<ObjHeader*>(g->members[i])->ref = 0;
        dropObj(g->members[i]);
      }
      std::free(g);
      return 0;
    }
    case objmIO: {
      auto* g = static_cast<TGroup*>(rec);
      auto* s = reinterpret_cast<IOStream*>(a);
      ioClassVersion(s, g->h.cls, 1);
      if (!ioReading(s)) {
        int32_t n = ioFormat(s, "i", &g->count);
        for (int32_t i = 0; i < g->count; ++i) n += objWrite(g->members[i], s);
        return n;
      }
      int32_t count = 0;
      int32_t n = ioFormat(s, "i", &count);
      // Checked before any member is read: a stored count of 32 would run past the 16 slots.
      if (count < 0 || count > 16) return -1;
      for (int32_t i = 0; i < count; ++i) {
        int32_t end = 0;
        void* member = nullptr;
        int32_t r = objRead(s, &end, &member);
        // A negative end means the stream ran out inside the group, unlike a null member, which is
        // one skipped record.
        if (end < 0) return -1;
        if (!member) continue;
        static_cast<ObjHeader*>(member)->ref = 1;  // the group holds it
        // The group's own count grows only with members really stored, so after a skipped or
        // failed member objmFree still visits filled slots only.
        g->members[g->count++] = member;
        n += r;
      }
      return n;
    }
  }
  return OBJ_NO_ANSWER;
}

inline void registerClasses() {
  tpointCls = objClassDefD("tpoint", 0, tpointMethod);
  tgroupCls = objClassDefD("tgroup", 0, tgroupMethod);
}

inline TPoint* makePoint(int32_t i) {
  void* made = nullptr;
  uint16_t cls = tpointCls;
  objMeth(cls, objmNew, &cls, reinterpret_cast<intptr_t>(&made));
  auto* p = static_cast<TPoint*>(made);
  // The fields follow from i: 5 gives a = 5000, b = 5, d = 0.5 and vertices (5, 2.5, -1) and (0.5,
  // -5, 7).
  p->a = i * 1000;
  p->b = static_cast<int16_t>(i);
  p->d = i * 0.1;
  strMake("point", 5, &p->name);
  double q[3] = {static_cast<double>(i), 2.5, -1};
  vertexSet(q, &p->v[0]);
  double r[3] = {0.5, static_cast<double>(-i), 7};
  vertexSet(r, &p->v[1]);
  attrListPut(&p->attrs, "part", 4, "bolt", 4);
  return p;
}

inline TGroup* makeGroup() {
  void* made = nullptr;
  uint16_t cls = tgroupCls;
  objMeth(cls, objmNew, &cls, reinterpret_cast<intptr_t>(&made));
  return static_cast<TGroup*>(made);
}

// Reads every object of the file; returns 0 or the stream's error code, and
// the number of objects read.
inline int32_t readAll(const char* path, int32_t* objects, uint32_t flags = kIoRead) {
  IoExit exit;
  IOStream* s = nullptr;
  *objects = 0;
  try {
    int32_t code = ioOpen(&s, path, static_cast<int32_t>(std::strlen(path)), flags, 0, &exit);
    if (code) return code;
    for (;;) {
      int32_t end = 0;
      void* obj = nullptr;
      objRead(s, &end, &obj);
      if (end < 0) break;
      // A record that could not be read leaves obj null; it is not counted and the loop goes on to
      // the next.
      if (obj) ++*objects;
      dropObj(obj);
    }
    return ioClose(s);
  } catch (const IoAbort& abort) {
    // The exit's address tells whose abort this is; one raised for another stream travels on to
    // its owner.
    if (abort.exit != &exit) throw;
    return abort.code;
  }
}

}  // namespace stream_classes
