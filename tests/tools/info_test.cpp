// The info palette: merging the selected objects' fields, the edit-object
// tool protocol, the apply functions, the menu hooks and "aDump".
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "classes/arc.h"
#include "classes/line.h"
#include "fe/string.h"
#include "fe/class.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/strlist.h"
#include "platform/testing.h"
#include "tests/kit/checker.h"
#include "tests/tools/tools_testing.h"
#include "tools/info.h"
#include "tools/sel.h"
#include "ui/menucmd.h"
#include "view/vwdrawop.h"
#include "view/vwevent.h"
#include "view/vwmodel.h"

namespace {

using tools_testing::Tools;

// A stand-in edit-object tool: records every message and keeps copies of the
// fields it was given.
struct ToolField {
  int32_t kind, editable;
  std::string name, text, list;
  InfoApplyFn apply;
  InfoParseFn parse;
  char valueKind;
};
// Written by toolMethod and read by the tests; SetUp replaces it, so no test sees messages of
// another. `open` is the answer given to objmInfoIsOpen.
struct ToolLog {
  std::vector<int32_t> messages;
  std::vector<ToolField> fields;
  std::string heading;
  bool open = true;
};
ToolLog toolLog;
// Only its address matters: it is what the tool hands out as its instance.
int toolInstance;

// The meaning of `a` and `b` depends on the message: for objmInfoNew `a` is where the instance
// pointer goes, for objmInfoText it is the text with its length in `b`, for objmInfoAddField it is
// the field record.
int32_t toolMethod(void*, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  // Other messages to the class are left out of the log, so tests can compare positions and counts
  // of the palette's own messages.
  if (msg < objmInfoNew || msg > objmInfoClose) return 0;
  toolLog.messages.push_back(msg);
  switch (msg) {
    case objmInfoNew: *reinterpret_cast<void**>(a) = &toolInstance; return 0;
    case objmInfoClear: toolLog.fields.clear(); return 0;
    case objmInfoText: toolLog.heading.assign(reinterpret_cast<const char*>(a), static_cast<size_t>(b)); return 0;
    case objmInfoIsOpen: return toolLog.open ? 1 : 0;
    case objmInfoAddField: {
      const auto* f = reinterpret_cast<const InfoToolField*>(a);
      // The strings are copied because the tests read them after the call has returned. A null
      // list becomes an empty string, since std::string must not be built from a null pointer.
      toolLog.fields.push_back({f->kind, f->editable, f->name, f->text, f->list ? f->list : "", f->apply, f->parse,
                                f->valueKind});
      return 0;
    }
    default: return 0;
  }
}

std::string logged;
// Appends rather than replaces, so a message written in several pieces can still be found as one
// text.
bool captureLog(const char* text, int32_t length) {
  logged.append(text, static_cast<size_t>(length));
  return true;
}

class Info : public Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    // Saved before the init and connect calls, so TearDown brings back the seams as they were
    // before any of them ran.
    savedObj = objSeams;
    hitRadInit();
    selInit();
    selConnect();
    infoConnect();
    toolLog = ToolLog{};
    logged.clear();
    logSeams.consoleWrite = captureLog;
    platform::testing::clearBeeps();
    platform::testing::clearAnswers();
    // The hooks count their calls and keep their last arguments. The arrow hook receives start and
    // then end, so end lies on top of the stack and is stored first.
    ASSERT_EQ(run("/nPoints 0 def /nArrows 0 def /lastPoints null def /lastStart null def /lastEnd null def "
                  "/aMenuShowPointsHook { /lastPoints exch def /nPoints nPoints 1 add def } def "
                  "/aMenuArrowHook { /lastEnd exch def /lastStart exch def /nArrows nArrows 1 add def } def"),
              0);
  }
  // Undoes SetUp from the inside out: the palette closes before the selection it follows, and the
  // base fixture goes last because the others still work on what it set up.
  void TearDown() override {
    infoClose();
    logSeams.consoleWrite = nullptr;
    logSeamsReset();
    selClose();
    selIdleSeamsReset();
    objSeams = savedObj;
    // Leaves a callable that does nothing instead of the selection's own idle function.
    vwSelIdleSeam.selIdle = [](int32_t) {};
    Tools::TearDown();
  }
  // Kept out of SetUp because the tests for the missing tool need the "getinfo" class to be
  // undefined.
  static void defineTool() { objClassDefD("getinfo", 0, toolMethod); }

  // Makes a line at z = 0 and puts it into the model's index, selecting it unless told otherwise;
  // the merge tests pass false because they list their objects by hand.
  GObj* stored(double x0, double y0, double x1, double y1, bool select = true) {
    const double p[3] = {x0, y0, 0}, q[3] = {x1, y1, 0};
    GObj* o = lineMake(p, q);
    sieveInsert(m->sieve, o);
    if (select) objSelect(o, 1);
    return o;
  }
  static double length(GObj* o) {
    double a[3], b[3];
    lineGetEnds(o, a, b);
    return PtDistance3(a, b);
  }
  // A choice field carries its choices behind its name, as in "pick;a;b;c", so a name also matches
  // when a ";" follows it. The pointer refers into toolLog.fields and goes stale when the tool is
  // cleared or given another field.
  static const ToolField* field(const std::string& name) {
    for (const ToolField& f : toolLog.fields)
      if (f.name == name || f.name.rfind(name + ";", 0) == 0) return &f;
    return nullptr;
  }
  // Plays the tool's part when the user confirms a text: it rebuilds the record from the copies
  // and calls the field's own apply function. The members follow InfoToolField's order, in which
  // the list comes after the two functions.
  static int apply(const ToolField& f, const char* text) {
    const InfoToolField rec{f.kind, f.editable, f.name.c_str(), f.text.c_str(), f.apply, f.parse, f.list.c_str(),
                            f.valueKind};
    return f.apply(&rec, text);
  }
  // How often each hook ran and what it was last given.
  std::string hooks() {
    // Gives five words in the order pushed: show-points calls, last value, arrow calls, last
    // start, last end. "2 true 2 false true" means that both hooks ran twice and that the end has
    // an arrowhead.
    EXPECT_EQ(run("nPoints 10 string cvs lastPoints 10 string cvs nArrows 10 string cvs lastStart 10 string cvs "
                  "lastEnd 10 string cvs"),
              0);
    std::string out;
    for (int i = 0; i < 5; ++i) {
      FeObj v;
      fePopOpStack(&v);
      const char* bytes;
      int32_t n = 0;
      feValString(&v, &bytes, &n);
      // Values come off the stack last first, so each is put in front of the text so far; the
      // bytes are copied here because feFree follows.
      out = std::string(bytes, static_cast<size_t>(n)) + (i ? " " : "") + out;
      feFree(&v);
    }
    return out;
  }

  ObjSeams savedObj{};
};

