/*
 * Implements the base class "gobject" and its child "curve" as two message handlers, together with
 * the script operators for default and selection styles. gobjectInit must run first: it registers
 * the classes, the attribute checklist, the subclass initialisers, the operators and the document
 * variables. A message that curveMethod does not handle goes to gobject, and what gobjectMethod
 * does not handle goes on to its parent class. Attribute access, storing, drawing and record I/O
 * share one packed style byte, with the line font in the low five bits and the pen number in the
 * top three. Other modules are reached through the tables objSeams, viewSeams and gobjectSeams.
 */
#include "model/gobject.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "base/message.h"
#include "base/strutil.h"
#include "base/translate.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/achkl.h"
#include "model/attrlist.h"
#include "model/curvelen.h"
#include "model/damage.h"
#include "model/edition.h"
#include "model/group.h"
#include "model/isect.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "model/viewseams.h"

namespace {

// Both class numbers stay 0 until gobjectInit sets them. parent() and the default case of
// curveMethod dispatch on them, so the two handlers depend on that call having been made.
uint16_t gobjectCls = 0;
uint16_t curveCls = 0;
AChklEntry* gobjChkl = nullptr;
// Shared by the "type" attribute and objmTypeName. The next type query overwrites it, so a caller
// that keeps the text must copy it.
char typeNameBuffer[12];

// Numbering starts at 1 because 0 ends both the checklist and kEnumKeys, and is what the checklist
// lookups give when no name matched.
enum GobjAttr : int16_t {
  kLayer = 1, kLayerNo, kLineFont, kLineFontNo, kColor, kColorNo, kLineWidth, kLineWeight, kLocked, kCtlPts,
  kType, kId, kDocId, kViewNo
};

constexpr AChklDef kGobjChkl[] = {
    {kLayer, "layer", "S"},         {kLayerNo, "layerno", "I"},      {kLineFont, "linefont", "S"},
    {kLineFont, "pattern", "S"},    {kLineFontNo, "linefontno", "I"}, {kColor, "color", "S"},
    {kColorNo, "colorno", "I"},     {kLineWidth, "linewidth", "I"},  {kLineWidth, "weight", "I"},
    {kLineWeight, "lineweight", "R"}, {kLocked, "locked", "B"},      {kCtlPts, "control-pts", "B"},
    {kCtlPts, "xvis", "B"},         {kType, "type", "S"},            {kId, "id", "I"},
    {kDocId, "docid", "I"},         {kViewNo, "viewno", "I"},        {0, nullptr, nullptr}};

// The attribute names message 406 gives before the named attributes.
constexpr char kEnumKeys[] = {kType, kId, kLayer, kLayerNo, kLineFont, kLineFontNo, kColor, kColorNo,
                              kLineWidth, kLocked, kCtlPts, 0};

// The flags a stored record decides. applyFlagByte clears exactly these before setting what the
// record holds, so the working flags outside the mask keep their state through a load.
constexpr uint16_t kRecordFlagMask = kGobjLocked | kGobjPtsSelected | kGobjCtlPtsShown | kGobjSelected |
                                     kGobjHidden | kGobjStored4;
// enumAttrs passes over keys of this length or more; attrGet and attrPut do not apply the limit.
constexpr int32_t kAttrKeyMax = 32;
// Bit in the flags of a listed attribute that makes attrPut refuse a change or a deletion.
// aSetObjAttrAttr with mask 1 switches it.
constexpr uint8_t kAttrReadOnly = 0x01;

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a, intptr_t b, intptr_t c) {
  return objMeth(objClassParent(gobjectCls), msg, rec, a, b, c);
}

void markSelectionChanged() {
  if (!objSeams.selChanged()) objSeams.aResetSelection();
}

void setFlag(GObj* obj, uint16_t flag, bool on) {
  obj->flags = static_cast<uint16_t>(on ? obj->flags | flag : obj->flags & ~flag);
}

// --- Attributes --------------------------------------------------------------------------

// A named attribute's key: "@" marks one (when the key is longer), else the
// first byte must be a letter of the C locale.
bool namedKey(const FeObj* key, const char** text, int32_t* length) {
  if (!feIs(key, FeType::Name) && !feIs(key, FeType::String)) return false;
  if (feValText(key, text, length) != 0 || *length <= 0) return false;
  // A lone "@" has length 1, stays as it is and then fails the letter test. "@9a" becomes "9a", so
  // the mark admits keys that do not begin with a letter.
  if (**text == '@' && *length > 1) {
    ++*text;
    --*length;
    return true;
  }
  const unsigned char first = static_cast<unsigned char>(**text);
  // The range test comes first so that bytes above ASCII are refused whatever the current locale
  // calls a letter.
  return first < 0x80 && std::isalpha(first);
}

// Picks the raw value for the id, then leaves it to uiASetl to build the result from the
// checklist. The text cases leave their pointer in text and the others fill v directly.
int getKeyed(GObj* obj, int32_t id, FeObj* out) {
  AChklValue v;
  const char* text = nullptr;
  switch (id) {
    case kLayer: text = objSeams.layerIdToName(obj->layer); break;
    case kLayerNo: v.number = obj->layer; break;
    // The low five bits are the font and the top three the pen number: a style of 0x45 is font 5
    // with pen 2.
    case kLineFont: text = objSeams.linefontNumToName(obj->style & 0x1f); break;
    case kLineFontNo: v.number = obj->style & 0x1f; break;
    case kColor: text = objSeams.colorIndexToName(obj->color); break;
    case kColorNo: v.number = obj->color; break;
    case kLineWidth: v.number = obj->style >> 5; break;
    case kLineWeight: v.real = objSeams.penSizeGet(obj->style >> 5); break;
    case kLocked: v.number = (obj->flags & kGobjLocked) != 0; break;
    case kCtlPts: v.number = (obj->flags & kGobjCtlPtsShown) != 0; break;
    case kType: text = objClassName(obj, typeNameBuffer, sizeof typeNameBuffer); break;
    // The id word holds two things: the masked part is the object's own id, and the top eight bits
    // are reported as "docid".
    case kId: v.number = static_cast<int32_t>(obj->id & kSieveIdMask); break;
    case kDocId: v.number = static_cast<int32_t>(obj->id >> 24); break;
    case kViewNo: v.number = obj->viewNo; break;
    default: return kGobjUnknownKey;
  }
  // Must name the same ids as the "S" rows of kGobjChkl. A text attribute left out here would
  // reach uiASetl without its pointer and length.
  const bool textual = id == kLayer || id == kLineFont || id == kColor || id == kType;
  if (textual) {
    if (!text) return FE_UNDEFINED;
    v.ptr = const_cast<char*>(text);
    v.number = static_cast<int32_t>(std::strlen(text));
  }
  uiASetl(gobjChkl, id, out, &v);
  return 0;
}

