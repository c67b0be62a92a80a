// Each wrapper sends its message with its arguments, in its parameter
// block where it has one, and returns the class's answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "gobj_testing.h"

namespace {

using namespace gobj_testing;

// Callbacks that are passed along and compared by address. ptA and ptB are two functions so that a
// swap of the moveTo and lineTo arguments would show up in the block test.
int fnA(void*, void*) { return 0; }
int ptA(const double*, void*) { return 0; }
int ptB(const double*, void*) { return 0; }

// Distinct values so that each argument is recognised where it lands.
struct Args {
  // The arrays are recognised by their address, so their contents matter just where a check reads
  // them back.
  double m[16] = {};
  double vec[3] = {1, 2, 3};
  double box[6] = {};
  double pt[3] = {4, 5, 6};
  // Preset to 7 so that the 0.5 and 1.0 expected after objEvalPt can't be left over from the
  // start. The 9s in d1 and d2 do the same for the -1.0 that objNearest2d leaves.
  double out[3] = {7, 7, 7};
  double d1 = 9;
  double d2 = 9;
  // Serves as the result slot of the wrappers that take a GObj**. The objTextGetString row borrows
  // the same storage as a char**, since the address is what its check compares.
  GObj* slot = nullptr;
  int data = 0;
  char text[4] = "abc";
};

// One row for each wrapper: the message expected, a call with arguments taken from Args, and a
// check of what was sent. The test runs call twice but check after the first run alone, so check
// may rely on the canned answer 0.
struct WrapperCase {
  const char* name;
  int32_t msg;
  std::function<int(GObj*, Args&)> call;
  // Checks the three arguments as sent (the parameter block while the
  // class still sees it is checked through what it left behind).
  std::function<void(const Sent&, GObj*, Args&)> check;
};

// Compares the three message slots with integers or with addresses turned by arg(). It uses EXPECT
// rather than ASSERT, so one wrong slot still lets the other two be reported.
void plain3(const Sent& s, intptr_t a, intptr_t b, intptr_t c) {
  EXPECT_EQ(s.a, a);
  EXPECT_EQ(s.b, b);
  EXPECT_EQ(s.c, c);
}

// A row added here needs a message that can be answered from world.answers, because the test sets
// 0 and then -77 for it. objmEval is the one message that the first run leaves to the class.
const WrapperCase kWrappers[] = {
    {"objXform", objmXform, [](GObj* o, Args& x) { return objXform(o, x.m, &x.slot, 3); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(x.m), arg(&x.slot), 3); }},
    {"objStore", objmStore, [](GObj* o, Args&) { return objStore(o); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 0, 0, 0); }},
    {"objEnvelope", objmEnvelope, [](GObj* o, Args& x) { return objEnvelope(o, x.box); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(x.box), 0, 0); }},
    {"objRangeEnvelope", objmRangeEnvelope, [](GObj* o, Args& x) { return objRangeEnvelope(o, 0.25, 0.75, x.box); },
     [](const Sent& s, GObj*, Args& x) {
       EXPECT_EQ(s.c, arg(x.box));
       EXPECT_NE(s.a, 0);  // addresses of the two doubles, gone after the call
     }},
    {"objEvalPt", objmEval, [](GObj* o, Args& x) { return objEvalPt(o, 0.5, x.out); },
     [](const Sent& s, GObj*, Args& x) {
       // The first slot is left unchecked, as in the row above. The results in x.out show that the
       // parameter 0.5 arrived: halfway from (0,0) to (1,2) is (0.5, 1).
       EXPECT_EQ(s.b, 0);
       EXPECT_EQ(x.out[0], 0.5);  // the class evaluated the segment (0,0)-(1,2) at 0.5
       EXPECT_EQ(x.out[1], 1.0);
     }},
    {"objNearestPt", objmNearest3d,
     [](GObj* o, Args& x) { return objNearestPt(o, x.pt, &x.d1, &x.d2, &x.data, x.out, x.box); },
     [](const Sent& s, GObj*, Args&) { EXPECT_NE(s.a, 0); }},
    {"objReParam", objmReParam, [](GObj* o, Args& x) { return objReParam(o, 0, 1, &x.slot); },
     [](const Sent& s, GObj*, Args& x) { EXPECT_EQ(s.c, arg(&x.slot)); }},
    {"objSetLength", objmSetLength, [](GObj* o, Args& x) { return objSetLength(o, 4.0, &x.slot); },
     [](const Sent& s, GObj* o, Args& x) {
       // The slot starts as null in a fresh Args and the answer is canned, so finding o there
       // shows that the wrapper filled it.
       EXPECT_EQ(s.b, arg(&x.slot));
       EXPECT_EQ(x.slot, o);  // set to the object before sending
     }},
    {"objNearest2d", objmNearest2d,
     [](GObj* o, Args& x) { return objNearest2d(o, x.pt, &x.data, nullptr, &x.d1, &x.d2, nullptr); },
     [](const Sent&, GObj*, Args& x) {
       // Both doubles start at 9, so -1 was written during the call although the canned answer
       // kept the class from computing a distance. The row also passes null for two of the
       // pointers.
       EXPECT_EQ(x.d1, -1.0);
       EXPECT_EQ(x.d2, -1.0);
     }},
    {"objPick", objmPickTest, [](GObj* o, Args&) { return objPick(o); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 0, 0, 0); }},
    {"objEnumPts", objmEnumPts, [](GObj* o, Args& x) { return objEnumPts(o, fnA, &x.data, 5); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(reinterpret_cast<void*>(fnA)), arg(&x.data), 5); }},
    {"objRelinkVerts", objmRelinkVerts, [](GObj* o, Args&) { return objRelinkVerts(o, 6); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 6, 0, 0); }},
    {"objEnumMembers", objmEnumMembers, [](GObj* o, Args& x) { return objEnumMembers(o, fnA, &x.data, 7); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(reinterpret_cast<void*>(fnA)), arg(&x.data), 7); }},
    {"objIsClosed", objmIsClosed, [](GObj* o, Args&) { return objIsClosed(o); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 0, 0, 0); }},
    {"objBoxTest", objmBoxTest, [](GObj* o, Args& x) { return objBoxTest(o, x.box); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, 0, arg(x.box), 0); }},
    {"objPtSelect", objmPtSelect, [](GObj* o, Args&) { return objPtSelect(o, 8, 0, 9); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 8, 0, 9); }},
    {"objPtSelectOne", objmPtLock, [](GObj* o, Args&) { return objPtSelectOne(o, 1, 2, 3); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 1, 2, 3); }},
    {"objPtMove", objmPtMove, [](GObj* o, Args& x) { return objPtMove(o, x.vec, 4, 5); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(x.vec), 4, 5); }},
    {"objPtXform", objmPtXform, [](GObj* o, Args& x) { return objPtXform(o, x.m, 6); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(x.m), 6, 0); }},
    {"objPtEnumSel", objmPtEnumSel, [](GObj* o, Args& x) { return objPtEnumSel(o, fnA, &x.data, 2); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(reinterpret_cast<void*>(fnA)), arg(&x.data), 2); }},
    {"objEditBegin", objmEditBegin, [](GObj* o, Args&) { return objEditBegin(o, 11); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 11, 0, 0); }},
    {"objEditEnd", objmEditEnd, [](GObj* o, Args&) { return objEditEnd(o, 12); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 12, 0, 0); }},
    {"objFlatten", objmFlatten, [](GObj* o, Args& x) { return objFlatten(o, &x.slot); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(&x.slot), 0, 0); }},
    {"objEnumSnapPts", objmEnumSnapPts, [](GObj* o, Args& x) { return objEnumSnapPts(o, fnA, &x.data, 1); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(reinterpret_cast<void*>(fnA)), arg(&x.data), 1); }},
    {"objToSpline", objmToSpline, [](GObj* o, Args& x) { return objToSpline(o, 0.01, &x.slot); },
     [](const Sent& s, GObj*, Args& x) {
       // The slot travels second and the third argument is zero. The first one is left out of the
       // check, since the tolerance is a double and does not arrive as a plain value.
       EXPECT_EQ(s.b, arg(&x.slot));
       EXPECT_EQ(s.c, 0);
     }},
    {"objEnumEdges", objmEnumEdges, [](GObj* o, Args& x) { return objEnumEdges(o, fnA, &x.data); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(reinterpret_cast<void*>(fnA)), arg(&x.data), 0); }},
    {"objConvertUnits", objmConvertUnits, [](GObj* o, Args&) { return objConvertUnits(o, 1, 2, 3); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 1, 2, 3); }},
    {"objPtDelMark", objmPtDelMark, [](GObj* o, Args&) { return objPtDelMark(o, 13); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 0, 0, 13); }},
    {"objErase", objmErase, [](GObj* o, Args&) { return objErase(o); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 0, 0, 0); }},
    {"objTextSetSel", objmTextSetSel, [](GObj* o, Args& x) { return objTextSetSel(o, &x.d1, &x.d2); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(&x.d1), arg(&x.d2), 0); }},
    {"objTextDblSel", objmTextDblSel, [](GObj* o, Args& x) { return objTextDblSel(o, &x.d1, &x.d2); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(&x.d1), arg(&x.d2), 0); }},
    {"objTextAllSel", objmTextAllSel, [](GObj* o, Args&) { return objTextAllSel(o); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 0, 0, 0); }},
    {"objTextClrSel", objmTextClrSel, [](GObj* o, Args&) { return objTextClrSel(o); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 0, 0, 0); }},
    {"objTextIns", objmTextIns, [](GObj* o, Args& x) { return objTextIns(o, x.text, 3); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(x.text), 3, 0); }},
    {"objTextDel", objmTextDel, [](GObj* o, Args&) { return objTextDel(o); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 0, 0, 0); }},
    {"objTextCopySel", objmTextCopySel, [](GObj* o, Args& x) { return objTextCopySel(o, &x.slot); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(&x.slot), 0, 0); }},
    {"objTextPaste", objmTextPaste, [](GObj* o, Args&) { return objTextPaste(o, o); },
     [](const Sent& s, GObj* o, Args&) { plain3(s, arg(o), 0, 0); }},
    {"objTextGetString", objmTextGetString,
     [](GObj* o, Args& x) { return objTextGetString(o, reinterpret_cast<char**>(&x.slot), &x.data, 4); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(&x.slot), arg(&x.data), 4); }},
    {"objTextCursCtl", objmTextCursCtl, [](GObj* o, Args&) { return objTextCursCtl(o, 37); },
     [](const Sent& s, GObj*, Args&) { plain3(s, 37, 0, 0); }},
    {"objGetStyleText", objmGetStyleText, [](GObj* o, Args& x) { return objGetStyleText(o, x.box); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(x.box), 0, 0); }},
    {"objGetStylePara", objmGetStylePara, [](GObj* o, Args& x) { return objGetStylePara(o, x.box); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(x.box), 0, 0); }},
    {"objGetStyleChar", objmGetStyleChar, [](GObj* o, Args& x) { return objGetStyleChar(o, x.box); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(x.box), 0, 0); }},
    {"objPutStyleText", objmPutStyleText, [](GObj* o, Args& x) { return objPutStyleText(o, x.box, 1); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(x.box), 1, 0); }},
    {"objPutStylePara", objmPutStylePara, [](GObj* o, Args& x) { return objPutStylePara(o, x.box, 2); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(x.box), 2, 0); }},
    {"objPutStyleChar", objmPutStyleChar, [](GObj* o, Args& x) { return objPutStyleChar(o, x.box, 3); },
     [](const Sent& s, GObj*, Args& x) { plain3(s, arg(x.box), 3, 0); }},
};

