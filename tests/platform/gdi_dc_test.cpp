// Device contexts and objects: selection, deferred deletion, saved states,
// clipping, window DCs over a backing store, device facts, the recorder.
#include <cstring>

#include "platform/src/handle_table.h"
#include "platform/win/kernel.h"
#include "tests/platform/gdi_test_util.h"

using namespace gditest;
namespace gdi = platform::gdi;

// Exercises device contexts and the objects selected into them: how long a handle stays alive,
// what a saved state brings back, where clipping lets pixels through and what facts a device
// reports. A test typically draws through the GDI calls and then reads pixels, handle types or
// return values back, so state calls and drawing calls check each other. Window DCs draw into a
// Surface the test declares, which lets it read the store directly. The order of SelectObject,
// DeleteObject and DeleteDC matters throughout, because a selected object outlives its own
// deletion.
TEST(GdiObjects, SelectReturnsPreviousAndDeletingASelectedObjectIsDeferred) {
  MemDc m(10, 10);
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(m.dc, red);
  EXPECT_EQ(old, GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_EQ(GetObjectType(red), OBJ_PEN);  // still alive while selected
  MoveToEx(m.dc, 0, 0, nullptr);
  LineTo(m.dc, 5, 0);
  EXPECT_EQ(m.at(2, 0), RGB(255, 0, 0));
  // The returned handle is dead by the time the caller sees it: this call ends the last selection
  // of red, so the deletion asked for earlier completes here.
  EXPECT_EQ(SelectObject(m.dc, old), HGDIOBJ(red));
  EXPECT_EQ(GetObjectType(red), 0u);  // gone once deselected
  EXPECT_EQ(SelectObject(m.dc, red), HGDIOBJ{});

  // Stock objects survive deletion.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), OBJ_BRUSH);
  EXPECT_TRUE(DeleteObject(GetSysColorBrush(COLOR_WINDOW)));
  LOGBRUSH lb;
  ASSERT_EQ(GetObjectA(GetSysColorBrush(COLOR_WINDOW), sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(255, 255, 255));
}

// Once white replaces blue in the live state, the saved level is the only holder when DeleteObject
// runs. Restoring makes blue current again and uses up that level, so the next replacement frees
// it.
TEST(GdiObjects, ObjectHeldOnlyByASavedStateLivesUntilRestored) {
  MemDc m(10, 10);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(m.dc, blue);
  int level = SaveDC(m.dc);
  SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(blue);
  EXPECT_EQ(GetObjectType(blue), OBJ_BRUSH);
  ASSERT_TRUE(RestoreDC(m.dc, level));
  // Without a pen the box is brush alone, so the sampled pixel can only show the restored blue.
  SelectObject(m.dc, GetStockObject(NULL_PEN));
  Rectangle(m.dc, 0, 0, 5, 5);
  EXPECT_EQ(m.at(1, 1), RGB(0, 0, 255));
  SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetObjectType(blue), 0u);
}

TEST(GdiObjects, BitmapsGoIntoOneDcAndReportPaddedRows) {
  HBITMAP bmp = CreateBitmap(17, 2, 1, 1, nullptr);
  HDC a = CreateCompatibleDC(HDC{}), b = CreateCompatibleDC(HDC{});
  // A fresh memory DC holds a 1x1 monochrome bitmap, and is compatible with monochrome.
  BITMAP info;
  ASSERT_EQ(GetObjectA(GetCurrentObject(a, OBJ_BITMAP), sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 1);
  EXPECT_EQ(info.bmBitsPixel, 1);
  // The new bitmap takes its depth from the 1x1 monochrome bitmap in a, not from the screen.
  HBITMAP compat = CreateCompatibleBitmap(a, 4, 4);
  GetObjectA(compat, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 1);
  DeleteObject(compat);

  HGDIOBJ old = SelectObject(a, bmp);
  EXPECT_TRUE(old);
  EXPECT_FALSE(SelectObject(b, bmp));  // already in a
  GetObjectA(bmp, sizeof info, &info);
  // Padding to whole bytes would give 3; two 16-bit words give 4.
  EXPECT_EQ(info.bmWidthBytes, 4);  // 17 bits in 16-bit words
  // A handle cut to its low 16 bits still names the bitmap.
  GetObjectA(HGDIOBJ(bmp.v & 0xFFFF), sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 17);
  SelectObject(a, old);
  // Works only because a has let go of the bitmap, and shows that selection accepts the short
  // handle as GetObjectA did.
  EXPECT_TRUE(SelectObject(b, HGDIOBJ(bmp.v & 0xFFFF)));
  // b still holds the bitmap here, so deleting the DC is what ends the selection before
  // DeleteObject is called.
  DeleteDC(b);
  DeleteDC(a);
  EXPECT_TRUE(DeleteObject(bmp));
}

TEST(GdiObjects, BadHandlesFailQuietly) {
  MemDc m(4, 4);
  HPEN stale = CreatePen(PS_SOLID, 1, 0);
  DeleteObject(stale);
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  EXPECT_FALSE(LineTo(HDC(pen.v), 1, 1));  // a live handle of the wrong kind
  EXPECT_FALSE(SelectObject(m.dc, HGDIOBJ(m.dc.v)));
  // Both pens are gone before the loop, so stale.v names nothing there even if pen took over its
  // slot.
  DeleteObject(pen);
  // Three ways to be invalid: null, all bits set, and a handle whose object was freed.
  const uint32_t bad[] = {0u, 0xFFFFFFFFu, stale.v};
  for (uint32_t v : bad) {
    SetLastError(0);
    EXPECT_FALSE(LineTo(HDC(v), 1, 1));
    EXPECT_EQ(GetPixel(HDC(v), 0, 0), CLR_INVALID);
    EXPECT_FALSE(SelectObject(m.dc, HGDIOBJ(v)));
    EXPECT_FALSE(DeleteDC(HDC(v)));
    EXPECT_EQ(GetObjectA(HGDIOBJ(v), 0, nullptr), 0);
    EXPECT_FALSE(FillRect(m.dc, nullptr, HBRUSH(v)));
    EXPECT_FALSE(BitBlt(m.dc, 0, 0, 1, 1, HDC(v), 0, 0, SRCCOPY));
    EXPECT_EQ(CombineRgn(HRGN(v), HRGN(v), HRGN(v), RGN_OR), ERROR);
  }
  // The error is cleared at the start of each pass, so this value was set during the last one, by
  // the freed handle.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CreatePen(99, 1, 0));
}

TEST(GdiState, SaveAndRestoreBringBackAttributesAndClip) {
  MemDc m(20, 20);
  SetROP2(m.dc, R2_XORPEN);
  SetBkMode(m.dc, TRANSPARENT);
  SetTextColor(m.dc, RGB(1, 2, 3));
  int one = SaveDC(m.dc);
  IntersectClipRect(m.dc, 0, 0, 5, 5);
  SetROP2(m.dc, R2_NOT);
  int two = SaveDC(m.dc);
  SetTextColor(m.dc, RGB(9, 9, 9));
  EXPECT_EQ(two, 2);
  // A negative level counts back from the newest save. -1 undoes level 2 only: the 9,9,9 colour
  // goes, while R2_NOT stays because it was set before that save.
  ASSERT_TRUE(RestoreDC(m.dc, -1));
  EXPECT_EQ(GetROP2(m.dc), R2_NOT);
  EXPECT_EQ(GetTextColor(m.dc), RGB(1, 2, 3));
  ASSERT_TRUE(RestoreDC(m.dc, one));
  EXPECT_EQ(GetROP2(m.dc), R2_XORPEN);
  EXPECT_EQ(GetBkMode(m.dc), TRANSPARENT);
  RECT box;
  EXPECT_EQ(GetClipBox(m.dc, &box), SIMPLEREGION);
  // 20 rather than 5 shows that the clip came back along with the attributes, since the 5x5
  // intersection was made after the first save.
  EXPECT_EQ(box.right, 20);
  EXPECT_FALSE(RestoreDC(m.dc, 1));  // nothing saved any more
}

TEST(GdiClip, RegionsAndRectanglesLimitEveryPrimitive) {
  MemDc m(30, 30);
  const POINT tri[] = {{0, 0}, {30, 0}, {0, 30}};
  HRGN rgn = CreatePolygonRgn(tri, 3, ALTERNATE);
  EXPECT_EQ(SelectClipRgn(m.dc, rgn), COMPLEXREGION);
  DeleteObject(rgn);  // the DC keeps its own copy
  // The 100s lie beyond the surface, so only the left and top edges are trimmed and the slanted
  // side keeps the region complex.
  EXPECT_EQ(IntersectClipRect(m.dc, 2, 2, 100, 100), COMPLEXREGION);
  RECT box;
  EXPECT_EQ(GetClipBox(m.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 2);
  EXPECT_EQ(box.right, 27);  // row 2's centre line meets the edge at 27.5
  RECT all{0, 0, 30, 30};
  FillRect(m.dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
  MoveToEx(m.dc, 0, 29, nullptr);
  // Row 29 has no pixel with x + y below 29, so this line must leave no mark at all.
  LineTo(m.dc, 30, 29);
  for (auto [x, y] : m.notColour(kWhite)) {
    // A centre is at (x + 0.5, y + 0.5) and the slanted edge is x + y = 30, so inside means x + y
    // + 1 < 30.
    EXPECT_LT(x + y, 29) << x << "," << y;  // pixel centres inside the triangle
    EXPECT_GE(x, 2);
    EXPECT_GE(y, 2);
  }
  EXPECT_EQ(m.at(2, 2), kBlack);
  EXPECT_EQ(m.at(26, 2), kBlack);
  EXPECT_EQ(GetPixel(m.dc, 29, 29), CLR_INVALID);  // outside the clip
  // An empty intersection clips everything away.
  EXPECT_EQ(IntersectClipRect(m.dc, 50, 50, 60, 60), NULLREGION);
  EXPECT_EQ(GetClipBox(m.dc, &box), NULLREGION);
  // A null region removes the clip, so the box is the plain surface rectangle again.
  SelectClipRgn(m.dc, HRGN{});
  EXPECT_EQ(GetClipBox(m.dc, &box), SIMPLEREGION);
}

TEST(GdiRegions, CombineOffsetAndPolygonRule) {
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
  // Each case gives the expected kind, a point that must be inside, one that must be outside, and
  // the bounding box. For RGN_DIFF, a minus b is an L: its box is still 0..10 both ways, but (7,
  // 7) falls in the notch.
  struct Case {
    int mode, kind;
    POINT in, out;
    RECT box;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}, {5, 5, 10, 10}},
      {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}, {0, 0, 15, 15}},
      {RGN_XOR, COMPLEXREGION, {2, 2}, {7, 7}, {0, 0, 15, 15}},
      {RGN_DIFF, COMPLEXREGION, {2, 7}, {7, 7}, {0, 0, 10, 10}},
      {RGN_COPY, SIMPLEREGION, {0, 0}, {10, 10}, {0, 0, 10, 10}},
  };
  // d is the destination in every pass, so each result has to replace the previous one completely.
  for (const Case& c : cases) {
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind) << c.mode;
    EXPECT_TRUE(PtInRegion(d, c.in.x, c.in.y)) << c.mode;
    EXPECT_FALSE(PtInRegion(d, c.out.x, c.out.y)) << c.mode;
    RECT box;
    GetRgnBox(d, &box);
    EXPECT_EQ(box.left, c.box.left);
    EXPECT_EQ(box.top, c.box.top);
    EXPECT_EQ(box.right, c.box.right);
    EXPECT_EQ(box.bottom, c.box.bottom);
  }
  // Combining in different orders gives equal regions.
  HRGN e = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(d, a, b, RGN_OR);
  CombineRgn(e, b, a, RGN_OR);
  EXPECT_TRUE(EqualRgn(d, e));
  EXPECT_EQ(OffsetRgn(a, 100, -5), SIMPLEREGION);
  EXPECT_TRUE(PtInRegion(a, 100, -5));
  // The square now spans x 100..110 and y -5..5. Right and bottom edges are excluded, so x = 110
  // is just outside.
  EXPECT_FALSE(PtInRegion(a, 110, 4));
  // Saturating offsets do not wrap a region around.
  OffsetRgn(a, INT_MAX, 0);
  EXPECT_FALSE(PtInRegion(a, 100, 0));

  const POINT sq[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  HRGN p = CreatePolygonRgn(sq, 4, WINDING);
  // Without a rectangle to fill in, the call reports ERROR instead of the region's kind.
  EXPECT_EQ(GetRgnBox(p, nullptr), ERROR);
  RECT box;
  // An upright square given as a polygon comes out as one rectangle, with the same excluded right
  // and bottom edges as CreateRectRgn.
  EXPECT_EQ(GetRgnBox(p, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 10);
  EXPECT_TRUE(PtInRegion(p, 0, 0));
  EXPECT_FALSE(PtInRegion(p, 10, 5));
  for (HRGN r : {a, b, d, e, p}) DeleteObject(r);
}

TEST(GdiRegions, FillAndInvertRegionPaintOnlyInside) {
  MemDc m(20, 20);
  HRGN r = CreateRectRgn(2, 2, 6, 6), r2 = CreateRectRgn(10, 10, 12, 14);
  // The destination is also a source here, so the combination must not overwrite r while still
  // reading it.
  CombineRgn(r, r, r2, RGN_OR);
  SetROP2(m.dc, R2_XORPEN);  // FillRgn ignores it
  FillRgn(m.dc, r, HBRUSH(GetStockObject(BLACK_BRUSH)));
  // The parts do not overlap: 4 x 4 pixels plus 2 x 4.
  EXPECT_EQ(m.notColour(kWhite).size(), 16u + 8u);
  InvertRgn(m.dc, r);
  // Black inside turns back to white; any pixel inverted outside the region would now be black and
  // counted.
  EXPECT_TRUE(m.notColour(kWhite).empty());
  DeleteObject(r);
  DeleteObject(r2);
}

TEST(GdiWindowDc, DrawsAtItsOriginInsideTheVisibleRectanglesOnly) {
  gdi::Surface store;
  gdi::surfaceAllocate(store, 40, 40, false, 0x00FFFFFF);
  // Client area at (10, 10); a child covers (20..30, 20..30) of the store.
  RECT visible[] = {{10, 10, 40, 20}, {10, 20, 20, 40}, {30, 20, 40, 40}, {20, 30, 30, 40}};
  // The four rectangles are in store coordinates and leave the child's square as a hole, while the
  // origin maps client (0, 0) to store (10, 10).
  HDC dc = gdi::createWindowDc(&store, POINT{10, 10}, visible);
  ASSERT_TRUE(dc);
  RECT all{0, 0, 100, 100};
  FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
  // Reads the store without the DC, so neither the origin nor the clip affects these checks.
  auto at = [&](int x, int y) { return store.row(y)[x]; };
  EXPECT_EQ(at(10, 10), 0u);
  EXPECT_EQ(at(9, 10), 0x00FFFFFFu);   // outside the client area
  EXPECT_EQ(at(25, 25), 0x00FFFFFFu);  // the child's pixels
  EXPECT_EQ(at(35, 35), 0u);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);  // in client coordinates
  // Store x 40 less the origin's 10.
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
  // A CS_OWNDC window's DC keeps its state when its area changes.
  SetROP2(dc, R2_XORPEN);
  RECT moved[] = {{0, 0, 40, 40}};
  ASSERT_TRUE(gdi::setWindowDcArea(dc, POINT{0, 0}, moved));
  EXPECT_EQ(GetROP2(dc), R2_XORPEN);
  EXPECT_TRUE(gdi::releaseWindowDc(dc));
  // The first release ends the handle, so a second one must report failure.
  EXPECT_FALSE(gdi::releaseWindowDc(dc));
}

TEST(GdiWindowDc, InfoDcAnswersMetricsAndDrawsNothing) {
  HDC dc = gdi::createInfoDc();
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920);
  EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), -1);
  // This switch takes no DC and changes the answer of one that already exists, so it is set back
  // below before other tests can see it.
  gdi::setReportTwoColours(true);
  EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 2);
  gdi::setReportTwoColours(false);
  // Drawing succeeds although there is no surface, which is why reading a pixel gives CLR_INVALID.
  EXPECT_TRUE(LineTo(dc, 10, 10));
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
  gdi::releaseWindowDc(dc);

  HDC page = gdi::createPageDc(850, 1100, 100, 100);
  EXPECT_EQ(GetDeviceCaps(page, LOGPIXELSX), 100);
  EXPECT_EQ(GetDeviceCaps(page, HORZRES), 850);
  EXPECT_EQ(GetDeviceCaps(page, TECHNOLOGY), DT_RASPRINTER);
  // 850 pixels at 100 per inch are 8.5 inches, or 215.9 mm, cut to whole millimetres.
  EXPECT_EQ(GetDeviceCaps(page, HORZSIZE), 215);
  EXPECT_EQ(GetPixel(page, 5, 5), kWhite);
  DeleteDC(page);

  HDC meta = gdi::createRecordingDc([](void*, const gdi::CallRecord&) {}, nullptr);
  EXPECT_EQ(GetDeviceCaps(meta, TECHNOLOGY), DT_METAFILE);
  EXPECT_EQ(GetDeviceCaps(meta, RASTERCAPS) & RC_BITBLT, 0);
  EXPECT_EQ(GetObjectType(HGDIOBJ(meta.v)), OBJ_METADC);
  DeleteDC(meta);
}

