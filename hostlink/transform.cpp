// The frame calculator shared with plug-ins.
//
// The records are packed to 2-byte alignment because plug-ins share their
// layout, so nothing here takes the address of a field: the matrix and its
// factorization are read into aligned locals, worked on there, and written
// back element by element. M maps frame coordinates to the world; mapping a
// point solves M x = (p, 1) through the factorization, which is a cache that
// every change of M drops (luValid) and the next mapping rebuilds. Every
// change but Invert and Transpose also recomputes the identity flag, which
// lets mapping skip the solve altogether.
#include "hostlink/transform.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <new>

#include "hostlink/transform_hook.h"

namespace {

// Counts each factorize call, including those that stop early on a singular matrix;
// ctFactorizations reads it, so a caller can tell whether a mapping used the cache.
uint64_t factorizations = 0;

using Mat = double[16];

// M is stored row by row: element i * 4 + j is row i, column j. The translation therefore sits at
// 3, 7 and 11, and the diagonal at 0, 5, 10 and 15.
void loadM(const CTransform& t, Mat a) {
  for (int i = 0; i < 16; ++i) a[i] = t.m[i];
}

void storeM(CTransform& t, const Mat a) {
  for (int i = 0; i < 16; ++i) t.m[i] = a[i];
}

// The comparison is exact, because a true answer lets map skip the solve. A matrix that is off by
// one rounding error counts as general and still maps correctly, just more slowly.
bool isIdentityMatrix(const Mat a) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (a[i * 4 + j] != (i == j ? 1.0 : 0.0)) return false;
  return true;
}

// M changed: the factorization goes, the identity flag follows M.
void changed(CTransform& t) {
  Mat a;
  loadM(t, a);
  t.isIdentity = isIdentityMatrix(a) ? 1 : 0;
  t.luValid = 0;
}

