// The model working record: current and fallback records, and the skipped
// model-variable section of document files with its two stops.
#include "view/modelvars.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "base/log.h"
#include "model/event.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "platform/testing.h"

namespace fs = std::filesystem;

namespace {

std::string logged;
std::vector<int32_t> events;

class ModelVarsTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char pattern[] = "/tmp/kxmodelvarsXXXXXX";
    dir = mkdtemp(pattern);
    logged.clear();
    events.clear();
    platform::testing::clearAnswers();
    logSeams.consoleWrite = [](const char* text, int32_t length) {
      logged.append(text, static_cast<size_t>(length));
      return true;
    };
    logSeams.uiEvent = [](int32_t, int64_t, int64_t, void*) { return 1; };
    vertexTableInit();
    eventInstall(kEvKindMask, 0x00010000, [](int32_t code, void*) { events.push_back(code); });
  }
  void TearDown() override {
    modelVarsClose();
    eventClose();
    ioTablesReset();
    vertexTableClose();
    logSeamsReset();
    fs::remove_all(dir);
  }

  // Writes `body` as the object data, cuts the file right after them, and
  // reads a model record back: modelVarsIO's result or the abort's code;
  // then the number that follows (when asked and still readable).
  int32_t roundTrip(const std::function<void(IOStream*)>& body, int32_t* after = nullptr) {
    const std::string target = dir + "/m.kx6";
    IOStream* s = nullptr;
    EXPECT_EQ(ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoWrite, 6, nullptr), 0);
    body(s);
    const int64_t end = s->pos;
    EXPECT_EQ(ioClose(s), 0);
    IoExit exit;
    ModelVars* rec = nullptr;
    int32_t rc;
    try {
      EXPECT_EQ(ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoRead, 0, &exit), 0);
      // Cut once open: the reader meets the end of the file after the data.
      if (!after) {
        fs::resize_file(target, static_cast<uintmax_t>(end));
        std::fflush(s->file);  // drops what stdio read ahead
      }
      rc = modelVarsIO(s, &rec);
      if (after) ioFormat(s, "i", after);
      ioClose(s);
    } catch (const IoAbort& abort) {
      if (abort.exit != &exit) throw;
      rc = abort.code;
    }
    EXPECT_NE(rec, nullptr);
    modelVarsFree(&rec);
    return rc;
  }
};

void flag(IOStream* s, int32_t f) { ioFormat(s, "i", &f); }

void varRecord(IOStream* s, const char* name, int32_t type = 0, int32_t values = 0) {
  ioRecordBegin(s, type);
  uint16_t n = static_cast<uint16_t>(std::strlen(name));
  ioFormat(s, "C", &n, name);
  for (int32_t i = 0; i < values; ++i) ioFormat(s, "i", &i);
  ioRecordEnd(s, 1);
}

TEST_F(ModelVarsTest, TheSectionIsSkippedUpToItsEndRecord) {
  int32_t after = 0;
  EXPECT_EQ(roundTrip(
                [](IOStream* s) {
                  flag(s, 1);
                  varRecord(s, "$TRACK", 0, 5);
                  varRecord(s, "$MIDPT");
                  ioSheetVar(s);
                  int32_t next = 77;
                  ioFormat(s, "i", &next);
                },
                &after),
            0);
  EXPECT_EQ(after, 77);
  EXPECT_NE(logged.find("[ioSheetVar]$TRACK: io: adjust"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("$MIDPT"), std::string::npos);
}

TEST_F(ModelVarsTest, TheSkipStopsAtTheEndOfTheFileOrARecordOfAnotherType) {
  struct Case {
    const char* what;
    std::function<void(IOStream*)> body;
    int32_t want;
  } cases[] = {
      {"flag 0: nothing follows", [](IOStream* s) { flag(s, 0); }, 0},
      {"no end record", [](IOStream* s) {
         flag(s, 1);
         varRecord(s, "$TRACK", 0, 3);
       }, errBadData},
      {"empty section", [](IOStream* s) { flag(s, 1); }, errBadData},
      {"record of another type", [](IOStream* s) {
         flag(s, 1);
         varRecord(s, "$TRACK", 3);
         varRecord(s, "$END");
       }, errBadData},
  };
  for (const Case& c : cases) EXPECT_EQ(roundTrip(c.body), c.want) << c.what;
}

TEST_F(ModelVarsTest, FreeingTheCurrentRecordLeavesTheFallbackCurrent) {
  ModelVars* a = nullptr;
  ASSERT_EQ(modelVarsNew(&a), 0);
  modelVarsSetCur(a);
  modelVarsSetCur(a);  // already current: nothing announced
  ModelVars* got = nullptr;
  modelVarsGetCur(&got);
  EXPECT_EQ(got, a);
  modelVarsFree(&a);
  EXPECT_EQ(a, nullptr);
  modelVarsGetCur(&got);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->word, 0);
  EXPECT_EQ(events, (std::vector<int32_t>{kEvVarRecMade, kEvVarRecCurrent, kEvVarRecReleased}));
}

}  // namespace
