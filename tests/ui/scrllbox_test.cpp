// Scroll boxes: which elements of "items" the rows are bound to and where,
// what the scroll bar requests do to the top line, the pixels a scroll
// leaves, rows stored back and committed as they scroll away, and row
// actions that remove the scroll box in the middle of a scroll.
#include "ui/scrllbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fe/class.h"
#include "fe/dict.h"
#include "platform/win/controls.h"
#include "tests/ui/ctl_fixture.h"
#include "ui/chkctl.h"
#include "gx/gx.h"

namespace {

using ctltest::dialog;
using ctltest::pump;

// Rows of check boxes whose actions mark their row.
std::string tenItems(int32_t n = 10) {
  std::string items = "[";
  for (int32_t i = 0; i < n; ++i)
    items += "<< /type /check /text (R" + std::to_string(i) + ") /action { (" + std::to_string(i) +
             ") 0 get kxmark } >> ";
  return items + "]";
}

class ScrollBox : public ctltest::Fixture {
 protected:
  SboxCtl* make(const std::string& keys, const std::string& items = tenItems()) {
    dlg = build(dialog("0 << /type /scrollbox /dbox [10 10 110 60] /rowheight 10 /rowspacing 2 /items " + items +
                       " " + keys + " >>"));
    return dlg ? ctl<SboxCtl>(dlg, 0) : nullptr;
  }
  // The text and "dbox" top of inner item k; "" for an empty row.
  static std::string row(const SboxCtl* s, int32_t k) {
    if (k >= s->inner->count || !s->inner->slots[k].ctl) return "";
    FeObj key, item, v;
    feMakeInt(&key, k);
    if (feDictGet(&s->inner->dict, &key, &item)) return "?";
    std::string out;
    if (feDictGetName(&item, "text", &v) == 0) {
      const char* t;
      int32_t n;
      feValText(&v, &t, &n);
      out.assign(t, static_cast<size_t>(n));
      feFree(&v);
    }
    if (feDictGetName(&item, "dbox", &v) == 0) {
      out += "@" + std::to_string(feArrayAt(&v, 1)->i);
      feFree(&v);
    }
    feFree(&item);
    return out;
  }
  static std::string rows(const SboxCtl* s) {
    std::string out;
    for (int32_t k = 1; k <= 4; ++k) out += (k > 1 ? " " : "") + row(s, k);
    return out;
  }
  static void scroll(const SboxCtl* s, WORD code, WORD pos = 0) {
    SendMessageA(s->hwnd, WM_VSCROLL, MAKEWPARAM(code, pos), 0);
  }
  DlgRec* dlg = nullptr;
};

TEST_F(ScrollBox, RowsAreBoundFromTheTopLineClampedToTheItems) {
  struct Case {
    const char* keys;
    const char* items;  // null: ten
    int32_t top;
    const char* rows;
    int32_t rangeMax;
  } const cases[] = {
      {"", nullptr, 0, "R0@1 R1@13 R2@25 R3@37", 6},
      {"/topline 2", nullptr, 2, "R2@1 R3@13 R4@25 R5@37", 6},
      {"/topline -3", nullptr, 0, "R0@1 R1@13 R2@25 R3@37", 6},
      {"/topline 99", nullptr, 6, "R6@1 R7@13 R8@25 R9@37", 6},
      {"", "[<< /type /check /text (A) >> 5 << /type /check /text (C) >>]", 0, "A@1  C@25 ", 0},
      {"/topline 5", "[<< /type /check /text (A) >>]", 0, "A@1   ", 0},
      {"", "[]", 0, "   ", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.keys) + (k.items ? k.items : ""));
    SboxCtl* s = make(k.keys, k.items ? k.items : tenItems());
    ASSERT_TRUE(s && s->inner && s->hwnd);
    EXPECT_EQ(s->visible, 4);
    EXPECT_EQ(s->top, k.top);
    EXPECT_EQ(rows(s), k.rows);
    int lo = -1, hi = -1;
    GetScrollRange(s->hwnd, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, k.rangeMax);
    EXPECT_EQ(GetScrollPos(s->hwnd, SB_VERT), k.top);
    POINT at{0, 0};
    ClientToScreen(s->hwnd, &at);
    ScreenToClient(dlg->hwnd, &at);
    EXPECT_EQ(std::vector<int32_t>({at.x, at.y}), std::vector<int32_t>(s->box, s->box + 2))
        << "the inner area begins at the box";
  }
}

