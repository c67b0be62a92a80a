// Stroke font files (".FNT"): a 28-byte header whose bytes 1 and 2 are the
// heights above and below the baseline, then glyph records to the end of the
// file: code, advance, a 16-bit big-endian length and that many command
// bytes. In memory every glyph is its length byte and commands in one buffer
// with a 256-entry offset table, so drawing a glyph is one walk over its
// bytes. Every command starts at the glyph origin and returns the pen there.
#include <algorithm>
#include <cstring>
#include <memory>

#include "base/log.h"
#include "base/mifile.h"
#include "text/font.h"

namespace {

constexpr size_t kHeaderSize = 28;
constexpr size_t kGrowSlack = 128;

int32_t nibble(uint8_t v) { return v >= 8 ? v - 16 : v; }

// The file through a buffer of its own: the records are a few bytes each,
// and a stdio call per record cost more than the rest of the load.
struct Input {
  explicit Input(std::FILE* file) : f(file) {}
  std::FILE* f;
  size_t at = 0, end = 0;
  uint8_t buf[8192];

  // Bytes copied into dst, fewer only at the end of the file.
  size_t read(uint8_t* dst, size_t n) {
    size_t got = 0;
    while (got < n) {
      if (at == end) {
        at = 0;
        end = std::fread(buf, 1, sizeof buf, f);
        if (end == 0) break;
      }
      const size_t take = std::min(n - got, end - at);
      std::memcpy(dst + got, buf + at, take);
      at += take;
      got += take;
    }
    return got;
  }
};

// The one walk over a glyph's commands, for any pen.
template <class Pen>
void walk(const StrokeGlyphs* g, const int16_t* advance, int32_t code, Pen&& pen) {
  if (!g || code < 0 || code > 255 || g->offset[code] == kFntNoGlyph) return;
  const uint8_t* p = g->data.data() + g->offset[code];
  const uint8_t* end = p + 1 + *p;
  ++p;
  while (p < end) {
    const uint8_t command = *p++;
    const int32_t kind = command >> 4;
    if (kind != 1 && kind != 2) continue;
    // The count never reaches past the glyph's own bytes.
    const size_t left = static_cast<size_t>(end - p), step = kind == 1 ? 1 : 2;
    const size_t n = std::min<size_t>(command & 0x0F, left / step);
    int32_t sumX = 0, sumY = 0;
    for (size_t i = 0; i < n; ++i, p += step) {
      const int32_t dx = kind == 1 ? nibble(p[0] >> 4) : static_cast<int8_t>(p[0]);
      const int32_t dy = kind == 1 ? nibble(p[0] & 0x0F) : static_cast<int8_t>(p[1]);
      pen(i == 0 ? 0 : 1, dx, dy);
      sumX += dx;
      sumY += dy;
    }
    pen(0, -sumX, -sumY);
  }
  pen(0, advance[code], 0);
}

// Reads the records after the header. false on a failed read; a record too
// big for the buffer's length byte ends the reading, keeping what was read.
bool readGlyphs(Input& in, const char* path, FontRec* rec, StrokeGlyphs* g) {
  bool seen[256] = {};
  for (;;) {
    uint8_t head[4];
    const size_t got = in.read(head, sizeof head);
    if (got == 0) return true;
    if (got != sizeof head) {
      print("bad read '%s'\n", path);
      return false;
    }
    const uint8_t code = head[0];
    const int32_t length = head[2] << 8 | head[3];
    if (length > kFntStrokeRecordMax) {
      print("too big '%s', %d\n", path, length);
      return true;
    }
    uint8_t commands[kFntStrokeRecordMax];
    if (in.read(commands, static_cast<size_t>(length)) != static_cast<size_t>(length)) {
      print("bad read '%s'\n", path);
      return false;
    }
    if (seen[code]) continue;  // a repeated code keeps its first record
    seen[code] = true;
    const size_t at = g->data.size(), need = at + 1 + static_cast<size_t>(length);
    if (need > kFntStrokeDataMax) {
      print("too big '%s', %d\n", path, static_cast<int32_t>(need));
      return false;
    }
    if (need > g->data.capacity()) g->data.reserve(need + kGrowSlack);
    g->data.push_back(static_cast<uint8_t>(length));
    g->data.insert(g->data.end(), commands, commands + length);
    g->offset[code] = static_cast<uint16_t>(at);
    rec->advance[code] = head[1];
  }
}

}  // namespace

int fntReadStroke(std::FILE* f, const char* path, FontRec* rec) {
  delete rec->stroke;
  rec->stroke = nullptr;
  auto in = std::make_unique<Input>(f);
  uint8_t header[kHeaderSize];
  if (in->read(header, sizeof header) != sizeof header) {
    print("Cannot read '%s'\n", path);
    return -1;
  }
  auto* g = new StrokeGlyphs{};
  std::memset(g->offset, 0xFF, sizeof g->offset);
  std::memset(rec->advance, 0, sizeof rec->advance);
  if (!readGlyphs(*in, path, rec, g)) {
    delete g;
    return -1;
  }
  rec->stroke = g;
  rec->kind = kFntKindStroke;
  rec->isSystem = 0;
  rec->above = header[1];
  rec->below = header[2];
  rec->digitHeight = 0;
  for (int32_t code = 0; code < 256; ++code) {
    if (g->offset[code] == kFntNoGlyph) continue;
    // As fntGlyphExtent measures, with the pen inlined.
    FntMeasure m{};
    walk(g, rec->advance, code, [&m](int32_t pen, int32_t dx, int32_t dy) { fntMeasureStep(m, pen, dx, dy); });
    fntExtentBytes(m, g->extent[code]);
    if (code >= '0' && code <= '9' && g->extent[code][3] > rec->digitHeight) rec->digitHeight = g->extent[code][3];
  }
  return 0;
}

int fntLoadStrokeFile(const char* path, FontRec* rec) {
  std::FILE* f = mi_fopen(path, static_cast<int32_t>(std::strlen(path)), "rb");
  if (!f) {
    print("Cannot open '%s'\n", path);
    return -1;
  }
  const int rc = fntReadStroke(f, path, rec);
  std::fclose(f);
  return rc;
}

void fntStrokeRun(const FontRec* rec, int32_t code, FntPen pen) { walk(rec->stroke, rec->advance, code, pen); }