TEST(GdiRecorder, RecordsEachPrimitiveWithItsDrawingState) {
  MemDc m(10, 10);
  std::vector<gdi::CallRecord> calls;
  gdi::recordInto(m.dc, &calls);
  Selected pen(m.dc, CreatePen(PS_DOT, 1, RGB(255, 0, 0)));
  SetROP2(m.dc, R2_XORPEN);
  MoveToEx(m.dc, 1, 1, nullptr);
  LineTo(m.dc, 8, 8);
  Rectangle(m.dc, 0, 0, 4, 4);
  // A null target stops recording, so the LineTo after it must be missing from the names.
  gdi::recordInto(m.dc, nullptr);
  LineTo(m.dc, 0, 0);
  std::vector<std::string> names;
  for (auto& c : calls) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"SelectPen", "SetROP2", "MoveTo", "LineTo", "Rectangle"}));
  const gdi::CallRecord& line = calls[3];
  // The record holds only the end point; the start is in the MoveTo record before it.
  EXPECT_EQ(line.args, (std::vector<int64_t>{8, 8}));
  EXPECT_EQ(line.rop2, R2_XORPEN);
  EXPECT_EQ(line.penStyle, PS_DOT);
  EXPECT_EQ(line.penColor, RGB(255, 0, 0));
  EXPECT_EQ(calls[4].brushColor, RGB(255, 255, 255));
  EXPECT_FALSE(m.notColour(kWhite).empty());  // recording does not stop drawing
}

