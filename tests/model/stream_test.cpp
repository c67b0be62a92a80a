// The document stream: element encodings as byte tables, the file layout,
// records and long records, the class table, safe replacement of the target,
// and corrupt input.
#include "model/stream.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "platform/testing.h"
#include "tests/golden_update.h"
#include "tests/kit/checker.h"
#include "stream_classes.h"

namespace fs = std::filesystem;
namespace pt = platform::testing;
using namespace stream_classes;
using Bytes = std::vector<uint8_t>;

namespace {

// Both collectors stand at namespace scope because the seam lambdas in SetUp capture nothing;
// SetUp empties them for each test.
std::string logged;
std::vector<std::string> panics;

// Digits are taken in pairs, and blanks may stand only between pairs, so "40 64" and "4064" give
// the same two bytes.
Bytes hex(const char* text) {
  Bytes out;
  for (const char* p = text; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

// A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
// comparison.
Bytes fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void putFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t be32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void setBe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Points segment `seg` of the file at `data`, appended.
void replaceSegment(Bytes& b, int seg, const Bytes& data) {
  // Segment offsets are 32-bit words from byte 8 on: segment 1 is at 12, segment 5 at 28. The
  // offset is taken before the append, so it names the first new byte. The old segment's bytes
  // stay in the file, but nothing points at them.
  setBe32(b, 8 + 4 * static_cast<size_t>(seg), static_cast<uint32_t>(b.size()));
  b.insert(b.end(), data.begin(), data.end());
}

// Builds lengths and counts for hand-made records without using the engine's writer. Low bytes are
// split off until the rest fits -16 to 15; the lead byte then combines that rest with the number
// of bytes that follow. For 2049 (0x801) the byte 01 is taken, 8 is left, and the result is 48 01.
Bytes varint(int32_t v) {
  Bytes out;
  if (v >= -64 && v <= 63) return {static_cast<uint8_t>(v)};
  uint8_t taken[4];
  int k = 0;
  do {
    taken[k++] = static_cast<uint8_t>(v);
    // The shift keeps the sign, so a negative value shrinks towards -1: -65 gives the byte BF and
    // the rest -1, whose lead byte is FF ^ 40 = BF.
    v >>= 8;
  } while (k < 4 && (v < -16 || v > 15));
  out.push_back(static_cast<uint8_t>(v ^ (0x30 + 0x10 * k)));
  // The bytes were taken lowest first, but the file holds the highest first.
  for (int i = k - 1; i >= 0; --i) out.push_back(taken[i]);
  return out;
}

class Stream : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    char pattern[] = "/tmp/kxstreamXXXXXX";
    // mkdtemp fills in the X's of the local array and returns that same array, so the name is
    // copied into dir before the array goes away.
    dir = mkdtemp(pattern);
    logged.clear();
    panics.clear();
    pt::clearAnswers();
    logSeams.consoleWrite = [](const char* text, int32_t length) {
      logged.append(text, static_cast<size_t>(length));
      return true;
    };
    // Keeps only the text of an event; tests of refused formats count these entries.
    logSeams.uiEvent = [](int32_t, int64_t, int64_t, void* text) {
      panics.emplace_back(static_cast<const char*>(text));
      return 1;
    };
    // Vertices are interned in this table, so it has to exist before a test makes or reads a
    // point.
    vertexTableInit();
    registerClasses();
  }
  void TearDown() override {
    ioTablesReset();
    // Puts the hooks back, so a failing rename or a lock answer set by one test does not reach the
    // next.
    ioSeamsReset();
    vertexTableClose();
    logSeamsReset();
    fs::remove_all(dir);
  }

  std::string path(const char* name) const { return dir + "/" + name; }

  // Writes a stream through `body`; returns ioClose's result (or the abort's).
  int32_t write(const std::string& target, const std::function<void(IOStream*)>& body, int32_t version = 6,
                uint32_t flags = kIoWrite) {
    IoExit exit;
    IOStream* s = nullptr;
    try {
      int32_t r = ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), flags, version, &exit);
      // A failed open gives its code as the result and body never runs.
      if (r) return r;
      body(s);
      return ioClose(s);
    } catch (const IoAbort& abort) {
      // Streams nest in some tests, with decode called inside a write body. An abort that belongs
      // to another stream must not be taken for this one's.
      if (abort.exit != &exit) throw;
      EXPECT_EQ(s, nullptr);  // the abort freed the stream and cleared the owner's slot
      return abort.code;
    }
  }

  // The object data of a written file, end marker excluded.
  Bytes dataOf(const std::string& target) {
    Bytes b = fileBytes(target);
    // The word at byte 32 is the offset of segment 6, which begins where the object data end. Two
    // bytes less drops the marker FF FF. In an empty stream the offset is 66, so the range runs
    // from 64 to 64 and is empty.
    return Bytes(b.begin() + 64, b.begin() + be32(b, 32) - 2);
  }

  // Elements written outside a record carry no type or length, so the result is exactly the bytes
  // of the fields that body wrote.
  Bytes encode(const std::function<void(IOStream*)>& body) {
    std::string target = path("enc.kx6");
    EXPECT_EQ(write(target, body), 0);
    return dataOf(target);
  }

  // Runs `body` over a read stream whose object data are `data`.
  int32_t decode(const Bytes& data, const std::function<void(IOStream*)>& body) {
    std::string target = path("dec.kx6");
    // The bytes go in through "*c", which takes its count from the argument list and stores
    // characters unchanged. The data thus get a valid header, end marker and segments around them,
    // however odd they are themselves.
    EXPECT_EQ(write(target, [&](IOStream* s) {
                int32_t n = static_cast<int32_t>(data.size());
                ioFormat(s, "*c", n, reinterpret_cast<const char*>(data.data()));
              }),
              0);
    IoExit exit;
    IOStream* s = nullptr;
    try {
      int32_t r = ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoRead, 0, &exit);
      if (r) return r;
      // Outputs are captured by the caller; most tests ignore the returned code and judge by the
      // fields.
      body(s);
      return ioClose(s);
    } catch (const IoAbort& abort) {
      if (abort.exit != &exit) throw;
      return abort.code;
    }
  }
};

// ---- Elements -----------------------------------------------------------

TEST_F(Stream, IntegersAsVariableLengthBytes) {
  // The rows sit on the edges of each length. One byte covers -64 to 63. Two bytes reach 4095,
  // where the rest after FF is 15 and the lead is 0F ^ 40 = 4F; 4096 leaves 16, which no longer
  // fits, so a third byte is needed and the lead becomes 50.
  struct Case {
    int32_t value;
    const char* bytes;
  } cases[] = {
      {0, "00"},           {63, "3F"},          {64, "40 40"},       {-64, "C0"},
      {-65, "BF BF"},      {100, "40 64"},      {-100, "BF 9C"},     {0x100001, "60 10 00 01"},
      {2147483647, "70 7F FF FF FF"},           {-2147483647 - 1, "8F 80 00 00 00"},
      {4095, "4F FF"},     {4096, "50 10 00"},  {-1, "FF"},          {-4097, "AF EF FF"},
  };
  for (const Case& c : cases) {
    int32_t v = c.value;
    // ioFormat returns the number of bytes it produced, so the result must match the length of the
    // expected encoding.
    Bytes got = encode([&](IOStream* s) { EXPECT_EQ(ioFormat(s, "i", &v), static_cast<int32_t>(hex(c.bytes).size())); });
    EXPECT_EQ(got, hex(c.bytes)) << c.value;
    int32_t back = 0;
    // Written as 'i' and read as 'l': both characters share one encoding for a 32-bit field.
    decode(got, [&](IOStream* s) { ioFormat(s, "l", &back); });
    EXPECT_EQ(back, c.value) << c.bytes;
  }
}

TEST_F(Stream, IntegerWidthsSignExtendAndRoundTrip) {
  std::mt19937 rng(7);
  std::vector<int32_t> ints(2000);
  // Shifting by 0 to 31 bits spreads the values over all magnitudes, so short and long encodings
  // both occur, with either sign.
  for (int32_t& v : ints) v = static_cast<int32_t>(rng()) >> (rng() % 32);
  int8_t b[3] = {-128, 0, 127};
  uint16_t u = 0xFFFF;
  Bytes got = encode([&](IOStream* s) {
    int32_t n = static_cast<int32_t>(ints.size());
    ioFormat(s, "*i 3b s", n, ints.data(), b, &u);
  });
  std::vector<int32_t> back(ints.size());
  int8_t b2[3];
  int16_t s16 = 0;
  decode(got, [&](IOStream* s) {
    int32_t n = static_cast<int32_t>(back.size());
    // 'A' takes the repeat count from the arguments here, just as '*' did on the writing side.
    ioFormat(s, "A l 3b s", n, back.data(), b2, &s16);
  });
  EXPECT_EQ(back, ints);
  EXPECT_EQ(b2[0], -128);
  EXPECT_EQ(b2[2], 127);
  EXPECT_EQ(s16, -1);  // 's' is a signed 16-bit field whatever the caller's type
}