class Wrappers : public ObjectModel {};

// Runs each row twice on one object. The first run answers 0 and checks the message and its
// arguments, the second answers -77 and checks that this number comes back unchanged.
TEST_F(Wrappers, EachSendsItsMessageWithItsArgumentsAndReturnsTheAnswer) {
  for (const WrapperCase& w : kWrappers) {
    SCOPED_TRACE(w.name);
    // A new object for each row keeps flags or fields changed by one wrapper from affecting the
    // next.
    GObj* o = line(0, 0, 1, 2);
    Args x;
    // Drops what was recorded while the line was made, so that the count of one below is about the
    // wrapper alone.
    world.sent.clear();
    world.answers[w.msg] = 0;
    // The check of objEvalPt reads computed coordinates, so the canned answer has to go and the
    // class has to do the work in this run.
    if (w.msg == objmEval) world.answers.erase(w.msg);  // evaluated by the class
    EXPECT_EQ(w.call(o, x), 0);
    // An ASSERT, because sent[0] is read right after it and indexing an empty vector is undefined.
    // It also holds a wrapper to one message per call.
    ASSERT_EQ(world.sent.size(), 1u);
    EXPECT_EQ(world.sent[0].msg, w.msg);
    // Must come before x is reset below: some checks read what the call left in slot, out, d1 and
    // d2, not just addresses.
    w.check(world.sent[0], o, x);
    // The class's answer is what the wrapper returns.
    world.sent.clear();
    // The canned answer is set for objmEval too this time, so even that row returns without
    // evaluating. -77 differs from the 0 of the first run, so a wrapper that returned a fixed 0
    // would fail.
    world.answers[w.msg] = -77;
    // Gives the second call the same starting values as the first, in the same storage.
    x = Args{};
    EXPECT_EQ(w.call(o, x), -77);
    // Without this the -77 would still stand for this message when later rows make, use or free
    // their objects.
    world.answers.clear();
    objFree(o);
  }
}