// Crout's LU with scaled partial pivoting, in place on a. False when a row
// or a pivot is zero (M is singular).
bool factorize(Mat a, int32_t pivot[4], int8_t* parity) {
  ++factorizations;
  double scale[4];
  *parity = 1;
  // Each row's scale is the reciprocal of its largest magnitude, so pivots are compared relative
  // to their own row. With rows starting (1, 1000) and (0.5, 1), the candidates weigh 0.001 and
  // 0.5, and the second row wins although its entry is smaller.
  for (int i = 0; i < 4; ++i) {
    double big = 0.0;
    for (int j = 0; j < 4; ++j) big = std::fmax(big, std::fabs(a[i * 4 + j]));
    if (big == 0.0) return false;
    scale[i] = 1.0 / big;
  }
  for (int j = 0; j < 4; ++j) {
    // The entries above the diagonal come first, because the sums for the rest of the column read
    // them as a[k * 4 + j].
    for (int i = 0; i < j; ++i) {
      double sum = a[i * 4 + j];
      for (int k = 0; k < i; ++k) sum -= a[i * 4 + k] * a[k * 4 + j];
      a[i * 4 + j] = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i < 4; ++i) {
      double sum = a[i * 4 + j];
      for (int k = 0; k < j; ++k) sum -= a[i * 4 + k] * a[k * 4 + j];
      a[i * 4 + j] = sum;
      const double dum = scale[i] * std::fabs(sum);
      // On a tie the later row wins. If the whole rest of the column is zero, some row is still
      // chosen and the zero pivot is caught below.
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (imax != j) {
      for (int k = 0; k < 4; ++k) {
        const double x = a[imax * 4 + k];
        a[imax * 4 + k] = a[j * 4 + k];
        a[j * 4 + k] = x;
      }
      *parity = static_cast<int8_t>(-*parity);
      // Row j is finished and its scale is not read again, so one assignment is enough here
      // instead of a swap.
      scale[imax] = scale[j];
    }
    pivot[j] = imax;
    if (a[j * 4 + j] == 0.0) return false;
    const double inv = 1.0 / a[j * 4 + j];
    // Dividing the entries below the pivot gives the lower factor a unit diagonal. That diagonal
    // is not stored, and substitute relies on it by not dividing in its forward pass.
    for (int i = j + 1; i < 4; ++i) a[i * 4 + j] *= inv;
  }
  return true;
}

// Makes the factorization valid if it can; false when M is singular.
bool ensureFactorized(CTransform& t) {
  if (t.luValid) return true;
  Mat a;
  loadM(t, a);
  int32_t pivot[4];
  int8_t parity;
  if (!factorize(a, pivot, &parity)) return false;
  for (int i = 0; i < 16; ++i) t.lu[i] = a[i];
  for (int i = 0; i < 4; ++i) t.pivot[i] = pivot[i];
  t.parity = parity;
  t.luValid = 1;
  return true;
}

// Solves M x = b through the factors, in place: the row exchanges, then
// forward and back substitution unrolled, reading the factors straight from
// the record (by value) so that they stay in registers on the hot path.
void substitute(const CTransform& t, double b[4]) {
  // The exchanges must be replayed in the order they were recorded. With pivot {2, 2, 2, 3}, b =
  // (1, 2, 3, 4) becomes (3, 2, 1, 4), then (3, 1, 2, 4), and the last two steps change nothing.
  // The mask keeps the index within b.
  for (int i = 0; i < 4; ++i) {
    const int p = t.pivot[i] & 3;
    const double x = b[p];
    b[p] = b[i];
    b[i] = x;
  }
  const double y0 = b[0];
  const double y1 = b[1] - t.lu[4] * y0;
  const double y2 = b[2] - t.lu[8] * y0 - t.lu[9] * y1;
  const double y3 = b[3] - t.lu[12] * y0 - t.lu[13] * y1 - t.lu[14] * y2;
  // From here the upper factor is solved from the last unknown back. The divisions cannot meet a
  // zero pivot as long as the factors come from a successful ensureFactorized.
  b[3] = y3 / t.lu[15];
  b[2] = (y2 - t.lu[11] * b[3]) / t.lu[10];
  b[1] = (y1 - t.lu[6] * b[2] - t.lu[7] * b[3]) / t.lu[5];
  b[0] = (y0 - t.lu[1] * b[1] - t.lu[2] * b[2] - t.lu[3] * b[3]) / t.lu[0];
}

// With w = 1 the translation takes part, with w = 0 it drops out. If M only translates x by 5, the
// point (7, 0, 0) maps to (2, 0, 0), while the vector (7, 0, 0) stays as it is. The input is
// copied before dst is written, so src and dst may be the same array. When M is singular the
// result is false and dst is not written.
bool map(CTransform& t, const double* src, double* dst, double w) {
  if (t.isIdentity) {
    for (int i = 0; i < 3; ++i) dst[i] = src[i];
    return true;
  }
  if (!ensureFactorized(t)) return false;
  double b[4] = {src[0], src[1], src[2], w};
  substitute(t, b);
  for (int i = 0; i < 3; ++i) dst[i] = b[i];
  return true;
}

// The inverse scale factor of a factor given as three doubles.
double inverseOfFactor(double x) { return x == 0.0 ? -1e100 : 1.0 / x; }

// The same for a factor given in a vector.
double inverseOfVectorFactor(double x) {
  // The threshold bounds the result to a magnitude of about 1e100 and keeps the sign of a tiny
  // factor. Zero takes the negative branch, which agrees with inverseOfFactor.
  if (std::fabs(x) <= 1e-100) return x > 0.0 ? 1e100 : -1e100;
  return 1.0 / x;
}

// Replaces columns c1 and c2 (all rows) by (ca c1 + sa c2, ca c2 + sb c1).
void mixColumns(CTransform& t, int c1, int c2, double ca, double sa, double sb) {
  for (int r = 0; r < 4; ++r) {
    const double x = t.m[r * 4 + c1];
    const double y = t.m[r * 4 + c2];
    t.m[r * 4 + c1] = ca * x + sa * y;
    t.m[r * 4 + c2] = ca * y + sb * x;
  }
}

}  // namespace

uint64_t ctFactorizations() { return factorizations; }

CTransform::CTransform() { SetIdentity(); }

CTransform::~CTransform() = default;