TEST(GdiColours, PaletteIndexReadsTheSelectedPaletteAndMonoTakesLuminance) {
  // LOGPALETTE declares room for one entry, so this struct repeats its leading fields with space
  // for three.
  struct {
    WORD version, count;
    PALETTEENTRY e[3];
  } lp{0x300, 3, {{10, 20, 30, 0}, {200, 100, 50, PC_NOCOLLAPSE}, {0, 0, 255, 0}}};
  HPALETTE pal = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  MemDc m(4, 1);
  SetPixel(m.dc, 0, 0, PALETTEINDEX(1));
  EXPECT_EQ(m.at(0, 0), RGB(128, 0, 0));  // default palette entry 1
  HPALETTE old = SelectPalette(m.dc, pal, FALSE);
  EXPECT_EQ(RealizePalette(m.dc), 0u);
  SetPixel(m.dc, 1, 0, PALETTEINDEX(1));
  SetPixel(m.dc, 2, 0, PALETTERGB(1, 2, 3));
  EXPECT_EQ(m.at(1, 0), RGB(200, 100, 50));
  // The colour is taken as given, not replaced by the nearest palette entry, which would be
  // 10,20,30.
  EXPECT_EQ(m.at(2, 0), RGB(1, 2, 3));
  SelectPalette(m.dc, old, FALSE);
  DeleteObject(pal);

  HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
  HDC mdc = CreateCompatibleDC(HDC{});
  HGDIOBJ ob = SelectObject(mdc, mono);
  SetPixel(mdc, 0, 0, RGB(255, 255, 0));  // bright: white
  SetPixel(mdc, 1, 0, RGB(0, 0, 160));    // dark: black
  EXPECT_EQ(GetPixel(mdc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(mdc, 1, 0), kBlack);
  SelectObject(mdc, ob);
  DeleteDC(mdc);
  DeleteObject(mono);
}

TEST(GdiObjects, FontsSelectAndDeleteLikeOtherObjects) {
  MemDc m(4, 4);
  LOGFONTA lf;
  lf.lfHeight = -12;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT f = CreateFontIndirectA(&lf);
  ASSERT_TRUE(f);
  HGDIOBJ old = SelectObject(m.dc, f);
  EXPECT_EQ(old, GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GetCurrentObject(m.dc, OBJ_FONT), HGDIOBJ(f));
  EXPECT_TRUE(DeleteObject(f));
  EXPECT_EQ(GetObjectType(f), OBJ_FONT);  // deferred while selected
  SelectObject(m.dc, old);
  EXPECT_EQ(GetObjectType(f), 0u);
  EXPECT_TRUE(DeleteObject(GetStockObject(SYSTEM_FONT)));
  LOGFONTA got;
  EXPECT_EQ(GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof got, &got), static_cast<int>(sizeof got));
}

