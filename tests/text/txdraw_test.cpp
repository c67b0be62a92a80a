// Texts of the class drawn by message 302 into a memory DC under a current
// view: the frame and handles of a selected box text, the highlight, the
// reviewed picture, and message 303.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "classes/ptmark.h"
#include "fe/class.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "tests/golden_update.h"
#include "tests/gx/gx_testing.h"
#include "tests/text/box_scene.h"
#include "tests/text/font_testing.h"
#include "tests/text/tx_device_testing.h"
#include "text/font.h"
#include "text/fntbox.h"
#include "text/fntmeasure.h"
#include "text/txdraw.h"
#include "text/txlayout.h"
#include "text/txpos.h"
#include "view/vwframe.h"

namespace {

namespace gdi = platform::gdi;

constexpr double kDpi = 96;
constexpr int kW = 400, kH = 300;
// Text-box inches to pixels, y up, the box's top-left at (ox, oy).
constexpr double kOut[16] = {kDpi, 0, 0, 20, 0, -kDpi, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1};

class TextDraw : public tx_testing::TextOnDevice {
 protected:
  void releaseHeld() override {
    for (Style* s : held) styleUnref(s);
    held.clear();
  }
  Style* font(const char* name, double size) { return box_scene::font(held, name, size); }
  // The golden's text: three paragraphs, left, centre, justified; two fonts.
  TextObj* three() { return box_scene::threeParagraphs(text(), held); }
  std::vector<Style*> held;
};

// Pixels that are not the background in column x from y0 to y1.
int inkInColumn(const gxtest::MemDc& m, int x, int y0, int y1) {
  const uint32_t bg = m.at(0, 0);
  int n = 0;
  for (int y = y0; y < y1; ++y) n += m.at(x, y) != bg;
  return n;
}

TEST_F(TextDraw, ASelectedBoxTextHasItsFrameAndTheHandlesOfItsBits) {
  TextObj* t = three();
  objSend(&t->g, objmDraw);
  const int right = 20 + static_cast<int>(t->width * kDpi), bottom = 20 + static_cast<int>(t->height * kDpi);
  EXPECT_GT(t->height, 0.5) << "the box took its content's height";
  EXPECT_EQ(inkInColumn(*mem, 20, 25, bottom - 5), 0) << "no frame when not selected";
  t->g.flags |= kGobjSelected;
  objSend(&t->g, objmDraw);
  EXPECT_GT(inkInColumn(*mem, 20, 25, bottom - 5), (bottom - 30) * 9 / 10) << "the frame's left side";
  EXPECT_GT(inkInColumn(*mem, right, 25, bottom - 5), (bottom - 30) * 9 / 10) << "the frame's right side";
  const auto framed = mem->pixels();
  t->flags |= 0x1 | 0x8;  // handles at (0, 0) and (width, -height)
  objSend(&t->g, objmDraw);
  auto handleInk = [&](int cx, int cy) {
    int n = 0;
    for (int y = cy - 4; y <= cy + 4; ++y)
      for (int x = cx - 4; x <= cx + 4; ++x) n += mem->at(x, y) != framed[y * kW + x];
    return n;
  };
  EXPECT_GT(handleInk(20, 20), 8);
  EXPECT_GT(handleInk(right, bottom), 8);
  EXPECT_EQ(handleInk(right, 20), 0) << "bit 2 is clear";
  EXPECT_EQ(handleInk(20, bottom), 0) << "bit 4 is clear";
  // Message 303 leaves the background.
  objSend(&t->g, objmErase);
  EXPECT_EQ(inkInColumn(*mem, 100, 25, bottom - 5), 0);
}

TEST_F(TextDraw, TheReviewedPictureOfASelectedTextAndItsHighlight) {
  TextObj* t = three();
  t->g.flags |= kGobjSelected;
  t->flags |= kTxHandles | kTxCached;
  objSend(&t->g, objmDraw);
  // The highlight from the first paragraph's sixth character to the
  // third's twentieth, under the text's transform.
  const auto ps = [&] {
    std::vector<TextPara*> v;
    TextPara* p = t->firstPara;
    do v.push_back(p), p = p->next;
    while (p != t->firstPara);
    return v;
  }();
  TxPos from{}, to{};
  from.para = ps[0], from.at.start = 5;
  to.para = ps[2], to.at.start = 19;
  ctmPush();
  fntTextXform(t);
  txPosPlace(t, &from);
  txPosPlace(t, &to);
  txHighlight(t, &from, &to, 1);
  ctmPop();
  const std::string dir = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(dir);
  EXPECT_EQ(platform::goldenCompare(mem->surf(), std::string(KX_SOURCE_DIR) + "/tests/golden/text_box_selected.png",
                                    dir + "/text_box_selected.actual.png", dir + "/text_box_selected.diff.png",
                                    golden_update::on()),
            "");
}

}  // namespace
