// Position balloons of the bill of materials.
//
// A tagged part and its balloon are linked by tags: the part's ".ID" and
// ".balloon", the balloon's ".ID", ".object" and ".posno". Numbers live in
// the balloons' labels; a balloon queued for renumbering is a divided circle
// showing its old number over its new one until the queue is applied or
// cancelled.
#include "text/bomball.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "base/alloc.h"
#include "fe/array.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/string.h"
#include "model/attrlist.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/viewseams.h"
#include "text/balloon.h"
#include "text/bom.h"
#include "text/txapic.h"

namespace {

// Ends both the index and the value of a signature field, so that the digits of an index do not
// run into a value that itself starts with digits.
constexpr char kSeparator = '\x1F';
constexpr int32_t kCircle = 0;
// The frame kind setFrame gives a queued balloon; isDivided accepts kind 7 as well.
constexpr int32_t kDivided = 6;
constexpr int32_t kLabelJustify = kTxJustCentre | kTxJustMiddle;

// The match is exact, case and blanks included. The kMass table of bomtable.cpp has to hold the
// same names: merge there looks up a column flagged through this list and uses the entry without a
// null test.
constexpr const char* kMassNames[] = {"Perimeter",  "Area",        "Weight",      "Centroid X",
                                      "Centroid Y", "Inertia IXX", "Inertia IYY", "Inertia IXY"};

// Changes the attribute list only; the callers store the object, or the group it is in, once its
// tags and labels agree.
void putTag(GObj* obj, const char* key, const std::string& value) {
  attrListPut(&obj->attrs, key, static_cast<int32_t>(std::strlen(key)), value.data(),
              static_cast<int32_t>(value.size()));
}

// Collects the objects fn accepts over every model of the document.
template <class F>
std::vector<GObj*> docObjects(F accept) {
  // The callback handed to sieveEnumDoc captures nothing, so the predicate and the result list
  // travel through its data pointer in this struct.
  struct Pass {
    F* accept;
    std::vector<GObj*> out;
  } pass{&accept, {}};
  sieveEnumDoc(
      [](GObj* obj, void* data) {
        auto* p = static_cast<Pass*>(data);
        if ((*p->accept)(obj)) p->out.push_back(obj);
        return 0;
      },
      &pass);
  return pass.out;
}

// Copies the members out first, so that callers walk a fixed list while they relabel and store. A
// null group gives an empty list, which bomRenumberResolve then takes as nothing to do.
std::vector<GObj*> members(const Group* g) {
  std::vector<GObj*> out;
  if (g)
    grpForEach(g, [&out](GObj* m) {
      out.push_back(m);
      return 0;
    });
  return out;
}

Group* groupOf(const std::vector<GObj*>& objs) {
  grpBegin();
  for (GObj* o : objs) grpAdd(o);
  return grpEnd();
}

// Callers use this before they alter labels, frame or tags. The hook is optional and is skipped
// when not installed.
void markChanged(GObj* obj) {
  if (viewSeams.objUpdate) viewSeams.objUpdate(obj, 1);
}

// Any which other than 1 means the second label. The text goes in together with the balloon's
// present anchor, so the frame has to be up to date before the call. A balloon without that label
// is left as it is.
void setLabel(BalloonObj* b, int32_t which, const std::string& text) {
  GObj* label = which == 1 ? b->text1 : b->text2;
  if (!label) return;
  textSetAttr(label, kTxAttrText, text.data(), static_cast<int32_t>(text.size()), kTxAttrAnchor,
              which == 1 ? b->anchor1 : b->anchor2, kTxAttrJustify, kLabelJustify, kTxAttrEnd);
}

// The frame is rebuilt for the kind and the labels follow their anchors.
void setFrame(BalloonObj* b, int32_t kind) {
  b->frameKind = static_cast<uint8_t>(kind);
  // Setting the unchanged width again is what rebuilds the frame, so the kind must be written
  // before it, and anchor2 is read only after it.
  ballSetWidth(b, b->width);
  if (b->text2) textSetAttr(b->text2, kTxAttrAnchor, b->anchor2, kTxAttrEnd);
}

// A renumbered balloon shows and carries its new number.
void renumber(GObj* balloon, int32_t number) {
  BalloonObj* b = ballOf(balloon);
  if (!b) return;
  markChanged(balloon);
  const std::string text = std::to_string(number);
  setLabel(b, 1, text);
  // The tag must follow the label: queueing pairs balloons by the tag, while the resolver and the
  // tables read the label.
  putTag(balloon, kBomTagPosNo, text);
  objStore(balloon);
}

// For a circle both numbers are the same. A divided balloon showing 3 over 8 has number 8 and
// current 3, and so lays claim to both.
struct Numbered {
  GObj* balloon;
  int32_t number;   // the one it is sorted and matched by
  int32_t current;  // its first label
};

bool isDivided(GObj* obj) {
  const BalloonObj* b = ballOf(obj);
  return b && (b->frameKind == 6 || b->frameKind == 7);
}

}  // namespace

