// Curves joined end to end into paths. An end meets the ends within 0.001
// of it in x and in y whose curve's other end is free, as in the key table's
// matcher; here every such end is found, through a hash of the ends' points
// quantised to cells twice as wide as that reach, so that an end looks into
// the two cells its reach spans in x and the two in y instead of walking a
// sorted table. Where several ends meet one, the first in curve order (then
// end order) continues the path.
//
// Each end keeps a count of the ends that meet it now; a curve with an end
// whose count is 0 starts a path there. Using an end takes its curve's other
// end away from the ends that meet that one, so the counts only fall and a
// curve, once it can start a path, can until it is used.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <new>
#include <queue>
#include <vector>

#include "plugins/EpsExport/epsends.h"
#include "plugins/EpsExport/epshost.h"
#include "plugins/EpsExport/epsloops.h"

namespace {

constexpr double kMatch = 0.001;
constexpr double kCellsPerUnit = 1 / (2 * kMatch);
// Beyond this cell number the cells are one: at such sizes a cell is no
// wider than a few units of the last place, and ends so far out are few.
constexpr double kCellLimit = 0x1p50;
constexpr int32_t kNone = -1;

// The cell of a coordinate: floor(v × kCellsPerUnit), within the limit.
int64_t cellOf(double v) {
  const double u = std::clamp(v * kCellsPerUnit, -kCellLimit, kCellLimit);
  const auto i = static_cast<int64_t>(u);
  return i - (static_cast<double>(i) > u);
}

uint64_t hashOf(int64_t cx, int64_t cy) {
  uint64_t h = static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(cy);
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

struct Point {
  double x, y;
};

class Joiner {
 public:
  explicit Joiner(const std::vector<GObj*>& curves) : curves_(curves) {
    const size_t ends = 2 * curves.size();
    pts_.resize(ends);
    flags_.assign(ends, 0);
    next_.assign(ends, kNone);
    const uint16_t lineClass = epsLineClass();
    size_t validCount = 0;
    for (size_t c = 0; c < curves.size(); ++c) {
      endsOf(curves[c], lineClass, &pts_[2 * c], &pts_[2 * c + 1]);
      for (size_t e = 2 * c; e < 2 * c + 2; ++e) {
        // The ends the key table cannot place (its key, x × 10000, not
        // finite, or y not finite) meet nothing.
        if (std::isfinite(pts_[e].y) && std::isfinite(pts_[e].x * 10000)) {
          flags_[e] = kValid;
          ++validCount;
        }
      }
    }
    size_t capacity = 16;
    while (capacity < 2 * validCount) capacity *= 2;
    mask_ = capacity - 1;
    slots_.assign(capacity, kNone);
    // Eight bits a slot: most cells looked into are empty, and the bits say
    // so from a table a quarter of the slots' size.
    occupied_.assign(capacity / 8, 0);
    for (size_t e = 0; e < ends; ++e)
      if (flags_[e]) {
        const int64_t cx = cellOf(pts_[e].x), cy = cellOf(pts_[e].y);
        const uint64_t h = hashOf(cx, cy);
        occupied_[bitOf(h) / 64] |= uint64_t{1} << (bitOf(h) % 64);
        int32_t& head = slotOf(cx, cy, h);
        next_[e] = head;
        head = static_cast<int32_t>(e);
      }
    used_.assign(ends, 0);
    count_.assign(ends, 0);
    for (size_t e = 0; e < ends; ++e) {
      forEachMeeting(static_cast<int32_t>(e), [&](int32_t) { ++count_[e]; });
      if (count_[e] > 0) flags_[e] |= kMeets;
    }
  }

  int32_t run(std::vector<GObj*>* singles, std::vector<EpsChain>* chains) {
    const auto n = static_cast<int32_t>(curves_.size());
    int32_t scan = 0;       // curves before it were used or could not start a path when passed
    int32_t untouched = 0;  // every curve before it is used
    for (;;) {
      while (scan < n && (isUsed(scan) || !canStart(scan))) ++scan;
      while (!later_.empty() && isUsed(later_.top())) later_.pop();
      int32_t s = scan < n ? scan : kNone;
      if (!later_.empty() && (s == kNone || later_.top() < s)) s = later_.top();
      int32_t startEnd = 0;
      if (s != kNone) {
        startEnd = count_[static_cast<size_t>(2 * s)] == 0 ? 0 : 1;
      } else {
        while (untouched < n && isUsed(untouched)) ++untouched;
        if (untouched == n) break;
        s = untouched;
        startEnd = 1;  // a closed chain leaves its first curve at end 0
      }
      EpsChain chain;
      use(2 * s + startEnd);
      int32_t cur = s, far = 1 - startEnd;
      chain.links.push_back({curves_[static_cast<size_t>(s)], far});
      for (;;) {
        if (chain.links.size() >= 2 * static_cast<size_t>(n)) {
          print("??? ??? ???\n");
          break;
        }
        const int32_t next = firstMeeting(2 * cur + far);
        if (next == kNone) break;
        if (next / 2 == s) {
          chain.closed = true;
          break;
        }
        cur = next / 2;
        far = 1 - next % 2;
        use(2 * cur);
        use(2 * cur + 1);
        chain.links.push_back({curves_[static_cast<size_t>(cur)], far});
      }
      use(2 * s + 1 - startEnd);
      if (chain.links.size() == 1) singles->push_back(chain.links[0].curve);
      else chains->push_back(std::move(chain));
    }
    return kEpsChainsMade;
  }

 private:
  static void endsOf(GObj* curve, uint16_t lineClass, Point* p0, Point* p1) {
    constexpr int32_t kThreeDoubles = '3' * 256 + 'D';
    double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    const bool line = epsIsClass(curve, lineClass) && objGetAttr(curve, "pt0", kThreeDoubles, a, nullptr) == 0 &&
                      objGetAttr(curve, "pt1", kThreeDoubles, b, nullptr) == 0;
    if (!line) {
      a[0] = a[1] = a[2] = b[0] = b[1] = b[2] = 0;
      objEvalPt(curve, 0, a);
      objEvalPt(curve, 1, b);
    }
    *p0 = {a[0], a[1]};
    *p1 = {b[0], b[1]};
  }

  // The head of the cell's ends (kNone for none), where a first end of
  // the cell is put.
  int32_t& slotOf(int64_t cx, int64_t cy, uint64_t h) {
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      int32_t& head = slots_[i];
      if (head == kNone) return head;
      const Point& p = pts_[static_cast<size_t>(head)];
      if (cellOf(p.x) == cx && cellOf(p.y) == cy) return head;
    }
  }

  // Calls fn with every end other than e within reach of it, used or not.
  template <class Fn>
  void forEachMeeting(int32_t e, Fn&& fn) {
    if (!(flags_[static_cast<size_t>(e)] & kValid)) return;
    const Point me = pts_[static_cast<size_t>(e)];
    // A little more than the reach, so that no rounding of the bounds
    // leaves out a cell that holds an end within it.
    const double rx = kMatch * (1 + 1e-9) + std::fabs(me.x) * 1e-15;
    const double ry = kMatch * (1 + 1e-9) + std::fabs(me.y) * 1e-15;
    const int64_t x0 = cellOf(me.x - rx), x1 = cellOf(me.x + rx);
    const int64_t y0 = cellOf(me.y - ry), y1 = cellOf(me.y + ry);
    for (int64_t cx = x0; cx <= x1; ++cx)
      for (int64_t cy = y0; cy <= y1; ++cy) {
        const uint64_t h = hashOf(cx, cy);
        if (!(occupied_[bitOf(h) / 64] >> (bitOf(h) % 64) & 1)) continue;
        for (int32_t f = slotOf(cx, cy, h); f != kNone; f = next_[static_cast<size_t>(f)]) {
          const Point& p = pts_[static_cast<size_t>(f)];
          if (f != e && std::fabs(p.x - me.x) <= kMatch && std::fabs(p.y - me.y) <= kMatch) fn(f);
        }
      }
  }

  // The first end in end order that meets e and whose curve's other end is
  // free, or kNone.
  int32_t firstMeeting(int32_t e) {
    int32_t best = kNone;
    if (count_[static_cast<size_t>(e)] == 0) return best;
    forEachMeeting(e, [&](int32_t f) {
      if (!used_[static_cast<size_t>(f ^ 1)] && (best == kNone || f < best)) best = f;
    });
    return best;
  }

  bool isUsed(int32_t c) const { return used_[static_cast<size_t>(2 * c)] && used_[static_cast<size_t>(2 * c + 1)]; }
  bool canStart(int32_t c) const {
    return count_[static_cast<size_t>(2 * c)] == 0 || count_[static_cast<size_t>(2 * c + 1)] == 0;
  }

  // Marks end e used: the other end of its curve no longer continues a
  // path into the ends that meet that other end.
  void use(int32_t e) {
    if (used_[static_cast<size_t>(e)]) return;
    used_[static_cast<size_t>(e)] = 1;
    if (!(flags_[static_cast<size_t>(e ^ 1)] & kMeets)) return;
    forEachMeeting(e ^ 1, [&](int32_t f) {
      if (--count_[static_cast<size_t>(f)] == 0 && !isUsed(f / 2)) later_.push(f / 2);
    });
  }

  static constexpr uint8_t kValid = 1;  // a point the hash holds
  static constexpr uint8_t kMeets = 2;  // some other end lies within reach

  const std::vector<GObj*>& curves_;
  std::vector<Point> pts_;  // end k of curve c at 2c + k
  std::vector<uint8_t> flags_;
  std::vector<int32_t> next_;
  std::vector<int32_t> slots_;  // by hash of the cell, each cell's last end
  size_t mask_ = 0;
  std::vector<uint64_t> occupied_;  // a bit set for each cell that holds an end
  // The cell's bit in occupied_, from hash bits other than the slot's.
  size_t bitOf(uint64_t h) const { return (h >> 32) & (8 * mask_ + 7); }
  std::vector<uint8_t> used_;
  std::vector<int32_t> count_;
  // Curves that became able to start a path, least first.
  std::priority_queue<int32_t, std::vector<int32_t>, std::greater<>> later_;
};

}  // namespace

int32_t epsChainCurves(const std::vector<GObj*>& curves, std::vector<GObj*>* singles, std::vector<EpsChain>* chains) {
  singles->clear();
  chains->clear();
  try {
    return Joiner(curves).run(singles, chains);
  } catch (const std::bad_alloc&) {
    print("Allocation Error\n");
    singles->clear();
    chains->clear();
    return kEpsChainsNoMemory;
  }
}