// Tries three sources in turn: the built-in attributes, the object's own attribute list, and last
// a single coordinate of a point attribute.
int attrGet(GObj* obj, const FeObj* key, FeObj* out) {
  AChklValue rec;
  // Built-in names win, so a listed attribute whose key matches the checklist is not reached from
  // here.
  if (const int id = uiAIdl(gobjChkl, key, &rec); id != 0) return getKeyed(obj, id, out);
  const char* k;
  int32_t n;
  if (namedKey(key, &k, &n)) {
    const char* value;
    int32_t valueLength;
    int32_t found = 0;
    // A failed or empty lookup is not an error yet, because the key may still be a coordinate such
    // as "start.x".
    if (attrListGet(obj->attrs, k, n, &value, &valueLength, &found) == 0 && found)
      return feMakeString(out, value, valueLength);
  }
  // With "start.x" the length is 7 and the "." stands at index 5, so the base is the first five
  // characters, "start", and the axis is the last one. At least one character must come before the
  // dot.
  if ((feIs(key, FeType::Name) || feIs(key, FeType::String)) && feValText(key, &k, &n) == 0 && n > 2 &&
      k[n - 2] == '.') {
    FeObj base;
    if (int rc = feMakeName(&base, k, n - 2)) return rc;
    FeObj whole;
    // The base name is asked of the object through objAttrGet, not looked up here, and must yield
    // a value that reads as a 3-vector.
    if (int rc = objAttrGet(obj, &base, &whole)) return rc;
    double p[3];
    const int rc = feValVect3(&whole, p);
    // Freed before the result is tested, so that the failing path releases it too.
    feFree(&whole);
    if (rc) return rc;
    const char axis = k[n - 1];
    // An ending other than x, y or z gives 0.0 and still counts as success.
    feMakeReal(out, axis == 'x' ? p[0] : axis == 'y' ? p[1] : axis == 'z' ? p[2] : 0.0);
    return 0;
  }
  return kGobjUnknownKey;
}

int putKeyed(GObj* obj, int32_t id, const AChklValue& v) {
  // The checklist hands over counted text. The copy supplies the terminator that translate needs
  // further down, and a missing pointer becomes an empty name.
  const std::string text = v.ptr && (id == kLayer || id == kLineFont || id == kColor || id == kType)
                               ? std::string(static_cast<const char*>(v.ptr), static_cast<size_t>(v.number))
                               : std::string();
  switch (id) {
    case kLayer: {
      const int32_t rc = objSeams.layerNameSet(obj, text.data(), static_cast<int32_t>(text.size()));
      // Only a negative result is an error; a positive one is turned into plain success.
      return rc < 0 ? rc : 0;
    }
    case kLayerNo: objSeams.layerNoSet(obj, v.number); return 0;
    case kLineFont: {
      const int32_t font = objSeams.linefontNameToNum(text.data(), static_cast<int32_t>(text.size()));
      if (font < 0) return font;
      // Replaces the font bits and keeps the pen bits above them.
      obj->style = static_cast<uint8_t>((obj->style & ~0x1f) | (font & 0x1f));
      return 0;
    }
    case kLineFontNo: obj->style = static_cast<uint8_t>((obj->style & ~0x1f) | (v.number & 0x1f)); return 0;
    case kColor: {
      int32_t color = objSeams.colorNameToIndex(text.data(), static_cast<int32_t>(text.size()));
      // A colour name not known as given is translated and tried once more. If that fails too, the
      // second lookup's error is returned and the colour stays as it was.
      if (color < 0) {
        const char* english = nullptr;
        translate(0, text.c_str(), &english);
        color = objSeams.colorNameToIndex(english, static_cast<int32_t>(std::strlen(english)));
        if (color < 0) return color;
      }
      obj->color = static_cast<uint8_t>(color);
      return 0;
    }
    case kColorNo: obj->color = static_cast<uint8_t>(v.number); return 0;
    // The number is cut to three bits before the shift: pen 3 turns a style of 0x45 into 0x65,
    // while 9 is stored as 1.
    case kLineWidth: obj->style = static_cast<uint8_t>((obj->style & 0x1f) | ((v.number & 7) << 5)); return 0;
    case kLineWeight:
      // The real weight is first turned into a pen number by penSizeSet, the counterpart of
      // penSizeGet in getKeyed, then packed like kLineWidth.
      obj->style = static_cast<uint8_t>((obj->style & 0x1f) | ((objSeams.penSizeSet(v.real) & 7) << 5));
      return 0;
    case kLocked: setFlag(obj, kGobjLocked, v.number != 0); return 0;
    case kCtlPts: setFlag(obj, kGobjCtlPtsShown, v.number != 0); return 0;
    // Writing the type is accepted and changes nothing.
    case kType: return 0;
    case kViewNo: obj->viewNo = static_cast<uint8_t>(v.number); return 0;
    default: return kGobjUnknownKey;
  }
}

int attrPut(GObj* obj, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  const int id = uiAChkl(gobjChkl, key, value, &rec);
  // obj->id cannot be changed through here: "id" and "docid" are held back from putKeyed and go on
  // to the attribute list like other names.
  if (id != 0 && id != kId && id != kDocId) return putKeyed(obj, id, rec);
  const char* k;
  int32_t n;
  if (!namedKey(key, &k, &n)) return kGobjUnknownKey;
  // Stays 0 when the flags cannot be read, so a key not yet in the list counts as writable.
  int32_t readOnly = 0;
  if (attrListTestFlags(&obj->attrs, k, n, kAttrReadOnly, &readOnly) == 0 && readOnly) return errReadOnly;
  // Null is the way to delete an attribute. The outcome of the deletion is ignored, so removing an
  // absent one succeeds. The read-only test above covers this path as well.
  if (feIs(value, FeType::Null)) {
    attrListDelete(&obj->attrs, k, n);
    return 0;
  }
  const char* text;
  int32_t length;
  // Listed values are kept as text; a value that cannot be read as text is refused before the list
  // is touched.
  if (int rc = feValText(value, &text, &length)) return rc;
  return attrListPut(&obj->attrs, k, n, text, length);
}

