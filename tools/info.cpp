/*
 * Merges the fields of the selected objects into one list, shows it through an edit tool and
 * writes typed text back to the objects. A refresh stores the selection in the shared state, has
 * the objects list their fields between infoListBegin and infoListEnd, then sends the entries
 * still valid to the tool as records carrying an apply function. The apply functions work on the
 * group kept from that refresh, not on a fresh selection. The state also remembers what the menus
 * were last told, so only changes are announced. Apart from this, a dump writes a heading for an
 * object or a group's members to a file.
 */
#include "tools/info.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "base/message.h"
#include "base/strutil.h"
#include "base/translate.h"
#include "classes/clstool.h"
#include "classes/line.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/string.h"
#include "model/expr.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/units.h"
#include "tools/sel.h"
#include "platform/win/user.h"
#include "ui/menucmd.h"
#include "view/vwdraw.h"
#include "view/wplane.h"

// The field list is built while the selected objects list their fields one
// after another: the first object appends, every later one is compared with
// the list by position from its first entry. An entry that two objects list
// under another name or apply function is invalid for good; a differing text
// leaves it empty; a read-only call makes it read-only. Sending an entry to
// the tool invalidates it, so a list is shown once and rebuilt on the next
// refresh.

namespace {

struct InfoState {
  std::vector<InfoField> fields;
  // Index of the entry the next listed field is matched with; back to 0 for each object.
  int32_t compare = 0;
  int32_t listed = 0;  // 0 while the first object lists its fields
  // Set only between infoListBegin and infoListEnd; effectiveEdit reads its locked flag.
  GObj* current = nullptr;
  // Owned here: a refresh frees it before taking the new selection, and infoClose frees it too.
  Group* group = nullptr;
  // Null while no tool is open; toolClass has meaning only beside a non-null tool.
  void* tool = nullptr;
  uint16_t toolClass = 0;
  int32_t pointsShown = -1;  // last announced; -1 before the first
  int32_t arrows = -1;
};
InfoState state;

constexpr const char* kMoreText = "More...";
constexpr uint32_t kMenuSelected = 0x8;

// Only the value 1 depends on the lock: a locked object turns it into 0, while any other nonzero
// value stays editable even on a locked object.
int32_t effectiveEdit(int32_t edit) {
  if (edit == 1 && state.current && (state.current->flags & kGobjLocked)) return 0;
  return edit;
}

// The entry a later object compares against, advancing the index; null when
// the list is exhausted.
InfoField* nextToCompare() {
  if (state.compare >= static_cast<int32_t>(state.fields.size())) return nullptr;
  return &state.fields[static_cast<size_t>(state.compare++)];
}

// text null: the caller knows the entry is already empty (nothing to compare).
void infoAddField(std::string_view name, const char* text, int32_t length, int32_t type, int32_t edit,
                  InfoApplyFn apply, InfoParseFn parse, std::string_view list, char kind) {
  edit = effectiveEdit(edit);
  if (state.listed == 0) {
    if (state.fields.size() == state.fields.capacity()) state.fields.reserve(state.fields.size() + 8);
    InfoField f{std::string(name), text ? std::string(text, static_cast<size_t>(length)) : std::string(),
                text != nullptr, type, edit, apply, parse, std::string(list), true, kind};
    state.fields.push_back(std::move(f));
    return;
  }
  InfoField* e = nextToCompare();
  // An object that lists more fields than the first has its surplus dropped here, so the list
  // never grows after the first object.
  if (!e || !e->valid) return;
  if (e->name != name || e->apply != apply) {
    e->valid = false;
    return;
  }
  // Editability only ever goes down: one read-only call settles it, and a later editable call does
  // not bring it back.
  if (edit == 0) e->editable = 0;
  // An entry already emptied skips the comparison, so a third object that agrees with the first
  // cannot fill it again. Objects showing 5, 7 and 5 leave the field empty.
  if (e->hasText && (!text || std::string_view(text, static_cast<size_t>(length)) != e->text)) {
    e->hasText = false;
    e->text.clear();
  }
}

void addField(const char* name, const char* text, int32_t type, int32_t edit, InfoApplyFn apply, InfoParseFn parse,
              std::string_view list = {}, char kind = 0) {
  infoAddField(name ? name : "", text, text ? static_cast<int32_t>(std::strlen(text)) : 0, type, edit, apply, parse,
               list, kind);
}

// ---- Applying ----------------------------------------------------------------------

// The attribute a field writes: its name up to the first ";".
std::string keyOf(const InfoToolField* f) {
  std::string_view n = f->name ? f->name : "";
  return std::string(n.substr(0, n.find(';')));
}

Group* selection() { return state.group; }

// Runs put on every member even after a failure, because the callback always answers 0. The result
// is the last nonzero code, so an error can mean that some members were changed and others were
// not.
template <class F>
int eachSelected(F put) {
  int rc = 0;
  grpForEach(selection(), [&](GObj* m) {
    objUpdate(m, 1);
    if (int r = put(m)) rc = r;
    return 0;
  });
  return rc;
}

int putOn(GObj* m, const std::string& key, const FeObj& value) {
  FeObj k;
  if (int rc = feMakeName(&k, key.data(), static_cast<int32_t>(key.size()))) return rc;
  return objAttrPut(m, &k, &value);
}

// Sends one put to the group class instead of looping over the members as eachSelected does.
// Without a group there is nothing to write, and that counts as success.
int groupPut(const std::string& key, const FeObj& value) {
  Group* g = selection();
  if (!g) return 0;
  FeObj k;
  if (int rc = feMakeName(&k, key.data(), static_cast<int32_t>(key.size()))) return rc;
  // The group's put drops locked members from the group it is given: a copy
  // keeps the selection whole for the next edit.
  Group* copy = grpCopy(g, 0);
  const int rc =
      objMeth(grpClass(), objmAttrPut, copy, reinterpret_cast<intptr_t>(&k), reinterpret_cast<intptr_t>(&value));
  grpFree(copy);
  return rc;
}

// Returns the error as well as sounding it, so an apply function can refuse text in one statement.
// The callers reach it before any member has been written.
int beep() {
  MessageBeep(MB_OK);
  return FE_TYPECHECK;
}

int applyText(const InfoToolField* f, const char* text) {
  FeObj value;
  if (int rc = feMakeString(&value, text, static_cast<int32_t>(std::strlen(text)))) return rc;
  const int rc = groupPut(keyOf(f), value);
  feFree(&value);
  return rc;
}

// The text is parsed once, up front, and the same value goes to every member; text that does not
// parse changes nothing.
int applyNumber(const InfoToolField* f, const char* text) {
  double v = 0;
  if (!f->parse || f->parse(text, static_cast<int32_t>(std::strlen(text)), &v) != 0) return beep();
  FeObj value;
  feMakeReal(&value, v);
  const std::string key = keyOf(f);
  return eachSelected([&](GObj* m) { return putOn(m, key, value); });
}

int applyInteger(const InfoToolField* f, const char* text) {
  double v = 0;
  if (aExpEval(text, static_cast<int32_t>(std::strlen(text)), &v) != 0) return beep();
  FeObj value;
  // The cast drops the fraction toward zero: an expression worth 3.9 writes 3, and one worth -3.9
  // writes -3.
  feMakeInt(&value, static_cast<int32_t>(v));
  const std::string key = keyOf(f);
  return eachSelected([&](GObj* m) { return putOn(m, key, value); });
}

// The ";"-separated entries of a list.
std::vector<std::string_view> entries(std::string_view list) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (true) {
    const size_t semi = list.find(';', at);
    // Empty entries are kept, so positions stay true to the list: "a;;b" gives three entries, and
    // an empty list gives one empty entry. The views point into the caller's text, which must
    // outlive them.
    out.push_back(list.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at));
    if (semi == std::string_view::npos) return out;
    at = semi + 1;
  }
}

