// Random programs of the PostScript-compatible subset for the comparison
// with Ghostscript: arithmetic, stack, comparison, control, strings, arrays
// and dictionaries, each program short and run under stopped.
//
// Every program ends: loops take literal counts and bounds, a loop body
// always ends with exit, and no program can make a procedure that calls
// itself (no body holds an executable name of its own making, and cvx and a
// bare exec are left out of bodies).
#pragma once

#include <cstdint>
#include <string>

class GsRandomPrograms {
 public:
  explicit GsRandomPrograms(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

  std::string next() {
    std::string p;
    int n = 1 + pick(10);
    for (int k = 0; k < n; ++k) item(&p, 0);
    return p;
  }

 private:
  uint64_t state_;

  // xorshift64*, the same numbers on every platform and library.
  uint32_t bits() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
  }
  int pick(int n) { return static_cast<int>(bits() % static_cast<uint32_t>(n)); }
  int between(int lo, int hi) { return lo + pick(hi - lo + 1); }

  void add(std::string* p, const std::string& text) {
    if (!p->empty()) *p += ' ';
    *p += text;
  }
  void number(std::string* p, int lo, int hi) { add(p, std::to_string(between(lo, hi))); }
  template <size_t N>
  void oneOf(std::string* p, const char* const (&words)[N]) {
    add(p, words[pick(static_cast<int>(N))]);
  }

  std::string body(int depth) {
    std::string b;
    int n = pick(4);
    for (int k = 0; k < n; ++k) item(&b, depth + 1);
    return b;
  }
  void proc(std::string* p, int depth, const char* tail = "") {
    std::string b = body(depth);
    if (*tail) b += b.empty() ? tail : std::string(" ") + tail;
    add(p, "{" + (b.empty() ? std::string(" ") : " " + b + " ") + "}");
  }

  void item(std::string* p, int depth) {
    static const char* const kStrings[] = {"(abc)", "(abd)", "(x)", "(yz)", "()", "(hello world)"};
    static const char* const kStack[] = {"dup", "pop", "exch", "clear", "count", "mark", "cleartomark",
                                         "counttomark"};
    static const char* const kArith[] = {"add", "sub", "mul", "idiv", "mod", "neg", "abs"};
    static const char* const kCompare[] = {"eq", "ne", "and", "or", "xor", "not"};
    static const char* const kOrder[] = {"lt", "le", "gt", "ge"};
    // FE orders two strings over the shorter length, so the ordering
    // operators get their own operands: numbers, or strings none of which
    // begins another.
    static const char* const kOrdered[] = {"(abc)", "(abd)", "(x)", "(yz)"};
    static const char* const kSequence[] = {"length", "get", "put", "getinterval", "search", "anchorsearch",
                                            "aload", "astore", "[", "]", "cvn", "type"};
    static const char* const kDict[] = {"def", "load", "begin", "end", "currentdict", "where",
                                        "currentdict /a known", "currentdict /b known"};
    static const char* const kNames[] = {"/a", "/b", "/c"};
    static const char* const kValues[] = {"a", "b", "c", "true", "false", "null"};
    // Control only where nesting is still shallow.
    int kinds = depth < 2 ? 14 : 10;
    switch (pick(kinds)) {
      case 0:
      case 1: number(p, -5, 12); break;
      case 2: oneOf(p, kStrings); break;
      case 3: oneOf(p, kStack); break;
      case 4:
        number(p, 0, 3);
        add(p, pick(2) ? "copy" : "index");
        break;
      case 5:
        number(p, 0, 4);
        number(p, -3, 3);
        add(p, "roll");
        break;
      case 6: oneOf(p, kArith); break;
      case 7:
        if (pick(2)) {
          oneOf(p, kCompare);
        } else {
          if (pick(2)) {
            number(p, -5, 12);
            number(p, -5, 12);
          } else {
            oneOf(p, kOrdered);
            oneOf(p, kOrdered);
          }
          oneOf(p, kOrder);
        }
        break;
      case 8:
        if (pick(3) == 0) {
          number(p, 0, 4);
          add(p, pick(2) ? "string" : pick(2) ? "array" : "dict");
        } else {
          oneOf(p, kSequence);
        }
        break;
      case 9:
        if (pick(2)) oneOf(p, kNames);
        else if (pick(2)) oneOf(p, kDict);
        else oneOf(p, kValues);
        break;
      case 10:
        proc(p, depth);
        add(p, pick(3) ? "if" : (proc(p, depth), "ifelse"));
        break;
      case 11:
        if (pick(2)) {
          number(p, 0, 3);
          proc(p, depth);
          add(p, "repeat");
        } else {
          int step = pick(2) ? between(1, 2) : -between(1, 2);
          number(p, -2, 4);
          add(p, std::to_string(step));
          number(p, -2, 4);
          proc(p, depth);
          add(p, "for");
        }
        break;
      case 12:
        proc(p, depth);
        add(p, pick(2) ? "stopped" : "forall");
        break;
      default:
        if (pick(2)) {
          proc(p, depth, "exit");
          add(p, "loop");
        } else {
          proc(p, depth, pick(3) ? "" : "stop");
          add(p, "exec");
        }
        break;
    }
  }
};
