// Writing one page and reading its content stream back: its cubic pieces
// with the dash in force for each, its filled polygons and its other lines,
// as numbers.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/pdfobj.h"
#include "exchange/pdfwrite.h"
#include "tests/exchange/pdf_files.h"

namespace pdf_content {

// The inflated content of the one page `draw` makes over the cell in a new
// file at `path` (which must read back sound).
template <class F>
std::string onePage(const std::string& path, const PdfPageCell& cell, int32_t encoding, F draw) {
  EXPECT_EQ(pdfOpen(path.c_str()), 1);
  pdfObjPageBegin(cell, false, encoding);
  draw();
  EXPECT_EQ(pdfObjPageEnd(), 0);
  EXPECT_EQ(pdfFinish(), 0);
  const pdf_files::Structure s = pdf_files::structure(path);
  EXPECT_TRUE(s.sound) << s.why;
  return s.streams.count(1) ? s.streams.at(1) : "";
}

struct Point {
  double x, y;
};

struct Piece {
  std::array<Point, 4> p;
  std::string dash;  // the "d" line in force, without its phase
  double phase = 0;
};

struct Content {
  std::vector<Piece> curves;
  std::vector<std::vector<Point>> polygons;  // filled and stroked ("B")
  std::vector<std::array<Point, 2>> lines;   // stroked single segments
  std::vector<std::string> ops;              // every line, as written
};

inline Content parse(const std::string& text) {
  Content c;
  std::istringstream in(text);
  std::string line, dash;
  double phase = 0;
  std::vector<Point> path;
  std::vector<Piece> pending;
  while (std::getline(in, line)) {
    c.ops.push_back(line);
    std::istringstream l(line);
    std::vector<double> n;
    std::string word;
    while (l >> word) {
      try {
        size_t used = 0;
        const double v = std::stod(word, &used);
        if (used == word.size()) {
          n.push_back(v);
          continue;
        }
      } catch (...) {
      }
      if (word == "m" && n.size() == 2) {
        path.assign(1, Point{n[0], n[1]});
      } else if (word == "l" && n.size() == 2) {
        path.push_back(Point{n[0], n[1]});
      } else if (word == "c" && n.size() == 6 && !path.empty()) {
        Piece p;
        p.p = {path.back(), Point{n[0], n[1]}, Point{n[2], n[3]}, Point{n[4], n[5]}};
        p.dash = dash;
        p.phase = phase;
        c.curves.push_back(p);
        path.push_back(Point{n[4], n[5]});
      } else if (word == "B") {
        c.polygons.push_back(path);
      } else if (word == "S" && path.size() == 2 && line == "S") {
        c.lines.push_back({path[0], path[1]});
      } else if (word == "d") {
        dash = line.substr(0, line.rfind(']') + 1);
        phase = n.empty() ? 0 : n.back();
      }
      n.clear();
    }
  }
  return c;
}

inline Point bezier(const Piece& p, double t) {
  const double u = 1 - t, w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
  Point q{0, 0};
  for (int i = 0; i < 4; ++i) q.x += w[i] * p.p[static_cast<size_t>(i)].x, q.y += w[i] * p.p[static_cast<size_t>(i)].y;
  return q;
}

// The ten-chord length the export runs its dash phase on.
inline double tenChords(const Piece& p) {
  double length = 0;
  Point last = p.p[0];
  for (int i = 1; i <= 10; ++i) {
    const Point q = bezier(p, i / 10.0);
    length += std::hypot(q.x - last.x, q.y - last.y);
    last = q;
  }
  return length;
}

}  // namespace pdf_content
