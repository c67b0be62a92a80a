// A fixture for the IGES reader's in-process imports: the drawing and
// surface classes started, the reader's printing kept, a scratch per-user
// folder, and the group an import leaves with its objects.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/log.h"
#include "model/group.h"
#include "model/units.h"
#include "platform/testing.h"
#include "plugins/IgesImport/igesin.h"
#include "tests/app/misc_testing.h"
#include "tests/kit/checker.h"
#include "tests/plugins/iges_world.h"

namespace iges_world {

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ImportFixture : public misc_testing::MiscFixture {
 protected:
  void SetUp() override {
    MiscFixture::SetUp();
    printed().clear();
    logSeams.consoleWrite = keepPrint;
    ASSERT_EQ(grpDefEnum("all", [](GrpEnumCb, void*, int32_t) { return 0; }, 0), 0);
    ASSERT_TRUE(startCurveClasses());
    ASSERT_EQ(feExecute("/aThermPost { } def /aThermUpdate { pop } def /aThermUnpost { } def"), 0);
    scratch_.enter(checker::scratch("import"));
    home_ = scratch_.path;
    platform::testing::clearAnswers();
  }
  void TearDown() override {
    release();
    igesCleanup();
    unitSetMetric(0);
    logSeamsReset();
    scratch_.leave(HasFailure());
    stopCurveClasses();
    grpClose();
    MiscFixture::TearDown();
  }

  void release() {
    if (group_) objFree(group_);
    group_ = nullptr;
    objs_.clear();
  }

  // Imports the bytes, answering the warning boxes with OK; the objects
  // made in objs_, the boxes shown returned.
  std::vector<std::string> importBytes(const std::string& bytes, int boxes = 0) {
    namespace pt = platform::testing;
    release();
    printed().clear();
    const std::string path = home_ + "/in.igs";
    std::ofstream(path, std::ios::binary) << bytes;
    pt::clearAnswers();
    for (int i = 0; i < boxes; ++i) pt::pushAnswer("box IDOK");
    EXPECT_EQ(igesIn(path.data(), static_cast<int32_t>(path.size()), 0, &group_), 0);
    // Through the chain of chunks: a large import fills more than one.
    if (group_)
      grpForEach(group_, [&](GObj* o) {
        objs_.push_back(o);
        return 0;
      });
    std::vector<std::string> shown;
    for (const pt::TranscriptEntry& e : pt::transcript()) shown.push_back(e.text);
    EXPECT_EQ(pt::pendingAnswers(), 0u);
    return shown;
  }

  std::string logText() const { return readBytes(home_ + "/Kestrune/igesin.log"); }

  ScratchHome scratch_;
  std::string home_;
  Group* group_ = nullptr;
  std::vector<GObj*> objs_;
};

}  // namespace iges_world
