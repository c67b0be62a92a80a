// Editing texts in place through the text wrappers: clicks, drags and
// double clicks with scripted mouse input, typing with the insertion
// modes, deletion, cursor moves, copy and paste, the joined characters,
// the selection group and the menu bits; after the steps the pixels of the
// partial updates equal a full redraw of the text in the same state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/obj.h"
#include "gx/dpmouse.h"
#include "model/ctm.h"
#include "model/group.h"
#include "model/viewseams.h"
#include "tests/gx/gx_testing.h"
#include "tests/text/font_testing.h"
#include "tests/text/tx_testing.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/txapi.h"
#include "text/txedit.h"
#include "text/txeditclip.h"
#include "text/txeditfast.h"
#include "text/txline.h"
#include "text/txstyle.h"
#include "platform/testing.h"
#include "ui/menucmd.h"
#include "view/doc.h"
#include "view/undo.h"
#include "view/vwevent.h"
#include "view/vwframe.h"

namespace {

// Drives the text editor through its object wrappers against an in-memory pixel store and checks
// characters, caret, anchor, flags and pixels after the steps. A test makes a box text, clicks it
// so that it becomes the edited text with cached lines, then moves the selection, types, deletes
// or pastes. The caret and anchor live in one edit state shared by all texts, so places can be
// read or set only after that first click. Pixel checks draw the same text again into a second
// store and count the differences. Two fixtures share this set-up, the second adding undo and a
// current document; the last tests feed Enter through the sheet's event handler.
constexpr int kW = 480, kH = 320;
// Places come from text inches times this: one inch is 96 pixels and the 0.1-inch side margins are
// 9.6 pixels.
constexpr double kDpi = 96;
// Text inches to pixels, y up, the world origin at pixel (20, 20).
constexpr double kOut[16] = {kDpi, 0, 0, 20, 0, -kDpi, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1};

// Fixture that gives each test its own pixel store, port and transform on top of the text world.
// The helpers are mostly static because the edit state they read and write is global, not a
// member.
class TextEdit : public tx_testing::TextWorld {
 protected:
  // The order matters: the font styles and measuring are connected before any text is made, and
  // the store exists before the port that draws into it. The transform goes on last, so that text
  // drawn later lands at the pixels `dev` computes.
  void SetUp() override {
    // Caret places and line wraps in the tests depend on the glyph widths, so nothing is built
    // when the fonts are not the pinned ones.
    ASSERT_TRUE(font_testing::fontsPinned);
    layer = std::make_unique<gxtest::GxLayer>();
    TextWorld::SetUp();
    fntConnectStyles();
    fntInit();
    fntConnectMeasure();
    mem = std::make_unique<gxtest::MemDc>(kW, kH);
    port = std::make_unique<gxtest::PortOn>(mem->dc, kDpi, GxRect{0, 0, kW, kH});
    ctmInit();
    ctmPush();
    ctmSet(kOut, 0);
    // A request to draw an object goes straight to the object's own draw message, so partial
    // updates reach the store without a real view.
    viewSeams.objDraw = [](GObj* o) { objSend(o, objmDraw); };
    vwMenuStateSet(0);
    txSetInsertMode(kTxInsertFast);
  }
  // Undoes the set-up in roughly the reverse order. The edit and the selection group end while the
  // texts still exist, the port goes before the store it draws into, and the texts are freed by
  // the world before the font and layer state they use.
  void TearDown() override {
    txSelGroupSet(nullptr);
    txEditReset();
    dpMouseReset();
    txFastPathsReset();
    viewSeamsReset();
    vwMenuStateSet(0);
    ctmPop();
    ctmClose();
    port.reset();
    mem.reset();
    TextWorld::TearDown();
    fontSeamsReset();
    vwTextWidthSeamReset();
    layer.reset();
  }

  // A box text of the paragraphs in 0.2-inch Arial whose lines are whole
  // pixels apart, its top-left at the world origin.
  TextObj* make(const std::vector<std::string>& paras, double width = 3) {
    std::string chars;
    // The pieces are joined by newlines, which become paragraph breaks, so an empty string in the
    // list makes an empty paragraph.
    for (size_t i = 0; i < paras.size(); ++i) chars += (i ? "\n" : "") + paras[i];
    GObj* g = txMakeTextBox(chars.data(), static_cast<int32_t>(chars.size()), width, 0.1, nullptr, nullptr);
    // The world frees what is in this list, so a text made here needs no cleanup in the test.
    texts.push_back(g);
    TextObj* t = txOf(g);
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix, which makes it the identity.
    // The flag after it is needed because the matrix is written directly.
    for (int k = 0; k < 16; ++k) t->matrix[k] = k % 5 == 0;
    t->xformChanged = 1;
    EXPECT_EQ(txPutStyleChars(t, objmPutStyleChar, "fontName", "Arial", 5), 0);
    EXPECT_EQ(txPutStyleReal(t, objmPutStyleChar, "size", 0.2), 0);
    for (const char* key : {"topMargin", "bottomMargin"}) txPutStyleReal(t, objmPutStyleText, key, 3 / kDpi);
    for (const char* key : {"leftMargin", "rightMargin"}) txPutStyleReal(t, objmPutStyleText, key, 0.1);
    FntSizeResult r{};
    // Measuring no characters still gives the ascent and descent of the style, which is all the
    // lead below needs.
    fntQuerySize(nullptr, t->firstPara->runs.items[0].charStyle, 0, 1, "", 0, &r);
    const double h = r.ascent + r.descent;
    // Rounds the line height up to a whole pixel and adds one more. A height of 21.4 pixels would
    // get a lead of 0.6 + 1 = 1.6 pixels, so lines sit 23 pixels apart. With fractional steps the
    // glyphs of a moved line could be rasterised differently from those of a redraw.
    txPutStyleReal(t, objmPutStylePara, "lineLead", std::ceil(h * kDpi) / kDpi - h + 1 / kDpi);
    return t;
  }
  // Hands a text made by the code under test, such as a copied selection, to the world for
  // freeing, as `make` does for its own.
  TextObj* keep(GObj* g) {
    texts.push_back(g);
    return txOf(g);
  }

