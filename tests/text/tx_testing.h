// A world for the text-object tests: the document world with the text class
// and the styles, character styles made by size and named by a letter, and
// texts built from characters and runs written as "A0 B3".
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/style.h"
#include "tests/view/vwio_testing.h"
#include "text/txline.h"
#include "text/txobj.h"
#include "text/txpara.h"
#include "view/vwobj.h"

namespace tx_testing {

class TextWorld : public vwio_testing::DocWorld {
 protected:
  void SetUp() override {
    gobjectSeams.textInit = txClassInit;
    DocWorld::SetUp();
    ioSeams.styleRelease = styleIOClose;
    docDataOwners.styleBracket = styleDocBracket;  // one numbering of styles for all models
    styleClassInit();
    ASSERT_EQ(feExecute("/aTextUpdateNameArray { } def"), 0);
  }
  void TearDown() override {
    for (GObj* o : texts) objFree(o);
    texts.clear();
    for (auto& [letter, s] : styles) styleUnref(s);
    styles.clear();
    txEditClose();
    styleClose();
    DocWorld::TearDown();
  }

  // The interned character style of the letter (its size is the letter's
  // place in the alphabet), held by the world.
  Style* st(char letter) {
    auto it = styles.find(letter);
    if (it != styles.end()) return it->second;
    Style* s = styleNew(kStyleChar);
    s->chr.size = static_cast<float>(letter - 'A' + 1);
    styleRef(s);
    return styles[letter] = styleIntern(s);
  }
  // The letter of a style held by the world, '?' for any other.
  char letterOf(const Style* s) const {
    for (auto& [letter, held] : styles)
      if (held == s) return letter;
    return '?';
  }

  // A new text without paragraphs, freed with the world.
  TextObj* text() {
    TextObj* t = txNew();
    texts.push_back(&t->g);
    return t;
  }
  // Appends a paragraph with the runs written as "A0 B3".
  TextPara* para(TextObj* t, const std::string& chars, const std::string& runs) {
    std::vector<TextRun> r;
    std::istringstream in(runs);
    for (std::string w; in >> w;) r.push_back(TextRun{st(w[0]), std::stoi(w.substr(1))});
    return txCreatePara(t, nullptr, nullptr, chars.data(), static_cast<int32_t>(chars.size()), r.data(),
                        static_cast<int32_t>(r.size()));
  }
  std::string runsOf(const TextPara* p) const {
    std::string out;
    for (int32_t i = 0; i < p->runs.count; ++i) {
      if (i) out += ' ';
      out += letterOf(p->runs.items[i].charStyle) + std::to_string(p->runs.items[i].start);
    }
    return out;
  }
  static std::string charsOf(const TextPara* p) { return p->text ? std::string(p->text, p->length) : ""; }
  // The paragraphs in ring order.
  static std::vector<TextPara*> paras(const TextObj* t) {
    std::vector<TextPara*> out;
    if (TextPara* p = t->firstPara) do {
        out.push_back(p);
        p = p->next;
      } while (p != t->firstPara);
    return out;
  }

  // A current view whose factor (view scale times sheet scale) is given.
  void viewFactor(double factor) {
    Doc* d = newDoc();
    Model* m = newModel(d);
    Sheet* sh = vwNewSheet(d, m, HWND{});
    vwSetCurSheet(sh);
    vwSetCurView(sh->draftView);
    sh->scale = 1;
    sh->draftView->zoom[0].scale = factor;
  }

  std::map<char, Style*> styles;
  std::vector<GObj*> texts;
};

}  // namespace tx_testing
