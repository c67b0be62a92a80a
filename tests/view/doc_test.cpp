// Documents: naming, titles, the class's attributes, current-document
// switching with undo-file numbers, the window cascade and automatic saves.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fe/class.h"
#include "fe/exec.h"
#include "base/alloc.h"
#include "base/errcodes.h"
#include "fe/array.h"
#include "fe/obj.h"
#include "fe/string.h"
#include "model/event.h"
#include "model/sieve.h"
#include "tests/platform/user_testing.h"
#include "tests/gx/gx_testing.h"
#include "ui/menucmd.h"
#include "view/doc.h"
#include "gx/gx.h"
#include "tests/view/doc_classes_testing.h"
#include "view/vwobj.h"
#include "view/vwops.h"

namespace {

// Exercises documents on an interpreter set up afresh for each test, mostly without real windows
// or files. A test calls the view functions or sends attribute messages to the document class,
// then checks the document, the document list and the current document or view. Where the code
// under test would reach files, windows or menus, a test puts a lambda into a seam. Those lambdas
// capture nothing, so they record into static variables. Statics outlive a test, hence the
// clearing at the start of each one that uses them.
class Docs : public DocClasses {
 protected:
  // Puts the new document on the list but does not make it current; a test that depends on the
  // current document calls vwSetCurDoc itself.
  static Doc* open() {
    Doc* d = vwDocNew();
    vwDocLink(d);
    return d;
  }
  // Built from the stored length, so it does not depend on a terminating zero.
  static std::string name(const Doc* d) { return std::string(d->name, static_cast<size_t>(d->nameLen)); }
  static FeObj key(const char* k) {
    FeObj v;
    feMakeName(&v, k, static_cast<int32_t>(std::char_traits<char>::length(k)));
    return v;
  }
};

TEST_F(Docs, UntitledDocumentsTakeTheLowestFreeNumber) {
  Doc* a = open();
  Doc* b = open();
  EXPECT_EQ(name(a), "Document 1");
  EXPECT_EQ(name(b), "Document 2");
  // Removing the first document frees number 1, so the third one opened is "Document 1" again and
  // not "Document 3".
  EXPECT_EQ(vwDocRemove(a), 0);
  Doc* c = open();
  EXPECT_EQ(name(c), "Document 1");
  // Linking puts a document at the head of the list, ahead of the older b.
  EXPECT_EQ(vwGetDocList(), c);
  // Lookup ignores letter case but compares the whole name: the 8 characters of "Document" are
  // only a prefix and find nothing.
  EXPECT_EQ(vwFindDoc(nullptr, "DOCUMENT 2", 10), b);
  EXPECT_EQ(vwFindDoc(nullptr, "Document", 8), nullptr);
}

TEST_F(Docs, AttributesThroughTheClass) {
  Doc* a = open();
  Doc* b = open();
  uint16_t cls = vwDocClass();
  FeObj title = key("title"), value;
  ASSERT_EQ(feMakeString(&value, "plan.kx6", 8), 0);
  // Attribute messages carry the addresses of the key and the value as integers, so both objects
  // must stay alive for the length of the call.
  EXPECT_EQ(objMeth(cls, objmAttrPut, a, reinterpret_cast<intptr_t>(&title), reinterpret_cast<intptr_t>(&value)), 0);
  // The value is released before the name is read, so the title must not depend on the caller's
  // string.
  feFree(&value);
  EXPECT_EQ(name(a), "plan.kx6");
  EXPECT_FALSE(a->flags & kDocUntitled);

  // Another document's title in other letter case.
  ASSERT_EQ(feMakeString(&value, "PLAN.KX6", 8), 0);
  EXPECT_EQ(objMeth(cls, objmAttrPut, b, reinterpret_cast<intptr_t>(&title), reinterpret_cast<intptr_t>(&value)),
            kVwTitleNotUnique);
  // A document may keep its own title in another case.
  EXPECT_EQ(objMeth(cls, objmAttrPut, a, reinterpret_cast<intptr_t>(&title), reinterpret_cast<intptr_t>(&value)), 0);
  feFree(&value);

  struct Case {
    const char* key;
    int rc;
  };
  // The last three keys answer 275 and not kVwBadKey, so the class tells them apart from a key it
  // does not know.
  const Case reads[] = {{"title", 0},    {"untitled", 0}, {"dirty", 0},   {"sheets", 0},
                        {"nosuchkey", kVwBadKey},        {"grid", 275}, {"units", 275}, {"snap", 275}};
  for (const Case& c : reads) {
    FeObj k = key(c.key), out;
    // The result starts as null so that feFree has a valid object to work on even when the read
    // fails and leaves it unset.
    feMakeNull(&out);
    EXPECT_EQ(objMeth(cls, objmAttrGet, b, reinterpret_cast<intptr_t>(&k), reinterpret_cast<intptr_t>(&out)), c.rc)
        << c.key;
    feFree(&out);
  }

  // Another class's record.
  struct {
    // Just a header, with a class number other than the document's. The method has to refuse it
    // from the header alone, since any document field would lie beyond the end of this struct.
    ObjHeader head;
  } other{{static_cast<uint16_t>(cls + 100), 1}};
  FeObj out;
  feMakeNull(&out);
  EXPECT_EQ(objMeth(cls, objmAttrGet, &other, reinterpret_cast<intptr_t>(&title), reinterpret_cast<intptr_t>(&out)),
            kVwBadObject);

  // Switching a plane flag announces the display change once.
  static int changes;
  changes = 0;
  eventInstall(0xFFFFFFFFu, kEvDocDisplayChanged, [](int32_t, void*) { ++changes; });
  FeObj plane = key("showplane"), on;
  feMakeBool(&on, 1);
  // The second pass writes the value the flag already has. It must succeed as well, but without
  // another event, so the count stays at 1.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(objMeth(cls, objmAttrPut, b, reinterpret_cast<intptr_t>(&plane), reinterpret_cast<intptr_t>(&on)), 0);
  }
  EXPECT_TRUE(b->flags & kDocShowPlane);
  EXPECT_EQ(changes, 1);
}

