// The named-table built-ins. The layer and line-font modules register them
// with their table as the P argument (null: the current document's layers).
#pragma once

#include <cstdint>

#include "fe/argcode.h"

// "PSI<0>#I": the entry number of a name, created when the flag is set.
int tblOpNumber(intptr_t tbl, FeText name, int32_t create, int32_t* out);
// "PS#S": a free name made from the template.
int tblOpGenName(intptr_t tbl, FeText templ, FeTextOut* out);
// "Pi#S": a copy of the entry's name; a number without an entry raises
// errNotFound.
int tblOpNumToName(intptr_t tbl, int32_t number, FeTextOut* out);
// "!P": pushes every entry's name in order, "" for a freed one, leaving out
// internal (".") names.
int tblOpListNames(intptr_t tbl);
