// Keyed-attribute check lists: definition specs, conversion of every letter
// in both directions, the readers of dictionaries and key/value arrays, and
// what reaches the log and the user.
#include "model/achkl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "base/log.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/string.h"
#include "platform/testing.h"

namespace pt = platform::testing;

namespace {

// Begins with the ObjHeader that feFobMake and the class code work on. SetUp fills it with a class
// id and a reference count of 1, so the box needs no payload.
struct Box {
  ObjHeader h;
};

int32_t boxMethod(void*, int32_t, intptr_t, intptr_t, intptr_t) { return 0; }

// The seam lambdas in SetUp capture nothing, so what they collect must live outside the fixture.
// SetUp empties both strings before each test.
std::string logText;
std::string panics;

// Values from a small FE-like text: 7, 2.5, true, (abc), /abc, null, box,
// other, [ ... ].
class Values {
 public:
  Values(Box* box, Box* other) : box_(box), other_(other) {}
  // Runs when the test body ends, before TearDown, so references held by values made from box are
  // released by the time TearDown reads its count.
  ~Values() {
    for (FeObj& v : made_) feFree(&v);
  }
  // Builds one value from the start of the text and keeps it. The pointer is good until this
  // Values object goes; callers must not free it.
  const FeObj* operator()(const std::string& text) {
    size_t at = 0;
    made_.push_back(parse(text, &at));
    return &made_.back();
  }

