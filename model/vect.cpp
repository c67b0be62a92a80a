/*
 * Provides the arithmetic on n-vectors, 3-vectors, angles and square matrices, and builds 4×4
 * transforms from them. Matrices are stored by rows and act on column vectors, so a translation
 * sits in entries 3, 7 and 11, and xformMult(n, a, b, c) yields b·a, meaning a first and then b.
 * The transform builders chain such products through followBy, which relies on the product being
 * formed in scratch. Inversion runs ludcmp once and then lubksb for each column. Angles are
 * counted in turns, not radians. The only shared state is vectSeams, through which xformInvert
 * reports a failure.
 */
#include "model/vect.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "base/alloc.h"
#include "base/log.h"
#include "base/util.h"

namespace {

// Angles cross this module's interface in turns; this factor converts to and from the radians of
// the standard maths functions.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// Matrices up to this size are multiplied in stack scratch; larger ones (only
// plug-ins ask for them) take heap scratch instead of overrunning the stack.
constexpr int32_t kMultStackN = 6;
// The 4×4 transforms stay within all three limits, so composing or inverting them never allocates.
constexpr int32_t kInvertStackN = 4;
constexpr int32_t kLuScaleStackN = 8;

// A block from uAlloc released on every path out of the function.
template <class T>
struct HeapBlock {
  T* p = nullptr;
  explicit HeapBlock(int64_t count) {
    // uAlloc counts in 32 bits; a larger request takes its exhaustion path.
    uAllocT(&p, nullptr, count > INT32_MAX ? -1 : static_cast<int32_t>(count));
  }
  // Copying is deleted below because two holders of the same p would both free it here.
  ~HeapBlock() { uFree(&p); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
};

// The default for vectSeams.userError. "TCan't invert matrix" prints as "Can't invert matrix"; an
// empty text is passed whole, since text + 1 would point past its terminator.
void logUserError(int32_t, const char* text, const char*) {
  // The first letter is the message kind, never shown.
  print("%s\n", text[0] ? text + 1 : text);
}

constexpr VectSeams kVectDefaults = {.userError = logUserError};

// c = b·a for 4×4, written through scratch so any aliasing is safe.
void mult4(const double* a, const double* b, double* c) {
  // Each row of the result needs a full row of b and all of a, so writing straight into c would
  // spoil later sums when c is a or b.
  double r[16];
  for (int i = 0; i < 4; ++i) {
    const double b0 = b[i * 4], b1 = b[i * 4 + 1], b2 = b[i * 4 + 2], b3 = b[i * 4 + 3];
    r[i * 4 + 0] = b0 * a[0] + b1 * a[4] + b2 * a[8] + b3 * a[12];
    r[i * 4 + 1] = b0 * a[1] + b1 * a[5] + b2 * a[9] + b3 * a[13];
    r[i * 4 + 2] = b0 * a[2] + b1 * a[6] + b2 * a[10] + b3 * a[14];
    r[i * 4 + 3] = b0 * a[3] + b1 * a[7] + b2 * a[11] + b3 * a[15];
  }
  std::memcpy(c, r, sizeof r);
}

// c = b·a, or b·aᵀ when transposed, through scratch r of n·n doubles.
void multInto(int32_t n, const double* a, const double* b, bool transposed, double* r) {
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      double s = 0;
      // Swapping the two subscripts of a reads it as its transpose, so no transposed copy is
      // needed.
      for (int32_t k = 0; k < n; ++k) s += b[i * n + k] * (transposed ? a[j * n + k] : a[k * n + j]);
      r[i * n + j] = s;
    }
  }
}

