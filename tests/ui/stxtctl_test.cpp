// Static texts: how lines are split, justified, expanded and cut, their
// outline, the grey of a disabled text and the document's colours on a
// document window; their pixels against reference images.
#include "ui/stxtctl.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/ctl_fixture.h"

namespace {

using ctltest::dialog;

class StaticText : public ctltest::Fixture {
 protected:
  // Item 0 as a static text of 150 by 90 pixels with the keys.
  StxtCtl* make(const std::string& keys, const std::string& type = "/type /dialog",
               const std::string& boxes = "/bbox [20 20 260 180] 0 << /bbox [10 10 160 100]") {
    DlgRec* d = build("<< " + type + " " + boxes + " /type /stattext " + keys + " >> >>");
    return d ? ctl<StxtCtl>(d, 0) : nullptr;
  }
};

TEST_F(StaticText, DrawsItsLinesAsTheReferenceImagesShow) {
  struct Case {
    const char* golden;
    const char* keys;
  } const cases[] = {
      {"stattext_crlf", "/text (One\\r\\nTwo\\r\\nThree)"},  // an empty line between each pair
      {"stattext_lf", "/text (One\\nTwo\\nThree)"},
      {"stattext_tabs", "/text (a\\tb\\n\\tindented\\tand on)"},
      {"stattext_center", "/text (Centred text that wraps at the box) /justify (center)"},
      {"stattext_right", "/text (Right\\nand again) /justify /right"},
      {"stattext_outline", "/text (Framed) /outline true"},
      {"stattext_disabled", "/text (Greyed out) /enable false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    StxtCtl* s = make(c.keys);
    ASSERT_TRUE(s && s->hwnd);
    ctltest::expectGolden(c.golden, s->hwnd);
  }
}

TEST_F(StaticText, OnADocumentWindowTakesTheDocumentsInvertedColours) {
  uiColorSeams.setInverted(true);
  StxtCtl* s = make("/text (On the drawing) /outline true", "/type /doc");
  ASSERT_TRUE(s && s->hwnd);
  char name[16] = "";
  GetClassNameA(GetParent(s->hwnd), name, sizeof name);
  ASSERT_STREQ(name, "pmwdoc");
  ctltest::expectGolden("stattext_doc_inverted", s->hwnd);
  uiColorSeams.setInverted(false);
}

TEST_F(StaticText, ALineStopsAt256Characters) {
  // 150 pairs of a letter and a tab: 750 characters once expanded. The
  // first 51 pairs and a letter fill the line exactly.
  const std::string wide = "/bbox [0 0 640 460] 0 << /bbox [0 0 620 400]";
  std::string full, cut;
  for (int i = 0; i < 150; ++i) full += "x\\t";
  for (int i = 0; i < 51; ++i) cut += "x\\t";
  const std::string last = cut + "y";
  cut += "x";
  StxtCtl* a = make("/text (" + full + "\\nnext)", "/type /dialog", wide);
  ASSERT_TRUE(a && a->hwnd);
  const platform::gdi::Surface fullPixels = ctltest::pixels(a->hwnd);
  StxtCtl* b = make("/text (" + cut + "\\nnext)", "/type /dialog", wide);
  ASSERT_TRUE(b && b->hwnd);
  EXPECT_TRUE(ctltest::samePixels(fullPixels, ctltest::pixels(b->hwnd)));
  StxtCtl* c = make("/text (" + last + "\\nnext)", "/type /dialog", wide);
  ASSERT_TRUE(c && c->hwnd);
  EXPECT_FALSE(ctltest::samePixels(fullPixels, ctltest::pixels(c->hwnd))) << "the 256th character shows";
}

TEST_F(StaticText, PutsChangeTheTextAndReadsGiveTheBox) {
  StxtCtl* s = make("/text (Before) /dbox [4 4 40 20]");
  ASSERT_TRUE(s);
  EXPECT_EQ(eval("kxd 0 get /bbox get"), "[8 8 80 40]") << "dialog units read back in pixels";
  ASSERT_EQ(run("kxd [0 /text] (After) aput"), 0);
  EXPECT_EQ(std::string(s->text, static_cast<size_t>(s->length)), "After");
  ASSERT_EQ(run("kxd [0 /justify] (right) aput kxd [0 /color] 3 aput kxd [0 /bbox] [0 0 30 30] aput"), 0);
  EXPECT_EQ(s->justify, 2);
  EXPECT_EQ(eval("kxd 0 get /bbox get"), "[0 0 30 30]");
  ASSERT_EQ(run("kxd [0 /text] 7 aput"), 0) << "a key of the wrong type changes nothing";
  EXPECT_EQ(std::string(s->text, static_cast<size_t>(s->length)), "After");
}

}  // namespace
