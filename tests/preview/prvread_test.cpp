// The preview block read back: the trailer's checks, the inflate's results
// and limits, and a file streamed in chunks answering as the same bytes in
// memory do.
#include "preview/prvread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "preview_docs.h"
#include "tests/kit/checker.h"

namespace {

using namespace preview_docs;

// The file is 54 + 5 * 24 = 174 bytes and states that size in its header. Each call gives the same
// bytes, so tests can compare a reader's output with a fresh copy.
Bytes picture() {
  return bmp(7, 5, false, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 0x102030 + y * 0x050403); });
}

// A refused take comes back as 100 in place of its own code, and the check is then not run. Tests
// pass the same reader again after both good and bad documents, so taking a file must replace
// whatever the last one left.
int checkBytes(const Bytes& file, PreviewReader* r) {
  if (previewTake(r, file) != 0) return 100;
  return previewCheck(r);
}

TEST(PreviewTrailerCheck, FilesOf56BytesOrLessAreRefused) {
  PreviewReader r;
  // An empty file is already refused when it is taken; files of 1 to 56 bytes are taken and then
  // fail the check.
  EXPECT_EQ(previewTake(&r, {}), 1);
  for (size_t n : {1u, 55u, 56u}) {
    // The last bytes a trailer, as far as they go.
    Bytes f = document(Bytes{}, Bytes{});
    // Bytes are cut from the front, so what remains is the tail of a trailer. At 56 nothing is
    // cut: the trailer is whole and its CRC is right for no bytes, yet the size alone refuses it.
    f.erase(f.begin(), f.end() - static_cast<ptrdiff_t>(n));
    EXPECT_EQ(checkBytes(f, &r), kPreviewBadTrailer) << n;
  }
  // One byte more passes the size test and finds no stream to inflate.
  EXPECT_EQ(checkBytes(document(Bytes{0}, Bytes{}), &r), kPreviewDataError);
}

TEST(PreviewTrailerCheck, AnyChangedByteBeforeTheTrailerFailsTheCrc) {
  const Bytes good = document(picture());
  PreviewReader r;
  ASSERT_EQ(checkBytes(good, &r), 0);
  EXPECT_EQ(r.out, picture());
  // The loop stops short of the trailer, whose fields have a table of their own. Each step flips
  // one bit, a change that a CRC always detects.
  for (size_t at = 0; at + kPreviewTrailerSize < good.size(); ++at) {
    Bytes f = good;
    f[at] ^= 0x10;
    ASSERT_EQ(checkBytes(f, &r), kPreviewBadTrailer) << at;
  }
}

