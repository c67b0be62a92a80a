// The drawing tools of the shipped scripts in the real program without a
// display: the program opens a document, scripted input picks tools by key
// and clicks and drags in the sheet, and "q" runs the row's checks, which
// write one verdict a line.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/scripts/script_steps.h"

namespace {

using script_steps::Step;

class DrawingTools : public script_steps::ScriptSteps {};

// The row's setup is the default snap letters.
using ToolCase = script_steps::StepCase;

// Each row draws with the tools as a user would and checks the geometry the
// snaps promise.
TEST_F(DrawingTools, EachToolMakesWhatItsSnapsPromise) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::vector<ToolCase> cases = {
      {"a line from a snapped end shares it", "e",
       key('l') + click({40, 40}) + click({140, 40}) + drag({140, 120}, {143, 42}),
       R"(kxLines dup length 2 eq (two lines) kxCheck
          dup length 2 eq { aload pop kxShareEnd } { pop false } ifelse (the end is shared exactly) kxCheck
          kxAllCount 2 eq (no start point left) kxCheck)"},
      {"a centre-point circle on a midpoint", "m",
       key('l') + click({40, 40}) + click({140, 40}) + key('c') + drag({91, 41}, {130, 90}),
       R"(kxLines 0 get dup /pt0 get exch /pt1 get kxMid
          /(arc) kxOf dup length 1 eq (one circle) kxCheck
          0 get /ctrpt get kxNear (centred on the midpoint) kxCheck)"},
      {"a three-point arc passes its snapped points", "e",
       key('l') + click({40, 40}) + click({140, 60}) + click({60, 140}) + click({160, 160}) + key('a') +
           click({42, 41}) + click({142, 61}) + click({62, 141}),
       R"(/(arc) kxOf dup length 1 eq (one arc) kxCheck 0 get /kxArc exch def
          /kxR kxArc /radius get def /kxC kxArc /ctrpt get def
          [ kxLines { dup /pt0 get exch /pt1 get } forall ] 0 exch { kxC kxDist kxR sub abs 1e-9 lt { 1 add } if } forall
          3 eq (through the three ends) kxCheck)"},
      {"a tangent arc goes on from the lines' end", "e",
       key('n') + click({40, 40}) + click({140, 40}) + click({140, 100}) + key('t') + click({200, 160}),
       R"(/(arc) kxOf dup length 1 eq (one arc) kxCheck 0 get /kxArc exch def
          false kxLines { kxArc kxShareEnd or } forall (it starts where the lines ended) kxCheck
          kxLines length 2 eq (the lines are kept) kxCheck)"},
      {"an ellipse by diagonal has that frame", "e",
       key('l') + click({40, 40}) + click({160, 120}) + key('e') + drag({41, 41}, {161, 121}),
       R"(/(ellipse) kxOf dup length 1 eq (one ellipse) kxCheck 0 get /kxE exch def
          kxLines 0 get dup /pt0 get /kxA exch def /pt1 get /kxB exch def
          kxE /center get kxA kxB kxMid kxNear (centred in the frame) kxCheck
          kxE /length1 get kxB 0 get kxA 0 get sub abs sub abs 1e-9 lt
          kxE /length2 get kxB 1 get kxA 1 get sub abs sub abs 1e-9 lt and (its axes span the diagonal) kxCheck)"},
      {"four clicks and a double click make four lines end to end", "e",
       key('n') + click({40, 40}) + click({140, 40}) + click({140, 140}) + click({60, 140}) + move({60, 200}) +
           "down left\nup left\ndown left\nup left\n" + pause(600),
       R"(kxLines length 4 eq (four lines) kxCheck
          kxAllCount 4 eq (no start point left) kxCheck
          0 kxLines { /kxO exch def kxLines { dup kxO ne { kxO exch kxShareEnd { 1 add } if } { pop } ifelse } forall } forall
          6 eq (three joints, each counted from both sides) kxCheck)"},
      // With every snap on, a point on the side lies nearer than the corner.
      {"a double click near the first corner closes the outline on it", "emciqoga",
       key('n') + click({40, 40}) + click({140, 40}) + click({140, 140}) + click({40, 140}) + move({42, 41}) +
           "down left\nup left\ndown left\nup left\n" + pause(600),
       R"(kxLines length 4 eq (four lines) kxCheck
          0 kxLines { /kxO exch def kxLines { dup kxO ne { kxO exch kxShareEnd { 1 add } if } { pop } ifelse } forall } forall
          8 eq (four joints, the last on the first corner) kxCheck)"},
      {"a point survives deselection", "e", key('p') + click({80, 80}),
       R"(/(point) kxOf length 1 eq (one point) kxCheck
          aSelected 0 aSelect aAll 1 aSelect aAll 0 aSelect /(point) kxOf length 1 eq (kept when deselected) kxCheck)"},
      {"Esc after a line's first click", "e", key('l') + click({40, 40}) + "key escape\n" + pause(300),
       R"(kxAllCount 0 eq (no object) kxCheck
          tlTool 20 eq (the select tool) kxCheck
          aDrawMenu [ 1 /check ] aget (select checked) kxCheck
          aDrawMenu [ 3 /check ] aget not (line not checked) kxCheck)"},
      {"Delete removes the selection, typed values go to the input palette", "e",
       key('l') + click({40, 40}) + click({140, 40}) + "key delete\n" + pause(300) + "type 1.5-z\n" + pause(300),
       R"(kxAllCount 0 eq (the new line is gone) kxCheck
          kxTyped /(1.5-z) eq (the typed characters, letters too) kxCheck)"},
      {"a wheel step keeps the point under the pointer", "e",
       move({150, 110}) + key('w') + "wheel 120\n" + pause(300),
       R"(kxSheetPt aload pop aSheetToScreen kxAt 1 get sub abs 1 le exch kxAt 0 get sub abs 1 le and
          (under the pointer within a pixel) kxCheck
          1000.0 0.0 aSheetToScreen pop 0.0 0.0 aSheetToScreen pop sub 1000 div kxSx div 1.25 sub abs 0.01 lt
          (zoomed in by 1.25) kxCheck)"},
  };
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out =
        run(std::string("/kxSnaps { /kxSnapString /(") + c.setup + ") store } def\n/kxChecks {\n" + c.checks + "\n} def\n", c.input);
    script_steps::expectAllOk(out, log());
  }
}

}  // namespace

