// "aDocDashed": every object of every model of the document drawn in the
// named line font is given line font 5; the rest keep theirs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/ctm.h"
#include "model/lnfont.h"
#include "model/lnfontop.h"
#include "model/sieve.h"
#include "tests/model/gobj_testing.h"

namespace {

using namespace gobj_testing;

// Runs the script operator aDocDashed over two sieves that act as the models of one document.
// SetUp opens the tables, registers a line class whose method keeps its font in the low five style
// bits, and points the seams at doc and the models vector, which is how the operator finds its
// objects. put then fills the sieves, and the test compares style bytes before and after. TearDown
// drops the references first and closes the tables in reverse order.
uint16_t dashedCls = 0;

bool isFontKey(intptr_t key) {
  const char* text;
  int32_t length;
  return feValText(reinterpret_cast<const FeObj*>(key), &text, &length) == 0 &&
         std::string(text, static_cast<size_t>(length)) == "linefontno";
}

// A line that answers "linefontno" from the low five bits of its style.
int32_t dashedMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* g = static_cast<GObj*>(rec);
  if (msg == objmAttrGet && isFontKey(a)) {
    feMakeInt(reinterpret_cast<FeObj*>(b), g->style & 0x1F);
    return 0;
  }
  if (msg == objmAttrPut && isFontKey(a)) {
    int32_t font = 0;
    if (int rc = feValLong(reinterpret_cast<const FeObj*>(b), &font)) return rc;
    // Keeps the top three bits, which hold the pen, and replaces the rest: 0xE4 with font 5
    // becomes 0xE5.
    g->style = static_cast<uint8_t>((g->style & 0xE0) | (font & 0x1F));
    return 0;
  }
  return tlineMethod(rec, msg, a, b, c);
}

struct Doc {
  uint8_t tag = 7;
  uint32_t counter = 7u << 24;
} doc;
std::vector<Sieve*> models;

class DocDashed : public ObjectModel {
 protected:
  void SetUp() override {
    ObjectModel::SetUp();
    ctmInit();
    sieveInit();
    linefontTableInit();
    linefontOpsInit();
    dashedCls = objClassDefD("tdashed", world.curve, dashedMethod);
    objSeams.docIds = [](void* d, uint8_t* tag, uint32_t** counter) {
      *tag = static_cast<Doc*>(d)->tag;
      *counter = &static_cast<Doc*>(d)->counter;
      return true;
    };
    viewSeams.vwGetCurDoc = [] { return static_cast<void*>(&doc); };
    viewSeams.vwForEachModel = [](void*, int (*fn)(Model*, void*), void* data) {
      // Stops at the first nonzero result and hands it back, so an error in one model ends the
      // walk.
      for (Sieve* s : models)
        if (int rc = fn(reinterpret_cast<Model*>(s), data)) return rc;
      return 0;
    };
    // Undoes the cast made in vwForEachModel; the two must change together.
    viewSeams.vwModelSieve = [](Model* m) { return reinterpret_cast<Sieve*>(m); };
    double lo[3] = {-10, -10, -10}, hi[3] = {10, 10, 10};
    CompactBox keys;
    cboxMake(lo, hi, keys);
    for (int i = 0; i < 2; ++i) {
      models.push_back(sieveMake(0, keys, &doc, 0));
      // Takes a reference that TearDown gives back through objDeRefT.
      objRef(models.back());
    }
    const double values[] = {0.25, 0.125};
    // The device styles hold 0 to 3, so these become fonts 4, 5 and 6.
    for (const char* name : {"Dashed", "Spare", "Long"}) ASSERT_EQ(linefontDefine(0, name, static_cast<int32_t>(std::strlen(name)), 2, values), 0);
  }
  void TearDown() override {
    for (Sieve*& s : models) objDeRefT(&s);
    models.clear();
    linefontClose();
    sieveClose();
    ctmClose();
    ObjectModel::TearDown();
  }
  GObj* put(int model, uint8_t style) {
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 1, 0};
    GObj* obj = &makeLine(dashedCls, p0, p1, 0)->g;
    obj->style = style;
    sieveInsert(models[static_cast<size_t>(model)], obj);
    return obj;
  }
};

TEST_F(DocDashed, ObjectsInTheNamedFontAcrossEveryModelGetFontFive) {
  GObj* a = put(0, 0xE4);  // pen 7, font 4
  GObj* b = put(0, 0x06);
  GObj* c = put(1, 0x24);
  GObj* d = put(1, 0x01);
  ASSERT_EQ(linefontNameToNum("dashed", 6), 4);
  ASSERT_EQ(feExecute("(dashed) aDocDashed"), 0);
  // Objects a and c had font 4 and now have 5, with pens 7 and 1 kept.
  EXPECT_EQ(std::vector<int>({a->style, b->style, c->style, d->style}), std::vector<int>({0xE5, 0x06, 0x25, 0x01}));
  // A name that is no line font changes nothing.
  ASSERT_EQ(feExecute("(Nothing) aDocDashed"), 0);
  EXPECT_EQ(std::vector<int>({a->style, b->style, c->style, d->style}), std::vector<int>({0xE5, 0x06, 0x25, 0x01}));
}

}  // namespace
