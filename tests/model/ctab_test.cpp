// Colour tables: the standard colours, lookups by ID with inversion and the
// monochrome map, the palette and its cube, the nearest standard colour,
// the script keys and the document record.
#include "model/ctab.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/ctabop.h"
#include "model/docvar.h"
#include "model/stream.h"
#include "model_testing.h"

namespace {

using Rgb = std::array<uint16_t, 3>;

// A null pointer becomes {1, 1, 1}, which no expectation here uses, so a lookup that answers null
// fails its comparison instead of crashing the test.
Rgb rgbOf(const uint16_t* p) { return p ? Rgb{p[0], p[1], p[2]} : Rgb{1, 1, 1}; }

class CtabTest : public ::testing::Test {
 protected:
  // Each test starts with a fresh interpreter and a standard table that is already current. The
  // process ID in the file name keeps test processes that run side by side from overwriting each
  // other's stream file.
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    feApiInit();
    ctabInit();
    ctabNameClassesInit();
    table_ = fresh();
    path_ = (std::filesystem::temp_directory_path() / ("kxctab" + std::to_string(getpid()) + ".kx6")).string();
  }
  // Scripts (and the error record) may still hold the tables: the
  // interpreter lets go of them before the test's own references go.
  void TearDown() override {
    // Inversion and the cube switch are set without naming a table, so they would outlast the
    // table of the test that changed them. Both go back to the values the other tests expect.
    ctabSetInverted(false);
    ctabSetCube(true);
    ctabClose();
    ctabOpClose();
    feClose();
    // Drops the one reference per table that fresh() took. Tables a test makes with ctabNew
    // directly are not in this list, and the test must free them itself.
    for (ColorTable* t : owned_) ctabRelease(t);
    docVarClose();
    ctabSeamsReset();
    ioTablesReset();
    std::remove(path_.c_str());
    // Acts as the leak check for every test: a table that is neither in owned_ nor freed by its
    // test makes the count differ from 0.
    EXPECT_EQ(ctabTableCount(), 0);
  }
  // Runs a stream over the test file; 0 or the abort's code.
  int32_t stream(uint32_t flags, const std::function<void(IOStream*)>& body) {
    // Declared outside the try block so that the exit record, whose address ioOpen receives, still
    // exists while an abort is being handled.
    IoExit exit;
    IOStream* s = nullptr;
    try {
      // A refused open returns its own code and the body never runs, so callers see open errors,
      // aborts and close errors through the same result.
      if (int32_t r = ioOpen(&s, path_.c_str(), static_cast<int32_t>(path_.size()), flags, 6, &exit)) return r;
      body(s);
      return ioClose(s);
    } catch (const IoAbort& a) {
      return a.code;
    }
  }
  // A new current table the fixture releases.
  ColorTable* fresh() {
    // The reference from ctabNew goes into owned_ until TearDown. Calling this again replaces the
    // current table but leaves the earlier ones alive, which the script key test relies on when it
    // makes one table per case.
    ColorTable* t = ctabNew();
    owned_.push_back(t);
    ctabSetCur(t);
    return t;
  }
  // Borrowed: the reference belongs to owned_. A test that frees this table itself must take it
  // out of owned_ first.
  ColorTable* table_ = nullptr;
  std::vector<ColorTable*> owned_;
  std::string path_;
};