// The entry is a slice of a longer list with no terminator of its own, so the lengths are compared
// first and the comparison is bounded by that length.
bool sameText(std::string_view a, const char* b) {
  return a.size() == std::strlen(b) && alphancmp(a.data(), b, static_cast<int32_t>(a.size())) == 0;
}

// Puts the chosen entry by the field's value kind.
int putChoice(const InfoToolField* f, int32_t index, std::string_view chosen) {
  const std::string key = keyOf(f);
  FeObj asText, asIndex, asBool;
  if (int rc = feMakeString(&asText, chosen.data(), static_cast<int32_t>(chosen.size()))) return rc;
  feMakeInt(&asIndex, index);
  feMakeBool(&asBool, index != 0);
  const int rc = eachSelected([&](GObj* m) {
    switch (f->valueKind) {
      case 'B': return putOn(m, key, asBool);
      case 'I': return putOn(m, key, asIndex);
      case 'S': return putOn(m, key, asText);
      default:
        // With no declared kind, the forms are tried on each member until one is accepted: the
        // text, then the index, then a boolean. The boolean is tried only for index 0 or 1, since
        // a higher index such as 2 would collapse to true; that case ends as a type error.
        if (putOn(m, key, asText) == 0 || putOn(m, key, asIndex) == 0) return 0;
        return index == 0 || index == 1 ? putOn(m, key, asBool) : static_cast<int>(FE_TYPECHECK);
    }
  });
  feFree(&asText);
  return rc;
}