 private:
  // Reads one value at *at and leaves *at just behind it, which lets the array branch call it
  // again for each element. In "[1 (a) /b]" the inner calls stop before a space or the closing
  // bracket.
  FeObj parse(const std::string& s, size_t* at) {
    while (s[*at] == ' ') ++*at;
    FeObj v;
    if (s[*at] == '[') {
      ++*at;
      std::vector<FeObj> elements;
      // Ends only at a closing bracket, so the text must close each array it opens.
      while (true) {
        while (s[*at] == ' ') ++*at;
        if (s[*at] == ']') break;
        elements.push_back(parse(s, at));
      }
      ++*at;
      EXPECT_EQ(feMakeArray(&v, elements.data(), static_cast<int32_t>(elements.size())), 0);
      return v;
    }
    // A plain token stops before a space or "]", so the last element of "[1 2 3]" is read as "3"
    // and the bracket is left for the loop above.
    size_t end = s.find_first_of(" ]", *at);
    // A string runs through its first ")", so "(Layer 1)" keeps its space. Parentheses inside a
    // string are not supported.
    if (s[*at] == '(') end = s.find(')', *at) + 1;
    if (end == std::string::npos) end = s.size();
    const std::string token = s.substr(*at, end - *at);
    *at = end;
    // The order of these tests matters: words, strings and names go first, then a dot makes a real
    // and the rest must be an integer. So "1.0" is a real and "1" an integer, a difference the
    // cases rely on. std::stoi throws on any other word.
    if (token == "true" || token == "false") feMakeBool(&v, token == "true");
    else if (token == "null") feMakeNull(&v);
    else if (token == "box") feFobMake(&v, box_);
    else if (token == "other") feFobMake(&v, other_);
    else if (token[0] == '(') feMakeString(&v, token.data() + 1, static_cast<int32_t>(token.size()) - 2);
    else if (token[0] == '/') feMakeName(&v, token.data() + 1, static_cast<int32_t>(token.size()) - 1);
    else if (token.find('.') != std::string::npos) feMakeReal(&v, std::stod(token));
    else feMakeInt(&v, std::stoi(token));
    return v;
  }
  Box* box_;
  Box* other_;
  std::deque<FeObj> made_;  // values handed out stay where they are
};

// Prints a value by pointing the write seam at a static string for the length of one fePrint call,
// then puts the saved seams back. It returns a copy, so two calls can stand in one expression
// although they share the buffer.
std::string show(const FeObj* v) {
  static std::string text;
  text.clear();
  FeSeams saved = feSeams;
  feSeams.write = [](const char* t, int32_t n) { text.append(t, static_cast<size_t>(n)); };
  fePrint(v, 1);
  feSeams = saved;
  return text;
}

// Work planes that move points by 100 in x and turn vectors around z.
void shiftedPlane(int32_t mode, const double in[3], double out[3]) {
  // All three inputs are read before anything is written, so in and out may be the same array.
  const double x = in[0], y = in[1], z = in[2];
  // Modes 2 and 3 undo modes 0 and 1. The point x = 1 goes to 101 and back; the vector (1, 0, 0)
  // turns to (0, 1, 0) and back to (1, 0, 0).
  switch (mode) {
    case 0: out[0] = x + 100, out[1] = y, out[2] = z; break;   // point to world
    case 1: out[0] = -y, out[1] = x, out[2] = z; break;        // vector to world
    case 2: out[0] = x - 100, out[1] = y, out[2] = z; break;   // point from world
    default: out[0] = y, out[1] = -x, out[2] = z; break;       // vector from world
  }
}

// Gives each test two object classes with one object each, an empty check list, and a capture of
// log text and panics. TearDown releases the list, resets the seams and checks that no reference
// to box was left over.
class AChkl : public ::testing::Test {
 protected:
  void SetUp() override {
    pt::clearAnswers();
    logText.clear();
    panics.clear();
    logSeams.consoleWrite = [](const char* t, int32_t n) {
      logText.append(t, static_cast<size_t>(n));
      return true;
    };
    // For a panic the data pointer is the message text. Other kinds are answered without touching
    // data.
    logSeams.uiEvent = [](int32_t kind, int64_t, int64_t, void* data) {
      if (kind == kUiEventPanic) panics += static_cast<const char*>(data);
      return 1;
    };
    // The classes are defined anew for each test because TearDown closes the class table. They
    // must exist before uiDefAChkl runs, since a spec such as "Q[kxbox]" is resolved to the class
    // id there.
    boxClass = objClassDefD("kxbox", 0, boxMethod);
    otherClass = objClassDefD("kxother", 0, boxMethod);
    // The count of 1 stands for the fixture's own hold on the object, which is never released.
    box.h = {boxClass, 1};
    other.h = {otherClass, 1};
  }
  void TearDown() override {
    uiAChklFree(&list);
    logSeamsReset();
    uSetDebugFlags(0);
    feApiSeamsReset();
    achklSeamsReset();
    objClassClose();
    // Read last, once the list and the test's values are gone: a higher count means a lost
    // release, a lower one a release too many. Only box is checked, not other.
    EXPECT_EQ(box.h.ref, 1) << "every reference taken was given back";
  }
  FeObj name(const char* text) {
    FeObj v;
    feMakeName(&v, text, static_cast<int32_t>(std::strlen(text)));
    return v;
  }
  uint16_t boxClass = 0;
  uint16_t otherClass = 0;
  Box box{};
  Box other{};
  // Null until uiDefAChkl builds it through its address; TearDown frees it, so tests do not.
  AChklEntry* list = nullptr;
};

TEST_F(AChkl, SpecsGiveLettersCountsAndClasses) {
  // The rows after the plain ones probe the edges of the spec syntax: "n" for any count, a space
  // where the letter should be, an unknown class, trailing text, the letter H and a count above
  // 255. The row behind the zero id must never be read.
  const AChklDef rows[] = {{1, "a", "R"},       {2, "b", "3W"},      {3, "c", "n s"},   {4, "d", "Q[kxbox]"},
                           {5, "e", "O[kxother]"}, {6, "f", "Q[nosuch]"}, {7, "g", "Rxy"}, {8, "h", "H"},
                           {9, "i", "300i"},    {0, nullptr, nullptr}, {10, "after the end", "R"}};
  uiDefAChkl(&list, rows);
  struct Want {
    int16_t id;
    char type;
    uint8_t count;
    uint16_t cls;
  };
  // The count is kept in 8 bits, so 300 becomes 300 - 256 = 44, and "n" is stored as 255. In "n s"
  // the character right after the n is taken as the letter, hence the space. An unknown class
  // gives 0, and H is turned into i.
  const Want want[] = {{1, 'R', 0, 0}, {2, 'W', 3, 0},           {3, ' ', 255, 0}, {4, 'Q', 0, boxClass},
                       {5, 'O', 0, otherClass}, {6, 'Q', 0, 0}, {7, 'R', 0, 0},   {8, 'i', 0, 0},
                       {9, 'i', 44, 0}, {0, '\0', 0, 0}};
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(list[i].id, want[i].id) << i;
    EXPECT_EQ(list[i].type, want[i].type) << i;
    EXPECT_EQ(list[i].count, want[i].count) << i;
    EXPECT_EQ(list[i].cls, want[i].cls) << i;
  }
  // The key is the very name that a lookup of the same text finds, so keys can be compared without
  // comparing text.
  EXPECT_EQ(list[0].key, feNameFind("a", 1));
  EXPECT_NE(logText.find("uiDefAChkl: illegal Class spec 'xy' ignored\n"), std::string::npos) << logText;
  EXPECT_EQ(panics, "uiDefAChkl: def string has an 'H'");