TEST_F(ScrollBox, ScrollRequestsMoveTheTopLineWithinTheItems) {
  struct Step {
    WORD code;
    WORD pos;
    int32_t top;
  } const steps[] = {
      {SB_LINEUP, 0, 0},   {SB_LINEDOWN, 0, 1}, {SB_PAGEDOWN, 0, 5}, {SB_PAGEDOWN, 0, 6}, {SB_LINEDOWN, 0, 6},
      {SB_PAGEUP, 0, 2},   {SB_TOP, 0, 0},      {SB_BOTTOM, 0, 6},   {SB_THUMBTRACK, 3, 3},
  };
  SboxCtl* s = make("");
  ASSERT_TRUE(s && s->hwnd);
  for (const Step& k : steps) {
    SCOPED_TRACE(testing::Message() << "code " << k.code);
    scroll(s, k.code, k.pos);
    EXPECT_EQ(s->top, k.top);
    EXPECT_EQ(GetScrollPos(s->hwnd, SB_VERT), k.top);
    EXPECT_EQ(row(s, 1), "R" + std::to_string(k.top) + "@1");
  }
}

TEST_F(ScrollBox, PutsOfItsKeysRebindAndOtherKeysGoToTheInnerDialog) {
  SboxCtl* s = make("");
  ASSERT_TRUE(s);
  ASSERT_EQ(run("kxd [0 /topline] 3 aput"), 0);
  EXPECT_EQ(row(s, 1), "R3@1");
  ASSERT_EQ(run("kxd [0 /rowspacing] 0 aput"), 0);
  EXPECT_EQ(s->visible, 5);
  EXPECT_EQ(row(s, 2), "R4@10");
  ASSERT_EQ(run("kxd [0 /items] [<< /type /check /text (N) >>] aput"), 0);
  EXPECT_EQ(s->top, 0);
  EXPECT_EQ(rows(s), "N@0   ");
  ASSERT_EQ(run("kxd [0 7] << /type /stattext /bbox [0 0 5 5] >> aput"), 0);
  EXPECT_TRUE(s->inner->count > 7 && s->inner->slots[7].ctl) << "an integer key is an inner item";
  FeObj path, value;
  ASSERT_EQ(run("[0 /topline 1] 1"), 0);
  fePop(feOperandStack, &value);
  fePop(feOperandStack, &path);
  EXPECT_EQ(objMeth(sboxClass(), objmFeAPut, s, reinterpret_cast<intptr_t>(&path), reinterpret_cast<intptr_t>(&value)),
            FE_LENGTHCHECK);
  feFree(&path);
}

TEST_F(ScrollBox, ARowScrolledAwayIsStoredBackAndCommittedOnce) {
  SboxCtl* s = make("");
  ASSERT_TRUE(s);
  auto* check = static_cast<ChkCtl*>(s->inner->slots[1].ctl);
  ASSERT_TRUE(check && check->hwnd);
  SendMessageA(check->hwnd, BM_CLICK, 0, 0);
  EXPECT_EQ(marks(), "");
  scroll(s, SB_PAGEDOWN);
  EXPECT_EQ(marks(), "0");
  EXPECT_EQ(eval("kxd 0 get /items get 0 get /check get"), "true");
  EXPECT_EQ(eval("kxd 0 get /items get 1 get /check known"), "true");
  scroll(s, SB_PAGEUP);
  EXPECT_EQ(marks(), "0") << "nothing clicked since";
  EXPECT_TRUE(SendMessageA(static_cast<ChkCtl*>(s->inner->slots[1].ctl)->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED)
      << "the row comes back checked";
}

TEST_F(ScrollBox, ARowActionThatRemovesTheScrollBoxStopsTheScrollClean) {
  struct Case {
    const char* action;
    const char* rebound;  // whether the scroll went on to bind the next row
  } const cases[] = {
      {"{ kxd 0 null put }", "false"},
      {"{ kxd 0 << /type /scrollbox /dbox [0 0 50 50] >> put }", "false"},
      {"{ kxd /close true put }", "false"},
      {"{ /kxd null def }", "true"},  // the dialog lives on while it scrolls
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.action);
    ASSERT_EQ(run(std::string("/kxitems [<< /type /check /text (A) /action ") + k.action +
                  " >> << >> << >> << >> << >> << >> << >>] def"),
              0);
    SboxCtl* s = make("", "kxitems");
    ASSERT_TRUE(s && s->inner);
    auto* check = static_cast<ChkCtl*>(s->inner->slots[1].ctl);
    ASSERT_TRUE(check && check->hwnd);
    SendMessageA(check->hwnd, BM_CLICK, 0, 0);
    scroll(s, SB_LINEDOWN);
    pump();
    EXPECT_EQ(eval("kxitems 4 get /dbox known"), k.rebound);
    ASSERT_EQ(run("/kxd null def"), 0);
  }
}

