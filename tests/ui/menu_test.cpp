// Menus as the scripts build and use them: ids, items, mnemonics, enabling
// by mask, radio groups, pictures and owner drawing, palettes, pop-ups, the
// menu bar and the debug listings.
#include "ui/menu.h"
#include "ui/menucmd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/pmw.h"
#include "app/uistart.h"
#include "base/alloc.h"
#include "base/log.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/newbio.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "platform/testing.h"
#include "platform/win/gdi.h"
#include "tests/golden_update.h"
#include "ui/uifont.h"
#include "ui/wind.h"
#include "gx/gx.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

// Starts the headless program and a fresh interpreter for each test, builds menus from script text
// with aMenu, and checks them through their C structures, script reads, and the Windows menus,
// bitmaps and messages they lead to. make() takes a new menu off the operand stack and keeps the
// reference in held_, so the raw UiMenu pointers stay valid until drop() or TearDown lets go.
// define() gives scripts a further reference under a name. Log text is gathered in this one
// string, which tests clear before the step they measure.
std::string logged;
bool captureLog(const char* text, int32_t length) {
  logged.append(text, static_cast<size_t>(length));
  return true;
}

class MenuTest : public ::testing::Test {
 public:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kxmenu_" + std::to_string(::getpid()));
    fs::create_directories(root_);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    pt::clearAnswers();
    ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
    uiConnectFrame();
    ASSERT_EQ(feInitFresh(), 0);
    uiInit();
    logged.clear();
    // Installed last, so messages from the start-up above do not land in logged.
    logSeams.consoleWrite = captureLog;
  }
  void TearDown() override {
    // The test's references go first, while the interpreter that owns the values is still up;
    // uiExit and feClose then deal with what scripts and items still hold.
    for (FeObj& v : held_) feFree(&v);
    held_.clear();
    logSeamsReset();
    uiExit();
    feClose();
    appClose(nullptr);
    menuSeamsReset();
    windFrameSeamsReset();
    uiColorSeamsReset();
    pt::clearAnswers();
    pt::clearInput();
    fs::remove_all(root_);
  }

  static int run(const std::string& script) { return feExecute(script.c_str()); }

  // A menu from "aMenu" with the array's text; the test holds the value.
  UiMenu* make(const std::string& array) {
    int rc = run(array + " aMenu");
    EXPECT_EQ(rc, 0) << array;
    if (rc != 0 || feStackDepth(feOperandStack) == 0) return nullptr;
    FeObj v;
    fePop(feOperandStack, &v);
    // The reference popped moves into held_ without a feDup, so it is freed once, by drop() or
    // TearDown.
    held_.push_back(v);
    return static_cast<UiMenu*>(v.inst);
  }
  // Lets go of the test's value of the menu.
  void drop(UiMenu* m) {
    // The menu itself goes only if no script name or item still refers to it.
    for (size_t i = 0; i < held_.size(); ++i)
      if (held_[i].inst == m) {
        feFree(&held_[i]);
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  // Defines /name as the test's value of the menu.
  void define(const char* name, UiMenu* m) {
    for (FeObj& v : held_)
      if (v.inst == m) {
        FeObj copy;
        // feDup makes a second reference, which fePushFree hands to the stack and def to the name;
        // held_ keeps its own.
        feDup(&v, &copy);
        fePushFree(&feOperandStack, &copy);
        ASSERT_EQ(run(std::string("/") + name + " exch def"), 0);
        return;
      }
    FAIL() << "not held";
  }
  static int32_t popInt() {
    FeObj v;
    fePop(feOperandStack, &v);
    return feValInt(&v);
  }
  static std::string popString() {
    FeObj v;
    fePop(feOperandStack, &v);
    const char* text;
    int32_t n;
    feValString(&v, &text, &n);
    // Copied before feFree, since the text points into the value.
    std::string s(text, static_cast<size_t>(n));
    feFree(&v);
    return s;
  }

 protected:
  fs::path root_;
  std::vector<FeObj> held_;
};

std::string label(const ActDesc& it) { return it.text ? it.text : ""; }

// ---- Items, ids and mnemonics ------------------------------------------------------------

TEST_F(MenuTest, MnemonicsKeepMarkedOnesThenTakeCapitalsThenAnyLetter) {
  struct Case {
    const char* items;
    std::vector<std::string> want;
  };
  // (&Open) keeps its mark and (Save) takes S. (Save As) finds S used and takes A, and a separator
  // gets none. (Cut) has its one capital taken by (Copy), so it falls back to u.
  const Case cases[] = {
      {"1 [/text (&Open)] 2 [/text (Save)] 3 [/text (Save As)] 4 [/text (-)]", {"&Open", "&Save", "Save &As", "-"}},
      {"1 [/text (Copy)] 2 [/text (Cut)]", {"&Copy", "C&ut"}},
      // "&&" is a literal ampersand, not a mark; a digit counts as a capital.
      {"1 [/text (A&&B)] 2 [/text (x2)]", {"&A&&B", "x&2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    UiMenu* m = make(std::string("[") + c.items + "]");
    ASSERT_TRUE(m);
    // Slot 0 is not an item: ids start at 1 and index the array directly, hence the one extra.
    ASSERT_EQ(m->cnt, static_cast<int32_t>(c.want.size()) + 1);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(label(m->desc[i + 1]), c.want[i]);
  }
}

TEST_F(MenuTest, CommandIdsCarryTheMenuInTheHighByte) {
  for (int i = 0; i < 5; ++i) make("[]");  // ids 2 to 6
  UiMenu* m = make("[/name (Edit) 5 [/text (Paste)] 6 [/text (More) /sub [1 [/text (Deep)]]]]");
  ASSERT_TRUE(m);
  // Five menus took 2 to 6, so this one has 7; a low byte of 0xFF stands for the menu itself, and
  // an item puts its own number there.
  EXPECT_EQ(m->menuId, 0x07FF);
  EXPECT_EQ(m->desc[5].id, 0x0705);
  ASSERT_TRUE(m->desc[6].sub);
  // An item that opens a sub menu carries that menu's id in place of 0x0706.
  EXPECT_EQ(m->desc[6].id, m->desc[6].sub->menuId);
  EXPECT_EQ(m->desc[6].id & 0xFF, 0xFF);
  EXPECT_EQ(m->desc[6].sub->ref, 1);  // the item's
}

TEST_F(MenuTest, IdsGoInOrderThenTheSmallestFreeThenTheBuildFails) {
  std::vector<UiMenu*> menus;
  // Fills the whole range, 253 menus, each held so that its id stays in use.
  for (int id = 2; id <= 254; ++id) {
    UiMenu* m = make("[]");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->menuId >> 8, id);
    menus.push_back(m);
  }
  // Menu id n sits at index n - 2. Freeing 10 before 5 shows that the smallest free id is reused
  // first, not the one freed first.
  drop(menus[10 - 2]);
  drop(menus[5 - 2]);
  EXPECT_EQ(make("[]")->menuId >> 8, 5);
  EXPECT_EQ(make("[]")->menuId >> 8, 10);
  // All in use: the box, and no menu with id 0.
  pt::clearAnswers();
  EXPECT_EQ(run("[] aMenu"), FE_LIMITCHECK);
  ASSERT_EQ(pt::transcript().size(), 1u);
  EXPECT_EQ(pt::transcript()[0].text, "[menu]No more menu id's available");
  for (UiMenu* r = menuList(); r; r = r->next) EXPECT_NE(r->menuId >> 8, 0);
}

TEST_F(MenuTest, MaskEnablesByTheStateWordAndBit31Inverts) {
  struct Case {
    uint32_t mask;
    int32_t state;
    bool enabled;
  };
  // The high word, without bit 31, picks bits of the state and the low word is the value they must
  // have. With 0x00030001, state 5 gives 5 & 3 = 1 and enables, while 3 gives 3 and greys. Mask 0
  // compares 0 with 0, so it enables even at 7.
  const Case cases[] = {
      {0x00030001, 0x1, true},  {0x00030001, 0x3, false}, {0x00030001, 0x0, false}, {0x00030001, 0x5, true},
      {0x80030001, 0x1, false}, {0x80030001, 0x2, true},  {0x00000000, 0x7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    SCOPED_TRACE(c.state);
    UiMenu* m = make("[1 [/text (A) /mask " + std::to_string(static_cast<int32_t>(c.mask)) + "]]");
    ASSERT_EQ(run(std::to_string(c.state) + " aMenuMask"), 0);
    EXPECT_EQ((m->desc[1].state & MF_GRAYED) == 0, c.enabled);
    drop(m);
  }
  // Palettes are left as they are.
  UiMenu* p = make("[/type (palette) 1 [/bbox [0 0 8 8] /rgb-color [0 0 0] /mask 65537]]");
  // 65537 is 0x00010001: state 0 would grey this item in an ordinary menu.
  ASSERT_EQ(run("0 aMenuMask"), 0);
  EXPECT_EQ(p->desc[1].state & MF_GRAYED, 0);
}

TEST_F(MenuTest, CheckOneChecksInsideItsGroupOnly) {
  // The separators 2 and 6 split the items into three groups: 1, then 3 to 5, then 7.
  UiMenu* m = make(
      "[1 [/text (A) /check true] 2 [/text (-)] 3 [/text (B) /check true] 4 [/text (C)] 5 [/text (D) /check true]"
      " 6 [/text (-)] 7 [/text (E) /check true]]");
  define("m", m);
  auto checks = [m] {
    std::string s;
    for (int32_t i = 1; i < m->cnt; ++i) s += (m->desc[i].state & MF_CHECKED) ? '1' : '0';
    return s;
  };
  struct Case {
    const char* call;
    int32_t result;
    const char* checks;
  };
  // The rows run on the same menu, so each starts from the checks the row before left. The first
  // names the group by item 4 and checks 4, which clears 3 and 5 but not 1 or 7; (d) then finds
  // item 5 without regard to case.
  const Case cases[] = {
      {"m 4 4 aMenuCheckOne", 4, "1001001"},
      {"m 3 (d) aMenuCheckOne", 5, "1000101"},
      {"m 4 1 aMenuCheckOne", 0, "1000001"},  // outside the group: all off
      {"m 7 7 aMenuCheckOne", 7, "1000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_EQ(run(c.call), 0);
    EXPECT_EQ(popInt(), c.result);
    EXPECT_EQ(checks(), c.checks);
  }
  EXPECT_EQ(run("m 8 1 aMenuCheckOne"), FE_RANGECHECK);
  EXPECT_EQ(run("m 0 1 aMenuCheckOne"), FE_RANGECHECK);
}

TEST_F(MenuTest, ErrorsOfBuildingGettingAndPutting) {
  UiMenu* s = make("[/name (Std) 1 [/text (One)] 2 [/text (Two) /sub [1 [/text (x)]]]]");
  UiMenu* p = make("[/type (palette) 1 [/bbox [0 0 16 16] /rgb-color [0 0 0]]]");
  define("s", s);
  define("p", p);
  struct Case {
    const char* script;
    int error;
  };
  const Case cases[] = {
      {"(x) aMenu", FE_TYPECHECK},
      {"[/name] aMenu", FE_LENGTHCHECK},
      {"[0 [/text (a)]] aMenu", FE_RANGECHECK},
      {"[255 [/text (a)]] aMenu", FE_RANGECHECK},
      {"[1 (a)] aMenu", FE_TYPECHECK},
      {"[/text (a)] aMenu", 281},
      {"[1 [/default 1]] aMenu", 281},
      {"[/type (palette) 1 [/bbox [0 0 9 9] /text (a)]] aMenu", FE_TYPECHECK},
      {"[1 [/pic (ab)]] aMenu", FE_TYPECHECK},
      {"[/type (palette) 1 [/pic (ab)]] aMenu", FE_RANGECHECK},  // no box: width 0
      {"[/type (palette) 1 [/bbox [5 0 5 9] /colorpic (abc)]] aMenu", FE_RANGECHECK},
      {"s /bogus get", FE_UNDEFINED},
      {"s [1 /default] aget", FE_UNIMPLEMENTED},
      {"s [] aget", FE_LENGTHCHECK},
      {"s [1 /text 3] aget", FE_RANGECHECK},  // past "One"
      {"s [/name 0] aget", FE_TYPECHECK},     // two keys begin with an item
      {"s [1 /sub 1 /nope] aget", FE_UNIMPLEMENTED},
      {"s [(1) /text] aget", FE_TYPECHECK},
      {"s [3 /text] aget", FE_RANGECHECK},
      {"s /text (a) put", FE_TYPECHECK},
      {"s [1 /cmd] (a) aput", FE_UNIMPLEMENTED},
      {"s [2 /check] true aput", FE_TYPECHECK},  // an item with a sub menu
      {"p [1 /bbox] [0 0 1 1] aput", FE_UNIMPLEMENTED},
      {"s [1 /bbox] [0 0 1 1] aput", FE_TYPECHECK},
      {"s 3 null put", FE_RANGECHECK},  // only items below cnt can go
      {"s 1 null put", FE_UNDEFINED},   // no Windows menu yet
      {"null aMenuSelf", FE_UNDEFINED},
      {"[] (Nope) aMenuFindName", FE_RANGECHECK},
      {"(Nope) aMenuByName", FE_UNDEFINED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(run(c.script), c.error);
    // A failing script may leave operands behind, which the next one would take for its own.
    ASSERT_EQ(run("clear"), 0);
  }
  // None of the failed puts added or removed an item: slot 0 and two items remain.
  EXPECT_EQ(s->cnt, 3);
}

TEST_F(MenuTest, KeysReadBackAtMenuAndItemLevel) {
  // \010 is a backspace between the text and its key; reading /text gives the part before it,
  // without the mnemonic added at the build.
  UiMenu* m = make(
      "[/name (&File) /mask 7 /enable false /default 42 1 [/text (Open\010Ctrl+O) /helpid 12 /proc {1} /check true]"
      " 2 [/text (Quit) /enable false]]");
  define("m", m);
  const char* const cases[] = {
      "m /name get (&File) eq",       "m /nitems get 2 eq",        "m /enable get false eq",
      "m /default get 42 eq",         "m /itemsel get null eq",    "m [1 /text] aget (Open) eq",
      "m [1 /helpid] aget 12 eq",     "m [1 /check] aget",         "m [2 /enable] aget not",
      "m [1 /itemsel] aget null eq",  "m [1 /sub] aget null eq",   "m [/mask] aget 7 eq",
      "m [1 /proc] aget type /arraytype eq",
      // Keys after the menu's or the item's go on into its value.
      "m [1 /text 0] aget 79 eq",     "m [1 /proc 0] aget 1 eq",   "m [1 /proc 0] 5 aput m [1 /proc 0] aget 5 eq",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    ASSERT_EQ(run(c), 0);
    FeObj b;
    fePop(feOperandStack, &b);
    EXPECT_TRUE(feIs(&b, FeType::Bool) && feValBool(&b));
  }
  // A put beyond the slots the build made grows the item array.
  ASSERT_EQ(run("m 40 [/text (Far)] put"), 0);
  // cnt runs to the highest item plus one for slot 0, so item 40 makes it 41.
  EXPECT_EQ(m->cnt, 41);
  EXPECT_GE(m->descsiz, 41u);
  ASSERT_EQ(run("m [40 /text] aget"), 0);
  EXPECT_EQ(popString(), "Far");
  // Texts read back are cut at 255 characters.
  ASSERT_EQ(run("m [1 /text] 300 string 0 1 299 { 1 index exch 97 put } for aput"), 0);
  ASSERT_EQ(run("m [1 /text] aget length"), 0);
  EXPECT_EQ(popInt(), 255);
}

TEST_F(MenuTest, WritingAMenuIntoTheImageIsRefused) {
  UiMenu* m = make("[]");
  // Tried once through the class method itself, then through a whole image that reaches the menu
  // by its name kxmenu.
  EXPECT_EQ(objMeth(menuClass(), objmFeBWrite, m, 1, 0), FE_IOERROR);
  EXPECT_EQ(logged, "ERROR - Attempted to write out a MENU!\n");
  logged.clear();
  define("kxmenu", m);
  EXPECT_NE(feBWrite((root_ / "image.feb").c_str()), 0);
  EXPECT_NE(logged.find("ERROR - Attempted to write out a MENU!\n"), std::string::npos);
}

TEST_F(MenuTest, HighlightRunsTheItemsOrTheMenusItemsel) {
  UiMenu* m = make("[1 [/text (A) /itemsel {/seen (item) def}] 2 [/text (B)]]");
  UiMenu* n = make("[/itemsel {/seen (menu) def} 1 [/text (C) /itemsel {/seen (no) def}]]");
  // aMenuExec is replaced by exec, so the procedure a highlight picks runs at once and leaves its
  // mark in seen.
  ASSERT_EQ(run("/aMenuExec {exec} def /seen () def"), 0);
  struct Case {
    int32_t id;
    int32_t result;
    const char* seen;
    int32_t position;
  };
  // 0 means a procedure ran, -1 that the item has none and -2 that no menu has the id. A menu's
  // own itemsel wins over its item's, so (no) is not seen.
  const Case cases[] = {
      {m->desc[1].id, 0, "item", 0},
      {m->desc[2].id, -1, "", 1},
      {n->desc[1].id, 0, "menu", 0},
      {0x7F01, -2, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(run("/seen () def"), 0);
    EXPECT_EQ(menuSelectItem(c.id), c.result);
    ASSERT_EQ(run("seen"), 0);
    EXPECT_EQ(popString(), c.seen);
    // Positions count from 0 while items count from 1. An unknown id is left out, as it has no
    // position to check.
    if (c.result != -2) EXPECT_EQ(menuGetSelIndex(), c.position);
  }
}

// ---- Pictures ----------------------------------------------------------------------------

std::vector<uint8_t> monoBits(HBITMAP b) {
  BITMAP bm{};
  GetObjectA(b, sizeof bm, &bm);
  // bmWidthBytes includes the padding of a row: 12 pixels take two bytes.
  std::vector<uint8_t> out(static_cast<size_t>(bm.bmWidthBytes * bm.bmHeight));
  GetBitmapBits(b, static_cast<LONG>(out.size()), out.data());
  return out;
}

TEST_F(MenuTest, MonochromePictureRowsAreInvertedAndReadBack) {
  // 16 x 3: rows 0xF00F, 0x0FF0, 0xAA55.
  UiMenu* m = make("[/type (palette) 1 [/bbox [0 0 16 3] /pic <F00F0FF0AA55>]"
                   " 2 [/bbox [0 0 12 2] /pic <F0FF0F0F80>]]");
  define("m", m);
  ASSERT_TRUE(m->desc[1].bitmap);
  // Stored inverted, 0xF00F as 0x0FF0, and inverted once more on reading, so the script gets its
  // own bytes back.
  EXPECT_EQ(monoBits(m->desc[1].bitmap), (std::vector<uint8_t>{0x0F, 0xF0, 0xF0, 0x0F, 0x55, 0xAA}));
  ASSERT_EQ(run("m [1 /pic] aget"), 0);
  EXPECT_EQ(popString(), std::string("\xF0\x0F\x0F\xF0\xAA\x55", 6));
  // 12 wide: two bytes a row; the odd last byte of data is not a row. Bits
  // beyond the width are not part of the picture and read back as ink.
  EXPECT_EQ(monoBits(m->desc[2].bitmap), (std::vector<uint8_t>{0x0F, 0x00, 0xF0, 0xF0}));
  ASSERT_EQ(run("m [2 /pic] aget"), 0);
  EXPECT_EQ(popString(), std::string("\xF0\xFF\x0F\x0F", 4));
}

std::string colorRows(int32_t width, int32_t rows, int seed) {
  std::string s;
  // 7 is odd, so the low byte takes 256 different values before it repeats, more than the 144
  // bytes of one picture; a row or half out of place shows.
  for (int32_t i = 0; i < width * rows * 3; ++i) s.push_back(static_cast<char>((i * 7 + seed) & 0xFF));
  return s;
}

TEST_F(MenuTest, ColourPicturesAreBottomUpDibRowsAndHalvesAboveTwentyThreeRows) {
  bool large = false;
  static bool* largeFlag;
  // The seam's lambda captures nothing, so it reaches the local flag through this static pointer.
  largeFlag = &large;
  menuSeams.largeIcons = [] { return *largeFlag; };
  const std::string data = colorRows(4, 24, 3);  // two pictures of 12 rows
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    large = on;
    FeObj s;
    // Passed as a value, since the bytes run through all 256 codes and so include parentheses and
    // backslashes that script text would read as syntax.
    feMakeString(&s, data.data(), static_cast<int32_t>(data.size()));
    fePushFree(&feOperandStack, &s);
    ASSERT_EQ(run("/pic exch def [/type (palette) 1 [/bbox [0 0 4 11] /colorpic pic]] aMenu /m exch def"), 0);
    ASSERT_EQ(run("m [1 /colorpic] aget"), 0);
    // 24 rows are more than 23, so the data counts as two pictures of 12: the first for small
    // icons, the second for large.
    const std::string half = data.substr(on ? data.size() / 2 : 0, data.size() / 2);
    EXPECT_EQ(popString(), half);
    // The first data row is the bottom row; blue, green, red per pixel.
    HDC dc = CreateCompatibleDC(HDC{});
    UiMenu* m = menuList();
    HBITMAP bmp = CreateBitmap(4, 12, 1, 32, nullptr);
    HGDIOBJ was = SelectObject(dc, bmp);
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ srcWas = SelectObject(src, m->desc[1].bitmap);
    BitBlt(dc, 0, 0, 4, 12, src, 0, 0, SRCCOPY);
    const auto b = [&](int k) { return static_cast<uint8_t>(half[static_cast<size_t>(k)]); };
    int differing = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 4; ++x) {
        // A row is 4 * 3 = 12 bytes and rows are stored bottom up, so y = 0 starts at byte 132.
        const int at = (11 - y) * 12 + x * 3;
        differing += GetPixel(dc, x, y) != RGB(b(at + 2), b(at + 1), b(at));
      }
    EXPECT_EQ(differing, 0);
    // A bitmap still selected into a device context cannot be deleted, so the old ones go back
    // first.
    SelectObject(src, srcWas);
    SelectObject(dc, was);
    DeleteDC(src);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  // Data shorter than one row makes no picture and reads nothing beyond it.
  ASSERT_EQ(run("[/type (palette) 1 [/bbox [0 0 4 4] /colorpic (abcdefghijk)]] aMenu /n exch def"), 0);
  ASSERT_EQ(run("n [1 /colorpic] aget length"), 0);
  EXPECT_EQ(popInt(), 0);
}

// ---- Owner drawing -----------------------------------------------------------------------

void expectBitmapGolden(const std::string& name, HBITMAP bmp) {
  const platform::gdi::Surface* s = platform::gdi::bitmapSurface(bmp);
  ASSERT_TRUE(s);
  std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  fs::create_directories(out);
  std::string ref = std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  // goldenCompare returns an empty string on a match; the actual and difference images go to the
  // golden-out folder.
  EXPECT_EQ(platform::goldenCompare(*s, ref, out + "/" + name + ".actual.png", out + "/" + name + ".diff.png",
                                    golden_update::on()),
            "");
}

TEST_F(MenuTest, SwatchesAndPicturesDrawAsOwnerDrawnItems) {
  // Plain red, grey (framed), greyed blue (outline and diagonals), selected
  // green (text-coloured frame), a picture and the same picture selected.
  UiMenu* m = make(
      "[/type (palette) 1 [/bbox [0 0 15 15] /rgb-color [65535 0 0]] 2 [/bbox [0 0 15 15] /rgb-color [32768 32768 "
      "32768]] 3 [/bbox [0 0 15 15] /rgb-color [0 0 65535] /enable false] 4 [/bbox [0 0 15 15] /rgb-color [0 "
      "65535 0]] 5 [/bbox [0 0 16 4] /pic <F00F0FF0AA55FF00>] 6 [/bbox [0 0 16 4] /pic <F00F0FF0AA55FF00>]]");
  ASSERT_TRUE(m);
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bmp = CreateBitmap(6 * 20, 20, 1, 32, nullptr);
  HGDIOBJ was = SelectObject(dc, bmp);
  const RECT all{0, 0, 120, 20};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  for (int32_t i = 1; i <= 6; ++i) {
    DRAWITEMSTRUCT d;
    d.CtlType = ODT_MENU;
    d.itemAction = ODA_DRAWENTIRE;
    // Only selection comes in by the message; item 3 is grey through the menu's own state, from
    // /enable false.
    d.itemState = (i == 4 || i == 6) ? ODS_SELECTED : 0;
    d.hDC = dc;
    d.rcItem = RECT{(i - 1) * 20 + 2, 2, (i - 1) * 20 + 18, 18};
    // menuOwnerDraw is given the item by its address in itemData; itemID is not filled in.
    d.itemData = reinterpret_cast<ULONG_PTR>(&m->desc[i]);
    EXPECT_EQ(menuOwnerDraw(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d)), 1);
  }
  SelectObject(dc, was);
  DeleteDC(dc);
  expectBitmapGolden("menu_owner_drawn", bmp);
  DeleteObject(bmp);

  // Not one of ours: left alone.
  DRAWITEMSTRUCT other;
  other.CtlType = ODT_MENU;
  // No item lives at this address, so it must be turned down without being read.
  other.itemData = 0x1234;
  EXPECT_EQ(menuOwnerDraw(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&other)), 0);
  other.CtlType = ODT_LISTBOX;
  other.itemData = reinterpret_cast<ULONG_PTR>(&m->desc[1]);
  EXPECT_EQ(menuOwnerDraw(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&other)), 0);
  // Measured to span its box and one pixel, the check mark taken off.
  MEASUREITEMSTRUCT mi;
  mi.CtlType = ODT_MENU;
  mi.itemData = reinterpret_cast<ULONG_PTR>(&m->desc[5]);
  EXPECT_EQ(menuOwnerDraw(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi)), 1);
  // The box is 16 by 4, so 17 by 5 is asked for. Windows adds the check mark's width to an
  // owner-drawn menu item, which is why it comes off here.
  EXPECT_EQ(mi.itemWidth, 17u - LOWORD(GetMenuCheckMarkDimensions()));
  EXPECT_EQ(mi.itemHeight, 5u);
}

TEST_F(MenuTest, PaletteDrawsAsOneMonochromeBitmap) {
  // Item 1 is the palette's own and is left out of the picture.
  UiMenu* m = make(
      "[/type (palette) 1 [/bbox [100 100 140 140] /rgb-color [0 0 0]] 2 [/bbox [0 0 8 8] /pic <FF818181818181FF>]"
      " 3 [/bbox [9 0 17 8] /rgb-color [65535 65535 65535]] 4 [/bbox [0 9 8 17] /pic <183C7EFFFF7E3C18> /check "
      "true]]");
  define("m", m);
  ASSERT_EQ(run("m aMenuDraw"), 0);
  // The script gets the bitmap as an integer handle, and the caller has to delete it.
  HBITMAP bmp{static_cast<uint32_t>(popInt())};
  BITMAP bm{};
  ASSERT_TRUE(GetObjectA(bmp, sizeof bm, &bm));
  // Items 2 to 4 reach 17 both ways; item 1's box, out to 140, would have made the picture far
  // larger.
  EXPECT_EQ(bm.bmWidth, 20);
  EXPECT_EQ(bm.bmHeight, 20);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  expectBitmapGolden("menu_palette_draw", bmp);
  DeleteObject(bmp);
}

// ---- Pop-ups, palettes and the bar -------------------------------------------------------

std::vector<std::pair<UINT, RECT>> drawnItems;
// Window procedure of the pop-up's owner, which Windows asks to measure and draw owner-drawn
// items. It passes both to menuOwnerDraw and falls back to the default when that answers 0.
LRESULT recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DRAWITEM) {
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    // Redraws for a change of selection are not recorded, so the five items give five records.
    if (d->itemAction == ODA_DRAWENTIRE) drawnItems.emplace_back(d->itemID, d->rcItem);
  }
  if ((msg == WM_DRAWITEM || msg == WM_MEASUREITEM) && menuOwnerDraw(msg, wParam, lParam)) return TRUE;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(MenuTest, PalettePopUpInThreeColumnsAndDismissedWithoutAChoice) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = recordingProc;
  wc.lpszClassName = "kxMenuOwner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, "kxMenuOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                               HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  ASSERT_TRUE(owner);
  HWND previous;
  gxGetWindow(&previous);
  // The pop-up takes the current gx window as its owner, so the draw messages arrive at
  // recordingProc; the previous window is put back at the end.
  gxSetWindow(owner);
  // Given out of order: the sort puts them in columns by left, then top.
  UiMenu* m = make(
      "[/type (palette) 1 [/bbox [16 0 31 15] /rgb-color [0 0 0]] 2 [/bbox [0 16 15 31] /rgb-color [65535 0 0]]"
      " 3 [/bbox [0 0 15 15] /rgb-color [0 65535 0]] 4 [/bbox [32 0 47 15] /rgb-color [0 0 65535]]"
      " 5 [/bbox [16 16 31 31] /rgb-color [65535 65535 0]]]");
  define("m", m);
  // (none) tells a handler that did not run from one that ran with null, which is what a dismissed
  // pop-up passes.
  ASSERT_EQ(run("/got (none) def /aMenuExec { /got exch def } def"), 0);
  drawnItems.clear();
  // Queued ahead, because aMenuPopUp does not return until the menu is dismissed.
  pt::queueInput("key esc");
  ASSERT_EQ(run("m 10 10 0 aMenuPopUp"), 0);
  // Inside the pop-up's 3-pixel border each item covers its box and the
  // pixel after it.
  ASSERT_EQ(drawnItems.size(), 5u);
  for (const auto& [id, r] : drawnItems) {
    const ActDesc* it = nullptr;
    for (int32_t i = 1; i < m->cnt; ++i)
      if (m->desc[i].id == id) it = &m->desc[i];
    ASSERT_TRUE(it) << id;
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int32_t>{it->box[0] + 3, it->box[1] + 3, it->box[2] + 4, it->box[3] + 4}))
        << id;
  }
  // Sorted, the slots hold lefts 0, 0, 16, 16, 32; slot 3 is the first at 16, so it begins a new
  // column.
  EXPECT_EQ(m->desc[1].box[0], 0);
  EXPECT_EQ(m->desc[3].winFlags & MF_MENUBREAK, MF_MENUBREAK);
  ASSERT_EQ(run("got null eq"), 0);
  FeObj b;
  fePop(feOperandStack, &b);
  EXPECT_TRUE(feValBool(&b));
  ASSERT_EQ(run("aMenuSelf"), 0);
  // aMenuSelf leaves the menu and then the item number, here 0 as nothing was chosen.
  EXPECT_EQ(popInt(), 0);
  FeObj self;
  fePop(feOperandStack, &self);
  EXPECT_EQ(self.inst, m);
  feFree(&self);
  gxSetWindow(previous);
  // A class cannot be unregistered while a window of it exists.
  DestroyWindow(owner);
  UnregisterClassA("kxMenuOwner", HINSTANCE{});
}

