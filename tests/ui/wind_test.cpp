// Window records as scripts and the other modules use them: creation from
// "aWind", keys, closing with attached objects, dialog modality, the shared
// utilities, fonts and colour references.
#include "ui/wind.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/pmw.h"
#include "app/uistart.h"
#include "base/alloc.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/src/gdi_entry.h"
#include "platform/testing.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "ui/uifont.h"
#include "ui/uiutil.h"
#include "ui/windproc.h"
#include "tests/ui/wind_fixture.h"

namespace {

using namespace wind_fixture;


// ---- Edge cases ----------------------------------------------------------------------------

TEST_F(WindTest, EdgeCases) {
  // The cases share one started interface. Each gets the fixture as its argument and makes its own
  // windows, and the loop at the end drops them before the next case runs.
  struct Case {
    const char* name;
    std::function<void(WindTest&)> check;
  };
  const Case cases[] = {
      {"one visible dialog disables every other window; hiding it enables them",
       [](WindTest& t) {
         Wind* tool = t.make("<< /type /tool /name (T) >>");
         Wind* dlg = t.make("<< /type /dialog /name (D) >>");
         ASSERT_TRUE(tool && dlg);
         EXPECT_FALSE(IsWindowEnabled(tool->hwnd));
         EXPECT_TRUE(IsWindowEnabled(dlg->hwnd));
         EXPECT_EQ(t.put(dlg, "visible", "false"), 0);
         EXPECT_TRUE(IsWindowEnabled(tool->hwnd));
         EXPECT_EQ(windVisibleDialogs(), 0);
       }},
      {"a second dialog changes nothing further; hiding the last one enables",
       [](WindTest& t) {
         Wind* tool = t.make("<< /type /tool >>");
         Wind* a = t.make("<< /type /dialog >>");
         Wind* b = t.make("<< /type /dialog >>");
         ASSERT_TRUE(tool && a && b);
         // Both dialogs are counted, and the tool window stays disabled until the count is back to
         // zero. Hiding the first leaves one, which is still enough to block it.
         EXPECT_EQ(windVisibleDialogs(), 2);
         EXPECT_TRUE(IsWindowEnabled(a->hwnd) && IsWindowEnabled(b->hwnd)) << "dialogs stay reachable";
         t.put(a, "visible", "false");
         EXPECT_FALSE(IsWindowEnabled(tool->hwnd));
         t.put(b, "visible", "false");
         EXPECT_TRUE(IsWindowEnabled(tool->hwnd));
       }},
      {"a visible dialog closed by a script enables the others again",
       [](WindTest& t) {
         Wind* tool = t.make("<< /type /tool >>");
         Wind* dlg = t.make("<< /type /dialog >>");
         ASSERT_TRUE(tool && dlg);
         EXPECT_FALSE(IsWindowEnabled(tool->hwnd));
         // Closing takes another path than hiding, but has to take the dialog out of the count as
         // well, or the tool window would stay disabled for good.
         t.put(dlg, "close", "true");
         EXPECT_TRUE(IsWindowEnabled(tool->hwnd));
       }},
      {"windDrawRect: zero offsets, offsets 10 20 30 40, kinds 11 and 12",
       [](WindTest& t) {
         Wind* w = t.make("<< /type /dialog /bbox [0 0 200 100] >>");
         ASSERT_TRUE(w);
         // Starting from -1 shows that the zeros in the result were really written.
         int32_t r[4] = {-1, -1, -1, -1};
         EXPECT_EQ(windDrawRect(w, r), 0);
         EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{0, 0, 200, 100}));
         t.put(w, "offset", "[10 20 30 40]");
         // The offsets are insets from the left, top, right and bottom: the 200 by 100 client area
         // becomes 10, 20, 200 - 30 = 170 and 100 - 40 = 60. The return value is -1 when an inset
         // applies and 0 when all are zero.
         EXPECT_EQ(windDrawRect(w, r), -1);
         EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{10, 20, 170, 60}));
         for (const char* kind : {"scrollbox", "feedbackbox"}) {
           // The parent is set before the child is made, because the creation script names no
           // parent itself. For these two kinds windDrawRect returns 0 in spite of the offsets and
           // leaves the rectangle alone, which the sevens show.
           windSetChildParent(w->hwnd);
           Wind* c = t.make(std::string("<< /type /") + kind + " /offset [1 2 3 4] >>");
           ASSERT_TRUE(c) << kind;
           int32_t s[4] = {7, 7, 7, 7};
           EXPECT_EQ(windDrawRect(c, s), 0) << kind;
           EXPECT_EQ(std::vector<int32_t>(s, s + 4), (std::vector<int32_t>{7, 7, 7, 7})) << kind;
           EXPECT_EQ(GetParent(c->hwnd), w->hwnd) << kind;
         }
       }},
      {"uiColorRef: -1 is entry 255, 256 finds none, 300 is entry 0",
       [](WindTest&) {
         // The seam takes a plain function, so the lambda can capture nothing and the list has to
         // be static. It is cleared first because it outlives the test.
         static std::vector<int32_t> asked;
         asked.clear();
         uiColorSeams.idColor = [](int32_t id, uint16_t rgb[3]) {
           asked.push_back(id);
           if (id == 256) return false;
           // Components have 16 bits and the high byte is the one used: 0x1234 gives 0x12 and
           // 0xABCD gives 0xAB. For entry 255 red is 0xFFFF, giving 0xFF; for entry 0 it is
           // 0x00FF, giving 0. The leading 0x02 is the PALETTERGB mark, which stays even when no
           // entry is found.
           rgb[0] = static_cast<uint16_t>(id << 8 | 0xFF), rgb[1] = 0x1234, rgb[2] = 0xABCD;
           return true;
         };
         EXPECT_EQ(uiColorRef(-1), 0x02AB12FFu);
         EXPECT_EQ(uiColorRef(256), 0x02000000u);
         EXPECT_EQ(uiColorRef(300), 0x02AB1200u);
         EXPECT_EQ(asked, (std::vector<int32_t>{255, 256, 0}));
         uiColorSeamsReset();
       }},
      {"uiCopyShortStr: 255 characters copy, 256 copy nothing",
       [](WindTest&) {
         std::string text(256, 'x');
         char buffer[300];
         // The filler shows what was written: a length of 255 proves that the terminator was
         // added, and a first byte still '#' proves that the refused copy touched nothing there.
         std::memset(buffer, '#', sizeof buffer);
         EXPECT_EQ(uiCopyShortStr(text.data(), 255, buffer), 0);
         EXPECT_EQ(std::strlen(buffer), 255u);
         std::memset(buffer, '#', sizeof buffer);
         EXPECT_EQ(uiCopyShortStr(text.data(), 256, buffer), 1);
         EXPECT_EQ(buffer[0], '#');
       }},
      {"uiTimeNow counts from 1980-01-03 00:00:00 UTC",
       [](WindTest&) {
         std::tm t{};
         // tm_year counts from 1900 and tm_mon from 0, so this is 3 January 1980. timegm reads it
         // as UTC, whatever the local time zone.
         t.tm_year = 80, t.tm_mon = 0, t.tm_mday = 3;
         const int64_t base = static_cast<int64_t>(timegm(&t));
         EXPECT_EQ(uiTimeFrom(base), 0);
         EXPECT_EQ(uiTimeFrom(base + 86400), 86400);
         // Two seconds of slack, since the clock is read twice and may tick in between.
         EXPECT_NEAR(uiTimeNow(), static_cast<double>(std::time(nullptr) - base), 2);
       }},
      {"uiSecs stores the stamp; uiSecsToDate gives the local calendar of a stamp",
       [](WindTest&) {
         int32_t now = -1;
         EXPECT_EQ(uiSecs(&now), now);
         EXPECT_NEAR(now, uiTimeNow(), 2);
         std::tm t{};
         // mktime reads these fields as local time, and -1 lets it decide about daylight saving.
         // The same calendar must come back out of the stamp, followed by the weekday counted from
         // Sunday as 0.
         t.tm_year = 124, t.tm_mon = 1, t.tm_mday = 29, t.tm_hour = 13, t.tm_min = 5, t.tm_sec = 9, t.tm_isdst = -1;
         const int32_t stamp = uiTimeFrom(static_cast<int64_t>(std::mktime(&t)));
         int32_t f[7] = {};
         uiSecsToDate(stamp, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]);
         EXPECT_EQ(std::vector<int32_t>(f, f + 7), (std::vector<int32_t>{2024, 2, 29, 13, 5, 9, 4}));  // a Thursday
       }},
      {"\"dbox\" before \"bbox\": the dialog units win; unknown keys are skipped",
       [](WindTest& t) {
         // The array form keeps the keys in the order written. The first rectangle is doubled, as
         // a dialog unit is two pixels here, and the later \"bbox\" does not replace it. In the
         // dictionary below, a string given for \"visible\" does not make the creation fail
         // either.
         Wind* w = t.make("[/type /dialog /dbox [10 10 110 60] /bbox [0 0 5 5]]");
         ASSERT_TRUE(w);
         EXPECT_EQ(t.get(w, "bbox"), "[20 20 220 120]");
         EXPECT_TRUE(t.make("<< /type /dialog /nosuchkey 1 /visible (no) >>"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(*this);
    // The windows go before the list is checked, so a record left over is blamed on the case that
    // made it.
    drop();
    EXPECT_EQ(windList(), nullptr) << "every window went with its value";
  }
}

}  // namespace

namespace {

// ---- "aWind" ------------------------------------------------------------------------------

TEST_F(WindTest, WindErrorsLeaveNoWindow) {
  struct Case {
    const char* arg;
    int error;
  };
  // An unknown key is an error in the array form, though the dictionary form skips it. A string
  // used as a key, a value of the wrong type and an array of the wrong length each have their own
  // error, and none may leave a half-made record in the list.
  const Case cases[] = {
      {"<< /type /nosuch >>", 281},
      {"[/type /nosuch]", 281},
      {"[/nosuchkey 1]", FE_UNDEFINED},
      {"[/bbox (wide)]", FE_TYPECHECK},
      {"[(name) (Probe)]", FE_TYPECHECK},
      {"[/bbox [1 2 3]]", FE_LENGTHCHECK},
      {"17", FE_TYPECHECK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(std::string(c.arg) + " aWind"), c.error) << c.arg;
    feStackClear(feOperandStack);
    EXPECT_EQ(windList(), nullptr) << c.arg;
  }
  // The array form skips "close" and "winddata" as the dictionary form does.
  Wind* w = make("[/type /dialog /close true /winddata 5 /name (kept)]");
  ASSERT_TRUE(w);
  EXPECT_EQ(get(w, "name"), "(kept)");
  // Reading \"winddata\" as null shows that the 5 was skipped and not stored.
  EXPECT_EQ(get(w, "winddata"), "null");
}

class WindNoClient : public WindTest {
 protected:
  // The base class reads the flag in SetUp, which gtest calls after construction, so setting it
  // here is early enough. Without the frame there is no MDI client, and TearDown leaves out
  // appClose too.
  WindNoClient() { withFrame_ = false; }
};

TEST_F(WindNoClient, ADocWindowWithoutAnMdiClientWarnsAndFails) {
  pt::clearAnswers();
  EXPECT_EQ(run("<< /type /doc /name (Lost) >> aWind"), FE_IOERROR);
  ASSERT_EQ(pt::transcript().size(), 1u);
  EXPECT_EQ(pt::transcript()[0].text, "Unable to create new window");
  EXPECT_EQ(windList(), nullptr) << "the record was freed";
}

// ---- Keys ---------------------------------------------------------------------------------

TEST_F(WindTest, KeysReadBackAfterPut) {
  Wind* w = make("<< /type /dialog /name (Probe) /bbox [100 100 300 200] >>");
  ASSERT_TRUE(w);
  EXPECT_EQ(get(w, "bbox"), "[100 100 300 200]") << "client rectangle in screen coordinates";
  struct Case {
    const char* key;
    const char* value;
    const char* back;
  };
  // The rows run in order on one window, so a row can rest on the one before it: the unknown type
  // reads back as \"tool\" because the previous row set that. Each put succeeds, even where the
  // value is ignored or where the key, like \"showupdate\", cannot be read back.
  const Case cases[] = {
      {"name", "(Other title)", "(Other title)"},
      {"name", "/named", "(named)"},
      {"bbox", "[40 50 240 130]", "[40 50 240 130]"},
      {"dbox", "[10 10 110 60]", "[10 10 110 60]"},
      {"offset", "[1 2 3 4]", "[1 2 3 4]"},
      {"visible", "false", "false"},
      {"visible", "true", "true"},
      {"type", "/tool", "(tool)"},
      {"type", "/nosuch", "(tool)"},
      {"winddata", "[1 (two)]", "[1 (two)]"},
      {"winddata", "null", "null"},
      {"showupdate", "true", "error 265"},
      {"wind", "null", "error 265"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(put(w, c.key, c.value), 0) << c.key << " " << c.value;
    EXPECT_EQ(get(w, c.key), c.back) << c.key << " " << c.value;
  }
  // The flag is looked at in the record, since the key itself gives error 265 when read.
  EXPECT_TRUE(w->flags & kWindShowUpdate);
  EXPECT_EQ(get(w, "nosuchkey"), "error 265");
  EXPECT_EQ(put(w, "bbox", "(wide)"), FE_TYPECHECK);
  EXPECT_EQ(put(w, "nosuchkey", "1"), FE_UNDEFINED);
}

// A path's first key is the window's; the keys after it go on into the value.
TEST_F(WindTest, PathsReadAndWriteThroughTheKeys) {
  Wind* w = make("<< /type /dialog /name (Probe) /bbox [100 100 300 200] >>");
  ASSERT_TRUE(w);
  ASSERT_EQ(put(w, "winddata", "[1 (two)]"), 0);
  struct Case {
    const char* script;
    const char* result;
  };
  // The window is pushed before each script. A path of one key gives the whole value and a second
  // key indexes into it: element 0 of the name is 80, the code of 'P'. Rows that write begin with
  // dup, so that the window is still on the stack to be read afterwards.
  const Case cases[] = {
      {"[/bbox] aget", "[100 100 300 200]"},
      {"[/bbox 2] aget", "300"},
      {"[/name 0] aget", "80"},
      {"[/winddata 1] aget", "(two)"},
      {"dup [/winddata 0] 7 aput /winddata get", "[7 (two)]"},
      {"dup [/bbox] [40 50 240 130] aput /bbox get", "[40 50 240 130]"},
      {"[] aget", "error 280"},
      {"/bbox aget", "error 269"},
      {"[/bbox 4] aget", "error 267"},
      {"[/nosuch] aget", "error 265"},
      {"[/nosuch 0] 1 aput", "error 265"},
  };
  for (const Case& c : cases) {
    push(w);
    EXPECT_EQ(results(c.script), c.result) << c.script;
    feStackClear(feOperandStack);
  }
}

TEST_F(WindTest, ALongTitleIsCut) {
  Wind* w = make("<< /type /dialog /name (" + std::string(300, 'x') + ") >>");
  ASSERT_TRUE(w);
  push(w);
  ASSERT_EQ(run("/name get length"), 0);
  FeObj n;
  fePop(feOperandStack, &n);
  // The 300 characters given come back as 255.
  EXPECT_EQ(n.i, 255);
}

// ---- Closing with attached objects --------------------------------------------------------

TEST_F(WindTest, CloseDestroysOnlyWhenEveryObjectLeaves) {
  for (bool leaves : {true, false}) {
    SCOPED_TRACE(leaves ? "the object detaches" : "the object stays");
    Wind* w = make("<< /type /dialog /name (Closing) >>");
    ASSERT_TRUE(w);
    // The probe lives on this stack frame, so the window must not refer to it after the loop body.
    // It detaches itself during the close when it leaves; otherwise it is detached by hand below.
    Probe probe{{probeClass, 255}, w, leaves, {}};
    windAttach(w, &probe);
    // The handle is copied before the close, so that IsWindow can be asked about it afterwards
    // whatever the record then holds.
    HWND hwnd = w->hwnd;
    EXPECT_EQ(put(w, "close", "true"), 0);
    EXPECT_EQ(IsWindow(hwnd) != FALSE, !leaves);
    // The flag and the window must agree: either the object left and the window is destroyed and
    // marked closed, or it stayed and neither happened.
    EXPECT_EQ((w->flags & kWindClosed) != 0, leaves);
    if (leaves) {
      // Later calls on the record change nothing and fail nothing.
      EXPECT_EQ(put(w, "name", "(gone)"), 0);
      EXPECT_EQ(get(w, "name"), "()");
      EXPECT_EQ(get(w, "visible"), "false");
      EXPECT_EQ(put(w, "bbox", "[0 0 10 10]"), 0);
      EXPECT_EQ(put(w, "close", "true"), 0);
    } else {
      EXPECT_EQ(get(w, "name"), "(Closing)");
      windDetach(w, &probe);
    }
    drop();
    EXPECT_EQ(windList(), nullptr);
  }
}

TEST_F(WindTest, ExitFreesWinddataThatReleasesOtherWindows) {
  // b lives only in a's winddata, c in b's; a is held by the script.
  ASSERT_EQ(run("/a << /type /dialog >> aWind def "
                "/b << /type /tool /visible false >> aWind def "
                "/c << /type /tool >> aWind def "
                "b /winddata [c] put a /winddata [b 1] put "
                "/b null def /c null def"),
            0);
  // All three records are still alive although the names b and c were set to null, since winddata
  // holds them.
  int count = 0;
  for (Wind* r = windList(); r; r = r->next) ++count;
  EXPECT_EQ(count, 3);
  // Freeing a's winddata releases b, and freeing b's releases c, so the list changes while the
  // exit is working through it. It has to end empty all the same.
  uiExit();
  EXPECT_EQ(windList(), nullptr);
  // The script's own value of a goes with the interpreter, after the exit.
  uiInit();
}

// ---- Messages reach attached objects; a visible dialog keeps the mouse out ---------------

TEST_F(WindTest, AClickReachesADocumentWindowOnlyWhileNoDialogIsVisible) {
  Wind* doc = make("<< /type /doc /name (Doc) >>");
  ASSERT_TRUE(doc && doc->hwnd);
  Probe probe{{probeClass, 255}, doc, true, {}};
  windAttach(doc, &probe);
  ShowWindow(appMainWnd(), SW_SHOW);
  pump();
  // The input script takes screen positions, so a point inside the client area is converted first.
  POINT at{40, 40};
  ClientToScreen(doc->hwnd, &at);
  // Clears the probe's record, plays one click and runs the messages, then tells whether the
  // window offered a button press to its attached object.
  auto clicked = [&] {
    probe.seen.clear();
    pt::advanceClock(1000);  // each click a single one
    pt::queueInput("move " + std::to_string(at.x) + " " + std::to_string(at.y) + "\nclick left\n");
    pump();
    return std::count(probe.seen.begin(), probe.seen.end(), WM_LBUTTONDOWN) > 0;
  };
  EXPECT_TRUE(clicked());
  Wind* dlg = make("<< /type /dialog /bbox [500 500 600 560] >>");
  ASSERT_TRUE(dlg);
  EXPECT_FALSE(clicked()) << "a visible dialog makes the document window unreachable";
  // Hiding the dialog is enough to let clicks through again; it need not be closed.
  put(dlg, "visible", "false");
  EXPECT_TRUE(clicked());
  windDetach(doc, &probe);
}

// ---- Fonts --------------------------------------------------------------------------------

TEST_F(WindTest, FontsAreCreatedOnceByKindSizeAndStyle) {
  ASSERT_EQ(uiFontNameIndex("Arial", 5), 3);
  EXPECT_EQ(uiFontNameIndex("ARIAL", 5), 3);
  EXPECT_STREQ(uiFontName(1), "application");
  EXPECT_STREQ(uiFontName(99), "???");
  HFONT plain = uiGetFont(3, 12, 0);
  ASSERT_TRUE(plain);
  LOGFONTA lf{};
  ASSERT_NE(GetObjectA(plain, sizeof lf, &lf), 0);
  EXPECT_EQ(lf.lfHeight, 17);
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  EXPECT_EQ(uiGetFont(3, 12, 0), plain);
  HFONT bold = uiGetFont(3, 12, 1);
  EXPECT_NE(bold, plain);
  EXPECT_EQ(uiGetFont(3, 12, 1), bold);
  EXPECT_NE(uiGetFont(3, 13, 0), plain);
  // Kind 1 in plain style is the system's stock font itself. Its bold form cannot be the stock
  // object, so its description is read to check the weight.
  EXPECT_EQ(uiGetFont(1, 10, 0), HFONT{GetStockObject(ANSI_VAR_FONT).v});
  HFONT stockBold = uiGetFont(1, 10, 1);
  ASSERT_NE(GetObjectA(stockBold, sizeof lf, &lf), 0);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);

  // The code-page byte 0xE9 comes out as the glyph of U+00E9.
  auto draw = [](HFONT font, const char* text) {
    HDC dc = CreateCompatibleDC(HDC{});
    HBITMAP bmp = CreateBitmap(40, 40, 1, 32, nullptr);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, HBRUSH{GetStockObject(WHITE_BRUSH).v});
    HGDIOBJ oldFont = SelectObject(dc, font);
    TextOutA(dc, 4, 4, text, 1);
    std::vector<uint32_t> pixels(40 * 40);
    GetBitmapBits(bmp, static_cast<LONG>(pixels.size() * 4), pixels.data());
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
    return pixels;
  };
  LOGFONTA ansi{};
  GetObjectA(plain, sizeof ansi, &ansi);
  // The reference differs from the cached font in its character set alone. In Shift-JIS 0xE9 is
  // the first byte of a two-byte character, so equal pictures show that the cached font treats it
  // as a single ANSI character. The check against a plain \"e\" makes sure the accent is there.
  ansi.lfCharSet = ANSI_CHARSET;
  HFONT reference = CreateFontIndirectA(&ansi);
  EXPECT_EQ(draw(plain, "\xE9"), draw(reference, "\xE9"));
  EXPECT_NE(draw(plain, "\xE9"), draw(plain, "e"));
  DeleteObject(reference);
}

// ---- Locale numbers -----------------------------------------------------------------------

TEST_F(WindTest, SysInfoFollowsTheProfile) {
  struct Case {
    const char* measure;
    const char* decimal;
    const char* thousand;
    int32_t metric;
  };
  // Only measure \"0\" is metric; \"1\" and \"2\" both give 0. The separators come back as
  // character codes. Each row changes the environment and expects the new values at once, so an
  // answer kept from an earlier call would fail.
  const Case cases[] = {{"0", ",", ".", 1}, {"1", ".", ",", 0}, {"2", "'", " ", 0}};
  for (const Case& c : cases) {
    ::setenv("PLATFORM_INTL_IMEASURE", c.measure, 1);
    ::setenv("PLATFORM_INTL_SDECIMAL", c.decimal, 1);
    ::setenv("PLATFORM_INTL_STHOUSAND", c.thousand, 1);
    EXPECT_EQ(uiSysInfo(kUiSysMetric, -1), c.metric) << c.measure;
    EXPECT_EQ(uiSysInfo(kUiSysDecimal, -1), c.decimal[0]);
    EXPECT_EQ(uiSysInfo(kUiSysThousand, -1), c.thousand[0]);
  }
  for (const char* v : {"PLATFORM_INTL_IMEASURE", "PLATFORM_INTL_SDECIMAL", "PLATFORM_INTL_STHOUSAND"}) ::unsetenv(v);
  EXPECT_EQ(uiSysInfo(kUiSysColour, -1), 1) << "the screen shows colours";
  // The second argument is the answer for an unknown item. The known items above were asked with
  // -1 and did not return it.
  EXPECT_EQ(uiSysInfo(99, -7), -7);
}

// ---- Kind 5 keeps clear of the task bar ---------------------------------------------------

TEST(WindTaskBar, AToolWindowMovesOutOfTheBarsWay) {
  const RECT work{0, 0, 1920, 1040};
  struct Case {
    const char* name;
    RECT window, bar;
    POINT at;
  };
  // The window moves by the bar's extent on the side where the bar lies: 1030 - 40 = 990 for the
  // bottom bar, 10 + 60 = 70 for the left one and 1800 - 60 = 1740 for the right one. In the last
  // row 1030 - 1100 = -70 lies above the work area's top, so the window keeps its place.
  const Case cases[] = {
      {"bottom bar: up by its height", {100, 1030, 300, 1100}, {0, 1040, 1920, 1080}, {100, 990}},
      {"top bar: down by its bottom", {100, 10, 300, 100}, {0, 0, 1920, 40}, {100, 50}},
      {"left bar: right by its right", {10, 100, 200, 300}, {0, 0, 60, 1080}, {70, 100}},
      {"right bar: left by its width", {1800, 100, 1910, 300}, {1860, 0, 1920, 1080}, {1740, 100}},
      {"clear of the bar: stays", {100, 100, 300, 300}, {0, 1040, 1920, 1080}, {100, 100}},
      {"a new top above the work area is refused", {100, 1030, 300, 1100}, {0, 1000, 1920, 2100}, {100, 1030}},
  };
  for (const Case& c : cases) {
    POINT p = windClearTaskBar(c.window, c.bar, work);
    EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(c.at.x, c.at.y)) << c.name;
  }
}

