/*
 * Checks that a damaged image is refused and not started from. SetUp writes one intact image and
 * keeps its bytes; the tests cut or alter copies of them, or register other operators, and restart
 * the interpreter from the result. A refusal has to return FE_IOERROR, log one message and delete
 * the file, while an absent file gives another code and no message.
 */
#include <cstring>
#include <functional>

#include "image_fixture.h"

namespace imagetest {
namespace {

class FeImageDamage : public FeImage {
 protected:
  std::string good;
  FeObj op{};
  std::string stringElem;  // the array's string element, 10-byte form

  void SetUp() override {
    FeImage::SetUp();
    FeObj arr, d;
    FeObj elems[3] = {feTestStr("unique-bytes"), feTestInt(9), {}};
    ASSERT_EQ(feDictGetName(&systemdict, "tNeg", &op), 0);
    elems[2] = op;
    uint8_t raw[10];
    feBEncodeObj(&elems[0], raw);
    stringElem.assign(reinterpret_cast<char*>(raw), 10);
    ASSERT_EQ(feMakeArray(&arr, elems, 3), 0);
    ASSERT_EQ(feMakeDict(&d, 8), 0);
    ASSERT_EQ(feDictPutName(&d, "arr", &arr), 0);
    def("d", d);
    def("arr", arr);
    ASSERT_EQ(feBWrite(image.c_str()), 0);
    good = slurp(image);
  }

  // A damaged image is refused with the message and deleted.
  void expectRefused(const std::string& bytes, const std::string& what) {
    // The file is written anew on each call because a refusal deletes it, and the errors are
    // cleared because the list outlives a restart.
    spill(image, bytes);
    errors().clear();
    EXPECT_EQ(restart(image), FE_IOERROR) << what;
    ASSERT_EQ(errors().size(), 1u) << what;
    EXPECT_EQ(errors()[0], "FUnable to Read FEB file!") << what;
    EXPECT_FALSE(std::filesystem::exists(image)) << what;
  }
  size_t find(const std::string& needle) {
    size_t at = good.find(needle);
    EXPECT_NE(at, std::string::npos);
    return at;
  }
};

TEST_F(FeImageDamage, TruncatedAnywhere) {
  // Every cut inside the header and the name table's start, then a spread
  // through the rest.
  std::vector<size_t> cuts;
  for (size_t n = 0; n < 60; ++n) cuts.push_back(n);
  // The step grows with the image: 1940 bytes give 1 + 20 = 21, so this loop adds 90 cuts.
  for (size_t n = 60; n < good.size(); n += 1 + good.size() / 97) cuts.push_back(n);
  // The stride can step over the cut that loses just the last byte.
  cuts.push_back(good.size() - 1);
  for (size_t n : cuts) expectRefused(good.substr(0, n), "cut at " + std::to_string(n));
}

TEST_F(FeImageDamage, BadFieldsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  auto at = [&](const std::string& needle) { return find(needle); };
  // The length 6 is passed because the literal contains zero bytes. Bytes 2 to 5 are the count,
  // low byte first: 0x0c is the 12 characters, 0x40 makes it 64, 0x0b makes it 11, and 0x7f in
  // byte 5 makes it 2130706444.
  std::string strRecord = std::string("\x0e\x00\x0c\x00\x00\x00", 6) + "unique-bytes";
  uint8_t opRaw[10];
  feBEncodeObj(&op, opRaw);
  std::string opBytes(reinterpret_cast<char*>(opRaw), 10);
  // In an encoded name or operator, byte 1 is the high half of the index, so 0x7f gives at least
  // 32512. Byte 8 is the type code.
  const Case cases[] = {
      {"other product in the marker", [](std::string& b) { b[8] = 'X'; }},
      {"other version", [](std::string& b) { b[35] ^= 1; }},
      {"string count past its body", [&](std::string& b) { b[at(strRecord) + 2] = 0x40; }},
      {"string count short", [&](std::string& b) { b[at(strRecord) + 2] = 0x0b; }},
      {"huge count", [&](std::string& b) { b[at(strRecord) + 5] = 0x7f; }},
      {"operator index past the table", [&](std::string& b) { b[at(opBytes) + 1] = 0x7f; }},
      {"type code 13", [&](std::string& b) { b[at(opBytes) + 8] = 0x0d; }},
      {"file value", [&](std::string& b) { b[at(opBytes) + 8] = 0x0c; }},
      {"name index past the names",
       [&](std::string& b) {
         // The key /arr in the dictionary slots: the first name value whose
         // index is the name's.
         uint8_t raw[10];
         // The name is looked up in the interpreter that the preceding case left, so its index
         // there has to equal the one in good, or the search finds nothing.
         FeObj k = feTestName("arr");
         feBEncodeObj(&k, raw);
         b[at(std::string(reinterpret_cast<char*>(raw), 10)) + 1] = 0x7f;
       }},
      {"view past its body", [&](std::string& b) { b[at(stringElem) + 6] = 0x0d; }},
      // The first record's word: one more name than the chains hold.
      {"name count past the chains", [](std::string& b) { b[37 + 6] = static_cast<char>(b[37 + 6] + 1); }},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    // Storing a byte that was already there would leave an intact image.
    ASSERT_TRUE(bytes != good) << c.what;
    expectRefused(bytes, c.what);
  }
}

TEST_F(FeImageDamage, AnotherRegistrationListIsRefusedAfterTheInits) {
  spill(image, good);
  errors().clear();
  EXPECT_EQ(restart(image,
                    [] {
                      pointClass = objClassDefD("pointcls", 0, pointMethod);
                      feInstallOpDS<tAdd>("tAdd", "II#I");
                      feInstallOpDS<tNeg>("tNeg", "I#I");
                      feInstallOpDS<tNeg>("tNeg2", "I#I");
                      feImageInit();
                    }),
            FE_IOERROR);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "FUnable to Read FEB file!");
  EXPECT_FALSE(std::filesystem::exists(image));
}

TEST_F(FeImageDamage, MissingFileIsNotDamage) {
  errors().clear();
  EXPECT_EQ(restart(dir + "/none.feb"), FE_INVALIDFILEACCESS);
  EXPECT_TRUE(errors().empty());
}

}  // namespace
}  // namespace imagetest
