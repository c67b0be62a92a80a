// Quick forms of the sequence, string, conversion, operand-stack and
// dictionary built-ins a procedure body calls in line: the commonest
// operands are handled on the operand stack in place, without the argument
// marshaller. Each gives exactly what its operator gives, and returns
// false, with nothing done, for anything else (a failure, a stack that must
// grow), which the operator then handles and reports.
#pragma once

#include "fe/stack.h"

bool feQuickLength(FeStack* s);
bool feQuickString(FeStack* s);
bool feQuickGetInterval(FeStack* s);
bool feQuickPutInterval(FeStack* s);
bool feQuickSearch(FeStack* s);
bool feQuickAnchorSearch(FeStack* s);
bool feQuickCvs(FeStack* s);
bool feQuickCvn(FeStack* s);
bool feQuickNot(FeStack* s);
bool feQuickCvi(FeStack* s);
bool feQuickCvr(FeStack* s);
bool feQuickIndex(FeStack* s);
bool feQuickRoll(FeStack* s);
bool feQuickCopy(FeStack* s);
bool feQuickLoad(FeStack* s);
bool feQuickKnown(FeStack* s);
bool feQuickMark(FeStack* s);
bool feQuickCloseArray(FeStack* s);
bool feQuickAload(FeStack* s);
bool feQuickCvx(FeStack* s);
bool feQuickPut(FeStack* s);
bool feQuickAstore(FeStack* s);
// For a caller that has made sure no "def overwritten" crawl is wanted.
bool feQuickDef(FeStack* s);
// store of a name into the slot store itself would write, found through the
// name's lookup cache; the same promise from the caller.
bool feQuickStore(FeStack* s);
