// Text objects as records: the life-cycle messages, the document record
// written, decoded apart from the program and read back byte for byte,
// older and damaged records (python3 writes them from the field lists), the
// form fields that read and replace a text's first paragraph, and the
// accessors plug-ins call.
#include <gtest/gtest.h>

#include <cstring>

#include "base/errcodes.h"
#include "fe/obj.h"
#include "model/attrlist.h"
#include "tests/kit/checker.h"
#include "tests/text/tx_testing.h"
#include "view/forms.h"

namespace {

using namespace tx_testing;

// Takes text objects through a round trip: a text is built in memory and written to a stream,
// python decodes that stream or writes one of its own, and the result is read back and compared.
// writeRecords and readRecords keep one order, ioOpen, styleIOBegin, the records, styleIOEnd,
// ioClose, so that style numbers hold across the records of a stream. Objects made by text() or
// read back sit in the fixture's texts list, and a test that frees one by hand must take it out of
// that list. The last tests leave the stream aside and check form fields and plug-in accessors on
// live objects.
class TextRecords : public TextWorld {
 protected:
  // A text of three paragraphs: two runs, none, one run of a shared style.
  TextObj* sample() {
    TextObj* t = text();
    // Stored by rows, with the translation 1 2 3 in elements 3, 7 and 11. The x and y axes are
    // turned by 90 degrees and doubled, so a transposed matrix would show in the decoded record.
    const double m[16] = {0, -2, 0, 1, 2, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    std::memcpy(t->matrix, m, sizeof m);
    t->width = 7.5;
    t->height = 2.25;
    // Two of these bits do not survive a save: the record holds 0x1100, which is kTxBox |
    // kTxOneLine. kTxEraseFrame and 0x0001 are set here to show that they are dropped.
    t->flags = kTxBox | kTxOneLine | kTxEraseFrame | 0x0001;
    t->anchor[0] = 1;
    t->anchor[1] = 2;
    t->anchor[2] = 3;
    t->justification = 0x8031;
    para(t, "ab cd\xB0", "A0 B3");
    para(t, "", "B0");
    para(t, "xyz", "A0");
    return t;
  }

  // Answers 0, the error of ioOpen or ioClose, or the code carried by an IoAbort thrown on the
  // way. One styleIOBegin and styleIOEnd pair encloses the whole loop, so the objects passed share
  // their style numbers.
  int32_t writeRecords(const std::string& p, std::initializer_list<GObj*> objects) {
    IoExit exit;
    IOStream* s = nullptr;
    try {
      if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoWrite, 6, &exit)) return r;
      styleIOBegin(s);
      for (GObj* o : objects) EXPECT_GT(objWrite(o, s), 0);
      styleIOEnd(s);
      return ioClose(s);
    } catch (const IoAbort& abort) {
      return abort.code;
    }
  }
  // Reads up to n records; 0 or the stream's error. Each object read joins
  // the world's texts, each result the list.
  int32_t readRecords(const std::string& p, int n, std::vector<TextObj*>* out, std::vector<int32_t>* results = nullptr) {
    IoExit exit;
    IOStream* s = nullptr;
    try {
      if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoRead, 0, &exit)) return r;
      styleIOBegin(s);
      for (int k = 0; k < n; ++k) {
        int32_t end = 0;
        void* obj = nullptr;
        // A record can fail alone: objRead then answers -1 and gives no object while the stream
        // still closes with 0. So the result is logged before the object is looked at, and a null
        // object does not stop the loop.
        const int32_t r = objRead(s, &end, &obj);
        if (results) results->push_back(r);
        if (obj) {
          texts.push_back(static_cast<GObj*>(obj));
          out->push_back(txOf(static_cast<GObj*>(obj)));
        }
        if (end < 0) break;
      }
      styleIOEnd(s);
      return ioClose(s);
    } catch (const IoAbort& abort) {
      return abort.code;
    }
  }
  std::string pythonWrote(const char* which) {
    const std::string p = path((std::string(which) + ".kx6").c_str());
    EXPECT_TRUE(checker::passed(checker::python({checker::script("text/txrecord.py"), "write", p, which})));
    return p;
  }
  // Paragraphs form a ring in which the last one's next is firstPara again, so the walk steps
  // first and tests afterwards. The text must have at least one paragraph; a new text's firstPara
  // is null.
  static std::vector<std::string> paragraphs(const TextObj* t) {
    std::vector<std::string> out;
    const TextPara* p = t->firstPara;
    do {
      out.push_back(charsOf(p));
      p = p->next;
    } while (p != t->firstPara);
    return out;
  }
  static std::vector<float> runSizes(const TextPara* p) {
    std::vector<float> out;
    for (int32_t i = 0; i < p->runs.count; ++i) out.push_back(p->runs.items[i].charStyle->chr.size);
    return out;
  }
};