TEST_F(Stream, DoublesAsCompactBytes) {
  // The largest magnitude the stream keeps. Larger values, infinities and NaN become this number,
  // with the sign kept for negative infinity.
  uint64_t maxBits = 0x5A4FFFFFFFFFFFFFull;
  double maxDouble = std::bit_cast<double>(maxBits);
  // A first byte 1x holds the exponent plus 7 in its low digit, followed by one fraction byte: 3.0
  // is 1.5 * 2^1 and gives 18 80, and 0x1.8p8 gives 1F 80. At 2^9 the digit is full, so 28 88 00
  // is used, with the exponent plus 127 (88) and three fraction digits. Adding 80 to the first
  // byte negates: -0x1.8p-7 is 90 80.
  struct Case {
    double value;
    const char* bytes;
    // Differs from value where the check changes the number: out-of-range ones come back clamped,
    // the denormal and -0.0 as plain zero.
    double back;  // what the reader gets
    const char* log;
  } cases[] = {
      {1.0, "01", 1.0, ""},
      {3.0, "18 80", 3.0, ""},
      {0.1, "77 B9 99 99 99 99 99 9A", 0.1, ""},
      {1e100, "80 54 B2 49 AD 25 94 C3 7D", 1e100, ""},
      {1e200, "80 5A 4F FF FF FF FF FF FF", maxDouble, "LARGE"},
      {-0.0, "00", 0.0, ""},
      {0.75, "16 80", 0.75, ""},
      {-2.0, "0A", -2.0, ""},
      {0.5, "06", 0.5, ""},
      {std::numeric_limits<double>::denorm_min(), "00", 0.0, "SMALL"},
      {std::numeric_limits<double>::infinity(), "80 5A 4F FF FF FF FF FF FF", maxDouble, "LARGE"},
      {-std::numeric_limits<double>::infinity(), "80 DA 4F FF FF FF FF FF FF", -maxDouble, "LARGE"},
      {std::numeric_limits<double>::quiet_NaN(), "80 5A 4F FF FF FF FF FF FF", maxDouble, "LARGE"},
      {1.0e-30, "71 B4 48 4B FE EB C2 A0", 1.0e-30, ""},
      {1.5e30, "7E 32 EE C2 EB 38 69 AF", 1.5e30, ""},
      {0x1p-126, "20 10 00", 0x1p-126, ""},
      {0x1p126, "2F D0 00", 0x1p126, ""},
      {0x1p127, "80 47 E0 00 00 00 00 00 00", 0x1p127, ""},
      {0x1p-127, "80 38 00 00 00 00 00 00 00", 0x1p-127, ""},
      {-0x1.8p-7, "90 80", -0x1.8p-7, ""},
      {0x1.8p8, "1F 80", 0x1.8p8, ""},
      {0x1.8p9, "28 88 00", 0x1.8p9, ""},
  };
  for (const Case& c : cases) {
    logged.clear();
    double v = c.value;
    // The forms starting with 2 and 7 hold exponents from -126 to 126. Outside that range, as for
    // 0x1p127 and 0x1p-127, the writer emits 80 and then the eight bytes of the double as they
    // are.
    Bytes got = encode([&](IOStream* s) { ioFormat(s, "d", &v); });
    EXPECT_EQ(got, hex(c.bytes)) << c.value;
    EXPECT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(c.back)) << "the caller's value is checked too";
    EXPECT_NE(logged.find(c.log), std::string::npos) << c.value;
    // The starting value 99 is in no row, so a field the reader did not touch cannot pass.
    double back = 99;
    decode(got, [&](IOStream* s) { ioFormat(s, "x", &back); });
    // Compared as bits, because == would treat 0.0 and -0.0 as equal.
    EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(c.back)) << c.bytes;
  }
  // The transcript is not cleared between rows, so it covers the whole table. Both infinities and
  // the NaN raise a box; 1e200 is clamped too but only leaves its log line.
  std::vector<std::string> boxes;
  for (const auto& e : pt::transcript()) boxes.push_back(e.text);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Floating Point ERROR - INFinity found in I/O",
                                             "Floating Point ERROR - INFinity found in I/O",
                                             "Floating Point ERROR - NAN found in I/O"}));
}

TEST_F(Stream, DoublesOnlyOtherWritersUseStillRead) {
  // The reader accepts more than the writer emits. 07 and 16 80 both mean 0.75, though only the
  // second is written, and 0F is 07 with the sign bit 08. 81 reads the eight bytes after it like
  // 80 does, and a raw denormal becomes 0.0.
  struct Case {
    const char* bytes;
    double value;
  } cases[] = {{"07", 0.75}, {"0F", -0.75}, {"08", -0.0}, {"03", 0.0}, {"0C", 0.0}, {"96 80", -0.75},
               {"81 3F F0 00 00 00 00 00 00", 1.0}, {"80 00 00 00 00 00 00 00 01", 0.0}};
  for (const Case& c : cases) {
    double back = 99;
    decode(hex(c.bytes), [&](IOStream* s) { ioFormat(s, "E", &back); });
    EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(c.value)) << c.bytes;
  }
}

TEST_F(Stream, MillionRandomFiniteDoublesRoundTripBitForBit) {
  std::mt19937_64 rng(42);
  std::vector<double> values(1000000);
  for (size_t i = 0; i < values.size(); ++i) {
    uint64_t bits = rng();
    // Exponents the check keeps; every third value has a short fraction.
    uint64_t exponent = 1 + rng() % 0x5A4;
    // Only the sign and the 52 fraction bits of the random number are kept. With exponents from 1
    // to 0x5A4 the value is neither denormal nor above the clamp limit, whatever its fraction.
    bits = (bits & 0x800FFFFFFFFFFFFFull) | exponent << 52;
    // Clears 0 to 6 whole low bytes, because purely random fractions would hardly ever reach the
    // shorter encodings.
    if (i % 3 == 0) bits &= ~((uint64_t{1} << (8 * (rng() % 7))) - 1);
    values[i] = std::bit_cast<double>(bits);
  }
  // Writing may change the caller's values, so the comparison needs a copy taken before it.
  std::vector<double> original = values;
  std::vector<float> floats = {1.5f, -3.25f, 1e-3f};
  Bytes got = encode([&](IOStream* s) {
    int32_t n = static_cast<int32_t>(values.size());
    ioFormat(s, "*d 3f", n, values.data(), floats.data());
  });
  std::vector<double> back(values.size());
  std::vector<float> floatsBack(3);
  decode(got, [&](IOStream* s) {
    int32_t n = static_cast<int32_t>(back.size());
    ioFormat(s, "*R 3f", n, back.data(), floatsBack.data());
  });
  EXPECT_EQ(std::memcmp(back.data(), original.data(), back.size() * sizeof(double)), 0);
  EXPECT_EQ(floatsBack, floats);
}

// Reading decodes out of the stream's own slices of the file, and writing
// encodes straight into the open record's buffer: every element reads back
// whichever of its bytes falls on a slice boundary, and a record holds the
// bytes the same elements make outside one, across its buffer's growth.
TEST_F(Stream, ElementsAcrossReadSlicesAndInsideRecords) {
  // An element of every encoded length, and escapes.
  int32_t ints[7] = {0, -64, 100, -4097, 0x100001, 2147483647, -2147483647 - 1};
  double doubles[8] = {1.0, 3.0, 0x1.8p9, 0.1, 1e-30, 1e100, -0x1.8p-7, 0x1p127};
  char* text = nullptr;
  // The literal is split because a hex escape swallows all hex digits after it: B0 followed by
  // "ab" would otherwise be one escape too large for a char.
  strMake("\xB0" "ab\xFF" "c", 5, &text);
  auto put = [&](IOStream* s) { ioFormat(s, "7i 8d S", ints, doubles, &text); };
  const Bytes elements = encode(put);

  constexpr int32_t kRepeats = 400;  // under the long-record size, over many buffer growths
  Bytes record = {0x00};
  // The expected record is built by hand: type 0, the body's length, then the elements as they
  // come out outside a record.
  Bytes length = varint(kRepeats * static_cast<int32_t>(elements.size()));
  record.insert(record.end(), length.begin(), length.end());
  for (int32_t i = 0; i < kRepeats; ++i) record.insert(record.end(), elements.begin(), elements.end());
  EXPECT_EQ(encode([&](IOStream* s) {
              ioRecordBegin(s, 0);
              for (int32_t i = 0; i < kRepeats; ++i) put(s);
              ioRecordEnd(s, 1);
            }),
            record);

  for (int32_t lead = 0; lead <= static_cast<int32_t>(elements.size()); ++lead) {
    // lead is how many element bytes lie before data offset kIoReadSlice: none in the first pass,
    // all in the last. Each pass moves the elements by one byte, so every position inside every
    // element gets its turn at that offset.
    int32_t filler = kIoReadSlice - lead;
    Bytes data(static_cast<size_t>(filler), 0x2A);
    data.insert(data.end(), elements.begin(), elements.end());
    int32_t backInts[7] = {};
    double backDoubles[8] = {};
    char* backText = nullptr;
    int64_t end = 0;
    decode(data, [&](IOStream* s) {
      std::vector<char> skip(static_cast<size_t>(filler));
      ioFormat(s, "*c 7l 8x W", filler, skip.data(), backInts, backDoubles, &backText);
      // The position counts from the start of the file, so the header's size is added to the
      // expected value below.
      end = s->pos;
      // All elements are consumed, but the end marker and the segments still follow in the file.
      EXPECT_FALSE(ioAtEnd(s));
    });
    EXPECT_EQ(end, kIoHeaderSize + static_cast<int64_t>(data.size())) << lead;
    EXPECT_EQ(std::memcmp(backInts, ints, sizeof ints), 0) << lead;
    EXPECT_EQ(std::memcmp(backDoubles, doubles, sizeof doubles), 0) << lead;
    EXPECT_STREQ(backText, text) << lead;
    // Each pass reads a newly made string into backText, so it is freed before the next.
    strFree(&backText);
  }
  strFree(&text);
}