// Reports the built-in names of kEnumKeys first, then the object's own list. A nonzero answer from
// fn ends the walk and becomes the result.
int enumAttrs(GObj* obj, ObjAttrNameFn fn, void* data) {
  if (int rc = objEnumAttrs(fn, data, kEnumKeys, gobjChkl, 0, obj)) return rc;
  for (int32_t i = 0;; ++i) {
    const char* key;
    int32_t keyLength;
    const char* value;
    int32_t valueLength;
    // A failing index is the normal end of the list, hence the 0.
    if (attrListEntry(obj->attrs, i, &key, &keyLength, &value, &valueLength) != 0) return 0;
    // Overlong keys, and names that cannot be made, are passed over without ending the walk.
    if (keyLength >= kAttrKeyMax) continue;
    FeObj name;
    if (feMakeName(&name, key, keyLength) != 0) continue;
    if (int rc = fn(&name, data)) return rc;
  }
}

// --- For-all -----------------------------------------------------------------------------

struct ForAll {
  GObj* obj;
  const FeObj* proc;
  // Carries a failed push out of the enumeration, since the loop body in forAll drops the result
  // of objMeth.
  int rc;
};

// Callback for one attribute name: puts the name and then the value on the operand stack, so the
// procedure finds the value on top, and runs the procedure. A nonzero return ends the enumeration.
int forAllOne(const FeObj* name, void* data) {
  auto* f = static_cast<ForAll*>(data);
  FeObj value;
  // An attribute that is listed but cannot be read just now is skipped, and the loop goes on.
  if (objAttrGet(f->obj, name, &value) != 0) return 0;
  const bool pushed = fePushCopy(&feOperandStack, name) == 0 && fePushCopy(&feOperandStack, &value) == 0 &&
                      fePushCopy(&feExecStack, f->proc) == 0;
  // The stack has its own copy by now, so this one is released whether or not the pushes worked.
  feFree(&value);
  if (!pushed) {
    f->rc = FE_LIMITCHECK;
    return 1;
  }
  return grpRunProc();
}

// Each readable attribute's name and value, under the loop marker.
int forAll(GObj* obj, const FeObj* proc) {
  if (!proc || !feIsExec(proc)) return FE_TYPECHECK;
  ForAll f{obj, proc, 0};
  const int rc = grpRunGloop([&f] {
    // Sent by class, so a subclass that adds names of its own to objmEnumAttrs has them included
    // in the loop.
    objMeth(f.obj->head.cls, objmEnumAttrs, f.obj, arg(reinterpret_cast<void*>(forAllOne)), arg(&f));
    return 0;
  });
  // A push failure noted by forAllOne takes precedence over the result of the loop.
  return f.rc ? f.rc : rc;
}

// --- Messages ----------------------------------------------------------------------------

int newObject(void* rec, intptr_t slot) {
  // For objmNew, rec is read as a class number and slot is the address of the caller's pointer to
  // memory already allocated. copyObject passes an object as rec, which relies on the class number
  // lying at the very start of GObj.
  auto* made = *reinterpret_cast<GObj**>(slot);
  if (!made) {
    panic("alloc gobject?");
    *reinterpret_cast<GObj**>(slot) = nullptr;
    return -1;
  }
  // New objects start with the default object's header; with no default object the memory stays as
  // the caller prepared it.
  if (GObj* def = objSeams.defaultObject()) objCopyHeader(def, made);
  // Set after the header copy, so that the object ends up with the requested class and not that of
  // the default object.
  made->head.cls = *static_cast<uint16_t*>(rec);
  return 0;
}

// The caller may supply a target in *slot, or leave it null to have one made by the object's own
// class. If none could be made the result is still 0, so the caller has to look at *slot.
int copyObject(GObj* obj, GObj** slot) {
  if (!*slot) objMeth(obj->head.cls, objmNew, obj, arg(slot));
  if (!*slot) return 0;
  (*slot)->head.cls = obj->head.cls;
  objCopyHeader(obj, *slot);
  return 0;
}

// Brings the rest of the model up to date after an object was altered: the model variables if it
// is a current object, its place in the sieve, and the state of the selection.
int changed(GObj* obj) {
  if (obj->flags & kGobjCurObj) objSeams.modelVarsChanged();
  if (obj->flags & kGobjInSieve) {
    // The new box is taken below: the changed mark must not send it here again.
    obj->flags &= static_cast<uint16_t>(~kGobjChanged);
    // Noted before the removal, so that the insert does not depend on what sieveRemove leaves in
    // obj->sieve. Taking the object out and putting it back files it under its new box.
    Sieve* s = obj->sieve;
    sieveRemove(s, obj);
    sieveInsert(s, obj);
  }
  if (obj->flags & kGobjSelected) markSelectionChanged();
  return 0;
}

// Mode 0 deselects, 1 selects and 2 toggles; other modes leave the flag alone and still return 0.
int select(GObj* obj, intptr_t mode) {
  const uint16_t before = obj->flags;
  if (mode == 0) setFlag(obj, kGobjSelected, false);
  else if (mode == 1) setFlag(obj, kGobjSelected, true);
  else if (mode == 2) setFlag(obj, kGobjSelected, !(obj->flags & kGobjSelected));
  // Redraws only on a real change of an object that is in a sieve, so selecting a selected object
  // costs nothing.
  if (before != obj->flags && (obj->flags & kGobjInSieve)) viewSeams.objDrawDeferred(obj);
  return 0;
}

// Tests equality and gives no order: 0 for equal, -1 otherwise, also for a null b. All flags
// count, so a selected object differs from its unselected twin; id, view and listed attributes are
// not looked at.
int compare(const GObj* a, const GObj* b) {
  return b && a->head.cls == b->head.cls && a->layer == b->layer && a->style == b->style && a->color == b->color &&
                 a->flags == b->flags
             ? 0
             : -1;
}

// data is no address but a number packed into the pointer; objApplyStyle passes 10 this way.
int ptMarker(void* point, void* data) {
  return objSeams.ptDraw(static_cast<const double*>(point), static_cast<int32_t>(reinterpret_cast<intptr_t>(data)));
}

// --- Box test ----------------------------------------------------------------------------

struct BoxTest {
  const RECT* rect;
  // Bit 1 says that no point has fallen outside so far, bit 2 that at least one point was seen. It
  // starts at 1, so 3 means wholly inside, 2 means some point was outside, and 1 means that no
  // point came.
  int32_t state;
};
int boxTestPoint(const double* point, void* data) {
  auto* t = static_cast<BoxTest*>(data);
  int32_t px[2];
  viewSeams.vwWorldToPixel(point, px);
  // The comparison is made in pixels and the edges belong to the box: with left at 10, a point at
  // pixel 10 is inside.
  if (px[0] < t->rect->left || px[0] > t->rect->right || px[1] < t->rect->top || px[1] > t->rect->bottom)
    t->state &= ~1;
  t->state |= 2;
  return 0;
}

