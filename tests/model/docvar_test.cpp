// Value records of the variable section: every kind round trips in both
// text formats, values that cannot be stored are refused, and damaged
// records give -1 or the stream's abort, never a crash or a leak.
#include "model/docvar.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/array.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "platform/testing.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

std::string logged;

// Writes each number as an 'i' field.
void ints(IOStream* s, std::initializer_list<int32_t> values) {
  // ioFormat answers a positive number on success; a field that fails to write fails the test here
  // and not later as a puzzling decode.
  for (int32_t v : values) EXPECT_GT(ioFormat(s, "i", &v), 0);
}

// Tests go through real stream files in a folder of their own. encode returns the bare object data
// a body wrote, and decode wraps such bytes in a fresh file and reads them with feRead, so a test
// can compare, damage or cut records as plain bytes.
class DocVarValues : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kxdocvarXXXXXX";
    dir = mkdtemp(pattern);
    logged.clear();
    platform::testing::clearAnswers();
    // Console output is collected in logged, so that refusals can be compared word for word.
    logSeams.consoleWrite = [](const char* text, int32_t length) {
      logged.append(text, static_cast<size_t>(length));
      return true;
    };
    logSeams.uiEvent = [](int32_t, int64_t, int64_t, void*) { return 1; };
    ASSERT_EQ(feInitFresh(), 0);
    vertexTableInit();
  }
  void TearDown() override {
    feClose();
    ioTablesReset();
    ioSeamsReset();
    vertexTableClose();
    logSeamsReset();
    docVarClose();
    fs::remove_all(dir);
  }

  // The value a script leaves on the operand stack; the caller frees it.
  FeObj value(const char* script) {
    feStackClear(feOperandStack);
    EXPECT_EQ(feExecute(script), 0) << script;
    FeObj v;
    fePop(feOperandStack, &v);
    return v;
  }

  // The object data `body` writes at the format version.
  Bytes encode(const std::function<void(IOStream*)>& body, int32_t version = 6) {
    std::string target = dir + "/enc.kx6";
    IOStream* s = nullptr;
    EXPECT_EQ(ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoWrite, version, nullptr), 0);
    // The stream must be closed before the file is read back below, so that everything written has
    // reached it.
    body(s);
    EXPECT_EQ(ioClose(s), 0);
    std::ifstream in(target, std::ios::binary);
    Bytes b(std::istreambuf_iterator<char>(in), {});
    // Bytes 32 to 35 hold the end offset, high byte first. The data starts at 64, and the last 2
    // bytes before the end are left out: an end of 80 returns bytes 64 to 77.
    uint32_t end = uint32_t{b[32]} << 24 | uint32_t{b[33]} << 16 | uint32_t{b[34]} << 8 | b[35];
    return Bytes(b.begin() + 64, b.begin() + end - 2);
  }

  // feRead over object data stored at the version: its result, or the
  // stream's abort code.
  // A cut above 0 ends the file that many bytes into the data.
  int32_t decode(const Bytes& data, FeObj* out, int32_t version = 6, size_t cut = 0) {
    std::string target = dir + "/dec.kx6";
    encode(
        [&](IOStream* s) {
          // "*c" takes a count and then that many raw bytes, so the data lands in the file
          // unchanged, whether or not it is a valid record.
          int32_t n = static_cast<int32_t>(data.size());
          ioFormat(s, "*c", n, reinterpret_cast<const char*>(data.data()));
        },
        version);
    // encode writes to this one path each time. That is why records are kept in memory and the
    // file is rebuilt for each decode.
    std::string from = dir + "/enc.kx6";
    IoExit exit;
    IOStream* s = nullptr;
    // Starting from Empty lets the caller check and free the value even when the read is aborted
    // before feRead returns.
    feMakeScalar(out, FeType::Empty);
    try {
      EXPECT_EQ(ioOpen(&s, from.c_str(), static_cast<int32_t>(from.size()), kIoRead, 0, &exit), 0);
      // Cut once open: the reader meets the end of the file inside the data.
      if (cut) {
        // The cut counts from the end of the header, so a cut of 1 leaves a single byte of object
        // data. Zero is taken to mean no cut.
        fs::resize_file(from, kIoHeaderSize + cut);
        std::fflush(s->file);  // drops what stdio read ahead
      }
      int32_t rc = feRead(out, s);
      ioClose(s);
      return rc;
    } catch (const IoAbort& abort) {
      // Only an abort raised for this call's own exit counts as the result; one meant for another
      // exit is passed on.
      if (abort.exit != &exit) throw;
      return abort.code;
    }
  }

  Bytes record(const FeObj* v, int32_t version = 6) {
    return encode([&](IOStream* s) { EXPECT_EQ(feWrite(v, s), 0); }, version);
  }
};