// ---- Merging by position ----------------------------------------------------------

// One object's listing: length fields in order (negative: a text field).
struct Listing {
  std::vector<std::pair<const char*, double>> lengths;
  bool locked = false;
};
struct MergeCase {
  const char* what;
  std::vector<Listing> objects;
  // Per entry of the list: valid, shown text ("" when empty), editable.
  std::vector<std::tuple<bool, const char*, int32_t>> expected;
};

// The first object fixes the number and order of the entries, and later objects can only narrow
// them: a differing value empties the text, a locked object makes the entry read-only, and another
// name at the same position invalidates it even if a third object matches again.
TEST_F(Info, FieldsMergeByPositionAcrossTheListedObjects) {
  const std::vector<MergeCase> cases = {
      {"equal lengths keep their text", {{{{"length", 1}}}, {{{"length", 1}}}}, {{true, "1", 1}}},
      {"different lengths: empty and editable", {{{{"length", 1}}}, {{{"length", 2}}}}, {{true, "", 1}}},
      {"a locked one makes it read-only", {{{{"length", 1}}}, {{{"length", 2}}, true}}, {{true, "", 0}}},
      {"locked after the text was emptied", {{{{"length", 1}}}, {{{"length", 2}}}, {{{"length", 3}}, true}},
       {{true, "", 0}}},
      {"another name invalidates for good",
       {{{{"a", 1}, {"b", 1}}}, {{{"x", 1}, {"b", 1}}}, {{{"a", 1}, {"b", 1}}}},
       {{false, "1", 1}, {true, "1", 1}}},
      {"the first object's trailing fields stay", {{{{"a", 1}, {"b", 2}}}, {{{"a", 1}}}},
       {{true, "1", 1}, {true, "2", 1}}},
      {"a later object's extra fields are ignored", {{{{"a", 1}}}, {{{"a", 1}, {"b", 2}}}}, {{true, "1", 1}}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the case would merge into the entries left by the previous one.
    infoListReset();
    std::vector<GObj*> objs;
    for (const Listing& l : c.objects) {
      GObj* o = stored(0, 0, 1, 0, false);
      // The fields below are still added as editable; the 0 expected for locked cases comes from
      // this flag alone.
      if (l.locked) o->flags |= kGobjLocked;
      infoListBegin(o);
      for (const auto& [name, value] : l.lengths) infoAddLength(name, value, 1);
      infoListEnd();
    }
    ASSERT_EQ(infoFieldCount(), static_cast<int32_t>(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const InfoField* f = infoFieldAt(static_cast<int32_t>(i));
      const auto& [valid, text, editable] = c.expected[i];
      EXPECT_EQ(f->valid, valid) << i;
      // Only the first character is compared, which keeps the table independent of how many
      // decimals a length shows. An invalid entry keeps its text, hence the "1" beside false.
      EXPECT_EQ(f->hasText ? f->text.substr(0, 1) : std::string(), std::string(text)) << i;
      EXPECT_EQ(f->editable, editable) << i;
    }
  }
  infoListReset();
}

// A text field and a length field under one name do not merge: their apply
// functions differ.
TEST_F(Info, AnotherApplyFunctionInvalidatesTheEntry) {
  GObj* a = stored(0, 0, 1, 0, false);
  GObj* b = stored(0, 0, 1, 0, false);
  infoListBegin(a);
  infoAddLength("size", 1, 1);
  infoListEnd();
  infoListBegin(b);
  infoAddText("size", "1", 1, 1);
  infoListEnd();
  EXPECT_FALSE(infoFieldAt(0)->valid);
  infoListReset();
}

TEST_F(Info, ChoiceTextsShowTheEntryOrAMark) {
  const struct {
    int32_t index;
    const char* text;
  } cases[] = {{0, "a"}, {2, "c"}, {3, "???"}, {5, "???"}, {-1, "c"}, {-3, "a"}, {-5, "   "}, {-254, "   "}};
  for (const auto& c : cases) {
    infoListReset();
    infoAddChoice("pick", c.index, 'I', 1, "a;b;c");
    ASSERT_EQ(infoFieldCount(), 1);
    EXPECT_EQ(infoFieldAt(0)->text, c.text) << c.index;
    EXPECT_EQ(infoFieldAt(0)->name, "pick;a;b;c");
    EXPECT_EQ(infoFieldAt(0)->type, kInfoChoice);
  }
  // Without a list: the number as a plain field.
  infoListReset();
  infoAddChoice("count", 7, 'I', 1, "");
  EXPECT_EQ(infoFieldAt(0)->type, kInfoPlain);
  EXPECT_EQ(infoFieldAt(0)->text, "7");
  infoListReset();
}

TEST_F(Info, ChoiceWithAnExtraEntryCarriesItsParserText) {
  // The extra index 2 splits the list: the name offers the entries before it, red and green, and
  // then More..., while the field's list keeps all three behind the index, padded to three
  // columns. Index 1 shows "green".
  const InfoChoiceMore more{"color", 1, 'S', 1, "red;green;blue", 2, nullptr, nullptr};
  infoAddChoiceMore(&more);
  ASSERT_EQ(infoFieldCount(), 1);
  const InfoField* f = infoFieldAt(0);
  EXPECT_EQ(f->type, kInfoChoiceMore);
  EXPECT_EQ(f->name, "color;More...;;red;green;More...");
  EXPECT_EQ(f->list, "  2;;More...;red;green;blue");
  EXPECT_EQ(f->text, "green");
  // An extra index outside the list gives a plain choice.
  infoListReset();
  infoAddChoiceMoreSeam("color", 1, 'S', 1, "red;green", -1);
  EXPECT_EQ(infoFieldAt(0)->type, kInfoChoice);
  infoListReset();
}

// ---- The tool protocol and applying -----------------------------------------------------

TEST_F(Info, TwoLinesShareTheirLengthAndTakeAnEditTogether) {
  defineTool();
  undoOn("info-undo");
  GObj* a = stored(0, 0, 1, 0);
  GObj* b = stored(0, 1, 2, 1);
  infoRefresh(true, nullptr);
  // The checks below index the second message and the last but one, so a shorter log must stop the
  // test here.
  ASSERT_GE(toolLog.messages.size(), 4u);
  EXPECT_EQ(toolLog.messages.front(), objmInfoNew);
  EXPECT_EQ(toolLog.messages[1], objmInfoClear);
  EXPECT_EQ(toolLog.messages[toolLog.messages.size() - 2], objmInfoShow);
  EXPECT_EQ(toolLog.messages.back(), objmInfoText);
  EXPECT_EQ(toolLog.heading.substr(0, 2), "2 ");
  EXPECT_EQ(toolLog.heading.substr(toolLog.heading.size() - 7), "objects");
  const ToolField* len = field("length");
  ASSERT_NE(len, nullptr);
  EXPECT_EQ(len->text, "");
  EXPECT_EQ(len->editable, 1);
  EXPECT_EQ(len->kind, 1);
  // Every sent entry became invalid.
  for (int32_t i = 0; i < infoFieldCount(); ++i) EXPECT_FALSE(infoFieldAt(i)->valid);

  // New objects wait in the deferred list; what is drawn records its state.
  aDrawDeferList();
  // Opens an undo step, so that the aUndo further down takes back this edit and not the creation
  // of the lines.
  ASSERT_EQ(run("aUndoStart"), 0);
  EXPECT_EQ(apply(*len, "2"), 0);
  // Only the first line really changes, from 1 to 2; the second was 2 long already and must come
  // through both the edit and the undo unchanged.
  EXPECT_NEAR(length(a), 2, 1e-9);
  EXPECT_NEAR(length(b), 2, 1e-9);
  // A text that does not parse beeps and changes nothing.
  EXPECT_NE(apply(*len, "2+"), 0);
  // One beep in all, so the accepted edit before it was silent.
  EXPECT_EQ(platform::testing::beepHistory().size(), 1u);
  EXPECT_NEAR(length(a), 2, 1e-9);
  // Undo brings both back.
  ASSERT_EQ(run("aUndoStart aUndo"), 0);
  EXPECT_NEAR(length(a), 1, 1e-9);
  EXPECT_NEAR(length(b), 2, 1e-9);
  undoOff();
}

// Text fields go through the group's attribute put: every selected object
// takes the typed text.
TEST_F(Info, ATextFieldPutsTheTextOnEverySelectedObject) {
  defineTool();
  GObj* a = stored(0, 0, 1, 0);
  GObj* b = stored(0, 1, 1, 1);
  // An assertion that returns early is allowed here because the lambda returns nothing; noteOf
  // below returns a string and so reports a missing attribute as "?".
  auto note = [](GObj* o, const char* text) {
    FeObj v;
    ASSERT_EQ(feMakeString(&v, text, static_cast<int32_t>(std::strlen(text))), 0);
    EXPECT_EQ(classes_testing::put(o, "@note", v), 0);
    feFree(&v);
  };
  auto noteOf = [](GObj* o) {
    FeObj k, v;
    feMakeNameX(&k, "@note");
    if (objAttrGet(o, &k, &v) != 0) return std::string("?");
    const char* bytes = nullptr;
    int32_t n = 0;
    feValString(&v, &bytes, &n);
    // The bytes belong to the value, so they are copied before it is freed.
    std::string out(bytes, static_cast<size_t>(n));
    feFree(&v);
    return out;
  };
  // Different notes make the merged field empty yet editable, so "hello" on both objects can only
  // come from the apply.
  note(a, "x");
  note(b, "y");
  infoRefresh(true, nullptr);
  const ToolField* f = field("@note");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->text, "");
  EXPECT_EQ(f->editable, 1);
  EXPECT_EQ(apply(*f, "hello"), 0);
  EXPECT_EQ(noteOf(a), "hello");
  EXPECT_EQ(noteOf(b), "hello");
}

TEST_F(Info, ALineAndAnArcMergeUnderTheMixedHeading) {
  defineTool();
  stored(0, 0, 1, 0);
  // The quarter circle of radius 2 about (1, 1), owned by the model's index.
  GObj* arc = objNew(arcClass());
  {
    auto* a = reinterpret_cast<ArcObj*>(arc);
    double c[3] = {1, 1, 0}, s[3] = {3, 1, 0}, e[3] = {1, 3, 0}, n[3] = {0, 0, 1};
    // The arc is filled in and reported as changed before it enters the index, so it is never
    // stored there with unset points.
    vertexSet(c, &a->centre);
    vertexSet(s, &a->start);
    vertexSet(e, &a->end);
    vertexSet(n, &a->fourth);
    arcSetNormal(a, n);
    objChanged(arc, 0);
  }
  sieveInsert(m->sieve, arc);
  objSelect(arc, 1);
  infoRefresh(true, nullptr);
  // With two kinds of object the heading has nothing between the count and "objects".
  EXPECT_EQ(toolLog.heading, "2 objects");
  // The shared header fields stay; the line's points do not match the arc's.
  EXPECT_NE(field("layer"), nullptr);
  // Another field of the arc stands at this position, so the entry became invalid, and invalid
  // entries are not sent to the tool.
  EXPECT_EQ(field("pt0.x"), nullptr);
}

TEST_F(Info, ChoicesApplyByTheirValueKind) {
  defineTool();
  GObj* a = stored(0, 0, 1, 0);
  infoRefresh(true, nullptr);
  EXPECT_EQ(toolLog.heading.substr(0, 2), "1 ");
  EXPECT_EQ(toolLog.heading.substr(toolLog.heading.size() - 6), "object");
  // 'B': a choice other than the first sets the flag.
  const ToolField* locked = field("locked");
  ASSERT_NE(locked, nullptr);
  EXPECT_EQ(locked->valueKind, 'B');
  // Choices match without regard to case: the field offers "locked".
  EXPECT_EQ(apply(*locked, "LOCKED"), 0);
  EXPECT_TRUE(a->flags & kGobjLocked);
  EXPECT_EQ(apply(*locked, "unlocked"), 0);
  EXPECT_FALSE(a->flags & kGobjLocked);
  // Not among the choices: a beep.
  EXPECT_NE(apply(*locked, "ajar"), 0);
  EXPECT_EQ(platform::testing::beepHistory().size(), 1u);

  // The extra entry of a 'T' field logs and applies index 0.
  infoListReset();
  const InfoChoiceMore more{"locked", 1, 'B', 2, "unlocked;locked", 1, nullptr, nullptr};
  infoAddChoiceMore(&more);
  const InfoField* f = infoFieldAt(0);
  EXPECT_EQ(f->name, "locked;More...;;unlocked;More...");
  // Built from the list entry because this field never went through the tool. The record borrows
  // the entry's strings, so the list may be reset only after the last apply.
  const InfoToolField rec{3, 1, f->name.c_str(), f->text.c_str(), f->apply, f->parse, f->list.c_str(), f->kind};
  // Set first so that applying index 0 has something to clear; otherwise the check below would
  // pass even if nothing was applied.
  a->flags |= kGobjLocked;
  EXPECT_EQ(f->apply(&rec, "more..."), 0);
  EXPECT_NE(logged.find("[INFO] More... Selected!\n"), std::string::npos);
  EXPECT_FALSE(a->flags & kGobjLocked);
  // List entry k gives index k.
  EXPECT_EQ(f->apply(&rec, "locked"), 0);
  EXPECT_TRUE(a->flags & kGobjLocked);
  infoListReset();
}

// ---- Menus and the missing tool -------------------------------------------------------

TEST_F(Info, MenuHooksRunOncePerChange) {
  GObj* a = stored(0, 0, 1, 0);
  infoIdle(0);
  EXPECT_EQ(hooks(), "1 false 1 false false");
  EXPECT_TRUE(vwMenuState() & 0x8);
  // The same selection again: nothing announced.
  infoIdle(0);
  infoIdle(0);
  EXPECT_EQ(hooks(), "1 false 1 false false");
  // Shown points and an end arrowhead each announce once.
  a->flags |= kGobjCtlPtsShown;
  *lineStyleWord(a) |= 0x8000;
  infoIdle(0);
  infoIdle(0);
  EXPECT_EQ(hooks(), "2 true 2 false true");
  // Bit 0x8 of the menu state follows the selection, so it must go once nothing is selected.
  objSelect(a, 0);
  infoIdle(0);
  EXPECT_FALSE(vwMenuState() & 0x8);
}

// defineTool is deliberately not called. The idle pass stays silent without a tool; only the
// explicit request to show the palette warns, and the next idle pass does not repeat it.
TEST_F(Info, WithoutTheToolOnlyAShowRequestWarns) {
  stored(0, 0, 1, 0);
  infoIdle(0);
  EXPECT_TRUE(platform::testing::transcript().empty());
  EXPECT_EQ(infoFieldCount(), 0);
  infoRefresh(true, nullptr);
  ASSERT_EQ(platform::testing::transcript().size(), 1u);
  EXPECT_NE(platform::testing::transcript()[0].text.find("There is no Edit Object Tool!"), std::string::npos);
  // The palette was to be shown: the list stays until a refresh that does not show it.
  infoIdle(0);
  EXPECT_EQ(infoFieldCount(), 0);
  EXPECT_EQ(platform::testing::transcript().size(), 1u);
}

TEST_F(Info, AClosedToolIsForgottenAndNotReopenedByTheUpkeep) {
  defineTool();
  stored(0, 0, 1, 0);
  infoRefresh(true, nullptr);
  toolLog.open = false;
  // Forgets the messages of the refresh, so that what is left comes from the idle pass alone.
  toolLog.messages.clear();
  infoIdle(0);
  ASSERT_GE(toolLog.messages.size(), 2u);
  EXPECT_EQ(toolLog.messages[0], objmInfoIsOpen);
  EXPECT_EQ(toolLog.messages[1], objmInfoClose);
  // Exactly the question and the close: an objmInfoNew after them would mean the palette had
  // opened itself again.
  EXPECT_EQ(toolLog.messages.size(), 2u);
  EXPECT_EQ(infoFieldCount(), 0);
}

// ---- "aDump" ---------------------------------------------------------------------------------

std::vector<std::string> dumped(const std::string& text) {
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(infoDumpWrite(f, text.data(), static_cast<int32_t>(text.size())), 0);
  // Besides going back to the start, this is the positioning C requires between writing to a
  // stream and reading from it.
  std::rewind(f);
  std::vector<std::string> lines;
  // Larger than the longest line tested, 101 characters and a newline, so each fgets returns one
  // whole line.
  char buf[2048];
  while (std::fgets(buf, sizeof buf, f)) lines.emplace_back(buf);
  std::fclose(f);
  return lines;
}

// In the second case the first record takes 51 columns and the second would reach 92, so the line
// ends after the first and "tail" joins the second. A record of 101 columns has no earlier break
// and stays whole; what follows it starts a new line.
TEST(InfoDump, LinesBreakAtTheLastSemicolonBeforeColumnEighty) {
  const std::string a(50, 'a'), b(40, 'b'), c(100, 'c');
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"short;record;", {"short;record;\n"}},
      {a + ";" + b + ";" + "tail", {a + ";\n", b + ";tail\n"}},
      // No earlier ";" on the line: nothing is cut there.
      {c + ";", {c + ";\n"}},
      {c + ";" + "x;", {c + ";\n", "x;\n"}},
      {"", {}},
  };
  for (const auto& k : cases) EXPECT_EQ(dumped(k.text), k.lines) << k.text;
}

