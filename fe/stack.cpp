#include "fe/stack.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "fe/array.h"
#include "fe/dict.h"

FeStack* feOperandStack;
FeStack* feExecStack;
FeStack* feDictStack;
FeStack* feLocalStack;
// The operand stack under a name plug-ins see: the program's own code
// reaches it without the indirection an exported symbol costs.
extern "C" __attribute__((alias("feOperandStack"), visibility("default"))) FeStack* feOpStack;

namespace {

constexpr int kPoolSize = 4;
FeStack* pool[kPoolSize];
int pooled;

// A block whose next growth would pass the limit is the last one: it holds
// the reserve beyond its capacity.
bool isLastBlock(int32_t capacity) { return capacity <= FE_STACK_LIMIT && capacity + FE_STACK_STEP > FE_STACK_LIMIT; }

FeStack* newBlock(int32_t capacity) {
  // One spare entry beyond the capacity, as the block layout has always had.
  size_t entries = static_cast<size_t>(capacity) + 1 + (isLastBlock(capacity) ? FE_STACK_RESERVE : 0);
  auto bytes = static_cast<int32_t>(sizeof(FeStack) + entries * sizeof(FeObj));
  auto* s = static_cast<FeStack*>(feAllocBytes(bytes));
  s->cap = capacity;
  s->top = -1;
  s->prev = nullptr;
  return s;
}

void releaseBlock(FeStack* s) {
  if (s->cap == FE_STACK_POOLED && pooled < kPoolSize) {
    s->top = -1;
    s->prev = nullptr;
    pool[pooled++] = s;
    return;
  }
  feFreeBytes(s);
}

}  // namespace

void feStackNew(FeStack** var, int32_t capacity) {
  if (capacity == FE_STACK_POOLED && pooled > 0) {
    *var = pool[--pooled];
    return;
  }
  *var = newBlock(capacity);
}

void feStackFree(FeStack** var) {
  FeStack* s = *var;
  if (!s) return;
  feStackClear(s);
  for (FeStack* old = s->prev; old;) {
    FeStack* next = old->prev;
    releaseBlock(old);
    old = next;
  }
  s->prev = nullptr;
  releaseBlock(s);
  *var = nullptr;
}

namespace {

// The next block's capacity: half as much again, in whole steps, so that
// reaching the limit copies entries a bounded number of times each (by single
// steps it copied some 400 MB); never past the last capacity single steps
// would reach, so every stack still overflows at the same depth.
int32_t grownCapacity(int32_t capacity) {
  const int32_t growth = std::max(FE_STACK_STEP, capacity / 2 / FE_STACK_STEP * FE_STACK_STEP);
  const int32_t last = capacity + (FE_STACK_LIMIT - capacity) / FE_STACK_STEP * FE_STACK_STEP;
  return std::min(capacity + growth, last);
}

}  // namespace

int feStackGrow(FeStack** var) {
  FeStack* old = *var;
  if (old->cap + FE_STACK_STEP > FE_STACK_LIMIT) {
    panic("FE stack overflow");
    return FE_LIMITCHECK;
  }
  const int32_t capacity = grownCapacity(old->cap);
  FeStack* s = newBlock(capacity);
  s->top = old->top;
  s->prev = old;
  std::memcpy(static_cast<void*>(feStackEntries(s)), feStackEntries(old),
              static_cast<size_t>(old->top + 1) * sizeof(FeObj));
  // The old block keeps its copies readable but never releases them.
  old->top = -1;
  *var = s;
  return 0;
}

bool feStackOpenRoom(FeStack** var, int32_t n) {
  FeStack* s = *var;
  if (s->top + n < s->cap) return true;
  if (isLastBlock(s->cap)) {
    s->cap += FE_STACK_RESERVE;
    return true;
  }
  return s->cap + FE_STACK_STEP <= FE_STACK_LIMIT && feStackGrow(var) == 0;
}

bool feStackMakeRoom(FeStack** var, int32_t n) {
  if (feStackOpenRoom(var, n)) return false;
  FeStack* s = *var;
  fePopN(s, s->top + n - s->cap + 1);
  return true;
}