namespace {

// A first drawing session as a draftsman meets it: the page, the
// selection, Esc, prompts. The row's setup runs right after the document
// is made.
class DraftsmanSession : public script_steps::ScriptSteps {
 protected:
  // Each case's input, then its checks, with no snap shown.
  void runCases(const std::vector<script_steps::StepCase>& cases) {
    for (const script_steps::StepCase& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string out = run(std::string("/kxSnaps { /kxSnapString /() store } def\n/kxChecks {\n") + c.checks +
                                      "\n} def\n",
                                  c.input);
      script_steps::expectAllOk(out, log());
    }
  }
};

// Screen boxes as [left top right bottom], the page's from its plot bounds.
const char kBoxes[] = R"(
/kxBox { /kxY1 exch def /kxX1 exch def /kxY0 exch def /kxX0 exch def
  kxX0 kxX1 2 copy gt { exch } if /kxBR exch def /kxBL exch def
  kxY0 kxY1 2 copy gt { exch } if /kxBB exch def /kxBT exch def [ kxBL kxBT kxBR kxBB ] } def
/kxSameBox { true 0 1 3 { 3 index 1 index get 3 index 3 -1 roll get eq and } for 3 1 roll pop pop } def
/kxPageBox { aCurSheet /plotbounds get aload pop aSheetToScreen 4 2 roll aSheetToScreen kxBox } def
/kxWindowBox { aSheetShown } def
% inner outer margin -- bool: inner lies inside outer, at least margin from its edges.
/kxInside { /kxM exch def /kxO exch def /kxI exch def
  kxI 0 get kxO 0 get sub kxM ge kxI 1 get kxO 1 get sub kxM ge and
  kxO 2 get kxI 2 get sub kxM ge and kxO 3 get kxI 3 get sub kxM ge and } def
% a b k -- bool: the boxes' centres are within a pixel along coordinate k (0 across, 1 down).
/kxCentred { /kxK exch def 2 { dup kxK get exch kxK 2 add get add exch } repeat sub abs 2 le } def
/kxWidth { dup 2 get exch 0 get sub } def
/kxHeight { dup 3 get exch 1 get sub } def
% The screen box of the drawing's objects.
/kxDrawnBox { kxLines 0 get dup /pt0 get aWorldToScreen aload pop pop 3 -1 roll /pt1 get aWorldToScreen aload pop pop kxBox } def
)";

TEST_F(DraftsmanSession, ThePageIsInViewAndZoomsKeepIt) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::vector<script_steps::StepCase> cases = {
      {"a new document shows its whole page, centred", "", "",
       R"(kxPageBox kxWindowBox 1 kxInside (the page inside the window) kxCheck
          kxPageBox kxWindowBox 0 kxCentred (centred across within a pixel) kxCheck
          kxPageBox kxWindowBox 1 kxCentred (centred down within a pixel) kxCheck
          kxPageBox kxHeight kxWindowBox kxHeight div 0.85 ge
          kxPageBox kxWidth kxWindowBox kxWidth div 0.85 ge or (the page fills the window one way) kxCheck)"},
      {"Zoom All leaves a margin of a few percent", "",
       key('l') + click({40, 40}) + click({300, 200}),
       R"(aZoomAll kxDrawnBox kxWindowBox kxWindowBox kxHeight 0.02 mul kxInside (the line clear of the edges) kxCheck
          kxDrawnBox kxWidth kxWindowBox kxWidth div 0.85 ge
          kxDrawnBox kxHeight kxWindowBox kxHeight div 0.85 ge or (the line fills the window one way) kxCheck)"},
      {"Show Page keeps the scale", "", "",
       R"(kxPageBox aShowPageToggle kxPageBox kxSameBox (the page where it was when shown) kxCheck
          kxPageBox aShowPageToggle kxPageBox kxSameBox (and when hidden again) kxCheck)"},
  };
  for (const script_steps::StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = run(std::string("/kxUnitZoom { } def /kxSnaps { ") + c.setup + " } def\n" + kBoxes + "/kxChecks {\n" +
                                    c.checks + "\n} def\n",
                                c.input);
    script_steps::expectAllOk(out, log());
  }
}

// The selection after each command is what that command made.