// The bytes of a file mixing every field, nested records and a long record
// cut where text pieces and elements meet, against the stored ones (the save
// time cleared): the engine's output never changes unnoticed.
TEST_F(Stream, AMixedFileIsTheStoredOneByteForByte) {
  // 40000 characters put the record over the long-record size. The two escaped characters come at
  // intervals of 509 and 777, so they fall at ever different places relative to any fixed piece
  // size.
  std::string longText;
  for (int32_t i = 0; i < 40000; ++i)
    longText += i % 509 == 0 ? '\xB1' : i % 777 == 0 ? '\xFF' : static_cast<char>('a' + i % 26);
  // One value or more for each form of a double, from the single byte to the nine-byte one; the
  // random factor below varies the fractions.
  const double forms[] = {0.0, 1.0, -2.0, 0.75, 3.0, 0x1.8p9, 0.1, 1e-30, 1e100, 0x1p127, -0x1.8p-7, 1.0 / 3};
  // The standard fixes the sequence this engine gives for a seed, which lets a stored file be
  // compared at all.
  std::mt19937 rng(29);
  std::string target = path("mixed.kx6");
  ASSERT_EQ(write(target,
                  [&](IOStream* s) {
                    for (int32_t i = 0; i < 50; ++i) {
                      // i * 37 - 600 runs from -600 to 1213, so the points hold integers of both
                      // signs and several lengths.
                      TPoint* p = makePoint(i * 37 - 600);
                      objWrite(p, s);
                      dropObj(p);
                    }
                    TGroup* g = makeGroup();
                    for (int32_t i = 0; i < 3; ++i) {
                      g->members[g->count] = makePoint(i);
                      // Marks the member as held by the group, as reading does; freeing the group
                      // clears the mark and frees the member.
                      static_cast<ObjHeader*>(g->members[g->count++])->ref = 1;
                    }
                    objWrite(g, s);
                    dropObj(g);
                    ioRecordBegin(s, 0);
                    char* text = nullptr;
                    strMake(longText.c_str(), static_cast<int32_t>(longText.size()), &text);
                    ioFormat(s, "S", &text);
                    strFree(&text);
                    for (int32_t i = 0; i < 3000; ++i) {
                      double d = forms[i % std::size(forms)] * static_cast<double>(rng() % 1000 + 1);
                      // Each pass draws three numbers in a fixed order: the factor, the bits, the
                      // shift. Drawing them in another order would change the file and no longer
                      // match the stored one.
                      const uint32_t bits = rng();
                      const uint32_t shift = rng() % 32;
                      int32_t v = static_cast<int32_t>(bits) >> shift;
                      ioFormat(s, "d i", &d, &v);
                    }
                    // 'C' takes a 16-bit length; 40000 still fits it, as the limit is 65535.
                    uint16_t length = static_cast<uint16_t>(longText.size());
                    ioFormat(s, "C", &length, longText.c_str());
                    ioRecordEnd(s, 1);
                  }),
            0);
  Bytes got = fileBytes(target);
  ASSERT_GT(got.size(), size_t{64});
  // Bytes 60 to 63 hold the save time, the part of the file that differs from run to run.
  std::fill(got.begin() + 60, got.begin() + 64, 0);
  const std::string golden = std::string(KX_SOURCE_DIR) + "/tests/golden/stream_mixed.kx6";
  // In update mode the stored file is rewritten only when it differs, and the test then fails on
  // purpose, so a changed format cannot pass silently.
  if (golden_update::on() && fileBytes(golden) != got) {
    putFile(golden, got);
    FAIL() << golden_update::rewrote(golden);
  }
  EXPECT_EQ(got, fileBytes(golden));
}

// Moves of a read stream: inside what was read, to the edges of the short
// slices read after a jump, backwards step by step as undo walks its states,
// and to or past the end, which is met only by a read, as with the library.
TEST_F(Stream, MovesReadWhatIsThereAndMeetTheEndOnlyByReading) {
  constexpr int32_t kData = 10000;
  Bytes data(kData);
  // i * 7 alone repeats every 256 bytes; the added i / 256 shifts each block by one. Data offsets
  // 0 and 256 hold 00 and 01, so reading from a wrong slice shows in the value.
  for (int32_t i = 0; i < kData; ++i) data[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + i / 256);
  const int64_t marker = kIoHeaderSize + kData;  // the end marker FF FF, then the segments
  decode(data, [&](IOStream* s) {
    // Valid up to the second marker byte; past that the segments begin and the answer would no
    // longer be FF.
    auto byteAt = [&](int64_t at) -> int { return at < marker ? data[static_cast<size_t>(at - kIoHeaderSize)] : 0xFF; };
    // The stops sit on both sides of 4096 and 8192, jump back to 100, and end with the last data
    // byte, the marker and a final move back.
    const int64_t stops[] = {64, 4095, 4096, 4097, 8191, 8192, 100, marker - 1, marker, 4096 + 64};
    for (int64_t at : stops) {
      ASSERT_TRUE(ioSeek(s, at)) << at;
      uint8_t got[2] = {};
      // Two bytes per stop, so a read starting at 4095 has to cross into 4096.
      ioFormat(s, "2c", got);
      EXPECT_EQ(got[0], byteAt(at)) << at;
      EXPECT_EQ(got[1], byteAt(at + 1)) << at;
      EXPECT_EQ(s->pos, at + 2) << at;
    }
    // Each read moves forward by one byte, each seek lands 37 bytes before the last, so nearly all
    // moves go backwards over a short distance.
    for (int64_t at = kIoHeaderSize + 9000; at > 100; at -= 37) {
      ASSERT_TRUE(ioSeek(s, at));
      uint8_t got = 0;
      ioFormat(s, "c", &got);
      ASSERT_EQ(got, byteAt(at)) << at;
    }
    // After a jump, on in whole slices.
    ASSERT_TRUE(ioSeek(s, kIoHeaderSize + 4000));
    std::vector<uint8_t> run(6000);
    ioFormat(s, "6000c", run.data());
    EXPECT_TRUE(std::equal(run.begin(), run.end(), data.begin() + 4000));
    const int64_t size = fs::file_size(path("dec.kx6"));
    // Seeking to the end or 5000 bytes beyond it succeeds. The read is what sets the end state: it
    // gives FF and leaves the position where the seek put it.
    for (int64_t at : {size, size + 5000}) {
      ASSERT_TRUE(ioSeek(s, at)) << at;
      EXPECT_FALSE(ioAtEnd(s)) << at;
      uint8_t got = 0;
      ioFormat(s, "c", &got);
      EXPECT_EQ(got, 0xFF) << at;
      EXPECT_TRUE(ioAtEnd(s)) << at;
      EXPECT_EQ(s->pos, at) << at;
    }
    ASSERT_TRUE(ioSeek(s, 64));  // a move forgets the end
    EXPECT_FALSE(ioAtEnd(s));
    uint8_t got = 0;
    ioFormat(s, "c", &got);
    EXPECT_EQ(got, data[0]);
  });
}

TEST_F(Stream, OlderDoublesConvertOnReadingAndWriteNothing) {
  double old = 5.0;
  // The result 0 and the empty data show that 'D' adds no bytes to a file being written.
  EXPECT_TRUE(encode([&](IOStream* s) { EXPECT_EQ(ioFormat(s, "D", &old), 0); }).empty());
  // In the first row the low word 12 34 56 78 comes back as the digits behind 3F0. The second row,
  // with 3C00 at the top, and a plain zero both read as 0.
  struct Case {
    const char* bytes;  // a compact double holding the older bits
    uint64_t want;
  } cases[] = {
      {"80 3F F0 00 00 12 34 56 78", 0x3F01234567800000ull},
      {"80 3C 00 00 00 FF FF FF FF", 0},
      {"00", 0},
  };
  for (const Case& c : cases) {
    double back = 9;
    decode(hex(c.bytes), [&](IOStream* s) { ioFormat(s, "D", &back); });
    EXPECT_EQ(std::bit_cast<uint64_t>(back), c.want) << c.bytes;
  }
}

TEST_F(Stream, StringsWithEscapes) {
  // The count is the number of stored bytes plus one, so 00 is left for a null pointer and 01
  // means an empty string. An escaped character takes two stored bytes: B1 and "5" are stored as
  // FF 03 35, three bytes, hence the count 04.
  struct Case {
    const char* text;  // null for a null pointer
    const char* bytes;
  } cases[] = {
      {"\xB1"
       "5",
       "04 FF 03 35"},
      {nullptr, "00"},
      {"", "01"},
      {"\xB0\xD8\xAD", "07 FF 02 FF 04 FF 05"},
      {"\xFF"
       "a",
       "04 FF FF 61"},  // 0xFF is kept whole: the byte after it is not taken as a code
      {"ab", "03 61 62"},
  };
  for (const Case& c : cases) {
    char* text = nullptr;
    if (c.text) strMake(c.text, static_cast<int32_t>(std::strlen(c.text)), &text);
    Bytes got = encode([&](IOStream* s) { ioFormat(s, "S", &text); });
    EXPECT_EQ(got, hex(c.bytes)) << c.bytes;
    char* back = nullptr;
    strMake("old", 3, &back);  // reading frees what the field held
    // Written with 'S' and read with 'W': the two characters share the string encoding.
    decode(got, [&](IOStream* s) { ioFormat(s, "W", &back); });
    if (!c.text) EXPECT_EQ(back, nullptr);
    else EXPECT_STREQ(back, c.text);
    strFree(&text);
    strFree(&back);
  }
}

