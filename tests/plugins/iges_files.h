// Writing IGES files for the reader's tests: entities with their Directory
// Entry fields and free-format parameters, laid out in 80-column records.
#pragma once

#include <string>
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

}  // namespace iges_files
