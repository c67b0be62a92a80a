// Cursor slots and script-made cursors: the fallbacks of uiSetCursor, the
// pictures "aCursor" makes, "aUseCursor" replacing a slot's cursor, and a
// cursor's record in the compiled script image.
#include "ui/cursor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fe/class.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/newbio.h"
#include "fe/op.h"
#include "fe/string.h"
#include "tests/kit/checker.h"
#include "tests/ui/ui_fixture.h"

namespace {

namespace pt = platform::testing;

// 16 rows of two bytes.
constexpr char kPicture[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

class CursorTest : public UiScriptTest {
 protected:
  // A null handle stands for "nothing shown yet", so the helper can be called before the first
  // cursor call without reading the back of an empty history.
  static HCURSOR shown() { return pt::cursorHistory().empty() ? HCURSOR{} : pt::cursorHistory().back(); }
  // The record a script value holds, made by "aCursor" and kept as /kxc.
  static CursorObj* make(const std::string& pairs) {
    // A `def` leaves nothing on the stack, so success is the empty string; anything else is an
    // error text such as "error 269".
    if (run("/kxc " + pairs + " aCursor def") != "") return nullptr;
    FeObj v;
    if (feDictGetName(&feUserDict, "kxc", &v) != 0) return nullptr;
    // The pointer handed out is not counted. It holds only while /kxc keeps the object, so a
    // second make or a put of null over /kxc ends its use.
    auto* c = feIs(&v, FeType::Instance) ? static_cast<CursorObj*>(v.inst) : nullptr;
    feFree(&v);  // the dictionary holds it
    return c;
  }
};

TEST_F(CursorTest, SetCursorFallsBackToTheCurrentSlotThenTheArrow) {
  // Before the test sets anything, the arrow is already both the current slot and the cursor on
  // show.
  EXPECT_EQ(uiGetCursor(), kCursorArrow);
  EXPECT_EQ(pt::systemCursorId(shown()), 32512);
  struct Case {
    int32_t asked, used, systemId;
  };
  // The rows share one state and must stay in this order, since a fallback depends on the row
  // before. Slot 99 gives the cross while the cross is current; asking for the empty slot 2 then
  // makes the arrow current, and the same 99 gives the arrow.
  const Case cases[] = {
      {kCursorCross, kCursorCross, 32515},  // a filled slot
      {99, kCursorCross, 32515},            // beyond the table: the current one
      {-1, kCursorCross, 32515},            // shown again
      {2, kCursorArrow, 32512},             // the empty slot
      {99, kCursorArrow, 32512},            // beyond, with the arrow current
      {kCursorWait, kCursorWait, 32514},    {kCursorSizeNESW, kCursorSizeNESW, 32643},
      {0, kCursorArrow, 32512},
  };
  for (const Case& c : cases) {
    // Counting the history, and not only comparing the last handle, catches a call that skips
    // showing because the cursor is unchanged, as in the rows for 99 and -1.
    const size_t before = pt::cursorHistory().size();
    EXPECT_EQ(uiSetCursor(c.asked), c.used) << c.asked;
    EXPECT_EQ(uiGetCursor(), c.used) << c.asked;
    EXPECT_EQ(pt::cursorHistory().size(), before + 1) << "every call shows a cursor";
    EXPECT_EQ(pt::systemCursorId(shown()), c.systemId) << c.asked;
  }
}

TEST_F(CursorTest, CursorMakesASixteenBySixteenPictureInTheTopLeftCorner) {
  // The /mask text is accepted but leaves no trace in the image compared below.
  CursorObj* c = make(std::string("[/data (") + kPicture + ") /mask (ignored) /x 3 /y 5]");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width, 32);
  EXPECT_EQ(c->hotX, 3);
  EXPECT_EQ(c->hotY, 5);
  // The image is 32 rows of four bytes, the picture 16 rows of two. Row r goes to bytes r*4 and
  // r*4+1 and the rest stays zero: row 1, "CD", lands at 4 and 5, and row 15, "45", at 60 and 61.
  std::array<uint8_t, 128> want{};
  for (int row = 0; row < 16; ++row) {
    want[static_cast<size_t>(row * 4)] = static_cast<uint8_t>(kPicture[row * 2]);
    want[static_cast<size_t>(row * 4 + 1)] = static_cast<uint8_t>(kPicture[row * 2 + 1]);
  }
  EXPECT_EQ(c->image, want);

  // One byte short of 32. The wrong length raises no error: the width stays 0, the image stays
  // blank, and the /x that follows is still applied.
  c = make("[/data (" + std::string(kPicture, 31) + ") /x 1]");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width, 0) << "a picture of another length is skipped";
  EXPECT_EQ(c->image, (std::array<uint8_t, 128>{}));
  EXPECT_EQ(c->hotX, 1);