TEST_F(TextRecords, ANewTextHasItsOwnTextStyleAndFreesAllItHolds) {
  Style* def = styleNew(kStyleText);
  def->text.leftMargin = 0.5;
  styleSetDefText(def);
  styleUnref(styleIntern((styleRef(def), def)));
  // Counted after the default style is set and interned, so that the differences below come from
  // the two texts and their runs alone.
  const int32_t before = styleTableUsed();
  TextObj* a = text();
  TextObj* b = text();
  ASSERT_NE(a->textStyle, nullptr);
  EXPECT_NE(a->textStyle, b->textStyle) << "each text's style is its own";
  EXPECT_TRUE(styleEqual(a->textStyle, b->textStyle));
  EXPECT_EQ(a->textStyle->text.leftMargin, 0.5);
  EXPECT_EQ(styleTableUsed(), before + 2) << "registered, not interned";
  EXPECT_EQ(a->firstPara, nullptr);
  para(a, "abc", "A0 B1");
  para(a, "d", "C0");
  objFree(&a->g);
  // The first text made has the front entry. Left in the list, the freed object would be met again
  // when the fixture clears up.
  texts.erase(texts.begin());
  EXPECT_EQ(styleTableUsed(), before + 1 + 3) << "b's text style and A, B, C held by the world";
  styleSetDefText(nullptr);
}

// The class number belongs to the interpreter's class table: once that
// closes, a later interpreter may give the number to another class, and a
// text made through a kept number would be a record of that class.
TEST_F(TextRecords, TheClassNumberGoesWithTheInterpreter) {
  ASSERT_NE(txClass(), 0);
  TearDown();
  EXPECT_EQ(txClass(), 0);
  SetUp();  // the world the fixture closes
  EXPECT_NE(txClass(), 0);
  EXPECT_NE(text(), nullptr);
}

TEST_F(TextRecords, AWrittenTextDecodesApartAndReadsBackByteForByte) {
  TextObj* t = sample();
  const std::string first = path("first.kx6"), second = path("second.kx6");
  ASSERT_EQ(writeRecords(first, {&t->g}), 0);
  const std::string decoded =
      checker::printed(checker::python({checker::script("text/txrecord.py"), "decode", first}));
  // Styles are numbered in the order they first appear, and later uses give just the number: the
  // text style is 1, the paragraph style 2, A is 3 and B is 4. So the empty paragraph has "run 4
  // 0" for its B, and the last one "run 3 0" for its A. Nobody is editing this text, and caret and
  // anchor are written as -1.
  EXPECT_EQ(decoded,
            "matrix 0 -2 0 1 2 0 0 2 0 0 1 3 0 0 0 1\n"
            "box 7.5 2.25\n"
            "flags 0x1100\n"
            "anchor 1 2 3\n"
            "justification 0x8031\n"
            "paragraphs 3\n"
            "text style new\n"
            "paragraph new caret -1 anchor -1 runs 2 chars 6\n"
            "run new 0\n"
            "run new 3\n"
            "text ab cd\xB0\n"
            "paragraph 2 caret -1 anchor -1 runs 1 chars 0\n"
            "run 4 0\n"
            "text \n"
            "paragraph 2 caret -1 anchor -1 runs 1 chars 3\n"
            "run 3 0\n"
            "text xyz\n");
  std::vector<TextObj*> back;
  ASSERT_EQ(readRecords(first, 1, &back), 0);
  ASSERT_EQ(back.size(), 1u);
  TextObj* r = back[0];
  EXPECT_EQ(paragraphs(r), (std::vector<std::string>{"ab cd\xB0", "", "xyz"}));
  EXPECT_EQ(runsOf(r->firstPara), "A0 B3");
  EXPECT_EQ(runsOf(r->firstPara->next), "B0");
  EXPECT_EQ(r->flags, kTxBox | kTxOneLine);
  EXPECT_EQ(std::memcmp(r->matrix, t->matrix, sizeof t->matrix), 0);
  EXPECT_EQ(r->justification, 0x8031);
  EXPECT_EQ(r->anchor[2], 3);
  EXPECT_EQ(r->firstPara->paraStyle, t->firstPara->paraStyle) << "interned";
  // The object read back is written here, not t, so whatever the reading lost or reordered would
  // make the second file differ from the first.
  ASSERT_EQ(writeRecords(second, {&r->g}), 0);
  std::vector<uint8_t> a = vwio_testing::fileBytes(first), b = vwio_testing::fileBytes(second);
  ASSERT_EQ(a.size(), b.size());
  std::fill(a.begin() + 60, a.begin() + 64, 0);  // the time of the save
  std::fill(b.begin() + 60, b.begin() + 64, 0);
  EXPECT_TRUE(a == b);
}

