// The controls' pixels against reference images: each button kind and
// state, statics in three alignments, an edit with a selection, a scroll
// bar control and a window's own scroll bars.
// Set KX_UPDATE_GOLDEN=1 to write missing or changed references (then look
// at them); each rewrite fails its test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "controls_test_util.h"
#include "golden_store.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "tests/golden_update.h"

namespace {

using goldentest::expectStore;

// Adds nothing to the shared parent fixture but a test name. The test builds its controls on one
// parent, lets them paint and compares the parent's surface once, so moving one control changes
// the common reference image.
class ControlPixels : public ctltest::Parent {};

TEST_F(ControlPixels, ButtonsStaticsEditAndScrollBars) {
  struct Button {
    const char* text;
    DWORD style;
    int x, y;
    // Sent to push buttons too, where it is 0.
    LRESULT check;
    bool pushed, disabled;
  };
  const Button buttons[] = {
      {"&Push", BS_PUSHBUTTON, 8, 8, 0, false, false},
      {"&Default", BS_DEFPUSHBUTTON, 96, 8, 0, false, false},
      {"Pressed", BS_PUSHBUTTON, 184, 8, 0, true, false},
      {"Disabled", BS_PUSHBUTTON, 272, 8, 0, false, true},
      {"Check", BS_CHECKBOX, 8, 40, BST_UNCHECKED, false, false},
      {"Checked", BS_AUTOCHECKBOX, 96, 40, BST_CHECKED, false, false},
      {"Mixed", BS_3STATE, 184, 40, BST_INDETERMINATE, false, false},
      {"Held", BS_CHECKBOX, 272, 40, BST_CHECKED, true, false},
      {"Radio", BS_RADIOBUTTON, 8, 66, BST_UNCHECKED, false, false},
      {"Chosen", BS_AUTORADIOBUTTON, 96, 66, BST_CHECKED, false, false},
      {"Grey", BS_AUTOCHECKBOX, 184, 66, BST_CHECKED, false, true},
  };
  for (const Button& b : buttons) {
    // Columns are 88 pixels apart and buttons 84 wide, so neighbours keep a gap of 4. The two push
    // styles have the lowest values and get 26 pixels of height, the rest 22.
    HWND h = make("button", b.text, b.style, b.x, b.y, 84, b.style <= BS_DEFPUSHBUTTON ? 26 : 22);
    SendMessageA(h, BM_SETCHECK, static_cast<WPARAM>(b.check), 0);
    SendMessageA(h, BM_SETSTATE, b.pushed, 0);
    // Disabling comes after the check state, so "Grey" shows a checked box in its disabled look.
    if (b.disabled) EnableWindow(h, FALSE);
  }
  make("button", "Group", BS_GROUPBOX, 8, 92, 160, 92);
  // Rows of 20 pixels from 100 to 168 stay inside the group box, which spans 92 to 184.
  const std::pair<DWORD, int> aligns[] = {{SS_LEFT, 100}, {SS_CENTER, 124}, {SS_RIGHT, 148}};
  for (const auto& [align, y] : aligns) make("static", "Aligned &text", align, 16, y, 144, 20);
  make("static", "No & prefix, and a line long enough to wrap", SS_NOPREFIX, 184, 92, 120, 40);
  HWND edit = make("edit", "Selected words here", ES_AUTOHSCROLL, 184, 140, 150, 22);
  SetFocus(edit);
  // Characters 9 to 14 are "words". The focus is set first because an edit field normally hides
  // its selection without it.
  SendMessageA(edit, EM_SETSEL, 9, 14);
  HWND horz = make("scrollbar", nullptr, SBS_HORZ, 8, 196, 200, 16);
  // FALSE puts off the drawing; setting the position next draws range and thumb together.
  SetScrollRange(horz, SB_CTL, 0, 100, FALSE);
  SetScrollPos(horz, SB_CTL, 30, TRUE);
  HWND vert = make("scrollbar", nullptr, SBS_VERT, 216, 176, 16, 116);
  SCROLLINFO page;
  page.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  page.nMax = 99;
  page.nPage = 25;
  // With a range of 0 to 99 and a page of 25 the last position is 99 - 25 + 1 = 75, so the thumb
  // rests against the lower arrow.
  page.nPos = 75;
  SetScrollInfo(vert, SB_CTL, &page, TRUE);
  HWND lines = make("edit", "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix", ES_MULTILINE | WS_VSCROLL | WS_HSCROLL,
                    244, 176, 148, 116);
  SendMessageA(lines, EM_LINESCROLL, 0, 1);
  // Painting happens in the pump; without it the comparison would see controls not yet drawn.
  usertest::pump();
  expectStore("controls", parent);
}

}  // namespace
