// Writing IGES files for the reader's tests: entities with their Directory
// Entry fields and free-format parameters, laid out in 80-column records.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace iges_files {

// An entity: its Directory Entry fields and its parameters as free-format
// text (the type first, the record delimiter last).
struct Ent {
  int type;
  std::string params;
  int form = 0, level = 0, view = 0, xform = 0, blank = 0, subord = 0, use = 0;
  int weight = 0, color = 0, font = 0;
};

inline std::string field(long v, int width = 8) {
  std::string s = std::to_string(v);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, ' ') + s;
}

// One 80-column record: the data padded (or cut) up to what stands before
// column 73, that, the section letter and the sequence number.
inline std::string record(const std::string& data, char letter, int seq, const std::string& between = "") {
  std::string line = data;
  line.resize(72 - between.size(), ' ');
  return line + between + letter + field(seq, 7);
}

struct IgesFile {
  std::string global = "1H,,1H;,4HTEST,8HTEST.IGS,4HTEST,4HTEST,32,38,6,308,15,4HTEST,1.,1,2HIN,1,0.02;";
  std::vector<Ent> ents;
  bool noGlobal = false;

  std::vector<std::string> lines() const {
    std::vector<std::string> out{record("A test file", 'S', 1)};
    int g = 0;
    if (!noGlobal)
      for (size_t at = 0; at < global.size(); at += 72) out.push_back(record(global.substr(at, 72), 'G', ++g));
    std::vector<std::string> pd;
    std::vector<int> firstPd, pdCount;
    for (size_t i = 0; i < ents.size(); ++i) {
      firstPd.push_back(static_cast<int>(pd.size()) + 1);
      const std::string& p = ents[i].params;
      int n = 0;
      for (size_t at = 0; at < p.size(); at += 64, ++n)
        pd.push_back(record(p.substr(at, 64), 'P', static_cast<int>(pd.size()) + 1,
                            field(static_cast<long>(2 * i + 1))));
      pdCount.push_back(n);
    }
    int d = 0;
    for (size_t i = 0; i < ents.size(); ++i) {
      const Ent& e = ents[i];
      const std::string status = (e.blank ? "01" : "00") + std::string(e.subord ? "0" + std::to_string(e.subord) : "00") +
                                 "0" + std::to_string(e.use) + "00";
      out.push_back(record(field(e.type) + field(firstPd[i]) + field(0) + field(e.font) + field(e.level) + field(e.view) +
                               field(e.xform) + field(0) + status,
                           'D', ++d));
      out.push_back(record(field(e.type) + field(e.weight) + field(e.color) + field(pdCount[i]) + field(e.form), 'D', ++d));
    }
    for (const std::string& line : pd) out.push_back(line);
    out.push_back(record("S      1G" + field(g, 7) + "D" + field(d, 7) + "P" + field(static_cast<long>(pd.size()), 7), 'T', 1));
    return out;
  }
};

inline std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

// The index of the first record of a section.
inline size_t firstOf(const std::vector<std::string>& lines, char letter) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].size() > 72 && lines[i][72] == letter) return i;
  return lines.size();
}

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.15g", v);
  std::string s = b;
  if (s.find_first_of(".e") == std::string::npos) s += ".";
  return s;
}

inline std::string list(const std::vector<double>& v) {
  std::string s;
  for (double x : v) s += "," + num(x);
  return s;
}

// A file of entities, each subordinate one made physically dependent so
// that only what points at it reads it; the pointer of each is its first
// Directory Entry line.
struct Doc {
  IgesFile file;
  int add(int type, const std::string& params, bool sub = true, int form = 0) {
    Ent e{type, params};
    e.subord = sub ? 1 : 0;
    e.form = form;
    file.ents.push_back(e);
    return 2 * static_cast<int>(file.ents.size()) - 1;
  }
  int line(double x0, double y0, double x1, double y1) {
    return add(110, "110" + list({x0, y0, 0, x1, y1, 0}) + ";");
  }
  int composite(const std::vector<int>& members) {
    std::string p = "102," + std::to_string(members.size());
    for (int m : members) p += "," + std::to_string(m);
    return add(102, p + ";");
  }
  // A closed polygon of lines through the corners.
  int polygon(const std::vector<std::pair<double, double>>& c) {
    std::vector<int> lines;
    for (size_t i = 0; i < c.size(); ++i) {
      const auto& a = c[i];
      const auto& b = c[(i + 1) % c.size()];
      lines.push_back(line(a.first, a.second, b.first, b.second));
    }
    return composite(lines);
  }
  int box(double u0, double v0, double u1, double v1, bool clockwise = false) {
    if (clockwise) return polygon({{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}});
    return polygon({{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
  }
  // A 126 in the plane z = 0.
  int bspline(int k, int m, int prop3, const std::vector<double>& knots, const std::vector<double>& weights,
              const std::vector<std::pair<double, double>>& pts, double v0, double v1) {
    std::string p = "126," + std::to_string(k) + "," + std::to_string(m) + ",0,0," + std::to_string(prop3) + ",0";
    p += list(knots) + list(weights);
    for (const auto& q : pts) p += list({q.first, q.second, 0});
    return add(126, p + list({v0, v1, 0, 0, 1}) + ";");
  }
  // A full circle as one rational quadratic, clockwise when asked.
  int circle(double cu, double cv, double ru, double rv, bool clockwise) {
    const double s = clockwise ? -1 : 1, w = std::sqrt(0.5);
    const double dir[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    std::vector<std::pair<double, double>> pts;
    for (const auto& d : dir) pts.push_back({cu + ru * d[0], cv + s * rv * d[1]});
    return bspline(8, 2, 0, {0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1, 1}, {1, w, 1, w, 1, w, 1, w, 1}, pts, 0, 1);
  }
  // A box of lines whose third side starts short of the second's end.
  int gappedBox() {
    return composite({line(0.4, 0.6, 1.6, 0.6), line(1.6, 0.6, 1.6, 2.4), line(1.5, 2.4, 0.4, 2.4),
                      line(0.4, 2.4, 0.4, 0.6)});
  }
  int onSurface(int bptr) { return add(142, "142,1,0," + std::to_string(bptr) + ",0,1;"); }
  int trimmed(int surface, int n1, const std::vector<int>& inner, int outer) {
    std::string p = "144," + std::to_string(surface) + "," + std::to_string(n1) + "," +
                    std::to_string(inner.size()) + "," + std::to_string(outer);
    for (int i : inner) p += "," + std::to_string(i);
    return add(144, p + ";", false);
  }
};

}  // namespace iges_files
