// The frame calculator shared with plug-ins: CTransform (a 4 x 4 frame whose
// point and direction mapping is the inverse of the stored matrix), CCurTrans
// (an owning stack of frames) and uAssertMesg. Plug-ins include this header
// alone and allocate and delete these objects themselves, so the layout below
// is an interface: fields in this order, packed to 2-byte alignment.
#pragma once

#include <cstdint>

#pragma pack(push, 2)

class CTransform {
 public:
  CTransform();  // the identity
  virtual ~CTransform();

  // p := the first three components of M^-1 (p, 1); false when M is singular
  // (the output is then left as it was).
  bool TransformPoint(double* p);
  bool TransformPoint(const double* src, double* dst);
  // The same for a direction: M^-1 (v, 0).
  bool TransformVector(double* v);
  bool TransformVector(const double* src, double* dst);
  // Multiplies by the inverse scale factors; always true.
  bool ScalePoint(double* p);
  bool ScalePoint(const double* src, double* dst);
  // Adds column 3 of M; always true.
  bool TranslatePoint(double* p);
  bool TranslatePoint(const double* src, double* dst);

  void MultiplyBy(CTransform& n);  // M := M N
  void SetIdentity();
  void SetScale(double x, double y, double z);
  void SetScale(double* s);
  void SetTranslation(double x, double y, double z);
  void SetTranslation(double* t);
  void SetRotation(double ax, double ay, double az);  // Rz(az) Ry(ay) Rx(ax), radians
  void SetRotationX(double a);
  void SetRotationY(double a);
  void SetRotationZ(double a);
  // Columns 0 to 2 the axes, column 3 the origin; row 3 stays.
  void Set(double* origin, double* xAxis, double* yAxis, double* zAxis);

  // The mapping is followed by a scaling, a translation or a rotation.
  void ScaleBy(double x, double y, double z);
  void ScaleBy(double* s);
  void TranslateBy(double x, double y, double z);
  void TranslateBy(double* t);
  void RotateBy(double ax, double ay, double az);
  void RotateByX(double a);
  void RotateByY(double a);
  void RotateByZ(double a);

  void Invert();
  CTransform* GetInverse();  // a new copy, inverted; the caller's
  void Transpose();
  CTransform* GetTranspose();  // a new copy, transposed; the caller's
  double* GetXform(double* out);  // the 16 elements, row-major

  double m[16];          // the frame, row-major; points are columns (x, y, z, w)
  double invScale[3];    // (1, 1, 1) at identity
  double reserved[3];    // zero at identity, otherwise only copied
  uint8_t isIdentity;    // M is the identity element for element
  uint8_t luValid;       // lu, pivot and parity hold M's factorization
  double lu[16];         // lower and upper factors combined
  int32_t pivot[4];      // the pivot row of each column
  int8_t parity;         // 1, negated by every row exchange
};

struct CTransNode;

class CCurTrans {
 public:
  CCurTrans();
  virtual ~CCurTrans();  // deletes every stacked transform

  // Pushes a copy of the current transform, or the identity when `identity`
  // is true or the stack is empty.
  void Push(bool identity);
  // Pushes t (the identity when null); the stack owns it from then on.
  void Push(CTransform* t);
  void Pop();
  // Hands the top transform to *out instead of deleting it (when out is set).
  void Pop(CTransform** out);

  CTransform* GetCopy();  // the identity when empty; null when out of memory
  CTransform* GetInverse();
  CTransform* GetTranspose();
  double* GetXform(double* out);

  // The current transform's methods: false or nothing on an empty stack.
  bool TransformPoint(double* p);
  bool TransformPoint(const double* src, double* dst);
  bool TransformVector(double* v);
  bool TransformVector(const double* src, double* dst);
  bool ScalePoint(double* p);
  bool ScalePoint(const double* src, double* dst);
  bool TranslatePoint(double* p);
  bool TranslatePoint(const double* src, double* dst);
  void MultiplyBy(CTransform& n);
  void SetIdentity();
  void SetScale(double x, double y, double z);
  void SetScale(double* s);
  void SetTranslation(double x, double y, double z);
  void SetTranslation(double* t);
  void SetRotation(double ax, double ay, double az);
  void SetRotationX(double a);
  void SetRotationY(double a);
  void SetRotationZ(double a);
  void Set(double* origin, double* xAxis, double* yAxis, double* zAxis);
  void ScaleBy(double x, double y, double z);
  void ScaleBy(double* s);
  void TranslateBy(double x, double y, double z);
  void TranslateBy(double* t);
  void RotateBy(double ax, double ay, double az);
  void RotateByX(double a);
  void RotateByY(double a);
  void RotateByZ(double a);
  void Invert();
  void Transpose();

  CTransNode* head;     // the top node
  CTransform* current;  // the top node's transform; null when empty
};

#pragma pack(pop)

// One stack node: the transform it owns and the node below.
struct CTransNode {
  CTransform* transform;
  CTransNode* next;
};

// The field offsets are pinned by the layout test (offsetof is not defined
// for classes with virtual functions).
static_assert(sizeof(CTransform) == 332);
static_assert(sizeof(CCurTrans) == 24);

// "<a> : Assert failed, <b>: <n>\n" in one static buffer of 2048 bytes, cut
// to fit; each call overwrites the text of the one before.
extern "C" char* uAssertMesg(const char* a, const char* b, int32_t n);
