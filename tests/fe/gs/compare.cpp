// Runs a snippet file of the PostScript-compatible subset through a fresh FE
// interpreter and through Ghostscript, case by case, and compares what the
// two print.
//
//   fe_gscompare snippet.ps DIFFERENCES.md [--show]
//   fe_gscompare --random SEED COUNT DIFFERENCES.md [--show]
//
// --show prints every case with both outputs, not only the mismatches.
// --random runs COUNT random programs (random.h) from SEED instead of a
// snippet file, all in one run of each interpreter.
//
// Each line of a snippet that is neither blank nor a "%" comment is one case.
// A case runs as an executable string under stopped; an error prints
// "error: <name>", and afterwards the operand stack is printed with pstack
// and cleared. Cases of one file share their dictionaries, as in one session.
//
// DIFFERENCES.md lists the cases whose output differs on purpose, one per
// line as  - `file.ps` `case text`. Those cases still run in both, but are
// not compared; a listed case that matches, or that the file no longer has,
// fails the run so that the list stays true. Random programs are matched
// against its lines  - `random` `words` `FE text` `Ghostscript text`: a
// program that holds every word and whose outputs hold the two texts
// differs on purpose.
//
// Exit status: 0 all cases match; 1 a mismatch, a stale list or no
// Ghostscript; 77 (skipped) no Ghostscript and KX_ALLOW_MISSING_TOOLS=1.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define KX_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define KX_LSAN 1
#endif
#endif

#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "tests/fe/gs/gsrun.h"
#include "tests/fe/gs/random.h"
#include "tests/required_tool.h"

namespace {

constexpr int kSkipped = 77;
constexpr char kMarker = '\036';

struct Case {
  int line;
  std::string text;
};

std::vector<Case> readCases(const std::string& path, bool* ok) {
  std::vector<Case> cases;
  std::ifstream in(path);
  *ok = static_cast<bool>(in);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '%') continue;
    cases.push_back({n, line});
  }
  return cases;
}

// The cases DIFFERENCES.md leaves out for one snippet file.
std::set<std::string> readExclusions(const std::string& path, const std::string& file, bool* ok) {
  std::set<std::string> out;
  std::ifstream in(path);
  *ok = static_cast<bool>(in);
  std::string line;
  const std::string head = "- `" + file + "` `";
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, head.size(), head) != 0 || line.back() != '`') continue;
    out.insert(line.substr(head.size(), line.size() - head.size() - 1));
  }
  return out;
}

struct RandomRule {
  std::string word, fe, gs;
};

std::vector<RandomRule> readRandomRules(const std::string& path, bool* ok) {
  static const std::regex rule(R"(- `random` `([^`]*)` `([^`]*)` `([^`]*)`)");
  std::vector<RandomRule> out;
  std::ifstream in(path);
  *ok = static_cast<bool>(in);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::regex_match(line, m, rule)) out.push_back({m[1], m[2], m[3]});
  }
  return out;
}

// Whether the program holds every one of the words.
bool holdsWords(const std::string& program, const std::string& words) {
  std::set<std::string> held;
  std::stringstream in(program);
  for (std::string w; in >> w;) held.insert(w);
  std::stringstream wanted(words);
  for (std::string w; wanted >> w;)
    if (!held.count(w)) return false;
  return true;
}

// FE breaks a line anywhere, also inside a string: compared without blanks.
std::string withoutBlanks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }), text.end());
  return text;
}

// An integer Ghostscript printed that 32 bits do not hold, or a line FE
// breaks (both written down in DIFFERENCES.md for every case).
bool evenedOut(const std::string& fe, const std::string& gs) {
  if (std::count(fe.begin(), fe.end(), '\n') > std::count(gs.begin(), gs.end(), '\n') &&
      withoutBlanks(fe) == withoutBlanks(gs))
    return true;
  static const std::regex integer(R"((^|[\s\[{])(-?\d{10,})(?=$|[\s\]}]))");
  for (auto it = std::sregex_iterator(gs.begin(), gs.end(), integer); it != std::sregex_iterator(); ++it) {
    double v = std::strtod((*it)[2].str().c_str(), nullptr);
    if (v > 2147483647.0 || v < -2147483648.0) return true;
  }
  return false;
}

