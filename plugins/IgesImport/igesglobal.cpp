/*
 * Sets up in igesState what the later readers depend on: delimiters, column limit, sender quirks,
 * unit scale and pen step. igesReadGlobal parses the section and passes the units flag to
 * igesSetUnits, whose scale must be known before the pen step is worked out. igesGlobalDefaults
 * fills in the scale and pen step when there is no such section.
 */
#include "plugins/IgesImport/igesglobal.h"

#include <algorithm>
#include <cstring>

#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igeshost.h"
#include "plugins/IgesImport/igesstate.h"

namespace {

struct UnitRow {
  int32_t flag;
  double metric, inch;  // one file unit in millimetres, in inches
};
// Flag 3 has no row because igesSetUnits turns it into 1. A flag not listed leaves the scale at 1.
constexpr UnitRow kUnits[] = {
    {1, 25.4, 1.0},           {2, 1.0, 0.039370079},        {4, 304.8, 12.0},
    {5, 1609344.0, 63360.0},  {6, 1000.0, 39.37007874},     {7, 1000000.0, 39370.07874},
    {8, 0.0254, 0.001},       {9, 0.001, 3.937e-05},        {10, 10.0, 0.393700787},
    {11, 2.54e-05, 1e-06},
};

constexpr double kThinPen = 0.00625;  // inches, below 8 gradations
constexpr double kWidestPen = 0.05;   // inches

}  // namespace

bool igesDocMetric(double* u) {
  double v = 0.0;
  aCnvtInternal(1.0, &v);
  *u = v;
  // One millimetre is 1 / 25.4 = 0.03937 inches, which falls between the limits; a centimetre,
  // 0.3937, does not.
  return v > 0.039 && v < 0.04;
}

void igesSetUnits(int32_t flag) {
  IgesReader& r = igesState;
  if (flag == 3) flag = 1;
  double u = 1.0;
  const bool metric = igesDocMetric(&u);
  double s = 1.0;
  // A millimetre file (flag 2) in an inch document gets 0.039370079, so a length of 25.4 becomes
  // 1.
  for (const UnitRow& row : kUnits)
    if (row.flag == flag) s = metric ? row.metric : row.inch;
  r.unitsFlag = flag;
  r.unitScale = s;
  for (int32_t i = 0; i < 16; ++i) r.unitXform[i] = 0.0;
  r.unitXform[0] = r.unitXform[5] = r.unitXform[10] = s;
  r.unitXform[15] = 1.0;
  r.applyScale = s != 1.0;
}

void igesGlobalDefaults() {
  // A file that names no unit is taken in the document's unit.
  IgesReader& r = igesState;
  r.unitsFlag = 1;
  r.unitScale = 1.0;
  // Elements 0, 5, 10 and 15 are the diagonal.
  for (int32_t i = 0; i < 16; ++i) r.unitXform[i] = i % 5 == 0 ? 1.0 : 0.0;
  r.applyScale = false;
  double u = 1.0;
  igesDocMetric(&u);
  // Dividing by u turns inches into document units: 0.00625 becomes about 0.159 in a millimetre
  // document.
  igesState.penStep = kThinPen / u;
}

namespace {

// After blanks: "1H" and one character (given back in *c), and the
// character behind it passed over; or `plain` alone. false for anything
// else.
bool delimiterParam(int32_t* cursor, char* buf, char plain, char* c) {
  const int32_t limit = igesState.columnLimit;
  while (*cursor < limit && buf[*cursor] == ' ') ++*cursor;
  // The field is empty, so *c keeps the default the caller put there.
  if (*cursor < limit && buf[*cursor] == plain) {
    ++*cursor;
    return true;
  }
  // For "1H,,1H;," the first call gives the comma and moves the cursor to 4, the second gives the
  // semicolon and moves it to 8.
  if (*cursor + 2 < limit && buf[*cursor] == '1' && buf[*cursor + 1] == 'H') {
    *c = buf[*cursor + 2];
    *cursor += 4;  // the character and the delimiter behind it
    return true;
  }
  return false;
}

}  // namespace

void igesReadGlobal() {
  IgesReader& r = igesState;
  double u = 1.0;
  igesDocMetric(&u);
  // Set before any reading, since these values stay in force when a separator is left out.
  r.paramDelim = ',';
  r.recordDelim = ';';
  r.quirkM = false;
  r.quirkC = false;
  r.columnLimit = 72;
  char buf[kIgesLineBuf], text[kIgesParamBuf];
  int32_t at = r.globalOffset;
  int32_t cursor = 0;
  int32_t flag = 1, gradations = 0;
  double maxWidth = 0.0;
  bool ok = readstring(&at, buf) != 0;
  if (ok) {
    char c = ',';
    ok = delimiterParam(&cursor, buf, ',', &c);
    if (ok) r.paramDelim = c;
    c = ';';
    // An empty second field ends with the delimiter just read, not necessarily a comma.
    if (ok) ok = delimiterParam(&cursor, buf, r.paramDelim, &c);
    if (ok) r.recordDelim = c;
    if (!ok) print("Error in reading separators\n");
  }
  if (ok) {
    // Starts at 3 because the delimiters were the first two parameters, and stops early when the
    // record ends.
    for (int32_t p = 3; p <= 17 && !(cursor == 0 && p > 3); ++p) {
      igesNextParam(&cursor, buf, text);
      if (p == 5) {
        r.quirkM = std::strncmp(text, "MacBRAVO! Detailer", 18) == 0;
        r.quirkC = std::strstr(text, "CIDAS") != nullptr;
      } else if (p == 14) {
        igesParseInt(text, &flag);
      } else if (p == 16) {
        igesParseInt(text, &gradations);
      } else if (p == 17) {
        igesParseReal(text, &maxWidth);
      }
    }
  }
  igesSetUnits(flag);
  if (r.quirkM && r.unitsFlag == 2) maxWidth = std::max(maxWidth, 1.5);
  // Also keeps 0 and negative counts out of the division. In an inch document, a width of 0.08
  // with 16 gradations is held to 0.05 and gives 0.003125.
  if (gradations < 8)
    r.penStep = kThinPen / u;
  else
    r.penStep = std::min(maxWidth * r.unitScale, kWidestPen / u) / gradations;
  // Parameter Data lines carry parameters in their first 64 columns only, so later reads need the
  // lower limit.
  r.columnLimit = 64;
}
