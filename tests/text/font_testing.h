// Stroke font files made byte by byte, a pen that records what a glyph does,
// a log that the test reads, and a scratch folder; the font tables are
// emptied after each test. Also the started font module.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "model/style.h"
#include "model/styleop.h"
#include "tests/kit/checker.h"
#include "tests/text/fnt_bytes.h"
#include "text/font.h"

namespace font_testing {

using fnt_bytes::fntBytes;
using fnt_bytes::Glyph;

// What the pen was given, one step each: pen, dx, dy.
struct Step {
  int32_t pen, dx, dy;
  bool operator==(const Step&) const = default;
};
inline std::vector<Step>* recording = nullptr;
inline void recordPen(int32_t pen, int32_t dx, int32_t dy) { recording->push_back({pen, dx, dy}); }

inline std::vector<Step> steps(const FontRec* rec, int32_t code) {
  std::vector<Step> out;
  recording = &out;
  fntGlyph(rec, code, recordPen);
  recording = nullptr;
  return out;
}

inline std::string* logged = nullptr;
inline bool keepLog(const char* text, int32_t n) {
  if (logged) logged->append(text, static_cast<size_t>(n));
  return true;
}

class FontFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = checker::scratch("fonts");
    std::filesystem::create_directories(dir);
    log.clear();
    logged = &log;
    logSeams.consoleWrite = keepLog;
  }
  void TearDown() override {
    fntClose();
    logSeamsReset();
    logged = nullptr;
    std::filesystem::remove_all(dir);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The font at the index, or null.
  static FontRec* font(int32_t index) {
    FontRec* rec = nullptr;
    return fntGet(index, &rec) == 0 ? rec : nullptr;
  }
  static int32_t load(const std::string& name) {
    int32_t index = -1;
    EXPECT_EQ(fntLoad(name.data(), static_cast<int32_t>(name.size()), &index), 0) << name;
    return index;
  }
  std::vector<std::string> catalogue() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < fntCatalogCount(); ++i) names.push_back(fntCatalogAt(i)->displayName);
    return names;
  }

  std::string dir, log;
};

// The pinned font set, chosen before anything asks the layer for fonts.
inline const bool fontsPinned = setenv("FONTCONFIG_FILE", kxPath(KX_PROGRAM_DIR, "/fonts/fonts.conf"), 1) == 0;

// The interpreter, the styles and the font module started over the pinned
// font set, as the program starts them.
class FontWorld : public FontFiles {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fontsPinned);
    FontFiles::SetUp();
    ASSERT_EQ(feInitFresh(), 0);
    feApiInit();
    styleInit();
    fntConnectStyles();
    fntInit();
  }
  void TearDown() override {
    for (Style* s : held) styleUnref(s);
    held.clear();
    feExecute("clear");
    styleClose();
    feClose();  // its exit hooks close the font tables
    styleFontSeamsReset();
    FontFiles::TearDown();
  }
  // A character style of the named font, held by the test.
  Style* style(const std::string& font, double size, uint16_t flag = 0) {
    Style* s = styleNew(kStyleChar);
    s->chr.size = static_cast<float>(size);
    s->chr.flag = flag;
    s->chr.font = static_cast<uint16_t>(load(font));
    fntAddRef(s->chr.font);
    styleRef(s);
    held.push_back(s);
    return s;
  }

  std::vector<Style*> held;
};

}  // namespace font_testing