// --- Built-ins ---------------------------------------------------------------------------

uint8_t* selByte(int32_t doc, int32_t which) { return objSeams.selectionBytes(doc, which); }
// The weight byte keeps its pen number in the top three bits, as the style byte does, while the
// font byte is a plain number. Document 1 holds the bytes the getters read, and document 0 those
// that gobjPrefVar stores.
enum SelByte : int32_t { kSelColor = 0, kSelWeight = 1, kSelFont = 2 };

int aDefaultObject(void** out) {
  GObj* def = objSeams.defaultObject();
  *out = grpObj(def);
  return def ? 0 : errNoDoc;
}

int aSetDefaultStyle(void* q) {
  GObj* def = objSeams.defaultObject();
  if (!def) return errNoDoc;
  auto* g = static_cast<Group*>(q);
  // Style and colour are plain fields and are written directly; the layer goes through layerNoSet
  // in a second pass, after the whole group has its new look.
  grpForEach(g, [def](GObj* m) {
    m->style = def->style;
    m->color = def->color;
    return 0;
  });
  grpForEach(g, [def](GObj* m) {
    objSeams.layerNoSet(m, def->layer);
    return 0;
  });
  return 0;
}

// Writes the value to both documents' bytes; either one may be missing and is then skipped.
void setBoth(int32_t which, uint8_t value) {
  if (uint8_t* d = selByte(1, which)) *d = value;
  if (uint8_t* c = selByte(0, which)) *c = value;
}

int aSetSelectColor(FeText name) {
  const int32_t color = objSeams.colorNameToIndex(name.text, name.length);
  uint8_t* def = selByte(1, kSelColor);
  // The view is erased only when the colour really changes. An unknown name writes nothing here,
  // and its negative code becomes the result.
  if (color >= 0 && def && *def != color) {
    *def = static_cast<uint8_t>(color);
    gobjectSeams.eraseCurView();
  }
  // Runs for an unknown name too, which brings the current document's byte back in line with the
  // default.
  if (uint8_t* cur = selByte(0, kSelColor); cur && def) *cur = *def;
  return color < 0 ? color : 0;
}

int aSetSelectStyle(FeText name) {
  const int32_t font = objSeams.linefontNameToNum(name.text, name.length);
  // An unknown font name selects font 0, and the operator still reports success.
  setBoth(kSelFont, static_cast<uint8_t>(font < 0 ? 0 : font));
  return 0;
}

// The entry number of the name in a ";"-separated list; the list's length when absent.
int32_t listPosition(const char* list, FeText name) {
  // In "fine;medium;bold" the name "medium" gives 1, and a name not found gives 3. A null list
  // counts as empty and gives 0.
  int32_t i = 0;
  for (const char* p = list ? list : ""; *p; ++i) {
    const char* end = std::strchr(p, ';');
    const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (alphancmp(p, name.text, name.length) == 0) return i;
    // Steps over the separator only if there is one; after the last entry p must stop on the
    // terminator to end the loop.
    p += len + (end ? 1 : 0);
  }
  return i;
}
// Counts i down to 0 while walking the entries. The entry is copied to *out because it has no
// terminator of its own in the list, so the returned pointer lasts only as long as *out is left
// unchanged. A number beyond the list gives null.
const char* listEntry(const char* list, int32_t i, std::string* out) {
  for (const char* p = list ? list : ""; *p; --i) {
    const char* end = std::strchr(p, ';');
    const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (i == 0) return out->assign(p, len).c_str();
    if (!end) break;
    p = end + 1;
  }
  return nullptr;
}

int aSetSelectWeight(FeText name) {
  // Shifted into the style byte's pen position: entry 2 is stored as 64, and aGetSelectWeight
  // shifts it back.
  setBoth(kSelWeight, static_cast<uint8_t>(listPosition(objSeams.penNames(), name) << 5));
  return 0;
}

// Returns text in a newly allocated buffer that passes to the holder of out. The length leaves out
// the terminator although it is stored: a null text gives "Unknown", with length 7 in 8 bytes.
int textOut(const char* text, FeTextOut* out) {
  const std::string t = text ? text : "Unknown";
  out->length = static_cast<int32_t>(t.size());
  out->text = nullptr;
  uAllocT(&out->text, nullptr, out->length + 1);
  std::memcpy(out->text, t.c_str(), t.size() + 1);
  return 0;
}

int aGetSelectColor(FeTextOut* out) {
  const uint8_t* c = selByte(1, kSelColor);
  return textOut(c ? objSeams.colorIndexToName(*c) : nullptr, out);
}
int aGetSelectStyle(FeTextOut* out) {
  const uint8_t* f = selByte(1, kSelFont);
  return textOut(f ? objSeams.linefontNumToName(*f) : nullptr, out);
}
int aGetSelectWeight(FeTextOut* out) {
  const uint8_t* w = selByte(1, kSelWeight);
  // The text handed to textOut points into this string, so it must live until that call has made
  // its copy.
  std::string entry;
  return textOut(w ? listEntry(objSeams.penNames(), *w >> 5, &entry) : nullptr, out);
}

int aSetObjAttrAttr(void* q, FeText key, int32_t mask, int32_t on) {
  auto* obj = static_cast<GObj*>(q);
  return attrListSetFlags(&obj->attrs, key.text, key.length, static_cast<uint8_t>(mask), on);
}
// Reduces the tested flags to 0 or 1, whichever bit of the mask was found.
int aGetObjAttrAttr(void* q, FeText key, int32_t mask, int32_t* out) {
  auto* obj = static_cast<GObj*>(q);
  int32_t flags = 0;
  const int rc = attrListTestFlags(&obj->attrs, key.text, key.length, static_cast<uint8_t>(mask), &flags);
  *out = flags != 0;
  return rc;
}