  // /y was not given and reads as 0. /data is a key the object takes but does not read back, so it
  // fails with another error than a key it does not know.
  EXPECT_EQ(run("kxc /x get kxc /y get"), "1 0");
  EXPECT_EQ(run("kxc /data get"), "error 269");
  EXPECT_EQ(run("kxc /colour get"), "error 265");
}

TEST_F(CursorTest, BadArgumentsAreRefused) {
  // The first row has three items, a key without its value. The next two give a dictionary and a
  // number where the array of pairs is due, and the last gives aUseCursor a plain dictionary in
  // place of an object.
  const struct {
    const char* script;
    const char* result;
  } cases[] = {
      {"[/x 1 /y] aCursor", "error 280"},
      {"<< /x 1 >> aCursor", "error 269"},
      {"5 aCursor", "error 269"},
      {"[/x 1 /colour 2] aCursor", "error 265"},  // the half-made object is freed
      {"[/x (one)] aCursor", "error 269"},
      {"13 << /x 1 >> aUseCursor", "error 269"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.script), c.result) << c.script;
}

// The built-in's own refusals are not raised: nothing changes.
TEST_F(CursorTest, UseCursorIgnoresAnotherClassAndANegativeSlot) {
  // The header is static storage and must not be freed when the dictionary lets go of it. A count
  // of 255 marks a permanent object, which releases leave alone.
  static ObjHeader other{objClassDefD("kxother", 0, [](void*, int32_t, intptr_t, intptr_t, intptr_t) { return 0; }),
                         255};
  FeObj v;
  feFobMake(&v, &other);
  ASSERT_EQ(feDictPutName(&feUserDict, "kxother", &v), 0);
  feFree(&v);
  const HCURSOR before = cursorHandle(kCursorCross);
  // Two calls in one script: an object of another class for slot 13, the cross's slot, then a real
  // cursor object for slot -1. Both must consume their operands and raise nothing, or the result
  // would not be empty.
  EXPECT_EQ(run("13 kxother aUseCursor -1 [] aCursor aUseCursor"), "");
  EXPECT_EQ(cursorHandle(kCursorCross), before);
  EXPECT_EQ(pt::systemCursorId(before), 32515);
}