TEST_F(Info, DumpWritesOneHeadingPerObject) {
  GObj* a = stored(0, 0, 1, 0);
  GObj* b = stored(0, 1, 1, 1);
  // The process id keeps test programs running at the same time from writing to one file.
  const std::string path =
      std::filesystem::temp_directory_path().string() + "/info-dump-" + std::to_string(::getpid()) + ".txt";
  ASSERT_EQ(run("/dumpfile (" + path + ") (w) file def"), 0);
  Group* g = nullptr;
  opGroup("selected", &g);
  FeObj file;
  ASSERT_EQ(run("dumpfile"), 0);
  fePopOpStack(&file);
  // The group writes two headings and the single object a third, so the first line's id must
  // appear twice in the file.
  EXPECT_EQ(aDump(&file, g), 0);
  EXPECT_EQ(aDump(&file, a), 0);
  FeObj notFile;
  feMakeInt(&notFile, 1);
  // Anything but a file is refused with a type error, and the count of three lines below shows
  // that it wrote nothing.
  EXPECT_EQ(aDump(&notFile, a), FE_TYPECHECK);
  feFree(&file);
  // Closing flushes the interpreter's buffer; without it the script could read an incomplete file.
  ASSERT_EQ(run("dumpfile closefile"), 0);
  grpFree(g);
  // Prints the number of lines and then the sorted ids of the lines that are headings. Three lines
  // and three ids together prove that the dump holds nothing else.
  const std::string script = "import re,sys\n"
                             "t=open(sys.argv[1]).read().splitlines()\n"
                             "ids=[int(m.group(1)) for l in t for m in [re.fullmatch(r'\\*\\*[^:]+:#(\\d+):',l)] if m]\n"
                             "print(len(t), ' '.join(map(str,sorted(ids))))\n";
  const checker::Run r = checker::python({"-c", script, path});
  KX_ASSERT_CHECKER(r);
  const std::string& out = r.out;
  // A heading shows only the low 24 bits of an id. Both sides are sorted, so the order in which
  // the group visits its objects does not matter.
  std::vector<uint32_t> ids = {a->id & 0xFFFFFF, b->id & 0xFFFFFF, a->id & 0xFFFFFF};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(out, "3 " + std::to_string(ids[0]) + " " + std::to_string(ids[1]) + " " +
                                  std::to_string(ids[2]) + "\n");
  std::filesystem::remove(path);
}

