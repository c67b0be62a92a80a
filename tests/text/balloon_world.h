// A world for the tests that make balloons: the text world with fonts and
// measurement, lines and arcs for the frames, an identity output transform
// and the balloon class. Balloons made by balloon() are held by the world.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "classes/arc.h"
#include "classes/chain.h"
#include "classes/contain.h"
#include "classes/line.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/attrlist.h"
#include "model/sieve.h"
#include "model/style.h"
#include "model/ctm.h"
#include "tests/gx/gx_testing.h"
#include "tests/text/font_testing.h"
#include "tests/text/tx_testing.h"
#include "text/balloon.h"
#include "text/bom.h"
#include "text/txapic.h"
#include "text/txobj.h"
#include "text/txpara.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "view/doc.h"
#include "view/vwmodel.h"
#include "view/vwsheet.h"

namespace balloon_world {

class BalloonWorld : public tx_testing::TextWorld {
 protected:
  void SetUp() override {
    gobjectSeams.lineInit = lineInit;
    gobjectSeams.arcInit = arcInit;
    ASSERT_TRUE(font_testing::fontsPinned);
    layer = std::make_unique<gxtest::GxLayer>();
    TextWorld::SetUp();
    fntConnectStyles();
    fntInit();
    fntConnectMeasure();
    viewSeams.viewScale = vwGetViewScaleCode;
    viewFactor(1);
    ctmInit();
    ctmPush();
    static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ctmSet(kIdentity, 0);
    ballInit();
  }
  void TearDown() override {
    for (GObj*& o : made) objDeRef(&o);
    made.clear();
    ballClose();
    txEditReset();
    ctmPop();
    ctmClose();
    TextWorld::TearDown();
    fontSeamsReset();
    layer.reset();
  }
  // Holds the object for the world; null stays null.
  BalloonObj* hold(GObj* obj) {
    if (!obj) return nullptr;
    objRef(obj);
    made.push_back(obj);
    return ballOf(obj);
  }
  // A balloon from tip to leader end with arrow kind 1, text size 0.25 and colour 5.
  BalloonObj* balloon(int kind, const std::vector<double>& tip, const std::vector<double>& end, double width,
                      const char* t1, const char* t2) {
    ballSetTracked(tip.data(), end.data());
    GObj* obj = nullptr;
    EXPECT_EQ(ballCreate(nullptr, kind, 1, width, 0.25, t1, static_cast<int32_t>(std::strlen(t1)), t2,
                         static_cast<int32_t>(std::strlen(t2)), 5, &obj),
              0);
    return hold(obj);
  }

  std::vector<GObj*> made;
  std::unique_ptr<gxtest::GxLayer> layer;
};

// The balloon world with a current document of one model whose index is
// current, chains and clumps, and the bill-of-materials built-ins: tagged
// parts are stored into the model, balloons labelled for them land there.
class BomWorld : public BalloonWorld {
 protected:
  void SetUp() override {
    gobjectSeams.chainInit = chainInit;
    gobjectSeams.containerInit = containerInit;
    BalloonWorld::SetUp();
    bomInit();
    ASSERT_EQ(feExecute("/aBalloonsUpdateNameArray { } def"), 0);
    viewSeams.vwGetCurDoc = [] { return static_cast<void*>(vwGetCurDoc()); };
    viewSeams.vwForEachModel = vwForEachModel;
    viewSeams.vwModelSieve = vwModelSieve;
    // Cells are measured in the default character style, a pinned font, on
    // a device.
    mem = std::make_unique<gxtest::MemDc>(400, 300);
    port = std::make_unique<gxtest::PortOn>(mem->dc, 96, GxRect{0, 0, 400, 300});
    GObj* sample = textMake(kTxAttrText, "x", 1, kTxAttrFontName, "Arial", 5, kTxAttrSize, 0.25, kTxAttrEnd);
    styleSetDefChar(txOf(sample)->firstPara->runs.items[0].charStyle);
    objFree(sample);
    doc = newDoc();
    model = newModel(doc);
    Sheet* s = vwNewSheet(doc, model, HWND{});
    vwSetCurView(s->draftView);
    sieveSetCurrent(model->sieve);
  }
  void TearDown() override {
    feFree(&db);
    feFree(&layout);
    feStackClear(feOperandStack);
    sieveSetCurrent(nullptr);
    port.reset();
    mem.reset();
    BalloonWorld::TearDown();
  }
  static void tag(GObj* obj, const char* key, const std::string& value) {
    attrListPut(&obj->attrs, key, static_cast<int32_t>(std::strlen(key)), value.data(),
                static_cast<int32_t>(value.size()));
  }
  // A stored segment carrying the tags.
  GObj* part(const std::vector<std::pair<const char*, std::string>>& tags, double y = 0) {
    GObj* g = store(model, &seg(0, y, 1, y)->g);
    for (auto& [key, value] : tags) tag(g, key, value);
    return g;
  }
  // A stored BOM balloon showing the number.
  GObj* bomBalloon(int32_t number, const std::string& id = "") {
    const std::string text = std::to_string(number);
    static const double kTip[3] = {0, 0, 0}, kEnd[3] = {2, 1, 0};
    ballSetTracked(kTip, kEnd);
    GObj* obj = nullptr;
    EXPECT_EQ(ballCreate(nullptr, 0, 1, 1.0, 0.25, text.data(), static_cast<int32_t>(text.size()), "", 0, 5, &obj),
              0);
    tag(obj, ".posno", text);
    if (!id.empty()) tag(obj, ".ID", id);
    return store(model, obj);
  }
  // The value the script leaves, taken off the stack.
  static FeObj value(const char* script) {
    EXPECT_EQ(feExecute(script), 0) << script;
    FeObj v{};
    feMakeNull(&v);
    if (feOpStackHeight() > 0) fePopOpStack(&v);
    return v;
  }

  // The database the script builds, and the layout "L".
  void useDb(const char* script) {
    feFree(&db);
    feFree(&layout);
    db = value(script);
    layout = value("(L)");
  }

  Doc* doc = nullptr;
  Model* model = nullptr;
  FeObj db{}, layout{};
  std::unique_ptr<gxtest::MemDc> mem;
  std::unique_ptr<gxtest::PortOn> port;
};

}  // namespace balloon_world