TEST_F(Docs, NewDocumentsInheritFromTheCurrentOne) {
  Doc* a = open();
  // Both bits have to lie within kDocInherited, because the check on the new document masks with
  // it and expects 0x500 back.
  a->flags |= 0x500;
  // Size and block belong together: three bytes are announced here and three allocated next, and
  // the last one is marked to show that the contents reach the new document.
  a->printerSize[0] = 3;
  uAlloc(&a->printer[0], nullptr, 3, 1);
  a->printer[0][2] = 7;
  // Inheritance is taken from the current document, so this has to come before b is opened.
  vwSetCurDoc(a);
  Doc* b = open();
  EXPECT_EQ(b->flags & kDocInherited, 0x500u);
  ASSERT_EQ(b->printerSize[0], 3);
  EXPECT_EQ(b->printer[0][2], 7);
  EXPECT_NE(b->tag, a->tag);
}

TEST_F(Docs, TagsCycleWithoutZero) {
  std::set<int> seen;
  // 300 documents yield 255 different tags, none of them 0, so the last 45 must reuse earlier
  // values. Each tag is read before its document is removed.
  for (int i = 0; i < 300; ++i) {
    Doc* d = vwDocNew();
    EXPECT_NE(d->tag, 0);
    seen.insert(d->tag);
    vwDocLink(d);
    vwDocRemove(d);
  }
  EXPECT_EQ(seen.size(), 255u);
}

TEST_F(Docs, SwitchLockKeepsTheCurrentDocument) {
  Doc* a = open();
  Doc* b = open();
  vwSetCurDoc(a);
  vwDocSwitchLock(true);
  // With the lock on, this call leaves a current; the same call takes effect once the lock is off.
  vwSetCurDoc(b);
  EXPECT_EQ(vwGetCurDoc(), a);
  vwDocSwitchLock(false);
  vwSetCurDoc(b);
  EXPECT_EQ(vwGetCurDoc(), b);
  // Removing the current document leaves none current, even though a is still on the list.
  vwDocRemove(b);
  EXPECT_EQ(vwGetCurDoc(), nullptr);
}

