/*
 * Keeps a stack of 4 by 4 transforms in a fixed array of frames; curOut points at the matrix in
 * force, either a frame's own or one a caller supplied. ctmInit must come first: it allocates the
 * frames and pushes the base frame, which ctmPop refuses to remove. A push copies the current
 * matrix into a new frame, and a pop brings back the earlier pointer. Each change of pointer goes
 * through setOut, which tells the sink.
 */
#include "model/ctm.h"

#include <cstring>

#include "base/alloc.h"
#include "base/log.h"
#include "model/vect.h"

namespace {

struct CtmFrame {
  Xform4 matrix;        // the output transform while this frame is on top
  double* savedOut;     // transform current before the push
  uint32_t savedSerial;
  Xform4 kept;          // this level's kept transform
  double* savedKept;    // kept transform of the level below
};

constexpr size_t kXformBytes = sizeof(Xform4);

CtmFrame* frames = nullptr;
int32_t depth = 0;
uint32_t serialCounter = 0;
uint32_t currentSerial = 0;
bool keeping = false;
double* keptPtr = nullptr;
double* curOut = nullptr;
Xform4 inverseStore;
void (*outSink)(double*) = nullptr;

void setOut(double* m) {
  curOut = m;
  if (outSink) outSink(m);
}

uint32_t newSerial() { return currentSerial = ++serialCounter; }

}  // namespace

void ctmInit() {
  if (frames) ctmClose();
  uAllocT(&frames, nullptr, kCtmFrames);
  depth = 0;
  serialCounter = 0;
  currentSerial = 0;
  keeping = false;
  keptPtr = nullptr;
  std::memset(inverseStore, 0, kXformBytes);
  ctmPush();
}

void ctmClose() {
  uFree(&frames);
  depth = 0;
  keeping = false;
  keptPtr = nullptr;
  setOut(nullptr);
}

double* ctmPush() {
  if (depth >= kCtmFrames) {
    panic("csys Stack overflow");
    return keptPtr;
  }
  CtmFrame& f = frames[depth];
  if (depth == 0) {
    xformIdentN(4, f.matrix);
  } else {
    f.savedOut = curOut;
    f.savedSerial = currentSerial;
    std::memcpy(f.matrix, curOut, kXformBytes);
  }
  // Saved whether or not keeping, so a pop never restores a stale pointer.
  f.savedKept = keptPtr;
  if (keeping && keptPtr) std::memcpy(f.kept, keptPtr, kXformBytes);
  setOut(f.matrix);
  newSerial();
  ++depth;
  keptPtr = f.kept;
  return keptPtr;
}

void ctmPop() {
  // The base frame stays: below it there is no transform to go back to.
  if (depth <= 1) {
    panic("csys Stack underflow");
    return;
  }
  const CtmFrame& f = frames[--depth];
  setOut(f.savedOut);
  // The old serial returns with the old matrix, but serialCounter is not wound back, so numbers
  // used by the popped level are not handed out again.
  currentSerial = f.savedSerial;
  keptPtr = f.savedKept;
}

uint32_t ctmClear() {
  xformIdentN(4, curOut);
  return newSerial();
}

uint32_t ctmSet(const double* m, uint32_t serial) {
  vectCopy(16, m, curOut);
  if (serial == 0) return newSerial();
  return currentSerial = serial;
}

void ctmConcat(const double* m) {
  // The product goes into the top frame, so a matrix made current through ctmSetCurOut is read but
  // not changed, and curOut moves back to the frame.
  double* top = frames[depth - 1].matrix;
  xformMultT(4, m, curOut, top);
  setOut(top);
  if (keeping) xformMultT(4, m, keptPtr, keptPtr);
  newSerial();
}

void ctmApply(const double* m) { ctmConcat(m); }

void ctmConcatT(const double* m) {
  Xform4 t;
  ctmConcat(xformTranspose(4, m, t));
}

void ctmRotate(double t) {
  double c, s;
  uCosSin(t, &c, &s);
  Xform4 r;
  xformIdentN(4, r);
  r[0] = c;
  // Laid out as the transpose of the usual rotation because ctmConcat transposes its argument: for
  // a quarter turn r[1] is 1 and r[4] is -1, which takes x to y.
  r[1] = s;
  r[4] = -s;
  r[5] = c;
  ctmConcat(r);
}

uint32_t ctmTranslate(const double* p) {
  for (int i = 0; i < 3; ++i) {
    double* row = curOut + i * 4;
    row[3] = row[3] + row[0] * p[0] + row[1] * p[1] + row[2] * p[2];
  }
  return newSerial();
}

double* ctmInverse(double* out) {
  xformInvert(4, curOut, inverseStore, 1);
  return vectCopy(16, inverseStore, out);
}

void ctmKeep(int mode) {
  if (mode == 1) {
    const int32_t before = depth;
    ctmPush();
    // An unchanged depth means the push was refused; keptPtr then still belongs to the level
    // below, whose kept transform must survive.
    if (depth != before) xformIdentN(4, keptPtr);
    keeping = true;
  } else if (mode == -1) {
    ctmPop();
    keeping = false;
  }
}

double* ctmGetKept() { return keptPtr; }

uint32_t ctmGetSerial() { return currentSerial; }
uint32_t ctmTakeSerial() { return ++serialCounter; }

double* ctmCurOut() { return curOut; }

void ctmWorldToPixel(const double world[3], int32_t pixel[2]) {
  if (!curOut) {
    pixel[0] = pixel[1] = 0;
    return;
  }
  vectXformToInt(0x302, world, curOut, pixel);
}

void ctmSetOutSink(void (*sink)(double*)) { outSink = sink; }

void ctmSetCurOut(double* m) {
  // Passing the matrix that is already current takes no new serial and does not call the sink.
  if (m == curOut) return;
  setOut(m);
  newSerial();
}