struct Nearest {
  GObj* found;
  // Meaningful only once found is set; the first curve that answers is taken whatever its
  // distance.
  double best;
  double point[3];
};
// Keeps the closest curve so far. Clumps are searched by recursion with the same record, so
// distances compare across all levels of nesting. It returns 0 throughout, so one member's failure
// does not end the search.
int nearestMember(void* item, void* data) {
  auto* n = static_cast<Nearest*>(data);
  auto* m = static_cast<GObj*>(item);
  if (objInClass(m, "curve") > 0) {
    // A foot clamped to an end (0) counts as one inside (1); a curve that
    // does not answer leaves none.
    double param = 0, foot[3] = {0, 0, 0};
    if (objPerp(m, n->point, n->point, &param, foot, 0) >= 0) {
      const double d = PtDistance3(foot, n->point);
      // The strict comparison leaves the earlier curve in place when two are equally near.
      if (!n->found || d < n->best) {
        n->found = m;
        n->best = d;
      }
    }
  } else if (objInClass(m, "clump") > 0) {
    objEnumMembers(m, nearestMember, n, 0);
  }
  return 0;
}
// Gives the "angle" attribute of the curve nearest to the point. The answer is 0.0 with success
// when no curve is found, when the nearest one is not a line, or when its angle cannot be read as
// a number.
int aGetSelectGobj(void* clump, const FeArgSlot* point, double* out) {
  Nearest n{nullptr, 0.0, {point[0].r, point[1].r, point[2].r}};
  *out = 0.0;
  if (objEnumMembers(static_cast<GObj*>(clump), nearestMember, &n, 0) != 0) return 0;
  if (n.found && objInClass(n.found, "line") > 0) {
    FeObj key, value;
    feMakeNameX(&key, "angle");
    if (objAttrGet(n.found, &key, &value) == 0) {
      double d;
      if (feValNum(&value, &d) == 0) *out = d;
      feFree(&value);
    }
  }
  return 0;
}

// Sends objmFeedbackSetup to the first selected object alone, so that object's class decides the
// setup for the whole selection. With nothing selected no message goes out, and the group is freed
// either way.
int feedBoxForObjects() {
  Group* g = nullptr;
  opGroup("selected", &g);
  if (GObj* first = getObj(g, 0)) objSend(first, objmFeedbackSetup);
  grpFree(g);
  return 0;
}

int aUpdateStyles(void* q) {
  // Walks the chain of groups through next, each with a null-ended entry array. objReParam gets
  // the address of the entry itself, so an object it puts there takes its place in the group.
  for (auto* g = static_cast<Group*>(q); g; g = g->next)
    for (GObj** e = grpEntries(g); *e; ++e) objReParam(*e, 0.0, 1.0, e);
  return 0;
}

// --- Subclass inits, in registration order (each class fills its place) ---------------

struct InitStep {
  const char* name;
  void (*fn)();
};
// These wrappers read gobjectSeams and the class numbers when they are called. The constexpr
// tables below could not hold those run-time values themselves.
void lineInitStep() { gobjectSeams.lineInit(); }
void pointInitStep() { gobjectSeams.pointInit(); }
void arcInitStep() { gobjectSeams.arcInit(); }
void ellipseInitStep() { gobjectSeams.ellipseInit(); }
void chainInitStep() { gobjectSeams.chainInit(); }
void myCurveInitStep() { gobjectSeams.myCurveInit(curveCls); }
void containerInitStep() { gobjectSeams.containerInit(); }
void textInitStep() { gobjectSeams.textInit(); }
void dimInitStep() { gobjectSeams.dimInit(gobjectCls); }
void surfaceInitStep() { gobjectSeams.surfaceInit(gobjectCls); }
// Run only after curveCls is set, because myCurveInitStep passes it on as the parent's number.
constexpr InitStep kCurveSubclassInits[] = {{"lineInit", lineInitStep},  {"arcInit", arcInitStep},
                                            {"pointInit", pointInitStep}, {"ellipseInit", ellipseInitStep},
                                            {"polylineInit", chainInitStep}, {"myCurveInit", myCurveInitStep}};
constexpr InitStep kLaterSubclassInits[] = {{"textInit", textInitStep},
                                            {"dimInit", dimInitStep},
                                            {"containerInit", containerInitStep},
                                            {"surfaceInit", surfaceInitStep}};

void runInits(std::span<const InitStep> steps) {
  for (const InitStep& step : steps)
    if (step.fn) step.fn();
}

}  // namespace

uint16_t gobjectClass() { return gobjectCls; }
uint16_t curveClass() { return curveCls; }

// Puts an object into the sieve and has it drawn. View and layer are settled before the insert and
// the drawing. Without a sieve it fails with -1; an object already in one is left alone, so no
// second undo step arises.
int gobjStore(GObj* obj, Sieve* sieve) {
  if (!sieve) return -1;
  if (obj->flags & kGobjInSieve) return 0;
  // The undo of a store is a delete from the same sieve; gobjRemove records the reverse.
  objSeams.undoRememberFn(objmDelete, obj, sieve);
  const int32_t curModel = viewSeams.vwGetCurModelNo();
  // A set view number is kept if it is current and otherwise moved to the current model. A 0 stays
  // 0 unless the object answers objmViewBound with a positive value, which gobject itself does
  // not.
  if (obj->viewNo != 0) {
    if (!viewSeams.vwModelNoIsCur(obj->viewNo)) obj->viewNo = static_cast<uint8_t>(curModel);
  } else if (objSend(obj, objmViewBound) > 0) {
    obj->viewNo = static_cast<uint8_t>(curModel);
  }
  // An object whose layer fails the query is moved to the work layer before it is stored.
  if (!objSeams.layerNoQuery(obj->layer, 4)) objSeams.layerNoSet(obj, objSeams.workLayer());
  sieveInsert(sieve, obj);
  viewSeams.objDrawDeferred(obj);
  return 0;
}

// Takes an object out of the sieve and of the current objects. Damage is recorded first, while the
// object still has its place.
int gobjRemove(GObj* obj, int32_t damage) {
  if (damage) objDamage(obj);
  // Holds the object through the removal, since its flags are still read afterwards; the objDeRef
  // at the end gives this reference back and may be the last one.
  objRef(obj);
  if (obj->flags & kGobjInSieve) {
    // Must come before sieveRemove, while obj->sieve still names the place to which an undo
    // returns the object.
    objSeams.undoRememberFn(objmStore, obj, obj->sieve);
    sieveRemove(obj->sieve, obj);
  }
  if (obj->flags & kGobjCurObj) objSeams.curObjRemove(obj);
  objDeRef(&obj);
  return 0;
}

