// The image made by a script: what the script defined comes back in a fresh
// interpreter exactly, sharing included, with the modules' blocks.
#include <regex>

#include "app/pmw.h"
#include "base/alloc.h"
#include "base/translate.h"
#include "fe/exec.h"
#include "image_fixture.h"

namespace imagetest {
namespace {

int tTransRun(FeText path) {
  return translateRunFile(std::string(path.text, static_cast<size_t>(path.length)).c_str()) == 0 ? 0 : FE_IOERROR;
}

// The module inits of both runs, in one order.
void moduleInits() {
  feImageInit();
  translateInit();
  feInstallOpDS<tTransRun>("tTransRun", "S");
}

// The graph without reference counts: a fresh read counts only the
// references the image holds, the writing run also those of its stacks.
std::string shape(const FeObj* v) { return std::regex_replace(describe(v), std::regex("([SAD][0-9]+)r[0-9]+"), "$1"); }

std::string topText() {
  FeObj* top = feStackPeek(feOperandStack, 0);
  return top && feIs(top, FeType::String) ? feTestText(top) : "?";
}

class FeImageScript : public ::testing::Test {
 protected:
  std::string dir;
  TranslateSeams savedTranslate{};
  FeExecSeams savedExec{};
  void SetUp() override {
    char tmpl[] = "/tmp/feimagescriptXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    savedTranslate = translateSeams;
    savedExec = feExecSeams;
    feExecSeams.imageRead = feBReadPath;
    feSeams.showBusy = [] { dpShowSpin(); };
  }
  void TearDown() override {
    translateClose();
    feClose();
    feImageClose();
    while (dpSpinCount() > 0) dpHideSpin();
    translateSeams = savedTranslate;
    feExecSeams = savedExec;
    feSeams.showBusy = [] {};
    std::filesystem::remove_all(dir);
  }
};

TEST_F(FeImageScript, FreshInterpreterStartsWithWhatTheScriptDefined) {
  const std::string image = dir + "/Kestrune.feb", lang = dir + "/lang.fe";
  std::ofstream(lang) << "(Open) (Ouvrir)\n(Close) (Fermer)\n";
  const std::string script =
      "/shared (shared text) def\n"
      "/sharedArr [1 2.5 (x) /nm true] def\n"
      "/dA << /s shared /arr sharedArr /inner << /deep << /n 42 /p { 1 2 add } >> >> >> def\n"
      "/dB << /s shared /arr sharedArr >> def\n"
      "/twice { dup add } def\n"
      "/alias /twice load def\n"
      "(" + lang + ") tTransRun\n"
      "(" + image + ") aBOut\n";
  static const char block[] = "module data";

  ASSERT_EQ(feInitFresh(), 0);
  moduleInits();
  ASSERT_EQ(feImageCheckRegistration(image.c_str()), 0);
  feBSetBlock("kx-module", block, sizeof block);
  int32_t busy = dpSpinCount();
  ASSERT_EQ(feExecute(script.c_str()), 0);
  EXPECT_EQ(dpSpinCount(), busy + 1);  // the busy cursor shows while the image is written
  const std::string before = shape(&feSystemDict);
  translateClose();
  feClose();
  feImageClose();

  ASSERT_EQ(feInit(image.c_str(), static_cast<int32_t>(image.size())), 0);
  feEnterOps = false;  // as start-up: the image already names every built-in
  moduleInits();
  ASSERT_EQ(feImageCheckRegistration(image.c_str()), 0);
  feEnterOps = true;
  EXPECT_EQ(shape(&feSystemDict), before);

  // Each block comes back once: the translations were taken by their module.
  void* data = nullptr;
  int32_t size = 0;
  ASSERT_EQ(feBGetBlock("kx-module", &data, &size), 0);
  EXPECT_EQ(std::string(static_cast<char*>(data), static_cast<size_t>(size)), std::string(block, sizeof block));
  uFree(&data);
  EXPECT_EQ(feBGetBlock("kx-module", &data, &size), -1);
  EXPECT_EQ(feBGetBlock("xlate-str", &data, &size), -1);
  const char* out = nullptr;
  EXPECT_EQ(translate(0, "Close", &out), 0);
  EXPECT_STREQ(out, "Fermer");

  // Shared bodies are still one: a change through one holder shows in the other.
  ASSERT_EQ(feExecute("dA /s get 0 (S) putinterval dB /s get"), 0);
  EXPECT_EQ(topText(), "Shared text");
  ASSERT_EQ(feExecute("dA /arr get 2 get 0 (y) putinterval sharedArr 2 get"), 0);
  EXPECT_EQ(topText(), "y");
  ASSERT_EQ(feExecute("dA /inner get /deep get /p get exec 4 twice alias"), 0);
  FeObj* top = feStackPeek(feOperandStack, 0);
  ASSERT_TRUE(top && feIs(top, FeType::Int));
  EXPECT_EQ(top->i, 16);
}

}  // namespace
}  // namespace imagetest