// Picks the unrolled 4×4 form, stack scratch or heap scratch. All three finish the product before
// touching c, so c may be a or b. A size of zero or less leaves c as it was.
double* multGeneral(int32_t n, const double* a, const double* b, double* c, bool transposed) {
  if (n <= 0) return c;
  if (n == 4 && !transposed) {
    mult4(a, b, c);
    return c;
  }
  // Widened before multiplying, because n·n can exceed 32 bits; HeapBlock then deals with a count
  // that is too large.
  const int64_t cells = static_cast<int64_t>(n) * n;
  if (n <= kMultStackN) {
    double r[kMultStackN * kMultStackN];
    multInto(n, a, b, transposed, r);
    std::memcpy(c, r, static_cast<size_t>(cells) * sizeof(double));
  } else {
    HeapBlock<double> r(cells);
    multInto(n, a, b, transposed, r.p);
    std::memcpy(c, r.p, static_cast<size_t>(cells) * sizeof(double));
  }
  return c;
}

// Splits a in place into a lower factor with an implied unit diagonal and an upper factor,
// swapping rows as it goes. index records the swaps and parity their sign. For rows (0, 1) and (2,
// 0) the rows swap, index[0] is 1, parity is -1 and the diagonal becomes 2, 1, so the determinant
// is -1·2·1 = -2. After a failure a may be partly overwritten.
int ludcmpWith(double* a, int32_t n, int32_t* index, int32_t* parity, double* scale) {
  *parity = 1;
  for (int32_t i = 0; i < n; ++i) {
    double big = 0;
    for (int32_t j = 0; j < n; ++j) big = std::fmax(big, std::fabs(a[i * n + j]));
    // Keeps one over the largest magnitude in the row, so that pivots are compared relative to
    // their own row and a row of merely large numbers gains no advantage. A row of zeros has no
    // such factor and ends the routine.
    if (safediv(1.0, big, &scale[i]) != 0) {
      print("Singular matrix in routine LUDCMP1\n");
      return -1;
    }
  }
  for (int32_t j = 0; j < n; ++j) {
    // Entries above the diagonal come first: the sums for the diagonal and below use them.
    for (int32_t i = 0; i < j; ++i) {
      double sum = a[i * n + j];
      for (int32_t k = 0; k < i; ++k) sum -= a[i * n + k] * a[k * n + j];
      a[i * n + j] = sum;
    }
    double big = 0;
    int32_t pivot = j;
    for (int32_t i = j; i < n; ++i) {
      double sum = a[i * n + j];
      for (int32_t k = 0; k < j; ++k) sum -= a[i * n + k] * a[k * n + j];
      a[i * n + j] = sum;
      const double weight = scale[i] * std::fabs(sum);
      // With >= a tie goes to the lower row, and a pivot is still chosen when the whole column is
      // zero; the division below then meets that zero.
      if (weight >= big) {
        big = weight;
        pivot = i;
      }
    }
    if (pivot != j) {
      for (int32_t k = 0; k < n; ++k) {
        const double t = a[pivot * n + k];
        a[pivot * n + k] = a[j * n + k];
        a[j * n + k] = t;
      }
      *parity = -*parity;
      // The row moved down keeps its own factor. The one for row j is finished with, so it needs
      // no saving.
      scale[pivot] = scale[j];
    }
    index[j] = pivot;
    // The last column has nothing below its diagonal to divide, so a zero in the last pivot goes
    // unnoticed here and surfaces in lubksb's division.
    if (j != n - 1) {
      for (int32_t i = j + 1; i < n; ++i) {
        if (safediv(a[i * n + j], a[j * n + j], &a[i * n + j]) != 0) {
          print("Singular matrix in routine LUDCMP2\n");
          return -1;
        }
      }
    }
  }
  return 0;
}

// Solves a·x = e for each unit column e; the solutions are the columns of the inverse. The
// factoring works on a copy, which leaves a intact and lets out be a. out is written column by
// column, and not at all if ludcmp fails.
int invertWith(int32_t n, const double* a, double* out, double* work, double* col, int32_t* index) {
  std::memcpy(work, a, static_cast<size_t>(n) * static_cast<size_t>(n) * sizeof(double));
  int32_t parity;
  if (ludcmp(work, n, index, &parity) != 0) return -1;
  for (int32_t c = 0; c < n; ++c) {
    for (int32_t i = 0; i < n; ++i) col[i] = i == c ? 1.0 : 0.0;
    if (lubksb(work, n, index, col) != 0) return -1;
    for (int32_t i = 0; i < n; ++i) out[i * n + c] = col[i];
  }
  return 0;
}

}  // namespace