bool bomIsMassName(const std::string& name) {
  for (const char* m : kMassNames)
    if (name == m) return true;
  return false;
}

// The list gives the column order and the dictionary the definitions. That order matters beyond
// the table, because bomSignature writes each attribute's index. The output is cleared first, so
// it is empty after an error.
int bomReadAttrs(const FeObj* db, const FeObj* layout, std::vector<BomAttr>* out) {
  out->clear();
  FeObj names{}, dict{};
  if (int rc = aBOMAttributeGetList(db, layout, &names)) return rc;
  if (int rc = bomLayoutAttrDict(db, layout, &dict)) {
    // The name list is already filled at this point, so a failure of the second call has to
    // release it.
    feFree(&names);
    return rc;
  }
  for (int32_t k = 0; k < feArrayLength(&names); ++k) {
    const FeObj* name = feArrayAt(&names, k);
    const char* text = nullptr;
    int32_t n = 0;
    // Names may come as strings or as names; elements of other types are passed over, which can
    // make the result shorter than the list.
    if (feIs(name, FeType::String)) feValString(name, &text, &n);
    else if (feIs(name, FeType::Name)) feValNameStr(name, &text, &n);
    else continue;
    // Index 0 means the name is unknown. The attribute is kept even so, with a null definition and
    // therefore out of the table.
    const uint16_t index = feNameFind(text, n);
    const FeObj* def = index ? feDictFindName(dict.dict, index) : nullptr;
    BomAttr a;
    a.name.assign(text, static_cast<size_t>(n));
    a.type = bomAttrType(def);
    // Only an array of at least four elements whose element 3 is a true Bool puts the attribute in
    // the table. The others still count in signatures.
    const FeObj* inTable = def && feIs(def, FeType::Array) && feArrayLength(def) > 3 ? feArrayAt(def, 3) : nullptr;
    a.inTable = inTable && feIs(inTable, FeType::Bool) && feValBool(inTable);
    a.massProperty = bomIsMassName(a.name);
    out->push_back(std::move(a));
  }
  feFree(&names);
  feFree(&dict);
  return 0;
}

// The return value tells a missing tag from an empty one. Clearing first matters because callers
// reuse one string over many objects.
bool bomTag(GObj* obj, const char* key, std::string* value) {
  value->clear();
  if (!obj || objInClass(obj, "gobject") <= 0) return false;
  const char* v = nullptr;
  int32_t n = 0, found = 0;
  if (attrListGet(obj->attrs, key, static_cast<int32_t>(std::strlen(key)), &v, &n, &found) != 0 || !found)
    return false;
  value->assign(v, static_cast<size_t>(n));
  return true;
}

bool bomHasTag(GObj* obj, const std::string& key) {
  std::string ignored;
  return bomTag(obj, key.c_str(), &ignored);
}

// With attributes Name, Quantity and Weight and the tags Name = Bolt and Quantity = 4, the result
// is 0|Bolt|1|Q|2||, where | stands for the separator. Quantities and mass values are reduced to a
// letter so that parts differing only in them still count as the same item.
std::string bomSignature(GObj* obj, const std::vector<BomAttr>& attrs) {
  std::string sig, value;
  for (size_t k = 0; k < attrs.size(); ++k) {
    sig += std::to_string(k);
    sig += kSeparator;
    if (bomTag(obj, attrs[k].name.c_str(), &value))
      sig += attrs[k].type == kBomQuantity ? std::string("Q") : attrs[k].massProperty ? std::string("P") : value;
    sig += kSeparator;
  }
  return sig;
}