TEST_F(WindTest, AToolWindowIsPlacedThroughTheTaskBarSeam) {
  // Static because the seam's lambda cannot capture. It is filled in further down, before the
  // window is made and the seam asked.
  static RECT bar;
  windFrameSeams.taskBar = [](RECT* r) {
    *r = bar;
    return true;
  };
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // A bar 40 pixels high along the bottom of the work area, which the window asked for below
  // overlaps.
  bar = RECT{0, work.bottom - 40, work.right, work.bottom};
  Wind* w = make("<< /type /xtool /bbox [100 " + std::to_string(work.bottom - 30) + " 300 " +
                 std::to_string(work.bottom + 10) + "] >>");
  ASSERT_TRUE(w && w->hwnd);
  RECT wr{};
  GetWindowRect(w->hwnd, &wr);
  // The box gives the client area, whose top is 30 above the work area's bottom. The window's own
  // top lies 13 higher, and the bar's height of 40 is then taken off as well.
  EXPECT_EQ(wr.top, work.bottom - 30 - 13 - 40);
  EXPECT_EQ(wr.right - wr.left, 202) << "a one-pixel border each side";
}

}  // namespace

namespace {

// ---- References, the reader's document windows, off-screen records, lookups ---------------

TEST_F(WindTest, AttachmentsHoldTheRecordAndCountsSaturate) {
  Wind* w = make("<< /type /dialog >>");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->ref, 1) << "the script value's";
  Probe a{{probeClass, 255}, w, true, {}}, b = a, c = a;
  windAttach(w, &a);
  // Attaching null is ignored: the count of 3 below is the script's reference and one for each of
  // the two probes.
  windAttach(w, nullptr);
  windAttach(w, &b);
  EXPECT_EQ(w->ref, 3);
  EXPECT_EQ(w->objectCount, 2);
  windDetach(w, &a);
  // Detaching empties the slot without moving the later objects down, so a loop over the slots has
  // to expect null entries.
  EXPECT_EQ(w->objects[0], nullptr);
  windAttach(w, &c);
  EXPECT_EQ(w->objects[0], &c) << "a free slot is reused";
  EXPECT_EQ(w->ref, 3);
  windDetach(w, &b);
  windDetach(w, &c);
  EXPECT_EQ(w->ref, 1);