bool CTransform::TransformPoint(double* p) { return map(*this, p, p, 1.0); }
bool CTransform::TransformPoint(const double* src, double* dst) { return map(*this, src, dst, 1.0); }
bool CTransform::TransformVector(double* v) { return map(*this, v, v, 0.0); }
bool CTransform::TransformVector(const double* src, double* dst) { return map(*this, src, dst, 0.0); }

bool CTransform::ScalePoint(double* p) { return ScalePoint(p, p); }
// This uses the stored inverse factors, not M, so it needs no solve and cannot fail. After
// SetScale(2, 1, 1), x = 6 becomes 3.
bool CTransform::ScalePoint(const double* src, double* dst) {
  for (int i = 0; i < 3; ++i) dst[i] = src[i] * invScale[i];
  return true;
}

bool CTransform::TranslatePoint(double* p) { return TranslatePoint(p, p); }
// This adds the translation column, the opposite direction to TransformPoint: with a translation
// of 5 in x, 7 becomes 12 here and 2 there.
bool CTransform::TranslatePoint(const double* src, double* dst) {
  for (int i = 0; i < 3; ++i) dst[i] = src[i] + m[i * 4 + 3];
  return true;
}

// M becomes M times n. Both operands are copied first, so n may be this same object. invScale is
// not changed by the product.
void CTransform::MultiplyBy(CTransform& n) {
  Mat a, b, c;
  loadM(*this, a);
  loadM(n, b);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
      c[i * 4 + j] = sum;
    }
  storeM(*this, c);
  changed(*this);
}

void CTransform::SetIdentity() {
  // Multiples of 5 are the diagonal positions 0, 5, 10 and 15. The flag can be set directly below
  // because M is known here, so changed is not needed.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
  for (int i = 0; i < 3; ++i) {
    invScale[i] = 1.0;
    reserved[i] = 0.0;
  }
  for (int i = 0; i < 16; ++i) lu[i] = 0.0;
  for (int i = 0; i < 4; ++i) pivot[i] = 0;
  parity = 1;
  isIdentity = 1;
  luValid = 0;
}

// Just the three diagonal elements are replaced; off-diagonal terms from an earlier rotation stay.
// A zero factor stores -1e100 as its inverse instead of dividing by zero.
void CTransform::SetScale(double x, double y, double z) {
  m[0] = x;
  m[5] = y;
  m[10] = z;
  invScale[0] = inverseOfFactor(x);
  invScale[1] = inverseOfFactor(y);
  invScale[2] = inverseOfFactor(z);
  changed(*this);
}

void CTransform::SetScale(double* s) {
  for (int i = 0; i < 3; ++i) {
    m[i * 5] = s[i];
    invScale[i] = inverseOfVectorFactor(s[i]);
  }
  changed(*this);
}

void CTransform::SetTranslation(double x, double y, double z) {
  m[3] = x;
  m[7] = y;
  m[11] = z;
  changed(*this);
}

void CTransform::SetTranslation(double* t) { SetTranslation(t[0], t[1], t[2]); }

// Writes the product Rz Ry Rx over the upper 3 by 3 block, so the x rotation acts first on a
// column vector. Any scale held in that block is overwritten, while the translation and invScale
// stay.
void CTransform::SetRotation(double ax, double ay, double az) {
  const double cx = std::cos(ax), sx = std::sin(ax);
  const double cy = std::cos(ay), sy = std::sin(ay);
  const double cz = std::cos(az), sz = std::sin(az);
  m[0] = cz * cy;
  m[1] = cz * sy * sx - sz * cx;
  m[2] = cz * sy * cx + sz * sx;
  m[4] = sz * cy;
  m[5] = sz * sy * sx + cz * cx;
  m[6] = sz * sy * cx - cz * sx;
  m[8] = -sy;
  m[9] = cy * sx;
  m[10] = cy * cx;
  changed(*this);
}

