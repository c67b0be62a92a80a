// The dimension text builder: the shown text from the template, the value,
// the tolerances and their overrides, with the text's inline layout codes;
// the precision codes and their steps.
#pragma once

#include <cstdint>
#include <string>

#include "dimension/dimen.h"

// The unit formatter's shape: value, buffer, its size (64), precision code,
// format flags.
using DimFormatFn = int (*)(double value, char* buffer, int32_t size, int32_t code, int32_t flags);

// Inline layout codes of the text (each after the byte 0x01).
inline constexpr char kDimCode = 0x01;
inline constexpr char kDimStackOpen = '^';
inline constexpr char kDimStackNext = '\n';
inline constexpr char kDimStackClose = '@';
inline constexpr char kDimSize = '%';
inline constexpr char kDimFracOpen = '(';
inline constexpr char kDimFracBar = '/';
inline constexpr char kDimFracClose = ')';
inline constexpr unsigned char kDimPlusMinus = 177;

// Past this many bytes the template is no longer copied (an expansion
// started is finished).
inline constexpr size_t kDimTextLimit = 400;

// The format flags of the value (tolerance false) or the tolerances, from
// the unit flags given.
int32_t dimFormatFlags(const DimRec& d, bool tolerance, int32_t unitFlags);
// The shown text; angular parses the overrides as angles.
std::string dimComposeText(const DimRec& d, DimFormatFn fmt, bool angular);
// Rewrites the first fraction of a formatted value with the fraction codes.
void dimFractionMarkup(std::string& s);
// Sets the text object's text from dimComposeText.
void dimBuildText(DimObj* dim, DimFormatFn fmt);
// The larger side of the text frame times factor, plus half the text size
// for the box and underline styles.
double dimTextHeight(DimObj* dim, double factor);

// Whether an override text stands for itself (blank, or not a number).
bool dimIsOverride(const char* text, bool angular);
// Stores the text as the override; a number becomes the tolerance instead.
void dimSetTolerance(DimRec& d, bool upper, const char* text, int32_t length, bool angular);

// Precision codes: 0 with *code set, or 267 for a step below 1e-9, 265 for
// a text that does not parse.
int32_t dimPrecisionFromStep(double step, uint8_t* code);
int32_t dimPrecisionFromText(const char* text, int32_t length, uint8_t* code);
double dimPrecisionStep(uint8_t code);
std::string dimPrecisionText(uint8_t code);
