// The world the dimension classes' tests run in: the dimension, line and arc
// classes over the text world, a small memory device at 72 pixels per inch,
// an identity output transform and an open arrowhead for kind 0; and the
// keyed-attribute helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classes/arc.h"
#include "classes/arrow.h"
#include "classes/line.h"
#include "dimension/dimen.h"
#include "fe/string.h"
#include "model/ctm.h"
#include "model/gobject.h"
#include "model/stream.h"
#include "model/style.h"
#include "tests/gx/gx_testing.h"
#include "tests/text/font_testing.h"
#include "tests/text/tx_testing.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/txobj.h"
#include "view/vwview.h"

namespace dim_testing {

// Documents of one object: written with the style bracket in the stream
// format given; 0 or the stream's error.
inline int32_t writeObject(const std::string& p, GObj* obj, int32_t format = 6) {
  IoExit exit;
  IOStream* s = nullptr;
  try {
    if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoWrite, format, &exit)) return r;
    styleIOBegin(s);
    EXPECT_GT(objWrite(obj, s), 0);
    styleIOEnd(s);
    return ioClose(s);
  } catch (const IoAbort& abort) {
    return abort.code;
  }
}
// 0 with the object read back (one reference, the caller's), or the
// stream's error.
inline int32_t readObject(const std::string& p, GObj** out) {
  *out = nullptr;
  IoExit exit;
  IOStream* s = nullptr;
  try {
    if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoRead, 0, &exit)) return r;
    styleIOBegin(s);
    int32_t end = 0;
    void* obj = nullptr;
    const int32_t r = objRead(s, &end, &obj);
    if (obj) {
      objRef(obj);
      *out = static_cast<GObj*>(obj);
    }
    styleIOEnd(s);
    const int32_t c = ioClose(s);
    return r < 0 ? r : c;
  } catch (const IoAbort& abort) {
    return abort.code;
  }
}

class DimWorld : public tx_testing::TextWorld {
 protected:
  // Fills the subclass seams before the classes start.
  virtual void connect() {}
  void SetUp() override {
    gobjectSeams.dimInit = dimInit;
    gobjectSeams.dimClose = dimClose;
    gobjectSeams.lineInit = lineInit;
    gobjectSeams.arcInit = arcInit;
    connect();
    ASSERT_TRUE(font_testing::fontsPinned);
    layer = std::make_unique<gxtest::GxLayer>();
    TextWorld::SetUp();
    fntConnectStyles();
    fntInit();
    fntConnectMeasure();
    viewFactor(1);
    mem = std::make_unique<gxtest::MemDc>(64, 64);
    port = std::make_unique<gxtest::PortOn>(mem->dc, 72, GxRect{0, 0, 64, 64});
    ctmInit();
    ctmPush();
    static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ctmSet(kIdentity, 0);
    // An open three-point arrowhead for kind 0, its tails on +x as the
    // program's own kinds have them.
    const int32_t xy[] = {10, 3, 0, 0, 10, -3};
    arrowDefine(0, 0, 1, 3, 10, xy);
  }
  void TearDown() override {
    for (GObj*& o : made) objDeRef(&o);
    dimDrawSeamsReset();
    dimSubclassSeamsReset();
    txEditReset();
    ctmPop();
    ctmClose();
    port.reset();
    mem.reset();
    TextWorld::TearDown();
    fontSeamsReset();
    layer.reset();
  }
  // A new object of the class, held by the fixture.
  GObj* hold(GObj* o) {
    if (!o) return o;
    objRef(o);
    made.push_back(o);
    return o;
  }
  int put(GObj* d, const char* key, FeObj value) {
    FeObj k;
    feMakeNameX(&k, key);
    const int rc = objAttrPut(d, &k, &value);
    feFree(&value);
    return rc;
  }
  int put(DimObj* d, const char* key, FeObj value) { return put(&d->g, key, value); }
  static FeObj integer(int32_t n) {
    FeObj v;
    feMakeInt(&v, n);
    return v;
  }
  static FeObj real(double x) {
    FeObj v;
    feMakeReal(&v, x);
    return v;
  }
  static FeObj text(const char* s) {
    FeObj v;
    feMakeString(&v, s, static_cast<int32_t>(std::strlen(s)));
    return v;
  }
  FeObj get(GObj* d, const char* key) {
    FeObj k, v;
    feMakeNameX(&k, key);
    feMakeNull(&v);
    EXPECT_EQ(objAttrGet(d, &k, &v), 0) << key;
    return v;
  }
  FeObj get(DimObj* d, const char* key) { return get(&d->g, key); }
  std::string getText(DimObj* d, const char* key) {
    FeObj v = get(d, key);
    const char* bytes = nullptr;
    int32_t n = 0;
    feValString(&v, &bytes, &n);
    std::string s(bytes, static_cast<size_t>(n));
    feFree(&v);
    return s;
  }
  // Documents of one object: written with the style bracket, read back
  // (held by the fixture); 0 or the stream's error.
  int32_t writeObject(const std::string& p, GObj* obj) { return dim_testing::writeObject(p, obj); }
  // 0 with the object read (held by the fixture), or the stream's error.
  int32_t readObject(const std::string& p, GObj** out) {
    const int32_t r = dim_testing::readObject(p, out);
    if (*out) made.push_back(*out);
    return r;
  }
  // The document cut short at every length in [from, cutTo), then with each
  // byte in [from, flipTo) flipped, read back; check sees what each read
  // gave (or null). A crash, an overrun or a leak fails under the sanitizers.
  template <class F>
  void readDamaged(const std::vector<uint8_t>& whole, size_t from, size_t cutTo, size_t flipTo, F&& check) {
    const std::string q = path("damaged.kx6");
    for (size_t cut = from; cut < cutTo; ++cut) {
      vwio_testing::writeBytes(q, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
      GObj* back = nullptr;
      readObject(q, &back);
    }
    for (size_t at = from; at < flipTo; ++at) {
      std::vector<uint8_t> bad = whole;
      bad[at] ^= 0xA5;
      vwio_testing::writeBytes(q, bad);
      GObj* back = nullptr;
      readObject(q, &back);
      SCOPED_TRACE(at);
      check(back);
    }
  }
  std::vector<GObj*> made;
  std::unique_ptr<gxtest::GxLayer> layer;
  std::unique_ptr<gxtest::MemDc> mem;
  std::unique_ptr<gxtest::PortOn> port;
};

}  // namespace dim_testing