// Sets colour, line font and pen before an object is drawn. Each of the three uses the selection's
// byte if the object is selected and the matching option is on, and otherwise the object's own
// value.
int objApplyStyle(GObj* obj) {
  // A pending change is settled first, so that drawing starts from an up-to-date object.
  if (obj->flags & kGobjChanged) objChanged(obj, 0);
  // Selection looks are left out when printing, and also when the current document has no
  // selection bytes.
  const bool selected = (obj->flags & kGobjSelected) && !viewSeams.vwIsPrinting() && selByte(0, kSelColor);
  // While the colour lock is held the colour in force stays, but font and pen are still set.
  if (objColorLock(0) == 0) {
    const uint8_t* c = selByte(1, kSelColor);
    const bool bySel = selected && c && objSeams.selByColor() && !viewSeams.objectColors();
    viewSeams.gxColorRaw(bySel ? *c : obj->color);
  }
  const uint8_t* f = selByte(1, kSelFont);
  objSeams.linefontSelect(selected && f && objSeams.selByStyle() ? *f : obj->style & 0x1f);
  const uint8_t* w = selByte(1, kSelWeight);
  // penSelect gets the whole style byte, font bits included; the selection's weight byte has its
  // pen number in the same top bits.
  objSeams.penSelect(selected && w && objSeams.selByWeight() ? *w : obj->style);
  if (obj->flags & kGobjCtlPtsShown) objEnumPts(obj, ptMarker, reinterpret_cast<void*>(intptr_t{10}), 0);
  return 0;
}

// Sets the drawing state from the default object, with no regard to selection; without a default
// object the state is left as it is.
void defaultStyle() {
  const GObj* def = objSeams.defaultObject();
  if (!def) return;
  if (objColorLock(0) == 0) viewSeams.gxColorRaw(def->color);
  objSeams.linefontSelect(def->style & 0x1f);
  objSeams.penSelect(def->style);
}

int gobjBoxTest(GObj* obj, const int16_t* box, const RECT* rect) {
  BoxTest t{rect, 1};
  // One callback serves both point arguments, so whichever way objLinearize reports a point it is
  // tested against the rectangle.
  objLinearize(obj, viewSeams.viewScale(0), boxTestPoint, boxTestPoint, &t);
  // Still 1 means that no point was reported. The test then falls back on the object's stored box,
  // and answers 0 if the caller gave no box to compare with.
  if (t.state == 1) {
    char name[12];
    uError(0, "TBoxTest not implemented for type ^0", objClassName(obj, name, sizeof name));
    return box ? (cboxContains(box, obj->box) ? 1 : 0) : 0;
  }
  return t.state == 3 ? 1 : 0;
}

namespace {
// Packs the flags listed in kGobjRecordFlags into the byte a record stores; applyFlagByte is the
// way back.
uint8_t recordFlagByte(const GObj* obj) {
  uint8_t flagByte = 0;
  for (const auto& f : kGobjRecordFlags)
    if (obj->flags & f.flag) flagByte |= f.bit;
  return flagByte;
}

void applyFlagByte(GObj* obj, uint8_t flagByte) {
  // Cleared first, so that a flag missing from the byte ends up off. A flag added to
  // kGobjRecordFlags must join the mask too, or its old value would survive a load.
  obj->flags &= static_cast<uint16_t>(~kRecordFlagMask);
  for (const auto& f : kGobjRecordFlags)
    if (flagByte & f.bit) obj->flags |= f.flag;
}

// The attributes (unless coded already), then the reserved words from
// revision 5 read or 6 written.
int32_t tailFields(GObj* obj, IOStream* s, uint16_t r, bool attrsDone) {
  int32_t n = attrsDone ? 0 : attrListIO(&obj->attrs, s);
  // At revision 5 a read goes on to the reserved words, while a write stops here with the
  // attribute count alone.
  if (n < 0 || r < (ioReading(s) ? 5 : 6)) return n;
  IoRun run;
  if (!ioRunBegin(s, &run)) return -1;
  for (uint32_t& word : obj->reserved) ioRunInt(run, &word);
  ioRunBytes(run, obj->reservedBytes, sizeof obj->reservedBytes);
  const int32_t m = ioRunEnd(run);
  return m < 0 ? m : n + m;
}

// The header's fields in their stored forms.
struct StoredHeader {
  // Most of these are wider than the object's own fields. Values are loaded from the object before
  // a write, and cut or masked to fit after a read.
  int16_t font;
  int16_t weight;
  uint8_t flagByte;
  int16_t layer;
  int32_t view;
  uint32_t id;
};

// The header as the revisions added its fields ("ss", "bbL", "i", "l"), each
// group framed as a call of its own where that can show: reading, a read
// meeting the end of the file is reported once per group and a group ends at
// a file error. Written at revision 3 the groups have always been one call.
int32_t groupedHeader(GObj* obj, IOStream* s, uint16_t r, StoredHeader& h) {
  const bool reading = ioReading(s);
  const bool split = reading || r < 3;
  int32_t n = 0;
  IoRun run;
  // Closes the open group and adds its count to n. False means the group failed, and n is then of
  // no use to the caller.
  auto cut = [&run, &n] {
    const int32_t m = ioRunEnd(run);
    n += m;
    return m >= 0;
  };
  if (!ioRunBegin(s, &run)) return -1;
  ioRunInts(run, &h.font, &h.weight);
  if (split && !cut()) return -1;
  if (reading) obj->style = static_cast<uint8_t>((h.font & 0x1f) | ((h.weight & 7) << 5));
  if (r >= 1) {
    if (split && !ioRunBegin(s, &run)) return -1;
    ioRunInts(run, &obj->color, &h.flagByte);
    if (!ioRunLayer(run, &h.layer)) return ioRunEnd(run);
    if (split && !cut()) return -1;
    if (reading) obj->layer = static_cast<uint8_t>(h.layer);
  }
  // Revision 0 has no flag byte, so a read at that revision clears all the recorded flags.
  if (reading) applyFlagByte(obj, r >= 1 ? h.flagByte : 0);
  if (r >= 2) {
    if (split && !ioRunBegin(s, &run)) return -1;
    ioRunInt(run, &h.view);
    if (split && !cut()) return -1;
    if (reading) obj->viewNo = static_cast<uint8_t>(h.view);
  }
  if (r >= 3) {
    if (split && !ioRunBegin(s, &run)) return -1;
    ioRunInt(run, &h.id);
    // Closed without asking split: when writing at revision 3 or later, this ends the single run
    // opened at the top.
    if (!cut()) return -1;
    if (reading) obj->id = h.id & kSieveIdMask;
  }
  return n;
}

}  // namespace

