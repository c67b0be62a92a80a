// The free-format parameters of one Parameter Data record, read in order.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igesstate.h"

// The parameters of one record in order; past its end every value is 0.
struct IgesParams {
  char* buf;
  int32_t cursor = 0;
  bool ended = false;
  char text[kIgesParamBuf];

  explicit IgesParams(char* line) : buf(line) { next(); }  // the type
  void next() {
    text[0] = '\0';
    if (ended) return;
    igesNextParam(&cursor, buf, text);
    if (cursor == 0) ended = true;
  }
  double real() {
    next();
    double v = 0.0;
    igesParseReal(text, &v);
    return v;
  }
  int32_t integer() {
    next();
    int32_t v = 0;
    igesParseInt(text, &v);
    return v;
  }
  void reals(double* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i) out[i] = real();
  }
};

// n zeroed doubles (at least one), or null; std::free them.
inline double* igesNewReals(int64_t n) {
  return static_cast<double*>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(double)));
}
