/*
 * Connects general built-ins to the interpreter: miscOpsInit registers each function under its
 * script name with a signature string, and programDictInit defines the "program" dictionary. The
 * local op functions are thin adapters. They copy argument slots into plain doubles, call a
 * matrix, text or view routine and copy the result back to the output slots, returning 0 or an
 * error code. They keep no state of their own between calls. Most of the other registered
 * functions come from the included modules and are only named here.
 */
#include "app/misc.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "app/errnames.h"
#include "app/objops.h"
#include "app/objattr.h"
#include "app/pmw.h"
#include "app/queryop.h"
#include "base/alloc.h"
#include "base/log.h"
#include "base/strutil.h"
#include "exchange/defdir.h"
#include "exchange/pdfexportop.h"
#include "exchange/xlateop.h"
#include "fe/dict.h"
#include "fe/op.h"
#include "fe/string.h"
#include "model/damage.h"
#include "model/penop.h"
#include "model/vect.h"
#include "tools/info.h"
#include "tools/sel.h"
#include "view/docdata.h"
#include "view/vwdrawop.h"

namespace {

using Group = const FeArgSlot*;

// --- Matrices -----------------------------------------------------------------

void fromSlots(Group g, int n, double* d) {
  for (int i = 0; i < n; ++i) d[i] = g[i].r;
}

// The caller must pass as many output slots as n: sixteen for a matrix, three for a point.
void toSlots(const double* d, int n, FeArgSlot* g) {
  for (int i = 0; i < n; ++i) g[i].r = d[i];
}

// The matrix is read into acc and also receives the result, so the output slots are written only
// once the work is complete.
int opTranslate(Group m, Group v, FeArgSlot* out) {
  double acc[16], d[3];
  fromSlots(m, 16, acc);
  fromSlots(v, 3, d);
  aTranslate(acc, d, acc);
  toSlots(acc, 16, out);
  return 0;
}

int opScale(Group m, double factor, FeArgSlot* out) {
  double acc[16];
  fromSlots(m, 16, acc);
  aScale(acc, factor, acc);
  toSlots(acc, 16, out);
  return 0;
}

// Builds the reflection I - 2dd'/(d.d) for a plane through the origin with normal d. Dividing by
// d.d means the normal need not have unit length, but a zero normal has no plane and is refused.
int opMirror(Group m, Group n, FeArgSlot* out) {
  double acc[16], d[3], r[16];
  fromSlots(m, 16, acc);
  fromSlots(n, 3, d);
  double nn = vectDot3(d, d);
  if (nn == 0.0) return errBadArg;
  // For d = (0, 0, 2), nn is 4 and only r[10] changes, from 1 to 1 - 2*2*2/4 = -1, which flips z.
  xformIdentN(4, r);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) r[4 * i + k] -= 2.0 * d[i] * d[k] / nn;
  xformMult(4, acc, r, acc);
  toSlots(acc, 16, out);
  return 0;
}

// Takes the cosine and sine as two separate numbers instead of an angle; nothing here checks that
// they belong together.
int opRotate(Group m, Group centre, Group axis, double c, double s, FeArgSlot* out) {
  double acc[16], p[3], a[3];
  fromSlots(m, 16, acc);
  fromSlots(centre, 3, p);
  fromSlots(axis, 3, a);
  int rc = xformRotate(acc, p, a, c, s, acc);
  toSlots(acc, 16, out);
  return rc;
}

int opPtRotate(Group m, Group centre, Group from, Group to, Group axis, FeArgSlot* out) {
  double acc[16], c[3], p[3], q[3], a[3];
  fromSlots(m, 16, acc);
  fromSlots(centre, 3, c);
  fromSlots(from, 3, p);
  fromSlots(to, 3, q);
  fromSlots(axis, 3, a);
  // On an error the output slots are left unwritten.
  if (int rc = aPtRotate(acc, c, p, q, a, acc)) return rc;
  toSlots(acc, 16, out);
  return 0;
}