// Blocks are read by the class while the message runs.
struct BlockSeen {
  // Holds copies of the blocks rather than pointers, because a block is gone once its wrapper has
  // returned. The pointers inside the copies are compared but not followed.
  ObjEvalBlock eval;
  ObjLengthBlock length;
  ObjLinearizeBlock lin;
  ObjTangentBlock tangent;
  ObjNearest3dBlock near3;
};
// Global because blockReader is a plain function with no place for a context pointer. It keeps old
// contents between calls, so each check has to follow the call that fills its block.
BlockSeen seen;
// Class method that takes the first argument as the address of the block belonging to the message,
// copies it into seen and answers 0. Messages it does not know go on to world.curve, so the object
// can still be freed in the usual way.
int32_t blockReader(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  // This method records the message itself, since the cases below return without passing it to the
  // class above. The tangent loop reads the entry back.
  world.sent.push_back({msg, a, b, c});
  switch (msg) {
    case objmEval: seen.eval = *reinterpret_cast<ObjEvalBlock*>(a); return 0;
    case objmLength: seen.length = *reinterpret_cast<ObjLengthBlock*>(a); return 0;
    case objmLinearize: seen.lin = *reinterpret_cast<ObjLinearizeBlock*>(a); return 0;
    case objmPerp:
    case objmTanParallel:
    case objmTanFromPt: seen.tangent = *reinterpret_cast<ObjTangentBlock*>(a); return 0;
    case objmNearest3d: seen.near3 = *reinterpret_cast<ObjNearest3dBlock*>(a); return 0;
    default: return objMeth(world.curve, msg, rec, a, b, c);
  }
}

