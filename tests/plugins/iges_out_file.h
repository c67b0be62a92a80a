// A written IGES file read back for the writer's tests: its lines, and its
// entities with their Directory Entry fields and records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace iges_out_file {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One entity of a written file: its two Directory Entry lines and its
// record (the Parameter Data columns 1-64 joined, trailing blanks dropped).
struct Entity {
  int32_t pointer;
  std::string de1, de2, record;
  int32_t field(int i) const { return std::stoi((i < 10 ? de1 : de2).substr(static_cast<size_t>(i % 10) * 8, 8)); }
  int32_t type() const { return field(0); }
  int32_t xform() const { return field(6); }
  std::string status() const { return de1.substr(64, 8); }
  int32_t weight() const { return field(11); }
  int32_t colour() const { return field(12); }
  int32_t lines() const { return field(13); }
  int32_t form() const { return field(14); }
  // The record's parameters (blanks dropped), the type first.
  std::vector<std::string> params() const {
    std::vector<std::string> out;
    std::string cur;
    for (char c : record) {
      if (c == ' ') continue;
      if (c == ',' || c == ';') {
        out.push_back(cur);
        cur.clear();
        if (c == ';') break;
      } else {
        cur += c;
      }
    }
    return out;
  }
  std::vector<double> reals() const {
    std::vector<double> out;
    for (const std::string& p : params()) out.push_back(std::stod(p));
    return out;
  }
};

struct File {
  std::string text;
  std::vector<std::string> lines;  // without CR LF
  std::vector<Entity> entities;
  std::vector<std::string> section(char letter) const {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.size() > 72 && l[72] == letter) out.push_back(l);
    return out;
  }
  std::vector<const Entity*> ofType(int32_t type) const {
    std::vector<const Entity*> out;
    for (const Entity& e : entities)
      if (e.type() == type) out.push_back(&e);
    return out;
  }
  const Entity& at(int32_t pointer) const { return entities.at(static_cast<size_t>(pointer - 1) / 2); }
};

inline File parse(const std::string& text) {
  File f;
  f.text = text;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    f.lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  const auto d = f.section('D'), p = f.section('P');
  for (size_t i = 0; i + 1 < d.size(); i += 2) {
    Entity e{static_cast<int32_t>(i + 1), d[i], d[i + 1], {}};
    const int32_t start = e.field(1);
    // Blanks padding a line to column 64 are not part of the record.
    for (int32_t k = 0; k < e.lines(); ++k) {
      const size_t line = static_cast<size_t>(start - 1 + k);
      if (line >= p.size()) continue;
      std::string piece = p[line].substr(0, 64);
      while (!piece.empty() && piece.back() == ' ') piece.pop_back();
      e.record += piece;
    }
    f.entities.push_back(e);
  }
  return f;
}

}  // namespace iges_out_file