TEST(PreviewTrailerCheck, FieldsTable) {
  const Bytes packed = deflated(picture()), body(40, 0x33);
  const uint32_t bodyAndPreview = static_cast<uint32_t>(body.size() + packed.size());
  struct Case {
    const char* name;
    Bytes file;
    int want;
  };
  // The edited field lies outside the bytes the CRC covers, so a sound check word stays sound and
  // the field itself is what gets judged.
  auto with = [](Bytes f, int32_t at, uint32_t v) {
    setField(&f, at, v);
    return f;
  };
  const Bytes sound = document(body, packed);
  Bytes wrongMagic = sound;
  wrongMagic.back() = 'x';
  // The list given to document() fills L1 onwards, so {0, 0, 9} sets L3. The preview starts where
  // all lengths, counted back from the trailer, end: an L1 of 41 with a body of 40 bytes puts it
  // one byte before the file. When L0 takes in the whole body, the start is valid but finds 0x33,
  // which cannot begin a zlib stream.
  const Case cases[] = {
      {"sound", sound, 0},
      {"wrong magic", wrongMagic, kPreviewBadTrailer},
      {"check word's high half set", with(sound, kPreviewCrcAt, previewLe32(&sound[sound.size() - 12]) | 0x10000u),
       kPreviewBadTrailer},
      {"kind 1 with L3", document(body, packed, 1, {0, 0, 9}), kPreviewBadTrailer},
      {"kind 2 with L3: the start moves back", document(body, packed, 2, {0, 0, 9}), 0},
      {"kind 2 with every section", document(body, packed, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0},
      {"sections start at the file's start", document(Bytes{}, packed, 2, {5}), 0},
      {"lengths one past the file", with(document(body, packed, 2), 4, static_cast<uint32_t>(body.size()) + 1),
       kPreviewBadTrailer},
      // In 32 bits these sum to L0, the preview's true place.
      {"lengths wrapping in 32 bits", with(with(document(body, packed, 2), 4, 0xFFFFFFFFu), 8, 1), kPreviewBadTrailer},
      {"every length huge", [&] {
         Bytes f = document(body, packed, 2);
         for (int i = 0; i < kPreviewSections; ++i) setField(&f, 4 * i, 0xFFFFFFFFu);
         return f;
       }(), kPreviewBadTrailer},
      {"L0 the whole body: the stream starts in the body", with(document(body, packed), 0, bodyAndPreview),
       kPreviewDataError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewReader r;
    EXPECT_EQ(checkBytes(c.file, &r), c.want);
    if (c.want == 0) {
      EXPECT_EQ(r.out, picture());
    }
  }
  // The check word as the writer stores it: the CRC of body and preview.
  PreviewReader r;
  // No check is run on this reader: taking the bytes is enough to fill in both the CRC and the
  // preview's start.
  ASSERT_EQ(previewTake(&r, sound), 0);
  EXPECT_EQ(r.crc, previewCrc(std::span(sound).first(sound.size() - kPreviewTrailerSize)));
  EXPECT_EQ(r.start, body.size());
}

Bytes withDictionary(const Bytes& raw) {
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  const uint8_t dict[] = "BMBMBMBM";
  // The dictionary must be set after deflateInit and before the first deflate. It marks the
  // stream's header, so that inflate stops and asks for the dictionary before giving any output.
  // sizeof counts the closing zero as a ninth byte.
  deflateSetDictionary(&z, dict, sizeof dict);
  // The 64 bytes on top of the bound leave room for the dictionary's id, so that one call with
  // Z_FINISH can end the stream.
  Bytes out(compressBound(static_cast<uLong>(raw.size())) + 64);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(PreviewInflate, ResultsTable) {
  const Bytes pic = picture(), packed = deflated(pic);
  Bytes saysLess = pic;
  // The size stated at offset 2 acts as the limit: 173 for a picture of 174 bytes refuses it. A 0
  // there states nothing and leaves just the general limit.
  previewPutLe32(&saysLess[2], static_cast<uint32_t>(pic.size() - 1));
  Bytes saysNothing = pic;
  previewPutLe32(&saysNothing[2], 0);
  Bytes trailing = packed;
  trailing.insert(trailing.end(), {1, 2, 3});
  // outSize is 0 for each failure, even for the truncated stream: a failed check must not leave
  // part of a picture in the reader.
  struct Case {
    const char* name;
    Bytes packed;
    int want;
    size_t outSize;
  };
  const Case cases[] = {
      {"whole", packed, 0, pic.size()},
      {"bytes after the stream's end", trailing, 0, pic.size()},
      {"a header stating no size", deflated(saysNothing), 0, pic.size()},
      {"truncated", Bytes(packed.begin(), packed.end() - 6), kPreviewDataError, 0},
      {"cut to one byte", Bytes(packed.begin(), packed.begin() + 1), kPreviewDataError, 0},
      {"not a zlib stream", Bytes(64, 0x5A), kPreviewDataError, 0},
      {"needs a dictionary", withDictionary(pic), kPreviewDataError, 0},
      {"more than its header states", deflated(saysLess), kPreviewCannotStore, 0},
      {"more than any picture", zeros(kPreviewMaxInflated + 1), kPreviewCannotStore, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewReader r;
    EXPECT_EQ(checkBytes(document(Bytes(10, 1), c.packed), &r), c.want);
    EXPECT_EQ(r.out.size(), c.outSize);
  }
  // Exactly the largest picture still inflates.
  PreviewReader r;
  // The zeros state no size of their own, so this and the case one byte longer mark both sides of
  // the general limit.
  EXPECT_EQ(checkBytes(document(Bytes(10, 1), zeros(kPreviewMaxInflated)), &r), 0);
}

// Streamed from a file in chunks, a document answers as its bytes in memory
// do, the preview straddling the chunks.
TEST(PreviewRead, AFileAnswersAsItsBytes) {
  Bytes body(2'500'000);
  uint32_t seed = 7;
  // A fixed seed gives the same body in each run, and bytes without an obvious pattern mean that a
  // chunk lost, repeated or out of place changes the CRC.
  for (uint8_t& b : body) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  Bytes big = bmp(700, 600, false, [](int32_t x, int32_t y) { return static_cast<uint32_t>((x * 7) ^ (y * 131) ^ (x * y)); });
  Bytes flipped = document(body, deflated(big));
  flipped[1'200'000] ^= 1;
  Bytes magic = document(Bytes(20, 0), deflated(picture()));
  magic[magic.size() - 3] = '?';
  // The second document has 1,500,000 bytes between the preview and the trailer, so the preview is
  // far from the file's end. The last two are too short for a trailer; reading them still
  // succeeds, and refusing them is left to the check.
  const Bytes files[] = {document(body, deflated(big)), document(body, deflated(picture()), 2, {1'500'000}), flipped,
                         magic, Bytes(30, 1), Bytes(1, 0)};
  const std::string path = checker::scratch("doc.kx6");
  for (size_t k = 0; k < std::size(files); ++k) {
    SCOPED_TRACE(k);
    writeFile(path, files[k]);
    PreviewReader fromFile, fromMemory;
    ASSERT_EQ(previewRead(&fromFile, path.c_str()), 0);
    ASSERT_EQ(previewTake(&fromMemory, files[k]), 0);
    EXPECT_EQ(previewCheck(&fromFile), previewCheck(&fromMemory));
    EXPECT_EQ(fromFile.out, fromMemory.out);
  }
  // The path still holds the last document, a single byte, and one byte is enough for a read to
  // succeed. A missing file, an empty one and a directory each return 1; on Linux a directory can
  // be opened and fails only when read.
  PreviewReader r;
  EXPECT_EQ(previewRead(&r, path.c_str()), 0);
  std::filesystem::remove(path);
  EXPECT_EQ(previewRead(&r, path.c_str()), 1);
  writeFile(path, {});
  EXPECT_EQ(previewRead(&r, path.c_str()), 1);
  std::filesystem::remove(path);
  EXPECT_EQ(previewRead(&r, std::filesystem::temp_directory_path().c_str()), 1);
}

}  // namespace
