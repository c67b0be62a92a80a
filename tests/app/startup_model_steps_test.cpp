// The object-model steps of start-up register their built-ins and classes at
// their own places in the fixed order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fe/class.h"
#include "fe/name.h"
#include "fe/op.h"
#include "startup_testing.h"

namespace {

using namespace startup_testing;

// Each step as it begins, with the operators registered so far (as "name
// signature") and the number of classes.
struct Mark {
  std::string step;
  std::vector<std::string> ops;
  int32_t classes;
};
std::vector<Mark> marks;

void markStep(const char* step) {
  Mark m{step, {}, objClassCount()};
  for (uint32_t k = 0; k < feOps.count; ++k) {
    const char* text;
    int32_t n;
    feNameText(feOps.entries[k].name, &text, &n);
    m.ops.push_back(std::string(text, static_cast<size_t>(n)) + " " + feOps.entries[k].signature);
  }
  marks.push_back(std::move(m));
  if (std::string(step) == "ready") PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

// What the step registered before the next one began.
struct Added {
  std::vector<std::string> ops;
  int32_t classes = -1;
};
Added addedBy(const std::string& step) {
  for (size_t i = 0; i + 1 < marks.size(); ++i) {
    if (marks[i].step != step) continue;
    const Mark& next = marks[i + 1];
    return Added{{next.ops.begin() + static_cast<ptrdiff_t>(marks[i].ops.size()), next.ops.end()},
                 next.classes - marks[i].classes};
  }
  ADD_FAILURE() << step << " did not run";
  return {};
}

TEST_F(StartupTest, VertexAndDocdictInitsRegisterAtTheirSteps) {
  marks.clear();
  appSeams.trace = markStep;
  ASSERT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "-f", SW_SHOW), 0);
  Added vertex = addedBy("vertexInit");
  EXPECT_EQ(vertex.ops, std::vector<std::string>{"aVertexStat !"});
  EXPECT_EQ(vertex.classes, 0);
  // "style" is the first class start-up defines: the registry's own class
  // and built-in come first.
  Added style = addedBy("styleInit");
  EXPECT_EQ(style.ops, (std::vector<std::string>{"aObjInClass !QS#B", "aStyleText O#Q", "aStylePara O#Q", "aStyleChar O#Q",
                                                 "aStyleHatch O#Q", "aStyleCopy Q#Q", "aStyleSetDefText Q",
                                                 "aStyleSetDefPara Q", "aStyleSetDefChar Q"}));
  EXPECT_EQ(style.classes, 2);
  // "docdict" registers one class and no built-in: the registry's own
  // built-in comes with whichever class an earlier step defines first.
  Added docdict = addedBy("docdictInit");
  EXPECT_EQ(docdict.ops, std::vector<std::string>{});
  EXPECT_EQ(docdict.classes, 1);
  auto ready = std::find_if(marks.begin(), marks.end(), [](const Mark& m) { return m.step == "ready"; });
  ASSERT_NE(ready, marks.end());
  EXPECT_EQ(std::count(ready->ops.begin(), ready->ops.end(), "aObjInClass !QS#B"), 1);
}

}  // namespace

namespace {

TEST_F(StartupTest, ObjectModelStepsRegisterAtTheirPlaces) {
  marks.clear();
  appSeams.trace = markStep;
  ASSERT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "-f", SW_SHOW), 0);
  // objInit defines its check list and empties the damage region; its
  // classes are not there yet.
  Added obj = addedBy("objInit");
  EXPECT_TRUE(obj.ops.empty());
  EXPECT_EQ(obj.classes, 0);
  Added envelope = addedBy("envelopeInit");
  EXPECT_EQ(envelope.ops, std::vector<std::string>{"aGetEnvelope Q#A{6R}"});
  // aObjErase keeps its place among the general built-ins, now answered.
  Added misc = addedBy("miscOpsInit");
  EXPECT_NE(std::find(misc.ops.begin(), misc.ops.end(), "aObjErase !Q"), misc.ops.end());
  EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [](const Mark& m) { return m.step == "objClose"; }));
}

}  // namespace
