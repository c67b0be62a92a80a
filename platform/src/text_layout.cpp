// DrawText's layout, apart from any device: prefixes, line breaks, word
// wrapping, tabs, end ellipsis and alignment over a measuring function.
#include <algorithm>
#include <climits>

#include "platform/src/font_internal.h"

namespace platform::font {
namespace {

// A half-open byte range into the text left after prefix removal; begin equal to end is an empty
// line.
struct Span {
  size_t begin, end;
};

// Splits at CR, LF or CR LF and keeps empty lines: "a\r\n\r\nb" gives {0,1}, {3,3} and {5,6}.
// Empty text gives no lines at all, and with `single` line breaks stay in the text as ordinary
// bytes.
std::vector<Span> paragraphs(std::string_view text, bool single) {
  std::vector<Span> out;
  if (text.empty()) return out;
  if (single) return {{0, text.size()}};
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    out.push_back({start, i});
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A final line break ends the last line; it does not open another.
  if (start < text.size()) out.push_back({start, text.size()});
  return out;
}

}  // namespace

// Cuts the line at tabs, hands each non-empty run to `each` with its x and byte offset, and
// returns the full width. A null `each` only measures, which is how layoutText uses it.
int32_t walkRuns(std::string_view line, UINT format, const LayoutFacts& facts, const MeasureFn& measure,
                 const RunFn& each) {
  int32_t x = 0;
  size_t start = 0;
  const bool expand = (format & DT_EXPANDTABS) != 0;
  // Runs one step past the last byte so that the run after the last tab is flushed too.
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && !(expand && line[i] == '\t')) continue;
    std::string_view run = line.substr(start, i - start);
    if (!run.empty()) {
      if (each) each(x, start, run);
      x += measure(run);
    }
    if (i < line.size()) {
      // At least 1, since the next line divides by it.
      int32_t stop = std::max(1, facts.tabWidth);
      // Moves to the first stop strictly right of x: with a tab width of 40, 39 goes to 40 but 40
      // goes to 80.
      x = (x / stop + 1) * stop;
    }
    start = i + 1;
  }
  return x;
}

Layout layoutText(std::string_view text, const RECT& rc, UINT format, const LayoutFacts& facts,
                  const MeasureFn& measure) {
  // Prefix characters: "&x" underlines x, "&&" is a plain "&".
  std::string plain;
  // Parallel to `plain`, one flag per byte kept.
  std::vector<uint8_t> under;
  plain.reserve(text.size());
  bool pending = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '&' && !(format & DT_NOPREFIX)) {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        ++i;
      } else {
        // The "&" itself is dropped; at the very end of the text it underlines nothing.
        pending = true;
        continue;
      }
    }
    plain.push_back(ch);
    under.push_back(pending ? 1 : 0);
    pending = false;
  }

  auto width = [&](std::string_view s) { return walkRuns(s, format, facts, measure, nullptr); };
  auto trimRight = [&](size_t a, size_t b) {
    while (b > a && plain[b - 1] == ' ') --b;
    return b;
  };

  const bool single = (format & DT_SINGLELINE) != 0;
  // DT_SINGLELINE overrides DT_WORDBREAK.
  const bool wrap = (format & DT_WORDBREAK) && !single;
  const int64_t maxW = int64_t{rc.right} - rc.left;  // any RECT, without overflow

  Layout out;
  auto addLine = [&](size_t a, size_t b) {
    LayoutLine line;
    line.text = plain.substr(a, b - a);
    // Underline positions are counted from the start of the line, not of the text.
    for (size_t k = a; k < b; ++k)
      if (under[k]) line.underline.push_back(static_cast<int32_t>(k - a));
    out.lines.push_back(std::move(line));
  };

  for (Span p : paragraphs(plain, single)) {
    if (!wrap) {
      addLine(p.begin, p.end);
      continue;
    }
    size_t pos = p.begin;
    // The body runs at least once, so an empty paragraph still yields a line.
    do {
      // Take whole words while they fit; a first word that does not fit
      // stands alone and overflows.
      size_t lineEnd = pos;
      bool any = false;
      // Each round adds leading spaces plus one word. With 10 units per character and maxW 50, "aa
      // bb cc" takes "aa", then "aa bb" (exactly 50), and breaks at 80; the next line starts at
      // "cc".
      for (size_t i = pos; i < p.end;) {
        size_t j = i;
        while (j < p.end && plain[j] == ' ') ++j;
        while (j < p.end && plain[j] != ' ') ++j;
        // Trailing spaces do not count against the width.
        size_t trimmed = trimRight(pos, j);
        // `any` lets the first word through whatever its width, so lineEnd moves past pos and the
        // outer loop ends.
        if (any && width(std::string_view(plain).substr(pos, trimmed - pos)) > maxW) break;
        lineEnd = j;
        any = true;
        i = j;
      }
      addLine(pos, trimRight(pos, lineEnd));
      pos = lineEnd;
      while (pos < p.end && plain[pos] == ' ') ++pos;
    } while (pos < p.end);
  }

  int32_t widest = 0;
  for (LayoutLine& line : out.lines) {
    line.width = width(line.text);
    if ((format & DT_END_ELLIPSIS) && line.width > maxW) {
      const std::string dots = "...";
      // Shortens from the end until the rest plus the dots fits: at 10 units per character and
      // maxW 60, eight characters keep three. At k = 0 the dots stand alone, even if too wide.
      size_t k = line.text.size();
      while (k > 0 && int64_t{width(std::string_view(line.text).substr(0, k))} + measure(dots) > maxW) --k;
      line.text = line.text.substr(0, k) + dots;
      // Underlines of removed characters would otherwise land on the dots or past them.
      std::erase_if(line.underline, [&](int32_t u) { return static_cast<size_t>(u) >= k; });
      line.width = width(line.text);
    }
    widest = std::max(widest, line.width);
  }

  // Positions are worked out wide and then held to the coordinate range.
  auto held = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  const int64_t step = int64_t{facts.lineHeight} + ((format & DT_EXTERNALLEADING) ? facts.externalLeading : 0);
  const int64_t total = step * static_cast<int64_t>(out.lines.size());
  int64_t y0 = rc.top;
  // Vertical alignment applies to single-line text only, and measuring with DT_CALCRECT stays at
  // the top.
  if (single && !(format & DT_CALCRECT)) {
    if (format & DT_BOTTOM)
      y0 = rc.bottom - total;
    else if (format & DT_VCENTER)
      y0 = rc.top + (int64_t{rc.bottom} - rc.top - total) / 2;
  }
  int64_t y = y0;
  for (LayoutLine& line : out.lines) {
    if (format & DT_CENTER)
      line.x = held(rc.left + (maxW - line.width) / 2);
    else if (format & DT_RIGHT)
      line.x = held(int64_t{rc.right} - line.width);
    else
      line.x = rc.left;
    line.y = held(y);
    y += step;
  }

  // The bounds start at the rectangle's top left whatever the alignment, while the result includes
  // the vertical offset: top 10, bottom 30 and one 14-high line with DT_BOTTOM give y0 16,
  // bounds.bottom 24 and result 20.
  out.bounds = rc;
  out.bounds.right = held(int64_t{rc.left} + widest);
  out.bounds.bottom = held(rc.top + total);
  out.result = held(y0 - rc.top + total);
  return out;
}

}  // namespace platform::font