void feStackSettle(FeStack* s) {
  int32_t closed = s->cap - FE_STACK_RESERVE;
  if (isLastBlock(closed) && s->top + 1 < closed) s->cap = closed;
}

void feStackPoolClear() {
  while (pooled > 0) feFreeBytes(pool[--pooled]);
}

int fePushDepthCopy(FeStack** var, int32_t depth) {
  FeObj* e = feStackPeek(*var, depth);
  if (!e) return FE_STACKUNDERFLOW;
  FeObj copy;
  feDup(e, &copy);
  int rc = fePushFree(var, &copy);
  if (rc) feFree(&copy);
  return rc;
}

int feStackRoll(FeStack* s, int32_t n, int32_t j) {
  if (n < 0) return FE_RANGECHECK;
  if (n == 0) return 0;
  if (n > feStackDepth(s)) return FE_STACKUNDERFLOW;
  j %= n;
  if (j < 0) j += n;
  if (j == 0) return 0;
  FeObj* first = feStackEntries(s) + (s->top + 1 - n);
  // Two and three values, the commonest, are moved by hand: the loops below
  // become a library call that costs more than the moves.
  if (n == 2) {
    std::swap(first[0], first[1]);
    return 0;
  }
  if (n == 3) {
    FeObj a = first[0], b = first[1], c = first[2];
    if (j == 1) first[0] = c, first[1] = a, first[2] = b;
    else first[0] = b, first[1] = c, first[2] = a;
    return 0;
  }
  // The commonest rolls move each value one place: the one that wraps round
  // is held aside while the others shift, without rotate's general cycles.
  if (j == 1) {
    FeObj wrapped = first[n - 1];
    for (int32_t k = n - 1; k > 0; --k) first[k] = first[k - 1];
    first[0] = wrapped;
  } else if (j == n - 1) {
    FeObj wrapped = first[0];
    for (int32_t k = 0; k < n - 1; ++k) first[k] = first[k + 1];
    first[n - 1] = wrapped;
  } else {
    std::rotate(first, first + (n - j), first + n);
  }
  return 0;
}

int feCountToType(FeStack* s, FeType type, int32_t* out) {
  FeObj* e = feStackEntries(s);
  for (int32_t i = s->top; i >= 0; --i) {
    if (feTypeOf(&e[i]) == type) {
      *out = s->top - i;
      return 0;
    }
  }
  return FE_UNMATCHEDMARK;
}

int feStackToArray(FeStack* s, int32_t n, FeObj* result) {
  if (n < 0 || n > feStackDepth(s)) return FE_STACKUNDERFLOW;
  int rc = feMakeArray(result, feStackEntries(s) + (s->top + 1 - n), n);
  if (rc) return rc;
  s->top -= n;  // the references moved into the array
  return 0;
}

int feLocalTop(FeObj* out) {
  if (!feLocalStack || feLocalStack->top < 0) return FE_TYPECHECK;
  FeObj* t = feStackEntries(feLocalStack) + feLocalStack->top;
  if (feIs(t, FeType::Null)) return FE_TYPECHECK;
  *out = *t;
  return 0;
}

void feStacksInit() {
  feBindChanged();
  feStackNew(&feOperandStack, 40);
  feStackNew(&feDictStack, 4);
  feStackNew(&feLocalStack, 4);
}

void feStacksClose() {
  feBindChanged();
  feStackFree(&feExecStack);
  feStackFree(&feLocalStack);
  feStackFree(&feDictStack);
  feStackFree(&feOperandStack);
  feStackPoolClear();
}

// Plug-ins call these accessors by their C names, so one out-of-line copy
// of each is kept.
[[gnu::used]] static const void* const kPluginExports[] = {
    reinterpret_cast<const void*>(&fePushFree),
    reinterpret_cast<const void*>(&fePop),
    reinterpret_cast<const void*>(&feGetOpStack),
    reinterpret_cast<const void*>(&fePushOpStack),
    reinterpret_cast<const void*>(&feOpStackHeight),
    reinterpret_cast<const void*>(&fePopOpStack),
};
