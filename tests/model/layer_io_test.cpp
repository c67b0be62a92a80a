// Layer numbers in document files: objects counted per layer in the layer
// segment, stored numbers mapped into the document being read (replacing,
// merging, importing onto the work layer), damaged numbers put on
// "unassigned", and damaged segments.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/log.h"
#include "layer_testing.h"
#include "platform/testing.h"
#include "tests/kit/checker.h"

namespace {

using namespace layer_testing;
namespace fs = std::filesystem;

// Sends layer numbers through a real file and checks what they turn into in the document that
// reads them. A test writes with the default table in place, usually swaps doc.table for another,
// then reads the same path, so the file's numbering meets a different document. Console output
// gathers in one string for the whole fixture, so a test comparing it exactly has to empty it
// between writing and reading.
std::string logged;

class LayerIO : public LayerModel {
 protected:
  void SetUp() override {
    LayerModel::SetUp();
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/kx-layerio-XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/d.kx6";
    logged.clear();
    platform::testing::clearAnswers();
    logSeams.consoleWrite = [](const char* text, int32_t length) {
      logged.append(text, static_cast<size_t>(length));
      return true;
    };
    logSeams.uiEvent = [](int32_t, int64_t, int64_t, void*) { return 1; };
  }
  void TearDown() override {
    logSeamsReset();
    fs::remove_all(dir_);
    LayerModel::TearDown();
  }
  // Runs body on a stream over the file; 0 or the abort's code.
  int32_t stream(uint32_t flags, const std::function<void(IOStream*)>& body) {
    // Declared outside the try block, so both are still alive when an abort reaches the handler. A
    // non-zero result from ioOpen returns before body runs.
    IoExit exit;
    IOStream* s = nullptr;
    try {
      if (int32_t r = ioOpen(&s, path_.c_str(), static_cast<int32_t>(path_.size()), flags, 6, &exit)) return r;
      body(s);
      return ioClose(s);
    } catch (const IoAbort& a) {
      return a.code;
    }
  }
  // Writes one 'L' field per number, as object records hold them.
  int32_t writeNumbers(std::vector<int16_t> numbers, uint32_t flags = 0) {
    // ASSERT_GT leaves only the lambda, so after a failed field the stream is still closed and its
    // result returned.
    return stream(kIoWrite | flags, [&](IOStream* s) {
      for (int16_t& n : numbers) ASSERT_GT(ioFormat(s, "L", &n), 0);
    });
  }
  // Reads count 'L' fields into the current document.
  int32_t readNumbers(size_t count, std::vector<int16_t>* out, uint32_t flags = 0) {
    out->assign(count, -1);
    return stream(kIoRead | flags, [&](IOStream* s) {
      for (int16_t& n : *out) ASSERT_GT(ioFormat(s, "L", &n), 0);
    });
  }
  // A separate Python script parses the file, so this check does not rest on the reader being
  // tested.
  std::string decoded() {
    return checker::printed(checker::python({checker::script("model/layer_segment.py"), path_}));
  }
  // A fresh document table holding exactly these names.
  static void documentWith(std::initializer_list<const char*> names) {
    // Names are numbered from 0 in the order given. Entry pointers taken before this call are dead
    // after it.
    layerTblFree(doc.table);
    doc.table = layerTblNew(0);
    for (const char* n : names) tblAdd(doc.table, n, static_cast<int32_t>(std::strlen(n)));
  }
  // The 0 asks for a lookup without making an entry; an unknown name leaves -1.
  static int32_t number(const char* n) {
    int32_t layer = -1;
    tblName2Num(doc.table, n, static_cast<int32_t>(std::strlen(n)), 0, &layer);
    return layer;
  }
  std::string dir_, path_;
};

TEST_F(LayerIO, SegmentCountsObjectsPerLayer) {
  // Packed from the low byte up: flags 1, colour 0x22, pen 3 and font 0x44 give 0x44032201.
  const_cast<LayerEntry*>(entry(3))->attrs = layerAttrWord(1, 0x22, 3, 0x44);
  ASSERT_EQ(writeNumbers({3, 0, 3}), 0);
  EXPECT_EQ(decoded(),
            "layers 5\n"
            "layer Layer1 00000000 1\n"
            "layer .temp 00000000 0\n"
            "layer Construction 00000000 0\n"
            "layer Dimension 44032201 2\n"
            "layer Constraints 00000000 0\n");
  EXPECT_EQ(logged.find("Bad layer"), std::string::npos);

  // Read into a document of other layers: its table becomes the file's.
  documentWith({"Elsewhere"});
  std::vector<int16_t> read;
  ASSERT_EQ(readNumbers(3, &read), 0);
  EXPECT_EQ(read, (std::vector<int16_t>{3, 0, 3}));
  EXPECT_EQ(name(3), "Dimension");
  EXPECT_EQ(entry(3)->attrs, layerAttrWord(1, 0x22, 3, 0x44));
  EXPECT_EQ(number("Elsewhere"), -1);
}

TEST_F(LayerIO, CountsStopAtTheirLargestValue) {
  // 0x10002 is 65538 objects, three more than 16 bits can count; a wrapping count would show 2.
  ASSERT_EQ(writeNumbers(std::vector<int16_t>(0x10002, 4)), 0);
  EXPECT_NE(decoded().find("layer Constraints 00000000 65535\n"), std::string::npos);
}

TEST_F(LayerIO, MergingUsesTheDocumentsOwnNumbers) {
  ASSERT_EQ(writeNumbers({3, 3}), 0);
  documentWith({"Walls", "Dimension"});
  std::vector<int16_t> read;
  ASSERT_EQ(readNumbers(2, &read, kIoImport), 0);
  EXPECT_EQ(read, (std::vector<int16_t>{1, 1}));
  EXPECT_EQ(name(0), "Walls");
  // The file's other layers are added after the document's own.
  EXPECT_EQ(number("Layer1"), 2);
  // Layer1, .temp, Construction and Constraints take 2 to 5 in file order; Dimension is matched by
  // name to 1 and not added again.
  EXPECT_EQ(number("Constraints"), 5);
}

TEST_F(LayerIO, ImportingPutsEverythingOnTheWorkLayer) {
  ASSERT_EQ(writeNumbers({3, 4}), 0);
  documentWith({"Walls", "Roof"});
  doc.work = 1;
  std::vector<int16_t> read;
  ASSERT_EQ(readNumbers(2, &read, kIoCurrentLayer), 0);
  EXPECT_EQ(read, (std::vector<int16_t>{1, 1}));
  EXPECT_EQ(doc.table->count, 2);  // no layer made
}

TEST_F(LayerIO, BadNumbersLandOnUnassignedOnce) {
  ASSERT_EQ(aLayerDefine("Sixth", 5), 0);
  // Layers run from 0 to 5, so 300 has none. Writing logs this but still stores 300, as the
  // reader's log shows.
  ASSERT_EQ(writeNumbers({300, 2, 300}), 0);
  EXPECT_NE(logged.find("Bad layer in saved data\n"), std::string::npos);
  documentWith({});
  logged.clear();
  std::vector<int16_t> read;
  ASSERT_EQ(readNumbers(3, &read), 0);
  const int32_t zombie = number("unassigned");
  // The file's six layers come in first, so the new one gets 6. The second 300 finds it again, so
  // its creation is logged once.
  ASSERT_EQ(zombie, 6);
  EXPECT_EQ(read, (std::vector<int16_t>{6, 2, 6}));
  EXPECT_EQ(logged,
            "[HO] layer.c:bad layer: layerno=300, layersiz=6\n"
            "[HO] layer.c:bad layer: ioPtr->io_layertbl is OK!\n"
            "[HO] layer.c:bad layer VALUE layerno=65535\n"
            "[layer.c:MakeZombieLayer] Creating layer ZOMBIE_LAYER\n"
            "[HO] layer.c:bad layer: layerno=300, layersiz=6\n"
            "[HO] layer.c:bad layer: ioPtr->io_layertbl is OK!\n"
            "[HO] layer.c:bad layer VALUE layerno=65535\n");
  EXPECT_EQ(doc.table->count, 7);
}

TEST_F(LayerIO, RawStreamsCarryNumbersAsTheyAre) {
  ASSERT_EQ(writeNumbers({3, 200}, kIoRaw), 0);
  std::vector<int16_t> read;
  ASSERT_EQ(readNumbers(2, &read, kIoRaw), 0);
  EXPECT_EQ(read, (std::vector<int16_t>{3, 200}));
  EXPECT_EQ(logged.find("Bad layer"), std::string::npos);
}

// Segments written by hand: counts, names and attribute words a damaged or
// foreign file may hold.
TEST_F(LayerIO, DamagedSegmentsNeverCorruptTheTable) {
  using Writer = std::function<void(IOStream*)>;
  auto layer = [](IOStream* s, const char* name, uint32_t attrs) {
    char* text = const_cast<char*>(name);
    uint16_t count = 1;
    ioFormat(s, "Sls", &text, &attrs, &count);
  };
  auto count = [](IOStream* s, int32_t n) { ioFormat(s, "i", &n); };
  struct Case {
    const char* what;
    Writer segment;
    // -1 accepts any negative code; other values are compared exactly.
    int32_t result;
    int32_t layers;  // in the document afterwards
    int16_t read;    // what the stored layer number 0 reads as
  };
  // With a count of zero the five default layers stay, and stored 0, having no layer in the file,
  // lands on a new sixth entry, number 5.
  const Case cases[] = {
      // The free entry has no layer yet: its objects make "unassigned".
      {"empty names", [&](IOStream* s) { count(s, 2), layer(s, "", 0), layer(s, "Kept", 0); }, 0, 2, 1},
      {"negative count", [&](IOStream* s) { count(s, -1); }, errBadData, 5, -1},
      {"count beyond the bytes", [&](IOStream* s) { count(s, 1000000), layer(s, "A", 0); }, errBadData, 5, -1},
      {"count of zero keeps the table", [&](IOStream* s) { count(s, 0); }, 0, 6, 5},
      {"more layers than a table holds",
       [&](IOStream* s) {
         count(s, 300);
         for (int i = 0; i < 300; ++i) layer(s, ("L" + std::to_string(i)).c_str(), 0);
       },
       0, kLayerMax, 0},
      {"truncated", [&](IOStream* s) { count(s, 3), layer(s, "A", 0); }, -1, 5, -1},
  };
  for (const Case& c : cases) {
    // Each case starts from the five default layers, so a refused segment shows as a count still
    // at 5.
    layerTblFree(doc.table);
    doc.table = layerTblNew(1);
    // Static, so the handler below reaches it without a capture.
    static Writer current;
    current = c.segment;
    ioDefSegment(2, [](IOStream* s, int32_t op) {
      if (op == kIoSegWrite) current(s);
      return 0;
    });
    int16_t zero = 0;
    ASSERT_EQ(stream(kIoWrite, [&](IOStream* s) { ioFormat(s, "L", &zero); }), 0) << c.what;
    // The real handler has to be back before reading, or the segment would never reach the layer
    // table.
    ioDefSegment(2, layerSegment);
    int16_t read = -1;
    const int32_t rc = stream(kIoRead, [&](IOStream* s) { ioFormat(s, "L", &read); });
    if (c.result == -1) {
      EXPECT_LT(rc, 0) << c.what;
    } else {
      EXPECT_EQ(rc, c.result) << c.what;
    }
    EXPECT_EQ(doc.table->count, c.layers) << c.what;
    if (rc == 0) {
      EXPECT_EQ(read, c.read) << c.what;
    }
    for (int32_t n = 0; n < doc.table->count; ++n) EXPECT_NE(entry(n)->head.name, nullptr) << c.what;
  }
}

// Every truncation of a written file reads without harm.
TEST_F(LayerIO, EveryTruncationReadsSafely) {
  ASSERT_EQ(writeNumbers({3, 0, 4}), 0);
  std::ifstream in(path_, std::ios::binary);
  const std::string whole(std::istreambuf_iterator<char>(in), {});
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    // The temporary stream closes at the end of this statement, so the shortened file is complete
    // before it is read.
    std::ofstream(path_, std::ios::binary | std::ios::trunc).write(whole.data(), static_cast<std::streamsize>(cut));
    layerTblFree(doc.table);
    doc.table = layerTblNew(1);
    std::vector<int16_t> read;
    // The result is ignored, since a cut may end in an error; what counts is that the table stays
    // within its limit.
    readNumbers(3, &read);
    EXPECT_LE(doc.table->count, kLayerMax) << cut;
    platform::testing::clearAnswers();
  }
}

}  // namespace
