// A document world for the reader and writer tests: the interpreter, the
// object model with a segment class under "curve" ("tseg"), a non-curve
// class holding a group ("tclump"), documents with their settings, and a
// temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/units.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "model/viewseams.h"
#include "platform/testing.h"
#include "platform/win/user.h"
#include "view/doc.h"
#include "view/docdata.h"
#include "view/modelvars.h"
#include "view/vwio.h"
#include "view/vwobj.h"

namespace vwio_testing {

namespace fs = std::filesystem;

struct TSeg {
  GObj g;
  double p0[3];
  double p1[3];
};
struct TClump {
  GObj g;
  int32_t label;
  Group* members;
};

struct Counts {
  int32_t styleUpdates = 0;
  int32_t unitConversions = 0;
  int32_t transforms = 0;
};
inline Counts counts;
inline uint16_t tsegCls, tclumpCls;

inline intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }

inline void boxOf(TSeg* t) {
  double lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = std::min(t->p0[i], t->p1[i]);
    hi[i] = std::max(t->p0[i], t->p1[i]);
  }
  cboxMake(lo, hi, t->g.box);
}

inline int32_t tsegMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* t = static_cast<TSeg*>(rec);
  switch (msg) {
    case objmNew: {
      TSeg* made = nullptr;
      uAllocT(&made, nullptr, 1);
      *reinterpret_cast<GObj**>(a) = &made->g;
      return objMeth(curveClass(), msg, rec, a, b, c);
    }
    case objmEnvelope: {
      auto* box = reinterpret_cast<double*>(a);
      for (int i = 0; i < 3; ++i) {
        box[i] = std::min(t->p0[i], t->p1[i]);
        box[i + 3] = std::max(t->p0[i], t->p1[i]);
      }
      return 0;
    }
    case objmIO: {
      const int32_t n = objMeth(curveClass(), msg, rec, a, b, c);
      if (n < 0) return n;
      return n + ioFormat(reinterpret_cast<IOStream*>(a), "3d3d", t->p0, t->p1);
    }
    case objmXform: {
      ++counts.transforms;
      const auto* m = reinterpret_cast<const double*>(a);
      vectXform3(t->p0, m, t->p0);
      vectXform3(t->p1, m, t->p1);
      return 0;
    }
    case objmConvertUnits: ++counts.unitConversions; return 0;
    case kVwStyleUpdate: ++counts.styleUpdates; return 0;
    default: return objMeth(curveClass(), msg, rec, a, b, c);
  }
}

inline int32_t tclumpMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* k = static_cast<TClump*>(rec);
  switch (msg) {
    case objmNew: {
      TClump* made = nullptr;
      uAllocT(&made, nullptr, 1);
      *reinterpret_cast<GObj**>(a) = &made->g;
      return objMeth(gobjectClass(), msg, rec, a, b, c);
    }
    case objmFree: objDeRef(&k->members); return objMeth(gobjectClass(), msg, rec, a, b, c);
    case objmIO: {
      const int32_t n = objMeth(gobjectClass(), msg, rec, a, b, c);
      if (n < 0) return n;
      return n + ioFormat(reinterpret_cast<IOStream*>(a), "iG", &k->label, &k->members);
    }
    default: return objMeth(gobjectClass(), msg, rec, a, b, c);
  }
}

inline bool testIds(void*, uint8_t* tag, uint32_t** counter) {
  static uint32_t next = 1;
  *tag = 1;
  *counter = &next;
  return true;
}

inline int32_t fileMethod(void*, int32_t, intptr_t, intptr_t, intptr_t) { return OBJ_NOT_APPLICABLE; }

inline LRESULT CALLBACK plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

inline HWND makeWindow(const RECT& r) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "vwioDocWindow";
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowExA(0, "vwioDocWindow", "doc", WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         HWND{}, HMENU{}, HINSTANCE{}, nullptr);
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class DocWorld : public ::testing::Test {
 protected:
  std::string dir;
  std::string logged;
  static inline DocWorld* self = nullptr;

  void SetUp() override {
    char pattern[] = "/tmp/kxvwioXXXXXX";
    dir = mkdtemp(pattern);
    self = this;
    counts = Counts{};
    platform::testing::clearAnswers();
    logSeams.consoleWrite = [](const char* text, int32_t length) {
      self->logged.append(text, static_cast<size_t>(length));
      return true;
    };
    logSeams.uiEvent = [](int32_t, int64_t, int64_t, void*) { return 1; };
    ASSERT_EQ(feInitFresh(), 0);
    vertexTableInit();
    objInit();
    sieveInit();
    vwViewObjClassesInit();
    vwDocClassInit();
    docInit();
    objClassDefD("file", 0, fileMethod);
    tsegCls = objClassDefD("tseg", curveClass(), tsegMethod);
    tclumpCls = objClassDefD("tclump", gobjectClass(), tclumpMethod);
    objSeams.docIds = testIds;
    ioSeams.unitsCode = unitGetMetric;
    ASSERT_EQ(feExecute("/aThermUpdate { pop } def"), 0);
  }
  void TearDown() override {
    docClose();
    vwDocClose();
    vwFreeViewStack();
    modelVarsClose();
    docSeamsReset();
    docDataOwnersReset();
    vwSheetSeamsReset();
    vwIoSeamsReset();
    unitSetMetric(0);
    objClose();
    eventClose();
    ioTablesReset();
    ioSeamsReset();
    objSeamsReset();
    viewSeamsReset();
    gobjectSeamsReset();
    vertexTableClose();
    feClose();
    objClassClose();
    logSeamsReset();
    fs::remove_all(dir);
    self = nullptr;
  }

  std::string path(const char* name) const { return dir + "/" + name; }

  static Doc* newDoc() {
    Doc* d = vwDocNew();
    vwDocLink(d);
    vwSetCurDoc(d);
    return d;
  }
  static Model* newModel(Doc* d) {
    Model* m = nullptr;
    vwNewModel(&m);
    vwModelStore(m, d);
    return m;
  }
  static TSeg* seg(double x0, double y0, double x1, double y1) {
    auto* t = reinterpret_cast<TSeg*>(objNew(tsegCls));
    const double p0[3] = {x0, y0, 0}, p1[3] = {x1, y1, 0};
    vectCopy3(p0, t->p0);
    vectCopy3(p1, t->p1);
    boxOf(t);
    return t;
  }
  // Into the model's index; the index holds the only reference.
  static GObj* store(Model* m, GObj* g, uint8_t viewNo = 0) {
    g->viewNo = viewNo;
    sieveInsert(m->sieve, g);
    return g;
  }
  static std::vector<GObj*> objectsOf(const Model* m) {
    std::vector<GObj*> out;
    if (m->sieve)
      sieveEnum(
          m->sieve,
          [](GObj* o, void* d) {
            static_cast<std::vector<GObj*>*>(d)->push_back(o);
            return 0;
          },
          &out, -1, nullptr, 0, 0);
    return out;
  }
  static int32_t write(Doc* d, const std::string& p, uint32_t flags = 0, int32_t version = 6) {
    vwSetCurDoc(d);
    return vwWriteDoc(d, p.c_str(), static_cast<int32_t>(p.size()), flags, version);
  }
  static int32_t read(Doc* d, const std::string& p, int32_t flags = 0) {
    return vwReadDoc(d, p.c_str(), static_cast<int32_t>(p.size()), flags);
  }
};

}  // namespace vwio_testing
