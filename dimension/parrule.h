// The solver's rule tables: the geometric constructions that place one node
// from the nodes it is constrained to, the checks of constraints between
// placed nodes, and the result codes of the solve.
#pragma once

#include <cstdint>

#include "dimension/parstore.h"

// Results inside the solver are codes; their texts are for display only.
enum class ParResult : uint8_t {
  Ok = 0,
  Ambiguous,
  NoRule,
  MultipleGroups,
  TooMany,
  NothingToSolve,
  LinesNoIntersect,
  LineNoCircle,
  CirclesNoIntersect,
  LineFarFromPoint,
  CircleFarFromPoint,
  PointsFar,
  LineNotTangent,
  LineNotTangentTwo,
  CannotGenerate,
  CannotGenerateLinesPoint,
  CirclePointsFar,
  CirclePointFarFromLine,
  CirclePointFarFromCircle,
  CircleLinesParallel,
  CircleLineFarFromCircle,
  CirclesFarApart,
  CirclesConcentric,
  PointsColinear,
  LinesParallel3,
  Count
};
// The untranslated text ("no rule worked\r"...); the shown text, translated
// when the tables were built (the key until then).
const char* parResultKey(ParResult r);
const char* parResultText(ParResult r);

// ---- Shared constructions (solved geometry; false when there is none) ----
bool parLineThrough(const double* p, const double* q, double* eq);
bool parIntersect(const double* l1, const double* l2, double* out);
// The first result lies earlier along the line's direction (n.y, -n.x).
bool parLineCircle(const double* eq, const double* centre, double radius, double* first, double* second);
// The common chord of the two circles met by the smaller one.
bool parTwoCircles(const double* p, double ra, const double* q, double rb, double* first, double* second);
// The normal n turned counter-clockwise by the angle in degrees.
void parRotate(const double* n, double degrees, double* out);
// The centres on line b that are as far from point q as from line m.
ParResult parCircleCentresNear(const double* b, const double* q, const double* m, double* first, double* second);

// ---- Rules ----

// The node being placed, the other node of each matched constraint (null for
// a unary one) and each matched constraint's values.
using ParRuleFn = ParResult (*)(ParNode* node, ParNode* const* others, const ParValueRef* const* values);
struct ParRule {
  ParRuleFn fn;
  int16_t types[3];  // 0 ends the list
  uint32_t need = 0;  // bit t for each type t the rule uses (filled in by the table)
};
// The bit of a constraint type in ParRule::need; none for 0 or a type out of
// range.
constexpr uint32_t parTypeBit(int16_t type) { return type > 0 && type < 32 ? uint32_t{1} << type : 0; }
// The rules of a node type in search order, ending with a rule without
// function; null for a type without rules.
const ParRule* parRuleTable(int16_t nodeType);

// The check of a constraint of the given type as seen from node; non-zero
// when it is violated. other is null for a unary type.
using ParCheckFn = int (*)(ParNode* node, ParNode* other, const ParValueRef* values);
ParCheckFn parCheckFor(int16_t type);

// Translates the failure texts; once, from the module's start-up.
void parRulesInit();
// Forgets the translations (tests).
void parRulesClose();