  // A permanent record stays whatever is taken from it.
  w->ref = 255;
  windRetain(w);
  EXPECT_EQ(w->ref, 255);
  windDropRef(w);
  windRelease(w);
  windAttach(w, &a);
  windDetach(w, &a);
  EXPECT_EQ(w->ref, 255);
  EXPECT_EQ(windList(), w);
  // Put back to a normal count so that dropping the script's value frees the record; at 255 it
  // would stay in the list.
  w->ref = 1;
}

TEST_F(WindTest, TheReadersDocumentWindowRunsANewWindThenShows) {
  // windNewDocWindow runs this procedure with the new window on the stack. Storing it there adds
  // the script's own reference, the second one counted below.
  ASSERT_EQ(run("/aNewWind { /kxnew exch def } def"), 0);
  const int32_t rect[4] = {0, 0, 300, 200};
  Wind* w = nullptr;
  windNewDocWindow(rect, "Reader", &w);
  ASSERT_TRUE(w && w->hwnd);
  EXPECT_EQ(run("kxnew /name get (Reader) eq"), 0);
  FeObj ok;
  fePop(feOperandStack, &ok);
  EXPECT_TRUE(ok.u16) << "the script was given the window";
  EXPECT_TRUE(IsWindowVisible(w->hwnd));
  EXPECT_EQ(w->ref, 2) << "the reader's and the script's";
  // Both references have to go before the record does: the reader's here, the script's when its
  // name is set to null.
  windRelease(w);
  EXPECT_EQ(run("/kxnew null def"), 0);
  EXPECT_EQ(windList(), nullptr);
}

