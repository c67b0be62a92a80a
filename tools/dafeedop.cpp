// The snap assistant's switch and coordinate display built-ins, and the
// start-up of the feedback and settings module.
#include "fe/argcode.h"
#include "fe/op.h"
#include "tools/dafeed.h"

namespace {

int opSetCoordRect(const FeArgSlot* rect) {
  const int32_t r[4] = {rect[0].i, rect[1].i, rect[2].i, rect[3].i};
  daSetCoordRect(r);
  return 0;
}
int opOnOff(int32_t on) {
  daSetOn(on != 0);
  return 0;
}
int opGetState(int32_t* out) {
  *out = daIsOn() ? 1 : 0;
  return 0;
}

}  // namespace

void daInit() {
  daInitState();
  feInstallOpDS<opSetCoordRect>("aSetCoordRect", "!A{IIII}");
  feInstallOpDS<opOnOff>("aDAOnOff", "!B");
  feInstallOpDS<opGetState>("aDAGetState", "!#B");
}
