// A C++ plug-in linked only against Hostlink.so: its entry works the
// program's frame calculator through the library and prints what it
// answered.
#include <cstdio>

#include "hostlink/transform.h"
#include "platform/win/kernel.h"

namespace {

// Prints -0 as 0.
double shown(double x) { return x + 0.0; }

void probe() {
  CTransform* t = new CTransform;
  std::printf("[probe] new identity=%d\n", t->isIdentity);
  double origin[3] = {10, 0, 0}, x[3] = {0, 1, 0}, y[3] = {-1, 0, 0}, z[3] = {0, 0, 1};
  t->Set(origin, x, y, z);
  double p[3] = {10, 2, 3};
  bool ok = t->TransformPoint(p);
  std::printf("[probe] point ok=%d %g %g %g identity=%d\n", ok, shown(p[0]), shown(p[1]), shown(p[2]), t->isIdentity);

  CCurTrans* stack = new CCurTrans;
  stack->Push(t);  // the stack owns t now
  stack->Push(false);
  double d[3] = {0, 0, 5};
  stack->TranslateBy(d);
  double q[3] = {10, 0, 0};
  ok = stack->TransformPoint(q);
  std::printf("[probe] stack ok=%d %g %g %g\n", ok, shown(q[0]), shown(q[1]), shown(q[2]));
  CTransform* copy = stack->GetCopy();
  stack->Pop();
  stack->Pop();
  double r[3] = {1, 1, 1};
  std::printf("[probe] empty ok=%d\n", stack->TransformPoint(r));
  delete stack;  // through the virtual destructor

  copy->Invert();
  double xf[16];
  copy->GetXform(xf);
  std::printf("[probe] inverse origin %g %g %g\n", shown(xf[3]), shown(xf[7]), shown(xf[11]));
  delete copy;
  std::fflush(stdout);
}

}  // namespace

PLATFORM_EXPORT_ORDINAL(1, probe);
