// The INI store: parsing, get and put rules, and the whole-file rewrite that
// must leave every untouched line as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/alloc.h"
#include "base/ini.h"
#include "base/translate.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a private folder and a path for an INI file in it. No store is opened here, so a
// test can also check the calls while there is none.
class Ini : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the X's, so it needs a buffer it may change; tmpl holds
    // the finished path afterwards.
    std::string tmpl = (fs::temp_directory_path() / "kxini-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "Kestrune.ini").string();
  }
  // The store and the translation pairs live outside the fixture and would otherwise carry over
  // into the next test.
  void TearDown() override {
    uiIniClose();
    translateClose();
    fs::remove_all(dir_);
  }

  // Binary mode keeps CR LF as given, and the temporary stream closes at the end of the statement,
  // so the text is in the file before a store looks at it.
  void write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
  std::string read() const {
    std::ifstream f(path_, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The file must be written before the set-up, or the store would work on the old text. A test
  // may call this repeatedly; each call starts again from the new file.
  void open(const std::string& text) {
    write(text);
    uiIniSetup(path_.c_str(), static_cast<int32_t>(path_.size()));
  }
  // The value at path, or "<default>".
  static std::string get(const char* path) {
    char* out = nullptr;
    EXPECT_EQ(aGetIniString(path, "<default>", &out), 0);
    // Copied before the free, because the returned block belongs to the caller. The call answers 0
    // for a default too, so the code does not tell whether the key was found.
    std::string r(out);
    strFree(&out);
    return r;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(Ini, ParsingOfSectionsKeysAndValues) {
  open(
      "top=never\n"
      "[Defaults]\n"
      "Screen = FULL ;maximised\n"
      "Hash=#1 # not a comment\n"
      "  Spaced Key  =\t value with trailing  \n"
      "Empty=\n"
      "; Commented=yes\n"
      "[ palette ]   ; header comment\n"
      "Crlf=2\r\n"
      "Mode=2\n"
      "[Broken ; ]\n"
      "Mode=3\n"
      "Last=no line end");
  struct Case {
    const char* path;
    const char* want;
  };
  // Section and key names match in any case. "Defaults" without a slash takes its "D" as the
  // separator and is left with no key, so it ends at the default like "/Defaults".
  const Case cases[] = {
      {"/Defaults/Screen", "FULL ;maximised"},  // ';' after '=' belongs to the value
      {"/defaults/SCREEN", "FULL ;maximised"},
      {"/Defaults/Hash", "#1 # not a comment"},
      {"/Defaults/spaced key", "value with trailing  "},
      {"/Defaults/Empty", ""},
      {"/Defaults/Commented", "<default>"},
      {"/Palette/Crlf", "2"},  // trimmed header, CR LF not in the value
      {"/Palette/Mode", "3"},  // a "]" inside the comment makes no header
      {"/Palette/Last", "no line end"},
      {"/Defaults/top", "<default>"},
      {"/Defaults", "<default>"},
      {"Defaults", "<default>"},
      {"/Defaults/", "<default>"},
      {"", "<default>"},
      {"|Palette|Crlf", "2"},  // any first character is the separator
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.path), c.want) << c.path;

  // With no section, every section is searched and the last match wins.
  char buf[16];
  ASSERT_TRUE(uiIniStore()->get(nullptr, "mode", buf));
  EXPECT_STREQ(buf, "3");
  EXPECT_FALSE(uiIniStore()->get(nullptr, "top", buf)) << "keys before the first section never match";
  // Values are cut to the buffer.
  char small[5];
  // Five bytes leave room for four characters and the closing NUL, so "FULL ;maximised" ends after
  // "FULL".
  ASSERT_TRUE(uiIniStore()->get("Defaults", "Screen", small));
  EXPECT_STREQ(small, "FULL");
}

// Reading takes the last match and writing changes the first. With the key present twice, a
// successful put therefore leaves the value that get returns as it was.
TEST_F(Ini, DuplicateKeysGetTheLastAndPutTheFirst) {
  open("[Defaults]\nScreen=one\nScreen=two\n");
  EXPECT_EQ(get("/Defaults/Screen"), "two");
  EXPECT_EQ(aPutIniString("/Defaults/Screen", "new"), 0);
  EXPECT_EQ(read(), "[Defaults]\nScreen=new\nScreen=two\n");
  EXPECT_EQ(get("/Defaults/Screen"), "two");
}

TEST_F(Ini, PutPlacesKeysAndSections) {
  struct Case {
    const char* what;
    const char* before;
    const char* path;
    const char* value;
    const char* after;
  };
  // A new key goes directly before the next header, so the blank line that ended the section now
  // stands above it. A replaced value takes its trailing ";c" along, since that text counts as
  // part of the value.
  const Case cases[] = {
      {"replace keeps text before the value", "[D]\n  Key =  old ;c\n", "/D/key", "v", "[D]\n  Key =  v\n"},
      {"new key goes before the next section", "[Defaults]\na=1\n\n[Palette]\nb=2\n", "/Defaults/Screen", "FULL",
       "[Defaults]\na=1\n\nScreen=FULL\n[Palette]\nb=2\n"},
      {"new key at the end of the last section", "[Defaults]\na=1\n", "/defaults/b", "2", "[Defaults]\na=1\nb=2\n"},
      {"missing section appended", "# head\n[A]\nx=1\n", "/Icons/IconsType", "3",
       "# head\n[A]\nx=1\n[Icons]\nIconsType=3\n"},
      {"last line gains its line end", "[A]\nx=1", "/B/y", "2", "[A]\nx=1\n[B]\ny=2\n"},
      {"CR LF line stays CR LF", "[A]\r\nx=1\r\n", "/A/x", "22", "[A]\r\nx=22\r\n"},
      {"empty file", "", "/A/x", "1", "[A]\nx=1\n"},
      {"key in a later same-named section is not used", "[A]\n[B]\n[A]\nx=1\n", "/A/x", "2",
       "[A]\nx=2\n[B]\n[A]\nx=1\n"},
  };
  for (const Case& c : cases) {
    open(c.before);
    EXPECT_EQ(aPutIniString(c.path, c.value), 0) << c.what;
    EXPECT_EQ(read(), c.after) << c.what;
  }
}

TEST_F(Ini, UntouchedLinesSurviveByteForByte) {
  const std::string longLine = "Long=" + std::string(4995, 'x');  // 5000 characters
  const std::string head =
      "; settings\r\n"
      "stray line without equals\n"
      "orphan=before any section\n"
      "[Defaults]\n"
      "\tScreen\t=\tDefault\t# tabbed\n" +
      longLine + "\n" + "\n   \n";
  // The \xE9 bytes are not valid UTF-8 and must pass through the first put unchanged; the last
  // line has brackets but is no header.
  const std::string tail =
      "[Palette]\n"
      "EyeDropperMode = 1 ; \xE9t\xE9\n"
      "Weird]=[x\n";
  open(head + tail);
  // The long line reads back cut to the script limit.
  EXPECT_EQ(get("/Defaults/Long"), std::string(255, 'x'));
  // Large enough for all 4995 characters: the store holds the value whole, and the cut to 255
  // happens in aGetIniString.
  char whole[6000];
  ASSERT_TRUE(uiIniStore()->get("Defaults", "Long", whole));
  EXPECT_EQ(std::string(whole), std::string(4995, 'x'));

  ASSERT_EQ(aPutIniString("/Defaults/FEPath", "/opt/fe"), 0);
  // The key lands after the blank lines that close head, directly before "[Palette]"; nothing on
  // either side moves.
  EXPECT_EQ(read(), head + "FEPath=/opt/fe\n" + tail);
  // The put keeps the blanks around "=" but drops " ; \xE9t\xE9", which was part of the old value.
  ASSERT_EQ(aPutIniString("/Palette/EyeDropperMode", "0"), 0);
  EXPECT_EQ(read(), head + "FEPath=/opt/fe\n" + "[Palette]\nEyeDropperMode = 0\nWeird]=[x\n");

  // A fresh store reads what was written.
  uiIniSetup(path_.c_str(), static_cast<int32_t>(path_.size()));
  EXPECT_EQ(get("/Defaults/FEPath"), "/opt/fe");
  // Tabs around the name and before the value are dropped, while the tab inside the value stays.
  EXPECT_EQ(get("/Defaults/Screen"), "Default\t# tabbed");
}

TEST_F(Ini, RewriteReplacesTheFileWholeAndKeepsItsMode) {
  open("[A]\nx=1\n");
  // Differs from the usual 0644 of a new file, so a rewrite that did not carry the mode over would
  // show.
  chmod(path_.c_str(), 0640);
  struct stat before;
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  ASSERT_EQ(aPutIniString("/A/x", "2"), 0);
  struct stat after;
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed over the old";
  // The mask removes the file type bits, which st_mode holds as well, and leaves the permissions.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // Nothing is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(Ini, MissingFileReadsEmptyAndPutCreatesIt) {
  const std::string nested = (dir_ / "sub").string();
  fs::create_directory(nested);
  // Far longer than the 256 characters a fixed name buffer would hold.
  std::string deep = nested;
  // Each level adds 41 characters, 328 in all, so the path passes 256 however short the temporary
  // folder is. The levels are made one by one because create_directory does not create missing
  // parents.
  for (int i = 0; i < 8; ++i) {
    deep += "/" + std::string(40, static_cast<char>('a' + i));
    fs::create_directory(deep);
  }
  const std::string file = deep + "/Kestrune.INI";
  uiIniSetup(file.c_str(), static_cast<int32_t>(file.size()));
  // An extension that is already "ini" in any case stays as spelled.
  EXPECT_EQ(uiIniStore()->fileName(), file);
  EXPECT_EQ(get("/Defaults/Screen"), "<default>");
  EXPECT_EQ(aPutIniString("/Defaults/Screen", "FULL"), 0);
  std::ifstream f(file, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), "[Defaults]\nScreen=FULL\n");
}

TEST_F(Ini, FailuresOfPut) {
  EXPECT_EQ(aPutIniString("/A/x", "1"), 273) << "no store";
  char* out = nullptr;
  // A null default gives an empty string, not a null pointer, and that string must be freed like
  // any other.
  aGetIniString("/A/x", nullptr, &out);
  EXPECT_STREQ(out, "");
  strFree(&out);

  open("[A]\nx=1\n");
  // A path that names no key, and a null path, are refused with the same code even though a store
  // is open.
  EXPECT_EQ(aPutIniString("/A", "1"), 273);
  EXPECT_EQ(aPutIniString(nullptr, "1"), 273);

  // A folder that does not exist cannot take the file: the store still
  // changes in memory.
  const std::string gone = (dir_ / "missing" / "x.ini").string();
  uiIniSetup(gone.c_str(), static_cast<int32_t>(gone.size()));
  EXPECT_EQ(aPutIniString("/A/x", "5"), 273);
  EXPECT_EQ(get("/A/x"), "5");
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(Ini, NamesWithoutAFolderLiveBesideTheProgram) {
  // The link leads to the running test binary, so the expected folder is the one holding that
  // binary, not the current one.
  const std::string program = fs::read_symlink("/proc/self/exe").parent_path().string();
  struct Case {
    const char* name;
    std::string want;
  };
  // Only the last extension is replaced, so "a.b.cfg" becomes "a.b.ini". A backslash turns into a
  // slash and counts as a folder, which is why "conf\\Kestrune.ini" gets no program folder in
  // front.
  const Case cases[] = {
      {"Kestrune.exe", program + "/Kestrune.ini"},
      {"Settings", program + "/Settings.ini"},
      {"a.b.cfg", program + "/a.b.ini"},
      {"conf\\Kestrune.ini", "conf/Kestrune.ini"},
      {"/etc/none/x.INI", "/etc/none/x.INI"},
  };
  for (const Case& c : cases) EXPECT_EQ(CIniFile(c.name).fileName(), c.want) << c.name;
}

TEST_F(Ini, ValuesButNotDefaultsAreTranslated) {
  open("[Defaults]\nScreen=FULL\nLiteral=@FULL\n");
  // Loading pairs would pass them on through setBlock, so that seam is a stub during the load and
  // is put back before the lookups.
  const TranslateSeams saved = translateSeams;
  translateSeams.setBlock = [](const char*, const void*, int32_t) {};  // no image to keep them for
  const XlatePair pairs[] = {{"FULL", "Vollbild"}, {"Fallback", "Ersatz"}};
  translateLoadPairs(pairs);
  translateSeams = saved;
  EXPECT_EQ(get("/Defaults/Screen"), "Vollbild");
  // A leading "@" marks the value as literal: the sign is dropped, and the pair for "FULL" is not
  // applied.
  EXPECT_EQ(get("/Defaults/Literal"), "FULL");
  char* out = nullptr;
  // "Fallback" has a pair of its own, so getting it back unchanged shows that defaults skip
  // translation.
  aGetIniString("/Defaults/Other", "Fallback", &out);
  EXPECT_STREQ(out, "Fallback");
  strFree(&out);
}

}  // namespace