TEST_F(WindTest, OffscreenRecordsDrawOnTheirPage) {
  const int32_t page[4] = {0, 0, 640, 480};
  // There is no window behind this record, so its client rectangle is the page it was given. The
  // caller holds the one reference, and a single release frees it.
  Wind* w = windCreateOffscreen(HWND{}, page);
  EXPECT_EQ(w->kind, kWindOffscreen);
  EXPECT_TRUE(w->flags & kWindHidden);
  int32_t r[4];
  windClientRect(w, r);
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{0, 0, 640, 480}));
  windRelease(w);
  EXPECT_EQ(windList(), nullptr);
}

TEST_F(WindTest, FindDialogByTitle) {
  // The search goes by the class name of the attached objects, so the probes have to belong to a
  // class called \"dialog\".
  uint16_t dialogClass = objClassDefD("dialog", 0, probeMethod);
  Wind* one = make("<< /type /dialog /name (Probe) >>");
  Wind* two = make("<< /type /dialog /name (Pair) >>");
  Wind* hidden = make("<< /type /tool /name (Hidden) /visible false >>");
  ASSERT_TRUE(one && two && hidden);
  Probe d1{{dialogClass, 255}, one, true, {}}, d2 = d1, d3 = d1, other{{probeClass, 255}, one, true, {}};
  // An object of another class takes the first slot, so the search has to pass over it to find the
  // dialog object behind it.
  windAttach(one, &other);
  windAttach(one, &d1);
  windAttach(two, &d2);
  windAttach(two, &d3);
  windAttach(hidden, &d3);
  EXPECT_EQ(windFindDialog("Probe"), &d1);
  EXPECT_EQ(windFindDialog("Pair"), nullptr) << "two dialogs";
  EXPECT_EQ(windFindDialog("Hidden"), nullptr) << "not visible";
  EXPECT_EQ(windFindDialog("Nothing"), nullptr);
  // The objects are locals of this test and have to be detached before they go out of scope, while
  // the windows live on until TearDown.
  for (auto [w, o] : {std::pair{one, &other}, {one, &d1}, {two, &d2}, {two, &d3}, {hidden, &d3}}) windDetach(w, o);
}