// The position of the match is the index written: with the list "Off;On", the text "On" gives
// index 1, which kind 'B' writes as true. If an entry occurs twice, the first one counts.
int applyChoice(const InfoToolField* f, const char* text) {
  const std::vector<std::string_view> items = entries(f->list ? f->list : "");
  for (size_t k = 0; k < items.size(); ++k)
    if (sameText(items[k], text)) return putChoice(f, static_cast<int32_t>(k), items[k]);
  return beep();
}

// The parser text of a 'T' field: "%3d;extra list;extra text;list".
int applyChoiceMore(const InfoToolField* f, const char* text) {
  std::string_view p = f->list ? f->list : "";
  std::vector<std::string_view> parts;
  // Cuts off the three leading parts and leaves p holding the full list, so the index found below
  // counts in that list and not in the shortened one shown. The split relies on the extra list and
  // extra text having no ";" of their own.
  for (int i = 0; i < 3; ++i) {
    const size_t semi = p.find(';');
    if (semi == std::string_view::npos) return beep();
    parts.push_back(p.substr(0, semi));
    p.remove_prefix(semi + 1);
  }
  const std::string_view extraText = parts[2];
  if (sameText(extraText, text)) {
    print("[INFO] More... Selected!\n");
    return putChoice(f, 0, extraText);
  }
  const std::vector<std::string_view> items = entries(p);
  for (size_t k = 0; k < items.size(); ++k)
    if (sameText(items[k], text)) return putChoice(f, static_cast<int32_t>(k), items[k]);
  return beep();
}

int parseLength(const char* text, int32_t length, double* out) { return aStringToLength(text, length, out); }
int parseExpression(const char* text, int32_t length, double* out) { return aExpEval(text, length, out); }

// The text of the chosen entry: "???" past the list, three blanks for an
// index that stays negative after counting back from the end.
std::string choiceText(std::string_view list, int32_t index) {
  const std::vector<std::string_view> items = entries(list);
  const auto n = static_cast<int32_t>(items.size());
  // With three entries, -1 becomes 2 and picks the last one, -4 becomes -1 and gives blanks, and 3
  // is past the end.
  if (index < 0) index += n;
  if (index < 0) return "   ";
  if (index >= n) return "???";
  return std::string(items[static_cast<size_t>(index)]);
}

// Whether the length field need not be formatted: the entry it will be
// compared with is already invalid, or already empty under the same name.
bool lengthKnownToDiffer(const char* name) {
  // Only peeks: the index is not advanced here, because the addField call that follows does that.
  // While the first object is listing there is nothing to compare with, so the text must be
  // formatted.
  if (state.listed == 0 || state.compare >= static_cast<int32_t>(state.fields.size())) return false;
  const InfoField& e = state.fields[static_cast<size_t>(state.compare)];
  return !e.valid || (!e.hasText && e.name == name);
}

}  // namespace

// ---- Field functions ---------------------------------------------------------------

