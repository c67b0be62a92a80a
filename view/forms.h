// Form fields: the named text objects of the current model, read and filled
// in by scripts ("aGetNewFormsData", "aSetNewFormsData").
#pragma once

struct FeObj;

// Checks a triples array (name string, text string, object id): 0,
// FE_TYPECHECK or FE_LENGTHCHECK.
int formsCheck(const FeObj* triples);

void formsInit();
