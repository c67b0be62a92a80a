/*
 * Keeps track of which ModelVars record is current, maintains its group of current objects, and
 * handles the record's place in files. curGroup mirrors the group of the current record, so code
 * that changes either has to update it too. The fallback is made on demand, which gives callers a
 * record even before a model is current. Objects in a record carry a header flag that is cleared
 * before the record's reference to them is released.
 */
#include "view/modelvars.h"

#include <cstring>

#include "base/errcodes.h"
#include "base/log.h"
#include "model/docvar.h"
#include "model/event.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "view/doc.h"
#include "view/docdata.h"
#include "view/vwobj.h"

namespace {

ModelVars* cur = nullptr;
ModelVars* fallback = nullptr;
Group* curGroup = nullptr;  // the current record's group

void markMembers(const Group* g, bool on) {
  grpForEach(g, [on](GObj* m) {
    m->flags = static_cast<uint16_t>(on ? m->flags | kGobjCurObj : m->flags & ~kGobjCurObj);
    return 0;
  });
}

void dropGroup(ModelVars* rec) {
  if (!rec->group) return;
  // curGroup holds no reference of its own, so it is cleared before the group may go away.
  if (curGroup == rec->group) curGroup = nullptr;
  markMembers(rec->group, false);
  objDeRefT(&rec->group);
}

}  // namespace

void modelVarsDropCurObjs(ModelVars* rec) {
  for (int32_t i = rec->curCount - 1; i >= 0; --i) {
    GObj*& o = rec->curObjs[i];
    o->flags = static_cast<uint16_t>(o->flags & ~kGobjCurObj);
    objDeRefT(&o);
  }
  rec->curCount = 0;
}

namespace {

ModelVars* theFallback() {
  if (!fallback) fallback = new ModelVars{};
  return fallback;
}

// Replaying the undo entry makes the recorded group current again.
void setCurObjAgain(void* group, int32_t, void*) { aSetCurObj(group); }

int regenOne(GObj* obj, void*) {
  objChanged(obj, 0);
  return 0;
}

}  // namespace

int32_t modelVarsNew(ModelVars** out) {
  *out = new ModelVars{};
  eventBroadcast(kEvVarRecMade, *out);
  return 0;
}

void modelVarsFree(ModelVars** slot) {
  ModelVars* rec = *slot;
  if (!rec) return;
  // The fallback takes over first, so listeners to the release event no longer find this record
  // current, though it is still whole.
  if (rec == cur) {
    cur = theFallback();
    curGroup = cur->group;
  }
  eventBroadcast(kEvVarRecReleased, rec);
  dropGroup(rec);
  modelVarsDropCurObjs(rec);
  delete rec;
  *slot = nullptr;
}

void modelVarsSetCur(ModelVars* rec) {
  if (!rec) rec = theFallback();
  if (rec == cur) return;
  // During both broadcasts cur is still the previous record; it changes only afterwards.
  if (cur) eventBroadcast(kEvVarRecReleased, cur);
  eventBroadcast(kEvVarRecCurrent, rec);
  cur = rec;
  curGroup = rec->group;
}

Group* modelVarsCurGroup() { return curGroup; }

int aSetCurObj(void* arg) {
  auto* g = static_cast<Group*>(arg);
  if (!g || g->head.cls != grpClass()) {
    panic("expected group");
    return 0;
  }
  ModelVars* rec;
  modelVarsGetCur(&rec);
  // A result of 0 means equal. Returning here also keeps a repeated call from adding an undo
  // entry.
  if (rec->group && grpEqual(rec->group, g) == 0) return 0;
  docUndoSeams.rememberFn(setCurObjAgain, g, 0, nullptr);
  // The old group is unmarked before the copy is marked; the other way round, objects in both
  // groups would lose their flag.
  dropGroup(rec);
  Group* copy = grpCopy(g, 0);
  objRef(copy);
  markMembers(copy, true);
  rec->group = copy;
  curGroup = copy;
  return 0;
}

int aRegen() {
  Model* m = vwGetCurModel();
  if (Sieve* s = m ? m->sieve : nullptr) sieveEnum(s, regenOne, nullptr, -1, nullptr, 0, 0);
  docUiSeams.eraseCurView();
  return 0;
}

void modelVarsGetCur(ModelVars** out) { *out = cur ? cur : theFallback(); }

int32_t ioSheetVar(IOStream* s) {
  if (!ioReading(s)) {
    ioRecordBegin(s, 0);
    uint16_t n = 4;
    ioFormat(s, "C", &n, "$END");
    ioRecordEnd(s, 1);
    return 0;
  }
  for (;;) {
    char name[256];
    int64_t start;
    int32_t length;
    if (int32_t rc = docVarRecordHead(s, name, &start, &length)) return rc;
    if (std::strcmp(name, "$END") == 0) return 0;
    // With start 100 and length 20 the next record begins at 120; a position of 104 means 16 bytes
    // are skipped.
    const int64_t want = start + length;
    if (s->pos != want) {
      print("[ioSheetVar]%s: io: adjust %ld bytes\n", name, static_cast<long>(want - s->pos));
      if (!docVarRecordSkip(s, want)) return errBadData;
    }
  }
}

int32_t modelVarsIO(IOStream* s, ModelVars** slot) {
  int32_t flag = 0;
  if (ioReading(s)) {
    if (!*slot) modelVarsNew(slot);
    ioFormat(s, "i", &flag);
    if (flag == 1) return ioSheetVar(s);
    return 0;
  }
  // The flag is written as 0, so no section follows it.
  ioFormat(s, "i", &flag);
  return 0;
}

void modelVarsClose() {
  if (cur == fallback) cur = nullptr;
  if (fallback) {
    dropGroup(fallback);
    modelVarsDropCurObjs(fallback);
  }
  curGroup = nullptr;
  delete fallback;
  fallback = nullptr;
  cur = nullptr;
}