void infoAddText(const char* name, const char* text, int32_t length, int32_t edit) {
  // Null text is stored as a real empty text, not as a missing one, so objects that all pass null
  // or "" agree. The text needs no terminator, since the length travels with it.
  if (!text) length = 0;
  infoAddField(name ? name : "", text ? text : "", std::max(length, 0), kInfoPlain, edit, applyText, nullptr, {}, 0);
}

void infoAddLength(const char* name, double length, int32_t edit) {
  // The editable and apply checks still run; only the formatting is saved.
  if (lengthKnownToDiffer(name ? name : "")) return addField(name, nullptr, kInfoPlain, edit, applyNumber, parseLength);
  char buffer[32];
  unitLengthToStr(length, buffer, sizeof buffer, 255);
  addField(name, buffer, kInfoPlain, edit, applyNumber, parseLength);
}

void infoAddTextSize(const char* name, double size, int32_t edit) {
  char buffer[64];
  // Tries points first; if that text has a decimal mark, the size is formatted again with no unit
  // named.
  unitValueToStr(size, 1, buffer, sizeof buffer, 255, "points", -1);
  if (std::strchr(buffer, exprDecimalChar())) unitValueToStr(size, 1, buffer, sizeof buffer, 255, nullptr, -1);
  addField(name, buffer, kInfoPlain, edit, applyNumber, parseLength);
}

void infoAddAngle(const char* name, double turns, int32_t edit) {
  char buffer[128];
  unitAngleToStr(turns, buffer, sizeof buffer, -1);
  addField(name, buffer, kInfoPlain, edit, applyNumber, parseExpression);
}

void infoAddReal(const char* name, double value, int32_t edit) {
  char buffer[32];
  unitScalarToStr(value, buffer, sizeof buffer, -1);
  addField(name, buffer, kInfoPlain, edit, applyNumber, parseExpression);
}

void infoAddPoint(const char* name, const double point[3], int32_t edit) {
  double p[3];
  // The point is converted before it is split, and the three results become separate fields, such
  // as "start.x", "start.y" and "start.z" for the name "start". Objects that share only x
  // therefore still show x while y and z are empty.
  vwWPXVect(2, point, nullptr, p);
  for (int i = 0; i < 3; ++i) {
    char field[160];
    std::snprintf(field, sizeof field, "%s.%c", name ? name : "", "xyz"[i]);
    infoAddLength(field, p[i], edit);
  }
}

void infoAddChoice(const char* name, int32_t index, char kind, int32_t edit, const char* list) {
  // Without a list the index itself is shown as a number, and typed text is evaluated and written
  // as an integer.
  if (!list || !*list) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", index);
    return addField(name, number, kInfoPlain, edit, applyInteger, nullptr);
  }
  // The choices are part of the name that infoAddField compares, so two objects offering different
  // choices under one name invalidate the entry. keyOf cuts the name at the first ";" to get the
  // attribute back.
  const std::string full = std::string(name ? name : "") + ";" + list;
  const std::string text = choiceText(list, index);
  addField(full.c_str(), text.c_str(), kInfoChoice, edit, applyChoice, nullptr, list, kind);
}

void infoAddChoiceMore(const InfoChoiceMore* m) {
  const std::vector<std::string_view> items = entries(m->list ? m->list : "");
  // An extra index outside the list leaves nothing to shorten, so the field falls back to a plain
  // choice.
  if (!m->list || !*m->list || m->extraIndex < 0 || m->extraIndex >= static_cast<int32_t>(items.size()))
    return infoAddChoice(m->name, m->index, m->kind, m->edit, m->list);
  const char* extraText = m->extraText ? m->extraText : kMoreText;
  const char* extraList = m->extraList ? m->extraList : "";
  std::string full = std::string(m->name ? m->name : "") + ";" + extraText + ";" + extraList + ";";
  // Only the entries before extraIndex are named, followed by the extra text. For the name "N",
  // the list "a;b;c;d", an extra index of 2 and no extra text or list, the name is
  // "N;More...;;a;b;More..." and the parser text below is "  2;;More...;a;b;c;d".
  for (int32_t k = 0; k < m->extraIndex; ++k) full.append(items[static_cast<size_t>(k)]).push_back(';');
  full += extraText;
  char head[16];
  std::snprintf(head, sizeof head, "%3d", m->extraIndex);
  const std::string parser = std::string(head) + ";" + extraList + ";" + extraText + ";" + m->list;
  // Taken from the full list, so a current value hidden behind the extra entry still shows its own
  // text.
  const std::string text = choiceText(m->list, m->index);
  addField(full.c_str(), text.c_str(), kInfoChoiceMore, m->edit, applyChoiceMore, nullptr, parser, m->kind);
}

