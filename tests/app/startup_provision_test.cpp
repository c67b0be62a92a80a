/*
 * Checks how start-up fills the per-user folder from the program folder, how it puts the edition's
 * Hostlink.so in place and how it clears undo files. The cases call the application functions
 * directly, without WinMain, and judge them mostly by the files left under user and pgm. The stamp
 * in verinfo.dat decides whether existing per-user copies are kept or fetched again, so a case
 * that needs an earlier state writes its files or provisions once before the call it tests.
 * Failures that end the process are checked with EXPECT_EXIT, which runs the call in a child
 * process.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/tarvin.h"
#include "startup_testing.h"

namespace {

using namespace startup_testing;

TEST_F(StartupTest, FirstStartCopiesSettingsImageAndPreferences) {
  appProvisionUserFolder();
  EXPECT_EQ(readFile(user / "verinfo.dat"), "8.4.3");
  EXPECT_EQ(readFile(user / "Kestrune.ini"), readFile(pgm / "Kestrune.ini"));
  EXPECT_TRUE(fs::exists(user / "KestruneCustom.ini"));
  EXPECT_EQ(readFile(user / "Kestrune.feb"), "image en");
  EXPECT_EQ(readFile(user / "PREFS.kx6"), "prefs en");
  EXPECT_TRUE(fs::is_directory(user / "Scripts"));
  EXPECT_TRUE(fs::is_directory(user / "Layouts"));
}

TEST_F(StartupTest, ProgramFoldersAreFoundWhateverTheirCase) {
  fs::rename(pgm / "Languages", pgm / "languages");
  // The folder has just been renamed, so the image must be reached through its new name. On a
  // case-sensitive file system the exact spellings are now gone, and only a lookup that ignores
  // case can find the files.
  fs::rename(pgm / "languages" / "English(USA).feb", pgm / "languages" / "english(usa).FEB");
  fs::rename(pgm / "Prefs", pgm / "PREFS");
  appProvisionUserFolder();
  EXPECT_EQ(readFile(user / "Kestrune.feb"), "image en");
  EXPECT_EQ(readFile(user / "PREFS.kx6"), "prefs en");
}

// Another program provisioning the same folder at this moment has its copy
// half written beside the target: ours must neither remove nor take it.
TEST_F(StartupTest, AnotherProgramsCopyInProgressIsLeftAlone) {
  for (const char* f : {"Kestrune.ini", "Kestrune.feb"}) writeFile(user / (std::string(f) + ".part"), "theirs");
  appProvisionUserFolder();
  // Taking over the other copy would show up here as "theirs"; removing or reusing it would show
  // up in the .part check below.
  EXPECT_EQ(readFile(user / "Kestrune.ini"), readFile(pgm / "Kestrune.ini"));
  EXPECT_EQ(readFile(user / "Kestrune.feb"), "image en");
  for (const char* f : {"Kestrune.ini", "Kestrune.feb"}) EXPECT_EQ(readFile(user / (std::string(f) + ".part")), "theirs");
}

TEST_F(StartupTest, SameStampKeepsUserFiles) {
  appProvisionUserFolder();
  // The first call left a matching stamp. These contents differ from the program folder's, so a
  // second copy could not go unnoticed.
  writeFile(user / "Kestrune.ini", "mine");
  writeFile(user / "Kestrune.feb", "my image");
  appProvisionUserFolder();
  EXPECT_EQ(readFile(user / "Kestrune.ini"), "mine");
  EXPECT_EQ(readFile(user / "Kestrune.feb"), "my image");
}

TEST_F(StartupTest, OtherStampDeletesAndFetchesAgain) {
  writeFile(user / "verinfo.dat", "8.4.2\n");
  for (const char* f : {"Kestrune.ini", "KestruneCustom.ini", "Kestrune.feb", "KestruneCustom.feb"})
    writeFile(user / f, "old");
  appProvisionUserFolder();
  EXPECT_EQ(readFile(user / "verinfo.dat"), "8.4.3");
  EXPECT_EQ(readFile(user / "Kestrune.ini"), readFile(pgm / "Kestrune.ini"));
  EXPECT_EQ(readFile(user / "KestruneCustom.ini"), readFile(pgm / "KestruneCustom.ini"));
  EXPECT_EQ(readFile(user / "Kestrune.feb"), "image en");
  // The old image of the other edition is deleted too, but the standard edition fetches only
  // Kestrune.feb, so this one stays gone.
  EXPECT_FALSE(fs::exists(user / "KestruneCustom.feb"));
}

TEST_F(StartupTest, CustomEditionUsesItsOwnStampImageAndFolder) {
  appSetEdition(kEditionCustom);
  writeFile(pgm / "Languages_wT4" / "English(USA).feb", "custom image");
  appProvisionUserFolder();
  // The stamp belongs to the edition: 8.4.2 is current here, though the standard edition treats it
  // as outdated and fetches everything again.
  EXPECT_EQ(readFile(user / "verinfo.dat"), "8.4.2");
  EXPECT_EQ(readFile(user / "KestruneCustom.feb"), "custom image");
  EXPECT_FALSE(fs::exists(user / "Kestrune.feb"));
}

struct LocaleCase {
  const char* lang;
  const char* language;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LocaleCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.lang; }
class Locale : public StartupTest, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(Locale, ChoosesImageAndPreferences) {
  ::setenv("LANG", GetParam().lang, 1);
  EXPECT_EQ(appUserLanguage(), GetParam().language);
  appProvisionUserFolder();
  bool swedish = std::string(GetParam().language) == "Swedish";
  EXPECT_EQ(readFile(user / "Kestrune.feb"), swedish ? "image sv" : "image en");
  EXPECT_EQ(readFile(user / "PREFS.kx6"), swedish ? "prefs sv" : "prefs en");
}

// Japanese and the plain C locale check the fallback: both must give English(USA), and so "image
// en" and "prefs en".
INSTANTIATE_TEST_SUITE_P(Table, Locale,
                         ::testing::Values(LocaleCase{"sv_SE.UTF-8", "Swedish"},
                                           LocaleCase{"en_US.UTF-8", "English(USA)"},
                                           LocaleCase{"ja_JP.UTF-8", "English(USA)"},
                                           LocaleCase{"C", "English(USA)"}));

// What each missing program-folder file does: a fatal box naming the file,
// or nothing copied without complaint.
struct MissingCase {
  const char* file;
  bool fatal;
  // Left empty in the fatal rows, which return before it is read.
  const char* gone;  // the per-user copy that is then missing too
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.file; }
class MissingProgramFile : public StartupTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingProgramFile, GivesItsBehaviour) {
  const MissingCase& c = GetParam();
  fs::remove(pgm / c.file);
  if (c.fatal) {
    // The expression is matched against the child's stderr. Only the file name is used, so a
    // folder in c.file does not matter: "Kestrune.ini" gives "Kestrune cannot open
    // .*Kestrune.ini".
    std::string pattern = std::string("Kestrune cannot open .*") + fs::path(c.file).filename().string();
    EXPECT_EXIT(appProvisionUserFolder(), ::testing::ExitedWithCode(1), pattern);
    return;
  }
  appProvisionUserFolder();
  EXPECT_FALSE(fs::exists(user / c.gone));
  // The stamp is written even though a copy is missing.
  EXPECT_EQ(readFile(user / "verinfo.dat"), "8.4.3");
}

INSTANTIATE_TEST_SUITE_P(
    Table, MissingProgramFile,
    ::testing::Values(MissingCase{"Kestrune.ini", true, ""}, MissingCase{"KestruneCustom.ini", true, ""},
                      // Without the image nothing further is copied, not even the preferences.
                      MissingCase{"Languages/English(USA).feb", false, "PREFS.kx6"},
                      MissingCase{"Prefs/English(USA).kx6", false, "PREFS.kx6"}));

TEST_F(StartupTest, MissingImageLeavesNoPartialFile) {
  fs::remove(pgm / "Languages" / "English(USA).feb");
  appProvisionUserFolder();
  // A partial image under the final name would survive later starts, because existing files are
  // kept once the stamp matches.
  EXPECT_FALSE(fs::exists(user / "Kestrune.feb"));
  EXPECT_FALSE(fs::exists(user / "Kestrune.feb.part"));
}

TEST_F(StartupTest, UnwritableStampIsFatal) {
  // A folder in the stamp's place cannot be written, whoever runs the test.
  fs::create_directories(user / "verinfo.dat");
  EXPECT_EXIT(appProvisionUserFolder(), ::testing::ExitedWithCode(1), "Kestrune cannot write .*verinfo.dat");
}

TEST_F(StartupTest, HostlinkCopiedFromTheProgramFolder) {
  writeFile(pgm / "standart" / "Hostlink.so", "standard library");
  writeFile(pgm / "custom" / "Hostlink.so", "custom library");
  writeFile(pgm / "Hostlink.so", "stale");
  appCopyHostlink();
  EXPECT_EQ(readFile(pgm / "Hostlink.so"), "standard library");
  // The standard library is now in place, so this second call must replace it after the change of
  // edition.
  appSetEdition(kEditionCustom);
  appCopyHostlink();
  EXPECT_EQ(readFile(pgm / "Hostlink.so"), "custom library");
}

// Another instance may have the old library mapped: it is replaced, never
// written over, and no half copy is left beside it.
TEST_F(StartupTest, HostlinkReplacedNotOverwritten) {
  writeFile(pgm / "standart" / "Hostlink.so", "standard library");
  writeFile(pgm / "Hostlink.so", "mapped");
  // The open descriptor stands in for the other instance. It stays bound to the old file when the
  // name is given to a new one, but would see any bytes written over it.
  const int held = ::open((pgm / "Hostlink.so").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  appCopyHostlink();
  char old[16] = {};
  // "mapped" is 6 bytes; writing the 16 bytes of "standard library" over it would make this read
  // return 16. The zeroed buffer keeps the text terminated.
  EXPECT_EQ(::pread(held, old, sizeof old, 0), 6);
  EXPECT_STREQ(old, "mapped");
  ::close(held);
  EXPECT_EQ(readFile(pgm / "Hostlink.so"), "standard library");
  for (const auto& e : fs::directory_iterator(pgm))
    EXPECT_EQ(e.path().filename().string().rfind(".copy", 0), std::string::npos) << e.path();
}

// A library already holding the edition's bytes stays the same file; one of
// the same size with other bytes is replaced.
TEST_F(StartupTest, HostlinkLeftAloneOnlyWhenItsBytesAreTheEditions) {
  struct Case {
    const char* inPlace;
    bool kept;
  };
  // Both texts are 16 bytes long and differ only in the last one, so comparing sizes alone would
  // wrongly keep the second.
  for (const Case c : {Case{"standard library", true}, Case{"standard librarz", false}}) {
    writeFile(pgm / "standart" / "Hostlink.so", "standard library");
    fs::remove(pgm / "Hostlink.so");
    writeFile(pgm / "Hostlink.so", c.inPlace);
    struct stat before {}, after {};
    ASSERT_EQ(::stat((pgm / "Hostlink.so").c_str(), &before), 0);
    appCopyHostlink();
    ASSERT_EQ(::stat((pgm / "Hostlink.so").c_str(), &after), 0);
    EXPECT_EQ(readFile(pgm / "Hostlink.so"), "standard library") << c.inPlace;
    // The inode number tells a file left alone from one replaced under the same name, which the
    // contents cannot show.
    EXPECT_EQ(before.st_ino == after.st_ino, c.kept) << c.inPlace;
  }
}

TEST_F(StartupTest, UndoFilesArePurged) {
  // Names with exactly two digits are purged, from 00 to 99; undof100.tmp has three and must
  // survive, like the unrelated keep.tmp.
  for (const char* f : {"undof00.tmp", "undof07.tmp", "undof99.tmp", "undof100.tmp", "keep.tmp"})
    writeFile(user / f, "x");
  appPurgeUndoFiles();
  EXPECT_FALSE(fs::exists(user / "undof00.tmp"));
  EXPECT_FALSE(fs::exists(user / "undof07.tmp"));
  EXPECT_FALSE(fs::exists(user / "undof99.tmp"));
  EXPECT_TRUE(fs::exists(user / "undof100.tmp"));
  EXPECT_TRUE(fs::exists(user / "keep.tmp"));
}

}  // namespace
