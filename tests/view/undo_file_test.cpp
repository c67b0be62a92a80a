// The undo files: their alternation, their layout as an outside decoder reads
// it, a file cut under a level, a failed switch, and damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#include "model/stream.h"
#include "ui/menucmd.h"
#include "tests/kit/checker.h"
#include "tests/view/undo_testing.h"

namespace {

using namespace undo_testing;
using Bytes = std::string;

class UndoFiles : public UndoFixture {
 protected:
  static void step(std::initializer_list<Pin*> moved) {
    for (Pin* p : moved) move(p, 1.5);
    ASSERT_EQ(feExecute("aUndoStart"), 0);
  }
  static std::string pathOf(uint32_t file) { return undoState().path[file]; }
  static void writeBytes(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
  }
};

// The pair alternates once every depth + 1 forward steps, each time
// truncating the file it goes back to; undo works across the switch.
TEST_F(UndoFiles, ThePairAlternatesAndTruncates) {
  Pin* p = pin(0);
  ASSERT_EQ(feExecute("2 aUndoSetup"), 0);
  const UndoState& u = undoState();
  ASSERT_EQ(u.curFile, 1);
  for (int i = 0; i < 3; ++i) step({p});
  EXPECT_EQ(u.curFile, 0);
  const auto firstSize = fs::file_size(pathOf(1));
  EXPECT_GT(firstSize, 64u);
  for (int i = 0; i < 2; ++i) step({p});
  EXPECT_EQ(u.curFile, 0);
  step({p});
  EXPECT_EQ(u.curFile, 1);
  EXPECT_LT(fs::file_size(pathOf(1)), firstSize);
  EXPECT_EQ(u.levelCount, 3);
  EXPECT_EQ(feExecute("aUndo aUndo"), 0);
  EXPECT_EQ(p->p[0], 6);
  EXPECT_EQ(feExecute("aUndo"), -4098);
}

// Read by python3 after a finish: the header, each level's serial where the
// level says it starts and each state's offset and identity.
TEST_F(UndoFiles, AnOutsideDecoderReadsTheLayout) {
  Pin* a = pin(1);
  Pin* b = pin(2);
  step({a, b});
  step({b});
  move(a, 1);  // the open level has a record too
  ASSERT_EQ(feExecute("aUndoStart"), 0);
  const UndoState& u = undoState();
  std::fflush(u.write->file);  // the open level's serial, written after the finish
  std::vector<std::string> args{checker::script("view/undo_file.py"), pathOf(u.curFile)};
  int levels = 0;
  for (const UndoLevel* l = u.head; l; l = l->next) {
    if ((l->flags & kUndoLevelFile) != u.curFile) continue;
    args.push_back("level:" + std::to_string(l->position) + ":" + std::to_string(l->serial));
    ++levels;
    for (const UndoEntry* e = l->records; e; e = e->next)
      args.push_back("state:" + std::to_string(e->value) + ":" + std::to_string(undoIdentity(e->obj)));
  }
  EXPECT_EQ(levels, 4);
  EXPECT_NE(undoIdentity(a), undoIdentity(b));
  const checker::Run decoded = checker::python(args);
  KX_ASSERT_CHECKER(decoded);
  EXPECT_EQ(decoded.out, "ok 8\n");
}

// Cut under the level: its serial is not found, so nothing is replayed.
TEST_F(UndoFiles, ALevelWhoseFileWasCutIsNotReplayed) {
  Pin* p = pin(5);
  step({p});
  const auto after = snapshot();
  const UndoState& u = undoState();
  ASSERT_EQ(::truncate(pathOf(u.curFile).c_str(), u.cur->prev->position), 0);
  platform::testing::clearAnswers();
  EXPECT_EQ(feExecute("aUndo"), 0);
  EXPECT_EQ(snapshot(), after);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Undo FAILED"});
}

// The file to switch to cannot be opened (a folder stands in its place).
TEST_F(UndoFiles, AFailedSwitchShutsUndoDown) {
  Pin* p = pin(0);
  ASSERT_EQ(feExecute("1 aUndoSetup"), 0);
  fs::create_directories(pathOf(0));
  step({p});
  step({p});
  EXPECT_NE(logged.find("error="), std::string::npos) << logged;
  EXPECT_FALSE(fs::exists(pathOf(1)));
  EXPECT_EQ(undoState().write, nullptr);
  EXPECT_EQ(feExecute("aUndo"), -4097);
  EXPECT_EQ(feExecute("aRedo"), -4099);
  move(p, 1);
  EXPECT_EQ(feExecute("aUndoStart aUndo"), -4097);
  EXPECT_EQ(vwMenuState() & 0x10, 0u);
}

// The finish that makes the written data readable fails: the write stream is
// given up, and the replay still goes on.
TEST_F(UndoFiles, AFailedFinishGivesUpTheWriteStream) {
  Pin* p = pin(0);
  step({p});
  UndoState& u = undoState();
  std::FILE* real = u.write->file;
  u.write->file = std::fopen(pathOf(u.curFile).c_str(), "rb");  // every write now fails
  ASSERT_TRUE(u.write->file);
  EXPECT_EQ(feExecute("aUndo"), 0);
  std::fclose(real);
  EXPECT_NE(logged.find("[undoDoList] freopen failed"), std::string::npos) << logged;
  EXPECT_EQ(p->p[0], 0);
  EXPECT_EQ(u.write, nullptr);
  EXPECT_EQ(feExecute("aUndo"), -4097);
  EXPECT_EQ(feExecute("aRedo"), -4099);
}

// ---- Damaged files --------------------------------------------------------------------------

// Where the pieces of level B lie in the file it was written to.
struct Layout {
  int32_t level;
  uint32_t serial;
  int32_t state[3];  // of pins 0, 1 and 2
};

int varintLength(uint8_t first) {
  constexpr int8_t kFollow[16] = {0, 0, 0, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 0, 0, 0};
  return 1 + kFollow[first >> 4];
}

uint32_t be32(const Bytes& b, size_t at) {
  return uint32_t{uint8_t(b[at])} << 24 | uint32_t{uint8_t(b[at + 1])} << 16 | uint32_t{uint8_t(b[at + 2])} << 8 |
         uint8_t(b[at + 3]);
}
void putBe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

struct Damage {
  const char* name;
  std::function<void(Bytes&, const Layout&)> apply;
  const char* report;  // the panic or the box expected
  const char* pins;    // per pin 0 to 2: r restored, k kept as it is, ? either
};

const Damage kDamages[] = {
    {"WrongIdentity",
     [](Bytes& b, const Layout& l) {
       const size_t at = static_cast<size_t>(l.state[1]);
       b[at + static_cast<size_t>(varintLength(uint8_t(b[at])))] ^= 1;
     },
     "bad read", "rkr"},
    {"WrongOffset",
     [](Bytes& b, const Layout& l) {
       const size_t at = static_cast<size_t>(l.state[1]);
       b[at + static_cast<size_t>(varintLength(uint8_t(b[at]))) - 1] ^= 1;
     },
     "bad read", "rkr"},
    {"WrongSerial", [](Bytes& b, const Layout& l) { b[static_cast<size_t>(l.level)] ^= 1; }, "Undo FAILED", "kkk"},
    // The class table names no "gobject": no state can be read at its revision.
    {"WrongClassIndex",
     [](Bytes& b, const Layout&) {
       const size_t at = b.find("gobject", be32(b, 12));
       ASSERT_NE(at, Bytes::npos);
       b[at + 6] = 'X';
     },
     "bad read", "kkk"},
    // Pin 1's state lost four bytes; the rest of the file moved up.
    {"TruncatedState",
     [](Bytes& b, const Layout& l) {
       const size_t cut = static_cast<size_t>(l.state[1]) + 8;
       b.erase(cut, 4);
       for (size_t at = 12; at < 36; at += 4)
         if (be32(b, at) > cut) putBe32(b, at, be32(b, at) - 4);
     },
     "bad read", "r?k"},
    {"GarbageAfterASerial",
     [](Bytes& b, const Layout& l) {
       const size_t at = static_cast<size_t>(l.level) + 1;
       for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>(0xFF);
     },
     "bad read", "krr"},
};

class UndoDamage : public UndoFiles, public ::testing::WithParamInterface<Damage> {};

// Level B (pins 0 to 2) stays in the closed file of the pair after the ring
// turns over, so the replay reads it as damaged, without a finish.
TEST_P(UndoDamage, IsReportedAndLeavesValidObjects) {
  Pin* pins3[3] = {pin(0), pin(10), pin(20)};
  Pin* other = pin(30);
  ASSERT_EQ(feExecute("2 aUndoSetup"), 0);
  step({other});
  step({pins3[0], pins3[1], pins3[2]});
  const UndoState& u = undoState();
  const UndoLevel* b = u.cur->prev;
  Layout layout{b->position, b->serial, {}};
  for (const UndoEntry* e = b->records; e; e = e->next)
    for (int i = 0; i < 3; ++i)
      if (e->obj == pins3[i]) layout.state[i] = e->value;
  const uint32_t file = b->flags & kUndoLevelFile;
  step({other});
  ASSERT_NE(u.curFile, file) << "the ring turned over";

  Bytes bytes = fileBytes(pathOf(file));
  GetParam().apply(bytes, layout);
  writeBytes(pathOf(file), bytes);
  const int32_t count = modelCount();
  EXPECT_EQ(feExecute("aUndo"), 0);
  EXPECT_EQ(feExecute("aUndo"), 0);

  std::vector<std::string> reports = panics;
  for (const std::string& box : boxes()) reports.push_back(box);
  EXPECT_NE(std::find(reports.begin(), reports.end(), GetParam().report), reports.end())
      << ::testing::PrintToString(reports);
  for (int i = 0; i < 3; ++i) {
    const char want = GetParam().pins[i];
    if (want != '?') EXPECT_EQ(pins3[i]->p[0], 10.0 * i + (want == 'k' ? 1.5 : 0)) << i;
  }
  EXPECT_EQ(modelCount(), count);
  snapshot();  // every object still writes
}

INSTANTIATE_TEST_SUITE_P(Table, UndoDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// "$UNDOS": read from the preferences document it sets the depth; written it
// carries the present depth.
TEST_F(UndoFiles, TheDepthVariableSetsTheDepthOnlyFromPreferences) {
  const std::string path = (dir / "vars").string();
  ASSERT_EQ(feExecute("7 aUndoSetup"), 0);
  IOStream* s = nullptr;
  ASSERT_EQ(ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), kIoWrite | kIoRaw, 6, nullptr), 0);
  ASSERT_EQ(undoVarIO("$UNDOS", nullptr, s), 0);
  ASSERT_EQ(ioClose(s), 0);
  struct Case {
    uint32_t flags;
    int32_t depth;
  };
  for (const Case& c : {Case{0, 3}, Case{kDocOpenPrefs | kIoLocked, 3}, Case{kDocOpenPrefs, 7}}) {
    ASSERT_EQ(feExecute("3 aUndoSetup"), 0);
    ASSERT_EQ(ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), kIoRead | kIoRaw, 0, nullptr), 0);
    s->flags |= c.flags;
    ASSERT_TRUE(ioSeek(s, 64));
    ASSERT_EQ(undoVarIO("$UNDOS", nullptr, s), 0);
    EXPECT_EQ(undoState().depth, c.depth) << c.flags;
    ioClose(s);
  }
}

}  // namespace
