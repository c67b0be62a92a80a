// An interpreter with the general built-ins, the error names, the "program"
// dictionary and the translation built-ins, a small attribute-holding class
// "kxattr" and script assertions, for the tests of those modules.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/appinfo.h"
#include "app/errnames.h"
#include "app/misc.h"
#include "app/objattr.h"
#include "app/translateop.h"
#include "base/translate.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"

namespace misc_testing {

// The class keeps any value under any name; "fixed" refuses to be set.
struct AttrRec {
  ObjHeader h;
  // Owned by the record: attrNew allocates the list, and objmFree releases each value, then the
  // list, then the record. A name occurs at most once, because a put on a known name replaces its
  // value.
  std::vector<std::pair<uint16_t, FeObj>>* attrs;
};

// Refused puts are not counted, while puts made on behalf of a create are. A create is counted
// before its list is read, so one that fails still counts.
struct ClassLog {
  int puts = 0;      // messages 108 answered
  int frees = 0;     // messages 100
  int creates = 0;   // messages 402
};
inline ClassLog classLog;
// Set by SetUp from objClassDefD. attrNew writes it into the header of each record, so records
// must be made after the class is defined.
inline uint16_t attrClass = 0;

// The result points into the vector, so it may dangle after a put that adds a name; use it before
// the next put. Null means the name is absent.
inline FeObj* attrFind(AttrRec* r, uint16_t name) {
  for (auto& [k, v] : *r->attrs)
    if (k == name) return &v;
  return nullptr;
}

inline AttrRec* attrNew() {
  auto* r = new AttrRec{{attrClass, 0}, new std::vector<std::pair<uint16_t, FeObj>>};
  return r;
}

// The meaning of a and b depends on the message: key and value for get and put, the key/value list
// and the place for the new record for create. Messages without a case here go to the parent
// class.
inline int32_t attrMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* r = static_cast<AttrRec*>(rec);
  switch (msg) {
    case objmFree:
      ++classLog.frees;
      for (auto& kv : *r->attrs) feFree(&kv.second);
      delete r->attrs;
      delete r;
      return 0;
    case objmAttrGet: {
      auto* key = reinterpret_cast<const FeObj*>(a);
      FeObj* v = feIs(key, FeType::Name) ? attrFind(r, feValName(key)) : nullptr;
      if (!v) return errUnknownKey;
      feDup(v, reinterpret_cast<FeObj*>(b));
      return 0;
    }
    case objmAttrPut: {
      auto* key = reinterpret_cast<const FeObj*>(a);
      if (!feIs(key, FeType::Name)) return FE_TYPECHECK;
      const char* text;
      int32_t n;
      feValNameStr(key, &text, &n);
      // Refused before the value is duplicated or counted, so there is nothing to undo.
      if (std::string(text, static_cast<size_t>(n)) == "fixed") return errReadOnly;
      ++classLog.puts;
      FeObj copy;
      // Duplicated before the old value is freed, so a put whose source is the stored value itself
      // still copies live data.
      feDup(reinterpret_cast<const FeObj*>(b), &copy);
      if (FeObj* old = attrFind(r, feValName(key))) {
        feFree(old);
        *old = copy;
      } else {
        r->attrs->push_back({feValName(key), copy});
      }
      return 0;
    }
    case kObjmCreate: {
      ++classLog.creates;
      auto* list = reinterpret_cast<const FeObj*>(a);
      AttrRec* made = attrNew();
      uint16_t type = feNameIntern("type", 4);
      // Reads pairs, and i + 1 in the condition leaves out an odd last element: with five elements
      // the pairs at 0 and 2 are read and element 4 is ignored.
      for (int32_t i = 0; i + 1 < feArrayLength(list); i += 2) {
        const FeObj* key = feArrayAt(list, i);
        // The "type" entry is not kept as an attribute of the record.
        if (feIs(key, FeType::Name) && feValName(key) == type) continue;
        // Goes through the put message, so a key that is no name, or the name "fixed", makes the
        // create fail with the same code as a direct put.
        int rc = attrMethod(made, objmAttrPut, reinterpret_cast<intptr_t>(key),
                            reinterpret_cast<intptr_t>(feArrayAt(list, i + 1)), 0);
        if (rc) {
          // Frees the unfinished record with the values it already took. This raises frees by one,
          // and the caller's pointer is left unwritten.
          attrMethod(made, objmFree, 0, 0, 0);
          return rc;
        }
      }
      *reinterpret_cast<void**>(b) = made;
      return 0;
    }
    default: return objMeth(objClassParent(attrClass), msg, rec, a, b, c);
  }
}

