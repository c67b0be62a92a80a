/*
 * Exercises the file operators against real files on disk: opening, reading, pushing back,
 * writing, flushing and closing. A test puts bytes in place with write() or inspects them with
 * contents(), both through plain stdio, and in between works on the same path through open() and
 * the operators. Several tests rely on one rule: a read that meets the end of the file closes it,
 * yet the value stays usable, and later calls answer with a result or an error code.
 */
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fe/file.h"
#include "fe_fixture.h"

namespace {

class FeFileTest : public FeTest {
 protected:
  std::string path;
  void SetUp() override {
    FeTest::SetUp();
    feFileInit();
    // The process id keeps test processes that run at the same time off each other's file.
    path = std::string(::testing::TempDir()) + "/fefile" + std::to_string(::getpid());
  }
  void TearDown() override {
    std::remove(path.c_str());
    // Releases files a test left on the operand stack while the file layer is still up;
    // feFileClose comes after.
    feStackClear(feOperandStack);
    feFileClose();
    FeTest::TearDown();
  }
  void write(const std::string& bytes) {
    // Binary mode keeps CR and LF on disk exactly as the test gives them.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string contents() {
    std::string out;
    // A separate stream sees just what the operator under test has already flushed. A missing file
    // gives an empty string.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    for (int c; f && (c = std::getc(f)) != EOF;) out.push_back(static_cast<char>(c));
    if (f) std::fclose(f);
    return out;
  }
  int open(const char* mode, FeObj* f) {
    return feOpFile({path.data(), static_cast<int32_t>(path.size())}, {mode, static_cast<int32_t>(strlen(mode))}, f);
  }
  // Everything "read" gives until it pushes false.
  std::string readAll(FeObj* f) {
    std::string out;
    for (;;) {
      EXPECT_EQ(feOpRead(f), 0);
      FeObj flag, ch;
      // The flag lies on top with the byte below it. At the end there is the flag alone, so
      // nothing more may be popped.
      fePopOpStack(&flag);
      if (!feValBool(&flag)) return out;
      fePopOpStack(&ch);
      out.push_back(static_cast<char>(ch.i));
    }
  }
};

TEST_F(FeFileTest, OpeningChecksModeAndPath) {
  FeObj f;
  // The file does not exist yet, so this also shows that a bad mode is reported ahead of a missing
  // file.
  for (const char* mode : {"rw", "", "a", "R"}) EXPECT_EQ(open(mode, &f), FE_INVALIDFILEACCESS) << mode;
  EXPECT_EQ(open("r", &f), FE_INVALIDFILENAME);  // not there yet
  FeText dir{"/", 1};
  EXPECT_EQ(feOpFile(dir, {"w", 1}, &f), FE_INVALIDFILEACCESS);
  ASSERT_EQ(open("w", &f), 0);
  EXPECT_EQ(f.flags, static_cast<uint16_t>(FeType::File));  // literal, counted
  feFree(&f);
}

TEST_F(FeFileTest, ReadAtTheEndPushesFalseAndCloses) {
  write("ab");
  FeObj f;
  ASSERT_EQ(open("r", &f), 0);
  EXPECT_EQ(readAll(&f), "ab");
  int32_t isOpen = 1;
  EXPECT_EQ(feOpStatus(&f, &isOpen), 0);
  EXPECT_EQ(isOpen, 0);
  EXPECT_EQ(feOpRead(&f), 0);  // still false, no error
  FeObj flag;
  fePopOpStack(&flag);
  EXPECT_FALSE(feValBool(&flag));
  int32_t ch;
  // At the end feGetc returns an error code, where feOpRead succeeds and pushes false.
  EXPECT_EQ(feGetc(&f, &ch), FE_EOF);
  feFree(&f);
}

TEST_F(FeFileTest, ReadLine) {
  write("abc\nab\r\nx");
  FeObj f, small = feTestStr("..."), line;
  int32_t more = 0;
  ASSERT_EQ(open("r", &f), 0);
  // The line "abc" has 3 characters and so does the buffer; a line must be shorter than its buffer
  // to fit.
  EXPECT_EQ(feOpReadLine(&f, &small, &line, &more), FE_RANGECHECK);  // as long as the buffer
  FeObj big = feTestStr("......");
  // The failed line stopped before its line end; then CR LF is one line end
  // in text mode; the last line ends with the file; a closed file is empty.
  const struct {
    const char* text;
    int32_t more;
  } lines[] = {{"", 1}, {"ab", 1}, {"x", 0}, {"", 0}};
  for (const auto& want : lines) {
    ASSERT_EQ(feOpReadLine(&f, &big, &line, &more), 0);
    EXPECT_EQ(feTestText(&line), want.text);
    EXPECT_EQ(more, want.more) << want.text;
    EXPECT_EQ(line.str, big.str);  // a view of the buffer
    // Drops the reference to the shared buffer before the next round fills line again.
    feFree(&line);
  }
  FeObj empty;
  ASSERT_EQ(feMakeString(&empty, "", 0), 0);
  FeObj g;
  ASSERT_EQ(open("r", &g), 0);
  EXPECT_EQ(feOpReadLine(&g, &empty, &line, &more), FE_RANGECHECK);
  FeObj n = feTestInt(3);
  EXPECT_EQ(feOpReadLine(&g, &n, &line, &more), FE_TYPECHECK);
  for (FeObj* v : {&f, &g, &small, &big, &empty}) feFree(v);
}

TEST_F(FeFileTest, PushBackHoldsFour) {
  write("xyz");
  FeObj f;
  ASSERT_EQ(open("r", &f), 0);
  // Pushed-back characters return last in, first out: 1, 2, 3, 4 read back as "4321", ahead of the
  // file's own "xyz".
  for (int32_t c : {'1', '2', '3', '4'}) EXPECT_EQ(feUngetc(&f, c), 0);
  EXPECT_EQ(feUngetc(&f, '5'), FE_IOERROR);
  EXPECT_EQ(readAll(&f), "4321xyz");
  EXPECT_EQ(feUngetc(&f, '1'), FE_EOF);  // closed
  feFree(&f);
}

TEST_F(FeFileTest, BytesAvailableIsTheWholeFile) {
  write(std::string(100, 'q'));
  FeObj f;
  ASSERT_EQ(open("r", &f), 0);
  int32_t ch, n = 0;
  for (int k = 0; k < 50; ++k) ASSERT_EQ(feGetc(&f, &ch), 0);
  EXPECT_EQ(feOpBytesAvailable(&f, &n), 0);
  // 50 of the 100 bytes are already read, yet the answer is 100 and not the 50 that remain.
  EXPECT_EQ(n, 100);
  EXPECT_EQ(readAll(&f), std::string(50, 'q'));  // the position came back
  EXPECT_EQ(feOpBytesAvailable(&f, &n), FE_EOF);
  feFree(&f);
}

TEST_F(FeFileTest, Writing) {
  FeObj f, s = feTestStr("a\rb\nc"), bytes;
  // The explicit length is needed because the first byte is zero.
  ASSERT_EQ(feMakeString(&bytes, "\x00\x7f\xab", 3), 0);
  ASSERT_EQ(open("w", &f), 0);
  EXPECT_EQ(feOpWriteString(&f, &s), 0);
  EXPECT_EQ(contents(), "a\nb\nc");  // flushed at once
  // Only the low eight bits are written: 0x141 & 0xff is 0x41, the letter A.
  EXPECT_EQ(feOpWrite(&f, 0x141), 0);
  EXPECT_EQ(feOpWriteHexString(&f, &bytes), 0);
  EXPECT_EQ(feOpFlushFile(&f), 0);
  // The hex string adds two lowercase digits for each byte, so 00 7f ab becomes "007fab".
  EXPECT_EQ(contents(), "a\nb\ncA007fab");
  FeObj n = feTestInt(1);
  EXPECT_EQ(feOpWriteString(&f, &n), FE_TYPECHECK);
  EXPECT_EQ(feOpWriteString(&n, &s), FE_TYPECHECK);
  EXPECT_EQ(feOpCloseFile(&f), 0);
  EXPECT_EQ(feOpCloseFile(&f), 0);  // a closed file stays a valid value
  EXPECT_EQ(feOpWrite(&f, 65), FE_IOERROR);
  EXPECT_EQ(feOpWriteString(&f, &s), FE_IOERROR);
  EXPECT_EQ(feOpWriteHexString(&f, &s), FE_IOERROR);
  for (FeObj* v : {&f, &s, &bytes}) feFree(v);
}

TEST_F(FeFileTest, FailedWriteClosesTheFile) {
  FeObj f, s = feTestStr("x");
  // On Linux this device opens normally but fails every write for lack of space, so the error
  // appears in the write and not in the open.
  FeText full{"/dev/full", 9};
  ASSERT_EQ(feOpFile(full, {"w", 1}, &f), 0);
  EXPECT_EQ(feOpWriteString(&f, &s), FE_IOERROR);
  // Starts as 1 so that the 0 checked below has to come from feOpStatus.
  int32_t isOpen = 1;
  feOpStatus(&f, &isOpen);
  EXPECT_EQ(isOpen, 0);
  feFree(&f);
  feFree(&s);
}

TEST_F(FeFileTest, FlushFileOfAReaderSkipsTheRest) {
  write("abc");
  FeObj f;
  ASSERT_EQ(open("r", &f), 0);
  // Flushing a file open for reading discards its unread bytes, here all of "abc".
  EXPECT_EQ(feOpFlushFile(&f), 0);
  EXPECT_EQ(readAll(&f), "");
  EXPECT_EQ(feOpFlushFile(&f), 0);  // closed: nothing to do
  feFree(&f);
}

TEST_F(FeFileTest, CurrentFileIsTheTopmostOperand) {
  FeObj got;
  // With no file on the operand stack the call still succeeds and gives a file value that is
  // closed.
  ASSERT_EQ(feOpCurrentFile(&got), 0);
  int32_t isOpen = 1;
  EXPECT_EQ(feOpStatus(&got, &isOpen), 0);
  EXPECT_EQ(isOpen, 0);
  feFree(&got);
  write("x");
  FeObj lower, upper, n = feTestInt(1);
  ASSERT_EQ(open("r", &lower), 0);
  ASSERT_EQ(open("r", &upper), 0);
  fePushFree(&feOperandStack, &lower);
  fePushFree(&feOperandStack, &upper);
  // The integer on top is not a file, so the search has to pass over it to reach upper, and stop
  // before lower.
  fePushFree(&feOperandStack, &n);
  ASSERT_EQ(feOpCurrentFile(&got), 0);
  EXPECT_EQ(got.file, upper.file);
  // One reference belongs to the stack, which took over upper's, and one to got. The stack's keeps
  // upper.file valid here; TearDown releases it.
  EXPECT_EQ(upper.file->head.ref, 2u);
  feFree(&got);
}

TEST_F(FeFileTest, ReleasingTheLastReferenceCloses) {
  FeObj f, copy;
  ASSERT_EQ(open("w", &f), 0);
  feDup(&f, &copy);
  // The copy still holds a reference, so the file stays open and the write below succeeds.
  feFree(&f);
  FeObj s = feTestStr("kept");
  EXPECT_EQ(feOpWriteString(&copy, &s), 0);
  feFree(&copy);  // closes and frees; the sanitizer would see a lost stream
  EXPECT_EQ(contents(), "kept");
  feFree(&s);
}

}  // namespace