void infoAddChoiceMoreSeam(const char* name, int32_t index, char kind, int32_t edit, const char* list, int32_t more) {
  const InfoChoiceMore m{name, index, kind, edit, list, more, nullptr, nullptr};
  infoAddChoiceMore(&m);
}

void strListSort(char* list) {
  if (!list) return;
  // The views must point into a copy, because the loop below overwrites the list they would
  // otherwise refer to. The same entries and separators go back, so the result is as long as the
  // input and fits: "b;a;c" becomes "a;b;c".
  const std::string copy(list);
  std::vector<std::string_view> items = entries(copy);
  // std::string_view compares by char_traits<char>, which orders as unsigned char.
  std::sort(items.begin(), items.end());
  size_t at = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k) list[at++] = ';';
    std::memcpy(list + at, items[k].data(), items[k].size());
    at += items[k].size();
  }
  list[at] = '\0';
}

// ---- Listing ---------------------------------------------------------------------------

void infoListBegin(GObj* obj) {
  state.current = obj;
  state.compare = 0;
}

void infoListEnd() {
  state.current = nullptr;
  // From the first call on, infoAddField compares instead of appending, even if the first object
  // listed no fields at all.
  ++state.listed;
}

// Must run before a new listing, or its first object would be compared with the old entries. The
// group, the tool and the announced menu states are kept.
void infoListReset() {
  state.fields.clear();
  state.fields.shrink_to_fit();
  state.compare = 0;
  state.listed = 0;
  state.current = nullptr;
}

int32_t infoFieldCount() { return static_cast<int32_t>(state.fields.size()); }
// Null when out of range. The pointer holds only until the list is appended to or reset.
const InfoField* infoFieldAt(int32_t i) {
  return i >= 0 && i < infoFieldCount() ? &state.fields[static_cast<size_t>(i)] : nullptr;
}

// The group is freed before the state is overwritten, since the pointer is lost there. The
// announced states return to -1, so the next refresh announces the menus again.
void infoClose() {
  infoListReset();
  if (state.group) grpFree(state.group);
  state = InfoState{};
}

// ---- The palette -------------------------------------------------------------------------

