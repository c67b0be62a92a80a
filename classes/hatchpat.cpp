#include "classes/hatchpat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/message.h"
#include "base/mifile.h"
#include "model/style.h"
#include "model/vect.h"

// A file is a run of lines: "*NAME, description" starts a pattern, any
// other line of five numbers or more is a family of the pattern being read
// (or of the first one, for rows before any name). A family row is angle,
// origin x and y, shift along the lines, distance between them, then the
// dashes: strokes positive, gaps negative, 0 a dot.

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One number at *p: its value, p past it (and past one comma after it);
// false, p unchanged, when there is no digit.
bool takeNumber(const char*& p, double* out) {
  const char* q = p;
  while (isBlank(*q)) ++q;
  const char* start = q;
  if (*q == '-') ++q;
  int digits = 0;
  while (isDigit(*q)) ++q, ++digits;
  if (*q == '.') {
    ++q;
    while (isDigit(*q)) ++q, ++digits;
  }
  if (digits == 0) return false;
  // from_chars does not take "5." or ".5" with a sign in every library:
  // parse the digits without the sign.
  const char* body = *start == '-' ? start + 1 : start;
  std::string text(body, q);
  if (text.front() == '.') text.insert(text.begin(), '0');
  if (text.back() == '.') text.pop_back();
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  *out = *start == '-' ? -v : v;
  if (*q == ',') ++q;
  p = q;
  return true;
}

int sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

void warn(const char* text, const char* path) { uError(0, text, path); }

// The dash list of a row (its numbers from the sixth on) into the family.
void setDashes(HatchLineSet& set, const HatchPatRow& row, double* linePhase, const char* path) {
  std::vector<double> d(row.v + 5, row.v + row.count);
  if (d.front() < 0) {
    *linePhase += d.front();
    d.push_back(d.front());
    d.erase(d.begin());
  }
  std::vector<double> merged;
  bool warned = false;
  for (double v : d) {
    if (!merged.empty() && sign(merged.back()) == sign(v)) {
      merged.back() += v;
      if (!warned) warn("wPattern '^0' has double +/-", path);
      warned = true;
    } else {
      merged.push_back(v);
    }
  }
  if (merged.size() % 2) merged.push_back(0);
  if (merged.size() > static_cast<size_t>(kHlsPatternMax)) {
    warn("wToo many dashes in pattern '^0'", path);
    merged.resize(kHlsPatternMax);
  }
  hlsSetShort(set, kHlsLineType, 7);
  hlsSetShort(set, kHlsPatternlen, static_cast<uint16_t>(merged.size()));
  for (size_t i = 0; i < merged.size(); ++i)
    hlsSetFloat(set, kHlsPattern + 4 * static_cast<int32_t>(i), static_cast<float>(std::fabs(merged[i])));
}

void fillFamily(HatchLineSet& set, const HatchPatRow& row, const char* path) {
  const double angle = row.v[0], x0 = row.v[1], y0 = row.v[2], shift = row.v[3], distance = row.v[4];
  double c = 1, s = 0;
  uCosSin(angle / 360, &c, &s);
  double linePhase = -(s * y0 + c * x0);
  hlsSetFloat(set, kHlsAngle, static_cast<float>(angle / 360));
  hlsSetFloat(set, kHlsOffset, static_cast<float>(c * y0 - s * x0));
  hlsSetFloat(set, kHlsPhaseAngle, static_cast<float>(distance < 0 ? -shift : shift));
  hlsSetFloat(set, kHlsSpacing, static_cast<float>(std::fabs(distance)));
  hlsSetShort(set, kHlsLines, 1);
  hlsSetShort(set, kHlsLockpoint, 1);
  if (row.count > 5) setDashes(set, row, &linePhase, path);
  hlsSetFloat(set, kHlsLinephase, static_cast<float>(linePhase));
}

struct Reader {
  HatchPatFn fn;
  void* data;
  const char* path;
  std::string name;
  bool named = false;
  std::vector<HatchPatRow> rows;

  void flush() {
    if (named && !rows.empty()) {
      Style* s = hatchPatBuild(rows, path);
      if (s) fn(name.data(), static_cast<int32_t>(name.size()), s, data);
    }
    rows.clear();
  }
  void header(const char* line) {
    if (named) flush();
    const char* p = line + 1;
    while (*p == ' ' || *p == '\t') ++p;
    const char* end = p;
    while (*end && *end != ',' && *end != ';' && *end != '\n' && *end != '\r') ++end;
    name.assign(p, end);
    named = true;
  }
  void line(const char* text) {
    if (text[0] == '*') return header(text);
    HatchPatRow row{};
    hatchPatParseRow(text, &row);
    // The store grows by four rows at a time.
    if (row.count >= 5) {
      if (rows.size() == rows.capacity()) rows.reserve(rows.size() + 4);
      rows.push_back(row);
    }
  }
};

}  // namespace

void hatchPatParseRow(const char* line, HatchPatRow* out) {
  out->count = 0;
  const char* p = line;
  double v = 0;
  while (out->count < kHatchPatRowMax && takeNumber(p, &v)) out->v[out->count++] = v;
}

Style* hatchPatBuild(std::span<const HatchPatRow> rows, const char* path) {
  Style* s = nullptr;
  if (rows.empty() || styleMakeHatch(nullptr, &s) != 0 || !s) return nullptr;
  // A style keeps at most this many families; rows past them are dropped.
  const auto n = static_cast<int32_t>(std::min<size_t>(rows.size(), kStyleMaxLineSets));
  stSetLong(s, 1025, n);
  s->hatch.rotation = static_cast<float>(rows[0].v[0] / 360);
  s->hatch.scale = 1.0f;
  s->hatch.tolerance = 0.0078125f;
  s->hatch.offset = 0.0625f;
  for (int32_t i = 0; i < n; ++i) fillFamily(s->hatch.sets[i], rows[static_cast<size_t>(i)], path);
  return s;
}

void hatchPatReadFile(std::FILE* file, const char* path, HatchPatFn fn, void* data) {
  Reader r{fn, data, path ? path : "", {}, false, {}};
  char buffer[kHatchPatLineMax + 1];
  bool skipping = false;  // the rest of an over-long line
  while (mi_fgets(buffer, sizeof buffer, file)) {
    const size_t n = std::strlen(buffer);
    const bool whole = (n > 0 && buffer[n - 1] == '\n') || std::feof(file);
    if (!skipping) r.line(buffer);
    skipping = !whole;
  }
  r.flush();
}

int hatchPatRead(const char* path, int32_t length, HatchPatFn fn, void* data) {
  std::FILE* f = mi_fopen(path, length, "r");
  if (!f) return -1;
  const std::string p(path, static_cast<size_t>(std::max(length, 0)));
  hatchPatReadFile(f, p.c_str(), fn, data);
  mi_fclose(f);
  return 0;
}