TEST_F(TextRecords, OlderAndSharedRecordsRead) {
  {
    SCOPED_TRACE("revision 2 in format 6: the integers after each paragraph are skipped");
    std::vector<TextObj*> back;
    ASSERT_EQ(readRecords(pythonWrote("v2"), 1, &back), 0);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(paragraphs(back[0]), (std::vector<std::string>{"ab cd", "xyz"}));
    EXPECT_EQ(runSizes(back[0]->firstPara), (std::vector<float>{10, 12}));
    EXPECT_EQ(back[0]->firstPara->runs.items[1].start, 3);
    // Were the integers after the first paragraph not skipped exactly, this paragraph would be
    // read from the wrong place.
    EXPECT_EQ(runSizes(back[0]->firstPara->next), (std::vector<float>{12}));
    EXPECT_EQ(back[0]->width, 5.0);
    EXPECT_EQ(back[0]->flags, kTxBox | kTxOneLine);
    EXPECT_EQ(back[0]->justification, 0x21);
  }
  {
    SCOPED_TRACE("a width of 1e20 reads as 1e15");
    std::vector<TextObj*> back;
    ASSERT_EQ(readRecords(pythonWrote("wide"), 1, &back), 0);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->width, 1e15);
  }
  {
    SCOPED_TRACE("two texts sharing a style read back sharing it");
    std::vector<TextObj*> back;
    ASSERT_EQ(readRecords(pythonWrote("shared"), 2, &back), 0);
    ASSERT_EQ(back.size(), 2u);
    // Pointers are compared, not contents. Both records are read between one styleIOBegin and
    // styleIOEnd, so a style number in the second can refer to a style that came with the first.
    EXPECT_EQ(back[0]->firstPara->runs.items[0].charStyle, back[1]->firstPara->runs.items[0].charStyle);
    EXPECT_EQ(back[0]->firstPara->paraStyle, back[1]->firstPara->paraStyle);
  }
}

TEST_F(TextRecords, TextsReadWithTheirDocument) {
  ASSERT_TRUE(checker::passed(checker::python({checker::script("text/txrecord.py"), "document", dir})));
  Doc* d = newDoc();
  ASSERT_EQ(read(d, path("text-v2.kx6")), 0);
  std::vector<TextObj*> found;
  for (GObj* o : objectsOf(d->models))
    if (TextObj* t = txOf(o)) found.push_back(t);
  ASSERT_EQ(found.size(), 2u);
  // The order in which the model lists its objects is not relied on: the text whose first
  // paragraph has a single character is put second.
  if (found[0]->firstPara->length == 1) std::swap(found[0], found[1]);
  EXPECT_EQ(paragraphs(found[0]), (std::vector<std::string>{"ab cd", "xyz"}));
  EXPECT_EQ(found[0]->firstPara->runs.items[0].charStyle, found[1]->firstPara->runs.items[0].charStyle);
  EXPECT_TRUE(found[1]->flags & kTxBox);
  vwDocRemove(d);
}

