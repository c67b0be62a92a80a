// Typed values: arbitrary text through the expression evaluator with the
// plain, length and angle scanners. The text is what users type and what
// documents store. Procedure calls run script and are left to the tests: a
// '(' right after a name is read here as the start of a parenthesis.
#include <cctype>
#include <cstdint>
#include <string>

#include "model/expr.h"
#include "model/units.h"

namespace {

bool ready = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ready) {
    const char names[] = "foot feet '";
    unitDefine("inch inches \"", 13, 1, 25.4);
    unitDefine("millimeter millimeters mm", 25, 1 / 25.4, 1);
    unitDefine(names, sizeof names - 1, 12, 12 * 25.4);
    ready = true;
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t k = 1; k < text.size(); ++k)
    if (text[k] == '(' && (std::isalnum(static_cast<unsigned char>(text[k - 1])) || text[k - 1] == '_')) text[k] = ' ';
  const int32_t n = static_cast<int32_t>(text.size());
  double v;
  int32_t d;
  exprEval(text.data(), n, exprScanNumber, exprScanName, &v, &d);
  exprEval(text.data(), n, unitScanLength, exprScanName, &v, &d);
  aStringToLength(text.data(), n, &v);
  aStringToAngle(text.data(), n, &v);
  char out[64];
  unitLengthToStr(v, out, sizeof out, 255);
  unitAngleToStr(v, out, sizeof out, -1);
  if (exprEvalDepth() != 0) __builtin_trap();
  return 0;
}
