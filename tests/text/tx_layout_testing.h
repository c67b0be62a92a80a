// Box texts over the pinned font set drawn into a memory DC: a text record
// held by the test (no document), paragraphs with their styles, and the
// output transform of a view at 96 pixels per inch, upright or turned.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "font_testing.h"
#include "model/ctm.h"
#include "model/style.h"
#include "platform/src/gdi_entry.h"
#include "tests/gx/gx_testing.h"
#include "text/fntdraw.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/pdfwidth.h"
#include "text/txlayout.h"
#include "text/txline.h"
#include "text/txpara.h"
#include "view/vwframe.h"

namespace tx_layout_testing {

using namespace font_testing;
namespace gdi = platform::gdi;

inline constexpr double kDpi = 96;
inline constexpr int kW = 640, kH = 480;

struct Xform {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
// Text-box units (inches) to pixels, y up, the box's top-left at (ox, oy);
// turned by `degrees` counter-clockwise.
inline Xform placed(double degrees = 0, double ox = 20, double oy = 20) {
  const double r = degrees * std::numbers::pi / 180;
  Xform t;
  t.m[0] = kDpi * std::cos(r), t.m[4] = -kDpi * std::sin(r);
  t.m[1] = -kDpi * std::sin(r), t.m[5] = -kDpi * std::cos(r);
  t.m[3] = ox, t.m[7] = oy;
  return t;
}

// One paragraph as the test writes it: characters, runs ("0 A" style per
// start) and the paragraph style's fields.
struct ParaSpec {
  std::string chars;
  std::vector<std::pair<int32_t, Style*>> runs;
  int16_t align = 0;
  double beforeLead = 0, lineLead = 0, firstIndent = 0, leftIndent = 0, rightIndent = 0;
};

class LayoutWorld : public FontWorld {
 protected:
  void SetUp() override {
    layer = std::make_unique<gxtest::GxLayer>();
    FontWorld::SetUp();
    fntConnectMeasure();
    mem = std::make_unique<gxtest::MemDc>(kW, kH);
    port = std::make_unique<gxtest::PortOn>(mem->dc, kDpi, GxRect{0, 0, kW, kH});
    ctmInit();
    savedOut = ctmCurOut();
    view(placed());
    txEditInit();
  }
  void TearDown() override {
    for (auto& t : texts) {
      while (t->firstPara) txDeletePara(t.get(), t->firstPara);
      styleUnref(t->textStyle);
    }
    texts.clear();
    txEditClose();
    fntClearTextHook();
    gdi::recordInto(mem->dc, nullptr);
    ctmSetCurOut(savedOut);
    ctmClose();
    port.reset();
    mem.reset();
    FontWorld::TearDown();
    fontSeamsReset();
    vwTextWidthSeamReset();
    pdfWidthsFreeAll();
    layer.reset();
  }
  void view(const Xform& t) {
    out = t;
    ctmSetCurOut(out.m);
  }
  // A box text of the width with the margins (top, bottom, left, right).
  TextObj* box(double width, double height = 0.1, std::vector<double> margins = {0, 0, 0, 0}) {
    texts.push_back(std::make_unique<TextObj>());
    TextObj* t = texts.back().get();
    t->width = width;
    t->height = height;
    t->flags = kTxBox;
    Style* s = styleNew(kStyleText);
    s->text.topMargin = margins[0];
    s->text.bottomMargin = margins[1];
    s->text.leftMargin = margins[2];
    s->text.rightMargin = margins[3];
    styleRef(s);
    t->textStyle = s;
    return t;
  }
  TextPara* add(TextObj* t, const ParaSpec& spec) {
    Style* ps = styleNew(kStylePara);
    ps->para.align = spec.align;
    ps->para.beforeLead = spec.beforeLead;
    ps->para.lineLead = spec.lineLead;
    ps->para.firstLineIndent = spec.firstIndent;
    ps->para.leftIndent = spec.leftIndent;
    ps->para.rightIndent = spec.rightIndent;
    std::vector<TextRun> runs;
    for (auto& [start, s] : spec.runs) runs.push_back(TextRun{s, start});
    return txCreatePara(t, nullptr, ps, spec.chars.data(), static_cast<int32_t>(spec.chars.size()), runs.data(),
                        static_cast<int32_t>(runs.size()));
  }
  // Width of the characters in the style, no limit.
  static double width(const Style* s, const std::string& chars) {
    FntSizeResult r{};
    fntQuerySize(nullptr, s, 0, kFntNoLimit, chars.data(), static_cast<int32_t>(chars.size()), &r);
    return r.width;
  }
  static std::vector<TextPara*> paras(const TextObj* t) {
    std::vector<TextPara*> out;
    if (TextPara* p = t->firstPara) do {
        out.push_back(p);
        p = p->next;
      } while (p != t->firstPara);
    return out;
  }

  std::vector<std::unique_ptr<TextObj>> texts;
  std::unique_ptr<gxtest::GxLayer> layer;
  std::unique_ptr<gxtest::MemDc> mem;
  std::unique_ptr<gxtest::PortOn> port;
  Xform out;
  double* savedOut = nullptr;
};

}  // namespace tx_layout_testing