bool differsOnPurpose(const std::vector<RandomRule>& rules, const std::string& program, const std::string& fe,
                      const std::string& gs) {
  if (evenedOut(fe, gs)) return true;
  for (const RandomRule& r : rules) {
    if (!holdsWords(program, r.word)) continue;
    if (fe.find(r.fe) != std::string::npos && gs.find(r.gs) != std::string::npos) return true;
  }
  return false;
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The Ghostscript side: the same wrapper as the FE side, a marker before
// every case so that the output can be split again.
std::string gsProgram(const std::vector<Case>& cases) {
  std::string p;
  for (const Case& c : cases) {
    p += "(\\036) print flush $error /newerror false put <" + hex(c.text) + "> cvx stopped ";
    p += "{ $error /newerror get { (error: ) print $error /errorname get = } ";
    p += "{ (stopped) = } ifelse } if pstack clear\n";
  }
  p += "(\\036) print flush\n";
  return p;
}

// The FE side. Console output is gathered per case; carriage returns, FE's
// line end, become line feeds.
std::string feOutput;

void feWrite(const char* text, int32_t length) {
  for (int32_t k = 0; k < length; ++k) feOutput += text[k] == '\r' ? '\n' : text[k];
}

std::string runFeCase(const std::string& text) {
  feOutput.clear();
  FeObj no;
  feMakeBool(&no, 0);
  feDictPutName(&feErrorState, "newerror", &no);
  FeObj source;
  feMakeString(&source, text.data(), static_cast<int32_t>(text.size()));
  source.flags |= FE_EXEC;
  fePushFree(&feOperandStack, &source);
  feExecute("stopped");
  FeObj failed;
  fePop(feOperandStack, &failed);
  if (feIs(&failed, FeType::Bool) && feValBool(&failed)) {
    // A stop that no error caused leaves the previous error's record behind.
    FeObj fresh, name;
    bool error = feDictGetName(&feErrorState, "newerror", &fresh) == 0 && feIs(&fresh, FeType::Bool) &&
                 feValBool(&fresh);
    if (error && feDictGetName(&feErrorState, "errorname", &name) == 0) {
      feWrite("error: ", 7);
      fePrint(&name, 0);
      feFree(&name);
    } else {
      feWrite("stopped", 7);
    }
    feWrite("\r", 1);
  }
  feFree(&failed);
  feExecute("pstack");
  feStackClear(feOperandStack);
  return feOutput;
}

bool tokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '+';
}

// Ghostscript's reals are single precision; == writes up to nine digits of
// them and an integral real as "2.0". FE writes every real with six
// significant digits ("%g"), so each real Ghostscript prints is rewritten so.
std::string normaliseGs(const std::string& s) {
  static const std::regex real(R"([+-]?(\d+\.\d*|\.\d+|\d+(?=[eE]))([eE][+-]?\d+)?)");
  std::string out;
  size_t k = 0;
  while (k < s.size()) {
    if (!tokenChar(s[k])) {
      out += s[k++];
      continue;
    }
    size_t start = k;
    while (k < s.size() && tokenChar(s[k])) ++k;
    std::string word = s.substr(start, k - start);
    if (std::regex_match(word, real)) {
      char text[64];
      std::snprintf(text, sizeof text, "%g", std::strtod(word.c_str(), nullptr));
      word = text;
    }
    out += word;
  }
  return out;
}

// FE writes a blank after every element of an array, also the last, null as
// "-null-", and a dictionary with its address, which changes from run to run.
// Inside a procedure "[" and "]" are names, followed by their blank like any
// element; only the blank before a closing bracket goes.
std::string normaliseFe(const std::string& s) {
  static const std::regex null(R"(-null-)");
  static const std::regex dict(R"(-dictionary \[data:[0-9A-F]+\]-)");
  std::string out;
  int procs = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    if (s[k] == '(') {
      size_t end = k + 1;
      while (end < s.size() && s[end] != ')') end += s[end] == '\\' ? 2 : 1;
      out += s.substr(k, end + 1 - k);
      k = end;
      continue;
    }
    if (s[k] == '{') ++procs;
    if (s[k] == '}' && procs > 0) --procs;
    if (s[k] == '\n') procs = 0;
    if (s[k] == ' ' && k + 1 < s.size() && (s[k + 1] == '}' || (s[k + 1] == ']' && procs == 0))) continue;
    out += s[k];
  }
  return std::regex_replace(std::regex_replace(out, dict, "-dict-"), null, "null");
}

void showBlock(const char* label, const std::string& text) {
  std::printf("  %s\n", label);
  std::stringstream lines(text);
  std::string line;
  bool any = false;
  while (std::getline(lines, line)) {
    std::printf("    |%s\n", line.c_str());
    any = true;
  }
  if (!any) std::printf("    (nothing)\n");
}

struct Options {
  bool random = false, show = false;
  std::string snippet, differences;
  uint64_t seed = 0;
  long count = 0;
};

bool parse(int argc, char** argv, Options* o) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (!a.empty() && a.back() == "--show") {
    o->show = true;
    a.pop_back();
  }
  if (a.size() == 4 && a[0] == "--random") {
    char* end;
    o->random = true;
    o->seed = std::strtoull(a[1].c_str(), &end, 10);
    if (*end) return false;
    o->count = std::strtol(a[2].c_str(), &end, 10);
    if (*end || o->count <= 0) return false;
    o->differences = a[3];
    return true;
  }
  if (a.size() != 2) return false;
  o->snippet = a[0];
  o->differences = a[1];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