TEST_F(Wrappers, ParameterBlocksHoldTheArgumentsInOrder) {
  uint16_t cls = objClassDefD("tblock", world.curve, blockReader);
  GObj* o = line(0, 0, 1, 1);
  // Moves an existing line to the new class by changing its class number. From here on its
  // messages reach blockReader first.
  o->head.cls = cls;
  double out[3] = {5, 5, 5};
  // The values 0.3, 2 and 0x10 all differ, so two arguments stored in each other's field would be
  // noticed. out starts at 5 and blockReader does not write to it, which is why a zero there must
  // come from the wrapper.
  EXPECT_EQ(objEval(o, 0.3, 2, 0x10, out), 0);
  EXPECT_EQ(seen.eval.t, 0.3);
  EXPECT_EQ(seen.eval.order, 2);
  EXPECT_EQ(seen.eval.flag, 0x10);
  EXPECT_EQ(seen.eval.out, out);
  EXPECT_EQ(out[0], 0.0);  // cleared before sending
  double len = 0;
  EXPECT_EQ(objLength(o, 0.1, 0.9, 1e-6, &len), 0);
  EXPECT_EQ(seen.length.t0, 0.1);
  EXPECT_EQ(seen.length.t1, 0.9);
  // Exact comparison of doubles is right here, as the numbers are copied and not computed with.
  EXPECT_EQ(seen.length.tol, 1e-6);
  EXPECT_EQ(seen.length.out, &len);
  int data = 0;
  EXPECT_EQ(objLinearize(o, 0.5, ptA, ptB, &data), 0);
  EXPECT_EQ(seen.lin.tol, 0.5);
  EXPECT_EQ(seen.lin.moveTo, ptA);
  EXPECT_EQ(seen.lin.lineTo, ptB);
  EXPECT_EQ(seen.lin.data, &data);
  // Left without values on purpose: the checks compare the addresses of these arrays and do not
  // read them.
  double a[3], b[3], r1[3], r2[3];
  using TangentFn = int (*)(GObj*, const double*, const double*, double*, double*, int32_t);
  // The three wrappers share one signature and one block type and differ just in the message, so a
  // single loop covers them.
  const std::pair<TangentFn, int32_t> tangents[] = {
      {objPerp, objmPerp}, {objTanParallel, objmTanParallel}, {objTanFromPt, objmTanFromPt}};
  for (auto [fn, msg] : tangents) {
    // Empties the record so that at(0) is the message of this wrapper and not that of the one
    // before.
    world.sent.clear();
    EXPECT_EQ(fn(o, a, b, r1, r2, 9), 0);
    EXPECT_EQ(world.sent.at(0).msg, msg);
    EXPECT_EQ(seen.tangent.in1, a);
    EXPECT_EQ(seen.tangent.in2, b);
    EXPECT_EQ(seen.tangent.out1, r1);
    EXPECT_EQ(seen.tangent.out2, r2);
    EXPECT_EQ(seen.tangent.options, 9);
  }
  EXPECT_EQ(objNearestPt(o, a, b, r1, r2, &data, nullptr), 0);
  EXPECT_EQ(seen.near3.point, a);
  EXPECT_EQ(seen.near3.a, b);
  EXPECT_EQ(seen.near3.d, &data);
  objFree(o);
}