TEST_F(Stream, EveryEscapeCodeReads) {
  for (int code = 0; code < 256; ++code) {
    // Codes 6 to 25 map onto capital letters, 6 to 'G' and 25 to 'Z'. A code without a meaning of
    // its own, 0 among them, becomes A5 instead of failing the read.
    uint8_t want = code == 1                 ? 0x01
                   : code == 2               ? 0xB0
                   : code == 3               ? 0xB1
                   : code == 4               ? 0xD8
                   : code == 5               ? 0xAD
                   : code >= 6 && code <= 25 ? static_cast<uint8_t>('A' + code)
                   : code == 0xFF            ? 0xFF
                                             : 0xA5;
    // Count 04 announces three stored bytes: the escape, its code and a 'z' that shows where
    // decoding went on.
    Bytes stored = {0x04, 0xFF, static_cast<uint8_t>(code), 'z'};
    char* back = nullptr;
    decode(stored, [&](IOStream* s) { ioFormat(s, "S", &back); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<uint8_t>(back[0]), want) << code;
    EXPECT_EQ(back[1], 'z');
    strFree(&back);
  }
  // A last stored 0xFF stays in a string and ends counted characters.
  char* back = nullptr;
  char chars[8];
  uint16_t length = 7;
  int32_t after = 0;
  // Three fields: 03 61 FF is a string of two stored bytes, 02 62 FF are two counted characters,
  // and 05 is the integer. Were the last FF to take the next byte as its code, it would swallow
  // the start of the following field.
  decode(hex("03 61 FF 02 62 FF 05"), [&](IOStream* s) { ioFormat(s, "S C i", &back, &length, chars, &after); });
  EXPECT_STREQ(back, "a\xFF");
  // Two bytes were stored but only 'b' counts; the length starts as the capacity, 7, and comes
  // back as what was kept.
  EXPECT_EQ(length, 1);
  EXPECT_STREQ(chars, "b");
  EXPECT_EQ(after, 5);
  strFree(&back);
}

TEST_F(Stream, CountedCharactersKeepWhatFitsAndReadTheRest) {
  char name[] = "abcdef";
  uint16_t length = 6;
  int32_t after = 77;
  Bytes got = encode([&](IOStream* s) { ioFormat(s, "C i", &length, name, &after); });
  // The count of 'C' is the plain length, 06 for six characters, without the extra one a string
  // count has.
  EXPECT_EQ(got, hex("06 61 62 63 64 65 66 40 4D"));
  char small[4] = {'x', 'x', 'x', 'x'};
  // On entry the length is the capacity without the terminator. Three characters and the NUL fill
  // the array, while "def" is still consumed, so that the next field starts at 40 4D, which is 77.
  uint16_t capacity = sizeof small - 1;
  int32_t back = 0;
  decode(got, [&](IOStream* s) { ioFormat(s, "C i", &capacity, small, &back); });
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(capacity, 3);
  EXPECT_EQ(back, 77);
}

TEST_F(Stream, BitsCountsAndSpaces) {
  uint8_t flags8 = 0x04;
  uint32_t flags32 = 0x80000000u;
  int16_t pair[2] = {5, -5};
  int32_t n = 2;
  Bytes got = encode([&](IOStream* s) {
    // A '.' field takes a mask and a pointer and stores whether that bit is set, one byte each:
    // 01, 01, 00. With 05, FB and the two characters that makes the seven bytes returned.
    EXPECT_EQ(ioFormat(s, ".b .i .i 2 s *c", 0x04, &flags8, 0x80000000u, &flags32, 1, &flags32, pair, n, "xy"), 7);
  });
  EXPECT_EQ(got, hex("01 01 00 05 FB 78 79"));
  uint8_t f8 = 0xF0;
  uint32_t f32 = 1;
  int16_t p[2];
  char xy[2];
  decode(got, [&](IOStream* s) { ioFormat(s, ".b .l .l 2s 2c", 0x04, &f8, 0x80000000u, &f32, 1, &f32, p, xy); });
  // Reading touches only the masked bit: F0 gains 04 and keeps the rest.
  EXPECT_EQ(f8, 0xF4);
  // The field starts as 1; the first read sets the top bit, the second finds 00 and clears bit 1.
  EXPECT_EQ(f32, 0x80000000u);
  EXPECT_EQ(p[1], -5);
  EXPECT_EQ(std::string(xy, 2), "xy");
}

TEST_F(Stream, ArgumentsThatDoNotFitTheirCharacterAreRefused) {
  double d = 1;
  int32_t i = 1;
  encode([&](IOStream* s) {
    // Each argument carries its type, so a wrong pointer type or a missing argument is noticed.
    // The call gives -1 and raises one message, and the stream stays usable for the next call.
    EXPECT_EQ(ioFormat(s, "i", &d), -1);
    EXPECT_EQ(ioFormat(s, "d", &i), -1);
    EXPECT_EQ(ioFormat(s, "ii", &i), -1);
    EXPECT_EQ(ioFormat(s, "V", &i), -1);
  });
  EXPECT_EQ(panics.size(), 4u);
  panics.clear();
  // An unknown character is reported, but counts as 0 bytes instead of making the call fail.
  encode([&](IOStream* s) { EXPECT_EQ(ioFormat(s, "q"), 0); });
  EXPECT_EQ(panics, (std::vector<std::string>{"q: bad format char\n"}));
}

// The handler receives the repeat count from the format, 2 for "2G", and has to take its own
// arguments. take gives null when the next one is not a pointer to a 32-bit integer.
int32_t userFormat(IOStream* s, int32_t count, IoArgs& args) {
  const IoArg* a = args.take(IoArg::Kind::I32);
  if (!a) return -1;
  int32_t bytes = 0;
  // A handler may re-enter ioFormat; the current stream comes back after it.
  for (int32_t i = 0; i < count; ++i) bytes += ioFormat(s, "i", static_cast<int32_t*>(a->p) + i);
  return bytes;
}

TEST_F(Stream, UserFormatsNestAndRedefiningIsLogged) {
  ioDefFormat('G', userFormat);
  EXPECT_EQ(logged, "");
  ioDefFormat('G', userFormat);
  EXPECT_EQ(logged, "[ioDefFormat] redefined format char 'G'\n");
  int32_t v[2] = {1, 200};
  double d = 2.0;
  // The handler's bytes are part of the total: 1 for the value 1, 2 for 200 (40 C8) and 1 for the
  // double 2.0. The 'd' after it shows that the outer format goes on where it was.
  Bytes got = encode([&](IOStream* s) { EXPECT_EQ(ioFormat(s, "2G d", v, &d), 4); });
  EXPECT_EQ(got, hex("01 40 C8 02"));
}

TEST_F(Stream, VerticesAndTheLeastLayerField) {
  double p[3] = {1, 2, 3};
  Vertex* slots[2] = {nullptr, nullptr};
  vertexSet(p, &slots[0]);
  uint16_t layer = 300;
  Bytes got = encode([&](IOStream* s) { ioFormat(s, "2V L", slots, &layer); });
  // A vertex is three doubles: 1, 2 and 3 give 01, 02 and 18 80. The null slot is written as three
  // zeros and so reads back as the shared zero vertex, not as null. The layer 300 is 41 2C.
  EXPECT_EQ(got, hex("01 02 18 80 00 00 00 41 2C"));
  Vertex* back[2] = {nullptr, nullptr};
  uint16_t layerBack = 0;
  decode(got, [&](IOStream* s) { ioFormat(s, "2V L", back, &layerBack); });
  EXPECT_EQ(back[0], slots[0]);  // interned: the same vertex
  EXPECT_EQ(back[1], vertexZero());
  EXPECT_EQ(layerBack, 300);
  // slots[1] stayed null and holds nothing to release.
  for (Vertex** v : {&slots[0], &back[0], &back[1]}) vertexRelease(v);
}

TEST_F(Stream, NamedAttributesRoundTripAndBadListsAreDropped) {
  AttrList* list = nullptr;
  attrListPut(&list, "part", 4, "bolt \xB1", 6);
  attrListPut(&list, "n", 1, "", 0);
  Bytes got = encode([&](IOStream* s) { attrListIO(&list, s); });
  // 02 is the number of attributes and 0B the size of all texts before escaping: 4 + 6 + 1 + 0 =
  // 11. Each text has its own count of stored bytes, so the six characters of the value are
  // announced as 07, their escape taking two.
  EXPECT_EQ(got, hex("00 00 02 0B 04 70 61 72 74 07 62 6F 6C 74 20 FF 03 01 6E 00"));
  AttrList* back = nullptr;
  decode(got, [&](IOStream* s) { attrListIO(&back, s); });
  const char* value;
  int32_t length, found;
  ASSERT_EQ(attrListGet(back, "part", 4, &value, &length, &found), 0);
  EXPECT_EQ(std::string(value, static_cast<size_t>(length)), "bolt \xB1");
  attrListFree(&back);
  AttrList* none = nullptr;
  EXPECT_EQ(encode([&](IOStream* s) { attrListIO(&none, s); }), hex("00 00 00 00"));

  // The declared size is checked against the texts in both directions: 02 61 62 02 63 64 holds
  // four characters, so declaring 3 or 6 drops the list.
  struct Case {
    const char* bytes;  // then the integer 7 as the owner's next field
    const char* why;
  } bad[] = {
      {"00 00 01 20 20 6161616161616161616161616161616161616161616161616161616161616161 00", "key of 32"},
      {"00 00 01 03 02 61 62 02 63 64", "texts beyond the declared size"},
      {"00 00 01 06 02 61 62 02 63 64", "texts short of the declared size"},
      {"00 00 01 50 7F FF 01 61 01 62", "a block of 32768 bytes or more"},
  };
  for (const Case& c : bad) {
    attrListPut(&back, "x", 1, "y", 1);  // reading replaces what the slot held
    int32_t next = 0;
    Bytes data = hex(c.bytes);
    // The 07 can arrive in next only if the reader consumed exactly the bytes of the refused list.
    data.push_back(0x07);
    decode(data, [&](IOStream* s) {
      attrListIO(&back, s);
      ioFormat(s, "i", &next);
    });
    EXPECT_EQ(back, nullptr) << c.why;
    EXPECT_EQ(next, 7) << c.why;
  }
  attrListFree(&list);
}

TEST_F(Stream, WithOutputOffWritesCountButProduceNothing) {
  int32_t v = 1000;
  char* text = nullptr;
  strMake("abc", 3, &text);
  Bytes got = encode([&](IOStream* s) {
    s->output = 0;
    // The count is the one real output would have: 43 E8 for 1000 and 04 61 62 63 for the text,
    // six bytes. Only the write after output is on again reaches the file.
    EXPECT_EQ(ioFormat(s, "i S", &v, &text), 6);
    s->output = 1;
    ioFormat(s, "i", &v);
  });
  EXPECT_EQ(got, hex("43 E8"));
  strFree(&text);
}

// A format handler has a fixed signature, so the second stream reaches copyFormat through this
// variable; it must be set before the format is used.
IOStream* otherStream;

// Writes each element to another stream between reads of its own.
int32_t copyFormat(IOStream* s, int32_t count, IoArgs& args) {
  const IoArg* a = args.take(IoArg::Kind::I32);
  if (!a) return -1;
  int32_t* out = static_cast<int32_t*>(a->p);
  for (int32_t i = 0; i < count; ++i) {
    // getlong takes no stream and reads from the current one. The ioFormat calls below switch to
    // the other stream and have to switch back for the second getlong to work.
    getlong(&out[i]);
    ioFormat(otherStream, "i", &out[i]);
    int32_t twice = 2 * out[i];
    ioFormat(otherStream, "i", &twice);
    getlong(&out[i]);  // from `s` again, not from the other stream
  }
  (void)s;
  return count;
}

TEST_F(Stream, ReentryOnAnotherStreamKeepsTheCurrentOne) {
  ioDefFormat('K', copyFormat);
  int32_t pairs[4] = {5, 6, 7, 8};
  Bytes source = encode([&](IOStream* s) { ioFormat(s, "4i", pairs); });
  std::string copy = path("copy.kx6");
  int32_t back[2] = {};
  EXPECT_EQ(write(copy, [&](IOStream* w) {
              otherStream = w;
              // Each of the two elements uses up two integers. 5 is read and written as 5 and 10,
              // then 6 replaces it; 7 gives 7 and 14, then 8 replaces it. The copy therefore holds
              // 05 0A 07 0E.
              decode(source, [&](IOStream* s) { ioFormat(s, "2K", back); });
            }),
            0);
  EXPECT_EQ(back[0], 6);
  EXPECT_EQ(back[1], 8);
  EXPECT_EQ(dataOf(copy), hex("05 0A 07 0E"));
}

// ---- Layout -------------------------------------------------------------

TEST_F(Stream, AnEmptyStreamHoldsTheEndMarkerAndSixSegments) {
  std::string target = path("empty.kx6");
  EXPECT_EQ(write(target, [](IOStream*) {}), 0);
  Bytes b = fileBytes(target);
  // 64 bytes of header, the two-byte end marker, and three zero bytes for the empty long lengths
  // and the empty class table.
  ASSERT_EQ(b.size(), 69u);
  EXPECT_EQ(be32(b, 0), 0x00ABCDE0u);
  EXPECT_EQ(be32(b, 4), 6u);
  // The first offset is that of the object data, which follow the header directly.
  EXPECT_EQ(be32(b, 8), 64u);
  // Segments 1 to 6: the class names last, after long lengths; 6, 4, 3, 2 empty.
  EXPECT_EQ(be32(b, 12), 68u);
  EXPECT_EQ(be32(b, 16), 66u);
  EXPECT_EQ(be32(b, 20), 66u);
  EXPECT_EQ(be32(b, 24), 66u);
  EXPECT_EQ(be32(b, 28), 66u);
  EXPECT_EQ(be32(b, 32), 66u);
  EXPECT_EQ(b[40], 2);
  uint32_t stamp = be32(b, 60);
  // The stamp counts seconds from 315705600 after the Unix epoch; five seconds are allowed between
  // the save and this line.
  int64_t now = static_cast<int64_t>(time(nullptr)) - 315705600;
  EXPECT_LE(std::abs(now - static_cast<int64_t>(stamp)), 5);
  EXPECT_EQ(Bytes(b.begin() + 64, b.end()), hex("FF FF 00 00 00"));
}

TEST_F(Stream, OlderVersionsCarryTheOldMagicAndUnitsComeFromTheSeam) {
  std::string target = path("old.kx6");
  // The magic depends on the version: 2 gives ...EF, 3 gives ...E1 and 6 gives ...E0.
  EXPECT_EQ(write(target, [](IOStream*) {}, 2), 0);
  EXPECT_EQ(be32(fileBytes(target), 0), 0x00ABCDEFu);
  ioSeams.unitsCode = [] { return 1; };
  EXPECT_EQ(write(target, [](IOStream*) {}, 3), 0);
  Bytes b = fileBytes(target);
  EXPECT_EQ(be32(b, 0), 0x00ABCDE1u);
  EXPECT_EQ(b[40], 0);
  EXPECT_EQ(write(target, [](IOStream*) {}, 9), 0);
  EXPECT_EQ(be32(fileBytes(target), 4), 6u);  // out of range becomes 6
}

// A record whose body is `size` bytes of one field.
int32_t writeBlob(IOStream* s, int32_t size) {
  std::vector<char> body(static_cast<size_t>(size), 'k');
  ioRecordBegin(s, 0);
  ioFormat(s, "*c", size, body.data());
  return ioRecordEnd(s, 1);
}

TEST_F(Stream, LongRecordsBeginAfter32512Bytes) {
  // 32512 is 0x7F00 and still fits the length field as 50 7F 00. One byte more, and the field
  // holds 0x100001 instead, which stands for entry 1 of the long lengths; entry 0 is not used, so
  // the table has two entries. Long lengths need version 2, so a version 1 stream is raised to it
  // with a warning.
  struct Case {
    int32_t size;
    int32_t version;
    const char* header;
    size_t longCount;
    int32_t finalVersion;
    bool warned;
  } cases[] = {
      {32512, 1, "00 50 7F 00", 0, 1, false},
      {32513, 1, "00 60 10 00 01", 2, 2, true},
      {100000, 6, "00 60 10 00 01", 2, 6, false},
  };
  for (const Case& c : cases) {
    pt::clearAnswers();
    std::string target = path("long.kx6");
    size_t longCount = 0;
    int32_t version = 0;
    EXPECT_EQ(write(target,
                    [&](IOStream* s) {
                      writeBlob(s, c.size);
                      // Read inside the body, because ioClose ends the stream and its fields with
                      // it.
                      longCount = s->longLengths.size();
                      version = s->version;
                    },
                    c.version),
              0);
    Bytes data = dataOf(target);
    Bytes header = hex(c.header);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<ptrdiff_t>(header.size())), header) << c.size;
    EXPECT_EQ(data.size(), header.size() + static_cast<size_t>(c.size)) << c.size;
    EXPECT_EQ(longCount, c.longCount) << c.size;
    EXPECT_EQ(version, c.finalVersion);
    EXPECT_EQ(pt::transcript().size(), c.warned ? 1u : 0u) << c.size;
    IoExit exit;
    IOStream* s = nullptr;
    ASSERT_EQ(ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoRead, 0, &exit), 0);
    int32_t type, field;
    // Takes the type and the raw length field by hand, as objRead is not involved; ioRecordLength
    // then turns either form of the field into the real length.
    ioFormat(s, "il", &type, &field);
    EXPECT_EQ(ioRecordLength(s, field), c.size);
    EXPECT_EQ(s->version, c.finalVersion);
    ioClose(s);
  }
}

