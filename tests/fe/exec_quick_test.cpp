// Operators a procedure body runs in place, without an execution-stack entry
// of their own, and the quick arithmetic on two numbers: each must give what
// the operator gives when it runs from its own entry, results and errors
// alike.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "exec_fixture.h"

namespace {

class ExecQuickTest : public FeExecTest {
 protected:
  struct Outcome {
    int rc;
    std::string stack, errorName, command, ostack, estack;
  };

  // The operand stack as stack() gives it, but reals in full, emptied.
  std::string exactStack() {
    std::string out;
    for (int32_t i = 0; i < feStackDepth(feOperandStack); ++i) {
      const FeObj* v = feStackEntries(feOperandStack) + i;
      if (!feIs(v, FeType::Real)) continue;
      char text[40];
      std::snprintf(text, sizeof text, "%.17gr", v->r);
      out += std::string(out.empty() ? "" : " ") + text;
    }
    return out + " | " + stack();
  }

  // The same outcome, and the same error when there was one ($error
  // otherwise holds an earlier case's).
  static void expectSame(const Outcome& a, const Outcome& b, const std::string& where) {
    EXPECT_EQ(a.rc, b.rc) << where;
    EXPECT_EQ(a.stack, b.stack) << where;
    if (b.rc == 0) return;
    EXPECT_EQ(a.errorName, b.errorName) << where;
    EXPECT_EQ(a.command, b.command) << where;
    EXPECT_EQ(a.ostack, b.ostack) << where;
    EXPECT_EQ(a.estack, b.estack) << where;
  }

  // The caller's own copy of its body shows how a call was spelt: an own
  // entry's spelling is written as the in-place text spells it.
  static void respell(Outcome* o, const std::string& from, const std::string& to) {
    for (std::string* text : {&o->stack, &o->estack})
      for (size_t at; (at = text->find(from)) != std::string::npos;) text->replace(at, from.size(), to);
  }

  // The stack keeps the size it grew to, so a run that fills it up fills it
  // from its own size with zeros, which are left out of what is compared.
  static Outcome withoutFill(Outcome o) {
    size_t at = o.stack.find("| ") + 2;
    while (o.stack.compare(at, 2, "0 ") == 0) o.stack.erase(at, 2);
    return o;
  }

  Outcome outcome(const std::string& text) {
    Outcome o;
    o.rc = run(text.c_str());
    o.stack = exactStack();
    o.errorName = errorEntry("errorname");
    o.command = errorEntry("command");
    o.ostack = errorEntry("ostack");
    o.estack = errorEntry("estack");
    return o;
  }

  struct StackCase {
    const char* setup;
    const char* call;
    const char* stack;
  };
  // Each call as it stands, from a procedure and from a loop's body, after
  // its setup: the stack it leaves, and with `clean` no error raised.
  void expectStacksInEveryForm(std::initializer_list<StackCase> cases, bool clean) {
    for (const StackCase& c : cases) {
      for (const char* form : {"%s", "{ %s } exec", "1 { %s } repeat"}) {
        run("clear");
        ASSERT_EQ(run(c.setup), 0) << c.setup;
        char call[200];
        std::snprintf(call, sizeof call, form, c.call);
        int rc = run(call);
        if (clean) EXPECT_EQ(rc, 0) << c.setup << " | " << call;
        EXPECT_EQ(stack(), c.stack) << c.setup << " | " << call;
      }
    }
  }

  // The error `call` raises after `setup`: its name and command, and a part
  // of the execution stack $error holds.
  void expectRaised(const char* setup, const char* call, int rc, const char* name, const char* command,
                    const char* estackPart) {
    run("clear");
    ASSERT_EQ(run(setup), 0) << setup;
    ASSERT_EQ(run(call), rc) << call;
    EXPECT_EQ(errorEntry("errorname"), name);
    EXPECT_EQ(errorEntry("command"), command);
    EXPECT_NE(errorEntry("estack").find(estackPart), std::string::npos) << errorEntry("estack");
  }