// Undo-file names: counter pairs 00/01 .. 98/99, then restarting at 01/02.
TEST_F(Docs, UndoFileNumbers) {
  static std::vector<std::string> names;
  names.clear();
  // Receives the two file names chosen for a document and creates nothing; the names are all this
  // test looks at.
  docUndoSeams.create = [](Doc*, const char* f1, const char* f2) -> void* {
    names.push_back(f1);
    names.push_back(f2);
    return nullptr;
  };
  // The first becomes current without another before it: no undo state.
  Doc* prev = open();
  vwSetCurDoc(prev);
  EXPECT_EQ(prev->undoNo[0], kDocNoUndo);
  // Each new document becomes current before the previous one is removed, so every switch has a
  // predecessor and asks for a pair. 51 switches give 102 names: the 50th pair ends at names[99],
  // and the 51st, after the restart, is at names[100] and names[101].
  for (int i = 0; i < 51; ++i) {
    Doc* d = open();
    vwSetCurDoc(d);
    vwDocRemove(prev);
    prev = d;
  }
  ASSERT_EQ(names.size(), 102u);
  EXPECT_EQ(names[0], "undof00.tmp");
  EXPECT_EQ(names[99], "undof99.tmp");
  EXPECT_EQ(names[100], "undof01.tmp");
  EXPECT_EQ(names[101], "undof02.tmp");
}

TEST_F(Docs, OpenDocumentsNeverShareUndoFiles) {
  std::vector<Doc*> open_;
  Doc* first = open();
  vwSetCurDoc(first);
  for (int i = 0; i < 120; ++i) {
    Doc* d = open();
    vwSetCurDoc(d);
    open_.push_back(d);
    // Close every third one, so numbers come free out of order.
    if (i % 3 == 2) {
      vwSetCurDoc(first);
      // Takes the last but one, so the newest document stays open and the freed numbers lie
      // between numbers still in use.
      vwDocRemove(open_[open_.size() - 2]);
      open_.erase(open_.end() - 2);
    }
  }
  std::set<int> used;
  int withUndo = 0;
  for (Doc* d = vwGetDocList(); d; d = d->next) {
    if (d->undoNo[0] == kDocNoUndo) continue;
    ++withUndo;
    for (int n : d->undoNo) {
      EXPECT_GE(n, 0);
      EXPECT_LE(n, 99);
      // insert reports false when the number is already in the set, which means two open documents
      // hold the same file.
      EXPECT_TRUE(used.insert(n).second) << "shared undo file " << n;
    }
  }
  // Fifty pairs at most fit in a hundred names; the rest have no undo.
  EXPECT_LE(withUndo, 50);
  // Guards against an empty result, with which the loop above would check nothing.
  EXPECT_GT(withUndo, 0);
}

TEST_F(Docs, AutoSavePaths) {
  // 251 letters and the extension make a file name of exactly 255 characters; the next one has
  // 300. The directory in front does not count towards the limit.
  const std::string long255 = std::string(251, 'a') + ".sav";
  const std::string long300 = std::string(296, 'b') + ".kx6";
  struct Case {
    std::string name, path;
  } cases[] = {
      {"/home/d/plan.kx6", "/home/d/plan.sav"},
      {"C:\\work\\plan.sav", "C:\\work\\plan.sa_"},
      {"plan.SAV", "plan.SA_"},
      {"plan", "plan.sav"},
      {"/d/" + long255, "/d/" + std::string(251, 'a') + ".sa_"},
      // Cut to 251 characters, then its extension (none left) replaced.
      {"/d/" + long300, "/d/" + std::string(251, 'b') + ".sav"},
  };
  // The extension becomes .sav. A name that already ends so, in either case, gets an underscore
  // for its last letter, which keeps the result different from the document's own path.
  for (const Case& c : cases) EXPECT_EQ(vwAutoSavePath(c.name), c.path) << c.name;
}