TEST_F(CtabTest, NewTableHoldsTheStandardColoursThenUserEntries) {
  const ColorEntry* tangerine = ctabEntry(table_, 63, false);
  ASSERT_NE(tangerine, nullptr);
  EXPECT_STREQ(tangerine->name, "Vivid Tangerine");
  // 26214 is 0.4 of 65535. Its high byte is 102, the value the palette test expects for the same
  // colour.
  EXPECT_EQ(rgbOf(tangerine->rgb), (Rgb{65535, 26214, 0}));
  EXPECT_TRUE(tangerine->flags & kColorDefined);
  EXPECT_EQ(rgbOf(GetIDColor(23)), (Rgb{32767, 32767, 32767}));  // "Gray" is 0.5 cut
  // ID 64 is the first one past the standard colours. Its default name counts from one, hence
  // "User 65", and without kColorDefined the name and colour lookups treat it as undefined even
  // though the entry exists.
  const ColorEntry* user = ctabEntry(table_, 64, false);
  ASSERT_NE(user, nullptr);
  EXPECT_STREQ(user->name, "User 65");
  EXPECT_FALSE(user->flags & kColorDefined);
  EXPECT_EQ(ctabIdName(64), nullptr);
  EXPECT_EQ(rgbOf(GetIDColor(64)), (Rgb{65535, 32767, 32767}));  // the undefined colour
  int32_t id = 0;
  // The length is passed explicitly: "Vivid Tangerine" has 15 characters. Matching is case
  // sensitive here, and a miss both returns -1 and overwrites id with -1, so an earlier result
  // cannot be mistaken for a hit.
  EXPECT_EQ(colorNameToIndex(nullptr, "Vivid Tangerine", 15, &id), 0);
  EXPECT_EQ(id, 63);
  EXPECT_EQ(colorNameToIndex(nullptr, "vivid tangerine", 15, &id), -1);
  EXPECT_EQ(id, -1);
  // The last standard colour keeps its number as menu index, while an undefined user entry has no
  // place in the menu and gives -1.
  EXPECT_EQ(ctabIdToMenuIndex(63), 63);
  EXPECT_EQ(ctabIdToMenuIndex(64), -1);
}

TEST_F(CtabTest, IdLookupsFollowInversionTheMapAndTheMonochromeMap) {
  struct Case {
    int32_t id;
    Rgb plain, inverted;
  };
  // Inversion exchanges only black and white among these IDs; red and blue stay as they are. -7
  // answers like 7, but -1 and -5 do not follow their positive counterparts and give the selection
  // colour, red.
  const Case cases[] = {
      {0, {0, 0, 0}, {65535, 65535, 65535}},
      {7, {65535, 65535, 65535}, {0, 0, 0}},
      {-7, {65535, 65535, 65535}, {0, 0, 0}},
      {1, {65535, 0, 0}, {65535, 0, 0}},
      {5, {0, 0, 65535}, {0, 0, 65535}},
      {-1, {65535, 0, 0}, {65535, 0, 0}},     // no entry: the selection colour
      {-5, {65535, 0, 0}, {65535, 0, 0}},
      {300, {65535, 0, 0}, {65535, 0, 0}},  // beyond the map
  };
  for (const Case& c : cases) {
    ctabSetInverted(false);
    EXPECT_EQ(rgbOf(GetIDColor(c.id)), c.plain) << c.id;
    ctabSetInverted(true);
    EXPECT_EQ(rgbOf(GetIDColor(c.id)), c.inverted) << c.id;
  }
  // The last case leaves inversion on, which would exchange the black and white expected below.
  ctabSetInverted(false);

  // The monochrome map overrides table colours for undefined user IDs too: each ID from 1 to 255
  // turns black except 7, which stays white. ID 0 is not part of this check.
  ctabMonochrome(1);
  for (int32_t id = 1; id < kCtabEntries; ++id)
    EXPECT_EQ(rgbOf(GetIDColor(id)), id == 7 ? (Rgb{65535, 65535, 65535}) : (Rgb{0, 0, 0})) << id;
  // Switching the map off brings back red for ID 1, so the table's own colours must survive while
  // the map is on.
  ctabMonochrome(0);
  EXPECT_EQ(rgbOf(GetIDColor(1)), (Rgb{65535, 0, 0}));

  ctabSetCur(nullptr);  // a null table leaves the current one
  EXPECT_EQ(ctabCur(), table_);
}

