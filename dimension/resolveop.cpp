// The resolve built-ins, the solver's start-up, and the seams it fills: the
// name lookup of typed values, the parametric symbols' solver and the
// dimension values.
#include <string>
#include <vector>

#include "classes/symb.h"
#include "dimension/dimen.h"
#include "dimension/parbuild.h"
#include "dimension/pardebug.h"
#include "dimension/parrigid.h"
#include "dimension/parrule.h"
#include "dimension/parstore.h"
#include "dimension/resolve.h"
#include "fe/array.h"
#include "fe/op.h"
#include "fe/string.h"
#include "model/expr.h"

namespace {

// The built-ins pass no variable table; the parameters word is always 0.
int opResolve(void* group, int32_t mask, int32_t count, int32_t) {
  return resolveRun(static_cast<Group*>(group), mask, count, nullptr);
}

// Makes one string object per name and then one array of them all, in the sorted, repeat-free
// order resolveVarNames gives. No names still give an array, of length 0.
int opGetVars(void* group, FeObj* out) {
  const std::vector<std::string> found = resolveVarNames(static_cast<Group*>(group));
  std::vector<FeObj> items(found.size());
  for (size_t i = 0; i < found.size(); ++i)
    if (int rc = feMakeString(&items[i], found[i].data(), static_cast<int32_t>(found[i].size()))) {
      // String i was not made, so just the ones before it are released: a failure at i = 2 frees
      // items 0 and 1.
      for (size_t k = 0; k < i; ++k) feFree(&items[k]);
      return rc;
    }
  return feMakeArray(out, items.data(), static_cast<int32_t>(items.size()));
}

int opSetMovieFlag(int32_t v) {
  resolveSetMovie(v);
  return 0;
}

int symbPoints(GObj* curve, ObjEnumFn fn, void* data) { return resolvePtOp(curve, fn, data); }
void symbRefPoint(const double point[3]) { parSetRefPoint(point[0], point[1], point[2]); }
// Mask -1 has every bit set, so a parametric symbol runs all steps from kResolveInit to
// kResolveClear. Called during another resolve, it hands back FE_INTERRUPT.
int symbSolve(Group* work, int32_t count, const SymbParam* params) { return resolveRun(work, -1, count, params); }
// The seam returns nothing, so the FE_INTERRUPT of a cleanup during a resolve is lost here; the
// store is then left as it was.
void symbCleanup() { aParCleanup(); }

double dimensionValue(GObj* dimension) { return *dimValue(dimension); }

}  // namespace

void resolveInit() {
  // Both names run opResolve; their signatures differ only in the mask, which has <-1> here and no
  // such value in the next.
  feInstallOpDS<opResolve>("aResolve", "Q[group]I<-1>I<0>I<0>#");
  feInstallOpDS<opResolve>("aResolveWithMask", "Q[group]II<0>I<0>#");
  feInstallOpDS<opGetVars>("aGetVars", "Q[group]#O");
  feInstallOpDS<opSetMovieFlag>("aSetMovieFlag", "!i");
  parDebugInstall();
  feInstallOpDS<parSetRefPoint>("parSetRefPoint", "RRR");
  feInstallOpDS<aParCleanup>("aParCleanup", "");
  parClassesInit();
  parRulesInit();
  parRigidInit();
  parDebugInit();
  parCleanup();
  parSeams.dimValue = dimensionValue;
  exprSeams.resolveVarLookup = resolveVarLookup;
  // Assigns the whole struct, so a member added to it but not named here would be reset to its
  // default rather than keep an earlier value.
  symbSolverSeams = {
      .resolvePoints = symbPoints,
      .setRefPoint = symbRefPoint,
      .resolve = symbSolve,
      .cleanup = symbCleanup,
  };
}