// Callers may replace the hook at run time; vectSeamsReset puts the logging default back.
VectSeams vectSeams = kVectDefaults;
void vectSeamsReset() { vectSeams = kVectDefaults; }

// ---- General n-vectors ----

int vectEq(int32_t n, const double* a, const double* b) {
  for (int32_t i = 0; i < n; ++i)
    if (!(a[i] == b[i])) return 0;
  return 1;
}

double* vectAdd(int32_t n, const double* a, const double* b, double* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = a[i] + b[i];
  return out;
}

double* vectSub(int32_t n, const double* a, const double* b, double* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = a[i] - b[i];
  return out;
}

// The second byte of count is a switch: when it is not zero, the low byte is the length and a[n]
// is added as a constant term. With 0x103 the result is a[3] + a[0]·b[0] + a[1]·b[1] + a[2]·b[2],
// a plane equation at a point. A plain length must therefore stay below 256, which also binds
// vectMag and vectNorm.
double vectDot(int32_t count, const double* a, const double* b) {
  double s = 0;
  int32_t n = count;
  if (count & 0xFF00) {
    n = count & 0xFF;
    s = a[n];
  }
  for (int32_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

double* vectInterpolate(int32_t n, double t, const double* a, const double* b, double* out) {
  for (int32_t i = n - 1; i >= 0; --i) out[i] = a[i] + t * (b[i] - a[i]);
  return out;
}

// b is a direction here, not a second end point as in vectInterpolate.
double* vectExtrapolate(int32_t n, double s, const double* a, const double* b, double* out) {
  for (int32_t i = n - 1; i >= 0; --i) out[i] = a[i] + s * b[i];
  return out;
}

// Sorts each component on its own, turning two arbitrary opposite corners into a minimum and a
// maximum corner.
void vectOrder(int32_t n, double* lo, double* hi) {
  for (int32_t i = n - 1; i >= 0; --i) {
    if (!(hi[i] >= lo[i])) {
      const double t = lo[i];
      lo[i] = hi[i];
      hi[i] = t;
    }
  }
}

void vectExpand(int32_t n, const double* p, double* lo, double* hi) {
  for (int32_t i = n - 1; i >= 0; --i) {
    // Written as a negated test so that a NaN bound, which fails every comparison, is replaced by
    // the point.
    if (!(p[i] >= lo[i])) lo[i] = p[i];
    if (!(p[i] <= hi[i])) hi[i] = p[i];
  }
}

double* vectCopy(int32_t n, const double* src, double* dst) {
  // memmove, so the two ranges may overlap.
  if (src != dst && n > 0) std::memmove(dst, src, static_cast<size_t>(n) * sizeof(double));
  return dst;
}

// No scratch: the difference is summed as it goes, so any n is safe.
double vectDistSq(int32_t n, const double* a, const double* b) {
  double s = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = a[i] - b[i];
    s += d * d;
  }
  return s;
}

double vectDist(int32_t n, const double* a, const double* b) { return std::sqrt(vectDistSq(n, a, b)); }

// Gives v the length s, or copies it and returns null when its length is zero. Callers such as
// turnFrame use the null to detect a degenerate direction.
double* vectNorm(int32_t n, double s, const double* v, double* out) {
  const double mag = vectMag(n, v);
  if (mag == 0) {
    vectCopy(n, v, out);
    return nullptr;
  }
  return vectScale(n, s / mag, v, out);
}

// The arguments are read as doubles without conversion, so pass 0.0 and not 0; an int in this list
// is undefined behaviour.
double* vectSet(int32_t n, double* out, ...) {
  va_list ap;
  va_start(ap, out);
  for (int32_t i = 0; i < n; ++i) out[i] = va_arg(ap, double);
  va_end(ap);
  return out;
}

double* vectISet(int32_t n, double* out, ...) {
  va_list ap;
  va_start(ap, out);
  for (int32_t i = 0; i < n; ++i) out[i] = va_arg(ap, int32_t);
  va_end(ap);
  return out;
}

double* vectZero(int32_t n, double* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = 0;
  return out;
}

double* vectAbs(int32_t n, const double* a, double* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = std::fabs(a[i]);
  return out;
}

double* vectNeg(int32_t n, const double* a, double* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = -a[i];
  return out;
}

double* vectRecip(int32_t n, const double* a, double* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = 1.0 / a[i];
  return out;
}

double* vectScale(int32_t n, double s, const double* a, double* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = s * a[i];
  return out;
}

double* vectDivide(int32_t n, double s, const double* a, double* out) {
  if (s == 1.0) return vectCopy(n, a, out);
  double f;
  // A divisor that safediv rejects becomes a very large finite factor, so the caller gets no error
  // from this routine.
  if (safediv(1.0, s, &f) != 0) f = 1e20;
  return vectScale(n, f, a, out);
}

double vectMag(int32_t n, const double* a) { return std::sqrt(vectDot(n, a, a)); }

int32_t* vectScaleToInt(int32_t n, int32_t k, const double* a, int32_t* iout) {
  if (k == 1) {
    vectRoundToInt(n, a, iout);
    return iout;
  }
  // The product is formed in double, so it cannot overflow as an int32_t multiplication could.
  for (int32_t i = 0; i < n; ++i) iout[i] = uRound32(0, k * a[i]);
  return iout;
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. Values out of range are pinned
// to the nearest limit, since casting them would be undefined. Returns minus the number pinned, 0
// when none was.
int32_t vectRoundToInt(int32_t n, const double* a, int32_t* iout) {
  int32_t clamped = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = a[i];
    if (x >= 0) {
      const double v = x + 0.5;
      if (v > 2147483647.0) {
        iout[i] = INT32_MAX;
        ++clamped;
      } else {
        iout[i] = static_cast<int32_t>(v);
      }
    } else if (x < 0) {
      const double v = x - 0.5;
      if (v < -2147483648.0) {
        iout[i] = INT32_MIN;
        ++clamped;
      } else {
        iout[i] = static_cast<int32_t>(v);
      }
    } else {
      iout[i] = 0;  // NaN
    }
  }
  return -clamped;
}

// The low byte of count is the number of results, the next byte the number of components in p,
// taken as the same when zero. 0x304 turns a 3-component point into four results. The fourth
// result is not divided out.
double* aPtTransform(int32_t count, const double* p, const double* m, double* out) {
  // M has four rows; more would read past it.
  const int32_t rows = count & 0xFF;
  const int32_t r = rows > 4 ? 4 : rows;
  int32_t dim = (count >> 8) & 0xFF;
  if (dim == 0) dim = rows;
  // This short path reads p while it writes out, so a call in place takes the route through h
  // instead.
  if (dim == 3 && out != p) {
    for (int32_t i = 0; i < r; ++i)
      out[i] = m[i * 4 + 3] + m[i * 4] * p[0] + m[i * 4 + 1] * p[1] + m[i * 4 + 2] * p[2];
    return out;
  }
  if (dim > 4) dim = 4;
  // Missing components default to z = 0 and w = 1, so a 2D point still picks up the translation; a
  // fourth component in p replaces the 1.
  double h[4] = {0, 0, 0, 1};
  for (int32_t k = 0; k < dim; ++k) h[k] = p[k];
  for (int32_t i = 0; i < r; ++i)
    out[i] = m[i * 4] * h[0] + m[i * 4 + 1] * h[1] + m[i * 4 + 2] * h[2] + m[i * 4 + 3] * h[3];
  return out;
}

int32_t* vectXformToInt(int32_t count, const double* p, const double* m, int32_t* iout) {
  double scratch[4];
  aPtTransform(count, p, m, scratch);
  const int32_t rows = count & 0xFF;
  // The cap must match the one in aPtTransform, which fills at most four cells of scratch.
  return vectScaleToInt(rows > 4 ? 4 : rows, 1, scratch, iout);
}

// ---- Three-dimensional forms ----

int vectEq3(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

double* vectAdd3(const double* a, const double* b, double* out) {
  out[0] = a[0] + b[0];
  out[1] = a[1] + b[1];
  out[2] = a[2] + b[2];
  return out;
}

double* vectSub3(const double* a, const double* b, double* out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
  return out;
}

double vectDot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double* vectExtrapolate3(double s, const double* a, const double* b, double* out) {
  out[0] = a[0] + s * b[0];
  out[1] = a[1] + s * b[1];
  out[2] = a[2] + s * b[2];
  return out;
}

double* vectCross(const double* a, const double* b, double* out) {
  // All three components are computed before any is stored, so out may be a or b.
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
  return out;
}

void vectExpand3(const double* p, double* lo, double* hi) { vectExpand(3, p, lo, hi); }

double* vectCopy3(const double* src, double* dst) {
  const double x = src[0], y = src[1], z = src[2];
  dst[0] = x;
  dst[1] = y;
  dst[2] = z;
  return dst;
}

double vectDistSq3(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

double PtDistance3(const double* a, const double* b) { return std::sqrt(vectDistSq3(a, b)); }

double* vectNorm3Scale(double s, const double* v, double* out) {
  const double mag = vectMag3(v);
  if (mag == 0) {
    vectCopy3(v, out);
    return nullptr;
  }
  return vectScale3(s / mag, v, out);
}

double* vectNorm3(const double* v, double* out) { return vectNorm3Scale(1.0, v, out); }

double* vectSet3(double* out, double x, double y, double z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
  return out;
}

double* vectZero3(double* out) { return vectSet3(out, 0, 0, 0); }

double* vectNeg3(const double* a, double* out) {
  out[0] = -a[0];
  out[1] = -a[1];
  out[2] = -a[2];
  return out;
}

double* vectScale3(double s, const double* a, double* out) {
  out[0] = s * a[0];
  out[1] = s * a[1];
  out[2] = s * a[2];
  return out;
}

double vectMag3(const double* a) { return std::sqrt(vectDot3(a, a)); }

// Applies the top three rows with an implied w of 1 and ignores the bottom row. out may be p.
double* vectXform3(const double* p, const double* m, double* out) {
  const double x = p[0], y = p[1], z = p[2];
  out[0] = m[3] + m[0] * x + m[1] * y + m[2] * z;
  out[1] = m[7] + m[4] * x + m[5] * y + m[6] * z;
  out[2] = m[11] + m[8] * x + m[9] * y + m[10] * z;
  return out;
}

// Transforms the eight corners and encloses them, so under a rotation the result can be larger
// than the turned box. box is read again for each corner after out has been written, so the two
// must not overlap.
void vectXformBox(const double box[6], const double* m, double out[6]) {
  for (int corner = 0; corner < 8; ++corner) {
    // Each bit of corner selects the maximum on one axis: corner 5 takes the maximum x, minimum y
    // and maximum z.
    const double p[3] = {box[corner & 1 ? 3 : 0], box[corner & 2 ? 4 : 1], box[corner & 4 ? 5 : 2]};
    double q[3];
    vectXform3(p, m, q);
    if (corner == 0) {
      vectCopy3(q, out);
      vectCopy3(q, out + 3);
    } else {
      vectExpand3(q, out, out + 3);
    }
  }
}

// Leaves the translation out, as suits directions and differences of points.
double* vectXform0(const double* v, const double* m, double* out) {
  const double x = v[0], y = v[1], z = v[2];
  out[0] = m[0] * x + m[1] * y + m[2] * z;
  out[1] = m[4] * x + m[5] * y + m[6] * z;
  out[2] = m[8] * x + m[9] * y + m[10] * z;
  return out;
}

// ---- Scalars and angles ----

double sqr(double x) { return x * x; }

void uCosSin(double t, double* c, double* s) {
  double whole;
  double f = std::modf(t, &whole);
  // modf keeps the sign of t, so -0.25 becomes 0.75, the same angle within one turn.
  if (f < 0) f += 1;
  // Fold into [0, 1/8] and remember the octant, so quarter turns come out exact.
  int code = 0;
  if (f > 0.5) {
    f = 1 - f;
    code += 4;
  }
  if (f > 0.25) {
    f = 0.5 - f;
    code += 2;
  }
  if (f > 0.125) {
    f = 0.25 - f;
    code += 1;
  }
  const double a = f * 2 * kPi;
  const double C = std::cos(a), S = std::sin(a);
  // Undoes the folds: 1 swaps sine and cosine, 2 negates the cosine, 4 negates the sine. For t =
  // 0.25 the folds leave f = 0 and code 1, giving exactly 0 and 1; for t = 0.375 they leave 0.125
  // and code 2, so only the cosine turns negative.
  switch (code) {
    case 0: *c = C, *s = S; break;
    case 1: *c = S, *s = C; break;
    case 2: *c = -C, *s = S; break;
    case 3: *c = -S, *s = C; break;
    case 4: *c = C, *s = -S; break;
    case 5: *c = S, *s = -C; break;
    case 6: *c = -C, *s = -S; break;
    default: *c = -S, *s = -C; break;
  }
}

double uTurnsToRad(double t) { return t * kTwoPi; }

// The result lies between -0.5 and 0.5 turns.
int uATan2(double y, double x, double* t) {
  *t = std::atan2(y, x) / kTwoPi;
  return 0;
}

// The angle whose cosine is a/r, found without dividing: a = 1, r = 2 gives atan2(√3, 1), a sixth
// of a turn. If a exceeds r in magnitude, the square is held at 0 and the answer is 0 or half a
// turn.
int uACos(double a, double r, double* t) {
  double q = r * r - a * a;
  if (q < 0) q = 0;
  return uATan2(std::sqrt(q), a, t);
}

// ---- Matrices ----

double* xformIdentN(int32_t n, double* m) {
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) m[i * n + j] = i == j ? 1.0 : 0.0;
  return m;
}

double* xformTranspose(int32_t n, const double* a, double* out) {
  if (n <= 0) return out;
  // Copying first lets the swaps below work within out alone, so out may be a.
  vectCopy(n * n, a, out);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = i + 1; j < n; ++j) {
      const double t = out[i * n + j];
      out[i * n + j] = out[j * n + i];
      out[j * n + i] = t;
    }
  }
  return out;
}