TEST_F(CtabTest, WithoutATableLookupsAnswerBlackAndNone) {
  // ctabFree below destroys the table, so the fixture must forget it first; otherwise TearDown
  // would release it a second time.
  owned_.clear();
  ctabFree(table_);
  EXPECT_EQ(ctabCur(), nullptr);
  // The two lookups fall back differently without a table: GetIDColor points at black, while
  // aGetIDColorInCurCTab returns 0 and still fills the caller's buffer with the undefined colour.
  EXPECT_EQ(rgbOf(GetIDColor(5)), (Rgb{0, 0, 0}));
  uint16_t rgb[3];
  EXPECT_EQ(aGetIDColorInCurCTab(5, rgb), 0);
  EXPECT_EQ(rgbOf(rgb), (Rgb{65535, 32767, 32767}));
  EXPECT_EQ(aCTabGetEntryPtr(), nullptr);
  EXPECT_EQ(ctabIdName(1), nullptr);
  ColorTable* fallback = ctabNew();
  // A lambda without captures can read a static local. The assignment is a separate statement
  // because a static's initialiser runs once only, and a repeated run of the test would otherwise
  // keep the pointer of the first run.
  static ColorTable* seen;
  seen = fallback;
  // With no current table, the name lookup turns to the default document's table, so the name that
  // was null above is now found. TearDown resets this hook.
  ctabSeams.defaultDocTable = [] { return seen; };
  EXPECT_STREQ(ctabIdName(1), "Red");
  ctabFree(fallback);
}

TEST_F(CtabTest, PaletteHoldsSystemSpecialAndDefinedColoursThenTheCube) {
  // The script leaves the palette handle on the operand stack as an integer. It is only peeked at
  // below, and the later script starts with a pop to remove it.
  ASSERT_EQ(feExecute("aColorTableGet /palette get"), 0);
  const FeObj* handle = feStackPeek(feOperandStack, 0);
  ASSERT_TRUE(feIs(handle, FeType::Int));
  const HPALETTE palette(static_cast<uint32_t>(feValInt(handle)));
  ASSERT_TRUE(palette);
  EXPECT_EQ(palette, ctabPalette());
  // The cube follows 10 system slots, 2 special slots and the 64 defined colours: 10 + 2 + 64 =
  // 76. With edge 5 it adds 5 * 5 * 5 = 125 entries, 201 in total.
  EXPECT_EQ(ctabLastCubeBase(), 76);
  EXPECT_EQ(ctabLastCubeSize(), 5);
  std::vector<PALETTEENTRY> entries(kCtabPaletteMax);
  ASSERT_EQ(GetPaletteEntries(palette, 0, kCtabPaletteMax, entries.data()), 76u + 125u);
  // In a PC_EXPLICIT entry the low word is a hardware palette index, not a colour, so peRed is
  // expected to equal the slot number.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(entries[i].peFlags, PC_EXPLICIT);
    EXPECT_EQ(entries[i].peRed, i);
  }
  auto bytes = [&](int i) {
    return std::array<int, 4>{entries[i].peRed, entries[i].peGreen, entries[i].peBlue, entries[i].peFlags};
  };
  // Slots 10 and 11 hold the undefined and the selection colour. Table entries follow from slot
  // 12, so in this table ID 63 lands in slot 75. Components are cut to their high byte: 32767
  // becomes 127.
  EXPECT_EQ(bytes(10), (std::array<int, 4>{255, 127, 127, PC_NOCOLLAPSE}));
  EXPECT_EQ(bytes(11), (std::array<int, 4>{255, 0, 0, PC_NOCOLLAPSE}));
  EXPECT_EQ(bytes(12 + 63), (std::array<int, 4>{255, 102, 0, PC_NOCOLLAPSE}));  // Vivid Tangerine
  EXPECT_EQ(bytes(76), (std::array<int, 4>{0, 0, 0, PC_NOCOLLAPSE}));
  // Blue varies fastest in the cube. Its five levels are a quarter of the range apart, so the
  // second is 255 / 4 = 63 after cutting, and index 124 = 4 * 25 + 4 * 5 + 4 is white.
  EXPECT_EQ(bytes(77), (std::array<int, 4>{0, 0, 63, PC_NOCOLLAPSE}));
  EXPECT_EQ(bytes(76 + 124), (std::array<int, 4>{255, 255, 255, PC_NOCOLLAPSE}));

  // Off, the cube is left out and remembered as 0; the handle is remade.
  ASSERT_EQ(feExecute("pop aCTabColorCubeOff pop aCTabRemakePalette aCTabGetLastCubeBase aCTabGetLastCubeSize"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"0", "0"}));
  // The palette is fetched again because remaking it ends the use of the earlier handle. Only the
  // 76 fixed and defined entries are left.
  EXPECT_EQ(GetPaletteEntries(ctabPalette(), 0, kCtabPaletteMax, entries.data()), 76u);

  // Every entry defined leaves room for a cube of edge 2 only.
  ctabSetCube(true);
  // Setting the flag directly does not touch the existing palette; the remake below picks it up.
  // The colours then fill 12 + 256 = 268 slots and the cube adds 2 * 2 * 2 = 8, giving 276. Edge 3
  // would need 295.
  for (int32_t i = 0; i < kCtabEntries; ++i) table_->entries[i].flags |= kColorDefined;
  ctabRemakePalette();
  EXPECT_EQ(ctabLastCubeBase(), 12 + 256);
  EXPECT_EQ(ctabLastCubeSize(), 2);
  EXPECT_EQ(GetPaletteEntries(ctabPalette(), 0, kCtabPaletteMax, entries.data()), 276u);
}

