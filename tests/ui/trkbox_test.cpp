// The rubber-band box: scripted drags against the drawing calls and the
// window's pixels, an interruption mid-drag, and a drag along a line.
#include "ui/trkbox.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/pmw.h"
#include "model/gobj.h"
#include "platform/src/gdi_entry.h"
#include "tests/ui/wind_fixture.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"

namespace {

using namespace wind_fixture;

// One recorded LineTo call: the point the line ends at and the raster operation in force when it
// was drawn.
struct Line {
  int64_t x, y;
  int rop2;
};
std::vector<Line> lines;
// Keeps LineTo calls alone and drops the others, such as the moves before them. The list is a
// global because the sink is a plain function that gets no context from the test.
void sink(void*, const platform::gdi::CallRecord& c) {
  if (c.name == "LineTo") lines.push_back({c.args[0], c.args[1], c.rop2});
}

constexpr int32_t kModeParam = 2;  // the drawing mode
// Counted from 0 in each test. The comparison uses the count before it is raised, so attnAfter =
// 150 makes the 151st poll report the interruption, and -1 never matches.
int32_t attnPolls = 0;
int32_t attnAfter = -1;  // the poll that reports an interruption; -1 never
HWND captureSeen{};
bool countedAttn() {
  captureSeen = GetCapture();
  return attnPolls++ == attnAfter;
}

class TrkBoxTest : public WindTest {
 protected:
  // The window must exist and be pumped before its drawing context is fetched. The sink goes on
  // after that, so that the creation's own drawing stays out of the list.
  void SetUp() override {
    WindTest::SetUp();
    w_ = make("<< /type /tool /bbox [100 100 300 200] >>");
    ASSERT_TRUE(w_);
    pump();
    gxSetWindow(w_->hwnd);
    HWND window;
    gxGetWindowDC(&window, &dc_);
    lines.clear();
    platform::gdi::setCallSink(dc_, sink, nullptr);
    attnPolls = 0;
    attnAfter = -1;
    objSeams.checkAttn = countedAttn;
    pt::setClockStep(1);
  }
  // The sink comes off while the window and its context still exist; the base class destroys both.
  void TearDown() override {
    platform::gdi::setCallSink(dc_, nullptr, nullptr);
    dpMouseReset();
    objSeamsReset();
    WindTest::TearDown();
  }
  std::vector<uint32_t> pixels() const {
    const platform::gdi::Surface* s = platform::gdi::windowStore(w_->hwnd);
    std::vector<uint32_t> out;
    for (int32_t y = 0; s && y < s->height; ++y) out.insert(out.end(), s->row(y), s->row(y) + s->width);
    return out;
  }
  static void queue(std::initializer_list<POINT> points) {
    std::vector<POINT> v(points);
    dpQueueMouse(static_cast<int32_t>(v.size()), v.data());
  }
  // The far corner of each outline drawn: its second line ends there.
  static std::vector<std::pair<int64_t, int64_t>> corners() {
    // Each outline is four LineTo calls, so entries 1, 5, 9 and so on are the second lines.
    std::vector<std::pair<int64_t, int64_t>> out;
    for (size_t k = 1; k < lines.size(); k += 4) out.emplace_back(lines[k].x, lines[k].y);
    return out;
  }

  Wind* w_ = nullptr;
  HDC dc_{};
};

TEST_F(TrkBoxTest, ADragDrawsEachOutlineTwiceInExclusiveOr) {
  const std::vector<uint32_t> before = pixels();
  ASSERT_FALSE(before.empty());
  queue({{10, 10}, {50, 40}, {80, 60}});
  EXPECT_EQ(results("10 10 aTrkBox"), "10 10 80 60");
  ASSERT_EQ(lines.size() % 4, 0u);
  using C = std::pair<int64_t, int64_t>;
  // The first queued point equals the anchor and draws no outline. Each later point appears twice,
  // once drawn and once erased: 16 lines in all.
  EXPECT_EQ(corners(), (std::vector<C>{{50, 40}, {50, 40}, {80, 60}, {80, 60}}));
  for (const Line& l : lines) EXPECT_EQ(l.rop2, R2_XORPEN);
  EXPECT_EQ(pixels(), before);
  EXPECT_EQ(captureSeen, w_->hwnd) << "the output window holds the capture while dragging";
  EXPECT_EQ(GetCapture(), HWND{});
}

TEST_F(TrkBoxTest, AnInterruptionRaisesOneAndLeavesNothingBehind) {
  const std::vector<uint32_t> before = pixels();
  // The two readings start from different values, -1 and -2, so a read that stored nothing could
  // not pass as an unchanged mode.
  int32_t mode = -1;
  gxGetParam(kModeParam, &mode);
  queue({{10, 10}, {50, 40}, {80, 60}, {90, 70}});
  attnAfter = 150;  // well into the drag: the second position is showing
  EXPECT_EQ(results("10 10 aTrkBox"), "error 1");
  EXPECT_FALSE(lines.empty());
  // Four lines draw an outline and four more erase it, so a remainder of 4 would mean one was
  // still showing.
  EXPECT_EQ(lines.size() % 8, 0u) << "every outline drawn was erased";
  EXPECT_EQ(pixels(), before);
  EXPECT_EQ(GetCapture(), HWND{});
  int32_t after = -2;
  gxGetParam(kModeParam, &after);
  EXPECT_EQ(after, mode) << "the drawing state was popped";
}

TEST_F(TrkBoxTest, EscWaitingInTheQueueStopsTheBox) {
  // Puts the program's own poll in place of the counting one, so the posted key has to be found in
  // the message queue.
  objSeams.checkAttn = evCheckAttn;
  queue({{10, 10}, {50, 40}});
  PostMessageA(w_->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(results("10 10 aTrkBox"), "error 1");
  EXPECT_EQ(GetCapture(), HWND{});
  evSetAttn(0);
}

TEST_F(TrkBoxTest, ADragAlongALineDrawsNothing) {
  queue({{10, 10}, {50, 10}, {80, 10}});
  EXPECT_EQ(results("10 10 aTrkBox"), "10 10 80 10");
  // The second drag has no width where the first had no height. The list is not cleared between
  // them, so the last check covers both.
  queue({{10, 10}, {10, 40}});
  EXPECT_EQ(results("10 10 aTrkBox"), "10 10 10 40");
  EXPECT_TRUE(lines.empty());
}

}  // namespace
