#include "view/modelvars.h"

#include <cstring>

#include "base/errcodes.h"
#include "base/log.h"
#include "model/docvar.h"
#include "model/event.h"
#include "model/stream.h"

namespace {

ModelVars* cur = nullptr;
ModelVars* fallback = nullptr;

}  // namespace

int32_t modelVarsNew(ModelVars** out) {
  *out = new ModelVars{};
  eventBroadcast(kEvVarRecMade, *out);
  return 0;
}

void modelVarsFree(ModelVars** slot) {
  ModelVars* rec = *slot;
  if (!rec) return;
  if (rec == cur) {
    ModelVars* f;
    modelVarsGetCur(&f);  // makes the fallback when needed
    cur = fallback;
  }
  eventBroadcast(kEvVarRecReleased, rec);
  delete rec;
  *slot = nullptr;
}

void modelVarsSetCur(ModelVars* rec) {
  if (rec == cur) return;
  if (cur) eventBroadcast(kEvVarRecReleased, cur);
  eventBroadcast(kEvVarRecCurrent, rec);
  cur = rec;
}

void modelVarsGetCur(ModelVars** out) {
  if (!fallback) fallback = new ModelVars{};
  *out = cur ? cur : fallback;
}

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
  ioFormat(s, "i", &flag);
  return 0;
}

void modelVarsClose() {
  if (cur == fallback) cur = nullptr;
  delete fallback;
  fallback = nullptr;
  cur = nullptr;
}