// The selection after each command is what that command made. The row's
// setup sets the snaps.
TEST_F(DraftsmanSession, TheSelectionIsWhatTheLastCommandMade) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const char* selPrelude = R"(
/kxSel { aSelected dup aCount } def
/kxSelAll { /kxCls exch def true aSelected { kxCls aObjInClass and } forall } def
)";
  const std::vector<script_steps::StepCase> cases = {
      {"three lines: only the last is selected", "/kxSnapString /() store",
       key('l') + click({40, 40}) + click({140, 40}) + click({40, 80}) + click({140, 80}) + click({40, 120}) +
           click({140, 120}),
       R"(kxLines length 3 eq (three lines) kxCheck
          kxSel 1 eq (one object selected) kxCheck pop
          true aSelected { /pt0 get aWorldToScreen 1 get 120 sub abs 1.5 lt and } forall (the last line) kxCheck)"},
      {"a circle after a line: the circle alone", "/kxSnapString /() store",
       key('l') + click({40, 40}) + click({140, 40}) + key('c') + drag({200, 150}, {240, 150}),
       R"(kxSel 1 eq (one object selected) kxCheck pop /(arc) kxSelAll (the circle) kxCheck)"},
      {"a closed outline after a line: its four sides", "/kxSnapString /(e) store",
       key('l') + click({20, 20}) + click({20, 200}) + key('n') + click({40, 40}) + click({140, 40}) +
           click({140, 140}) + click({40, 140}) + move({41, 41}) + "down left\nup left\ndown left\nup left\n" +
           pause(600),
       R"(kxLines length 5 eq (five lines) kxCheck
          kxSel 4 eq (four selected) kxCheck pop
          true aSelected { /pt0 get aWorldToScreen 0 get 20 sub abs 1.5 gt and } forall (not the first line) kxCheck)"},
      {"a trim leaves the piece it made selected", "/kxSnapString /(e) store",
       key('l') + click({40, 100}) + click({280, 100}) + key('l') + click({140, 40}) + click({140, 200}) + key('x') +
           click({60, 100}),
       R"(kxLines length 2 eq (two lines) kxCheck
          kxSel 1 eq (one selected) kxCheck pop
          aSelected { dup /pt0 get aWorldToScreen 0 get exch /pt1 get aWorldToScreen 0 get sub abs } forall 120 gt
          (the piece kept) kxCheck)"},
      {"a fillet leaves its arc selected", "/kxSnapString /(o) store /kxFilletRadius 0.5 store",
       key('l') + click({40, 40}) + click({40, 140}) + key('l') + click({40, 140}) + click({160, 140}) + key('y') +
           click({55, 125}),
       R"(/(arc) kxOf length 1 eq (one arc) kxCheck
          kxSel 1 eq (one selected) kxCheck pop /(arc) kxSelAll (the arc) kxCheck)"},
      {"Esc clears the selection", "/kxSnapString /() store", key('l') + click({40, 40}) + click({140, 40}) + "key escape\n" + pause(300),
       R"(kxSel 0 eq (nothing selected) kxCheck pop kxLines length 1 eq (the line kept) kxCheck)"},
      {"a click on nothing clears the selection", "/kxSnapString /() store",
       key('l') + click({40, 40}) + click({140, 40}) + key('s') + click({300, 250}),
       R"(kxSel 0 eq (nothing selected) kxCheck pop)"},
      {"picking another tool clears the selection", "/kxSnapString /() store", key('l') + click({40, 40}) + click({140, 40}) + key('c'),
       R"(kxSel 0 eq (nothing selected) kxCheck pop)"},
  };
  for (const script_steps::StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = run(std::string("/kxSnaps { ") + c.setup + " } def\n" + selPrelude +
                                    "/kxChecks {\n" + c.checks + "\n} def\n",
                                c.input);
    script_steps::expectAllOk(out, log());
  }
}

// Esc at any step of a tracking: nothing made, nothing to undo. Each row
// draws one line first, so that the Undo after the Esc takes that line
// away only when the Esc left no step of its own.
TEST_F(DraftsmanSession, EscAtEachTrackingStepMakesNothing) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::string first = key('l') + click({40, 200}) + click({140, 200});
  const std::string esc = "key escape\n" + pause(300);
  auto heldEsc = [&](Step from, Step to) {
    return move(from) + "down left\n" + pause(200) + move({(from.x + to.x) / 2, (from.y + to.y) / 2}) + move(to) + esc +
           "up left\n" + pause(600);
  };
  const char* nothingMade = R"(kxAllCount 1 eq (only the first line) kxCheck
          tlTool 20 eq (the select tool) kxCheck
          aUndo kxAllCount 0 eq (Undo takes the first line away) kxCheck)";
  const std::vector<script_steps::StepCase> cases = {
      {"during a line's drag", "", first + key('l') + heldEsc({40, 40}, {140, 60}), nothingMade},
      {"between a line's clicks", "", first + key('l') + click({40, 40}) + move({140, 60}) + esc, nothingMade},
      {"during the drag of a line's second click", "",
       first + key('l') + click({40, 40}) + heldEsc({140, 60}, {160, 90}), nothingMade},
      {"during a circle's drag", "", first + key('c') + heldEsc({200, 100}, {240, 120}), nothingMade},
      {"before a three-point arc's second point", "", first + key('a') + click({40, 40}) + move({140, 60}) + esc,
       nothingMade},
      {"before a three-point arc's last point", "",
       first + key('a') + click({40, 40}) + click({140, 60}) + move({100, 120}) + esc, nothingMade},
      {"during the drag of a three-point arc's last point", "",
       first + key('a') + click({40, 40}) + click({140, 60}) + heldEsc({100, 120}, {110, 140}), nothingMade},
      {"during an ellipse's drag", "", first + key('e') + heldEsc({200, 100}, {260, 140}), nothingMade},
  };
  runCases(cases);
}