  // Each program with WORD spelt as the operator's name (run in place) and
  // as a call of the operator from its own entry: both must come out alike.
  // ql defines /qh in a local dictionary, where a def or store must go.
  void expectWordAsOperator(const char* word, std::initializer_list<const char*> programs) {
    const std::string own = std::string("/") + word + " load exec";
    for (const char* program : programs) {
      auto outcomeOf = [&](const std::string& spelt) {
        std::string text = program;
        for (size_t at; (at = text.find("WORD")) != std::string::npos;) text.replace(at, 4, spelt);
        FeObj local = feTestProc(("/qh 12 " + spelt + " qh").c_str());
        local.flags |= FE_LOCALPROC;
        FeObj key = feTestName("ql");
        EXPECT_EQ(feDictPut(&feUserDict, &key, &local), 0);
        feFree(&local);
        Outcome o = outcome("{ " + text + " } stopped");
        run("clear countdictstack 2 sub { end } repeat");
        return o;
      };
      Outcome quick = outcomeOf(word);
      Outcome general = outcomeOf(own);
      respell(&general, own, word);
      expectSame(quick, general, program);
    }
  }
};

// The operands, the operator and what it leaves: its reals in full, then the
// operand stack as printed, with stopped's flag on top (null: a dictionary
// is left, which prints its address).
struct QuickCase {
  const char* operands;
  const char* op;
  bool fails;
  const char* expected;
};

constexpr QuickCase kCases[] = {
    {"2 3", "add", false, " | 5 false"},
    {"2147483647 1", "add", false, "2147483648r | 2.14748e+09r false"},
    {"-2147483648 -1", "add", false, "-2147483649r | -2.14748e+09r false"},
    {"-2147483648 1", "sub", false, "-2147483649r | -2.14748e+09r false"},
    {"65536 65536", "mul", false, "4294967296r | 4.29497e+09r false"},
    {"-2147483648 -1", "mul", false, "2147483648r | 2.14748e+09r false"},
    {"46341 -46341", "mul", false, "-2147488281r | -2.14749e+09r false"},
    {"1 2.5", "add", false, "3.5r | 3.5r false"},
    {"2.5 1", "sub", false, "1.5r | 1.5r false"},
    {"3 3", "lt", false, " | false false"},
    {"3 3", "le", false, " | true false"},
    {"1 2.5", "gt", false, " | false false"},
    {"2.5 2.5", "ge", false, " | true false"},
    {"3 3", "eq", false, " | true false"},
    {"3 3.0", "eq", false, " | true false"},
    {"3 4", "ne", false, " | true false"},
    {"(a) (b)", "lt", false, " | true false"},
    {"1 (x)", "add", true, " | 1 (x) true"},
    {"(x) 1", "lt", true, " | (x) 1 true"},
    {"1", "add", true, " | 1 true"},
    {"", "mul", true, " | true"},
    {"/n 1", "ge", true, " | /n 1 true"},
    {"<< /k 4 >> /k", "get", false, " | 4 false"},
    {"<< /k (four) >> (k)", "get", false, " | (four) false"},
    {"[ 5 6 ] 1", "get", false, " | 6 false"},
    {"dq /z", "get", true, nullptr},
    {"(s)", "dup", false, " | (s) (s) false"},
    {"", "dup", true, nullptr},
    {"1 (s)", "exch", false, " | (s) 1 false"},
    {"1", "exch", true, nullptr},
    {"1 (s)", "pop", false, " | 1 false"},
    {"", "pop", true, nullptr},
    {"true { 1 }", "if", false, " | 1 false"},
    {"false { 1 }", "if", false, " | false"},
    {"true 5", "if", false, " | 5 false"},
    {"true { 1 } { 2 }", "ifelse", false, " | 1 false"},
    {"false 5 { 2 }", "ifelse", false, " | 2 false"},
    {"false { 1 } 5", "ifelse", false, " | 5 false"},
    {"true { } { 2 }", "ifelse", false, " | false"},
    {"(s) true { }", "if", false, " | (s) false"},
    {"true { 1 } 5", "ifelse", false, " | 1 false"},
    {"1 { 1 }", "if", true, nullptr},
    {"{ 1 }", "if", true, nullptr},
    {"(x) { 1 } { 2 }", "ifelse", true, nullptr},
    {"{ 1 } { 2 }", "ifelse", true, nullptr},
    {"{ 1 2 add }", "exec", false, " | 3 false"},
    {"{ }", "exec", false, " | false"},
    {"5", "exec", false, " | 5 false"},
    {"", "exec", true, nullptr},
    {"3", "string", false, " | (\\0\\0\\0) false"},
    {"-1", "string", true, nullptr},
    {"2", "array", false, " | [-null- -null- ] false"},
    {"(x)", "array", true, nullptr},
    {"", "[", false, " | -mark- false"},
    {"[ 1 2", "]", false, " | [1 2 ] false"},
    {"1 2", "]", true, nullptr},
    {"[ 1 2 ]", "aload", false, " | 1 2 [1 2 ] false"},
    {"5", "aload", true, nullptr},
    {"1 2 2 array", "astore", false, " | [1 2 ] false"},
    {"1 2 array", "astore", true, nullptr},
    {"(abc) 1 1", "getinterval", false, " | (b) false"},
    {"(abc) 1 5", "getinterval", true, nullptr},
    {"(abc) 1 (x)", "putinterval", false, " | false"},
    {"(abc) 2 (xy)", "putinterval", true, nullptr},
    {"(abc) (b)", "search", false, " | (c) (b) (a) true false"},
    {"(abc) (z)", "search", false, " | (abc) false false"},
    {"(abc) 1", "search", true, nullptr},
    {"(abc) (ab)", "anchorsearch", false, " | (c) (ab) true false"},
    {"(abc) (b)", "anchorsearch", false, " | (abc) false false"},
    // The quick forms of sequences and conversions: views of views, shared
    // bodies and every operand they decline.
    {"(abc)", "length", false, " | 3 false"},
    {"(abcdef) 2 3 getinterval", "length", false, " | 3 false"},
    {"[ 1 2 ]", "length", false, " | 2 false"},
    {"<< /a 1 >>", "length", false, " | 1 false"},
    {"5", "length", true, nullptr},
    {"", "length", true, nullptr},
    {"0", "string", false, " | () false"},
    {"32768", "string", true, nullptr},
    {"2.0", "string", true, nullptr},
    {"", "string", true, nullptr},
    {"[ 1 2 3 ] 1 2", "getinterval", false, " | [2 3 ] false"},
    {"(abcdef) 1 4 getinterval 1 2", "getinterval", false, " | (cd) false"},
    {"(abc) 3 0", "getinterval", false, " | () false"},
    {"(abc) -1 1", "getinterval", true, nullptr},
    {"(abc) 1 1.0", "getinterval", true, nullptr},
    {"5 0 0", "getinterval", true, nullptr},
    {"1 1", "getinterval", true, nullptr},
    {"[ 1 2 3 ] dup 1 [ 8 9 ]", "putinterval", false, " | [1 8 9 ] false"},
    {"(abc) dup 0 (x\\000y)", "putinterval", false, " | (x\\0\\0) false"},
    {"(abcd) dup dup 1 exch 0 3 getinterval", "putinterval", false, " | (aabc) false"},
    {"[ 1 2 3 4 ] dup dup 1 exch 0 3 getinterval", "putinterval", false, " | [1 1 2 3 ] false"},
    {"(abcdef) 2 3 getinterval dup 1 (xy)", "putinterval", false, " | (cxy) false"},
    {"(abc) 0 [ 1 ]", "putinterval", true, nullptr},
    {"[ 1 ] 0 (a)", "putinterval", true, nullptr},
    {"(abc) -1 (x)", "putinterval", true, nullptr},
    {"(abc) 1.0 (x)", "putinterval", true, nullptr},
    {"0 (x)", "putinterval", true, nullptr},
    {"(abc) (a)", "search", false, " | (bc) (a) () true false"},
    {"(abc) ()", "search", false, " | (abc) () () true false"},
    {"(xabcx) 1 3 getinterval (c)", "search", false, " | () (c) (ab) true false"},
    {"(ab) (abc)", "search", false, " | (ab) false false"},
    {"1 (a)", "search", true, nullptr},
    {"(a)", "search", true, nullptr},
    {"(abc) ()", "anchorsearch", false, " | (abc) () true false"},
    {"(xabcx) 1 3 getinterval (ab)", "anchorsearch", false, " | (c) (ab) true false"},
    {"(ab) (abc)", "anchorsearch", false, " | (ab) false false"},
    {"1 (a)", "anchorsearch", true, nullptr},
    {"(a)", "anchorsearch", true, nullptr},
    {"(a) (b)", "aCat", false, " | (ab) false"},
    {"(a) 1", "aCat", true, nullptr},
    {"12 5 string", "cvs", false, " | (12) false"},
    {"12345 2 string", "cvs", true, nullptr},
    {"(k)", "cvn", false, " | /k false"},
    {"1", "cvn", true, nullptr},
    {"/name 10 string", "cvs", false, " | (name) false"},
    {"2.5 8 string", "cvs", false, " | (2.5) false"},
    {"true 4 string", "cvs", false, " | (true) false"},
    {"[ 1 ] 20 string", "cvs", false, " | (--nostringval--) false"},
    {"1 (abcdef) 2 3 getinterval", "cvs", false, " | (1) false"},
    {"(ab\\000cd) 5 string", "cvs", false, " | (ab\\0\\0\\0) false"},
    {"1 2", "cvs", true, nullptr},
    {"(x)", "cvs", true, nullptr},
    {"()", "cvn", false, nullptr},
    {"(xabcx) 1 3 getinterval", "cvn", false, " | /abc false"},
    {"/k", "cvn", true, nullptr},
    {"", "cvn", true, nullptr},
    {"/a /a", "eq", false, " | true false"},
    {"/a /b", "eq", false, " | false false"},
    {"/a /a", "ne", false, " | false false"},
    {"/a cvx /a", "eq", false, " | true false"},
    {"/a (a)", "eq", false, " | true false"},
    {"/a 1", "eq", false, " | false false"},
    {"/a", "eq", true, nullptr},
    {"10 2 8 string", "cvrs", false, " | (1010) false"},
    {"10 99 8 string", "cvrs", true, nullptr},
    {"1 2 2", "copy", false, " | 1 2 1 2 false"},
    {"1 5", "copy", true, nullptr},
    {"1 2", "clear", false, " | false"},
    {"-1", "dict", true, nullptr},
    {"1", "begin", true, nullptr},
    {"", "end", true, nullptr},
    {"/nosuchname", "load", true, nullptr},
    {"/dq", "where", false, nullptr},
    {"/nosuchname", "where", false, " | false false"},
    {"dq /k", "known", false, " | true false"},
    {"1 /k", "known", false, nullptr},
    {"", "countdictstack", false, " | 2 false"},
    {"/a 1", ">>", true, nullptr},
    // Integer division, logic, conversions and the operand stack: every
    // operand the quick forms decline, and the divisors the operators refuse.
    {"7 3", "mod", false, " | 1 false"},
    {"-7 3", "mod", false, " | -1 false"},
    {"-2147483648 -1", "mod", false, " | 0 false"},
    {"7 0", "mod", true, nullptr},
    {"7 2.0", "mod", true, nullptr},
    {"2", "mod", true, nullptr},
    {"-7 2", "idiv", false, " | -3 false"},
    {"-2147483648 -1", "idiv", true, nullptr},
    {"7 0", "idiv", true, nullptr},
    {"(a) 2", "idiv", true, nullptr},
    {"12 10", "and", false, " | 8 false"},
    {"12 10", "or", false, " | 14 false"},
    {"12 10", "xor", false, " | 6 false"},
    {"true false", "or", false, " | true false"},
    {"true true", "xor", false, " | false false"},
    {"true false", "and", false, " | false false"},
    {"1 true", "and", true, nullptr},
    {"true", "or", true, nullptr},
    {"5", "not", false, " | -6 false"},
    {"false", "not", false, " | true false"},
    {"(x)", "not", true, nullptr},
    {"", "not", true, nullptr},
    {"-3.7", "cvi", false, " | -3 false"},
    {"7", "cvi", false, " | 7 false"},
    {"(12)", "cvi", false, " | 12 false"},
    {"3000000000.0", "cvi", true, nullptr},
    {"/x", "cvi", true, nullptr},
    {"7", "cvr", false, nullptr},
    {"2.5", "cvr", false, nullptr},
    {"(2.5)", "cvr", false, nullptr},
    {"/x", "cvr", true, nullptr},
    {"", "cvr", true, nullptr},
    {"1 2 3 1", "index", false, " | 1 2 3 2 false"},
    {"(s) 0", "index", false, " | (s) (s) false"},
    {"1 2 2", "index", true, nullptr},
    {"1 -1", "index", true, nullptr},
    {"1 (x)", "index", true, nullptr},
    {"1 2 3 3 1", "roll", false, " | 3 1 2 false"},
    {"1 2 3 3 -1", "roll", false, " | 2 3 1 false"},
    {"(a) [ 2 ] 2 7", "roll", false, " | [2 ] (a) false"},
    {"1 2 3 (d) 5 5 6", "roll", false, " | 5 1 2 3 (d) false"},
    {"1 2 3 (d) 5 5 -6", "roll", false, " | 2 3 (d) 5 1 false"},
    {"1 2 3 (d) 5 5 -3", "roll", false, " | (d) 5 1 2 3 false"},
    {"1 2 0 5", "roll", false, " | 1 2 false"},
    {"1 2 3 1", "roll", true, nullptr},
    {"1 -1 1", "roll", true, nullptr},
    {"(a) 1 1.0", "roll", true, nullptr},
    {"1", "roll", true, nullptr},
    {"1 2 0", "copy", false, " | 1 2 false"},
    {"(a) 1 2", "copy", false, " | (a) 1 (a) 1 false"},
    {"1 -1", "copy", true, nullptr},
    {"[ 1 2 ] [ 0 0 0 ]", "copy", false, " | [1 2 ] false"},
    {"(ab) 3", "copy", true, nullptr},
    {"/qk 5", "def", false, " | false"},
    {"(qk) 5", "def", false, " | false"},
    {"5", "def", true, nullptr},
    {"/qk 6", "store", false, " | false"},
    {"/qnew 6", "store", false, " | false"},
    {"6", "store", true, nullptr},
    {"dq /k2 5", "put", false, " | false"},
    {"dq (k3) 5", "put", false, " | false"},
    {"dfull /k9 9", "put", false, " | false"},
    {"[ 1 2 ] 0 5", "put", false, " | false"},
    {"5 /k 5", "put", true, nullptr},
    {"dq /k2", "put", true, nullptr},
    {"/dq", "load", false, nullptr},
    {"/add", "load", false, " | --add-- false"},
    {"(dq)", "load", false, nullptr},
    {"5", "load", true, nullptr},
    {"[ 5 6 ] 0", "get", false, " | 5 false"},
    {"[ 5 (six) ] 1", "get", false, " | (six) false"},
    {"[ 4 5 6 7 ] 1 2 getinterval 1", "get", false, " | 6 false"},
    {"[ 5 6 ] 2", "get", true, nullptr},
    {"[ 5 6 ] -1", "get", true, nullptr},
    {"[ 5 6 ] 1.0", "get", true, nullptr},
    {"(ab\310) 2", "get", false, " | 200 false"},
    {"(abcd) 1 2 getinterval 1", "get", false, " | 99 false"},
    {"(ab) 2", "get", true, nullptr},
    {"[ 1 2 ] dup 1 (x) put", "length", false, " | 2 false"},
    {"[ 1 2 ] 2 5", "put", true, nullptr},
    {"[ 1 2 ] -1 5", "put", true, nullptr},
    {"[ 1 2 ] (a) 5", "put", true, nullptr},
    {"[ 4 5 6 7 ] dup 1 2 getinterval 1 9", "put", false, " | [4 5 9 7 ] false"},
    {"(ab) 1 66", "put", false, " | false"},
    {"dq /zz", "known", false, " | false false"},
    {"dq (k)", "known", false, " | true false"},
    {"dq", "known", true, nullptr},
    // Arrays built, loaded and stored: empty ones, views, marks nested,
    // and every operand declined.
    {"[", "]", false, " | [] false"},
    {"mark 1 [ 2", "]", false, " | -mark- 1 [2 ] false"},
    {"[ (a) [ 1 ] 2", "]", false, " | [(a) [1 ] 2 ] false"},
    {"[ ]", "aload", false, " | [] false"},
    {"[ 4 5 6 7 ] 1 2 getinterval", "aload", false, " | 5 6 [5 6 ] false"},
    {"{ 1 add }", "aload", false, " | 1 add {1 add } false"},
    {"(ab)", "aload", true, nullptr},
    {"", "aload", true, nullptr},
    {"0 array", "astore", false, " | [] false"},
    {"(x) 9 [ 4 5 6 7 ] 1 2 getinterval", "astore", false, " | [(x) 9 ] false"},
    {"1 2 3 { 0 0 }", "astore", false, " | 1 {2 3 } false"},
    {"5", "astore", true, nullptr},
    {"", "astore", true, nullptr},
    {"[ 1 ]", "cvx", false, " | {1 } false"},
    {"/add", "cvx", false, " | add false"},
    {"5", "cvx", false, " | 5 false"},
    {"(s)", "cvx", false, " | (s) false"},
    {"", "cvx", true, nullptr},
    // Dictionaries keyed by numbers and texts: an integer and the real of
    // its value are one key; a text never made a name is no key.
    {"<< 1 (one) 2.5 (r) >> 1", "get", false, " | (one) false"},
    {"<< 1 (one) 2.5 (r) >> 1.0", "get", false, " | (one) false"},
    {"<< 1 (one) 2.5 (r) >> 2.5", "get", false, " | (r) false"},
    {"dq 2", "get", true, nullptr},
    {"<< /k 4 >> (abcdefk) 6 1 getinterval", "get", false, " | 4 false"},
    {"dq (no such name at all)", "get", true, nullptr},
    {"<< 3 4 >> 3", "known", false, " | true false"},
    {"<< 3 4 >> 3.5", "known", false, " | false false"},
    {"<< 3 4 >> (no such name at all)", "known", false, " | false false"},
    {"dq 7 (seven)", "put", false, " | false"},
    {"dq 7.5 (seven)", "put", false, " | false"},
    {"dfull 20 9", "put", false, " | false"},
    // Reals as %g writes them, each side of where it changes form.
    {"1.5e-05 12 string", "cvs", false, " | (1.5e-05) false"},
    {"0.0001 12 string", "cvs", false, " | (0.0001) false"},
    {"-123456.5 12 string", "cvs", false, " | (-123456) false"},
    {"999999.4 12 string", "cvs", false, " | (999999) false"},
    {"999999.6 12 string", "cvs", false, " | (1e+06) false"},
    {"0.1 3 string", "cvs", false, " | (0.1) false"},
    {"0.125 3 string", "cvs", true, nullptr},
};

TEST_F(ExecQuickTest, ABodyRunsOperatorsAsTheirOwnEntriesWould) {
  ASSERT_EQ(run("/dq << /k 4 >> def /dfull 1 dict def 1 1 8 { dfull exch dup put } for"), 0);
  for (const QuickCase& c : kCases) {
    std::string operands = c.operands;
    Outcome inBody = outcome("{ " + operands + " " + c.op + " } stopped");
    // exec gives the operator an entry of its own.
    Outcome ownEntry = outcome("{ " + operands + " /" + c.op + " load exec } stopped");
    std::string where = std::string(c.operands) + " " + c.op;
    if (c.expected) {
      EXPECT_EQ(inBody.stack, c.expected) << where;
    }
    EXPECT_EQ(inBody.stack, ownEntry.stack) << where;
    EXPECT_EQ(inBody.rc, ownEntry.rc) << where;
    if (!c.fails) continue;
    EXPECT_EQ(inBody.errorName, ownEntry.errorName) << where;
    EXPECT_EQ(inBody.command, "--" + std::string(c.op) + "--") << where;
    EXPECT_EQ(inBody.ostack, ownEntry.ostack) << where;
  }
}

// The searches leave more than they take: near a full operand stack the
// quick form must leave the growth, and its failure, to the operator.
TEST_F(ExecQuickTest, SearchesNearAFullOperandStackGiveWhatTheOperatorGives) {
  for (const char* op : {"search", "anchorsearch"}) {
    for (int room = 0; room <= 4; ++room) {
      auto outcomeOf = [&](const std::string& call) {
        EXPECT_EQ(run("clear"), 0);
        std::string fill = std::to_string(feOperandStack->cap - 2 - room);
        return withoutFill(outcome("{ " + fill + " { 0 } repeat (abc) (a) " + call + " count " + fill + " sub } stopped"));
      };
      expectSame(outcomeOf(op), outcomeOf("/" + std::string(op) + " load exec"),
                 std::string(op) + " with room " + std::to_string(room));
    }
  }
}

TEST_F(ExecQuickTest, AFailedOperatorInABodyIsRaisedFromItsOwnEntry) {
  // The error's execution stack shows the body stepped past the operator
  // and the operator gone, as when it had an entry; the body's remaining
  // elements still run from a handler that continues.
  ASSERT_EQ(run("{ 1 (x) add 7 } stopped"), FE_TYPECHECK);
  EXPECT_EQ(stack(), "1 (x) true");
  std::string estack = errorEntry("estack");
  EXPECT_NE(estack.find("{7 } --recorderror-- ]"), std::string::npos) << estack;
  EXPECT_EQ(estack.find("--add--"), std::string::npos) << estack;
  // A procedure a body calls runs as its own entry, above its caller.
  ASSERT_EQ(run("/q { 1 (x) add 8 } def { q 7 } stopped"), FE_TYPECHECK);
  EXPECT_EQ(stack(), "1 (x) true");
  estack = errorEntry("estack");
  EXPECT_NE(estack.find("{7 } {8 } --recorderror-- ]"), std::string::npos) << estack;
}

TEST_F(ExecQuickTest, NamesInABodyFindValuesAndOperatorsAsTheirEntriesWould) {
  ASSERT_EQ(run("/v 5 def /p { v 1 add } def p p add"), 0);
  EXPECT_EQ(stack(), "12");
  ASSERT_EQ(run("{ nosuchname } stopped"), FE_UNDEFINED);
  EXPECT_EQ(stack(), "true");
  EXPECT_EQ(errorEntry("command"), "nosuchname");
  // A name redefined to another operator runs that one.
  ASSERT_EQ(run("/add /sub load def { 5 3 add } exec"), 0);
  EXPECT_EQ(stack(), "2");
}

// A loop body run to its end starts its next turn in place; what it leaves,
// how it is left and the execution stack it sees must be the marker's.
TEST_F(ExecQuickTest, LoopBodiesTurnAsTheirMarkersWould) {
  struct Case {
    const char* script;
    const char* stack;
  };
  const Case cases[] = {
      {"0 3 { 1 add } repeat", "3"},
      {"0 2 { 3 { 1 add } repeat } repeat", "6"},
      {"3 -1 1 { } for", "3 2 1"},
      {"0 0.25 1 { } for", "0r 0.25r 0.5r 0.75r 1r"},
      {"2147483646 1 2147483647 { } for", "2147483646 2147483647"},
      {"-2147483647 -1 -2147483648 { } for", "-2147483647 -2147483648"},
      {"0 { 1 add dup 5 eq { exit } if } loop", "5"},
      {"0 9 { 1 add dup 3 eq { exit } if } repeat", "3"},
      {"1 1 9 { dup 2 eq { exit } if } for", "1 2"},
      {"{ 1 1 3 { stop } for } stopped", "1 true"},
      {"/inc { 1 add } def 0 4 { inc } repeat", "4"},
      {"/b { } def 1 1 2 { b } for", "1 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.script), 0) << c.script;
    EXPECT_EQ(stack(), c.stack) << c.script;
  }
  // Each turn sees the marker and its operands as the marker left them,
  // whether the body ended by itself or in a procedure it called.
  const Case seen[] = {
      {"3 { 99 array execstack } repeat",
       "[{} {99 array execstack } 2 --@repeat-- {} --execstack-- ] "
       "[{} {99 array execstack } 1 --@repeat-- {} --execstack-- ] "
       "[{} {99 array execstack } 0 --@repeat-- {} --execstack-- ]"},
      {"1 1 2 { pop 99 array execstack } for",
       "[{} {pop 99 array execstack } 2 1 2 --@ifor-- {} --execstack-- ] "
       "[{} {pop 99 array execstack } 2 1 3 --@ifor-- {} --execstack-- ]"},
      {"/p { 99 array execstack } def 2 { p } repeat",
       "[{} {p } 1 --@repeat-- {} {} --execstack-- ] [{} {p } 0 --@repeat-- {} {} --execstack-- ]"},
      {"[ 5 6 ] { 99 array execstack } forall",
       "5 [{} {99 array execstack } [6 ] --@arrayforall-- {} --execstack-- ] "
       "6 [{} {99 array execstack } [] --@arrayforall-- {} --execstack-- ]"},
      {"(ab) { 99 array execstack } forall",
       "97 [{} {99 array execstack } (b) --@stringforall-- {} --execstack-- ] "
       "98 [{} {99 array execstack } () --@stringforall-- {} --execstack-- ]"},
      {"<< /k 1 /j 2 >> { 99 array execstack dup 3 get exch 2 get } forall",
       "/k 1 3 {99 array execstack dup 3 get exch 2 get } /j 2 4 {99 array execstack dup 3 get exch 2 get }"},
      {"[ 5 6 ] { pop } forall [ 7 ] { } forall (a) { } forall", "7 97"},
      {"[ 5 6 7 ] { dup 6 eq { exit } if } forall", "5 6"},
      {"<< /a 1 /b 2 /c 3 >> { exch pop } forall add add", "6"},
      {"<< /a 1 /b 2 >> { exit } forall", "/a 1"},
      {"0 [ 1 2 3 ] { 2 { 1 index add } repeat exch pop } forall", "11"},
      // Turns taken one after another in place, without the marker's own
      // step between them, leave it as its own steps would: what a later
      // turn shows of it, where an integer for stops at the integers' end.
      {"0 5 { 1 add dup 3 eq { 99 array execstack exch } if } repeat",
       "[{} {1 add dup 3 eq {99 array execstack exch } if } 2 --@repeat-- {} {exch } --execstack-- ] 5"},
      {"0 1 1 6 { add dup 10 eq { 99 array execstack exch } if } for",
       "[{} {add dup 10 eq {99 array execstack exch } if } 6 1 5 --@ifor-- {} {exch } --execstack-- ] 21"},
      {"0 { 1 add dup 4 eq { 99 array execstack exch } if dup 6 eq { exit } if } loop",
       "[{} {1 add dup 4 eq {99 array execstack exch } if dup 6 eq {exit } if } --@loop-- "
       "{dup 6 eq {exit } if } {exch } --execstack-- ] 6"},
      {"0 2147483643 1 2147483647 { pop 1 add } for", "5"},
      {"0 -2147483645 -1 -2147483648 { pop 1 add } for", "4"},
      {"0 1 2 5 { add } for 0 10 { 2 add } repeat", "9 20"},
      {"/g { 1 add } def 0 1 1 4 { g add } for", "14"},
      // A real for and a dictionary forall whose keys or values are counted.
      {"0 0.5 0.5 1.5 { add } for 1 -0.5 0 { add } for", "4.5r"},
      {"<< /a (xy) /b [ 1 ] >> { length exch pop } forall add", "3"},
      {"<< [ 1 2 3 ] 4 >> { exch length add } forall", "7"},
  };
  for (const auto& c : seen) {
    ASSERT_EQ(run(c.script), 0) << c.script;
    EXPECT_EQ(stack(), c.stack) << c.script;
  }
}

// A stored procedure hides its caller's local dictionary, also when it is
// called from another stored procedure, and the local dictionary shows
// again once it returns.
TEST_F(ExecQuickTest, StoredProceduresHideLocalDictionariesAtEveryDepth) {
  const struct {
    const char* name;
    const char* body;
  } locals[] = {{"lx", "/x 5 def sx x"}, {"ly", "/y 7 def sy y"}};
  for (const auto& l : locals) {
    FeObj proc = feTestProc(l.body);
    proc.flags |= FE_LOCALPROC;
    FeObj key = feTestName(l.name);
    ASSERT_EQ(feDictPut(&feUserDict, &key, &proc), 0);
    feFree(&proc);
  }
  ASSERT_EQ(run("/sx { sx2 } def /sx2 { /x where } def /sy { /y where } def /outer { ly } def"), 0);
  ASSERT_EQ(run("lx"), 0);
  EXPECT_EQ(stack(), "false 5") << "two stored procedures deep";
  ASSERT_EQ(run("outer"), 0);
  EXPECT_EQ(stack(), "false 7") << "a stored procedure inside a local one inside a stored one";
  ASSERT_EQ(run("/bad { bad2 } def /bad2 { 1 (x) add } def { bad } stopped"), FE_TYPECHECK);
  EXPECT_EQ(feStackDepth(feLocalStack), 0);
  stack();
}

// A procedure a body calls runs in place until it reaches something that
// could see its entry; it must leave and show what it leaves and shows when
// run from its own entry (exec gives it one), errors and execution stack
// included.
TEST_F(ExecQuickTest, CalledProceduresRunInPlaceAsFromTheirOwnEntries) {
  std::string many;
  for (int k = 0; k < 60; ++k) many += std::to_string(k) + " ";
  const std::string bodies[] = {
      "1 2 add",
      "1 (x) add 8",
      "5 countexecstack 6",
      "1 99 array execstack 7",
      "true { 1 } if 2",
      "false { 1 } if 2",
      "true { } { 1 } ifelse 2",
      "true { } 5 ifelse 2",
      "false { } 5 ifelse 2",
      "{ } exec 3",
      "false { 1 } if 1 (x) add 2",
      "false 5 if true { } if 99 array execstack 2",
      "true { 1 (x) add } if 2",
      "false { 1 } { 99 array execstack } ifelse 2",
      "3 true { 99 array execstack } if",
      "1 q 2",
      "1 nosuchname 2",
      "userdict /p 0 put 7 (still here)",
      "/k v dup mul exch pop",
      many,
      "",
  };
  ASSERT_EQ(run("/q { 3 4 mul } def /v 9 def"), 0);
  for (const std::string& body : bodies) {
    for (const char* call : {"{ p }", "{ 0 p 1 }", "{ 2 { p } repeat }"}) {
      std::string define = "/p { " + body + " } def ";
      Outcome inPlace = outcome(define + call + " stopped");
      std::string own = std::string(call).replace(std::string(call).find(" p "), 3, " /p load exec ");
      Outcome fromEntry = outcome(define + own + " stopped");
      std::string where = body + " called by " + call;
      respell(&fromEntry, "/p load exec", "p");
      EXPECT_EQ(feStackDepth(feLocalStack), 0) << where;
      expectSame(inPlace, fromEntry, where);
    }
  }
}

// Under a local dictionary a stored procedure's scope hides it, so the
// procedure runs from its entry; a name it holds finds the global value.
TEST_F(ExecQuickTest, CalledProceduresUnderALocalDictionaryStillHideIt) {
  FeObj proc = feTestProc("/x 5 def sp x");
  proc.flags |= FE_LOCALPROC;
  FeObj key = feTestName("lp");
  ASSERT_EQ(feDictPut(&feUserDict, &key, &proc), 0);
  feFree(&proc);
  ASSERT_EQ(run("/x 1 def /sp { x 1 add } def lp"), 0);
  EXPECT_EQ(stack(), "2 5");
}

// Built-ins whose operands are all numbers, booleans or plain values take the
// marshaller's quick path, which converts before it pops; the general path
// pops first and gives the operands back on a failure. Both must leave the
// same stacks and error, whichever operand fails and however the handler
// answers.
TEST_F(ExecQuickTest, ScalarSignaturesCallAsTheGeneralMarshallerDoes) {
  struct Case {
    const char* operands;
    const char* op;
  };
  const Case cases[] = {
      {"(abcdef) 1 3", "getinterval"}, {"(abc) 1 5", "getinterval"}, {"(abc) (x) 1", "getinterval"},
      {"(abc) 1 (x)", "getinterval"},  {"1 3", "getinterval"},       {"(abc) 1 (x)", "putinterval"},
      {"(abc) 2 (xy)", "putinterval"}, {"12 5 string", "cvs"},        {"12345 2 string", "cvs"},
      {"12 5", "cvs"},                 {"(k)", "cvn"},                {"1", "cvn"},
      {"", "cvn"},                     {"3", "string"},               {"-1", "string"},
      {"2.5", "string"},               {"7 2", "idiv"},               {"7 0", "idiv"},
      {"7.0 2", "idiv"},               {"7 (x)", "idiv"},             {"2", "sqrt"},
      {"2.25", "sqrt"},                {"(x)", "sqrt"},               {"-4", "sqrt"},
      {"1 2", "atan"},                 {"0 0", "atan"},               {"3", "and"},
      {"6 3", "and"},                  {"true false", "and"},         {"true 1", "and"},
      {"2.5", "cvi"},                  {"(x)", "cvr"},                {"[ 1 2 ]", "length"},
      {"1 2", "eq"},                   {"1", "eq"},                   {"true { 1 }", "if"},
      {"1 { 1 }", "if"},               {"(abc) (b)", "search"},       {"(abc) 1", "search"},
  };
  for (const Case& c : cases) {
    FeObj op;
    ASSERT_EQ(feDictGetName(&feSystemDict, c.op, &op), 0) << c.op;
    FeArgCode* code = feOps.entries[op.u16].code;
    ASSERT_NE(code, nullptr) << c.op;
    std::string text = std::string("{ ") + c.operands + " /" + c.op + " load exec } stopped";
    Outcome quick = outcome(text);
    code->scalar = false;
    Outcome general = outcome(text);
    code->scalar = true;
    expectSame(quick, general, std::string(c.operands) + " " + c.op);
  }
}

// A name in a body remembers what it found until a binding changes; after
// each kind of change a body that ran before must find what a new copy of
// it, which remembers nothing, finds.
TEST_F(ExecQuickTest, RememberedNamesFindWhatANewBodyFinds) {
  struct Case {
    const char* setup;
    const char* change;
  };
  // X stands for a name of each case's own, so that none finds another's.
  const Case cases[] = {
      {"/X 1 def", "/X 2 def"},
      {"/X 1 def", "userdict /X 3 put"},
      {"/X 1 def", "/X 4 store"},
      {"/X 1 def /d 2 dict def", "d /X 5 put d begin"},
      {"/X 1 def /d 2 dict def d begin", "d /X 5 put"},
      {"/X 1 def /e 2 dict def", "e /X 9 put"},
      {"/X 1 def /d << /X 6 >> def d begin", "/X 7 store"},
      {"/X 1 def /d << /X 6 >> def", "d begin"},
      {"/X 1 def /d << /X 6 >> def", "d begin p pop /X 7 def"},
      {"/d << /X 6 >> def d begin", "end"},
      {"/d << /X 6 >> def d begin", "end /X 1 def"},
      {"/d 1 dict def d /X 6 put d begin", "0 1 20 { d exch 0 put } for"},
      {"/X 1 def /d 1 dict def d /X 2 put d begin", "/a 0 def /b 0 def /c 0 def /X 8 def"},
      {"/X 1 def", "/add /sub load def"},
      {"/X { 9 } def", "/X 10 def"},
      {"/X 1 def", "/p load 0 /y cvx put /y 11 def"},
      {"/X 1 def", "/p load 1 /dup cvx put"},
      // Once defined in a local scope a name depends on the local stack too.
      {"/X 1 def lp pop", "/d << /X 6 >> def d begin"},
      {"/X 1 def lp pop", "/X 13 def"},
  };
  const char* fresh = " /p load dup length array copy cvx exec";
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "x" + std::to_string(++n);
    auto own = [&](std::string text) {
      for (size_t at; (at = text.find('X')) != std::string::npos;) text.replace(at, 1, name);
      return text;
    };
    // lp defines the case's name in a local dictionary.
    FeObj local = feTestProc(own("/X 12 def p").c_str());
    local.flags |= FE_LOCALPROC;
    FeObj key = feTestName("lp");
    ASSERT_EQ(feDictPut(&feUserDict, &key, &local), 0);
    feFree(&local);
    for (const char* call : {" p", " { p } exec", " 2 { p } repeat"}) {
      // Run twice before the change: the second run remembers.
      std::string before = own("/p { X 2 add } def " + std::string(c.setup) + call + " pop" + call + " pop " + c.change);
      Outcome again = outcome(before + call);
      Outcome anew = outcome(before + fresh);
      std::string where = std::string(c.setup) + " | " + c.change + " |" + call;
      EXPECT_EQ(again.rc, anew.rc) << where;
      // The last value each leaves is the one compared.
      std::string a = again.stack, b = anew.stack;
      EXPECT_EQ(a.substr(a.rfind(' ') + 1), b.substr(b.rfind(' ') + 1)) << where;
      run("clear countdictstack 2 sub { end } repeat");
    }
  }
}

// def in a body stores a name straight into the top dictionary, and store
// into the slot a lookup of the name finds: whatever the key, the room and
// the scopes, the outcome must be the operator's own.
TEST_F(ExecQuickTest, DefsAndStoresInABodyStoreAsTheOperatorsStore) {
  expectWordAsOperator("def", {
      "/qa 1 WORD /qa 2 WORD qa /qa load",
      "8 dict begin [ /a /b /c /d /e /f /g /h /i ] { dup WORD } forall currentdict length i a end",
      "(qb) 3 WORD qb",
      "3 4 WORD 3 load",
      "/qc WORD",
      "WORD",
      "/qd { /qd { 2 } WORD 1 } WORD qd qd qd",
      "/qe 1 WORD 1 dict begin /qe 2 WORD qe end qe",
      "/qf 1 WORD userdict begin /qf 2 WORD qf end qf",
      "/qg 1 WORD systemdict begin /qg 2 WORD qg end qg",
      "/qh 7 WORD ql qh",
      "/qi { /qj exch WORD } WORD 5 qi 6 qi qj",
  });
  expectWordAsOperator("store", {
      "/sa 1 def /sa 2 WORD sa /sa load",
      "/sb 1 def sb pop 2 dict begin /sb 2 WORD sb end sb",
      "/sc 1 def 2 dict begin /sc 0 def sc pop end /sc 3 WORD sc",
      "/sd 1 def sd pop << /sd 5 >> begin /sd 4 WORD sd end sd",
      "/se 5 WORD se /se 6 WORD se currentdict /se known",
      "(sf) 1 def sf pop (sf) 7 WORD sf",
      "3 4 def 3 5 WORD 3 load",
      "/sg { 1 } def sg pop /sg { 2 } WORD sg /sg load xcheck",
      "/sh 1 def /si { /sh sh 1 add WORD } def si si si sh",
      "/qh 7 def qh pop ql qh",
      "/sj 1 def 1 dict begin /sj 2 WORD end sj",
      "/sk WORD",
      "WORD",
      "/sl 1 def sl pop 3 { /sl sl 2 mul WORD } repeat sl",
      // A dictionary begun after the name was found holds it as well: store
      // writes there, though lookups keep finding the cached one.
      "/sm 1 def /dm << /sm 2 >> def sm pop dm begin /sm 3 WORD sm end sm dm /sm get",
      "/sn 1 def /dn << /sn 2 >> def 3 { sn /sn sn 1 add WORD dn begin sn /sn 7 WORD end } repeat sn dn /sn get",
      "/add 5 WORD /add load",
  });
}

// A name element remembers what it found by the name's cache as it stood.
// Another name whose cache stands the same (found at the same depth and
// slot, in another dictionary) may be written in its place without any
// binding changing: every writer must make the body look the new name up.
TEST_F(ExecQuickTest, EveryWriterIntoABodyMakesItsNamesLookedUpAgain) {
  const char* writers[] = {
      "/p load 0 /Y cvx put",
      "/p load 0 [ /Y cvx ] putinterval",
      "[ /Y cvx ] /p load 0 1 getinterval copy pop",
      "/Y cvx /p load 0 1 getinterval astore pop",
  };
  // An empty dictionary of 8 slots puts a name in the slot of its index
  // modulo 8: Y is a name of the same slot as X.
  const std::string x = "wx";
  const uint16_t xIndex = feNameIntern(x.c_str(), static_cast<int32_t>(x.size()));
  std::string y;
  for (int k = 0; y.empty(); ++k) {
    std::string candidate = "wy" + std::to_string(k);
    uint16_t index = feNameIntern(candidate.c_str(), static_cast<int32_t>(candidate.size()));
    if (index % 8 == xIndex % 8) y = candidate;
  }
  auto spell = [&](std::string text) {
    for (auto [from, to] : {std::pair{'X', x}, std::pair{'Y', y}})
      for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, 1, to);
    return text;
  };
  for (const char* writer : writers) {
    run("clear countdictstack 2 sub { end } repeat");
    ASSERT_EQ(run(spell("/Y 12 def /d1 8 dict def d1 /Y 11 put /d2 8 dict def d2 /X 1 put "
                        "d1 begin Y pop end d2 begin /p { X 2 add } def p p")
                      .c_str()),
              0);
    ASSERT_EQ(run(spell(writer).c_str()), 0) << writer;
    ASSERT_EQ(run("p"), 0) << writer;
    EXPECT_EQ(stack(), "3 3 14") << writer;
  }
  run("clear countdictstack 2 sub { end } repeat");
}