  // Device pixels of a text point (x, depth).
  static std::pair<double, double> dev(double x, double depth) { return {20 + kDpi * x, 20 + kDpi * depth}; }
  // Device place of a paragraph's index, on its line's baseline.
  std::pair<double, double> placeOf(TextObj* t, int para, int32_t index) {
    // Reads the cached lines, so the text must have been clicked first. The text's own matrix is
    // left out: a moved text needs its offset added by the caller.
    TxPos p = txPosAt(t, paras(t)[para], index);
    // For example `dev(0.5, 5)` is pixel (68, 500), which lies below the 320-pixel store and so
    // below any line of a short text.
    return dev(p.at.x, p.at.depth);
  }
  // The pair is taken by value, so the wrapper gets pointers to a local copy and the caller's
  // place stays as it was.
  static int32_t click(TextObj* t, std::pair<double, double> at) {
    return objTextSetSel(&t->g, &at.first, &at.second);
  }
  static int32_t dblClick(TextObj* t, std::pair<double, double> at) {
    return objTextDblSel(&t->g, &at.first, &at.second);
  }
  // A press at `from` whose drag the mouse script plays: the points, then
  // the release.
  static int32_t drag(TextObj* t, std::pair<double, double> from, std::vector<std::pair<double, double>> path) {
    std::vector<POINT> pts;
    // Mouse points are whole pixels, so the fractional places are rounded to the nearest one
    // rather than cut off.
    for (auto& [x, y] : path) pts.push_back(POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))});
    // The script is queued before the press, because the press call itself follows the drag to its
    // release and returns with the selection made.
    dpQueueMouse(static_cast<int32_t>(pts.size()), pts.data());
    return click(t, from);
  }
  // Control characters go the same way as letters: "\b" deletes backwards, and "\r" or "\n" breaks
  // the paragraph or not depending on the insertion mode.
  static int32_t type(TextObj* t, const std::string& s) {
    return objTextIns(&t->g, s.data(), static_cast<int32_t>(s.size()));
  }

  static std::string textOf(const TextObj* t) {
    std::string s;
    // Paragraphs are joined by a bar, so "ab", "" and "cd" read "ab||cd" and an empty paragraph
    // stays visible in the expected strings.
    for (TextPara* p : paras(t)) s += (s.empty() && p == t->firstPara ? "" : "|") + charsOf(p);
    return s;
  }
  // Gives "paragraph:index", both counted from 0. A position whose paragraph is not one of this
  // text's gives "?", which makes a caret left in another text show up as a mismatch.
  static std::string where(const TextObj* t, const TxPos& pos) {
    const auto ps = paras(t);
    for (size_t i = 0; i < ps.size(); ++i)
      if (ps[i] == pos.para) return std::to_string(i) + ":" + std::to_string(pos.at.start);
    return "?";
  }
  // "text  caret  anchor".
  static std::string state(const TextObj* t) {
    // The edit state is global, so the places mean something just for the text being edited. The
    // caret is written first even when the anchor comes earlier in the text.
    const TxEditState* e = txEditState();
    return textOf(t) + "  " + where(t, e->caret) + "  " + where(t, e->anchor);
  }

  // Pixels of the box that differ from a full redraw of the text as it
  // stands (the caret and highlight included).
  int differsFromRedraw(TextObj* t, bool wholeStore = false) {
    // The pixels are taken before anything is drawn again, since they are the result of the
    // partial updates under test.
    const auto now = mem->pixels();
    std::vector<uint32_t> want;
    // The caret shows in this store, not in the other: the redraw there
    // must not take it away first.
    const uint16_t caret = t->flags & kTxCaretShown;
    t->flags &= static_cast<uint16_t>(~kTxCaretShown);
    {
      gxtest::MemDc other(kW, kH);
      gxtest::PortOn on(other.dc, kDpi, GxRect{0, 0, kW, kH});
      objSend(&t->g, objmDraw);
      want = other.pixels();
    }
    // Puts the caret bit back as it was and keeps whatever else the redraw did to the flags.
    t->flags = static_cast<uint16_t>((t->flags & ~kTxCaretShown) | caret);
    // The redraw moved what shows to the other store: draw this one again
    // so that later steps find what they expect.
    objSend(&t->g, objmDraw);
    // For a 3-inch box the right edge is 20 + 288 = 308. The comparison stays inside the upright
    // box unless the whole store is asked for, which a turned text needs because its ink leaves
    // that rectangle.
    const int right = wholeStore ? kW : 20 + static_cast<int>(t->width * kDpi);
    const int bottom = wholeStore ? kH : 20 + static_cast<int>(t->height * kDpi);
    const int left = wholeStore ? 0 : 20, top = wholeStore ? 0 : 20;
    int differing = 0, ink = 0;
    for (int y = top; y < std::min(bottom, kH); ++y)
      for (int x = left; x < std::min(right, kW); ++x) {
        differing += now[y * kW + x] != want[y * kW + x];
        // Counts pixels unlike the box's top-left corner, which lies in the margin and so shows
        // background. Without this count two blank stores would compare equal and the check would
        // pass on nothing.
        ink += now[y * kW + x] != now[20 * kW + 20];
      }
    EXPECT_GT(ink, 0) << "the text shows";
    EXPECT_EQ(mem->pixels(), now) << "drawing again changes nothing";
    return differing;
  }

  // Puts caret and anchor at paragraph:index places of the edited text.
  static void setSel(TextObj* t, int cp, int32_t ci, int ap, int32_t ai) {
    // Writes the edit state directly: nothing is drawn and the menu bits stay as they were. A test
    // that needs the highlight on screen has to draw the text afterwards. The column is set too,
    // because moves up and down aim at it rather than at the caret.
    TxEditState* e = txEditState();
    const auto ps = paras(t);
    e->caret = txPosAt(t, ps[cp], ci);
    e->anchor = txPosAt(t, ps[ap], ai);
    e->column = e->caret.at.x;
  }

  std::unique_ptr<gxtest::GxLayer> layer;
  std::unique_ptr<gxtest::MemDc> mem;
  std::unique_ptr<gxtest::PortOn> port;
};

