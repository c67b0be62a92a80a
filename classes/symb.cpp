/*
 * Keeps each document's named drawings, makes parameter variants of them and carries both through
 * document streams. symbDefine stores a deep copy of a group in a master and resolves the variants
 * hanging from it again; symbCopyMake picks the master itself or a variant for a placement, and
 * symbResolve fills that variant by running the solver on a scratch group. On a stream, newer
 * references carry an index into the stream's symbol table, which the section handler writes out
 * or refills.
 */
#include "classes/symb.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/message.h"
#include "classes/contain.h"
#include "classes/instanc.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/stream.h"
#include "model/vect.h"
#include "view/docdata.h"
#include "view/undo.h"
#include "view/wplane.h"

// A master's list count is the document's; instances and copies count it
// too, so a master outlives its document while something still places it.
// Copies are shared by every instance with equal parameter values and go
// when the last of them lets go.

namespace {

uint16_t mastCls = 0;
uint16_t copyCls = 0;
// Stamp for cached envelopes: a master's box is reused only while its envelopeGeneration equals
// this. One counter serves all masters because redefining one can also change the box of others
// that place it.
uint16_t generation = 1;

// Compared with a squared length, so it stands for a distance of 1e-15: a point at x = 1e-16 has a
// square of 1e-32 and counts as the origin.
constexpr double kOriginTol = 1e-30;

SymbolMaster*& listHead(DocData* dd) { return reinterpret_cast<SymbolMaster*&>(dd->symbols); }

// Cuts at the last slash of either kind, so lib/bolts\m8 gives m8 and a name ending in a slash
// gives the empty name. A null name or a negative length reads as empty. The view points into
// name, which must outlive it.
std::string_view baseName(const char* name, int32_t length) {
  std::string_view n(name ? name : "", name ? static_cast<size_t>(std::max(length, 0)) : 0);
  const size_t cut = n.find_last_of("\\/");
  return cut == std::string_view::npos ? n : n.substr(cut + 1);
}

bool isMaster(const void* p) { return p && mastCls && static_cast<const ObjHeader*>(p)->cls == mastCls; }
bool isCopy(const void* p) { return p && copyCls && static_cast<const ObjHeader*>(p)->cls == copyCls; }

// Every instance of the group, those inside clumps too: a clump holding an
// instance of the master would hold the master as well.
template <class F>
int forEachInstance(const Group* g, F&& fn);

template <class F>
int instancesOf(GObj* o, F& fn) {
  if (InstanceObj* inst = instOf(o)) return fn(inst);
  if (objInClass(o, "clump") <= 0) return 0;
  return objEnumMembers(
      o, [](void* item, void* data) { return instancesOf(static_cast<GObj*>(item), *static_cast<F*>(data)); }, &fn,
      0);
}

template <class F>
int forEachInstance(const Group* g, F&& fn) {
  return grpForEach(g, [&fn](GObj* o) { return instancesOf(o, fn); });
}

void freeSymbol(void* p) {
  if (!p) {
    panic("[symbFree] bad arg in symbFree");
    return;
  }
  Group* contents = nullptr;
  if (isMaster(p)) {
    auto* m = static_cast<SymbolMaster*>(p);
    print("[symbFree] Free master symbol: %s\n", m->name ? m->name : "");
    m->master = nullptr;
    strFree(&m->name);
    // The contents are noted before the record is freed and released at the end. No copies need
    // unlinking, as each holds a count on its master and so none is left by now.
    contents = m->contents;
    uFree(&m);
  } else if (isCopy(p)) {
    auto* c = static_cast<SymbolCopy*>(p);
    // The copy leaves the list before its count on the master is given back, since that count may
    // be the last and the master would go with its list head.
    if (SymbolMaster* m = c->master) {
      for (SymbolCopy** link = &m->firstCopy; *link; link = &(*link)->next)
        if (*link == c) {
          *link = c->next;
          break;
        }
    }
    objDeRefT(&c->master);
    symbParamsFree(c->count, &c->params);
    contents = c->contents;
    uFree(&c);
  } else {
    panic("[symbFree] bad arg in symbFree");
    return;
  }
  objDeRefT(&contents);
}

int32_t symbolMethod(void* rec, int32_t msg, intptr_t, intptr_t, intptr_t) {
  if (msg != objmFree) return OBJ_NO_ANSWER;
  freeSymbol(rec);
  return 0;
}

// Compares position by position with exact values, a null name equal to an empty one. The same
// pairs in another order, w=2 h=3 against h=3 w=2, do not match and get a copy of their own.
bool sameParams(const SymbolCopy* c, int32_t count, const SymbParam* params) {
  if (c->count != count) return false;
  for (int32_t i = 0; i < count; ++i)
    if (std::strcmp(c->params[i].name ? c->params[i].name : "", params[i].name ? params[i].name : "") != 0 ||
        c->params[i].value != params[i].value)
      return false;
  return true;
}

// The temporary work plane a resolve runs in, made current and released on
// every way out; the previous plane current again with its count as before.
struct TempPlane {
  WPlane* previous;
  WPlane* plane;
  TempPlane() {
    const double origin[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    plane = vwWPMake(".xxx", 4, 0, origin, x, y);
    previous = vwCurWPlane();
    if (previous) objRef(previous);
    aSetWPlane(plane);
  }
  ~TempPlane() {
    aSetWPlane(previous);
    if (previous) objDeRefT(&previous);
    // The plane is ours alone now: setting it current took one count.
    if (plane->head.ref > 0) --plane->head.ref;
    vwWPFree(plane);
  }
};

struct RefPointScan {
  bool exact;
  bool origin = false;
  bool any = false;
  double best[3] = {0, 0, 0};
};

// Keeps the point with the least x, then y, then z: of (4,2,0), (1,7,0) and (1,3,0) the last one
// stays. A point on the origin is noted apart and makes symbRefPoint ignore the kept one.
int refPoint(void* item, void* data) {
  auto* r = static_cast<RefPointScan*>(data);
  const auto* p = static_cast<const double*>(item);
  const bool atOrigin = r->exact ? (p[0] == 0 && p[1] == 0 && p[2] == 0) : vectDot3(p, p) < kOriginTol;
  if (atOrigin) r->origin = true;
  if (!r->any || std::lexicographical_compare(p, p + 3, r->best, r->best + 3)) vectCopy3(p, r->best);
  r->any = true;
  return 0;
}

int leastResolvePoints(GObj* curve, ObjEnumFn fn, void* data) { return objEnumPts(curve, fn, data, 0); }
constexpr SymbSolverSeams kLeastSolverSeams = {
    .resolvePoints = leastResolvePoints,
    .setRefPoint = [](const double*) {},
    .resolve = [](Group*, int32_t, const SymbParam*) { return -1; },
    .cleanup = [] {},
};

}  // namespace

SymbSolverSeams symbSolverSeams = kLeastSolverSeams;
void symbSolverSeamsReset() { symbSolverSeams = kLeastSolverSeams; }

uint16_t symbGeneration() { return generation; }

bool symbIsSymbol(const void* symbol) { return isMaster(symbol) || isCopy(symbol); }

SymbolMaster* symbMasterOf(const void* symbol) {
  if (isMaster(symbol)) return static_cast<SymbolMaster*>(const_cast<void*>(symbol));
  if (isCopy(symbol)) return static_cast<const SymbolCopy*>(symbol)->master;
  return nullptr;
}

Group* symbContents(const void* symbol) {
  if (isMaster(symbol)) return static_cast<const SymbolMaster*>(symbol)->contents;
  if (isCopy(symbol)) return static_cast<const SymbolCopy*>(symbol)->contents;
  return nullptr;
}

void symbParams(const void* symbol, const char** name, int32_t* count, const SymbParam** params) {
  const SymbolMaster* m = symbMasterOf(symbol);
  *name = m && m->name ? m->name : "";
  *count = 0;
  *params = nullptr;
  if (isCopy(symbol)) {
    *count = static_cast<const SymbolCopy*>(symbol)->count;
    *params = static_cast<const SymbolCopy*>(symbol)->params;
  }
}

void symbTst(const void* symbol) {
  if (!symbIsSymbol(symbol)) panic("symbTst called with bogus pointer");
}

// Does not look for an existing master of the name, and symbFind stops at the first match, so a
// second one would hide the first. Fields not set here, contents among them, are read later as
// they are, so the storage must arrive zeroed.
SymbolMaster* symbNew(const char* name, int32_t length) {
  DocData* dd = docDataCur();
  if (!dd) return nullptr;
  const std::string_view base = baseName(name, length);
  SymbolMaster* m = nullptr;
  uAllocT(&m, nullptr, 1);
  m->head.cls = mastCls;
  m->master = m;
  strMake(base.data(), static_cast<int32_t>(base.size()), &m->name);
  m->next = listHead(dd);
  listHead(dd) = m;
  objRef(m);
  return m;
}

SymbolMaster* symbFind(const char* name, int32_t length, int32_t create) {
  DocData* dd = docDataCur();
  if (!dd) return nullptr;
  const std::string_view base = baseName(name, length);
  for (SymbolMaster* m = listHead(dd); m; m = m->next)
    if (m->name && base == m->name) return m;
  return create ? symbNew(base.data(), static_cast<int32_t>(base.size())) : nullptr;
}

// Goes depth first through the masters that symbol places. Redefining A with a group that places
// B, while B places A, calls this with B, enters B's contents, meets A and answers
// errSymbolIsRecursive. Nothing marks masters already visited, so the descent ends only if stored
// masters are free of cycles, which is why symbDefine checks before it stores.
int symbCheckRecursion(const void* symbol, const SymbolMaster* master) {
  const SymbolMaster* m = symbMasterOf(symbol);
  if (!m) return 0;
  if (m == master) return errSymbolIsRecursive;
  return forEachInstance(m->contents, [master](InstanceObj* inst) { return symbCheckRecursion(inst->symbol, master); });
}

int symbDefine(const Group* group, const char* name, int32_t length, const double* base, SymbolMaster** slot) {
  if (!*slot) {
    *slot = symbNew(name, length);
    if (!*slot) return errNoDoc;
  } else {
    ++generation;
  }
  SymbolMaster* m = *slot;
  // Checked before the master's contents are touched, so a refused redefinition keeps the old
  // drawing.
  if (int rc = forEachInstance(group, [m](InstanceObj* inst) { return symbCheckRecursion(inst->symbol, m); }))
    return rc;
  // Copied before the old contents are released: aSymbolPeek hands out a master's own contents, so
  // group may be the very one let go below.
  Group* contents = grpCopy(group, 1);
  objRef(contents);
  objDeRefT(&m->contents);
  m->contents = contents;
  m->flags = 0;
  grpForEach(contents, [m](GObj* o) {
    o->viewNo = 0;
    if (objInClass(o, "wall") > 0) m->flags |= kSymbWalls;
    return 0;
  });
  if (base) vectCopy3(base, m->base);
  else symbRefPoint(0, contents, m->base);
  for (SymbolCopy* c = m->firstCopy; c; c = c->next) symbResolve(c);
  return 0;
}

SymbParam* symbParamsCopy(int32_t count, const SymbParam* params) {
  if (count <= 0) return nullptr;
  SymbParam* out = nullptr;
  uAllocT(&out, nullptr, count);
  for (int32_t i = 0; i < count; ++i) {
    out[i].value = params[i].value;
    if (params[i].name) strMake(params[i].name, static_cast<int32_t>(std::strlen(params[i].name)), &out[i].name);
  }
  return out;
}

void symbParamsFree(int32_t count, SymbParam** params) {
  if (!*params) return;
  for (int32_t i = 0; i < count; ++i) strFree(&(*params)[i].name);
  uFree(params);
}

// Takes over params on each path: a new copy keeps them, a match or a count of 0 frees them, so
// the caller must not use them afterwards. A failed resolve still places the new copy and shows
// only in the answer. The slot's old value is released, so it must be initialised on entry.
int symbCopyMake(SymbolMaster* master, int32_t count, SymbParam* params, void** slot) {
  void* chosen = master;
  int rc = 0;
  if (count > 0 && master) {
    SymbolCopy* found = nullptr;
    for (SymbolCopy* c = master->firstCopy; c && !found; c = c->next)
      if (sameParams(c, count, params)) found = c;
    if (found) {
      symbParamsFree(count, &params);
      chosen = found;
    } else {
      SymbolCopy* c = nullptr;
      uAllocT(&c, nullptr, 1);
      c->head.cls = copyCls;
      c->flags = master->flags;
      c->master = master;
      objRef(master);
      c->next = master->firstCopy;
      master->firstCopy = c;
      c->count = static_cast<uint16_t>(count);
      c->params = params;
      rc = symbResolve(c);
      chosen = c;
    }
  } else {
    symbParamsFree(count, &params);
  }
  if (*slot != chosen) {
    // The new symbol is counted before the old one is released: going from the last copy back to
    // its master, the release drops the copy's count on that same master.
    if (chosen) objRef(chosen);
    objDeRef(slot);
    *slot = chosen;
  }
  return rc;
}

// Rebuilds the copy's contents from the master's through a scratch group, so the master's drawing
// stays as defined. With no parameters the solver is not run. If the solver fails, the error is
// reported and the contents are still built from whatever it left in the scratch group.
int symbResolve(SymbolCopy* copy) {
  objDeRefT(&copy->contents);
  SymbolMaster* m = copy->master;
  Group* work = grpCopy(m ? m->contents : nullptr, 1);
  objRef(work);
  int rc = 0;
  if (copy->count > 0) {
    TempPlane plane;
    double ref[3];
    symbRefPoint(m && (m->placeFlags & kSymbPlaceNoOffset), work, ref);
    symbSolverSeams.setRefPoint(ref);
    undoSuspend(1);
    rc = symbSolverSeams.resolve(work, copy->count, copy->params);
    if (rc) uError(0, "T[symbResolve] Cannot resolve symbol", nullptr);
    symbSolverSeams.cleanup();
    undoSuspend(-1);
  }
  grpBegin();
  // Dimensions stay in the scratch group for the solver and are dropped only here. The result
  // takes its other objects from that group, which is therefore released last.
  grpForEach(work, [](GObj* o) {
    if (objInClass(o, "dimen") <= 0) grpAdd(o);
    return 0;
  });
  copy->contents = grpEnd();
  objRef(copy->contents);
  objDeRefT(&work);
  return rc;
}

void symbRefPoint(int32_t exact, const Group* group, double out[3]) {
  RefPointScan scan{exact != 0};
  grpForEach(group, [&scan](GObj* o) {
    if (objInClass(o, "curve") > 0) symbSolverSeams.resolvePoints(o, refPoint, &scan);
    return 0;
  });
  if (scan.origin || !scan.any) vectZero3(out);
  else vectCopy3(scan.best, out);
}

// The translation sits in elements 3, 7 and 11, so a base of (1,3,0) gives -1, -3 and 0 there and
// brings the base point to the origin. A null symbol, or one placed without offset, gets the
// identity.
void symbOffsetXform(const void* symbol, double matrix[16]) {
  for (int i = 0; i < 16; ++i) matrix[i] = i % 5 == 0 ? 1.0 : 0.0;
  const SymbolMaster* m = symbMasterOf(symbol);
  if (!m || (m->placeFlags & kSymbPlaceNoOffset)) return;
  matrix[3] = -m->base[0];
  matrix[7] = -m->base[1];
  matrix[11] = -m->base[2];
}

int symbObjEnum(const void* symbol, ObjEnumFn fn, void* data, int32_t all) {
  if (!symbIsSymbol(symbol)) {
    panic("symbObjEnum called with bogus pointer");
    return 0;
  }
  int rc = 0;
  grpForEach(symbContents(symbol), [&](GObj* o) {
    // With all at 0, objects whose low five style bits equal 1 are skipped unless they are
    // instances.
    if (!all && (o->style & 0x1f) == 1 && !instOf(o)) return 0;
    const uint16_t flags = o->flags;
    if (all) o->flags |= kGobjCtlPtsShown;
    else o->flags &= static_cast<uint16_t>(~kGobjCtlPtsShown);
    rc |= fn(o, data);
    // Only the control point bit is put back as it was; other flags that fn changed stay changed.
    o->flags = static_cast<uint16_t>((o->flags & ~kGobjCtlPtsShown) | (flags & kGobjCtlPtsShown));
    return 0;
  });
  return rc;
}

namespace {
void contentsBox(const Group* g, double box[6]) {
  ContainBox u;
  grpForEach(g, [&u](GObj* o) {
    u.add(o);
    return 0;
  });
  if (!u.get(box)) std::fill_n(box, 6, 0.0);
}
}  // namespace

void symbEnvelope(const void* symbol, double box[6]) {
  if (!symbIsSymbol(symbol)) {
    panic("symbEnvelope called with bogus pointer");
    std::fill_n(box, 6, 0.0);
    return;
  }
  if (isMaster(symbol)) {
    auto* m = static_cast<SymbolMaster*>(const_cast<void*>(symbol));
    // The stored box is the unshifted one and the offset is added to the caller's copy, so a
    // change of base or placeFlags needs no new generation. Contents from 2 to 6 in x with a base
    // x of 2 come out as 0 to 4.
    if (m->envelopeGeneration != generation) {
      contentsBox(m->contents, m->envelope);
      m->envelopeGeneration = generation;
    }
    std::copy_n(m->envelope, 6, box);
  } else {
    contentsBox(symbContents(symbol), box);
  }
  // Shifted as the placement shifts the contents.
  double offset[16];
  symbOffsetXform(symbol, offset);
  for (int i = 0; i < 3; ++i) {
    box[i] += offset[4 * i + 3];
    box[3 + i] += offset[4 * i + 3];
  }
}

void symbFreeAll(void* symbols) {
  auto* m = static_cast<SymbolMaster*>(symbols);
  while (m) {
    SymbolMaster* next = m->next;
    // A master still placed somewhere outlives this release, so its link is cut rather than left
    // pointing at a neighbour that may be freed.
    m->next = nullptr;
    objDeRefT(&m);
    m = next;
  }
}


// ---- The symbol reference ('Y') and the symbol section (segment 3) -----------------------

namespace {

uint16_t streamVersion(IOStream* s) { return ioClassVersion(s, mastCls, s->version > 1 ? 2 : 1); }

int32_t tableIndex(IOStream* s, SymbolMaster* m) {
  for (size_t i = 0; i < s->symbols.size(); ++i)
    if (s->symbols[i] == m) return static_cast<int32_t>(i);
  s->symbols.push_back(m);
  return static_cast<int32_t>(s->symbols.size() - 1);
}

int32_t add(int32_t n, int32_t m) { return m < 0 ? m : n + m; }

int32_t writeReference(IOStream* s, void* symbol, uint16_t v) {
  SymbolMaster* m = symbMasterOf(symbol);
  if (!m) panic("[symbFormatIO] symb==0");
  const char* name = nullptr;
  int32_t count = 0;
  const SymbParam* params = nullptr;
  symbParams(symbol, &name, &count, &params);
  char* text = const_cast<char*>(name);
  int32_t index = m ? tableIndex(s, m) : -1;
  int32_t n = v >= 1 ? ioFormat(s, "Sii", &text, &count, &index) : ioFormat(s, "Si", &text, &count);
  for (int32_t i = 0; i < count && n >= 0; ++i) {
    char* pn = params[i].name;
    double value = params[i].value;
    n = add(n, ioFormat(s, "Sd", &pn, &value));
  }
  return n;
}

// A count read from the file that cannot fit what is left of it (each entry
// takes two bytes at least) or its field: the file is damaged.
bool countFits(IOStream* s, int32_t count, int32_t limit) {
  if (count >= 0 && count <= limit && count <= (s->size - s->pos) / 2) return true;
  ioAbort(s, errBadData, "SFile has been corrupted. Cannot read.", nullptr);
  return false;
}

// What a read holds until it is handed on; a stream abort unwinds through it.
struct ReadText {
  char* text = nullptr;
  ~ReadText() { strFree(&text); }
};
struct ReadParams {
  int32_t count = 0;
  SymbParam* params = nullptr;
  ~ReadParams() { symbParamsFree(count, &params); }
  SymbParam* release() {
    SymbParam* p = params;
    params = nullptr;
    return p;
  }
};

int32_t readReference(IOStream* s, void** slot, uint16_t v) {
  ReadText name;
  int32_t count = 0, index = -1;
  int32_t n = v >= 1 ? ioFormat(s, "Sii", &name.text, &count, &index) : ioFormat(s, "Si", &name.text, &count);
  // The limit of 0xFFFF matches the 16-bit count field of a SymbolCopy, and the size test comes
  // before the allocation: with 40 bytes left, at most 20 parameters pass.
  if (n < 0 || !countFits(s, count, 0xFFFF)) return -1;
  ReadParams params;
  if (count > 0) uAllocT(&params.params, nullptr, count);
  params.count = count;
  for (int32_t i = 0; i < count && n >= 0; ++i)
    n = add(n, ioFormat(s, "Sd", &params.params[i].name, &params.params[i].value));
  if (n < 0) return -1;
  const char* text = name.text ? name.text : "";
  const auto length = static_cast<int32_t>(std::strlen(text));
  SymbolMaster* m = nullptr;
  if (v >= 1) {
    if (index >= 0 && index < static_cast<int32_t>(s->symbols.size())) {
      // An empty entry belongs to a master the section has not reached. With a table of A, B where
      // B places A, B is read first and makes an empty A here; readSection later hands the same
      // slot to symbDefine, which fills A and resolves the copies made meanwhile.
      void*& entry = s->symbols[static_cast<size_t>(index)];
      if (!entry) entry = symbNew(text, length);
      m = static_cast<SymbolMaster*>(entry);
    } else {
      if (!(s->flags & kIoRaw)) uError(0, "WIndexed symbol not found: ^0", text);
      m = symbFind(text, length, 1);
    }
  } else {
    m = symbFind(text, length, 0);
    if (!m) {
      uError(0, "WSymbol not found: ^0", text);
      m = symbNew(text, length);
    }
  }
  if (!m) {
    panic("[symbFormatIO] symb==NULL");
    return -1;
  }
  symbCopyMake(m, count, params.release(), slot);
  return n;
}

int32_t formatY(IOStream* s, int32_t count, IoArgs& args) {
  const IoArg* a = args.take(IoArg::Kind::Ptr);
  if (!a) return -1;
  auto** slots = static_cast<void**>(a->p);
  const uint16_t v = streamVersion(s);
  int32_t bytes = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t r = ioReading(s) ? readReference(s, slots + i, v) : writeReference(s, slots[i], v);
    if (r < 0) return 0;  // the stream's failure says the rest
    bytes += r;
  }
  return bytes;
}

struct ReadGroup {
  Group* g = nullptr;
  ~ReadGroup() { objDeRefT(&g); }
};

// While the section is read, instances inside masters may name masters not
// read yet: they are kept, whatever their master holds so far.
bool readingSection = false;

int32_t readSection(IOStream* s) {
  struct Flag {
    Flag() { readingSection = true; }
    ~Flag() { readingSection = false; }
  } flag;
  const uint16_t v = streamVersion(s);
  int32_t count = 0;
  if (ioFormat(s, "i", &count) < 0 || !countFits(s, count, count)) return -1;
  s->symbols.assign(static_cast<size_t>(count), nullptr);
  for (int32_t i = 0; i < count; ++i) {
    ReadText name;
    ReadGroup group;
    int32_t id = 0;
    double base[3] = {0, 0, 0};
    uint16_t place = 1;
    int32_t n = v >= 2   ? ioFormat(s, "SGl3d.s", &name.text, &group.g, &id, base, 1, &place)
                : v == 1 ? ioFormat(s, "SGl", &name.text, &group.g, &id)
                         : ioFormat(s, "SG", &name.text, &group.g);
    if (n < 0 || s->failed) return -1;
    // Entries were written last first, so of three the first read goes to slot 2 and the last to
    // slot 0; the indexes in references then point at the masters the writer meant.
    auto** slot = reinterpret_cast<SymbolMaster**>(&s->symbols[static_cast<size_t>(count - 1 - i)]);
    const char* text = name.text ? name.text : "";
    symbDefine(group.g, text, static_cast<int32_t>(std::strlen(text)), v >= 2 ? base : nullptr, slot);
    if (!*slot) {
      panic("group: %lx %s, %lx\n", reinterpret_cast<unsigned long>(group.g), text,
            reinterpret_cast<unsigned long>(slot));
      continue;
    }
    (*slot)->id = id;
    (*slot)->placeFlags = v >= 2 ? static_cast<uint16_t>(place & kSymbPlaceNoOffset) : kSymbPlaceNoOffset;
  }
  return 0;
}

// Masters named inside masters join the table in a pass that writes
// nothing; then the table goes out last entry first, so that a master is
// read before those that place it.
void writeSection(IOStream* s) {
  const uint8_t output = s->output;
  s->output = 0;
  // The size is read anew on each turn because formatting the contents may add masters: a document
  // that places only A, where A places B, starts with A and ends with A, B, and B is then walked
  // as well.
  for (size_t i = 0; i < s->symbols.size(); ++i) {
    auto* m = static_cast<SymbolMaster*>(s->symbols[i]);
    char* name = m->name;
    Group* contents = m->contents;
    ioFormat(s, "SG", &name, &contents);
  }
  s->output = output;
  const uint16_t v = streamVersion(s);
  auto count = static_cast<int32_t>(s->symbols.size());
  ioFormat(s, "i", &count);
  for (int32_t i = count - 1; i >= 0; --i) {
    auto* m = static_cast<SymbolMaster*>(s->symbols[static_cast<size_t>(i)]);
    char* name = m->name;
    Group* contents = m->contents;
    uint16_t place = m->placeFlags & kSymbPlaceNoOffset;
    if (v >= 2) ioFormat(s, "SGl3d.s", &name, &contents, &m->id, m->base, 1, &place);
    else ioFormat(s, "SGl", &name, &contents, &m->id);
  }
}

}  // namespace

bool symbReadingSection() { return readingSection; }

int32_t symbFormatIO(IOStream* s, int32_t count, IoArgs& args) { return formatY(s, count, args); }

int32_t symbSegmentIO(IOStream* s, int32_t op) {
  if (s->flags & kIoRaw) return 0;
  switch (op) {
    case kIoSegRead: readSection(s); return 0;
    case kIoSegWrite: writeSection(s); return 0;
    case kIoSegOpenedRead:
    case kIoSegOpenedWrite:
    case kIoSegCloseRead:
    // The table holds uncounted pointers whose indexes mean something only within one stream, so
    // it is emptied on opening and on closing.
    case kIoSegCloseWrite: s->symbols.clear(); return 0;
    default: return 0;
  }
}

// The classes come first, since formatY and the section handler use mastCls for their version, and
// the type tests fail while an id is 0.
void symbInit() {
  mastCls = objClassDefD("symbmast", 0, symbolMethod);
  copyCls = objClassDefD("symbcopy", 0, symbolMethod);
  generation = 1;
  ioDefFormat('Y', formatY);
  ioDefSegment(3, symbSegmentIO);
  symbOpsInit();
}

void symbExit() { generation = 1; }
