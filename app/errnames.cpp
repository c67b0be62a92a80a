/*
 * Gives the interpreter a name for each of the program's error codes, so that a failing built-in
 * can be raised under that name. One constant table pairs codes with names, and errNamesInit walks
 * it from top to bottom, handing the pairs to feDefError. The table's order is the only state that
 * matters, because the first name registered for a code wins.
 */
#include "app/errnames.h"

#include "fe/exec.h"

namespace {

// One row of the table. The names are string literals, so the pointers stay valid for the whole
// run of the program.
struct ErrName {
  ErrNames code;
  // Spelled as the constant without its err prefix: errNoRoom is registered as "NoRoom".
  const char* name;
};

// In this order: a code is raised under the first name registered for it.
constexpr ErrName kErrNames[] = {
    {errUndoOff, "UndoOff"},
    {errCannotUndo, "CannotUndo"},
    {errCannotRedo, "CannotRedo"},
    {errBadArg, "BadArg"},
    {errCannotOpenFile, "CannotOpenFile"},
    {errCannotReadFile, "CannotReadFile"},
    {errBadMagicNumber, "BadMagicNumber"},
    {errCannotWriteFile, "CannotWriteFile"},
    {errNoRoom, "NoRoom"},
    {errBadLayer, "BadLayer"},
    {errLayerTableFull, "LayerTableFull"},
    {errMouseUp, "MouseUp"},
    {errTableFull, "TableFull"},
    {errNoTable, "NoTable"},
    {errNotFound, "NotFound"},
    {errBadVersion, "BadVersion"},
    {errCannotCreateTemp, "CannotCreateTemp"},
    {errNoFont, "NoFont"},
    {errErrTest, "ErrTest"},
    {errNoSheet, "NoSheet"},
    {errNoPoint, "NoPoint"},
    {errBadName, "BadName"},
    {errNoIntersection, "NoIntersection"},
    {errNoConverge, "NoConverge"},
    {errCannotFillet, "CannotFillet"},
    {errNeed2Curves, "Need2Curves"},
    {errNameExists, "NameExists"},
    {errCannotDelta, "CannotDelta"},
    {errLocked, "Locked"},
    {errNoMethod, "NoMethod"},
    {errCannotHideWorkLayer, "CannotHideWorkLayer"},
    {errBadRadiusValue, "BadRadiusValue"},
    {errCannotDeleteWorkLayer, "CannotDeleteWorkLayer"},
    {errNeed3Curves, "Need3Curves"},
    {errNeed2Lines, "Need2Lines"},
    {errMissingRightParen, "MissingRightParen"},
    {errMissingLeftParen, "MissingLeftParen"},
    {errExpressionSyntax, "ExpressionSyntax"},
    {errBadLengthInExpression, "BadLengthInExpression"},
    {errHugeData, "HugeData"},
    {errTimeout, "Timeout"},
    {errBadData, "BadData"},
    {errFileTruncated, "FileTruncated"},
    {errVarNotDefined, "VarNotDefined"},
    {errCannotSetWorkLayer, "CannotSetWorkLayer"},
    {errSetIsEmpty, "SetIsEmpty"},
    {errNameTooLong, "NameTooLong"},
    {errNoMem, "NoMem"},
    {errNoDoc, "NoDoc"},
    {errStringTooLong, "StringTooLong"},
    {errNonPlanar, "NonPlanar"},
    {errDegenerate, "Degenerate"},
    {errInUse, "InUse"},
    {errUnknownKey, "UnknownKey"},
    {errGroupIsEmpty, "GroupIsEmpty"},
    {errSymbolIsRecursive, "SymbolIsRecursive"},
    {errNoDrive, "NoDrive"},
    {errBadDate, "BadDate"},
    {errReadOnly, "ReadOnly"},
    {errDiskLocked, "DiskLocked"},
    {errDiskFull, "DiskFull"},
};

}  // namespace

// Must keep walking forwards. If two constants share one value, the upper row gives the name that
// is raised, so moving rows can change what a script sees.
void errNamesInit() {
  for (const ErrName& e : kErrNames) feDefError(e.code, e.name);
}