// Reads or writes the common part of an object's record and returns the count coded, negative on
// failure. A fast path codes all header fields in one run; if its conditions do not hold,
// groupedHeader does the same work group by group.
int32_t gobjIO(GObj* obj, IOStream* s, void** slot) {
  if (slot) *slot = obj;
  const uint16_t r = ioClassVersion(s, gobjectCls, s->version >= 3 ? 3 : 2);
  const bool reading = ioReading(s);
  StoredHeader h{static_cast<int16_t>(obj->style & 0x1f), static_cast<int16_t>(obj->style >> 5),
                 reading ? uint8_t{0} : recordFlagByte(obj), obj->layer, obj->viewNo, obj->id & kSieveIdMask};
  // The common record in one run: the groups and the attribute list can be
  // told apart only at the end of the file or a file error, and neither can
  // happen while every field is coded at the cursor and the file has no
  // error (a layer is one number, whoever codes it).
  constexpr int64_t kFieldsMax = 7 * kIoLongMax + 4;
  IoRun run;
  // All groups exist only from revision 3, and the room must cover the seven header numbers at
  // their longest. ioRunBegin stands last so that no run is opened when another condition fails.
  if (r >= 3 && s->file && ioRunRoom(s) >= kFieldsMax && !ferror_unlocked(s->file) && ioRunBegin(s, &run)) {
    ioRunInts(run, &h.font, &h.weight, &obj->color, &h.flagByte);
    if (!ioRunLayer(run, &h.layer)) return ioRunEnd(run);
    ioRunInts(run, &h.view, &h.id);
    // If true, the attribute list was empty and is already coded in this run, and tailFields must
    // not code it again.
    const bool attrsDone = attrListEmptyInRun(run, &obj->attrs);
    const int32_t n = ioRunEnd(run);
    if (n < 0) return -1;
    // The stored forms reach the object only after the run has ended well. The colour is the
    // exception, being coded straight into the object.
    if (reading) {
      obj->style = static_cast<uint8_t>((h.font & 0x1f) | ((h.weight & 7) << 5));
      obj->layer = static_cast<uint8_t>(h.layer);
      applyFlagByte(obj, h.flagByte);
      obj->viewNo = static_cast<uint8_t>(h.view);
      obj->id = h.id & kSieveIdMask;
    }
    const int32_t t = tailFields(obj, s, r, attrsDone);
    return t < 0 ? t : n + t;
  }
  const int32_t n = groupedHeader(obj, s, r, h);
  // Records below revision 3 end with the header; they have no attribute list.
  if (n < 0 || r < 3) return n;
  const int32_t t = tailFields(obj, s, r, false);
  return t < 0 ? t : n + t;
}

// Handles messages for every object whose class leaves them to gobject. The meaning of a, b and c
// depends on the message. For objmNew rec is read as a class number, so obj must not be used as an
// object there.
int32_t gobjectMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* obj = static_cast<GObj*>(rec);
  switch (msg) {
    case objmFree:
      objFreeAttrs(obj);
      uFree(&obj);
      return 0;
    case objmAttrGet: return attrGet(obj, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return attrPut(obj, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmFeForAll: return forAll(obj, reinterpret_cast<const FeObj*>(a));
    case objmNew: return newObject(rec, a);
    case objmDraw: return objApplyStyle(obj);
    case objmErase:
      viewSeams.gxMode(1);
      viewSeams.objDraw(obj);
      return 0;
    // Plain objects have no geometry, so these are declined; curveMethod gives answers of its own
    // for the envelope, the intersection and the pick test.
    case objmRangeEnvelope:
    case objmEnvelope:
    case objmIntersect:
    case objmPickTest:
    case objmEnumPts:
    case objmRelinkVerts:
    case objmIsCompound:
    case objmConvertUnits: return OBJ_NOT_APPLICABLE;
    case objmIO: return gobjIO(obj, reinterpret_cast<IOStream*>(a), reinterpret_cast<void**>(b));
    case objmCopy: return copyObject(obj, reinterpret_cast<GObj**>(a));
    case objmLength: return errNoMethod;
    case objmChanged: return changed(obj);
    case objmSelect: return select(obj, a);
    case objmBoxTest: return gobjBoxTest(obj, reinterpret_cast<const int16_t*>(a), reinterpret_cast<const RECT*>(b));
    case objmPtSelect:
      if (b) objSeams.ptDraw(reinterpret_cast<const double*>(a), static_cast<int32_t>(b));
      return 0;
    // Sent by class, so a subclass's own objmPtXform does the work. The arguments change places:
    // the matrix arrives in c and is passed on as a.
    case objmPtMove: objMeth(obj->head.cls, objmPtXform, obj, c, b); return 0;
    case objmPtXform: {
      // The target slot already holds the object itself, so the whole object is transformed in
      // place.
      GObj* self = obj;
      objXform(obj, reinterpret_cast<const double*>(a), &self, 0);
      return 0;
    }
    case objmEditBegin:
      // An object outside the sieve is edited without an undo record.
      if (obj->flags & kGobjInSieve) objSeams.undoRemember(obj);
      return 0;
    case objmEditEnd: objChanged(obj, 0); return 0;
    case objmFlatten: *reinterpret_cast<Group**>(a) = grpObj(nullptr); return -1;
    case objmStore: return gobjStore(obj, sieveCurrent());
    case objmDelete: return gobjRemove(obj, 1);
    case objmInfo: return objInfoFields(obj, 0xFFFFFFFFu);
    case objmTypeName: {
      char name[9];
      // The name is built in a local array and copied to the shared buffer, because the returned
      // pointer must outlive this call.
      std::snprintf(typeNameBuffer, sizeof typeNameBuffer, "%s", objClassName(obj, name, sizeof name));
      *reinterpret_cast<const char**>(a) = typeNameBuffer;
      return 0;
    }
    // Not bound to a view: gobjStore then leaves a view number of 0 as it is.
    case objmViewBound: return 0;
    case objmEnumSnapPts: return objEnumPts(obj, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), 0);
    case objmEnumAttrs: return enumAttrs(obj, reinterpret_cast<ObjAttrNameFn>(a), reinterpret_cast<void*>(b));
    case objmFeedbackSetup: feExecute("10 aClearFeedback"); return 0;
    case objmCompare: return compare(obj, reinterpret_cast<const GObj*>(a));
    case objmDrawGL: return editionSeams.gobjectDrawGL(obj);
    default: return parent(msg, rec, a, b, c);
  }
}

