// The group field 'G' of document records through the stream engine:
// members in walking order, groups held inside members' records, objects
// that cannot be read, and damaged counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "gobj_testing.h"
#include "model/stream.h"
#include "platform/testing.h"

namespace {

using namespace gobj_testing;
namespace fs = std::filesystem;

// A line's record: its two ends and its label.
int32_t lineIO(TLine* t, IOStream* s) { return ioFormat(s, "3d3di", t->p0, t->p1, &t->label); }

// "tclump": a graphic object whose record holds a group field; it begins
// like a line so that it has a label.
struct TClump {
  TLine line;
  Group* members;
};
uint16_t tclumpCls;

int32_t tlineIOMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (msg == objmIO) {
    if (world.answers.count(objmIO)) return world.answers[objmIO];
    return lineIO(static_cast<TLine*>(rec), reinterpret_cast<IOStream*>(a));
  }
  return tlineMethod(rec, msg, a, b, c);
}

int32_t tclumpMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* k = static_cast<TClump*>(rec);
  switch (msg) {
    case objmNew: {
      TClump* made = nullptr;
      uAllocT(&made, nullptr, 1);
      made->line.g.head.cls = *static_cast<uint16_t*>(rec);
      ++world.live;
      *reinterpret_cast<void**>(a) = made;
      return 0;
    }
    case objmFree:
      objDeRef(&k->members);
      ++world.frees;
      --world.live;
      uFree(&k);
      return 0;
    case objmIO: return ioFormat(reinterpret_cast<IOStream*>(a), "iG", &k->line.label, &k->members);
    default: return objMeth(world.gobject, msg, rec, a, b, c);
  }
}

class GroupIO : public ObjectModel {
 protected:
  void SetUp() override {
    ObjectModel::SetUp();
    objClassDefD("tline", world.curve, tlineIOMethod);
    tclumpCls = objClassDefD("tclump", world.gobject, tclumpMethod);
    char pattern[] = "/tmp/kx-grpio-XXXXXX";
    dir_ = mkdtemp(pattern);
    platform::testing::clearAnswers();
  }
  void TearDown() override {
    ioTablesReset();
    fs::remove_all(dir_);
    ObjectModel::TearDown();
  }
  // Writes the slots as one 'G' field with the count; 0 or the abort's code.
  int32_t write(Group** slots, int32_t count) {
    IoExit exit;
    IOStream* s = nullptr;
    try {
      if (int32_t r = ioOpen(&s, path_.c_str(), static_cast<int32_t>(path_.size()), kIoWrite, 6, &exit)) return r;
      if (ioFormat(s, "*G", count, slots) < 0) ADD_FAILURE() << "write";
      return ioClose(s);
    } catch (const IoAbort& a) {
      return a.code;
    }
  }
  int32_t read(Group** slots, int32_t count) {
    IoExit exit;
    IOStream* s = nullptr;
    try {
      if (int32_t r = ioOpen(&s, path_.c_str(), static_cast<int32_t>(path_.size()), kIoRead, 0, &exit)) return r;
      ioFormat(s, "*G", count, slots);
      return ioClose(s);
    } catch (const IoAbort& a) {
      return a.code;
    }
  }
  GObj* clump(int32_t label, Group* members) {
    uint16_t cls = tclumpCls;
    void* made = nullptr;
    objMeth(cls, objmNew, &cls, arg(&made));
    auto* k = static_cast<TClump*>(made);
    k->line.label = label;
    k->members = members;
    objRef(members);
    return &k->line.g;
  }
  std::string dir_;
  std::string path_ = "";
};

TEST_F(GroupIO, GroupsRoundTripInWalkingOrderWithNestedGroups) {
  path_ = dir_ + "/g.kx6";
  grpBegin();
  for (int i = 1; i <= 27; ++i) grpAdd(line(i, 0, i, 1, i));
  grpBegin();
  grpAdd(line(0, 0, 5, 5, 100));
  grpAdd(line(0, 0, 6, 6, 101));
  Group* inner = grpEnd();
  grpAdd(clump(50, inner));
  Group* first = grpEnd();
  objRef(first);
  grpBegin();
  Group* second = grpEnd();
  objRef(second);
  Group* slots[2] = {first, second};
  ASSERT_EQ(write(slots, 2), 0);
  const std::vector<int32_t> walked = labels(first);

  // Reading releases what the slots held and gives each new group a reference.
  ASSERT_EQ(read(slots, 2), 0);
  EXPECT_NE(slots[0], first);
  // Stored in walking order and rebuilt with the builder: a group of more
  // than one chunk walks its last stored chunk first again.
  std::vector<int32_t> rebuilt;
  for (size_t start = (walked.size() - 1) / kGrpChunk * kGrpChunk;; start -= kGrpChunk) {
    rebuilt.insert(rebuilt.end(), walked.begin() + static_cast<ptrdiff_t>(start),
                   walked.begin() + static_cast<ptrdiff_t>(std::min(start + kGrpChunk, walked.size())));
    if (start == 0) break;
  }
  EXPECT_EQ(labels(slots[0]), rebuilt);
  EXPECT_EQ(slots[0]->head.ref, 1);
  EXPECT_EQ(CountGroup(slots[1]), 0);
  // The clump (read last of its chunk) holds its own group again.
  GObj* c = nullptr;
  grpForEach(slots[0], [&c](GObj* m) {
    if (m->head.cls == tclumpCls) c = m;
    return 0;
  });
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(labelOf(c), 50);
  EXPECT_EQ(labels(reinterpret_cast<TClump*>(c)->members), (std::vector<int32_t>{100, 101}));
  grpForEach(slots[0], [](GObj* m) {
    auto* l = reinterpret_cast<TLine*>(m);
    if (m->head.cls == world.tline) {
      EXPECT_EQ(l->p0[0], l->label);
      EXPECT_EQ(l->p1[1], 1);
    }
    return 0;
  });
  for (Group*& g : slots) objDeRef(&g);
}

TEST_F(GroupIO, ObjectsThatCannotBeReadAddNothing) {
  path_ = dir_ + "/bad.kx6";
  grpBegin();
  for (int i = 1; i <= 3; ++i) grpAdd(line(i, 0, i, 1, i));
  Group* g = grpEnd();
  objRef(g);
  ASSERT_EQ(write(&g, 1), 0);
  objDeRef(&g);
  world.answers[objmIO] = -1;  // every line now fails to read its record
  Group* slot = nullptr;
  EXPECT_EQ(read(&slot, 1), 0);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(CountGroup(slot), 0);
  world.answers.clear();
  objDeRef(&slot);
}

TEST_F(GroupIO, AnImpossibleCountIsBadDataAndLeavesNothingBehind) {
  path_ = dir_ + "/count.kx6";
  IoExit exit;
  IOStream* s = nullptr;
  ASSERT_EQ(ioOpen(&s, path_.c_str(), static_cast<int32_t>(path_.size()), kIoWrite, 6, &exit), 0);
  int32_t n = 1000000;
  ioFormat(s, "i", &n);
  ASSERT_EQ(ioClose(s), 0);
  Group* slot = nullptr;
  EXPECT_EQ(read(&slot, 1), errBadData);
  EXPECT_EQ(slot, nullptr);
  // The builder is balanced afterwards.
  grpBegin();
  Group* after = grpEnd();
  EXPECT_EQ(after->next, nullptr);
  grpFree(after);
}

}  // namespace