namespace {

// Steps 2 and 3: the menus follow the selection, announced only on a change.
void announceMenus(const Group* g) {
  int32_t shown = 0, hidden = 0;
  grpForEach(g, [&](GObj* m) {
    ++((m->flags & kGobjCtlPtsShown) ? shown : hidden);
    // Large selections are judged by a sample: the walk is told to stop once 26 members have been
    // counted.
    return shown + hidden > kInfoBusyAfter ? 1 : 0;
  });
  int32_t points = shown > hidden ? 1 : 0;
  // A tie has no majority, and an empty selection is a tie of 0 and 0; the default object then
  // decides.
  if (shown == hidden) {
    GObj* d = objSeams.defaultObject();
    points = d && (d->flags & kGobjCtlPtsShown) ? 1 : 0;
  }
  if (points != state.pointsShown) {
    state.pointsShown = points;
    feExecf("%s aMenuShowPointsHook", points ? "true" : "false");
  }
  const int32_t arrows = lineArrowState(g);
  if (arrows != state.arrows) {
    state.arrows = arrows;
    feExecf("%s %s aMenuArrowHook", arrows & 1 ? "true" : "false", arrows & 2 ? "true" : "false");
  }
}

// Answers 0 without a tool, so a refresh can send its messages without checking first.
int32_t toolSend(int32_t msg, intptr_t a = 0, intptr_t b = 0) {
  return state.tool ? objMeth(state.toolClass, msg, state.tool, a, b) : 0;
}

// Creates the tool; false (after the warning) without a "getinfo" class.
bool toolOpen(const FeObj* arg) {
  if (state.tool) return true;
  const uint16_t cls = objFindClass("getinfo");
  if (!cls) {
    uError(0, "wThere is no Edit Object Tool!", nullptr);
    return false;
  }
  void* instance = nullptr;
  objMeth(cls, objmInfoNew, nullptr, reinterpret_cast<intptr_t>(&instance), reinterpret_cast<intptr_t>(arg));
  state.tool = instance;
  state.toolClass = cls;
  // The class may leave the instance null; state.tool then stays null and the next refresh that
  // wants the tool tries again.
  return instance != nullptr;
}

// Every object lists its fields; past kInfoBusyAfter the busy cursor turns
// and an interrupt stops the listing (the rest are still counted).
int32_t listFields(const Group* g, const char** typeName) {
  int32_t count = 0;
  bool busy = false, stopped = false, sameType = true;
  uint16_t firstClass = 0;
  grpForEach(g, [&](GObj* m) {
    if (count == 0) {
      firstClass = m->head.cls;
      objTypeName(m, typeName);
    } else if (m->head.cls != firstClass) {
      sameType = false;
    }
    ++count;
    // The count is raised before this test, so the heading gives the full number even when the
    // fields come from only part of the selection.
    if (stopped) return 0;
    // The first 25 objects are listed without the cursor; from the 26th on, each one first turns
    // it and may be interrupted.
    if (state.listed >= kInfoBusyAfter) {
      if (!busy) classToolSeams.busy(busy = true);
      if (classToolSeams.spin(1)) {
        stopped = true;
        return 0;
      }
    }
    infoListBegin(m);
    objMeth(m->head.cls, objmInfo, m);
    infoListEnd();
    return 0;
  });
  if (busy) classToolSeams.busy(false);
  // Mixed classes have no common type name; null makes sendHeading use the form without one.
  if (!sameType) *typeName = nullptr;
  return count;
}

void sendFields() {
  for (InfoField& f : state.fields) {
    if (!f.valid) continue;
    const int32_t kind = f.type == kInfoPlain ? 1 : f.type == kInfoChoice ? 2 : f.type == kInfoChoiceMore ? 3 : 0;
    if (!kind) continue;
    const InfoToolField rec{kind,    f.editable ? 1 : 0, f.name.c_str(), f.hasText ? f.text.c_str() : "",
                            f.apply, f.parse,            f.list.c_str(), f.kind};
    // Cleared before the message goes out. The record only borrows the entry's strings, so the
    // list must not change while the tool handles it.
    f.valid = false;
    toolSend(objmInfoAddField, reinterpret_cast<intptr_t>(&rec));
  }
}

void sendHeading(int32_t count, const char* typeName) {
  // The zero case comes first because an empty selection also has no type name. Three objects of
  // type "arc" give "3 arc objects".
  const char* pattern = count == 0 ? "no objects selected"
                        : !typeName ? "^0 objects"
                        : count == 1 ? "^0 ^1 object"
                                     : "^0 ^1 objects";
  // Starts as the untranslated pattern, which stays in use if translate leaves the pointer alone.
  const char* translated = pattern;
  translate(0, pattern, &translated);
  char number[16];
  std::snprintf(number, sizeof number, "%d", count);
  const char* args[2] = {number, typeName ? typeName : ""};
  char* text = uSubstArgs(translated, static_cast<int32_t>(std::strlen(translated)), 2, args, nullptr);
  toolSend(objmInfoText, reinterpret_cast<intptr_t>(text), static_cast<intptr_t>(std::strlen(text)));
  uFree(&text);
}

}  // namespace

