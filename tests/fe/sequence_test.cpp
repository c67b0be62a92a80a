/*
 * Checks strings and arrays, which are views of a start and a length onto bodies counted by
 * reference. The tests build views, pass them through the interval, search, join, copy and indexed
 * operations, then look at the contents, at which views share a body and at the body's count.
 * Whoever receives a view owns one reference and must free it, and a failed call hands out none.
 * Limits are probed on both sides, where strings and arrays differ in size and in error code.
 */
#include "base/alloc.h"
#include "fe_fixture.h"

namespace {

class FeSequence : public FeTest {};

TEST_F(FeSequence, MakeStringAndArrayLimits) {
  FeObj v;
  // Without source bytes the string is filled with zeros.
  ASSERT_EQ(feMakeString(&v, nullptr, 3), 0);
  EXPECT_EQ(feTestText(&v), std::string(3, '\0'));
  feFree(&v);
  ASSERT_EQ(feMakeString(&v, nullptr, 65535), 0);
  feFree(&v);
  // A string length is at most 65535 and fails the range check beyond that, while an array holds
  // at most 32767 elements and fails with the limit check.
  EXPECT_EQ(feMakeString(&v, nullptr, 65536), FE_RANGECHECK);
  EXPECT_EQ(feMakeString(&v, nullptr, -1), FE_RANGECHECK);
  ASSERT_EQ(feMakeArray(&v, nullptr, 32767), 0);
  EXPECT_TRUE(feIs(feArrayAt(&v, 32766), FeType::Null));
  feFree(&v);
  EXPECT_EQ(feMakeArray(&v, nullptr, 32768), FE_LIMITCHECK);
}

TEST_F(FeSequence, GetIntervalSharesTheBody) {
  FeObj abc = feTestStr("abc"), b, bad;
  ASSERT_EQ(feGetInterval(&abc, 1, 1, &b), 0);
  EXPECT_EQ(feTestText(&b), "b");
  EXPECT_EQ(b.str, abc.str);
  FeObj idx = feTestInt(0), ch = feTestInt('X');
  // Index 0 of the view is index 1 of the whole string, so the write shows up as the middle
  // character.
  ASSERT_EQ(feDictPut(&b, &idx, &ch), 0);
  EXPECT_EQ(feTestText(&abc), "aXc");

  // An interval must end within the string: start 2 with count 2 would reach 4 of 3. An empty
  // interval right at the end is allowed, and two large values must be refused, not wrap round to
  // a small sum.
  struct Case {
    int32_t index, count;
    int rc;
  } cases[] = {{-1, 1, FE_RANGECHECK}, {2, 2, FE_RANGECHECK}, {0, -1, FE_RANGECHECK},
               {3, 0, 0},              {0, 3, 0},              {65535, 65535, FE_RANGECHECK}};
  for (const Case& c : cases) {
    int rc = feGetInterval(&abc, c.index, c.count, &bad);
    EXPECT_EQ(rc, c.rc) << c.index << " " << c.count;
    // Only a successful call hands out a view that has to be released.
    if (rc == 0) feFree(&bad);
  }
  FeObj i = feTestInt(1);
  EXPECT_EQ(feGetInterval(&i, 0, 0, &bad), FE_TYPECHECK);
  feFree(&b);
  feFree(&abc);
}

TEST_F(FeSequence, PutIntervalStopsAtNul) {
  FeObj xyz = feTestStr("xyz"), src;
  ASSERT_EQ(feMakeString(&src, "a\0b", 3), 0);
  // Copying stops at the NUL after "a" and the rest of the interval is filled with zeros. The "b"
  // does not arrive, yet the old "y" and "z" are gone.
  ASSERT_EQ(fePutInterval(&xyz, 0, &src), 0);
  EXPECT_EQ(feTestText(&xyz), std::string("a\0\0", 3));

  FeObj target = feTestStr("hello"), ab = feTestStr("ab"), i = feTestInt(1);
  ASSERT_EQ(fePutInterval(&target, 3, &ab), 0);
  EXPECT_EQ(feTestText(&target), "helab");
  // Start 4 plus 2 characters would end at 6, past the length of 5.
  EXPECT_EQ(fePutInterval(&target, 4, &ab), FE_RANGECHECK);
  EXPECT_EQ(fePutInterval(&target, -1, &ab), FE_RANGECHECK);
  EXPECT_EQ(fePutInterval(&target, 0, &i), FE_TYPECHECK);
  // Overlapping views of one body copy as if through a buffer.
  FeObj tail;
  ASSERT_EQ(feGetInterval(&target, 0, 4, &tail), 0);
  // Source and target overlap here: "hela" moves up by one place. Copying byte by byte from the
  // front would read characters already overwritten and give "hhhhh".
  ASSERT_EQ(fePutInterval(&target, 1, &tail), 0);
  EXPECT_EQ(feTestText(&target), "hhela");
  for (FeObj* o : {&xyz, &src, &target, &ab, &tail}) feFree(o);
}

TEST_F(FeSequence, ArrayPutIntervalCountsReferences) {
  FeObj s = feTestStr("s"), a, b;
  ASSERT_EQ(feMakeArray(&a, nullptr, 3), 0);
  ASSERT_EQ(feMakeArray(&b, nullptr, 2), 0);
  FeObj copy;
  feDup(&s, &copy);
  // The array takes over the reference held by copy, which is why copy is not freed. The string
  // now counts 2: s and this element.
  feArrayPut(&b, 0, &copy);
  ASSERT_EQ(fePutInterval(&a, 1, &b), 0);
  // The copied element adds the third reference.
  EXPECT_EQ(s.str->head.ref, 3u);
  // Element 0 gains the string and element 1 loses it to the null that follows, so the count stays
  // at 3.
  ASSERT_EQ(fePutInterval(&a, 0, &b), 0);  // replaces the string at 1 with null
  EXPECT_EQ(s.str->head.ref, 3u);
  EXPECT_TRUE(feIs(feArrayAt(&a, 1), FeType::Null));
  EXPECT_EQ(fePutInterval(&a, 2, &b), FE_RANGECHECK);
  EXPECT_EQ(fePutInterval(&a, 0, &s), FE_TYPECHECK);
  // Shifting within one body keeps every reference.
  FeObj head;
  ASSERT_EQ(feGetInterval(&a, 0, 2, &head), 0);
  // The source is the first two elements of the same array. Releasing old targets before the
  // source is read could drop the string, so the order inside the call matters.
  ASSERT_EQ(fePutInterval(&a, 1, &head), 0);
  EXPECT_TRUE(feIs(feArrayAt(&a, 1), FeType::String));
  EXPECT_TRUE(feIs(feArrayAt(&a, 2), FeType::Null));
  for (FeObj* o : {&a, &b, &head}) feFree(o);
  // With the arrays and the view gone, just the reference in s is left. A higher count would be a
  // leak, a lower one a double release.
  EXPECT_EQ(s.str->head.ref, 1u);
  feFree(&s);
}

TEST_F(FeSequence, SearchAndAnchorSearch) {
  struct Case {
    const char *text, *seek;
    bool found;
    const char *post, *match, *pre;
  } cases[] = {
      {"abcabc", "bc", true, "abc", "bc", "a"}, {"abc", "x", false, "", "", ""},
      {"abc", "", true, "abc", "", ""},          {"ab", "abc", false, "", "", ""},
      {"abc", "abc", true, "", "abc", ""},
  };
  for (const Case& c : cases) {
    FeObj s = feTestStr(c.text), k = feTestStr(c.seek), post, match, pre;
    // Starts as the opposite of the expected answer, so a call that does not set the flag fails
    // the test.
    bool found = !c.found;
    ASSERT_EQ(feSearch(&s, &k, &found, &post, &match, &pre), 0);
    EXPECT_EQ(found, c.found) << c.text << " " << c.seek;
    // The views are set only when something was found, so they are read and freed just in that
    // case.
    if (found) {
      EXPECT_EQ(feTestText(&post), c.post);
      EXPECT_EQ(feTestText(&match), c.match);
      EXPECT_EQ(feTestText(&pre), c.pre);
      // The parts of a match are views of the searched string, not copies.
      EXPECT_EQ(post.str, s.str);
      for (FeObj* o : {&post, &match, &pre}) feFree(o);
    }
    feFree(&s);
    feFree(&k);
  }
  // The anchored search accepts a match at the very start alone, so "ab" in "xab" is not found,
  // and there is no part before the match to return. An empty pattern matches at once and leaves
  // the whole text behind it.
  struct Anchor {
    const char *text, *seek;
    bool found;
    const char *post, *match;
  } anchors[] = {{"abc", "ab", true, "c", "ab"}, {"ab", "abc", false, "", ""},
                 {"xab", "ab", false, "", ""}, {"abc", "", true, "abc", ""}};
  for (const Anchor& c : anchors) {
    FeObj s = feTestStr(c.text), k = feTestStr(c.seek), post, match;
    bool found = !c.found;
    ASSERT_EQ(feAnchorSearch(&s, &k, &found, &post, &match), 0);
    EXPECT_EQ(found, c.found) << c.text << " " << c.seek;
    if (found) {
      EXPECT_EQ(feTestText(&post), c.post);
      EXPECT_EQ(feTestText(&match), c.match);
      feFree(&post);
      feFree(&match);
    }
    feFree(&s);
    feFree(&k);
  }
  FeObj s = feTestStr("a"), i = feTestInt(1), o1, o2, o3;
  bool found;
  EXPECT_EQ(feSearch(&s, &i, &found, &o1, &o2, &o3), FE_TYPECHECK);
  EXPECT_EQ(feAnchorSearch(&i, &s, &found, &o1, &o2), FE_TYPECHECK);
  feFree(&s);
}

TEST_F(FeSequence, Concatenation) {
  FeObj a, b, r;
  ASSERT_EQ(feMakeString(&a, "ab\0d", 4), 0);
  b = feTestStr("xy");
  ASSERT_EQ(feCat(&a, &b, &r), 0);
  // The result has the full summed length of 6, with the second operand starting at 4. The "d"
  // behind the NUL is not copied and its place stays zero.
  EXPECT_EQ(feTestText(&r), std::string("ab\0\0xy", 6)) << "each operand copies up to its NUL";
  EXPECT_NE(r.str, a.str);
  feFree(&r);

  FeObj x, y, s = feTestStr("s");
  ASSERT_EQ(feMakeArray(&x, nullptr, 1), 0);
  ASSERT_EQ(feMakeArray(&y, nullptr, 2), 0);
  FeObj c;
  feDup(&s, &c);
  feArrayPut(&y, 1, &c);
  ASSERT_EQ(feCat(&x, &y, &r), 0);
  EXPECT_EQ(r.len, 3);
  // Element 1 of the second array lands at 1 + 1 = 2. Its string is shared with the result, so the
  // count goes to 3: s, y and r.
  EXPECT_TRUE(feIs(feArrayAt(&r, 2), FeType::String));
  EXPECT_EQ(s.str->head.ref, 3u);
  feFree(&r);
  EXPECT_EQ(feCat(&a, &x, &r), FE_TYPECHECK);

  FeObj big, big2;
  ASSERT_EQ(feMakeArray(&big, nullptr, 20000), 0);
  ASSERT_EQ(feMakeArray(&big2, nullptr, 20000), 0);
  // Each operand is valid alone, but 40000 elements exceed the array limit and 80000 bytes the
  // string limit. The error codes are those of making an object too large.
  EXPECT_EQ(feCat(&big, &big2, &r), FE_LIMITCHECK);
  FeObj bs, bs2;
  ASSERT_EQ(feMakeString(&bs, nullptr, 40000), 0);
  ASSERT_EQ(feMakeString(&bs2, nullptr, 40000), 0);
  EXPECT_EQ(feCat(&bs, &bs2, &r), FE_RANGECHECK);
  for (FeObj* o : {&a, &b, &x, &y, &s, &big, &big2, &bs, &bs2}) feFree(o);
}

TEST_F(FeSequence, CopyIntoAStartOfTheDestination) {
  FeObj src, dst = feTestStr("wxyz"), small = feTestStr("w"), r;
  ASSERT_EQ(feMakeString(&src, "a\0c", 3), 0);
  ASSERT_EQ(feCopy(&src, &dst, &r), 0);
  // The result is a view of the destination's first three bytes, and the fourth, "z", keeps its
  // value. As with intervals, the copy stops at the NUL.
  EXPECT_EQ(feTestText(&r), std::string("a\0\0", 3));
  EXPECT_EQ(feTestText(&dst), std::string("a\0\0z", 4));
  feFree(&r);
  EXPECT_EQ(feCopy(&src, &small, &r), FE_RANGECHECK);
  FeObj arr;
  ASSERT_EQ(feMakeArray(&arr, nullptr, 3), 0);
  EXPECT_EQ(feCopy(&src, &arr, &r), FE_TYPECHECK);
  for (FeObj* o : {&src, &dst, &small, &arr}) feFree(o);
}

TEST_F(FeSequence, GetcAndUngetcMoveTheView) {
  FeObj s, view;
  ASSERT_EQ(feMakeString(&s, "a\310", 2), 0);
  // The second view moves as it is read, while s keeps covering the whole body.
  feDup(&s, &view);
  int32_t ch;
  ASSERT_EQ(feGetc(&view, &ch), 0);
  EXPECT_EQ(ch, 'a');
  ASSERT_EQ(feGetc(&view, &ch), 0);
  EXPECT_EQ(ch, 200) << "bytes read unsigned";
  EXPECT_EQ(feGetc(&view, &ch), FE_EOF);
  // Putting a byte back steps the view back by one and writes into the body, here over the byte
  // 200.
  ASSERT_EQ(feUngetc(&view, 'Q'), 0);
  EXPECT_EQ(feTestText(&view), "Q");
  EXPECT_EQ(feTestText(&s), "aQ") << "the body is written, other views see it";
  ASSERT_EQ(feUngetc(&view, 'P'), 0);
  // Two bytes were read and two put back, so the view is at the start of the body and has no room
  // for a third.
  EXPECT_EQ(feUngetc(&view, 'O'), FE_EOF);
  feFree(&view);
  feFree(&s);
}

TEST_F(FeSequence, IndexedGetAndPut) {
  FeObj s = feTestStr("ab"), a, r, idx = feTestInt(1), bad = feTestInt(2), v = feTestInt(0x141);
  FeObj real;
  feMakeReal(&real, 1.0);
  ASSERT_EQ(feDictGet(&s, &idx, &r), 0);
  EXPECT_EQ(r.i, 'b');
  ASSERT_EQ(feDictPut(&s, &idx, &v), 0);
  EXPECT_EQ(feTestText(&s), "aA") << "the low 8 bits";
  EXPECT_EQ(feDictGet(&s, &bad, &r), FE_RANGECHECK);
  EXPECT_EQ(feDictGet(&s, &real, &r), FE_TYPECHECK);
  EXPECT_EQ(feDictPut(&s, &idx, &real), FE_TYPECHECK);

  ASSERT_EQ(feMakeArray(&a, nullptr, 2), 0);
  ASSERT_EQ(feDictPut(&a, &idx, &s), 0);
  EXPECT_EQ(s.str->head.ref, 2u);
  ASSERT_EQ(feDictGet(&a, &idx, &r), 0);
  EXPECT_EQ(r.str, s.str);
  feFree(&r);
  // The new value is the very object being replaced. Releasing the old one first could free the
  // string before it is stored again.
  ASSERT_EQ(feDictPut(&a, &idx, feArrayAt(&a, 1)), 0) << "storing an element into its own place";
  EXPECT_EQ(s.str->head.ref, 2u);
  EXPECT_EQ(feDictPut(&a, &bad, &s), FE_RANGECHECK);
  EXPECT_EQ(feArrayGet(&a, 2, &r), FE_RANGECHECK);
  // The direct accessor answers a bad index with a null pointer instead of an error code.
  EXPECT_EQ(feArrayAt(&a, -1), nullptr);
  feFree(&a);
  feFree(&s);
}

}  // namespace

