#include "dimension/resolve.h"

#include <utility>

#include "dimension/parbuild.h"
#include "dimension/pardebug.h"
#include "dimension/parrigid.h"
#include "dimension/parrule.h"
#include "dimension/parstore.h"
#include "fe/op.h"
#include "tools/toolop.h"

namespace {

// The driver's built-ins, which a later module fills in; each answers "not
// available yet" until then.
constexpr ToolStandIn kResolveStandIns[] = {
    {"aResolve", "Q[group]I<-1>I<0>I<0>#"},
    {"aResolveWithMask", "Q[group]II<0>I<0>#"},
    {"aGetVars", "Q[group]#O"},
    {"aSetMovieFlag", "!i"},
};

}  // namespace

int aParCleanup() { return parCleanup(); }

void resolveInit() {
  toolInstallStandIns<kResolveStandIns, 0>(std::make_index_sequence<std::size(kResolveStandIns)>{});
  parDebugInstall();
  feInstallOpDS<parSetRefPoint>("parSetRefPoint", "RRR");
  feInstallOpDS<aParCleanup>("aParCleanup", "");
  parClassesInit();
  parRulesInit();
  parRigidInit();
  parDebugInit();
  parCleanup();
}