// A branch or a called procedure that finishes returns to the procedure
// under it in the same step, as the loop would pop it and step that one:
// what runs after it sees the execution stack the loop would leave.
TEST_F(ExecQuickTest, FinishedProceduresReturnToTheirCaller) {
  struct Case {
    const char* script;
    const char* stack;
  };
  const Case cases[] = {
      {"{ true { 1 } if countexecstack } exec", "1 3"},
      {"{ true { 1 } if 99 array execstack } exec", "1 [{} {} --execstack-- ]"},
      {"/q { 2 } def { false { 1 } { q q } ifelse 99 array execstack } exec", "2 2 [{} {} --execstack-- ]"},
      {"{ true { 1 } if 1 (x) add } stopped", "1 1 (x) true"},
      {"0 { 1 add dup 3 eq { exit } if } loop", "3"},
      {"{ true { stop } if 5 } stopped", "true"},
      {"{ { true { 7 } if } exec 8 } exec", "7 8"},
  };
  for (const auto& c : cases) {
    run(c.script);
    EXPECT_EQ(stack(), c.stack) << c.script;
  }
  ASSERT_EQ(run("{ true { 1 } if 1 (x) add 9 } stopped"), FE_TYPECHECK);
  EXPECT_NE(errorEntry("estack").find("{9 } --recorderror-- ]"), std::string::npos) << errorEntry("estack");
}

