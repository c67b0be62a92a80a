// The compiled image reader: the per-user image lies in a folder the user
// can write, so every byte of it is outside input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/translate.h"
#include "fe/array.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/newbio.h"
#include "fe/op.h"
#include "fe/string.h"

namespace {

int quiet(int32_t, const char*, const char*) { return 0; }

// Images may hold cycles (a dictionary inside itself); take the whole graph
// apart by hand so the leak checker sees only real leaks.
void dropGraph(FeObj* root) {
  std::vector<FeObj> todo{*root};
  std::unordered_set<void*> seen;
  std::vector<FeObj> bodies;
  while (!todo.empty()) {
    FeObj v = todo.back();
    todo.pop_back();
    if (v.flags & FE_NOCOUNT || !(feIs(&v, FeType::String) || feIs(&v, FeType::Array) || feIs(&v, FeType::Dict)))
      continue;
    if (!seen.insert(v.str).second) continue;
    bodies.push_back(v);
    if (feIs(&v, FeType::Array))
      for (int32_t k = 0; k < v.arr->length; ++k) todo.push_back(feArrElems(v.arr)[k]);
    if (feIs(&v, FeType::Dict))
      for (int32_t k = 0; k < v.dict->cap; ++k) {
        todo.push_back(v.dict->slots[k].key);
        todo.push_back(v.dict->slots[k].value);
      }
  }
  for (FeObj& v : bodies) {
    if (feIs(&v, FeType::Array))
      for (int32_t k = 0; k < v.arr->length; ++k) feMakeNull(&feArrElems(v.arr)[k]);
    if (feIs(&v, FeType::Dict))
      for (int32_t k = 0; k < v.dict->cap; ++k) v.dict->slots[k].key.flags = 0;
  }
  for (FeObj& v : bodies) {
    if (feIs(&v, FeType::String)) feStringDestroy(v.str);
    if (feIs(&v, FeType::Array)) feArrayDestroy(v.arr);
    if (feIs(&v, FeType::Dict)) feDictDestroy(v.dict);
  }
  *root = FeObj{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = "/tmp/fuzz_fe_image_" + std::to_string(getpid()) + ".feb";
  translateSeams.error = quiet;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  if (feBRead(path.c_str()) == 0) dropGraph(&feSystemDict);
  std::remove(path.c_str());
  feImageClose();
  feNameClose();
  return 0;
}