double* xformMult(int32_t n, const double* a, const double* b, double* c) { return multGeneral(n, a, b, c, false); }

double* xformMultT(int32_t n, const double* a, const double* b, double* c) { return multGeneral(n, a, b, c, true); }

int ludcmp(double* a, int32_t n, int32_t* index, int32_t* parity) {
  if (n <= kLuScaleStackN) {
    double scale[kLuScaleStackN];
    return ludcmpWith(a, n, index, parity, scale);
  }
  HeapBlock<double> scale(n);
  return ludcmpWith(a, n, index, parity, scale.p);
}

// Takes the factors and index from ludcmp and replaces b by the solution: forward through the
// lower factor, then backward through the upper one.
int lubksb(const double* a, int32_t n, const int32_t* index, double* b) {
  int32_t first = -1;  // first row with a non-zero value; the sums start there
  for (int32_t i = 0; i < n; ++i) {
    const int32_t ip = index[i];
    // Replays ludcmp's row swaps on b, one for each step and in the same order.
    double sum = b[ip];
    b[ip] = b[i];
    if (first >= 0) {
      for (int32_t j = first; j < i; ++j) sum -= a[i * n + j] * b[j];
    } else if (sum != 0) {
      // Leading zeros add nothing to the sums, which saves work on the unit columns that
      // invertWith passes.
      first = i;
    }
    b[i] = sum;
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    double sum = b[i];
    for (int32_t j = i + 1; j < n; ++j) sum -= a[i * n + j] * b[j];
    if (safediv(sum, a[i * n + i], &b[i]) != 0) {
      print("Bad division in lubksb\n");
      return -1;
    }
  }
  return 0;
}