// A call whose last element is the branch has finished with the branch:
// both go in one step, or the call's loop takes its next turn. What runs
// after them, and what the branch sees, must be what the operator running
// from its own entry gives.
TEST_F(ExecQuickTest, CallsEndingInABranchReturnAsFromTheOperatorsEntry) {
  const char* setups[] = {
      "/f { 1 true { 2 } IF } def",
      "/h { dup 0 gt { 1 sub h } IF } def /f { 3 h } def",
      "/g { dup 0 eq { countexecstack } { 1 sub g } IFELSE } def /f { 3 g } def",
      "/f { true { 99 array execstack } IF } def",
      "/f { /x 5 def x true { x } IF } cvp def",
      "/f { { true { 6 } IF } cvp exec } def",
      "/f { /x 5 def true { x countexecstack pop } IF } cvp def",
      "/g { true { x countexecstack pop } IF } def /f { /x 5 def g x } cvp def",
      "/fib { dup 2 lt { } { dup 1 sub fib exch 2 sub fib add } IFELSE } def /f { 7 fib } def",
      "/f { true { 1 (x) add } IF } def",
  };
  const char* calls[] = {
      "f countexecstack 3", "f 99 array execstack 4", "0 3 { f } repeat", "1 1 2 { f } for",
      "[ 1 2 ] { f } forall", "f 1 (x) add 9", "{ f exit } loop", "f x",
  };
  auto spell = [](std::string text, const char* ifText, const char* ifelseText) {
    for (auto [from, to] : {std::pair{"IFELSE", ifelseText}, std::pair{"IF", ifText}})
      for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::strlen(from), to);
    return text;
  };
  for (const char* setup : setups) {
    for (const char* call : calls) {
      auto outcomeOf = [&](const char* ifText, const char* ifelseText) {
        EXPECT_EQ(run("clear"), 0);
        EXPECT_EQ(run(spell(setup, ifText, ifelseText).c_str()), 0) << setup;
        return outcome(std::string("{ ") + call + " } stopped");
      };
      Outcome taken = outcomeOf("if", "ifelse");
      Outcome own = outcomeOf("/if load exec", "/ifelse load exec");
      for (const char* op : {"if", "ifelse"}) respell(&own, std::string("/") + op + " load exec", op);
      expectSame(taken, own, std::string(setup) + " | " + call);
    }
  }
}