// Covers the wrappers that do more than send one message and hand back the answer: a second
// question, a refusal before sending, a changed answer or a filled-in default.
TEST_F(Wrappers, SpecialRows) {
  GObj* o = line(0, 0, 3, 4, 1);
  // 314 unanswered (NoMethod) is asked again as 315 with the two ends.
  world.answers[objmLength] = errNoMethod;
  world.answers[objmLength2] = 0;
  double len;
  EXPECT_EQ(objLength(o, 0, 1, 0.01, &len), 0);
  // The first entry is objmLength and the second the fallback. The size is asserted because
  // sent[1] is read next.
  ASSERT_EQ(world.sent.size(), 2u);
  EXPECT_EQ(world.sent[1].msg, objmLength2);
  EXPECT_EQ(world.sent[1].c, arg(&len));
  world.answers[objmLength] = errBadArg;  // any other answer stands
  world.sent.clear();
  // objmLength2 is still set to answer 0, so a fallback made here by mistake would show up both as
  // a result of 0 and as a second message.
  EXPECT_EQ(objLength(o, 0, 1, 0.01, &len), errBadArg);
  EXPECT_EQ(world.sent.size(), 1u);
  // Only an answer of exactly 1 is compound.
  for (auto [answer, want] : {std::pair{1, 1}, {2, 0}, {0, 0}, {-1, 0}}) {
    world.answers[objmIsCompound] = answer;
    EXPECT_EQ(objIsCompound(o), want) << answer;
  }
  world.answers.clear();
  // Store of null, delete of a locked object.
  EXPECT_EQ(objStore(nullptr), errBadArg);
  // The lock is tested before anything is sent: the call returns errLocked and the record stays
  // empty. The flag is taken off again so that the steps below work on an ordinary object.
  o->flags |= kGobjLocked;
  world.sent.clear();
  EXPECT_EQ(objDelete(o, 1), errLocked);
  EXPECT_TRUE(world.sent.empty());
  o->flags &= ~kGobjLocked;
  // The type name comes back translated; unanswered it is "???".
  const char* name = nullptr;
  EXPECT_EQ(objTypeName(o, &name), 0);
  EXPECT_STREQ(name, "Line");
  // The failure is returned, yet the name is still set, so a caller that prints it without looking
  // at the result has a string to print.
  world.answers[objmTypeName] = -1;
  EXPECT_EQ(objTypeName(o, &name), -1);
  EXPECT_STREQ(name, "???");
  world.answers.clear();
  // A copy, a duplicate, a new record.
  GObj* slot = nullptr;
  // Copying null counts as success, unlike storing null above, which is errBadArg.
  EXPECT_EQ(objCopy(nullptr, &slot), 0);
  // The duplicate is a separate object, and the test frees it, the new record and the original
  // each on its own.
  GObj* dup = objDup(o);
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(labelOf(dup), 101);
  objFree(dup);
  GObj* made = objNew(world.tline);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->head.cls, world.tline);
  objFree(made);
  objFree(o);
}