// Returns 0 on success and -1 for a matrix that cannot be inverted; report decides only whether
// the user hears of it. out may be a.
int xformInvert(int32_t n, const double* a, double* out, int report) {
  if (n <= 0) return 0;
  int rc;
  if (n <= kInvertStackN) {
    double work[kInvertStackN * kInvertStackN], col[kInvertStackN];
    int32_t index[kInvertStackN];
    rc = invertWith(n, a, out, work, col, index);
  } else {
    // One block: the copy, the column and the row index (as doubles' room).
    const int64_t cells = static_cast<int64_t>(n) * n;
    // Two int32_t fit in one double, so n indices need (n + 1) / 2 cells: for n = 5 the block is
    // 25 + 5 + 3 = 33 doubles.
    HeapBlock<double> block(cells + n + (n + 1) / 2);
    double* work = block.p;
    double* col = work + cells;
    int32_t* index = reinterpret_cast<int32_t*>(col + n);
    rc = invertWith(n, a, out, work, col, index);
  }
  if (rc != 0 && report) vectSeams.userError(0, "TCan't invert matrix", nullptr);
  return rc;
}

// ---- Two-dimensional helpers ----

int GetPointInter(const double* p1, const double* p2, const double* p3, const double* p4, double* out) {
  const double x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1];
  const double x3 = p3[0], y3 = p3[1], x4 = p4[0], y4 = p4[1];
  const double d = (x2 - x1) * (y4 - y3) - (y2 - y1) * (x4 - x3);
  if (d == 0) return 1;
  const double x = (x1 * ((y2 - y4) * x3 + (y3 - y2) * x4) - x2 * ((y1 - y4) * x3 + (y3 - y1) * x4)) / d;
  const double y = ((y2 - y1) * x3 * y4 + (y3 - y4) * x1 * y2 + (y1 - y2) * x4 * y3 + (y4 - y3) * x2 * y1) / d;
  vectSet3(out, x, y, 0);
  return 0;
}