// The procedure if, ifelse or exec chooses runs in place too; it must show
// and leave what it does when the operator runs from its own entry.
TEST_F(ExecQuickTest, ChosenBranchesRunInPlaceAsFromTheOperatorsEntry) {
  const char* bodies[] = {"1 2 add", "1 (x) add 8", "5 countexecstack 6", "1 99 array execstack 7", "q 2",
                          "nosuchname 2", "true { 3 } if 4", "0 1 2 { add } for"};
  ASSERT_EQ(run("/q { 3 4 mul } def"), 0);
  for (const char* body : bodies) {
    const std::string b = std::string("{ ") + body + " }";
    const std::pair<std::string, std::string> forms[] = {
        {"true " + b + " if", "true " + b + " /if load exec"},
        {"false { 0 } " + b + " ifelse", "false { 0 } " + b + " /ifelse load exec"},
        {b + " exec", b + " /exec load exec"},
    };
    for (const auto& [inPlace, own] : forms) {
      Outcome a = outcome("{ " + inPlace + " 9 } stopped");
      Outcome o = outcome("{ " + own + " 9 } stopped");
      for (const char* op : {"if", "ifelse", "exec"}) respell(&o, std::string("/") + op + " load exec", op);
      expectSame(a, o, inPlace);
    }
  }
}

