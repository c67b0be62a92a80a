// The tests' converter of Hershey fonts (".jhf", lines joined) to stroke font
// files: glyph n is code 32 + n, x counts from the left bound, y upwards.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/text/fnt_bytes.h"

namespace hershey_convert {

using fnt_bytes::fntBytes;
using fnt_bytes::Glyph;

struct Point {
  int x, y;
};
using Stroke = std::vector<Point>;

// Each glyph's body characters (bound pair first), lines joined.
inline std::vector<std::string> jhfBodies(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '\n' || text[at] == '\r') {
      ++at;
      continue;
    }
    const int count = std::stoi(text.substr(at + 5, 3));
    at += 8;
    std::string body;
    while (body.size() < 2u * count && at < text.size()) {
      if (text[at] != '\n' && text[at] != '\r') body += text[at];
      ++at;
    }
    out.push_back(body);
  }
  return out;
}

// Strokes with x from the left bound and y upwards; the advance.
inline std::vector<Stroke> strokesOf(const std::string& body, int* advance) {
  const int left = body[0] - 'R';
  *advance = body[1] - body[0];
  std::vector<Stroke> strokes(1);
  for (size_t k = 2; k + 1 < body.size(); k += 2) {
    if (body[k] == ' ' && body[k + 1] == 'R') strokes.emplace_back();
    else strokes.back().push_back({body[k] - 'R' - left, 'R' - body[k + 1]});
  }
  return strokes;
}

// A stroke is 0x2N commands of at most 15 vectors; each starts at the origin,
// so a continuation's first vector moves back to where the last one ended.
inline std::vector<uint8_t> commandsOf(const std::vector<Stroke>& strokes) {
  std::vector<uint8_t> out;
  for (const Stroke& s : strokes) {
    size_t at = 0;
    while (at < s.size()) {
      const size_t n = std::min<size_t>(15, s.size() - at);
      out.push_back(static_cast<uint8_t>(0x20 | n));
      Point from{0, 0};
      for (size_t k = at; k < at + n; ++k) {
        out.push_back(static_cast<uint8_t>(s[k].x - from.x));
        out.push_back(static_cast<uint8_t>(s[k].y - from.y));
        from = s[k];
      }
      at += n;
      if (at < s.size()) --at;  // the next command starts from this stroke's last point
    }
  }
  return out;
}

inline std::string convert(const std::string& jhf) {
  std::ifstream in(jhf, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<Glyph> glyphs;
  int code = 32;
  for (const std::string& body : jhfBodies(text.str())) {
    int advance = 0;
    const std::vector<Stroke> strokes = strokesOf(body, &advance);
    glyphs.push_back({static_cast<uint8_t>(code++), static_cast<uint8_t>(advance), commandsOf(strokes)});
  }
  return fntBytes(32, 10, glyphs);
}

}  // namespace hershey_convert