TEST_F(Stream, NestedRecordsAndLongMembersReadBack) {
  std::string target = path("nest.kx6");
  TGroup* outer = makeGroup();
  TGroup* inner = makeGroup();
  outer->members[outer->count++] = makePoint(1);
  outer->members[outer->count++] = inner;
  // The points are made from 2, 3 and 4, so the last one has a = 4000 and -4 as the y of its
  // second vertex, which is checked after reading.
  for (int i = 0; i < 3; ++i) inner->members[inner->count++] = makePoint(i + 2);
  std::string big(40000, 'q');  // makes a long record inside two records
  strMake(big.c_str(), static_cast<int32_t>(big.size()), &static_cast<TPoint*>(inner->members[2])->name);
  // The long text lies three records deep, so the lengths of both enclosing groups also pass the
  // limit, and each is known only after its members are written.
  EXPECT_EQ(write(target, [&](IOStream* s) { objWrite(outer, s); }), 0);
  // Frees the inner group and all points as well, since a group frees its members.
  dropObj(outer);

  IoExit exit;
  IOStream* s = nullptr;
  ASSERT_EQ(ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoRead, 0, &exit), 0);
  int32_t end = 0;
  void* obj = nullptr;
  objRead(s, &end, &obj);
  ASSERT_NE(obj, nullptr);
  auto* g = static_cast<TGroup*>(obj);
  ASSERT_EQ(g->count, 2);
  auto* in = static_cast<TGroup*>(g->members[1]);
  ASSERT_EQ(in->count, 3);
  auto* p = static_cast<TPoint*>(in->members[2]);
  EXPECT_EQ(std::string(p->name), big);
  EXPECT_EQ(p->a, 4000);
  EXPECT_EQ(p->v[1]->p[1], -4);
  objRead(s, &end, &obj);
  // The second read meets the end marker, so the file held exactly one top-level object.
  EXPECT_EQ(end, -1);
  EXPECT_EQ(ioClose(s), 0);
  // The objects do not depend on the stream and may be dropped after it is closed.
  dropObj(g);
  EXPECT_EQ(logged.find("adjusted"), std::string::npos);
}

