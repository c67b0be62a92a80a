#include "dimension/resolve.h"

#include <utility>

#include "dimension/parbuild.h"
#include "dimension/parrule.h"
#include "dimension/parstore.h"
#include "fe/op.h"
#include "tools/toolop.h"

namespace {

// The built-ins of the driver, the diagnostics and the builder that later
// modules fill in; each answers "not available yet" until then.
constexpr ToolStandIn kResolveStandIns[] = {
    {"aResolve", "Q[group]I<-1>I<0>I<0>#"},
    {"aResolveWithMask", "Q[group]II<0>I<0>#"},
    {"aGetVars", "Q[group]#O"},
    {"aSetMovieFlag", "!i"},
    {"pardebug", "I"},
    {"partrace", "S"},
    {"printnodes", ""},
    {"printrules", "!"},
    {"checknode", "I#I"},
    {"checknodes", "!"},
    {"printpt", "I#RR"},
    {"println", "I#RRR"},
    {"printcr", "I#RRR"},
    {"aNGroups", "#I"},
    {"aDrawGroup", "I"},
    {"aNConflicts", "#I"},
    {"aDrawConflict", "I#S"},
    {"aParBadClump", "#I"},
    {"aParDrawRg", ""},
};

}  // namespace

int aParCleanup() { return parCleanup(); }

void resolveInit() {
  toolInstallStandIns<kResolveStandIns, 0>(std::make_index_sequence<std::size(kResolveStandIns)>{});
  feInstallOpDS<parSetRefPoint>("parSetRefPoint", "RRR");
  feInstallOpDS<aParCleanup>("aParCleanup", "");
  parClassesInit();
  parRulesInit();
  parCleanup();
}