// Scales about centre by the ratio of two distances: with from 2 units and to 6 units away from
// it, the factor is 3. Direction plays no part, only distance.
int opPtExpand(Group m, Group centre, Group from, Group to, FeArgSlot* out) {
  double acc[16], c[3], p[3], q[3], k[16];
  fromSlots(m, 16, acc);
  fromSlots(centre, 3, c);
  fromSlots(from, 3, p);
  fromSlots(to, 3, q);
  double divisor = PtDistance3(p, c);
  // A from point lying on the centre would divide by zero, so the scale then stays 1.
  double factor = divisor == 0.0 ? 1.0 : PtDistance3(q, c) / divisor;
  xformIdentN(4, k);
  aScale(k, factor, k);
  xformAboutCentre(acc, c, k, acc);
  toSlots(acc, 16, out);
  return 0;
}

int opResetSelection() {
  aResetSelection();
  return 0;
}

int opPtDist(Group a, Group b, double* out) {
  double p[3], q[3];
  fromSlots(a, 3, p);
  fromSlots(b, 3, q);
  *out = PtDistance3(p, q);
  return 0;
}

int opMatrix(int32_t n, FeArgSlot* out) {
  double m[16] = {};
  // The clamp keeps xformIdentN inside the 4 by 4 buffer whatever size the script asks for. All
  // sixteen slots are returned, and those it does not write stay zero.
  n = std::clamp(n, 1, 4);
  xformIdentN(n, m);
  toSlots(m, 16, out);
  return 0;
}

// count packs two numbers: rows in the low byte and dimension in the next. 1027 is 4 * 256 + 3, so
// it means three rows and dimension four.
int opPtTransform(int32_t count, Group p, Group m, FeArgSlot* out) {
  double point[4] = {}, matrix[16], result[4] = {};
  fromSlots(p, 3, point);
  fromSlots(m, 16, matrix);
  // The result group holds three values: at most three rows of a point of at
  // most four values.
  int32_t rows = std::min(count & 0xFF, 3);
  // The fourth value of point is never filled from the script and stays 0. The capped numbers are
  // packed again in the same layout for aPtTransform.
  int32_t dimension = std::min((count >> 8) & 0xFF, 4);
  aPtTransform(rows | dimension << 8, point, matrix, result);
  toSlots(result, 3, out);
  return 0;
}

// --- Small general built-ins -----------------------------------------------------

int aSetReserverSizeOp(FeText text) {
  aSetReserverSize(text.text, text.length);
  return 0;
}

// Serves two script names, which differ only in the flag their registration supplies.
int opVarSave(FeText name, int32_t flag) {
  docVarSave(name.text, name.length, static_cast<uint8_t>(flag));
  return 0;
}

// The texts carry their lengths, so they are compared as views and need no closing NUL.
int opAlphaEq(FeText a, FeText b, int32_t* out) {
  *out = alphaEq(std::string_view(a.text, static_cast<size_t>(a.length)),
                 std::string_view(b.text, static_cast<size_t>(b.length)));
  return 0;
}

// Accepts any two opposite corners and returns the lowest one first: 5, 1, 2, 7 becomes 2, 1, 5,
// 7.
int opBoxOrder(int32_t a, int32_t b, int32_t c, int32_t d, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  *x0 = std::min(a, c);
  *y0 = std::min(b, d);
  *x1 = std::max(a, c);
  *y1 = std::max(b, d);
  return 0;
}

int opFlag3D(int32_t* out) {
  *out = 1;
  return 0;
}

}  // namespace

