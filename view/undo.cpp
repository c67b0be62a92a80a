// Undo levels and their replay.
//
// The levels of a state form a ring of at most depth + 1 levels, oldest
// (head) first; `cur` is the level being recorded into and the levels behind
// it were left by undoing, to be reused by later forward steps. A level holds
// only small entries: each saved state lies in one of the two undo files,
// written raw as "ll" (its own offset, the object's identity) followed by
// the object's fields, and each level starts in the file with its serial.
// The level made first carries kUndoLevelFirst; each time it comes round
// again the write stream changes to the other file, truncated, so a file is
// never overwritten under a level that is still in the ring.
//
// An object is saved at most once per level (its undo mark, cleared when
// the level closes), in its state before the level's first change.
// Undoing replays a level newest record first and records the inverse of
// every record into a redo level; redo replays that in turn.
#include "view/undo.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/message.h"
#include "base/sysbase.h"
#include "fe/exec.h"
#include "model/damage.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/viewseams.h"
#include "ui/menucmd.h"
#include "view/doc.h"

namespace {

constexpr uint32_t kUndoMenuAvailable = 0x10;
constexpr uint32_t kUndoMenuRedo = 0x20;
constexpr int32_t kUndoFileVersion = 6;

int32_t noPoints() { return 0; }
void nothing() {}
void noBusy(bool) {}
int unlinkFile(const char* path) { return ::unlink(path) == 0 || errno == ENOENT ? 0 : -1; }

constexpr UndoSeams kUndoSeamDefaults = {
    .inputPoints = noPoints, .ieClear = nothing, .showBusy = noBusy, .deleteFile = unlinkFile};

// The state before any document's record is loaded: plain names as paths.
UndoState initialState() {
  UndoState s{};
  std::snprintf(s.name[0], kUndoNameSize, "undof00.tmp");
  std::snprintf(s.name[1], kUndoNameSize, "undof01.tmp");
  s.serial = kUndoFirstSerial;
  return s;
}

UndoState g = initialState();
UndoState* loaded;  // the document record g belongs to; null in the initial state

// Identities of the objects saved states name: a program-wide number per
// object while any entry holds it, never its address.
struct Identity {
  uint32_t id;
  uint32_t uses;
};
std::unordered_map<const void*, Identity> identities;
uint32_t lastIdentity;

uint32_t identityTake(const void* obj) {
  auto [it, fresh] = identities.try_emplace(obj);
  if (fresh) {
    if (++lastIdentity == 0) ++lastIdentity;
    it->second.id = lastIdentity;
  }
  ++it->second.uses;
  return it->second.id;
}

void identityDrop(const void* obj) {
  auto it = identities.find(obj);
  if (it != identities.end() && --it->second.uses == 0) identities.erase(it);
}

// Until a document's record is loaded the names serve as paths.
const char* pathOf(uint32_t file) { return loaded ? g.path[file] : g.name[file]; }

// The entries' holds on the records they name. A record's own count is eight
// bits and turns permanent when full, so a step of many entries naming one
// record (every store names its model's index) takes a single reference on
// it and counts the rest here.
std::unordered_map<void*, uint32_t> holds;

void hold(void* rec) {
  if (rec && ++holds[rec] == 1) objRef(rec);
}

void release(void** slot) {
  void* rec = *slot;
  *slot = nullptr;
  auto it = holds.find(rec);
  if (it == holds.end() || --it->second > 0) return;
  holds.erase(it);
  objDeRef(&rec);
}

void entryFree(UndoEntry* e) {
  if (e->fn == undoRestore) identityDrop(e->obj);
  release(&e->obj);
  release(&e->second);
  delete e;
}

void levelFree(UndoLevel* level) {
  while (UndoEntry* e = level->records) {
    level->records = e->next;
    entryFree(e);
  }
}

void clearMarks(UndoLevel* level) {
  for (UndoEntry* e = level->records; e; e = e->next)
    if (e->fn == undoRestore) static_cast<GObj*>(e->obj)->undoMark &= static_cast<uint8_t>(~1u);
}

void dropRedo() {
  UndoLevel* level = g.redo;
  levelFree(level);
  g.redo = level->next;
  undoSetEditFlags();
  delete level;
}

// Opens a stream in a slot of the state; a stream that failed to open is
// freed and the slot left empty.
int32_t openStream(IOStream** slot, const char* path, uint32_t flags) {
  const int32_t rc = ioOpen(slot, path, static_cast<int32_t>(std::strlen(path)), flags, kUndoFileVersion, nullptr);
  if (rc != 0) {
    ioDiscard(*slot);
    *slot = nullptr;
    return rc;
  }
  (*slot)->owner = nullptr;
  return 0;
}

void closeWrite() {
  if (g.write) ioClose(g.write);
  g.write = nullptr;
}

// Marks the level's start in the file being written.
void beginLevel(UndoLevel* level) {
  level->flags = (level->flags & ~kUndoLevelFile) | g.curFile;
  level->position = static_cast<int32_t>(g.write->pos);
  level->serial = g.serial++;
  int32_t serial = static_cast<int32_t>(level->serial);
  ioFormat(g.write, "i", &serial);
}

int32_t switchFiles() {
  closeWrite();
  g.curFile ^= 1;
  const char* path = pathOf(g.curFile);
  const int32_t rc = path ? openStream(&g.write, path, kIoWrite | kIoRaw) : -1;
  if (rc != 0) {
    print("error=%x\n", static_cast<unsigned>(rc));
    undoShutdown();
  }
  return rc;
}

// The level a forward step makes current: one left behind by undoing, else
// the oldest of a full ring, else a new one.
UndoLevel* nextLevel(bool* fresh) {
  *fresh = false;
  if (g.cur && g.cur->next) return g.cur->next;
  if (!g.cur && g.available) {
    g.available = 0;
    undoSetEditFlags();
  }
  UndoLevel* level;
  if (g.levelCount > g.depth && g.head && g.head != g.cur) {
    level = g.head;
    g.head = level->next;
    g.head->prev = nullptr;
    level->prev = level->next = nullptr;
  } else {
    level = new UndoLevel{};
    ++g.levelCount;
  }
  if (g.cur) {
    level->prev = g.cur;
    g.cur->next = level;
  } else {
    g.head = level;
    level->flags |= kUndoLevelFirst;
  }
  *fresh = true;
  return level;
}

void runRefreshProcs() {
  feExecute("aGetSelTypeNameArray");
  feExecute("aColMaskListUpdate");
}

// Stores an object into a given spatial index.
void storeInto(GObj* obj, Sieve* sieve) {
  Sieve* was = sieveCurrent();
  sieveSetCurrent(sieve);
  objStore(obj);
  sieveSetCurrent(was);
}

// Replays a store or removal the object model recorded; the sieve is the
// one it concerned.
void replayMessage(void* obj, int32_t msg, void* sieve) {
  Sieve* was = sieveCurrent();
  sieveSetCurrent(static_cast<Sieve*>(sieve));
  objSend(obj, msg);
  sieveSetCurrent(was);
}

void rememberMessage(int32_t msg, GObj* obj, Sieve* sieve) { undoRememberFn(replayMessage, obj, msg, sieve); }
void rememberEdit(GObj* obj) { undoRemember(obj, 0); }

bool fileClassKnown(const IOStream* s, uint16_t cls) {
  for (const IoClassEntry& e : s->classes)
    if (e.cls == cls) return true;
  return false;
}

// Whether the saved state at the read position reads whole: read once into a
// scratch object of the class, so that a damaged state never reaches the
// object itself.
bool stateReads(GObj* obj) {
  IOStream* s = g.read;
  if (!fileClassKnown(s, gobjectClass())) return false;
  GObj* scratch = objNew(obj->head.cls);
  if (!scratch) return false;
  objRef(scratch);
  void* slot = scratch;
  const int32_t n = objIO(scratch, s, &slot);
  const bool whole = n >= 0 && slot && !s->failed && !ioAtEnd(s) && !std::ferror(s->file) && s->pos <= s->size;
  if (slot && slot != scratch) {
    objRef(slot);
    objDeRef(&slot);
  }
  objDeRef(&scratch);
  return whole;
}

void badRead(int32_t position, int32_t at, const void* obj, uint32_t id) {
  print("floc: %ld %ld, obj: %lx %lx\n", static_cast<long>(position), static_cast<long>(at),
        static_cast<unsigned long>(undoIdentity(obj)), static_cast<unsigned long>(id));
  panic("bad read");
  g.read->failed = 0;  // the level's other records still replay
}

// Takes an object out of its spatial index even when it is locked: the
// object read back in its place must not stand beside it.
void takeOut(GObj* obj) {
  const uint16_t lock = obj->flags & kGobjLocked;
  obj->flags &= static_cast<uint16_t>(~kGobjLocked);
  objDelete(obj, 0);
  obj->flags |= lock;
}

void stateRelease(UndoState& s) {
  if (s.cur) clearMarks(s.cur);
  while (UndoLevel* level = s.head) {
    s.head = level->next;
    levelFree(level);
    delete level;
  }
  while (UndoLevel* level = s.redo) {
    s.redo = level->next;
    levelFree(level);
    delete level;
  }
  if (s.write) ioClose(s.write);
  if (s.read) ioDiscard(s.read);
  s.write = s.read = nullptr;
  s.cur = nullptr;
  s.list = nullptr;
}

UndoState* recordOf(Doc* doc) { return doc ? static_cast<UndoState*>(doc->undo) : nullptr; }

}  // namespace

