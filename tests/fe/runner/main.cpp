// Runs test scripts written in FE, each in a fresh interpreter. A script
// fails when an error reaches the top or an assertion fails; the exit status
// is the number of failed scripts.
//
// Besides the interpreter's own operators a script may use:
//   bool (label) assert              fails unless bool is true
//   actual expected (label) expect   fails unless the two are equal (eq)
//   kxTemp                           a scratch folder path, ending in "/"
//   kxProbe, kxProbeFreed            class instances (probe.cpp)
// and the C-API module's built-ins.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/pmw.h"
#include "fe/api.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "probe.h"

namespace {

int failures;

std::string textOf(const FeObj* v) {
  if (!feIs(v, FeType::String)) return "?";
  const char* p;
  int32_t n;
  feValString(v, &p, &n);
  return std::string(p, static_cast<size_t>(n));
}

void showValue(const char* what, const FeObj* v) {
  std::fputs(what, stdout);
  std::fflush(stdout);
  fePrint(v, 1);
  std::fputs("\n", stdout);
}

int opAssert(const FeObj* flag, const FeObj* label) {
  if (feIs(flag, FeType::Bool) && feValBool(flag)) return 0;
  ++failures;
  std::printf("FAIL: %s\n", textOf(label).c_str());
  return 0;
}

int opExpect(const FeObj* actual, const FeObj* expected, const FeObj* label) {
  if (feTypeOf(actual) == feTypeOf(expected) && feEq(actual, expected) == 0) return 0;
  ++failures;
  std::printf("FAIL: %s\n", textOf(label).c_str());
  showValue("  got      ", actual);
  showValue("  expected ", expected);
  return 0;
}

int opFail() {
  ++failures;
  return 0;
}

std::string tempDir() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = t && *t ? t : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

// True when the script ran to its end with every assertion holding.
bool runScript(const char* path) {
  failures = 0;
  if (feInitFresh() != 0) {
    std::printf("FAIL %s: the interpreter did not start\n", path);
    return false;
  }
  feInstallOpDS<opAssert>("assert", "OO");
  feInstallOpDS<opExpect>("expect", "OOO");
  feInstallOpDS<opFail>("kxFail", "");
  // As start-up does: the interface's built-ins, then the interpreter's.
  appSeams.uiInit();
  feApiInit();
  feTestProbeInit();
  FeObj dir;
  std::string temp = tempDir();
  feMakeString(&dir, temp.data(), static_cast<int32_t>(temp.size()));
  feDictPutName(&feUserDict, "kxTemp", &dir);
  feFree(&dir);

  FeObj p;
  feMakeString(&p, path, static_cast<int32_t>(std::char_traits<char>::length(path)));
  fePushFree(&feOperandStack, &p);
  // An error caught inside the script is part of the test; one that reaches
  // this level is printed in the usual form and fails the script.
  feExecute("{run} stopped {handleerror kxFail} if");
  bool ok = failures == 0;
  std::printf("%s %s\n", ok ? "PASS" : "FAIL", path);
  std::fflush(stdout);
  feClose();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  feSeams.write = [](const char* text, int32_t length) {
    for (int32_t k = 0; k < length; ++k) std::fputc(text[k] == '\r' ? '\n' : text[k], stdout);
  };
  int failed = 0;
  for (int k = 1; k < argc; ++k) failed += runScript(argv[k]) ? 0 : 1;
  return failed > 125 ? 125 : failed;
}
