// Module start-up in its fixed order, and the module close chain.
#pragma once

#include <cstdint>
#include <span>

// One module init or close step. A step whose module is not built yet has no
// function; it still keeps its place, since the order of the inits is the
// registration order the compiled image is bound to.
struct DraftStep {
  const char* name;
  void (*fn)();
};

// The module inits, group by group; an interrupt check stands between groups.
std::span<const std::span<const DraftStep>> draftInitGroups();
std::span<const DraftStep> draftCloseChain();

// 0 when start-up ran to the end; 1 when the start script failed (the program
// runs on without it); 2 when the image did not match the program (start-up
// ended). An interrupt between groups ends the program with code 0.
int draftInit();
// The module close functions in their fixed order, then the console.
void appCloseModules();
// Every seam start-up connected back at its default, once the program has
// closed: a start after it in the same process begins as the first did.
// The edition's own seams stay (they are set before start-up).
void appDisconnectServices();
