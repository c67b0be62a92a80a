// Reading the file printer's PDFs with outside tools: pdfinfo for the page
// count and size, qpdf --check for the structure, pdftoppm for a page's
// pixels (the renderer's own PPM output, so no PDF reader of ours is trusted).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/kit/checker.h"
#include "tests/required_tool.h"

namespace pdf_check {

inline bool haveTools() {
  for (const char* tool : {"pdfinfo", "qpdf", "pdftoppm"})
    if (checker::located(tool).empty()) return false;
  return true;
}

// "Pages" and "Page size" of pdfinfo: pages, width, height in points.
struct Info {
  int pages = -1;
  double width = 0, height = 0;
};
inline std::optional<Info> info(const std::string& path) {
  const checker::Run r = checker::run({"pdfinfo", path});
  if (!r.exitedZero()) return std::nullopt;
  Info i;
  size_t at = r.out.find("Pages:");
  if (at != std::string::npos) i.pages = std::atoi(r.out.c_str() + at + 6);
  at = r.out.find("Page size:");
  if (at != std::string::npos) std::sscanf(r.out.c_str() + at + 10, " %lf x %lf", &i.width, &i.height);
  return i;
}

inline bool qpdfCheck(const std::string& path, std::string* output) {
  const checker::Run r = checker::run({"qpdf", "--check", path});
  *output = r.out + r.err;
  return r.exitedZero();
}

// "N pages of W x H points, structure sound" from pdfinfo and qpdf --check,
// or what went wrong.
inline std::string summary(const std::string& path) {
  auto i = info(path);
  if (!i) return "pdfinfo cannot read it";
  char text[96];
  std::snprintf(text, sizeof text, "%d pages of %g x %g points", i->pages, i->width, i->height);
  std::string check;
  return std::string(text) + (qpdfCheck(path, &check) ? ", structure sound" : ", qpdf: " + check);
}

// Renders page `page` at `dpi` with pdftoppm and compares it with `expected`
// (width x height RGB bytes). Poppler resamples images even at scale 1, so a
// pixel on an edge takes some of its neighbours: a pixel whose 3 x 3
// neighbourhood is one colour must match exactly, and any other must lie
// within its neighbourhood's range. "same", or the first pixel that fails.
inline std::string comparePage(const std::string& pdf, int page, int dpi, const std::vector<uint8_t>& expected,
                               int width, int height, const std::string& scratch) {
  const std::string p = std::to_string(page);
  const checker::Run r = checker::run({"pdftoppm", "-r", std::to_string(dpi), "-f", p, "-l", p, "-singlefile", pdf, scratch});
  if (!r.exitedZero()) return std::string("pdftoppm failed: ") + checker::passed(r).message();
  std::FILE* f = std::fopen((scratch + ".ppm").c_str(), "rb");
  if (!f) return "no PPM";
  int w = 0, h = 0, max = 0;
  bool head = std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && std::fgetc(f) != EOF;
  std::vector<uint8_t> got(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  bool read = head && std::fread(got.data(), 1, got.size(), f) == got.size();
  std::fclose(f);
  if (!read || max != 255) return "unreadable PPM";
  if (w != width || h != height || expected.size() != got.size())
    return "size " + std::to_string(w) + " x " + std::to_string(h);
  auto at = [&](const std::vector<uint8_t>& v, int x, int y, int c) {
    return v[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(c)];
  };
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  for (int y = 0; y < h; ++y) {
    // Rows alike byte for byte hold nothing to look at pixel by pixel.
    const size_t row = static_cast<size_t>(y) * rowBytes;
    if (std::memcmp(got.data() + row, expected.data() + row, rowBytes) == 0) continue;
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        if (at(got, x, y, c) == at(expected, x, y, c)) continue;  // always within its own neighbourhood
        int lo = 255, hi = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int xx = std::clamp(x + dx, 0, w - 1), yy = std::clamp(y + dy, 0, h - 1);
            lo = std::min<int>(lo, at(expected, xx, yy, c));
            hi = std::max<int>(hi, at(expected, xx, yy, c));
          }
        int v = at(got, x, y, c);
        if (lo == hi ? v != lo : v < lo - 1 || v > hi + 1)
          return "differs at pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) +
                 ": " + std::to_string(v) + " against " + std::to_string(at(expected, x, y, c));
      }
  }
  return "same";
}

}  // namespace pdf_check