  // Appending keeps the rows there and ends the list anew.
  const AChklDef more[] = {{11, "j", "B"}, {0, nullptr, nullptr}};
  // The first nine rows fill entries 0 to 8, so the new row takes the place of the old end mark at
  // 9 and the end mark moves to 10. The list may move while growing, which is why the slot is
  // passed by address.
  AChklEntry* grown = uiDefAChkl(&list, more);
  EXPECT_EQ(grown, list);
  EXPECT_EQ(list[9].id, 11);
  EXPECT_EQ(list[10].id, 0);
  EXPECT_EQ(list[0].id, 1);
}

// One row per letter and shape: accepted, wrong type, wrong count. Accepted
// values come back unchanged through uiASetl.
TEST_F(AChkl, ConvertsEveryLetterAndGivesItBack) {
  // Ids run from 1 without a gap, in row order. The loop below depends on this when it finds a
  // row's letter as list[id - 1], so a new row goes at the end with the next id.
  const AChklDef rows[] = {
      {1, "flag", "B"},     {2, "title", "C"},   {3, "count", "I"},  {4, "number", "N"},  {5, "index", "i"},
      {6, "short", "s"},    {7, "held", "O"},    {8, "label", "P"},  {9, "owner", "Q"},   {10, "ratio", "R"},
      {11, "text", "S"},    {12, "ints", "4i"},  {13, "longs", "2I"}, {14, "nums", "2N"}, {15, "shorts", "3s"},
      {16, "reals", "2R"},  {17, "six", "6D"},   {18, "pt", "3W"},   {19, "dir", "3V"},   {20, "flat", "2W"},
      {21, "odd", "X"},     {22, "bools", "2B"}, {23, "boxed", "Q[kxbox]"}, {24, "kept", "O[kxbox]"},
      {25, "dscalar", "D"}, {26, "many", "nI"},  {0, nullptr, nullptr}};
  uiDefAChkl(&list, rows);
  Values value(&box, &other);
  struct Case {
    const char* key;
    const char* value;
    int id;       // 0: refused with error
    int error;
    const char* back;  // what uiASetl gives for an accepted value; null: the value as given
  };
  // The errors follow the kind of refusal: 269 for a wrong type, 280 for an array of the wrong
  // length, 265 for a key the list lacks. Letters that have no conversion in the given shape, such
  // as X, 2B or a single D, also give 269. "nI" wants 255 elements, so two are refused with 280.
  const Case cases[] = {
      {"flag", "true", 1, 0, nullptr},
      {"flag", "1", 0, 269, nullptr},
      {"flag", "[true]", 0, 269, nullptr},
      {"title", "(Walls)", 2, 0, nullptr},
      {"title", "/Walls", 2, 0, "(Walls)"},
      {"title", "3", 0, 269, nullptr},
      {"count", "-7", 3, 0, nullptr},
      {"count", "7.5", 0, 269, nullptr},
      {"number", "8", 4, 0, nullptr},
      {"index", "9", 5, 0, nullptr},
      {"short", "70000", 6, 0, nullptr},  // scalars keep 32 bits
      {"short", "(x)", 0, 269, nullptr},
      {"held", "[1 (a) /b]", 7, 0, nullptr},
      {"held", "box", 7, 0, nullptr},
      {"label", "(Layer 1)", 8, 0, nullptr},
      {"label", "/Layer", 8, 0, "(Layer)"},
      {"label", "null", 0, 269, nullptr},
      {"owner", "box", 9, 0, nullptr},
      {"owner", "null", 9, 0, nullptr},
      {"owner", "(box)", 0, 269, nullptr},
      {"ratio", "2.5", 10, 0, nullptr},
      {"ratio", "2", 10, 0, nullptr},  // an integer is taken as a real
      {"ratio", "true", 0, 269, nullptr},
      {"text", "(abc)", 11, 0, nullptr},
      {"text", "/abc", 11, 0, "(abc)"},
      {"text", "[1]", 0, 269, nullptr},
      {"ints", "[1 2 3 4]", 12, 0, nullptr},
      {"ints", "[1.0 2.0 3.0 4.0]", 0, 269, nullptr},  // integers only
      {"ints", "[1 2 3]", 0, 280, nullptr},
      {"ints", "[1 2 3 4 5]", 0, 280, nullptr},
      {"ints", "[1 2 3 (4)]", 0, 269, nullptr},
      {"ints", "4", 0, 269, nullptr},
      {"longs", "[-1 2147483647]", 13, 0, nullptr},
      {"nums", "[5 6]", 14, 0, nullptr},
      {"shorts", "[1 -2 32767]", 15, 0, nullptr},
      {"shorts", "[1 2]", 0, 280, nullptr},
      {"reals", "[1 2.5]", 16, 0, nullptr},
      {"reals", "[1 /x]", 0, 269, nullptr},
      {"six", "[1.5 2 3 4 5 6]", 17, 0, nullptr},
      {"six", "[1 2 3 4 5]", 0, 280, nullptr},
      {"pt", "[1 2 3]", 18, 0, nullptr},
      {"pt", "[1 2]", 0, 280, nullptr},
      {"pt", "[1 2 true]", 0, 269, nullptr},
      {"dir", "[0.5 0 1]", 19, 0, nullptr},
      {"flat", "[1 2]", 20, 0, nullptr},
      {"odd", "1", 0, 269, nullptr},
      {"bools", "[true false]", 0, 269, nullptr},
      {"boxed", "box", 23, 0, nullptr},
      {"boxed", "null", 23, 0, nullptr},
      {"boxed", "other", 0, 269, nullptr},
      {"kept", "box", 24, 0, nullptr},
      {"kept", "null", 24, 0, nullptr},
      {"kept", "other", 0, 269, nullptr},
      {"kept", "5", 0, 269, nullptr},
      {"dscalar", "1.0", 0, 269, nullptr},
      {"many", "[1 2]", 0, 280, nullptr},
      {"missing", "1", 0, 265, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    logText.clear();
    FeObj key = name(c.key);
    const FeObj* v = value(c.value);
    AChklValue rec;
    // A value no case expects, so an accepted conversion is seen to set the error to 0 and not
    // just to leave it alone.
    rec.error = 99;
    EXPECT_EQ(uiAChkl(list, &key, v, &rec), c.id);
    EXPECT_EQ(rec.error, c.error);
    if (c.error == FE_TYPECHECK) {
      // The id leads to the row and so to its letter. This call also takes rec, so it comes after
      // the error has been checked.
      const std::string letter(1, list[uiAIdl(list, &key, &rec) - 1].type);
      EXPECT_EQ(logText, "WARNING - Type wrong in UI Argument Checker\n    Type = " + letter + ", Key = " + c.key +
                             ", Value = " + show(v) + "\n");
    } else {
      EXPECT_EQ(logText, "");
    }
    if (c.id == 0) continue;
    FeObj back;
    EXPECT_EQ(uiASetl(list, c.id, &back, &rec), c.id);
    // Text letters give back a string even when a name went in, so "/Walls" returns as "(Walls)";
    // such cases spell out the expected form.
    EXPECT_EQ(show(&back), c.back ? c.back : show(v));
    // Numbers of the real letters come back as reals.
    const char letter = list[c.id - 1].type;
    // The printed form cannot tell 2 from 2.0: the integer 2 given for "ratio" compares equal
    // above although it returns as a real. The type therefore needs a check of its own.
    if (std::strchr("RDVW", letter)) {
      if (feIs(&back, FeType::Array)) {
        for (int32_t i = 0; i < feArrayLength(&back); ++i) EXPECT_TRUE(feIs(feArrayAt(&back, i), FeType::Real));
      } else {
        EXPECT_TRUE(feIs(&back, FeType::Real));
      }
    }
    // What uiASetl makes belongs to the caller. Without this a returned box could keep a reference
    // and fail the check in TearDown.
    feFree(&back);
  }
}

TEST_F(AChkl, NativeFormsAreTheOnesTheLettersPromise) {
  const AChklDef rows[] = {{1, "c", "C"}, {2, "p", "P"}, {3, "s", "3s"}, {4, "i", "2i"}, {5, "r", "R"},
                           {6, "b", "B"}, {7, "q", "Q"}, {8, "t", "S"}, {0, nullptr, nullptr}};
  uiDefAChkl(&list, rows);
  Values value(&box, &other);
  AChklValue rec;
  FeObj key = name("c");
  ASSERT_EQ(uiAChkl(list, &key, value("(first)"), &rec), 1);
  // Kept for its address only. After the next conversion it no longer shows this text.
  const char* first = static_cast<const char*>(rec.ptr);
  EXPECT_STREQ(first, "first");
  // The length leaves out the closing NUL, which the string comparison above relies on.
  EXPECT_EQ(rec.number, 5);
  // The shared buffer is overwritten by the next conversion.
  key = name("p");
  ASSERT_EQ(uiAChkl(list, &key, value("(xy)"), &rec), 2);
  EXPECT_EQ(static_cast<const void*>(first), rec.ptr);
  // P puts the length in front of the text as one byte: 2, then "xy".
  EXPECT_EQ(std::string(static_cast<const char*>(rec.ptr), 3), std::string("\x02xy", 3));
  key = name("s");
  ASSERT_EQ(uiAChkl(list, &key, value("[1 -2 70000]"), &rec), 3);
  const int16_t* shorts = static_cast<const int16_t*>(rec.ptr);
  EXPECT_EQ(shorts[1], -2);
  // Elements of an s array are cut to 16 bits without an error: 70000 - 65536 = 4464. A single s
  // keeps all 32 bits, as the "short" case above shows.
  EXPECT_EQ(shorts[2], static_cast<int16_t>(70000));
  EXPECT_EQ(rec.number, 3);
  key = name("i");
  ASSERT_EQ(uiAChkl(list, &key, value("[-5 6]"), &rec), 4);
  EXPECT_EQ(static_cast<const int32_t*>(rec.ptr)[0], -5);
  key = name("r");
  ASSERT_EQ(uiAChkl(list, &key, value("3"), &rec), 5);
  // A single real is returned in rec.real and a boolean in rec.number; arrays and texts go through
  // rec.ptr.
  EXPECT_EQ(rec.real, 3.0);
  key = name("b");
  ASSERT_EQ(uiAChkl(list, &key, value("true"), &rec), 6);
  EXPECT_EQ(rec.number, 1);
  key = name("q");
  ASSERT_EQ(uiAChkl(list, &key, value("box"), &rec), 7);
  EXPECT_EQ(rec.ptr, &box);
  // S points into the value itself.
  key = name("t");
  const FeObj* text = value("(inside)");
  ASSERT_EQ(uiAChkl(list, &key, text, &rec), 8);
  const char* at;
  int32_t n;
  feValString(text, &at, &n);
  // The same address that feValString reports, so nothing was copied and the result is good only
  // as long as the value lives.
  EXPECT_EQ(rec.ptr, at);
  EXPECT_EQ(rec.number, 6);
}

TEST_F(AChkl, PTextsStopAt255Characters) {
  const AChklDef rows[] = {{1, "p", "P"}, {0, nullptr, nullptr}};
  uiDefAChkl(&list, rows);
  Values value(&box, &other);
  FeObj key = name("p");
  AChklValue rec;
  // 255 is the largest length the single length byte of P can hold. One character more is refused
  // as a wrong type, not cut short.
  EXPECT_EQ(uiAChkl(list, &key, value("(" + std::string(255, 'a') + ")"), &rec), 1);
  EXPECT_EQ(rec.number, 255);
  EXPECT_EQ(uiAChkl(list, &key, value("(" + std::string(256, 'a') + ")"), &rec), 0);
  EXPECT_EQ(rec.error, 269);
}

TEST_F(AChkl, PointsAndVectorsCrossTheWorkPlaneBothWays) {
  // Replaces the work plane transform for this test; TearDown resets the seam.
  feApiSeams.wpXVect = shiftedPlane;
  const AChklDef rows[] = {{1, "pt", "3W"}, {2, "dir", "3V"}, {3, "four", "4W"}, {0, nullptr, nullptr}};
  uiDefAChkl(&list, rows);
  Values value(&box, &other);
  AChklValue rec;
  FeObj key = name("pt");
  ASSERT_EQ(uiAChkl(list, &key, value("[1 2 3]"), &rec), 1);
  const double* d = static_cast<const double*>(rec.ptr);
  EXPECT_EQ(d[0], 101);
  EXPECT_EQ(d[1], 2);
  FeObj back;
  // Takes the opposite direction of the conversion: 101 - 100 gives back the 1 that was put in.
  uiASetl(list, 1, &back, &rec);
  EXPECT_EQ(show(&back), "[1 2 3 ]");
  EXPECT_EQ(d[0], 101) << "the way back converts a copy";
  feFree(&back);
  key = name("dir");
  // A vector is turned but not moved: (1, 0, 0) becomes (0, 1, 0) with no 100 added to x.
  ASSERT_EQ(uiAChkl(list, &key, value("[1 0 0]"), &rec), 2);
  d = static_cast<const double*>(rec.ptr);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], 1);
  uiASetl(list, 2, &back, &rec);
  EXPECT_EQ(show(&back), "[1 0 0 ]");
  feFree(&back);
  // Only three elements are a point.
  key = name("four");
  // W with a count of 4 leaves the numbers alone, so the first stays 1 where a point would have
  // given 101.
  ASSERT_EQ(uiAChkl(list, &key, value("[1 2 3 4]"), &rec), 3);
  d = static_cast<const double*>(rec.ptr);  // a larger value may move the buffer
  EXPECT_EQ(d[0], 1);
}

