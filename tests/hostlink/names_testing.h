// The plug-in interface's name lists as the hostlink tests read them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace hostlink_testing {

// One line: kind ("test", "member", "c"), owning group, symbols, and for a
// member its text as the demangler prints it.
struct Entry {
  std::string kind, group;
  std::vector<std::string> symbols;
  std::string member;
};

inline std::vector<Entry> readList(const std::string& name = "names.list") {
  std::ifstream in(std::string(kxPath(KX_SOURCE_DIR, "/hostlink/")) + name);
  EXPECT_TRUE(in) << "hostlink/" << name << " is missing";
  std::vector<Entry> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Entry e;
    std::string symbols;
    fields >> e.kind >> e.group >> symbols;
    std::getline(fields >> std::ws, e.member);
    std::istringstream parts(symbols);
    for (std::string s; std::getline(parts, s, ',');) e.symbols.push_back(s);
    out.push_back(e);
  }
  return out;
}

// Every symbol of the lists, mangled or, with `demangled`, as nm -C prints it.
inline std::set<std::string> listedSymbols(const std::vector<Entry>& entries, bool demangled) {
  std::set<std::string> out;
  for (const Entry& e : entries)
    for (const std::string& s : e.symbols) out.insert(demangled && e.kind == "member" ? e.member : s);
  return out;
}

}  // namespace hostlink_testing