TEST_F(Docs, AutoSaveWritesModifiedTitledDocuments) {
  static std::vector<std::string> written;
  written.clear();
  docFileSeams.write = [](Doc*, const char* path) {
    written.push_back(path);
    return 0;
  };
  Doc* a = open();
  Doc* b = open();
  Doc* c = open();
  vwDocSetTitle(a, "/d/plan.kx6", 11);
  vwDocSetTitle(b, "/d/other.kx6", 12);
  vwSetCurDoc(a);
  // Marks the current document, hence the switch to a just before.
  vwDocSetModified();
  c->flags |= kDocDirty | kDocAutoDirty;  // untitled: not saved
  EXPECT_EQ(vwAutoSaveAll(), 0);
  // b has a title but no changes and c has changes but no title, so a alone is written.
  ASSERT_EQ(written, std::vector<std::string>{"/d/plan.sav"});
  // The automatic save clears kDocAutoDirty but keeps kDocDirty, because the document's own file
  // is still out of date. With kDocAutoDirty gone, the second round writes nothing.
  EXPECT_EQ(a->flags & (kDocDirty | kDocAutoDirty), kDocDirty);
  EXPECT_EQ(vwGetCurDoc(), a);
  EXPECT_EQ(vwAutoSaveAll(), 0);
  EXPECT_EQ(written.size(), 1u);
}

TEST_F(Docs, AutoSaveConfig) {
  struct Case {
    int kind, value, minutes;
  } cases[] = {{1, 10, 10}, {2, 3600, 3600}, {9, 0, 3600}, {3, 5, 3600}, {9, 1, 1}, {5, 0, 0}, {1, 3601, 0}};
  // The cases share one setting and depend on their order: {9, 0} and {3, 5} still read the 3600
  // set before them, and {1, 3601} still reads the 0 before it.
  for (const Case& c : cases) {
    vwAutoSaveConfig(c.kind, c.value);
    EXPECT_EQ(vwAutoSaveMinutes(), c.minutes) << c.kind << " " << c.value;
  }
}

// Windows at the given corners; a box on the first moves by 18 per collision.
TEST_F(Docs, WindowCascade) {
  static std::vector<POINT> corners;
  // Hands every corner to the callback together with its opaque data pointer, as an enumeration of
  // real windows would.
  docUiSeams.forEachWindowCorner = [](void (*fn)(POINT, void*), void* data) {
    for (POINT p : corners) fn(p, data);
  };
  struct Case {
    std::vector<POINT> windows;
    int32_t box[4], want[2];
  } cases[] = {
      {{}, {10, 10, 400, 300}, {10, 10}},
      {{{10, 10}}, {10, 10, 400, 300}, {28, 28}},
      {{{10, 10}, {28, 28}, {46, 46}}, {10, 10, 400, 300}, {64, 64}},
      {{{15, 4}}, {10, 10, 400, 300}, {28, 28}},
      {{{17, 10}}, {10, 10, 400, 300}, {10, 10}},
      // Stops before the box gets narrower than 40 pixels.
      {{{10, 10}, {28, 28}, {46, 46}}, {10, 10, 80, 300}, {46, 46}},
  };
  // Near corners collide too: one at (15, 4), 5 and 6 pixels off, moves the box to (28, 28), while
  // one at (17, 10), 7 pixels off, does not. With windows at 10, 28 and 46 the box moves three
  // times, to 64.
  for (Case& c : cases) {
    corners = c.windows;
    vwOffsetWindowBox(c.box);
    EXPECT_EQ(c.box[0], c.want[0]);
    EXPECT_EQ(c.box[1], c.want[1]);
  }
}