#if KX_LSAN
  // A random program may store a container into itself, which counted
  // references never free; the comparison is no leak test.
  if (std::strcmp(argv[1] ? argv[1] : "", "--random") == 0) __lsan_disable();
#endif
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: %s snippet.ps DIFFERENCES.md [--show]\n", argv[0]);
    std::fprintf(stderr, "       %s --random SEED COUNT DIFFERENCES.md [--show]\n", argv[0]);
    return 2;
  }
  const bool show = o.show;
  const std::string file = o.random ? "random programs (seed " + std::to_string(o.seed) + ")" : baseName(o.snippet);
  bool ok = true;
  std::vector<Case> cases;
  if (o.random) {
    GsRandomPrograms programs(o.seed);
    for (long k = 0; k < o.count; ++k) cases.push_back({static_cast<int>(k + 1), programs.next()});
  } else {
    cases = readCases(o.snippet, &ok);
  }
  if (!ok || cases.empty()) {
    std::printf("FAIL %s: no cases read\n", o.snippet.c_str());
    return 1;
  }
  std::set<std::string> excluded;
  std::vector<RandomRule> rules;
  if (o.random) rules = readRandomRules(o.differences, &ok);
  else excluded = readExclusions(o.differences, file, &ok);
  if (!ok) {
    std::printf("FAIL: cannot read %s\n", o.differences.c_str());
    return 1;
  }

  const std::string gs = gsFind();
  if (gs.empty()) {
    std::string why = required_tool::message("Ghostscript (gs) is not installed");
    if (required_tool::maySkip()) {
      std::printf("SKIPPED %s: %s\n", file.c_str(), why.c_str());
      return kSkipped;
    }
    std::printf("FAIL %s: %s\n", file.c_str(), why.c_str());
    return 1;
  }

  feSeams.write = feWrite;
  if (feInitFresh() != 0) {
    std::printf("FAIL %s: the interpreter did not start\n", file.c_str());
    return 1;
  }
  std::vector<std::string> feCases;
  for (const Case& c : cases) feCases.push_back(normaliseFe(runFeCase(c.text)));
  feClose();

  std::string gsOut;
  if (!gsRun(gs, gsProgram(cases), &gsOut)) {
    std::printf("FAIL %s: could not run %s\n", file.c_str(), gs.c_str());
    return 1;
  }
  std::vector<std::string> gsCases;
  size_t at = gsOut.find(kMarker);
  while (at != std::string::npos) {
    size_t next = gsOut.find(kMarker, at + 1);
    if (next == std::string::npos) break;
    gsCases.push_back(gsOut.substr(at + 1, next - at - 1));
    at = next;
  }
  if (gsCases.size() != cases.size()) {
    std::printf("FAIL %s: Ghostscript ran %zu of %zu cases; its output:\n%s\n", file.c_str(), gsCases.size(),
                cases.size(), gsOut.c_str());
    return 1;
  }
  int mismatches = 0, stale = 0;
  std::set<std::string> seen;
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const std::string& fe = feCases[k];
    std::string ref = normaliseGs(gsCases[k]);
    // Written down for the snippets case by case; evened out for programs
    // that nobody reads before they run.
    if (o.random) ref = std::regex_replace(ref, std::regex(R"(\\0+([0-7]))"), "\\$1");
    bool same = fe == ref;
    bool listed = excluded.count(c.text) != 0;
    seen.insert(c.text);
    if (show) {
      std::printf("%s %s:%d: %s\n", same ? "SAME" : "DIFF", file.c_str(), c.line, c.text.c_str());
      showBlock("FE:", fe);
      if (!same) showBlock("Ghostscript:", ref);
    }
    if (listed) {
      if (same) {
        ++stale;
        std::printf("STALE %s:%d: listed as a difference but prints the same: %s\n", file.c_str(), c.line,
                    c.text.c_str());
      }
      continue;
    }
    if (same) continue;
    if (o.random && differsOnPurpose(rules, c.text, fe, ref)) continue;
    ++mismatches;
    std::printf("MISMATCH %s:%d: %s\n", file.c_str(), c.line, c.text.c_str());
    showBlock("FE:", fe);
    showBlock("Ghostscript:", ref);
  }
  for (const std::string& text : excluded) {
    if (seen.count(text)) continue;
    ++stale;
    std::printf("STALE %s: listed as a difference but not in the file: %s\n", file.c_str(), text.c_str());
  }
  std::printf("%s: %zu cases, %zu listed as differences, %d mismatches\n", file.c_str(), cases.size(),
              o.random ? rules.size() : excluded.size(), mismatches);
  return mismatches || stale ? 1 : 0;
}