TEST_F(Stream, APrefixedFileReadsUnlessRaw) {
  std::string target = path("plain.kx6");
  TPoint* p = makePoint(3);
  EXPECT_EQ(write(target, [&](IOStream* s) { objWrite(p, s); }), 0);
  dropObj(p);
  Bytes b = fileBytes(target);
  // The offsets in the header are not adjusted for the 128 bytes put in front, so the reader has
  // to find the header and count from there. A raw open does not search and takes the prefix for a
  // bad magic number.
  b.insert(b.begin(), 128, 0x2A);
  std::string prefixed = path("prefixed.kx6");
  putFile(prefixed, b);
  int32_t objects = 0;
  EXPECT_EQ(readAll(prefixed.c_str(), &objects), 0);
  EXPECT_EQ(objects, 1);
  EXPECT_EQ(readAll(prefixed.c_str(), &objects, kIoRead | kIoRaw), errBadMagicNumber);
}

TEST_F(Stream, UnknownClassesAreSkippedWithOneWarning) {
  std::string target = path("unknown.kx6");
  EXPECT_EQ(write(target,
                  [&](IOStream* s) {
                    for (int i = 0; i < 3; ++i) {
                      TGroup* g = makeGroup();
                      objWrite(g, s);
                      dropObj(g);
                      TPoint* p = makePoint(i);
                      objWrite(p, s);
                      dropObj(p);
                    }
                  }),
            0);
  Bytes b = fileBytes(target);
  // Rename "tgroup" in the class table to a name nobody registered.
  auto at = std::search(b.begin(), b.end(), std::begin("tgroup"), std::end("tgroup") - 1);
  ASSERT_NE(at, b.end());
  // The new name has the same length, so counts and offsets in the file stay right.
  std::copy_n("zgroup", 6, at);
  putFile(target, b);
  int32_t objects = 0;
  EXPECT_EQ(readAll(target.c_str(), &objects), 0);
  // The three groups are passed over by their record lengths and the points between them still
  // read. The single box shows that the warning belongs to the class, not to each object.
  EXPECT_EQ(objects, 3);
  ASSERT_EQ(pt::transcript().size(), 1u);
  EXPECT_EQ(pt::transcript()[0].text, "File contains object(s) of type 'zgroup' that cannot be read");
  EXPECT_NE(logged.find("[ioTypeTbl] 'zgroup': unknown Class\n"), std::string::npos);
}

TEST_F(Stream, ClassRevisionsFirstGivenStaysAndOldFilesReadZero) {
  std::string target = path("rev.kx6");
  EXPECT_EQ(write(target,
                  [&](IOStream* s) {
                    // Revision 0 does not fix anything, so the 5 after it is taken; the 7 comes
                    // too late and the call answers 5.
                    EXPECT_EQ(ioClassVersion(s, tgroupCls, 0), 0);
                    EXPECT_EQ(ioClassVersion(s, tgroupCls, 5), 5);
                    EXPECT_EQ(ioClassVersion(s, tgroupCls, 7), 5);
                  }),
            0);
  IoExit exit;
  IOStream* s = nullptr;
  ASSERT_EQ(ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoRead, 0, &exit), 0);
  // When reading, the revision given by the caller does not matter: the file's 5 is returned. A
  // class that the file does not mention gives 0.
  EXPECT_EQ(ioClassVersion(s, tgroupCls, 1), 5);
  EXPECT_EQ(ioClassVersion(s, tpointCls, 1), 0);
  ioClose(s);
  // In a version 0 file the revision is not available to the reader, which gets 0 although 5 was
  // given.
  EXPECT_EQ(write(target, [&](IOStream* s) { ioClassVersion(s, tgroupCls, 5); }, 0), 0);
  ASSERT_EQ(ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoRead, 0, &exit), 0);
  EXPECT_EQ(ioClassVersion(s, tgroupCls, 1), 0);
  ioClose(s);
}

TEST_F(Stream, PythonDecodesTheLayoutIndependently) {
  std::string target = path("layout.kx6");
  constexpr int64_t kEpoch = 315705600;
  // Taken before and after the write, the two times bound the stamp however slowly the test runs.
  const int64_t before = static_cast<int64_t>(time(nullptr)) - kEpoch;
  EXPECT_EQ(write(target,
                  [&](IOStream* s) {
                    TPoint* p = makePoint(5);
                    objWrite(p, s);
                    dropObj(p);
                    writeBlob(s, 40000);
                    TGroup* g = makeGroup();
                    objWrite(g, s);
                    dropObj(g);
                  }),
            0);
  const checker::Run layout = checker::python({checker::script("model/stream_layout.py"), target});
  KX_ASSERT_CHECKER(layout);
  std::string summary = layout.out;
  const int64_t after = static_cast<int64_t>(time(nullptr)) - kEpoch;
  size_t stampAt = summary.find("stamp ");
  ASSERT_NE(stampAt, std::string::npos);
  // The save time lies within the write, however long a loaded machine takes.
  const int64_t stamp = std::stoll(summary.substr(stampAt + 6));
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  // The stamp is the last thing in the summary; cutting it off leaves text that is the same in
  // every run.
  summary.erase(stampAt);
  // The point made from 5 takes 35 bytes: 3 for a = 5000, 1 each for b and d, 6 for the name, 5
  // for each vertex and 14 for the attribute list. The empty group is just its zero count.
  EXPECT_EQ(summary,
            "magic 00abcde0 version 6 flags 2\n"
            "record type 0 length 35\n"
            "record type 0 long 1 length 40000\n"
            "record type 1 length 1\n"
            "end\n"
            "long 1 40000\n"
            "class tpoint 2\n"
            "class tgroup 1\n");
}

// ---- Corrupt input ------------------------------------------------------

class CorruptInput : public Stream {
 public:
  // A file whose class table holds tpoint (type 0) and tgroup (type 1), with
  // `data` as its object data.
  Bytes craft(const Bytes& data) {
    std::string target = path("craft.kx6");
    EXPECT_EQ(write(target,
                    [&](IOStream* s) {
                      // These calls fill the class table, and their order gives the types: tpoint
                      // becomes 0, tgroup 1. The data then go in without a record around them, so
                      // they must hold their own types and lengths.
                      ioClassVersion(s, tpointCls, 2);
                      ioClassVersion(s, tgroupCls, 1);
                      int32_t n = static_cast<int32_t>(data.size());
                      ioFormat(s, "*c", n, reinterpret_cast<const char*>(data.data()));
                    }),
              0);
    return fileBytes(target);
  }
  int32_t readBytes(const Bytes& b, int32_t* objects) {
    std::string target = path("corrupt.kx6");
    putFile(target, b);
    return readAll(target.c_str(), objects);
  }
  // A small file of every kind of record: points, a group, a long record.
  Bytes sample() {
    std::string target = path("sample.kx6");
    EXPECT_EQ(write(target,
                    [](IOStream* s) {
                      TGroup* g = makeGroup();
                      g->members[g->count++] = makePoint(1);
                      g->members[g->count++] = makePoint(2);
                      objWrite(g, s);
                      dropObj(g);
                      TPoint* p = makePoint(3);
                      std::string big(33000, 'z');
                      // 33000 characters exceed the 32512 limit, which turns this point into the
                      // long record.
                      strMake(big.c_str(), static_cast<int32_t>(big.size()), &p->name);
                      objWrite(p, s);
                      dropObj(p);
                    }),
              0);
    return fileBytes(target);
  }
};

