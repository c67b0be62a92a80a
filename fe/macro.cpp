/*
 * Collects the "#define" lines of macro files in one list shared by all callers and looks names up
 * in it. Definitions add up over several files until feMacroClear. Lookups hand out pointers into
 * the stored strings, so a result must be used before the next include or clear.
 */
#include "fe/macro.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/mifile.h"
#include "fe/obj.h"

namespace {

struct Macro {
  std::string name;
  std::string value;
};
// Oldest first; lookups search from the back, so a later definition hides
// an earlier one.
std::vector<Macro> macros;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

}  // namespace

int feMacroInclude(const char* path, int32_t length) {
  std::FILE* f = mi_fopen(path, length, "r");
  if (!f) return FE_INVALIDFILENAME;
  std::string shown(path, static_cast<size_t>(length));
  char line[512];
  int32_t number = 0;
  while (mi_fgets(line, sizeof line, f)) {
    ++number;
    if (std::strncmp(line, "#define", 7) != 0) continue;
    // "#define SIZE 10 20" gives the name SIZE and the value "10 20": blanks end the name but stay
    // inside the value. The skip before the value stops at the newline, so a name alone gets an
    // empty value.
    const char* p = line + 7;
    while (isBlank(*p)) ++p;
    const char* name = p;
    while (*p && !isBlank(*p)) ++p;
    size_t nameLength = static_cast<size_t>(p - name);
    while (*p && isBlank(*p) && *p != '\n') ++p;
    const char* value = p;
    while (*p && *p != '\n') ++p;
    size_t valueLength = static_cast<size_t>(p - value);
    if (nameLength == 0) continue;
    // An overlong definition is reported and skipped; reading goes on with the next line.
    if (nameLength > FE_MACRO_MAX || valueLength > FE_MACRO_MAX) {
      print("file %s, line %d: error %d\n", shown.c_str(), number, FE_LIMITCHECK);
      continue;
    }
    macros.push_back({std::string(name, nameLength), std::string(value, valueLength)});
  }
  mi_fclose(f);
  return 0;
}

bool feMacroFind(const char* name, int32_t length, const char** value, int32_t* valueLength) {
  std::string_view key(name, static_cast<size_t>(length));
  for (auto it = macros.rbegin(); it != macros.rend(); ++it) {
    if (it->name == key) {
      *value = it->value.data();
      *valueLength = static_cast<int32_t>(it->value.size());
      return true;
    }
  }
  return false;
}

void feMacroClear() {
  macros.clear();
  macros.shrink_to_fit();
}

int feOpInclude(FeText path) { return feMacroInclude(path.text, path.length); }