HWND (*realCreateChild)(HWND, const char*, DWORD, const char*, const RECT*, int32_t, void*);

TEST_F(ScrollBox, WithoutAnInnerDialogItAnswersTheErrorAndHoldsNothing) {
  realCreateChild = windFrameSeams.createChild;
  windFrameSeams.createChild = [](HWND parent, const char* cls, DWORD style, const char* title, const RECT* r,
                                  int32_t id, void* param) {
    return std::strcmp(cls, "scrollbox") == 0 ? HWND{} : realCreateChild(parent, cls, style, title, r, id, param);
  };
  // A dialog built with it hears the error and is not made.
  const std::string box = "<< /type /scrollbox /dbox [10 10 110 60] /rowheight 10 /items " + tenItems() + " >>";
  const Wind* before = windList();
  EXPECT_NE(run("/kxbad " + dialog("0 " + box) + " aDialog def"), 0);
  EXPECT_EQ(windList(), before) << "no window is left of the dialog";

  // The control made into a dialog of its own answers the error, and what
  // reaches it before it is destroyed does nothing.
  DlgRec* d = build(dialog(""));
  ASSERT_TRUE(d);
  FeObj item;
  ASSERT_EQ(run(box), 0);
  fePop(feOperandStack, &item);
  CtlSlot slot{};
  CtlCreateArgs args{sboxClass(), &item, d, 7, &slot};
  EXPECT_NE(objMeth(sboxClass(), kObjmCtlCreate, nullptr, reinterpret_cast<intptr_t>(&args), 0, 0), 0);
  auto* s = static_cast<SboxCtl*>(slot.ctl);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->inner);
  EXPECT_EQ(objMeth(sboxClass(), kObjmCtlMessage, s, WM_COMMAND, 1, 0), 0);
  EXPECT_EQ(objMeth(sboxClass(), kObjmCtlLayout, s, kCtlCommit, 0, 0), 0);
  HWND out{};
  EXPECT_EQ(objMeth(sboxClass(), kObjmCtlPlace, s, static_cast<intptr_t>(d->hwnd.v), reinterpret_cast<intptr_t>(&out)), 1);
  EXPECT_EQ(out, d->hwnd) << "the given window comes back";
  EXPECT_EQ(objMeth(sboxClass(), kObjmCtlDestroy, slot.ctl, 0, 0, 0), 0);
  feFree(&item);
}