// Literal procedures just before if or ifelse are taken without being
// pushed: whatever the operands, the names and the room left, the outcome
// must be the operator's own.
TEST_F(ExecQuickTest, LiteralBranchesAreTakenAsTheOperatorTakesThem) {
  const char* programs[] = {
      "true { 1 } IF 2",
      "false { 1 } IF 2",
      "true { } IF 2",
      "true { 1 } { 2 } IFELSE 3",
      "false { 1 } { 2 } IFELSE 3",
      "false { 1 } { } IFELSE 3",
      "true { 1 } 5 IFELSE 3",
      "false { 1 } 5 IFELSE 3",
      "true [ 1 ] cvlit IF 3",
      "5 { 1 } IF 2",
      "{ 1 } IF 2",
      "{ 1 } { 2 } IFELSE 3",
      // A second procedure before if: only the second is the branch's.
      "true { 1 } { 2 } IF 3",
      "true false { 1 } { 2 } IF 3",
      "true { 1 } { 2 } { 3 } IFELSE 4",
      "true { 1 (x) add } IF 2",
      "false { 1 } { 99 array execstack } IFELSE 3",
      "<< /if { pop pop 7 } /ifelse { pop pop pop 8 } >> begin true { 1 } IF false { 1 } { 2 } IFELSE end",
  };
  auto spell = [](std::string text, const char* ifText, const char* ifelseText) {
    for (auto [from, to] : {std::pair{"IFELSE", ifelseText}, std::pair{"IF", ifText}})
      for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::strlen(from), to);
    return text;
  };
  ASSERT_EQ(run("/myif /if load def"), 0);
  for (const char* program : programs) {
    for (const char* call : {"{ PROGRAM }", "{ 0 p 1 }"}) {
      auto outcomeOf = [&](const char* ifText, const char* ifelseText) {
        std::string body = spell(program, ifText, ifelseText);
        std::string text = std::string(call) == "{ PROGRAM }" ? "{ " + body + " }" : "/p { " + body + " } def " + call;
        return outcome(text + " stopped");
      };
      Outcome taken = outcomeOf("if", "ifelse");
      Outcome own = outcomeOf("/if load exec", "/ifelse load exec");
      for (const char* op : {"if", "ifelse"}) respell(&own, std::string("/") + op + " load exec", op);
      expectSame(taken, own, std::string(program) + " in " + call);
      // Through a name of its own, and the operator itself in the body.
      expectSame(outcomeOf("myif", "ifelse"), outcomeOf("/myif load exec", "ifelse"), std::string(program) + " as myif");
    }
  }
  // With the operand stack about full the pushes would grow it: the
  // outcome is still the operator's, filler aside.
  for (int room = 0; room <= 4; ++room) {
    auto outcomeOf = [&](const std::string& ifelse) {
      EXPECT_EQ(run("clear"), 0);
      std::string fill = std::to_string(feOperandStack->cap - 1 - room);
      return withoutFill(
          outcome("{ " + fill + " { 0 } repeat true { 1 } { 2 } " + ifelse + " count " + fill + " sub } stopped"));
    };
    expectSame(outcomeOf("ifelse"), outcomeOf("/ifelse load exec"), "room " + std::to_string(room));
  }
}