TEST_F(TextRecords, DamagedRecordsFailOrAreMendedWithoutLeaks) {
  // The first two cases end the stream with errBadData and yield no object. The two style cases
  // cost only their own record: objRead answers -1, and the stream still closes with 0. The 70000
  // case is repaired and kept.
  const struct {
    const char* which;
    int32_t stream;  // ioClose's or the abort's code
    size_t objects;
  } rows[] = {
      {"paras-billion", errBadData, 0},
      {"runs-past", errBadData, 0},
      {"start-70000", 0, 1},
      {"bad-style", 0, 0},
      {"foreign-style", 0, 0},  // the record read in its place is freed
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.which);
    std::vector<TextObj*> back;
    std::vector<int32_t> results;
    EXPECT_EQ(readRecords(pythonWrote(r.which), 1, &back, &results), r.stream);
    EXPECT_EQ(back.size(), r.objects);
    if (r.objects == 0 && r.stream == 0) EXPECT_EQ(results, std::vector<int32_t>{-1});
  }
  // The run starting at 70000 is clamped to the end and normalised away
  // behind the run at 2.
  std::vector<TextObj*> back;
  ASSERT_EQ(readRecords(path("start-70000.kx6"), 1, &back), 0);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(runSizes(back[0]->firstPara), (std::vector<float>{10, 14}));
  EXPECT_EQ(back[0]->firstPara->runs.items[1].start, 2);
}

TEST_F(TextRecords, TheEditedTextReadInPlaceKeepsOnlyCaretsInsideItsParagraphs) {
  static int drawn = 0;
  drawn = 0;
  viewSeams.objDraw = [](GObj*) { ++drawn; };
  TextObj* t = sample();
  txEditInit();
  TxEditState* e = txEditState();
  e->text = t;
  e->caret.para = t->firstPara;
  // The caret points into a paragraph that the read is about to replace; left alone, it would
  // point at one that is gone.
  e->caret.at.start = 4;
  IoExit exit;
  IOStream* s = nullptr;
  const std::string p = pythonWrote("caret-99999");
  ASSERT_EQ(ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoRead, 0, &exit), 0);
  int32_t type = 0, length = 0;
  // objIO reads the body of a record into an object that already exists. The type and length in
  // front must be consumed first, or the body would start at the wrong bytes.
  ASSERT_GT(ioFormat(s, "il", &type, &length), 0);
  styleIOBegin(s);
  void* slot = t;
  EXPECT_GT(objIO(t, s, &slot), 0);
  styleIOEnd(s);
  EXPECT_EQ(ioClose(s), 0);
  EXPECT_EQ(slot, t);
  EXPECT_EQ(paragraphs(t), (std::vector<std::string>{"ab cd", "xyz"}));
  EXPECT_EQ(e->caret.para, t->firstPara) << "99999 is ignored: the caret goes to the first paragraph";
  EXPECT_EQ(e->caret.at.start, 0);
  EXPECT_EQ(e->anchor.para, t->firstPara->next) << "the last paragraph's 2 is inside it";
  EXPECT_EQ(e->anchor.at.start, 2);
  EXPECT_TRUE(t->flags & kTxCached);
  EXPECT_TRUE(t->flags & kTxBox);
  EXPECT_EQ(drawn, 1);
  // Its paragraphs deleted, no caret points into them.
  txDeletePara(t, t->firstPara);
  // Only positions inside the deleted paragraph are cleared. The caret was there; the anchor was
  // in the second paragraph, which is now the first.
  EXPECT_EQ(e->caret.para, nullptr);
  EXPECT_EQ(e->anchor.para, t->firstPara);
  objFree(&t->g);
  texts.clear();
  EXPECT_EQ(e->text, nullptr) << "the edited text freed leaves the editor";
  EXPECT_EQ(e->anchor.para, nullptr);
}

TEST_F(TextRecords, ADegenerateMatrixIsMendedOrTheTextDropped) {
  const struct {
    double m[16];
    bool kept;
    double z;  // the mended z axis's z
  } rows[] = {
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true, 1.0},  // a flat text: z gets 1
      {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1}, true, 3.0},
      {{1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false, 0},  // x and y alike: no mend
  };
  for (const auto& r : rows) {
    TextObj* t = text();
    para(t, "a", "A0");
    std::memcpy(t->matrix, r.m, sizeof r.m);
    const std::string p = path("matrix.kx6");
    // Writing succeeds for all three matrices, since writeRecords expects objWrite to answer above
    // 0. Mending or dropping happens on the way in, and the stream reads with 0 either way.
    ASSERT_EQ(writeRecords(p, {&t->g}), 0);
    std::vector<TextObj*> back;
    EXPECT_EQ(readRecords(p, 1, &back), 0);
    ASSERT_EQ(back.size(), r.kept ? 1u : 0u);
    // Element 10 is 0 in the flat row and becomes 1. The 3 of the second row stays 3, so an axis
    // that has a length is not normalised.
    if (r.kept) EXPECT_EQ(back[0]->matrix[10], r.z);
  }
}