// Replaces just the four elements of the y-z block; the other elements keep what they held, so
// this is a pure rotation only if they were already those of the identity. The Y and Z versions
// work the same way on their own blocks.
void CTransform::SetRotationX(double a) {
  m[5] = std::cos(a);
  m[6] = -std::sin(a);
  m[9] = std::sin(a);
  m[10] = std::cos(a);
  changed(*this);
}

void CTransform::SetRotationY(double a) {
  m[0] = std::cos(a);
  m[2] = std::sin(a);
  m[8] = -std::sin(a);
  m[10] = std::cos(a);
  changed(*this);
}

void CTransform::SetRotationZ(double a) {
  m[0] = std::cos(a);
  m[1] = -std::sin(a);
  m[4] = std::sin(a);
  m[5] = std::cos(a);
  changed(*this);
}

// The axes become the columns of M and the origin its last column, so M takes (1, 0, 0) in the
// frame to origin + xAxis. The bottom row and invScale are left as they were.
void CTransform::Set(double* origin, double* xAxis, double* yAxis, double* zAxis) {
  for (int r = 0; r < 3; ++r) {
    m[r * 4 + 0] = xAxis[r];
    m[r * 4 + 1] = yAxis[r];
    m[r * 4 + 2] = zAxis[r];
    m[r * 4 + 3] = origin[r];
  }
  changed(*this);
}

// Mapping solves against M, so dividing a column by f multiplies the mapped coordinate by f. From
// the identity, ScaleBy(2, 1, 1) makes m[0] 0.5, and x = 6 maps to 12. invScale is multiplied to
// match. Unit factors return early, which keeps the cached factorization.
void CTransform::ScaleBy(double x, double y, double z) {
  if (x == 1.0 && y == 1.0 && z == 1.0) return;
  const double f[3] = {x, y, z};
  for (int c = 0; c < 3; ++c) {
    if (f[c] != 1.0)
      for (int r = 0; r < 4; ++r) m[r * 4 + c] = m[r * 4 + c] / f[c];
    invScale[c] = invScale[c] * f[c];
  }
  changed(*this);
}

void CTransform::ScaleBy(double* s) { ScaleBy(s[0], s[1], s[2]); }

// Subtracting d times each axis column from the last column adds d to the mapped point: from the
// identity, TranslateBy(5, 0, 0) sets m[3] to -5, and x = 7 maps to 12. The axis columns are not
// changed, so the order of the three steps does not matter beyond rounding.
void CTransform::TranslateBy(double x, double y, double z) {
  if (x == 0.0 && y == 0.0 && z == 0.0) return;
  const double d[3] = {x, y, z};
  for (int c = 0; c < 3; ++c) {
    if (d[c] == 0.0) continue;
    for (int r = 0; r < 4; ++r) m[r * 4 + 3] = m[r * 4 + 3] - d[c] * m[r * 4 + c];
  }
  changed(*this);
}

void CTransform::TranslateBy(double* t) { TranslateBy(t[0], t[1], t[2]); }

// The angles are applied to mapped coordinates in the order x, y, z. Rotations do not commute, so
// the order of these calls is part of the result.
void CTransform::RotateBy(double ax, double ay, double az) {
  RotateByX(ax);
  RotateByY(ay);
  RotateByZ(az);
}

void CTransform::RotateByX(double a) {
  if (a == 0.0) return;
  // The signs are opposite to those in SetRotationX: M is multiplied by the inverse rotation, so
  // that mapped points turn by +a. RotateByX(a) straight after SetRotationX(a) on an identity
  // therefore gives the identity again, up to rounding. The Y and Z versions follow the same rule.
  mixColumns(*this, 1, 2, std::cos(a), -std::sin(a), std::sin(a));
  changed(*this);
}

void CTransform::RotateByY(double a) {
  if (a == 0.0) return;
  mixColumns(*this, 0, 2, std::cos(a), std::sin(a), -std::sin(a));
  changed(*this);
}

void CTransform::RotateByZ(double a) {
  if (a == 0.0) return;
  mixColumns(*this, 0, 1, std::cos(a), -std::sin(a), std::sin(a));
  changed(*this);
}