int32_t curveMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* obj = static_cast<GObj*>(rec);
  switch (msg) {
    case objmRangeEnvelope:
    case objmNearest2d: return OBJ_NOT_APPLICABLE;
    case objmEnvelope: {
      // A line drawn with a pen reaches beyond its geometry, so the box grows by the widest pen
      // divided by the view scale: with pen 6 and scale 2, by 3 on each side. A bare envelope gets
      // no allowance.
      const double allowance = objEnvelopeIsBare() ? 0 : objSeams.widestPen() / viewSeams.viewScale(4);
      // The three minima come first, then the three maxima. The box is widened in place, so the
      // caller must have filled it before.
      auto* box = reinterpret_cast<double*>(a);
      for (int i = 0; i < 3; ++i) {
        box[i] -= allowance;
        box[3 + i] += allowance;
      }
      return 0;
    }
    case objmEvalPt: return objEvalPt(obj, *reinterpret_cast<const double*>(a), reinterpret_cast<double*>(b));
    // Neutral answers; a curve class that is closed or flat, or can evaluate itself, has to handle
    // these messages on its own.
    case objmEval:
    case objmNearest3d:
    case objmLength2:
    case objmSetLength:
    case objmCurve317:
    case objmIsClosed:
    case objmIsFlat: return 0;
    case objmIntersect: return curveIntersect(obj, reinterpret_cast<IsectReq*>(a));
    case objmLength: {
      auto* block = reinterpret_cast<ObjLengthBlock*>(a);
      return SuperLength(obj, block->t0, block->t1, block->tol, block->out);
    }
    case objmPickTest: return 1;
    default: return objMeth(gobjectCls, msg, rec, a, b, c);
  }
}

// Reads or writes one document variable, the direction being set by the stream. Without a
// document, or for a name it does not know, it codes nothing and returns 0.
int gobjPrefVar(const char* name, void* doc, IOStream* s) {
  if (!doc) return 0;
  const std::string_view n = name;
  const int32_t which = n == "$SELCOLOR" ? kSelColor : n == "$SELWEIGHT" ? kSelWeight : n == "$SELPATTERN" ? kSelFont : -1;
  if (which >= 0) {
    uint8_t* byte = selByte(0, which);
    // With no byte to fill, the field is still coded through this stand-by, so the stream stays in
    // step.
    uint8_t scratch = 0;
    return ioFormat(s, "b", byte ? byte : &scratch);
  }
  if (n != "$WORKLAYER") return 0;
  if (!ioReading(s)) {
    const char* layer = objSeams.layerIdToName(objSeams.workLayer());
    // ioFormat takes the address of a char pointer, so a writable copy is passed and not the layer
    // table's own text.
    std::string copy = layer ? layer : "";
    char* text = copy.data();
    return ioFormat(s, "S", &text);
  }
  char* text = nullptr;
  const int32_t rc = ioFormat(s, "S", &text);
  if (text) {
    // A layer that cannot be found leaves the work layer unchanged, and that is not reported as an
    // error.
    const int32_t layer = objSeams.layerLookup(text, 1);
    if (layer >= 0) objSeams.setWorkLayer(layer);
  }
  // The text made by the read belongs to this function and is released on success and failure
  // alike.
  uFree(&text);
  return rc;
}

// The order matters: "gobject" must exist before "curve", which names it as parent, and both
// before the subclass steps that are handed their numbers.
void gobjectInit() {
  gobjectCls = objClassDefD("gobject", 0, gobjectMethod);
  // The guard keeps a second call from building the checklist over one that is still in place.
  if (!gobjChkl) uiDefAChkl(&gobjChkl, kGobjChkl);
  curveCls = objClassDefD("curve", gobjectCls, curveMethod);
  runInits(kCurveSubclassInits);
  feInstallOpDS<aUpdateStyles>("aUpdateStyles", "Q[group]");
  runInits(kLaterSubclassInits);
  feInstallOpDS<aDefaultObject>("aDefaultObject", "!#Q");
  // A second name for the same operator.
  feInstallOpDS<aDefaultObject>("aObjectDefault", "!#Q");
  feInstallOpDS<aSetDefaultStyle>("aSetDefaultStyle", "Q");
  feInstallOpDS<aSetSelectColor>("aSetSelectColor", "S");
  feInstallOpDS<aSetSelectStyle>("aSetSelectStyle", "S");
  feInstallOpDS<aSetSelectWeight>("aSetSelectWeight", "S");
  feInstallOpDS<aGetSelectColor>("aGetSelectColor", "#S");
  feInstallOpDS<aGetSelectStyle>("aGetSelectStyle", "#S");
  feInstallOpDS<aGetSelectWeight>("aGetSelectWeight", "#S");
  feInstallOpDS<aSetObjAttrAttr>("aSetObjAttrAttr", "Q[gobject]SiB");
  feInstallOpDS<aGetObjAttrAttr>("aGetObjAttrAttr", "Q[gobject]Si#B");
  feInstallOpDS<aGetSelectGobj>("aGetSelectGobj", "!Q[clump]A{3R}#R");
  feInstallOpDS<feedBoxForObjects>("FeedBoxForObjects", "!");
  // One handler serves all four variables and tells them apart by name.
  for (const char* name : {"$SELCOLOR", "$SELWEIGHT", "$SELPATTERN", "$WORKLAYER"})
    gobjectSeams.docVarDefine(name, gobjPrefVar);
}

// Releases the attribute checklist, on which attrGet, attrPut and enumAttrs depend, so attribute
// messages must have ended by then.
void gobjectClose() {
  gobjectSeams.dimClose();
  uiAChklFree(&gobjChkl);
}

namespace {
// Do-nothing entries that let the code above call through gobjectSeams without testing for null. A
// new member needs an entry in the table below, or it would start out null.
void noDocVar(const char*, int (*)(const char*, void*, IOStream*)) {}
void noErase() {}
void noClass() {}
void noSubclass(uint16_t) {}
constexpr GobjectSeams kLeastGobjectSeams = {
    .docVarDefine = noDocVar, .eraseCurView = noErase, .lineInit = noClass, .pointInit = noClass,
    .arcInit = noClass, .ellipseInit = noClass, .chainInit = noClass, .myCurveInit = noSubclass,
    .textInit = noClass, .dimInit = noSubclass, .dimClose = noClass, .containerInit = noClass,
    .surfaceInit = noSubclass};
}  // namespace

// Starts with the do-nothing table. The other classes must put their functions in before
// gobjectInit runs, or their init steps pass without effect.
GobjectSeams gobjectSeams = kLeastGobjectSeams;
void gobjectSeamsReset() { gobjectSeams = kLeastGobjectSeams; }
