/*
 * Keeps named tables of 256 integer widths in one list that all the functions here share. Setting
 * a width finds the table by name or appends a zeroed one. A table's number stays equal to its
 * index, because tables are only appended until the whole list is cleared, which also ends every
 * pointer given out.
 */
#include "text/pdfwidth.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Each table has its own allocation, so a pointer handed out stays good
// while later tables are appended.
std::vector<std::unique_ptr<PdfWidths>> store;

int32_t truncated(double w) {
  // Casting an out-of-range double is undefined, so large values are clamped first: 512.9 gives
  // 512 and 1e12 gives 2147483647, while NaN and the infinities give 0.
  if (!std::isfinite(w)) return 0;
  if (w >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (w <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(w);
}

}  // namespace

PdfWidths* pdfWidthsFind(const char* name) {
  if (!name) return nullptr;
  for (auto& t : store)
    if (t->name == name) return t.get();
  return nullptr;
}

PdfWidths* pdfWidthsNew(const int32_t widths[256], const char* name) {
  auto t = std::make_unique<PdfWidths>();
  t->name = name ? name : "";
  t->number = static_cast<int32_t>(store.size());
  if (widths) std::memcpy(t->widths, widths, sizeof t->widths);
  else std::memset(t->widths, 0, sizeof t->widths);
  store.push_back(std::move(t));
  return store.back().get();
}

void pdfWidthSet(const char* name, int32_t code, double width) {
  PdfWidths* t = pdfWidthsFind(name);
  if (!t) t = pdfWidthsNew(nullptr, name);
  // Code 321 sets slot 65, since 321 & 0xFF is 65.
  t->widths[code & 0xFF] = truncated(width);
}

int32_t pdfWidthsCount() { return static_cast<int32_t>(store.size()); }

PdfWidths* pdfWidthsAt(int32_t index) {
  if (index < 0 || index >= pdfWidthsCount()) return nullptr;
  return store[static_cast<size_t>(index)].get();
}

void pdfWidthsFreeAll() { store.clear(); }
