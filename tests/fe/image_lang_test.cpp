/*
 * Runs feChangeLang against a scratch program folder and user folder, with the answer to its
 * question box queued beforehand. Yes has to replace the user's image and preferences with the
 * language's files; a No or an unusable language name has to leave both as they were. SetUp points
 * the seams at the scratch folders and TearDown puts them back.
 */
#include "image_fixture.h"
#include "platform/testing.h"

namespace imagetest {
namespace {

namespace pt = platform::testing;

// The seams get plain functions, which cannot reach the fixture, so the paths are globals that
// SetUp fills before feChangeLang runs.
std::string programDir, userDir, prefsPath;
std::string programFolder() { return programDir; }
std::string userFolder() { return userDir; }
bool prefFile(std::string* path) {
  *path = prefsPath;
  return !prefsPath.empty();
}

class FeChangeLang : public FeImage {
 protected:
  FeLangSeams saved{};
  void SetUp() override {
    FeImage::SetUp();
    saved = feLangSeams;
    feLangSeams.programFolder = programFolder;
    feLangSeams.userFolder = userFolder;
    feLangSeams.prefFile = prefFile;
    programDir = dir + "/prog/";
    userDir = dir + "/user/";
    prefsPath = userDir + "Prefs.kx6";
    for (const char* sub : {"prog/Languages", "prog/Prefs", "user"}) std::filesystem::create_directories(dir + "/" + sub);
    // At 130000 bytes, a copy that stopped after one 65536-byte block would fail the comparison.
    spill(programDir + "Languages/German.feb", std::string(130000, 'g'));
    spill(programDir + "Prefs/German.kx6", "german prefs");
    spill(userDir + "Kestrune.feb", "old image");
    spill(prefsPath, "old prefs");
    // Queued answers live outside the fixture, so they are cleared on both sides of a test.
    pt::clearAnswers();
  }
  void TearDown() override {
    feLangSeams = saved;
    pt::clearAnswers();
    FeImage::TearDown();
  }
};

TEST_F(FeChangeLang, YesInstallsTheLanguageImageAndPreferences) {
  pt::pushAnswer("box IDYES");
  EXPECT_EQ(feChangeLang("German"), 0);
  EXPECT_EQ(slurp(userDir + "Kestrune.feb"), std::string(130000, 'g'));
  EXPECT_EQ(slurp(prefsPath), "german prefs");
  ASSERT_EQ(pt::transcript().size(), 1u);
  EXPECT_EQ(pt::transcript()[0].title, "Kestrune");
  EXPECT_EQ(pt::transcript()[0].type, static_cast<uint32_t>(MB_ICONQUESTION | MB_YESNO));
}

// The folders and files are named with varying case; they are found all the same.
TEST_F(FeChangeLang, FoldersAndFilesAreFoundWhateverTheirCase) {
  namespace fs = std::filesystem;
  fs::rename(programDir + "Languages", programDir + "LANGUAGES");
  fs::rename(programDir + "LANGUAGES/German.feb", programDir + "LANGUAGES/german.FEB");
  fs::rename(programDir + "Prefs", programDir + "prefs");
  pt::pushAnswer("box IDYES");
  EXPECT_EQ(feChangeLang("German"), 0);
  EXPECT_EQ(slurp(userDir + "Kestrune.feb"), std::string(130000, 'g'));
  EXPECT_EQ(slurp(prefsPath), "german prefs");
}

// Declining returns 0 as a successful change does, so only the file contents tell the two apart.
// Nothing is rewritten between cases, because each must leave the old files in place.
TEST_F(FeChangeLang, DeclinedOrImpossibleChangesNothing) {
  struct Case {
    const char* answer;
    const char* language;
    int result;
  };
  const Case cases[] = {
      {"box IDNO", "German", 0},
      {"box IDYES", "Klingon", FE_INVALIDFILEACCESS},       // no such language file
      {"box IDYES", "../prog/Prefs/German", FE_INVALIDFILEACCESS},  // outside the folder
  };
  for (const Case& c : cases) {
    pt::pushAnswer(c.answer);
    EXPECT_EQ(feChangeLang(c.language), c.result) << c.language;
    EXPECT_EQ(slurp(userDir + "Kestrune.feb"), "old image") << c.language;
    EXPECT_EQ(slurp(prefsPath), "old prefs") << c.language;
  }
  // The two entries are Kestrune.feb and Prefs.kx6.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(userDir), {}), 2) << "temporary file left behind";
}

}  // namespace
}  // namespace imagetest