// In a signature the operands stand before # and the results after it, in the order of the
// function's parameters. "!SS#B" for opAlphaEq means two texts in and one boolean out, so a
// changed parameter list needs a changed string.
void miscOpsInit() {
  feInstallOpDS<aAllocInfo>("aAllocInfo", "!");
  feInstallOpDS<opAlphaEq>("aAlphaEq", "!SS#B");
  feInstallOpDS<opBoxOrder>("aBoxOrder", "!IIII#IIII");
  feInstallOpDS<aPDFOut>("aPDFOut", "i<0>SSiIB");
  feInstallOpDS<aCleanUp>("aCleanUp", "Q<group>#Q");
  feInstallOpDS<aFlattenGroup>("aFlattenGroup", "Q<group>#Q");
  feInstallOpDS<aCreate>("aCreate", "O#Q");
  feInstallOpDS<aDefPenSizes>("aDefPenSizes", "O");
  feInstallOpDS<aDelete>("aDelete", "Q");
  feInstallOpDS<aDrawDeferList>("aDrawDeferList", "!");
  feInstallOpDS<aDump>("aDump", "OQ<group>");
  feInstallOpDS<aDuplicate>("aDuplicate", "Q[group]#Q");
  feInstallOpDS<opFlag3D>("aFlag3D", "!#B");
  feInstallOpDS<aFlatten>("aFlatten", "!Q[group]#Q");
  feInstallOpDS<aGetInfo>("aGetInfo", "O");
  feInstallOpDS<aGetLineNormal>("aGetLineNormal", "Q[group]# AP{3D} AV{3D} AP{3D}");
  feInstallOpDS<aGetType>("aGetType", "QS#Q");
  feInstallOpDS<aLSweep>("aLSweep", "Q AV{3D} B");
  feInstallOpDS<aRSweep>("aRSweep", "Q AP{3D} AV{3D} RII");
  feInstallOpDS<aLineArrow>("aLineArrow", "QiRiB");
  feInstallOpDS<aLinearDup>("aLinearDup", "Q[group]O");
  feInstallOpDS<aListPenSizes>("aListPenSizes", "!B");
  feInstallOpDS<aListPenSizesShown>("aListPenSizesShown", "!");
  feInstallOpDS<opMatrix>("aMatrix", "!i<4>#A{16D}");
  feInstallOpDS<opMirror>("aMirror", "A{16D}A{DDD}#A{16D}");
  feInstallOpDS<aOnEvent>("aOnEvent", "!OSS");
  feInstallOpDS<aPickColor>("aPickColor", "!A{II}SA{iii}#A{iii}B");
  feInstallOpDS<aCustomColorGet>("aCustomColorGet", "i<0>I#A{iii}");
  feInstallOpDS<aCustomColorSet>("aCustomColorSet", "i<1>IA{iii}");
  feInstallOpDS<opPtDist>("aPtDist", "!A{DDD}A{DDD}#R");
  feInstallOpDS<opPtExpand>("aPtExpand", "A{16D}A{DDD}A{DDD}A{DDD}#A{16D}");
  feInstallOpDS<opPtRotate>("aPtRotate", "A{16D}A{DDD}A{DDD}A{DDD}A{DDD}#A{16D}");
  feInstallOpDS<opPtTransform>("aPtTransform", "!i<3>A{3D}A{16D}#A{3D}");
  feInstallOpDS<aQuery>("aQuery", "!A{II}S#B");
  feInstallOpDS<aQueryOrigin>("aQueryOrigin", "!AP{3D}");
  feInstallOpDS<aQuestion>("aQuestion", "!S#B");
  feInstallOpDS<opRotate>("aRotate", "!A{16D}A{3D}A{3D}RR#A{16D}");
  feInstallOpDS<aRegen>("aRegen", "!");
  feInstallOpDS<opScale>("aScale", "A{16D}R#A{16D}");
  feInstallOpDS<aSetAttr>("aSetAttr", "Q[group]O");
  feInstallOpDS<aSetCurObj>("aSetCurObj", "!Q[group]");
  feInstallOpDS<aSetLength>("aSetLength", "Q[group]R");
  feInstallOpDS<aSetLock>("aSetLock", "!Q[group]I");
  feInstallOpDS<aSetPort>("aSetPort", "!");
  feInstallOpDS<aSetSelMask>("aSetSelMask", "OOO#");
  feInstallOpDS<aSetUnSelect>("aSetUnSelect", "!Q[group]I");
  feInstallOpDS<aSetXVis>("aSetXVis", "!Q[group]I");
  feInstallOpDS<aStore>("aStore", "Q");
  feInstallOpDS<aSystemIcon>("aSystemIcon", "S#I");
  feInstallOpDS<aTrackStroke>("aTrackStroke", "!A{II}#A{II}A{II}I/scrPoint # startPt endPt code/");
  feInstallOpDS<aTransform>("aTransform", "!Q[group]A{DDDDDDDDDDDDDDDD}I/group matrix copyflag # -/");
  feInstallOpDS<opTranslate>("aTranslate", "A{16D}A{DDD}#A{16D}");
  // This name and the next share opVarSave; the number in angle brackets is the whole difference
  // between them.
  feInstallOpDS<opVarSave>("aVarSave", "Si<0>");
  feInstallOpDS<opVarSave>("aGlobalVarSave", "Si<1>");
  feInstallOpDS<aXlateFTypes>("aXlateFTypes", "!Oi");
  feInstallOpDS<aXlateFileExtension>("aXlateFileExtension", "!SS#S");
  feInstallOpDS<aXlateIn>("aXlateIn", "i<1>SSi<0>I#Q");
  feInstallOpDS<aXlateList>("aXlateList", "!i");
  feInstallOpDS<aXlateNeedsAccuracy>("aXlateNeedsAccuracy", "!S#B");
  feInstallOpDS<aXlateNeedsDataOption>("aXlateNeedsDataOption", "!S#B");
  feInstallOpDS<aXlateNotWork>("aXlateNotWork", "!S#B");
  feInstallOpDS<aXlateOut>("aXlateOut", "i<0>SSiIQ[group]");
  feInstallOpDS<aXlateTest>("aXlateTest", "!SS#B");
  feInstallOpDS<aXlateTestFType>("aXlateTestFType", "!SSS#B");
  feInstallOpDS<aFilePatMatch>("aFilePatMatch", "!SS#B");
  feInstallOpDS<opResetSelection>("aResetSelection", "!");
  feInstallOpDS<aFormat>("aFormat", "OS#S");
  feInstallOpDS<aCleanUp2>("aCleanUp2", "Q<group>#Q");
  feInstallOpDS<aObjErase>("aObjErase", "!Q");
  feInstallOpDS<aSetReserverSizeOp>("aSetReserverSize", "!S");
  feInstallOpDS<getAttachArray>("getAttachArray", "!");
  feInstallOpDS<ShortFileName>("ShortFileName", "!S#S");
}

// Works as a chain in which a step runs only while rc is still 0, so the first error is the one
// returned and the dictionary is released on the way out in either case.
int programDictInit() {
  FeObj dict;
  if (int rc = feMakeDict(&dict, 10)) return rc;
  char title[256];
  appProductInfo(2, title, sizeof title, "???");
  FeObj value;
  int rc = feMakeString(&value, title, static_cast<int32_t>(std::char_traits<char>::length(title)));
  if (rc == 0) {
    rc = feDictPutName(&dict, "name", &value);
    // The local value is released whether or not the put succeeded, which leaves the variable free
    // for the next string.
    feFree(&value);
  }
  // The lengths 4 here and 7 below count the characters without a closing NUL and must follow the
  // text if it changes.
  if (rc == 0) rc = feMakeString(&value, "PELM", 4);
  if (rc == 0) {
    rc = feDictPutName(&dict, "id", &value);
    feFree(&value);
  }
  FeObj key;
  if (rc == 0) rc = feMakeName(&key, "program", 7);
  if (rc == 0) rc = feDictDef(&key, &dict);
  feFree(&dict);
  return rc;
}
