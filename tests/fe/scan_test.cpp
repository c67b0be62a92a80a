/*
 * Turns source text into a flat line of printed tokens and compares it with the line expected. The
 * helper tokens wraps a text in a string object, tokensOf pulls tokens from any source until it
 * ends or fails, and form prints each token so that integers and reals can be told apart. Most
 * tests are tables of such pairs, from plain names up to infix expressions, macros and files.
 * Messages go to a static list that set-up empties. Tear-down clears the operand stack before it
 * closes the scanner and the file layer, then hands over to the base fixture.
 */
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/translate.h"
#include "fe/file.h"
#include "fe/infix.h"
#include "fe/macro.h"
#include "fe/scan.h"
#include "fe_fixture.h"

namespace {

class FeScan : public FeTest {
 protected:
  void SetUp() override {
    FeTest::SetUp();
    feFileInit();
    // The lambda captures nothing, so it reaches the list through the static function messages().
    feSeams.message = [](const char* text) { messages().push_back(text); };
    messages().clear();
  }
  void TearDown() override {
    // Some tests end with objects still on the stack, for example after an error inside a
    // procedure. They are released while the layers below are still open.
    feStackClear(feOperandStack);
    feScanClose();
    feFileClose();
    FeTest::TearDown();
  }
  static std::vector<std::string>& messages() {
    // The list outlives each test, which is why set-up has to clear it.
    static std::vector<std::string> m;
    return m;
  }
  // Integers marked i, reals r, strings with their bytes as they are.
  std::string form(const FeObj* v, bool inner = false) {
    char num[32];
    switch (feTypeOf(v)) {
      case FeType::Int: return std::to_string(v->i) + (inner ? "" : "i");
      case FeType::Real:
        // Ten digits are needed to tell 2147483648 from its neighbours; the default six would
        // print 2.14748e+09.
        std::snprintf(num, sizeof num, "%.10g", v->r);
        return std::string(num) + (inner ? "" : "r");
      case FeType::String: return "(" + feTestText(v) + ")";
      case FeType::Array: {
        std::string out = feIsExec(v) ? "{" : "[";
        for (int32_t k = 0; k < v->len; ++k) out += (k ? " " : "") + form(feArrayAt(v, k), true);
        return out + (feIsExec(v) ? "}" : "]");
      }
      default: return printed(v, 1);
    }
  }
  // Every token of the source in its "==" form (integers marked i, reals
  // r), then "!<code>" when reading stopped with an error.
  std::string tokensOf(FeObj* src) {
    std::string out;
    for (;;) {
      FeObj t;
      int rc = feScanNext(src, &t);
      // The end of the source is the normal way out and adds nothing to the text, so an empty
      // source gives an empty line.
      if (rc == FE_EOF) break;
      // The separator goes in before the error check, so an error after a token stands apart from
      // it: "a}" gives "a !260".
      if (!out.empty()) out += " ";
      if (rc) return out + "!" + std::to_string(rc);
      out += form(&t);
      // The caller owns each token it reads. After an error there is no token to free, which is
      // why the return above comes first.
      feFree(&t);
    }
    return out;
  }
  std::string tokens(const char* text) {
    FeObj s = feTestStr(text);
    std::string out = tokensOf(&s);
    feFree(&s);
    return out;
  }
  std::string tempPath(const char* name) {
    return std::string(::testing::TempDir()) + "/" + name + std::to_string(::getpid());
  }
  std::string writeTemp(const char* name, const std::string& bytes) {
    std::string path = tempPath(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
};

struct Case {
  const char* text;
  const char* want;
};

TEST_F(FeScan, TokenTable) {
  // The \0 in the second row ends the C literal, so the f behind it does not reach the scanner. In
  // a hex string an odd last digit counts as the high half of a byte: the lone 4 becomes 0x40,
  // which is "@". A stray closing parenthesis is no error but reads as APP, the token that ends a
  // call, while a stray closing brace is a syntax error, 260.
  const Case cases[] = {
      {"abc /abc", "abc /abc"},
      {" a\tb\r\nc\fd,e\0f", "a b c d e"},
      {"a % comment ) here\nb", "a b"},
      {"(text) (a(b)c) ()", "(text) (a(b)c) ()"},
      {") [ ] << >>", "APP [ ] << >>"},
      {"{1 {2} x}", "{1 {2} x}"},
      {"a}", "a !260"},
      {"}", "!260"},
      {"{1 2", "!260"},
      {"> 1", "!260"},
      {">x", "!260"},
      {"<41 42 4> <> <4a4B>", "(AB@) () (JK)"},
      {"<41 g>", "!260"},
      {"<41", "!260"},
      {"a/b/c", "a /b /c"},
      {"a[b]c", "a [ b ] c"},
      {"a{b}c", "a {b} c"},
      {"a<41>", "a (A)"},
      {"\xa6 \xa8 \xab \xac \xad \xae", "LOAD xop mark xmark exec DUPLOAD"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.want) << c.text;
}

TEST_F(FeScan, Numbers) {
  // Numbers with a base keep their low 32 bits, so 16#FFFFFFFF is -1 and 16#100000001 is 1. Plain
  // decimals outside -2147483647 to 2147483647 become reals, even -2147483648, which would fit. A
  // missing mantissa counts as 1, so E2 is 100. Whatever breaks the number grammar, such as a
  // signed base or a base of 1 or 37, is read as a name.
  const Case cases[] = {
      {"12 -7 +3 0", "12i -7i 3i 0i"},
      {"1. .5 1e3 E2 e5 -e2 .", "1r 0.5r 1000r 100r 100000r -100r 0r"},
      {"8#17 16#FF 16#ff 2#1010 36#z", "15i 255i 255i 10i 35i"},
      {"16#FFFFFFFF 16#100000001", "-1i 1i"},
      {"-8#17 1#0 37#1 8#18 8# 1.2.3 + - 1e 1e+ -x", "-8#17 1#0 37#1 8#18 8# 1.2.3 + - 1e 1e+ -x"},
      {"2147483647 -2147483647", "2147483647i -2147483647i"},
      {"2147483648 -2147483648", "2147483648r -2147483648r"},
      {"1.5e-3 2.25E+1", "0.0015r 22.5r"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.want) << c.text;

  // Far beyond any range: a real, never an overflowing conversion.
  std::string big(400, '9');
  FeObj v;
  ASSERT_TRUE(feScanNumber(big.data(), static_cast<int32_t>(big.size()), &v));
  EXPECT_TRUE(feIs(&v, FeType::Real));
  // Four hundred nines exceed the largest double, about 1.8e308, so the value becomes infinity.
  EXPECT_TRUE(std::isinf(v.r));
  // The opposite end: an exponent this small gives zero and still counts as a number. The length 8
  // covers the whole text.
  ASSERT_TRUE(feScanNumber("1e-99999", 8, &v));
  EXPECT_EQ(v.r, 0.0);
}

TEST_F(FeScan, StringEscapes) {
  // An octal escape takes at most three digits, so \1010 is "A" followed by "0", and it keeps the
  // low 8 bits, so \401 is 1. A backslash before a line end removes both, and before a letter
  // without a meaning it just disappears, as in \d and \q.
  const Case cases[] = {
      {R"((a\nb\tc\\d\)e\(f))", "(a\nb\tc\\d)e(f)"},
      {R"((\101\1010\7x\401))", "(AA0\ax\x01)"},
      {"(one\\\ntwo\\\rthree)", "(onetwothree)"},
      {R"((\* \+ \- \@ \d \q \b\f\r))", "(\xb0 \xb1 \xad \xd8 d q \b\f\r)"},
      {"(a \"b\" c)", "(a \"b\" c)"},
      {"(abc", "!260"},
      {"(abc\\", "!260"},
      {"/(a(b)c) /(x)", "(a(b)c) (x)"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.want) << c.text;
}

TEST_F(FeScan, OverlongStringIsLimitcheck) {
  // A string of exactly the maximum length still passes. The second text is 23 characters longer
  // and fails, and its message quotes just the first 20 characters of the string.
  std::string text = "(" + std::string(FE_SCAN_STRING_MAX, 'x') + ")";
  EXPECT_EQ(tokens(text.c_str()), "(" + std::string(FE_SCAN_STRING_MAX, 'x') + ")");
  text = "(0123456789abcdefghijKLM" + std::string(FE_SCAN_STRING_MAX, 'x') + ")";
  EXPECT_EQ(tokens(text.c_str()), "!270");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "SString too long [0123456789abcdefghij...]");
}

TEST_F(FeScan, LiteralsAreTranslatedUnlessSlashed) {
  static const XlatePair pairs[] = {{"Open", "Ouvrir"}, {"Save", "Enregistrer"}};
  translateLoadPairs(pairs);
  bool old = translateSetLiteral(true);
  // Translation looks at the words before trailing dots and keeps the dots, so "Save..." becomes
  // "Enregistrer...". A slash before the string leaves it as written, and so does a string that
  // has no pair.
  EXPECT_EQ(tokens("(Open) /(Open) (Save...) (Other)"), "(Ouvrir) (Open) (Enregistrer...) (Other)");
  translateSetLiteral(false);
  EXPECT_EQ(tokens("(Open)"), "(Open)");
  // The setting is global, so the value found at the start is put back for later tests.
  translateSetLiteral(old);
  translateClose();
  for (const char* block : {"xlate-str", "xlate-buf"}) {
    void* data = nullptr;
    int32_t size = 0;
    translateSeams.getBlock(block, &data, &size);
    uFree(&data);
  }
}

TEST_F(FeScan, MemberAccessAndCalls) {
  // One piece of source can yield several tokens: obj:size reads as obj, then /size, then LOAD. In
  // a call the name turns literal and a mark follows it, so that APP finds both the procedure and
  // the start of its arguments. A name that begins with a slash keeps its colon and stays one
  // token.
  const Case cases[] = {
      {"obj:size", "obj /size LOAD"},
      {"obj::draw", "obj /draw DUPLOAD"},
      {"/obj:size", "/obj:size"},
      {"a:b:c", "a /b LOAD /c LOAD"},
      {"a:b}", "a /b LOAD !260"},
      {"p:3", "p 3i LOAD"},
      {"f(x, y)", "/f mark x y APP"},
      {"f()", "/f mark APP"},
      {"g(f(1))", "/g mark /f mark 1i APP APP"},
      {"{a:b f(1)}", "{a /b LOAD /f mark 1 APP}"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.want) << c.text;
}

TEST_F(FeScan, SameStringScansTheSameTwice) {
  // The codes pushed back between tokens must not land in the shared text.
  for (const char* text : {"a:b", "f(x)", "//(1+2)", "o::m(2)"}) {
    FeObj s = feTestStr(text);
    // These are plain struct copies that take no reference of their own, so s alone is freed.
    // Reading moves each copy along but leaves s at the start of the text.
    FeObj first = s, second = s;
    std::string a = tokensOf(&first);
    std::string b = tokensOf(&second);
    EXPECT_EQ(a, b) << text;
    EXPECT_EQ(feTestText(&s), text);
    feFree(&s);
  }
}

TEST_F(FeScan, ImmediateLookup) {
  FeObj k = feTestName("width"), v = feTestInt(42);
  ASSERT_EQ(feDictDef(&k, &v), 0);
  // Two slashes replace the name by its value while scanning, so the token is the integer 42 and
  // not a name. An undefined name therefore fails at once, before anything runs.
  EXPECT_EQ(tokens("//width /width width"), "42i /width width");
  EXPECT_EQ(tokens("//nothing"), "!265");
}

TEST_F(FeScan, InfixExamples) {
  // An infix expression becomes a procedure in postfix order followed by exec. A leading minus
  // binds tighter than the power operator, so -a ** 2 squares the negated value. For n -= 2 with n
  // = 5 the stack goes /n 2, then /n 2 /n after index, /n 2 5 after load, /n 5 2 after exch and /n
  // 3 after sub, which is what store needs.
  const Case cases[] = {
      {"//(a + b * c)", "{a b c mul add} exec"},
      {"//(x = y + 1)", "{/x y 1 add store} exec"},
      {"//(-a ** 2)", "{a neg 2 pow} exec"},
      {"//(p:x)", "{p /x get} exec"},
      {"//(f(a + 1))", "{/f mark a 1 add APP} exec"},
      {"//({a; b})", "{{a b}} exec"},
      {"//(1 + 2 * 3)", "{1 2 3 mul add} exec"},
      {"//((1 + 2) * 3)", "{1 2 add 3 mul} exec"},
      {"//(a - b - c)", "{a b sub c sub} exec"},
      {"//(!a && b || c != d)", "{a not b and c d ne or} exec"},
      {"//(n += 2)", "{/n 2 1 index load add store} exec"},
      {"//(n -= 2)", "{/n 2 1 index load exch sub store} exec"},
      {"//([1; 2])", "{[ 1 2 ]} exec"},
      {"//(f())", "{/f mark APP} exec"},
      {"//('k)", "{/k} exec"},
      {"//(\"Open\" + s)", "{(Open) s add} exec"},
      {"//(a <= 16#FF % 2.5)", "{a 255 2.5 mod le} exec"},
      {"{//(1+2)} x", "{{1 2 add} exec} x"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.want) << c.text;
}

TEST_F(FeScan, InfixErrors) {
  const Case cases[] = {
      {"//(1 +)", "!-4135"},
      {"//(1 + )", "!-4135"},
      {"//(a b)", "!260"},
      {"//(a \"s\")", "!260"},
      {"//(f(a, b))", "!-1"},
      {"//(a ~ b)", "!-1"},
      {"//(* a)", "!-4135"},
      {"//(1 + 2", "!260"},
      {"//(a:)", "!-4135"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tokens(c.text), c.want) << c.text;
    EXPECT_EQ(feStackDepth(feOperandStack), 0) << c.text;  // the compiler's mark is gone too
  }
  // 31 open operators fit, the 32nd does not.
  std::string deep = "//(" + std::string(31, '(') + "1" + std::string(31, ')') + ")";
  EXPECT_EQ(tokens(deep.c_str()), "{1} exec");
  deep = "//(" + std::string(32, '(') + "1" + std::string(32, ')') + ")";
  EXPECT_EQ(tokens(deep.c_str()), "!-1");
}

TEST_F(FeScan, DeepNestingIsLimitcheck) {
  std::string text(10000, '{');
  EXPECT_EQ(tokens(text.c_str()), "!270");
  // Nesting to exactly the maximum depth is still one valid token.
  std::string ok = std::string(FE_SCAN_MAX_DEPTH, '{') + std::string(FE_SCAN_MAX_DEPTH, '}');
  FeObj s = feTestStr(ok.c_str()), t;
  EXPECT_EQ(feScanNext(&s, &t), 0);
  feFree(&t);
  feFree(&s);
}

TEST_F(FeScan, ErrorInsideProcedureLeavesTokens) {
  EXPECT_EQ(tokens("{1 2 >"), "!260");
  // The elements of an unfinished procedure gather on the operand stack, and the error leaves them
  // there: 1 below, 2 on top. A failed infix expression, by contrast, leaves the stack empty.
  ASSERT_EQ(feStackDepth(feOperandStack), 2);
  EXPECT_EQ(form(feStackPeek(feOperandStack, 0)), "2i");
}

TEST_F(FeScan, BinaryTokens) {
  // The pieces hold NUL bytes, at which a literal without a length would end, so their sizes are
  // given. Values of several bytes come low byte first: 00 80 after the lead byte reads as -32768.
  const std::string text = std::string("\x84\xfe\xff\xff\xff", 5) + std::string("\x86\x00\x80", 3) + "\x88\xff" +
                           std::string("\x8e\x02hi", 4) + std::string("\x8f\x03\x00" "abc", 6) +
                           std::string("\xa0\x00\x00\x00\x00\x00\x00\xf8\x3f", 9);
  FeObj s;
  ASSERT_EQ(feMakeString(&s, text.data(), static_cast<int32_t>(text.size())), 0);
  EXPECT_EQ(tokensOf(&s), "-2i -32768i -1i (hi) (abc) 1.5r");
  feFree(&s);
  // Each text stops before the bytes its lead byte calls for. The second announces five characters
  // and has two.
  for (const char* cut : {"\x84\x01\x02", "\x8e\x05hi", "\xa0\x01"}) EXPECT_EQ(tokens(cut), "!273");
}

TEST_F(FeScan, Macros) {
  // A later definition replaces an earlier one, so WIDTH is 14. The value runs from the first
  // character after the blanks to the line end, which keeps the trailing space of NAME but not the
  // carriage return. Lines that define nothing, and a name of 256 characters, do not make the
  // include fail.
  std::string path = writeTemp("macros", "#define WIDTH 12\n#define NAME  two words \r\n"
                                         "not a definition\n#define WIDTH 14\n#define " +
                                             std::string(256, 'N') + " 1\n#define LONG " + std::string(256, 'v') +
                                             "\n");
  std::string logged;
  ASSERT_EQ(feMacroInclude(path.data(), static_cast<int32_t>(path.size())), 0);
  EXPECT_EQ(tokens("#WIDTH /#NAME"), "14i /two words ");
  EXPECT_EQ(tokens("#UNDEFINED"), "!-1");
  // A value of 256 characters is too long to be used, and the lookup gives the same code as for an
  // unknown macro.
  EXPECT_EQ(tokens("#LONG"), "!-1");
  // The definitions were read in by the include, so the file is no longer needed.
  std::remove(path.c_str());
  std::string missing = tempPath("nomacros");
  EXPECT_EQ(feMacroInclude(missing.data(), static_cast<int32_t>(missing.size())), FE_INVALIDFILENAME);
}

TEST_F(FeScan, TokenOperator) {
  FeObj s = feTestStr(" a:b rest");
  ASSERT_EQ(feOpToken(&s), 0);
  // On success the operator leaves the rest of the source, the token and a true flag, with the
  // flag on top.
  ASSERT_EQ(feStackDepth(feOperandStack), 3);
  EXPECT_EQ(form(feStackPeek(feOperandStack, 1)), "a");
  FeObj rest = *feStackPeek(feOperandStack, 2);
  feStackClear(feOperandStack);
  (void)rest;
  // Reading the rest again and again continues after the token.
  FeObj cur;
  feDup(&s, &cur);
  std::string seen;
  for (;;) {
    ASSERT_EQ(feOpToken(&cur), 0);
    // The operator has pushed a view of its own for the rest, so the old one is released before
    // the pop below fills cur again.
    feFree(&cur);
    FeObj flag;
    fePopOpStack(&flag);
    // At the end of the source the flag is false and comes alone, so there is no token or rest to
    // pop.
    if (!feValBool(&flag)) break;
    FeObj tok;
    fePopOpStack(&tok);
    seen += form(&tok) + " ";
    feFree(&tok);
    fePopOpStack(&cur);
  }
  // The rest also carries tokens still waiting to be read: after a come /b and LOAD, before the
  // scan moves on to the next word.
  EXPECT_EQ(seen, "a /b LOAD rest ");
  EXPECT_EQ(feTestText(&s), " a:b rest");
  FeObj n = feTestInt(1);
  // An integer is not something tokens can be read from.
  EXPECT_EQ(feOpToken(&n), FE_UNIMPLEMENTED);
  feFree(&s);
}

TEST_F(FeScan, FileSourceReadsAndCloses) {
  std::string path = writeTemp("src", "a:b f(1) {x}\r\n%c\n(s)");
  FeObj f;
  ASSERT_EQ(feFileOpen(path.data(), static_cast<int32_t>(path.size()), 'r', &f), 0);
  EXPECT_EQ(tokensOf(&f), "a /b LOAD /f mark 1i APP {x} (s)");
  // Reaching the end closes the file by itself. The object is still held at this point but no
  // longer has a handle.
  EXPECT_EQ(feFileHandle(&f), nullptr);
  feFree(&f);
  std::remove(path.c_str());
}

}  // namespace
