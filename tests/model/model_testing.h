// Helpers shared by the object-model tests that run scripts.
#pragma once

#include <string>
#include <vector>

#include "fe/obj.h"
#include "fe/stack.h"
#include "fe/string.h"

// The operand stack, bottom first: strings as (text), names as /text,
// integers and booleans as themselves, anything else as "?".
inline std::vector<std::string> modelOperands() {
  std::vector<std::string> out;
  for (int32_t d = feStackDepth(feOperandStack) - 1; d >= 0; --d) {
    const FeObj* v = feStackPeek(feOperandStack, d);
    const char* s;
    int32_t n;
    if (feIs(v, FeType::String)) {
      feValString(v, &s, &n);
      out.push_back("(" + std::string(s, static_cast<size_t>(n)) + ")");
    } else if (feIs(v, FeType::Name)) {
      feValNameStr(v, &s, &n);
      out.push_back("/" + std::string(s, static_cast<size_t>(n)));
    } else if (feIs(v, FeType::Int)) {
      out.push_back(std::to_string(v->i));
    } else if (feIs(v, FeType::Bool)) {
      out.push_back(v->i ? "true" : "false");
    } else {
      out.push_back("?");
    }
  }
  return out;
}