namespace {

TEST_F(FeSequence, DeeplyNestedContainersReleaseWithoutRecursion) {
  // Each level holds the previous one; the outermost release frees them all.
  FeObj inner;
  ASSERT_EQ(feMakeArray(&inner, nullptr, 0), 0);
  // With one nested native call per level, 300000 levels would exhaust the stack.
  for (int level = 0; level < 300000; ++level) {
    FeObj outer;
    if (level % 2) {
      // The array takes over the reference in inner, so nothing is freed in this branch. The
      // dictionary below takes a reference of its own, and there the local one has to go.
      ASSERT_EQ(feMakeArray(&outer, &inner, 1), 0);
    } else {
      ASSERT_EQ(feMakeDict(&outer, 0), 0);
      FeObj k = feTestInt(0);
      ASSERT_EQ(feDictPut(&outer, &k, &inner), 0);
      feFree(&inner);
    }
    inner = outer;
  }
  feFree(&inner);
}

}  // namespace

namespace {

TEST_F(FeSequence, CStringIsATerminatedCopy) {
  char* out = nullptr;
  char* p = feCString(&out, "ab\0cd", 5);
  ASSERT_EQ(p, out);
  // Comparing six bytes covers the NUL in the middle as well as the one added at the end.
  EXPECT_EQ(std::memcmp(p, "ab\0cd\0", 6), 0) << "the counted bytes, then a NUL";
  // Takes the pointer's address so that it can reset it to null.
  uFree(&out);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