TEST_F(DocVarValues, EveryKindRoundTripsInBothTextFormats) {
  // The doubled backslash reaches the script as the octal escape \377, so the string holds a byte
  // of value 255.
  const char* scripts[] = {
      "true",
      "false",
      "-123456",
      "2.5e-7",
      "/plan",
      "(a string with \\377 and spaces)",
      "()",
      "[]",
      "[1 [2 [(deep) /n]] 3.5 false]",
      "3 dict dup /k (v) put dup (s) 7 put",
      "[10 dict dup /inner [1 2] put]",
  };
  // Version 4 stores text in the older form and version 6 in the newer one, so each script runs
  // through both.
  for (int32_t version : {6, 4}) {
    for (const char* script : scripts) {
      FeObj v = value(script);
      Bytes stored = record(&v, version);
      FeObj back;
      ASSERT_EQ(decode(stored, &back, version), 0) << script << " v" << version;
      EXPECT_EQ(feTypeOf(&back), feTypeOf(&v)) << script;
      // Writing the value again and comparing bytes checks nested arrays and dictionaries at once,
      // without a separate deep comparison.
      EXPECT_EQ(record(&back, version), stored) << script << " v" << version;
      feFree(&v);
      feFree(&back);
    }
  }
  // The values themselves, not only their records.
  FeObj back;
  FeObj d = value("2 dict dup /k (value) put");
  ASSERT_EQ(decode(record(&d), &back), 0);
  FeObj got;
  ASSERT_EQ(feDictGetName(&back, "k", &got), 0);
  const char* text;
  int32_t n;
  feValString(&got, &text, &n);
  EXPECT_EQ(std::string(text, static_cast<size_t>(n)), "value");
  feFree(&got);
  feFree(&back);
  feFree(&d);
  FeObj r = value("-0.1");
  ASSERT_EQ(decode(record(&r), &back), 0);
  // -0.1 has no exact binary form, so equality without a tolerance shows that the real loses no
  // digits on the way through the file.
  EXPECT_EQ(feValReal(&back), -0.1);
  feFree(&r);
}

TEST_F(DocVarValues, AnEmptySlotIsKindZero) {
  FeObj none;
  feMakeScalar(&none, FeType::Empty);
  Bytes stored = record(&none);
  FeObj back;
  feMakeInt(&back, 9);
  // An empty slot reads back with result 0. A damaged record also leaves an Empty value but
  // answers -1, so the code is what tells them apart.
  EXPECT_EQ(decode(stored, &back), 0);
  EXPECT_EQ(feTypeOf(&back), FeType::Empty);
}

TEST_F(DocVarValues, ValuesThatCannotBeStoredAreRefused) {
  struct Case {
    const char* script;
    const char* log;
  } cases[] = {
      {"null", "feWrite not legal for FE object type 1\n"},
      {"mark", "feWrite not legal for FE object type 3\n"},
      {"/add load", "feWrite not legal for FE object type 11\n"},
      {"[1 null]", "feWrite not legal for FE object type 1\n"},
      {"1 dict dup /k null put", "feWrite not legal for FE object type 1\n"},
      {"4000 dict", "feWrite: dictionary capacity 4000 beyond the limit\n"},
  };
  for (const Case& c : cases) {
    logged.clear();
    FeObj v = value(c.script);
    // With a null stream feWrite still judges the whole value, including nested elements such as
    // the null inside the array, so a refusal shows up without any output.
    EXPECT_EQ(feWrite(&v, nullptr), -1) << c.script;
    EXPECT_EQ(logged, c.log) << c.script;
    feFree(&v);
  }
}

TEST_F(DocVarValues, SixtyFourLevelsAndNoMore) {
  for (int32_t levels : {64, 65}) {
    std::string script = "1";
    // The loop starts at 1 because the innermost number counts as a level: 64 levels are 63 pairs
    // of brackets around it.
    for (int32_t i = 1; i < levels; ++i) script = "[" + script + "]";
    FeObj v = value(script.c_str());
    EXPECT_EQ(feWrite(&v, nullptr), levels == 64 ? 0 : -1) << levels;
    // The same depth arriving from a file.
    Bytes stored = encode([&](IOStream* s) {
      int32_t array = kFeValArray, one = 1, kind = kFeValInt, n = 1;
      // Each enclosing array is written as its kind and a count of 1, with the integer's record at
      // the centre. Building the bytes by hand is needed for 65 levels, because feWrite refuses
      // such a value.
      for (int32_t i = 1; i < levels; ++i) ioFormat(s, "i i", &array, &one);
      ioFormat(s, "i l", &kind, &n);
    });
    FeObj back;
    EXPECT_EQ(decode(stored, &back), levels == 64 ? 0 : -1) << levels;
    // At 65 levels the outer arrays have already been started when the limit is met, yet the
    // caller must be left with Empty and not a partial value.
    EXPECT_EQ(feTypeOf(&back), levels == 64 ? FeType::Array : FeType::Empty);
    feFree(&back);
    feFree(&v);
  }
}

