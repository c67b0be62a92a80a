/*
 * Gives scripts access to the translation table and the literal switch. The handlers check or
 * unpack script values, pass the work to base/translate where there is any, and return 0 or an
 * error code for the interpreter. translateOpsInit ties them to their script names, with a
 * signature string describing the arguments.
 */
#include "app/translateop.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "base/alloc.h"
#include "base/translate.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/op.h"
#include "fe/string.h"

namespace {

bool textOf(const FeObj* v, std::string_view* out) {
  const char* text;
  int32_t length;
  if (feValText(v, &text, &length) != 0) return false;
  *out = std::string_view(text, static_cast<size_t>(length));
  return true;
}

int opTranslateLoad(const FeObj* list) {
  if (!feIs(list, FeType::Array) || feArrayLength(list) % 2 != 0) return FE_TYPECHECK;
  // The array is flat: four elements make two pairs, and i = 1 reads elements 2 and 3. Loading
  // waits until every element has proved to be text, so a bad one leaves the table untouched.
  std::vector<XlatePair> pairs(static_cast<size_t>(feArrayLength(list) / 2));
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (!textOf(feArrayAt(list, static_cast<int32_t>(2 * i)), &pairs[i].source) ||
        !textOf(feArrayAt(list, static_cast<int32_t>(2 * i + 1)), &pairs[i].translation))
      return FE_TYPECHECK;
  }
  translateLoadPairs(pairs);
  return 0;
}

// The text comes back unchanged, whatever the direction.
int opXTranslate(int32_t, FeText text, FeTextOut* out) {
  // strMake would stop copying at a NUL, so it only supplies length + 1 zeroed bytes here; memcpy
  // then keeps NULs inside the text.
  out->text = strMake(nullptr, text.length, nullptr);
  if (text.length > 0) std::memcpy(out->text, text.text, static_cast<size_t>(text.length));
  out->length = text.length;
  return 0;
}

int opTransRun(FeText path) { return translateRunFile(path.text, path.length); }

int opFETranslate(int32_t on, int32_t* old) {
  *old = translateSetLiteral(on != 0);
  return 0;
}

}  // namespace

void translateOpsInit() {
  feInstallOpDS<opTranslateLoad>("aTranslateLoad", "O");
  feInstallOpDS<opXTranslate>("aXTranslate", "!i<0>S#S");
  feInstallOpDS<opTransRun>("aTransRun", "S");
  feInstallOpDS<opFETranslate>("aFETranslate", "!B#B");
  translateInit();
}
