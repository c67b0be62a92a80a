// A started interpreter with the units and expression modules registered,
// and helpers to change the current unit settings.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fe/api.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/expr.h"
#include "model/units.h"

class UnitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    feApiInit();
    unitInit();
    exprInit();
  }
  void TearDown() override {
    unitClose();
    exprClose();
    feClose();
    feApiSeamsReset();
    exprSeamsReset();
    unitsSeamsReset();
  }
  // Flags, precision (which chooses fractions or decimals) and display units
  // of the current settings.
  static void settings(uint16_t flags, double precision, const char* format) {
    Units* u = unitCurrent();
    u->flags = flags;
    unitPutPrecision(u, precision);  // sets or clears the fraction flag
    unitParseNames(format, static_cast<int32_t>(std::strlen(format)), u->units);
  }
  static void defineFoot() {
    const char names[] = "foot feet '";
    ASSERT_EQ(unitDefine(names, sizeof names - 1, 12, 12 * 25.4), 0);
  }
  static std::string format(double value, int32_t dimension, int32_t code, int32_t flags = -1,
                            const char* names = nullptr) {
    char buffer[256];
    unitValueToStr(value, dimension, buffer, sizeof buffer, code, names, flags);
    return buffer;
  }
  // Runs the text; the top of the operand stack as text ("" when empty).
  static std::string run(const char* text, int* rc = nullptr) {
    int r = feExecute(text);
    if (rc) *rc = r;
    return r == 0 ? top() : "";
  }
  static std::string top() {
    if (feStackDepth(feOperandStack) == 0) return "";
    FeObj* v = feStackPeek(feOperandStack, 0);
    if (feIs(v, FeType::String)) {
      const char* p;
      int32_t n;
      feValText(v, &p, &n);
      return std::string(p, static_cast<size_t>(n));
    }
    double d;
    if (feValNum(v, &d) == 0) {
      char b[64];
      std::snprintf(b, sizeof b, "%.17g", d);
      return b;
    }
    if (feIs(v, FeType::Bool)) return feValBool(v) ? "true" : "false";
    return "?";
  }
};
