// Reading back the PDF writer's files: their bytes, and what
// tests/exchange/pdf_structure.py (no PDF library) finds in them.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/checker.h"

namespace pdf_files {

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// What tests/exchange/pdf_structure.py found.
struct Structure {
  bool sound = false;
  std::string why;
  int size = 0;
  std::vector<int> free;
  std::map<int, long> objects;           // number -> offset
  std::map<int, std::string> streams;  // number -> inflated bytes
};

inline Structure structure(const std::string& pdf) {
  Structure s;
  const checker::Run r = checker::run({checker::kPython, kxPath(KX_SOURCE_DIR, "/tests/exchange/pdf_structure.py"), pdf});
  s.sound = r.exitedZero();
  s.why = r.err;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string key;
    l >> key;
    if (key == "size") l >> s.size;
    for (int n; key == "free" && l >> n;) s.free.push_back(n);
    if (key == "object") {
      int n;
      long at;
      l >> n >> at;
      s.objects[n] = at;
    }
    if (key == "stream") {
      int n;
      std::string hex, bytes;
      l >> n >> hex;
      for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      s.streams[n] = bytes;
    }
  }
  return s;
}

// The text of object n as written (from its "n 0 obj" to "endobj").
inline std::string object(const std::string& file, const Structure& s, int n) {
  const size_t at = static_cast<size_t>(s.objects.at(n));
  return file.substr(at, file.find("endobj\n", at) + 7 - at);
}

}  // namespace pdf_files
