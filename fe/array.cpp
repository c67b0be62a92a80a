/*
 * Creates and destroys counted array bodies and carries out reads, writes, slices and copies on
 * views of them, some of which serve strings too. A view is a start and a length over a shared
 * body, so a write through one view shows in the others that cover the element. Writes to an
 * existing array body first pass through feGetPtr or feArrayWritten, which drop the records
 * derived from its elements. feSeqCopy and feCat copy through fePutInterval.
 */
#include "fe/array.h"

#include <cstring>

#include "base/alloc.h"
#include "fe/string.h"

int feMakeArray(FeObj* v, const FeObj* elements, int32_t n) {
  // On either error v is left untouched and the elements still belong to the caller.
  if (n < 0) return FE_RANGECHECK;
  if (n > FE_ARRAY_MAX) return FE_LIMITCHECK;
  int32_t room = n > 0 ? n : 1;
  auto* a = static_cast<FeArray*>(
      feAllocBytes(static_cast<int32_t>(sizeof(FeArray)) + room * static_cast<int32_t>(sizeof(FeObj))));
  a->head.ref = 1;
  a->head.id = feNewUniqueId();
  a->length = static_cast<uint16_t>(n);
  FeObj* e = feArrElems(a);
  if (elements) {
    std::memcpy(static_cast<void*>(e), elements, static_cast<size_t>(n) * sizeof(FeObj));
  } else {
    for (int32_t i = 0; i < n; ++i) feMakeNull(&e[i]);
  }
#ifdef KX_FUZZING
  feFuzzArrays().insert(a);
#endif
  v->arr = a;
  v->start = 0;
  v->len = static_cast<uint16_t>(n);
  v->flags = static_cast<uint16_t>(FeType::Array);
  v->spare = 0;
  return 0;
}

#ifdef KX_FUZZING
std::unordered_set<FeArray*>& feFuzzArrays() {
  static std::unordered_set<FeArray*> alive;
  return alive;
}
#endif

void feArrayDestroy(FeArray* a) {
#ifdef KX_FUZZING
  feFuzzArrays().erase(a);
#endif
  // Every element of the body is released, not just those of one view. The elements lie inside the
  // body, so its memory goes last.
  FeObj* e = feArrElems(a);
  for (int32_t i = 0; i < a->length; ++i) feFree(&e[i]);
  if (a->bound) uFree(&a->bound);
  feFreeBytes(a);
}

void feArrayDropDerived(FeArray* a) {
  uFree(&a->bound);
  a->runs = 0;  // a body written while it runs is decoded again only once it runs twice more
}

int feArrayGet(const FeObj* a, int32_t index, FeObj* out) {
  const FeObj* e = feArrayAt(a, index);
  if (!e) return FE_RANGECHECK;
  // The caller gets a reference of its own; out is not written when the index is outside the view.
  feDup(e, out);
  return 0;
}

int feArrayGetIdx(const FeObj* a, const FeObj* index, FeObj* out) {
  if (!feIs(index, FeType::Int)) return FE_TYPECHECK;
  return feArrayGet(a, index->i, out);
}

int feArrayPutIdx(const FeObj* a, const FeObj* index, const FeObj* value) {
  if (!feIs(index, FeType::Int)) return FE_TYPECHECK;
  FeObj* e = feGetPtr(a, index->i);
  if (!e) return FE_RANGECHECK;
  FeObj copy;
  feDup(value, &copy);  // before the release: the value may be the element itself
  feFree(e);
  *e = copy;
  return 0;
}

int feGetInterval(const FeObj* v, int32_t index, int32_t count, FeObj* result) {
  if (!feIs(v, FeType::String) && !feIs(v, FeType::Array)) return FE_TYPECHECK;
  // The sum is taken in 64 bits, as a large index and count would overflow 32. An index equal to
  // the length is allowed with a count of 0.
  if (index < 0 || count < 0 || static_cast<int64_t>(index) + count > v->len) return FE_RANGECHECK;
  feDup(v, result);
  // The result shares the body: index 1 and count 3 on a view starting at 2 give a view with start
  // 3 and length 3.
  result->start = static_cast<uint16_t>(v->start + index);
  result->len = static_cast<uint16_t>(count);
  return 0;
}

namespace {

// Element-wise counted copy in the direction that is safe when both views
// share one body.
void copyElements(const FeObj* target, int32_t index, const FeObj* source) {
  feArrayWritten(target->arr);
  FeObj* dst = feArrElems(target->arr) + target->start + index;
  const FeObj* src = feArrElems(source->arr) + source->start;
  int32_t n = source->len;
  auto one = [&](int32_t i) {
    FeObj copy;
    // Duplicated before the release, since source and target may be the same element holding the
    // last reference.
    feDup(&src[i], &copy);
    feFree(&dst[i]);
    dst[i] = copy;
  };
  // With a b c d, copying the first three elements to index 1 has to give a a b c. Going upwards
  // would overwrite b before it is read and give a a a a.
  if (dst > src) {
    for (int32_t i = n - 1; i >= 0; --i) one(i);
  } else {
    for (int32_t i = 0; i < n; ++i) one(i);
  }
}

}  // namespace

int fePutInterval(const FeObj* target, int32_t index, const FeObj* source) {
  FeType t = feTypeOf(target);
  if (t != FeType::String && t != FeType::Array) return FE_TYPECHECK;
  if (feTypeOf(source) != t) return FE_TYPECHECK;
  // Checked before anything is written, so a source that does not fit changes nothing.
  if (index < 0 || static_cast<int64_t>(index) + source->len > target->len) return FE_RANGECHECK;
  if (t == FeType::String)
    feNulStopCopy(feStrBytes(target->str) + target->start + index, feStrBytes(source->str) + source->start,
                  source->len);
  else
    copyElements(target, index, source);
  return 0;
}

int feSeqCopy(const FeObj* src, const FeObj* dst, FeObj* result) {
  if (feTypeOf(dst) != feTypeOf(src)) return FE_TYPECHECK;
  if (dst->len < src->len) return FE_RANGECHECK;
  int rc = fePutInterval(dst, 0, src);
  if (rc) return rc;
  // The result views only the part of dst just filled; elements of dst beyond it keep their
  // values.
  return feGetInterval(dst, 0, src->len, result);
}

// The result has to be a different object from a and b, because it is set before they are read.
int feCat(const FeObj* a, const FeObj* b, FeObj* result) {
  FeType t = feTypeOf(a);
  if ((t != FeType::String && t != FeType::Array) || feTypeOf(b) != t) return FE_TYPECHECK;
  int32_t n = a->len + b->len;
  int rc = t == FeType::String ? feMakeString(result, nullptr, n) : feMakeArray(result, nullptr, n);
  if (rc) return rc;
  // Neither call can fail here: the types were compared above and the result has room for both
  // lengths.
  fePutInterval(result, 0, a);
  fePutInterval(result, a->len, b);
  return 0;
}

// Plug-ins call these accessors by their C names, so one out-of-line copy
// of each is kept.
[[gnu::used]] static const void* const kPluginExports[] = {
    reinterpret_cast<const void*>(&feGetPtr),
    reinterpret_cast<const void*>(&feArrayLength),
};
