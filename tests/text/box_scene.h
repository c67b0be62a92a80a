// The scene of the box-text golden, shared by the headless test that makes
// it and the display test that shows it in a window.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/style.h"
#include "text/font.h"
#include "text/txpara.h"

namespace box_scene {

// A character style in the named font; `held` keeps it until the caller
// unreferences it.
inline Style* font(std::vector<Style*>& held, const char* name, double size) {
  Style* s = styleNew(kStyleChar);
  s->chr.size = static_cast<float>(size);
  int32_t index = -1;
  EXPECT_EQ(fntLoad(name, static_cast<int32_t>(std::strlen(name)), &index), 0);
  s->chr.font = static_cast<uint16_t>(index);
  fntAddRef(s->chr.font);
  styleRef(s);
  held.push_back(s);
  return s;
}

// `t` made a box text of three paragraphs: left, centre, justified; two fonts.
inline TextObj* threeParagraphs(TextObj* t, std::vector<Style*>& held) {
  Style* a = font(held, "Arial", 0.16);
  Style* b = font(held, "DejaVu Serif", 0.22);
  t->width = 3.4;
  t->height = 0.2;
  t->flags |= kTxBox;
  t->textStyle->text.leftMargin = t->textStyle->text.rightMargin = 0.08;
  t->textStyle->text.topMargin = t->textStyle->text.bottomMargin = 0.06;
  auto put = [&](const char* chars, std::vector<TextRun> runs, int16_t align) {
    TextPara* p = txCreatePara(t, nullptr, nullptr, chars, static_cast<int32_t>(std::strlen(chars)), runs.data(),
                               static_cast<int32_t>(runs.size()));
    Style* ps = styleNew(kStylePara);
    ps->para = p->paraStyle->para;
    ps->para.align = align;
    ps->para.beforeLead = 0.04;
    styleRef(ps);
    styleUnref(p->paraStyle);
    p->paraStyle = ps;
  };
  put("A left paragraph in Arial with a serif word in it.", {{a, 0}, {b, 33}, {a, 38}}, 0);
  put("Centred in the serif face.", {{b, 0}}, 2);
  put("Justified lines take the room they leave between their words, all but the last.", {{a, 0}}, 3);
  return t;
}

}  // namespace box_scene