// A body changed while it runs, ahead of the element being stepped or
// behind it, and a name bound again inside the procedure it names: each
// later step reads the body and the binding as they are by then, however
// the procedure was called.
TEST_F(ExecQuickTest, BodiesChangedWhileTheyRunAreReadAsTheyStand) {
  expectStacksInEveryForm({
      {"/p { /p load 8 /mul cvx put 2 3 add } def", "p p", "6 6"},
      {"/p { 1 /p load 0 5 put } def", "p p", "1 5"},
      {"/p { /p load 7 [ 7 ] putinterval 1 2 } def", "p", "7 2"},
      {"/p { 4 5 /p load 9 2 getinterval astore pop 1 2 } def", "p", "4 5"},
      {"/p { /p load 6 /q cvx put 1 2 } def /q { 9 } def", "p p", "9 2 9 2"},
      {"/f { /f { 2 } def 1 } def", "f f", "1 2"},
      {"/p { userdict /p 5 put 1 2 } def", "p p", "1 2 5"},
      {"/p { /p 5 def 1 2 } def", "p p", "1 2 5"},
      {"/p { /p 5 store 1 2 } def", "p p", "1 2 5"},
      {"/f { /f { 2 } bind def 1 f } def", "f", "1 2"},
      {"/g { << >> begin /add /sub load def 5 3 add end } def", "g", "2"},
      {"/g { 5 3 add << /add /mul load >> begin 5 3 add end 5 3 add } def", "g g", "8 15 8 8 15 8"},
      {"/b { 1 add /b load 1 /sub cvx put } def", "10 3 /b load repeat", "9"},
      {"/b { 1 add /b load 1 /sub cvx put } def", "10 1 1 3 { pop b } for", "9"},
      {"/p { /x 1 def x /x 2 def x /x { 3 } def x } def", "p p", "1 2 3 1 2 3"},
      {"/p { /p load 6 /nosuchname cvx put 1 2 } def", "{ p } stopped", "true"},
      {"/p { [ /mul cvx ] /p load 13 1 getinterval copy pop 2 3 add } def", "p p", "6 6"},
      {"/q { add /q load 0 /sub cvx put } def", "0 [ 1 2 3 ] /q load forall", "-4"},
      {"/q { exch pop add /q load 2 /mul cvx put } def", "1 << /a 2 /b 2 >> /q load forall", "6"},
      {"/n { /n { 10 add } def 1 add } def", "0 3 { n } repeat", "21"},
      {"/l { 1 add dup 3 ge { /l load 0 /exit cvx put } if } def", "0 { l } loop", "3"},
  }, false);
  // The error a changed body raises names the new element, with the rest
  // of the body still on the execution stack.
  expectRaised("/p { /p load 6 /nosuchname cvx put 1 2 } def", "{ p 3 } stopped", FE_UNDEFINED, "/undefined",
               "nosuchname", "{3 } {2 } --recorderror-- ]");
}