TEST_F(Docs, ViewNumbers) {
  Doc* d = open();
  // 0 asks for the lowest free number. A wanted number is given when free, as 40 is at first;
  // asked for again it is taken, so the lowest free one, 2, comes back.
  EXPECT_EQ(vwAllocNumber(d, 0), 1);
  EXPECT_EQ(vwAllocNumber(d, 40), 40);
  EXPECT_EQ(vwAllocNumber(d, 40), 2);
  vwFreeNumber(d, 1);
  // Neither 0 nor 5000 was handed out, and freeing them must do no harm. After 1 is freed, -1 acts
  // like 0 and gets it back.
  vwFreeNumber(d, 0);
  vwFreeNumber(d, 5000);
  EXPECT_EQ(vwAllocNumber(d, 3), 3);
  EXPECT_EQ(vwAllocNumber(d, -1), 1);
}

TEST_F(Docs, ClosingTheLastDocumentEndsTheCommand) {
  static int ends, toolsClosed;
  ends = toolsClosed = 0;
  docUiSeams.cmdEnd = [] { ++ends; };
  docUiSeams.closeToolWindows = [] { ++toolsClosed; };
  Doc* a = open();
  // Bit 0 of the menu state is set as soon as a document is open, before one is current, and goes
  // out with the last document.
  EXPECT_EQ(vwMenuState() & 1u, 1u);
  vwSetCurDoc(a);
  vwDocRemove(a);
  EXPECT_EQ(vwMenuState() & 1u, 0u);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(toolsClosed, 1);
}

TEST_F(Docs, NewDocumentsComeFromThePreferencesDocument) {
  static std::vector<std::pair<std::string, int>> reads;
  reads.clear();
  // Fails every read, so both the named file and the fallback are tried and the preferences
  // document has to be built without a file.
  docFileSeams.read = [](Doc*, const char* path, int32_t flags) {
    reads.emplace_back(path, flags);
    return static_cast<int>(errCannotOpenFile);
  };
  Doc* a = vwNewDocument(HWND{});
  ASSERT_EQ(reads.size(), 2u);  // the named file, then the fallback
  EXPECT_EQ(reads[0].second, kDocOpenPrefs);
  EXPECT_NE(reads[0].first.find("Prefs.kx6"), std::string::npos);
  Doc* prefs = vwGetDefaultDoc();
  EXPECT_NE(prefs, a);
  EXPECT_EQ(reads.size(), 2u);  // read once per run
  // The preferences document stays off the list, so it takes no "Document n" number and a walk
  // over the open documents does not meet it.
  for (Doc* d = vwGetDocList(); d; d = d->next) EXPECT_NE(d, prefs);

  EXPECT_EQ(name(a), "Document 1");
  ASSERT_NE(a->models, nullptr);
  ASSERT_NE(a->sheets, nullptr);
  EXPECT_EQ(std::string(a->models->name, 7), "Model 1");
  // The new document has models of its own; sharing them would let an edit reach the preferences
  // document.
  EXPECT_NE(a->models, prefs->models);
  Sheet* sheet = a->sheets;
  EXPECT_EQ(std::string(sheet->title, static_cast<size_t>(sheet->titleLen)), "Sheet 1");
  ASSERT_NE(sheet->draftView, nullptr);
  EXPECT_EQ(sheet->draftView->model, a->models);
  EXPECT_EQ(vwGetCurView(), sheet->draftView);
  EXPECT_EQ(vwGetCurDoc(), a);
  EXPECT_FALSE(a->flags & kDocDirty);

  // The document's lists through the class.
  for (const char* k : {"sheets", "closedSheets", "models"}) {
    FeObj key_ = key(k), out;
    feMakeNull(&out);
    ASSERT_EQ(objMeth(vwDocClass(), objmAttrGet, a, reinterpret_cast<intptr_t>(&key_), reinterpret_cast<intptr_t>(&out)),
              0);
    int32_t n = -1;
    ASSERT_EQ(feIs(&out, FeType::Array), true);
    n = out.arr->length;
    EXPECT_EQ(n, 1) << k;
    feFree(&out);
  }

  Doc* b = vwNewDocument(HWND{});
  EXPECT_EQ(name(b), "Document 2");
  EXPECT_EQ(vwGetCurDoc(), b);
  // No other document is promoted when the current one goes: current document and view both become
  // null while a stays listed.
  EXPECT_EQ(vwDocRemove(b), 0);
  EXPECT_EQ(vwGetCurDoc(), nullptr);
  EXPECT_EQ(vwGetCurView(), nullptr);
  EXPECT_EQ(vwGetDocList(), a);
}