// The presence of the tag decides, not its value: a quantity of 0 counts too.
bool bomHasQuantity(GObj* obj, const std::vector<BomAttr>& attrs) {
  for (const BomAttr& a : attrs)
    if (a.type == kBomQuantity && bomHasTag(obj, a.name)) return true;
  return false;
}

int32_t bomNumber(const std::string& text, int32_t fallback) {
  const char* start = text.c_str();
  char* end = nullptr;
  // Reading stops at the first character that is no digit, so "12a" gives 12, while "A1" gives the
  // fallback. The wide type lets "5000000000" arrive whole and be clamped to 1073741823.
  const long long n = std::strtoll(start, &end, 10);
  if (end == start) return fallback;
  // Numbers near the ends stay clear of them: renumbering adds to them.
  return static_cast<int32_t>(std::clamp<long long>(n, INT32_MIN / 2, INT32_MAX / 2));
}

// The text is copied before its buffer is freed here. A pointer still null after the call gives an
// empty string.
std::string bomBallLabelText(GObj* balloon, int32_t which) {
  char* text = nullptr;
  int32_t n = 0;
  bomBallText(balloon, which, &text, &n);
  std::string out(text ? text : "", text ? static_cast<size_t>(n) : 0);
  uFree(&text);
  return out;
}

std::vector<GObj*> bomDocBalloons() {
  return docObjects([](GObj* obj) { return bomIsBomBalloon(obj); });
}

// Two rules. A single new circle balloon numbered N is an insertion: the
// other balloons numbered N, N + 1, ... up to the first gap move up by one.
// Otherwise every number the group takes is freed by moving the other
// balloons that carry it past the greatest number in use.
int bomRenumberResolve(const Group* group) {
  std::vector<GObj*> inGroup = members(group);
  std::unordered_set<GObj*> mine(inGroup.begin(), inGroup.end());
  std::vector<Numbered> a, b;
  for (GObj* obj : inGroup) {
    if (!bomIsBomBalloon(obj)) continue;
    const int32_t first = bomNumber(bomBallLabelText(obj, 1), 0);
    // A divided balloon claims its lower, pending number; if that label has no digits, the upper
    // one stands in.
    const int32_t wanted = isDivided(obj) ? bomNumber(bomBallLabelText(obj, 2), first) : first;
    a.push_back({obj, wanted, first});
  }
  for (GObj* obj : bomDocBalloons()) {
    // Without this test a balloon of the group would conflict with itself.
    if (mine.count(obj)) continue;
    const int32_t first = bomNumber(bomBallLabelText(obj, 1), 0);
    const int32_t second = isDivided(obj) ? bomNumber(bomBallLabelText(obj, 2), first) : first;
    b.push_back({obj, second, first});
  }
  auto byNumber = [](const Numbered& x, const Numbered& y) { return x.number < y.number; };
  std::stable_sort(a.begin(), a.end(), byNumber);
  std::stable_sort(b.begin(), b.end(), byNumber);
  if (a.empty()) return 0;
  // Example: the others show 1, 2, 3 and 5 and the new balloon 2. The old 2 becomes 3 and the old
  // 3 becomes 4; nothing carries 4, so the loop ends and 5 stays.
  if (a.size() == 1 && !isDivided(a[0].balloon)) {
    int32_t at = a[0].number;
    auto it = std::lower_bound(b.begin(), b.end(), Numbered{nullptr, at, 0}, byNumber);
    std::vector<std::pair<GObj*, int32_t>> moves;
    while (it != b.end() && it->number == at) {
      // Balloons sharing a number move together, so identical items keep a common number.
      for (; it != b.end() && it->number == at; ++it) moves.emplace_back(it->balloon, at + 1);
      ++at;
    }
    for (auto& [obj, number] : moves) renumber(obj, number);
    return 0;
  }
  // Covers both labels of the other balloons, so top + 1 is unused among them. The clamp in
  // bomNumber leaves room for the additions.
  int32_t top = a.back().number;
  for (const Numbered& n : b) top = std::max({top, n.number, n.current});
  // Example: the group wants 2 and 3 and the others show 2, 3 and 7. With top at 7, the other 2
  // becomes 8 and the other 3 becomes 9.
  for (const Numbered& n : a) {
    bool moved = false;
    for (Numbered& other : b)
      if (other.number == n.number || other.current == n.number) {
        renumber(other.balloon, top + 1);
        // Both fields are overwritten so that a later number of the group does not match the old
        // values; a balloon showing 3 over 8 would otherwise be moved twice.
        other.number = other.current = top + 1;
        moved = true;
      }
    // Raised once per freed number, not per balloon, so balloons that shared a number share the
    // new one.
    if (moved) ++top;
  }
  return 0;
}