// Each tool says what it wants as soon as it is picked, and again at each
// step.
TEST_F(DraftsmanSession, EachToolPromptsAsItIsPickedAndAtEachStep) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::vector<script_steps::StepCase> cases = {
      {"every tool and variant, as picked", "", "",
       R"(true true tlPromptRows {
            dup 0 get 1 index 1 get tlPickVariant
            2 get 0 get aInputPrompt eq 3 -1 roll and exch
            aInputPrompt aInputPrompts 0 get ne and
          } forall
          (no tool left with the general prompt) kxCheck (each shows its own first prompt) kxCheck
          27 0 tlPickVariant aInputPrompt (Click on the part of a curve to trim.) eq (Trim, before any click) kxCheck
          28 0 tlPickVariant aInputPrompt (Click near a corner, or on each of two curves, to round it.) eq
          (Fillet, before any click) kxCheck)"},
      {"the line's second step, then Esc", "",
       key('l') + click({40, 40}) + move({100, 60}),
       R"(aInputPrompt (Click the end of the line, or type its values and press Return.) eq (the end asked for) kxCheck
          tlSelectSetup aInputPrompt tlPromptRows 0 get 2 get 0 get eq (Esc: the select tool's prompt) kxCheck)"},
      {"the three-point arc's third step", "",
       key('a') + click({40, 40}) + click({140, 60}) + move({100, 120}),
       R"(aInputPrompt (Click the end of the arc.) eq (the end asked for) kxCheck)"},
  };
  runCases(cases);
}

// An ellipse shows its axes and their angles in the input palette as it is
// made, and typed axes remake it in its place, selected. The frame dragged
// is 96 by 48 pixels, an inch by half an inch.
TEST_F(DraftsmanSession, TheEllipsesAxesShowInTheInputPaletteAndTakeTypedValues) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const char* prelude = R"(
/kxField { aInputDlg exch [ exch /text ] aget } def
/kxType { /text exch aInputPut } def
/kxNum { aStringToLength } def
/kxEllipses { /(ellipse) kxOf } def
)";
  const std::string ellipse = key('e') + drag({100, 100}, {196, 148});
  const std::vector<script_steps::StepCase> cases = {
      {"the axes shown as made", "", ellipse,
       R"(aPostInputPalette aInputLayout aInputEllipseLayout eq (the ellipse's fields) kxCheck
          16 kxField kxNum 1.0 sub abs 0.02 lt 17 kxField kxNum 0.5 sub abs 0.02 lt and (an inch and half an inch) kxCheck
          10 kxField (0\260) eq 13 kxField (-90\260) eq and (the axes' angles) kxCheck
          aInputDlg [ 16 /label ] aget (axis 1) eq (the axis labelled) kxCheck)"},
      {"typed axes remake it", "", ellipse,
       R"(aPostInputPalette 16 (2) kxType 17 (1) kxType aInputReturn
          kxEllipses length 1 eq (one ellipse) kxCheck
          aSelected aCount 1 eq (it is selected) kxCheck
          16 kxField kxNum 2 sub abs 1e-3 lt 17 kxField kxNum 1 sub abs 1e-3 lt and
          16 kxField kxNum 1 sub abs 1e-3 lt 17 kxField kxNum 2 sub abs 1e-3 lt and or (the typed axes shown) kxCheck)"},
  };
  for (const script_steps::StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = run(std::string("/kxSnaps { /kxSnapString /() store } def\n") + prelude + "/kxChecks {\n" +
                                    c.checks + "\n} def\n",
                                c.input);
    script_steps::expectAllOk(out, log());
  }
}

// The pixels of a headless "snap", without the kit: the width and one
// word a pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
};
Picture readPicture(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string magic, comment;
  Picture pic;
  int max = 0;
  in >> magic >> std::ws;
  if (in.peek() == '#') std::getline(in, comment);
  in >> pic.width >> pic.height >> max;
  in.get();
  for (int i = 0; magic == "P6" && i < pic.width * pic.height; ++i) {
    unsigned char rgb[3];
    if (!in.read(reinterpret_cast<char*>(rgb), 3)) return Picture{};
    pic.px.push_back(static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2]);
  }
  return pic;
}

// Whether the pictures differ within three pixels of (cx, cy).
bool differsNear(const Picture& a, const Picture& b, int cx, int cy) {
  for (int y = cy - 3; y <= cy + 3; ++y)
    for (int x = cx - 3; x <= cx + 3; ++x)
      if (x >= 0 && y >= 0 && x < a.width && y < a.height && a.px[y * a.width + x] != b.px[y * a.width + x])
        return true;
  return false;
}

// The program's window after the steps, with no snap shown, and again
// after an Esc has ended the command.
class RubberSession : public DraftsmanSession {
 protected:
  // before, when given, is the window before the steps.
  void snapWithAndWithout(const std::string& steps, Picture* with, Picture* without, Picture* before = nullptr) {
    const std::filesystem::path a = home / "with.ppm", b = home / "without.ppm", c = home / "before.ppm";
    const std::string first = before ? "snap mpKestrune " + c.string() + "\n" + pause(100) : std::string();
    const std::string out = run("/kxSnaps { /kxSnapString /() store } def\n/kxChecks { } def\n",
                                first + steps + pause(200) + "snap mpKestrune " + a.string() + "\n" + pause(100) +
                                    "key escape\n" + pause(300) + "snap mpKestrune " + b.string() + "\n" +
                                    pause(100));
    script_steps::expectAllOk(out, log());
    *with = readPicture(a);
    *without = readPicture(b);
    ASSERT_GT(with->width * with->height, 0) << log();
    ASSERT_EQ(with->width, without->width);
    ASSERT_EQ(with->px.size(), without->px.size());
    if (before) {
      *before = readPicture(c);
      ASSERT_EQ(before->px.size(), without->px.size());
    }
  }
};

// Between a line's two clicks the line to come follows the pointer; Esc
// takes it away with the start.
TEST_F(RubberSession, ARubberLineFollowsThePointerBetweenClicks) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  Picture a, b;
  snapWithAndWithout(key('l') + click({40, 40}) + move({120, 80}) + move({200, 120}), &a, &b);
  if (HasFatalFailure()) return;
  // The two differ along the way from the start to the pointer, not only
  // at the start's mark and the pointer: near each of three points on it.
  for (double t : {0.3, 0.5, 0.7}) {
    const int x = 40 + static_cast<int>(160 * t), y = 40 + static_cast<int>(80 * t);
    EXPECT_TRUE(differsNear(a, b, x, y)) << "no rubber line at " << x << ", " << y;
  }
}