// Display flags reach the sheet windows through the seams.
TEST_F(Docs, FlagWritesReachTheWindows) {
  static int titles, invalidated;
  static std::vector<bool> outlines;
  titles = invalidated = 0;
  outlines.clear();
  vwSheetSeams.setTitle = [](Sheet*) { ++titles; };
  vwSheetSeams.invalidate = [](Sheet*) { ++invalidated; };
  vwSheetSeams.pageOutline = [](Sheet*, bool on) { outlines.push_back(on); };
  Doc* a = vwNewDocument(HWND{});
  // Names no real window; it only makes the sheet look open, with the seams above taking the
  // calls.
  a->sheets->window = HWND(7);
  auto put = [a](const char* k, bool on) {
    FeObj key_ = key(k), v;
    feMakeBool(&v, on);
    return objMeth(vwDocClass(), objmAttrPut, a, reinterpret_cast<intptr_t>(&key_), reinterpret_cast<intptr_t>(&v));
  };
  // The outline shows while either flag is on. The first write shows it, the second and third
  // change nothing because the other flag holds it, and the fourth hides it: four writes, two
  // calls.
  EXPECT_EQ(put("plotshow", true), 0);
  EXPECT_EQ(put("preview", true), 0);  // the page stays shown
  EXPECT_EQ(put("plotshow", false), 0);
  EXPECT_EQ(put("preview", false), 0);
  EXPECT_EQ(outlines, (std::vector<bool>{true, false}));
  EXPECT_EQ(put("alignplane", true), 0);
  EXPECT_TRUE(vwGetCurView()->flags & kViewStale);
  // Counted from the start of the test, so this also shows that the four outline writes
  // invalidated nothing.
  EXPECT_EQ(invalidated, 1);
  FeObj title = key("title"), text;
  ASSERT_EQ(feMakeString(&text, "x.kx6", 5), 0);
  EXPECT_EQ(objMeth(vwDocClass(), objmAttrPut, a, reinterpret_cast<intptr_t>(&title), reinterpret_cast<intptr_t>(&text)),
            0);
  feFree(&text);
  EXPECT_EQ(titles, 1);
  // The made-up handle is taken away before the fixture closes the document.
  a->sheets->window = HWND{};
}

// Closing a document twice, or the preferences document, frees nothing twice.
TEST_F(Docs, RemovingWhatIsNotListed) {
  Doc* a = vwNewDocument(HWND{});
  // The extra reference keeps the memory valid for the second removal. The first removal drops one
  // reference, and the second finds the document unlisted and drops none, which leaves 1.
  ++a->head.ref;  // as a script value would
  EXPECT_EQ(vwDocRemove(a), 0);
  EXPECT_EQ(vwDocRemove(a), 0);
  EXPECT_EQ(a->head.ref, 1);
  // The last reference is given up by hand, so the object has to be freed explicitly through its
  // class.
  --a->head.ref;
  objMeth(vwDocClass(), objmFree, a);
  Doc* prefs = vwGetDefaultDoc();
  EXPECT_EQ(vwDocRemove(prefs), 0);
  EXPECT_EQ(vwGetDefaultDoc(), prefs);
  EXPECT_EQ(vwGetDocList(), nullptr);
}

// The preferences document takes undo files too when it is made current.
TEST_F(Docs, ThePreferencesDocumentSharesNoUndoFile) {
  std::set<int> used;
  for (int i = 0; i < 4; ++i) vwNewDocument(HWND{});
  // The preferences document is not on the list and has to be added by itself.
  std::vector<Doc*> all{vwGetDefaultDoc()};
  for (Doc* d = vwGetDocList(); d; d = d->next) all.push_back(d);
  for (Doc* d : all) {
    if (d->undoNo[0] == kDocNoUndo) continue;
    for (int n : d->undoNo) EXPECT_TRUE(used.insert(n).second) << n;
  }
  // Six numbers are three full pairs, so the check above cannot pass merely because documents were
  // skipped.
  EXPECT_GE(used.size(), 6u);
}