// ---- String lists ---------------------------------------------------------------------------

TEST(InfoStrList, SortOrdersEntriesByUnsignedBytes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"b;a;c", "a;b;c"}, {"Zed;apple;\xe9t\xe9;Apple", "Apple;Zed;apple;\xe9t\xe9"}, {"", ""}, {"x;;y", ";x;y"}};
  for (const auto& c : cases) {
    // The sort works in place, so it needs a writable copy rather than the literal.
    std::string s = c.in;
    strListSort(s.data());
    // The byte 0xe9 must come after every ASCII letter; compared as signed chars it would be
    // negative and come first. An empty entry sorts to the front, so "x;;y" becomes ";x;y".
    EXPECT_STREQ(s.c_str(), c.out);
  }
}

TEST_F(Info, CountPushesEveryNamedItem) {
  strListCount(
      [](void*, StrListItemFn item, void* sink) {
        item(sink, "one", 3);
        item(sink, "", 0);
        item(sink, "three", 5);
      },
      nullptr);
  // Three items are reported but the one of length 0 is not pushed, so two strings remain, "three"
  // on top.
  EXPECT_EQ(feStackDepth(feOperandStack), 2);
  ASSERT_EQ(run("(three) eq exch (one) eq and"), 0);
  EXPECT_EQ(fePopBool(), 1);
}

}  // namespace