// Between an arc or ellipse tool's clicks the next point's line or the
// curve to come follows the pointer: checked at points of it away from the clicked
// points, their marks and the lines already drawn between them.
TEST_F(RubberSession, TheCurveToComeFollowsThePointerBetweenClicks) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  struct Case {
    const char* name;
    std::string steps;
    std::vector<Step> on;  // points of what is to come
  };
  // Both arcs have their centre at (120, 120) and radius 80; 57 is 80
  // times the sine of 45 degrees.
  const std::vector<Case> cases = {
      {"three-point arc, second point: the line from the first", key('a') + click({40, 40}) + move({200, 120}),
       {{88, 64}, {120, 80}, {152, 96}}},
      {"three-point arc, end: the arc from the start through the second point",
       key('a') + click({40, 120}) + click({120, 40}) + move({190, 100}) + move({200, 120}),
       {{120 - 57, 120 - 57}, {120 + 57, 120 - 57}, {120 - 78, 120 - 18}}},
      {"centre arc, start: the radius from the centre", key('b') + click({120, 120}) + move({200, 40}),
       {{140, 100}, {160, 80}, {180, 60}}},
      {"centre arc, end: the arc from the start the short way", 
       key('b') + click({120, 120}) + click({200, 120}) + move({130, 50}) + move({120, 40}),
       {{120 + 57, 120 - 57}, {120 + 74, 120 - 31}, {120 + 31, 120 - 74}}},
      // Both ellipses have their centre at (120, 80) or (120, 120) and
      // half axes of 80 across and 40 down.
      {"ellipse by its frame, opposite corner: the ellipse in the frame",
       key('e') + click({40, 40}) + move({190, 110}) + move({200, 120}), {{120, 40}, {40, 80}, {177, 108}}},
      {"ellipse by three points, last point: the ellipse on the two axes",
       key('f') + click({40, 80}) + click({200, 80}) + move({200, 150}) + move({200, 160}),
       {{120, 160}, {40, 120}, {177, 148}}},
      // The circle about (120, 120) through the pointer, radius 80.
      {"circle by two clicks, second point: the circle through the pointer",
       key('c') + click({120, 120}) + move({190, 110}) + move({200, 120}),
       {{120, 40}, {40, 120}, {120 - 57, 120 + 57}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture a, b, before;
    snapWithAndWithout(c.steps, &a, &b, &before);
    if (HasFatalFailure()) return;
    for (const Step& p : c.on) EXPECT_TRUE(differsNear(a, b, p.x, p.y)) << "nothing drawn at " << p.x << ", " << p.y;
    // Esc took it away with exclusive-or: the pixels there are as before.
    for (const Step& p : c.on) EXPECT_FALSE(differsNear(before, b, p.x, p.y)) << "left at " << p.x << ", " << p.y;
  }
}


// The pixels within r of (cx, cy) where the pictures differ.
int differingNear(const Picture& a, const Picture& b, int cx, int cy, int r) {
  int n = 0;
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x)
      if (x >= 0 && y >= 0 && x < a.width && y < a.height && a.px[y * a.width + x] != b.px[y * a.width + x]) ++n;
  return n;
}

// Lines a script makes as the program starts, with "aStore" and with
// "aAddLine" and "aCmdEnd", show in the window's first picture once the
// document window's timer has had its tick, as they do when the window is
// drawn again in full ("r").
TEST_F(RubberSession, LinesMadeAtStartShowInTheFirstPicture) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::filesystem::path first = home / "first.ppm", again = home / "again.ppm";
  const std::string out = run(R"(
/kxSnaps {
  /kxSnapString /() store
  [ /pt0 [ 0 0 0 ] /pt1 [ 1 0.5 0 ] ] aLineMake aStore
  aNewCurrent 0 [ -1 0.25 0 ] aAddLine 0 [ -0.5 -0.75 0 ] aAddLine aCmdEnd
} def
% Where each line's middle is drawn in the window, and the current point.
/kxAt { exch aWorldToScreen aload pop pop round cvi exch round cvi exch 3 -1 roll /( ) aCat 3 -1 roll kxInt aCat /( ) aCat exch kxInt aCat kxLine } def
/kxChecks {
  [ 0.5 0.25 0 ] /(at) kxAt [ -0.75 -0.25 0 ] /(at) kxAt [ -1 0.25 0 ] /(mark) kxAt [ -0.5 -0.75 0 ] /(mark) kxAt
} def
/kxOnKey /onKey load def
/onKey { dup /(r) eq { pop pop aInvalAll } { kxOnKey } ifelse } def
)",
                              "wait 200\nsnap mpKestrune " + first.string() + "\n" + pause(100) + key('r') +
                                  pause(300) + "snap mpKestrune " + again.string() + "\n" + pause(100));
  script_steps::expectAllOk(out, log());
  const Picture a = readPicture(first), b = readPicture(again);
  ASSERT_GT(a.width * a.height, 0) << log();
  ASSERT_EQ(a.px.size(), b.px.size());
  const Picture blank{a.width, a.height, std::vector<uint32_t>(a.px.size(), 0xFFFFFFu)};
  int at = 0;
  for (const std::string& line : script_steps::linesOf(out)) {
    int x = 0, y = 0;
    if (std::sscanf(line.c_str(), "at %d %d", &x, &y) != 2) continue;
    ++at;
    EXPECT_GT(differingNear(b, blank, x, y, 1), 0) << "no line drawn again at " << x << ", " << y;
    EXPECT_GT(differingNear(a, blank, x, y, 1), 0) << "no line in the first picture at " << x << ", " << y;
  }
  EXPECT_EQ(at, 2) << out;
  // Whatever the full drawing shows, the first picture showed, but at the
  // marks of the start and current points: there the two differ in which
  // is drawn over which, and a repaint drops the current point's.
  std::vector<Step> marks;
  for (const std::string& line : script_steps::linesOf(out)) {
    Step m{};
    if (std::sscanf(line.c_str(), "mark %d %d", &m.x, &m.y) == 2) marks.push_back(m);
  }
  EXPECT_EQ(marks.size(), 2u) << out;
  int missing = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const size_t k = static_cast<size_t>(y * a.width + x);
      bool nearMark = false;
      for (const Step& m : marks) nearMark = nearMark || (std::abs(x - m.x) <= 4 && std::abs(y - m.y) <= 4);
      if (!nearMark && b.px[k] != 0xFFFFFFu && a.px[k] != b.px[k]) ++missing;
    }
  EXPECT_EQ(missing, 0) << "pixels of the drawing not in the first picture";
}