UndoSeams undoSeams = kUndoSeamDefaults;
void undoSeamsReset() { undoSeams = kUndoSeamDefaults; }

UndoState& undoState() { return g; }

uint32_t undoIdentity(const void* obj) {
  auto it = identities.find(obj);
  return it == identities.end() ? 0 : it->second.id;
}

// ---- Recording --------------------------------------------------------------

void undoRemember(GObj* obj, int32_t damage) {
  if (g.suspend > 0 || g.depth == 0) return;
  // A group has no graphic-object header beyond the class.
  const bool isGroup = obj->head.cls == grpClass();
  if (!isGroup && (obj->flags & kGobjInSieve)) vwDocSetModified();
  if (!objSeams.selChanged()) objSeams.aResetSelection();
  if (isGroup) {
    Group* group = reinterpret_cast<Group*>(obj);
    if (damage) grpDamage(group);
    if (g.list && g.write) grpForEach(group, [](GObj* member) {
        undoRemember(member, 0);
        return 0;
      });
    return;
  }
  if (damage) objDamage(obj);
  if (!g.list || !g.write || (obj->undoMark & 1)) return;
  int32_t offset = static_cast<int32_t>(g.write->pos);
  uint32_t id = identityTake(obj);
  ioFormat(g.write, "ll", &offset, &id);
  void* slot = obj;
  objIO(obj, g.write, &slot);
  hold(obj);
  obj->undoMark |= 1;
  *g.list = new UndoEntry{*g.list, undoRestore, obj, offset, nullptr};
  if (!g.available) {
    g.available = 1;
    undoSetEditFlags();
  }
}

