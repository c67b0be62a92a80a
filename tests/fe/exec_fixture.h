// A started interpreter for executor and operator tests. Procedures are built
// from a small token list (numbers, /names, names, (strings), { }), standing
// in for the scanner, and the same reader serves as the scanner seam so that
// text runs too.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "fe/array.h"
#include "fe/console.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/obj.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "fe_fixture.h"

inline std::string& feExecOut() {
  static std::string out;
  return out;
}

// Reads one token from text; `used` gets the bytes consumed. A "{" token
// gives back the flags 0xFFFF so the caller can nest.
inline bool feTestToken(const char* p, int32_t n, int32_t* used, FeObj* tok) {
  int32_t i = 0;
  while (i < n && std::isspace(static_cast<unsigned char>(p[i]))) ++i;
  if (i == n) {
    *used = i;
    return false;
  }
  int32_t start = i;
  if (p[i] == '(') {
    std::string s;
    for (++i; i < n && p[i] != ')'; ++i) {
      if (p[i] == '\\' && i + 3 < n) {
        s += static_cast<char>(std::strtol(std::string(p + i + 1, 3).c_str(), nullptr, 8));
        i += 3;
      } else {
        s += p[i];
      }
    }
    *used = i + 1;
    feMakeString(tok, s.data(), static_cast<int32_t>(s.size()));
    return true;
  }
  if (p[i] == '{' || p[i] == '}') {
    *used = i + 1;
    tok->flags = p[i] == '{' ? 0xFFFF : 0xFFFE;
    return true;
  }
  while (i < n && !std::isspace(static_cast<unsigned char>(p[i])) && p[i] != '{' && p[i] != '}') ++i;
  *used = i;
  std::string t(p + start, static_cast<size_t>(i - start));
  char* end = nullptr;
  long long num = std::strtoll(t.c_str(), &end, 10);
  if (*end == '\0' && !t.empty() && t != "-") {
    feMakeInt(tok, static_cast<int32_t>(num));
  } else if (double r = std::strtod(t.c_str(), &end); *end == '\0' && std::isdigit(static_cast<unsigned char>(t.back()))) {
    feMakeReal(tok, r);
  } else if (t[0] == '/') {
    feMakeName(tok, t.c_str() + 1, static_cast<int32_t>(t.size() - 1));
  } else {
    feMakeNameX(tok, t.c_str());
  }
  return true;
}

// Builds the procedure of the tokens; nested braces become procedures.
inline FeObj feTestProc(const char*& p, const char* end) {
  std::vector<FeObj> items;
  int32_t used;
  FeObj tok;
  while (feTestToken(p, static_cast<int32_t>(end - p), &used, &tok)) {
    p += used;
    if (tok.flags == 0xFFFE) break;
    if (tok.flags == 0xFFFF) tok = feTestProc(p, end);
    items.push_back(tok);
  }
  FeObj a;
  feMakeArray(&a, items.data(), static_cast<int32_t>(items.size()));
  a.flags |= FE_EXEC;
  return a;
}
inline FeObj feTestProc(const char* text) {
  const char* p = text;
  return feTestProc(p, text + std::strlen(text));
}

// The scanner seam over a string source, advanced in place.
inline int feTestScan(FeObj* source, FeObj* token) {
  if (!feIs(source, FeType::String)) return FE_UNIMPLEMENTED;
  const char* p;
  int32_t n, used;
  feValString(source, &p, &n);
  if (!feTestToken(p, n, &used, token)) {
    token->flags = 0;
    source->start = static_cast<uint16_t>(source->start + used);
    source->len = 0;
    return 0;
  }
  if (token->flags == 0xFFFF) {
    const char* q = p + used;
    *token = feTestProc(q, p + n);
    used = static_cast<int32_t>(q - p);
  }
  source->start = static_cast<uint16_t>(source->start + used);
  source->len = static_cast<uint16_t>(source->len - used);
  return 0;
}

class FeExecTest : public ::testing::Test {
 protected:
  FeSeams savedHooks{};

  void SetUp() override {
    savedHooks = feSeams;
    feExecOut().clear();
    feSeams.write = [](const char* text, int32_t length) { feExecOut().append(text, static_cast<size_t>(length)); };
    feExecSeams.scanToken = feTestScan;
    ASSERT_EQ(feInitFresh(), 0);
  }
  void TearDown() override {
    feStackClear(feOperandStack);
    feClose();
    feExecSeamsReset();
    uSetDebugFlags(0);
    feSeams = savedHooks;
  }

  struct Held {
    FeObj v;
    ~Held() { feFree(&v); }
  };
  // Runs the tokens as a procedure on a fresh execution stack.
  int run(const char* text) {
    Held p{feTestProc(text)};
    return feExecObj(&p.v);
  }
  int runX(const char* text) {
    Held p{feTestProc(text)};
    return feExecObjX(&p.v);
  }

  // The operand stack bottom first, each entry as == prints it (reals with
  // an "r" after them), emptied afterwards.
  std::string stack() {
    std::string saved = feExecOut(), out;
    for (int32_t i = 0; i < feStackDepth(feOperandStack); ++i) {
      feExecOut().clear();
      const FeObj* v = feStackEntries(feOperandStack) + i;
      fePrint(v, 1);
      out += (out.empty() ? "" : " ") + feExecOut() + (feIs(v, FeType::Real) ? "r" : "");
    }
    feStackClear(feOperandStack);
    feExecOut() = saved;
    return out;
  }

  // $error's entry as == prints it.
  std::string errorEntry(const char* key) {
    FeObj v;
    if (feDictGetName(&feErrorState, key, &v) != 0) return "<none>";
    std::string saved = feExecOut();
    feExecOut().clear();
    fePrint(&v, 1);
    feFree(&v);
    std::string text = feExecOut();
    feExecOut() = saved;
    return text;
  }
};
