// A document of stored objects for the undo tests: pins (a point class
// under "curve" whose state is its point), a spatial index holding them, two
// documents with undo records, and snapshots of the model as record bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "platform/testing.h"
#include "view/doc.h"
#include "view/undo.h"
#include "view/vwobj.h"
#include "tests/view/undo_pins.h"

namespace undo_testing {

inline std::string logged;
inline std::vector<std::string> panics;

namespace fs = std::filesystem;
using namespace undo_pins;

class UndoFixture : public ::testing::Test {
 protected:
  fs::path dir;
  Sieve* sieve = nullptr;
  std::vector<Pin*> pins;
  Doc* docs[3] = {};

  void SetUp() override {
    dir = fs::temp_directory_path() / ("kx-undo-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    logged.clear();
    panics.clear();
    deliverOther = false;
    platform::testing::clearAnswers();
    logSeams.consoleWrite = [](const char* text, int32_t length) {
      logged.append(text, static_cast<size_t>(length));
      return true;
    };
    logSeams.uiEvent = [](int32_t, int64_t, int64_t, void* text) {
      panics.emplace_back(static_cast<const char*>(text));
      return 1;
    };
    sieve = pinWorldStart(1000, 0, nullptr);
    ASSERT_TRUE(sieve);
    vwDocClassInit();
    // The first document current has no undo record; the others get theirs
    // (depth 128) when they become current after it.
    for (Doc*& d : docs) {
      d = vwDocNew();
      vwDocLink(d);
      vwSetCurDoc(d);
    }
    vwSetCurDoc(docs[1]);
  }

  void TearDown() override {
    for (Pin* p : pins) objDeRefT(&p);
    vwDocClose();
    undoClose();
    sieveSetCurrent(nullptr);
    objDeRefT(&sieve);
    docSeamsReset();
    undoSeamsReset();
    objSeamsReset();
    viewSeamsReset();
    sieveClose();
    eventClose();
    objClose();
    feClose();
    objClassClose();
    ioTablesReset();
    logSeamsReset();
    ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(dir);
  }

  // A pin held by the fixture, stored in the model unless told otherwise.
  Pin* pin(double x, bool store = true) {
    auto* p = reinterpret_cast<Pin*>(objNew(pinCls));
    p->p[0] = x;
    objRef(p);
    pins.push_back(p);
    if (store) {
      undoSuspend(1);
      objStore(&p->g);
      undoSuspend(-1);
    }
    return p;
  }

  // An edit as the drawing modules make one: the state first, then the change.
  static void move(Pin* p, double dx) {
    undoRemember(&p->g, 1);
    p->p[0] += dx;
    objChanged(&p->g, 0);
  }

  // Every object of the model as its record bytes, in a fixed order.
  std::vector<std::string> snapshot() {
    const std::string path = (dir / "snapshot").string();
    IOStream* s = nullptr;
    EXPECT_EQ(ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), kIoWrite | kIoRaw, 6, nullptr), 0);
    std::vector<std::pair<int64_t, int64_t>> spans;
    struct Walk {
      IOStream* s;
      std::vector<std::pair<int64_t, int64_t>>* spans;
    } walk{s, &spans};
    sieveEnum(
        sieve,
        [](GObj* obj, void* data) {
          auto* w = static_cast<Walk*>(data);
          const int64_t start = w->s->pos;
          objWrite(obj, w->s);
          w->spans->emplace_back(start, w->s->pos);
          return 0;
        },
        &walk, -1, nullptr, 0, 0);
    ioClose(s);
    const std::string bytes = fileBytes(path);
    std::vector<std::string> records;
    for (auto [from, to] : spans) records.push_back(bytes.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    std::sort(records.begin(), records.end());
    return records;
  }

  int32_t modelCount() {
    int32_t n = 0;
    sieveEnum(
        sieve, [](GObj*, void* data) { return ++*static_cast<int32_t*>(data), 0; }, &n, -1, nullptr, 0, 0);
    return n;
  }

  static std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const auto& e : platform::testing::transcript()) out.push_back(e.text);
    return out;
  }
};

}  // namespace undo_testing