Bytes nested(int depth) {
  // Type 1, length 1, count 0. Each step wraps the record in a group with one member: depth 2 is
  // 01 04 01 01 01 00, with a body of four bytes.
  Bytes record = hex("01 01 00");  // an empty group
  for (int i = 1; i < depth; ++i) {
    Bytes body = hex("01");
    body.insert(body.end(), record.begin(), record.end());
    record = hex("01");
    Bytes length = varint(static_cast<int32_t>(body.size()));
    record.insert(record.end(), length.begin(), length.end());
    record.insert(record.end(), body.begin(), body.end());
  }
  return record;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(CorruptInput, EachFaultGivesItsCode) {
  // All 2049 entries are present, each a one-letter name with revision 0, so it is the count
  // itself that is refused and not a lack of bytes.
  Bytes classes2049 = varint(2049);
  for (int i = 0; i < 2049; ++i) classes2049 = classes2049 + hex("01 61 00");
  // 5F FF FF is 1048575, far more than the small files hold. The string row has length 07: three
  // zero fields, three count bytes and one more. The row with a negative string count is valid
  // otherwise: its ten last zeros are six coordinates and four bytes of an empty attribute list.
  // In the last row the record names long length 1, and the table's entry 1 is FF, or -1.
  struct Case {
    const char* name;
    Bytes data;     // the object data
    int segment;    // when not 0, this segment is replaced by `contents`
    Bytes contents;
    int32_t code;
  } cases[] = {
      {"negative record length", hex("00 FF"), 0, {}, errBadData},
      {"length past the end", hex("00 5F FF FF"), 0, {}, errBadData},
      {"long number beyond the count", hex("00 60 10 00 05"), 0, {}, errBadData},
      {"negative long number", hex("00 8F 80 10 00 01"), 0, {}, errBadData},
      {"string count beyond the file", hex("00 07 00 00 00 5F FF FF 00"), 0, {}, errBadData},
      {"negative string count reads as null", hex("00 0E 00 00 00 FF 00 00 00 00 00 00 00 00 00 00"), 0, {}, 0},
      {"nesting of 64 records", nested(64), 0, {}, 0},
      {"nesting of 65 records", nested(65), 0, {}, errBadData},
      {"characters count beyond the file", {}, 1, hex("01 5F FF FF"), errBadData},
      {"class count above 2048", {}, 1, classes2049, errBadData},
      {"class count beyond the bytes left", {}, 1, varint(2000), errBadData},
      {"negative class count", {}, 1, hex("FF"), errBadData},
      {"256-character class name", {}, 1, hex("01 41 00") + Bytes(256, 'x') + hex("00"), 0},
      {"long lengths count beyond the file", {}, 5, hex("00 5F FF FF"), errBadData},
      {"negative long length", hex("00 60 10 00 01 00"), 5, hex("00 02 00 FF"), errBadData},
  };
  for (const Case& c : cases) {
    Bytes b = craft(c.data);
    // Segment 1 is the class table and segment 5 the long lengths; a row with segment 0 keeps what
    // craft wrote.
    if (c.segment) replaceSegment(b, c.segment, c.contents);
    int32_t objects = 0;
    EXPECT_EQ(readBytes(b, &objects), c.code) << c.name;
  }

  // Each row changes one header byte: 1 is part of the magic, 7 the low byte of the version, and
  // 20 the top byte of segment 3's offset, which 7F moves far beyond the file.
  struct HeaderCase {
    const char* name;
    size_t at;
    uint8_t value;
    int32_t code;
  } headerCases[] = {
      {"bad magic", 1, 0x12, errBadMagicNumber},
      {"version 7", 7, 7, errBadVersion},
      {"segment 3 past the end", 20, 0x7F, errFileTruncated},
  };
  Bytes good = craft(Bytes(200, 0));  // long enough to hold a prefixed header
  for (const HeaderCase& c : headerCases) {
    Bytes b = good;
    b[c.at] = c.value;
    int32_t objects = 0;
    EXPECT_EQ(readBytes(b, &objects), c.code) << c.name;
  }
  int32_t objects = 0;
  // Eight bytes with a good magic and version are still shorter than a header. A file that can be
  // opened but not read has another code than one that is missing.
  EXPECT_EQ(readBytes(hex("00 AB CD E0 00 00 00 06"), &objects), errCannotReadFile);
  std::string missing = path("missing.kx6");
  EXPECT_EQ(readAll(missing.c_str(), &objects), errCannotOpenFile);
}

TEST_F(CorruptInput, TruncationAtEveryByteAndFlippedBytes) {
  Bytes good = sample();
  int32_t objects = 0;
  ASSERT_EQ(readBytes(good, &objects), 0);
  // Only top-level objects count: the group with its two points is one, the long point the other.
  EXPECT_EQ(objects, 2);
  // Past the object data a cut file lacks segments: every cut is refused.
  for (size_t n = 0; n < good.size(); n += n < 400 || n > good.size() - 400 ? 1 : 97) {
    // All cuts within 400 bytes of either end are tried, where the header and the tables lie; in
    // the long text between them, one in 97 is enough.
    int32_t code = readBytes(Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(n)), &objects);
    EXPECT_NE(code, 0) << n;
  }
  std::mt19937 rng(11);
  for (size_t i = 0; i < good.size(); i += i < 400 ? 1 : 211) {
    // Two damages per position: all bits inverted, and one random bit, which is more likely to
    // leave a plausible value.
    for (uint8_t flip : {uint8_t{0xFF}, static_cast<uint8_t>(1u << (rng() % 8))}) {
      Bytes b = good;
      b[i] ^= flip;
      readBytes(b, &objects);  // any code, but no crash, hang or runaway allocation
    }
  }
}

TEST_F(CorruptInput, OldClassNamesAndTheLinearDimensionCap) {
  // The handler is borrowed from tpoint; no object is read here, only the class table.
  uint16_t balloon = objClassDefD("balloon", 0, tpointMethod);
  uint16_t ldimen = objClassDefD("ldimen", 0, tpointMethod);
  Bytes b = craft({});
  // Two entries, each with a length, a name and a revision: "ballon" with 3 and "ldimen" with 6.
  // The first name is the older spelling and must lead to the class registered as "balloon".
  Bytes table = hex("02 06");
  for (char c : std::string("ballon")) table.push_back(static_cast<uint8_t>(c));
  table.insert(table.end(), {0x03, 0x06});
  for (char c : std::string("ldimen")) table.push_back(static_cast<uint8_t>(c));
  table.push_back(0x06);
  replaceSegment(b, 1, table);
  struct Case {
    const char* name;
    uint16_t ldimenRevision;
  } cases[] = {{"plan.kx6", 6}, {"plan.kxm", 4}, {"PLAN.KXM", 4}};
  // The bytes are the same for all rows and only the file's name differs. The ending .kxm, in
  // either case, lowers the revision of ldimen from 6 to 4; other endings and the other class are
  // left as stored.
  for (const Case& c : cases) {
    std::string target = path(c.name);
    putFile(target, b);
    IOStream* s = nullptr;
    ASSERT_EQ(ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoRead, 0, nullptr), 0);
    EXPECT_EQ(ioClassVersion(s, balloon, 0), 3) << c.name;
    EXPECT_EQ(ioClassVersion(s, ldimen, 0), c.ldimenRevision) << c.name;
    EXPECT_EQ(s->classes.size(), 2u);
    ioClose(s);
  }
  EXPECT_TRUE(pt::transcript().empty());
}

TEST_F(CorruptInput, ReadingFailuresShowTenBoxesThenOnlyLog) {
  Bytes data;
  // A group record whose one body byte is the count 32. tgroupMethod refuses more than 16, so each
  // record fails by itself while the file as a whole still reads with code 0.
  for (int i = 0; i < 12; ++i) data.insert(data.end(), {0x01, 0x01, 0x20});  // a group of 32 members
  // The counter runs on through the whole process, so earlier tests may have used up some of the
  // ten boxes.
  int64_t before = ioReadStats().failures;
  int32_t objects = 0;
  EXPECT_EQ(readBytes(craft(data), &objects), 0);
  EXPECT_EQ(objects, 0);
  EXPECT_EQ(ioReadStats().failures, before + 12);
  // With no failure before, 10 boxes appear and 2 failures are only logged; with 4 before, the
  // split is 6 and 6.
  size_t boxes = static_cast<size_t>(std::clamp<int64_t>(10 - before, 0, 12));
  EXPECT_EQ(pt::transcript().size(), boxes);
  if (boxes) {
    EXPECT_EQ(pt::transcript()[0].text, "Error reading object of type tgroup");
  }
  size_t logLines = 0;
  for (size_t at = 0; (at = logged.find("Error reading object of type tgroup\n", at)) != std::string::npos; ++at)
    ++logLines;
  EXPECT_EQ(logLines, 12 - boxes);
}

TEST_F(Stream, BadArgumentsAndTheFileLockHook) {
  // Starts as a pointer that is not null, so the next check can show that a refused open clears
  // the caller's slot.
  IOStream* s = reinterpret_cast<IOStream*>(1);
  EXPECT_EQ(ioOpen(&s, nullptr, 4, kIoRead, 0, nullptr), errBadArg);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ioOpen(&s, "a.kx", 0, kIoRead, 0, nullptr), errBadArg);
  // The length 6 takes in the NUL, which a name passed on as a C string would be cut off at.
  EXPECT_EQ(ioOpen(&s, "a\0b.kx", 6, kIoWrite, 6, nullptr), errBadArg);  // a NUL inside the name
  EXPECT_EQ(ioClose(nullptr), errBadArg);
  EXPECT_EQ(ioFinish(nullptr), -1);
  std::string target = path("plan.kx6");
  IoExit exit;
  try {
    // Reading and writing together is refused by an abort, not by a returned code, when the caller
    // supplies an exit.
    ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoRead | kIoWrite, 6, &exit);
    ADD_FAILURE() << "no abort";
  } catch (const IoAbort& abort) {
    EXPECT_EQ(abort.exit, &exit);
    EXPECT_EQ(abort.code, errBadArg);
  }
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(pt::transcript().size(), 0u);  // a T message, shown only while debugging

  ASSERT_EQ(write(target, [](IOStream*) {}), 0);
  // Static, so that the hook below can reach it without a capture; cleared in case the test runs
  // more than once in a process.
  static std::vector<std::string> calls;
  calls.clear();
  ioSeams.fileLock = [](IOStream*, int32_t release) {
    calls.push_back(release ? "release" : "lock");
    // The answer 1 means the lock is held: the stream remembers it in its flags and calls the hook
    // again on close to release it.
    return 1;
  };
  ASSERT_EQ(ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoRead, 0, nullptr), 0);
  EXPECT_TRUE(s->flags & kIoLocked);
  EXPECT_EQ(ioClose(s), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"lock", "release"}));
  // An answer other than a held lock, here 13, becomes the result of the open.
  ioSeams.fileLock = [](IOStream*, int32_t) { return 13; };
  int32_t objects = 0;
  EXPECT_EQ(readAll(target.c_str(), &objects), 13);
}

// ---- Replacing the target -----------------------------------------------