TEST_F(MenuTest, BarTakesMnemonicsAndKeepsWindowsMenusInStep) {
  UiMenu* file = make("[/name (File) 1 [/text (Open)] 2 [/text (Close)]]");
  UiMenu* edit = make("[/name (Edit) 1 [/text (Undo) /mask 65537]]");
  UiMenu* hidden = make("[/name (Hidden) /da true 1 [/text (x)]]");
  define("file", file);
  define("edit", edit);
  define("hidden", hidden);
  // The null is skipped and /da true keeps hidden out, so the bar has two menus.
  ASSERT_EQ(run("[file null edit hidden] aMenuSet"), 0);
  HMENU bar = GetMenu(appMainWnd());
  ASSERT_TRUE(bar);
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_STREQ(file->name, "&File");
  EXPECT_STREQ(edit->name, "&Edit");
  EXPECT_FALSE(hidden->hMenu);
  ASSERT_TRUE(file->hMenu);
  EXPECT_EQ(GetMenuItemCount(file->hMenu), 2);
  // Items follow in the Windows menu: greyed by mask, added, changed, deleted.
  ASSERT_EQ(run("0 aMenuMask"), 0);
  EXPECT_NE(GetMenuState(edit->hMenu, 0, MF_BYPOSITION) & MF_GRAYED, 0u);
  // Item 3 is added, item 1 replaced and item 2 checked, with no new aMenuSet between.
  ASSERT_EQ(run("file 3 [/text (Exit)] put file 1 [/text (New)] put file [2 /check] true aput"), 0);
  EXPECT_EQ(GetMenuItemCount(file->hMenu), 3);
  char text[32];
  GetMenuStringA(file->hMenu, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "New");  // a put assigns no mnemonic
  EXPECT_NE(GetMenuState(file->hMenu, 1, MF_BYPOSITION) & MF_CHECKED, 0u);
  // Deleting an item closes the gap: item 2 moves to slot 1 in the array as in the Windows menu.
  ASSERT_EQ(run("file 1 null put"), 0);
  EXPECT_EQ(GetMenuItemCount(file->hMenu), 2);
  EXPECT_EQ(file->cnt, 3);
  EXPECT_STREQ(file->desc[1].text, "&Close");
  // A new bar replaces the old, whose Windows menus go with it.
  ASSERT_EQ(run("[edit] aMenuSet"), 0);
  EXPECT_FALSE(file->hMenu);
  EXPECT_EQ(GetMenuItemCount(GetMenu(appMainWnd())), 1);
  EXPECT_EQ(run("[file 3] aMenuSet"), FE_TYPECHECK);
}