void CTransform::Invert() {
  // Columns that cannot be solved keep their unit vectors.
  Mat inv;
  for (int i = 0; i < 16; ++i) inv[i] = (i % 5 == 0) ? 1.0 : 0.0;
  // Each solve against a unit vector gives one column of the inverse. For a singular M no column
  // is solved and M becomes the identity.
  if (ensureFactorized(*this)) {
    for (int c = 0; c < 4; ++c) {
      double b[4] = {0.0, 0.0, 0.0, 0.0};
      b[c] = 1.0;
      substitute(*this, b);
      for (int r = 0; r < 4; ++r) inv[r * 4 + c] = b[r];
    }
  }
  storeM(*this, inv);
  // The factors belong to the old M and were needed until the last solve, so they are dropped
  // here. The identity flag can stay: an identity inverts to itself, and a flag left at 0 merely
  // costs a solve.
  luValid = 0;
}

// The caller owns the returned object and must delete it; null means that the allocation failed.
// This transform keeps its own matrix.
CTransform* CTransform::GetInverse() {
  CTransform* t = new (std::nothrow) CTransform(*this);
  if (t) t->Invert();
  return t;
}

void CTransform::Transpose() {
  Mat a, b;
  loadM(*this, a);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) b[i * 4 + j] = a[j * 4 + i];
  storeM(*this, b);
  // An identity matrix is its own transpose and no other matrix transposes to it, so the flag
  // still holds and just the factors are dropped.
  luValid = 0;
}

CTransform* CTransform::GetTranspose() {
  CTransform* t = new (std::nothrow) CTransform(*this);
  if (t) t->Transpose();
  return t;
}

double* CTransform::GetXform(double* out) {
  for (int i = 0; i < 16; ++i) out[i] = m[i];
  return out;
}

// ---- The stack ----------------------------------------------------------------

CCurTrans::CCurTrans() : head(nullptr), current(nullptr) {}

CCurTrans::~CCurTrans() {
  while (head) Pop();
}

namespace {

// Links a node holding t (which may be null) on top; false, and nothing
// changed, when the node cannot be had.
bool pushNode(CCurTrans& s, CTransform* t) {
  // The node is linked to the old head before head moves, and current is kept equal to the top
  // node's transform. The methods below rely on that pairing.
  CTransNode* node = new (std::nothrow) CTransNode{t, s.head};
  if (!node) return false;
  s.head = node;
  s.current = t;
  return true;
}

}  // namespace

void CCurTrans::Push(bool identity) {
  // Starts from a copy of the top unless identity is asked for or there is no current transform.
  // If the allocation fails, a node holding null is still pushed, so a later Pop stays balanced
  // with this Push; until then the forwarding methods do nothing or report failure.
  CTransform* t = (!identity && current) ? new (std::nothrow) CTransform(*current) : new (std::nothrow) CTransform;
  if (!pushNode(*this, t)) delete t;
}

// t must come from new and must not be owned elsewhere, since the stack will delete it unless Pop
// hands it back. Null stands for a new identity.
void CCurTrans::Push(CTransform* t) {
  if (!t) t = new (std::nothrow) CTransform;
  // The stack owns t from the call on, so it goes when it cannot be stacked.
  if (!pushNode(*this, t)) delete t;
}

void CCurTrans::Pop() { Pop(nullptr); }

// With out given, ownership of the transform passes to the caller; without it the transform is
// deleted. An empty stack gives null and is otherwise left alone.
void CCurTrans::Pop(CTransform** out) {
  if (!head) {
    if (out) *out = nullptr;
    return;
  }
  CTransNode* node = head;
  head = node->next;
  // current must follow the new head before the old transform is deleted, or it would be left
  // pointing at freed memory.
  current = head ? head->transform : nullptr;
  if (out) *out = node->transform;
  else delete node->transform;
  delete node;
}

// Without a current transform this returns a new identity, unlike GetInverse and GetTranspose,
// which return null. The caller owns the copy.
CTransform* CCurTrans::GetCopy() {
  return current ? new (std::nothrow) CTransform(*current) : new (std::nothrow) CTransform;
}

