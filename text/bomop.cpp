// The bill-of-materials built-ins: the database's and the tags' here, the
// balloons' (bomball.cpp) and the tables' (bomtable.cpp) registered after.
#include "fe/array.h"
#include "fe/op.h"
#include "fe/string.h"
#include "model/attrlist.h"
#include "model/group.h"
#include "text/bom.h"
#include "text/bomball.h"
#include "text/bomtable.h"

namespace {

// Runs fn on the drawing objects a tag built-in works on: the object, or
// every member in order until fn gives non-zero, which is returned.
template <class F>
int forEachTarget(void* objOrGroup, F&& fn) {
  // A missing target counts as no objects, not as an error.
  if (!objOrGroup) return 0;
  // Objects outside the gobject class yield 0, so they neither stop the walk nor reach fn.
  auto visit = [&fn](GObj* obj) { return objInClass(obj, "gobject") > 0 ? fn(obj) : 0; };
  if (bomIsGroup(objOrGroup)) return grpForEach(static_cast<Group*>(objOrGroup), visit);
  return visit(static_cast<GObj*>(objOrGroup));
}

int32_t targetCount(void* objOrGroup) {
  int32_t n = 0;
  // The comma expression counts and still yields 0; returning the count would end the walk at the
  // first object.
  forEachTarget(objOrGroup, [&n](GObj*) { return ++n, 0; });
  return n;
}

}  // namespace

int aBOMTagTest(void* objOrGroup, const FeObj* names, int32_t* any) {
  if (!feIs(names, FeType::Array)) return FE_TYPECHECK;
  // A group is judged by the one object bomFirstObject picks, not by all its members.
  GObj* first = bomFirstObject(objOrGroup);
  *any = first && bomHasAnyTag(first, names);
  return 0;
}

// The count returned is 0, 1 or 2, where 2 stands for two or more holders. The value is that of
// the first holder, or an empty string without one. It points into the attribute list until
// feMakeString takes it, so the list must not change in between.
int aBOMTagGet(void* objOrGroup, FeText key, FeObj* value, int32_t* found) {
  const char* first = nullptr;
  int32_t firstLength = 0, count = 0;
  // Two are enough to tell one holder from several.
  auto look = [&](GObj* obj) {
    const char* v = nullptr;
    int32_t n = 0, has = 0;
    if (attrListGet(obj->attrs, key.text, key.length, &v, &n, &has) != 0 || !has) return 0;
    if (count++ == 0) {
      first = v;
      firstLength = n;
    }
    return count == 2 ? 1 : 0;
  };
  forEachTarget(objOrGroup, look);
  *found = count;
  return feMakeString(value, first, first ? firstLength : 0);
}

int aBOMTagSet(void* objOrGroup, FeText key, FeText value) {
  int firstError = 0, last = 0;
  bool any = false;
  forEachTarget(objOrGroup, [&](GObj* obj) {
    last = attrListPut(&obj->attrs, key.text, key.length, value.text, value.length);
    // The walk goes on after a failure, so the remaining members still get the value; the first
    // error is kept for the return.
    if (last && !firstError) firstError = last;
    any = true;
    return 0;
  });
  if (any && last == 0) objStore(static_cast<GObj*>(objOrGroup));
  return firstError;
}

int aBOMTagDelete(void* objOrGroup, FeText key) {
  bool removed = false;
  forEachTarget(objOrGroup, [&](GObj* obj) {
    // The call stands on the right of |=, so it runs for every target; a short-circuiting || would
    // stop deleting after the first success.
    removed |= attrListDelete(&obj->attrs, key.text, key.length) == 0;
    return 0;
  });
  // One object that lacked the key is left alone: a store would record an
  // unchanged object for undo.
  if (!removed && targetCount(objOrGroup) <= 1) return 0;
  // Reached when a key was removed or the group has several targets. A null target has a count of
  // 0 and returned above.
  objStore(static_cast<GObj*>(objOrGroup));
  return 0;
}

// Kept apart from bomInit so that the database operators can be installed on their own.
void bomDatabaseInit() {
  feInstallOpDS<aBOMLayoutGetList>("aBOMLayoutGetList", "O#O");
  feInstallOpDS<aBOMLayoutGetDef>("aBOMLayoutGetDef", "OO#O");
  feInstallOpDS<aBOMLayoutNew>("aBOMLayoutNew", "O#OO");
  feInstallOpDS<aBOMLayoutDelete>("aBOMLayoutDelete", "OO#O");
  feInstallOpDS<aBOMLayoutRedefine>("aBOMLayoutRedefine", "OOO#OO");
  feInstallOpDS<aBOMAttributeGetList>("aBOMAttributeGetList", "OO#O");
  feInstallOpDS<aBOMAttributeGetDef>("aBOMAttributeGetDef", "OOO#O");
  feInstallOpDS<aBOMAttributeNew>("aBOMAttributeNew", "OO#OO");
  feInstallOpDS<aBOMAttributeDelete>("aBOMAttributeDelete", "OOO#OB");
  feInstallOpDS<aBOMAttributeRedefine>("aBOMAttributeRedefine", "OOOOO#OOB");
  feInstallOpDS<aBOMLayoutMakeDefaultDB>("aBOMLayoutMakeDefaultDB", "#O");
}

// In each signature the letters before # are the operands and those after it the results, in the
// order of the function's parameters: "QS#OI" is an object or group and a text in, an object and
// an integer out. A changed parameter list needs its string changed too.
void bomInit() {
  bomDatabaseInit();
  feInstallOpDS<aBOMTagTest>("aBOMTagTest", "QO#B");
  feInstallOpDS<aBOMTagGet>("aBOMTagGet", "QS#OI");
  feInstallOpDS<aBOMTagSet>("aBOMTagSet", "QSS");
  feInstallOpDS<aBOMTagDelete>("aBOMTagDelete", "QS");
  feInstallOpDS<aBOMBallTest>("aBOMBallTest", "Q#B");
  feInstallOpDS<aBOMBallLabel>("aBOMBallLabel", "QIIOIRRIOO#QII");
  feInstallOpDS<aBOMBallQueueRenum>("aBOMBallQueueRenum", "QI#QI");
  feInstallOpDS<aBOMBallApplyRenumber>("aBOMBallApplyRenumber", "QIB#I");
  feInstallOpDS<aBOMTable>("aBOMTable", "AP{3D}OOO#IB");
  feInstallOpDS<aBOMTableSymbol>("aBOMTableSymbol", "AP{3D}OO#IB");
  feInstallOpDS<aExportBOMTable>("aExportBOMTable", "SOOO#");
}
