// Units and value formatting: the unit table, the current unit settings
// (class "units"), the document's internal unit system, the formatters of
// lengths, areas, angles, scales and plain numbers, and the scanners that
// read typed lengths and angles through the expression evaluator.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/expr.h"

enum UnitFlag : uint16_t {
  kUnitFraction = 0x2,
  kUnitAbbrev = 0x4,
  kUnitLeadZero = 0x8,
  kUnitTrailZero = 0x10,
};

inline constexpr int32_t kUnitMaxListed = 3;
inline constexpr int32_t kUnitBadNumber = -7;
inline constexpr double kUnitMinPrecision = 1e-9;
inline constexpr uint8_t kUnitDegree = 0xB0;
inline constexpr uint8_t kUnitSeparator = 0xAD;

// The unit settings; embedded in every document record (32 bytes).
struct Units {
  uint16_t cls;  // object header
  uint8_t ref;
  uint8_t pad;
  uint16_t flags;
  uint16_t digits;  // decimals implied by the precision, 0 to 9
  double precision;  // rounding step in display units, at least 1e-9
  int32_t units[kUnitMaxListed + 1];  // largest first, ended by -1
};
static_assert(sizeof(Units) == 32);

// Formatting; sizes include the terminator. Codes: 0 to 16 decimals, 128 + k
// fractions of 1/2^k, 255 the current precision. flags -1: the current ones.
int unitValueToStr(double value, int32_t dimension, char* buffer, int32_t size, int32_t code, const char* names,
                   int32_t flags);
int unitLengthToStr(double value, char* buffer, int32_t size, int32_t code);
int unitLengthToStrF(double value, char* buffer, int32_t size, int32_t code, int32_t flags);
int unitScalarToStr(double value, char* buffer, int32_t size, int32_t digits);
int unitAngleToStr(double turns, char* buffer, int32_t size, int32_t type);
int unitAngleToStr2(double turns, char* buffer, int32_t size, int32_t type);

// Conversions.
extern "C" double unitDefault(int32_t dimension);
extern "C" double unitCorrection();
double* unitCnvtInternalV(int32_t n, double* v);
int32_t unitGetMetric();
// Whether the current settings show lengths in a metric unit: the largest
// listed unit is the millimetre times a power of ten (the internal unit
// system when none is listed).
bool unitShownMetric();
// For plug-ins: a length in the current user unit converted to the internal
// unit (inches), stored and returned; and whether the document is metric
// (the flag), always answering 1.
extern "C" double aCnvtInternal(double value, double* result);
extern "C" int32_t aGetMM(int32_t* flag);
void unitSetMetric(int32_t metric);
// What "aSetMM" does: sets the internal unit system in the module and the
// current document (a negative flag changes nothing); returns the flag.
int unitSetMM(int32_t flag);
int32_t unitGetFlags();
// out (4×4) = identity, then the scaling from a document stored in the
// given unit system to the current one; 1 when they agree, else 0.
int unitConvXform(int32_t storedMetric, double* out);
// A document's embedded settings: 1 copy the current ones in, 2 drop it when
// current, 3 and 10 make the default current, 4 and 11 make it current.
void unitsDocHook(int32_t operation, Units* record);
// Stamps the class of "units" into the record, which scripts then see. A
// record that counts no holders becomes permanent.
Units* unitDocObject(Units* record);
// A document's own settings record, held once by the caller. Scripts may
// hold it beyond its document: it is freed with the last holder.
Units* unitDocNew();
void unitDocRelease(Units** slot);
Units* unitCurrent();

// Parsing.
int aStringToLength(const char* text, int32_t length, double* out);
int aStringToAngle(const char* text, int32_t length, double* out);
int aCS2V(const char* text, int32_t length, int32_t dimension, double* out);
int aCV2S(double value, int32_t dimension, char** text, int32_t* length);
int aAngleToString(double turns, char** text, int32_t* length);
// The number scanners exprEval takes for lengths and for angles.
int unitScanLength(const char** cursor, int32_t* remaining, double* value, int32_t* dimension);
int unitScanAngle(const char** cursor, int32_t* remaining, double* value, int32_t* dimension);

// The unit table.
int32_t unitCount();
// Names (space-separated) and sizes; the abbreviation is the last name.
int unitDefine(const char* names, int32_t length, double inches, double millimetres);
const char* unitNames(int32_t index);
const char* unitAbbrev(int32_t index);
double unitSize(int32_t index);  // in the current internal unit
// Words of the text that name units, at most two, into out (ended by -1).
void unitParseNames(const char* text, int32_t length, int32_t out[kUnitMaxListed + 1]);
// Sets the precision (raised to 1e-9), its digits, and the fraction flag when
// the precision lies nearer a power of two than a power of ten.
int unitPutPrecision(Units* u, double precision);

// Reads the "units" image block; false (and nothing changed) for a block
// whose counts or offsets do not fit it.
bool unitReadBlock(std::span<const uint8_t> block);

// The preference variables ("$UNITS", "$TRAIL0", "$LEAD0", "$UFRAC",
// "$UABRV", "$UPREC", "$INTUNITS") as the document variables store them:
// "$UNITS" as text, the others as numbers. Apply follows the reading rules
// ("$UNITS" at most 256 characters, "$UPREC" raised to 1e-9 with its digits
// recomputed, "$INTUNITS" becoming the module flag). -1 for another name.
struct UnitPrefValue {
  double number = 0;
  std::string text;
};
int unitPrefGet(const char* name, UnitPrefValue* out);
int unitPrefApply(const char* name, const UnitPrefValue& value);

// The module's built-ins, class and seven preference variables.
void unitInit();
void unitClose();

// Services of the document modules, which are built later.
struct UnitsSeams {
  // Registers the preference variables ("$UNITS" ...) with the document
  // variables; the default registers nothing.
  void (*prefVarsDefine)(std::span<const char* const> names);
  // The current document's stored unit system is set ("aSetMM"); the
  // default keeps no document.
  void (*docSetMetric)(int32_t metric);
};
extern UnitsSeams unitsSeams;
void unitsSeamsReset();