CTransform* CCurTrans::GetInverse() { return current ? current->GetInverse() : nullptr; }
CTransform* CCurTrans::GetTranspose() { return current ? current->GetTranspose() : nullptr; }
double* CCurTrans::GetXform(double* out) { return current ? current->GetXform(out) : nullptr; }

// The mapping methods return false and leave the output unwritten when there is no current
// transform, the same answer a singular matrix gives.
bool CCurTrans::TransformPoint(double* p) { return current && current->TransformPoint(p); }
bool CCurTrans::TransformPoint(const double* src, double* dst) { return current && current->TransformPoint(src, dst); }
bool CCurTrans::TransformVector(double* v) { return current && current->TransformVector(v); }
bool CCurTrans::TransformVector(const double* src, double* dst) {
  return current && current->TransformVector(src, dst);
}
bool CCurTrans::ScalePoint(double* p) { return current && current->ScalePoint(p); }
bool CCurTrans::ScalePoint(const double* src, double* dst) { return current && current->ScalePoint(src, dst); }
bool CCurTrans::TranslatePoint(double* p) { return current && current->TranslatePoint(p); }
bool CCurTrans::TranslatePoint(const double* src, double* dst) { return current && current->TranslatePoint(src, dst); }

// This and the changing methods that follow act on the top transform in place and do nothing
// without one; entries further down the stack are not affected.
void CCurTrans::MultiplyBy(CTransform& n) {
  if (current) current->MultiplyBy(n);
}
void CCurTrans::SetIdentity() {
  if (current) current->SetIdentity();
}
void CCurTrans::SetScale(double x, double y, double z) {
  if (current) current->SetScale(x, y, z);
}
void CCurTrans::SetScale(double* s) {
  if (current) current->SetScale(s);
}
void CCurTrans::SetTranslation(double x, double y, double z) {
  if (current) current->SetTranslation(x, y, z);
}
void CCurTrans::SetTranslation(double* t) {
  if (current) current->SetTranslation(t);
}
void CCurTrans::SetRotation(double ax, double ay, double az) {
  if (current) current->SetRotation(ax, ay, az);
}
void CCurTrans::SetRotationX(double a) {
  if (current) current->SetRotationX(a);
}
void CCurTrans::SetRotationY(double a) {
  if (current) current->SetRotationY(a);
}
void CCurTrans::SetRotationZ(double a) {
  if (current) current->SetRotationZ(a);
}
void CCurTrans::Set(double* origin, double* xAxis, double* yAxis, double* zAxis) {
  if (current) current->Set(origin, xAxis, yAxis, zAxis);
}
void CCurTrans::ScaleBy(double x, double y, double z) {
  if (current) current->ScaleBy(x, y, z);
}
void CCurTrans::ScaleBy(double* s) {
  if (current) current->ScaleBy(s);
}
void CCurTrans::TranslateBy(double x, double y, double z) {
  if (current) current->TranslateBy(x, y, z);
}
void CCurTrans::TranslateBy(double* t) {
  if (current) current->TranslateBy(t);
}
void CCurTrans::RotateBy(double ax, double ay, double az) {
  if (current) current->RotateBy(ax, ay, az);
}
void CCurTrans::RotateByX(double a) {
  if (current) current->RotateByX(a);
}
void CCurTrans::RotateByY(double a) {
  if (current) current->RotateByY(a);
}
void CCurTrans::RotateByZ(double a) {
  if (current) current->RotateByZ(a);
}
void CCurTrans::Invert() {
  if (current) current->Invert();
}
void CCurTrans::Transpose() {
  if (current) current->Transpose();
}

// ---- Assertion text -----------------------------------------------------------

extern "C" char* uAssertMesg(const char* a, const char* b, int32_t n) {
  // The text lives in one static buffer, so the caller must not free it, and the next call
  // overwrites it; copy it to keep it. snprintf cuts longer messages to 2047 characters plus the
  // terminator. The arguments "a.c", "x" and 12 give "a.c : Assert failed, x: 12" and a newline.
  static char text[2048];
  std::snprintf(text, sizeof text, "%s : Assert failed, %s: %" PRId32 "\n", a, b, n);
  return text;
}
