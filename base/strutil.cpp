#include "base/strutil.h"

#include <cstring>

namespace {

unsigned fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the digit run at s[i] when it reaches the end of the text or the
// n-th character; -1 when something else follows it.
int64_t runToEnd(const char* s, int32_t i, int32_t n) {
  int32_t j = i;
  while (j < n && s[j] != '\0') {
    if (!isDigit(s[j])) return -1;
    ++j;
  }
  return j - i;
}

}  // namespace

int alphancmp(const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const unsigned ca = fold(a[i]), cb = fold(b[i]);
    if (ca != cb) {
      if (i > 0 && isDigit(a[i]) && isDigit(b[i])) {
        const int64_t la = runToEnd(a, i, n), lb = runToEnd(b, i, n);
        // A longer run is the larger number; equal lengths differ here first.
        if (la >= 0 && lb >= 0 && la != lb) return la < lb ? -1 : 1;
      }
      return static_cast<int>(ca) - static_cast<int>(cb);
    }
    if (ca == 0) return 0;
  }
  return 0;
}

int alphacmp(const char* a, const char* b) {
  const size_t la = std::strlen(a), lb = std::strlen(b);
  const size_t n = la > lb ? la : lb;
  return alphancmp(a, b, n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n));
}

int alphaSortCmp(const void* a, const void* b) {
  const char* sa = *static_cast<const char* const*>(a);
  const char* sb = *static_cast<const char* const*>(b);
  const int r = alphacmp(sa, sb);
  if (r != 0) return r;
  const int c = std::strcmp(sa, sb);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool alphaEq(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.size() > INT32_MAX) return false;
  return alphancmp(a.data(), b.data(), static_cast<int32_t>(a.size())) == 0;
}