TEST_F(CtabTest, CubeTableHoldsTheSixLevelCube) {
  ColorTable* cube = ctabCubeTable();
  // Repeated calls give the same table, so it is shared and the test must not free it.
  EXPECT_EQ(cube, ctabCubeTable());
  EXPECT_EQ(rgbOf(cube->entries[0].rgb), (Rgb{0, 0, 0}));
  EXPECT_EQ(rgbOf(cube->entries[1].rgb), (Rgb{0, 0, 13107}));
  // The index is red * 36 + green * 6 + blue, with levels 0 to 5 in steps of 65535 / 5 = 13107.
  // Index 38 is therefore red 1, green 0, blue 2.
  EXPECT_EQ(rgbOf(cube->entries[6 * 6 + 2].rgb), (Rgb{13107, 0, 26214}));
  EXPECT_EQ(rgbOf(cube->entries[215].rgb), (Rgb{65535, 65535, 65535}));
  EXPECT_STREQ(cube->entries[215].name, "General 216");
  EXPECT_TRUE(cube->entries[215].flags & kColorDefined);
  // Six levels per component give 6 * 6 * 6 = 216 colours, so index 215 is the last defined one
  // and the rest of the table stays undefined.
  EXPECT_FALSE(cube->entries[216].flags & kColorDefined);
  EXPECT_TRUE(ctabCubePalette());
}

TEST_F(CtabTest, FindColorGivesTheNearestStandardColour) {
  struct Case {
    std::array<uint8_t, 3> rgb;
    int32_t id;
  };
  // The last two cases have no exact match. Gray 23 is stored as 32767, whose high byte is 127,
  // one away from 128 in each component; {250, 5, 3} is closest to pure red.
  const Case cases[] = {{{0, 0, 0}, 0}, {{255, 0, 0}, 1}, {{255, 255, 255}, 7}, {{128, 128, 128}, 23},
                        {{250, 5, 3}, 1}};
  for (const Case& c : cases) EXPECT_EQ(FindColor(c.rgb.data()), c.id) << int(c.rgb[0]);
  // A colour's own bytes give an ID with exactly those bytes.
  for (int32_t id = 0; id < kCtabStandard; ++id) {
    // Positions equal IDs in a new table, so the loop can index entries by ID.
    const uint16_t* rgb = table_->entries[id].rgb;
    const uint8_t bytes[3] = {static_cast<uint8_t>(rgb[0] >> 8), static_cast<uint8_t>(rgb[1] >> 8),
                              static_cast<uint8_t>(rgb[2] >> 8)};
    const int32_t found = FindColor(bytes);
    // The result is used as an index next, so a negative answer must stop the test here.
    ASSERT_GE(found, 0) << id;
    const uint16_t* other = table_->entries[found].rgb;
    // Compares colours, not IDs: if two standard colours share the same high bytes, either ID is a
    // correct answer.
    EXPECT_EQ((std::array<int, 3>{other[0] >> 8, other[1] >> 8, other[2] >> 8}),
              (std::array<int, 3>{bytes[0], bytes[1], bytes[2]}))
        << id;
  }
}