// Script assertions: "bool (label) assert", "actual expected (label)
// expect" (same type and equal), "actual expected (label) near" (numbers
// within 1e-9), and "code kxRaise", which fails with that code.
inline std::string labelOf(const FeObj* v) {
  if (!feIs(v, FeType::String)) return "?";
  const char* p;
  int32_t n;
  feValString(v, &p, &n);
  return std::string(p, static_cast<size_t>(n));
}
// A failed assertion is reported to the test but returns 0, so the script runs on and can report
// further failures.
inline int opAssert(int32_t flag, const FeObj* label) {
  if (!flag) ADD_FAILURE() << "script: " << labelOf(label);
  return 0;
}
inline int opExpect(const FeObj* actual, const FeObj* expected, const FeObj* label) {
  // The type is compared first, so an integer 1 does not pass for a real 1.0 here; "near" is the
  // check for mixed numbers.
  if (feTypeOf(actual) != feTypeOf(expected) || feEq(actual, expected) != 0)
    ADD_FAILURE() << "script: " << labelOf(label) << " (type " << int(feTypeOf(actual)) << ")";
  return 0;
}
inline int opNear(double actual, double expected, const FeObj* label) {
  // Written as a negated <= so that a NaN, for which each comparison is false, counts as a
  // failure.
  if (!(std::fabs(actual - expected) <= 1e-9))
    ADD_FAILURE() << "script: " << labelOf(label) << ": " << actual << " != " << expected;
  return 0;
}
inline int opRaise(int32_t code) { return code; }
inline bool scriptStopped = false;
// Keeps the boolean that "stopped" leaves, so runScript can read it after the interpreter has
// returned.
inline int opStopped(int32_t flag) {
  scriptStopped = flag != 0;
  return 0;
}

// Recorded messages of the translation module ("text|argument").
inline std::vector<std::string> xlateMessages;

class MiscFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    classLog = {};
    xlateMessages.clear();
    // Saved before the first hook is replaced, so TearDown can put the whole set back.
    savedHooks_ = translateSeams;
    translateSeams.runScript = [](const char* text, int32_t length) {
      return feExecute(std::string(text, static_cast<size_t>(length)).c_str());
    };
    // No image: the tables start empty and nothing is kept for one.
    translateSeams.setBlock = [](const char*, const void*, int32_t) {};
    translateSeams.getBlock = [](const char*, void** data, int32_t* size) {
      *data = nullptr;
      *size = 0;
      return -1;
    };
    translateSeams.error = [](int32_t, const char* text, const char* arg) {
      xlateMessages.push_back(std::string(text) + "|" + (arg ? arg : ""));
      return 0;
    };
    appSetEdition(kEditionStandard);
    // A failure here ends SetUp, so nothing below is installed into an interpreter that did not
    // start.
    ASSERT_EQ(feInitFresh(), 0);
    attrClass = objClassDefD("kxattr", 0, attrMethod);
    programDictInit();
    errNamesInit();
    // Taken directly before miscOpsInit, which makes it the index of the first general built-in.
    opsBefore_ = feOps.count;
    miscOpsInit();
    createAttrInit();
    translateOpsInit();
    feInstallOpDS<opAssert>("assert", "BO");
    feInstallOpDS<opExpect>("expect", "OOO");
    feInstallOpDS<opNear>("near", "RRO");
    feInstallOpDS<opRaise>("kxRaise", "I");
    feInstallOpDS<opStopped>("kxStopped", "B");
  }
  void TearDown() override {
    // The hooks are restored last, so closing the translation module still meets the test
    // versions.
    translateClose();
    feClose();
    objClassClose();
    translateSeams = savedHooks_;
  }

  // Runs script text; the error it ended with (0 if none).
  static int run(const std::string& text) { return feExecute(text.c_str()); }
  // Runs a script file of tests/app/scripts; empty, or the error that ended
  // it with the command that raised it.
  static std::string runScript(const char* name) {
    std::string path = std::string(KX_SOURCE_DIR) + "/tests/app/scripts/" + name;
    scriptStopped = false;
    // "stopped" catches the error inside the script, so the result of run is not used; the flag
    // and the error dictionary tell what happened.
    run("{ (" + path + ") run } stopped kxStopped");
    if (!scriptStopped) return "";
    return errorField("errorname") + " in " + errorField("command");
  }
  // Turns an integer, a name or an operator into text; a missing key or a value of another type
  // gives "?".
  static std::string errorField(const char* key) {
    FeObj v;
    if (feDictGetName(&feErrorState, key, &v) != 0) return "?";
    std::string text = "?";
    if (feIs(&v, FeType::Int)) text = std::to_string(feValInt(&v));
    if (feIs(&v, FeType::Name)) {
      const char* p;
      int32_t n;
      feValNameStr(&v, &p, &n);
      text.assign(p, static_cast<size_t>(n));
    }
    if (feIs(&v, FeType::Operator)) {
      const char* p;
      int32_t n;
      if (feOpNameText(feOpIndex(&v), &p, &n)) text.assign(p, static_cast<size_t>(n));
    }
    // Released only after its text has been copied into the string.
    feFree(&v);
    return text;
  }
  static int32_t depth() { return feOpStackHeight(); }

  uint32_t opsBefore_ = 0;

 private:
  TranslateSeams savedHooks_{};
};

}  // namespace misc_testing