void distPt(const double* a, const double* b, double* d) { *d = std::sqrt(sqr(a[0] - b[0]) + sqr(a[1] - b[1])); }

// Finds the two points farthest from ref, measured in x and y only although z is copied too. On a
// tie the farthest is the earliest point and the runner-up the latest: four equal distances give
// p1 and p4.
void GetTwoMax(const double* p1, const double* p2, const double* p3, const double* p4, const double* ref,
               double* far1, double* far2) {
  const double* pts[4] = {p1, p2, p3, p4};
  double dist[4];
  for (int i = 0; i < 4; ++i) distPt(pts[i], ref, &dist[i]);
  int first = 0;
  for (int i = 1; i < 4; ++i)
    if (dist[i] > dist[first]) first = i;
  int second = -1;
  for (int i = 0; i < 4; ++i)
    if (i != first && (second < 0 || dist[i] >= dist[second])) second = i;
  // Copy both before writing: an output may be one of the inputs.
  Vect3 a, b;
  vectCopy3(pts[first], a);
  vectCopy3(pts[second], b);
  vectCopy3(a, far1);
  vectCopy3(b, far2);
}

// --- Transform builders ---------------------------------------------------------
//
// Each appends a step to a transform: "m followed by t" is t·m, so the step
// acts on a point after m has.

