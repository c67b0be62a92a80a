// Debian's Hershey fonts (hershey-fonts-data) written as stroke font files by
// the converter below, loaded, and every glyph's pen path compared with what
// tests/text/hershey.py reads from the ".jhf" on its own; the extents, the
// advances and the digit height follow from its segments. A glyph too big
// for a record ends its file, as the loader keeps what came before.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "font_testing.h"
#include "tests/text/hershey_convert.h"
#include "tests/required_tool.h"

namespace {

using namespace font_testing;
using hershey_convert::convert;
namespace fs = std::filesystem;

const char kHersheyDir[] = "/usr/share/hershey-fonts";

// ---- The oracle's lines --------------------------------------------------------------------

using Segment = std::array<int, 4>;
struct Expected {
  int advance;
  std::vector<Segment> segments;
};

std::map<int, Expected> oracle(const std::string& out) {
  std::map<int, Expected> glyphs;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    int code;
    Expected e;
    words >> code >> e.advance;
    for (Segment s; words >> s[0] >> s[1] >> s[2] >> s[3];) e.segments.push_back(s);
    glyphs[code] = e;
  }
  return glyphs;
}

// What the pen drew, as absolute segments, and where it ended.
struct Traced {
  int x = 0, y = 0;
  std::vector<Segment> segments;
};
Traced* tracing = nullptr;
void tracePen(int32_t pen, int32_t dx, int32_t dy) {
  Traced& t = *tracing;
  if (pen) t.segments.push_back({t.x, t.y, t.x + dx, t.y + dy});
  t.x += dx;
  t.y += dy;
}

class Hershey : public FontFiles {};

TEST_F(Hershey, ConvertedGlyphsDrawWhatTheJhfSays) {
  if (!fs::is_directory(kHersheyDir)) KX_TOOL_MISSING(std::string(kHersheyDir) + " (package hershey-fonts-data)");
  std::vector<fs::path> fonts;
  for (const auto& e : fs::directory_iterator(kHersheyDir))
    if (e.path().extension() == ".jhf") fonts.push_back(e.path());
  std::sort(fonts.begin(), fonts.end());
  ASSERT_GE(fonts.size(), 30u);
  int cut = 0;
  for (const fs::path& jhf : fonts) {
    SCOPED_TRACE(jhf.filename().string());
    const checker::Run py = checker::run({checker::kPython, kxPath(KX_SOURCE_DIR, "/tests/text/hershey.py"), jhf.string()});
    KX_ASSERT_CHECKER(py);
    const std::map<int, Expected> want = oracle(py.out);
    ASSERT_FALSE(want.empty());

    const std::string path = write(jhf.stem().string() + ".fnt", convert(jhf.string()));
    fntCatalogAdd(kFntKindStroke, path.c_str(), nullptr);
    const std::string name = jhf.stem().string() + ".fnt";
    FontRec* f = font(load(name));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->kind, kFntKindStroke) << log;
    EXPECT_EQ(f->above, 32);
    EXPECT_EQ(f->below, 10);

    bool ended = false;  // a record over 250 bytes ends the file
    int digitTop = 0;
    for (const auto& [code, e] : want) {
      SCOPED_TRACE(code);
      ASSERT_LE(code, 255);
      if (!ended && f->stroke->offset[code] == kFntNoGlyph) {
        ended = true;
        ++cut;
        EXPECT_NE(log.find("too big '" + path + "'"), std::string::npos) << log;
      }
      if (ended) {
        EXPECT_EQ(f->stroke->offset[code], kFntNoGlyph);
        continue;
      }
      Traced t;
      tracing = &t;
      fntGlyph(f, code, tracePen);
      tracing = nullptr;
      EXPECT_EQ(t.segments, e.segments);
      EXPECT_EQ(t.x, e.advance);
      EXPECT_EQ(t.y, 0);
      EXPECT_EQ(f->advance[code], e.advance);
      // The box of the drawn ends, with the origin.
      std::array<int, 4> box{0, 0, 0, 0};
      for (const Segment& s : e.segments)
        for (int k : {0, 2}) {
          box[0] = std::min({box[0], s[k]});
          box[1] = std::min({box[1], s[k + 1]});
          box[2] = std::max({box[2], s[k]});
          box[3] = std::max({box[3], s[k + 1]});
        }
      const int8_t* kept = f->stroke->extent[code];
      EXPECT_EQ((std::array<int, 4>{kept[0], kept[1], kept[2], kept[3]}), box);
      if (code >= '0' && code <= '9') digitTop = std::max(digitTop, box[3]);
    }
    EXPECT_EQ(f->digitHeight, digitTop);
  }
  EXPECT_GT(cut, 0) << "some Hershey fonts hold a glyph too big for a record";
}

}  // namespace
