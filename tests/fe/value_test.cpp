/*
 * Checks the FE value layer: how objects are built and flagged, compared, hashed, printed, named
 * by type and turned into strings or names. Results come back through out parameters with 0 for
 * success, and tables pair an input with its expected text or code. Strings, arrays and
 * dictionaries share counted bodies, so the tests release them with feFree, while numbers,
 * booleans, marks and names need no release. Hooks in feSeams and feInstOps stand in for the
 * operator names, class names and interrupt polling that printing asks for.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

#include "fe_fixture.h"

namespace {

class FeValue : public FeTest {};

TEST_F(FeValue, ScalarConstructorsFillTheWholeFlagsWord) {
  FeObj v;
  struct Case {
    std::function<void(FeObj*)> make;
    uint16_t flags;
  } cases[] = {
      {[](FeObj* o) { feMakeNull(o); }, 0x101},  {[](FeObj* o) { feMakeBool(o, 7); }, 0x102},
      {[](FeObj* o) { feMakeMark(o); }, 0x103},  {[](FeObj* o) { feMakeNameIdx(o, 3); }, 0x105},
      {[](FeObj* o) { feMakeInt(o, -1); }, 0x107}, {[](FeObj* o) { feMakeReal(o, 2.5); }, 0x108},
      {[](FeObj* o) { feMakeOpIdx(o, 9); }, 0x10B},
  };
  for (auto& c : cases) {
    // The object is filled with 0xEE first, so a flag bit that a constructor fails to write shows
    // up in the comparison.
    std::memset(&v, 0xEE, sizeof v);
    c.make(&v);
    EXPECT_EQ(v.flags, c.flags);
  }
  feMakeBool(&v, 7);
  // A truth value of 7 reads back as 1, so callers may compare booleans by value.
  EXPECT_EQ(feValBool(&v), 1);
  FeObj s = feTestStr("x"), x;
  EXPECT_EQ(s.flags, 0x004);
  ASSERT_EQ(feMakeNameX(&x, "start"), 0);
  // An executable name differs from the literal 0x105 in the table by the bit 0x10 alone.
  EXPECT_EQ(x.flags, 0x115);
  feFree(&s);
}

TEST_F(FeValue, EqualityAcrossTypes) {
  FeObj arr, view1, view2, other;
  ASSERT_EQ(feMakeArray(&arr, nullptr, 4), 0);
  // view1 covers two elements from index 1 and view2 all four, yet the table expects them to be
  // equal: arrays compare by shared body, not by range or contents. Two separate bodies of four
  // nulls differ.
  ASSERT_EQ(feGetInterval(&arr, 1, 2, &view1), 0);
  ASSERT_EQ(feGetInterval(&arr, 0, 4, &view2), 0);
  ASSERT_EQ(feMakeArray(&other, nullptr, 4), 0);
  FeObj abc = feTestStr("abc"), abc2 = feTestStr("abc"), abd = feTestStr("abd");
  FeObj nabc = feTestName("abc"), nabd = feTestName("abd");
  FeObj unknown = feTestStr("never-interned-text");
  FeObj one = feTestInt(1), two = feTestInt(2), real1, real15, null1, null2, mark, t1, t2;
  feMakeReal(&real1, 1.0);
  feMakeReal(&real15, 1.5);
  feMakeNull(&null1);
  feMakeNull(&null2);
  feMakeMark(&mark);
  feMakeBool(&t1, 1);
  feMakeBool(&t2, 1);
  // Taken after the last name is made, so a later rise can only come from the comparisons. The
  // text of unknown has no name yet, which makes its row the one that would add an entry if
  // comparing interned strings.
  uint32_t namesBefore = feNames.count;

  struct Case {
    const FeObj *a, *b;
    bool equal;
    const char* what;
  } cases[] = {
      {&one, &real1, true, "1 eq 1.0"},         {&real1, &one, true, "1.0 eq 1"},
      {&one, &two, false, "1 ne 2"},            {&real15, &one, false, "1.5 ne 1"},
      {&abc, &abc2, true, "same bytes"},        {&abc, &abd, false, "other bytes"},
      {&abc, &nabc, true, "string eq name"},    {&nabc, &abc, true, "name eq string"},
      {&abc, &nabd, false, "string ne name"},   {&unknown, &nabc, false, "unknown text"},
      {&nabc, &nabd, false, "names"},           {&view1, &view2, true, "two views"},
      {&arr, &other, false, "two bodies"},      {&null1, &null2, true, "nulls"},
      {&null1, &mark, false, "null ne mark"},   {&t1, &t2, true, "booleans"},
      {&t1, &one, false, "true ne 1"},          {&one, &abc, false, "int ne string"},
  };
  // feEq answers 0 for equal, as strcmp does, hence the comparison with 0 before matching the
  // expected truth value.
  for (const Case& c : cases) EXPECT_EQ(feEq(c.a, c.b) == 0, c.equal) << c.what;
  EXPECT_EQ(feNames.count, namesBefore) << "comparing must not intern";
  for (FeObj* o : {&arr, &view1, &view2, &other, &abc, &abc2, &abd, &unknown}) feFree(o);
}

TEST_F(FeValue, HashKeepsEqualNumbersTogetherAndNeverTrapsOnReals) {
  FeObj one = feTestInt(1), real1, neg;
  feMakeReal(&real1, 1.0);
  feMakeReal(&neg, -3.9);
  uint32_t h1, h2, h3;
  feHash(&one, &h1);
  feHash(&real1, &h2);
  feHash(&neg, &h3);
  // 1 and 1.0 compare equal, so they must hash alike or a lookup by one would miss an entry stored
  // under the other.
  EXPECT_EQ(h1, h2);
  // The hash of a real drops the fraction towards zero: -3.9 becomes -3, not -4.
  EXPECT_EQ(static_cast<int32_t>(h3), -3);
  // None of these fits a 32-bit integer, and a plain C++ conversion of such a value is undefined.
  // The hash value is left open here; success is what counts.
  for (double d : {1e300, -1e300, std::nan(""), std::numeric_limits<double>::infinity()}) {
    FeObj r;
    feMakeReal(&r, d);
    EXPECT_EQ(feHash(&r, &h1), 0);
  }
  FeObj s1 = feTestStr("a"), s2 = feTestStr("a"), m;
  feMakeMark(&m);
  feHash(&s1, &h1);
  feHash(&s2, &h2);
  EXPECT_NE(h1, h2) << "strings hash by body id";
  feHash(&m, &h3);
  EXPECT_EQ(h3, 124u);
  feFree(&s1);
  feFree(&s2);
}

TEST_F(FeValue, PrintFormsInBothModes) {
  // This hook ignores the index it is given, so any operator prints as add.
  feSeams.opName = [](uint16_t, const char** text, int32_t* n) {
    *text = "add";
    *n = 3;
    return true;
  };
  feInstOps.className = [](void*) { return "line"; };
  FeObj proc, elems[3], dict;
  elems[0] = feTestInt(1);
  elems[1] = feTestStr("a");
  elems[2] = feTestName("b");
  ASSERT_EQ(feMakeArray(&proc, elems, 3), 0);
  // The executable flag is what turns the brackets into braces: proc prints as {1 (a) /b }, while
  // the empty literal array prints as [].
  proc.flags |= FE_EXEC;
  ASSERT_EQ(feMakeDict(&dict, 0), 0);
  char dictText[64];
  // The printed form of a dictionary holds the address of its body in upper-case hex, so the
  // expected text can only be built at run time.
  std::snprintf(dictText, sizeof dictText, "-dictionary [data:%lX]-",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(dict.dict)));

  FeObj null, mark, t, f, str, lit, exe, i, r, big, op, file, inst, empty;
  feMakeNull(&null);
  feMakeMark(&mark);
  feMakeBool(&t, 1);
  feMakeBool(&f, 0);
  // Mode 0 writes these bytes raw. Mode 1 adds the outer parentheses and escapes: tab as \t, byte
  // 013 as \13 without its leading zero, byte 310 as \310, and inner parentheses with a backslash.
  str = feTestStr("a\tb\013\310(\\)");
  lit = feTestName("abc");
  ASSERT_EQ(feMakeNameX(&exe, "abc"), 0);
  feMakeInt(&i, -42);
  feMakeReal(&r, 1.5);
  feMakeReal(&big, 1e20);
  feMakeOpIdx(&op, 0);
  file = FeObj{};
  // Only the flags are set and the body stays null, because these two forms are printed from the
  // type and the class name hook.
  file.flags = 0x00C;
  inst = FeObj{};
  inst.flags = 0x006;
  ASSERT_EQ(feMakeArray(&empty, nullptr, 0), 0);

  struct Case {
    const FeObj* v;
    const char* mode0;
    const char* mode1;
  } cases[] = {
      {&null, "--nostringvalue--", "-null-"},
      {&mark, "--nostringvalue--", "-mark-"},
      {&t, "true", "true"},
      {&f, "false", "false"},
      {&str, "a\tb\013\310(\\)", "(a\\tb\\13\\310(\\))"},
      {&lit, "abc", "/abc"},
      {&exe, "abc", "abc"},
      {&i, "-42", "-42"},
      {&r, "1.5", "1.5"},
      {&big, "1e+20", "1e+20"},
      {&proc, "--nostringvalue--", "{1 (a) /b }"},
      {&empty, "--nostringvalue--", "[]"},
      {&dict, "--nostringvalue--", dictText},
      {&op, "add", "--add--"},
      {&file, "--nostringvalue--", "-filestream-"},
      {&inst, "--nostringvalue--", "-line-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printed(c.v, 0), c.mode0);
    EXPECT_EQ(printed(c.v, 1), c.mode1);
  }
  // Clears the class name hook so that later tests start with no class behind instances.
  feInstOps = FeInstOps{};
  for (FeObj* o : {&proc, &dict, &str, &empty}) feFree(o);
}

TEST_F(FeValue, PrintStopsOnInterrupt) {
  // Static, so that a lambda without captures can count in it. It keeps its value between runs of
  // the test, hence the reset below.
  static int polls;
  polls = 0;
  feSeams.pollAttn = [] { return ++polls >= 2; };
  FeObj s = feTestStr("a\nb\nc");
  // The first newline polls and goes on; the second poll, at the next newline, stops the print
  // before that newline is written, and no closing parenthesis follows.
  EXPECT_EQ(printed(&s, 1), "(a\\nb");
  feTestOut().clear();
  // The counter is already at 2, so this print is interrupted at its first poll.
  EXPECT_EQ(fePrint(&s, 1), FE_INTERRUPT);

  FeObj a;
  ASSERT_EQ(feMakeArray(&a, nullptr, 4), 0);
  polls = 1;  // the first poll, after the first element, interrupts
  EXPECT_EQ(printed(&a, 1), "[-null- ]") << "the closing bracket still follows";
  feFree(&s);
  feFree(&a);
}

TEST_F(FeValue, PrintOfSelfContainingArrayStopsWithLimitcheck) {
  FeObj a, copy;
  ASSERT_EQ(feMakeArray(&a, nullptr, 1), 0);
  feDup(&a, &copy);
  // The array now holds a counted reference to its own body. Printing would recurse without end if
  // depth were not limited, and counting alone could not free the body while the slot refers to
  // it.
  feArrayPut(&a, 0, &copy);
  feTestOut().clear();
  EXPECT_EQ(fePrint(&a, 1), FE_LIMITCHECK);
  FeObj null;
  feMakeNull(&null);
  feArrayPut(&a, 0, &null);  // break the cycle
  feFree(&a);
}

TEST_F(FeValue, TypeNames) {
  feInstOps.className = [](void*) { return "line"; };
  // Slot 0 stays unused so that the type number in the low digit of the flags is also the index
  // into vals and names.
  FeObj vals[13] = {};
  feMakeNull(&vals[1]);
  feMakeBool(&vals[2], 0);
  feMakeMark(&vals[3]);
  // Setting the flags by hand is enough here, since the type name comes from the flags, and for an
  // instance from the class name: line gives linetype.
  vals[4].flags = 0x004;
  feMakeNameIdx(&vals[5], 1);
  vals[6].flags = 0x006;
  feMakeInt(&vals[7], 5);
  feMakeReal(&vals[8], 1);
  vals[9].flags = 0x009;
  vals[10].flags = 0x00A;
  feMakeOpIdx(&vals[11], 0);
  vals[12].flags = 0x00C;
  const char* names[13] = {nullptr,     "nulltype",  "booleantype", "marktype",     "stringtype",
                           "nametype",  "linetype",  "integertype", "realtype",     "dicttype",
                           "arraytype", "operatortype", "filetype"};
  for (int t = 1; t <= 12; ++t) {
    FeObj n;
    ASSERT_EQ(feType(&vals[t], &n), 0);
    EXPECT_EQ(n.flags, 0x115) << names[t];
    const char* text;
    int32_t len;
    feValNameStr(&n, &text, &len);
    EXPECT_EQ(std::string(text, len), names[t]);
  }
  FeObj bad{}, n;
  bad.flags = 0x10E;
  ASSERT_EQ(feType(&bad, &n), 0);
  const char* text;
  int32_t len;
  feValNameStr(&n, &text, &len);
  EXPECT_EQ(std::string(text, len), "???");
  feInstOps = FeInstOps{};
}

TEST_F(FeValue, CvsTexts) {
  FeObj arr, t, name = feTestName("abc"), s = feTestStr("str"), i = feTestInt(-42), r, big, null;
  ASSERT_EQ(feMakeArray(&arr, nullptr, 2), 0);
  feMakeBool(&t, 1);
  feMakeReal(&r, 0.5);
  feMakeReal(&big, 1e100);
  feMakeNull(&null);
  // The fallback text for types without a string form is --nostringval-- here, while printing in
  // mode 0 uses --nostringvalue--. The two spellings are not interchangeable.
  struct Case {
    const FeObj* v;
    const char* text;
  } cases[] = {{&t, "true"},  {&s, "str"},  {&name, "abc"},    {&i, "-42"},
               {&r, "0.5"}, {&big, "1e+100"}, {&arr, "--nostringval--"}, {&null, "--nostringval--"}};
  for (const Case& c : cases) {
    FeObj out;
    // With no target a new string is made, which the caller must free.
    ASSERT_EQ(feCvs(c.v, nullptr, &out), 0);
    EXPECT_EQ(feTestText(&out), c.text);
    EXPECT_FALSE(feIsExec(&out));
    feFree(&out);
  }
  feFree(&arr);
  feFree(&s);
}

// Numbers are written without printf; the text must be printf's %d and %g.
TEST_F(FeValue, CvsWritesNumbersAsPrintfDoes) {
  // The smallest value is written as a subtraction because 2147483648 does not fit an int, so its
  // negation would not be an int either.
  const int32_t ints[] = {0, 7, -1, 12345, 2147483647, -2147483647 - 1};
  const double reals[] = {0.0,    -0.0,   0.5,      1.0 / 3,  123456.0, 1234567.0, 1e-4,   1e-5,
                          -2.5e-7, 1e100, 5e-324, 0.1 + 0.2, 999999.5, 1e21,    std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), std::nan("")};
  auto check = [](const FeObj* v, const char* expected) {
    FeObj out;
    ASSERT_EQ(feCvs(v, nullptr, &out), 0);
    EXPECT_EQ(feTestText(&out), expected);
    feFree(&out);
  };
  char text[64];
  for (int32_t i : ints) {
    std::snprintf(text, sizeof text, "%d", i);
    FeObj v = feTestInt(i);
    check(&v, text);
  }
  auto checkReal = [&](double r) {
    // The C library supplies the expected text, so rounding and the choice between plain and
    // exponent form are checked against it and not against typed-in strings.
    std::snprintf(text, sizeof text, "%g", r);
    FeObj v;
    feMakeReal(&v, r);
    check(&v, text);
  };
  for (double r : reals) checkReal(r);
  // Short decimals take a quicker way than long ones: both sides of six
  // digits, of each exponent where %g changes form, of rounding halves, and
  // any bits at all.
  const double edges[] = {9.5,     99999.95, 999999.4, 9999995.0, 0.000099999, 0.0001, 0.00012345, 100000.0,
                          123450.0, 1.5e-5,  -0.125,   5e-5,      1e5,         1e6,    1e15,       0.3};
  // With six digits, %g leaves 0.0001 in plain form but writes 0.000099999 as 9.9999e-05, and 1e5
  // gives 100000 where 1e6 gives 1e+06.
  for (double r : edges) checkReal(r);
  // A fixed seed repeats the same values on each run, so a failure can be reproduced. It must not
  // be zero, because shifts and exclusive-ors would then yield zero for ever.
  uint64_t seed = 0x9E3779B97F4A7C15u;
  auto next = [&seed] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  for (int k = 0; k < 20000; ++k) {
    // Builds a short decimal of one to eight digits with an exponent from -12 to 11, negative on
    // odd rounds. A mantissa of 123 with exponent -5 gives 0.00123.
    int32_t digits = static_cast<int32_t>(next() % 8) + 1;
    double mantissa = static_cast<double>(next() % static_cast<uint64_t>(std::pow(10, digits)));
    int32_t exponent = static_cast<int32_t>(next() % 24) - 12;
    checkReal((k & 1 ? -1 : 1) * mantissa * std::pow(10.0, exponent));
    uint64_t bits = next();
    double any;
    // Copying 64 random bits into a double reaches values that arithmetic rarely produces, such as
    // NaNs and subnormals.
    std::memcpy(&any, &bits, sizeof any);
    checkReal(any);
  }
}

TEST_F(FeValue, CvsIntoATarget) {
  FeObj target = feTestStr("xxxxxx"), small = feTestStr("xy"), nul, out, i = feTestInt(12345);
  // The length is passed explicitly, since the text has a NUL in the middle and would otherwise
  // count as one character.
  ASSERT_EQ(feMakeString(&nul, "a\0b", 3), 0);

  ASSERT_EQ(feCvs(&i, &target, &out), 0);
  EXPECT_EQ(feTestText(&out), "12345");
  EXPECT_EQ(out.str, target.str) << "a view of the target's body";
  // Five bytes overwrite the front of the six-byte body; the sixth keeps its x because the view
  // covers just the result.
  EXPECT_EQ(feTestText(&target), "12345x");
  feFree(&out);

  ASSERT_EQ(feCvs(&nul, &target, &out), 0);
  EXPECT_EQ(feTestText(&out), std::string("a\0\0", 3)) << "a NUL ends the copy and fills the range";
  feFree(&out);

  // Five digits do not fit a body of two bytes, and the next call fails because an integer cannot
  // serve as a target.
  EXPECT_EQ(feCvs(&i, &small, &out), FE_RANGECHECK);
  EXPECT_EQ(feCvs(&i, &i, &out), FE_TYPECHECK);
  for (FeObj* o : {&target, &small, &nul}) feFree(o);
}

TEST_F(FeValue, CvnMakesLiteralNames) {
  FeObj s = feTestStr("abc"), n, i = feTestInt(1);
  s.flags |= FE_EXEC;
  ASSERT_EQ(feStrToName(&s, &n), 0);
  // The string was executable but the name is literal: the flag does not carry over.
  EXPECT_EQ(n.flags, 0x105);
  EXPECT_EQ(feValName(&n), feNameFind("abc", 3));
  EXPECT_EQ(feStrToName(&i, &n), FE_TYPECHECK);
  feFree(&s);
}

TEST_F(FeValue, GenericOperationsOnTypesTheyDoNotServe) {
  FeObj i = feTestInt(3), out;
  int32_t n, ch;
  EXPECT_EQ(feLength(&i, &n), FE_UNIMPLEMENTED);
  EXPECT_EQ(feMaxLength(&i, &n), FE_UNIMPLEMENTED);
  EXPECT_EQ(feCopy(&i, &i, &out), FE_UNIMPLEMENTED);
  EXPECT_EQ(feGetc(&i, &ch), FE_UNIMPLEMENTED);
  EXPECT_EQ(feUngetc(&i, 'a'), FE_UNIMPLEMENTED);
  FeObj inst{};
  inst.flags = 0x006;
  EXPECT_EQ(feLength(&inst, &n), FE_UNIMPLEMENTED) << "no class answers yet";

  FeObj d;
  ASSERT_EQ(feMakeDict(&d, 10), 0);
  ASSERT_EQ(feMaxLength(&d, &n), 0);
  // Maximum length reports the capacity asked for, length the entries present, so a new dictionary
  // gives 10 and 0.
  EXPECT_EQ(n, 10);
  ASSERT_EQ(feLength(&d, &n), 0);
  EXPECT_EQ(n, 0);
  feFree(&d);
}

TEST_F(FeValue, CountedCopiesShareTheBody) {
  FeObj s = feTestStr("abc"), copy, i = feTestInt(1), icopy;
  feDup(&s, &copy);
  EXPECT_EQ(s.str->head.ref, 2u);
  feFree(&copy);
  EXPECT_EQ(s.str->head.ref, 1u);
  feDup(&i, &icopy);
  feFree(&icopy);  // not counted: nothing to release
  EXPECT_EQ(icopy.i, 1);
  FeObj empty{};
  feFree(&empty);  // reported, never a crash
  feFree(&s);
}

TEST_F(FeValue, NumericValues) {
  FeObj i = feTestInt(-3), r, s = feTestStr("1");
  feMakeReal(&r, 2.5);
  int isReal = 0;
  EXPECT_EQ(feNumVal(&i, &isReal), -3.0);
  EXPECT_EQ(isReal, 0);
  EXPECT_EQ(*feNumValStatic(&r, &isReal), 2.5);
  EXPECT_EQ(isReal, 1);
  // A string is not parsed as a number, even when its text is 1; other types count as 0.0.
  EXPECT_EQ(feNumVal(&s), 0.0);
  feFree(&s);
}

}  // namespace