int aBOMBallTest(void* objOrGroup, int32_t* isBalloon) {
  *isBalloon = bomIsBomBalloon(bomFirstObject(objOrGroup));
  return 0;
}

// Finds a number, makes the balloon, links it to the part by tags, then lets bomRenumberResolve
// settle conflicts. The result is a group of the new balloon followed by those of identical parts.
// The counters are copied to the outputs first, so an error hands them back unchanged.
int aBOMBallLabel(void* partArg, int32_t nextNumber, int32_t nextId, const FeObj* attrs, int32_t arrowKind,
                  double width, double textSize, int32_t colour, const FeObj* db, const FeObj* layout, void** out,
                  int32_t* nextNumberOut, int32_t* nextIdOut) {
  *out = nullptr;
  *nextNumberOut = nextNumber;
  *nextIdOut = nextId;
  GObj* part = bomFirstObject(partArg);
  if (!part || objInClass(part, "gobject") <= 0) return FE_TYPECHECK;
  std::vector<BomAttr> layoutAttrs;
  if (int rc = bomReadAttrs(db, layout, &layoutAttrs)) return rc;

  // Every object of every model is looked at for each label: parts may sit
  // in any model, and a label is a single user action.
  const std::vector<GObj*> balloons = bomDocBalloons();
  std::unordered_map<std::string, GObj*> balloonById;
  std::string value;
  for (GObj* b : balloons)
    if (bomTag(b, kBomTagId, &value)) balloonById.emplace(value, b);

  std::vector<GObj*> identical;
  int32_t number = nextNumber;
  // Only a part with a quantity tag can share a number; without one it takes nextNumber even if an
  // equal part exists.
  if (bomHasQuantity(part, layoutAttrs)) {
    const std::string sig = bomSignature(part, layoutAttrs);
    const std::vector<GObj*> others = docObjects([&](GObj* obj) {
      // Parts without a balloon have no number to lend. The signatures are compared last, after
      // the simpler tests have thinned out the objects.
      std::string ignored;
      return obj != part && !ballOf(obj) && bomTag(obj, kBomTagBalloon, &ignored) &&
             bomHasQuantity(obj, layoutAttrs) && bomSignature(obj, layoutAttrs) == sig;
    });
    for (GObj* other : others) {
      bomTag(other, kBomTagBalloon, &value);
      // A part's balloon tag can name a balloon that is not in the document; such a part lends no
      // number.
      auto found = balloonById.find(value);
      if (found == balloonById.end()) continue;
      // Several identical parts may point to the same balloon, which must enter the group once.
      if (std::find(identical.begin(), identical.end(), found->second) != identical.end()) continue;
      identical.push_back(found->second);
      number = bomNumber(bomBallLabelText(found->second, 1), number);
    }
  }

  const std::string text = std::to_string(number);
  GObj* balloon = nullptr;
  // Creation comes before tags are written or a balloon is deleted, so a failure leaves the part
  // and its old balloon as they were.
  if (int rc = ballCreate(attrs, kCircle, arrowKind, width, textSize, text.data(), static_cast<int32_t>(text.size()),
                          "", 0, colour, &balloon))
    return rc;

  std::string previous;
  if (bomTag(part, kBomTagBalloon, &previous))
    for (GObj* old : balloons) {
      std::string id;
      if (bomTag(old, kBomTagId, &id) && id == previous &&
          std::find(identical.begin(), identical.end(), old) == identical.end())
        objDelete(old, 1);
    }

  // Two ids are used per label: with nextId 10 the part gets 10, the balloon 11, and 12 goes back
  // to the caller.
  const std::string id = std::to_string(nextId), balloonId = std::to_string(nextId + 1);
  putTag(balloon, kBomTagPosNo, text);
  putTag(part, kBomTagId, id);
  putTag(balloon, kBomTagObject, id);
  putTag(balloon, kBomTagId, balloonId);
  putTag(part, kBomTagBalloon, balloonId);
  objStore(part);
  objStore(balloon);

  std::vector<GObj*> result{balloon};
  result.insert(result.end(), identical.begin(), identical.end());
  Group* group = groupOf(result);
  // Alone in the group, the new circle is an insertion and pushes others up. With identical
  // balloons beside it, the shared number is instead freed from unrelated ones, and the caller's
  // number counter does not advance.
  bomRenumberResolve(group);
  *out = group;
  *nextIdOut = nextId + 2;
  *nextNumberOut = identical.empty() ? number + 1 : nextNumber;
  return 0;
}

