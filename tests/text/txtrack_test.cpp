// A text box dragged or clicked out with scripted mouse input: the box the
// points span on the work plane, positive whichever way the drag went, a
// click's box from the sizes given, a click refused, and the undo entry
// that ends the text editing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>
#include <string>

#include "fe/stack.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/style.h"
#include "tests/tools/tools_testing.h"
#include "text/txedit.h"
#include "text/txobj.h"
#include "text/txop.h"

namespace {

class TextTrack : public tools_testing::Tools {
 protected:
  void SetUp() override {
    gobjectSeams.textInit = txClassInit;
    Tools::SetUp();
    // A text's record carries its styles.
    styleClassInit();
    ioSeams.styleRelease = styleIOClose;
    txOpsInit();
    ASSERT_EQ(run("/aTextUpdateNameArray { } def /heard 0 def"), 0);
  }
  void TearDown() override {
    txSelGroupSet(nullptr);
    if (feOperandStack) feStackClear(feOperandStack);
    Tools::TearDown();
    styleClose();
  }
  static std::array<double, 3> plane(int32_t x, int32_t y) {
    const int32_t px[2] = {x, y};
    std::array<double, 3> w{};
    vwScreenToWPlane(px, w.data());
    return w;
  }
  // The texts the model's index holds.
  int storedTexts() const {
    int n = 0;
    sieveEnum(m->sieve, [](GObj* o, void* d) { return (*static_cast<int*>(d) += txOf(o) != nullptr), 0; }, &n, -1,
              nullptr, 0, 0);
    return n;
  }
  // Runs "aTextTrack" from (100, 100); the text made, or null.
  TextObj* track(const std::vector<POINT>& path, bool clicks) {
    queue(path);
    const std::string script =
        std::string("[100 100] 0.5 0.25 ") + (clicks ? "true" : "false") +
        " (/heard heard 1 add def pop) aTextTrack";
    EXPECT_EQ(run(script), 0);
    const bool made = feValBool(feStackPeek(feOperandStack, 0)) != 0;
    if (!made) {
      EXPECT_EQ(feStackDepth(feOperandStack), 1) << "nothing but false";
      return nullptr;
    }
    EXPECT_EQ(feStackDepth(feOperandStack), 2);
    if (feStackDepth(feOperandStack) != 2 || !feIs(feStackPeek(feOperandStack, 1), FeType::Instance)) return nullptr;
    auto* g = static_cast<Group*>(feStackPeek(feOperandStack, 1)->inst);
    return txOf(grpEntries(g)[0]);
  }
};

TEST_F(TextTrack, ADragMakesThePositiveBoxItSpans) {
  // Up and to the left: the origin moves to the top-left corner.
  TextObj* t = track({{100, 100}, {80, 70}, {60, 40}, {60, 40}}, false);
  ASSERT_NE(t, nullptr);
  const auto a = plane(100, 100), b = plane(60, 40);
  EXPECT_NEAR(t->width, std::fabs(b[0] - a[0]), 1e-9);
  EXPECT_NEAR(t->height, std::fabs(b[1] - a[1]), 1e-9);
  EXPECT_GT(t->width, 0);
  EXPECT_GT(t->height, 0);
  EXPECT_NEAR(t->matrix[3], std::min(a[0], b[0]), 1e-9);
  EXPECT_NEAR(t->matrix[7], std::max(a[1], b[1]), 1e-9);
  EXPECT_TRUE(t->flags & kTxBox);
  EXPECT_EQ(count(), 0) << "the tracker is cleared";
  // The feedback ran the script with its codes.
  ASSERT_EQ(run("heard 0 gt"), 0);
  EXPECT_TRUE(feValBool(feStackPeek(feOperandStack, 0)));
}

TEST_F(TextTrack, AClickMakesTheGivenSizeOnlyWhenClicksAreAllowed) {
  TextObj* t = track({{100, 100}, {100, 100}}, true);
  ASSERT_NE(t, nullptr);
  const auto a = plane(100, 100);
  EXPECT_DOUBLE_EQ(t->width, 0.5);
  EXPECT_DOUBLE_EQ(t->height, 0.25);
  EXPECT_NEAR(t->matrix[3], a[0], 1e-9);
  EXPECT_NEAR(t->matrix[7], a[1], 1e-9);
  feStackClear(feOperandStack);
  ieClear();
  EXPECT_EQ(track({{100, 100}, {100, 100}}, false), nullptr);
}

TEST_F(TextTrack, ItsUndoEntryEndsTheTextEditing) {
  undoOn("txtrack");
  aUndoStart(0);
  TextObj* t = track({{100, 100}, {60, 40}, {60, 40}}, false);
  ASSERT_NE(t, nullptr);
  // The script stores what it made, as the program's scripts do.
  ASSERT_EQ(objSend(feStackPeek(feOperandStack, 1)->inst, objmStore), 0);
  EXPECT_EQ(storedTexts(), 1);
  ASSERT_EQ(run("pop 100 100 aTextSetSel"), 0) << "the pushed group and a click in it";
  EXPECT_TRUE(txIsEdited(t));
  EXPECT_NE(txSelGroup(), nullptr);
  aUndoStart(0);
  ASSERT_EQ(aUndo(), 0);
  EXPECT_EQ(txSelGroup(), nullptr);
  EXPECT_FALSE(txIsEdited(t));
  EXPECT_EQ(storedTexts(), 0) << "the text is gone with the step";
  undoOff();
}

}  // namespace

namespace {

// A text selection whose first member is not a text: import and export
// answer -1 and leave the file alone.
TEST_F(TextTrack, ASelectionOfAnotherKindAnswersMinusOne) {
  const std::string path = ::testing::TempDir() + "txtrack_other_" + std::to_string(::getpid());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("kept", f);
  std::fclose(f);
  ASSERT_EQ(run("[/pt0 [0 0 0] /pt1 [1 1 0]] aLineMake 50 50 aTextSetSel"), 0);
  ASSERT_NE(txSelGroup(), nullptr);
  EXPECT_EQ(run("(" + path + ") 0 aTextImport"), -1);
  feStackClear(feOperandStack);
  EXPECT_EQ(run("(" + path + ") 0 aTextExport"), -1);
  feStackClear(feOperandStack);
  char back[8] = {};
  f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fread(back, 1, sizeof back, f), 4u);
  std::fclose(f);
  EXPECT_STREQ(back, "kept");
  std::remove(path.c_str());
}

}  // namespace