namespace {

double* translationOf(const double* v, double* t) {
  xformIdentN(4, t);
  t[3] = v[0];
  t[7] = v[1];
  t[11] = v[2];
  return t;
}

// The product is t·acc; writing it back over acc works because mult4 has its own scratch.
void followBy(double* acc, const double* t) { xformMult(4, acc, t, acc); }

// A frame whose rows are the three vectors, without translation.
double* frameOf(const double* r0, const double* r1, const double* r2, double* f) {
  // With unit, mutually perpendicular rows, this takes the three vectors onto the x, y and z axes,
  // and its transpose is its inverse.
  xformIdentN(4, f);
  const double* rows[3] = {r0, r1, r2};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) f[4 * i + k] = rows[i][k];
  return f;
}

// The frame of a direction around a unit axis: rows (d across the axis,
// axis x d, axis), all unit; false when d lies along the axis.
bool turnFrame(const double* d, const double* axis, double* f) {
  double across[3], side[3];
  // Removes the part of d along the axis, which is correct only for a unit axis. With axis z, d =
  // (3, 0, 5) leaves (3, 0, 0), and the frame's rows become x, y, z.
  vectExtrapolate3(-vectDot3(d, axis), d, axis, across);
  if (!vectNorm3(across, across)) return false;
  if (!vectNorm3(vectCross(axis, across, side), side)) return false;
  frameOf(across, side, axis, f);
  return true;
}

}  // namespace

