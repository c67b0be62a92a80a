// setlocale with Windows locale names. Only the name changes: numbers stay
// in the "C" locale, since documents and scripts write them with ".".
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <string_view>

#include "platform/win/crt.h"

namespace {

struct Language {
  std::string_view posix;    // the language part of LANG
  std::string_view windows;  // the language word of the Windows name
  const char* name;
};

constexpr Language languages[] = {
    {"fr", "French", "French_France.1252"},       {"de", "German", "German_Germany.1252"},
    {"it", "Italian", "Italian_Italy.1252"},      {"pt", "Portuguese", "Portuguese_Brazil.1252"},
    {"ru", "Russian", "Russian_Russia.1251"},     {"es", "Spanish", "Spanish_Spain.1252"},
    {"sv", "Swedish", "Swedish_Sweden.1252"},     {"en", "English", "English_United States.1252"},
};
constexpr const char* defaultName = "English_United States.1252";

// Always one of the literals above, so a returned name stays valid after
// later calls (callers keep it).
std::atomic<const char*> current{"C"};

const char* fromEnvironment() {
  const char* lang = nullptr;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      lang = v;
      break;
    }
  }
  if (!lang) return defaultName;
  std::string_view l(lang);
  l = l.substr(0, l.find_first_of("_.@"));
  for (const Language& e : languages)
    if (l == e.posix) return e.name;
  return defaultName;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

PLATFORM_API const char* win_setlocale(int category, const char* locale) {
  switch (category) {
    case LC_ALL:
    case LC_COLLATE:
    case LC_CTYPE:
    case LC_MONETARY:
    case LC_NUMERIC:
    case LC_TIME:
      break;
    default:
      return nullptr;
  }
  if (!locale) return current.load();
  std::string_view want(locale);
  const char* name = nullptr;
  if (want.empty()) {
    name = fromEnvironment();
  } else if (want == "C" || want == "POSIX") {
    name = "C";
  } else {
    for (const Language& e : languages)
      if (startsWithNoCase(want, e.windows)) name = e.name;
  }
  if (!name) return nullptr;
  current.store(name);
  return name;
}