// ---- Clicks, typing and selections through the wrappers --------------------------

TEST_F(TextEdit, ClickTypeBackspaceDragWordAndTypeOver) {
  // The steps below build on one another, so each expected state starts from the one before.
  TextObj* t = make({"First paragraph here", "Second one"});
  // Far below the text: the end of its last line.
  ASSERT_EQ(click(t, dev(0.5, 5)), 0);
  EXPECT_TRUE(txIsEdited(t));
  EXPECT_EQ(t->flags & (kTxCached | kTxEditDisplay), kTxCached | kTxEditDisplay);
  // A click sets caret and anchor to the same place; "Second one" has 10 characters, so its end is
  // 1:10.
  EXPECT_EQ(state(t), "First paragraph here|Second one  1:10  1:10");
  ASSERT_EQ(click(t, placeOf(t, 0, 5)), 0);
  EXPECT_EQ(state(t), "First paragraph here|Second one  0:5  0:5");
  EXPECT_EQ(differsFromRedraw(t), 0) << "the caret after a click";

  EXPECT_EQ(type(t, "abc"), 0);
  // The three characters go in at index 5, behind "First", and the caret follows them to 8.
  EXPECT_EQ(state(t), "Firstabc paragraph here|Second one  0:8  0:8");
  EXPECT_EQ(differsFromRedraw(t), 0) << "typed";

  EXPECT_EQ(type(t, "\b"), 0);
  EXPECT_EQ(state(t), "Firstab paragraph here|Second one  0:7  0:7");
  EXPECT_EQ(differsFromRedraw(t), 0) << "backspace";

  // A drag from inside the first paragraph into the second.
  ASSERT_EQ(drag(t, placeOf(t, 0, 2), {placeOf(t, 0, 10), placeOf(t, 1, 3)}), 0);
  // The caret stays where the button went down and the anchor follows the mouse, so a forward drag
  // ends with the anchor as the later place.
  EXPECT_EQ(state(t), "Firstab paragraph here|Second one  0:2  1:3");
  EXPECT_EQ(vwMenuState() & kTxMenuRange, kTxMenuRange);
  EXPECT_EQ(differsFromRedraw(t), 0) << "the highlight of a drag";

  // A double click on "paragraph" takes it with its trailing space.
  ASSERT_EQ(dblClick(t, placeOf(t, 0, 11)), 0);
  // "paragraph" covers 8 to 16 and its space is 17, so the selection runs from 8 up to, not
  // including, 18.
  EXPECT_EQ(state(t), "Firstab paragraph here|Second one  0:8  0:18");
  EXPECT_EQ(differsFromRedraw(t), 0) << "a word";

  EXPECT_EQ(type(t, "text "), 0);
  // The ten selected characters go first, then five come in at 8, which leaves the caret at 13 and
  // no range.
  EXPECT_EQ(state(t), "Firstab text here|Second one  0:13  0:13");
  EXPECT_EQ(vwMenuState() & kTxMenuRange, 0u);
  EXPECT_EQ(differsFromRedraw(t), 0) << "typed over the word";
}

// Checks that a click is taken back through the text's own matrix before its character is looked
// up.
TEST_F(TextEdit, ClicksFindTheirPlaceInAMovedText) {
  TextObj* t = make({"one two three"});
  t->matrix[3] = 1, t->matrix[7] = -0.5;  // the box's top-left an inch right, half an inch down
  t->xformChanged = 1;
  auto moved = [&](int32_t index) {
    // `placeOf` knows nothing of the matrix, so the inch across and the half inch down are added
    // here as 96 and 48 pixels.
    auto [x, y] = placeOf(t, 0, index);
    return std::pair{x + kDpi, y + kDpi / 2};
  };
  // Places are known once the text is laid out for editing.
  ASSERT_EQ(click(t, moved(0)), 0);
  ASSERT_TRUE(txIsEdited(t));
  ASSERT_EQ(click(t, moved(5)), 0);
  EXPECT_EQ(state(t), "one two three  0:5  0:5");
  ASSERT_EQ(dblClick(t, moved(9)), 0);
  // The last word has no space after it, so the selection ends at the paragraph's length, 13.
  EXPECT_EQ(state(t), "one two three  0:8  0:13");
}

// ---- Cursor moves ----------------------------------------------------------------