int failingFlush(FILE*) {
  errno = EIO;
  return -1;
}
int failingSync(int) {
  errno = EIO;
  return -1;
}
int failingClose(FILE* f) {
  // The file is really closed before failure is reported, so the handle does not leak.
  std::fclose(f);
  errno = ENOSPC;
  return -1;
}
int failingRename(const char*, const char*) {
  errno = EACCES;
  return -1;
}
int failingCreate(const char*) {
  errno = EACCES;
  return -1;
}
// Writes go nowhere and fail.
ssize_t refuseWrite(void*, const char*, size_t) {
  errno = ENOSPC;
  return -1;
}
FILE* failingAttach(int fd) {
  ::close(fd);
  // Only the write entry is filled in, so the stream has no file behind it and each attempt to
  // pass data on ends in refuseWrite.
  cookie_io_functions_t io = {nullptr, refuseWrite, nullptr, nullptr};
  return fopencookie(nullptr, "w", io);
}

TEST_F(Stream, ReplacingTheTargetLeavesItWholeOnEveryFailure) {
  // One save per row, into a directory holding an old target and the listed siblings. The
  // temporary's name replaces the last character of the target's by $, #, %, _ or @, and with all
  // five in use the save gives 17. A failed write is reported as errDiskFull, but a failed close
  // by its errno, 28.
  struct Case {
    const char* name;
    const char* target;
    std::vector<const char*> taken;  // existing siblings
    void (*inject)();
    int32_t code;
    bool replaced;
    // Only a failed rename leaves the temporary, since by then it holds a complete save; the
    // message names it so the user can find it.
    const char* temporary;  // what is left of the temporary file
  } cases[] = {
      {"plain save", "plan.kx6", {}, [] {}, 0, true, nullptr},
      {"an unrelated plan.kx$", "plan.kx6", {"plan.kx$"}, [] {}, 0, true, nullptr},
      {"target ending in $", "plan.kx$", {}, [] {}, 0, true, nullptr},
      {"all five taken", "plan.kx6", {"plan.kx$", "plan.kx#", "plan.kx%", "plan.kx_", "plan.kx@"}, [] {}, 17, false,
       nullptr},
      {"create fails", "plan.kx6", {}, [] { ioSeams.create = failingCreate; }, 13, false, nullptr},
      {"write fails", "plan.kx6", {}, [] { ioSeams.attach = failingAttach; }, errDiskFull, false, nullptr},
      {"flush fails", "plan.kx6", {}, [] { ioSeams.flush = failingFlush; }, 5, false, nullptr},
      {"fsync fails", "plan.kx6", {}, [] { ioSeams.sync = failingSync; }, 5, false, nullptr},
      {"close fails", "plan.kx6", {}, [] { ioSeams.close = failingClose; }, 28, false, nullptr},
      {"rename fails", "plan.kx6", {}, [] { ioSeams.rename = failingRename; }, 13, false, "plan.kx$"},
  };
  for (const Case& c : cases) {
    // A fresh directory for each row, so the file count below sees only what this save left.
    fs::remove_all(dir);
    fs::create_directory(dir);
    pt::clearAnswers();
    ioSeamsReset();
    std::string target = path(c.target);
    Bytes old = hex("0102030405");
    putFile(target, old);
    Bytes unrelated = hex("AA");
    for (const char* t : c.taken) putFile(path(t), unrelated);
    c.inject();
    int32_t code = write(target, [](IOStream* s) {
      TPoint* p = makePoint(1);
      objWrite(p, s);
      dropObj(p);
    });
    // The hooks are put back before the checks, so that a failing one stays limited to the save.
    ioSeamsReset();
    EXPECT_EQ(code, c.code) << c.name;
    Bytes now = fileBytes(target);
    if (c.replaced) {
      EXPECT_EQ(be32(now, 0), 0x00ABCDE0u) << c.name;
    } else {
      EXPECT_EQ(now, old) << c.name;
    }
    for (const char* t : c.taken) EXPECT_EQ(fileBytes(path(t)), unrelated) << c.name << " " << t;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
    // The target, the siblings and a temporary that should remain; one file more would be a
    // temporary left behind.
    size_t expected = 1 + c.taken.size() + (c.temporary ? 1 : 0);
    EXPECT_EQ(files.size(), expected) << c.name;
    if (c.temporary) {
      EXPECT_TRUE(fs::exists(path(c.temporary))) << c.name;
      ASSERT_FALSE(pt::transcript().empty());
      EXPECT_NE(pt::transcript().back().text.find(path(c.temporary)), std::string::npos) << c.name;
    }
  }
}

// Temporaries left by saves that were killed are taken over; one a running
// save holds (its lock) and a file of the user's that only has the name are not.
TEST_F(Stream, TemporariesNoSaveHoldsAreReused) {
  const std::string target = path("plan.kx6");
  auto save = [&] {
    return write(target, [](IOStream* s) {
      TPoint* p = makePoint(1);
      objWrite(p, s);
      dropObj(p);
    });
  };
  // Twelve bytes: magic 0, version 6, and the data offset 40, or 64. The zero magic is what marks
  // the file as an unfinished save.
  const Bytes killed = hex("00000000 00000006 00000040");  // a header whose magic is still to come
  for (const char* t : {"plan.kx$", "plan.kx#", "plan.kx%", "plan.kx_", "plan.kx@"}) putFile(path(t), killed);
  // With all five names in use, this can succeed only by taking one over. That one is then renamed
  // to the target, so its name is free afterwards.
  ASSERT_EQ(save(), 0);
  EXPECT_EQ(be32(fileBytes(target), 0), 0x00ABCDE0u);
  EXPECT_FALSE(fs::exists(path("plan.kx$")));

  // Held by a save still running: the next name is taken instead.
  putFile(path("plan.kx$"), {});
  // The lock belongs to this open file, not to the process, so the save's own open in the same
  // process still finds it locked.
  const int held = ::open(path("plan.kx$").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(save(), 0);
  EXPECT_TRUE(fs::exists(path("plan.kx$")));
  // plan.kx# was still there from the first part. The save took it over because plan.kx$ was
  // locked, and renaming it to the target made it disappear.
  EXPECT_FALSE(fs::exists(path("plan.kx#")));
  ::close(held);

  // A user's file of that name is never touched.
  const Bytes mine = hex("AABBCCDD");
  for (const char* t : {"plan.kx$", "plan.kx#", "plan.kx%", "plan.kx_", "plan.kx@"}) putFile(path(t), mine);
  // None of the five has the look of an unfinished save, so no name is left and the save gives 17,
  // as it does when all are taken.
  EXPECT_EQ(save(), 17);
  EXPECT_EQ(fileBytes(path("plan.kx$")), mine);
}

TEST_F(Stream, RawStreamsWriteInPlace) {
  std::string target = path("undo.tmp");
  putFile(target, hex("0102"));
  EXPECT_EQ(write(target, [](IOStream*) {}, 6, kIoWrite | kIoRaw), 0);
  // The old two bytes are gone and the file is exactly an empty stream.
  EXPECT_EQ(fileBytes(target).size(), 69u);
  // One directory entry, so no temporary was made or left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Stream, AnAbortWhileWritingRemovesTheTemporaryAndKeepsTheTarget) {
  std::string target = path("plan.kx6");
  putFile(target, hex("0102"));
  // write supplies an exit, so ioAbort throws; the stream is already freed when the code comes
  // back.
  EXPECT_EQ(write(target, [](IOStream* s) { ioAbort(s, errBadData, nullptr, nullptr); }), errBadData);
  EXPECT_EQ(fileBytes(target), hex("0102"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // Without an exit the caller goes on, and the failed stream never replaces the target.
  IOStream* s = nullptr;
  ASSERT_EQ(ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoWrite, 6, nullptr), 0);
  ioAbort(s, errBadData, nullptr, nullptr);
  EXPECT_NE(s, nullptr);
  // The stream keeps the code of the abort and close returns it, removing the temporary instead of
  // renaming it. The caller still has to close the stream, as nothing was freed by the abort.
  EXPECT_EQ(ioClose(s), errBadData);
  EXPECT_EQ(fileBytes(target), hex("0102"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Stream, AKilledSaveLeavesTheOldOrTheNewFile) {
  std::string target = path("big.kx6");
  auto save = [&] {
    return write(target, [](IOStream* s) {
      for (int i = 0; i < 3000; ++i) {
        TPoint* p = makePoint(i);
        objWrite(p, s);
        dropObj(p);
      }
    });
  };
  ASSERT_EQ(save(), 0);
  // A complete save to compare the survivors with; the same 3000 points give the same bytes apart
  // from the stamp.
  Bytes full = fileBytes(target);
  auto sameButStamp = [](Bytes a, Bytes b) {
    // The size check also protects the two fills, which need at least 64 bytes.
    if (a.size() != b.size() || a.size() < 64) return false;
    std::fill_n(a.begin() + 60, 4, 0);
    std::fill_n(b.begin() + 60, 4, 0);
    return a == b;
  };
  Bytes old = hex("0102030405");
  std::mt19937 rng(3);
  for (int round = 0; round < 12; ++round) {
    putFile(target, old);
    for (const char* t : {"big.kx$", "big.kx#"}) fs::remove(path(t));  // left by a killed round
    pid_t child = fork();
    // The child leaves through _exit, so it does not run the test program's exit handlers or flush
    // buffers copied from the parent.
    if (child == 0) _exit(save() == 0 ? 0 : 1);
    // Up to 40 milliseconds, so that over the rounds the kill falls at different stages of the
    // save, or after its end.
    usleep(rng() % 40000);
    kill(child, SIGKILL);
    int status;
    // Waiting makes sure the child is gone before the file is read; otherwise it could still be
    // replacing the target.
    waitpid(child, &status, 0);
    Bytes now = fileBytes(target);
    EXPECT_TRUE(now == old || sameButStamp(now, full)) << "round " << round << " size " << now.size();
  }
}

}  // namespace
