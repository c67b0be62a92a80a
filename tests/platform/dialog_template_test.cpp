// The template reader: what the builder writes reads back whole, and corrupt
// blocks are refused with a reason, each one copied into a buffer of exactly
// its size so that ASan catches any read past the end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/src/dialog_template.h"

namespace {

using platform::dialogs::readTemplate;
using platform::dialogs::Template;

// One item names its class by atom and the other by string, and one coordinate is negative, so
// both class forms and signed reading are covered. The offsets patched in CorruptBlocksAreRefused
// depend on this exact layout.
std::vector<BYTE> sample() {
  platform::DialogTemplateBuilder b(WS_POPUP | WS_CAPTION, 1, 2, 120, 60, "Printing", 8, "MS Sans Serif");
  b.item(kDlgAtomStatic, "Print in progress", -1, SS_CENTER, 0, 10, 120, 10);
  b.item("combobox", "", 7, CBS_DROPDOWNLIST, -5, 20, 40, 60);
  return b.bytes();
}

bool readExact(const std::vector<BYTE>& bytes, Template* t, std::string* why) {
  // An allocation of exactly the block's size: the reader may not look past it.
  std::unique_ptr<BYTE[]> copy(new BYTE[bytes.size() ? bytes.size() : 1]);
  // An empty vector may give a null data pointer, which memcpy must not be handed even for zero
  // bytes. The span still gets the true length, 0, although one byte was allocated.
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  return readTemplate(std::span<const BYTE>(copy.get(), bytes.size()), t, why);
}

// Overwrites two bytes in little-endian order without growing the vector, so at + 1 must lie
// inside it: 0xFFF0 is stored as F0 FF.
void putWord(std::vector<BYTE>& b, size_t at, WORD v) {
  b[at] = static_cast<BYTE>(v & 0xFF);
  b[at + 1] = static_cast<BYTE>(v >> 8);
}

TEST(DialogTemplate, BuilderOutputReadsBack) {
  Template t;
  std::string why;
  ASSERT_TRUE(readExact(sample(), &t, &why)) << why;
  EXPECT_EQ(t.title, "Printing");
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.face, "MS Sans Serif");
  EXPECT_EQ(t.cx, 120);
  ASSERT_EQ(t.items.size(), 2u);
  EXPECT_EQ(t.items[0].className, "static");
  EXPECT_EQ(t.items[0].text, "Print in progress");
  // The id -1 is kept as an unsigned 16-bit word and reads back as 0xFFFF, while the coordinate -5
  // below comes back signed.
  EXPECT_EQ(t.items[0].id, 0xFFFF);
  EXPECT_EQ(t.items[1].className, "combobox");
  EXPECT_EQ(t.items[1].x, -5);
  EXPECT_EQ(t.items[1].id, 7);
}

