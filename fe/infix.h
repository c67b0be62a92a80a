// Infix expressions: the text after "//(" compiled to a postfix procedure.
#pragma once

#include <cstdint>

#include "fe/obj.h"

// Error code of an expression that does not fit the grammar.
constexpr int32_t FE_EXPRESSION_SYNTAX = -4135;
constexpr int32_t FE_INFIX_OPS = 31;  // depth of the operator stack

// Reads up to and including the closing parenthesis and makes the
// executable array; -1 for an operator error, -4135 for a malformed
// expression, FE_SYNTAXERROR when the source ends inside it.
int feInfixCompile(FeObj* source, FeObj* out);