// Each clicked point shows a mark until the command ends; Esc takes every
// mark away to the last pixel, whether the pointer moved on or not, also
// where the snap's own mark or the rubber shape to come lay over it.
TEST_F(RubberSession, EscLeavesNoPixelOfAClickedPointsMark) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  struct Case {
    const char* name;
    std::string steps;
    std::vector<Step> clicked;
  };
  const std::vector<Case> cases = {
      {"a line's start", key('l') + click({40, 40}) + move({200, 120}), {{40, 40}}},
      {"a line's start, the pointer still on it", key('l') + click({60, 60}), {{60, 60}}},
      {"a circle's centre", key('c') + click({120, 120}) + move({200, 120}), {{120, 120}}},
      {"a three-point arc's start", key('a') + click({40, 120}) + move({120, 40}), {{40, 120}}},
      {"a three-point arc's start and second point", key('a') + click({40, 120}) + click({120, 40}) + move({200, 120}),
       {{40, 120}, {120, 40}}},
      {"a three-point arc's two points, the pointer still on the second",
       key('a') + click({40, 120}) + click({120, 40}), {{40, 120}, {120, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture a, b, before;
    snapWithAndWithout(c.steps, &a, &b, &before);
    if (HasFatalFailure()) return;
    for (const Step& p : c.clicked) {
      EXPECT_GT(differingNear(a, before, p.x, p.y, 8), 0) << "no mark at " << p.x << ", " << p.y;
      EXPECT_EQ(differingNear(before, b, p.x, p.y, 8), 0) << "left at " << p.x << ", " << p.y;
    }
    // Nor anything of the shape to come, where it crossed the marks.
    int left = 0;
    for (size_t k = 0; k < b.px.size(); ++k) left += before.px[k] != b.px[k];
    EXPECT_EQ(left, 0) << "pixels left in the window";
  }
}

}  // namespace

namespace {

// The spline and face tools and the Freeform commands as a user runs them:
// "g" and "h" pick the spline tools (through points, by control points),
// "i" Add Control Point, "j" Pick Face; "m" runs the row's command and "v"
// its note, which may answer a dialog the command asked.
class FreeformSession : public script_steps::ScriptSteps {
 protected:
  static constexpr const char* kPart = R"(
/kxKeys [ kxKeys aload pop /(g) 46 0 /(h) 47 0 /(i) 48 0 /(j) 49 0 ] def
/kxOnKeyWas /onKey load def
/onKey {
  dup /(m) eq { pop pop kxCommand } { dup /(v) eq { pop pop kxNote } { kxOnKeyWas } ifelse } ifelse
} def
/kxCommand { } def
/kxNote { } def
/kxSplines { /(spline) kxOf } def
/kxFaces { /(pcurve) kxOf } def
/kxSel { [ aSelected { } forall ] } def
% [x y z] -- [x y]: the sheet pixel of a point.
/kxPx { aWorldToScreen aload pop pop 2 array astore } def
% [x y] px py -- bool: within 1.5 pixels.
/kxAtPx { 3 -1 roll dup 0 get 4 -1 roll sub abs 1.5 lt exch 1 get 3 -1 roll sub abs 1.5 lt and } def
% spline px py -- bool: a handle of the spline lies within 2 pixels of the
% pixel (its handles shown).
/kxHasPx {
  2 array astore exch aSelected 0 aSelect 1 aSelect aSelected dup [ /control-pts true ] aSetAttr exch 2 aPointCheck
} def
)";
  std::string runCase(const std::string& setup, const std::string& checks, const std::string& input) {
    return run(std::string(kPart) + "/kxSnaps { /kxSnapString /(e) store " + setup + " } def\n/kxChecks {\n" + checks +
                   "\n} def\n",
               input);
  }
  static std::string line(Step a, Step b) { return key('l') + click(a) + click(b); }
  static std::string doubleClick(Step p) {
    return move(p) + "down left\nup left\ndown left\nup left\n" + pause(600);
  }
  static std::string esc() { return "key escape\n" + pause(300); }
  static std::string ret() { return "key return\n" + pause(300); }
  // A square of four lines, corner to corner, with the diagonal from its
  // top left.
  static std::string squareWithDiagonal() {
    return line({40, 40}, {200, 40}) + line({201, 41}, {200, 200}) + line({199, 201}, {40, 200}) +
           line({41, 199}, {41, 41}) + line({42, 42}, {199, 199});
  }
};

TEST_F(FreeformSession, SplinesAreDrawnEditedAndMadeIntoFaces) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::vector<script_steps::StepCase> cases = {
      {"four clicks on snapped ends and Return give one spline through them; the next press starts another", "",
       line({40, 40}, {200, 40}) + line({200, 140}, {40, 140}) + key('g') + click({42, 41}) + click({198, 42}) +
           click({198, 139}) + click({41, 138}) + ret() + click({100, 200}) + click({180, 220}) + esc(),
       R"(kxSplines length 2 eq (Return ended the first spline) kxCheck
          null kxSplines { dup /lastPt get kxPx 40 140 kxAtPx { exch pop } { pop } ifelse } forall /kxS exch def
          kxS null ne (one ends at the fourth click) kxCheck
          true [ [ 40 40 ] [ 200 40 ] [ 200 140 ] [ 40 140 ] ] { kxS exch aload pop kxHasPx and } forall
          (through the four ends) kxCheck
          false kxLines { /pt1 get kxS /lastPt get kxSame or } forall (the last exactly a line's end) kxCheck
          tlTool 20 eq (Esc: the select tool) kxCheck)"},
      {"a handle dragged with the select tool refits through the new place",
       "/kxCommand { aInfoShowPoints } def",
       key('g') + click({40, 100}) + click({120, 40}) + doubleClick({200, 100}) + key('m') + key('s') +
           click({120, 40}) + drag({120, 40}, {120, 70}),
       R"(kxSplines dup length 1 eq (one spline) kxCheck 0 get /kxS exch def
          kxS 120 70 kxHasPx (a handle at the new place) kxCheck
          kxS 120 40 kxHasPx not (none left at the old) kxCheck
          kxS 40 100 kxHasPx kxS 200 100 kxHasPx and (the ends kept) kxCheck)"},
      {"a double click ends the spline, selected; the next press starts another", "",
       key('g') + click({40, 100}) + click({120, 40}) + doubleClick({200, 100}) + click({40, 200}) +
           doubleClick({200, 200}),
       R"(kxSplines length 2 eq (two splines) kxCheck
          kxSel dup length 1 eq exch 0 get /lastPt get kxPx 200 200 kxAtPx and (the second selected) kxCheck)"},
      {"Add Control Point adds a handle at the click", "",
       key('h') + click({40, 100}) + click({120, 100}) + click({200, 100}) + esc() + key('i') + click({80, 100}),
       R"(kxSplines dup length 1 eq (one spline) kxCheck 0 get /kxS exch def
          kxS 80 100 kxHasPx (a handle at the click) kxCheck
          kxS 40 100 kxHasPx kxS 200 100 kxHasPx and (the ends kept) kxCheck)"},
      {"a spline revolved a quarter turn gives one surface and no spline",
       "/kxCommand { ffRevolve } def /edAsk { pop pop pop mark 90 ffRevolveBy } def",
       key('g') + click({40, 100}) + click({120, 40}) + doubleClick({200, 100}) + key('m') + click({260, 40}) +
           click({260, 200}),
       R"(/(nurbsurf) kxOf length 1 eq (one surface) kxCheck
          kxSplines length 0 eq (no spline) kxCheck
          tlTool 20 eq (the select tool) kxCheck)"},
      {"once a surface exists, a box round a closed chain of lines selects all four",
       "/kxCommand { ffRevolve } def /edAsk { pop pop pop mark 90 ffRevolveBy } def",
       key('g') + click({40, 100}) + click({70, 70}) + click({100, 100}) + click({130, 70}) + click({160, 100}) + ret() +
           esc() + drag({20, 50}, {180, 120}) + key('m') + click({20, 200}) + click({220, 200}) + drag({10, 40}, {240, 230}) +
           key('n') + click({260, 190}) + click({380, 190}) + click({380, 280}) + click({260, 280}) + doubleClick({262, 191}) +
           esc() + drag({250, 180}, {390, 290}),
       R"(/(nurbsurf) kxOf length 1 eq (one surface) kxCheck kxSel length 4 eq (four lines selected) kxCheck)"},
      {"Remove Points takes the handle in a dragged box and refits through the rest",
       "/kxCommand { aSelected [ /control-pts true ] aSetAttr ffRemovePoints } def",
       key('g') + click({40, 100}) + click({100, 40}) + click({160, 100}) + click({220, 40}) + doubleClick({280, 100}) +
           key('m') + drag({150, 90}, {170, 110}),
       R"(kxSplines dup length 1 eq (one spline) kxCheck 0 get /kxS exch def
          kxS 160 100 kxHasPx not (the boxed handle gone) kxCheck
          kxS 100 40 kxHasPx kxS 220 40 kxHasPx and kxS 40 100 kxHasPx and kxS 280 100 kxHasPx and (the rest kept) kxCheck
          tlWaiting null eq (the command ended) kxCheck)"},
      {"a square with a diagonal makes two faces on Loops", "/kxCommand { edSelectAll false ffMakeFaces } def",
       squareWithDiagonal() + key('m'),
       R"(kxLines length 5 eq (five lines) kxCheck
          kxFaces dup length 2 eq (two faces) kxCheck
          true exch { /layer get /(Loops) eq and } forall (both on Loops) kxCheck
          kxSel length 2 eq true kxSel { /(pcurve) aObjInClass and } forall and (the faces selected) kxCheck)"},
      {"Pick Face steps through the two faces at the diagonal; Esc unpicks",
       "/kxCommand { edSelectAll false ffMakeFaces } def /kxNotes [ ] def "
       "/kxNote { /kxNotes [ kxNotes aload pop kxSel ] def } def",
       squareWithDiagonal() + key('m') + key('j') + click({124, 118}) + key('v') + click({124, 118}) + key('v') +
           click({124, 118}) + key('v') + esc(),
       R"(kxNotes length 3 eq (three notes) kxCheck
          true kxNotes { length 1 eq and } forall (one face picked at a time) kxCheck
          kxNotes 0 get 0 get kxNotes 1 get 0 get ne (the second click the other face) kxCheck
          kxNotes 0 get 0 get kxNotes 2 get 0 get eq (the third the first again) kxCheck
          false kxFaces { kxNotes 0 get 0 get eq or } forall (a face) kxCheck
          kxSel length 0 eq tlTool 20 eq and (Esc: none picked, the select tool) kxCheck)"},
  };
  for (const script_steps::StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    script_steps::expectAllOk(runCase(c.setup, c.checks, c.input), log());
    EXPECT_EQ(log().find("Error: "), std::string::npos) << "a script failed:\n" << log();
  }
}

// A drag whose move comes with its release, as on a loaded machine, is
// still a drag to where the button came up: the line tool draws the line,
// the spline tool puts its point there, a shown handle and a box go there.
TEST_F(FreeformSession, ADragReadWithItsReleaseEndsWhereTheButtonCameUp) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::vector<script_steps::StepCase> cases = {
      {"the line tool draws the dragged line", "", key('l') + lateDrag({40, 40}, {160, 100}),
       R"(kxLines dup length 1 eq (one line) kxCheck 0 get /kxL exch def
          kxL /pt0 get kxPx 40 40 kxAtPx kxL /pt1 get kxPx 160 100 kxAtPx and (from the press to the release) kxCheck
          kxAllCount 1 eq (no start point left) kxCheck)"},
      {"the spline tool puts the dragged point at the release", "",
       key('g') + click({40, 100}) + lateDrag({100, 60}, {120, 40}) + doubleClick({200, 100}),
       R"(kxSplines dup length 1 eq (one spline) kxCheck 0 get /kxS exch def
          kxS 120 40 kxHasPx (a handle at the release) kxCheck
          kxS 100 60 kxHasPx not (none at the press) kxCheck)"},
      {"a shown handle dragged with the select tool goes to the release", "/kxCommand { aInfoShowPoints } def",
       key('g') + click({40, 100}) + click({120, 40}) + doubleClick({200, 100}) + key('m') + key('s') +
           click({120, 40}) + lateDrag({120, 40}, {120, 70}),
       R"(kxSplines dup length 1 eq (one spline) kxCheck 0 get /kxS exch def
          kxS 120 70 kxHasPx (a handle at the release) kxCheck
          kxS 120 40 kxHasPx not (none left at the press) kxCheck)"},
      {"a box dragged on nothing selects what lies inside it", "",
       key('l') + click({60, 60}) + click({100, 60}) + key('l') + click({60, 160}) + click({100, 160}) + key('s') +
           lateDrag({40, 40}, {120, 80}),
       R"(kxSel dup length 1 eq (one line selected) kxCheck
          0 get /pt0 get kxPx 60 60 kxAtPx (the one inside the box) kxCheck)"},
  };
  for (const script_steps::StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    script_steps::expectAllOk(runCase(c.setup, c.checks, c.input), log());
    EXPECT_EQ(log().find("Error: "), std::string::npos) << "a script failed:\n" << log();
  }
}