TEST(DialogTemplate, CorruptBlocksAreRefused) {
  const std::vector<BYTE> good = sample();
  // Being a constant, it can be used in the lambdas below without a capture, and they need to be
  // captureless to convert to the plain function pointer in Case.
  const size_t titleAt = 22;  // header 18, no menu 2, dialog class 2
  struct Case {
    const char* name;
    std::vector<BYTE> (*make)(const std::vector<BYTE>&);
    // Null means that only the refusal is checked, not its reason.
    const char* why;
  };
  // Each case changes a copy of the good block in one respect. The two title cuts keep 6 bytes,
  // three whole UTF-16 characters, and 5 bytes, two characters and a half.
  const Case cases[] = {
      {"empty", [](const std::vector<BYTE>&) { return std::vector<BYTE>{}; }, "shorter than a template header"},
      {"header cut", [](const std::vector<BYTE>& g) { return std::vector<BYTE>(g.begin(), g.begin() + 17); },
       "shorter than a template header"},
      {"item count past the end",
       [](const std::vector<BYTE>& g) {
         auto b = g;
         // The item count follows the two 4-byte style fields, at offset 8.
         putWord(b, 8, 0xFFFF);
         return b;
       },
       "item count past the end"},
      {"one item too many",
       [](const std::vector<BYTE>& g) {
         auto b = g;
         // Claims three items where two exist. The small count gets past the check on the count
         // itself, so the refusal has to come from reading the third item.
         putWord(b, 8, 3);
         return b;
       },
       "item runs past the end"},
      {"unterminated title",
       [](const std::vector<BYTE>& g) { return std::vector<BYTE>(g.begin(), g.begin() + titleAt + 6); },
       "title runs past the end"},
      {"title cut in a character",
       [](const std::vector<BYTE>& g) { return std::vector<BYTE>(g.begin(), g.begin() + titleAt + 5); },
       "title runs past the end"},
      {"unterminated class",
       [](const std::vector<BYTE>& g) {
         // The first 20 bytes are the header and the empty menu. The class that follows is "xy" in
         // UTF-16 with no terminator.
         std::vector<BYTE> b(g.begin(), g.begin() + 20);
         for (BYTE c : {BYTE{'x'}, BYTE{0}, BYTE{'y'}, BYTE{0}}) b.push_back(c);
         return b;
       },
       "class name runs past the end"},
      {"unterminated item class",
       [](const std::vector<BYTE>& g) {
         // The second item names its class by string; cut inside it.
         auto b = g;
         // Ten bytes off the end reach back past the second item's empty text into its class
         // string.
         size_t at = b.size() - 10;
         return std::vector<BYTE>(b.begin(), b.begin() + static_cast<long>(at));
       },
       nullptr},
      {"negative dialog width",
       [](const std::vector<BYTE>& g) {
         auto b = g;
         // The width is at offset 14; 0xFFF0 read as a signed word is -16.
         putWord(b, 14, 0xFFF0);
         return b;
       },
       "dialog size out of range"},
      {"negative item height",
       [](const std::vector<BYTE>& g) {
         auto b = g;
         // The first item starts at the first 4-byte boundary after the font.
         size_t at = titleAt + 2 * (std::strlen("Printing") + 1) + 2 + 2 * (std::strlen("MS Sans Serif") + 1);
         // The sum is 22 + 18 + 2 + 28 = 70 (title, point size, face name), which rounds up to 72.
         at = (at + 3) & ~size_t{3};
         // Within an item the height is at offset 14, after two 4-byte styles, x, y and width.
         // 0x8000 is -32768 as a signed word.
         putWord(b, at + 14, 0x8000);
         return b;
       },
       "item size out of range"},
      {"unknown class atom",
       [](const std::vector<BYTE>& g) {
         auto b = g;
         size_t at = titleAt + 2 * (std::strlen("Printing") + 1) + 2 + 2 * (std::strlen("MS Sans Serif") + 1);
         at = (at + 3) & ~size_t{3};
         // Offset 18 of the item holds the 0xFFFF that announces an atom, and offset 20 the atom
         // itself.
         putWord(b, at + 20, 0x0099);
         return b;
       },
       "item class atom not known"},
      {"extended template",
       [](const std::vector<BYTE>& g) {
         auto b = g;
         // An extended template begins with version 1 and the signature 0xFFFF, where a plain one
         // has its style.
         putWord(b, 0, 1);
         putWord(b, 2, 0xFFFF);
         return b;
       },
       "extended templates are not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Template t;
    // A marker that must survive: a refused block leaves the caller's Template as it was.
    t.title = "untouched";
    std::string why;
    EXPECT_FALSE(readExact(c.make(good), &t, &why));
    if (c.why) EXPECT_EQ(why, c.why);
    EXPECT_EQ(t.title, "untouched");
  }
  // Every shorter cut of a good block is refused, none read past its end.
  for (size_t n = 0; n < good.size(); ++n) {
    Template t;
    std::string why;
    EXPECT_FALSE(readExact(std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(n)), &t, &why)) << n;
  }
}

TEST(DialogTemplate, CorruptTemplatesCreateNoDialog) {
  std::vector<BYTE> bytes = sample();
  putWord(bytes, 8, 0x7FFF);
  // The block carries a pointer and a length, so the vector has to outlive the calls below.
  DLGTEMPLATEA block{bytes.data(), bytes.size()};
  EXPECT_FALSE(CreateDialogIndirectParamA(HINSTANCE{}, &block, HWND{}, nullptr, 0));
  // The modal form reports failure as -1, since 0 can be a dialog's own result.
  EXPECT_EQ(DialogBoxIndirectParamA(HINSTANCE{}, &block, HWND{}, nullptr, 0), -1);
  EXPECT_FALSE(CreateDialogIndirectParamA(HINSTANCE{}, nullptr, HWND{}, nullptr, 0));
}

}  // namespace
