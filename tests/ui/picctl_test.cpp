// The picture control: every drawing kind and mark against a reference
// image, boxes and their store back, refused and short picture data, and
// pressed feedback with its "down" and "up" entries.
#include "ui/picctl.h"

#include "fe/class.h"
#include "tests/platform/golden_store.h"
#include "tests/ui/ctl_fixture.h"
#include "ui/windproc.h"

namespace {

// Runs picture controls inside real dialogs and reads the result back as pixels, window boxes and
// script values. A test describes its items as script text, buildItems turns that into a dialog
// the script knows as kxd, and window finds the child window behind an item. Drawing goes through
// replaceable hooks, which are set before a test body and reset after it because they are shared
// state. Painting and queued work have to be forced with UpdateWindow and pump before pixels or
// the kxran log are read. One plain test checks the row conversion alone, with no dialog.
HBITMAP dibBitmap(HDC dc, const BITMAPINFOHEADER& header, const void* bits) {
  BITMAPINFO info{};
  // The header is passed twice: once for the bitmap to make and once, inside info, for the layout
  // of the bits, so both must agree.
  info.bmiHeader = header;
  return CreateDIBitmap(dc, &header, CBM_INIT, bits, &info, DIB_RGB_COLORS);
}
// Stands in for icon images: a 6 x 6 square.
void squareIcon(HDC dc, int32_t x, int32_t y, HICON icon) {
  if (!icon) return;
  HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
  const RECT r{x, y, x + 6, y + 6};
  FillRect(dc, &r, b);
  DeleteObject(b);
}
int32_t largeIconsOn() { return 1; }

class PicTest : public ctltest::Fixture {
 public:
  void SetUp() override {
    ctltest::Fixture::SetUp();
    picSeams.dibToBitmap = dibBitmap;
    picSeams.drawIcon = squareIcon;
  }
  void TearDown() override {
    // Tests also replace hooks of their own, such as largeIcons and menuExecCmd, so both sets are
    // reset here and not just the two from SetUp.
    picSeamsReset();
    uiSeamsReset();
    ctltest::Fixture::TearDown();
  }
  // Handles whatever is queued for this thread and returns when the queue is empty, without
  // waiting. Tests call it before they read kxran.
  static void pump() {
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  // Matches on the control pointer kept at offset 0 of the window's extra bytes. Gives a null
  // window for an index past the end, an item without a control or a control without a child
  // window; a negative index is not checked for.
  static HWND window(const DlgRec* d, int32_t item) {
    const auto* h = static_cast<const CtlHead*>(item < d->count ? d->slots[item].ctl : nullptr);
    if (!h) return {};
    for (HWND w = GetWindow(d->hwnd, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (GetWindowLongPtrA(w, 0) == reinterpret_cast<LONG_PTR>(h)) return w;
    return {};
  }
  static RECT boxOf(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    POINT p{r.left, r.top};
    ScreenToClient(GetParent(w), &p);
    // Only the top left corner is converted to the parent's client coordinates; the size is the
    // same in both systems, so it is added on.
    return RECT{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
  }
  // 110 straight to the control, as the dialog sends it; the control's answer.
  static int32_t put(const DlgRec* d, const std::string& pathAndValue) {
    if (run(pathAndValue) != 0) return -1;
    FeObj path, value;
    // The script leaves the path below the value, so the value comes off first. Both objects then
    // belong to this function and are freed after the call.
    fePop(feOperandStack, &value);
    fePop(feOperandStack, &path);
    // The first path element picks the control, so it must be the index of an item that has one.
    auto* h = static_cast<CtlHead*>(d->slots[feValInt(feArrayAt(&path, 0))].ctl);
    const int32_t rc =
        objMeth(h->cls, objmFeAPut, h, reinterpret_cast<intptr_t>(&path), reinterpret_cast<intptr_t>(&value));
    feFree(&path);
    feFree(&value);
    return rc;
  }
};

TEST_F(PicTest, EveryKindAndMarkDrawsAsTheReference) {
  HBITMAP bmp;
  {
    // 2 x 2: red, green / blue, white (the first DIB row is the bottom one).
    const uint8_t px[16] = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    // A positive height makes the rows bottom-up. Two pixels of 3 bytes take 6, padded to 8 a row,
    // hence 16 bytes, with blue first in each pixel.
    const BITMAPINFOHEADER header{40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(HWND{});
    bmp = dibBitmap(screen, header, px);
    ReleaseDC(HWND{}, screen);
    ASSERT_TRUE(bmp);
  }
  picSeams.largeIcons = largeIconsOn;
  // Lays the items out eight to a row in cells of 34 by 40. Item 9 gets x = 10 + 34 and y = 10 +
  // 40, so its box is [44 50 72 80].
  auto at = [](int32_t i) {
    const int32_t x = 10 + 34 * (i % 8), y = 10 + 40 * (i / 8);
    return "/bbox [" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 28) + " " +
           std::to_string(y + 30) + "]";
  };
  // Colour pictures: 3 bytes a pixel, the first row the bottom one.
  ASSERT_EQ(run("/kxsmall 4 4 mul 3 mul string def 0 1 kxsmall length 1 sub { kxsmall exch 60 put } for "
                "/kxlarge 4 48 mul 3 mul string def 0 1 kxlarge length 1 sub { dup kxlarge length 2 idiv lt "
                "{ 40 } { 250 } ifelse kxlarge 3 1 roll put } for"),
            0);
  // The position in this list is both the item's key and its place in the reference image. Index
  // 11, the frameoval, is looked up again below, so inserting an entry before it breaks that
  // check.
  const std::string items[] = {
      "/graphic /fillrect",
      "/graphic /fillrect /pattern <AA55AA55AA55AA55>",
      "/graphic /framerect /pensize 2",
      "/graphic /line",
      "/graphic /fillrrect /pattern <F0F0F0F00F0F0F0F> /p1 10 /p2 10",
      "/graphic /framerrect /p1 8 /p2 8",
      "/graphic /pic /picw 16 /pich 8 /pic <FF0081FF0081FF0081FF0081FF0081FF00>",
      "/graphic /colorpic /picw 4 /pich 4 /colorpic kxsmall",
      "/graphic /colorpic /picw 4 /pich 24 /colorpic kxlarge",
      "/graphic /bitmap /bitmap " + std::to_string(bmp.v) + " /bitmapw 2 /bitmaph 2",
      "/graphic /icon /icon 7",
      "/graphic /frameoval",
      "/graphic /framerect /invert true",
      "/graphic /none /arrow true",
      "/graphic /none /outline true",
      "/graphic /none /outline true /shadow true",
      "/graphic /none /check true",
      "/graphic /pic /picw 8 /pich 8 /invert true /outline true /pic <0102040810204080>",
  };
  std::string dict;
  for (size_t i = 0; i < std::size(items); ++i)
    dict += std::to_string(i) + " << /type /pic " + at(static_cast<int32_t>(i)) + " " + items[i] + " >> ";
  DlgRec* d = buildItems(dict);
  ASSERT_TRUE(d && d->hwnd);
  // Paints at once, so the pixels exist before they are compared.
  UpdateWindow(d->hwnd);
  goldentest::expectStore("picture_kinds", d->hwnd);
  // A kind that draws nothing shows the background only.
  HWND oval = window(d, 11);
  ASSERT_TRUE(oval);
  // The box's own top left pixel is the reference colour, so what is checked is that the whole box
  // is uniform.
  const RECT r = boxOf(oval);
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) ASSERT_EQ(ctltest::pixel(d->hwnd, x, y), ctltest::pixel(d->hwnd, r.left, r.top));
  // The script lets go of the dialog before the bitmap one of its items names is deleted.
  run("/kxd null def");
  DeleteObject(bmp);
}

// The window and the stored box are checked apart. An outline grows the window by one pixel on
// each side, 10 20 40 50 becoming 9 19 41 51, while /bbox still reads as given. An empty width or
// height becomes 1, and that change is stored: 10 20 10 50 reads back as 10 20 11 50.
TEST_F(PicTest, BoxesGrowForTheOutlineAndStoreBackAsGiven) {
  struct Case {
    const char* item;
    RECT window;
    const char* stored;
  } const cases[] = {
      {"/bbox [10 20 40 50]", {10, 20, 40, 50}, "[10 20 40 50]"},
      {"/bbox [10 20 40 50] /outline true", {9, 19, 41, 51}, "[10 20 40 50]"},
      {"/bbox [10 20 10 50]", {10, 20, 11, 50}, "[10 20 11 50]"},
      {"/bbox [10 20 40 20]", {10, 20, 40, 21}, "[10 20 40 21]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    DlgRec* d = buildItems(std::string("0 << /type /pic /graphic /framerect ") + c.item + " >>");
    ASSERT_TRUE(d);
    HWND w = window(d, 0);
    ASSERT_TRUE(w);
    const RECT r = boxOf(w);
    EXPECT_EQ(std::make_tuple(r.left, r.top, r.right, r.bottom),
              std::make_tuple(c.window.left, c.window.top, c.window.right, c.window.bottom));
    EXPECT_EQ(eval("kxd 0 get /bbox get"), c.stored);
  }
  DlgRec* d = buildItems("0 << /type /pic /bbox [10 20 40 50] /outline true /data 42 >>");
  ASSERT_TRUE(d);
  // Moving an outlined picture applies the growth again to the new box, 50 to 49 and 70 to 71, and
  // leaves the unrelated /data entry alone.
  ASSERT_EQ(run("kxd [0 /bbox] [50 60 70 80] aput"), 0);
  const RECT moved = boxOf(window(d, 0));
  EXPECT_EQ(std::make_tuple(moved.left, moved.top, moved.right, moved.bottom), std::make_tuple(49, 59, 71, 81));
  EXPECT_EQ(eval("kxd 0 get /bbox get"), "[50 60 70 80]");
  EXPECT_EQ(eval("kxd 0 get /data get"), "42");
}

TEST_F(PicTest, PicturesWithoutAWidthAreRefusedAndShortDataReadsNothingPast) {
  // Refused as the dialog is built, it is not made; put into a dialog, the
  // control stays and draws nothing.
  const std::string first = "0 << /type /pic /bbox [10 10 40 40] /graphic /colorpic /colorpic (abcdef) >> ";
  const std::string second = "<< /type /pic /bbox [50 10 80 40] /graphic /pic /picw 0 /pic (ab) >>";
  EXPECT_EQ(buildItems(first + "1 " + second), nullptr);
  DlgRec* d = buildItems("");
  ASSERT_TRUE(d);
  // substr(2) cuts off the leading "0 ", leaving the bare dictionary for put. The string already
  // ends in a space, so "put" needs none.
  EXPECT_EQ(eval("kxd 0 " + first.substr(2) + "put"), "error " + std::to_string(FE_RANGECHECK));
  EXPECT_EQ(eval("kxd 1 " + second + " put"), "error " + std::to_string(FE_RANGECHECK));
  UpdateWindow(d->hwnd);
  const uint32_t background = ctltest::pixel(d->hwnd, 11, 11);
  // Row 25 crosses both boxes, 10 to 40 and 50 to 80, so one scan covers both refused pictures.
  for (int32_t x = 10; x < 80; ++x) ASSERT_EQ(ctltest::pixel(d->hwnd, x, 25), background) << "nothing drawn at " << x;
  struct Case {
    const char* put;
    int32_t rc;
  } const cases[] = {
      {"[0 /colorpic] (abcdef)", FE_RANGECHECK},  // no picw
      {"[1 /pic] (ab)", FE_RANGECHECK},           // picw 0
      {"[1 /pattern] (ab)", 0},                   // short pattern
      {"[1 /pattern] ()", 0},
      {"[0 /bbox /x] 1", FE_LENGTHCHECK},
      {"[0 /graphic] 5", 0},  // wrong type: nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.put);
    EXPECT_EQ(put(d, std::string("kxd pop ") + c.put), c.rc);
  }
  // A width beyond the record's 16 bits is refused too.
  ASSERT_EQ(run("kxd [1 /picw] 40000 aput"), 0);
  EXPECT_EQ(put(d, "[1 /pic] (ab)"), FE_RANGECHECK);
  // Short strings for their sizes: the rows they cover, the rest empty.
  DlgRec* s = buildItems("0 << /type /pic /bbox [10 10 60 60] /graphic /pic /picw 40 /pich 40 /pic (x) >> "
                    "1 << /type /pic /bbox [70 10 120 60] /graphic /colorpic /picw 10 /pich 40 /colorpic (abcdefghijklmnopqrstuvwxyz0123456789) >> "
                    "2 << /type /pic /bbox [130 10 180 60] /graphic /fillrect /pattern (z) >>");
  // The first picture needs 5 bytes a row for 40 rows, 200 in all, and has 1. The second needs at
  // least 30 a row and has 36, one full row and part of the next.
  ASSERT_TRUE(s);
  UpdateWindow(s->hwnd);
  // "x" is 01111000: ink at 1 to 4 of the first row only.
  EXPECT_EQ(ctltest::pixel(s->hwnd, 10 + 2, 10), 0u);
  // Row 1 has no data and bit 6 of row 0 is clear, so both show white.
  EXPECT_EQ(ctltest::pixel(s->hwnd, 10 + 2, 11), 0xFFFFFFu);
  EXPECT_EQ(ctltest::pixel(s->hwnd, 10 + 6, 10), 0xFFFFFFu);
}

TEST(PicRows, ShortDataFillsTheRowsItCovers) {
  // Eight pattern rows of two bytes each; the checks read the first byte of each pair.
  uint8_t rows[16];
  const uint8_t two[] = {0x0F, 0xF0};
  picPatternRows(two, 2, rows);
  // Bits are stored inverted, 0x0F as 0xF0, so ink is 0 and a row without data is all ones.
  EXPECT_EQ(rows[0], 0xF0);
  EXPECT_EQ(rows[2], 0x0F);
  for (int k = 4; k < 16; k += 2) EXPECT_EQ(rows[k], 0xFF) << "an empty row " << k / 2;
  const uint8_t three[] = {0x80, 0x01, 0xFF};
  const std::vector<uint8_t> bits = picMonoRows(three, 3, 10, 3);  // 2 bytes a row, 2 padded
  // Ten pixels need 2 bytes a row. Row 0 inverts 80 01 to 7F FE, row 1 has only FF and becomes 00
  // with FF filled in, and row 2 has nothing and is FF FF.
  EXPECT_EQ(bits, (std::vector<uint8_t>{0x7F, 0xFE, 0x00, 0xFF, 0xFF, 0xFF}));
}

TEST_F(PicTest, APressOnACuePictureInvertsItUntilTheRelease) {
  // Static because a lambda without captures can't reach an ordinary local. It is zeroed
  // separately below so that a repeated run starts from nothing.
  static int32_t commands = 0;
  commands = 0;
  uiSeams.menuExecCmd = [](int32_t, int32_t, const char*) {
    ++commands;
    return 0;
  };
  DlgRec* d = buildItems("0 << /type /pic /bbox [20 20 60 50] /graphic /none /cue true /down " + logs("down") +
                    " /up " + logs("up") + " >>");
  ASSERT_TRUE(d);
  HWND w = window(d, 0);
  ASSERT_TRUE(w);
  UpdateWindow(d->hwnd);
  const uint32_t before = ctltest::pixel(d->hwnd, 30, 30);
  // Mouse positions are relative to the control: 10,10 here is 30,30 in the dialog, the pixel
  // being read.
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  EXPECT_EQ(ctltest::pixel(d->hwnd, 30, 30), before ^ 0xFFFFFF);
  // The control is 40 wide, so x = 100 lies outside it while the button is still held.
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 10));
  EXPECT_EQ(ctltest::pixel(d->hwnd, 30, 30), before) << "outside: restored";
  // Coming back inverts again without a new press; the log at the end still holds a single "down".
  SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(ctltest::pixel(d->hwnd, 30, 30), before ^ 0xFFFFFF);
  pump();
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(ctltest::pixel(d->hwnd, 30, 30), before);
  pump();
  EXPECT_EQ(eval("kxran"), "[down up]");
  EXPECT_EQ(commands, 0) << "the notifications never reach the command path";
}

TEST_F(PicTest, DrawRunsAfterEveryPaint) {
  DlgRec* d = buildItems("0 << /type /pic /bbox [20 20 60 50] /graphic /fillrect /draw " + logs("draw") + " >>");
  ASSERT_TRUE(d);
  pump();
  EXPECT_EQ(eval("kxran"), "[draw]");
  // Marks the whole picture for repainting; exactly one more "draw" must follow.
  InvalidateRect(window(d, 0), nullptr, TRUE);
  UpdateWindow(d->hwnd);
  pump();
  EXPECT_EQ(eval("kxran"), "[draw draw]");
}

}  // namespace

namespace {

// What a control refuses reaches the script that put it, and what it was
// given stays stored.
TEST_F(PicTest, AScriptHearsWhatAControlRefuses) {
  const std::string bad = "<< /type /pic /bbox [50 10 80 40] /graphic /pic /picw 0 /pic (ab) >>";
  ASSERT_TRUE(buildItems("0 << /type /pic /bbox [10 10 40 40] /graphic /pic /picw 8 /pich 1 /pic (a) >> "
                         "1 << /type /listbox /bbox [10 50 90 90] >>"));
  // The cases run in order on one dialog and build on each other. A picw of 0 is accepted, which
  // makes the next /pic fail, yet "b" reads back afterwards; the refused item 2 likewise stays in
  // the dictionary.
  struct Case {
    std::string script;
    const char* answer;
  } const cases[] = {
      {"kxd [0 /picw] 0 aput", ""},
      {"kxd [0 /pic] (b) aput", "error 267"},
      {"kxd [1 /list] 5 aput", "error 269"},
      {"kxd 2 " + bad + " put", "error 267"},
      {"kxd 0 get /pic get", "b"},
      {"kxd 2 get /type get", "pic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A script that succeeds and leaves nothing answers with empty text.
    EXPECT_EQ(eval(c.script), c.answer);
  }
}

}  // namespace
