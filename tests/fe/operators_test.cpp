// The string, array and dictionary operators, run as script.
#include <string>

#include "exec_fixture.h"

namespace {

using OperatorsTest = FeExecTest;

// One script with its expected outcome. The stack text lists the bottom operand first, and for a
// failed call it shows the operands back in place.
struct Case {
  const char* script;
  const char* stack;  // what is left, operands of a failed call included
  int rc;
};

// Several rows use dup because the operator changes its operand in place and pushes nothing; the
// second reference shows the change. An interval shares storage with its string, so putting 65
// into it turns abc into aAc. In the putinterval row with a zero byte, copying ends at that byte
// and the rest of the interval is filled with zeros, so the b does not arrive. In 1 2 3 array
// astore, the 3 is used up as the array size and only two values remain for three places.
TEST_F(OperatorsTest, StringsAndArrays) {
  const Case cases[] = {
      {"(abc) 1 1 getinterval", "(b)", 0},
      {"(abc) -1 1 getinterval", "(abc) -1 1", FE_RANGECHECK},
      {"(abc) 2 2 getinterval", "(abc) 2 2", FE_RANGECHECK},
      {"3 string", "(\\0\\0\\0)", 0},
      {"32768 string", "32768", FE_RANGECHECK},
      {"-1 array", "-1", FE_RANGECHECK},
      {"2 array", "[-null- -null- ]", 0},
      {"(xyz) dup 0 (a\\000b) putinterval", "(a\\0\\0)", 0},
      {"(xy) 1 (ab) putinterval", "(xy) 1 (ab)", FE_RANGECHECK},
      {"(xy) 0 [ 1 ] putinterval", "(xy) 0 [1 ]", FE_TYPECHECK},
      {"(abcabc) (bc) search", "(abc) (bc) (a) true", 0},
      {"(abc) (x) search", "(abc) false", 0},
      {"(abc) () search", "(abc) () () true", 0},
      {"(abc) 1 search", "(abc) 1", FE_TYPECHECK},
      {"(ab) (abc) anchorsearch", "(ab) false", 0},
      {"(abc) (ab) anchorsearch", "(c) (ab) true", 0},
      {"(abc) (b) anchorsearch", "(abc) false", 0},
      {"[ 1 2 3 ] aload", "1 2 3 [1 2 3 ]", 0},
      {"1 2 3 array astore", "1 2 [-null- -null- -null- ]", FE_STACKUNDERFLOW},
      {"1 2 3 3 array astore", "[1 2 3 ]", 0},
      {"1 ]", "1", FE_UNMATCHEDMARK},
      {"[ ]", "[]", 0},
      {"(ab) (cd) aCat", "(abcd)", 0},
      {"[ 1 ] [ 2 ] aCat", "[1 2 ]", 0},
      {"(a) [ 1 ] aCat", "(a) [1 ]", FE_TYPECHECK},
      {"[ 1 2 ] 1 get (abc) 0 get", "2 97", 0},
      {"[ 1 2 ] 2 get", "[1 2 ] 2", FE_RANGECHECK},
      {"[ 1 2 ] dup 0 9 put", "[9 2 ]", 0},
      {"(abc) dup 1 1 getinterval 0 65 put", "(aAc)", 0},
      {"(abc) 1 forall", "(abc) 1", FE_TYPECHECK},
      {"5 {} forall", "5 {}", FE_TYPECHECK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.script), c.rc) << c.script;
    EXPECT_EQ(stack(), c.stack) << c.script;
  }
}