TEST_F(WindTest, InvertDisplayRepaintsDocumentWindowsWithTheInvertedBrush) {
  Wind* doc = make("<< /type /doc >>");
  ASSERT_TRUE(doc && doc->hwnd);
  auto background = [&] {
    // The repaint asked for is carried out by the message loop, so the messages run before the
    // pixel is read.
    pump();
    HDC dc = GetDC(doc->hwnd);
    COLORREF c = GetPixel(dc, 20, 20);
    ReleaseDC(doc->hwnd, dc);
    return c;
  };
  EXPECT_EQ(background(), GetSysColor(COLOR_WINDOW));
  windInvertDisplay(1);
  // The brush belongs to the window class, so the change reaches the other windows of that class
  // too. The display is set back to normal at the end for the same reason.
  EXPECT_EQ(GetClassLongPtrA(doc->hwnd, GCLP_HBRBACKGROUND), uiDocBrush().v);
  // The complement turns over the three colour bytes, and the mask clears the top byte, which is
  // no part of the colour.
  EXPECT_EQ(background(), ~GetSysColor(COLOR_WINDOW) & 0xFFFFFF);
  windInvertDisplay(0);
  EXPECT_EQ(background(), GetSysColor(COLOR_WINDOW));
}

TEST_F(WindTest, SharedUtilities) {
  static constexpr UiNameValue table[] = {{"doc", 1}, {"dialog", 2}, {"dialogue", 3}, {nullptr, 0}};
  int32_t v = -1;
  // A match returns the length of the name found and 0 means none. The whole text has to match
  // here, so neither \"dia\" nor \"dialogs\" is found. The null name ends the table.
  EXPECT_EQ(uiLookupName(table, "dialog", 6, &v), 6);
  EXPECT_EQ(v, 2);
  v = -1;
  EXPECT_EQ(uiLookupName(table, "dia", 3, &v), 0);
  EXPECT_EQ(uiLookupName(table, "dialogs", 7, &v), 0);
  EXPECT_EQ(v, -1) << "untouched without a match";
  // The prefix form looks for a table name that the text begins with: \"dialogs\" begins with
  // \"dialog\", hence 6, but not with \"dialogue\".
  EXPECT_EQ(uiLookupPrefix(table, "dialogs", 7, &v), 6);
  EXPECT_EQ(v, 2);
  const char* text = nullptr;
  int32_t n = 0;
  EXPECT_EQ(uiLookupValue(table, 3, &text, &n), 1);
  EXPECT_EQ(std::string(text, static_cast<size_t>(n)), "dialogue");
  EXPECT_EQ(uiLookupValue(table, 9, &text, &n), 0);

  int32_t r[4] = {3, 3, 5, 11};
  uiDlgToPixels(r);  // a dialog unit is two pixels both ways
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{6, 6, 10, 22}));
  int32_t p[4] = {3, 3, 5, 11};
  // The way back rounds down: 3, 5 and 11 pixels become 1, 2 and 5 units, so odd pixel values do
  // not survive a round trip.
  uiPixelsToDlg(p);
  EXPECT_EQ(std::vector<int32_t>(p, p + 4), (std::vector<int32_t>{1, 1, 2, 5}));

  ASSERT_EQ(run("/kxd << 1 << /a 5 >> >> def /kxn /named"), 0);
  FeObj name;
  fePop(feOperandStack, &name);
  char* copy = nullptr;
  // A name is accepted as text. The copy belongs to the caller, who frees it with uFree. A number
  // is refused with a type error.
  EXPECT_EQ(uiValCString(&name, &copy, &n), 0);
  EXPECT_STREQ(copy, "named");
  uFree(&copy);
  FeObj number;
  feMakeInt(&number, 4);
  EXPECT_EQ(uiValCString(&number, &copy, &n), FE_TYPECHECK);

  ASSERT_EQ(run("kxd"), 0);
  FeObj dict, out;
  fePop(feOperandStack, &dict);
  // Two lookups in one: the number 1 selects the inner dictionary and \"a\" the entry in it.
  // Putting \"b\" changes that inner dictionary in place, and a missing number is an error.
  EXPECT_EQ(uiSubDictGet(&dict, 1, "a", &out), 0);
  EXPECT_EQ(out.i, 5);
  feMakeInt(&number, 6);
  EXPECT_EQ(uiSubDictPut(&dict, 1, "b", &number), 0);
  EXPECT_EQ(uiSubDictGet(&dict, 1, "b", &out), 0);
  EXPECT_EQ(out.i, 6);
  EXPECT_NE(uiSubDictGet(&dict, 2, "a", &out), 0) << "no dictionary under 2";
  feFree(&dict);
}

}  // namespace

