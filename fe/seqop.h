// The string and array operators, and forall over every container.
#pragma once

#include "fe/array.h"
#include "fe/stack.h"
#include "fe/string.h"

// Pushes a mark: "[" and "<<" share it.
int feOpMark();

// The forall marker's turn in place over a string or an array (see
// FeLoopTurnFn): the sequence sits below the marker, the procedure below
// that. In the header so that the executor's loop steps it in line.
inline const FeObj* feSeqForallTurn(FeObj* m, const FeArray* body) {
  FeObj* seq = m - 1;
  const FeObj* proc = m - 2;
  if (seq->len == 0 || proc->arr != body) return nullptr;
  FeObj* element = feStackEntries(feOperandStack) + ++feOperandStack->top;
  if (feIs(seq, FeType::String)) feMakeInt(element, feStrBytes(seq->str)[seq->start]);
  else feDup(feArrElems(seq->arr) + seq->start, element);
  ++seq->start;
  --seq->len;
  return proc;
}