int aBOMBallQueueRenum(void* objOrGroup, int32_t first, void** out, int32_t* next) {
  *out = nullptr;
  *next = first;
  if (!objOrGroup) return FE_TYPECHECK;
  // A lone object is wrapped in a group and handed back unaltered; only a group queues new
  // numbers.
  if (!bomIsGroup(objOrGroup)) {
    *out = grpObj(static_cast<GObj*>(objOrGroup));
    return 0;
  }
  // The balloons of the current index, read once: a queue is one action.
  struct Pass {
    std::vector<GObj*> found;
  } pass;
  sieveEnumCur(
      [](GObj* obj, void* data) {
        if (bomIsBomBalloon(obj)) static_cast<Pass*>(data)->found.push_back(obj);
        return 0;
      },
      &pass, -1);
  std::vector<GObj*> result;
  std::unordered_set<GObj*> taken;
  // A balloon can turn up both as a member and as the peer of another member; the set lets it in
  // once and the vector keeps the order.
  auto take = [&](GObj* obj) {
    if (taken.insert(obj).second) result.push_back(obj);
  };
  int32_t number = first;
  std::string posno, other;
  for (GObj* member : members(static_cast<Group*>(objOrGroup))) {
    BalloonObj* mb = ballOf(member);
    if (!mb) continue;
    // Often made divided as the peer of an earlier member. It keeps its pending number and uses
    // none: with first 5, members tagged 1, 1 and 2 get 5, 5 and 6, and next is 7.
    if (mb->frameKind == kDivided) {
      take(member);
      continue;
    }
    bomTag(member, kBomTagPosNo, &posno);
    const std::string text = std::to_string(number);
    std::vector<GObj*> peers = pass.found;
    // A member outside the current index is missing from the enumerated balloons and is added, so
    // that it is queued with its peers.
    if (std::find(peers.begin(), peers.end(), member) == peers.end()) peers.insert(peers.begin(), member);
    for (GObj* peer : peers) {
      BalloonObj* b = ballOf(peer);
      if (!bomTag(peer, kBomTagPosNo, &other) || other != posno || b->frameKind == kDivided) continue;
      take(peer);
      markChanged(peer);
      // The frame is divided first because the second label is placed at the anchor belonging to
      // it.
      setFrame(b, kDivided);
      setLabel(b, 2, text);
    }
    ++number;
  }
  *out = groupOf(result);
  *next = number;
  return 0;
}

// Applying moves the lower number into the first label and the tag; cancelling only brings the
// circle back, so the old number stands. The number argument is passed through unchanged.
int aBOMBallApplyRenumber(void* group, int32_t number, int32_t apply, int32_t* numberOut) {
  *numberOut = number;
  if (!group) return FE_TYPECHECK;
  Group* g = bomIsGroup(group) ? static_cast<Group*>(group) : nullptr;
  std::vector<GObj*> marked = g ? members(g) : std::vector<GObj*>{static_cast<GObj*>(group)};
  if (apply) {
    // Conflicts are settled while the balloons are still divided, since the resolver reads the
    // pending numbers from the second labels. A lone object needs a temporary group for this,
    // freed below; a group passed in stays the caller's.
    Group* own = g ? nullptr : grpObj(marked[0]);
    bomRenumberResolve(g ? g : own);
    grpFree(own);
  }
  for (GObj* obj : marked) {
    BalloonObj* b = ballOf(obj);
    if (!b) continue;
    markChanged(obj);
    // Must come before setFrame turns the balloon into a circle, after which isDivided would be
    // false.
    if (apply && isDivided(obj)) {
      const std::string text = bomBallLabelText(obj, 2);
      setLabel(b, 1, text);
      putTag(obj, kBomTagPosNo, text);
    }
    setFrame(b, kCircle);
  }
  objStore(static_cast<GObj*>(group));
  return 0;
}