namespace {

TEST_F(WindTest, ToolsCloseControlsAreChildrenAndDispatchRunsPendingMessages) {
  Wind* a = make("<< /type /tool /name (A) >>");
  Wind* b = make("<< /type /tool /name (B) >>");
  Wind* other = make("<< /type /parm /name (P) >>");
  ASSERT_TRUE(a && b && other);
  // The handle is taken before the tools close, to ask afterwards whether this window of another
  // kind was spared.
  HWND kept = other->hwnd;
  windCloseTools();
  EXPECT_TRUE(a->flags & kWindClosed);
  EXPECT_TRUE(b->flags & kWindClosed);
  EXPECT_TRUE(IsWindow(kept)) << "only tool windows close";

  const int32_t box[4] = {5, 6, 85, 26};
  // The id is wider than 16 bits on purpose: 0x12345 loses its top digit and reads back as 0x2345.
  HWND button = windCreateControl(other, "button", BS_PUSHBUTTON, "OK", box, 0x12345);
  ASSERT_TRUE(button);
  EXPECT_EQ(GetParent(button), kept);
  EXPECT_EQ(GetDlgCtrlID(button), 0x2345) << "a 16-bit control id";
  EXPECT_FALSE(IsWindowVisible(button)) << "controls start hidden";

  Probe probe{{probeClass, 255}, other, true, {}};
  windAttach(other, &probe);
  // The message is posted and not sent, so it waits in the queue until \"aDispatch\" runs it. The
  // count of 1 shows that it was delivered once.
  PostMessageA(kept, WM_USER + 7, 0, 0);
  EXPECT_EQ(run("aDispatch"), 0);
  EXPECT_EQ(std::count(probe.seen.begin(), probe.seen.end(), WM_USER + 7), 1);
  windDetach(other, &probe);
}

TEST_F(WindTest, MonochromeDevicesAreToldToTheColourTable) {
  // Static because the seam's lambda cannot capture; cleared because it outlives the test.
  static std::vector<bool> told;
  told.clear();
  uiColorSeams.monochrome = [](bool on) { told.push_back(on); };
  // A null context reports false, as the colour screen does. The table is told on each call, not
  // just when the answer changes, hence three entries.
  uiCheckMonochrome(HDC{});
  HDC screen = GetDC(HWND{});
  uiCheckMonochrome(screen);
  platform::gdi::setReportTwoColours(true);
  uiCheckMonochrome(screen);
  // The setting belongs to the platform layer and not to this context, so it is put back before
  // other tests ask about colours.
  platform::gdi::setReportTwoColours(false);
  ReleaseDC(HWND{}, screen);
  EXPECT_EQ(told, (std::vector<bool>{false, false, true}));
  uiColorSeamsReset();
}

}  // namespace