TEST(GdiWindowDc, MasksPaintInOneColourThroughTheClipIgnoringRop2) {
  MemDc m(10, 4);
  SetROP2(m.dc, R2_XORPEN);
  IntersectClipRect(m.dc, 0, 0, 6, 4);
  // One byte per pixel, five to a row, placed with its corner at (2, 1).
  const uint8_t bits[2 * 5] = {1, 0, 1, 1, 1,  //
                               0, 1, 0, 0, 1};
  ASSERT_TRUE(gdi::paintMask(m.dc, 2, 1, 5, 2, bits, RGB(255, 0, 0)));
  // XOR of red on white would have given 0,255,255, so plain red shows that ROP2 was not applied.
  EXPECT_EQ(m.at(2, 1), RGB(255, 0, 0));
  EXPECT_EQ(m.at(3, 1), kWhite);
  EXPECT_EQ(m.at(5, 1), RGB(255, 0, 0));
  EXPECT_EQ(m.at(6, 1), kWhite);  // clipped
  EXPECT_EQ(m.at(3, 2), RGB(255, 0, 0));
  // Row 1 keeps x = 2, 4 and 5 and row 2 keeps x = 3; the set bytes at x = 6 fall outside the clip
  // in both rows.
  EXPECT_EQ(m.notColour(kWhite).size(), 4u);
}