TEST_F(CursorTest, UseCursorReplacesTheCurrentSlotsCursorAtOnce) {
  // Slot 13 has to be the current one here, because only then does replacing its cursor also
  // change what is shown; slot 40 below is the opposite case.
  ASSERT_EQ(uiSetCursor(kCursorCross), kCursorCross);
  HCURSOR system = cursorHandle(kCursorCross);
  ASSERT_TRUE(make(std::string("[/data (") + kPicture + ") /x 3 /y 5]"));
  ASSERT_EQ(run("13 kxc aUseCursor"), "");
  HCURSOR first = cursorHandle(kCursorCross);
  EXPECT_EQ(shown(), first) << "the current slot changes at once";
  pt::CursorImage image;
  ASSERT_TRUE(pt::createdCursor(first, &image));
  EXPECT_EQ(std::make_pair(image.width, image.height), std::make_pair(32, 32));
  EXPECT_EQ(std::make_pair(image.hotX, image.hotY), std::make_pair(3, 5));
  // With an AND plane of all ones, a zero XOR bit keeps the screen pixel and a set bit inverts it.
  // 32 rows of four bytes make the 128.
  EXPECT_EQ(image.andPlane, std::vector<uint8_t>(128, 0xFF)) << "set pixels invert the screen";
  // Bytes 0 and 60 begin rows 0 and 15 of the picture, so these two checks cover its first and
  // last row: 15*4 is 60, and character 30 of the picture is '4'.
  EXPECT_EQ(image.xorPlane[0], 'A');
  EXPECT_EQ(image.xorPlane[60], '4');
  EXPECT_EQ(pt::systemCursorId(system), 32515) << "a system cursor is never destroyed";

  // The same object again changes nothing; a put rebuilds the slot's cursor.
  const size_t before = pt::cursorHistory().size();
  // The history is the witness: had the slot been rebuilt for the same object, another cursor
  // would have been shown.
  ASSERT_EQ(run("13 kxc aUseCursor"), "");
  EXPECT_EQ(pt::cursorHistory().size(), before);
  // The put goes to the object, not to the slot, yet the slot that uses it must follow with a new
  // handle whose hot spot is 7 instead of 3.
  ASSERT_EQ(run("kxc /x 7 put"), "");
  HCURSOR second = cursorHandle(kCursorCross);
  EXPECT_FALSE(pt::createdCursor(first, nullptr)) << "the replaced cursor is destroyed";
  ASSERT_TRUE(pt::createdCursor(second, &image));
  EXPECT_EQ(image.hotX, 7);
  EXPECT_EQ(shown(), second);

  // A slot elsewhere grows the table and leaves the current cursor alone.
  ASSERT_EQ(run("40 kxc aUseCursor"), "");
  EXPECT_EQ(shown(), second);
  // Returning 40 shows that the slot now exists; a slot beyond the table would have fallen back to
  // the current one.
  EXPECT_EQ(uiSetCursor(40), 40);
  EXPECT_TRUE(pt::createdCursor(shown(), nullptr));

  // Freed, the object leaves the slots; they keep their cursors.
  ASSERT_EQ(run("userdict /kxc null put"), "");
  EXPECT_EQ(uiSetCursor(kCursorCross), kCursorCross);
  EXPECT_EQ(shown(), second);
  ASSERT_EQ(run("13 null aUseCursor"), "");
  EXPECT_EQ(cursorHandle(kCursorCross), second) << "a null object keeps the slot's cursor";
}

// ---- The compiled image -----------------------------------------------------------------------

TEST(CursorRecord, EncodesFieldByFieldLittleEndian) {
  CursorObj c{};
  c.cls = 0x1234;
  c.ref = 2;
  c.flags = 0x80;
  c.width = 32;
  c.hotX = 0x0102;
  c.hotY = 0xFFFF;
  // Steps of 3 wrap in a byte, so the last one is 381 - 256 = 125. Neighbouring bytes differ,
  // which makes an image shifted by one position fail the comparison.
  for (size_t k = 0; k < c.image.size(); ++k) c.image[k] = static_cast<uint8_t>(k * 3);
  std::array<uint8_t, kCursorRecordSize> bytes{};
  cursorEncode(c, bytes);
  const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 10);
  // Class, width and hot spot take two bytes each, low byte first, while count and flags take one
  // each. That makes ten bytes, and the 128 of the image follow at offset 10.
  EXPECT_EQ(head, (std::vector<uint8_t>{0x34, 0x12, 2, 0x80, 32, 0, 0x02, 0x01, 0xFF, 0xFF}));
  EXPECT_EQ(bytes[10 + 127], static_cast<uint8_t>(127 * 3));
  CursorObj back{};
  cursorDecode(bytes, &back);
  EXPECT_EQ(back.flags, c.flags);
  EXPECT_EQ(back.width, c.width);
  EXPECT_EQ(back.hotX, c.hotX);
  EXPECT_EQ(back.hotY, c.hotY);
  EXPECT_EQ(back.image, c.image);
  EXPECT_EQ(back.ref, 1) << "the value read is its one holder";
}

