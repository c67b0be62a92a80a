// The system profile's locale values. Read from the user's locale, never set;
// numbers inside the program stay in the "C" locale whatever these say.
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/src/print_internal.h"

#include "platform/win/kernel.h"

namespace {

// The locale a category of the environment names, or null for "C".
locale_t userLocale(int mask) {
  locale_t l = newlocale(mask, "", locale_t{});
  return l;
}

bool isPlainC(int category) {
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", category == LC_NUMERIC ? "LC_NUMERIC" : "LC_MEASUREMENT", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
         std::strncmp(name, "C.", 2) == 0;
}

// Without a user locale the values of a US installation.
std::string numericValue(bool decimal) {
  if (isPlainC(LC_NUMERIC)) return decimal ? "." : ",";
  locale_t l = userLocale(LC_NUMERIC_MASK);
  if (!l) return decimal ? "." : ",";
  std::string v = nl_langinfo_l(decimal ? RADIXCHAR : THOUSEP, l);
  freelocale(l);
  return v;
}

std::string measureValue() {
  if (isPlainC(LC_MEASUREMENT)) return "1";
  locale_t l = userLocale(LC_MEASUREMENT_MASK);
  if (!l) return "1";
  // glibc answers 1 for metric, 2 for US.
  const char* m = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, l);
  std::string v = m && *m == 2 ? "1" : "0";
  freelocale(l);
  return v;
}

bool intlValue(const char* key, std::string* out) {
  struct Key {
    const char* name;
    const char* env;
    int which;  // 0 decimal, 1 thousand, 2 measure
  };
  static constexpr Key keys[] = {{"sDecimal", "PLATFORM_INTL_SDECIMAL", 0},
                                 {"sThousand", "PLATFORM_INTL_STHOUSAND", 1},
                                 {"iMeasure", "PLATFORM_INTL_IMEASURE", 2}};
  for (const Key& k : keys) {
    if (strcasecmp(key, k.name) != 0) continue;
    if (const char* v = std::getenv(k.env)) {
      *out = v;
      return true;
    }
    *out = k.which == 2 ? measureValue() : numericValue(k.which == 0);
    return true;
  }
  return false;
}

}  // namespace

PLATFORM_API DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string value = def ? def : "";
  if (section && key && strcasecmp(section, "Intl") == 0) intlValue(key, &value);
  if (section && key && strcasecmp(section, "windows") == 0 && strcasecmp(key, "device") == 0)
    value = platform::print::deviceProfile();
  size_t n = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

PLATFORM_API UINT GetProfileIntA(LPCSTR section, LPCSTR key, int def) {
  std::string value;
  if (!section || !key || strcasecmp(section, "Intl") != 0 || !intlValue(key, &value) || value.empty())
    return static_cast<UINT>(def);
  return static_cast<UINT>(std::atoi(value.c_str()));
}