TEST_F(TextEdit, CursorMovesByCharacterWordAndParagraph) {
  // The lengths 17, 11 and 5 are the paragraph ends that the rows below refer to.
  TextObj* t = make({"Alpha beta, gamma", "Second para", "Third"});
  ASSERT_EQ(click(t, dev(0.2, 0.1)), 0);
  // The four numbers are the caret's and the anchor's paragraph and index before the move. Codes 0
  // to 5 are back, forward, up, down, paragraph start and paragraph end, with flags for word steps
  // and for keeping the anchor. A word step from 0 takes "Alpha " and stops at 6; one from the
  // space at 5 skips it, takes "beta," and stops at 11.
  const struct {
    const char* name;
    int cp, ci, ap, ai;
    int32_t code;
    const char* want;
    int32_t result;
  } rows[] = {
      {"back over a paragraph break", 1, 0, 1, 0, 0, "0:17  0:17", 0},
      {"back at the very start stays", 0, 0, 0, 0, 0, "0:0  0:0", 0},
      {"forward over a paragraph break", 0, 17, 0, 17, 1, "1:0  1:0", 0},
      {"forward at the very end stays", 2, 5, 2, 5, 1, "2:5  2:5", 0},
      {"a token with its spaces", 0, 0, 0, 0, 1 | kTxMoveByWords, "0:6  0:6", 0},
      {"the word after the spaces, keeping the anchor", 0, 5, 0, 5, 1 | kTxMoveByWords | kTxMoveKeepAnchor,
       "0:11  0:5", 0},
      {"a word move at a paragraph's end steps over the break", 0, 17, 0, 17, 1 | kTxMoveByWords, "1:0  1:0", 0},
      {"to the paragraph's start", 1, 3, 1, 3, 4, "1:0  1:0", 0},
      {"at a start to the previous start", 1, 0, 1, 0, 4, "0:0  0:0", 0},
      {"to the paragraph's end", 1, 3, 1, 3, 5, "1:11  1:11", 0},
      {"at an end to the next end", 1, 11, 1, 11, 5, "2:5  2:5", 0},
      {"at the last end stays", 2, 5, 2, 5, 5, "2:5  2:5", 0},
      {"back keeping the anchor", 1, 3, 1, 3, 0 | kTxMoveKeepAnchor, "1:2  1:3", 0},
      {"back collapses a selection", 1, 3, 0, 2, 0, "1:2  1:2", 0},
      {"up collapses even when keeping", 1, 3, 0, 2, 2 | kTxMoveKeepAnchor, "0:3  0:3", 0},
      {"up on the first line goes to the column there", 0, 9, 0, 2, 2, "0:9  0:9", 0},
      {"down on the last line stays", 2, 2, 2, 2, 3, "2:2  2:2", 0},
      {"an unknown code collapses", 0, 2, 0, 5, 9, "0:2  0:2", 1},
      {"an unknown code keeping the anchor", 0, 2, 0, 5, 9 | kTxMoveKeepAnchor, "0:2  0:5", 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row sets its own start, so no row depends on where the one before it ended.
    setSel(t, r.cp, r.ci, r.ap, r.ai);
    EXPECT_EQ(objTextCursCtl(&t->g, r.code), r.result);
    const TxEditState* e = txEditState();
    EXPECT_EQ(where(t, e->caret) + "  " + where(t, e->anchor), r.want);
  }
  EXPECT_EQ(differsFromRedraw(t), 0);
}

// The number of steps relies on the middle paragraph wrapping to exactly two lines at this width:
// two moves down stay in it and the third reaches "Short". A change of font, size or box width
// would need other texts.
TEST_F(TextEdit, UpAndDownKeepTheColumnLeftAndRightResetIt) {
  // The middle paragraph wraps; the last line is short.
  TextObj* t = make({"A first line of some length", "Then a paragraph long enough to wrap onto a second line here",
                     "Short"});
  ASSERT_EQ(click(t, dev(0.2, 0.1)), 0);
  setSel(t, 0, 20, 0, 20);
  // The column is an x place in the text, not a character index, which is how it survives lines of
  // different lengths.
  const double column = txEditState()->column;
  auto at = [&] { return where(t, txEditState()->caret); };
  ASSERT_EQ(objTextCursCtl(&t->g, 3), 0);
  const std::string firstWrapped = at();
  EXPECT_EQ(firstWrapped.substr(0, 2), "1:");
  ASSERT_EQ(objTextCursCtl(&t->g, 3), 0);
  const std::string secondWrapped = at();
  EXPECT_NE(secondWrapped, firstWrapped) << "the paragraph's second line";
  ASSERT_EQ(objTextCursCtl(&t->g, 3), 0);
  EXPECT_EQ(at(), "2:5") << "a short line: its end";
  ASSERT_EQ(objTextCursCtl(&t->g, 3), 0);
  EXPECT_EQ(at(), "2:5") << "the last line: nothing moves";
  EXPECT_EQ(txEditState()->column, column) << "the column stays";
  ASSERT_EQ(objTextCursCtl(&t->g, 2), 0);
  EXPECT_EQ(at(), secondWrapped) << "back at the remembered column, not the short line's end";
  ASSERT_EQ(objTextCursCtl(&t->g, 2), 0);
  ASSERT_EQ(objTextCursCtl(&t->g, 2), 0);
  EXPECT_EQ(at(), "0:20");
  // Left resets the column to the caret's new place.
  ASSERT_EQ(objTextCursCtl(&t->g, 0), 0);
  // The caret went from 20 back to 19, so the remembered x has to shrink with it.
  EXPECT_LT(txEditState()->column, column);
  EXPECT_EQ(txEditState()->column, txEditState()->caret.at.x);
  EXPECT_EQ(differsFromRedraw(t), 0);
}

// ---- Insertion and deletion ----------------------------------------------------------

TEST_F(TextEdit, LineBreaksFollowTheInsertionMode) {
  // Plain mode treats CR and LF as separate breaks, so a CR LF pair gives two. With the joining
  // flag a pair such as CR LF or LF LF is one break, while a single LF becomes a space and a
  // single CR stays in the paragraph as a character.
  const struct {
    const char* name;
    int32_t mode;
    std::string typed;
    const char* want;
  } rows[] = {
      {"CR", kTxInsertFast, "\r", "ab|cd  1:0  1:0"},
      {"LF", kTxInsertFast, "\n", "ab|cd  1:0  1:0"},
      {"CR LF makes an empty paragraph", kTxInsertFast, "\r\n", "ab||cd  2:0  2:0"},
      {"LF CR", kTxInsertFast, "\n\r", "ab||cd  2:0  2:0"},
      {"joining: CR alone is a character", kTxInsertFast | kTxInsertJoinLines, "\r", "ab\rcd  0:3  0:3"},
      {"joining: LF alone is a space", kTxInsertFast | kTxInsertJoinLines, "\n", "ab cd  0:3  0:3"},
      {"joining: CR LF is one break", kTxInsertFast | kTxInsertJoinLines, "\r\n", "ab|cd  1:0  1:0"},
      {"joining: LF CR is a space and a CR", kTxInsertFast | kTxInsertJoinLines, "\n\r", "ab \rcd  0:4  0:4"},
      {"joining: LF LF is one break", kTxInsertFast | kTxInsertJoinLines, "\n\n", "ab|cd  1:0  1:0"},
      {"without redraw", 0, "x\ry", "abx|ycd  1:1  1:1"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TextObj* t = make({"abcd"});
    ASSERT_EQ(click(t, dev(0.2, 0.1)), 0);
    setSel(t, 0, 2, 0, 2);
    txSetInsertMode(r.mode);
    EXPECT_EQ(type(t, r.typed), 0);
    EXPECT_EQ(state(t), r.want);
    txSetInsertMode(kTxInsertFast);
    // Without the fast flag typing does not draw, so the store would rightly differ and just the
    // characters and places are checked.
    if (r.mode & kTxInsertFast) EXPECT_EQ(differsFromRedraw(t), 0);
    // Ends the edit so that the next row's click starts afresh on a new text.
    objTextClrSel(&t->g);
  }
}

TEST_F(TextEdit, DeletionJoinsParagraphsAndRemovesSelections) {
  // After a removal the caret sits at the earlier end whichever way the selection was made: from
  // 0:1 to 2:2 what remains is "o" and "ur", giving "our" with the caret at 0:1.
  const struct {
    const char* name;
    int cp, ci, ap, ai;
    std::string typed;  // empty: message 805
    const char* want;
  } rows[] = {
      {"backspace at a paragraph's start joins it", 1, 0, 1, 0, "\b", "onetwothree|four  0:3  0:3"},
      {"backspace at the very start does nothing", 0, 0, 0, 0, "\b", "one|twothree|four  0:0  0:0"},
      {"backspace removes a selection across paragraphs", 0, 1, 2, 2, "\b", "our  0:1  0:1"},
      {"a selection made backwards alike", 2, 2, 0, 1, "\b", "our  0:1  0:1"},
      {"forward delete at a paragraph's end joins the next", 0, 3, 0, 3, "", "onetwothree|four  0:3  0:3"},
      {"forward delete at the very end does nothing", 2, 4, 2, 4, "", "one|twothree|four  2:4  2:4"},
      {"forward delete of a selection", 1, 1, 1, 4, "", "one|three|four  1:1  1:1"},
      {"typing replaces a selection across paragraphs", 0, 2, 1, 3, "X", "onXthree|four  0:3  0:3"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TextObj* t = make({"one", "twothree", "four"});
    ASSERT_EQ(click(t, dev(0.2, 0.1)), 0);
    setSel(t, r.cp, r.ci, r.ap, r.ai);
    objSend(&t->g, objmDraw);  // the selection shown where it now is
    if (r.typed.empty()) EXPECT_EQ(objTextDel(&t->g), 0);
    else EXPECT_EQ(type(t, r.typed), 0);
    EXPECT_EQ(state(t), r.want);
    EXPECT_EQ(differsFromRedraw(t), 0);
    objTextClrSel(&t->g);
  }
}

// The character size of the style the character at index is drawn in.
double sizeAt(const TextPara* p, int32_t index) { return txStyleOfChar(p, index)->chr.size; }

// One attribute put through the wrapper of message 814.
int32_t putChar(TextObj* t, const char* key, double value) {
  // The key and the value are local objects passed by address, so they have to live through the
  // call; the name is freed only once it has returned.
  FeObj k{}, v{};
  feMakeName(&k, key, static_cast<int32_t>(std::strlen(key)));
  feMakeReal(&v, value);
  const int32_t rc = objPutStyleChar(&t->g, &k, reinterpret_cast<intptr_t>(&v));
  feFree(&k);
  return rc;
}

TEST_F(TextEdit, ASizePutOnTheCaretChangesOnlyWhatIsTypedNext) {
  TextObj* t = make({"abcd"});
  ASSERT_EQ(click(t, dev(0.2, 0.1)), 0);
  setSel(t, 0, 2, 0, 2);
  // With caret and anchor together there are no characters to change, so the size is held for the
  // next ones typed. The neighbours "ab" and "cd" keep 0.2 while "XY" gets 0.3.
  ASSERT_EQ(putChar(t, "size", 0.3), 0);
  EXPECT_EQ(type(t, "XY"), 0);
  const TextPara* p = t->firstPara;
  ASSERT_EQ(charsOf(p), "abXYcd");
  const double expected[] = {0.2, 0.2, 0.3, 0.3, 0.2, 0.2};
  for (int32_t i = 0; i < 6; ++i) EXPECT_NEAR(sizeAt(p, i), expected[i], 1e-6) << i;
  EXPECT_EQ(differsFromRedraw(t), 0);
}

// The two margins need 0.2 inches and the box has 0.15, so no room is left. Typing then reports
// success but inserts nothing, and the CR makes no paragraph either.
TEST_F(TextEdit, ABoxNarrowerThanItsMarginsTakesNoCharacters) {
  TextObj* t = make({"ab"}, 0.15);  // margins of 0.1 on both sides
  ASSERT_EQ(click(t, dev(0.05, 0.1)), 0);
  EXPECT_EQ(type(t, "xyz\r"), 0);
  EXPECT_EQ(textOf(t), "ab");
}

TEST_F(TextEdit, AParagraphRefusesToPassItsLength) {
  // Two short of the limit, so that with the "x" already there the paragraph ends up one short of
  // it.
  std::string longLine(kTxParaMax - 2, 'a');
  TextObj* plain = make({"x"});
  // Appending to a text not being edited: all or nothing.
  EXPECT_EQ(type(plain, longLine), 0);
  EXPECT_EQ(type(plain, "yy\nbcd"), FE_LIMITCHECK);
  EXPECT_EQ(paras(plain).size(), 1u);
  // The refused call had room for one "y" but not for two. Neither went in, and the "bcd" after
  // the break was not added as a paragraph.
  EXPECT_EQ(charsOf(paras(plain)[0]).size(), longLine.size() + 1);
  EXPECT_EQ(type(plain, "y\nbcd"), 0) << "up to the length, and a new paragraph";
  EXPECT_EQ(textOf(plain).substr(kTxParaMax - 1), "y|bcd");
  // Typing into the edited text: what fits goes in, the rest is refused.
  TextObj* t = make({longLine.substr(0, 2000)});
  ASSERT_EQ(click(t, dev(0.2, 0.1)), 0);
  // 2000 characters plus `kTxParaMax` - 2001 make `kTxParaMax` - 1. Typing stops there, one
  // character earlier than appending to a text that is not being edited, which reached
  // `kTxParaMax` above.
  EXPECT_EQ(type(t, std::string(kTxParaMax - 2001, 'b')), 0);
  EXPECT_EQ(type(t, "c d"), FE_LIMITCHECK);
  EXPECT_EQ(t->firstPara->length, kTxParaMax - 1);
}

// ---- Copy, paste and the characters -----------------------------------------------

TEST_F(TextEdit, CopyThenPasteKeepsParagraphsAndRuns) {
  TextObj* a = make({"One two three", "Four five"});
  ASSERT_EQ(click(a, dev(0.2, 0.1)), 0);
  setSel(a, 0, 4, 0, 7);  // "two" larger
  ASSERT_EQ(putChar(a, "size", 0.3), 0);
  // The selection starts inside the first paragraph and ends inside the second, so the copy has to
  // cut both and carry the larger "two" as a run of its own.
  setSel(a, 0, 4, 1, 4);
  GObj* copied = nullptr;
  ASSERT_EQ(objTextCopySel(&a->g, &copied), 0);
  TextObj* c = keep(copied);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(textOf(c), "two three|Four");
  EXPECT_NEAR(sizeAt(c->firstPara, 0), 0.3, 1e-6);
  EXPECT_NEAR(sizeAt(c->firstPara, 4), 0.2, 1e-6);
  EXPECT_EQ(c->width, a->width);
  // The copy is a box text like its source but does not take over the state of being edited.
  EXPECT_EQ(c->flags & (kTxBox | kTxEditDisplay), kTxBox);
  objTextClrSel(&a->g);

  TextObj* b = make({"XY"});
  ASSERT_EQ(click(b, dev(0.2, 0.1)), 0);
  setSel(b, 0, 1, 0, 1);
  ASSERT_EQ(objTextPaste(&b->g, &c->g), 0);
  // "X" joins the first pasted paragraph and "Y" the last, and the caret follows the last pasted
  // character. The runs shift by one: "two" now starts at 1 and "three" at 5.
  EXPECT_EQ(state(b), "Xtwo three|FourY  1:4  1:4");
  EXPECT_NEAR(sizeAt(b->firstPara, 1), 0.3, 1e-6);
  EXPECT_NEAR(sizeAt(b->firstPara, 5), 0.2, 1e-6);
  EXPECT_EQ(differsFromRedraw(b), 0);
}

TEST_F(TextEdit, CopiesEndInAnEmptyParagraphWhenTheAnchorEndsItsOwn) {
  TextObj* a = make({"One two", "Three"});
  ASSERT_EQ(click(a, dev(0.2, 0.1)), 0);
  GObj* copied = nullptr;
  setSel(a, 0, 4, 0, 4);
  EXPECT_EQ(objTextCopySel(&a->g, &copied), 1) << "nothing selected";
  // The anchor is at 7, the paragraph's end, so the copy gets an empty paragraph after "two". With
  // the two places exchanged below, the same characters are copied without it.
  setSel(a, 0, 4, 0, 7);
  ASSERT_EQ(objTextCopySel(&a->g, &copied), 0);
  EXPECT_EQ(textOf(keep(copied)), "two|");
  setSel(a, 0, 7, 0, 4);  // the caret ends the paragraph, the anchor does not
  ASSERT_EQ(objTextCopySel(&a->g, &copied), 0);
  EXPECT_EQ(textOf(keep(copied)), "two");
}

TEST_F(TextEdit, APasteIntoABackwardSelectionLeavesTheCaretAfterIt) {
  TextObj* src = make({"new"});
  TextObj* two = make({"1", "22", "333"});
  TextObj* t = make({"abcdefgh"});
  ASSERT_EQ(click(t, dev(0.2, 0.1)), 0);
  // Pressed after "f", dragged back to after "b": the anchor comes first.
  ASSERT_EQ(drag(t, placeOf(t, 0, 6), {placeOf(t, 0, 4), placeOf(t, 0, 2)}), 0);
  ASSERT_EQ(state(t), "abcdefgh  0:6  0:2");
  ASSERT_EQ(objTextPaste(&t->g, &src->g), 0);
  // "cdef" is replaced by three characters at 2, so the caret belongs at 5 although it was the
  // later end, 6, before the paste.
  EXPECT_EQ(state(t), "abnewgh  0:5  0:5");
  EXPECT_EQ(differsFromRedraw(t), 0);
  // Several paragraphs into the middle of one.
  setSel(t, 0, 1, 0, 1);
  ASSERT_EQ(objTextPaste(&t->g, &two->g), 0);
  // The paste splits the paragraph at 1: "a" takes the first piece, "22" stands alone, and "333"
  // takes the rest, with the caret behind its third character.
  EXPECT_EQ(state(t), "a1|22|333bnewgh  2:3  2:3");
  EXPECT_EQ(differsFromRedraw(t), 0);
}

TEST_F(TextEdit, TheCharactersJoinedOrAsLaidOut) {
  TextObj* t = make({"A first paragraph long enough to wrap onto a second line", "", "end"});
  char* s = nullptr;
  int32_t n = 0;
  ASSERT_EQ(objTextGetString(&t->g, &s, &n, 0), 0);
  EXPECT_EQ(std::string(s, n), "A first paragraph long enough to wrap onto a second line\n\nend");
  EXPECT_EQ(s[n], 0);
  // The string belongs to the caller, who frees it after each successful call.
  uFree(&s);
  ASSERT_EQ(click(t, dev(0.2, 0.1)), 0);
  ASSERT_EQ(objTextGetString(&t->g, &s, &n, kTxStringLines), 0);
  const std::string lines(s, n);
  uFree(&s);
  const size_t wrap = lines.find('\n');
  // The paragraph has 56 characters, so a newline before 50 proves that it wrapped. A string
  // without one fails here too, before `substr` is given a place outside it.
  ASSERT_LT(wrap, 50u) << lines;
  // The wrapping space stays on the first line, so the rest of the source continues at `wrap`. The
  // four newlines end the second line, its paragraph, the empty line and its paragraph; the last
  // paragraph gets just its line's newline.
  EXPECT_EQ(lines.substr(wrap + 1), std::string("A first paragraph long enough to wrap onto a second line").substr(wrap) +
                                        "\n\n\n\nend\n");
  // 70 000 characters in several paragraphs pass what a string holds.
  TextObj* big = make({std::string(30000, 'x'), std::string(30000, 'y'), std::string(10000, 'z')});
  // The marks set here must still be there after the refusal, which shows that neither output is
  // written. The paragraphs alone hold 30 000 + 30 000 + 10 000 characters.
  s = nullptr;
  n = -1;
  EXPECT_EQ(objTextGetString(&big->g, &s, &n, 0), FE_LIMITCHECK);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(n, -1);
}

// ---- The selection group, the menu bits and ending the edit ----------------------------

TEST_F(TextEdit, TheGroupAndTheSelectionSetTheMenuBits) {
  // The menu hook hears the word at the next input message after each step.
  menuCmdReset();
  // The hook rebuilds the array with the new word at its end, so `heard` keeps the words in the
  // order they came.
  ASSERT_EQ(feExecute("/heard [] def /aMenuUpdateHook { /word exch def /heard [ heard aload pop word ] def } def"), 0);
  // Passes a mouse move without a window through the menu filter, which stands for the next input
  // message.
  auto input = [] {
    MSG move{HWND{}, WM_MOUSEMOVE, 0, 0, 0, {}};
    menuFilterMsg(&move);
  };
  TextObj* t = make({"some words"});
  objRef(&t->g);  // the world's; the group's goes with it
  txSelGroupSet(grpObj(&t->g));
  input();
  EXPECT_NE(txSelGroup(), nullptr);
  EXPECT_EQ(vwMenuState() & (kTxMenuEditing | kTxMenuRange), kTxMenuEditing);
  ASSERT_EQ(click(t, dev(0.2, 0.1)), 0);
  input();
  EXPECT_EQ(vwMenuState() & kTxMenuRange, 0u);
  ASSERT_EQ(objTextAllSel(&t->g), 0);
  input();
  EXPECT_EQ(state(t), "some words  0:0  0:10");
  EXPECT_EQ(vwMenuState() & kTxMenuRange, kTxMenuRange);
  EXPECT_EQ(differsFromRedraw(t), 0);
  ASSERT_EQ(objTextCursCtl(&t->g, 5), 0);
  input();
  EXPECT_EQ(vwMenuState() & kTxMenuRange, 0u) << "the caret alone";
  ASSERT_EQ(objTextAllSel(&t->g), 0);
  input();
  txSelGroupEnd();
  input();
  int32_t count = 0;
  // The count is popped first; `aload pop` then leaves the elements on the stack with the last on
  // top, which is why the vector is filled from its end.
  ASSERT_EQ(feExecute("heard length"), 0);
  ASSERT_EQ(feLongPop(&count), 0);
  ASSERT_EQ(feExecute("heard aload pop"), 0);
  std::vector<int32_t> heard(static_cast<size_t>(count));
  for (int32_t i = count - 1; i >= 0; --i) ASSERT_EQ(feLongPop(&heard[static_cast<size_t>(i)]), 0);
  // Six messages give five words: the plain click left the word at 2, so the message after it
  // reported nothing. The others are the group (2), all selected (6), the caret alone (2), all
  // selected again (6) and the end (0).
  EXPECT_EQ(heard, (std::vector<int32_t>{2, 6, 2, 6, 0}));
  menuCmdReset();
  EXPECT_EQ(txSelGroup(), nullptr);
  EXPECT_EQ(vwMenuState() & (kTxMenuEditing | kTxMenuRange), 0u);
  EXPECT_FALSE(txIsEdited(t));
  EXPECT_EQ(t->flags & (kTxCached | kTxEditDisplay | kTxCaretShown), 0);
  EXPECT_EQ(txEditState()->lines.count, 0) << "the line cache is emptied";
  EXPECT_EQ(objTextClrSel(&t->g), -1) << "not the edited text any more";
  EXPECT_EQ(objTextDel(&t->g), -1);
}

// There is one edit state, so starting on the second text has to take the first one's cache,
// display and caret flags away. The second click is an inch lower to fall in the moved box.
TEST_F(TextEdit, ClickingAnotherTextEndsTheFirstOnesEdit) {
  TextObj* a = make({"first"});
  TextObj* b = make({"second"});
  b->matrix[7] = -1;  // an inch lower
  ASSERT_EQ(click(a, dev(0.2, 0.1)), 0);
  ASSERT_EQ(click(b, dev(0.2, 1.1)), 0);
  EXPECT_TRUE(txIsEdited(b));
  EXPECT_EQ(a->flags & (kTxCached | kTxEditDisplay | kTxCaretShown), 0);
}

// Undo on in a current document: each step opens a level.
class TextEditUndo : public TextEdit {
 protected:
  void SetUp() override {
    TextEdit::SetUp();
    // Points the per-user data directory into the test's own directory before undo starts, so the
    // user's real one is not used.
    setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
    undoConnectSeams();
    undoInit();
    Doc* first = newDoc();
    Doc* d = newDoc();
    vwSetCurDoc(first);
    vwSetCurDoc(d);
    aUndoSetup(3);
  }
  void TearDown() override {
    // The records hold the texts: they go before the world frees them.
    aUndoClear();
    TextEdit::TearDown();
    undoClose();
    undoSeamsReset();
    unsetenv("XDG_DATA_HOME");
  }
  // Whether the current level records a state of the object.
  static bool recorded(const TextObj* t) {
    // Without a current level the loop has nothing to walk and the answer is false.
    const UndoLevel* level = undoState().cur;
    for (const UndoEntry* e = level ? level->records : nullptr; e; e = e->next)
      if (e->obj == &t->g) return true;
    return false;
  }
};

TEST_F(TextEditUndo, ClicksAndWordSelectionsLeaveUndoEntries) {
  TextObj* t = make({"one two three"});
  objRef(&t->g);  // the world's, which it frees whatever the count
  ASSERT_GT(undoState().depth, 0);
  using Step = std::function<int32_t()>;
  const std::pair<const char*, Step> steps[] = {
      {"a click", [&] { return click(t, placeOf(t, 0, 2)); }},
      {"a drag", [&] { return drag(t, placeOf(t, 0, 1), {placeOf(t, 0, 6)}); }},
      {"a word", [&] { return dblClick(t, placeOf(t, 0, 5)); }},
  };
  for (const auto& [name, step] : steps) {
    // Opens a fresh level for each step; the check after it makes sure that a record found later
    // comes from this step and not from the one before.
    aUndoStart(1);
    ASSERT_FALSE(recorded(t)) << name;
    ASSERT_EQ(step(), 0) << name;
    EXPECT_TRUE(recorded(t)) << name;
  }
}

// ---- Enter in a sheet window --------------------------------------------------------------

// Counts the command's ends while the editor's Enter seam is in place.
struct CommandEnds {
  // Static because the callback captures nothing; the constructor sets it back to 0 for each test.
  static inline int count = 0;
  DocUiSeams saved = docUiSeams;
  CommandEnds() {
    count = 0;
    docUiSeams.cmdEnd = [] { ++count; };
    txEditConnect();
  }
  ~CommandEnds() {
    vwEventReset();
    docUiSeams = saved;
  }
};

TEST_F(TextEdit, EnterAddsOneParagraphWhileATextSelectionExists) {
  CommandEnds ended;
  TextObj* t = make({"abcd"});
  // One press gives three sheet events: the key-down, the character and the timer's Enter. With a
  // text selection the first two together must insert a single break, not one each.
  auto press = [] {
    for (UINT msg : {WM_KEYDOWN, WM_CHAR}) {
      SheetEvent e{};
      vwKeyEvent(msg, msg == WM_CHAR ? '\r' : VK_RETURN, 0, &e);
      vwSheetEventHandler(nullptr, &e);
    }
    SheetEvent tick{};
    tick.code = kSevEnter;  // the timer's
    vwSheetEventHandler(nullptr, &tick);
  };
  press();
  EXPECT_EQ(ended.count, 3) << "without a text selection Enter ends the command";
  EXPECT_EQ(textOf(t), "abcd");
  objRef(&t->g);  // the world's; the group's goes with it
  txSelGroupSet(grpObj(&t->g));
  ASSERT_EQ(click(t, dev(0.2, 0.1)), 0);
  setSel(t, 0, 2, 0, 2);
  ended.count = 0;
  press();
  EXPECT_EQ(state(t), "ab|cd  1:0  1:0");
  EXPECT_EQ(ended.count, 1) << "the timer's tick still ends the command";
}

// A window whose keys reach the sheet handler as a document window's do.
LRESULT CALLBACK keyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Keys are turned into sheet events here and go no further; the ones that mean nothing to the
  // sheet are dropped. Other messages get the default handling.
  if (m == WM_KEYDOWN || m == WM_CHAR) {
    SheetEvent e{};
    vwKeyEvent(m, w, l, &e);
    if (e.code != kSevNone) vwSheetEventHandler(nullptr, &e);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

TEST_F(TextEdit, ScriptedEnterKeysInsertOneBreakEach) {
  CommandEnds ended;
  WNDCLASSA wc{};
  wc.lpfnWndProc = keyProc;
  wc.lpszClassName = "txEditKeyWindow";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "txEditKeyWindow", "keys", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, HWND{}, HMENU{},
                           HINSTANCE{}, nullptr);
  // The window needs the focus, since scripted keys go to the focused window.
  SetActiveWindow(w);
  SetFocus(w);
  auto pump = [] {
    MSG m{};
    // Runs until the message queue and the scripted input are both empty. A pass may find no
    // message while input is still pending, so `m` is cleared at the end of each pass and an old
    // message is not dispatched twice.
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE) || platform::testing::pendingInput() > 0) {
      if (m.hwnd) {
        // Makes the character message from the key-down; without it the counts below would miss
        // half of each press.
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      m = MSG{};
    }
  };
  pump();
  TextObj* t = make({"abcd"});
  platform::testing::queueInput("key enter\n");
  pump();
  EXPECT_EQ(ended.count, 2) << "without a text selection: the key-down and the character end the command";
  objRef(&t->g);
  txSelGroupSet(grpObj(&t->g));
  ASSERT_EQ(click(t, dev(0.2, 0.1)), 0);
  setSel(t, 0, 2, 0, 2);
  ended.count = 0;
  platform::testing::queueInput("key enter\nkey enter\n");
  pump();
  // Two presses at 2 split "abcd" twice, leaving an empty paragraph between the halves and the
  // caret at the start of the third.
  EXPECT_EQ(state(t), "ab||cd  2:0  2:0") << "one break for each press";
  EXPECT_EQ(ended.count, 0);
  DestroyWindow(w);
}

TEST_F(TextEdit, ATurnedTextThatCannotScrollIsRelaidOutRight) {
  TextObj* t = make({"Turned text here", "And a second paragraph"}, 2.5);
  // Turned 30 degrees about its top-left, which sits at (1, -1.5).
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  const double m[16] = {c, -s, 0, 1, s, c, 0, -1.5, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(m, m + 16, t->matrix);
  // Applies the matrix by hand, with depth as minus y: (0.5, 0.15) goes to about (1.508, -1.380)
  // inches, which is pixel (164.8, 152.5).
  auto at = [&](double x, double depth) {
    const double wx = m[0] * x - m[1] * depth + m[3], wy = m[4] * x - m[5] * depth + m[7];
    return std::make_pair(20 + kDpi * wx, 20 - kDpi * wy);
  };
  ASSERT_EQ(click(t, at(0.5, 0.15)), 0);
  const TxEditState* e = txEditState();
  ASSERT_EQ(e->caret.para, t->firstPara);
  // The character under the click depends on the glyph widths, so the test keeps the index found
  // and checks the move from it: the typed words are 29 characters long.
  const int32_t index = e->caret.at.start;
  EXPECT_GT(index, 0);
  EXPECT_EQ(type(t, "new words that wrap the line "), 0);
  EXPECT_EQ(e->caret.at.start, index + 29);
  EXPECT_EQ(differsFromRedraw(t, true), 0);
  // The characters act in turn: two are deleted, then the break splits the paragraph, making three
  // of the two.
  EXPECT_EQ(type(t, "\b\b\r"), 0);
  EXPECT_EQ(paras(t).size(), 3u);
  EXPECT_EQ(differsFromRedraw(t, true), 0);
}

}  // namespace
