// Set-up shared by the image tests: an interpreter with a few registered
// operators and one class, a scratch folder, and a way to "restart" the
// interpreter from an image the way start-up does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/translate.h"
#include "fe/class.h"
#include "fe/coreop.h"
#include "fe/newbio.h"
#include "fe/op.h"
#include "fe_fixture.h"

namespace imagetest {

inline int tAdd(int32_t a, int32_t b, int32_t* out) {
  *out = a + b;
  return 0;
}
inline int tNeg(int32_t a, int32_t* out) {
  *out = -a;
  return 0;
}

// A point record the class writes field by field; its class name fills all
// eight characters.
struct Point {
  ObjHeader h;
  int32_t x, y;
};
inline uint16_t pointClass;
inline int32_t pointMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* p = static_cast<Point*>(rec);
  auto* f = reinterpret_cast<std::FILE*>(b);
  switch (msg) {
    case objmFree: delete p; return 0;
    case objmFeBWrite: {
      uint8_t w[8];
      if (a) {
        for (int k = 0; k < 4; ++k) {
          w[k] = static_cast<uint8_t>(static_cast<uint32_t>(p->x) >> (8 * k));
          w[4 + k] = static_cast<uint8_t>(static_cast<uint32_t>(p->y) >> (8 * k));
        }
        return feBWriteRec(f, feBTagInstBytes, w, 1, 8);
      }
      if (feBReadRec(f, feBTagInstBytes, w, nullptr, 8, false, 1)) return FE_CANNOT_READ_FILE;
      auto* q = new Point{{pointClass, 1}, 0, 0};
      for (int k = 0; k < 4; ++k) {
        q->x |= static_cast<int32_t>(static_cast<uint32_t>(w[k]) << (8 * k));
        q->y |= static_cast<int32_t>(static_cast<uint32_t>(w[4 + k]) << (8 * k));
      }
      *reinterpret_cast<void**>(c) = q;
      return 0;
    }
    default: return OBJ_NO_ANSWER;
  }
}

inline std::vector<std::string>& errors() {
  static std::vector<std::string> e;
  return e;
}

// Text of a value that names every body by its id and reference count and
// prints a body's contents only the first time, so two descriptions are equal
// exactly when the graphs are equal, sharing included.
inline void describe(const FeObj* v, std::set<const void*>& seen, std::string& out) {
  auto head = [&](const char* kind, const FeBodyHead* h, const void* body) {
    out += kind + std::to_string(h->id) + "r" + std::to_string(h->ref);
    return seen.insert(body).second;
  };
  out += "f" + std::to_string(v->flags & ~FE_STOREDPROC) + ":";
  switch (feTypeOf(v)) {
    case FeType::Int: out += std::to_string(v->i); break;
    case FeType::Real: out += std::to_string(v->r); break;
    case FeType::Bool:
    case FeType::Operator: out += std::to_string(v->u16); break;
    case FeType::Name: {
      const char* t;
      int32_t n;
      feNameText(v->u16, &t, &n);
      out += "/" + std::string(t, static_cast<size_t>(n));
      break;
    }
    case FeType::String:
      out += "[" + std::to_string(v->start) + "," + std::to_string(v->len) + "]";
      if (head("S", &v->str->head, v->str))
        out += "'" + std::string(reinterpret_cast<char*>(feStrBytes(v->str)), v->str->length) + "'";
      break;
    case FeType::Array:
      out += "[" + std::to_string(v->start) + "," + std::to_string(v->len) + "]";
      if (head("A", &v->arr->head, v->arr)) {
        out += "{";
        for (int32_t k = 0; k < v->arr->length; ++k) {
          describe(&feArrElems(v->arr)[k], seen, out);
          out += " ";
        }
        out += "}";
      }
      break;
    case FeType::Dict:
      if (head("D", &v->dict->head, v->dict)) {
        std::map<std::string, const FeSlot*> sorted;
        for (int32_t k = 0; k < v->dict->cap; ++k) {
          const FeSlot* s = &v->dict->slots[k];
          if (feTypeOf(&s->key) == FeType::Empty) continue;
          std::set<const void*> none;
          std::string key;
          describe(&s->key, none, key);
          sorted[key] = s;
        }
        out += "<<";
        for (auto& [key, s] : sorted) {
          describe(&s->key, seen, out);
          out += "=";
          describe(&s->value, seen, out);
          out += " ";
        }
        out += ">>";
      }
      break;
    case FeType::Instance: {
      auto* p = static_cast<Point*>(v->inst);
      out += "P" + std::to_string(p->x) + "," + std::to_string(p->y) + "r" + std::to_string(p->h.ref);
      break;
    }
    default: break;
  }
}
inline std::string describe(const FeObj* v) {
  std::set<const void*> seen;
  std::string out;
  describe(v, seen, out);
  return out;
}

class FeImage : public FeTest {
 protected:
  std::string dir, image;
  TranslateSeams savedTranslate{};

  // What every run registers, in one fixed order.
  static void registerAll() {
    pointClass = objClassDefD("pointcls", 0, pointMethod);
    feInstallOpDS<tAdd>("tAdd", "II#I");
    feInstallOpDS<tNeg>("tNeg", "I#I");
    feImageInit();
    for (const FeOpDef& d : feImageOpDefs()) d.install(&feSystemDict, d.name, d.signature, 0);
  }

  void SetUp() override {
    FeTest::SetUp();
    savedTranslate = translateSeams;
    errors().clear();
    translateSeams.error = [](int32_t, const char* text, const char*) {
      errors().push_back(text);
      return 0;
    };
    char tmpl[] = "/tmp/feimageXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    image = dir + "/Kestrune.feb";
    feDup(&systemdict, &feSystemDict);
    feEnterOps = true;
    registerAll();
  }
  void TearDown() override {
    // Instances are released while their class still answers.
    feFree(&feSystemDict);
    feSystemDict = FeObj{};
    feStackClear(feDictStack);
    feFree(&systemdict);
    feFree(&userdict);
    feMakeNull(&systemdict);
    feMakeNull(&userdict);
    feImageClose();
    objClassClose();
    feOpTableFree();
    feOpMismatches = 0;
    feEnterOps = true;
    translateSeams = savedTranslate;
    std::filesystem::remove_all(dir);
    FeTest::TearDown();
  }

  void def(const char* name, FeObj v) {
    ASSERT_EQ(feDictPutName(&systemdict, name, &v), 0);
    feFree(&v);
  }

  // Ends this interpreter and starts a fresh one from the image, as start-up
  // does: read, then the module inits register without entering names, then
  // the registration check. Returns the first failure.
  int restart(const std::string& path, void (*inits)() = registerAll) {
    feFree(&feSystemDict);
    feFree(&systemdict);
    feFree(&userdict);
    feStacksClose();
    feImageClose();
    objClassClose();
    feOpTableFree();
    feNameClose();
    feStacksInit();
    EXPECT_EQ(feMakeDict(&feSystemDict, 8), 0);
    // Instances in the image are read by their class, so it is there first.
    pointClass = objClassDefD("pointcls", 0, pointMethod);
    int rc = feBRead(path.c_str());
    if (rc == 0) {
      feEnterOps = false;
      inits();
      rc = feImageCheckRegistration(path.c_str());
    }
    feDup(&feSystemDict, &systemdict);
    EXPECT_EQ(feMakeDict(&userdict, 8), 0);
    fePushCopy(&feDictStack, &systemdict);
    fePushCopy(&feDictStack, &userdict);
    return rc;
  }

  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

}  // namespace imagetest