void infoRefresh(bool show, const FeObj* arg) {
  if (state.group) grpFree(state.group);
  state.group = nullptr;
  opGroup("selected", &state.group);
  announceMenus(state.group);
  // A tool that answers 0 is no longer open, so it is closed and forgotten before show is worked
  // out; otherwise it would count as a reason to keep showing.
  if (state.tool && toolSend(objmInfoIsOpen) == 0) {
    toolSend(objmInfoClose);
    state.tool = nullptr;
  }
  show = show || state.tool != nullptr;
  if (!state.fields.empty() || show) {
    if (show) toolOpen(arg);
    // The fields are collected before the tool is cleared and filled, because an entry is final
    // only when the last object has been compared with it.
    infoListReset();
    const char* typeName = nullptr;
    const int32_t count = listFields(state.group, &typeName);
    toolSend(objmInfoClear);
    if (count > 0) sendFields();
    toolSend(objmInfoShow);
    sendHeading(count, typeName);
  }
  // With nothing on show the entries are dropped, and later refreshes skip the listing until the
  // tool is wanted.
  if (!show) infoListReset();
  const int32_t count = state.group ? CountGroup(state.group) : 0;
  vwMenuStateSet(count > 0 ? (vwMenuState() | kMenuSelected) : (vwMenuState() & ~kMenuSelected));
}

void infoIdle(int32_t mode) { infoRefresh(mode != 0, nullptr); }

// ---- "aDump" ---------------------------------------------------------------------------

namespace {

constexpr int32_t kDumpBuffer = 1021;
constexpr int32_t kDumpColumn = 80;

int writeLine(std::FILE* out, const char* text, int32_t length) {
  // An empty piece succeeds without writing a bare newline.
  if (length <= 0) return 0;
  if (std::fwrite(text, 1, static_cast<size_t>(length), out) != static_cast<size_t>(length) ||
      std::fputc('\n', out) == EOF)
    return FE_IOERROR;
  return 0;
}

}  // namespace

int infoDumpWrite(std::FILE* out, const char* text, int32_t length) {
  int32_t start = 0, lastSemi = -1;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] != ';') continue;
    // A break is considered only on reaching a ";", and it falls after the previous one. With
    // semicolons at 50 and 90, reaching 90 writes characters 0 to 50 and starts the next line at
    // 51. A stretch without semicolons is never split, however long it is.
    if (i - start > kDumpColumn && lastSemi >= start) {
      if (int rc = writeLine(out, text + start, lastSemi + 1 - start)) return rc;
      start = lastSemi + 1;
    }
    lastSemi = i;
  }
  return writeLine(out, text + start, length - start);
}

// Only the heading of each record is written: the objects' fields go to the
// palette's list, which a dump leaves alone (it may be showing).
int infoDump(std::FILE* out, void* objOrGroup) {
  if (!objOrGroup) return 0;
  std::string buffer;
  int rc = 0;
  auto dumpOne = [&](GObj* m) {
    const char* type = nullptr;
    objTypeName(m, &type);
    char head[kDumpBuffer + 1];
    const int n = std::snprintf(head, sizeof head, "**%s:#%u:", type ? type : "???", m->id & 0xFFFFFFu);
    // snprintf returns the length it wanted, which can exceed the buffer, or a negative value on
    // failure; the clamp keeps the copy within what was written.
    buffer.assign(head, static_cast<size_t>(std::clamp(n, 0, kDumpBuffer)));
    rc = infoDumpWrite(out, buffer.data(), static_cast<int32_t>(buffer.size()));
    // Returning the error ends a group's walk at the first failed write. The outer rc holds it as
    // well, since neither call below passes the result on.
    return rc;
  };
  // The pointer is untyped, so the class in the header decides whether it is walked as a group or
  // written as one object.
  auto* head = static_cast<ObjHeader*>(objOrGroup);
  if (head->cls == grpClass()) grpForEach(static_cast<Group*>(objOrGroup), dumpOne);
  else dumpOne(static_cast<GObj*>(objOrGroup));
  if (!rc && std::fflush(out) != 0) rc = FE_IOERROR;
  return rc;
}

// Installs the field functions where the object model looks for them, so it has to run before
// objects list their fields through those pointers.
void infoConnect() {
  objSeams.infoAddText = infoAddText;
  objSeams.infoAddChoice = infoAddChoice;
  objSeams.infoAddChoiceMore = infoAddChoiceMoreSeam;
  objSeams.infoAddLength = infoAddLength;
  objSeams.infoAddTextSize = infoAddTextSize;
  objSeams.infoAddAngle = infoAddAngle;
  objSeams.infoAddReal = infoAddReal;
  objSeams.infoAddPoint = infoAddPoint;
  objSeams.strListSort = strListSort;
  selIdleSeams.aGetInfo = infoIdle;
}