TEST_F(Docs, AnUnreadablePreferencesFileStillGivesAModelAndASheet) {
  docFileSeams.read = [](Doc*, const char*, int32_t) { return static_cast<int>(errBadData); };
  Doc* prefs = vwGetDefaultDoc();
  EXPECT_TRUE(prefs->flags & kDocUntitled);
  EXPECT_NE(prefs->models, nullptr);
  EXPECT_NE(prefs->sheets, nullptr);
}

}  // namespace

namespace {

HWND sheetWindow() {
  // A static initialiser, so the window class is registered once per process, however many tests
  // ask for a window.
  static ATOM cls = usertest::registerLogging("docTestSheet");
  (void)cls;
  HWND w = CreateWindowExA(0, "docTestSheet", "sheet", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 120, 80, HWND{},
                           HMENU{}, HINSTANCE{}, nullptr);
  // Handles the messages that creation left waiting, so they do not turn up later in the test. The
  // caller destroys the window.
  usertest::drain();
  return w;
}

// A document with a model and `sheets` sheets, none with a window.
Doc* withSheets(int sheets) {
  Doc* d = vwDocNew();
  vwDocLink(d);
  Model* m = nullptr;
  vwNewModel(&m);
  // The model goes into the document before the sheets, whose draft views are made on it.
  vwModelStore(m, d);
  for (int i = 0; i < sheets; ++i) vwNewSheet(d, m, HWND{});
  return d;
}

TEST_F(Docs, MakingADocumentActiveNeedsASheetWindow) {
  static std::vector<HWND> raised;
  static std::vector<View*> activated;
  raised.clear();
  activated.clear();
  docUiSeams.activateWindow = [](HWND w) { raised.push_back(w); };
  vwSheetSeams.activateView = [](View* v) { activated.push_back(v); };
  Doc* d = withSheets(3);
  // No sheet has a window yet, so there is nothing to raise; a null document gives the same -1.
  EXPECT_EQ(vwDocMakeActive(d), -1);
  EXPECT_EQ(vwDocMakeActive(nullptr), -1);
  EXPECT_TRUE(raised.empty());
  Sheet* second = d->sheets->next;
  const HWND w{0x1234};
  // The first sheet stays without a window and the two after it get one. The document must pick
  // the second: the first in list order that has a window.
  vwSheetSeams.attachWindow(second, w);
  vwSheetSeams.attachWindow(second->next, HWND{0x5678});
  ASSERT_EQ(vwDocMakeActive(d), 0);
  EXPECT_EQ(raised, std::vector<HWND>{w});
  EXPECT_EQ(activated, std::vector<View*>{second->draftView});
  EXPECT_EQ(vwGetCurView(), second->draftView);
  EXPECT_EQ(vwGetCurDoc(), d);
}

TEST_F(Docs, TheSheetPortIsTheCurrentSheetsWindow) {
  gxtest::GxLayer layer;
  HWND w = sheetWindow();
  Doc* d = withSheets(1);
  vwSetCurView(d->sheets->draftView);
  EXPECT_FALSE(vwSetSheetPort());  // no window: the port stays as it is
  HWND now{};
  gxGetWindow(&now);
  EXPECT_FALSE(now);
  vwSheetSeams.attachWindow(d->sheets, w);
  // The return value is the port in force before the call: null here although w is now set, and w
  // on the next call.
  EXPECT_FALSE(vwSetSheetPort());
  gxGetWindow(&now);
  EXPECT_EQ(now, w);
  EXPECT_EQ(vwSetSheetPort(), w);
  // The port is cleared first so that it does not go on naming a destroyed window.
  gxSetWindow(HWND{});
  DestroyWindow(w);
}

// Pages of a document run through its sheets in order, each covering the
// pages the drawing side counts for it.
TEST_F(Docs, PrintedPagesAreFoundThroughTheSheets) {
  static std::vector<std::pair<Sheet*, int32_t>> printed;
  printed.clear();
  // Two pages for the first sheet and three for the other, so document pages 1 and 2 fall on the
  // first and 3 to 5 on the second.
  vwSheetSeams.pageCount = [](Sheet* s) { return s->doc && s == s->doc->sheets ? 2 : 3; };
  vwSheetSeams.printPage = [](Sheet* s, int32_t page, void*, void*) {
    printed.emplace_back(s, page);
    return 0;
  };
  Doc* d = withSheets(2);
  Sheet* first = d->sheets;
  Sheet* second = first->next;
  struct Case {
    void* data;
    int32_t page;
    int want;
    Sheet* sheet;
    int32_t within;
  } cases[] = {
      {d, 1, 0, first, 1},          {d, 2, 0, first, 2},          {d, 3, 0, second, 1},
      {d, 5, 0, second, 3},         {d, 6, kVwNoCurSheet, nullptr, 0}, {d, 0, kVwNoCurSheet, nullptr, 0},
      {second, 3, 0, second, 3},    {second, 4, kVwNoCurSheet, nullptr, 0},
      {d->models, 1, kVwNoCurSheet, nullptr, 0}, {nullptr, 1, kVwNoCurSheet, nullptr, 0},
  };
  for (const Case& c : cases) {
    printed.clear();
    EXPECT_EQ(vwPrintPage(nullptr, c.page, c.data, nullptr), c.want) << c.page;
    if (c.sheet) {
      ASSERT_EQ(printed.size(), 1u) << c.page;
      EXPECT_EQ(printed[0], std::make_pair(c.sheet, c.within)) << c.page;
    } else {
      EXPECT_TRUE(printed.empty()) << c.page;
    }
  }
}

TEST_F(Docs, StartUpInstallsThePrintHookAndRedrawCallbacksRegisterOnce) {
  static int (*hook)(void*, int32_t, void*, void*) = nullptr;
  hook = nullptr;
  docUiSeams.setPrintHook = [](int (*h)(void*, int32_t, void*, void*)) { hook = h; };
  objClassClose();  // vwInit registers the classes itself
  vwInit();
  EXPECT_EQ(hook, vwPrintPage);
  // A pair registers once; the arrays grow by five.
  static std::vector<int> calls;
  calls.clear();
  auto note = [](void* arg) { calls.push_back(static_cast<int>(reinterpret_cast<intptr_t>(arg))); };
  // Seven pairs go past the first five places, so the arrays must grow and keep their order. All
  // use one function and differ only in the argument, which makes the extra call with 3 a
  // duplicate.
  for (intptr_t i = 0; i < 7; ++i) vwAddRedraw(note, reinterpret_cast<void*>(i));
  vwAddRedraw(note, reinterpret_cast<void*>(3));
  vwRunRedraws();
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(Docs, CopiesTakeTheSourcesViewDefinitionsAndClosingFreesThem) {
  static std::vector<std::pair<Doc*, VDef*>> made;
  static std::vector<Doc*> freed;
  made.clear();
  freed.clear();
  docVdefSeams.initDoc = [](Doc* d, VDef* source) { made.emplace_back(d, source); };
  docVdefSeams.freeAll = [](Doc* d) { freed.push_back(d); };
  Doc* a = withSheets(1);
  a->vdefs = reinterpret_cast<VDef*>(a);  // any list will do: only passed on
  Doc* b = vwDocCopy(a);
  // One call in total, so making a itself asked for no definitions; only the copy did, with the
  // source's list.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0], std::make_pair(b, a->vdefs));
  // The pointer is not a real list and must be gone before the fixture closes a.
  a->vdefs = nullptr;
  // The copy is not yet on the list, and removal works on listed documents.
  vwDocLink(b);
  vwDocRemove(b);
  EXPECT_EQ(freed, std::vector<Doc*>{b});
  EXPECT_EQ(uNoOp(), 0);
}

}  // namespace