// Two dictionaries are on the stack at the start, so begin raises the count to 3, and after end
// the x defined inside is gone. aMerge and aput change their target in place and push nothing,
// hence the dup before them. An unpaired last key in the array given to aMerge is not stored. LOAD
// drops the dictionary and DUPLOAD leaves it below the procedure, which is how /v get finds its 3.
TEST_F(OperatorsTest, Dictionaries) {
  const Case cases[] = {
      {"/a 1 def a", "1", 0},
      {"/a 1 def /a 2 store a", "2", 0},
      {"/b 3 store b", "3", 0},
      {"/a def", "/a", FE_STACKUNDERFLOW},
      {"/zz load", "/zz", FE_UNDEFINED},
      {"/c 4 def /c load", "4", 0},
      {"/c 4 def /c where {pop 1} if /nope where", "1 false", 0},
      {"<< /a 1 >> /a known << >> /b known [ 1 ] 5 known (ab) 1 known", "true false false true", 0},
      {"end", "", FE_DICTSTACKUNDERFLOW},
      {"5 dict begin /x 1 def countdictstack end countdictstack /x where", "3 2 false", 0},
      {"1 begin", "1", FE_TYPECHECK},
      {"-1 dict", "-1", FE_RANGECHECK},
      {"[ /a 1 /b 2 null 3 ] adict /b get", "2", 0},
      {"[ /a ] adict", "[/a ]", FE_LENGTHCHECK},
      {"5 adict", "5", FE_TYPECHECK},
      {"<< /a 1 /b 2 >> /b get", "2", 0},
      {"<< /a 1 /b >>", "-mark- /a 1 /b", FE_LENGTHCHECK},
      {"1 >>", "1", FE_UNMATCHEDMARK},
      {"<< /a 1 >> dup << /b 2 >> aMerge /b get", "2", 0},
      {"<< >> dup [ /c 3 /d ] aMerge dup /c get pop /d known", "false", 0},
      {"1 << >> aMerge", "1 -dictionary-", FE_TYPECHECK},
      {"1 2 [ /x /y ] aMdef x y", "1 2", 0},
      {"1 [ /x /y ] aMdef", "1 [/x /y ]", FE_STACKUNDERFLOW},
      {"/d << /e << /f 7 >> >> def [ /d /e /f ] aXGet /d aXGet /e get /f get", "7 7", 0},
      {"[ ] aXGet", "[]", FE_LENGTHCHECK},
      {"5 aXGet", "5", FE_TYPECHECK},
      {"/d << /e << >> >> def 8 [ /d /e /f ] aXPut d /e get /f get", "8", 0},
      {"9 /g aXPut g 10 [ /h ] aXPut h", "9 10", 0},
      {"<< /e [ 4 5 ] >> [ /e 1 ] aget", "5", 0},
      {"<< /e [ 4 5 ] >> [ ] aget", "-dictionary- []", FE_LENGTHCHECK},
      {"<< /e [ 4 5 ] >> dup [ /e 0 ] 6 aput /e get", "[6 5 ]", 0},
      {"<< /a 1 >> /a aGetX << >> /a aGetX", "1 true false", 0},
      {"<< /e [ 4 ] >> [ /e 0 ] aAGetX << /e [ 4 ] >> [ /e 3 ] aAGetX", "4 true false", 0},
      {"<< /p {1 2} /v 3 >> /p LOAD << /v 3 >> /v LOAD", "1 2 3", 0},
      {"<< /p { /v get } /v 3 >> /p DUPLOAD", "3", 0},
      {"<< >> /p DUPLOAD", "-dictionary- /p", FE_UNDEFINED},
      {"1 array dictstack", "[-null- ]", FE_RANGECHECK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.script), c.rc) << c.script;
    std::string s = stack();
    // Dictionaries print with their address; compare only what they are.
    for (size_t at; (at = s.find("-dictionary [data:")) != std::string::npos;)
      s.replace(at, s.find("]-", at) + 2 - at, "-dictionary-");
    EXPECT_EQ(s, c.stack) << c.script;
  }
}

// A procedure flagged FE_LOCALPROC runs with a dictionary of its own on top of the usual two. The
// count is therefore 3, def writes x into that dictionary, and x cannot be found once the
// procedure has returned.
TEST_F(OperatorsTest, LocalDictionaryCountsAsTheCurrentOne) {
  FeObj proc = feTestProc("/x 1 def countdictstack currentdict /x known 4 array dictstack pop");
  // Set before the put, so that the value stored under p carries the flag.
  proc.flags |= FE_LOCALPROC;
  FeObj key = feTestName("p");
  ASSERT_EQ(feDictPut(&feUserDict, &key, &proc), 0);
  feFree(&proc);
  ASSERT_EQ(run("p /x where"), 0);
  EXPECT_EQ(stack(), "3 true false");
}

}  // namespace