TEST_F(CtabTest, ScriptKeysReadAndEditTheSelectedEntry) {
  struct Case {
    const char* script;
    std::vector<std::string> stack;
    int result;
  };
  // With nothing selected, reading /rgb fails, but putting it is accepted and changes nothing:
  // entry 0 stays black. Putting /id selects the entry with that ID, so /cur then reads 23. Names
  // are cut to 15 characters, flag 258 comes back as 2 because 256 is dropped, and /num is held
  // within 0 to 256.
  const Case cases[] = {
      {"aColorTableGet /num get", {"256"}, 0},
      {"aColorTableGet /select get", {"true"}, 0},
      {"aColorTableGet /cur get", {"-1"}, 0},
      {"aColorTableGet /rgb get", {}, FE_RANGECHECK},  // nothing selected
      {"aColorTableGet /cur 256 put", {}, FE_RANGECHECK},
      {"aColorTableGet /cur -2 put", {}, FE_RANGECHECK},
      {"aColorTableGet /rgb [1 2 3] put aColorTableGet 0 get aload pop", {"0", "0", "0"}, 0},
      {"aColorTableGet /id 23 put aColorTableGet /cur get aColorTableGet /rgb get aload pop",
       {"23", "32767", "32767", "32767"}, 0},
      {"aColorTableGet /cur 2 put aColorTableGet /name (A very long colour name) put aColorTableGet /name get",
       {"(A very long col)"}, 0},
      {"aColorTableGet /cur 2 put aColorTableGet /flag 258 put aColorTableGet /flag get", {"2"}, 0},
      {"aColorTableGet 5 [1 2 3] put aColorTableGet 5 get aload pop", {"1", "2", "3"}, 0},
      {"aColorTableGet /num 300 put aColorTableGet /num get", {"256"}, 0},
      {"aColorTableGet /num -4 put aColorTableGet /num get", {"0"}, 0},
      {"aColorTableGet /select false put", {}, FE_UNIMPLEMENTED},
      {"aColorTableGet /itr get", {}, FE_UNIMPLEMENTED},
      {"aColorTableGet /nosuch get", {}, 281},
  };
  for (const Case& c : cases) {
    feExecute("clear");
    // A new table per case keeps selections and edits from leaking into the next one. The last one
    // stays current and is the table examined after the loop.
    table_ = fresh();
    const int rc = feExecute(c.script);
    EXPECT_EQ(rc, c.result) << c.script;
    // A failed script is judged by its code alone; whatever operands it left behind are not
    // compared.
    if (rc == 0) {
      EXPECT_EQ(modelOperands(), c.stack) << c.script;
    }
  }
  // Puts change the entry only: the palette keeps what it was made from.
  feExecute("clear aColorTableGet /cur 1 put aColorTableGet /rgb [0 65535 0] put");
  EXPECT_EQ(rgbOf(GetIDColor(1)), (Rgb{0, 65535, 0}));
  // Slot 12 + 1 belongs to ID 1. The lookup above already answers green, yet the palette record
  // still has the green byte 0 of the original red until a remake.
  EXPECT_EQ(table_->paletteRec->palPalEntry[12 + 1].peGreen, 0);
}

TEST_F(CtabTest, EntryPointerAndSelectionByIndex) {
  EXPECT_EQ(aCTabGetEntryPtr(), nullptr);
  aCTab_E_Select(63);
  ASSERT_NE(aCTabGetEntryPtr(), nullptr);
  EXPECT_STREQ(aCTabGetEntryPtr()->name, "Vivid Tangerine");
  // An index outside the table, below or above, is not an error: it leaves no entry selected, and
  // the pointer is null.
  aCTab_E_Select(-1);
  EXPECT_EQ(aCTabGetEntryPtr(), nullptr);
  aCTab_E_Select(999);
  EXPECT_EQ(aCTabGetEntryPtr(), nullptr);
}

