// Layers: the default table, hiding, deleting and defining layers with their
// events and view calls, the work-layer rules, the handle's keys, copies
// that keep numbers, and the plug-in services.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <string>
#include <vector>

#include "layer_testing.h"
#include "model/ctab.h"
#include "model_testing.h"

namespace {

using namespace layer_testing;

using Strings = std::vector<std::string>;

// Drives the layer module mostly through scripts, then compares what is left on the operand stack,
// in the views and events recorded in doc, and in the table entries. Every test starts from the
// default five layers with number 0 as the work layer, and later checks use those numbers
// directly. Where a test needs a certain state without events or redraws, it writes the attribute
// word straight into the entry. Strings on the stack print in parentheses, which the helper here
// adds to expected names. Steps within a test often build on each other, so their order matters.
std::string text(const char* s) { return "(" + std::string(s) + ")"; }

class LayerTest : public LayerModel {
 protected:
  // Runs the script on a clear stack: its result and what it left.
  int run(const char* script) {
    // Operands left by an earlier script would otherwise show up in modelOperands.
    feStackClear(feOperandStack);
    return feExecute(script);
  }
  // The entry has to exist; unlike name, this does not check for null.
  static uint32_t attrs(int32_t n) { return entry(n)->attrs; }
};

TEST_F(LayerTest, DefaultTableListsOnlyNamedLayersSorted) {
  EXPECT_EQ((Strings{name(0), name(1), name(2), name(3), name(4)}),
            (Strings{"Layer1", ".temp", "Construction", "Dimension", "Constraints"}));
  for (int32_t n = 0; n < 5; ++n) EXPECT_EQ(attrs(n), 0u);
  // Four of the five come back: .temp starts with a dot and is kept out of the list.
  ASSERT_EQ(run("false aListLayers"), 0);
  EXPECT_EQ(modelOperands(), (Strings{"(Constraints)", "(Construction)", "(Dimension)", "(Layer1)"}));

  // Decorated: hidden or visible, then the work layer or any other.
  ASSERT_EQ(aLayerHide("Dimension", 9, 1), 0);
  ASSERT_EQ(run("true aListLayers"), 0);
  // The literals are split after the two prefix bytes because C and D are hex digits and would be
  // taken into the escape before them. Dimension is hidden, so its first byte differs; Layer1 is
  // the work layer, so its second does.
  EXPECT_EQ(modelOperands(), (Strings{text("\x12\xCA" "Constraints"), text("\x12\xCA" "Construction"),
                                      text("\xCA\xCA" "Dimension"), text("\x12\xA5" "Layer1")}));
  ASSERT_EQ(run("false aListVisLayers"), 0);
  EXPECT_EQ(modelOperands(), (Strings{"(Constraints)", "(Construction)", "(Layer1)"}));

  doc.present = false;
  EXPECT_EQ(run("false aListLayers"), FE_UNDEFINED);
}

TEST_F(LayerTest, EmptyTableHasNoEntries) {
  NamedTbl* empty = layerTblNew(0);
  EXPECT_EQ(empty->count, 0);
  EXPECT_EQ(empty->keyFn, objLayerNo);
  layerTblFree(empty);
}

TEST_F(LayerTest, LongNamesAreCutInTheList) {
  const std::string long90(90, 'x');
  ASSERT_EQ(aLayerDefine(long90.c_str(), 90), 0);
  ASSERT_EQ(run("true aListVisLayers"), 0);
  const Strings listed = modelOperands();
  ASSERT_EQ(listed.size(), 5u);
  // The 90 characters are cut to 78, which with the two prefix bytes makes 80.
  EXPECT_EQ(listed.back(), text(("\x12\xCA" + std::string(78, 'x')).c_str()));
}

TEST_F(LayerTest, HidingAndShowingRedrawsFlagsAndDeselects) {
  GObj* a = put(3, 1);
  GObj* b = put(3, 2);
  GObj* other = put(2, 3);
  ASSERT_EQ(run("(Dimension) 1 aLayerHide"), 0);
  EXPECT_TRUE(a->flags & kGobjHidden);
  EXPECT_TRUE(b->flags & kGobjHidden);
  EXPECT_FALSE(other->flags & kGobjHidden);
  // One redraw covers the whole layer, and the two objects are deselected as one group.
  EXPECT_EQ(doc.views, (Strings{"draw 3 1", "deselect 2"}));
  EXPECT_EQ(doc.events, std::vector<int32_t>{kEvLayerChanged});
  EXPECT_EQ(layerNoQuery(1, 3), -1);

  // Hiding a hidden layer does nothing at all; showing redraws in copy mode.
  doc.views.clear();
  doc.events.clear();
  ASSERT_EQ(run("(Dimension) 1 aLayerHide"), 0);
  EXPECT_TRUE(doc.views.empty());
  EXPECT_TRUE(doc.events.empty());
  ASSERT_EQ(run("(Dimension) 0 aLayerHide"), 0);
  EXPECT_FALSE(a->flags & kGobjHidden);
  EXPECT_EQ(doc.views, Strings{"draw 3 0"});
  ASSERT_EQ(run("(Dimension) 0 aLayerHide"), 0);
  // Two calls to show the layer give one event, since the second finds it visible already.
  EXPECT_EQ(doc.events, std::vector<int32_t>{kEvLayerChanged});

  // Any mode that could hide refuses the work layer.
  EXPECT_EQ(run("(Layer1) 1 aLayerHide"), errCannotHideWorkLayer);
  EXPECT_EQ(run("(Layer1) 2 aLayerHide"), errCannotHideWorkLayer);
  EXPECT_EQ(run("(Layer1) 0 aLayerHide"), 0);
  EXPECT_EQ(run("(Nowhere) 1 aLayerHide"), errNotFound);
}

TEST_F(LayerTest, DeletedEntryIsReusedWithItsAttributesUntilDefined) {
  // Each put uses up the layer handle, so dup keeps one for the next.
  ASSERT_EQ(run("(Construction) aFindNamedLayer dup /colorno 5 put dup /linewidth 3 put /linefontno 9 put"), 0);
  ASSERT_EQ(aLayerHide("Construction", 12, 1), 0);
  const uint32_t before = attrs(2);
  EXPECT_EQ(before, layerAttrWord(kLayerHidden, 5, 3, 9));
  doc.events.clear();
  ASSERT_EQ(run("(Construction) aLayerDelete"), 0);
  EXPECT_EQ(name(2), "");
  EXPECT_EQ(doc.events, std::vector<int32_t>{kEvLayerDeleted});
  // aFindNamedLayer makes a layer that is not there yet, here in the freed entry 2, so Walls
  // starts out hidden with colour 5.
  ASSERT_EQ(run("(Walls) aFindNamedLayer /colorno get"), 0);
  EXPECT_EQ(name(2), "Walls");
  EXPECT_EQ(attrs(2), before);
  EXPECT_EQ(modelOperands(), Strings{"5"});

  // Defining takes the work layer's attributes over whatever the entry held.
  ASSERT_EQ(run("(Walls) aLayerDelete"), 0);
  doc.events.clear();
  // Work layer 0 gets values unlike the old 5, 3 and 9, so the check shows that Roof took its
  // attributes and lost the hidden flag.
  const_cast<LayerEntry*>(entry(0))->attrs = layerAttrWord(0, 4, 1, 2);
  ASSERT_EQ(run("(Roof) aLayerDefine"), 0);
  EXPECT_EQ(name(2), "Roof");
  EXPECT_EQ(attrs(2), layerAttrWord(0, 4, 1, 2));
  EXPECT_EQ(doc.events, std::vector<int32_t>{kEvLayerDefined});
}

TEST_F(LayerTest, DeletingLeavesLockedObjectsAndRefusesTheWorkLayer) {
  GObj* kept = put(3, 1);
  put(3, 2);
  put(2, 3);
  kept->flags |= kGobjLocked;
  // Drops whatever was sent before, so that only the messages of the deletion are counted.
  world.sent.clear();
  ASSERT_EQ(run("(Dimension) aLayerDelete"), 0);
  int32_t deletes = 0;
  for (const Sent& s : world.sent) deletes += s.msg == objmDelete ? 1 : 0;
  EXPECT_EQ(deletes, 1);  // only the unlocked object of the layer
  EXPECT_EQ(kept->layer, 3);
  EXPECT_EQ(run("(Layer1) aLayerDelete"), errCannotDeleteWorkLayer);
}

TEST_F(LayerTest, RefusedNamesAndWorkLayerRules) {
  struct Case {
    const char* script;
    int result;
  };
  // All rows share one table. The last hides Dimension, which the flag check after the loop relies
  // on, and layer1 and LAYER1 clash with Layer1 because names are compared without regard to case.
  const Case cases[] = {
      {"(.hidden) aLayerDefine", errBadName},
      {"() aLayerDefine", errBadName},
      {"(layer1) aLayerDefine", errNameExists},
      {"(Dimension) (.x) aLayerRename", errBadName},
      {"(Dimension) () aLayerRename", errBadName},
      {"(Dimension) (LAYER1) aLayerRename", errNameExists},
      {"(Nowhere) (Else) aLayerRename", errNotFound},
      {"(Dimension) aFindNamedLayer /name (Construction) put", errNameExists},
      {"(Dimension) aFindNamedLayer /name () put", errNameExists},
      {"(Dimension) aFindNamedLayer /visible false put", 0},  // logged and ignored
      {"(Dimension) aFindNamedLayer /nosuch 1 put", 0},
      {"(Dimension) aFindNamedLayer /nosuch get", 281},
      {"(Nowhere) aSetWorkLayer2", errNotFound},
      {"(Nowhere) aLayer", errNotFound},
      {"(Dimension) 1 aLayerHide (Dimension) aSetWorkLayer2", errCannotSetWorkLayer},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.result) << c.script;
  EXPECT_EQ(name(3), "Dimension");
  EXPECT_EQ(layerAttrFlags(attrs(3)), kLayerHidden);  // /visible put changed nothing

  // Renaming changes the name in place, so the number stays 3, and a hidden layer can be renamed
  // too.
  ASSERT_EQ(run("(Dimension) (Dims) aLayerRename (Dims) aLayerNumber"), 0);
  EXPECT_EQ(modelOperands(), Strings{"3"});
}

TEST_F(LayerTest, WorkLayerSetsTheDefaultStyleAndIsReplacedWhenHidden) {
  // The temporary arrays live until the end of the statement, long enough for makeLine to read
  // them. TearDown frees the object.
  doc.defaultObject = &makeLine(world.gobject, std::array<double, 3>{}.data(), std::array<double, 3>{}.data(), 0)->g;
  const_cast<LayerEntry*>(entry(3))->attrs = layerAttrWord(0, 6, 2, 40);
  ASSERT_EQ(run("(Dimension) aSetWorkLayer2"), 0);
  EXPECT_EQ(doc.work, 3);
  EXPECT_EQ(doc.defaultObject->layer, 3);
  EXPECT_EQ(doc.defaultObject->color, 6);
  // The pen goes above the low five bits, which take the font modulo 32: 2 * 32 + 8 = 72 for pen 2
  // and font 40.
  EXPECT_EQ(doc.defaultObject->style, 2 * 32 + (40 & 31));
  // A change through the handle of the work layer refreshes the default style.
  ASSERT_EQ(run("aCurLayer /colorno 7 put"), 0);
  EXPECT_EQ(doc.defaultObject->color, 7);
  // The default-style object may not go on a hidden layer.
  ASSERT_EQ(aLayerHide("Construction", 12, 1), 0);
  EXPECT_EQ(layerNoSet(doc.defaultObject, 2, 0), errCannotHideWorkLayer);
  EXPECT_EQ(doc.defaultObject->layer, 3);

  // A hidden or missing work layer gives way to the first named layer
  // without the hidden or keep-out bits.
  const_cast<LayerEntry*>(entry(0))->attrs = layerAttrWord(kLayerNotSubstitute, 0, 0, 0);
  // Now Layer1 is kept out, .temp is internal, and Construction and Dimension are hidden, which
  // leaves Constraints, number 4, as the new work layer.
  const_cast<LayerEntry*>(entry(3))->attrs |= kLayerHidden;
  ASSERT_EQ(run("aCurLayer /name get"), 0);
  EXPECT_EQ(modelOperands(), Strings{"(Constraints)"});
  EXPECT_EQ(doc.work, 4);
  doc.present = false;
  ASSERT_EQ(run("aCurLayer /layer get"), errNoDoc);
  EXPECT_EQ(layerNoSetStyle(doc.defaultObject, 1), errBadLayer);
}

TEST_F(LayerTest, GroupsMoveTogetherAndHiddenLayersDamageFirst) {
  GObj* a = put(0, 1);
  GObj* b = put(0, 2);
  grpBegin();
  grpAdd(a);
  grpAdd(b);
  Group* g = grpEnd();
  // The reference keeps the group alive through the calls below and is given back at the end.
  objRef(g);
  ASSERT_EQ(aLayerHide("Dimension", 9, 1), 0);
  // The members become hidden on moving to a hidden layer and are shown again on moving to
  // Constraints, so the flag follows the layer.
  EXPECT_EQ(layerNoSet(g, 3, 1), 0);
  EXPECT_EQ(a->layer, 3);
  EXPECT_TRUE(b->flags & kGobjHidden);
  EXPECT_EQ(layerNoSet(g, 4, 0), 0);
  EXPECT_FALSE(a->flags & kGobjHidden);
  ASSERT_EQ(run("(Constraints) aLayer"), 0);
  int32_t count = 0;
  // The group is read straight off the stack, so this has to come before another run clears it.
  grpCount(static_cast<Group*>(feStackPeek(feOperandStack, 0)->inst), &count);
  EXPECT_EQ(count, 2);
  objDeRef(&g);
}

TEST_F(LayerTest, CopyKeepsEveryNumberAcrossFreedEntries) {
  ASSERT_EQ(run("(Construction) aLayerDelete"), 0);
  const_cast<LayerEntry*>(entry(1))->attrs = layerAttrWord(1, 2, 3, 4);
  const_cast<LayerEntry*>(entry(2))->attrs = layerAttrWord(0, 9, 0, 0);
  NamedTbl* copy = layerTblCopy(doc.table);
  ASSERT_EQ(copy->count, 5);
  // The freed entry 2 is compared too: if the copy left it out, Dimension and Constraints would
  // move down to 2 and 3.
  for (int32_t n = 0; n < 5; ++n) {
    EXPECT_EQ(std::string(layerEntry(copy, n)->head.name), name(n)) << n;
    EXPECT_EQ(layerEntry(copy, n)->attrs, attrs(n)) << n;
  }
  // The freed entry stays the one a new layer takes.
  int32_t made = -1;
  // The 1 asks for the name to be made, and it goes into the freed entry 2 rather than a new entry
  // 5.
  ASSERT_EQ(tblName2Num(copy, "Fresh", 5, 1, &made), 0);
  EXPECT_EQ(made, 2);
  layerTblFree(copy);
}

TEST_F(LayerTest, TableMapCreatesMissingNamesInTheTarget) {
  NamedTbl* other = layerTblNew(0);
  tblAdd(other, "Dimension", 9);
  ASSERT_EQ(run("(Construction) aLayerDelete"), 0);
  int32_t* map = nullptr;
  int32_t count = 0;
  ASSERT_EQ(layerTblMap(doc.table, other, &map, &count), 0);
  ASSERT_EQ(count, 5);
  // Dimension finds number 0 in the target; Layer1, .temp and Constraints are added as 1, 2 and 3.
  // The freed entry 2 maps to 0, the same value as Dimension's.
  EXPECT_EQ((std::vector<int32_t>(map, map + count)), (std::vector<int32_t>{1, 2, 0, 0, 3}));
  EXPECT_EQ(std::string(layerEntry(other, 1)->head.name), "Layer1");
  // The map belongs to the caller.
  delete[] map;
  layerTblFree(other);
}

TEST_F(LayerTest, PluginServicesReadTheCurrentTable) {
  const_cast<LayerEntry*>(entry(3))->attrs = layerAttrWord(1, 2, 3, 4);
  int32_t flags, color, pen, font;
  ASSERT_EQ(LayerDataGet(3, &flags, &color, &pen, &font), 0);
  EXPECT_EQ((std::vector<int32_t>{flags, color, pen, font}), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(LayerDataGet(5, &flags, &color, &pen, &font), -1);
  EXPECT_EQ(LayersCount(), 5);
  EXPECT_EQ(LayerNameToId("dimension", 9), 3);
  EXPECT_EQ(LayerNameToId("Gone", 4), errNotFound);
  const char* s = nullptr;
  int32_t n = 0;
  ASSERT_EQ(LayerIdToName(4, &s, &n), 0);
  EXPECT_EQ(std::string(s, static_cast<size_t>(n)), "Constraints");
  // 7 is neither answer, so it shows whether the flag was written.
  int32_t visible = 7;
  EXPECT_EQ(aLayerGet(3, &s, &visible), 1);
  EXPECT_EQ(std::string(s), "Dimension");
  EXPECT_EQ(visible, 0);
  visible = 7;
  EXPECT_EQ(aLayerGet(1, &s, &visible), 1);  // internal: no name, flag untouched
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(visible, 7);
  EXPECT_EQ(aLayerGet(9, &s, &visible), 0);
  EXPECT_EQ(layerLookup("Extra", 1), 5);
  EXPECT_EQ(layerLookup("Other", 0), errNotFound);
  EXPECT_EQ(getCurLayerNo(), 0);
  EXPECT_EQ((std::vector<int32_t>{layerNoQuery(2, 3), layerNoQuery(3, 3), layerNoQuery(4, 3), layerNoQuery(4, 9)}),
            (std::vector<int32_t>{0, 3, 0, -1}));
  EXPECT_EQ(layerQuery(3, "Constraints", 11), 4);
  doc.present = false;
  int32_t shown = 0;
  EXPECT_EQ(objLayerVisible(put(0), &shown), errNoDoc);
}

TEST_F(LayerTest, ListHelpersAndMatching) {
  struct Case {
    const char* script;
    Strings stack;
  };
  // The first two bytes of a longer element are skipped, so xxWalls matches Walls at index 1 while
  // plain Walls is compared as lls. A one-letter element is compared whole.
  const Case cases[] = {
      {"(\x12\xA5Name) aStripName", {"(Name)"}},
      {"(Walls) [(xxRoof) (xxWalls)] aLayerFind", {"1", "true"}},
      {"(W) [(W) (xxW)] aLayerFind", {"0", "true"}},
      {"(Walls) [(Walls)] aLayerFind", {"false"}},
      {"(Walls) 5 aLayerFind", {"false"}},  // not an array: never found
      {"(b) [(a) 5] aLayerFind", {"false"}},
      {"(a) [(a) 5] aLayerFind", {"0", "true"}},  // found before the bad element
  };
  for (const Case& c : cases) {
    run(c.script);
    EXPECT_EQ(modelOperands(), c.stack) << c.script;
  }
  EXPECT_EQ(run("aStartClumpElementLayerHide"), 0);
  EXPECT_EQ(layerClumpHideOn(), 1);
  EXPECT_EQ(run("aEndClumpElementLayerHide"), 0);
  EXPECT_EQ(layerClumpHideOn(), 0);
}

// The info palette's layer choices: the user's layers only, while the
// document holds internal ones (".temp", one made by a tool) and a freed entry.
TEST_F(LayerTest, TheInfoPalettesLayerChoicesLeaveOutInternalLayers) {
  ASSERT_EQ(layerLookup(".temp", 0), 1);
  ASSERT_GE(layerLookup(".scratch", 1), 0);
  ASSERT_EQ(layerDelete("Dimension", 9), 0);
  // Static, so the callback below needs no capture.
  static std::string choices;
  static int32_t index;
  objSeams.infoAddChoice = [](const char* name, int32_t at, char, int32_t, const char* list) {
    if (std::string(name) == "layer") choices = list, index = at;
  };
  choices.clear();
  objInfoFields(put(2), 0x04);
  EXPECT_EQ(choices, "Layer1;Construction;Constraints");
  // The index counts places in the list: Construction is layer 2 but choice 1.
  EXPECT_EQ(index, 1);
  // An object on an internal layer shows no choice of it (past the list).
  objInfoFields(put(1), 0x04);
  EXPECT_EQ(choices, "Layer1;Construction;Constraints");
  EXPECT_EQ(index, 3);
  doc.present = false;
  EXPECT_EQ(objSeams.layerNames(), nullptr);
}

// A plug-in built by a C compiler against the exported headers.
TEST_F(LayerTest, CPluginFindsColoursAndLayers) {
  ColorTable* colours = ctabNew();
  ctabSetCur(colours);
  const_cast<LayerEntry*>(entry(3))->attrs = layerAttrWord(0, 12, 0, 0);
  // RTLD_NOW resolves every undefined symbol at load, so a missing export fails here with a
  // message instead of at the call.
  void* lib = dlopen(kxPath(KX_TEST_BIN_DIR, "/kx_colour_plugin.so"), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  using RunFn = int (*)(int32_t*);
  auto run = reinterpret_cast<RunFn>(dlsym(lib, "kxColourPluginRun"));
  ASSERT_NE(run, nullptr);
  int32_t results[6] = {};
  EXPECT_EQ(run(results), 0);
  EXPECT_EQ((std::vector<int32_t>(results, results + 6)), (std::vector<int32_t>{26214, 23, 40, 6, 12, 3}));
  dlclose(lib);
  ctabFree(colours);
  ctabClose();
}

}  // namespace
