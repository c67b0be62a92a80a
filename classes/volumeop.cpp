// The volume built-ins: "aVolumeClump" and "aRetainSurfSet".
#include "classes/volume.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "model/group.h"

// Pushes the new group and then true on top of it, or false alone on failure, so a script must
// take the boolean first. The error code goes no further: the built-in itself answers 0.
int aVolumeClump(void* hidden, void* visible, const FeObj* attrs) {
  Group* made = nullptr;
  const int rc = volumeMake(static_cast<const Group*>(hidden), static_cast<const Group*>(visible), attrs, &made);
  if (rc == 0) {
    FeObj g{};
    g.flags = static_cast<uint16_t>(FeType::Instance);
    g.inst = made;
    fePushOpStack(&g);
  }
  FeObj ok;
  feMakeBool(&ok, rc == 0);
  fePushOpStack(&ok);
  return 0;
}

int aRetainSurfSet(int32_t on) {
  volumeSetRetainSurfaces(on != 0);
  return 0;
}

void volumeBuiltinsInit() {
  feInstallOpDS<aVolumeClump>("aVolumeClump", "!Q[group]Q[group]O#");
  feInstallOpDS<aRetainSurfSet>("aRetainSurfSet", "!B");
}