TEST_F(TextRecords, FormFieldsReadAndReplaceTheFirstParagraph) {
  static int remembered = 0;
  remembered = 0;
  txConnect();
  formsInit();
  objSeams.layerIdToName = [](int32_t layer) { return layer == 3 ? "Forms" : "Plan"; };
  objSeams.undoRemember = [](GObj*) { ++remembered; };
  Doc* d = newDoc();
  Model* m = newModel(d);
  vwSetCurView(vwNewSheet(d, m, HWND{})->draftView);
  // Made with txNew and stored in the model, the two texts stay out of the fixture's list and go
  // with the document at vwDocRemove.
  TextObj* named = txNew();
  named->g.layer = 3;
  // The leading @ makes this a field called Name, whose text is at first the name itself. The
  // label below has no @ and is not listed until aSetNewFormsData names it.
  para(named, "@Name", "A0 B1");
  para(named, "second", "C0");
  double p0[3] = {0, 0, 0}, p1[3] = {1, 1, 0};
  cboxMake(p0, p1, named->g.box);
  store(m, &named->g);
  TextObj* label = txNew();
  label->g.layer = 3;
  para(label, "plain", "A0");
  cboxMake(p0, p1, label->g.box);
  store(m, &label->g);

  // What "aGetNewFormsData" lists: name, text and id of each field.
  auto fields = [] {
    // Checks the script's array against the C++ list. Each field adds three entries to out, so one
    // field needs an array of length 3; on a mismatch the second script runs stop, which makes
    // feExecute fail.
    EXPECT_EQ(feExecute("aGetNewFormsData length /formsLength exch def"), 0);
    std::vector<std::string> out;
    for (const FormField& f : formsFields()) out.insert(out.end(), {f.name, f.text, std::to_string(f.id)});
    EXPECT_EQ(feExecute(("formsLength " + std::to_string(out.size()) + " ne { stop } if").c_str()), 0);
    return out;
  };
  // The index gives the objects their document's tag in the top byte.
  const std::string id = std::to_string(named->g.id), other = std::to_string(label->g.id);
  EXPECT_EQ(fields(), (std::vector<std::string>{"Name", "Name", id}));
  ASSERT_EQ(feExecute(("[(Name) (x) " + id + " (Other) (a much longer text) " + other + "] aSetNewFormsData").c_str()),
            0);
  EXPECT_EQ(remembered, 2);
  EXPECT_EQ(charsOf(named->firstPara), "x");
  EXPECT_EQ(named->firstPara->text[1], 0);
  EXPECT_EQ(runsOf(named->firstPara), "A0") << "runs past the new length go";
  EXPECT_EQ(charsOf(named->firstPara->next), "second");
  EXPECT_EQ(charsOf(label->firstPara), "a much longer text");
  ASSERT_GE(label->firstPara->capacity, 18);
  EXPECT_EQ(label->firstPara->text[18], 0);
  // The @ is gone from the characters and Name is still listed, so a field's name outlives the
  // replacement of its text.
  EXPECT_EQ(fields(), (std::vector<std::string>{"Name", "x", id, "Other", "a much longer text", other}));
  vwDocRemove(d);
  formsSeamsReset();
  objSeamsReset();
}

TEST_F(TextRecords, TheAccessorsPlugInsCall) {
  TextObj* t = sample();
  EXPECT_EQ(FirstPara(&t->g), t->firstPara);
  EXPECT_STREQ(FirstParaText(&t->g), "ab cd\xB0");
  EXPECT_EQ(NextPara(t->firstPara), t->firstPara->next);
  EXPECT_EQ(PrevPara(t->firstPara), t->firstPara->prev);
  EXPECT_EQ(ParaTextLen(t->firstPara->prev), 3);
  EXPECT_EQ(std::string(ParaText(t->firstPara->prev), 3), "xyz");
  EXPECT_EQ(ParaText(t->firstPara->next), nullptr) << "never held text";
  EXPECT_EQ(GetTextFlag(&t->g), t->flags);
  // Another object is no text.
  GObj* seg = &vwio_classes::seg(0, 0, 1, 1)->g;
  // Given an object of another class, the accessors answer null or 0 instead of reading it as a
  // text.
  EXPECT_EQ(FirstPara(seg), nullptr);
  EXPECT_EQ(FirstParaText(seg), nullptr);
  EXPECT_EQ(GetTextFlag(seg), 0);
  objFree(seg);
}

}  // namespace
