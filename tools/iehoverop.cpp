// The hover assistant's built-ins.
#include <cstring>

#include "base/alloc.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/op.h"
#include "gx/dpmouse.h"
#include "tools/iehover.h"
#include "tools/tracksnap.h"

namespace {

// The step needs a pixel position and the operators are given none, so the pointer is read at the
// moment of the call.
void stepAtMouse() {
  POINT m{};
  dpMouseNow(&m);
  const int32_t at[2] = {m.x, m.y};
  ieHoverStep(at);
}

// The procedure and the string are both stored before the run starts, because ieHoverRunProc takes
// no arguments and uses the kept procedure as its gate.
int opXTrack(const FeObj* proc, FeText text) {
  ieHoverKeepProc(proc);
  ieSetHoverString(text.text, text.length);
  ieHoverRunProc();
  return 0;
}

int opRun(FeText text) {
  ieSetHoverString(text.text, text.length);
  ieRun(nullptr, nullptr);
  // One step at once shows the snap without waiting for a mouse move; it is left out when ieRun
  // did not set the running flag.
  if (ieHoverFlags() & kIeRunning) stepAtMouse();
  return 0;
}

int opRunStep() {
  stepAtMouse();
  return 0;
}
int opReset() {
  aIEReset();
  return 0;
}
int opOff() {
  aIEOff();
  return 0;
}
int opSetStr(FeText text) {
  ieSetHoverString(text.text, text.length);
  return 0;
}
int opGetStr(FeTextOut* out) {
  const char* s = ieHoverString();
  const auto n = static_cast<int32_t>(std::strlen(s));
  strMake(s, n, &out->text);
  out->length = n;
  return 0;
}
int opGetPoint(FeArgSlot* out) {
  double p[3];
  // Without a valid point the operator answers -1 and leaves the output slots unwritten.
  if (ieHoverPoint(p) != 0) return -1;
  for (int k = 0; k < 3; ++k) out[k].r = p[k];
  return 0;
}
int opPushPop(int32_t which) {
  which == 1 ? ieHoverPush() : ieHoverPop();
  return 0;
}

}  // namespace

void ieXTrackInit() {
  // The "<*>" supplies the default snap string, so this name takes only the procedure, while
  // "aXTrackStr" takes a string too.
  feInstallOpDS<opXTrack>("aXTrack", "!OS<*>");
  feInstallOpDS<opXTrack>("aXTrackStr", "!OS");
}

void ieRunInit() {
  feInstallOpDS<opRun>("aIERun", "!S<*>");
  feInstallOpDS<opRun>("aIERunStr", "!S");
  feInstallOpDS<opRunStep>("aIERunStep", "!");
  feInstallOpDS<opReset>("aIEReset", "!");
  feInstallOpDS<opOff>("aIEOff", "!");
  feInstallOpDS<opSetStr>("aIESetStr", "!S");
  feInstallOpDS<opGetStr>("aIEGetStr", "!#S");
  feInstallOpDS<opGetPoint>("aIEGetPoint", "!#AP{3D}");
  // The bracketed number arrives as "which": 1 pushes, and the 2 of "aIEPop" pops.
  feInstallOpDS<opPushPop>("aIEPush", "!i<1>");
  feInstallOpDS<opPushPop>("aIEPop", "!i<2>");
}