TEST_F(DocVarValues, DamagedRecordsGiveMinusOneAndAnEmptyValue) {
  // The lambda for the long string captures this by reference, so it has to stay alive until the
  // loop below has run.
  std::string longText(70000, 'x');
  // Each body writes a record that breaks one rule: an unknown kind, a count that is negative or
  // too large, text that is too long, or a bad item after good ones. The last sort matters because
  // what was already read has to be released.
  struct Case {
    const char* what;
    int32_t version;
    std::function<void(IOStream*)> body;
  } cases[] = {
      {"unknown kind", 6, [](IOStream* s) { ints(s, {8}); }},
      {"negative kind", 6, [](IOStream* s) { ints(s, {-1}); }},
      {"negative array", 6, [](IOStream* s) { ints(s, {kFeValArray, -5}); }},
      {"huge array", 6, [](IOStream* s) { ints(s, {kFeValArray, 0x7FFFFFFF}); }},
      {"array over the limit", 6, [](IOStream* s) { ints(s, {kFeValArray, 32768}); }},
      {"negative dictionary", 6, [](IOStream* s) { ints(s, {kFeValDict, -1}); }},
      {"dictionary over the limit", 6, [](IOStream* s) { ints(s, {kFeValDict, 3073}); }},
      {"old string over the limit", 4, [](IOStream* s) { ints(s, {kFeValString, 70000}); }},
      {"old negative name", 4, [](IOStream* s) { ints(s, {kFeValName, -2}); }},
      {"70 000-byte string", 6,
       [&](IOStream* s) {
         char* text = nullptr;
         // The "S" field takes the address of a string made by strMake, not a C string, so one is
         // built here and freed after the write.
         strMake(longText.data(), static_cast<int32_t>(longText.size()), &text);
         ints(s, {kFeValString});
         ioFormat(s, "S", &text);
         strFree(&text);
       }},
      {"bad element after good ones", 6,
       [](IOStream* s) { ints(s, {kFeValArray, 3, kFeValInt, 5, kFeValString + 10, 0}); }},
      {"bad value in a dictionary", 6,
       [](IOStream* s) {
         char* key = nullptr;
         strMake("k", 1, &key);
         ints(s, {kFeValDict, 1, kFeValName});
         ioFormat(s, "S", &key);
         // 99 is no valid kind. The key has been read by then, but its value cannot be.
         ints(s, {99});
         strFree(&key);
       }},
  };
  for (const Case& c : cases) {
    Bytes stored = encode(c.body, c.version);
    FeObj back;
    EXPECT_EQ(decode(stored, &back, c.version), -1) << c.what;
    EXPECT_EQ(feTypeOf(&back), FeType::Empty) << c.what;
  }
}

TEST_F(DocVarValues, TruncationAtEveryByteFreesWhatWasRead) {
  FeObj v = value("[1 (text) [2.5 /n 4 dict dup /k [true (t)] put] 5 dict dup (s) 7 put]");
  // The stored bytes are all that the loop needs, so the original value is freed before it starts.
  Bytes stored = record(&v);
  feFree(&v);
  // The cuts run from 1 to one byte short of the full record. 0 is left out because decode takes
  // it as no cut.
  for (size_t cut = 1; cut < stored.size(); ++cut) {
    FeObj back;
    // rc may be 0, -1 or the stream's abort code, depending on which field the cut falls in, so
    // the test sets no fixed code.
    int32_t rc = decode(stored, &back, 6, cut);
    // Bytes past the end read as 0xFF, so a cut inside the last number can
    // still read as some value: never as the stored one.
    if (rc == 0) EXPECT_NE(record(&back), stored) << cut;
    else EXPECT_EQ(feTypeOf(&back), FeType::Empty) << cut;
    feFree(&back);
  }
}

TEST_F(DocVarValues, TheRegistryKeepsOrderAndFindsByName) {
  // The two functions differ only in their answer, 1 or 2, which lets the lookups below show which
  // one was found.
  auto a = [](const char*, void*, IOStream*) -> int32_t { return 1; };
  auto b = [](const char*, void*, IOStream*) -> int32_t { return 2; };
  // One call can register several names for the same function; they are listed in the order given,
  // ahead of names from later calls.
  docVarDef(a, {"$SELCOLOR", "$WORKLAYER"});
  docVarDef(b, {"$UNITS"});
  std::vector<std::string> names;
  // The lambda captures nothing, so the vector travels through the user pointer.
  docVarEach([](const char* name, DocVarFn, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(name); },
             &names);
  EXPECT_EQ(names, (std::vector<std::string>{"$SELCOLOR", "$WORKLAYER", "$UNITS"}));
  EXPECT_EQ(docVarFind("$UNITS")(nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(docVarFind("$WORKLAYER")(nullptr, nullptr, nullptr), 1);
  // Names are matched with their case, and an unknown name gives null, so a caller must check
  // before calling the result.
  EXPECT_EQ(docVarFind("$units"), nullptr);
}

}  // namespace