TEST_F(CtabTest, BuiltInsTranslateAndListColours) {
  struct Case {
    const char* script;
    std::vector<std::string> stack;
  };
  const Case cases[] = {
      {"aAvailColorCount", {"64"}},
      {"70 aColorTranslateIDToIndex -5 aColorTranslateIDToIndex -2 aColorTranslateIDToIndex", {"70", "-3", "-2"}},
      {"63 aColorTranslateIndexToID 64 aColorTranslateIndexToID", {"63", "-1"}},
      {"1 aColorTranslateAIndexToID 64 aColorTranslateAIndexToID", {"1", "-1"}},
      {"2 aColorTranslateIDToName 64 aColorTranslateIDToName", {"(Yellow)", "(?\?\?)"}},
      {"2 aColorTranslateAIndexToName 70 aColorTranslateIndexToName", {"(Yellow)", "(?\?\?)"}},
      {"(Sixteen letters!) aColorTruncateName", {"(Sixteen letters)"}},
      {"true aColorSetInvert aInvertGetState false aColorSetInvert", {"true"}},
      {"254 aCTabSetMaxMenuSize 0 aCTabSetMaxMenuSize aCTabGetMaxMenuSize 12 aCTabSetMaxMenuSize "
       "aCTabGetMaxMenuSize 7 aCTabSetMaxMenuSize",
       {"7", "12"}},
      {"aCTabGetMoreString", {"(More...)"}},
      {"[/name (Red)] aColorFind exch /number get", {"true", "1"}},
      {"[/number 300] aColorFind exch /number get", {"true", "44"}},
      {"[/name (Nothing)] aColorFind [] aColorFind", {"false", "false"}},
      {"[/name (Red)] aColorFind exch /name get", {"true", "(red)"}},
  };
  for (const Case& c : cases) {
    feExecute("clear");
    EXPECT_EQ(feExecute(c.script), 0) << c.script;
    EXPECT_EQ(modelOperands(), c.stack) << c.script;
  }
  feExecute("clear aListColors");
  // The plain list holds the 64 standard names from ID 0 to ID 63. The list for masks ends with an
  // extra COLOR_NONE.
  const std::vector<std::string> names = modelOperands();
  ASSERT_EQ(names.size(), 64u);
  EXPECT_EQ(names.front(), "(Black)");
  EXPECT_EQ(names.back(), "(Vivid Tangerine)");
  feExecute("clear aListColorsForMask");
  EXPECT_EQ(modelOperands().back(), "(COLOR_NONE)");

  struct Failure {
    const char* script;
    int result;
  };
  // The search argument must be an array of key and value pairs: a number is the wrong type, and a
  // lone key has the wrong length. A key it does not search by, such as /rgb, gives the same 281
  // as an unknown key of the table object.
  const Failure failures[] = {{"5 aColorFind", FE_TYPECHECK}, {"[/name] aColorFind", FE_LENGTHCHECK},
                              {"[/rgb 5] aColorFind", 281}};
  for (const Failure& f : failures) EXPECT_EQ(feExecute(f.script), f.result) << f.script;
}

TEST_F(CtabTest, ColorentNamesAreUniqueAndMarkTheListChanged) {
  // The pop removes the true that aColorFind leaves on top, so that /name get works on the found
  // object.
  EXPECT_EQ(feExecute("[/number 13] aColorFind pop /name get"), 0);
  EXPECT_EQ(modelOperands().back(), "(Selection)");
  EXPECT_FALSE(ctabColorentChanged());
  // Uniqueness ignores case: RED collides with the existing "red" and the rename is refused.
  EXPECT_EQ(feExecute("clear [/number 13] aColorFind pop /name (RED) put"), errNameExists);
  EXPECT_EQ(feExecute("clear [/number 13] aColorFind pop /name (Picked) put"), 0);
  EXPECT_STREQ(ctabColorentName(13), "Picked");
  EXPECT_TRUE(ctabColorentChanged());
  EXPECT_EQ(feExecute("clear [/number 40] aColorFind pop /name get"), FE_UNIMPLEMENTED);
}

TEST_F(CtabTest, DocumentRecordRoundTripsAndRebuildsTheMap) {
  // After the swap, position and ID differ for two entries, so a reader that assumed they were
  // equal would fail the lookups below.
  table_->entries[3].id = 40;  // green and orchid swap IDs
  table_->entries[40].id = 3;
  std::strcpy(table_->entries[3].name, "Lawn");
  ASSERT_EQ(stream(kIoWrite, [&](IOStream* s) { EXPECT_GT(ctabIO(table_, s), 0); }), 0);
  ColorTable* read = ctabNew();
  read->count = 0;  // a table without entries takes all 256
  ASSERT_EQ(stream(kIoRead, [&](IOStream* s) { EXPECT_GT(ctabIO(read, s), 0); }), 0);
  EXPECT_EQ(read->count, kCtabEntries);
  EXPECT_EQ(ctabIdToIndex(read, 40), 3);
  EXPECT_EQ(ctabIdToIndex(read, 3), 40);
  EXPECT_STREQ(ctabEntry(read, 40, false)->name, "Lawn");
  // Compares whole entries byte for byte, including what strcpy left behind the end of "Lawn", so
  // all name bytes must make the trip and not just the visible text.
  EXPECT_EQ(0, std::memcmp(read->entries, table_->entries, sizeof(ColorEntry) * kCtabEntries));
  ctabFree(read);
}