// Writes an image holding a cursor and starts a new interpreter from it, the
// cursor class registered before the read as the reader needs.
// Ends the interpreter this test started, as a restart does.
void closeInterpreter() {
  // The dictionary goes first, while the class table still stands, because it may hold instances
  // such as the cursor. The global is then cleared so that it no longer names freed contents.
  feFree(&feSystemDict);
  feSystemDict = FeObj{};
  feStacksClose();
  feImageClose();
  objClassClose();
  feOpTableFree();
  feNameClose();
}

TEST(CursorRecord, ACursorInTheImageReadsBackEqual) {
  // The process id keeps test processes running side by side out of each other's directory.
  const std::string dir = ::testing::TempDir() + "kxcursorimg_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/Kestrune.feb";
  feStacksInit();
  ASSERT_EQ(feMakeDict(&feSystemDict, 16), 0);
  feEnterOps = true;
  cursorClassInit();
  cursorInit();
  FeObj pairs, made;
  // These are the items of the script array [/data (...) /x 9 /y 11], built by hand because the
  // operator's function is called directly here, without running a script.
  FeObj items[6];
  feMakeName(&items[0], "data", 4);
  feMakeString(&items[1], kPicture, 32);
  feMakeName(&items[2], "x", 1);
  feMakeInt(&items[3], 9);
  feMakeName(&items[4], "y", 1);
  feMakeInt(&items[5], 11);
  ASSERT_EQ(feMakeArray(&pairs, items, 6), 0);
  void* rec = nullptr;
  ASSERT_EQ(cursorOpCursor(&pairs, &rec), 0);
  feFree(&pairs);
  feFobMake(&made, rec);
  // A copy by value, since the object itself is gone once the first interpreter is closed and the
  // comparison comes after that.
  const CursorObj written = *static_cast<CursorObj*>(rec);
  ASSERT_EQ(feDictPutName(&feSystemDict, "kxcur", &made), 0);
  feFree(&made);
  feImageInit();
  ASSERT_EQ(feBWrite(path.c_str()), 0);

  // The records as another program sees them.
  const std::string decoder =
      "import struct,sys\n"
      "b=open(sys.argv[1],'rb').read()\n"
      "i=b.index(struct.pack('<HI',10,1)+b'cursor\\0\\0')+14\n"
      "t,n,s=struct.unpack_from('<HII',b,i); i+=10\n"
      "t2,n2=struct.unpack_from('<HI',b,i); i+=6\n"
      "f=struct.unpack_from('<HBBHHH',b,i)\n"
      "print(t,n,s,t2,n2,f[3],f[4],f[5],b[i+10],b[i+11],b[i+14])\n";
  const checker::Run decoded = checker::python({"-c", decoder, path});
  KX_EXPECT_CHECKER(decoded);
  // The search ends after the class name's 14 bytes. The next heads give 11, 1, 138 and 12, 1,
  // where 138 is the ten header bytes plus 128 of image. Then come width 32, hot spot 9 and 11,
  // and image bytes 0, 1 and 4: 'A', 'B' and, from the second row, 'C'.
  EXPECT_EQ(decoded.out, "11 1 138 12 1 32 9 11 65 66 67\n");

  // Start again from the image.
  closeInterpreter();
  feStacksInit();
  // The new dictionary starts empty, so a kxcur found after the read can only have come from the
  // image.
  ASSERT_EQ(feMakeDict(&feSystemDict, 8), 0);
  cursorClassInit();
  ASSERT_EQ(feBRead(path.c_str()), 0);
  FeObj back;
  ASSERT_EQ(feDictGetName(&feSystemDict, "kxcur", &back), 0);
  ASSERT_TRUE(feIs(&back, FeType::Instance));
  const auto* read = static_cast<const CursorObj*>(back.inst);
  EXPECT_EQ(read->cls, cursorClass());
  EXPECT_EQ(read->ref, 2) << "the dictionary's and this test's";
  EXPECT_EQ(read->width, written.width);
  EXPECT_EQ(std::make_pair(read->hotX, read->hotY), std::make_pair(written.hotX, written.hotY));
  EXPECT_EQ(read->image, written.image);
  // This test's own hold is given back before the interpreter closes, leaving the dictionary's as
  // the last.
  feFree(&back);

  closeInterpreter();
  std::filesystem::remove_all(dir);
}

}  // namespace