// A body run a few times is read from what it was taken apart into: once
// an element changes kind, or a name comes to find a value, an operator or a
// procedure in place of another, or finds it under a dictionary begun on
// every call, the body must run as it stands.
TEST_F(ExecQuickTest, BodiesRunOftenRunAsTheyStandAfterAChange) {
  expectStacksInEveryForm({
      {"/p { 1 2 add } def", "3 { p } repeat /p load 1 /sub cvx put p", "3 5"},
      {"/p { 5 add } def", "0 3 { p } repeat /p load 1 /dup cvx put p", "15 5 5"},
      {"/p { 1 add } def", "0 3 { p } repeat /p load 1 7 put p", "3 1 7"},
      {"/n { add } def", "1 2 3 4 3 { n } repeat /n 7 def n /n { mul } def n", "70"},
      {"/q { 2 } def /p { q q add } def", "3 { p } repeat /q { 5 } def p /q 3 def p", "4 4 4 10 6"},
      {"/q { 2 } def /p { q q add } def", "3 { p } repeat /q /dup load def 1 p", "4 4 4 1 2"},
      {"/x 3 def /p { x x mul } def", "0 4 { p add 1 dict begin /x 2 def p end add } repeat", "52"},
      {"/p { 0 } def", "0 1 1 4 { /p load 0 3 -1 roll put p add } for", "10"},
      {"/p { 1 exch sub } def", "3 { 10 p } repeat", "-9 -9 -9"},
  }, true);
  // A quick form that declines inside such a body is raised from the
  // operator's own entry, with the rest of the body under it.
  expectRaised("/p { 1 exch sub 2 } def 3 { 10 p pop pop } repeat", "{ (a) p 3 } stopped", FE_TYPECHECK, "/typecheck",
               "--sub--", "{3 } {2 } --recorderror-- ]");
}

// Small bodies are kept back and handed out again: one reused must read as
// new, whatever the body before it held.
TEST_F(ExecQuickTest, ReusedSmallBodiesStartEmpty) {
  ASSERT_EQ(run("6 { (abcdefghijklmnop) pop [ 1 2 3 ] pop } repeat 5 string 3 array 17 string length"), 0);
  EXPECT_EQ(stack(), "(\\0\\0\\0\\0\\0) [-null- -null- -null- ] 17");
}

}  // namespace