// Damaged records: IDs outside the map, names without an end, counts that
// do not fit the bytes, truncation.
TEST_F(CtabTest, DamagedRecordsStayInsideTheTable) {
  using Writer = std::function<void(IOStream*)>;
  auto entry = [](IOStream* s, uint32_t flags, int32_t id, const char* name) {
    uint16_t rgb[3] = {1, 2, 3};
    uint8_t bytes[16];
    // The name field on file has 16 bytes and no terminator: "Low" is followed by thirteen x
    // characters. The reader has to end each name itself.
    std::memset(bytes, 'x', sizeof bytes);
    std::memcpy(bytes, name, std::min<size_t>(std::strlen(name), 16));
    ioFormat(s, "ll3s16c", &flags, &id, rgb, bytes);
  };
  struct Case {
    const char* what;
    Writer write;
    int32_t result;
  };
  const Case cases[] = {
      {"IDs -5 and 999",
       [&](IOStream* s) {
         int32_t n = 2;
         ioFormat(s, "l", &n);
         entry(s, 1, -5, "Low");
         entry(s, 1, 999, "High");
       },
       0},
      {"16 name characters without an end",
       [&](IOStream* s) {
         int32_t n = 1;
         ioFormat(s, "l", &n);
         entry(s, 1, 0, "ABCDEFGHIJKLMNOPQ");
       },
       0},
      {"negative count", [](IOStream* s) { int32_t n = -3; ioFormat(s, "l", &n); }, errBadData},
      {"huge count", [](IOStream* s) { int32_t n = 0x7FFFFFFF; ioFormat(s, "l", &n); }, errBadData},
      {"more entries than the table",
       [&](IOStream* s) {
         int32_t n = 300;
         ioFormat(s, "l", &n);
         for (int i = 0; i < 300; ++i) entry(s, 1, i, "Full");
       },
       0},
      {"truncated",
       [&](IOStream* s) {
         // The count promises two entries, but the second one stops after its first 4 bytes.
         int32_t n = 2;
         ioFormat(s, "l", &n);
         entry(s, 1, 0, "One");
         int32_t half = 0;
         ioFormat(s, "l", &half);
       },
       errBadData},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(stream(kIoWrite, c.write), 0) << c.what;
    ColorTable* t = ctabNew();
    int32_t rc = stream(kIoRead, [&](IOStream* s) { ctabIO(t, s); });
    // The stream engine reports a read past the end with its own code.
    if (c.result == errBadData && rc != errBadData) EXPECT_LT(rc, 0) << c.what;
    else EXPECT_EQ(rc, c.result) << c.what;
    // The table must come out with its full 256 entries whatever count the record claimed, even
    // when the read was aborted.
    EXPECT_EQ(t->count, kCtabEntries) << c.what;
    for (int32_t i = 0; i < kCtabEntries; ++i) EXPECT_EQ(t->entries[i].name[kColorNameMax], '\0') << c.what;
    // The results are dropped on purpose: the sweep only has to get through IDs beyond both ends
    // of the map. GetIDColor takes no table and goes through the current one, so only
    // ctabIdToIndex exercises t here.
    for (int32_t id = -10; id < 1100; ++id) ctabIdToIndex(t, id), GetIDColor(id);
    ctabFree(t);
  }
  // The IDs outside the map have no slot; every other ID keeps its own.
  ASSERT_EQ(stream(kIoWrite, cases[0].write), 0);
  // In the first case entries 0 and 1 took the IDs -5 and 999. IDs 0 and 1 therefore belong to no
  // entry and give -1, while entry 2, which the record did not reach, still answers to ID 2.
  ColorTable* t = ctabNew();
  ASSERT_EQ(stream(kIoRead, [&](IOStream* s) { ctabIO(t, s); }), 0);
  EXPECT_EQ(ctabIdToIndex(t, 0), -1);
  EXPECT_EQ(ctabIdToIndex(t, 1), -1);
  EXPECT_EQ(ctabIdToIndex(t, 2), 2);
  EXPECT_EQ(ctabIdToIndex(t, 999), -1);
  ctabFree(t);
}