double* aTranslate(const double* m, const double* v, double* out) {
  double t[16];
  if (out != m) vectCopy(16, m, out);
  followBy(out, translationOf(v, t));
  return out;
}

// Moves centre to the origin, applies core and moves back. With centre (1, 0, 0) and a quarter
// turn about z, the point (2, 0, 0) goes to (1, 0, 0), (0, 1, 0) and finally (1, 1, 0). centre is
// read again after out has been written, so it must not lie inside out.
double* xformAboutCentre(const double* m, const double* centre, const double* core, double* out) {
  double back[3];
  if (out != m) vectCopy(16, m, out);
  // Copy first: core may be out.
  double k[16];
  vectCopy(16, core, k);
  aTranslate(out, vectNeg3(centre, back), out);
  followBy(out, k);
  return aTranslate(out, centre, out);
}

int aScale(const double* m, double factor, double* out) {
  if (out != m) vectCopy(16, m, out);
  // Covers the top three rows, translation included, so the scaling is about the origin and
  // follows m: a shift of 5 with factor 2 becomes 10. The bottom row stays.
  for (int i = 0; i < 12; ++i) out[i] *= factor;
  return 0;
}

// Turns about an axis through centre by the angle with cosine c and sine s, which are used as
// given and must belong together. An axis of zero length returns -1 with out set to m.
int xformRotate(const double* m, const double* centre, const double* axis, double c, double s, double* out) {
  double acc[16];
  vectCopy(16, m, acc);
  double a[3], u[3], w[3];
  if (!vectNorm3(axis, a)) {
    vectCopy(16, acc, out);
    return -1;
  }
  // A helper away from the axis gives the frame's first row.
  double h[3] = {0.0, 1.0, 0.0};
  // The helper is x when the axis leans more to y than to x, otherwise y, so it is never parallel
  // to the axis and the cross product cannot vanish.
  if (a[1] * a[1] > a[0] * a[0]) vectSet3(h, 1.0, 0.0, 0.0);
  if (!vectNorm3(vectCross(h, a, u), u)) {
    vectCopy(16, acc, out);
    return -1;
  }
  vectCross(a, u, w);
  double f[16], core[16], turn[16], back[16];
  frameOf(u, w, a, f);
  xformIdentN(4, turn);
  turn[0] = c;
  turn[1] = -s;
  turn[4] = s;
  turn[5] = c;
  // Builds the turn as frame, rotation about z, then the frame's transpose, which brings the axis
  // back to its own direction.
  xformMult(4, f, turn, core);
  followBy(core, xformTranspose(4, f, back));
  xformAboutCentre(acc, centre, core, out);
  return 0;
}

// Finds the turn about axis that brings from's direction round to to's, as seen from centre.
// Distances and offsets along the axis do not matter: about z, from (1, 0, 0) to (0, 5, 2) is a
// quarter turn. If the axis is zero or either point lies on it, returns -1 with out untouched,
// unlike xformRotate.
int aPtRotate(const double* m, const double* centre, const double* from, const double* to, const double* axis,
              double* out) {
  double a[3], p[3], q[3], f1[16], f2[16], core[16];
  if (!vectNorm3(axis, a)) return -1;
  if (!turnFrame(vectSub3(from, centre, p), a, f1) || !turnFrame(vectSub3(to, centre, q), a, f2)) return -1;
  // The first frame takes from's direction onto the x axis; the inverse of
  // the second (its transpose) takes the x axis onto to's direction.
  xformTranspose(4, f2, f2);
  xformMult(4, f1, f2, core);
  xformAboutCentre(m, centre, core, out);
  return 0;
}
