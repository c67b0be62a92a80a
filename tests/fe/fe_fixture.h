// Shared set-up for the interpreter data-layer tests: fresh stacks with a
// systemdict and a userdict, captured console output, and helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/log.h"
#include "fe/array.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/obj.h"
#include "fe/stack.h"
#include "fe/string.h"

// One function-local string serves every file that includes this header, so the write seam and the
// tests see the same buffer.
inline std::string& feTestOut() {
  static std::string out;
  return out;
}

// The length comes from strlen, so text with a zero byte in it is cut there; such strings need
// feMakeString with an explicit length. The caller frees the result.
inline FeObj feTestStr(const char* text) {
  FeObj v;
  EXPECT_EQ(feMakeString(&v, text, static_cast<int32_t>(std::strlen(text))), 0);
  return v;
}
inline FeObj feTestName(const char* text) {
  FeObj v;
  EXPECT_EQ(feMakeName(&v, text, static_cast<int32_t>(std::strlen(text))), 0);
  return v;
}
inline FeObj feTestInt(int32_t n) {
  FeObj v;
  feMakeInt(&v, n);
  return v;
}
inline std::string feTestText(const FeObj* s) {
  const char* p;
  int32_t n;
  feValString(s, &p, &n);
  return std::string(p, static_cast<size_t>(n));
}

class FeTest : public ::testing::Test {
 protected:
  FeObj systemdict{}, userdict{};
  FeSeams savedHooks{};

  void SetUp() override {
    savedHooks = feSeams;
    feTestOut().clear();
    feSeams.write = [](const char* text, int32_t length) { feTestOut().append(text, static_cast<size_t>(length)); };
    feStacksInit();
    ASSERT_EQ(feMakeDict(&systemdict, 800), 0);
    ASSERT_EQ(feMakeDict(&userdict, 2000), 0);
    // The stack gets copies, so the fixture still holds both dictionaries and frees them itself in
    // TearDown.
    fePushCopy(&feDictStack, &systemdict);
    fePushCopy(&feDictStack, &userdict);
  }
  void TearDown() override {
    feFree(&systemdict);
    feFree(&userdict);
    feStacksClose();
    feNameClose();
    uSetDebugFlags(0);
    // Restored last, so that anything printed while the stacks and names close still goes to the
    // buffer.
    feSeams = savedHooks;
  }
  std::string printed(const FeObj* v, int mode) {
    // Cleared first, so the result holds this one value and no earlier output.
    feTestOut().clear();
    fePrint(v, mode);
    return feTestOut();
  }
};
