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
#include "tests/view/vwio_classes.h"
#include "view/doc.h"
#include "view/docdata.h"
#include "view/modelvars.h"
#include "view/preview.h"
#include "view/vwio.h"
#include "view/vwobj.h"

namespace vwio_testing {

namespace fs = std::filesystem;
using namespace vwio_classes;

inline LRESULT CALLBACK plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// The class name stays registered for the whole process, so the static flag makes one registration
// serve every test. The window is a popup created without WS_VISIBLE; CreateWindowExA takes a
// width and height, so {100, 120, 700, 520} becomes 600 by 400 at (100, 120).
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

// A file that cannot be opened gives an empty vector rather than an error, so callers should check
// the size before they rely on the contents.
inline std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Truncating matters when one path is reused with different lengths. The stream closes on return,
// so the file can be read straight afterwards.
inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class DocWorld : public ::testing::Test {
 protected:
  std::string dir;
  std::string logged;
  // The log hook is a lambda without captures and reaches the running fixture through this
  // pointer.
  static inline DocWorld* self = nullptr;

  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/kxvwioXXXXXX";
    dir = mkdtemp(pattern);
    self = this;
    // The counters outlive a test; tests compare them with exact totals, so they start from zero
    // here.
    counts = Counts{};
    platform::testing::clearAnswers();
    logSeams.consoleWrite = [](const char* text, int32_t length) {
      self->logged.append(text, static_cast<size_t>(length));
      return true;
    };
    logSeams.uiEvent = [](int32_t, int64_t, int64_t, void*) { return 1; };
    ASSERT_TRUE(vwio_classes::start());
    // Ties the stream's units code to the current unit setting, so a test can save under one
    // setting and import under another.
    ioSeams.unitsCode = unitGetMetric;
  }
  // Documents close first, while the object, class and interpreter layers are still up. The log
  // seams are reset before self is cleared, because the hook dereferences it.
  void TearDown() override {
    docClose();
    vwDocClose();
    vwFreeViewStack();
    modelVarsClose();
    docSeamsReset();
    docDataOwnersReset();
    vwSheetSeamsReset();
    vwIoSeamsReset();
    // The unit setting is global and would otherwise carry over into the next test.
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

  // The new document also becomes the current one, displacing whichever was current before.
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
  static TSeg* seg(double x0, double y0, double x1, double y1) { return vwio_classes::seg(x0, y0, x1, y1); }
  // Into the model's index; the index holds the only reference.
  static GObj* store(Model* m, GObj* g, uint8_t viewNo = 0) {
    // Zero means the object is bound to no view.
    g->viewNo = viewNo;
    sieveInsert(m->sieve, g);
    return g;
  }
  // Objects come in the index's order, which need not be insertion order. The pointers are
  // borrowed and last only as long as the index holds the objects.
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
  // Makes the document current first, since a later newDoc may have taken that place; read leaves
  // the current document to its caller.
  static int32_t write(Doc* d, const std::string& p, uint32_t flags = 0, int32_t version = 6) {
    vwSetCurDoc(d);
    return vwWriteDoc(d, p.c_str(), static_cast<int32_t>(p.size()), flags, version);
  }
  static int32_t read(Doc* d, const std::string& p, int32_t flags = 0) {
    return vwReadDoc(d, p.c_str(), static_cast<int32_t>(p.size()), flags);
  }
};

// Saves with the preview block, its temporary files in a per-user folder of
// the test's own; drawing() makes a current document whose current sheet
// has no window and the stored rectangle given.
class PreviewWorld : public DocWorld {
 protected:
  // The base runs first because it creates the folder that the environment variable points into.
  void SetUp() override {
    DocWorld::SetUp();
    setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
    ioSeams.previewStart = previewStart;
    ioSeams.preview = previewStep;
  }
  void TearDown() override {
    previewSeamsReset();
    unsetenv("XDG_DATA_HOME");
    DocWorld::TearDown();
  }
  Doc* drawing(int objects, RECT rect) {
    Doc* d = newDoc();
    Model* m = newModel(d);
    Sheet* s = vwNewSheet(d, m, HWND{});
    s->rect = rect;
    vwSetCurView(s->draftView);
    // Each segment differs: number 10 runs from (0.1, 0.2) to (1.3, 0.5).
    for (int i = 0; i < objects; ++i) store(m, &seg(i * 0.01, i * 0.02, i * 0.03 + 1, 0.5)->g);
    return d;
  }
};

}  // namespace vwio_testing