TEST_F(AChkl, AliasesShareAnIdAndTheFirstKeyIsTheMainOne) {
  const AChklDef rows[] = {{3, "linefont", "S"}, {3, "pattern", "S"}, {0, nullptr, nullptr}};
  uiDefAChkl(&list, rows);
  Values value(&box, &other);
  AChklValue rec;
  for (const char* k : {"linefont", "pattern"}) {
    FeObj key = name(k);
    EXPECT_EQ(uiAChkl(list, &key, value("(dash)"), &rec), 3) << k;
    EXPECT_EQ(uiAIdl(list, &key, &rec), 3) << k;
  }
  FeObj out;
  // Returns an error code, 0 on success, unlike its neighbours, which return the id or 0 and put
  // the error in rec.
  EXPECT_EQ(uiAChklName(list, 3, &out), 0);
  EXPECT_EQ(show(&out), "/linefont");
  EXPECT_EQ(uiAChklName(list, 4, &out), 265);
  // rec still holds the last accepted "(dash)". S points into that value, so this works only
  // because the Values object is still alive.
  ASSERT_EQ(uiASetl(list, 3, &out, &rec), 3);
  EXPECT_EQ(show(&out), "(dash)");
  feFree(&out);
  EXPECT_EQ(uiASetl(list, 9, &out, &rec), 0);
  EXPECT_EQ(rec.error, 265);
  FeObj key = name("nothing");
  EXPECT_EQ(uiAIdl(list, &key, &rec), 0);
  EXPECT_EQ(rec.error, 265);
}