// A scroll draws through the inner window; afterwards the drawing output and
// its state are those a request that moves nothing leaves.
TEST_F(ScrollBox, AScrollLeavesTheOutputAsARequestThatMovesNothing) {
  struct Case {
    const char* name;
    WORD code;
    bool outerOutput;  // the outer dialog's window is the output before, else none
  } const cases[] = {{"line, outer", SB_LINEDOWN, true},
                     {"page, outer", SB_PAGEDOWN, true},
                     {"line, none", SB_LINEDOWN, false},
                     {"page, none", SB_PAGEDOWN, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SboxCtl* s = make("");
    ASSERT_TRUE(s && s->hwnd);
    pump();
    auto request = [&](WORD code) {
      gxSetWindow(k.outerOutput ? dlg->hwnd : HWND{});
      gxColor(3);
      gxPenWidth(2);
      scroll(s, code);
      GxState after;
      gxSaveState(&after);
      return after;
    };
    const GxState still = request(SB_LINEUP);  // at the top: nothing moves
    ASSERT_EQ(s->top, 0);
    const GxState moved = request(k.code);
    ASSERT_GT(s->top, 0);
    EXPECT_EQ(moved.window, still.window);
    EXPECT_EQ(moved.color, still.color);
    EXPECT_EQ(moved.penWidth, still.penWidth);
  }
  gxSetWindow(HWND{});
}

// The pixels a line scroll leaves are those of a scroll box drawn at the new
// top line; a jump repaints the whole area.
TEST_F(ScrollBox, ScrolledPixelsMatchARepaintAtTheNewTopLine) {
  // A line up uncovers the top strip instead of the bottom one.
  struct Case {
    const char* name;
    WORD code;
    int32_t from, top;
    bool golden;
  } const cases[] = {{"scrollbox_line_down", SB_LINEDOWN, 0, 1, true},
                     {"scrollbox_bottom", SB_BOTTOM, 0, 6, true},
                     {"line up", SB_LINEUP, 3, 2, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SboxCtl* fresh = make("/topline " + std::to_string(k.top));
    ASSERT_TRUE(fresh && fresh->hwnd);
    const platform::gdi::Surface want = ctltest::pixels(fresh->hwnd);
    SboxCtl* s = make("/topline " + std::to_string(k.from));
    ASSERT_TRUE(s && s->hwnd);
    const platform::gdi::Surface before = ctltest::pixels(s->hwnd);
    scroll(s, k.code);
    const platform::gdi::Surface got = ctltest::pixels(s->hwnd);
    EXPECT_TRUE(ctltest::samePixels(got, want));
    if (k.golden) ctltest::expectGolden(k.name, s->hwnd);
    if (k.code == SB_LINEDOWN) {
      // Rows that stayed moved up by one pitch: 12 dialog units.
      const int32_t line = 12 * HIWORD(static_cast<DWORD>(GetDialogBaseUnits())) / 8;
      int32_t differ = 0;
      for (int32_t y = 1 + line; y < 2 * line; ++y)
        for (int32_t x = 0; x < 40; ++x) differ += before.row(y)[x] != got.row(y - line)[x];
      EXPECT_EQ(differ, 0);
    }
  }
}

// Rows waiting for their paint when a line scroll comes (a click before the
// paint of the first showing) are painted before their pixels move.
TEST_F(ScrollBox, ALineScrollBeforeThePaintMovesPaintedRows) {
  SboxCtl* fresh = make("/topline 1");
  ASSERT_TRUE(fresh && fresh->hwnd);
  const platform::gdi::Surface want = ctltest::pixels(fresh->hwnd);
  SboxCtl* s = make("/topline 0");
  ASSERT_TRUE(s && s->hwnd);
  ctltest::pixels(s->hwnd);
  if (HDC dc = GetDC(s->hwnd)) {
    const RECT all{0, 0, 1000, 1000};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(s->hwnd, dc);
  }
  InvalidateRect(s->hwnd, nullptr, TRUE);
  for (HWND c = GetWindow(s->hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) InvalidateRect(c, nullptr, TRUE);
  scroll(s, SB_LINEDOWN);
  EXPECT_TRUE(ctltest::samePixels(ctltest::pixels(s->hwnd), want));
}

}  // namespace

namespace {

// The inner window's place in the outer dialog's window.
POINT innerAt(const SboxCtl* s) {
  RECT r{};
  GetWindowRect(s->hwnd, &r);
  POINT at{r.left, r.top};
  ScreenToClient(GetParent(s->hwnd), &at);
  return at;
}

// Moving the outer dialog's controls moves the inner window with the box, and
// a "dbox" put places it where the clip origin puts the box.
TEST_F(ScrollBox, TheInnerWindowFollowsTheClipOrigin) {
  SboxCtl* s = make("");
  ASSERT_TRUE(s);
  const POINT start = innerAt(s);
  const int32_t boxLeft = s->box[0];
  const int32_t clip0 = dlg->clip[0], clip1 = dlg->clip[1];
  ASSERT_EQ(run("kxd /clip [" + std::to_string(clip0 + 7) + " " + std::to_string(clip1 + 9) + " 400 400] put"), 0);
  EXPECT_EQ(innerAt(s).x, start.x + 7);
  EXPECT_EQ(innerAt(s).y, start.y + 9);
  EXPECT_EQ(s->box[0] - boxLeft, 7);
  ASSERT_EQ(run("kxd [0 /dbox] [10 10 110 60] aput"), 0);
  EXPECT_EQ(innerAt(s).x, start.x + 7);
  EXPECT_EQ(innerAt(s).y, start.y + 9);
}

}  // namespace

namespace {

int docFills = 0;
HBRUSH countedDocBrush() {
  ++docFills;
  return HBRUSH{};
}

// A line scroll's uncovered strip is filled once, with the dialog's own
// background (the pixels are checked against a repaint above): never first
// with the document brush.
TEST_F(ScrollBox, ALineScrollFillsTheStripOnce) {
  SboxCtl* s = make("");
  ASSERT_TRUE(s && s->hwnd);
  pump();
  docFills = 0;
  gxSeams.docBrush = countedDocBrush;
  scroll(s, SB_LINEDOWN);
  scroll(s, SB_LINEUP);
  gxSeamsReset();
  EXPECT_EQ(s->top, 0);
  EXPECT_EQ(docFills, 0);
}

}  // namespace
