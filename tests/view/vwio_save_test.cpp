// Saving over an existing document is all or nothing: a failure at any
// file call leaves the old file as it was, and a save killed at any moment
// leaves a readable document with a sound preview block.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <random>

#include "view/preview.h"
#include "vwio_testing.h"

namespace {

using namespace vwio_testing;

// The trailer is the last kPreviewTrailerSize bytes, with its magic at offset 48 and a checksum at
// offset 44. The checksum covers only what comes before the trailer, so a change to the document's
// own bytes shows here too.
bool trailerSound(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kPreviewTrailerSize) return false;
  const uint8_t* t = bytes.data() + bytes.size() - kPreviewTrailerSize;
  if (std::memcmp(t + 48, kPreviewMagic, sizeof kPreviewMagic) != 0) return false;
  // Stored low byte first: 78 56 34 12 reads as 0x12345678. The top byte is widened before the
  // shift because 0x80 or more would not fit a signed int.
  const uint32_t crc = t[44] | t[45] << 8 | t[46] << 16 | static_cast<uint32_t>(t[47]) << 24;
  return crc == previewCrc({bytes.data(), bytes.size() - kPreviewTrailerSize});
}

class Saving : public PreviewWorld {
 protected:
  Doc* drawing(int objects) { return PreviewWorld::drawing(objects, RECT{0, 0, 300, 200}); }
  // Temporaries differ from the target in the last character only: for plan.kx6 they are plan.kx$,
  // plan.kx# and so on. Names that don't exist are passed over.
  void removeTemporaries(const std::string& target) {
    for (char c : std::string("$#%_@")) {
      std::string t = target;
      t.back() = c;
      fs::remove(t);
    }
  }
};

int failingCreate(const char*) {
  errno = EACCES;
  return -1;
}
FILE* failingAttach(int) {
  errno = ENOMEM;
  return nullptr;
}
int failingFlush(FILE*) {
  errno = ENOSPC;
  return -1;
}
int failingSync(int) {
  errno = EIO;
  return -1;
}
// Really closes the stream before reporting failure, so the injected error leaks no descriptor.
int failingClose(FILE* f) {
  std::fclose(f);
  errno = EIO;
  return -1;
}
int failingRename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

TEST_F(Saving, AFailureAtEachFileCallKeepsTheOldDocument) {
  const std::string p = path("plan.kx6");
  Doc* d = drawing(50);
  ASSERT_EQ(write(d, p), 0);
  const auto before = fileBytes(p);
  ASSERT_TRUE(trailerSound(before));
  // Makes the document differ from the saved one; otherwise a save that wrongly went through could
  // leave equal bytes and pass.
  store(d->models, &seg(5, 5, 6, 6)->g);
  struct Case {
    const char* call;
    void (*inject)();
  } cases[] = {
      {"create", [] { ioSeams.create = failingCreate; }}, {"attach", [] { ioSeams.attach = failingAttach; }},
      {"flush", [] { ioSeams.flush = failingFlush; }},    {"sync", [] { ioSeams.sync = failingSync; }},
      {"close", [] { ioSeams.close = failingClose; }},    {"rename", [] { ioSeams.rename = failingRename; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    c.inject();
    EXPECT_NE(write(d, p), 0);
    EXPECT_EQ(fileBytes(p), before);
    // The reset drops more than the injected failure, so the units and preview hooks are set again
    // for the next save.
    ioSeamsReset();
    ioSeams.unitsCode = unitGetMetric;
    ioSeams.previewStart = previewStart;
    ioSeams.preview = previewStep;
    removeTemporaries(p);
  }
  // A picture that cannot be made only costs the block.
  previewSeams.picture = [](const char*) { return 1; };
  ASSERT_EQ(write(d, p), 0);
  EXPECT_FALSE(trailerSound(fileBytes(p)));
  previewSeamsReset();
}

TEST_F(Saving, AKilledSaveLeavesAReadableDocument) {
  const std::string p = path("big.kx6");
  Doc* d = drawing(4000);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(write(d, p), 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  std::mt19937 rng(7);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    removeTemporaries(p);
    pid_t child = fork();
    // The child saves its own copy of the document, and _exit keeps it from running the parent's
    // test teardown and exit handlers.
    if (child == 0) _exit(write(d, p) == 0 ? 0 : 1);
    // Waits from 0 up to the measured time of a full save; the 1 added also keeps the divisor from
    // being zero.
    usleep(static_cast<useconds_t>(rng() % (took.count() + 1)));
    kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped nothing writes the file any more. Its status is ignored, as a save
    // that finished before the kill is just as valid.
    waitpid(child, &status, 0);
    const auto now = fileBytes(p);
    EXPECT_TRUE(trailerSound(now)) << "size " << now.size();
    Doc* back = newDoc();
    EXPECT_EQ(read(back, p), 0);
    EXPECT_EQ(objectsOf(back->models).size(), 4000u);
    vwDocRemove(back);
  }
}

}  // namespace