TEST_F(CtabTest, PreferenceVariablesTravelOnlyWithThePreferencesDocument) {
  const DocVarFn invert = docVarFind("$INVERTBKGRND");
  const DocVarFn names = docVarFind("$COLORTBL");
  // Both handlers are called directly by the lambdas below, so a missing one must end the test
  // here.
  ASSERT_TRUE(invert && names);
  auto rename = [](const char* name) {
    const std::string script = "[/number 13] aColorFind pop /name (" + std::string(name) + ") put";
    ASSERT_EQ(feExecute(script.c_str()), 0);
  };
  // The handlers serve both directions, and the stream's flags tell them whether to write or read.
  // Their values lie one after the other in the file, so save and load must call them in the same
  // order.
  auto save = [&](uint32_t flags) {
    return stream(kIoWrite | flags, [&](IOStream* s) {
      invert("$INVERTBKGRND", nullptr, s);
      names("$COLORTBL", nullptr, s);
    });
  };
  auto load = [&](uint32_t flags) {
    return stream(kIoRead | flags, [&](IOStream* s) {
      invert("$INVERTBKGRND", nullptr, s);
      names("$COLORTBL", nullptr, s);
    });
  };
  ctabSetInverted(true);
  rename("Picked");
  // kIoSaveCopy marks the stream as the preferences document. The settings are then changed before
  // each load, so that a restored value can be told from one that was never touched.
  ASSERT_EQ(save(kIoSaveCopy), 0);
  ctabSetInverted(false);
  rename("Other");
  ASSERT_EQ(load(0), 0);  // another document's values are read and dropped
  EXPECT_FALSE(ctabInverted());
  EXPECT_STREQ(ctabColorentName(13), "Other");
  ASSERT_EQ(load(kIoSaveCopy), 0);
  EXPECT_TRUE(ctabInverted());
  EXPECT_STREQ(ctabColorentName(13), "Picked");
  EXPECT_STREQ(ctabColorentName(1), "red");
  // Other documents carry no names.
  ASSERT_EQ(save(0), 0);
  rename("Third");
  ASSERT_EQ(load(kIoSaveCopy), 0);
  EXPECT_STREQ(ctabColorentName(13), "Third");
}

TEST_F(CtabTest, IntegerVectors) {
  int32_t a[3] = {1, -5, 7}, b[3] = {4, 2, 7}, out[3];
  EXPECT_EQ(ivectSub(3, a, b, out), out);
  EXPECT_EQ((std::array<int32_t, 3>{out[0], out[1], out[2]}), (std::array<int32_t, 3>{-3, -7, 0}));
  // Source and destination are the same vector, so the function must work in place.
  ivectAbs(3, out, out);
  EXPECT_EQ((std::array<int32_t, 3>{out[0], out[1], out[2]}), (std::array<int32_t, 3>{3, 7, 0}));
  ivectAbsDiff(3, b, a, out);
  EXPECT_EQ((std::array<int32_t, 3>{out[0], out[1], out[2]}), (std::array<int32_t, 3>{3, 7, 0}));
  // Works component by component: the smaller values go to the first vector and the larger ones to
  // the second. Here each component of a is at most that of b, so the two end up exchanged, and
  // the copy below sees the new a.
  ivectMinMax(3, b, a);
  EXPECT_EQ((std::array<int32_t, 3>{b[0], b[1], b[2]}), (std::array<int32_t, 3>{1, -5, 7}));
  EXPECT_EQ((std::array<int32_t, 3>{a[0], a[1], a[2]}), (std::array<int32_t, 3>{4, 2, 7}));
  ivectCopy(3, a, out);
  EXPECT_EQ((std::array<int32_t, 3>{out[0], out[1], out[2]}), (std::array<int32_t, 3>{4, 2, 7}));
}

}  // namespace