// ---- Listings ----------------------------------------------------------------------------

TEST_F(MenuTest, ListingsOfAFixedSetOfMenus) {
  // Ids follow the order of building: Tools 2, File 3, and Deep 4, made while File is. The
  // listings go newest first, so Deep heads them.
  make("[/name (Tools) /type (palette) 1 [/bbox [0 0 7 7] /rgb-color [0 0 0]]]");
  make("[/name (File) 1 [/text (Open)] 2 [/text (Sub) /sub [/name (Deep) 1 [/text (x)]]]]");
  logged.clear();
  ASSERT_EQ(run("aMenuPrintSum"), 0);
  const std::string sum =
      "menuList: id 0x04FF\n"
      "First: walk uiMenu:actDesc structures; start at menuList -\n"
      "0: tip:0 cnt:2 descsiz:2 id:0x04FF name:Deep NOT! tip:0\n"
      "1: tip:0 cnt:3 descsiz:3 id:0x03FF name:File NOT! tip:0\n"
      "2: tip:1 cnt:2 descsiz:2 id:0x02FF name:Tools NOT! tip:1\n"
      "ID counter:5 Smallest available ID:5 Menus:3\n";
  EXPECT_EQ(logged, sum);
  logged.clear();
  ASSERT_EQ(run("aMenuPrint"), 0);
  EXPECT_EQ(logged, sum +
                        "Second: walk menuDesc array under top level uiMenus -\n"
                        "0: id:0x04FF name:Deep\n"
                        "  0: id:0x0000 NO_TEXT\n"
                        "  1: id:0x0401 &x\n"
                        "1: id:0x03FF name:File\n"
                        "  0: id:0x0000 NO_TEXT\n"
                        "  1: id:0x0301 &Open\n"
                        "  2: id:0x04FF &Sub sub id:0x04FF cnt:2\n"
                        "2: id:0x02FF name:Tools\n"
                        "  0: id:0x0000 NO_TEXT\n"
                        "  1: id:0x0201 NO_TEXT\n");
  const fs::path here = fs::current_path();
  // menu.log is made in the current folder, so the test works in root_ and goes back before
  // TearDown removes it.
  fs::current_path(root_);
  logged.clear();
  ASSERT_EQ(run("aMenuLog"), 0);
  std::ifstream in(root_ / "menu.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "C Menu Structures\n"
            "Menu 0 cnt:2 id:0x04FF name:Deep hMenu:00000000 NOT STD\n"
            "  0: id:0x0000 NO_TEXT\n"
            "  1: id:0x0401 &x\n"
            "Menu 1 cnt:3 id:0x03FF name:File hMenu:00000000 NOT STD\n"
            "  0: id:0x0000 NO_TEXT\n"
            "  1: id:0x0301 &Open\n"
            "  2: id:0x04FF &Sub\n"
            "Menu 2 cnt:2 id:0x02FF name:Tools hMenu:00000000 NOT STD\n"
            "  0: id:0x0000 NO_TEXT\n"
            "  1: id:0x0201 NO_TEXT\n");
  EXPECT_EQ(logged, "Opened output file\nClosed output file.\n");
  // menu.log cannot be made: said in the log, and no error.
  fs::remove(root_ / "menu.log");
  // A folder of that name makes opening the file fail, whatever rights the user has.
  fs::create_directory(root_ / "menu.log");
  logged.clear();
  EXPECT_EQ(run("aMenuLog"), 0);
  EXPECT_NE(logged.find("menu.log"), std::string::npos);
  fs::current_path(here);
}

TEST_F(MenuTest, MenusHeldByScriptsAndSubMenusGoAtExit) {
  // Sub menus shared between menus and a cycle through "sub": exit and the
  // interpreter's close free everything once (ASan/LSan).
  UiMenu* shared = make("[/name (Shared) 1 [/text (s)]]");
  define("shared", shared);
  ASSERT_EQ(run("[1 [/text (a) /sub shared] 2 [/text (b) /sub shared]] aMenu /a exch def"), 0);
  // dup keeps the menu on the stack for aput, which makes it its own sub menu; reference counts
  // alone cannot bring such a cycle to zero.
  ASSERT_EQ(run("[1 [/text (c)]] aMenu dup /c exch def [1 /sub] c aput"), 0);
  EXPECT_EQ(shared->ref, 4);  // the test's, /shared and two items
  ASSERT_EQ(run("a aMenuListPointer eq"), 0);
  FeObj same;
  fePop(feOperandStack, &same);
  EXPECT_FALSE(feValBool(&same));  // c is newer
}

}  // namespace
