// The slider: its value kept within 0 to 1000, its orientation following the
// box, and the parts its scroll requests report.
#include "ui/sldctl.h"

#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "fe/class.h"
#include "tests/ui/ctl_fixture.h"

namespace {

using SliderTest = ctltest::Fixture;

HWND barOf(const DlgRec* d) {
  HWND bar = GetWindow(d->hwnd, GW_CHILD);
  char name[32] = "";
  if (bar) GetClassNameA(bar, name, sizeof name);
  return std::string(name) == "scrollbar" ? bar : HWND{};
}

TEST_F(SliderTest, ValuesAreKeptWithinTheRange) {
  DlgRec* d = buildItems("0 << /type /slider /bbox [10 10 210 26] >>");
  ASSERT_TRUE(d);
  HWND bar = barOf(d);
  ASSERT_TRUE(bar);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 500);
  EXPECT_EQ(eval("kxd 0 get /value get"), "500");
  struct Case {
    const char* value;
    const char* stored;
  } const cases[] = {{"2000", "1000"}, {"-5", "0"}, {"731", "731"}, {"(text)", "731"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(run(std::string("kxd [0 /value] ") + c.value + " aput"), 0);
    EXPECT_EQ(eval("kxd 0 get /value get"), c.stored);
    EXPECT_EQ(std::to_string(GetScrollPos(bar, SB_CTL)), c.stored);
  }
  // The dialog answers for its dictionary; the control refuses a longer path.
  ASSERT_EQ(run("[0 /value /x] 5"), 0);
  FeObj path, value;
  fePop(feOperandStack, &value);
  fePop(feOperandStack, &path);
  auto* c = static_cast<CtlHead*>(d->slots[0].ctl);
  EXPECT_EQ(objMeth(c->cls, objmFeAPut, c, reinterpret_cast<intptr_t>(&path), reinterpret_cast<intptr_t>(&value)),
            FE_LENGTHCHECK);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 731);
  feFree(&path);
}

TEST_F(SliderTest, TheBoxSetsTheOrientationAndAFlipRecreatesTheBar) {
  DlgRec* d = buildItems("0 << /type /slider /bbox [10 10 26 210] /value 120 >>");
  ASSERT_TRUE(d);
  HWND vertical = barOf(d);
  ASSERT_TRUE(vertical);
  EXPECT_TRUE(GetWindowLongA(vertical, GWL_STYLE) & SBS_VERT);
  const int32_t id = GetDlgCtrlID(vertical);

  ASSERT_EQ(run("kxd [0 /bbox] [10 10 20 300] aput"), 0);
  EXPECT_EQ(barOf(d), vertical) << "still taller than wide: the same bar";

  ASSERT_EQ(run("kxd [0 /bbox] [10 10 210 26] aput"), 0);
  HWND horizontal = barOf(d);
  ASSERT_TRUE(horizontal);
  EXPECT_FALSE(IsWindow(vertical));
  EXPECT_FALSE(GetWindowLongA(horizontal, GWL_STYLE) & SBS_VERT);
  EXPECT_NE(GetDlgCtrlID(horizontal), id);
  EXPECT_EQ(GetScrollPos(horizontal, SB_CTL), 120);
  RECT r{};
  GetWindowRect(horizontal, &r);
  EXPECT_EQ(r.right - r.left, 200);
}

TEST_F(SliderTest, RequestsReportTheirPartAndOnlyTrackingMovesTheThumb) {
  DlgRec* d = buildItems("0 << /type /slider /bbox [10 10 210 26] /action " + logs("action") + " >>");
  ASSERT_TRUE(d);
  HWND bar = barOf(d);
  ASSERT_TRUE(bar);
  struct Case {
    WORD request;
    WORD thumb;
    const char* part;
    const char* value;
  } const cases[] = {
      {SB_PAGEUP, 0, "1", "500"},      {SB_PAGEDOWN, 0, "3", "500"},  {SB_LINEUP, 0, "0", "500"},
      {SB_LINEDOWN, 0, "4", "500"},    {SB_THUMBTRACK, 640, "2", "640"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    ASSERT_EQ(run("/kxran [] def"), 0);
    SendMessageA(d->hwnd, WM_HSCROLL, MAKEWPARAM(c.request, c.thumb), static_cast<LPARAM>(bar.v));
    EXPECT_EQ(eval("kxran"), "[action]");
    EXPECT_EQ(eval("kxd 0 get /part get"), c.part);
    EXPECT_EQ(eval("kxd 0 get /value get"), c.value);
  }
  // Requests the slider does not take, or from another bar, run nothing.
  ASSERT_EQ(run("/kxran [] def"), 0);
  SendMessageA(d->hwnd, WM_HSCROLL, SB_ENDSCROLL, static_cast<LPARAM>(bar.v));
  SendMessageA(d->hwnd, WM_HSCROLL, SB_PAGEUP, 0);
  EXPECT_EQ(eval("kxran"), "[]");
}

}  // namespace
