// The printer set-up saved with a document and read back through the
// printing module's check: the page stays A4, and a block damaged in the
// file is dropped on reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fe/array.h"
#include "fe/stack.h"
#include "tests/view/vwio_testing.h"
#include "ui/print.h"

namespace {

class PrintDocument : public vwio_testing::DocWorld {
 protected:
  void SetUp() override {
    DocWorld::SetUp();
    vwIoSeams.printerBlockOk = uiPrintSetupCheck;
    printInit();
    vwDocConnectPrint();
  }
  void TearDown() override {
    printExit();
    printSeamsReset();
    platform::testing::clearAnswers();
    DocWorld::TearDown();
  }
  // "aPageInfo"'s six integers, space-separated.
  static std::string pageInfo() {
    if (feExecute("aPageInfo") != 0) return "error";
    std::string out;
    std::vector<int32_t> v;
    while (feStackDepth(feOperandStack) > 0) {
      FeObj o;
      fePop(feOperandStack, &o);
      if (feIs(&o, FeType::Array))
        for (int32_t k = feArrayLength(&o) - 1; k >= 0; --k) v.push_back(feArrayAt(&o, k)->i);
      else v.push_back(o.i);
      feFree(&o);
    }
    std::reverse(v.begin(), v.end());
    for (int32_t i : v) out += (out.empty() ? "" : " ") + std::to_string(i);
    return out;
  }
};

TEST_F(PrintDocument, TheSetUpTravelsWithTheDocumentAndADamagedOneIsDropped) {
  const std::string p = path("a4.kx6");
  Doc* a = newDoc();
  newModel(a);
  platform::testing::pushAnswer("print paper=a4");
  ASSERT_EQ(feExecute("aPageSetup pop"), 0);
  ASSERT_EQ(a->printerSize[1], 20 + 156 + 27);
  const std::vector<uint8_t> block(a->printer[1], a->printer[1] + a->printerSize[1]);
  ASSERT_EQ(write(a, p), 0);

  Doc* b = newDoc();
  ASSERT_EQ(read(b, p), 0);
  ASSERT_EQ(std::vector<uint8_t>(b->printer[1], b->printer[1] + b->printerSize[1]), block);
  vwSetCurDoc(b);
  EXPECT_EQ(pageInfo(), "0 0 2480 3508 300 300");

  // The device name's NUL turned into a letter in the file.
  std::vector<uint8_t> bytes = vwio_testing::fileBytes(p);
  const std::string tail = "FILE:";
  auto at = std::search(bytes.begin(), bytes.end(), tail.begin(), tail.end());
  ASSERT_NE(at, bytes.end());
  *(at + static_cast<std::ptrdiff_t>(tail.size())) = 'x';
  vwio_testing::writeBytes(path("damaged.kx6"), bytes);
  Doc* c = newDoc();
  ASSERT_EQ(read(c, path("damaged.kx6")), 0);
  EXPECT_EQ(c->printerSize[1], 0);
  EXPECT_FALSE(c->printer[1]);
  vwSetCurDoc(c);
  EXPECT_EQ(pageInfo(), "0 0 2550 3300 300 300") << "the default printer";
}

}  // namespace