TEST_F(AChkl, AKeyThatIsNotANameIsUndefinedAndShown) {
  const AChklDef rows[] = {{3, "linefont", "S"}, {0, nullptr, nullptr}};
  uiDefAChkl(&list, rows);
  Values value(&box, &other);
  uSetDebugFlags(0x20);
  // A string with the same letters as a defined key. Only a name can match, so it counts as
  // undefined.
  const FeObj* key = value("(linefont)");
  AChklValue rec;
  EXPECT_EQ(uiAChkl(list, key, value("(x)"), &rec), 0);
  EXPECT_EQ(rec.error, 265);
  ASSERT_EQ(pt::transcript().size(), 1u);
  EXPECT_EQ(pt::transcript()[0].text, "uiAChkl: key is not a name - " + std::to_string(key->flags));
  // The key is refused before the value's type matters, so the type warning must not appear.
  EXPECT_EQ(logText.find("WARNING"), std::string::npos);
  EXPECT_EQ(uiAIdl(list, key, &rec), 0);
  EXPECT_EQ(rec.error, 265);
}

TEST_F(AChkl, DictionariesAndKeyValueArrays) {
  const AChklDef rows[] = {{3, "linefont", "S"}, {3, "pattern", "S"}, {4, "width", "R"}, {0, nullptr, nullptr}};
  uiDefAChkl(&list, rows);
  Values value(&box, &other);
  FeObj dict;
  ASSERT_EQ(feMakeDict(&dict, 8), 0);
  feDictPutName(&dict, "pattern", value("(dots)"));
  feDictPutName(&dict, "width", value("(wide)"));
  AChklValue rec;
  // The dictionary holds only "pattern", the second key of id 3, so the lookup has to go on past
  // "linefont" to find it.
  EXPECT_EQ(uiADictChkl(list, &dict, 3, &rec), 3);
  EXPECT_EQ(std::string(static_cast<const char*>(rec.ptr), static_cast<size_t>(rec.number)), "dots");
  EXPECT_EQ(uiADictChkl(list, &dict, 4, &rec), 0);
  EXPECT_EQ(rec.error, 269);
  EXPECT_EQ(uiADictChkl(list, &dict, 5, &rec), 0);
  EXPECT_EQ(rec.error, 265);

  struct Case {
    const char* array;
    int32_t id;
    int result;
    int error;
  };
  // Array lookup differs from the dictionary's: it knows only the first key of an id. A wanted key
  // without a value behind it gives 280, and something that is no array gives 269.
  const Case cases[] = {
      {"[/width 2 /linefont (solid)]", 3, 3, 0},
      {"[(linefont) (x) /linefont (solid)]", 3, 3, 0},  // a string key is no key
      {"[/pattern (dots)]", 3, 0, 265},                 // only the id's first key is read
      {"[/width 2 /width 3]", 4, 4, 0},
      {"[/width true]", 4, 0, 269},
      {"[/width 2 /linefont]", 3, 0, 280},
      {"[]", 4, 0, 265},
      {"(width)", 4, 0, 269},
      {"[/width 2]", 5, 0, 265},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uiAArrayChkl(list, value(c.array), c.id, &rec), c.result) << c.array;
    EXPECT_EQ(rec.error, c.error) << c.array;
  }
  EXPECT_EQ(uiAArrayChkl(list, value("[/width 2 /width 3]"), 4, &rec), 4);
  EXPECT_EQ(rec.real, 2.0) << "the first pair wins";

  struct Seen {
    std::vector<std::string> calls;
  } seen;
  // Captures nothing and reaches its list through the data pointer, which the two walkers hand on
  // unchanged together with the last argument.
  auto record = [](void* data, const FeObj* key, const FeObj* v, intptr_t arg) {
    static_cast<Seen*>(data)->calls.push_back(show(key) + "=" + show(v) + "@" + std::to_string(arg));
    return 0;
  };
  // Here too only the first key of the id is looked up. A missing entry means no call and is not
  // an error.
  EXPECT_EQ(uiAChklApply(&dict, list, 3, record, &seen, 7), 0);  // "linefont" is not defined
  // The callback gets the stored value as it is: "(wide)" arrives although the R conversion above
  // refused it.
  EXPECT_EQ(uiAChklApply(&dict, list, 4, record, &seen, 8), 0);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"/width=(wide)@8"}));
  seen.calls.clear();
  uiDictForAll(&dict, record, &seen, 9);
  // Sorted because the order in which a dictionary is walked is not part of what is tested.
  std::sort(seen.calls.begin(), seen.calls.end());
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"/pattern=(dots)@9", "/width=(wide)@9"}));
  feFree(&dict);
}

TEST_F(AChkl, TextComesThroughTheWindowLayersSeam) {
  achklSeams.uiValString = [](const FeObj*, const char** text, int32_t* length) {
    *text = "from seam";
    *length = 9;
    return 0;
  };
  const AChklDef rows[] = {{1, "c", "C"}, {0, nullptr, nullptr}};
  uiDefAChkl(&list, rows);
  Values value(&box, &other);
  FeObj key = name("c");
  AChklValue rec;
  // An integer is refused for C in the conversion test above. Here it passes, since the replaced
  // seam alone decides whether there is a text and what it says.
  ASSERT_EQ(uiAChkl(list, &key, value("12"), &rec), 1);
  EXPECT_STREQ(static_cast<const char*>(rec.ptr), "from seam");
}

}  // namespace
