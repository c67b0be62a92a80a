// The text scratch: the edited text's selected characters copied to the
// clipboard and kept as the scratch group, pasted into another edited text;
// without a scratch group another program's text is typed in.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/alloc.h"
#include "exchange/clip.h"
#include "fe/class.h"
#include "model/ctm.h"
#include "model/group.h"
#include "model/viewseams.h"
#include "platform/testing.h"
#include "platform/win/clipboard.h"
#include "tests/text/tx_device_testing.h"
#include "text/font.h"
#include "text/fntsel.h"
#include "text/txapi.h"
#include "text/txedit.h"
#include "text/txeditclip.h"
#include "text/txeditfast.h"
#include "text/txline.h"
#include "text/txstyle.h"
#include "ui/menucmd.h"

namespace {

// Gives an empty string both when the clipboard cannot be opened and when it holds no text, so an
// empty result does not tell the two apart.
std::string clipboardText() {
  std::string text;
  if (!OpenClipboard(HWND{})) return text;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    // Copied into the string before the unlock, since the pointer holds only while the handle is
    // locked; the handle stays the clipboard's and is not freed here.
    text = static_cast<const char*>(GlobalLock(HGLOBAL(h.v)));
    GlobalUnlock(HGLOBAL(h.v));
  }
  CloseClipboard();
  return text;
}

class ClipText : public tx_testing::TextOnDevice {
 protected:
  void SetUp() override {
    TextOnDevice::SetUp();
    viewSeams.objDraw = [](GObj* o) { objSend(o, objmDraw); };
    // The paste bit starts clear, so a test that finds it set knows its own copy set it.
    vwMenuStateSet(0);
    txSetInsertMode(kTxInsertFast);
    platform::testing::clearClipboard();
  }
  void TearDown() override {
    clipExit();
    platform::testing::clearClipboard();
    txSelGroupSet(nullptr);
    txFastPathsReset();
    viewSeamsReset();
    vwMenuStateSet(0);
    TextOnDevice::TearDown();
  }
  TextObj* make(const std::string& chars) {
    GObj* g = txMakeTextBox(chars.data(), static_cast<int32_t>(chars.size()), 3, 0.1, nullptr, nullptr);
    texts.push_back(g);
    TextObj* t = txOf(g);
    // k % 5 is zero at 0, 5, 10 and 15, the diagonal of a 4x4 matrix, so this writes the identity.
    for (int k = 0; k < 16; ++k) t->matrix[k] = k % 5 == 0;
    t->xformChanged = 1;
    EXPECT_EQ(txPutStyleChars(t, objmPutStyleChar, "fontName", "Arial", 5), 0);
    EXPECT_EQ(txPutStyleReal(t, objmPutStyleChar, "size", 0.2), 0);
    return t;
  }
  // The text alone in the text selection, edited, with the caret at `caret`
  // and the anchor at `anchor` of its first paragraph.
  static void edit(TextObj* t, int32_t caret, int32_t anchor) {
    objRef(&t->g);  // the world's; the group's goes with it
    txSelGroupSet(grpObj(&t->g));
    double at[2] = {20 + tx_testing::kDeviceDpi * 0.2, 20 + tx_testing::kDeviceDpi * 0.1};
    ASSERT_EQ(objTextSetSel(&t->g, &at[0], &at[1]), 0);
    TxEditState* e = txEditState();
    // These replace whatever caret the point above gave, so the selection rests on character
    // offsets, not on font measurements: 4 and 7 in "One two three" span "two", and equal values
    // select nothing.
    e->caret = txPosAt(t, t->firstPara, caret);
    e->anchor = txPosAt(t, t->firstPara, anchor);
    e->column = e->caret.at.x;
  }
  static std::string textOf(GObj* t) {
    char* chars = nullptr;
    int32_t length = 0;
    objTextGetString(t, &chars, &length, 0);
    // Built from pointer and length, so no terminator is needed; a text that hands back no buffer
    // reads as empty.
    std::string s(chars ? chars : "", static_cast<size_t>(length));
    uFree(&chars);
    return s;
  }

};

TEST_F(ClipText, TheSelectedCharactersGoToTheClipboardAndIntoAnotherText) {
  TextObj* a = make("One two three");
  edit(a, 4, 7);
  clipTextCopy();
  EXPECT_EQ(clipboardText(), "two");
  ASSERT_NE(clipScratch(), nullptr);
  EXPECT_EQ(textOf(getObj(clipScratch(), 0)), "two");
  EXPECT_EQ(vwMenuState() & kClipPasteBit, kClipPasteBit);

  TextObj* b = make("XY");
  // Caret and anchor meet between X and Y, so the paste inserts there and replaces neither letter.
  edit(b, 1, 1);
  clipTextPaste();
  EXPECT_EQ(textOf(&b->g), "XtwoY");
  EXPECT_EQ(textOf(&a->g), "One two three") << "the copy leaves its text";
}

TEST_F(ClipText, WithoutAScratchGroupAnotherProgramsTextIsTypedIn) {
  // Set without any copy before it, so there is no scratch group to paste from; the CR LF pair
  // must arrive as one line break.
  platform::testing::foreignClipboardText("new\r\nline");
  TextObj* b = make("XY");
  edit(b, 1, 1);
  clipTextPaste();
  EXPECT_EQ(textOf(&b->g), "Xnew\nlineY");
}

TEST_F(ClipText, NothingSelectedCopiesNothing) {
  // Put there before the copy, so that a copy which emptied or overwrote the clipboard would show
  // in the last check.
  platform::testing::foreignClipboardText("theirs");
  TextObj* a = make("One two three");
  edit(a, 4, 4);
  clipTextCopy();
  EXPECT_EQ(clipScratch(), nullptr);
  EXPECT_EQ(clipboardText(), "theirs") << "the clipboard is left alone";
}

}  // namespace