TEST_F(Wrappers, ChangedClearsTheFlagAndQueuesOnRequest) {
  // A static can be used in a lambda without capturing it, and a lambda without captures converts
  // to the function pointer that the seam holds. It outlives a run of the test, hence the reset
  // below.
  static int queued;
  queued = 0;
  // Counts the call and returns 5, so the 5 expected from objChanged below shows that the answer
  // of the deferred draw is passed back.
  viewSeams.objDrawDeferred = [](GObj*) { return ++queued, 5; };
  GObj* o = line(0, 0, 1, 1);
  o->flags |= kGobjChanged;
  EXPECT_EQ(objChanged(o, 0), 0);
  EXPECT_EQ(queued, 0);
  EXPECT_FALSE(o->flags & kGobjChanged);
  // Set again because the first call cleared it; otherwise the last check of the flag would prove
  // nothing.
  o->flags |= kGobjChanged;
  EXPECT_EQ(objChanged(o, 1), 5);
  EXPECT_EQ(queued, 1);
  EXPECT_FALSE(o->flags & kGobjChanged);
  EXPECT_EQ(world.sent.back().msg, objmChanged);
  objFree(o);
}

TEST_F(Wrappers, EraseSkipsHiddenObjectsAndOtherViews) {
  viewSeams.vwGetCurModelNo = [] { return int32_t{2}; };
  GObj* o = line(0, 0, 1, 1);
  // The current model is 2. An object in view 0 or 2 is sent the message, one in view 3 is not,
  // and a hidden one is not even though view 0 would allow it.
  struct {
    uint16_t flags;
    uint8_t viewNo;
    bool sent;
  } const rows[] = {{0, 0, true}, {0, 2, true}, {0, 3, false}, {kGobjHidden, 0, false}};
  for (const auto& r : rows) {
    // Assigned whole instead of combined with the old value, so the hidden flag or other bits
    // can't carry over between rows.
    o->flags = r.flags;
    o->viewNo = r.viewNo;
    world.sent.clear();
    objErase(o);
    EXPECT_EQ(!world.sent.empty(), r.sent) << r.flags << " " << int(r.viewNo);
  }
  objFree(o);
}

TEST_F(Wrappers, ReParamWithAForeignResultPanicsAndSendsAnyway) {
  GObj* o = line(0, 0, 1, 1);
  GObj* other = line(0, 0, 2, 2);
  // The slot names a second object, neither null nor o itself, which is what makes the result
  // foreign. The message is still expected to go out.
  GObj* slot = other;
  objReParam(o, 0, 1, &slot);
  EXPECT_EQ(world.sent.back().msg, objmReParam);
  objFree(o);
  objFree(other);
}

}  // namespace