// Make Faces asks whether to split the curves where they cross: Yes splits
// (the question answers true for No).
TEST_F(FreeformSession, MakeFacesSplitsOnlyWhenTheAnswerIsYes) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  for (const auto& [answer, split] : {std::pair{"IDYES", "true"}, std::pair{"IDNO", "false"}}) {
    SCOPED_TRACE(answer);
    const std::string out =
        run(std::string(kPart) +
                "/kxSnaps { /kxSnapString /(e) store /kxCommand { edSelectAll ffMakeFacesAsk } def "
                "/ffMakeFaces { /kxSplit exch def } def } def\n/kxChecks {\n/kxSplit where { pop kxSplit " +
                split + " eq } { false } ifelse (split " + split + ") kxCheck\n} def\n",
            line({40, 40}, {200, 40}) + key('m'), std::string("box ") + answer + "\n");
    script_steps::expectAllOk(out, log());
    EXPECT_EQ(log().find("Error: "), std::string::npos) << "a script failed:\n" << log();
  }
}

// The control-point tool shows the dotted polygon of the spline it draws
// until the spline ends, by Esc or by Return; the spline stays.
TEST_F(FreeformSession, TheControlPolygonShowsUntilTheSplineEnds) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::filesystem::path a = home / "with.ppm", b = home / "without.ppm";
  struct Ending {
    const char* name;
    std::string keys;
    const char* checks;
  };
  const std::vector<Ending> endings = {
      {"Esc", esc(), R"(kxSplines length 1 eq (the spline kept) kxCheck)"},
      {"Return", ret(),
       R"(kxSplines length 1 eq (the spline kept) kxCheck tlTool 47 eq (the tool stays) kxCheck
          kxSel length 1 eq (the spline selected) kxCheck)"},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    const std::string out =
        runCase("", e.checks,
                key('h') + click({40, 40}) + click({200, 40}) + click({200, 200}) + pause(200) + "snap mpKestrune " +
                    a.string() + "\n" + pause(100) + e.keys + "snap mpKestrune " + b.string() + "\n" + pause(100));
    script_steps::expectAllOk(out, log());
    const Picture with = readPicture(a), without = readPicture(b);
    ASSERT_GT(with.width * with.height, 0) << log();
    ASSERT_EQ(with.px.size(), without.px.size());
    // The polygon's first side, well away from the curve.
    for (int x : {80, 120, 160}) EXPECT_TRUE(differsNear(with, without, x, 40)) << "no polygon at " << x << ", 40";
  }
}

}  // namespace

