// The abstract class of compound objects ("contain", under "gobject"): what
// can be answered from the members alone, which each subclass hands out with
// message 325. Its init registers the class, then the clumps (with the
// symbols), the instances and the walls' place.
#pragma once

#include <cstdint>

#include "model/cbox.h"
#include "model/gobj.h"

uint16_t containClass();
int32_t containMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);

// The union of objects' compact boxes (their index boxes), added one by one.
struct ContainBox {
  CompactBox keys;
  bool any = false;
  ContainBox();
  void add(GObj* obj);
  // The box as doubles; false (box untouched) when nothing was added.
  bool get(double box[6]) const;
};

// The union of the members' envelopes, each as its compact box; false (box
// untouched) when there is no member.
bool containMemberBox(GObj* obj, double box[6]);

// ---- Member chains ----------------------------------------------------------------
// Compound objects owning copies (clumps, volumes) chain them through the
// members' header link (members are never in a spatial index); each member
// holds one count for its owner.

// fn(member) in order; the next is taken first, so fn may release the one
// it gets.
template <class F>
void containEach(GObj* first, F&& fn) {
  for (GObj* m = first; m;) {
    GObj* next = m->next;
    fn(m);
    m = next;
  }
}

// Appends at the end of a chain: the member's link and the cleared flags
// cleared, one count taken.
struct ContainAppender {
  GObj** tail;
  uint16_t cleared;
  explicit ContainAppender(GObj** first, uint16_t clearedFlags = 0);
  void add(GObj* m);
};

// Every member released, the chain emptied.
void containRelease(GObj** first);

struct IOStream;
// Whether a member count read from a file fits what is left of it, each
// member taking minBytes at least; one that does not ends the read as damage.
bool containCountFits(IOStream* s, int32_t count, int32_t minBytes);
// The sum of the members' signatures.
uint32_t containSignature(GObj* first);
// Each member transformed one level deeper than mode. One answered by
// another object is replaced in place by it (join(now, was) runs first, then
// it takes its count); one answered by nothing leaves; the old ones are
// released.
void containXformChain(GObj** first, const double* matrix, int32_t mode, void (*join)(GObj* now, const GObj* was));

// Selection of an owner and its members: mode 0 deselects, 1 selects, 2
// toggles, others do nothing, as does a mode that changes nothing. Else the
// owner's flag flips and every member gets its new state; an owner in a
// spatial index is queued for drawing, its area first added to the damage
// region when it was deselected and damageOnDeselect is set.
void containSelect(GObj* owner, GObj* first, intptr_t mode, bool damageOnDeselect);

// The nearest answer of a member chain (linked through the members' header
// link), asking only members whose boxes meet the device square of that
// half-width around the probe, taken to the world at any depth (a 2D pick
// ignores it). -1 when none answered; else 0 with the distance and the
// parameter of the first answer or a strictly nearer later one.
int containChainNearest(GObj* first, ObjNearest2dBlock* b, double half);

// The start-up step "containerInit" (the model's later subclass inits).
void containerInit();
void containerExit();

// The walls' place in the init and the close, filled by the walls module
// (nothing until then).
struct ContainSeams {
  void (*wallInit)();
  void (*wallExit)();
};
extern ContainSeams containSeams;
void containSeamsReset();
