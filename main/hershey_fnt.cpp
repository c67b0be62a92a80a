// Build tool: writes a Hershey font (".jhf") as the program's stroke font
// file, through the converter the font tests check against an independent
// reading. Hershey glyphs stand on a baseline 9 units below the glyph
// origin; the file's glyphs stand on their origin, as text expects.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/text/hershey_convert.h"

namespace {

constexpr int kBaseline = 9;
// A longer glyph record ends the reading of the font.
constexpr size_t kRecordMax = 250;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s font.jhf out.fnt\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s (from the package hershey-fonts-data)\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<fnt_bytes::Glyph> glyphs;
  int code = 32, top = 0, bottom = 0;
  for (const std::string& body : hershey_convert::jhfBodies(text.str())) {
    int advance = 0;
    std::vector<hershey_convert::Stroke> strokes = hershey_convert::strokesOf(body, &advance);
    for (auto& s : strokes)
      for (auto& p : s) {
        p.y += kBaseline;
        top = std::max(top, p.y);
        bottom = std::min(bottom, p.y);
      }
    std::vector<uint8_t> commands = hershey_convert::commandsOf(strokes);
    if (commands.size() > kRecordMax || code > 255) {
      std::fprintf(stderr, "%s: glyph %d does not fit a stroke font record\n", argv[1], code);
      return 1;
    }
    glyphs.push_back({static_cast<uint8_t>(code++), static_cast<uint8_t>(advance), std::move(commands)});
  }
  if (glyphs.empty()) {
    std::fprintf(stderr, "%s holds no glyph\n", argv[1]);
    return 1;
  }
  const std::string bytes = fnt_bytes::fntBytes(static_cast<uint8_t>(top), static_cast<uint8_t>(-bottom), glyphs);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