void undoRememberGroup(Group* group, int32_t damage) {
  if (damage) grpDamage(group);
  if (g.suspend > 0 || g.depth == 0) return;
  grpForEach(group, [](GObj* member) {
    undoRemember(member, 0);
    return 0;
  });
}

void undoRememberFn(UndoFn fn, void* obj, int32_t value, void* second) {
  if (g.suspend > 0 || g.depth == 0) return;
  vwDocSetModified();
  if (!objSeams.selChanged()) objSeams.aResetSelection();
  if (!g.list) return;
  hold(obj);
  hold(second);
  *g.list = new UndoEntry{*g.list, fn, obj, value, second};
  if (!g.available) {
    g.available = 1;
    undoSetEditFlags();
  }
}

void undoSuspend(int32_t delta) {
  const int64_t n = int64_t{g.suspend} + delta;
  g.suspend = n < 0 ? 0 : n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

void undoSetEditFlags() {
  uint32_t word = vwMenuState();
  word = g.available ? word | kUndoMenuAvailable : word & ~kUndoMenuAvailable;
  word = g.redo ? word | kUndoMenuRedo : word & ~kUndoMenuRedo;
  vwMenuStateSet(word);
}

// ---- Replay -----------------------------------------------------------------

void undoRestore(void* rec, int32_t position, void*) {
  if (!g.read) return;
  auto* obj = static_cast<GObj*>(rec);
  if (obj->head.cls == grpClass()) {
    panic("glist in undoRestore");
    return;
  }
  if (!ioSeek(g.read, position)) {
    print("errcode: %d, floc:%ld, file:%s\n", -1, static_cast<long>(position), g.read->path.c_str());
    panic("Bad fseek");
    return;
  }
  undoRemember(obj, 1);
  int32_t at = -1;
  uint32_t id = 0;
  if (position >= g.read->size || ioFormat(g.read, "ll", &at, &id) < 0 || at != position || id != undoIdentity(obj) ||
      id == 0) {
    badRead(position, at, obj, id);
    return;
  }
  const int64_t start = g.read->pos;
  if (!stateReads(obj) || !ioSeek(g.read, start)) {
    badRead(position, at, obj, id);
    return;
  }
  void* slot = obj;
  objIO(obj, g.read, &slot);
  GObj* result = slot ? static_cast<GObj*>(slot) : obj;
  objChanged(result, 0);
  if (result != obj && !(obj->flags & kGobjInSieve)) {
    // Nothing would hold the object delivered for one outside every model.
    objRef(result);
    objDeRefT(&result);
    return;
  }
  if (result != obj) {
    Sieve* sieve = obj->sieve;
    takeOut(obj);
    storeInto(result, sieve);
  }
  viewSeams.objDrawDeferred(result);
}

int undoDoList(UndoLevel* level) {
  const uint32_t file = level->flags & kUndoLevelFile;
  const char* path = pathOf(file);
  if (!path) return -1;
  // A finish puts the header and class table in front of what the replay reads.
  if (g.write && file == g.curFile && ioFinish(g.write) != 0) {
    print("[undoDoList] freopen failed\n");
    closeWrite();
    g.list = nullptr;
  }
  if (int32_t rc = openStream(&g.read, path, kIoRead | kIoRaw)) return rc;
  undoSeams.showBusy(true);
  int32_t serial = -1;
  if (level->position < 0 || !ioSeek(g.read, level->position)) {
    print("[undoDoList] Bad seek: %s, %ld, %d\n", path, static_cast<long>(level->position),
          static_cast<int>(level->serial));
    panic("[undoDoList] Bad fseek");
  } else if (level->position < g.read->size) {
    ioFormat(g.read, "i", &serial);
  }
  if (serial == static_cast<int32_t>(level->serial) && !g.read->failed) {
    for (UndoEntry* e = level->records; e; e = e->next) e->fn(e->obj, e->value, e->second);
  } else {
    print("[undoDoList] file: %s, floc: %ld, dummies:%d, %d\n", path, static_cast<long>(level->position),
          static_cast<int>(serial), static_cast<int>(level->serial));
    uError(0, "WUndo FAILED", nullptr);
  }
  ioClose(g.read);
  g.read = nullptr;
  undoSeams.showBusy(false);
  return 0;
}

// ---- Levels -----------------------------------------------------------------

int undoStep(int32_t direction) {
  if (direction < 0) {
    if (!g.cur || !g.cur->prev) return -1;
    g.cur = g.cur->prev;
    return 0;
  }
  bool fresh;
  UndoLevel* level = nextLevel(&fresh);
  g.cur = level;
  if (fresh && (level->flags & kUndoLevelFirst)) {
    if (int32_t rc = switchFiles()) return rc;
  }
  levelFree(level);
  if (!g.write) return -1;
  beginLevel(level);
  return 0;
}

void aUndoStart(int32_t flags) {
  if (g.depth == 0 || !g.write || !g.cur) return;
  if (g.cur->records) {
    if (flags & 1)
      while (g.redo) dropRedo();
    ioFinish(g.write);
    clearMarks(g.cur);
    undoStep(+1);
  }
  if (!g.write) return;
  g.list = &g.cur->records;
  beginLevel(g.cur);
}

int aUndo() {
  if (undoSeams.inputPoints() > 0) {
    undoSeams.ieClear();
    aUndo();
  }
  if (g.depth == 0 || !g.write) return errUndoOff;
  aUndoStart(1);
  if (undoStep(-1) != 0) {
    if (g.depth == 1) return aRedo() == 0 ? 0 : errCannotUndo;
    return errCannotUndo;
  }
  UndoLevel* level = g.cur;
  auto* redo = new UndoLevel{};
  redo->next = g.redo;
  g.redo = redo;
  if (g.write) beginLevel(redo);
  g.list = &redo->records;
  const int rc = undoDoList(level);
  g.list = nullptr;
  levelFree(level);
  if (g.write) ioFinish(g.write);
  clearMarks(redo);
  if (!level->prev) g.available = 0;
  undoSetEditFlags();
  aUndoStart(1);
  runRefreshProcs();
  return rc;
}

int aRedo() {
  if (!g.redo || !g.write) return errCannotRedo;
  aUndoStart(1);
  if (!g.redo || !g.write) return errCannotRedo;
  const int rc = undoDoList(g.redo);
  dropRedo();
  aUndoStart(0);
  if (g.write) ioFinish(g.write);
  runRefreshProcs();
  return rc;
}

void aUndoSetup(int32_t depth) {
  g.depth = depth & 0x8000 ? 0 : static_cast<uint16_t>(depth);
  if (!g.cur) undoStep(+1);
  aUndoStart(1);
  if (g.available) {
    g.available = 0;
    undoSetEditFlags();
  }
}

void aUndoClear() {
  for (UndoLevel* level = g.cur; level; level = level->prev) {
    clearMarks(level);  // the open level's objects must be saved again
    levelFree(level);
    g.cur = level;
  }
  while (g.redo) dropRedo();
  g.available = 0;
  undoSetEditFlags();
  aUndoStart(1);
}

void undoShutdown() {
  closeWrite();
  g.list = nullptr;
  for (uint32_t file = 0; file < 2; ++file)
    if (const char* path = pathOf(file)) undoSeams.deleteFile(path);
  g.available = 0;
  undoSetEditFlags();
}

// ---- Documents --------------------------------------------------------------

UndoState* undoMake(const char* file1, const char* file2) {
  auto* s = new UndoState{};
  std::snprintf(s->name[0], kUndoNameSize, "%s", file1);
  std::snprintf(s->name[1], kUndoNameSize, "%s", file2);
  s->serial = kUndoFirstSerial;
  return s;
}

void undoSaveDoc(Doc* doc) {
  UndoState* rec = recordOf(doc);
  if (!rec || rec != loaded) return;
  UndoState kept = *rec;
  *rec = g;
  std::memcpy(rec->name, kept.name, sizeof rec->name);
  rec->path[0] = kept.path[0];
  rec->path[1] = kept.path[1];
}

void undoLoadDoc(Doc* doc, int32_t isNew) {
  UndoState* rec = recordOf(doc);
  if (!rec || rec == loaded) return;
  // The initial state is stored into no record: the first loading ends it.
  if (!loaded) undoClose();
  g = *rec;
  loaded = rec;
  if (!isNew) return;
  for (int i = 0; i < 2; ++i) {
    char buffer[kUiPathMax];
    uiTmpPath(rec->name[i], buffer);
    strFree(&rec->path[i]);
    strMake(buffer, static_cast<int32_t>(std::strlen(buffer)), &rec->path[i]);
    g.path[i] = rec->path[i];
  }
  aUndoClear();
  aUndoSetup(kUndoNewDepth);
  aUndoClear();
}

void undoFreeDoc(Doc* doc) {
  UndoState* rec = recordOf(doc);
  if (!rec) return;
  if (rec == loaded) {
    stateRelease(g);
    loaded = nullptr;
    g = initialState();
  } else {
    stateRelease(*rec);
  }
  strFree(&rec->path[0]);
  strFree(&rec->path[1]);
  delete rec;
  doc->undo = nullptr;
}

void undoConnectSeams() {
  docUndoSeams.create = [](Doc*, const char* f1, const char* f2) -> void* { return undoMake(f1, f2); };
  docUndoSeams.store = undoSaveDoc;
  // A record whose paths were never built was just made. The menu shows the
  // new document's undo and redo.
  docUndoSeams.load = [](Doc* doc) {
    const UndoState* rec = recordOf(doc);
    undoLoadDoc(doc, rec && !rec->path[0]);
    undoSetEditFlags();
  };
  docUndoSeams.free = undoFreeDoc;
  docUndoSeams.rememberFn = undoRememberFn;
  objSeams.undoRememberFn = rememberMessage;
  objSeams.undoRemember = rememberEdit;
}

void undoClose() {
  if (loaded) return;  // a document's state: freed with the document
  const bool madeFiles = g.levelCount > 0;
  stateRelease(g);
  for (uint32_t file = 0; madeFiles && file < 2; ++file) undoSeams.deleteFile(g.name[file]);
  g = initialState();
  if (identities.empty()) lastIdentity = 0;
}
